/*
 * Copies a catalogue between a SQLite directory and a PostgreSQL database in either direction,
 * makes an empty catalogue on a server, and checks one there. copyCatalogue opens the source end
 * for reading in one snapshot and checks its schema level. It then opens the target end, which
 * starts its own transaction. Rows flow table by table from read batches into write calls, and
 * each table's count and counter are settled before the target commits. FileEnd builds the new
 * SQLite file in a staging folder and renames it into place; ServerEnd does all its work in one
 * server transaction.
 */
#include "data/ServerCatalogue.h"

#include "data/ServerRights.h"

#include "data/Database.h"
#include "data/EngineError.h"
#include "data/PgConnection.h"
#include "data/QuickSearchTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>

namespace kv::data {

namespace {

// Alpha and Memo are the text field types; indexColumns indexes them by their case fold.
bool isText(FieldType t) { return t == FieldType::Alpha || t == FieldType::Memo; }

// Builds the column list of a CREATE INDEX. A text field becomes an expression, which PostgreSQL
// accepts in an index only inside parentheses; any other field is its quoted name. A field the
// table does not define is quoted as the index spells it.
QString indexColumns(const TableDef& t, const IndexDef& index)
{
    QStringList cols;
    for (const QString& f : index.fields) {
        const FieldDef* def = t.field(f);
        cols << (def && isText(def->type) ? u'(' + postgresNoCase(postgresIdentifier(def->name)) + u')'
                                          : postgresIdentifier(def ? def->name : f));
    }
    return cols.join(QStringLiteral(", "));
}

// Given to openServerCatalogue for both ends of a copy.
QString applicationName() { return QStringLiteral("kestrelview-catalogue copy"); }

// One end of a copy: a catalogue file or a server database.
class CatalogueEnd {
public:
    // openEnd hands each end out as a unique_ptr<CatalogueEnd>, so this virtual destructor is what
    // runs FileEnd's and ServerEnd's clean-up: ending a read, dropping a target that never
    // committed, removing a staging folder.
    virtual ~CatalogueEnd() = default;
    // The fields of a table in the order they are copied.
    virtual qint64 count(const TableDef& t) = 0;
    // The last automatic number given (0: none yet).
    virtual qint64 counter(const TableDef& t) = 0;
    // Reads the rows in the order they were stored, a batch at a time;
    // the reader returns false to stop.
    virtual void read(const TableDef& t, const std::function<bool(const std::vector<QVariantList>&)>& reader) = 0;
    // Takes rows whose values follow t.fields in order, as read() hands them out; called once per
    // batch, so many times for a large table.
    virtual void write(const TableDef& t, const std::vector<QVariantList>& rows) = 0;
    // Records the last automatic number given, so the next one is value + 1; 0 or less means none
    // given yet.
    virtual void setCounter(const TableDef& t, qint64 value) = 0;
    // Makes the target's work lasting; copyCatalogue calls it on the target only, after every
    // table has been written and checked.
    virtual void commit() = 0;
};

// Joins the table's field names, each passed through quote, in t.fields order. Both ends use this
// one order for SELECT and INSERT, which is what lets a row read from one end be written into the
// other by position.
QString fieldList(const TableDef& t, const std::function<QString(const QString&)>& quote)
{
    QStringList names;
    for (const FieldDef& f : t.fields)
        names << quote(f.name);
    return names.join(QStringLiteral(", "));
}

// ------------------------------------------------------------------- SQLite

class FileEnd : public CatalogueEnd {
public:
    // Source: opened read-only, read inside one read transaction so that
    // counts and rows agree. Target: made new in a folder of its own inside
    // the directory and moved into place only when complete, so that a copy
    // that fails, or is stopped, leaves no catalogue behind.
    FileEnd(const QString& directory, bool target)
        : m_directory(directory)
    {
        // Checked before any folder is made, so a refused copy leaves the directory untouched.
        if (target) {
            if (Database::catalogueExists(directory))
                throw EngineError(QStringList{QStringLiteral("A catalogue already exists in %1").arg(directory),
                                              QStringLiteral("It was left as it is.")});
            if (!QDir().mkpath(directory))
                throw EngineError(QStringList{QStringLiteral("Cannot create the directory %1").arg(directory)});
            // The staging folder sits inside the target directory, so the finished file only moves
            // from a subfolder to its parent on the same file system. QTemporaryDir removes the
            // folder, and whatever is left in it, when this end is destroyed.
            m_staging = std::make_unique<QTemporaryDir>(QDir(directory).filePath(QStringLiteral(".kv-copy-XXXXXX")));
            if (!m_staging->isValid())
                throw EngineError(QStringList{QStringLiteral("Cannot write in the directory %1").arg(directory),
                                              m_staging->errorString()});
            // Database::create puts its first rows in the new file. The write transaction opened
            // below makes the deletes and every copied row commit together or not at all.
            Database::create(m_staging->path());
            m_db = Database::open(m_staging->path(), false);
            m_tx = std::make_unique<WriteTransaction>(*m_db);
            // The new catalogue's first rows give way to the copied ones.
            for (const TableDef& t : catalogueSchema())
                m_db->exec(QStringLiteral("DELETE FROM %1").arg(sqliteIdentifier(t.name)));
            // Emptying sqlite_sequence drops the counters of those first rows; setCounter later
            // writes the copied ones.
            m_db->exec(QStringLiteral("DELETE FROM sqlite_sequence"));
        } else {
            if (!Database::catalogueExists(directory))
                throw EngineError(QStringList{QStringLiteral("There is no catalogue in %1").arg(directory)});
            m_db = Database::open(directory, true);
            // An explicit BEGIN holds one read snapshot for count() and read() until the
            // destructor's COMMIT, so rows added by others meanwhile are not seen.
            m_db->exec(QStringLiteral("BEGIN"));
            m_reading = true;
        }
    }
    // Ends a source's read transaction. For a target that never reached commit(), its transaction
    // and database are dropped here, and m_staging, destroyed last, then removes the unfinished
    // file.
    ~FileEnd() override
    {
        try {
            if (m_reading)
                m_db->exec(QStringLiteral("COMMIT"));
        } catch (const EngineError&) {
            // Only a read ends here: nothing to keep.
        }
        // The transaction was built on *m_db, so it is dropped before the database closes.
        m_tx.reset();
        m_db.reset();
    }

    Database& db() { return *m_db; }

    qint64 count(const TableDef& t) override
    {
        Statement st(*m_db, QStringLiteral("SELECT count(*) FROM %1").arg(sqliteIdentifier(t.name)));
        st.step();
        return st.column(0).toLongLong();
    }

    // sqlite_sequence holds a row only for a table that has given an automatic number, so a table
    // without one reads as 0.
    qint64 counter(const TableDef& t) override
    {
        Statement st(*m_db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        st.bind(1, t.name);
        return st.step() ? st.column(0).toLongLong() : 0;
    }

    void read(const TableDef& t, const std::function<bool(const std::vector<QVariantList>&)>& reader) override
    {
        // ORDER BY rowid hands rows out in the order they were stored.
        Statement st(*m_db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                .arg(fieldList(t, sqliteIdentifier), sqliteIdentifier(t.name)));
        std::vector<QVariantList> batch;
        while (st.step()) {
            QVariantList row;
            for (int c = 0; c < st.columnCount(); ++c)
                row << st.column(c);
            batch.push_back(std::move(row));
            // Each full batch of kBatch rows goes out at once. A false from reader ends the read
            // without sending the rest.
            if (batch.size() == kBatch) {
                if (!reader(batch))
                    return;
                batch.clear();
            }
        }
        // The last, shorter batch; its answer does not matter, as nothing follows it.
        if (!batch.empty())
            reader(batch);
    }

    // One placeholder per field, bound by position in the same order as the column list from
    // fieldList.
    void write(const TableDef& t, const std::vector<QVariantList>& rows) override
    {
        QStringList marks;
        for (size_t i = 0; i < t.fields.size(); ++i)
            marks << QStringLiteral("?");
        CachedStatement st(*m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(sqliteIdentifier(t.name), fieldList(t, sqliteIdentifier),
                                           marks.join(QStringLiteral(", "))));
        for (const QVariantList& row : rows) {
            for (int c = 0; c < row.size(); ++c)
                st->bind(c + 1, row[c]);
            st->step();
            // reset() lets the same prepared statement take the next row's bindings.
            st->reset();
        }
    }

    // Replaces the table's sqlite_sequence row; deleting first means a row is never doubled. For 0
    // or less no row is written, which SQLite reads as no number given, so the next is 1. For 120,
    // the next AUTOINCREMENT value is 121 unless a larger rowid already exists.
    void setCounter(const TableDef& t, qint64 value) override
    {
        Statement forget(*m_db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
        forget.bind(1, t.name);
        forget.step();
        if (value <= 0)
            return;
        Statement remember(*m_db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
        remember.bind(1, t.name);
        remember.bind(2, value);
        remember.step();
    }

    // Order matters: commit, then close the database so the write-ahead log is folded into the
    // main file, then rename that file into the target directory. A -wal file still beside it
    // means the log was not folded, and moving the main file alone would lose the last writes.
    // QFile::rename does not replace an existing file, so a catalogue made meanwhile makes it
    // fail. Either way the throw leaves the staging folder to be removed.
    void commit() override
    {
        m_tx->commit();
        m_tx.reset();
        m_db.reset();  // the last connection folds its log into the file
        const QString made = Database::catalogueFile(m_staging->path());
        if (QFileInfo::exists(made + QStringLiteral("-wal"))
            || !QFile::rename(made, Database::catalogueFile(m_directory)))
            throw EngineError(
                QStringList{QStringLiteral("Cannot create the catalogue %1").arg(Database::catalogueFile(m_directory)),
                            QStringLiteral("Another program made one meanwhile, or the directory is not writable.")});
    }

    // Rows per batch for both ends: FileEnd::read collects this many, and ServerEnd::read fetches
    // this many from its cursor.
    static constexpr size_t kBatch = 1000;

private:
    QString m_directory;
    std::unique_ptr<QTemporaryDir> m_staging;  // the new catalogue until it is complete
    // Set only for a source, whose read transaction the destructor commits.
    bool m_reading = false;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<WriteTransaction> m_tx;
};

// --------------------------------------------------------------- PostgreSQL

class ServerEnd : public CatalogueEnd {
public:
    // Source: read in one snapshot (REPEATABLE READ). Target: an empty
    // database, filled in one transaction with the schema made in it.
    ServerEnd(const QString& uri, bool target)
        : m_c(openServerCatalogue(uri, !target, applicationName()))
    {
        // Roles of an earlier catalogue with the same database name would make the CREATE ROLE
        // statements run at commit fail, so they are refused before any work starts.
        if (target)
            serverWork([&] { refuseEarlierCatalogueRoles(*m_c); });
        serverWork([&] {
            if (target) {
                // The schema, its first rows and the copied rows all go into this one transaction.
                // The first rows are deleted again at once so that the copied ones replace them.
                m_c->execScript(QStringLiteral("BEGIN"));
                for (const QString& s : postgresCreateStatements())
                    m_c->execScript(s);
                for (const TableDef& t : catalogueSchema())
                    m_c->execScript(QStringLiteral("DELETE FROM %1").arg(postgresIdentifier(t.name)));
            } else {
                // One snapshot for the whole copy, so the counts taken first match the rows read
                // later; READ ONLY makes the server refuse any write.
                m_c->execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
            }
        });
        // The whole catalogue, pictures of every rating, is the owner's to read.
        if (!target)
            m_owner = std::make_unique<OwnerRoleScope>(*m_c);
        m_target = target;
    }
    // Any work not committed is rolled back, so a failed or stopped copy leaves the server
    // database as it was. A source is never committed, so its read always ends here.
    ~ServerEnd() override
    {
        if (!m_committed) {
            try {
                m_c->execScript(QStringLiteral("ROLLBACK"));
            } catch (const PgError&) {
                // A lost connection has undone the work itself.
            }
        }
    }

    PgConnection& connection() { return *m_c; }

    qint64 count(const TableDef& t) override
    {
        return serverWork([&] {
            return m_c->exec(QStringLiteral("SELECT count(*) FROM %1").arg(postgresIdentifier(t.name)))
                .value(0, 0)
                .toLongLong();
        });
    }

    qint64 counter(const TableDef& t) override
    {
        return serverWork([&] {
            // pg_get_serial_sequence finds the sequence behind the key column. While is_called is
            // false, nextval would return last_value itself, so the last number given is one less.
            // After setval(1, false) this gives 0, none yet; after setval(120, true) it gives 120.
            const PgResult seq = m_c->exec(QStringLiteral("SELECT pg_get_serial_sequence($1, $2)"),
                                           {postgresIdentifier(t.name), t.keyField()});
            const PgResult r = m_c->exec(QStringLiteral("SELECT last_value, is_called FROM %1").arg(seq.text(0, 0)));
            const qint64 last = r.value(0, 0).toLongLong();
            return r.value(0, 1).toLongLong() != 0 ? last : last - 1;
        });
    }

    void read(const TableDef& t, const std::function<bool(const std::vector<QVariantList>&)>& reader) override
    {
        serverWork([&] {
            // A table without an automatic number is ordered by the rowid column that
            // postgresCreateStatements gives it, which follows the order its rows were inserted.
            const QString order = t.keyField().isEmpty() ? QStringLiteral("rowid") : postgresIdentifier(t.keyField());
            // The cursor fetches kBatch rows at a time instead of the whole table. It can exist
            // only inside the transaction begun in the constructor.
            m_c->execScript(QStringLiteral("DECLARE kv_copy NO SCROLL CURSOR FOR SELECT %1 FROM %2 ORDER BY %3")
                                .arg(fieldList(t, postgresIdentifier), postgresIdentifier(t.name), order));
            while (true) {
                const PgResult r = m_c->exec(QStringLiteral("FETCH %1 FROM kv_copy").arg(FileEnd::kBatch));
                if (r.rows() == 0)
                    break;
                std::vector<QVariantList> batch;
                for (int i = 0; i < r.rows(); ++i) {
                    QVariantList row;
                    for (int c = 0; c < r.columns(); ++c)
                        row << r.value(i, c);
                    batch.push_back(std::move(row));
                }
                // A false from reader stops fetching; the loop also ends when FETCH returns no
                // rows.
                if (!reader(batch))
                    break;
            }
            // Closing frees the fixed name kv_copy for the next table's cursor.
            m_c->execScript(QStringLiteral("CLOSE kv_copy"));
        });
    }

    void write(const TableDef& t, const std::vector<QVariantList>& rows) override
    {
        // Many rows to a statement; the server takes at most 65535 values.
        const size_t perStatement = std::max<size_t>(1, 30000 / std::max<size_t>(1, t.fields.size()));
        serverWork([&] {
            for (size_t first = 0; first < rows.size(); first += perStatement) {
                const size_t last = std::min(rows.size(), first + perStatement);
                QStringList tuples;
                QVariantList values;
                for (size_t r = first; r < last; ++r) {
                    QStringList marks;
                    for (const QVariant& v : rows[r]) {
                        values << v;
                        // Placeholders are numbered across the whole statement: with three fields,
                        // the second row takes $4, $5 and $6. values starts empty for each
                        // statement, so numbering starts again at $1.
                        marks << QStringLiteral("$%1").arg(values.size());
                    }
                    tuples << u'(' + marks.join(QStringLiteral(", ")) + u')';
                }
                m_c->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                              .arg(postgresIdentifier(t.name), fieldList(t, postgresIdentifier),
                                   tuples.join(QStringLiteral(", "))),
                          values);
            }
        });
    }

    // setval(seq, n, true) makes the next number n + 1. A value of 0 or less becomes setval(seq,
    // 1, false), whose next number is 1, as for a fresh sequence.
    void setCounter(const TableDef& t, qint64 value) override
    {
        serverWork([&] {
            m_c->exec(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), $3, $4)"),
                      {postgresIdentifier(t.name), t.keyField(), std::max<qint64>(value, 1), value > 0});
        });
    }

    // For a target, the roles and rights statements run in the same transaction as the rows, so a
    // failure there keeps nothing.
    void commit() override
    {
        serverWork([&] {
            // The copied users get their roles (without passwords: the
            // source keeps only hashes) and the rights of their profiles.
            if (m_target)
                for (const QString& s :
                     serverRightsStatements(m_c->exec(QStringLiteral("SELECT current_database()")).text(0, 0)))
                    m_c->execScript(s);
            m_c->execScript(QStringLiteral("COMMIT"));
        });
        // Marked before ANALYZE, so the destructor does not try to roll back work already
        // committed.
        m_committed = true;
        // The planner learns the copied rows at once: without statistics it
        // takes every table for nearly empty and plans searches badly until
        // the server's own autovacuum comes round.
        serverWork([&] { m_c->execScript(QStringLiteral("ANALYZE")); });
    }

private:
    std::unique_ptr<PgConnection> m_c;
    std::unique_ptr<OwnerRoleScope> m_owner;
    bool m_committed = false;
    bool m_target = false;
};

// A location the server test recognises goes to ServerEnd; any other location is taken as a
// directory.
std::unique_ptr<CatalogueEnd> openEnd(const QString& place, bool target)
{
    if (isServerLocation(place))
        return std::make_unique<ServerEnd>(place, target);
    return std::make_unique<FileEnd>(place, target);
}

// The copy takes the program's own schema level only: the tables of an
// older catalogue differ until the program has updated them.
void checkLevel(CatalogueEnd& source, const QString& from)
{
    QString level;
    // The level is read through whichever end was opened, inside its own read transaction or
    // snapshot; on the server this happens under the owner role the end may have taken.
    if (auto* file = dynamic_cast<FileEnd*>(&source)) {
        Statement st(file->db(), QStringLiteral("SELECT \"ProductID\" FROM \"Settings\""));
        if (st.step())
            level = st.column(0).toString();
    } else if (auto* server = dynamic_cast<ServerEnd*>(&source)) {
        level = serverWork([&] {
            const PgResult r = server->connection().exec(QStringLiteral("SELECT \"ProductID\" FROM \"Settings\""));
            return r.rows() > 0 ? r.text(0, 0) : QString();
        });
    }
    // A missing Settings row or an empty ProductID gives an empty level, which is reported as
    // (none).
    if (level != QString::fromLatin1(kProductLevel))
        throw EngineError(QStringList{
            QStringLiteral("The catalogue in %1 is at schema level %2; this program copies level %3 only.")
                .arg(isServerLocation(from) ? shownServerLocation(from) : from,
                     level.isEmpty() ? QStringLiteral("(none)") : level, QString::fromLatin1(kProductLevel)),
            QStringLiteral("Open it with this program first, which brings it up to date.")});
}

}  // namespace

// Maps a Local SQL file name to the table that findTableDef finds for it, by the table's defined
// name.
std::optional<QString> ProgramSchemaInfo::tableForFileName(const QString& fileName) const
{
    if (const TableDef* t = findTableDef(fileName))
        return t->name;
    return std::nullopt;
}

namespace {

// Searches the tables in catalogueSchema order and returns the first that has the column. A column
// found in several tables therefore answers with the first table's definition.
const FieldDef* anyTableField(const QString& column)
{
    for (const TableDef& t : catalogueSchema())
        if (const FieldDef* f = t.field(column))
            return f;
    return nullptr;
}

}  // namespace

std::optional<FieldType> ProgramSchemaInfo::columnType(const QString& column) const
{
    if (const FieldDef* f = anyTableField(column))
        return f->type;
    return std::nullopt;
}

std::optional<QString> ProgramSchemaInfo::exactColumnName(const QString& column) const
{
    if (const FieldDef* f = anyTableField(column))
        return f->name;
    return std::nullopt;
}

QStringList postgresCreateStatements()
{
    QStringList out;
    for (const TableDef& t : catalogueSchema()) {
        QStringList cols;
        for (const FieldDef& f : t.fields)
            cols << postgresIdentifier(f.name) + u' ' + declaredPostgresType(f.type, f.width);
        // A table without an automatic number gets a column of its own that
        // tells its rows apart and keeps the order they were stored in, as
        // SQLite's rowid does; it is no field of the catalogue.
        if (t.keyField().isEmpty())
            cols << QStringLiteral("rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
        // Each table is followed by its ordinary and search indexes, named as in SQLite through
        // sqliteIndexName.
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(postgresIdentifier(t.name), cols.join(QStringLiteral(", ")));
        for (const auto* list : {&t.indexes, &t.searchIndexes})
            for (const IndexDef& i : *list)
                out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                           .arg(postgresIdentifier(sqliteIndexName(t.name, i.name)), postgresIdentifier(t.name),
                                indexColumns(t, i));
    }
    // The programs using the catalogue (SessionRegistry), by the process of
    // their connection.
    out << QStringLiteral(
        "CREATE TABLE kv_sessions (pid integer PRIMARY KEY, user_name text, host_name text, "
        "process_id bigint, started text)");
    // The quick search's notes of changed pictures, after every table they watch.
    for (const TrackingObject& o : quickSearchTracking(
             [](const QString& table) -> const std::vector<FieldDef>* {
                 // Lets quickSearchTracking look up a table's fields; an unknown table gives
                 // nullptr.
                 const TableDef* def = findTableDef(table);
                 return def ? &def->fields : nullptr;
             },
             true))
        out << o.sql << serverTrackingComment(o);
    // The first rows go in after every table, index and tracking object exists. The counters are
    // then set from the highest key: first rows with IDs 1 to 3 give setval(4, false), so the next
    // ID is 4, and an empty table gives setval(1, false).
    out << catalogueFirstRows(QStringLiteral("TRUE"));
    // The first rows are given their IDs; the counters go on after them.
    for (const TableDef& t : catalogueSchema())
        if (!t.keyField().isEmpty())
            out << QStringLiteral(
                       "SELECT setval(pg_get_serial_sequence('%1', '%2'), COALESCE(max(%3), 0) + 1, false) "
                       "FROM %1")
                       .arg(postgresIdentifier(t.name), t.keyField(), postgresIdentifier(t.keyField()));
    return out;
}

// Runs the earlier-roles check, then the schema and the rights statements inside one transaction.
// If any statement throws, COMMIT is never sent, and nothing is kept.
void createServerCatalogue(const QString& uri)
{
    auto c = openServerCatalogue(uri, false, QStringLiteral("kestrelview-catalogue create"));
    serverWork([&] {
        refuseEarlierCatalogueRoles(*c);
        c->execScript(QStringLiteral("BEGIN"));
        for (const QString& s : postgresCreateStatements())
            c->execScript(s);
        for (const QString& s : serverRightsStatements(c->exec(QStringLiteral("SELECT current_database()")).text(0, 0)))
            c->execScript(s);
        c->execScript(QStringLiteral("COMMIT"));
    });
}

CopyReport copyCatalogue(const QString& from, const QString& to, const CopyProgress& progress)
{
    // Only two directory paths can be compared this way. The same folder as both source and target
    // is refused before anything is opened.
    if (isServerLocation(from) == isServerLocation(to) && !isServerLocation(from)
        && QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath())
        throw EngineError(QStringList{QStringLiteral("A catalogue cannot be copied onto itself.")});
    // The source is opened and its level checked before the target is opened, so a source at the
    // wrong level never creates a staging folder or a server transaction.
    auto source = openEnd(from, false);
    checkLevel(*source, from);
    auto target = openEnd(to, true);
    std::map<QString, qint64> counts;
    qint64 total = 0;
    // Counts are taken before any row is copied. Either kind of source reads one snapshot, so
    // these are the numbers read() will deliver.
    for (const TableDef& t : catalogueSchema())
        total += counts[t.name] = source->count(t);
    CopyReport report;
    qint64 done = 0;
    bool stopped = false;
    for (const TableDef& t : catalogueSchema()) {
        qint64 highestId = 0;
        // Position of the AutoInc field in each row, or -1; its values give the highest ID
        // actually copied.
        const int keyColumn = [&] {
            for (size_t i = 0; i < t.fields.size(); ++i)
                if (t.fields[i].type == FieldType::AutoInc)
                    return int(i);
            return -1;
        }();
        source->read(t, [&](const std::vector<QVariantList>& rows) {
            target->write(t, rows);
            if (keyColumn >= 0)
                for (const QVariantList& row : rows)
                    highestId = std::max(highestId, row[keyColumn].toLongLong());
            done += qint64(rows.size());
            if (progress && !progress(t.name, done, total))
                stopped = true;
            // Returning false makes the source stop reading; the flag then makes the throw below
            // happen.
            return !stopped;
        });
        // Throwing unwinds both ends, and the target's transaction is dropped without commit.
        if (stopped)
            throw EngineError(
                QStringList{QStringLiteral("The copy was stopped."), QStringLiteral("Nothing was copied.")});
        // Counted in the target itself, inside its still-open transaction.
        const qint64 written = target->count(t);
        if (written != counts[t.name])
            throw EngineError(QStringList{QStringLiteral("The copy of %1 holds %2 rows, the source %3.")
                                              .arg(t.name)
                                              .arg(written)
                                              .arg(counts[t.name]),
                                          QStringLiteral("Nothing was copied.")});
        // The larger of the source's counter and the highest copied ID. A counter of 120 with rows
        // up to 95 gives 120, so IDs 96 to 120, once given and since deleted, are never given
        // again. A counter of 0 with rows up to 40 gives 40.
        if (keyColumn >= 0)
            target->setCounter(t, std::max(source->counter(t), highestId));
        report.tables << QStringLiteral("%1: %2 rows").arg(t.name).arg(written);
        report.rows += written;
    }
    // Only now is the target made lasting; the source ends in its destructor.
    target->commit();
    return report;
}

QStringList checkServerCatalogue(const QString& uri)
{
    auto c = openServerCatalogue(uri, true, QStringLiteral("kestrelview-catalogue check"));
    // Every row and counter, whatever the user's ratings, is the owner's to read.
    const OwnerRoleScope owner(*c);
    QStringList faults;
    serverWork([&] {
        // One snapshot, so every check sees the same rows.
        c->execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        for (const TableDef& t : catalogueSchema()) {
            const QString table = postgresIdentifier(t.name);
            try {
                // Counting shows only that the table can be read; the count itself is not kept.
                c->exec(QStringLiteral("SELECT count(*) FROM %1").arg(table));
            } catch (const PgError& e) {
                faults << QStringLiteral("%1 cannot be read: %2").arg(t.name, e.message());
                continue;
            }
            if (const QString key = t.keyField(); !key.isEmpty()) {
                const PgResult seq = c->exec(QStringLiteral("SELECT pg_get_serial_sequence($1, $2)"), {table, key});
                const PgResult r = c->exec(
                    QStringLiteral("SELECT s.last_value, s.is_called, (SELECT max(%1) FROM %2) FROM %3 AS s")
                        .arg(postgresIdentifier(key), table, seq.text(0, 0)));
                // The last number given, reckoned as ServerEnd::counter does. Example: last_value
                // 50 with is_called true, and a highest key of 60, gives a line saying the next
                // number is 51, not above 60.
                const qint64 given = r.value(0, 1).toLongLong() ? r.value(0, 0).toLongLong()
                                                                : r.value(0, 0).toLongLong() - 1;
                const qint64 highest = r.value(0, 2).toLongLong();
                if (given < highest)
                    faults << QStringLiteral("%1: the next automatic %2 is %3, not above the highest %2 %4.")
                                  .arg(t.name, key)
                                  .arg(given + 1)
                                  .arg(highest);
            }
            for (const LookupDef& l : t.lookups) {
                // Counts rows whose reference is set but matches no row of the lookup table; a
                // NULL reference is not counted.
                const qint64 dangling =
                    c->exec(QStringLiteral("SELECT count(*) FROM %1 AS t WHERE t.%2 IS NOT NULL AND NOT EXISTS "
                                           "(SELECT 1 FROM %3 AS r WHERE r.%4 = t.%2)")
                                .arg(table, postgresIdentifier(l.keyField), postgresIdentifier(l.lookupTable),
                                     postgresIdentifier(l.lookupKey)))
                        .value(0, 0)
                        .toLongLong();
                if (dangling > 0)
                    faults << QStringLiteral("%1.%2: %3 row(s) name a %4 that does not exist.")
                                  .arg(t.name, l.keyField)
                                  .arg(dangling)
                                  .arg(l.lookupTable);
            }
        }
        c->execScript(QStringLiteral("COMMIT"));
    });
    // {"ok"} only when no table added a line.
    return faults.isEmpty() ? QStringList{QStringLiteral("ok")} : faults;
}

// Sizes of the ordinary tables (relkind 'r') in the connection's current schema, with their
// indexes and TOAST data as pg_total_relation_size counts them. Names are upper-cased, so a caller
// finds them whatever their case.
QHash<QString, qint64> serverTableBytes(PgConnection& c)
{
    QHash<QString, qint64> bytes;
    const PgResult r = c.exec(
        QStringLiteral("SELECT c.relname, pg_total_relation_size(c.oid) FROM pg_class AS c "
                       "JOIN pg_namespace AS n ON n.oid = c.relnamespace "
                       "WHERE c.relkind = 'r' AND n.nspname = current_schema()"));
    for (int i = 0; i < r.rows(); ++i)
        bytes.insert(r.text(i, 0).toUpper(), r.value(i, 1).toLongLong());
    return bytes;
}

}  // namespace kv::data
