#pragma once

#include "data/CatalogueSchema.h"
#include "data/localsql/LocalSqlAdapter.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::data {

class PgConnection;

// The catalogue's layout as the program defines it, for Local SQL written
// for a catalogue on a server.
class ProgramSchemaInfo : public SqlSchemaInfo {
public:
    std::optional<QString> tableForFileName(const QString& fileName) const override;
    std::optional<FieldType> columnType(const QString& column) const override;
    std::optional<QString> exactColumnName(const QString& column) const override;
};

// The statements that make an empty catalogue on the server: tables (one
// without an automatic number has a column "rowid" of its own), indexes
// (text fields by their NOCASE fold) and the first rows.
QStringList postgresCreateStatements();

// Makes the catalogue in an empty database on a server (one transaction:
// nothing is left when it fails). Throws EngineError.
void createServerCatalogue(const QString& uri);

// Tells how far a copy is; false stops it (nothing is kept).
using CopyProgress = std::function<bool(const QString& table, qint64 done, qint64 total)>;

struct CopyReport {
    QStringList tables;  // "PictureInfo: 1234 rows"
    qint64 rows = 0;
};

// Copies a whole catalogue from one place to another, each a directory
// (SQLite) or a PostgreSQL URI, either way round. The target must not hold
// a catalogue yet (an empty database on a server, a directory without a
// catalogue); it is filled in one transaction, every table's row count is
// checked against the source before it is committed, and each automatic
// number goes on from the source's counter, so that an ID given once (and
// since deleted) is never given again. Throws EngineError; on failure the
// target is left as it was.
CopyReport copyCatalogue(const QString& from, const QString& to, const CopyProgress& progress = {});

// What the catalogue's own role can check on the server: every table can
// be read (its rows counted), every automatic number is ahead of its
// table's highest ID, and every reference names a row that exists. {"ok"}
// when sound, else one line per fault. Checks of the stored pages
// (amcheck) need the server's administrator.
QStringList checkServerCatalogue(const QString& uri);

// The room each table takes on the server (with its indexes), by the
// table's name in capitals.
QHash<QString, qint64> serverTableBytes(PgConnection& c);

}  // namespace kv::data
