#pragma once

#include "search/SearchAttributeMap.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::search {

// What the main window does with the pictures a basic search finds. The
// basic search window and the basic report window share the choice below.
enum class BasicSearchMode { Search, Copy, Move, AddAlbum, Delete, ScreenSaver, SlideShow, Export };

struct BasicSearchModeDef {
    BasicSearchMode mode;
    const char* caption;  // window caption
    const char* action;   // caption of the action button
    int helpContext;
    bool showsSort;      // "Sort By:" is shown
    bool reportsCancel;  // a cancelled follow-up window says "Operation Canceled"
};

const BasicSearchModeDef& basicSearchMode(BasicSearchMode mode);

// The "Item To Search:" labels in the order shown; a saved search stores
// the position in this list.
const QStringList& searchAttributeLabels();

// The "Sort By:" labels, and the order text of a position ("PI.PictureDescription"
// for a position without a label).
const QStringList& searchSortLabels();
QString searchSortOrder(int index);
constexpr int kDefaultSortIndex = 2;  // "Description Ascending"

// The saved form of a basic search: attribute position, the chosen row's ID
// and the sort position, as "a<TAB>id<TAB>s".
struct BasicSearchData {
    int attribute = 0;
    qint64 value = -1;
    int sort = kDefaultSortIndex;
    bool operator==(const BasicSearchData&) const = default;
};

QString encodeSearchData(const BasicSearchData& data);

// Reads all three fields or none: a field that is not a whole number, a
// missing field, an attribute position outside the list or more fields
// give the message to show instead. One trailing tab is accepted. A sort
// position without a label reads as -1 (no label: ordered by description).
std::variant<BasicSearchData, QString> decodeSearchData(const QString& text);

// The buttons that depend on the choice.
struct BasicSearchButtons {
    bool action = false;
    bool save = false;
    bool replace = false;
    bool operator==(const BasicSearchButtons&) const = default;
};

// The choice of the basic search window without its widgets: the chosen
// attribute with its binding, the value box's key (kept when the attribute
// changes or the row it names is gone), the sort position, the loaded
// saved search and the button rules.
class BasicSearchChoice {
public:
    BasicSearchChoice(data::TProgramDataForm& dm, bool canSaveSearch, bool canEditSearch);

    int attribute() const { return m_attribute; }
    QString attributeLabel() const { return searchAttributeLabels().value(m_attribute); }
    // The value box's list and key for the current attribute.
    const SearchAttribute& binding() const { return m_binding; }

    // Choosing another attribute rebinds the value box: the action button
    // and "Save" are disabled until the box is used again; the key stays.
    void chooseAttribute(int index);
    void rebind();

    std::optional<qint64> value() const { return m_value; }
    void setValue(std::optional<qint64> value) { m_value = value; }
    int sort() const { return m_sort; }
    void setSort(int index) { m_sort = index; }

    qint64 loadedSearchId() const { return m_loadedId; }
    // A saved search was chosen in Load Search: its ID and SearchData (Null
    // or blank: only the ID changes). On an unreadable SearchData nothing
    // changes and the message to show is returned.
    std::optional<QString> load(qint64 searchId, const QString& searchData);

    // The value box was left or its list closed (also after a pick).
    void updateButtons();
    const BasicSearchButtons& buttons() const { return m_buttons; }

    // What the opener reads after OK.
    QString fieldText() const { return m_binding.prefix + m_binding.pictureField; }
    QString valueText() const { return m_value ? QString::number(*m_value) : QString(); }
    QString orderText() const { return searchSortOrder(m_sort); }
    BasicSearchData data() const { return {m_attribute, m_value.value_or(-1), m_sort}; }

private:
    data::TProgramDataForm& m_dm;
    bool m_canSave;
    bool m_canEdit;
    int m_attribute = 0;
    SearchAttribute m_binding;
    std::optional<qint64> m_value;
    int m_sort = kDefaultSortIndex;
    qint64 m_loadedId = -1;
    BasicSearchButtons m_buttons;
};

}  // namespace kv::search
