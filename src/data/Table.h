#pragma once

#include "data/CatalogueSchema.h"
#include "data/DataSet.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kv::data {

class Database;
class Statement;

// A navigational view of one catalogue table: rows in index order, a current
// row, record filters, master-detail ranges, and insert/edit/post/delete
// with the data module's hooks. Row values are read from the catalogue as
// the cursor reaches them, and where the order follows an index the rowids
// too are listed a page at a time, so large tables open at once.
class Table : public DataSet {
    Q_OBJECT
public:
    using Hook = std::function<void(Table&)>;
    using FilterRecord = std::function<bool(Table&)>;

    explicit Table(Database* db = nullptr, QObject* parent = nullptr);
    ~Table() override;

    void setDatabase(Database* db);
    Database* database() const { return m_db; }

    // The table by name or file name ("PictureInfo.db", any case).
    void setTableName(const QString& nameOrFileName);
    QString tableName() const { return m_tableName; }
    QString fileName() const;

    void setReadOnly(bool readOnly);
    bool readOnly() const { return m_readOnly; }
    void setExclusive(bool exclusive);
    bool exclusive() const { return m_exclusive; }

    // Row order: a named index of the table, or field names separated by ";".
    // Without either, rows come in key order.
    void setIndexName(const QString& indexName);
    void setIndexFieldNames(const QString& fieldNames);
    QStringList indexFields() const { return m_indexFields; }

    // Master-detail link: only rows whose detailField equals the master's
    // masterField are shown, following the master's current row.
    void setMasterLink(DataSource* master, const QString& masterField, const QString& detailField);
    void detachMaster();  // show every row; the link is kept for attachMaster
    void attachMaster();
    bool masterAttached() const { return m_masterAttached && m_master; }

    void open() override;
    void close() override;
    void refresh();

    // Navigation; with Filtered on, only rows the filter accepts are reached.
    void first() override;
    void next() override;
    void prior() override;
    void last() override;
    bool isEmpty() const override { return m_pos < 0; }
    int recordCount() const;                                           // rows in range, unfiltered (lists them all)
    int listedRows() const { return static_cast<int>(m_ids.size()); }  // rows listed so far
    // Rows the first page of a listing holds (tests make it small); each
    // further page holds twice as many as the one before.
    void setFirstPageRows(int rows) { m_firstPageRows = std::max(rows, 1); }

    // Record filter. The find operations stop only at rows it accepts,
    // whether Filtered is on or not.
    FilterRecord onFilterRecord;
    // While Filtered is on, rows are listed only when they meet this SQLite
    // condition (on the table's own columns), so that a filter accepting few
    // of many rows does not read every row. It must hold for every row the
    // filter can accept; the filter still decides. Read again whenever the
    // rows are listed (open, refresh, Filtered switched on or off).
    std::function<QString()> listCondition;
    void setFiltered(bool filtered);
    bool filtered() const { return m_filtered; }
    // Filtered on, the rows listed again by what the filter and its list
    // condition say now, and the first row current: what switching Filtered
    // off and on does, with the rows listed once instead of twice.
    void refilter();
    bool findFirst();
    bool findNext();
    bool findPrior();
    bool findLast();

    // Moves to the first row whose field equals the value (filter respected).
    bool locate(const QString& field, const QVariant& value);

    using Bookmark = qint64;
    Bookmark bookmark() const;  // -1 without a current row
    bool gotoBookmark(Bookmark bookmark);

    // Editing. post() returns false when a BeforePost or DuringPost hook
    // abandoned it (the row stays in edit or insert state); engine errors
    // throw. insert() first posts a pending edit: when that post is refused
    // it returns false and the table stays on the edited row.
    [[nodiscard]] bool insert();
    [[nodiscard]] bool append() { return insert(); }
    bool edit();
    bool post();
    void cancel();
    bool deleteRecord();  // false when a BeforeDelete hook abandoned it

    Hook beforePost;
    // Runs inside the post's transaction once the row is written (the key of
    // a new row is known): changes and checks that must stand or fall with
    // the post. abortOperation() here undoes the write and refuses the post.
    Hook duringPost;
    Hook afterPost;
    Hook afterInsert;
    Hook beforeEdit;
    Hook beforeDelete;
    Hook afterDelete;

    QStringList fieldNames() const override;
    bool hasField(const QString& name) const override;
    FieldType fieldType(const QString& name) const override;
    int fieldWidth(const QString& name) const;
    bool isLookupField(const QString& name) const;
    QVariant fieldValue(const QString& name) const override;
    void setFieldValue(const QString& name, const QVariant& value) override;

    // True while the post of a new row tells its detail tables of it, for
    // the field that holds the key the engine just gave it: no row of
    // another table can name that key yet, so they need not look.
    bool keyIsNew(const QString& field) const;

private:
    struct Column {
        QString name;
        QString sqlName;  // quoted for SQLite; empty for a lookup
        FieldType type = FieldType::Memo;
        int width = 0;
        const LookupDef* lookup = nullptr;
    };
    using Row = std::vector<QVariant>;
    // Which fields a row read while walking holds; null: all of them.
    using Holds = std::shared_ptr<const std::vector<bool>>;

    void requireActive() const;
    void requireWritable(const char* operation) const;
    int columnIndex(const QString& name) const;  // throws for unknown names
    void buildColumns();
    void prepareStatements();
    void prepareBlockRead();
    void fieldAsked(int column);
    bool leaveEditState();
    void loadIds();
    // The rowids are listed in pages: true when row i is listed, listing
    // further pages as needed.
    bool hasRow(int i);
    void listAll();
    void listPage();
    void forgetListing();
    void listed(qint64 id, int at = -1);  // keeps m_ids and m_listed in step
    void unlisted(int at);
    QString pageIndex() const;         // the SQLite index that gives the order, quoted; empty for none
    bool orderFollowsAnIndex() const;  // the row order is that of a catalogue index
    bool readRow(qint64 rowid, Row& row);
    std::optional<Row> fetchAt(int pos, int direction, Holds* holds);  // drops rows deleted by others
    void readAhead(int pos, int direction);
    bool accepts();  // the filter on the row in m_current
    bool scanTo(int from, int step, bool useFilter);
    void settleAfterChange(int preferredPos);
    int positionOf(qint64 rowid);  // lists further pages when needed; -1 when not listed
    int insertPosition(const Row& row, qint64 rowid, int skip);
    // Compares key values, in the order of m_keyColumns, then rowids.
    int compareKeys(const Row& aKey, qint64 aId, const Row& bKey, qint64 bId) const;
    bool inRange(const Row& row) const;
    QVariant lookupValue(const Column& c, const Row& row) const;
    void masterMoved();
    QString rangeClause() const;
    void finishEdit();
    void releaseExclusive();

    Database* m_db = nullptr;
    QString m_tableName;
    const TableDef* m_def = nullptr;
    bool m_readOnly = false;
    bool m_exclusive = false;
    bool m_holdsExclusive = false;  // this table holds the catalogue's exclusive use
    QStringList m_indexFields;
    std::vector<int> m_keyColumns;
    QString m_sqlTable;     // the table's name quoted for SQLite
    QString m_orderClause;  // " ORDER BY" the key fields, then rowid
    QString m_keyReadSql;   // reads the key fields of one row

    QPointer<DataSource> m_master;
    QString m_masterField;
    QString m_detailField;
    QString m_rangeWhere;  // " WHERE <detail field> = ?"
    bool m_masterAttached = true;
    QVariant m_rangeValue;
    bool m_rangeActive = false;
    QMetaObject::Connection m_masterConnections[3];

    std::vector<Column> m_columns;
    QHash<QString, int> m_columnIndex;       // upper-cased name -> column
    QHash<QString, int> m_columnIndexExact;  // name as the catalogue spells it -> column
    std::unique_ptr<Statement> m_fetch;
    QStringList m_select;                     // per column: what the SELECT reads for it
    std::vector<bool> m_asked;                // fields read through fieldValue since the table opened
    std::unique_ptr<Statement> m_fetchBlock;  // reads the asked fields of many rows
    std::vector<int> m_blockColumns;          // the fields it reads
    Holds m_blockHolds;
    // Rows read ahead in one statement while the cursor walks the table.
    std::unordered_map<qint64, Row> m_readAhead;

    // The rowids in order, as far as listed; when not all are listed, the
    // next page follows the last listed row's order key.
    std::vector<qint64> m_ids;
    class ListedIds;
    std::unique_ptr<ListedIds> m_listed;  // the rowids m_ids holds
    bool m_allListed = true;
    QString m_pageSql;        // lists rowids and order keys, "%1" for where the page starts
    QString m_listCondition;  // the list condition the rows were listed by
    Row m_resumeKey;          // the last listed row's order key,
    qint64 m_resumeId = -1;   // and its rowid
    int m_pageRows = 0;       // rows the next page lists
    int m_firstPageRows;
    // Order keys of listed rows as read while placing posted rows: the
    // places a search compares with first are the same each time. Goes with
    // the listing it was read for.
    QHash<qint64, Row> m_placeKeys;
    int m_lastPlaced = -1;   // where the last posted row was placed
    qint64 m_newRowId = -1;  // the new row a post is telling of, -1 otherwise
    int m_pos = -1;
    Row m_current;
    Holds m_currentHolds;
    Row m_buffer;  // the edited row
    Row m_original;
    bool m_filtered = false;
};

}  // namespace kv::data
