#pragma once

#include "data/CatalogueSchema.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kv::data {

class Database;

// The quick search keeps the folded text of every picture in an SQLite FTS5
// table (`QuickSearchIndex`, trigram tokens, made on first use). Any program
// may write the catalogue, also one that knows nothing of that index (an
// older workstation, plain sqlite3), so the catalogue itself notes what
// changed: plain SQL triggers, which need nothing but SQLite, put the ID of
// every picture whose texts, links or referenced rows changed into
// `QuickSearchPending`. The program folds and indexes those pictures again
// before each quick search.

inline constexpr const char* kQuickSearchPending = "QuickSearchPending";
inline constexpr const char* kQuickSearchIndex = "QuickSearchIndex";
inline constexpr const char* kQuickSearchIndexTrigrams = "QuickSearchIndexTrigrams";  // on a server

struct TrackingObject {
    QString name;  // the table or trigger
    QString sql;   // as sqlite_master keeps it
};

// The fields a table has now; nullptr for a table the catalogue lacks.
using FieldsOf = std::function<const std::vector<FieldDef>*(const QString& table)>;

// The pending table and the triggers that fill it, for the tables and
// fields the layout has (a trigger names only fields that exist). On a
// catalogue server (server) the triggers are the server's own, each with a
// function, and the index is a table of the folded texts ("PictureID",
// "Body") with a pg_trgm index, which finds any part of a text as FTS5's
// trigrams do.
std::vector<TrackingObject> quickSearchTracking(const FieldsOf& fieldsOf, bool server = false);

// On a server each object keeps the text it was made from as its comment,
// by which a later opening sees whether it is still as wanted.
QString serverTrackingComment(const TrackingObject& object);

// Brings the pending table and its triggers in line with the tables as they
// are now, in one transaction that looks again under the write lock. When
// any of them was missing or different while the index existed, changes may
// have gone unnoted: with markEverything every picture is then marked, so
// the next quick search indexes them all again.
void ensureQuickSearchTracking(Database& db, bool markEverything = true);

// Removes the triggers (a column a trigger names cannot be dropped).
void dropQuickSearchTriggers(Database& db);

// Whether the catalogue holds the index table.
bool quickSearchIndexExists(Database& db);

// Makes the empty index table; throws EngineError when this SQLite has no
// FTS5. Runs in the caller's transaction. On a server whose rights it
// enforces, the new table is protected as the catalogue's other tables.
void createQuickSearchIndex(Database& db);

// The statements that make the index table on a server, with its trigram
// index where the server has pg_trgm (in a block of its own, whose failure
// leaves the table).
QStringList serverQuickSearchIndexStatements();

// Notes every picture of the catalogue as pending. In the caller's transaction.
void markEveryPicturePending(Database& db);

}  // namespace kv::data
