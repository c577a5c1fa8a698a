// The basic search's choice without widgets: modes, the two lists, the
// saved form and its bad input, the button rules, and the saved-search rows
// (type filter, append, replace by ID, description clean-up).
#include "support/TempCatalogue.h"

#include "common/MessageService.h"
#include "data/Table.h"
#include "search/BasicSearch.h"
#include "search/SavedSearches.h"

#include <gtest/gtest.h>

using namespace kv::search;
using kv::common::MessageAnswer;
using kv::data::readText;

namespace {

class BasicSearchTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so m must stay above dm, which refers into it.
    kv::test::OpenDataModule m;
    kv::data::TProgramDataForm& dm = m.dm;
    // The scripted messages answer each prompt with the next queued answer from addAnswer and
    // record the text of every message shown; the closing tests read both.
    kv::common::ScriptedMessages messages;

    // Returns the new row's SearchID. The type is stored as given, so a variant such as "basic"
    // lands as its own type.
    qint64 addSearch(const char* description, const char* type, const char* data)
    {
        return kv::test::addRow(dm.SearchTable,
                                {{"SearchDescription", description}, {"SearchType", type}, {"SearchData", data}});
    }
    // Walks the table from first to eof, so it sees only what any active filter lets through, in
    // the table's current order, and it leaves the cursor at eof.
    QStringList descriptions()
    {
        QStringList out;
        for (dm.SearchTable.first(); !dm.SearchTable.eof(); dm.SearchTable.next())
            out << readText(dm.SearchTable, "SearchDescription");
        return out;
    }
};

// Labels come back alphabetically. Sort positions 0 to 3 give date or description, ascending or
// descending, and any other index, 4 or -1 alike, falls back to a bare PI.PictureDescription.
TEST(BasicSearchLists, AttributesAreSortedAndSortPositionsGiveTheirOrders)
{
    EXPECT_EQ(searchAttributeLabels(), (QStringList{"Album", "Category", "Media Type", "Person", "Photographer",
                                                    "Place", "Rating", "Storage Location", "Sub-Category"}));
    const std::pair<int, const char*> orders[] = {{0, "PI.DateTaken ASC"},          {1, "PI.DateTaken DESC"},
                                                  {2, "PI.PictureDescription ASC"}, {3, "PI.PictureDescription DESC"},
                                                  {4, "PI.PictureDescription"},     {-1, "PI.PictureDescription"}};
    for (const auto& [index, order] : orders)
        EXPECT_EQ(searchSortOrder(index), QString::fromLatin1(order)) << index;
    // value() yields an empty string for an index out of range, so a bad default fails this check
    // instead of crashing.
    EXPECT_EQ(searchSortLabels().value(kDefaultSortIndex), "Description Ascending");
}

TEST(BasicSearchLists, OnlyTheSlideShowSortsAndOnlyTheActionWindowsReportCancel)
{
    using M = BasicSearchMode;
    // Expected definition per mode: only SlideShow shows the sort, and only Copy, Move, AddAlbum
    // and Delete report a cancel.
    const struct {
        M mode;
        const char* caption;
        const char* action;
        int help;
        bool sort;
        bool cancel;
    } cases[] = {
        {M::Search, "Basic Search", "Search", 4110, false, false},
        {M::Copy, "Basic Copy", "Copy", 9110, false, true},
        {M::Move, "Basic Move", "Move", 9210, false, true},
        {M::AddAlbum, "Basic Add Album", "Add", 9310, false, true},
        {M::Delete, "Basic Delete", "Delete", 9510, false, true},
        {M::ScreenSaver, "Basic Screen Saver Slide Show", "Create", 9720, false, false},
        {M::SlideShow, "Basic Slide Show", "Create", 9850, true, false},
        {M::Export, "Export Kestrelview Basic", "Export", 9915, false, false},
    };
    for (const auto& c : cases) {
        const BasicSearchModeDef& d = basicSearchMode(c.mode);
        SCOPED_TRACE(c.caption);
        EXPECT_STREQ(d.caption, c.caption);
        EXPECT_STREQ(d.action, c.action);
        EXPECT_EQ(d.helpContext, c.help);
        EXPECT_EQ(d.showsSort, c.sort);
        EXPECT_EQ(d.reportsCancel, c.cancel);
    }
}

// encodeSearchData joins item, value and sort with tabs; decodeSearchData returns either the three
// numbers or an error text.
TEST(BasicSearchData, ReadsThreeWholeNumbersOrSaysWhyNot)
{
    EXPECT_EQ(encodeSearchData({3, 12, 1}), "3\t12\t1");
    struct Case {
        const char* text;
        std::optional<BasicSearchData> expected;
        const char* error;
    };
    // One trailing tab is accepted but two are not; a sort of 9 is kept as -1 rather than refused;
    // "5\t12" fails on the empty third piece; 99 and -1 are refused as items, while 5 is accepted.
    const Case cases[] = {
        {"5\t12\t2", BasicSearchData{5, 12, 2}, nullptr},
        {"0\t-1\t0", BasicSearchData{0, -1, 0}, nullptr},
        {"5\t12\t2\t", BasicSearchData{5, 12, 2}, nullptr},  // one trailing tab is harmless
        {"5\t12\t9", BasicSearchData{5, 12, -1}, nullptr},   // no such sort: by description
        {"", std::nullopt, "'' is not a valid integer value"},
        {"5\t12", std::nullopt, "'' is not a valid integer value"},
        {"a\t1\t2", std::nullopt, "'a' is not a valid integer value"},
        {"5\t1.5\t2", std::nullopt, "'1.5' is not a valid integer value"},
        {"99\t1\t2", std::nullopt, "'99' is not a valid Item To Search"},
        {"-1\t1\t2", std::nullopt, "'-1' is not a valid Item To Search"},
        {"5\t12\t2\t\t", std::nullopt, "This Search holds more than an item, a value and a sort order"},
        {"5\t12\t2\t7", std::nullopt, "This Search holds more than an item, a value and a sort order"},
    };
    for (const Case& c : cases) {
        // Tabs are shown as <TAB> so a failing case can be read in the trace.
        SCOPED_TRACE((QString::fromUtf8(c.text)).replace('\t', "<TAB>").toStdString());
        const auto decoded = decodeSearchData(QString::fromUtf8(c.text));
        if (c.expected) {
            // The streamed message is built only when the assertion fails, so std::get<QString>
            // never runs when the variant holds data.
            ASSERT_TRUE(std::holds_alternative<BasicSearchData>(decoded)) << std::get<QString>(decoded).toStdString();
            EXPECT_EQ(std::get<BasicSearchData>(decoded), *c.expected);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(decoded));
            // Only the start of the error is checked, so the message may carry more text after it.
            EXPECT_TRUE(std::get<QString>(decoded).startsWith(QString::fromUtf8(c.error)))
                << std::get<QString>(decoded).toStdString();
        }
    }
}

TEST_F(BasicSearchTest, ButtonsFollowTheValueTheRightsAndTheLoadedSearch)
{
    struct Case {
        bool canSave, canEdit;
        bool loaded;
        BasicSearchButtons withValue;
    };
    // In every case the first button is on once a value is set. The second follows canSave, and
    // the third needs both canEdit and a loaded search: {true, false, true} leaves it off.
    const Case cases[] = {
        {true, true, false, {true, true, false}},    {true, true, true, {true, true, true}},
        {false, true, true, {true, false, true}},    {true, false, true, {true, true, false}},
        {false, false, false, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canSave << c.canEdit << c.loaded);
        // A fresh choice per case, so no button state carries over from the previous case.
        BasicSearchChoice choice(dm, c.canSave, c.canEdit);
        choice.updateButtons();
        EXPECT_EQ(choice.buttons(), BasicSearchButtons{});  // no value yet
        if (c.loaded) {
            // Loading empty text gives no error and only records the ID, which is enough to count
            // as loaded.
            ASSERT_FALSE(choice.load(7, QString()));
        }
        choice.setValue(12);
        choice.updateButtons();
        EXPECT_EQ(choice.buttons(), c.withValue);
        // Another attribute: action and Save wait for the box; the key stays.
        choice.chooseAttribute(5);
        EXPECT_FALSE(choice.buttons().action);
        EXPECT_FALSE(choice.buttons().save);
        EXPECT_EQ(choice.value(), 12);
        EXPECT_EQ(choice.fieldText(), "PI.PlaceID");
        // Recomputing restores exactly the buttons the value allowed before the switch.
        choice.updateButtons();
        EXPECT_EQ(choice.buttons(), c.withValue);
        // Clearing the value turns every button off again.
        choice.setValue(std::nullopt);
        choice.updateButtons();
        EXPECT_EQ(choice.buttons(), BasicSearchButtons{});
    }
}

TEST_F(BasicSearchTest, EveryAttributeBindsItsListAndPictureField)
{
    // Index i is the i-th label in the sorted list. The field texts are checked exactly as
    // spelled.
    const std::pair<const char*, const char*> fields[] = {{"Album", "AL.AlbumID"},
                                                          {"Category", "PI.CatagoryID"},
                                                          {"Media Type", "PI.MediaTypeID"},
                                                          {"Person", "PP.PersonID"},
                                                          {"Photographer", "PI.PhotograherID"},
                                                          {"Place", "PI.PlaceID"},
                                                          {"Rating", "PI.RatingID"},
                                                          {"Storage Location", "PI.StorageLocationID"},
                                                          {"Sub-Category", "PI.SubCatagoryID"}};
    BasicSearchChoice choice(dm, true, true);
    // Each index must also bind a list source; a null source would leave the value box empty.
    for (int i = 0; i < 9; ++i) {
        choice.chooseAttribute(i);
        EXPECT_EQ(choice.attributeLabel(), QString::fromLatin1(fields[i].first));
        EXPECT_EQ(choice.fieldText(), QString::fromLatin1(fields[i].second));
        EXPECT_NE(choice.binding().source, nullptr);
    }
    // Index 9 is ignored, so the attribute stays at 8, the last one chosen in the loop.
    choice.chooseAttribute(9);  // no such attribute: the choice stays
    EXPECT_EQ(choice.attribute(), 8);
}

TEST_F(BasicSearchTest, AnUnreadableLoadChangesNothingANullOneOnlyTheLoadedId)
{
    BasicSearchChoice choice(dm, true, true);
    choice.chooseAttribute(3);
    choice.setValue(4);
    choice.setSort(0);
    // The three texts fail in different ways: a non-number, an item out of range, and a missing
    // sort.
    for (const char* bad : {"x\t1\t2", "99\t1\t2", "5\t12"}) {
        SCOPED_TRACE(bad);
        const auto error = choice.load(8, QString::fromUtf8(bad));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith("Error: This Search cannot be loaded: "));
        // A failed load leaves the earlier choice {3, 4, 0} untouched and records no loaded ID.
        EXPECT_EQ(choice.data(), (BasicSearchData{3, 4, 0}));
        EXPECT_EQ(choice.loadedSearchId(), -1);
    }
    // Empty text is no error. It keeps the current choice and records only ID 8.
    EXPECT_FALSE(choice.load(8, QString()));
    EXPECT_EQ(choice.data(), (BasicSearchData{3, 4, 0}));
    EXPECT_EQ(choice.loadedSearchId(), 8);
    // "5\t12\t2" traces to attribute 5, Place, giving PI.PlaceID; value 12; and sort 2,
    // description ascending.
    EXPECT_FALSE(choice.load(9, "5\t12\t2"));
    EXPECT_EQ(choice.data(), (BasicSearchData{5, 12, 2}));
    EXPECT_EQ(choice.fieldText(), "PI.PlaceID");
    EXPECT_EQ(choice.valueText(), "12");
    EXPECT_EQ(choice.orderText(), "PI.PictureDescription ASC");
}

TEST_F(BasicSearchTest, TheTypeFilterListsOneTypeAndIsOffOnEveryWayOut)
{
    // Types are mixed, including "basic" in lower case, to show the filter matches exactly.
    addSearch("Zoo", "Basic", "0\t1\t2");
    addSearch("Dogs", "Advanced", "");
    addSearch("Odd", "Custom", "1");
    addSearch("Beach", "Basic", "5\t1\t2");
    addSearch("Lower", "basic", "5\t1\t2");
    try {
        // Only the two "Basic" rows pass, listed in description order: Beach, then Zoo. "Lower" is
        // left out, so the match is case-sensitive.
        SearchTypeFilterScope filter(dm, "Basic");
        EXPECT_EQ(descriptions(), (QStringList{"Beach", "Zoo"}));
        // Leaving by an exception checks that the scope lifts the filter while unwinding, not only
        // on a normal exit.
        throw std::runtime_error("window failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(dm.SearchTable.filtered());
    EXPECT_EQ(descriptions(), (QStringList{"Beach", "Dogs", "Lower", "Odd", "Zoo"}));
}

TEST_F(BasicSearchTest, ReplaceEditsTheLoadedSearchByIdAndRefusesAGoneOne)
{
    const qint64 loaded = addSearch("Beach", "Basic", "5\t1\t2");
    const qint64 other = addSearch("Zoo", "Basic", "0\t1\t2");
    // Moving the cursor to the other row proves that the replace finds its row by ID, not by the
    // current position.
    ASSERT_TRUE(dm.SearchTable.locate("SearchID", other));  // the table moved on
    ASSERT_TRUE(ReplaceSavedSearch(dm, loaded, "5\t3\t0"));
    // The replace leaves the edit pending; PostSavedSearch writes it.
    ASSERT_TRUE(PostSavedSearch(dm));
    ASSERT_TRUE(dm.SearchTable.locate("SearchID", loaded));
    EXPECT_EQ(readText(dm.SearchTable, "SearchData"), "5\t3\t0");
    ASSERT_TRUE(dm.SearchTable.locate("SearchID", other));
    EXPECT_EQ(readText(dm.SearchTable, "SearchData"), "0\t1\t2");

    ASSERT_TRUE(dm.SearchTable.locate("SearchID", loaded));
    // Once the loaded row is deleted, the replace must refuse. It shows one error, leaves the
    // table in Browse, and leaves the cursor on the remaining row's data.
    ASSERT_TRUE(dm.SearchTable.deleteRecord());
    EXPECT_FALSE(ReplaceSavedSearch(dm, loaded, "1\t1\t1"));
    EXPECT_EQ(messages.texts(), QStringList{"Error: The Search you loaded no longer exists, nothing was replaced!"});
    EXPECT_EQ(dm.SearchTable.state(), kv::data::DataSet::State::Browse);
    EXPECT_EQ(readText(dm.SearchTable, "SearchData"), "0\t1\t2");
}

TEST_F(BasicSearchTest, ADescriptionIsStoredOnOneLineWithinItsWidthQuotesAndAll)
{
    const struct {
        QString typed;
        QString stored;
    } cases[] = {
        {"Ann's \"best\" beach", "Ann's \"best\" beach"},
        {"Beach\tDogs", "Beach Dogs"},
        {"Beach\r\nDogs\nCats\rBirds", "Beach Dogs Cats Birds"},
        {QString(60, 'x'), QString(50, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // The append opens a new row with its type and data, and the test types the description
        // before posting.
        ASSERT_TRUE(AppendSavedSearch(dm, "Basic", "0\t1\t2"));
        dm.SearchTable.setFieldValue("SearchDescription", c.typed);
        ASSERT_TRUE(PostSavedSearch(dm));
        const qint64 id = kv::data::readInteger(dm.SearchTable, "SearchID");
        // Refreshing and locating again reads the stored value rather than the edit buffer.
        dm.SearchTable.refresh();
        ASSERT_TRUE(dm.SearchTable.locate("SearchID", id));
        EXPECT_EQ(readText(dm.SearchTable, "SearchDescription"), c.stored);
        EXPECT_EQ(readText(dm.SearchTable, "SearchType"), "Basic");
    }
}

TEST_F(BasicSearchTest, ClosingAPendingRowAsksOnlyAUserWhoMayPost)
{
    const qint64 id = addSearch("Beach", "Basic", "5\t1\t2");
    const struct {
        bool mayPost;
        MessageAnswer answer;
        int asked;
        const char* stored;
    } cases[] = {
        {true, MessageAnswer::Yes, 1, "Renamed"},
        {true, MessageAnswer::No, 1, "Beach"},
        {false, MessageAnswer::Yes, 0, "Beach"},
    };
    for (const auto& c : cases) {
        messages.clear();
        messages.addAnswer(c.answer);
        ASSERT_TRUE(dm.SearchTable.locate("SearchID", id));
        ASSERT_TRUE(dm.SearchTable.edit());
        dm.SearchTable.setFieldValue("SearchDescription", "Renamed");
        // Each case returns true and leaves nothing pending.
        EXPECT_TRUE(SaveOrCancelSavedSearch(dm, c.mayPost));
        EXPECT_EQ(messages.messages().size(), c.asked);
        EXPECT_FALSE(SavedSearchPending(dm));
        EXPECT_EQ(readText(dm.SearchTable, "SearchDescription"), QString::fromLatin1(c.stored));
        // The accepted rename is undone so that the next case starts from "Beach" again.
        if (c.answer == MessageAnswer::Yes && c.mayPost) {  // back for the next case
            ASSERT_TRUE(dm.SearchTable.edit());
            dm.SearchTable.setFieldValue("SearchDescription", "Beach");
            ASSERT_TRUE(dm.SearchTable.post());
        }
    }
    // A refused post keeps the row for the user to correct.
    messages.clear();
    messages.addAnswer(MessageAnswer::Yes);
    ASSERT_TRUE(AppendSavedSearch(dm, "Basic", "0\t1\t2"));
    // This call asks as a user who may post. The Yes answer leads to a post that is refused for
    // its empty description, so the call returns false and the row stays in Insert with both
    // messages recorded.
    EXPECT_FALSE(SaveOrCancelSavedSearch(dm));
    EXPECT_EQ(messages.texts(),
              (QStringList{"Changes Not Saved, Save Changes?", "Please Enter A Description for This Search"}));
    EXPECT_EQ(dm.SearchTable.state(), kv::data::DataSet::State::Insert);
    // Cancelling the pending insert keeps it from outliving the test.
    dm.SearchTable.cancel();
}

}  // namespace
