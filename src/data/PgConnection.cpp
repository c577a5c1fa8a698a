/*
 * Wraps libpq for the catalogue: it parses and shows server locations, connects as the chosen
 * role, runs statements and turns results into typed values. connect picks the login, passes the
 * whole URI with overriding keywords, and records the session setup, which reconnect replays after
 * PQreset. exec sends values as texts, while execKept prepares each distinct statement text once
 * under a generated name and drops the oldest beyond kKeptStatements. Every failed statement goes
 * through failWith, which throws PgError; openServerCatalogue turns those into EngineError after
 * checking version, character type, encoding and the tables the database holds.
 */
#include "data/PgConnection.h"

#include "data/CatalogueSchema.h"
#include "data/EngineError.h"
#include "data/FieldValue.h"

#include <QRegularExpression>

#include <libpq-fe.h>

#include <vector>

namespace kv::data {

namespace {

// Type OIDs of the server's built-in types that are read as numbers.
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;
constexpr Oid kVarcharOid = 1043;
constexpr Oid kDateOid = 1082;
constexpr Oid kTimestampOid = 1114;

// A null pointer gives an empty text; trimming drops the line ends libpq puts at the end of its
// messages.
QString fromUtf8(const char* text) { return text ? QString::fromUtf8(text).trimmed() : QString(); }

struct ConninfoOptions {
    QString user, host, port, dbname, error;
    bool valid = false;
};

// PQconninfoParse only reads the text, in URI or keyword form, and contacts no server; valid stays
// false when it cannot parse.
ConninfoOptions parseConninfo(const QString& uri)
{
    ConninfoOptions o;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), &error);
    if (!options) {
        o.error = error ? fromUtf8(error) : QStringLiteral("out of memory");
        PQfreemem(error);
        return o;
    }
    // The option array ends at the entry whose keyword is null; options not written have a null
    // val and stay empty here.
    for (PQconninfoOption* opt = options; opt->keyword; ++opt) {
        const QString key = QString::fromLatin1(opt->keyword);
        const QString value = opt->val ? QString::fromUtf8(opt->val) : QString();
        if (key == u"user")
            o.user = value;
        else if (key == u"host")
            o.host = value;
        else if (key == u"port")
            o.port = value;
        else if (key == u"dbname")
            o.dbname = value;
    }
    // The strings were copied into QStrings above, so the array can be freed before returning.
    PQconninfoFree(options);
    o.valid = true;
    return o;
}

// How a failed connection is told: the server's own text follows the
// program's sentence, so nothing it said is lost.
QString connectionFailure(PGconn* conn, const QString& shown)
{
    // Sorted by words in the lower-cased message, checked in this order: a malformed URI first,
    // then a refused login, then a missing database, otherwise an unreachable server. "role \"x\"
    // does not exist" is therefore a login failure, because the database case needs the words
    // "database \"". The parts are joined with \r, which connect splits into lines.
    const QString said = fromUtf8(PQerrorMessage(conn));
    const QString lower = said.toLower();
    if (lower.contains(u"connection option") || lower.contains(u"uri"))
        return QStringLiteral(
                   "The catalogue location %1 is not a valid PostgreSQL connection URI.\r"
                   "Write it as postgresql://user@host:port/dbname.\r%2")
            .arg(shown, said);
    if (PQconnectionNeedsPassword(conn) || lower.contains(u"password") || lower.contains(u"authentication failed")
        || (lower.contains(u"role \"") && lower.contains(u"does not exist")) || lower.contains(u"pg_hba.conf")) {
        return QStringLiteral(
                   "The PostgreSQL server at %1 refused the user name or password.\r"
                   "Give the password in PGPASSWORD, ~/.pgpass or a PGSERVICE entry.\r%2")
            .arg(shown, said);
    }
    if (lower.contains(u"database \"") && lower.contains(u"does not exist"))
        return QStringLiteral("The PostgreSQL server has no database %1.\r%2").arg(shown, said);
    return QStringLiteral("Cannot reach the PostgreSQL server of %1.\r%2").arg(shown, said);
}

std::set<QString> tableNames(PgConnection& c)
{
    // Every table, also those the connection's role may not read.
    const PgResult r = c.exec(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema()"));
    std::set<QString> names;
    for (int i = 0; i < r.rows(); ++i)
        names.insert(r.text(i, 0));
    return names;
}

}  // namespace

bool isServerLocation(const QString& location)
{
    const QString l = location.trimmed();
    return l.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || l.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString shownServerLocation(const QString& uri)
{
    // An unparsable location shows only a fixed placeholder, so nothing of its raw text, such as a
    // password, is shown.
    const ConninfoOptions o = parseConninfo(uri);
    if (!o.valid)
        return QStringLiteral("postgresql://…");
    QString shown = QStringLiteral("postgresql://");
    if (!o.user.isEmpty())
        shown += o.user + u'@';
    // A socket folder as host goes after the name, as the URI form has it.
    const bool socket = o.host.startsWith(u'/');
    if (!socket) {
        shown += o.host;
        if (!o.port.isEmpty())
            shown += u':' + o.port;
    }
    shown += u'/' + o.dbname;
    if (socket)
        shown += QStringLiteral("?host=%1%2").arg(o.host, o.port.isEmpty() ? QString() : u"&port="_qs + o.port);
    return shown;
}

// ------------------------------------------------------------------ PgResult

PgResult::PgResult(pg_result* result)
    : m_result(result, &PQclear)
{
}

// rows and columns answer 0 for a default-constructed result that holds nothing.
int PgResult::rows() const { return m_result ? PQntuples(m_result.get()) : 0; }
int PgResult::columns() const { return m_result ? PQnfields(m_result.get()) : 0; }
QString PgResult::columnName(int column) const { return QString::fromUtf8(PQfname(m_result.get(), column)); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }

QString PgResult::text(int row, int column) const
{
    // Takes the length libpq reports instead of searching for the terminating zero.
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

QVariant PgResult::value(int row, int column) const
{
    // Checked first because libpq gives an empty text for a Null, which would otherwise read as 0
    // or "".
    if (isNull(row, column))
        return {};
    const char* raw = PQgetvalue(m_result.get(), row, column);
    switch (PQftype(m_result.get(), column)) {
    // Results come back in text form, where the server writes a Boolean as 't' or 'f'.
    case kBoolOid: return QVariant::fromValue<qint64>(raw[0] == 't' ? 1 : 0);
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid: return QVariant::fromValue<qint64>(QByteArray(raw).toLongLong());
    case kFloat4Oid:
    case kFloat8Oid:
    // Numeric values are read as double as well, from the server's decimal text.
    case kNumericOid: return QByteArray(raw).toDouble();
    default: return text(row, column);
    }
}

QString PgResult::declaredType(int column) const
{
    switch (PQftype(m_result.get(), column)) {
    case kBoolOid: return QStringLiteral("BOOLEAN");
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid: return QStringLiteral("INTEGER");
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid: return QStringLiteral("REAL");
    case kDateOid: return QStringLiteral("DATE");
    case kTimestampOid: return QStringLiteral("TIMESTAMP");
    case kVarcharOid: {
        // For varchar libpq reports the declared length plus 4, or -1 when there is none.
        // varchar(50) gives 54 and reads as "VARCHAR(50)"; an unbounded varchar gives -1 and reads
        // as "TEXT".
        const int mod = PQfmod(m_result.get(), column);
        return mod > 4 ? QStringLiteral("VARCHAR(%1)").arg(mod - 4) : QStringLiteral("TEXT");
    }
    default: return QStringLiteral("TEXT");
    }
}

bool PgResult::isTableRowId(int column) const
{
    // PQftable is InvalidOid for a computed column, so an expression merely named rowid is not
    // taken as one.
    return PQftable(m_result.get(), column) != InvalidOid && qstrcmp(PQfname(m_result.get(), column), "rowid") == 0;
}

// PQcmdTuples gives an empty text for commands that report no count, which reads as 0.
qint64 PgResult::rowsChanged() const { return m_result ? QByteArray(PQcmdTuples(m_result.get())).toLongLong() : 0; }

// -------------------------------------------------------------- PgConnection

PgConnection::PgConnection(pg_conn* conn, QString location)
    : m_conn(conn)
    , m_location(std::move(location))
{
}

PgConnection::~PgConnection() { PQfinish(m_conn); }

namespace {
PgLogin& programLogin()
{
    // The login and the shown location it was set for are kept together; connect uses the login
    // only for that same location.
    static PgLogin login;
    return login;
}
QString& programLoginLocation()
{
    static QString location;
    return location;
}
}  // namespace

void setServerLogin(const QString& uri, const PgLogin& login)
{
    programLogin() = login;
    // Stored in shown form, so connect's comparison ignores a password or any other options
    // written in the URI.
    programLoginLocation() = shownServerLocation(uri);
}
void clearServerLogin()
{
    programLogin() = {};
    programLoginLocation().clear();
}
const PgLogin& serverLogin() { return programLogin(); }

std::unique_ptr<PgConnection> PgConnection::connect(const QString& uri, const QString& applicationName,
                                                    const PgLogin& givenLogin)
{
    // Chosen in order: a given login that names a user, then the program's login when the shown
    // locations match, then none. With none, the location's own user and libpq's usual password
    // lookup apply. A given login with an empty user and a password falls through as if none were
    // given.
    static const PgLogin none;
    const PgLogin& login = !givenLogin.user.isEmpty()                                     ? givenLogin
                           : programLoginLocation() == shownServerLocation(uri.trimmed()) ? programLogin()
                                                                                          : none;
    const ConninfoOptions o = parseConninfo(uri.trimmed());
    if (!isServerLocation(uri) || !o.valid)
        throw EngineError(
            QStringList{QStringLiteral("The catalogue location %1 is not a valid PostgreSQL connection URI.")
                            .arg(uri.trimmed().section(u'@', -1)),
                        QStringLiteral("Write it as postgresql://user@host:port/dbname."), o.error});
    const QString shown = shownServerLocation(uri);
    if (o.dbname.isEmpty())
        throw EngineError(QStringList{QStringLiteral("The catalogue location %1 names no database.").arg(shown),
                                      QStringLiteral("Write it as postgresql://user@host:port/dbname.")});
    // The whole URI goes in as dbname; the final 1 passed to PQconnectdbParams expands it into its
    // parts, and keywords after it override them.
    const QByteArray dbname = uri.trimmed().toUtf8();
    // Cut to 63 characters, since the server keeps an application name only that long.
    const QByteArray app = applicationName.left(63).toUtf8();
    // A role given here overrides the location's user (later keywords win).
    const QByteArray user = login.user.toUtf8();
    const QByteArray password = login.password.toUtf8();
    // connect_timeout is in seconds, so an unreachable host fails after 10 seconds instead of
    // waiting indefinitely.
    std::vector<const char*> keys = {"dbname", "application_name", "client_encoding", "connect_timeout"};
    std::vector<const char*> values = {dbname.constData(), app.constData(), "UTF8", "10"};
    if (!login.user.isEmpty()) {
        keys.push_back("user");
        values.push_back(user.constData());
        if (!login.password.isEmpty()) {
            keys.push_back("password");
            values.push_back(password.constData());
        } else {
            // Never a password of the location's user for another role: a
            // password file that cannot exist (libpq warns of one that is
            // no plain file, such as /dev/null).
            keys.push_back("passfile");
            values.push_back("/dev/null/none");
        }
    }
    // PQconnectdbParams reads both arrays up to the null entries.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    // PQconnectdbParams returns null only when it cannot allocate; every other failure comes back
    // as a connection with a bad status.
    if (!conn)
        throw EngineError(QStringList{QStringLiteral("Cannot reach the PostgreSQL server of %1.").arg(shown),
                                      QStringLiteral("Out of memory.")});
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message is read before PQfinish, because it comes from the connection's own error
        // text.
        const QString message = connectionFailure(conn, shown);
        PQfinish(conn);
        throw EngineError(message.split(u'\r', Qt::SkipEmptyParts));
    }
    // Stored in shown form, so no later message built from location() carries a password.
    std::unique_ptr<PgConnection> c(new PgConnection(conn, shown));
    // Dates read and written as the engine keeps them ('YYYY-MM-DD').
    c->setSessionSetup(QStringLiteral("SET DateStyle = ISO, MDY; SET IntervalStyle = iso_8601"));
    return c;
}

void PgConnection::setSessionSetup(const QString& sql)
{
    // Run before it is recorded, so a failing setup throws and is not replayed. After connect,
    // m_setup holds "SET DateStyle = ISO, MDY; SET IntervalStyle = iso_8601;".
    execScript(sql);
    m_setup += sql + u';';
}

bool PgConnection::alive() const { return PQstatus(m_conn) == CONNECTION_OK; }

void PgConnection::reconnect()
{
    // A new connection holds none of the kept statements.
    m_kept.clear();
    // Prepared statements belong to the session, so after PQreset the kept names would not exist
    // on the server. Clearing them makes execKept prepare each statement again.
    m_keptOrder.clear();
    // PQreset reopens with the same parameters; on failure the PgError has an empty SQLSTATE,
    // which connectionLost() treats as lost.
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw PgError(QStringLiteral("The PostgreSQL server of %1 cannot be reached: %2")
                          .arg(m_location, fromUtf8(PQerrorMessage(m_conn))),
                      QString());
    if (!m_setup.isEmpty())
        execScript(m_setup);
}

void PgConnection::check(const QString& sql)
{
    // Preparing the unnamed statement parses and checks the names without running anything;
    // failWith frees the result.
    pg_result* r = PQprepare(m_conn, "", sql.toUtf8().constData(), 0, nullptr);
    if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
        failWith(r, sql);
    PQclear(r);
}

void PgConnection::failWith(pg_result* result, const QString& sql)
{
    // The SQLSTATE and message are read before PQclear, because state points into the result. The
    // result's own message comes first and the connection's is used when that is empty.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    QString message = result ? fromUtf8(PQresultErrorMessage(result)) : QString();
    if (message.isEmpty())
        message = fromUtf8(PQerrorMessage(m_conn));
    const QString code = state ? QString::fromLatin1(state) : QString();
    PQclear(result);
    // A broken connection throws with an empty SQLSTATE, so connectionLost() holds even when the
    // server sent a code.
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw PgError(
            QStringLiteral("The connection to the PostgreSQL server of %1 was lost: %2").arg(m_location, message),
            QString());
    // The statement follows after \r, so serverWork shows it as its own line.
    throw PgError(sql.isEmpty() ? message : message + QStringLiteral("\rStatement: ") + sql, code);
}

namespace {

// Values as texts for the server; nullptr for Null.
struct ParamTexts {
    explicit ParamTexts(const QVariantList& params)
    {
        // Reserved to the full count, so held never reallocates while values points into its
        // elements.
        held.reserve(size_t(params.size()));
        for (const QVariant& v : params) {
            if (!v.isValid() || v.isNull()) {
                // libpq sends a null pointer as SQL Null.
                values.push_back(nullptr);
                continue;
            }
            // As 1/0, which a Boolean column and a number column both take.
            if (v.typeId() == QMetaType::Bool)
                held.push_back(v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
            else
                held.push_back(valueText(v).toUtf8());
            values.push_back(held.back().constData());
        }
    }
    std::vector<QByteArray> held;
    std::vector<const char*> values;
};

}  // namespace

PgResult PgConnection::finish(pg_result* r, const QString& sql)
{
    // A null result counts as fatal. Only rows (TUPLES_OK) or a finished command (COMMAND_OK)
    // pass; any other status throws.
    const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        failWith(r, sql);
    // The PgResult takes over the result and clears it when its last copy goes.
    return PgResult(r);
}

PgResult PgConnection::exec(const QString& sql, const QVariantList& params)
{
    const ParamTexts p(params);
    // With no parameter types given, the server infers each type from the statement; the trailing
    // 0 asks for text results, which PgResult::value parses.
    return finish(PQexecParams(m_conn, sql.toUtf8().constData(), int(p.values.size()), nullptr, p.values.data(),
                               nullptr, nullptr, 0),
                  sql);
}

PgResult PgConnection::execKept(const QString& sql, const QVariantList& params)
{
    // Kept by the exact statement text, so texts that differ only in spacing are prepared
    // separately.
    auto kept = m_kept.find(sql);
    if (kept == m_kept.end()) {
        // Eviction goes by order of first preparation, not last use. The 257th distinct text drops
        // the first one prepared even if it was just run, and the server-side statement is
        // deallocated with its result ignored.
        if (m_kept.size() >= kKeptStatements) {
            const QString oldest = m_keptOrder.front();
            m_keptOrder.pop_front();
            const QByteArray name = m_kept[oldest];
            m_kept.erase(oldest);
            PQclear(PQexec(m_conn, ("DEALLOCATE " + name).constData()));
        }
        // Names run kv_s1, kv_s2 and so on, and the counter is not reset on reconnect, so a new
        // name never matches one still prepared on the server.
        const QByteArray name = "kv_s" + QByteArray::number(++m_keptCounter);
        // If preparing throws, nothing is added, so the same text is prepared again on the next
        // call.
        finish(PQprepare(m_conn, name.constData(), sql.toUtf8().constData(), 0, nullptr), sql);
        kept = m_kept.emplace(sql, name).first;
        m_keptOrder.push_back(sql);
    }
    const ParamTexts p(params);
    return finish(
        PQexecPrepared(m_conn, kept->second.constData(), int(p.values.size()), p.values.data(), nullptr, nullptr, 0),
        sql);
}

void PgConnection::execScript(const QString& sql)
{
    // PQexec runs several ';'-separated statements and returns the last result, or the failing
    // one.
    pg_result* r = PQexec(m_conn, sql.toUtf8().constData());
    const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        failWith(r, QString());
    PQclear(r);
}

// -------------------------------------------------------- checks at the start

QString serverVersionProblem(const QString& serverVersion)
{
    // Only the leading digits count: "15.18 (Debian …)" gives 15 and passes, "16beta2" gives 16,
    // and "9.6.24" gives 9 and is refused.
    static const QRegularExpression major(QStringLiteral("^\\s*(\\d+)"));
    const auto m = major.match(serverVersion);
    if (m.hasMatch() && m.captured(1).toInt() >= kRequiredServerMajorVersion)
        return {};
    return QStringLiteral(
               "This Application Requires PostgreSQL %1 Or Higher On The Catalogue Server.\r"
               "The server runs version %2.")
        .arg(kRequiredServerMajorVersion)
        .arg(serverVersion.trimmed().isEmpty() ? QStringLiteral("(unknown)") : serverVersion.trimmed());
}

QString characterTypeProblem(const QString& characterType)
{
    const QString t = characterType.trimmed();
    // Only C, POSIX (in any case) or an empty value is refused; "C.UTF-8" or "en_US.UTF-8" passes.
    if (t.compare(u"C", Qt::CaseInsensitive) != 0 && t.compare(u"POSIX", Qt::CaseInsensitive) != 0 && !t.isEmpty())
        return {};
    return QStringLiteral(
               "The catalogue database's character type (LC_CTYPE) is %1, which changes the letter "
               "case of ASCII letters only, so searches would miss accented names.\r"
               "Make the database with a UTF-8 character type, for example: CREATE DATABASE … "
               "ENCODING 'UTF8' LC_CTYPE 'C.UTF-8' TEMPLATE template0.")
        .arg(t.isEmpty() ? QStringLiteral("unknown") : t);
}

ServerCatalogueState serverCatalogueState(const std::set<QString>& names)
{
    // Every table the catalogue schema defines must be present and extra tables are allowed; if
    // one is missing, the database holds OtherSchema.
    if (names.empty())
        return ServerCatalogueState::Empty;
    for (const TableDef& t : catalogueSchema())
        if (!names.contains(t.name))
            return ServerCatalogueState::OtherSchema;
    return ServerCatalogueState::Catalogue;
}

std::unique_ptr<PgConnection> openServerCatalogue(const QString& uri, bool mustHoldCatalogue,
                                                  const QString& applicationName)
{
    auto c = PgConnection::connect(uri, applicationName);
    // The lambda always throws; its lines are split on \r the same way as connect's errors.
    auto refuse = [](const QString& message) { throw EngineError(message.split(u'\r', Qt::SkipEmptyParts)); };
    // A PgError from the checking queries becomes EngineError. An EngineError thrown by refuse is
    // not caught here and passes straight to the caller; either way c is destroyed and the
    // connection closed.
    try {
        if (const QString p = serverVersionProblem(c->exec(QStringLiteral("SHOW server_version")).text(0, 0));
            !p.isEmpty())
            refuse(p);
        const PgResult db = c->exec(
            QStringLiteral("SELECT datctype, pg_encoding_to_char(encoding) FROM pg_database "
                           "WHERE datname = current_database()"));
        if (const QString p = characterTypeProblem(db.text(0, 0)); !p.isEmpty())
            refuse(p);
        if (db.text(0, 1) != u"UTF8")
            refuse(QStringLiteral("The catalogue database %1 stores text as %2; it must be made with ENCODING "
                                  "'UTF8' to hold every name.")
                       .arg(c->location(), db.text(0, 1)));
        const ServerCatalogueState state = serverCatalogueState(tableNames(*c));
        // Opening needs Catalogue and creating needs Empty. OtherSchema is refused in both cases.
        if (mustHoldCatalogue && state == ServerCatalogueState::Empty)
            refuse(QStringLiteral("The database %1 holds no catalogue.\r"
                                  "Make one with: kestrelview-catalogue create %1")
                       .arg(c->location()));
        if (state == ServerCatalogueState::OtherSchema)
            refuse(QStringLiteral("The database %1 holds tables of another kind, not a Kestrelview catalogue.\r"
                                  "Name an empty database or one that holds a catalogue.")
                       .arg(c->location()));
        if (!mustHoldCatalogue && state == ServerCatalogueState::Catalogue)
            refuse(QStringLiteral("A catalogue already exists in %1\rIt was left as it is.").arg(c->location()));
    } catch (const PgError& e) {
        refuse(e.message());
    }
    return c;
}

}  // namespace kv::data
