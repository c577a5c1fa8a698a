#pragma once

#include "data/CatalogueFiles.h"
#include "data/CatalogueSchema.h"
#include "data/EngineError.h"
#include "data/PgConnection.h"
#include "data/PgDialect.h"
#include "data/localsql/LocalSqlAdapter.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kv::data {

class Database;
class LogCheckpointer;

// Where a statement's text comes from: the engine writes SQLite text, the
// Local SQL adapter writes for the catalogue's backend.
enum class SqlOrigin { Engine, Adapter };

// One prepared SQLite statement, or on a catalogue server the same
// statement written for PostgreSQL (run when first stepped, its rows read
// at once). Values are bound and read as QVariant.
class Statement {
public:
    Statement(Database& db, const QString& sql, SqlOrigin origin = SqlOrigin::Engine);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QVariant& value);  // 1-based
    // Steps once; true when a row is ready. Waits and retries while another
    // program holds the catalogue locked.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    QString columnDeclaredType(int column) const;
    QVariant column(int column) const;
    qint64 rowId(int column) const;  // an integer column read without a QVariant
    const QString& sql() const { return m_sql; }
    bool readOnly() const;
    int parameterCount() const;  // the "?" marks to be bound

private:
    // A statement on a catalogue server.
    struct ServerPart {
        PostgresStatement text;
        bool returningAdded = false;  // the INSERT's RETURNING is the engine's own
        bool hideRowId = false;       // a table's own "rowid" column is no field
        std::vector<QVariant> values;
        PgResult rows;
        std::vector<int> visible;  // result columns shown
        int row = -1;
    };
    void prepareOnServer(SqlOrigin origin);
    void runOnServer();

    Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::unique_ptr<ServerPart> m_server;
    QString m_sql;
    bool m_started = false;  // stepped since the last reset
};

// A statement from the connection's cache of prepared statements, or one
// prepared for this use alone when the cached one is busy (a statement run
// again from inside its own use). Given out reset and without bindings, and
// reset again when the handle goes, also after an error: a SELECT left on a
// row would keep a read transaction open, blocking checkpoints and showing
// old rows.
class CachedStatement {
public:
    CachedStatement(Database& db, const QString& sql);
    ~CachedStatement();
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;

    Statement& operator*() const { return *m_statement; }
    Statement* operator->() const { return m_statement.get(); }

private:
    std::shared_ptr<Statement> m_statement;
};

// Runs a block of writes as one transaction. Nested blocks become
// savepoints of the outer transaction. Without commit() the work is undone.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_outer = false;
    bool m_done = false;
    QString m_savepoint;
    size_t m_commitActionMark = 0;  // actions queued before this block began
};

// Collects the names of the tables that statements prepared while it lives
// write to (INSERT, UPDATE, DELETE, also from triggers), whether or not
// their work is kept: what a failed piece of work may have touched.
class WrittenTables {
public:
    explicit WrittenTables(Database& db);
    ~WrittenTables();
    WrittenTables(const WrittenTables&) = delete;
    WrittenTables& operator=(const WrittenTables&) = delete;
    bool contains(const QString& table) const { return m_names.contains(table.toUpper()); }

private:
    friend class Database;
    friend class Statement;
    Database& m_db;
    QSet<QString> m_names;  // upper-cased
};

struct LocalSqlResult {
    std::unique_ptr<Statement> rows;  // set for a SELECT, positioned before its first row
    qint64 rowsChanged = 0;
};

// The connection to one catalogue file (catalogue.sqlite in the catalogue
// directory). Several programs may have the same catalogue open at once.
class Database : public SqlSchemaInfo {
public:
    static constexpr const char* kFileName = "catalogue.sqlite";

    // The catalogue file inside a directory.
    // (A PostgreSQL URI names itself.)
    static QString catalogueFile(const QString& directory);
    static bool catalogueExists(const QString& directory);

    // Opens the catalogue in the directory. Throws EngineError with a clear
    // message when there is none, when the file is no catalogue or damaged,
    // or when it cannot be written although it is opened for writing.
    // On a network file system the catalogue keeps a rollback journal; one
    // in a write-ahead log is changed to it, or refused while another
    // program has it open. A read-only catalogue in a directory that cannot
    // be written is opened without touching its files.
    // lockWaitMs: how long to wait while another program holds the catalogue
    // locked, here and for later statements.
    // lockWaitMs below 0: the program's default (defaultLockWaitMs).
    // The directory may be a PostgreSQL URI (postgresql://user@host/db): the
    // server is checked first (version, character type, the catalogue's
    // tables), each problem a message of its own.
    static std::unique_ptr<Database> open(const QString& directory, bool readOnly, int lockWaitMs = -1);

    // How long connections opened from now on wait for another program's
    // lock (60 seconds unless set).
    static void setDefaultLockWaitMs(int ms);
    static int defaultLockWaitMs();

    // Makes a new catalogue in the directory (created when missing) with the
    // schema and the initial contents. Refuses to replace an existing one.
    static void create(const QString& directory);

    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool readOnly() const { return m_readOnly; }
    QString directory() const { return m_directory; }
    sqlite3* handle() const { return m_db; }  // none on a server
    // The catalogue lives on a PostgreSQL server.
    bool onServer() const { return m_server != nullptr; }
    PgConnection* server() const { return m_server.get(); }

    // The id of the row the last INSERT made, and the rows the last
    // statement changed.
    qint64 lastInsertRowId() const;
    qint64 changes() const;

    // Runs SQLite text that needs no result (pragmas, DDL of our own).
    void exec(const QString& sql);

    // Runs one Local SQL statement through the adapter. A SELECT returns
    // its statement, ready to step; other statements run in one transaction.
    // A statement with "?" marks is refused: nothing would be bound to them.
    LocalSqlResult runLocalSql(const QString& localSql);

    // Prepares Local SQL without running it (syntax and names checked).
    void checkLocalSql(const QString& localSql);

    // A Local SQL SELECT whose "?" marks take values bound when it runs,
    // translated and prepared once for this connection and kept for reuse
    // (until the schema changes). Returned reset, without bindings.
    Statement& preparedLocalSql(const QString& localSql);

    // Fields of a table as the catalogue holds them now (schema updates may
    // have added some), in column order.
    const std::vector<FieldDef>& tableFields(const QString& table);

    // SqlSchemaInfo
    std::optional<QString> tableForFileName(const QString& fileName) const override;
    std::optional<FieldType> columnType(const QString& column) const override;
    std::optional<QString> exactColumnName(const QString& column) const override;

    // Forget what was read of the schema (after a schema change), and the
    // prepared statements with it.
    void schemaChanged();

    // Error stack of the connection's last failure, with context.
    [[noreturn]] void fail(int code, const QString& context) const;
    // The same for a failure the catalogue server reported.
    [[noreturn]] void failOnServer(const PgError& error, const QString& context) const;
    // Runs op on the server connection; a refusal of the server fails as a
    // statement's does.
    template <typename Op>
    auto withServer(Op op) -> decltype(op(std::declval<PgConnection&>()))
    {
        try {
            return op(*m_server);
        } catch (const PgError& e) {
            failOnServer(e, QString());
        }
    }

    int transactionDepth() const { return m_transactionDepth; }

    // The thread that moves the write-ahead log into the file; none for a
    // read-only catalogue or one with a rollback journal.
    const LogCheckpointer* logCheckpointer() const { return m_checkpointer.get(); }

    // Runs the action once the open transaction commits (at once when none
    // is open); forgets it when the transaction, or the savepoint it was
    // queued in, is rolled back. For copies in memory of what was written.
    void afterCommit(std::function<void()> action);

    // Milliseconds to go on retrying while another program holds the lock.
    void setLockWaitMs(int ms) { m_lockWaitMs = ms; }
    int lockWaitMs() const { return m_lockWaitMs; }

    // Asked before the first table is opened for exclusive use: takes the
    // catalogue for this program alone, or returns why it cannot (another
    // program has it open).
    std::function<QString()> exclusiveUseRefusal;
    // Called when the last table opened for exclusive use has closed.
    std::function<void()> exclusiveUseEnded;

    // Names the other programs using the catalogue, for the text shown
    // while a statement waits for a lock (the session registry sets it).
    std::function<QString()> otherPrograms;

    // What a statement waits for while another program holds the lock.
    QString lockWaitReason(const QString& sql) const;
    // Throws while a statement of this connection waits for a lock: work
    // started meanwhile (a handler run by the wait's window events) must
    // not run on the busy connection.
    void refuseWhileWaiting() const;
    // Marks the connection as waiting for the life of the object.
    class WaitingForLock {
    public:
        explicit WaitingForLock(Database& db);
        ~WaitingForLock();
        WaitingForLock(const WaitingForLock&) = delete;
        WaitingForLock& operator=(const WaitingForLock&) = delete;

    private:
        Database& m_db;
    };

    // For tables opened exclusively: empty text when this program now has
    // the catalogue to itself, else why not. Each success is ended once.
    QString beginExclusiveUse();
    void endExclusiveUse();

private:
    Database(sqlite3* db, QString directory, bool readOnly);
    Database(std::unique_ptr<PgConnection> server, QString location, bool readOnly);
    static std::unique_ptr<Database> openOnServer(const QString& uri, bool readOnly, int lockWaitMs);
    // The BEGIN of a write transaction on the server, with the writers' turn.
    void beginOnServer();
    // Statistics gathered again where many rows changed (at the close).
    void analyzeStaleTables();
    // Runs a statement whose failure needs no message (a rollback).
    void execQuietly(const char* sql);
    const std::vector<FieldDef>& serverTableFields(const QString& table);
    void configure(JournalPlan journal, bool networkFileSystem, const QByteArray& fileName);
    void leaveWriteAheadLog();
    void markSharedOverNetwork(const CatalogueFileState& state);
    void loadColumnTypes() const;
    TranslatedSql translate(const QString& localSql);

    friend class Statement;
    friend class WriteTransaction;
    friend class WrittenTables;
    friend class CachedStatement;
    struct CacheEntry {
        std::shared_ptr<Statement> statement;
        QSet<QString> writes;  // tables it writes (upper-cased), told to each WrittenTables
    };
    std::shared_ptr<Statement> cachedStatement(const QString& sql);
    static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);

    sqlite3* m_db = nullptr;
    QString m_directory;
    bool m_readOnly = false;
    int m_transactionDepth = 0;
    int m_savepointCounter = 0;
    int m_lockWaitMs = 60000;
    std::vector<std::function<void()>> m_commitActions;
    std::vector<WrittenTables*> m_writeRecorders;
    int m_exclusiveTables = 0;
    bool m_waitingForLock = false;
    QHash<QString, std::vector<FieldDef>> m_tableFields;
    mutable QHash<QString, FieldType> m_columnTypes;  // upper-cased name -> type
    mutable QHash<QString, QString> m_columnNames;    // upper-cased name -> as spelt
    std::unique_ptr<PgConnection> m_server;           // a catalogue on a server
    qint64 m_serverLastInsert = 0;
    qint64 m_serverChanges = 0;
    std::map<QString, std::unique_ptr<Statement>> m_prepared;  // Local SQL -> statement
    QHash<QString, CacheEntry> m_statementCache;               // SQLite text -> statement
    std::unique_ptr<LogCheckpointer> m_checkpointer;           // write-ahead log only
};

}  // namespace kv::data
