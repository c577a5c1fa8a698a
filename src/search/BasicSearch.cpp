/*
 * Holds the basic search's mode table, its "Item To Search" and "Sort By" lists, the tab-separated
 * saved form, and the state of BasicSearchChoice. The choice keeps an attribute position with the
 * binding that SearchAttributeMap gives for its label, a value ID, a sort position and the loaded
 * search ID. Choosing an attribute rebinds and turns off the action and Save buttons.
 * updateButtons then works out the buttons again from the value and the loaded ID, so load runs it
 * last.
 */
#include "search/BasicSearch.h"

#include <iterator>

namespace kv::search {

namespace {

using M = BasicSearchMode;

// basicSearchMode returns the first entry with a matching mode, and entry 0 (Search) when none
// matches.
constexpr BasicSearchModeDef kModes[] = {
    {.mode = M::Search,
     .caption = "Basic Search",
     .action = "Search",
     .helpContext = 4110,
     .showsSort = false,
     .reportsCancel = false},
    {.mode = M::Copy,
     .caption = "Basic Copy",
     .action = "Copy",
     .helpContext = 9110,
     .showsSort = false,
     .reportsCancel = true},
    {.mode = M::Move,
     .caption = "Basic Move",
     .action = "Move",
     .helpContext = 9210,
     .showsSort = false,
     .reportsCancel = true},
    {.mode = M::AddAlbum,
     .caption = "Basic Add Album",
     .action = "Add",
     .helpContext = 9310,
     .showsSort = false,
     .reportsCancel = true},
    {.mode = M::Delete,
     .caption = "Basic Delete",
     .action = "Delete",
     .helpContext = 9510,
     .showsSort = false,
     .reportsCancel = true},
    {.mode = M::ScreenSaver,
     .caption = "Basic Screen Saver Slide Show",
     .action = "Create",
     .helpContext = 9720,
     .showsSort = false,
     .reportsCancel = false},
    {.mode = M::SlideShow,
     .caption = "Basic Slide Show",
     .action = "Create",
     .helpContext = 9850,
     .showsSort = true,
     .reportsCancel = false},
    {.mode = M::Export,
     .caption = "Export Kestrelview Basic",
     .action = "Export",
     .helpContext = 9915,
     .showsSort = false,
     .reportsCancel = false},
};

struct SortDef {
    const char* label;
    const char* order;
};

// A saved search and searchSortOrder use positions in this order, so kDefaultSortIndex 2 is
// "Description Ascending".
constexpr SortDef kSorts[] = {
    {.label = "Date Taken Ascending", .order = "PI.DateTaken ASC"},
    {.label = "Date Taken Descending", .order = "PI.DateTaken DESC"},
    {.label = "Description Ascending", .order = "PI.PictureDescription ASC"},
    {.label = "Description Descending", .order = "PI.PictureDescription DESC"},
};

// A whole number, or the message that it is not one.
std::variant<qint64, QString> wholeNumber(const QString& field)
{
    // An empty field, such as one padded in by decodeSearchData, fails here as well and is
    // reported as "'' is not a valid integer value".
    bool ok = false;
    const qint64 n = field.toLongLong(&ok);
    if (!ok)
        return QStringLiteral("'%1' is not a valid integer value").arg(field);
    return n;
}

}  // namespace

const BasicSearchModeDef& basicSearchMode(BasicSearchMode mode)
{
    for (const BasicSearchModeDef& def : kModes)
        if (def.mode == mode)
            return def;
    return kModes[0];
}

const QStringList& searchAttributeLabels()
{
    // The labels are sorted once, and a saved search stores a position in the sorted list, so
    // "Album" is position 0.
    static const QStringList labels = [] {
        QStringList l;
        for (const char* label : {"Place", "Category", "Photographer", "Rating", "Media Type", "Person", "Album",
                                  "Sub-Category", "Storage Location"})
            l << QString::fromLatin1(label);
        l.sort();
        return l;
    }();
    return labels;
}

const QStringList& searchSortLabels()
{
    static const QStringList labels = [] {
        QStringList l;
        for (const SortDef& s : kSorts)
            l << QString::fromLatin1(s.label);
        return l;
    }();
    return labels;
}

QString searchSortOrder(int index)
{
    // decodeSearchData gives -1 for a sort with no label, so such a search is ordered by
    // "PI.PictureDescription".
    if (index < 0 || index >= static_cast<int>(std::size(kSorts)))
        return QStringLiteral("PI.PictureDescription");
    return QString::fromLatin1(kSorts[index].order);
}

QString encodeSearchData(const BasicSearchData& data)
{
    // For example, attribute 2, ID 15 and sort 3 give "2\t15\t3".
    return QStringLiteral("%1\t%2\t%3").arg(data.attribute).arg(data.value).arg(data.sort);
}

std::variant<BasicSearchData, QString> decodeSearchData(const QString& text)
{
    QStringList fields = text.split(QLatin1Char('\t'));
    // A single trailing tab, as in "1\t5\t2\t", splits into a fourth empty field, which is dropped
    // here.
    if (fields.size() == 4 && fields.last().isEmpty())
        fields.removeLast();
    if (fields.size() > 3)
        return QStringLiteral("This Search holds more than an item, a value and a sort order: \"%1\"")
            .arg(QString(text).replace(QLatin1Char('\t'), QLatin1Char(' ')));
    // Missing fields are padded so that wholeNumber reports them.
    while (fields.size() < 3)
        fields << QString();
    qint64 numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto n = wholeNumber(fields[i]);
        if (const QString* error = std::get_if<QString>(&n))
            return *error;
        numbers[i] = std::get<qint64>(n);
    }
    // Only the attribute is range-checked. The ID may be any whole number, and a sort without a
    // label becomes -1.
    if (numbers[0] < 0 || numbers[0] >= searchAttributeLabels().size())
        return QStringLiteral("'%1' is not a valid Item To Search").arg(numbers[0]);
    // A sort position outside the int range would wrap: it has no label either way.
    const qint64 sort = numbers[2];
    return BasicSearchData{static_cast<int>(numbers[0]), numbers[1],
                           sort >= 0 && sort < searchSortLabels().size() ? static_cast<int>(sort) : -1};
}

BasicSearchChoice::BasicSearchChoice(data::TProgramDataForm& dm, bool canSaveSearch, bool canEditSearch)
    : m_dm(dm)
    , m_canSave(canSaveSearch)
    , m_canEdit(canEditSearch)
{
    // Binds attribute 0 at the start.
    rebind();
}

void BasicSearchChoice::chooseAttribute(int index)
{
    if (index < 0 || index >= searchAttributeLabels().size())
        return;
    m_attribute = index;
    rebind();
}

void BasicSearchChoice::rebind()
{
    // When SearchAttributeMap finds nothing, the previous binding stays. The replace button is
    // left as it was.
    if (const auto found = SearchAttributeMap(m_dm, attributeLabel()))
        m_binding = *found;
    m_buttons.action = false;
    m_buttons.save = false;
}

std::optional<QString> BasicSearchChoice::load(qint64 searchId, const QString& searchData)
{
    if (!searchData.isEmpty()) {
        const auto decoded = decodeSearchData(searchData);
        if (const QString* error = std::get_if<QString>(&decoded))
            return QStringLiteral("Error: This Search cannot be loaded: ") + *error;
        const BasicSearchData& d = std::get<BasicSearchData>(decoded);
        // The position is already range-checked, so chooseAttribute takes it, rebinds and turns
        // the action and Save buttons off. updateButtons below then turns them on again if there
        // is a value.
        chooseAttribute(d.attribute);
        m_value = d.value;
        m_sort = d.sort;
    }
    m_loadedId = searchId;
    updateButtons();
    return std::nullopt;
}

void BasicSearchChoice::updateButtons()
{
    // Replace follows edit rights only once a search is loaded.
    if (m_loadedId != -1)
        m_buttons.replace = m_canEdit;
    if (m_value) {
        m_buttons.action = true;
        m_buttons.save = m_canSave;
    } else {
        // Without a value, all three buttons go off, replace included.
        m_buttons = {};
    }
}

}  // namespace kv::search
