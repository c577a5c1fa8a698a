// The searches: rating restriction, duplicate rows of joined people and
// albums, outer joins, the person slide show list, the single-picture
// rating check, the attribute map, and engine errors.
#include "support/EnforcedRatings.h"
#include "support/StatusRecorder.h"
#include "support/TempCatalogue.h"

#include "data/StatusNotice.h"
#include "data/Table.h"
#include "search/QueryBuilder.h"
#include "search/SearchAttributeMap.h"

#include <gmock/gmock.h>

#include <functional>

using namespace kv::data;
using namespace kv::search;
using ::testing::HasSubstr;

namespace {

// The only status text any search here shows; expectStatusShownOnceAndClosed expects the
// recorder's shown list to hold exactly this one entry.
const QString kSearching = QStringLiteral("Please Wait: Searching Database!");

using kv::test::StatusRecorder;

// Takes the list by value and sorts the copy, for searches that take no order argument, so only
// membership is compared and not the order the engine returns.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Pictures (rating; people; albums):
//   1 "Beach day"        2003-05-17  place 1  rating 1  Ann, Cid, Eve  Holiday, Family
//   2 "Beach walk"       2001-07-04  place 1  rating 2  Bob, Fay       Holiday
//   3 "Secret beach"     2002-01-01  place 1  rating 3  Ann            Holiday
//   4 "Beach, unrated"   2004-01-01  place 1  Null      Ann            Holiday
//   5 "Town hall"        2005-09-09  place 2  rating 1  nobody         none
// Bob (2) photographed 1-4; picture 5 has no photographer or location.
// The user may see ratings 1 and 2.
// Every case runs on a catalogue file and on a catalogue on a server.
class QueryBuilderTest : public ::testing::TestWithParam<kv::test::Backend> {
protected:
    // Built from the test's backend parameter; it must stay declared before dm, because dm binds
    // to m.dm and members are initialised in declaration order.
    kv::test::OpenDataModule m{GetParam()};
    TProgramDataForm& dm = m.dm;
    // Installed as the status display in SetUp. It records each text shown and how many displays
    // are still open, and each case resets it with status = {}.
    StatusRecorder status;

    void SetUp() override
    {
        // The server backend needs a PostgreSQL test cluster; without one every case of that
        // instantiation is skipped rather than failed.
        if (!m.available())
            GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
        auto exec = [this](const char* sql) { m.db().exec(QString::fromUtf8(sql)); };
        exec(
            "INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone'), (2, 'Family'), "
            "(3, 'Private')");
        // Cid has a death date and Fay has no group. Bob and Eve have no preview picture;
        // FindPersonPictures relies on all of these.
        exec(
            "INSERT INTO Person (PersonID, PersonDescription, GroupType, DeathDate, PersonPicture) VALUES "
            "(1, 'Ann', 1, NULL, 1), (2, 'Bob', 1, NULL, NULL), (3, 'Cid', 1, '2001-02-03', 3), "
            "(4, 'Dee', 2, NULL, 2), (5, 'Eve', 2, NULL, NULL), (6, 'Fay', NULL, NULL, 5)");
        exec("INSERT INTO Album (AlbumID, AlbumDescription) VALUES (1, 'Holiday'), (2, 'Family')");
        // Bob (2) is the photographer of pictures 1 to 4. Picture 4's rating and picture 5's
        // photographer and storage location are NULL, so only an outer join keeps picture 5 in the
        // results.
        exec(
            "INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, PlaceID, CatagoryID, "
            "SubCatagoryID, PhotograherID, RatingID, MediaTypeID, StorageLocationID) VALUES "
            "(1, 'Beach day', '2003-05-17', 1, 1, 1, 2, 1, 1, 1), "
            "(2, 'Beach walk', '2001-07-04', 1, 1, NULL, 2, 2, 1, 1), "
            "(3, 'Secret beach', '2002-01-01', 1, 1, NULL, 2, 3, 1, 1), "
            "(4, 'Beach, unrated', '2004-01-01', 1, 1, NULL, 2, NULL, 1, 1), "
            "(5, 'Town hall', '2005-09-09', 2, 2, NULL, NULL, 1, 2, NULL)");
        // Picture 1 has three people and picture 2 has two, so a join on people yields several
        // rows per picture.
        exec(
            "INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 1), (1, 3), (1, 5), (2, 2), (2, 6), "
            "(3, 1), (4, 1)");
        // Picture 1 is in both albums, so a join on albums yields two rows for it.
        exec("INSERT INTO AlbumList (AlbumPictureID, AlbumID) VALUES (1, 1), (1, 2), (2, 1), (3, 1), (4, 1)");
        // Ratings 1 and 2 are permitted. Picture 3 (rating 3) and picture 4 (NULL rating) are
        // excluded from every restricted search.
        dm.PermittedRatings.append(1);
        dm.PermittedRatings.append(2);
        setStatusDisplay(&status);
    }
    // Clears the display so no pointer to this fixture's recorder outlives the fixture.
    void TearDown() override { setStatusDisplay(nullptr); }

    void expectStatusShownOnceAndClosed()
    {
        EXPECT_EQ(status.shown, QStringList{kSearching});
        // Zero open displays means every status the search opened was closed again, including when
        // it threw.
        EXPECT_EQ(status.open, 0);
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, QueryBuilderTest,
                         ::testing::Values(kv::test::Backend::File, kv::test::Backend::Server), kv::test::backendName);

TEST_P(QueryBuilderTest, RatingRestrictionListsMinusOneThenThePermittedRatings)
{
    // -1 always leads the list, so the In clause stays valid SQL when no ratings are permitted; no
    // fixture rating is -1, so it adds no rows.
    EXPECT_EQ(RatingRestriction(dm), "PI.RatingID In (-1, 1, 2)");
    dm.PermittedRatings.clear();
    EXPECT_EQ(RatingRestriction(dm), "PI.RatingID In (-1)");
}

TEST_P(QueryBuilderTest, FindByValueOnPictureAndLinkFields)
{
    struct Case {
        const char* field;
        const char* value;
        const char* orderBy;
        QStringList expected;
    };
    const Case cases[] = {
        // Picture 3's rating is not permitted, picture 4 has none.
        {"PI.PlaceID", "1", "PI.PictureDescription", {"1", "2"}},
        {"PI.PlaceID", "1", "PI.DateTaken", {"2", "1"}},
        {"PI.PlaceID", "1", "PI.DateTaken DESC", {"1", "2"}},
        // Found through the outer joins although it has no people or albums.
        {"PI.PlaceID", "2", "PI.PictureDescription", {"5"}},
        {"PP.PersonID", "1", "PI.PictureDescription", {"1"}},
        {"PP.PersonID", "6", "PI.PictureDescription", {"2"}},
        // Picture 1 is in both albums but listed once.
        {"AL.AlbumID", "1", "PI.DateTaken", {"2", "1"}},
        {"PI.PlaceID", "9", "PI.PictureDescription", {}},
    };
    // Each case resets the recorder, so the once-only status check applies to that case's search
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value + " by " + c.orderBy);
        status = {};
        // A stale entry that must be gone afterwards, showing the result list is replaced and not
        // appended to.
        dm.SearchResult.append(99);  // the previous search is replaced
        // Returns whether anything was found, so it must be false exactly when no IDs are
        // expected.
        EXPECT_EQ(FindPicturesByValue(dm, QString::fromUtf8(c.field), QString::fromUtf8(c.value),
                                      QString::fromUtf8(c.orderBy)),
                  !c.expected.isEmpty());
        // Order comes from orderBy. "Beach day" sorts before "Beach walk", giving 1, 2; by date
        // 2001-07-04 comes before 2003-05-17, giving 2, 1.
        EXPECT_EQ(dm.SearchResult.items(), c.expected);
        expectStatusShownOnceAndClosed();
        // The search must close its query whether or not it found anything.
        EXPECT_FALSE(dm.PictureInfoQuery.active());
    }
}

TEST_P(QueryBuilderTest, FindByConditionsListsEachPictureOnceAtItsFirstRow)
{
    // The condition lines are wrapped in their own parentheses, with the text in double quotes as
    // the windows write it. Upper on both sides makes the Like match case-insensitive, so pictures
    // 1 to 4 match and the ratings leave 1 and 2.
    const QStringList beach = {"(", "(Upper(PI.PictureDescription) Like Upper(\"%BEACH%\"))", ")"};
    struct Case {
        QStringList conditions;
        const char* orderBy;
        QStringList expected;
    };
    const Case cases[] = {
        // Rows: Ann 1, Bob 2, Cid 1, Eve 1, Fay 2.
        {beach, "P.PersonDescription", {"1", "2"}},
        // Rows: Fay 2, Eve 1, Cid 1, Bob 2, Ann 1.
        {beach, "P.PersonDescription DESC", {"2", "1"}},
        // Rows: Holiday "Beach walk" 2, Holiday "Beach day" 1, Family 1.
        {beach, "A.AlbumDescription DESC, PI.PictureDescription DESC", {"2", "1"}},
        {beach, "PI.DateTaken ASC", {"2", "1"}},
        // A condition on a joined person matches when any of them does.
        {{"(", "(P.DeathDate Is Not Null)", ")"}, "PI.PictureDescription", {"1"}},
        {{"(", "(PP.PersonID In (2,4))", ")"}, "PI.PictureDescription", {"2"}},
        // Dates are written as the windows write them; picture 4 (later than
        // the date) has no rating and is never found.
        {{"(", "(PI.DateTaken > \"01/01/2002\")", ")"}, "PI.DateTaken DESC", {"5", "1"}},
        // Empty condition lines are kept; picture 5 has no links at all.
        {{"(", "", "(PI.PlaceID = 2)", "", ")"}, "PI.PictureDescription", {"5"}},
        {{"(", "(PI.PlaceID = 9)", ")"}, "PI.PictureDescription", {}},
    };
    // Each picture takes the place of its first row in the sorted join. By person ascending, Ann's
    // row (picture 1) precedes Bob's (picture 2); descending, Fay's row (picture 2) comes first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conditions.join(' ').toStdString() + " by " + c.orderBy);
        status = {};
        dm.SearchResult.append(99);
        EXPECT_EQ(FindPicturesByConditions(dm, c.conditions, QString::fromUtf8(c.orderBy)), !c.expected.isEmpty());
        EXPECT_EQ(dm.SearchResult.items(), c.expected);
        expectStatusShownOnceAndClosed();
    }
}

TEST_P(QueryBuilderTest, ConditionLinesGoInAsGivenAndTheSortColumnsLoseTheirDirections)
{
    const QStringList conditions = {"(", "", "(PI.PlaceID = 2)", ")"};
    // Two sort columns, each with a direction, test that the directions are stripped for the
    // select list but kept in Order By.
    FindPicturesByConditions(dm, conditions, "PI.DateTaken DESC, P.PersonDescription ASC");
    const QStringList& sql = dm.PictureInfoQuery.sql();
    // 16 fixed lines come before the conditions and 3 after them (the closing parenthesis, the
    // rating line and Order By). Asserting the size first keeps the mid and at calls below in
    // range.
    ASSERT_EQ(sql.size(), 16 + conditions.size() + 3);
    // With DISTINCT the sort columns must appear in the select list, so they follow PictureID
    // there, without their ASC or DESC.
    EXPECT_EQ(sql.first(), "Select DISTINCT PI.PictureID, PI.DateTaken, P.PersonDescription");
    EXPECT_EQ(sql.mid(14, 2), (QStringList{"Where", "("}));
    EXPECT_EQ(sql.mid(16, conditions.size()), conditions);
    EXPECT_EQ(sql.at(sql.size() - 3), ")");
    // The rating restriction follows the closed condition group with And, so the conditions can
    // only narrow what the ratings allow.
    EXPECT_EQ(sql.at(sql.size() - 2), "And (PI.RatingID In (-1, 1, 2))");
    EXPECT_EQ(sql.last(), "Order By PI.DateTaken DESC, P.PersonDescription ASC");
}

TEST_P(QueryBuilderTest, NoConditionLinesReachPastTheRatingRestriction)
{
    // Only rating 1: of place 1 the user may see picture 1, not picture 2
    // (rating 2), 3 (rating 3) or 4 (no rating); picture 5 is at place 2.
    dm.PermittedRatings.clear();
    dm.PermittedRatings.append(1);
    // With only rating 1 permitted, place 1 gives picture 1 and place 2 gives picture 5.
    const QStringList seen = {"1", "5"};
    struct Case {
        const char* what;
        QStringList conditions;
        QStringList expected;  // empty: refused
    };
    // An Or across lines or misnested lines are accepted when the total is balanced. A ")" inside
    // quotes is not counted. Lines whose running depth drops below zero, or that end unbalanced,
    // are refused.
    const Case cases[] = {
        {"Or between two rows", {"(PI.PlaceID = 1)", "Or (PI.PlaceID = 2)"}, seen},
        {"misnested, balanced", {"(", "(PI.PlaceID = 1))", "Or ((PI.PlaceID = 2)", ")"}, seen},
        {"parentheses in a text", {"(Upper(PI.PictureDescription) Like \"%)%\")", "Or (PI.PlaceID = 2)"}, {"5"}},
        // Balanced in the statement once enclosed, but closing the pair
        // that encloses them.
        {"closes more than it opened", {"(PI.PlaceID = 1))", "Or ((PI.PlaceID = 2)"}, {}},
        {"unbalanced", {"((PI.PlaceID = 1)", "Or (PI.PlaceID = 2)"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        status = {};
        dm.SearchResult.append(99);
        // A refused search throws EngineError and still empties the result, dropping the stale 99.
        if (c.expected.isEmpty()) {
            EXPECT_THROW(FindPicturesByConditions(dm, c.conditions, "PI.PictureID"), EngineError);
            EXPECT_TRUE(dm.SearchResult.isEmpty());
        } else {
            EXPECT_TRUE(FindPicturesByConditions(dm, c.conditions, "PI.PictureID"));
            EXPECT_EQ(dm.SearchResult.items(), c.expected);
        }
        // Open must return to zero on both the accepted and the thrown path.
        EXPECT_EQ(status.open, 0);
        EXPECT_FALSE(dm.PictureInfoQuery.active());
    }
}

TEST_P(QueryBuilderTest, NoPermittedRatingsFindsNothing)
{
    dm.PermittedRatings.clear();
    // The searches that return nothing are wrapped to report whether the result list is non-empty,
    // so every search is checked the same way.
    const std::pair<const char*, std::function<bool()>> searches[] = {
        {"by value", [&] { return FindPicturesByValue(dm, "PI.PlaceID", "1", "PI.PictureDescription"); }},
        {"by conditions",
         [&] {
             return FindPicturesByConditions(dm, {"(", "(PI.PictureID > 0)", ")"}, "PI.PictureDescription");
         }},
        {"with attribute",
         [&] {
             FindPicturesWithAttribute(dm, "PlaceID", 1);
             return !dm.SearchResult.isEmpty();
         }},
        {"in album",
         [&] {
             FindPicturesInAlbum(dm, 1);
             return !dm.SearchResult.isEmpty();
         }},
        {"with person",
         [&] {
             FindPicturesWithPerson(dm, 1);
             return !dm.SearchResult.isEmpty();
         }},
    };
    for (const auto& [name, search] : searches) {
        SCOPED_TRACE(name);
        dm.SearchResult.append(99);
        // With no permitted ratings only "In (-1)" remains, which matches no picture.
        EXPECT_FALSE(search());
        EXPECT_TRUE(dm.SearchResult.isEmpty());
    }
}

TEST_P(QueryBuilderTest, FindPicturesWithAttributeAlbumOrPersonIsRestrictedAndShowsNoStatus)
{
    // RatingID 3 finds nothing because rating 3 is not permitted. Photographer 2 took pictures 1
    // to 4, and of those only 1 and 2 remain. Fay (6) is only in picture 2.
    const std::pair<std::function<void()>, QStringList> cases[] = {
        {[&] { FindPicturesWithAttribute(dm, "PlaceID", 1); }, {"1", "2"}},
        {[&] { FindPicturesWithAttribute(dm, "PhotograherID", 2); }, {"1", "2"}},
        {[&] { FindPicturesWithAttribute(dm, "RatingID", 3); }, {}},
        {[&] { FindPicturesInAlbum(dm, 1); }, {"1", "2"}},
        {[&] { FindPicturesInAlbum(dm, 2); }, {"1"}},
        {[&] { FindPicturesWithPerson(dm, 1); }, {"1"}},
        {[&] { FindPicturesWithPerson(dm, 6); }, {"2"}},
    };
    int i = 0;
    for (const auto& [search, expected] : cases) {
        // Cases are identified by their index in the trace.
        SCOPED_TRACE(i++);
        dm.SearchResult.append(99);
        search();
        EXPECT_EQ(sorted(dm.SearchResult.items()), expected);
        EXPECT_FALSE(dm.PictureInfoQuery.active());
    }
    // None of these searches shows the searching status, checked once over every case.
    EXPECT_TRUE(status.shown.isEmpty());
}

TEST_P(QueryBuilderTest, FindPersonPicturesByGroupAndDeceased)
{
    struct Case {
        const char* groupList;
        bool includeDeceased;
        QStringList expected;
    };
    // Preview pictures: Ann 1, Cid 3 (deceased; a picture the user may not
    // see, so never listed), Dee 2, Fay 5 (no group), Gil 5 (deceased), Hal
    // 99 (a picture that is gone). Bob and Eve have none.
    m.db().exec(
        QStringLiteral("INSERT INTO Person (PersonID, PersonDescription, GroupType, DeathDate, "
                       "PersonPicture) VALUES (7, 'Gil', 2, '1999-09-09', 5), (8, 'Hal', 1, NULL, 99)"));
    // An empty group list takes every group, including Fay's NULL one. Each person gives one
    // entry, so Fay and Gil both give 5. Cid's picture 3 is not permitted and Hal's 99 does not
    // exist. Excluding deceased people drops Gil, and "(3)" matches nobody and returns false.
    const Case cases[] = {
        {"", true, {"1", "2", "5", "5"}},
        {"", false, {"1", "2", "5"}},
        {"(1)", true, {"1"}},
        {"(1)", false, {"1"}},
        {"(2)", true, {"2", "5"}},
        {"(2)", false, {"2"}},
        {"(1,2)", false, {"1", "2"}},
        {"(3)", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("groups '") + c.groupList + "' deceased " + (c.includeDeceased ? "in" : "out"));
        status = {};
        EXPECT_EQ(FindPersonPictures(dm, QString::fromUtf8(c.groupList), c.includeDeceased), !c.expected.isEmpty());
        EXPECT_EQ(dm.SearchResult.items(), c.expected);
        expectStatusShownOnceAndClosed();
    }
}

TEST_P(QueryBuilderTest, IsPictureRatingAllowed)
{
    struct Case {
        qint64 picture;
        bool enforceRating;
        bool allowed;
    };
    // With enforcement off every ID is allowed, even a missing one. With it on, a missing picture,
    // rating 3 and a NULL rating are all refused.
    const Case cases[] = {
        {99, true, false}, {99, false, true},                                                        // no such picture
        {1, true, true},   {2, true, true},   {3, true, false}, {3, false, true}, {4, true, false},  // Null rating
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture) + (c.enforceRating ? " enforced" : " not enforced"));
        const kv::test::EnforcedRatings rule(c.enforceRating);  // the user's own flag
        EXPECT_EQ(IsPictureRatingAllowed(dm, c.picture), c.allowed);
        // The check must leave the shared query neither active nor prepared.
        EXPECT_FALSE(dm.PictureInfoQuery.active());
        EXPECT_FALSE(dm.PictureInfoQuery.prepared());
    }
}

TEST_P(QueryBuilderTest, EngineErrorReachesTheCallerWithTheStatusClosedAndNothingFound)
{
    // Each pair holds a substring the engine's message must contain, and the search that provokes
    // that error.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"NoSuchColumn",
         [&] {
             FindPicturesByConditions(dm, {"(", "(PI.NoSuchColumn = 1)", ")"}, "PI.PictureDescription");
         }},
        {"NoSuchColumn", [&] { FindPicturesByValue(dm, "PI.NoSuchColumn", "1", "PI.PictureDescription"); }},
        {"syntax error", [&] { FindPersonPictures(dm, "(1,)", true); }},
        // Counted but unmatched parentheses, as the advanced search lets through.
        {"parentheses",
         [&] {
             FindPicturesByConditions(dm, {"(", "(PI.PlaceID = 1)))", "And (((PI.PlaceID = 2)", ")"}, "PI.DateTaken");
         }},
    };
    for (const auto& [message, search] : cases) {
        SCOPED_TRACE(message);
        status = {};
        dm.SearchResult.append(99);
        // A search that returns normally is itself a failure here.
        try {
            search();
            ADD_FAILURE() << "no engine error";
        } catch (const EngineError& e) {
            EXPECT_THAT(e.message().toStdString(), HasSubstr(message));
        }
        // Even a failing search empties the result, so the stale 99 must be gone.
        EXPECT_TRUE(dm.SearchResult.isEmpty());
        expectStatusShownOnceAndClosed();
        EXPECT_FALSE(dm.PictureInfoQuery.active());
    }
}

TEST_P(QueryBuilderTest, EveryAttributeMapsToItsValueRowsAndItsPictureField)
{
    struct Case {
        const char* label;
        qint64 value;
        QStringList expected;
    };
    // Photographer 2 covers pictures 1 to 4, which the ratings reduce to 1 and 2. Person 2 (Bob)
    // appears only in picture 2. Storage location 1 holds pictures 1 to 4, which also leaves 1 and
    // 2.
    const Case cases[] = {
        {"Place", 2, {"5"}},  {"Category", 2, {"5"}},     {"Photographer", 2, {"1", "2"}},  // took pictures 1 to 4
        {"Rating", 2, {"2"}}, {"Media Type", 2, {"5"}},   {"Person", 2, {"2"}},             // shown in picture 2
        {"Album", 2, {"1"}},  {"Sub-Category", 1, {"1"}}, {"Storage Location", 1, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto attribute = SearchAttributeMap(dm, QString::fromUtf8(c.label));
        ASSERT_TRUE(attribute);
        ASSERT_NE(attribute->source, nullptr);
        // qobject_cast gives nullptr when the data set is not a Table, so the assertion guards the
        // dereferences below.
        auto* table = qobject_cast<Table*>(attribute->source->dataSet());
        ASSERT_NE(table, nullptr);
        // The file name is compared case-insensitively, and the actual name is printed on
        // mismatch.
        EXPECT_EQ(table->fileName().compare(attribute->tableFile, Qt::CaseInsensitive), 0)
            << table->fileName().toStdString();
        EXPECT_TRUE(table->hasField(attribute->keyField));
        // The shown fields are one semicolon-separated string, and each name in it must exist in
        // the table.
        for (const QString& shown : attribute->shownFields.split(';'))
            EXPECT_TRUE(table->hasField(shown)) << shown.toStdString();
        // The prefix and picture field together form the column the by-value search uses, so each
        // label is tested end to end against the fixture.
        FindPicturesByValue(dm, attribute->prefix + attribute->pictureField, QString::number(c.value),
                            "PI.PictureDescription");
        EXPECT_EQ(sorted(dm.SearchResult.items()), c.expected);
    }
    // Lookup is by exact label. A different letter case, a plural, a respelling or an empty label
    // all yield nothing.
    for (const char* unknown : {"place", "Places", "Subcategory", ""})
        EXPECT_FALSE(SearchAttributeMap(dm, QString::fromUtf8(unknown))) << unknown;
}

}  // namespace
