#include "data/QuickSearchTables.h"

#include "data/Database.h"
#include "data/PgConnection.h"
#include "data/ServerRights.h"
#include "data/ServerUserRules.h"

#include "data/localsql/LocalSqlAdapter.h"

#include <map>
#include <optional>

namespace kv::data {

namespace {

const QString kTriggerPrefix = QStringLiteral("kv_quick_");

QString id(const char* name) { return sqliteIdentifier(QString::fromLatin1(name)); }

QString pendingTable() { return id(kQuickSearchPending); }

// A row that names a picture itself: the picture of the old and the new row.
struct PictureSide {
    const char* table;
    const char* pictureField;
    std::vector<const char*> watched;  // an update of these changes the picture's text
};

// A row other rows refer to: the pictures referring to its old and new key.
struct Referrer {
    const char* table;
    const char* pictureField;
    const char* referenceField;
};
struct Referenced {
    const char* table;
    const char* keyField;
    std::vector<const char*> watched;
    std::vector<Referrer> referrers;
};

// What a picture's quick search text is made of: its own texts and date,
// the rows its reference fields name, its people and its albums.
const PictureSide kPictureSides[] = {
    {.table = "PictureInfo",
     .pictureField = "PictureID",
     .watched = {"PictureID", "PictureDescription", "PictureComments", "PictureCommentsChar", "FileName", "DateTaken",
                 "PlaceID", "CatagoryID", "SubCatagoryID", "PhotograherID", "StorageLocationID"}},
    {.table = "PicturePeople", .pictureField = "PictureID", .watched = {"PictureID", "PersonID"}},
    {.table = "AlbumList", .pictureField = "AlbumPictureID", .watched = {"AlbumID", "AlbumPictureID"}},
};

const Referenced kReferenced[] = {
    {.table = "Place",
     .keyField = "PlaceID",
     .watched = {"PlaceID", "PlaceDescription"},
     .referrers = {{"PictureInfo", "PictureID", "PlaceID"}}},
    {.table = "Catagory",
     .keyField = "CatagoryID",
     .watched = {"CatagoryID", "CatagoryDescription"},
     .referrers = {{"PictureInfo", "PictureID", "CatagoryID"}}},
    {.table = "SubCatagory",
     .keyField = "SubCatagoryID",
     .watched = {"SubCatagoryID", "SubCatagoryDescription"},
     .referrers = {{"PictureInfo", "PictureID", "SubCatagoryID"}}},
    {.table = "Person",
     .keyField = "PersonID",
     .watched = {"PersonID", "PersonDescription"},
     .referrers = {{"PictureInfo", "PictureID", "PhotograherID"}, {"PicturePeople", "PictureID", "PersonID"}}},
    {.table = "Album",
     .keyField = "AlbumID",
     .watched = {"AlbumID", "AlbumDescription"},
     .referrers = {{"AlbumList", "AlbumPictureID", "AlbumID"}}},
    {.table = "StorageLocation",
     .keyField = "StorageLocationID",
     .watched = {"StorageLocationID", "StorageLocationDescriptio"},
     .referrers = {{"PictureInfo", "PictureID", "StorageLocationID"}}},
};

bool hasField(const std::vector<FieldDef>& fields, const char* name)
{
    for (const FieldDef& f : fields)
        if (f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// One picture noted, unless it is Null or noted already. The ID is cast:
// link tables keep IDs as numbers, and a stray fraction must not make the
// other program's statement fail.
QString markOne(const QString& value)
{
    return QStringLiteral(
               "INSERT INTO %1 (\"PictureID\") SELECT CAST(%2 AS INTEGER) WHERE %2 IS NOT NULL AND NOT "
               "EXISTS (SELECT 1 FROM %1 WHERE \"PictureID\" = CAST(%2 AS INTEGER));")
        .arg(pendingTable(), value);
}

// The pictures of the rows of a table whose reference field holds one of the keys.
QString markReferring(const Referrer& r, const QString& keys)
{
    const QString picture = id(r.pictureField);
    return QStringLiteral(
               "INSERT INTO %1 (\"PictureID\") SELECT DISTINCT CAST(%2 AS INTEGER) FROM %3 WHERE %4 IN "
               "(%5) AND %2 IS NOT NULL AND CAST(%2 AS INTEGER) NOT IN (SELECT \"PictureID\" FROM %1);")
        .arg(pendingTable(), picture, id(r.table), id(r.referenceField), keys);
}

QString trigger(const QString& table, const QString& event, const QString& when, const QStringList& body)
{
    const QString name = kTriggerPrefix + table + QLatin1Char('_') + event;
    return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN %4 END")
        .arg(sqliteIdentifier(name), when, sqliteIdentifier(table), body.join(QLatin1Char(' ')));
}

QString updateOf(const std::vector<FieldDef>& fields, const std::vector<const char*>& watched)
{
    QStringList names;
    for (const char* f : watched)
        if (hasField(fields, f))
            names << id(f);
    return names.isEmpty() ? QString() : QStringLiteral("UPDATE OF ") + names.join(QStringLiteral(", "));
}

std::map<QString, QString> storedObjects(Database& db)
{
    std::map<QString, QString> out;
    Statement st(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE (type = 'trigger' AND substr(name, 1, "
                                    "%1) = '%2') OR (type = 'table' AND name = '%3')")
                         .arg(kTriggerPrefix.size())
                         .arg(kTriggerPrefix, QString::fromLatin1(kQuickSearchPending)));
    while (st.step())
        out.emplace(st.column(0).toString(), st.column(1).toString());
    return out;
}

std::vector<TrackingObject> wantedObjects(Database& db)
{
    return quickSearchTracking(
        [&db](const QString& table) -> const std::vector<FieldDef>* {
            try {
                return &db.tableFields(table);
            } catch (const EngineError&) {
                return nullptr;  // a table an old catalogue lacks
            }
        },
        db.onServer());
}

bool sameObjects(const std::map<QString, QString>& stored, const std::vector<TrackingObject>& wanted)
{
    if (stored.size() != wanted.size())
        return false;
    for (const TrackingObject& w : wanted) {
        const auto it = stored.find(w.name);
        if (it == stored.end() || it->second != w.sql)
            return false;
    }
    return true;
}

// ---- On a catalogue server: the same noting by the server's own triggers
// (a function each, PL/pgSQL), and the index a table of folded texts with a
// trigram index (pg_trgm) that answers the LIKE of every word.

PgResult onServer(Database& db, const QString& sql, const QVariantList& values = {})
{
    try {
        return db.server()->exec(sql, values);
    } catch (const PgError& e) {
        db.failOnServer(e, sql);
    }
}

// Several statements without values, in one go.
void scriptOnServer(Database& db, const QString& sql)
{
    try {
        db.server()->execScript(sql);
    } catch (const PgError& e) {
        db.failOnServer(e, sql);
    }
}

QString serverMarkOne(const QString& value)
{
    return QStringLiteral(
               "INSERT INTO %1 (\"PictureID\") SELECT CAST(%2 AS bigint) WHERE %2 IS NOT NULL "
               "ON CONFLICT DO NOTHING;")
        .arg(pendingTable(), value);
}

QString serverMarkReferring(const Referrer& r, const QString& keys)
{
    const QString picture = id(r.pictureField);
    return QStringLiteral(
               "INSERT INTO %1 (\"PictureID\") SELECT DISTINCT CAST(%2 AS bigint) FROM %3 WHERE %4 IN (%5) "
               "AND %2 IS NOT NULL ON CONFLICT DO NOTHING;")
        .arg(pendingTable(), picture, id(r.table), id(r.referenceField), keys);
}

// The trigger and the function it runs, named alike; "when" as for SQLite
// ("INSERT", "UPDATE OF …", "DELETE"). A function left behind by a trigger
// another tool dropped is replaced.
QString serverTrigger(const QString& table, const QString& event, const QString& when, const QStringList& body)
{
    const QString name = sqliteIdentifier(kTriggerPrefix + table + QLatin1Char('_') + event);
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $kv$ BEGIN %2 RETURN NULL; END "
               "$kv$; CREATE TRIGGER %1 AFTER %3 ON %4 FOR EACH ROW EXECUTE FUNCTION %1()")
        .arg(name, body.join(QLatin1Char(' ')), when, sqliteIdentifier(table));
}

struct ServerObject {
    QString table;  // the trigger's table; empty for the pending table
    QString text;   // as its comment keeps it
};

// The tracking the server holds: the triggers by name with the text they
// were made from (kept as the trigger's comment), and the pending table.
std::map<QString, ServerObject> storedServerObjects(Database& db)
{
    std::map<QString, ServerObject> out;
    const PgResult r = onServer(
        db,
        QStringLiteral("SELECT t.tgname, c.relname, coalesce(obj_description(t.oid, 'pg_trigger'), '') "
                       "FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                       "WHERE c.relnamespace = current_schema()::regnamespace AND t.tgname LIKE 'kv\\_quick\\_%' "
                       "UNION ALL SELECT c.relname, '', coalesce(obj_description(c.oid, 'pg_class'), '') "
                       "FROM pg_class c WHERE c.relnamespace = current_schema()::regnamespace "
                       "AND c.relkind = 'r' AND c.relname = $1"),
        {QString::fromLatin1(kQuickSearchPending)});
    for (int i = 0; i < r.rows(); ++i)
        out.emplace(r.text(i, 0), ServerObject{r.text(i, 1), r.text(i, 2)});
    return out;
}

void dropServerTrigger(Database& db, const QString& name, const QString& table)
{
    scriptOnServer(db, QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2; DROP FUNCTION IF EXISTS %1()")
                           .arg(sqliteIdentifier(name), sqliteIdentifier(table)));
}

void ensureServerTracking(Database& db, const std::vector<TrackingObject>& wanted, bool markEverything)
{
    const auto same = [&wanted](const std::map<QString, ServerObject>& stored) {
        if (stored.size() != wanted.size())
            return false;
        for (const TrackingObject& w : wanted) {
            const auto it = stored.find(w.name);
            if (it == stored.end() || it->second.text != w.sql)
                return false;
        }
        return true;
    };
    if (same(storedServerObjects(db)))
        return;
    WriteTransaction tx(db);  // writers take turns: look again
    const std::map<QString, ServerObject> stored = storedServerObjects(db);
    if (same(stored))
        return;
    // Where the server enforces the rights, the tracking is the owner's: a
    // user who may not take on the owner role leaves it as it is (it still
    // notes the changes it was made for) to one who may.
    std::optional<OwnerRoleScope> owner;
    if (!takeOwnerRoleForUpkeep(db, owner))
        return;
    for (const auto& [name, object] : stored)
        if (!object.table.isEmpty())
            dropServerTrigger(db, name, object.table);
    const QString pendingName = QString::fromLatin1(kQuickSearchPending);
    for (const TrackingObject& w : wanted) {
        if (w.name == pendingName) {
            const auto it = stored.find(pendingName);
            if (it != stored.end() && it->second.text == w.sql)
                continue;
            onServer(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(pendingTable()));
        }
        scriptOnServer(db, w.sql);
        onServer(db, serverTrackingComment(w));
    }
    if (owner)  // taken where the rights need it
        for (const QString& s : serverQuickSearchRightsStatements())
            scriptOnServer(db, s);
    if (markEverything && quickSearchIndexExists(db))
        markEveryPicturePending(db);
    tx.commit();
}

}  // namespace

QString serverTrackingComment(const TrackingObject& object)
{
    const QString text = u'\'' + QString(object.sql).replace(u'\'', u"''"_qs) + u'\'';
    if (object.name == QLatin1String(kQuickSearchPending))
        return QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(pendingTable(), text);
    const QString table = object.name.mid(kTriggerPrefix.size()).section(QLatin1Char('_'), 0, -2);
    return QStringLiteral("COMMENT ON TRIGGER %1 ON %2 IS %3")
        .arg(sqliteIdentifier(object.name), sqliteIdentifier(table), text);
}

std::vector<TrackingObject> quickSearchTracking(const FieldsOf& fieldsOf, bool server)
{
    std::vector<TrackingObject> out;
    out.push_back({QString::fromLatin1(kQuickSearchPending),
                   QStringLiteral("CREATE TABLE %1 (\"PictureID\" %2 PRIMARY KEY)")
                       .arg(pendingTable(), server ? QStringLiteral("bigint") : QStringLiteral("INTEGER"))});
    const auto mark = [server](const QString& value) { return server ? serverMarkOne(value) : markOne(value); };
    const auto markRefs = [server](const Referrer& r, const QString& keys) {
        return server ? serverMarkReferring(r, keys) : markReferring(r, keys);
    };
    const auto add = [server](std::vector<TrackingObject>& out, const QString& table, const QString& event,
                              const QString& when, const QStringList& body) {
        if (when.isEmpty() || body.isEmpty())
            return;
        out.push_back({kTriggerPrefix + table + QLatin1Char('_') + event,
                       server ? serverTrigger(table, event, when, body) : trigger(table, event, when, body)});
    };
    for (const PictureSide& p : kPictureSides) {
        const std::vector<FieldDef>* fields = fieldsOf(QString::fromLatin1(p.table));
        if (!fields || !hasField(*fields, p.pictureField))
            continue;
        const QString table = QString::fromLatin1(p.table);
        const QString picture = id(p.pictureField);
        add(out, table, QStringLiteral("insert"), QStringLiteral("INSERT"), {mark(QStringLiteral("NEW.") + picture)});
        add(out, table, QStringLiteral("update"), updateOf(*fields, p.watched),
            {mark(QStringLiteral("OLD.") + picture), mark(QStringLiteral("NEW.") + picture)});
        add(out, table, QStringLiteral("delete"), QStringLiteral("DELETE"), {mark(QStringLiteral("OLD.") + picture)});
    }
    for (const Referenced& r : kReferenced) {
        const std::vector<FieldDef>* fields = fieldsOf(QString::fromLatin1(r.table));
        if (!fields || !hasField(*fields, r.keyField))
            continue;
        const QString table = QString::fromLatin1(r.table);
        const QString key = id(r.keyField);
        auto body = [&](const QString& keys) {
            QStringList statements;
            for (const Referrer& referrer : r.referrers) {
                const std::vector<FieldDef>* referring = fieldsOf(QString::fromLatin1(referrer.table));
                if (referring && hasField(*referring, referrer.pictureField)
                    && hasField(*referring, referrer.referenceField))
                    statements << markRefs(referrer, keys);
            }
            return statements;
        };
        add(out, table, QStringLiteral("insert"), QStringLiteral("INSERT"), body(QStringLiteral("NEW.") + key));
        add(out, table, QStringLiteral("update"), updateOf(*fields, r.watched),
            body(QStringLiteral("OLD.%1, NEW.%1").arg(key)));
        add(out, table, QStringLiteral("delete"), QStringLiteral("DELETE"), body(QStringLiteral("OLD.") + key));
    }
    return out;
}

void ensureQuickSearchTracking(Database& db, bool markEverything)
{
    if (db.onServer()) {
        ensureServerTracking(db, wantedObjects(db), markEverything);
        return;
    }
    if (sameObjects(storedObjects(db), wantedObjects(db)))
        return;
    // Another program may be doing the same: look again under the lock.
    WriteTransaction tx(db);
    const std::map<QString, QString> stored = storedObjects(db);
    const std::vector<TrackingObject> wanted = wantedObjects(db);
    if (sameObjects(stored, wanted))
        return;
    std::map<QString, QString> wantedByName;
    for (const TrackingObject& w : wanted)
        wantedByName.emplace(w.name, w.sql);
    // Triggers first: the pending table goes last and comes first.
    for (const auto& [name, sql] : stored) {
        const auto it = wantedByName.find(name);
        if (name != QLatin1String(kQuickSearchPending) && (it == wantedByName.end() || it->second != sql))
            db.exec(QStringLiteral("DROP TRIGGER %1").arg(sqliteIdentifier(name)));
    }
    const auto storedPending = stored.find(QString::fromLatin1(kQuickSearchPending));
    if (storedPending != stored.end()
        && storedPending->second != wantedByName[QString::fromLatin1(kQuickSearchPending)])
        db.exec(QStringLiteral("DROP TABLE %1").arg(pendingTable()));
    for (const TrackingObject& w : wanted) {
        const auto it = stored.find(w.name);
        if (it == stored.end() || it->second != w.sql)
            db.exec(w.sql);
    }
    if (markEverything && quickSearchIndexExists(db))
        markEveryPicturePending(db);
    tx.commit();
}

void dropQuickSearchTriggers(Database& db)
{
    if (db.onServer()) {
        for (const auto& [name, object] : storedServerObjects(db))
            if (!object.table.isEmpty())
                dropServerTrigger(db, name, object.table);
        return;
    }
    for (const auto& [name, sql] : storedObjects(db))
        if (name != QLatin1String(kQuickSearchPending))
            db.exec(QStringLiteral("DROP TRIGGER %1").arg(sqliteIdentifier(name)));
}

bool quickSearchIndexExists(Database& db)
{
    if (db.onServer())
        return !onServer(db, QStringLiteral("SELECT to_regclass($1)"), {id(kQuickSearchIndex)}).isNull(0, 0);
    Statement st(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                         .arg(QString::fromLatin1(kQuickSearchIndex)));
    return st.step();
}

QStringList serverQuickSearchIndexStatements()
{
    // The folded texts by picture, found by LIKE through a trigram index.
    // Without pg_trgm (a server that lacks it, or a role that may not add
    // it) the texts are still kept and read one by one.
    return {QStringLiteral("CREATE TABLE %1 (\"PictureID\" bigint PRIMARY KEY, \"Body\" text COLLATE \"C\" NOT NULL)")
                .arg(id(kQuickSearchIndex)),
            QStringLiteral("DO $kv$ BEGIN IF NOT EXISTS (SELECT FROM pg_extension WHERE extname = 'pg_trgm') THEN "
                           "CREATE EXTENSION pg_trgm; END IF; "
                           "CREATE INDEX %1 ON %2 USING gin (\"Body\" gin_trgm_ops); "
                           "EXCEPTION WHEN OTHERS THEN NULL; END $kv$")
                .arg(id(kQuickSearchIndexTrigrams), id(kQuickSearchIndex))};
}

void createQuickSearchIndex(Database& db)
{
    if (db.onServer()) {
        for (const QString& s : serverQuickSearchIndexStatements())
            onServer(db, s);
        if (serverEnforcesRights(db))
            for (const QString& s : serverQuickSearchRightsStatements())
                scriptOnServer(db, s);
        return;
    }
    // The program folds the text itself (letter case and accents), so the
    // tokenizer compares exactly what it is given.
    db.exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(\"Body\", tokenize = 'trigram case_sensitive 1')")
                .arg(id(kQuickSearchIndex)));
}

void markEveryPicturePending(Database& db)
{
    if (db.onServer()) {
        onServer(db,
                 QStringLiteral(
                     "INSERT INTO %1 (\"PictureID\") SELECT \"PictureID\" FROM \"PictureInfo\" ON CONFLICT DO NOTHING")
                     .arg(pendingTable()));
        return;
    }
    db.exec(QStringLiteral("INSERT OR IGNORE INTO %1 (\"PictureID\") SELECT \"PictureID\" FROM \"PictureInfo\"")
                .arg(pendingTable()));
}

}  // namespace kv::data
