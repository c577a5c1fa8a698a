/*
 * Holds the advanced search's tables, namely the modes, the fields with their database columns and
 * the conditions with their text templates, and the logic built on them. ConditionText turns one
 * row into condition text, CheckConditionValue checks the values of Lookup and Date rows, and the
 * encode and decode pair stores rows as tab-separated lines. AdvancedSearchChoice keeps the rows,
 * an In List flag per row and the sort keys; its setters keep the rule that a row counts only if
 * it is the first or has a joiner, and that a sort key is usable only after a chosen one, clearing
 * whatever falls outside. ConditionLines and OrderText build the condition and the sort order from
 * that state, and Validate reports the failing boxes with their messages.
 */
#include "search/AdvancedSearch.h"

#include "common/DateText.h"
#include "common/TextHelpers.h"

#include <QRegularExpression>

#include <iterator>

namespace kv::search {

namespace {

using M = AdvancedSearchMode;
using T = FieldType;

// Looked up by mode in advancedSearchMode; a mode missing from the table gets the first entry.
constexpr AdvancedSearchModeDef kModes[] = {
    {.mode = M::Search,
     .caption = "Advanced Search",
     .action = "Search",
     .helpContext = 4210,
     .showsSort = false,
     .showsAlbum = false,
     .reportsCancel = false},
    {.mode = M::Reports,
     .caption = "Advanced Reports",
     .action = "Create",
     .helpContext = 5210,
     .showsSort = true,
     .showsAlbum = true,
     .reportsCancel = false},
    {.mode = M::Copy,
     .caption = "Advanced Copy",
     .action = "Copy",
     .helpContext = 9115,
     .showsSort = false,
     .showsAlbum = false,
     .reportsCancel = true},
    {.mode = M::Move,
     .caption = "Advanced Move",
     .action = "Move",
     .helpContext = 9215,
     .showsSort = false,
     .showsAlbum = false,
     .reportsCancel = true},
    {.mode = M::AddAlbum,
     .caption = "Advanced Add Album",
     .action = "Add",
     .helpContext = 9410,
     .showsSort = false,
     .showsAlbum = false,
     .reportsCancel = true},
    {.mode = M::Delete,
     .caption = "Advanced Delete",
     .action = "Delete",
     .helpContext = 9610,
     .showsSort = false,
     .showsAlbum = false,
     .reportsCancel = true},
    {.mode = M::ScreenSaver,
     .caption = "Advanced Screen Saver Slide Show",
     .action = "Create",
     .helpContext = 9740,
     .showsSort = false,
     .showsAlbum = false,
     .reportsCancel = false},
    {.mode = M::SlideShow,
     .caption = "Advanced Slide Show",
     .action = "Create",
     .helpContext = 9860,
     .showsSort = true,
     .showsAlbum = false,
     .reportsCancel = false},
    {.mode = M::Export,
     .caption = "Export Kestrelview Advanced",
     .action = "Export",
     .helpContext = 9925,
     .showsSort = false,
     .showsAlbum = false,
     .reportsCancel = false},
};

// A row's field number is an index into this table, both in memory and in saved search data, so
// reordering entries would change what stored searches mean. Entry 0 is the blank choice: type
// None and no column.
const std::vector<SearchFieldDef> kFields = {
    {.label = " ", .type = T::None, .column = ""},
    {.label = "Album", .type = T::Lookup, .column = "AL.AlbumID"},
    {.label = "Book", .type = T::Text, .column = "SL.Book"},
    {.label = "Category", .type = T::Lookup, .column = "PI.CatagoryID"},
    {.label = "Date Taken", .type = T::Date, .column = "PI.DateTaken"},
    {.label = "Detail Template", .type = T::Text, .column = "A.AlbumDetailTemplate"},
    {.label = "Directory", .type = T::Text, .column = "SL.Directory"},
    {.label = "Disc Label", .type = T::Text, .column = "SL.DiscLabel"},
    {.label = "File Name", .type = T::Text, .column = "PI.FileName"},
    {.label = "Index Template", .type = T::Text, .column = "A.AlbumIndexTemplate"},
    {.label = "Media Type", .type = T::Lookup, .column = "PI.MediaTypeID"},
    {.label = "Page", .type = T::Text, .column = "PI.PageName"},
    {.label = "Person", .type = T::Lookup, .column = "PP.PersonID"},
    {.label = "Person Birthday", .type = T::Date, .column = "P.Birthdate"},
    {.label = "Person Comments", .type = T::Memo, .column = "P.PersonCommentsChar"},
    {.label = "Person Deceased Date", .type = T::Date, .column = "P.DeathDate"},
    {.label = "Photographer", .type = T::Lookup, .column = "PI.PhotograherID"},
    {.label = "Photographer Birthday", .type = T::Date, .column = "PH.Birthdate"},
    {.label = "Photographer Comments", .type = T::Memo, .column = "PH.PersonCommentsChar"},
    {.label = "Photographer Deceased Date", .type = T::Date, .column = "PH.DeathDate"},
    {.label = "Picture Comments", .type = T::Memo, .column = "PI.PictureCommentsChar"},
    {.label = "Picture Description", .type = T::Text, .column = "PI.PictureDescription"},
    {.label = "Picture Location", .type = T::Text, .column = "PI.PictureLocation"},
    {.label = "Picture Person Comments", .type = T::Memo, .column = "PP.PicturePeopleCommentsChar"},
    {.label = "Place", .type = T::Lookup, .column = "PI.PlaceID"},
    {.label = "Rating", .type = T::Lookup, .column = "PI.RatingID"},
    {.label = "Shelve", .type = T::Text, .column = "SL.Shelve"},
    {.label = "Slide", .type = T::Text, .column = "PI.Slide"},
    {.label = "Storage Location", .type = T::Lookup, .column = "PI.StorageLocationID"},
    {.label = "Storage Location Comments", .type = T::Memo, .column = "SL.StorageLocationCommentsCh"},
    {.label = "Sub-Category", .type = T::Lookup, .column = "PI.SubCatagoryID"},
    {.label = "Time Index", .type = T::Text, .column = "PI.TimeIndex"},
    {.label = "Time Length", .type = T::Text, .column = "PI.TimeLength"},
    {.label = "Tray", .type = T::Text, .column = "SL.Tray"},
    {.label = "Where Stored", .type = T::Text, .column = "SL.LocaitonWhereStored"},
};

// The template of each condition for typed values (Text, Memo) and for
// chosen ones (Lookup, Date); a condition a type does not offer has none.
struct ConditionDef {
    // Matched against the labels of conditionLabels; an empty template means that kind of field
    // does not offer the condition.
    const char* label;
    const char* textTemplate;
    const char* chosenTemplate;
};

// In the Contains templates the value sits between extra percent signs: replacing %Value% inside
// %%Value%% with abc gives "%abc%", so Like matches abc anywhere in the column.
constexpr ConditionDef kConditions[] = {
    {.label = "Equals", .textTemplate = "Upper(%Field%) = Upper(\"%Value%\")", .chosenTemplate = "%Field% = %Value%"},
    {.label = "Greater Than",
     .textTemplate = "Upper(%Field%) > Upper(\"%Value%\")",
     .chosenTemplate = "%Field% > %Value%"},
    {.label = "Greater Than Equals",
     .textTemplate = "Upper(%Field%) >= Upper(\"%Value%\")",
     .chosenTemplate = "%Field% >= %Value%"},
    {.label = "Less Than",
     .textTemplate = "Upper(%Field%) < Upper(\"%Value%\")",
     .chosenTemplate = "%Field% < %Value%"},
    {.label = "Less Than Equals",
     .textTemplate = "Upper(%Field%) <= Upper(\"%Value%\")",
     .chosenTemplate = "%Field% <= %Value%"},
    {.label = "Contains", .textTemplate = "Upper(%Field%) Like Upper(\"%%Value%%\")", .chosenTemplate = ""},
    {.label = "In List", .textTemplate = "", .chosenTemplate = "%Field% In (%Value%)"},
    {.label = "Not Equals",
     .textTemplate = "Upper(%Field%) <> Upper(\"%Value%\")",
     .chosenTemplate = "%Field% <> %Value%"},
    {.label = "Not Greater Than",
     .textTemplate = "(Not (Upper(%Field%) > Upper(\"%Value%\")))",
     .chosenTemplate = "(Not (%Field% > %Value%))"},
    {.label = "Not Greater Than Equals",
     .textTemplate = "(Not (Upper(%Field%) >= Upper(\"%Value%\")))",
     .chosenTemplate = "(Not (%Field% >= %Value%))"},
    {.label = "Not Less Than",
     .textTemplate = "(Not (Upper(%Field%) < Upper(\"%Value%\")))",
     .chosenTemplate = "(Not (%Field% < %Value%))"},
    {.label = "Not Less Than Equals",
     .textTemplate = "(Not (Upper(%Field%) <= Upper(\"%Value%\")))",
     .chosenTemplate = "(Not (%Field% <= %Value%))"},
    {.label = "Not Contains", .textTemplate = "(Not (Upper(%Field%) Like Upper(\"%%Value%%\")))", .chosenTemplate = ""},
    {.label = "Not In List", .textTemplate = "", .chosenTemplate = "(Not (%Field% In (%Value%)))"},
};

// Null for the blank label " " and for any label not in the table.
const ConditionDef* conditionDef(const QString& label)
{
    for (const ConditionDef& c : kConditions)
        if (label == QLatin1String(c.label))
            return &c;
    return nullptr;
}

QStringList labels(std::initializer_list<const char*> items)
{
    QStringList l;
    for (const char* item : items)
        l << QString::fromLatin1(item);
    return l;
}

bool isListCondition(const QString& label)
{
    // These two are the only conditions whose value may list several comma-separated items.
    return label == QLatin1String("In List") || label == QLatin1String("Not In List");
}

// Every negated condition tests "Is Not Null" on an empty value, "Not
// Equals" included.
bool isNegated(const QString& label) { return label.startsWith(QLatin1String("Not ")); }

QString conditionLabel(const ConditionRow& row)
{
    // The condition number indexes the list for the row's field type; an out-of-range number
    // yields no label, and conditionDef then finds no condition.
    return conditionLabels(searchFieldType(row.field)).value(row.condition);
}

// qsizetype lets both QStringList sizes and std::vector sizes converted to it be passed without
// warnings.
bool inRange(int index, qsizetype size) { return index >= 0 && index < size; }

// A group box may hold blanks and its one parenthesis only.
bool onlyGroupCharacters(const QString& text, QChar parenthesis)
{
    // For example "( (" passes for '(' while "(x" fails.
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != parenthesis)
            return false;
    return true;
}

QString oneLine(QString text)
{
    // A CR LF pair is matched first as one break, so it becomes a single blank rather than two.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\t\\r\\n]"));
    return text.replace(breaks, QStringLiteral(" "));
}

}  // namespace

const AdvancedSearchModeDef& advancedSearchMode(AdvancedSearchMode mode)
{
    for (const AdvancedSearchModeDef& def : kModes)
        if (def.mode == mode)
            return def;
    // Same fallback as the kModes table describes: the Search entry.
    return kModes[0];
}

const std::vector<SearchFieldDef>& searchFields() { return kFields; }

QStringList searchFieldLabels()
{
    QStringList l;
    for (const SearchFieldDef& f : kFields)
        l << QString::fromLatin1(f.label);
    return l;
}

FieldType searchFieldType(int field)
{
    // A field number outside the table counts as no field.
    return inRange(field, qsizetype(kFields.size())) ? kFields[size_t(field)].type : T::None;
}

// Every list starts with " " at index 0, meaning no condition chosen. Lookup offers no ordering
// comparisons and Memo offers only Contains and Not Contains. Each label must match one in
// kConditions, or ConditionText finds no template for it.
const QStringList& conditionLabels(FieldType type)
{
    static const QStringList none = labels({" "});
    static const QStringList lookup = labels({" ", "Equals", "In List", "Not Equals", "Not In List"});
    static const QStringList date = labels(
        {" ", "Equals", "Greater Than", "Greater Than Equals", "Less Than", "Less Than Equals", "In List", "Not Equals",
         "Not Greater Than", "Not Greater Than Equals", "Not Less Than", "Not Less Than Equals", "Not In List"});
    static const QStringList text = labels({" ", "Equals", "Greater Than", "Greater Than Equals", "Less Than",
                                            "Less Than Equals", "Contains", "Not Equals", "Not Greater Than",
                                            "Not Greater Than Equals", "Not Less Than", "Not Less Than Equals",
                                            "Not Contains"});
    static const QStringList memo = labels({" ", "Contains", "Not Contains"});
    switch (type) {
    case T::Lookup: return lookup;
    case T::Date: return date;
    case T::Text: return text;
    case T::Memo: return memo;
    case T::None: break;
    }
    return none;
}

const QStringList& joinerLabels()
{
    // Index 0, the blank joiner, is what marks a row after the first as unused (rowActive).
    static const QStringList l = labels({" ", "And", "And Not", "Or", "Or Not"});
    return l;
}

const QStringList& directionLabels()
{
    static const QStringList l = labels({" ", "Ascending", "Descending"});
    return l;
}

QString ConditionText(const ConditionRow& row)
{
    const FieldType type = searchFieldType(row.field);
    const QString label = conditionLabel(row);
    const ConditionDef* def = conditionDef(label);
    // A row with no field or no condition contributes empty text.
    if (type == T::None || !def)
        return {};
    const QString column = QString::fromLatin1(kFields[size_t(row.field)].column);
    // An empty value ignores the chosen comparison: "Not Greater Than" on Date Taken with no value
    // gives "(PI.DateTaken Is Not Null)", and "Equals" gives "(PI.DateTaken Is Null)".
    if (row.value.isEmpty())
        return QStringLiteral("(") + column
               + (isNegated(label) ? QStringLiteral(" Is Not Null)") : QStringLiteral(" Is Null)"));
    const bool typed = type == T::Text || type == T::Memo;
    // Text and Memo use the Upper templates so the comparison ignores case; Lookup IDs and quoted
    // dates go into the plain ones. For example File Name Equals a"b gives Upper(PI.FileName) =
    // Upper("a""b").
    QString text = QString::fromLatin1(typed ? def->textTemplate : def->chosenTemplate);
    // A typed text goes between double quotes: a quote inside is doubled, so
    // it is searched for and never ends the text early.
    const QString value = typed ? QString(row.value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) : row.value;
    // The column first: a value that happens to hold "%Field%" stays as typed.
    common::ReplaceAllText(text, QStringLiteral("%Field%"), column);
    common::ReplaceAllText(text, QStringLiteral("%Value%"), value);
    return text;
}

std::optional<QString> CheckConditionValue(FieldType type, bool listCondition, const QString& value)
{
    // Only Lookup and Date values are checked here; an empty value always passes.
    if (value.isEmpty() || (type != T::Lookup && type != T::Date))
        return std::nullopt;
    // The whole piece must be a date of digits in the form mm/dd/yyyy inside double quotes;
    // common::IsShortDateText then judges the date itself.
    static const QRegularExpression quotedDate(QStringLiteral("^\"(\\d{2}/\\d{2}/\\d{4})\"$"));
    const QStringList pieces = value.split(QLatin1Char(','));
    // Commas split the value, so "3,5" is rejected for Equals but checked piece by piece for In
    // List.
    if (pieces.size() > 1 && !listCondition)
        return QStringLiteral("\"%1\" holds several values where one is expected").arg(value);
    for (const QString& piece : pieces) {
        if (type == T::Lookup) {
            bool ok = false;
            // Digits only rules out signs and blanks: "3, 5" fails on " 5". toLongLong then
            // rejects a run of digits too long for a 64-bit number.
            const bool digits = !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
            piece.toLongLong(&ok);
            if (!digits || !ok)
                return QStringLiteral("\"%1\" is not a record ID (IDs are whole numbers separated by \",\")")
                    .arg(piece);
        } else {
            const QRegularExpressionMatch m = quotedDate.match(piece);
            if (!m.hasMatch() || !common::IsShortDateText(m.captured(1)))
                return QStringLiteral("%1 is not a date written \"mm/dd/yyyy\" in double quotes").arg(piece);
        }
    }
    return std::nullopt;
}

QString encodeAdvancedSearchData(const ConditionRows& rows)
{
    // Every row is written, unused ones included, as six tab-separated fields ending in CR LF. The
    // setters turn tabs and line breaks into blanks, so the text fields never split a line. The
    // three strings are filled in one arg call, so a "%" inside a value is not taken for a
    // placeholder.
    QString text;
    for (const ConditionRow& r : rows)
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\r\n")
                    .arg(r.joiner)
                    .arg(r.field)
                    .arg(r.condition)
                    .arg(r.groupOpen, r.groupClose, r.value);
    return text;
}

std::variant<ConditionRows, QString> decodeAdvancedSearchData(const QString& text)
{
    // Accepts both LF and CR LF endings; the empty piece after a final line break is dropped.
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Exactly kConditionRows lines are required, neither more nor fewer.
    if (lines.size() != kConditionRows)
        return QStringLiteral("it holds %1 rows instead of %2").arg(lines.size()).arg(kConditionRows);
    ConditionRows rows;
    for (int k = 0; k < kConditionRows; ++k) {
        const QString where = QStringLiteral("row %1: ").arg(k + 1);
        const QStringList fields = lines[k].split(QLatin1Char('\t'));
        if (fields.size() != 6)
            return where + QStringLiteral("it holds %1 fields instead of 6").arg(fields.size());
        int numbers[3] = {};
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            // The first three fields are the joiner, field and condition numbers; fields 3 to 5
            // are kept as text.
            numbers[i] = fields[i].toInt(&ok);
            if (!ok)
                return where + QStringLiteral("'%1' is not a valid integer value").arg(fields[i]);
        }
        ConditionRow& r = rows[size_t(k)];
        r = {.joiner = numbers[0],
             .field = numbers[1],
             .condition = numbers[2],
             .groupOpen = fields[3],
             .groupClose = fields[4],
             .value = fields[5]};
        // The first row's joiner may only be 0, because a range of size 1 admits index 0 alone;
        // later rows may hold any joiner index.
        if (!inRange(r.joiner, k == 0 ? 1 : joinerLabels().size()))
            return where + QStringLiteral("%1 is not a valid joiner").arg(r.joiner);
        if (!inRange(r.field, qsizetype(kFields.size())))
            return where + QStringLiteral("%1 is not a valid field").arg(r.field);
        const QStringList& conditions = conditionLabels(searchFieldType(r.field));
        if (!inRange(r.condition, conditions.size()))
            return where
                   + QStringLiteral("%1 is not a valid condition for the field \"%2\"")
                         .arg(r.condition)
                         .arg(QString::fromLatin1(kFields[size_t(r.field)].label));
        // The value is checked against the field's type and against whether the stored condition
        // is a list one. Each error names its row, as in "row 2: ...", and decoding stops at the
        // first one.
        if (const auto bad = CheckConditionValue(searchFieldType(r.field), isListCondition(conditions[r.condition]),
                                                 r.value))
            return where + *bad;
    }
    return rows;
}

AdvancedSearchChoice::AdvancedSearchChoice(bool canSaveSearch, bool canEditSearch)
    : m_canSave(canSaveSearch)
    , m_canEdit(canEditSearch)
{
    // The Save button follows the save permission from the start; load sets it again.
    m_buttons.save = m_canSave;
}

// The first row is always in use; any later row is in use only while its joiner is not blank.
bool AdvancedSearchChoice::rowActive(int k) const { return k == 0 || m_rows.at(k).joiner != 0; }

// A joiner can be set only when the row above is in use, so rows are filled from the top without
// gaps.
bool AdvancedSearchChoice::joinerEnabled(int k) const { return k > 0 && rowActive(k - 1); }

void AdvancedSearchChoice::applyRowRules()
{
    // The clearing cascades: a cleared row has joiner 0, so the next row's joinerEnabled fails and
    // it is cleared too. Blanking row 2's joiner clears rows 2 and below.
    for (int k = 1; k < kConditionRows; ++k)
        if (!joinerEnabled(k) || !rowActive(k)) {
            m_rows[size_t(k)] = {};
            m_inList[size_t(k)] = false;
        }
}

void AdvancedSearchChoice::setJoiner(int k, int joiner)
{
    if (!joinerEnabled(k) || !inRange(joiner, joinerLabels().size()))
        return;
    ConditionRow& r = m_rows[size_t(k)];
    r.joiner = joiner;
    // Runs before the reset below, so a blank joiner clears this row and all rows after it, while
    // a non-blank one keeps the field and only resets the condition and value.
    applyRowRules();
    r.condition = 0;
    r.value.clear();
    m_inList[size_t(k)] = false;
}

void AdvancedSearchChoice::setField(int k, int field)
{
    if (!rowActive(k) || !inRange(field, qsizetype(kFields.size())))
        return;
    ConditionRow& r = m_rows[size_t(k)];
    r.field = field;
    // Condition numbers index a per-type list, so a new field invalidates the old condition and
    // its value.
    r.condition = 0;
    r.value.clear();
    m_inList[size_t(k)] = false;
}

void AdvancedSearchChoice::setCondition(int k, int condition)
{
    // The condition must lie in the list for the row's current field type.
    if (!rowActive(k) || !inRange(condition, conditionLabels(fieldType(k)).size()))
        return;
    ConditionRow& r = m_rows[size_t(k)];
    r.condition = condition;
    const bool list = isListCondition(conditionLabel(r));
    // A value is cleared only when leaving a list condition, because a comma list does not fit a
    // single-value one; In List "3,5" changed to Equals loses "3,5", while going the other way
    // keeps the value.
    if (m_inList[size_t(k)] && !list)
        r.value.clear();
    m_inList[size_t(k)] = list;
}

void AdvancedSearchChoice::setGroupOpen(int k, const QString& text)
{
    if (rowActive(k))
        m_rows[size_t(k)].groupOpen = oneLine(text);
}

void AdvancedSearchChoice::setGroupClose(int k, const QString& text)
{
    if (rowActive(k))
        m_rows[size_t(k)].groupClose = oneLine(text);
}

void AdvancedSearchChoice::setValue(int k, const QString& text)
{
    // With no field chosen the value is ignored, since it could not take part in any condition.
    if (rowActive(k) && fieldType(k) != T::None)
        m_rows[size_t(k)].value = oneLine(text);
}

// Key 0 is always usable; key i only once key i-1 has a field.
bool AdvancedSearchChoice::sortEnabled(int i) const { return i == 0 || m_sortFields.at(i - 1) != 0; }

void AdvancedSearchChoice::applySortRules()
{
    // Cascades like the row rules: setting key 1 back to no field clears the field and direction
    // of key 2 and every key after it.
    for (int i = 1; i < kSortKeys; ++i)
        if (!sortEnabled(i)) {
            m_sortFields[size_t(i)] = 0;
            m_sortDirections[size_t(i)] = 0;
        }
}

void AdvancedSearchChoice::setSortField(int i, int field)
{
    // Field 0 is allowed here and is how a key and all keys after it are cleared.
    if (!sortEnabled(i) || !inRange(field, qsizetype(kFields.size())))
        return;
    m_sortFields[size_t(i)] = field;
    applySortRules();
}

void AdvancedSearchChoice::setSortDirection(int i, int direction)
{
    if (sortEnabled(i) && inRange(direction, directionLabels().size()))
        m_sortDirections[size_t(i)] = direction;
}

QStringList AdvancedSearchChoice::ConditionLines() const
{
    // The whole condition is wrapped in one pair of parentheses. Later rows are prefixed by their
    // joiner label, giving lines such as "(", "Upper(PI.FileName) = Upper(\"x\")", "Or Not
    // (PI.RatingID = 3)", ")". Group boxes are joined to the condition text with no blank.
    QStringList lines{QStringLiteral("(")};
    for (int k = 0; k < kConditionRows; ++k) {
        if (!rowActive(k))
            continue;
        const ConditionRow& r = m_rows[size_t(k)];
        const QString condition = r.groupOpen + ConditionText(r) + r.groupClose;
        lines << (k == 0 ? condition : joinerLabels()[r.joiner] + QLatin1Char(' ') + condition);
    }
    lines << QStringLiteral(")");
    return lines;
}

QString AdvancedSearchChoice::OrderText() const
{
    auto key = [this](int i) {
        // A blank direction and "Ascending" both leave the column without a suffix.
        const bool descending = directionLabels().value(m_sortDirections[size_t(i)]) == QLatin1String("Descending");
        return QString::fromLatin1(kFields[size_t(m_sortFields[size_t(i)])].column)
               + (descending ? QStringLiteral(" DESC") : QString());
    };
    // With no first sort key the order falls back to the picture description, ascending.
    if (m_sortFields[0] == 0)
        return QStringLiteral("PI.PictureDescription");
    QString order = key(0);
    for (int i = 1; i < kSortKeys; ++i)
        if (m_sortFields[size_t(i)] != 0)
            order += QStringLiteral(", ") + key(i);
    return order;
}

AdvancedSearchValidation AdvancedSearchChoice::Validate(const QStringList& albumMessages) const
{
    AdvancedSearchValidation v;
    bool badGroups = false;
    // Counted over rows in use only; just the totals are compared, so two "(" and one ")" fail
    // while their placement across rows is not examined.
    int opened = 0, closed = 0;
    bool noField = false, noCondition = false;
    QStringList valueMessages;
    for (int k = 0; k < kConditionRows; ++k) {
        if (!rowActive(k))
            continue;
        const ConditionRow& r = m_rows[size_t(k)];
        if (!onlyGroupCharacters(r.groupOpen, QLatin1Char('('))) {
            badGroups = true;
            v.failing.insert({k, RowBox::GroupOpen});
        }
        if (!onlyGroupCharacters(r.groupClose, QLatin1Char(')'))) {
            badGroups = true;
            v.failing.insert({k, RowBox::GroupClose});
        }
        opened += int(r.groupOpen.count(QLatin1Char('(')));
        closed += int(r.groupClose.count(QLatin1Char(')')));
        // Every unused box in a row in use is marked in failing, so the window can point at each
        // one, while each kind of message is added once.
        if (r.field == 0) {
            noField = true;
            v.failing.insert({k, RowBox::Field});
        }
        if (r.condition == 0) {
            noCondition = true;
            v.failing.insert({k, RowBox::Condition});
        }
        // Whether the value may be a list comes from the row's In List flag kept by setCondition.
        if (const auto bad = CheckConditionValue(fieldType(k), m_inList[size_t(k)], r.value)) {
            valueMessages << QStringLiteral("Error: Row %1: %2. Please choose the value with the list button.")
                                 .arg(k + 1)
                                 .arg(*bad);
            v.failing.insert({k, RowBox::Value});
        }
    }
    if (badGroups)
        v.messages << QStringLiteral("Error: Invalid Group Charaters.  Please Use ( or )");
    if (opened != closed) {
        v.messages << QStringLiteral(
            "Error: The Number Of Open Parentheses Does Not Equal the Number of Close Parentheses!");
        // On a mismatch every group box in use that holds a parenthesis is marked, since any of
        // them could be the one at fault.
        for (int k = 0; k < kConditionRows; ++k) {
            if (!rowActive(k))
                continue;
            if (m_rows[size_t(k)].groupOpen.contains(QLatin1Char('(')))
                v.failing.insert({k, RowBox::GroupOpen});
            if (m_rows[size_t(k)].groupClose.contains(QLatin1Char(')')))
                v.failing.insert({k, RowBox::GroupClose});
        }
    }
    if (noField)
        v.messages << QStringLiteral("Error: Please Select A Field to Compare!");
    if (noCondition)
        v.messages << QStringLiteral("Error: Please Select A Condition To Compare Fields");
    // The album messages from the caller come after the row messages and before the value
    // messages.
    v.messages << albumMessages << valueMessages;
    return v;
}

std::optional<QString> AdvancedSearchChoice::load(qint64 searchId, const QString& searchData)
{
    // Empty data keeps the current rows and only records the ID and the button states.
    if (!searchData.isEmpty()) {
        const auto decoded = decodeAdvancedSearchData(searchData);
        if (const QString* error = std::get_if<QString>(&decoded))
            return QStringLiteral("Error: This Search cannot be loaded: ") + *error;
        m_rows = std::get<ConditionRows>(decoded);
        for (int k = 0; k < kConditionRows; ++k)
            m_inList[size_t(k)] = isListCondition(conditionLabel(m_rows[size_t(k)]));
        // Decoding admits later rows whose row above is unused; the row rules clear them here.
        applyRowRules();
    }
    m_loadedId = searchId;
    // Replace is offered only for a saved search (ID other than -1) and only when editing is
    // allowed.
    if (m_loadedId != -1)
        m_buttons.replace = m_canEdit;
    m_buttons.save = m_canSave;
    return std::nullopt;
}

}  // namespace kv::search
