// The engine's connection when the catalogue lives on a PostgreSQL server:
// statements, their errors, the catalogue's layout read from the server.

#include "data/Database.h"

#include "data/LogCheckpointer.h"
#include "data/ServerCatalogue.h"

#include <QCoreApplication>

namespace kv::data {

// ---------------------------------------------------------------- Statement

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
        s.rows = c.exec(s.text.sql, QVariantList(s.values.begin(), s.values.end()));
    } catch (const PgError& e) {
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
    try {
        // A lock held by another workstation is waited for as long as a
        // catalogue file's would be.
        QString setup = QStringLiteral("SET lock_timeout = %1").arg(std::max(lockWaitMs, 1));
        if (readOnly)
            setup += QStringLiteral("; SET default_transaction_read_only = on");
        c->setSessionSetup(setup);
    } catch (const PgError& e) {
        throw EngineError(e.message().split(u'\r', Qt::SkipEmptyParts));
    }
    std::unique_ptr<Database> db(new Database(std::move(c), uri.trimmed(), readOnly));
    db->setLockWaitMs(lockWaitMs);
    return db;
}

void Database::failOnServer(const PgError& error, const QString& context) const
{
    QStringList stack = error.message().split(u'\r', Qt::SkipEmptyParts);
    const QString& state = error.sqlState();
    if (error.connectionLost())
        stack = QStringList{QStringLiteral("The connection to the catalogue server was lost; what this work had not "
                                           "yet saved was undone."),
                            QStringLiteral("The next action connects again once the server is back."),
                            error.message()};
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
    if (!context.isEmpty())
        stack << QStringLiteral("Statement: %1").arg(context);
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
