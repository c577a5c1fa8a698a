/*
 * Gathers the figures of the "Database Information" window. CollectInformation reads the page
 * sizes of all tables once through TablePageBytes. It then counts each catalogue table's rows with
 * TableRowCount and matches its size by upper-cased name, ending with a row for the preview files.
 * RecordsText and KBytesText format those numbers for display. DetachedMasterLinks remembers
 * exactly the tables it detached, so that reattach undoes only those.
 */
#include "admin/TableInformation.h"

#include "data/ProgramDataForm.h"
#include "data/ServerCatalogue.h"
#include "data/SystemInfo.h"
#include "pictures/Previews.h"

#include <cmath>

namespace kv::admin {

QHash<QString, qint64> TablePageBytes(data::Database& db)
{
    QHash<QString, qint64> bytes;
    // On a server the sizes come from the server catalogue, and a PgError leaves every table at 0
    // rather than failing the window.
    if (db.onServer()) {
        try {
            return data::serverTableBytes(*db.server());
        } catch (const data::PgError&) {
            return bytes;  // sizes show 0
        }
    }
    try {
        // One row per b-tree with its pages summed (aggregate), joined to
        // the table the b-tree belongs to: the table itself or an index.
        data::Statement pages(db, QStringLiteral("SELECT m.tbl_name, sum(s.pgsize) FROM dbstat AS s "
                                                 "JOIN sqlite_schema AS m ON m.name = s.name "
                                                 "WHERE s.aggregate = 1 GROUP BY m.tbl_name"));
        // Names are upper-cased so that CollectInformation's lookup with table.toUpper() matches
        // whatever case the schema uses.
        while (pages.step())
            bytes.insert(pages.column(0).toString().toUpper(), pages.column(1).toLongLong());
    } catch (const data::EngineError&) {
        bytes.clear();  // no page statistics in this SQLite: sizes show 0
    }
    return bytes;
}

qint64 TableRowCount(data::Database& db, const QString& table)
{
    data::Statement count(db, QStringLiteral("SELECT count(*) FROM %1").arg(data::sqliteIdentifier(table)));
    count.step();
    return count.column(0).toLongLong();
}

std::vector<InformationRow> CollectInformation(data::TProgramDataForm& dm)
{
    std::vector<InformationRow> rows;
    data::Database* db = dm.KestrelviewDatabase();
    // Page sizes are read once for all tables. Without a database every table shows 0, and the
    // Previews row is still filled.
    const QHash<QString, qint64> pages = db ? TablePageBytes(*db) : QHash<QString, qint64>();
    for (const data::CatalogueTable& t : dm.CatalogueTables()) {
        const QString table = t.component->tableName();
        rows.push_back({t.caption, db ? TableRowCount(*db, table) : 0, pages.value(table.toUpper(), 0)});
    }
    // The previews are counted in the PreviewDir of a freshly read SystemInfo, not in anything the
    // data module holds.
    const common::FileCount previews = pictures::CountPreviewFiles(data::SystemInfo().PreviewDir);
    rows.push_back({QStringLiteral("Previews"), previews.files, previews.bytes});
    return rows;
}

QString RecordsText(qint64 records, const QLocale& locale)
{
    QLocale grouped = locale;
    // Clearing OmitGroupSeparator forces thousands separators even when the caller's locale has
    // them switched off.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(records);
}

QString KBytesText(qint64 bytes, const QLocale& locale)
{
    // llround rounds halves away from zero: 1,234,567 bytes gives 1234.567, so 1235; 499 gives 0;
    // 500 gives 1.
    const qint64 thousands = static_cast<qint64>(std::llround(static_cast<double>(bytes) / 1000.0));
    return RecordsText(thousands, locale) + QStringLiteral(" K Bytes");
}

DetachedMasterLinks::DetachedMasterLinks(data::TProgramDataForm& dm)
{
    // If a detach throws part way, the tables already detached are reattached here, because a
    // destructor never runs for a constructor that threw.
    try {
        for (data::Table* t : dm.tables()) {
            if (!t->masterAttached())
                continue;
            // The table is recorded before detachMaster, so one whose detach throws is still
            // reattached.
            m_detached.push_back(t);
            t->detachMaster();
        }
    } catch (...) {
        reattach();
        throw;
    }
}

DetachedMasterLinks::~DetachedMasterLinks() { reattach(); }

void DetachedMasterLinks::reattach()
{
    // Errors are swallowed so that the destructor never throws and the remaining tables are still
    // reattached; clearing the list makes a second call do nothing.
    for (data::Table* t : m_detached) {
        try {
            t->attachMaster();
        } catch (const data::EngineError&) {
            // a table that cannot read its rows again shows the error when used
        }
    }
    m_detached.clear();
}

}  // namespace kv::admin
