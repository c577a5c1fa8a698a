// The advanced search without its window: conditions as the engine reads
// them, the row and sort rules, the order text, validation, the saved form,
// the values of the value list, and compound searches on a small catalogue.
#include "support/TempCatalogue.h"

#include "data/EngineError.h"
#include "search/AdvancedSearch.h"
#include "search/QueryBuilder.h"
#include "search/ValueList.h"

#include <gmock/gmock.h>

using namespace kv::search;
using ::testing::HasSubstr;

namespace {

// Looks the label up among the search fields. A missing label records a failure but still returns
// -1, so one bad label fails only its own case. With the list checked below, "Album" gives 1 and
// "Where Stored" gives 34.
int field(const char* label)
{
    const int index = int(searchFieldLabels().indexOf(QString::fromLatin1(label)));
    EXPECT_GE(index, 0) << label;
    return index;
}

// Which conditions a field offers depends on its type, so the index is taken within that type's
// condition list. For example, "Album" is a Lookup field with five conditions, so its indexes run
// from 0 to 4.
int condition(const char* fieldLabel, const char* label)
{
    const int index = int(conditionLabels(searchFieldType(field(fieldLabel))).indexOf(QString::fromLatin1(label)));
    EXPECT_GE(index, 0) << fieldLabel << " " << label;
    return index;
}

// The value defaults to an empty QString. The condition tests show that an empty value becomes an
// "Is Null" or "Is Not Null" test instead of a comparison.
ConditionRow row(const char* fieldLabel, const char* conditionLabel, const QString& value = {})
{
    return {.field = field(fieldLabel), .condition = condition(fieldLabel, conditionLabel), .value = value};
}

// Fills row k of the choice as a user would: joiner, field, condition, value.
void setRow(AdvancedSearchChoice& c, int k, const char* joiner, const char* fieldLabel, const char* conditionLabel,
            const QString& value = {}, const QString& open = {}, const QString& close = {})
{
    // Row 0 takes no joiner: its joiner is never enabled, and a saved row 1 with joiner 1 is
    // refused. So the label is looked up only for later rows, and row 0's "" is ignored.
    if (k > 0)
        c.setJoiner(k, int(joinerLabels().indexOf(QString::fromLatin1(joiner))));
    // The order of these calls matters. A field change blanks the condition and value, and a
    // change of condition can clear the value. Setting the field, then the condition, then the
    // value keeps each one.
    c.setField(k, field(fieldLabel));
    c.setCondition(k, condition(fieldLabel, conditionLabel));
    c.setValue(k, value);
    c.setGroupOpen(k, open);
    c.setGroupClose(k, close);
}

// There are 35 field labels, and the blank " " comes first. The cases pin each field's position,
// type and number of conditions, so a field added or renamed shows up here.
TEST(AdvancedSearchLists, FieldsAreSortedAfterTheBlankAndConditionsFollowTheType)
{
    const QStringList labels = searchFieldLabels();
    ASSERT_EQ(labels.size(), 35);
    EXPECT_EQ(labels.first(), " ");
    // The blank is left out, and a sorted copy of the rest must equal the rest as it stands. Any
    // label out of alphabetical order fails this check.
    QStringList sorted = labels.mid(1);
    sorted.sort();
    EXPECT_EQ(labels.mid(1), sorted);
    const struct {
        const char* label;
        int index;
        FieldType type;
        int conditions;
    } cases[] = {
        {"Album", 1, FieldType::Lookup, 5},          {"Date Taken", 4, FieldType::Date, 13},
        {"Person Comments", 14, FieldType::Memo, 3}, {"Picture Description", 21, FieldType::Text, 13},
        {"Where Stored", 34, FieldType::Text, 13},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labels.indexOf(QString::fromUtf8(c.label)), c.index) << c.label;
        EXPECT_EQ(searchFieldType(c.index), c.type) << c.label;
        EXPECT_EQ(conditionLabels(c.type).size(), c.conditions) << c.label;
    }
    // With no field chosen, only the blank condition is offered.
    EXPECT_EQ(conditionLabels(FieldType::None), QStringList{" "});
}

// Each case pairs a row with the exact text the engine reads. A lookup or date row with a value
// compares it bare. Text rows compare both sides through Upper(). A negated condition is wrapped
// in "(Not (...))". A row with no value tests for null. A blank condition writes nothing.
TEST(AdvancedSearchConditions, EachTypeWritesItsTemplateOrANullTest)
{
    const struct {
        ConditionRow row;
        const char* expected;
    } cases[] = {
        {row("Picture Description", "Contains", "beach"), "Upper(PI.PictureDescription) Like Upper(\"%beach%\")"},
        {row("Place", "Equals"), "(PI.PlaceID Is Null)"},
        {row("Date Taken", "Not Greater Than"), "(PI.DateTaken Is Not Null)"},
        // Every negated condition tests "Is Not Null" on an empty value.
        {row("Place", "Not Equals"), "(PI.PlaceID Is Not Null)"},
        {row("Book", "Not Equals"), "(SL.Book Is Not Null)"},
        {row("Person", "Not In List"), "(PP.PersonID Is Not Null)"},
        {row("Picture Comments", "Contains"), "(PI.PictureCommentsChar Is Null)"},
        {row("Place", "Equals", "12"), "PI.PlaceID = 12"},
        {row("Person", "In List", "3,7"), "PP.PersonID In (3,7)"},
        {row("Album", "Not In List", "2"), "(Not (AL.AlbumID In (2)))"},
        {row("Date Taken", "Greater Than Equals", "\"03/05/2004\""), "PI.DateTaken >= \"03/05/2004\""},
        {row("Person Birthday", "In List", "\"03/05/2004\",\"04/01/2004\""),
         "P.Birthdate In (\"03/05/2004\",\"04/01/2004\")"},
        {row("Storage Location Comments", "Not Contains", "wet"),
         "(Not (Upper(SL.StorageLocationCommentsCh) Like Upper(\"%wet%\")))"},
        {row("Slide", "Not Less Than Equals", "B"), "(Not (Upper(PI.Slide) <= Upper(\"B\")))"},
        // A typed double quote is doubled, the dialect's escape.
        {row("Picture Description", "Equals", "O\"Brien"), "Upper(PI.PictureDescription) = Upper(\"O\"\"Brien\")"},
        // Wildcards typed into "Contains" stay wildcards; placeholders typed
        // as a value stay as typed.
        {row("Picture Description", "Contains", "50%"), "Upper(PI.PictureDescription) Like Upper(\"%50%%\")"},
        {row("File Name", "Equals", "%Value%"), "Upper(PI.FileName) = Upper(\"%Value%\")"},
        {row("File Name", "Equals", "%Field%"), "Upper(PI.FileName) = Upper(\"%Field%\")"},
        {row("Place", " "), ""},
        {ConditionRow{}, ""},
    };
    // The expected text is streamed with each failure, so it tells which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(ConditionText(c.row), QString::fromUtf8(c.expected)) << c.expected;
}

// The active rows are enclosed in a "(" line and a ")" line. Each later row begins with its
// joiner. A group-open text is put before the condition, and a group-close text is put after it.
// For example, row 1's " )" gives "Or Not (PI.PlaceID Is Null) )".
TEST(AdvancedSearchConditions, LinesJoinActiveRowsWithTheirJoinersAndGroups)
{
    // The data tests below show what the flags do. The first decides whether Save is offered, and
    // the second whether a load enables Replace.
    AdvancedSearchChoice c(true, true);
    setRow(c, 0, "", "Picture Description", "Contains", "beach");
    // A single row still gets the enclosing pair, one line before it and one after.
    EXPECT_EQ(c.ConditionLines(), (QStringList{"(", "Upper(PI.PictureDescription) Like Upper(\"%beach%\")", ")"}));
    setRow(c, 0, "", "Picture Description", "Contains", "beach", "(");
    setRow(c, 1, "Or Not", "Place", "Equals", {}, {}, " )");
    setRow(c, 2, "And", "Person", "In List");
    c.setValue(2, "3,7");
    EXPECT_EQ(c.ConditionLines(), (QStringList{"(", "(Upper(PI.PictureDescription) Like Upper(\"%beach%\")",
                                               "Or Not (PI.PlaceID Is Null) )", "And PP.PersonID In (3,7)", ")"}));
}

// Choosing the blank joiner on one row turns that row and every row after it inactive and empty.
// Only the row whose joiner was blanked keeps its joiner enabled, so the user can choose a joiner
// there again.
TEST(AdvancedSearchRows, ABlankJoinerEmptiesAndDisablesTheRowsAfterIt)
{
    AdvancedSearchChoice c(true, true);
    // Every row is given the same valid field, condition and value, so all eight start out active.
    for (int k = 0; k < kConditionRows; ++k)
        setRow(c, k, "And", "Book", "Equals", QStringLiteral("b%1").arg(k), "(", ")");
    for (int k = 0; k < kConditionRows; ++k)
        ASSERT_TRUE(c.rowActive(k)) << k;
    // Joiner index 0 is the blank, so this empties rows 2 to 7.
    c.setJoiner(2, 0);  // row 3 on screen
    for (int k = 0; k < kConditionRows; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(c.rowActive(k), k < 2);
        // Row 0 never has a joiner. Row 2 keeps its joiner enabled even though the row is
        // inactive, and rows 3 onward do not.
        EXPECT_EQ(c.joinerEnabled(k), k > 0 && k <= 2);
        if (k >= 2) {
            EXPECT_EQ(c.row(k), ConditionRow{});
        }
    }
    EXPECT_EQ(c.row(1).value, "b1");
    // Rows after an inactive row cannot be set.
    c.setJoiner(4, 1);
    // Row 4 follows an inactive row, so both the joiner and the field set here are ignored, and
    // the row stays equal to an empty ConditionRow.
    c.setField(4, field("Book"));
    EXPECT_EQ(c.row(4), ConditionRow{});
    // A joiner chosen again blanks its row's condition and value, not its field.
    c.setJoiner(1, 3);
    EXPECT_EQ(c.row(1).field, field("Book"));
    EXPECT_EQ(c.row(1).condition, 0);
    EXPECT_EQ(c.row(1).value, "");
}

// A field or condition change clears only what no longer fits the new choice. A list value
// survives a move between the two list conditions. A single value survives a move into a list,
// because one value is a valid list.
TEST(AdvancedSearchRows, FieldAndConditionChangesClearWhatNoLongerFits)
{
    AdvancedSearchChoice c(true, true);
    setRow(c, 0, "", "Person", "In List");
    c.setValue(0, "3,7");
    // inList reports whether the row's condition is one of the two list conditions.
    EXPECT_TRUE(c.inList(0));
    // From one list condition to the other the list stays.
    c.setCondition(0, condition("Person", "Not In List"));
    EXPECT_EQ(c.row(0).value, "3,7");
    // Leaving the list conditions clears it.
    c.setCondition(0, condition("Person", "Equals"));
    EXPECT_FALSE(c.inList(0));
    EXPECT_EQ(c.row(0).value, "");
    // "4" is entered under Equals and then kept when the row switches to In List.
    c.setValue(0, "4");
    c.setCondition(0, condition("Person", "In List"));
    EXPECT_EQ(c.row(0).value, "4");
    // Another field blanks condition and value.
    c.setField(0, field("Picture Comments"));
    EXPECT_EQ(c.row(0).condition, 0);
    EXPECT_EQ(c.row(0).value, "");
    EXPECT_FALSE(c.inList(0));
    // A typed value is one line: a pasted tab or line break becomes a blank.
    c.setValue(0, "red\tsky\r\nat night");
    EXPECT_EQ(c.row(0).value, "red sky at night");
    // Field 0 is the blank, and a row without a field accepts no value.
    c.setField(0, 0);
    c.setValue(0, "x");
    EXPECT_EQ(c.row(0).value, "");
}

// Sort keys are listed in order, and direction 2 adds " DESC" while 0 and 1 add nothing. With no
// key at all, the order is PI.PictureDescription. For example, Birthdate with direction 0, Place
// with 2 and Tray with 1 give "P.Birthdate, PI.PlaceID DESC, SL.Tray".
TEST(AdvancedSearchOrder, SortKeysInOrderWithTheirDirections)
{
    const struct {
        int fields[3];
        int directions[3];
        const char* expected;
    } cases[] = {
        {{0, 0, 0}, {2, 0, 0}, "PI.PictureDescription"},
        {{field("Date Taken"), field("Picture Description"), 0}, {2, 1, 0}, "PI.DateTaken DESC, PI.PictureDescription"},
        {{field("Person Birthday"), field("Place"), field("Tray")}, {0, 2, 1}, "P.Birthdate, PI.PlaceID DESC, SL.Tray"},
        // A blank second key leaves the third disabled and blank.
        {{field("Date Taken"), 0, field("Tray")}, {1, 0, 2}, "PI.DateTaken"},
    };
    for (const auto& c : cases) {
        // Each case starts from a new choice, because blanking a key changes the keys after it.
        AdvancedSearchChoice choice(true, true);
        for (int i = 0; i < 3; ++i) {
            choice.setSortField(i, c.fields[i]);
            choice.setSortDirection(i, c.directions[i]);
        }
        EXPECT_EQ(choice.OrderText(), QString::fromUtf8(c.expected));
    }
    AdvancedSearchChoice choice(true, true);
    choice.setSortField(0, field("Tray"));
    choice.setSortField(1, field("Book"));
    choice.setSortDirection(1, 2);
    // Blanking the first key disables the second and resets both its field and its direction to 0.
    choice.setSortField(0, 0);  // the first key blank resets the others
    EXPECT_FALSE(choice.sortEnabled(1));
    EXPECT_EQ(choice.sortField(1), 0);
    EXPECT_EQ(choice.sortDirection(1), 0);
}

// The checks run in a fixed order: group characters, then parenthesis count, then missing field,
// then missing condition, then any messages the caller passes in. Each failure also names the
// (row, box) pairs that fail, so the window can mark them.
TEST(AdvancedSearchValidation, FailingChecksInOrderWithTheirBoxes)
{
    // These texts are compared exactly as the code emits them, spelling included.
    const QString groups = "Error: Invalid Group Charaters.  Please Use ( or )";
    const QString count = "Error: The Number Of Open Parentheses Does Not Equal the Number of Close Parentheses!";
    const QString noField = "Error: Please Select A Field to Compare!";
    const QString noCondition = "Error: Please Select A Condition To Compare Fields";
    using B = RowBox;
    AdvancedSearchChoice fresh(true, true);
    // A new choice has only row 0 active, and that row has no field and no condition. So both
    // messages name row 0.
    AdvancedSearchValidation v = fresh.Validate();
    EXPECT_EQ(v.messages, (QStringList{noField, noCondition}));
    EXPECT_EQ(v.failing, (std::set<std::pair<int, RowBox>>{{0, B::Field}, {0, B::Condition}}));

    AdvancedSearchChoice c(true, true);
    // Row 0's "(x" and row 1's "]" hold characters other than parentheses and blanks. Across the
    // rows, "(" appears three times and ")" never does, so the count check fails as well.
    setRow(c, 0, "", "Book", "Equals", "x", "(x", "");
    setRow(c, 1, "And", "Book", " ", "", "((", "]");
    // Row 2 has a joiner but neither a field nor a condition, so it fails both of those checks.
    setRow(c, 2, "Or", " ", " ");
    // Messages passed to Validate come after the row checks, in the order given.
    v = c.Validate({"Please Select An Album To Use As A Template"});
    EXPECT_EQ(v.messages,
              (QStringList{groups, count, noField, noCondition, "Please Select An Album To Use As A Template"}));
    // The window shows all the messages as a single text, joined by CR.
    EXPECT_EQ(v.text(), v.messages.join('\r'));
    EXPECT_EQ(v.failing, (std::set<std::pair<int, RowBox>>{{0, B::GroupOpen},
                                                           {1, B::GroupOpen},
                                                           {1, B::GroupClose},
                                                           {1, B::Condition},
                                                           {2, B::Field},
                                                           {2, B::Condition}}));

    // ")(" across rows is counted, not matched: it passes here.
    AdvancedSearchChoice crossed(true, true);
    setRow(crossed, 0, "", "Book", "Equals", "a", " ", ") ");
    setRow(crossed, 1, "Or", "Book", "Equals", "b", "(", "");
    // Row 0 closes with ")" before row 1 opens with "(". There is one of each, so the count check
    // passes even though they do not match up.
    EXPECT_TRUE(crossed.Validate().ok()) << crossed.Validate().text().toStdString();
}

// CheckConditionValue returns nothing when a value has its type's form, hence the negation. Lookup
// values must be non-negative record IDs, with commas only in a list. Dates must be quoted
// MM/DD/YYYY. Text and memo values are taken as typed. An empty lookup value passes.
TEST(AdvancedSearchValues, ChosenValuesMustHaveTheirForm)
{
    const struct {
        FieldType type;
        bool list;
        const char* value;
        bool ok;
    } cases[] = {
        {FieldType::Lookup, false, "12", true},
        {FieldType::Lookup, true, "3,7", true},
        {FieldType::Lookup, false, "3,7", false},
        {FieldType::Lookup, true, "3,,7", false},
        {FieldType::Lookup, true, ",", false},
        {FieldType::Lookup, false, "abc", false},
        {FieldType::Lookup, false, "-1", false},
        {FieldType::Lookup, false, "1) Or (1=1", false},
        {FieldType::Lookup, false, "", true},
        {FieldType::Date, false, "\"03/05/2004\"", true},
        {FieldType::Date, true, "\"03/05/2004\",\"04/01/2004\"", true},
        {FieldType::Date, false, "\"13/45/2004\"", false},
        {FieldType::Date, false, "03/05/2004", false},
        {FieldType::Date, false, "\"3/5/04\"", false},
        {FieldType::Date, true, "\"03/05/2004\",", false},
        {FieldType::Date, false, "\"03/05/2004\") Or (1=1", false},
        {FieldType::Text, false, "anything \" at all", true},
        {FieldType::Memo, true, "a,b", true},
    };
    // An empty list piece, a trailing comma or extra text after a valid value fails. So "1) Or
    // (1=1" and "\"03/05/2004\") Or (1=1" are both refused.
    for (const auto& c : cases)
        EXPECT_EQ(!CheckConditionValue(c.type, c.list, QString::fromUtf8(c.value)), c.ok) << c.value;

    AdvancedSearchChoice choice(true, true);
    setRow(choice, 0, "", "Date Taken", "Equals");
    choice.setValue(0, "\"13/45/2004\"");
    // A malformed value counts as one failing check. Its message numbers rows from 1, while the
    // failing set numbers them from 0.
    const AdvancedSearchValidation v = choice.Validate();
    ASSERT_EQ(v.messages.size(), 1);
    EXPECT_THAT(v.messages[0].toStdString(), HasSubstr("Error: Row 1: \"13/45/2004\" is not a date"));
    EXPECT_TRUE(v.failing.contains({0, RowBox::Value}));
}

// Each row is saved as six tab-separated fields followed by CR LF: joiner, field, condition, group
// open, group close and value. Row 0 becomes 0, 21 (Picture Description), 6 (Contains), "(", ""
// and the value as typed, its quote and %Value% included.
TEST(AdvancedSearchData, EightRowsRoundTripAndDamagedDataIsRefusedWhole)
{
    AdvancedSearchChoice c(true, true);
    setRow(c, 0, "", "Picture Description", "Contains", "O\"Brien %Value%", "(", "");
    setRow(c, 1, "Or Not", "Person", "In List", {}, " (", ")");
    c.setValue(1, "3,7");
    for (int k = 2; k < kConditionRows; ++k)
        setRow(c, k, "And", "Date Taken", "Less Than", "\"01/02/2003\"", {}, k == 7 ? QStringLiteral(")") : QString());
    const QString saved = encodeAdvancedSearchData(c.rows());
    // Every row ends in CR LF, the last one too, which gives 8.
    EXPECT_EQ(saved.count("\r\n"), 8);
    EXPECT_TRUE(saved.startsWith("0\t21\t6\t(\t\tO\"Brien %Value%\r\n4\t12\t2\t (\t)\t3,7\r\n")) << saved.toStdString();
    AdvancedSearchChoice loaded(true, true);
    // load returns an error message when it fails, so an empty result means the rows were read.
    // The first argument becomes loadedSearchId.
    ASSERT_FALSE(loaded.load(5, saved));
    EXPECT_EQ(loaded.rows(), c.rows());
    EXPECT_TRUE(loaded.inList(1));
    EXPECT_EQ(loaded.ConditionLines(), c.ConditionLines());
    // Sort keys are not part of the saved data, so the loaded choice falls back to the description
    // order.
    EXPECT_EQ(loaded.OrderText(), "PI.PictureDescription");
    // LF line ends read the same.
    AdvancedSearchChoice unix(true, true);
    ASSERT_FALSE(unix.load(5, QString(saved).replace("\r\n", "\n")));
    EXPECT_EQ(unix.rows(), c.rows());

    // A blank row holds joiner, field and condition all 0, followed by three empty texts, which
    // makes six fields.
    const QString blank = "0\t0\t0\t\t\t\r\n";
    const QString good = "0\t4\t1\t\t\t\"03/05/2004\"\r\n" + blank.repeated(7);
    // A row of six fields written in the saved format decodes to the rows. The failing cases below
    // each break one rule of it.
    ASSERT_TRUE(std::holds_alternative<ConditionRows>(decodeAdvancedSearchData(good)));
    // The rules come from the lists. With 35 fields, 35 is out of range. Album has 5 conditions,
    // so 5 is out. Row 1 takes no joiner, and Album condition 1 is not a list condition, so "3,7"
    // fails.
    const struct {
        QString data;
        const char* message;
    } cases[] = {
        {blank.repeated(7), "it holds 7 rows instead of 8"},
        {blank.repeated(9), "it holds 9 rows instead of 8"},
        {"0\t0\t0\t\t\t\tx\r\n" + blank.repeated(7), "row 1: it holds 7 fields instead of 6"},
        {blank + "1\t0\t0\t\t\r\n" + blank.repeated(6), "row 2: it holds 5 fields instead of 6"},
        {blank + "x\t0\t0\t\t\t\r\n" + blank.repeated(6), "row 2: 'x' is not a valid integer value"},
        {"1\t0\t0\t\t\t\r\n" + blank.repeated(7), "row 1: 1 is not a valid joiner"},
        {blank + "5\t0\t0\t\t\t\r\n" + blank.repeated(6), "row 2: 5 is not a valid joiner"},
        {"0\t35\t0\t\t\t\r\n" + blank.repeated(7), "row 1: 35 is not a valid field"},
        {"0\t-1\t0\t\t\t\r\n" + blank.repeated(7), "row 1: -1 is not a valid field"},
        {"0\t1\t5\t\t\t\r\n" + blank.repeated(7), "row 1: 5 is not a valid condition for the field \"Album\""},
        {"0\t4\t1\t\t\t\"13/45/2004\"\r\n" + blank.repeated(7), "row 1: \"13/45/2004\" is not a date"},
        {"0\t1\t1\t\t\t3,7\r\n" + blank.repeated(7), "row 1: \"3,7\" holds several values"},
        {"0\t1\t2\t\t\tabc\r\n" + blank.repeated(7), "row 1: \"abc\" is not a record ID"},
    };
    // A refused load must change nothing. The rows stay as they were, no search counts as loaded,
    // and Replace stays off.
    for (const auto& bad : cases) {
        AdvancedSearchChoice before(true, true);
        setRow(before, 0, "", "Book", "Equals", "kept");
        const ConditionRows rows = before.rows();
        const auto error = before.load(9, bad.data);
        ASSERT_TRUE(error) << bad.message;
        EXPECT_THAT(error->toStdString(),
                    HasSubstr(std::string("Error: This Search cannot be loaded: ") + bad.message));
        EXPECT_EQ(before.rows(), rows);
        EXPECT_EQ(before.loadedSearchId(), -1);
        EXPECT_FALSE(before.buttons().replace);
    }
}

// A load with empty data still succeeds. It keeps the current rows and records the ID, and Replace
// then follows the second flag.
TEST(AdvancedSearchData, LoadEnablesReplaceByRightAndBlankDataKeepsTheRows)
{
    for (bool canEdit : {false, true}) {
        AdvancedSearchChoice c(true, canEdit);
        EXPECT_TRUE(c.buttons().save);
        EXPECT_FALSE(c.buttons().replace);
        setRow(c, 0, "", "Book", "Equals", "kept");
        ASSERT_FALSE(c.load(4, QString()));
        EXPECT_EQ(c.row(0).value, "kept");
        EXPECT_EQ(c.loadedSearchId(), 4);
        EXPECT_EQ(c.buttons().replace, canEdit);
    }
    // With the first flag false, Save is not offered.
    EXPECT_FALSE(AdvancedSearchChoice(false, true).buttons().save);
}

TEST(LoadValues, EntriesAddDeleteAndResult)
{
    // describe supplies the name shown after each ID, so the entries read "ID,name".
    auto describe = [](qint64 id) { return QStringLiteral("Row %1").arg(id); };
    ValueListEntries lookup;
    lookup.AllowMany = true;
    ASSERT_FALSE(lookup.load("3,7", describe));
    EXPECT_EQ(lookup.entries(), (QStringList{"3,Row 3", "7,Row 7"}));
    // remove(0) drops "3". result() lists only the IDs, so a comma inside a name such as "Harbour,
    // North" never splits it.
    lookup.remove(0);
    EXPECT_EQ(lookup.result(), "7");
    EXPECT_TRUE(lookup.addLookup(12, "Harbour, North"));
    EXPECT_EQ(lookup.result(), "7,12");
    EXPECT_TRUE(lookup.addEnabled());
    // Empty pieces are skipped; "," alone lists nothing.
    ASSERT_FALSE(lookup.load("3,,7", describe));
    EXPECT_EQ(lookup.result(), "3,7");
    ASSERT_FALSE(lookup.load(",", describe));
    EXPECT_TRUE(lookup.entries().isEmpty());
    EXPECT_FALSE(lookup.deleteEnabled());
    // A piece that is not an ID is refused; nothing is listed.
    const auto error = lookup.load("3,abc", describe);
    ASSERT_TRUE(error);
    EXPECT_THAT(error->toStdString(), HasSubstr("\"abc\" is not a record ID"));
    EXPECT_TRUE(lookup.entries().isEmpty());

    // AllowMany is left unset here, and Add turns off once the single value is listed. Removing
    // that value turns Add back on.
    ValueListEntries one;
    ASSERT_FALSE(one.load("5", describe));
    EXPECT_FALSE(one.addEnabled());
    EXPECT_FALSE(one.addLookup(6, "x"));
    one.remove(0);
    EXPECT_TRUE(one.addEnabled());
    EXPECT_TRUE(one.addLookup(6, "x"));
    EXPECT_FALSE(one.addEnabled());
    EXPECT_EQ(one.result(), "6");

    // In date mode, addDate takes an unquoted month/day/year. It pads the numbers to two digits
    // and quotes them in the result, so "4/1/2004" becomes "\"04/01/2004\"". It refuses a quoted
    // date or an impossible one.
    ValueListEntries dates;
    dates.DateMode = true;
    dates.AllowMany = true;
    ASSERT_FALSE(dates.load("", describe));
    EXPECT_TRUE(dates.addDate("03/05/2004"));
    EXPECT_TRUE(dates.addDate("4/1/2004"));  // written the one way the search reads
    EXPECT_FALSE(dates.addDate("\"03/05/2004\""));
    EXPECT_FALSE(dates.addDate("13/45/2004"));
    EXPECT_EQ(dates.result(), "\"03/05/2004\",\"04/01/2004\"");
    // A refused load leaves the list empty, so the result becomes "".
    const auto badDate = dates.load("\"13/45/2004\"", describe);
    ASSERT_TRUE(badDate);
    EXPECT_THAT(badDate->toStdString(), HasSubstr("\"13/45/2004\" is not a date"));
    EXPECT_EQ(dates.result(), "");
}

// Pictures (place; date; people; album; description):
//   1 "Beach day"      place 1  2004-03-05  Ann, Bob   Holiday
//   2 "O\"Brien's dog" place 2  2004-04-01  Bob        Holiday
//   3 "50% off"        place 1  2005-01-01  Cid        Family
//   4 "Town hall"      place 3  2003-12-31  nobody     none
//   5 "Hidden beach"   place 1  2004-03-05  Ann        Holiday   (rating the user may not see)
class AdvancedSearchCatalogueTest : public ::testing::Test {
protected:
    // dm refers to the module opened by m. Members are built in the order they are declared, so m
    // must stay above dm.
    kv::test::OpenDataModule m;
    kv::data::TProgramDataForm& dm = m.dm;

    // The catalogue is the one in the table above. In SQL, the '' inside the second description is
    // one apostrophe.
    void SetUp() override
    {
        auto exec = [this](const char* sql) { m.db().exec(QString::fromUtf8(sql)); };
        exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone'), (2, 'Private')");
        exec(
            "INSERT INTO Person (PersonID, PersonDescription, Birthdate) VALUES (1, 'Ann', '1970-03-05'), "
            "(2, 'Bob', '1980-04-01'), (3, 'Cid', NULL)");
        exec("INSERT INTO Album (AlbumID, AlbumDescription) VALUES (1, 'Holiday'), (2, 'Family')");
        exec(
            "INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, PlaceID, RatingID) VALUES "
            "(1, 'Beach day', '2004-03-05', 1, 1), (2, 'O\"Brien''s dog', '2004-04-01', 2, 1), "
            "(3, '50% off', '2005-01-01', 1, 1), (4, 'Town hall', '2003-12-31', 3, 1), "
            "(5, 'Hidden beach', '2004-03-05', 1, 2)");
        exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 1), (1, 2), (2, 2), (3, 3), (5, 1)");
        exec("INSERT INTO AlbumList (AlbumPictureID, AlbumID) VALUES (1, 1), (2, 1), (3, 2), (5, 1)");
        // Only rating 1 is permitted, so picture 5 can match a condition but never appears in a
        // result.
        dm.PermittedRatings.append(1);
    }

    // Each search must pass validation first. The expected lists follow the default description
    // order, because no sort key is set.
    QStringList search(const AdvancedSearchChoice& c)
    {
        EXPECT_TRUE(c.Validate().ok()) << c.Validate().text().toStdString();
        FindPicturesByConditions(dm, c.ConditionLines(), c.OrderText());
        return dm.SearchResult.items();
    }
};

// Each case's result is worked out by hand from the table. For example, "in list" with persons 1
// and 3 matches pictures 1, 3 and 5. Picture 5 is hidden, and "50% off" sorts before "Beach day",
// which gives {"3", "1"}.
TEST_F(AdvancedSearchCatalogueTest, CompoundConditionsFindWhatTheyWorkOutToByHand)
{
    struct RowSpec {
        const char* joiner;
        const char* field;
        const char* condition;
        QString value;
        QString open;
        QString close;
    };
    const struct {
        const char* name;
        std::vector<RowSpec> rows;
        // "or not" keeps pictures 3 and 4. Picture 3's date is not before 2005, and picture 4 is
        // in place 3.
        QStringList expected;  // in description order
    } cases[] = {
        // And binds tighter than Or: place 3, or (place 1 and Cid).
        {"precedence",
         {{"", "Place", "Equals", "3"}, {"Or", "Place", "Equals", "1"}, {"And", "Person", "Equals", "3"}},
         {"3", "4"}},
        // Parentheses change it: (place 3 or place 1) and Cid.
        {"grouped",
         {{"", "Place", "Equals", "3", "("}, {"Or", "Place", "Equals", "1", "", ")"}, {"And", "Person", "Equals", "3"}},
         {"3"}},
        {"and not", {{"", "Album", "Equals", "1"}, {"And Not", "Place", "Equals", "1"}}, {"2"}},
        // A condition on a joined person holds when any row of the picture
        // holds it: picture 1 also shows Bob.
        {"and not a person", {{"", "Album", "Equals", "1"}, {"And Not", "Person", "Equals", "1"}}, {"1", "2"}},
        {"or not", {{"", "Place", "Equals", "3"}, {"Or Not", "Date Taken", "Less Than", "\"01/01/2005\""}}, {"3", "4"}},
        {"in list", {{"", "Person", "In List", "1,3"}}, {"3", "1"}},
        {"not in list album", {{"", "Album", "Not In List", "1"}}, {"3"}},
        {"date list", {{"", "Date Taken", "In List", "\"03/05/2004\",\"04/01/2004\""}}, {"1", "2"}},
        {"date range",
         {{"", "Date Taken", "Greater Than Equals", "\"01/01/2004\""},
          {"And", "Date Taken", "Less Than", "\"04/01/2004\""}},
         {"1"}},
        {"person birthday", {{"", "Person Birthday", "Equals", "\"03/05/1970\""}}, {"1"}},
        {"typed quote", {{"", "Picture Description", "Contains", "o\"brien"}}, {"2"}},
        {"percent stays a wildcard", {{"", "Picture Description", "Contains", "50%"}}, {"3"}},
        {"no album", {{"", "Album", "Equals"}}, {"4"}},
        {"some album", {{"", "Album", "Not Equals"}}, {"3", "1", "2"}},
        {"long text", {{"", "Picture Description", "Contains", QString(10000, 'x')}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdvancedSearchChoice choice(true, true);
        // The value is set after the row's condition, because a change of condition can clear it.
        for (int k = 0; k < int(c.rows.size()); ++k) {
            const RowSpec& r = c.rows[size_t(k)];
            setRow(choice, k, r.joiner, r.field, r.condition, {}, r.open, r.close);
            choice.setValue(k, r.value);
        }
        EXPECT_EQ(search(choice), c.expected);
    }
}

// The engine counts parentheses across the whole statement. A group closed on one row and opened
// on the next is still valid, as long as it stays inside the pair that encloses all the
// conditions.
TEST_F(AdvancedSearchCatalogueTest, ParenthesesAreCountedNotMatched)
{
    // ")(" across two rows closes and opens a group inside the pair that
    // encloses the conditions: (place 3) Or (place 1).
    AdvancedSearchChoice once(true, true);
    setRow(once, 0, "", "Place", "Equals", {}, "", ")");
    setRow(once, 1, "Or", "Place", "Equals", {}, "(", "");
    once.setValue(0, "3");
    once.setValue(1, "1");
    // The lines read "(", "PI.PlaceID = 3 )", "Or (PI.PlaceID = 1" and ")". That finds pictures 3,
    // 1 and 4 in description order, with picture 5 still hidden.
    EXPECT_EQ(search(once), (QStringList{"3", "1", "4"}));
    // "))" and "((" reach past that pair: the engine refuses the statement
    // and nothing is found, whatever an earlier search left.
    AdvancedSearchChoice twice(true, true);
    setRow(twice, 0, "", "Place", "Equals", {}, "", "))");
    setRow(twice, 1, "Or", "Place", "Equals", {}, "((", "");
    twice.setValue(0, "3");
    twice.setValue(1, "1");
    // Two "(" and two ")" make the counts equal, so validation passes even though the engine
    // refuses the statement.
    ASSERT_TRUE(twice.Validate().ok());
    // A leftover ID is placed in the results, to show that the refused search empties them.
    dm.SearchResult.append(1);
    EXPECT_THROW(FindPicturesByConditions(dm, twice.ConditionLines(), twice.OrderText()), kv::data::EngineError);
    EXPECT_TRUE(dm.SearchResult.items().isEmpty());
}

}  // namespace
