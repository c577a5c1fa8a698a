/*
 * Presents one catalogue table as a data set over SQLite that can be walked and edited. Opening
 * builds the column layout and statements, then lists rowids in the chosen order into m_ids, with
 * m_listed kept as its mirror. The rowids are listed at once or a page at a time through an index.
 * Navigation walks those positions, reads rows in blocks of up to 64 and applies the record filter
 * row by row. Posting writes the edit buffer in a write transaction and places the row in the
 * listed order by search instead of listing again. A linked master narrows the rows to those whose
 * detail field equals the master's value, and each move of the master lists that range again.
 */
#include "data/Table.h"

#include "data/Database.h"
#include "data/FieldValue.h"

#include <QScopeGuard>

#include <algorithm>
#include <unordered_set>

namespace kv::data {

namespace {

// Rows read ahead per statement while walking: one read transaction and one
// statement for many rows instead of one each.
constexpr int kReadAhead = 64;

// Below this many rows admitted by a list condition SQLite sorts them
// faster than the whole order is read.
constexpr size_t kFewAdmittedRows = 5000;
// Order keys kept for placing posted rows; when full the table starts over.
constexpr qsizetype kPlaceKeysKept = 8192;
// Rowids listed by the first page (a screen or two of a grid and the read
// ahead), and at most per page: each page lists twice as many as the one
// before, so that walking the whole table takes few statements.
constexpr int kFirstPageRows = 256;
// Page sizes run 256, 512, 1024 and so on, doubling until this cap: the ninth page is the first
// with 65536 rows.
constexpr int kMostPageRows = 65536;
// A list condition admitting fewer rows than this many first pages lists
// them at once, sorted by SQLite.
constexpr int kFewAdmittedPages = 20;
// Rowids up to this are kept in a bitmap (16 MB at most), others in a hash.
constexpr qint64 kDenseRowIds = qint64(1) << 27;

// A set of rowids asked about many times: a bitmap when the rowids are
// dense enough (they are, in a table that is mostly appended to), else a
// sorted list.
class RowIdSet {
public:
    // Uses a bitmap when no rowid is negative and the largest is below 64 per id plus 65536. For
    // example, 10000 ids up to 500000 stay under 705536, so 500001 bits are kept. An empty list
    // gives a one-bit bitmap that contains nothing; any other list is sorted for binary search.
    explicit RowIdSet(std::vector<qint64> ids)
    {
        const qint64 most = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
        const qint64 least = ids.empty() ? 0 : *std::min_element(ids.begin(), ids.end());
        if (least >= 0 && most < 64 * static_cast<qint64>(ids.size()) + 65536) {
            m_bits.assign(static_cast<size_t>(most) + 1, false);
            for (qint64 id : ids)
                m_bits[static_cast<size_t>(id)] = true;
        } else {
            std::sort(ids.begin(), ids.end());
            m_sorted = std::move(ids);
        }
    }
    // An id outside the bitmap's range is reported as absent.
    bool contains(qint64 id) const
    {
        if (!m_bits.empty())
            return id >= 0 && id < static_cast<qint64>(m_bits.size()) && m_bits[static_cast<size_t>(id)];
        return std::binary_search(m_sorted.begin(), m_sorted.end(), id);
    }

private:
    std::vector<bool> m_bits;
    std::vector<qint64> m_sorted;
};

// An invalid QVariant and a null one both count as Null.
bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool isTextType(FieldType t) { return t == FieldType::Alpha || t == FieldType::Memo; }

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::Bool: return true;
    default: return false;
    }
}

// The order SQLite gives: Null first, then numbers, then text; text in
// NOCASE collation (ASCII letters folded, bytes compared) when asked.
int compareValues(const QVariant& a, const QVariant& b, bool noCase)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const bool anum = isNumber(a), bnum = isNumber(b);
    // Numbers of any type compare as doubles, so the integer 2 equals 2.0.
    if (anum && bnum) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (anum != bnum)
        return anum ? -1 : 1;
    // Text compares by UTF-8 bytes. With noCase only A to Z fold, so "Apple" equals "apple" while
    // "Été" and "été" still differ; without it "Apple" sorts before "apple" because 65 < 97.
    const QByteArray x = a.toString().toUtf8(), y = b.toString().toUtf8();
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        unsigned char cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
        if (noCase) {
            if (cx >= 'A' && cx <= 'Z')
                cx = static_cast<unsigned char>(cx + 32);
            if (cy >= 'A' && cy <= 'Z')
                cy = static_cast<unsigned char>(cy + 32);
        }
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first.
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// Two Nulls are the same and a Null never equals a value; other values are compared by the text
// valueText gives them, not by type.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn)
        return an == bn;
    return valueText(a) == valueText(b);
}

}  // namespace

// Whether a rowid is listed: asked for each row of every page, so that a
// row listed already (moved past the page's start by another program) is
// not listed twice.
class Table::ListedIds {
public:
    // Used by forgetListing, so the mirror empties together with m_ids.
    void clear()
    {
        m_bits.clear();
        m_other.clear();
    }
    void insert(qint64 id) { set(id, true); }
    void erase(qint64 id) { set(id, false); }
    // An id in the dense range is looked up in the bitmap only; one past its end was never
    // inserted.
    bool contains(qint64 id) const
    {
        if (id >= 0 && id < kDenseRowIds)
            return id < static_cast<qint64>(m_bits.size()) && m_bits[static_cast<size_t>(id)];
        return m_other.contains(id);
    }

private:
    // Unlisting an id past the bitmap's end changes nothing. Listing one grows the bitmap to id+1
    // or to twice its size, whichever is larger, so rising rowids cause only a few reallocations.
    void set(qint64 id, bool listed)
    {
        if (id < 0 || id >= kDenseRowIds) {
            if (listed)
                m_other.insert(id);
            else
                m_other.erase(id);
            return;
        }
        if (id >= static_cast<qint64>(m_bits.size())) {
            if (!listed)
                return;
            m_bits.resize(std::max(static_cast<size_t>(id) + 1, m_bits.size() * 2), false);
        }
        m_bits[static_cast<size_t>(id)] = listed;
    }
    std::vector<bool> m_bits;
    std::unordered_set<qint64> m_other;
};

Table::Table(Database* db, QObject* parent)
    : DataSet(parent)
    , m_db(db)
    , m_listed(std::make_unique<ListedIds>())
    , m_firstPageRows(kFirstPageRows)
{
}

Table::~Table() = default;

// The statements and listing belong to the old database, so an open table is closed first.
void Table::setDatabase(Database* db)
{
    if (active())
        close();
    m_db = db;
}

// Accepts a table name or a file name. When no definition matches, the text is kept as the name
// and open() later refuses it.
void Table::setTableName(const QString& nameOrFileName)
{
    if (active())
        close();
    m_def = findTableDef(nameOrFileName);
    m_tableName = m_def ? m_def->name : nameOrFileName;
}

QString Table::fileName() const { return m_def ? m_def->fileName : m_tableName; }

// Only while closed; open() checks the flag through requireWritable on each write.
void Table::setReadOnly(bool readOnly)
{
    if (active())
        throw EngineError(QStringLiteral("%1: cannot change read-only while the table is open.").arg(objectName()));
    m_readOnly = readOnly;
}

// Only while closed, since exclusive use is requested by open().
void Table::setExclusive(bool exclusive)
{
    if (active())
        throw EngineError(QStringLiteral("%1: cannot change exclusive use while the table is open.").arg(objectName()));
    m_exclusive = exclusive;
}

// An empty name orders by rowid alone, and an unknown index throws before anything changes. An
// open table is listed again through refresh(), which posts a pending edit first.
void Table::setIndexName(const QString& indexName)
{
    QStringList fields;
    if (!indexName.isEmpty()) {
        const IndexDef* index = m_def ? m_def->index(indexName) : nullptr;
        if (!index)
            throw EngineError(QStringList{QStringLiteral("Index does not exist: %1").arg(indexName),
                                          QStringLiteral("Table: %1").arg(fileName())});
        fields = index->fields;
    }
    m_indexFields = fields;
    if (active())
        refresh();
}

// Names are split on ';', trimmed and stripped of empty parts, so "Name; ;Date" gives Name and
// Date. They are checked only when the layout is built, where an unknown one throws.
void Table::setIndexFieldNames(const QString& fieldNames)
{
    QStringList fields;
    for (const QString& f : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields << f.trimmed();
    m_indexFields = fields;
    if (active())
        refresh();
}

// Replaces any earlier link: its connections are cut and the WHERE text for the detail field is
// built. attachMaster() then connects the new master and applies its value.
void Table::setMasterLink(DataSource* master, const QString& masterField, const QString& detailField)
{
    for (auto& c : m_masterConnections)
        disconnect(c);
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    m_rangeWhere = QStringLiteral(" WHERE %1 = ?").arg(sqliteIdentifier(detailField));
    m_masterAttached = true;
    attachMaster();
}

// Cuts the connections but keeps the master and field names, so attachMaster() can link again. An
// applied range is dropped and an open table lists all rows again.
void Table::detachMaster()
{
    for (auto& c : m_masterConnections)
        disconnect(c);
    m_masterAttached = false;
    if (m_rangeActive) {
        m_rangeActive = false;
        if (active())
            refresh();
    }
}

// All three signals lead to masterMoved(), which ignores moves that leave the master value
// unchanged.
void Table::attachMaster()
{
    if (!m_master)
        return;
    for (auto& c : m_masterConnections)
        disconnect(c);
    m_masterAttached = true;
    m_masterConnections[0] = connect(m_master, &DataSource::recordChanged, this, &Table::masterMoved);
    m_masterConnections[1] = connect(m_master, &DataSource::dataChanged, this, &Table::masterMoved);
    m_masterConnections[2] = connect(m_master, &DataSource::stateChanged, this, &Table::masterMoved);
    m_rangeActive = false;  // forces the range to be applied
    masterMoved();
}

void Table::masterMoved()
{
    // A closed table ignores moves; open() reads the master value itself.
    if (!m_masterAttached || !m_master || !active())
        return;
    m_readAhead.clear();
    QVariant value;
    DataSet* master = m_master->dataSet();
    // The value stays Null when the master is closed or is browsing an empty set.
    if (master && master->active() && (master->state() != State::Browse || !master->isEmpty()))
        value = master->fieldValue(m_masterField);
    // The same value as the range already applied keeps the listing and the position.
    if (m_rangeActive && sameValue(value, m_rangeValue))
        return;
    m_rangeValue = value;
    m_rangeActive = true;
    // A pending edit belongs to the old range, so it is dropped, not posted.
    if (state() != State::Browse)
        cancel();
    // A master row whose AutoInc link field was just assigned by its post can have no detail rows
    // yet.
    if (const auto* table = qobject_cast<const Table*>(master); table && table->keyIsNew(m_masterField))
        forgetListing();  // an empty range, without a statement
    else
        loadIds();
    first();
    emit dataSetChanged();
}

void Table::requireActive() const
{
    if (!active())
        throw EngineError(QStringList{QStringLiteral("Cannot perform this operation on a closed dataset."),
                                      QStringLiteral("Table: %1").arg(fileName())});
}

// Refuses when either the table or the whole database is read-only; the operation name goes into
// the message.
void Table::requireWritable(const char* operation) const
{
    requireActive();
    if (m_readOnly || m_db->readOnly())
        throw EngineError(
            QStringList{QStringLiteral("Cannot modify a read-only table."),
                        QStringLiteral("Table: %1 (%2)").arg(fileName(), QString::fromLatin1(operation))});
}

// The columns are the database's fields in their stored order, followed by one per lookup
// definition. A lookup column has no SQL name and takes the type of its result field, or Alpha
// when that is unknown.
void Table::buildColumns()
{
    m_columns.clear();
    m_columnIndex.clear();
    m_columnIndexExact.clear();
    for (const FieldDef& f : m_db->tableFields(m_tableName))
        m_columns.push_back({f.name, sqliteIdentifier(f.name), f.type, f.width, nullptr});
    if (m_def)
        for (const LookupDef& l : m_def->lookups) {
            const TableDef* target = findTableDef(l.lookupTable);
            const FieldDef* result = target ? target->field(l.resultField) : nullptr;
            m_columns.push_back({l.name, QString(), result ? result->type : FieldType::Alpha, l.width, &l});
        }
    // Names match case-insensitively through the upper-cased map; of two names that differ only in
    // case, the first wins in both maps.
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
        const QString& name = m_columns[static_cast<size_t>(i)].name;
        if (!m_columnIndex.contains(name.toUpper())) {
            m_columnIndex.insert(name.toUpper(), i);
            m_columnIndexExact.insert(name, i);
        }
    }
    // columnIndex throws on an unknown index field, which makes open() or refresh() fail here.
    m_keyColumns.clear();
    for (const QString& f : m_indexFields)
        m_keyColumns.push_back(columnIndex(f));

    // The statement texts that depend on the layout and the order.
    m_sqlTable = sqliteIdentifier(m_tableName);
    QStringList order, keys;
    for (int c : m_keyColumns) {
        const Column& col = m_columns[static_cast<size_t>(c)];
        order << col.sqlName + (isTextType(col.type) ? QStringLiteral(" COLLATE NOCASE") : QString());
        keys << col.sqlName;
    }
    // rowid ends every order, so rows with equal keys still keep one fixed order that paging and
    // compareKeys rely on.
    order << QStringLiteral("rowid");
    m_orderClause = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    // Reads only the key fields of one row; insertPosition uses it, and only when there are key
    // fields.
    m_keyReadSql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(keys.join(QStringLiteral(", ")), m_sqlTable);
}

// Each lookup column becomes a correlated subquery on the lookup table, so one statement reads a
// row together with its looked-up values.
void Table::prepareStatements()
{
    m_select.clear();
    for (const Column& c : m_columns) {
        if (c.lookup)
            m_select << QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = T.%4)")
                            .arg(sqliteIdentifier(c.lookup->resultField), sqliteIdentifier(c.lookup->lookupTable),
                                 sqliteIdentifier(c.lookup->lookupKey), sqliteIdentifier(c.lookup->keyField));
        else
            m_select << QStringLiteral("T.") + c.sqlName;
    }
    m_fetch = std::make_unique<Statement>(*m_db, QStringLiteral("SELECT %1 FROM %2 AS T WHERE T.rowid = ?")
                                                     .arg(m_select.join(QStringLiteral(", ")), m_sqlTable));
    // After a rebuild no field counts as asked, so block reads start with the rowid alone and gain
    // columns as fieldValue asks for them.
    m_asked.assign(m_columns.size(), false);
    m_fetchBlock.reset();  // made with the fields asked for, when first needed
    m_readAhead.clear();
}

// The block statement reads the rowid and the asked columns for up to kReadAhead rowids in one IN
// list.
void Table::prepareBlockRead()
{
    QStringList select{QStringLiteral("T.rowid")};
    std::vector<bool> held(m_columns.size(), false);
    m_blockColumns.clear();
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_asked[c]) {
            select << m_select[static_cast<qsizetype>(c)];
            m_blockColumns.push_back(static_cast<int>(c));
            held[c] = true;
        }
    // Null means the block rows hold every column, which fieldValue takes as a complete row;
    // otherwise the shared flags tell which columns are held.
    m_blockHolds = m_blockColumns.size() == m_columns.size() ? nullptr
                                                             : std::make_shared<const std::vector<bool>>(held);
    // A fixed count of marks keeps one prepared statement for blocks of any length; readAhead
    // fills the unused marks.
    QStringList marks;
    for (int i = 0; i < kReadAhead; ++i)
        marks << QStringLiteral("?");
    m_fetchBlock = std::make_unique<Statement>(
        *m_db, QStringLiteral("SELECT %1 FROM %2 AS T WHERE T.rowid IN (%3)")
                   .arg(select.join(QStringLiteral(", ")), m_sqlTable, marks.join(QLatin1Char(','))));
}

// Only the WHERE text with one mark; callers bind m_rangeValue as parameter 1.
QString Table::rangeClause() const { return m_rangeActive ? m_rangeWhere : QString(); }

// True when the order's fields, joined by ';' and compared case-insensitively, match a defined
// index or search index.
bool Table::orderFollowsAnIndex() const
{
    if (!m_def || m_indexFields.isEmpty())
        return false;
    for (const auto* list : {&m_def->indexes, &m_def->searchIndexes})
        for (const IndexDef& index : *list)
            if (index.fields.join(QLatin1Char(';')).compare(m_indexFields.join(QLatin1Char(';')), Qt::CaseInsensitive)
                == 0)
                return true;
    return false;
}

// Same match as orderFollowsAnIndex, then checks that SQLite really has that index. Returns its
// quoted name for INDEXED BY, or empty, which makes loadIds list all rows at once.
QString Table::pageIndex() const
{
    if (!m_def)
        return {};
    for (const auto* list : {&m_def->indexes, &m_def->searchIndexes})
        for (const IndexDef& index : *list)
            if (index.fields.join(QLatin1Char(';')).compare(m_indexFields.join(QLatin1Char(';')), Qt::CaseInsensitive)
                == 0) {
                // An older catalogue may lack it: then the rows are listed at once.
                const QString name = sqliteIndexName(m_tableName, index.name);
                CachedStatement st(*m_db,
                                   QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"));
                st->bind(1, name);
                return st->step() ? sqliteIdentifier(name) : QString();
            }
    return {};
}

// Leaves an empty listing marked complete, so hasRow and positionOf list nothing more until
// loadIds runs; m_lastPlaced of -1 stops insertPosition from galloping.
void Table::forgetListing()
{
    m_ids.clear();
    m_listed->clear();
    m_placeKeys.clear();
    m_lastPlaced = -1;
    m_allListed = true;
    m_pageSql.clear();
    m_listCondition.clear();
    m_resumeKey.clear();
    m_resumeId = -1;
}

// Every change to m_ids goes through listed and unlisted so that m_listed always mirrors it; an
// index below 0 appends.
void Table::listed(qint64 id, int at)
{
    if (at < 0)
        m_ids.push_back(id);
    else
        m_ids.insert(m_ids.begin() + at, id);
    m_listed->insert(id);
}

void Table::unlisted(int at)
{
    m_listed->erase(m_ids[static_cast<size_t>(at)]);
    m_ids.erase(m_ids.begin() + at);
}

void Table::loadIds()
{
    forgetListing();
    if (m_rangeActive && isNullValue(m_rangeValue))
        return;  // no master row: an empty range
    const QString range = rangeClause();
    // Runs one rowid query. The range value is always parameter 1, which is why the range comes
    // first in every WHERE text built here.
    const auto list = [this](const QString& where, const QString& order, const auto& take) {
        CachedStatement st(*m_db, QStringLiteral("SELECT rowid FROM %1%2%3").arg(m_sqlTable, where, order));
        if (m_rangeActive)
            st->bind(1, m_rangeValue);
        while (st->step())
            take(st->rowId(0));
    };
    const auto append = [this](qint64 id) { listed(id); };
    // The SQL list condition applies only while filtered. It is remembered so that locate can
    // narrow its search the same way.
    const QString condition = m_filtered && listCondition ? listCondition() : QString();
    m_listCondition = condition;
    // With a range and condition c this gives " WHERE D = ? AND (c)"; with c alone, " WHERE (c)";
    // without c, just the range text.
    const QString where = condition.isEmpty()
                              ? range
                              : range + (range.isEmpty() ? QStringLiteral(" WHERE (") : QStringLiteral(" AND ("))
                                    + condition + QLatin1Char(')');
    // In key order, or in the order of an index: listed a page at a time,
    // each page going on from the last listed row's key through the index.
    // A condition that admits few rows lists them at once, sorted: paging
    // through the index would read many rows to find each.
    // On a catalogue server the rows are listed at once, as before: the page
    // statements name the catalogue file's indexes.
    const QString index = m_rangeActive || m_db->onServer() ? QString()
                          : m_keyColumns.empty()            ? QStringLiteral("-")
                                                            : pageIndex();
    // Paging is used only without a range and off a server. "-" stands for rowid order, paged with
    // NOT INDEXED; an empty pageIndex result falls back to listing at once.
    if (!index.isEmpty()) {
        bool few = false;
        if (!condition.isEmpty()) {
            // By default most is 20 × 256 = 5120. The LIMIT stops the count there, so counting
            // costs at most 5120 rows, and any lower count counts as few.
            const qint64 most = qint64(kFewAdmittedPages) * m_firstPageRows;
            CachedStatement st(
                *m_db,
                QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1%2 LIMIT %3)").arg(m_sqlTable, where).arg(most));
            few = st->step() && st->column(0).toLongLong() < most;
        }
        if (!few) {
            QStringList keys{QStringLiteral("rowid")};
            for (int c : m_keyColumns)
                keys << m_columns[static_cast<size_t>(c)].sqlName;
            // The fifth argument is a literal %1 so that listPage can insert its start condition
            // per page, since the multi-argument arg replaces %1 to %6 in one pass. The result
            // reads like "SELECT rowid, keys FROM T INDEXED BY i WHERE (c) AND (%1) ORDER BY …
            // LIMIT ?".
            m_pageSql = QStringLiteral("SELECT %1 FROM %2%3 WHERE %4(%5)%6 LIMIT ?")
                            .arg(
                                keys.join(QStringLiteral(", ")), m_sqlTable,
                                index == u"-" ? QStringLiteral(" NOT INDEXED") : QStringLiteral(" INDEXED BY ") + index,
                                condition.isEmpty() ? QString()
                                                    : QStringLiteral("(") + condition + QStringLiteral(") AND "),
                                QStringLiteral("%1"), m_orderClause);
            m_allListed = false;
            // Each new listing starts again from the first page size.
            m_pageRows = m_firstPageRows;
            listPage();
            return;
        }
    }
    if (condition.isEmpty()) {
        list(range, m_orderClause, append);
        return;
    }
    // Under a range, or when no index follows the order, SQLite sorts the admitted rows itself.
    if (m_rangeActive || !orderFollowsAnIndex()) {
        list(where, m_orderClause, append);
        return;
    }
    // Sorting many admitted rows makes SQLite read each of them for its key;
    // instead their ids are collected, and the table's ids read in order
    // from the order's index are kept when admitted.
    std::vector<qint64> admitted;
    // First pass: the admitted rowids, unsorted.
    list(where, QString(), [&admitted](qint64 id) { admitted.push_back(id); });
    // Below 5000 admitted rows, a second, sorted query costs less than walking the whole order.
    if (admitted.size() < kFewAdmittedRows) {
        list(where, m_orderClause, append);
        return;
    }
    const RowIdSet set(std::move(admitted));
    // The whole range is read in key order and only admitted ids are kept, so the listing comes
    // out already sorted.
    list(range, m_orderClause, [&](qint64 id) {
        if (set.contains(id))
            listed(id);
    });
}

void Table::listPage()
{
    if (m_allListed)
        return;
    // Where the page starts: after the last listed row in the order (key
    // fields, then rowid). A row value comparison when the key has no Null,
    // led by a bound on the first key field that lets SQLite seek in the
    // index; Null sorts first and compares as unknown, so with a Null in the
    // key the comparison is spelt out field by field.
    QString start = QStringLiteral("1");
    std::vector<QVariant> values;
    // With no resume point this is the first page, and the start condition stays "1".
    if (m_resumeId >= 0) {
        const auto name = [this](size_t k) {
            const Column& col = m_columns[static_cast<size_t>(m_keyColumns[k])];
            return col.sqlName + (isTextType(col.type) ? QStringLiteral(" COLLATE NOCASE") : QString());
        };
        const bool anyNull = std::any_of(m_resumeKey.begin(), m_resumeKey.end(), isNullValue);
        if (m_keyColumns.empty()) {
            // Without key fields the order is rowid alone.
            start = QStringLiteral("rowid > ?");
            values.push_back(m_resumeId);
        } else if (!anyNull) {
            QStringList names, marks;
            for (size_t k = 0; k < m_keyColumns.size(); ++k) {
                names << name(k);
                marks << QStringLiteral("?");
            }
            // For keys (A, B) after row 10 with key ("x", 5) this is A >= ? AND (A, B, rowid) >
            // (?, ?, ?), bound as "x", "x", 5, 10; text fields carry COLLATE NOCASE as in the
            // order.
            start = QStringLiteral("%1 >= ? AND (%2, rowid) > (%3, ?)")
                        .arg(name(0), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            values.push_back(m_resumeKey[0]);
            values.insert(values.end(), m_resumeKey.begin(), m_resumeKey.end());
            values.push_back(m_resumeId);
        } else {
            // For key (Null, 5) after row 10 this builds (A IS NOT NULL) OR (A IS NULL AND B > ?)
            // OR (A IS NULL AND B = ? AND rowid > ?), bound as 5, 5, 10: every row that sorts
            // after the resume row.
            QStringList alternatives;
            for (size_t i = 0; i <= m_keyColumns.size(); ++i) {
                QStringList terms;
                for (size_t k = 0; k < i; ++k) {
                    if (isNullValue(m_resumeKey[k])) {
                        terms << name(k) + QStringLiteral(" IS NULL");
                    } else {
                        terms << name(k) + QStringLiteral(" = ?");
                        values.push_back(m_resumeKey[k]);
                    }
                }
                if (i == m_keyColumns.size()) {
                    terms << QStringLiteral("rowid > ?");
                    values.push_back(m_resumeId);
                } else if (isNullValue(m_resumeKey[i])) {
                    terms << name(i) + QStringLiteral(" IS NOT NULL");
                } else {
                    terms << name(i) + QStringLiteral(" > ?");
                    values.push_back(m_resumeKey[i]);
                }
                alternatives << QStringLiteral("(") + terms.join(QStringLiteral(" AND ")) + QStringLiteral(")");
            }
            start = alternatives.join(QStringLiteral(" OR "));
        }
    }
    // Values are bound in the order they were pushed, with the page size last for LIMIT.
    CachedStatement st(*m_db, m_pageSql.arg(start));
    int bound = 0;
    for (const QVariant& v : values)
        st->bind(++bound, v);
    st->bind(++bound, m_pageRows);
    int rows = 0;
    while (st->step()) {
        const qint64 id = st->rowId(0);
        // An already listed row still counts toward the page size, so the resume point stays
        // correct.
        if (!m_listed->contains(id))
            listed(id);
        if (++rows == m_pageRows) {  // the page's last row: the next page starts after it
            m_resumeId = id;
            m_resumeKey.resize(m_keyColumns.size());
            for (size_t k = 0; k < m_keyColumns.size(); ++k)
                m_resumeKey[k] = st->column(static_cast<int>(k) + 1);
        }
    }
    // A short page means the order is exhausted, which completes the listing.
    if (rows < m_pageRows) {
        m_allListed = true;
        m_resumeKey.clear();
        return;
    }
    // From the second page on, each page lists twice as many rows as the one before, up to
    // kMostPageRows.
    m_pageRows = std::min(m_pageRows * 2, kMostPageRows);
}

// Lists further pages until index i exists or the listing is complete, so callers may ask for an
// index not listed yet; a negative index gives false.
bool Table::hasRow(int i)
{
    while (i >= static_cast<int>(m_ids.size()) && !m_allListed)
        listPage();
    return i >= 0 && i < static_cast<int>(m_ids.size());
}

void Table::listAll()
{
    while (!m_allListed)
        listPage();
}

// Counting lists every remaining page; the count is of listed rows, before the record filter.
int Table::recordCount() const
{
    const_cast<Table*>(this)->listAll();
    return static_cast<int>(m_ids.size());
}

void Table::open()
{
    if (active())
        return;
    if (!m_db)
        throw EngineError(QStringLiteral("%1: no catalogue is open.").arg(objectName()));
    if (!m_def)
        throw EngineError(QStringList{QStringLiteral("Table does not exist: %1").arg(m_tableName)});
    // Exclusive use is taken first and released by the catch below if any later step throws, so a
    // failed open holds nothing.
    if (m_exclusive) {
        const QString refusal = m_db->beginExclusiveUse();
        if (!refusal.isEmpty())
            throw EngineError(QStringList{refusal, QStringLiteral("Table: %1").arg(fileName())});
        m_holdsExclusive = true;
    }
    try {
        buildColumns();
        if (!m_detailField.isEmpty())
            columnIndex(m_detailField);  // an unknown link field is an error now, not later
        prepareStatements();
        // The master value is read here because masterMoved does nothing while the table is
        // closed.
        if (m_master && m_masterAttached) {
            m_rangeActive = false;
            DataSet* master = m_master->dataSet();
            if (master && master->active() && (master->state() != State::Browse || !master->isEmpty()))
                m_rangeValue = master->fieldValue(m_masterField);
            else
                m_rangeValue = QVariant();
            m_rangeActive = true;
        }
        loadIds();
    } catch (...) {
        releaseExclusive();
        throw;
    }
    // Browse state and the first row follow only a listing that succeeded.
    setState(State::Browse);
    first();
    emit dataSetChanged();
}

// Drops statements, listing and buffers and releases exclusive use, leaving both BOF and EOF set.
void Table::close()
{
    if (!active())
        return;
    m_fetch.reset();
    m_fetchBlock.reset();
    m_readAhead.clear();
    forgetListing();
    m_pos = -1;
    m_current.clear();
    m_buffer.clear();
    m_original.clear();
    setBofEof(true, true);
    setState(State::Inactive);
    releaseExclusive();
    emit dataSetChanged();
}

void Table::releaseExclusive()
{
    if (!m_holdsExclusive)
        return;
    m_holdsExclusive = false;
    m_db->endExclusiveUse();
}

// A pending edit is posted first; when that post fails, nothing is refreshed.
void Table::refresh()
{
    requireActive();
    if (!leaveEditState())
        return;
    // The current rowid is sought in the new listing, which may list pages to reach it. When it is
    // gone, the old index is used, clamped by settleAfterChange.
    const qint64 current = bookmark();
    const int oldPos = m_pos;
    m_db->schemaChanged();
    buildColumns();
    prepareStatements();
    loadIds();
    m_readAhead.clear();
    const int pos = positionOf(current);
    settleAfterChange(pos >= 0 ? pos : oldPos);
    emit dataSetChanged();
}

// Reads every column of one row and resets the statement on both paths, so it holds no read open
// between calls. Returns false when the row no longer exists.
bool Table::readRow(qint64 rowid, Row& row)
{
    m_fetch->reset();
    m_fetch->bind(1, rowid);
    if (!m_fetch->step()) {
        m_fetch->reset();
        return false;
    }
    row.resize(m_columns.size());
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
        row[static_cast<size_t>(c)] = m_fetch->column(c);
    m_fetch->reset();
    return true;
}

// Replaces the read-ahead with the rows at pos, pos+direction and onward, at most 64, keyed by
// rowid. The statement may return them in any order, which the map absorbs, and a rowid no longer
// in the table yields no row.
void Table::readAhead(int pos, int direction)
{
    m_readAhead.clear();
    if (!m_fetchBlock)
        prepareBlockRead();
    m_fetchBlock->reset();
    int bound = 0;
    // The rows listed so far: reading ahead lists no further page.
    for (int i = pos; i >= 0 && i < static_cast<int>(m_ids.size()) && bound < kReadAhead; i += direction)
        m_fetchBlock->bind(++bound, m_ids[static_cast<size_t>(i)]);
    // Unused marks get -1, so one prepared block statement serves blocks shorter than 64.
    while (bound < kReadAhead)
        m_fetchBlock->bind(++bound, QVariant::fromValue<qint64>(-1));
    while (m_fetchBlock->step()) {
        // Columns not asked for stay invalid in the row; m_blockHolds tells fieldValue which they
        // are.
        Row row(m_columns.size());
        for (size_t i = 0; i < m_blockColumns.size(); ++i)
            row[static_cast<size_t>(m_blockColumns[i])] = m_fetchBlock->column(static_cast<int>(i) + 1);
        m_readAhead.emplace(m_fetchBlock->rowId(0), std::move(row));
    }
    m_fetchBlock->reset();
}

// Takes the row out of the read-ahead, reading a new block from pos when it is missing. A rowid
// that the fresh block does not return is gone from the table.
std::optional<Table::Row> Table::fetchAt(int pos, int direction, Holds* holds)
{
    const qint64 id = m_ids[static_cast<size_t>(pos)];
    auto it = m_readAhead.find(id);
    if (it == m_readAhead.end()) {
        readAhead(pos, direction);
        it = m_readAhead.find(id);
    }
    if (it != m_readAhead.end()) {
        Row row = std::move(it->second);
        m_readAhead.erase(it);
        *holds = m_blockHolds;
        return row;
    }
    // Deleted by another program since the rows were listed.
    m_placeKeys.remove(id);
    // The vanished row leaves the listing, and a current position after it moves down one so it
    // stays on the same row.
    unlisted(pos);
    if (m_pos > pos)
        --m_pos;
    return std::nullopt;
}

// Without a record filter every row is accepted.
bool Table::accepts() { return !onFilterRecord || onFilterRecord(*this); }

bool Table::scanTo(int from, int step, bool useFilter)
{
    // The current row is moved aside, not copied: given back when no row is
    // reached, or when reading or the filter fails.
    Row saved = std::move(m_current);
    // The current row's field flags travel with it and are restored together.
    Holds savedHolds = std::move(m_currentHolds);
    m_current.clear();
    int savedPos = m_pos;
    auto restore = [&] {
        m_current = std::move(saved);
        m_currentHolds = std::move(savedHolds);
        m_pos = std::min(savedPos, static_cast<int>(m_ids.size()) - 1);
    };
    try {
        // On success m_pos is left at the row reached; the callers set BOF and EOF.
        int i = from;
        while (i >= 0 && hasRow(i)) {
            m_pos = savedPos;  // fetchAt keeps it in step when it drops a row
            Holds holds;
            std::optional<Row> row = fetchAt(i, step, &holds);
            savedPos = m_pos;
            if (!row) {
                // Going forward, the next row has moved into index i, so i stays; going back, the
                // row before is still at i-1.
                if (step < 0)
                    --i;
                continue;
            }
            m_current = std::move(*row);
            m_currentHolds = std::move(holds);
            m_pos = i;  // the filter reads the candidate row
            if (!useFilter || accepts())
                return true;
            i += step;
        }
    } catch (...) {
        restore();
        throw;
    }
    // No row reached: the old current row comes back. Its position is clamped because dropped rows
    // may have shortened the listing.
    restore();
    return false;
}

// Moving away from an edited row posts the edit rather than cancelling it, and a refused post
// stops the move.
bool Table::leaveEditState()
{
    if (state() == State::Edit || state() == State::Insert)
        return post();
    return true;
}

void Table::first()
{
    requireActive();
    if (!leaveEditState())
        return;
    // BOF is set even when a row is reached, since nothing comes before the first accepted row.
    if (scanTo(0, 1, m_filtered)) {
        setBofEof(true, false);
    } else {
        m_pos = -1;
        m_current.clear();
        setBofEof(true, true);
    }
    emit scrolled();
}

void Table::last()
{
    requireActive();
    if (!leaveEditState())
        return;
    // The last index is known only once every page is listed.
    listAll();
    if (scanTo(static_cast<int>(m_ids.size()) - 1, -1, m_filtered)) {
        setBofEof(false, true);
    } else {
        m_pos = -1;
        m_current.clear();
        setBofEof(true, true);
    }
    emit scrolled();
}

void Table::next()
{
    requireActive();
    if (!leaveEditState())
        return;
    // On failure the current row stays and only EOF is set.
    if (m_pos >= 0 && scanTo(m_pos + 1, 1, m_filtered))
        setBofEof(false, false);
    else
        setBofEof(bof(), true);
    emit scrolled();
}

void Table::prior()
{
    requireActive();
    if (!leaveEditState())
        return;
    // At position 0 nothing comes before, so prior there only sets BOF.
    if (m_pos > 0 && scanTo(m_pos - 1, -1, m_filtered))
        setBofEof(false, false);
    else
        setBofEof(true, eof());
    emit scrolled();
}

// A list condition changes which rows are listed, so the rows are listed again; the record filter
// alone needs only a new first(). A closed or editing table only records the flag.
void Table::setFiltered(bool filtered)
{
    if (m_filtered == filtered)
        return;
    m_filtered = filtered;
    if (active() && state() == State::Browse) {
        if (listCondition) {
            loadIds();
            m_readAhead.clear();
        }
        first();
        emit dataSetChanged();
    }
}

// An open, browsing, filtered table is listed again and moved to its first row. In any other case,
// turning the flag off and on leaves it filtered and reapplies it through setFiltered.
void Table::refilter()
{
    if (!m_filtered || !active() || state() != State::Browse) {
        setFiltered(false);
        setFiltered(true);
        return;
    }
    if (listCondition) {
        loadIds();
        m_readAhead.clear();
    }
    first();
    emit dataSetChanged();
}

// The find methods always apply the record filter, even while not filtered, unlike first and next.
// A failed find leaves the position and BOF/EOF as they were.
bool Table::findFirst()
{
    requireActive();
    if (!leaveEditState() || !scanTo(0, 1, true))
        return false;
    setBofEof(false, false);
    emit scrolled();
    return true;
}

bool Table::findNext()
{
    requireActive();
    if (!leaveEditState() || m_pos < 0 || !scanTo(m_pos + 1, 1, true))
        return false;
    setBofEof(false, false);
    emit scrolled();
    return true;
}

bool Table::findPrior()
{
    requireActive();
    if (!leaveEditState() || m_pos <= 0 || !scanTo(m_pos - 1, -1, true))
        return false;
    setBofEof(false, false);
    emit scrolled();
    return true;
}

bool Table::findLast()
{
    requireActive();
    if (!leaveEditState())
        return false;
    // The last index is known only once every page is listed.
    listAll();
    if (!scanTo(static_cast<int>(m_ids.size()) - 1, -1, true))
        return false;
    setBofEof(false, false);
    emit scrolled();
    return true;
}

// Finds matching rowids by SQL in the listed order, narrowed like the listing, then visits each
// listed candidate until one passes the record filter.
bool Table::locate(const QString& field, const QVariant& value)
{
    requireActive();
    if (!leaveEditState())
        return false;
    const Column& col = m_columns[static_cast<size_t>(columnIndex(field))];
    if (col.lookup)
        throw EngineError(QStringLiteral("Cannot locate on the lookup field %1.").arg(field));
    // The value is converted to its stored form by valueForField, as setFieldValue does, so it
    // compares as stored.
    const QVariant stored = valueForField(value, col.type, col.width);
    QString where = isNullValue(stored) ? QStringLiteral("%1 IS NULL").arg(sqliteIdentifier(col.name))
                                        : QStringLiteral("%1 = ?").arg(sqliteIdentifier(col.name));
    // Under a Null range " AND 0" admits no row.
    if (m_rangeActive)
        where += isNullValue(m_rangeValue) ? QStringLiteral(" AND 0")
                                           : QStringLiteral(" AND %1 = ?").arg(sqliteIdentifier(m_detailField));
    // Rows the listing left out are not reached (the filter would refuse
    // them): without them, no pages are listed in vain to look for them.
    if (!m_listCondition.isEmpty())
        where += QStringLiteral(" AND (") + m_listCondition + QLatin1Char(')');
    std::vector<qint64> candidates;
    {
        CachedStatement st(*m_db,
                           QStringLiteral("SELECT rowid FROM %1 WHERE %2%3").arg(m_sqlTable, where, m_orderClause));
        // Parameters follow the WHERE text: the value only when it is not Null, then the range
        // value only when that is not Null.
        int bindIndex = 1;
        if (!isNullValue(stored))
            st->bind(bindIndex++, stored);
        if (m_rangeActive && !isNullValue(m_rangeValue))
            st->bind(bindIndex, m_rangeValue);
        while (st->step())
            candidates.push_back(st->rowId(0));
    }
    for (qint64 id : candidates) {
        const int pos = positionOf(id);
        if (pos < 0)
            continue;
        const Row saved = m_current;
        const Holds savedHolds = m_currentHolds;
        const int savedPos = m_pos;
        // m_pos == pos requires the candidate itself to pass; a later accepted row reached by
        // scanTo does not count, and the saved row is put back.
        if (scanTo(pos, 1, m_filtered) && m_pos == pos) {
            setBofEof(false, false);
            emit scrolled();
            return true;
        }
        m_current = saved;
        m_currentHolds = savedHolds;
        m_pos = savedPos;
    }
    return false;
}

// The current rowid, or -1 without a current row.
Table::Bookmark Table::bookmark() const
{
    return m_pos >= 0 && m_pos < static_cast<int>(m_ids.size()) ? m_ids[static_cast<size_t>(m_pos)] : -1;
}

// The record filter is not applied, so a bookmarked row is reached even when the filter would
// refuse it. A rowid not listed, or deleted meanwhile, gives false.
bool Table::gotoBookmark(Bookmark bookmark)
{
    requireActive();
    if (!leaveEditState())
        return false;
    const int pos = positionOf(bookmark);
    if (pos < 0)
        return false;
    Holds holds;
    std::optional<Row> row = fetchAt(pos, 1, &holds);
    if (!row)
        return false;
    m_current = std::move(*row);
    m_currentHolds = std::move(holds);
    m_pos = pos;
    setBofEof(false, false);
    emit scrolled();
    return true;
}

// Negative rowids, such as the -1 bookmark of no row, are never found.
int Table::positionOf(qint64 rowid)
{
    if (rowid < 0)
        return -1;
    size_t from = 0;
    if (!m_listed->contains(rowid)) {
        // Not listed yet: in the pages still to come, if anywhere.
        from = m_ids.size();
        while (!m_listed->contains(rowid) && !m_allListed)
            listPage();
        if (!m_listed->contains(rowid))
            return -1;
    }
    // Pages only append, so a rowid first listed by those pages lies at or after the old end, and
    // the search starts there.
    const auto it = std::find(m_ids.begin() + static_cast<std::ptrdiff_t>(from), m_ids.end(), rowid);
    return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

// After rows were removed or moved: lands on the first accepted row from preferredPos forward,
// else backward, else on no row. For example, deleting the last of 5 rows at index 4 clamps the
// start to 3.
void Table::settleAfterChange(int preferredPos)
{
    if (!hasRow(0)) {
        m_pos = -1;
        m_current.clear();
        setBofEof(true, true);
        emit scrolled();
        return;
    }
    const int start = std::clamp(preferredPos, 0, static_cast<int>(m_ids.size()) - 1);
    // With m_pos at -1, a failed scanTo restores no position.
    m_pos = -1;
    if (scanTo(start, 1, m_filtered) || scanTo(start, -1, m_filtered)) {
        setBofEof(false, false);
    } else {
        m_pos = -1;
        m_current.clear();
        setBofEof(true, true);
    }
    emit scrolled();
}

// The same order as m_orderClause: key fields, NOCASE for text, then rowid, so rows with identical
// keys are ordered by rowid.
int Table::compareKeys(const Row& aKey, qint64 aId, const Row& bKey, qint64 bId) const
{
    for (size_t k = 0; k < m_keyColumns.size(); ++k) {
        const bool noCase = isTextType(m_columns[static_cast<size_t>(m_keyColumns[k])].type);
        const int r = compareValues(aKey[k], bKey[k], noCase);
        if (r != 0)
            return r;
    }
    return aId < bId ? -1 : (aId > bId ? 1 : 0);
}

// Binary search for the place of a row in the ordered rowids (without the
// one at index skip, the row's old place), reading only the key fields of
// the rows it compares with: O(log n) small reads instead of listing the
// table again, and most of them kept from the searches before. Without key
// fields the rowids alone decide.
int Table::insertPosition(const Row& row, qint64 rowid, int skip)
{
    Row key;
    for (int c : m_keyColumns)
        key.push_back(row[static_cast<size_t>(c)]);
    std::optional<CachedStatement> read;
    const auto keyOf = [&](qint64 id) -> const Row* {
        const auto kept = m_placeKeys.constFind(id);
        if (kept != m_placeKeys.constEnd())
            return &*kept;
        if (!read)
            read.emplace(*m_db, m_keyReadSql);
        Statement& st = **read;
        st.reset();
        st.bind(1, id);
        if (!st.step())
            return nullptr;  // gone meanwhile
        Row probe(key.size());
        for (size_t k = 0; k < probe.size(); ++k)
            probe[k] = st.column(static_cast<int>(k));
        // The key cache is emptied whole when full rather than trimmed.
        if (m_placeKeys.size() >= kPlaceKeysKept)
            m_placeKeys.clear();
        return &*m_placeKeys.insert(id, std::move(probe));
    };
    // With skip set, indices from skip on shift by one, so the search ignores the row's old place.
    // Its result is therefore an index into m_ids after that place has been removed.
    const auto idAt = [&](int i) { return m_ids[static_cast<size_t>(skip >= 0 && i >= skip ? i + 1 : i)]; };
    const auto before = [&](int i) {
        const qint64 id = idAt(i);
        if (!key.empty())
            if (const Row* probe = keyOf(id))
                return compareKeys(*probe, id, key, rowid) < 0;
        return id < rowid;  // a row gone meanwhile: ordered by rowid alone
    };
    // n counts the positions without the skipped one; the result lies in 0..n.
    const int n = static_cast<int>(m_ids.size()) - (skip >= 0 ? 1 : 0);
    int lo = 0, hi = n;
    // Rows posted one after another mostly land near one another: the
    // search gallops out from the last row's place, comparing with rows
    // whose keys it has read for that one, before it halves what is left.
    if (m_lastPlaced >= 0 && m_lastPlaced < n) {
        // For example, last place 100 with the row after it: probes 101, 102, 104, 108 and so on
        // until one is not before the row, then halves the gap between the last two probes.
        const int p = m_lastPlaced;
        if (before(p)) {
            lo = p + 1;
            for (int step = 1;; step *= 2) {
                const int q = p + step;
                if (q >= n)
                    break;
                if (!before(q)) {
                    hi = q;
                    break;
                }
                lo = q + 1;
            }
        } else {
            hi = p;
            for (int step = 1;; step *= 2) {
                const int q = p - step;
                if (q < 0)
                    break;
                if (before(q)) {
                    lo = q + 1;
                    break;
                }
                hi = q;
            }
        }
    }
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Whether a posted row still carries the master's value in its detail field; under a Null range no
// row is in range.
bool Table::inRange(const Row& row) const
{
    if (!m_rangeActive)
        return true;
    if (isNullValue(m_rangeValue))
        return false;
    return sameValue(row[static_cast<size_t>(columnIndex(m_detailField))], m_rangeValue);
}

bool Table::insert()
{
    requireWritable("insert");
    if (!leaveEditState())
        return false;
    // Every field starts Null and m_original equals the buffer, so post writes only the fields set
    // since.
    m_buffer.assign(m_columns.size(), QVariant());
    m_original = m_buffer;
    setState(State::Insert);
    emit scrolled();
    if (afterInsert)
        afterInsert(*this);
    return true;
}

bool Table::edit()
{
    requireWritable("edit");
    if (state() == State::Edit || state() == State::Insert)
        return true;
    if (m_pos < 0)
        throw EngineError(QStringList{QStringLiteral("Cannot perform this operation on an empty dataset."),
                                      QStringLiteral("Table: %1").arg(fileName())});
    // Edit what the catalogue holds now, not what was read earlier.
    Row fresh;
    // The row is read again, so beforeEdit and the buffer see what the catalogue holds now.
    if (!readRow(m_ids[static_cast<size_t>(m_pos)], fresh))
        throw EngineError(QStringList{QStringLiteral("Record was deleted by another user."),
                                      QStringLiteral("Table: %1").arg(fileName())});
    m_current = fresh;
    m_currentHolds.reset();
    // beforeEdit may refuse by throwing AbortOperation; the table then stays in Browse.
    try {
        if (beforeEdit)
            beforeEdit(*this);
    } catch (const AbortOperation&) {
        return false;
    }
    m_buffer = m_current;
    m_original = m_current;
    setState(State::Edit);
    return true;
}

bool Table::post()
{
    if (state() != State::Edit && state() != State::Insert)
        return true;
    try {
        if (beforePost)
            beforePost(*this);
    } catch (const AbortOperation& refusal) {
        if (refusal.notice)
            refusal.notice();
        return false;
    }

    const bool inserting = state() == State::Insert;
    // An edited row is identified by the rowid at the current position.
    qint64 rowid = inserting ? -1 : m_ids[static_cast<size_t>(m_pos)];
    QStringList names;
    std::vector<QVariant> values;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].lookup)
            continue;
        // An insert writes only non-Null fields, leaving the others to the column defaults; an
        // edit writes only fields that differ from those read by edit(). Lookup columns are never
        // written.
        if (inserting ? isNullValue(m_buffer[c]) : sameValue(m_buffer[c], m_original[c]))
            continue;
        names << m_columns[c].sqlName;
        values.push_back(m_buffer[c]);
    }

    // A post that is not kept: a new row has no key after all, and the keys
    // read while placing it may be those the undone work had changed.
    auto forgetPost = [this, inserting] {
        // A refused post keeps the table editing, so the buffer stays; only the assigned AutoInc
        // values are taken back.
        m_placeKeys.clear();
        if (inserting)
            for (size_t c = 0; c < m_columns.size(); ++c)
                if (m_columns[c].type == FieldType::AutoInc)
                    m_buffer[c] = QVariant();
    };
    std::function<void()> refusalNotice;
    bool refused = false;
    Row posted;
    bool postedAsStored = false;
    int placed = -1;  // the posted row's place, -1 when it left the range
    try {
        WriteTransaction tx(*m_db);
        if (inserting) {
            QString sql;
            if (names.isEmpty()) {
                // Nothing set: the new row holds only column defaults.
                sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_sqlTable);
            } else {
                QStringList marks;
                for (int i = 0; i < names.size(); ++i)
                    marks << QStringLiteral("?");
                sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(m_sqlTable, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            }
            {
                CachedStatement st(*m_db, sql);
                for (size_t i = 0; i < values.size(); ++i)
                    st->bind(static_cast<int>(i) + 1, values[i]);
                st->step();
            }
            // AutoInc fields take the new rowid, so duringPost and the rest of this post see it.
            rowid = m_db->lastInsertRowId();
            for (size_t c = 0; c < m_columns.size(); ++c)
                if (m_columns[c].type == FieldType::AutoInc)
                    m_buffer[c] = QVariant::fromValue<qint64>(rowid);
        } else if (!names.isEmpty()) {
            QStringList sets;
            for (const QString& n : names)
                sets << n + QStringLiteral(" = ?");
            CachedStatement st(
                *m_db,
                QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(m_sqlTable, sets.join(QStringLiteral(", "))));
            for (size_t i = 0; i < values.size(); ++i)
                st->bind(static_cast<int>(i) + 1, values[i]);
            st->bind(static_cast<int>(values.size()) + 1, rowid);
            st->step();
            // No changed row means another program deleted it; the exception leaves the
            // transaction uncommitted and forgetPost runs.
            if (m_db->changes() == 0)
                throw EngineError(QStringList{QStringLiteral("Record was deleted by another user."),
                                              QStringLiteral("Table: %1").arg(fileName())});
        }
        // duringPost runs inside the write transaction and may refuse by throwing AbortOperation,
        // which undoes the whole post.
        if (duringPost)
            duringPost(*this);
        // The row as stored and its place in the order, read while the
        // write lock is held: one transaction instead of one per read.
        postedAsStored = readRow(rowid, posted);
        if (!postedAsStored)
            posted = m_buffer;
        // The edited row's old place is skipped: it stays in m_ids until it is unlisted below, and
        // the result already counts positions without it.
        placed = inRange(posted) ? insertPosition(posted, rowid, inserting ? -1 : m_pos) : -1;
        tx.commit();
    } catch (const AbortOperation& refusal) {
        // The transaction is rolled back by now.
        refused = true;
        refusalNotice = refusal.notice;
    } catch (...) {
        forgetPost();
        throw;
    }
    if (refused) {
        forgetPost();
        if (refusalNotice)
            refusalNotice();
        return false;
    }
    m_readAhead.clear();
    m_placeKeys.remove(rowid);  // its key may have changed

    // The edited row leaves its old place; placed was computed as if it were already gone.
    if (!inserting)
        unlisted(m_pos);
    bool listedAlready = false;
    // A place just after the last listed row, while pages remain, may be wrong, because rows not
    // yet listed could come before it.
    if (placed >= 0 && placed == static_cast<int>(m_ids.size()) && !m_allListed) {
        Row key;
        for (int c : m_keyColumns)
            key.push_back(posted[static_cast<size_t>(c)]);
        if (compareKeys(key, rowid, m_resumeKey, m_resumeId) > 0) {
            // Its place is after the listed rows: the pages to come list it,
            // unless the list condition leaves it out; then it goes last.
            placed = positionOf(rowid);
            // positionOf may list pages. If they never list the row, its place is searched again
            // in the listing they have lengthened.
            listedAlready = placed >= 0;
            if (!listedAlready)
                placed = insertPosition(posted, rowid, -1);
        }
    }
    if (placed >= 0) {
        if (!listedAlready)
            listed(rowid, placed);
        // The next post starts its gallop from here.
        m_lastPlaced = placed;
        if (postedAsStored && !m_keyColumns.empty()) {
            // Its key as stored: the next post compares with it first.
            Row key;
            for (int c : m_keyColumns)
                key.push_back(posted[static_cast<size_t>(c)]);
            if (m_placeKeys.size() >= kPlaceKeysKept)
                m_placeKeys.clear();
            m_placeKeys.insert(rowid, std::move(key));
        }
        m_pos = placed;
        m_current = std::move(posted);
        m_currentHolds.reset();
        setBofEof(false, false);
    } else {
        // The row left the range, so the table settles near the old position instead.
        settleAfterChange(m_pos);
    }
    finishEdit();
    {
        // Detail tables follow a new row without looking for rows naming it.
        m_newRowId = inserting ? rowid : -1;
        // The guard clears m_newRowId even when a handler of dataSetChanged throws.
        const auto told = qScopeGuard([this] { m_newRowId = -1; });
        setState(State::Browse);
        emit dataSetChanged();
    }
    // afterPost runs in Browse state, with the posted row current when it stayed in range.
    if (afterPost)
        afterPost(*this);
    return true;
}

void Table::finishEdit()
{
    m_buffer.clear();
    m_original.clear();
}

// The current row is read again whole from the table. For a cancelled insert this is the row that
// was current before; a row gone meanwhile keeps its old copy.
void Table::cancel()
{
    if (state() != State::Edit && state() != State::Insert)
        return;
    finishEdit();
    setState(State::Browse);
    if (m_pos >= 0 && m_pos < static_cast<int>(m_ids.size())) {
        Row row;
        if (readRow(m_ids[static_cast<size_t>(m_pos)], row)) {
            m_current = std::move(row);
            m_currentHolds.reset();
        }
    }
    emit scrolled();
}

// Deleting an unposted insert only discards it. A pending edit is discarded, not posted, before
// the row is deleted.
bool Table::deleteRecord()
{
    requireWritable("delete");
    // An unposted insert has no row in the table, so there is nothing to delete.
    if (state() == State::Insert) {
        cancel();
        return true;
    }
    if (state() == State::Edit)
        cancel();
    if (m_pos < 0)
        throw EngineError(QStringList{QStringLiteral("Cannot perform this operation on an empty dataset."),
                                      QStringLiteral("Table: %1").arg(fileName())});
    try {
        if (beforeDelete)
            beforeDelete(*this);
    } catch (const AbortOperation&) {
        return false;
    }
    const qint64 rowid = m_ids[static_cast<size_t>(m_pos)];
    {
        WriteTransaction tx(*m_db);
        {
            CachedStatement st(*m_db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(m_sqlTable));
            st->bind(1, rowid);
            st->step();
        }
        tx.commit();
    }
    m_readAhead.clear();
    m_placeKeys.remove(rowid);
    const int pos = m_pos;
    unlisted(pos);
    // The index stays, so the following row becomes current, or the one before when the last row
    // went.
    settleAfterChange(pos);
    emit dataSetChanged();
    if (afterDelete)
        afterDelete(*this);
    return true;
}

QStringList Table::fieldNames() const
{
    QStringList names;
    for (const Column& c : m_columns)
        names << c.name;
    return names;
}

// Answers without throwing, in exact spelling or in any case.
bool Table::hasField(const QString& name) const
{
    return m_columnIndexExact.contains(name) || m_columnIndex.contains(name.toUpper());
}

int Table::columnIndex(const QString& name) const
{
    // Most callers spell the name as the catalogue does: no upper-casing then.
    if (const auto exact = m_columnIndexExact.constFind(name); exact != m_columnIndexExact.constEnd())
        return *exact;
    const auto it = m_columnIndex.constFind(name.toUpper());
    if (it == m_columnIndex.constEnd())
        throw EngineError(QStringList{QStringLiteral("Field '%1' not found.").arg(name),
                                      QStringLiteral("Table: %1").arg(fileName())});
    return *it;
}

FieldType Table::fieldType(const QString& name) const { return m_columns[static_cast<size_t>(columnIndex(name))].type; }

int Table::fieldWidth(const QString& name) const { return m_columns[static_cast<size_t>(columnIndex(name))].width; }

bool Table::isLookupField(const QString& name) const
{
    return m_columns[static_cast<size_t>(columnIndex(name))].lookup != nullptr;
}

// Used while editing, when the buffer holds no looked-up values: runs the lookup for the buffer's
// key field; a Null key or no match gives Null.
QVariant Table::lookupValue(const Column& c, const Row& row) const
{
    const QVariant key = row[static_cast<size_t>(columnIndex(c.lookup->keyField))];
    if (isNullValue(key))
        return {};
    CachedStatement st(*m_db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                  .arg(sqliteIdentifier(c.lookup->resultField), sqliteIdentifier(c.lookup->lookupTable),
                                       sqliteIdentifier(c.lookup->lookupKey)));
    st->bind(1, key);
    return st->step() ? st->column(0) : QVariant();
}

// True only during the dataSetChanged that post emits for a new row, while that row is current and
// the field is AutoInc.
bool Table::keyIsNew(const QString& field) const
{
    if (m_newRowId < 0 || bookmark() != m_newRowId)
        return false;
    const Column& col = m_columns[static_cast<size_t>(columnIndex(field))];
    return col.type == FieldType::AutoInc;
}

QVariant Table::fieldValue(const QString& name) const
{
    if (!active())
        throw EngineError(QStringList{QStringLiteral("Cannot read field '%1' of a closed dataset.").arg(name),
                                      QStringLiteral("Table: %1").arg(fileName())});
    const int c = columnIndex(name);
    // While editing, values come from the buffer, so changes not yet posted are seen.
    if (state() == State::Edit || state() == State::Insert) {
        const Column& col = m_columns[static_cast<size_t>(c)];
        return col.lookup ? lookupValue(col, m_buffer) : m_buffer[static_cast<size_t>(c)];
    }
    // Without a current row the value is Null rather than an error.
    if (m_pos < 0 || m_current.empty())
        return {};
    // A field never asked for, or missing from a row read in a block, is read now; the const_cast
    // is needed because reading it changes the caches and the current row.
    if (!m_asked[static_cast<size_t>(c)] || (m_currentHolds && !(*m_currentHolds)[static_cast<size_t>(c)]))
        const_cast<Table*>(this)->fieldAsked(c);
    return m_current[static_cast<size_t>(c)];
}

// Rows read while walking hold the fields asked for so far: a field asked
// for the first time is read from then on, and the current row is read
// whole when it lacks it.
void Table::fieldAsked(int c)
{
    // Marking a field asked rebuilds the block statement on its next use and drops rows read
    // without the field.
    if (!m_asked[static_cast<size_t>(c)]) {
        m_asked[static_cast<size_t>(c)] = true;
        m_fetchBlock.reset();
        m_readAhead.clear();  // read again, with the field
    }
    if (m_currentHolds && !(*m_currentHolds)[static_cast<size_t>(c)]) {
        Row whole;
        if (readRow(m_ids[static_cast<size_t>(m_pos)], whole)) {
            m_current = std::move(whole);
            m_currentHolds.reset();
        }
    }
}

// Lookup and AutoInc fields refuse writes; other values are stored as valueForField converts them
// for the column's type and width. fieldChanged carries the catalogue's spelling of the name.
void Table::setFieldValue(const QString& name, const QVariant& value)
{
    requireActive();
    const int c = columnIndex(name);
    if (state() != State::Edit && state() != State::Insert)
        throw EngineError(QStringList{QStringLiteral("Dataset not in edit or insert mode."),
                                      QStringLiteral("Table: %1, field: %2").arg(fileName(), name)});
    const Column& col = m_columns[static_cast<size_t>(c)];
    if (col.lookup || col.type == FieldType::AutoInc)
        throw EngineError(QStringList{QStringLiteral("Field '%1' cannot be modified.").arg(col.name),
                                      QStringLiteral("Table: %1").arg(fileName())});
    m_buffer[static_cast<size_t>(c)] = valueForField(value, col.type, col.width);
    emit fieldChanged(col.name);
}

}  // namespace kv::data
