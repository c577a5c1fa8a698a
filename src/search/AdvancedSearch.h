#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace kv::search {

// What the main window does with the pictures an advanced search finds.
enum class AdvancedSearchMode { Search, Reports, Copy, Move, AddAlbum, Delete, ScreenSaver, SlideShow, Export };

struct AdvancedSearchModeDef {
    AdvancedSearchMode mode;
    const char* caption;  // window caption
    const char* action;   // caption of the action button
    int helpContext;
    bool showsSort;      // "Sort By:" with the sort and direction lists
    bool showsAlbum;     // "Select Album To Use For Report:" with the album box
    bool reportsCancel;  // a cancelled follow-up window says "Operation Canceled"
};

const AdvancedSearchModeDef& advancedSearchMode(AdvancedSearchMode mode);

// The kind of a field decides its conditions, its value box and how its
// condition is written.
enum class FieldType { None, Lookup, Date, Text, Memo };

struct SearchFieldDef {
    const char* label;
    FieldType type;
    const char* column;  // alias and column; empty for the blank entry
};

// The field list shared by the rows and the sort lists, in the order shown:
// the blank entry first, then the fields alphabetically. A saved search
// stores positions in this list. Lookup fields are named as the attributes
// of SearchAttributeMap.
const std::vector<SearchFieldDef>& searchFields();
QStringList searchFieldLabels();
FieldType searchFieldType(int field);

// The conditions a field of the type offers, blank first.
const QStringList& conditionLabels(FieldType type);
// " ", "And", "And Not", "Or", "Or Not".
const QStringList& joinerLabels();
// " ", "Ascending", "Descending".
const QStringList& directionLabels();

constexpr int kConditionRows = 8;
constexpr int kSortKeys = 3;

// One condition row. Positions index the lists above (the condition in the
// list of the field's type); 0 is the blank entry everywhere.
struct ConditionRow {
    int joiner = 0;  // always 0 in row 1
    int field = 0;
    int condition = 0;
    QString groupOpen;
    QString groupClose;
    QString value;
    bool operator==(const ConditionRow&) const = default;
};

// The condition of a row as the engine reads it: the template of the
// field's type and condition filled with the column and the value (a double
// quote in a typed text doubled), or, for an empty value, "(column Is Null)"
// ("Is Not Null" for the negated conditions). Empty when the row has no
// field or condition.
QString ConditionText(const ConditionRow& row);

// Whether a value text has the form of its field type: Lookup values are
// decimal IDs, Date values "mm/dd/yyyy" dates in double quotes; several of
// them joined by "," only for a list condition. Text, Memo and empty values
// always pass. The reason otherwise.
std::optional<QString> CheckConditionValue(FieldType type, bool listCondition, const QString& value);

// The saved form of an advanced search: eight lines, each ended by CR LF,
// of six tab-separated fields (joiner, field and condition positions, the
// group-open and group-close texts, the value).
using ConditionRows = std::array<ConditionRow, kConditionRows>;
QString encodeAdvancedSearchData(const ConditionRows& rows);
// Reads all eight rows or none: fewer or more lines, a line without six
// fields, a position that is not a whole number or is outside its list, or
// a value not of its field's form give the message to show instead. Lines
// ended by LF alone are read as well.
std::variant<ConditionRows, QString> decodeAdvancedSearchData(const QString& text);

// The boxes of a row that validation can find wrong.
enum class RowBox { GroupOpen, Field, Condition, Value, GroupClose };

struct AdvancedSearchValidation {
    QStringList messages;                      // in the order of the checks
    std::set<std::pair<int, RowBox>> failing;  // (row 0-7, box)
    bool ok() const { return messages.isEmpty(); }
    QString text() const { return messages.join(QLatin1Char('\r')); }
};

struct AdvancedSearchButtons {
    bool save = false;
    bool replace = false;
    bool operator==(const AdvancedSearchButtons&) const = default;
};

// The rows, sort keys and saved-search state of the advanced search window
// without its widgets. Rows are numbered 0 to 7 here (row 1 to 8 on
// screen). Row 0 is always active; a later row is active while its joiner
// is not blank, and its joiner can be chosen only while the row before is
// active. An inactive row is blank.
class AdvancedSearchChoice {
public:
    AdvancedSearchChoice(bool canSaveSearch, bool canEditSearch);

    const ConditionRow& row(int k) const { return m_rows.at(k); }
    const ConditionRows& rows() const { return m_rows; }
    bool rowActive(int k) const;
    bool joinerEnabled(int k) const;
    FieldType fieldType(int k) const { return searchFieldType(m_rows.at(k).field); }
    // Set while the row's condition is "In List" or "Not In List".
    bool inList(int k) const { return m_inList.at(k); }

    // A changed joiner applies the row rules to every row, then blanks the
    // row's condition and value.
    void setJoiner(int k, int joiner);
    // A changed field blanks the condition and the value.
    void setField(int k, int field);
    // Leaving a list condition clears the value; a list condition keeps it.
    void setCondition(int k, int condition);
    void setGroupOpen(int k, const QString& text);
    void setGroupClose(int k, const QString& text);
    // A typed value is one line: tabs and line breaks become blanks.
    void setValue(int k, const QString& text);

    // Sort keys 0 to 2: a field position and a direction position. Key 1
    // can be chosen only while key 0 is not blank, key 2 while key 1 is not;
    // otherwise they are blank.
    int sortField(int i) const { return m_sortFields.at(i); }
    int sortDirection(int i) const { return m_sortDirections.at(i); }
    bool sortEnabled(int i) const;
    void setSortField(int i, int field);
    void setSortDirection(int i, int direction);

    // The lines for FindPicturesByConditions: "(", row 1, every active row
    // after it with its joiner, ")".
    QStringList ConditionLines() const;
    // The sort keys as an order text; "PI.PictureDescription" without any.
    QString OrderText() const;

    // Runs every check and collects the messages of those that fail:
    // group characters, the number of parentheses, fields, conditions, the
    // album messages given by the window (Reports mode), then each value
    // that does not have its field's form.
    AdvancedSearchValidation Validate(const QStringList& albumMessages = {}) const;

    qint64 loadedSearchId() const { return m_loadedId; }
    // A saved search chosen in Load Search. Blank data changes only the ID;
    // unreadable data changes nothing and gives the message to show.
    std::optional<QString> load(qint64 searchId, const QString& searchData);
    const AdvancedSearchButtons& buttons() const { return m_buttons; }

private:
    void applyRowRules();
    void applySortRules();

    bool m_canSave;
    bool m_canEdit;
    ConditionRows m_rows;
    std::array<bool, kConditionRows> m_inList{};
    std::array<int, kSortKeys> m_sortFields{};
    std::array<int, kSortKeys> m_sortDirections{};
    qint64 m_loadedId = -1;
    AdvancedSearchButtons m_buttons;
};

}  // namespace kv::search
