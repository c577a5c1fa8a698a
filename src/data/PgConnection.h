#pragma once

#include "data/EngineError.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <map>
#include <memory>
#include <set>

struct pg_conn;
struct pg_result;

namespace kv::data {

// A catalogue location that names a PostgreSQL server instead of a
// directory: "postgresql://user@host:port/dbname" (or "postgres://…").
bool isServerLocation(const QString& location);

// The location as it may be shown: user, host, port and database, never a
// password written into it.
QString shownServerLocation(const QString& uri);

// The rows of one statement run on the server, read at once.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    int rows() const;
    int columns() const;
    QString columnName(int column) const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;  // as the server writes it
    // Typed by the column's type: whole numbers as qint64, floats as double,
    // Booleans as 0/1, everything else (dates too) as text.
    QVariant value(int row, int column) const;
    qint64 rowsChanged() const;
    // The column's type in SQLite's words ("VARCHAR(50)", "REAL", "DATE" …),
    // from which the catalogue type is read as for a catalogue file.
    QString declaredType(int column) const;
    // The column is a table's own column named "rowid".
    bool isTableRowId(int column) const;

private:
    std::shared_ptr<pg_result> m_result;
};

// A failure the server reported, with its SQLSTATE code ("23505").
class PgError : public std::runtime_error {
public:
    PgError(const QString& message, QString sqlState)
        : std::runtime_error(message.toStdString())
        , m_sqlState(std::move(sqlState))
        , m_message(message)
    {
    }
    const QString& sqlState() const { return m_sqlState; }
    const QString& message() const { return m_message; }
    // The server is gone (connection lost), as opposed to a refused statement.
    bool connectionLost() const { return m_sqlState.isEmpty() || m_sqlState.startsWith(QLatin1String("08")); }

private:
    QString m_sqlState;
    QString m_message;
};

// Work on the server whose refusal reaches the caller as the engine's
// error, a line of the server's message each.
template <typename Op>
auto serverWork(Op op)
{
    try {
        return op();
    } catch (const PgError& e) {
        throw EngineError(e.message().split(u'\r', Qt::SkipEmptyParts));
    }
}

// A role and its password given in place of the location's own user (and
// of PGPASSWORD, ~/.pgpass); an empty password lets the server decide.
struct PgLogin {
    QString user;
    QString password;
};

// The role this program works as once its user has logged on to a
// catalogue whose rights the server enforces: every later connection of
// the program to that location (the catalogue, the list of programs using
// it, copies and checks) is made as that role, unless one names a role of
// its own. Connections to other locations are the location's own user's.
// Empty until then and after clearServerLogin().
void setServerLogin(const QString& uri, const PgLogin& login);
void clearServerLogin();
const PgLogin& serverLogin();

// One connection to a PostgreSQL server through libpq. Texts travel as
// UTF-8, dates in ISO form.
class PgConnection {
public:
    // Connects; throws EngineError with a message for the user when the
    // location is no valid URI (or names no database), the server cannot be
    // reached, or it refuses the user name or password. The password comes
    // from the usual places (PGPASSWORD, ~/.pgpass, PGSERVICE).
    static std::unique_ptr<PgConnection> connect(const QString& uri, const QString& applicationName,
                                                 const PgLogin& login = {});
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement; "$1"… take the values (Null for an invalid or null
    // QVariant, Booleans as true/false, everything else as its text).
    // Throws PgError.
    PgResult exec(const QString& sql, const QVariantList& params = {});
    // The same for a statement run again and again (the engine's own):
    // parsed and planned once for this connection and kept, so that each
    // later run is one round trip that only executes it. The newest
    // kKeptStatements are kept.
    PgResult execKept(const QString& sql, const QVariantList& params);
    static constexpr size_t kKeptStatements = 256;
    // Runs several statements without values in one go. Throws PgError.
    void execScript(const QString& sql);
    // Checks a statement's text without running it (syntax, names). Throws PgError.
    void check(const QString& sql);
    // Statements run on every new connection (settings of the session).
    void setSessionSetup(const QString& sql);

    // The connection is up; after a lost one, reconnect() tries again
    // (the session's settings made anew). Throws PgError when it cannot.
    bool alive() const;
    void reconnect();

    const QString& location() const { return m_location; }
    pg_conn* handle() const { return m_conn; }

private:
    PgConnection(pg_conn* conn, QString location);
    [[noreturn]] void failWith(pg_result* result, const QString& sql);
    PgResult finish(pg_result* result, const QString& sql);
    pg_conn* m_conn = nullptr;
    std::map<QString, QByteArray> m_kept;  // statement text -> its name on the server
    std::deque<QString> m_keptOrder;       // oldest first
    quint64 m_keptCounter = 0;
    QString m_location;  // as shown (no password)
    QString m_setup;
};

// The oldest server the catalogue runs on.
inline constexpr int kRequiredServerMajorVersion = 15;

// Empty when a server of this version (the text of "SHOW server_version",
// "15.18 (Debian …)", "16beta2", "9.6.24") is new enough, else the message.
QString serverVersionProblem(const QString& serverVersion);

// Empty when the database's character type (LC_CTYPE) gives upper() for
// every alphabet, else the message: C and POSIX change only ASCII letters.
QString characterTypeProblem(const QString& characterType);

// What a database holds, by the names of the tables in its schema.
enum class ServerCatalogueState { Empty, Catalogue, OtherSchema };
ServerCatalogueState serverCatalogueState(const std::set<QString>& tableNames);

// Connects and checks the server before the catalogue is used: version,
// character type and (when mustHoldCatalogue) that the database holds a
// catalogue, or (otherwise) that it is empty. Throws EngineError with the
// message for the user.
std::unique_ptr<PgConnection> openServerCatalogue(const QString& uri, bool mustHoldCatalogue,
                                                  const QString& applicationName);

}  // namespace kv::data
