// The engine's connection when the catalogue lives on a PostgreSQL server:
// statements, their errors, the catalogue's layout read from the server.

#include "data/Database.h"

#include "data/LogCheckpointer.h"
#include "data/PgDialect.h"
#include "data/QuickSearchTables.h"
#include "data/ServerCatalogue.h"

#include <QCoreApplication>

namespace kv::data {

// ---------------------------------------------------------------- Statement

namespace {

// The server refuses a text longer than its column without naming the
// column; the statement's own values tell which field it was, for the
// message a catalogue file's width check gives. Empty when no value given
// as such is too long (one computed by an expression).
QString tooLongField(const QString& sql, const std::vector<QVariant>& bound)
{
    const AssignedValues assigned = assignedValues(sql);
    const TableDef* table = findTableDef(assigned.table);
    if (!table)
        return {};
    for (const AssignedValue& v : assigned.values) {
        const FieldDef* f = table->field(v.column);
        if (!f || f->type != FieldType::Alpha || f->width <= 0)
            continue;
        if (v.mark > int(bound.size()))
            continue;
        const QVariant value = v.mark > 0 ? bound[size_t(v.mark - 1)] : QVariant(v.text);
        if (!value.isNull() && value.toString().toUcs4().size() > f->width)
            return QStringLiteral("Text too long for field %1 of %2: it holds at most %3 characters.")
                .arg(f->name, table->name)
                .arg(f->width);
    }
    return {};
}

}  // namespace

void Statement::prepareOnServer(SqlOrigin origin)
{
    m_server = std::make_unique<ServerPart>();
    if (origin == SqlOrigin::Adapter) {
        m_server->text = postgresFromAdapter(m_sql);
        m_server->hideRowId = true;
    } else {
        PostgresNames names;
        names.keyColumn = [](const QString& table) {
            const TableDef* t = findTableDef(table);
            return t ? t->keyField() : QString();
        };
        names.exactName = [this](const QString& name) -> std::optional<QString> {
            if (const TableDef* t = findTableDef(name); t && t->name.compare(name, Qt::CaseInsensitive) == 0)
                return t->name;
            return m_db.exactColumnName(name);
        };
        m_server->text = postgresFromSqlite(m_sql, names);
        m_server->returningAdded = m_server->text.inserts && !m_sql.contains(u"RETURNING", Qt::CaseInsensitive);
    }
    m_server->values.resize(size_t(m_server->text.parameters));
    if (!m_server->text.writtenTable.isEmpty())
        for (WrittenTables* recorder : m_db.m_writeRecorders)
            recorder->m_names.insert(m_server->text.writtenTable.toUpper());
}

void Statement::runOnServer()
{
    m_db.refuseWhileWaiting();
    PgConnection& c = *m_db.m_server;
    ServerPart& s = *m_server;
    try {
        // A connection lost between two pieces of work is made anew; one
        // lost inside a transaction has lost that transaction with it.
        if (!c.alive() && m_db.m_transactionDepth == 0)
            c.reconnect();
        // The engine's statements with values are run again and again
        // (reads of rows, posts): kept prepared on the connection. Others
        // (the Local SQL of queries, texts with their values written in)
        // are run as they come.
        const QVariantList values(s.values.begin(), s.values.end());
        s.rows = !s.hideRowId && s.text.parameters > 0 ? c.execKept(s.text.sql, values) : c.exec(s.text.sql, values);
    } catch (const PgError& e) {
        if (e.sqlState() == u"22001")
            if (const QString field = tooLongField(m_sql, s.values); !field.isEmpty())
                throw EngineError(QStringList{field, QStringLiteral("Statement: %1").arg(m_sql)});
        m_db.failOnServer(e, m_sql);
    }
    m_started = true;
    s.row = -1;
    s.visible.clear();
    for (int col = 0; col < s.rows.columns(); ++col)
        if (!(s.hideRowId && s.rows.isTableRowId(col)))
            s.visible.push_back(col);
    m_db.m_serverChanges = s.rows.rowsChanged();
    if (s.text.inserts && s.rows.rows() > 0)
        m_db.m_serverLastInsert = s.rows.value(s.rows.rows() - 1, 0).toLongLong();
}

// ----------------------------------------------------------------- Database

Database::Database(std::unique_ptr<PgConnection> server, QString location, bool readOnly)
    : m_directory(std::move(location))
    , m_readOnly(readOnly)
    , m_server(std::move(server))
{
}

std::unique_ptr<Database> Database::openOnServer(const QString& uri, bool readOnly, int lockWaitMs)
{
    const QString program = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Kestrelview")
                                                                          : QCoreApplication::applicationName();
    auto c = openServerCatalogue(uri, true, program);
    serverWork([&] {
        // A lock held by another workstation is waited for as long as a
        // catalogue file's would be.
        QString setup = QStringLiteral("SET lock_timeout = %1").arg(std::max(lockWaitMs, 1));
        // Saved as a catalogue file in its write-ahead log saves: a post is
        // kept once COMMIT returns, whatever happens to the program; only
        // the server's own crash may lose the last moment's commits (never
        // half of one), which its log writer has not yet flushed. The
        // server then need not wait for the disk at every post.
        setup += QStringLiteral("; SET synchronous_commit = off");
        if (readOnly)
            setup += QStringLiteral("; SET default_transaction_read_only = on");
        c->setSessionSetup(setup);
    });
    std::unique_ptr<Database> db(new Database(std::move(c), uri.trimmed(), readOnly));
    db->setLockWaitMs(lockWaitMs);
    if (!readOnly)
        ensureQuickSearchTracking(*db);  // the quick search's notes, as on a catalogue file
    return db;
}

void Database::beginOnServer()
{
    refuseWhileWaiting();
    PgConnection& c = *m_server;
    // Writers take turns as they do on a catalogue file: what a post checks
    // before it writes stays true until it commits. The turn is taken with
    // the BEGIN, in one round trip.
    const QString begin = QStringLiteral("BEGIN; SELECT pg_advisory_xact_lock(1263884119)");
    try {
        if (!c.alive())
            c.reconnect();
        c.execScript(begin);
    } catch (const PgError& e) {
        execQuietly("ROLLBACK");
        failOnServer(e, begin);
    }
}

void Database::analyzeStaleTables()
{
    // As PRAGMA optimize does for a catalogue file at its close: the
    // planner's statistics of the tables much changed since they were last
    // gathered (a bulk load, many posts) are gathered again, so that the
    // next searches are planned by the rows there are. Only the tables'
    // owner may; a user's role where the server enforces the rights leaves
    // it to the server's autovacuum.
    try {
        const PgResult stale = m_server->exec(
            QStringLiteral("SELECT s.relname FROM pg_stat_user_tables s JOIN pg_class c ON c.oid = s.relid "
                           "WHERE s.schemaname = current_schema() AND s.n_live_tup > 0 "
                           "AND (s.n_mod_since_analyze > 1000 + s.n_live_tup / 10 "
                           "OR coalesce(s.last_analyze, s.last_autoanalyze) IS NULL) "
                           "AND pg_has_role(current_user, c.relowner, 'USAGE')"));
        for (int i = 0; i < stale.rows(); ++i)
            m_server->execScript(QStringLiteral("ANALYZE ") + postgresIdentifier(stale.text(i, 0)));
    } catch (const PgError&) {
        // Only the plans of later searches depend on it.
    }
}

void Database::failOnServer(const PgError& error, const QString& context) const
{
    QStringList stack = error.message().split(u'\r', Qt::SkipEmptyParts);
    const QString& state = error.sqlState();
    if (error.connectionLost())
        stack = QStringList{QStringLiteral("The connection to the catalogue server was lost; what this work had not "
                                           "yet saved was undone."),
                            QStringLiteral("The next action connects again once the server is back."), error.message()};
    else if (state == u"55P03")
        stack.prepend(QStringLiteral("The catalogue stayed locked by another program for longer than %1 seconds.")
                          .arg((m_lockWaitMs + 999) / 1000));
    else if (state == u"22001")
        stack.prepend(QStringLiteral("Text too long for a field: it holds fewer characters."));
    else if (state == u"42501")  // the server's rights of the user's role
        stack.prepend(error.message().contains(u"row-level security")
                          ? QStringLiteral("The picture's rating is not one this user may see.")
                          : QStringLiteral("This user's rights do not allow this change of the catalogue."));
    else if (state == u"25006")
        stack.prepend(QStringLiteral("The catalogue cannot be written."));
    // The server's text names the statement it ran; the engine's own text
    // is added where it differs (SQLite text rewritten for the server).
    if (const QString statement = QStringLiteral("Statement: %1").arg(context);
        !context.isEmpty() && !stack.contains(statement))
        stack << statement;
    throw EngineError(stack);
}

const std::vector<FieldDef>& Database::serverTableFields(const QString& table)
{
    std::vector<FieldDef> fields;
    try {
        const PgResult r = m_server->exec(
            QStringLiteral("SELECT column_name, data_type, character_maximum_length, is_identity "
                           "FROM information_schema.columns WHERE table_schema = current_schema() "
                           "AND lower(table_name) = lower($1) ORDER BY ordinal_position"),
            {table});
        for (int i = 0; i < r.rows(); ++i) {
            const QString name = r.text(i, 0);
            if (name == u"rowid")
                continue;  // the order rows were stored in, no field
            const QString type = r.text(i, 1);
            FieldDef f{name, FieldType::Memo, 0};
            if (type == u"bigint" || type == u"integer" || type == u"smallint")
                f.type = r.text(i, 3) == u"YES" ? FieldType::AutoInc : FieldType::Integer;
            else if (type == u"double precision" || type == u"real" || type == u"numeric")
                f.type = FieldType::Number;
            else if (type == u"boolean")
                f.type = FieldType::Logical;
            else if (type == u"character varying" || type == u"character")
                f = {name, FieldType::Alpha, r.isNull(i, 2) ? 255 : r.value(i, 2).toInt()};
            else if (type == u"date")
                f.type = FieldType::Date;
            else if (type.startsWith(u"timestamp"))
                f.type = FieldType::Timestamp;
            fields.push_back(f);
        }
    } catch (const PgError& e) {
        failOnServer(e, QString());
    }
    if (fields.empty())
        throw EngineError(QStringList{QStringLiteral("Table does not exist: %1").arg(table)});
    return *m_tableFields.insert(table.toUpper(), std::move(fields));
}

}  // namespace kv::data
