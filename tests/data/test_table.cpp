// The navigational table: order, filters, finds, master-detail links, hooks.
#include "support/TempCatalogue.h"

#include "data/FieldValue.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

using namespace kv::data;
using kv::test::OpenDataModule;

namespace {

// Collects the named field's text from every row the table reaches, from first() until eof(). The
// walk moves the current row, and it leaves the table on its last row with eof() set, so later
// reads in a test start from there unless they reposition.
QStringList walk(Table& t, const QString& field)
{
    QStringList out;
    for (t.first(); !t.eof(); t.next())
        out << readText(t, field);
    return out;
}

// Inserts a row, sets each named field, and posts it. The insert is a non-fatal EXPECT, but the
// post is an ASSERT. A failed post ends only this helper, so the calling test runs on and reports
// whatever follows.
void addRow(Table& t, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    EXPECT_TRUE(t.insert());
    for (const auto& [name, value] : values)
        t.setFieldValue(QString::fromLatin1(name), value);
    ASSERT_TRUE(t.post());
}

// Runs f and returns the message of an EngineError it throws. If nothing is thrown it returns an
// empty string, and exceptions of any other type pass through to the test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EngineError& e) {
        return e.message();
    }
    return {};
}

// Every case runs on a catalogue file and on a catalogue on a server.
class TableTest : public ::testing::TestWithParam<kv::test::Backend> {
protected:
    // Declared before dm, so the module exists when dm binds to its data form. Reordering these
    // two members would bind the reference to an unconstructed object.
    OpenDataModule m{GetParam()};
    TProgramDataForm& dm = m.dm;

    // Skips the case when the backend for this parameter can't be reached, so the server run
    // doesn't fail where no test cluster is set up.
    void SetUp() override
    {
        if (!m.available())
            GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
    }

    // Posts one Place row per name, in the order given; each post goes through the table, so its
    // hooks and ordering apply.
    void addPlaces(const QStringList& names)
    {
        for (const QString& n : names)
            addRow(dm.PlaceTable, {{"PlaceDescription", n}});
    }
};

// Cases of the catalogue file alone (its write-ahead log).
using TableFileTest = TableTest;

}  // namespace

// Runs every TableTest case twice, once per backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, TableTest, ::testing::Values(kv::test::Backend::File, kv::test::Backend::Server),
                         kv::test::backendName);
// TableFileTest cases run only on the file backend.
INSTANTIATE_TEST_SUITE_P(File, TableFileTest, ::testing::Values(kv::test::Backend::File), kv::test::backendName);

TEST_P(TableTest, IndexOrderIgnoresLetterCaseAndNewRowsTakeTheirPlace)
{
    // Inserted out of order and in mixed case, the rows walk as Alpha, alpha2, beta, gamma: the
    // index compares without letter case.
    addPlaces({"beta", "Alpha", "gamma", "alpha2"});
    EXPECT_EQ(walk(dm.PlaceTable, "PlaceDescription"), QStringList({"Alpha", "alpha2", "beta", "gamma"}));

    // A posted row lands where the order puts it and becomes current.
    addRow(dm.PlaceTable, {{"PlaceDescription", "Delta"}});
    // Delta sorts between beta and gamma, so after its post it is current and the next row is
    // gamma.
    EXPECT_EQ(readText(dm.PlaceTable, "PlaceDescription"), "Delta");
    dm.PlaceTable.next();
    EXPECT_EQ(readText(dm.PlaceTable, "PlaceDescription"), "gamma");

    // An edit that changes the key moves the row.
    dm.PlaceTable.first();
    // first() is Alpha, and renaming it to zulu moves that row from the front to the end of the
    // index order.
    ASSERT_TRUE(dm.PlaceTable.edit());
    dm.PlaceTable.setFieldValue("PlaceDescription", "zulu");
    ASSERT_TRUE(dm.PlaceTable.post());
    EXPECT_EQ(walk(dm.PlaceTable, "PlaceDescription"), QStringList({"alpha2", "beta", "Delta", "gamma", "zulu"}));

    // Key order when no index is set
    dm.PlaceTable.setIndexName(QString());
    // With no index the rows follow their keys, which are their insertion order: beta 1, Alpha
    // (now zulu) 2, gamma 3, alpha2 4, Delta 5. The edited row keeps key 2, so zulu comes second.
    EXPECT_EQ(walk(dm.PlaceTable, "PlaceDescription"), QStringList({"beta", "zulu", "gamma", "alpha2", "Delta"}));
}

// Many posts, edits that move rows and deletes, one after the other: the
// table's own order after each stays the order the catalogue lists, also
// once the keys read while placing earlier rows have changed.
// On a catalogue file: its rows listed at once (first page of 256) and
// page by page (2).
class PostedRowsTest : public ::testing::TestWithParam<int> {
protected:
    // Built with no backend argument, unlike TableTest, so these cases don't take a backend
    // parameter.
    OpenDataModule m;
    TProgramDataForm& dm = m.dm;
};

TEST_P(PostedRowsTest, PostedRowsKeepTheListedOrderThroughEditsAndDeletes)
{
    Table& t = dm.PlaceTable;
    // The table is closed, given the parameter's first-page size, and opened again, so the listing
    // starts with pages of that size.
    t.close();
    t.setFirstPageRows(GetParam());
    t.open();
    // The reference order, read straight from the catalogue: description without letter case, then
    // rowid to settle ties between equal descriptions.
    const auto listed = [&] {
        QStringList names;
        Statement st(m.db(), "SELECT PlaceDescription FROM Place ORDER BY PlaceDescription COLLATE NOCASE, rowid");
        while (st.step())
            names << st.column(0).toString();
        return names;
    };
    // A fixed seed and a linear congruential step give the same sequence of actions and names on
    // every run, so a failing step can be reproduced. Each call advances the seed and uses its
    // upper bits modulo below, which must be positive.
    quint32 seed = 12345;
    const auto nextRandom = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<quint32>(below));
    };
    // Names mix P and p and repeat numbers below 500, so equal descriptions in different cases
    // occur and the rowid tie-break is exercised.
    const auto name = [&] { return QStringLiteral("%1place %2").arg(nextRandom(2) ? "P" : "p").arg(nextRandom(500)); };
    // Sixty rows are posted through the table before the mixed steps begin.
    for (int i = 0; i < 60; ++i)
        addRow(t, {{"PlaceDescription", name()}});
    for (int step = 0; step < 150; ++step) {
        t.refresh();  // listed again: page by page, the steps below meet rows not listed yet
        // 0 posts a new row, 1 renames a row at a random position, and 2 deletes one; adding,
        // editing and deleting are equally likely.
        const int action = nextRandom(3);
        if (action == 0) {
            addRow(t, {{"PlaceDescription", name()}});
        } else {
            t.first();
            // Steps k rows from the first, with k drawn below the catalogue's current row count,
            // so the chosen row is one that exists.
            for (int k = nextRandom(static_cast<int>(listed().size())); k > 0; --k)
                t.next();
            if (action == 1) {
                ASSERT_TRUE(t.edit());
                t.setFieldValue("PlaceDescription", name());
                ASSERT_TRUE(t.post());
            } else {
                ASSERT_TRUE(t.deleteRecord());
            }
        }
        // An ASSERT stops at the first step whose walk differs from the catalogue, and the message
        // names that step.
        ASSERT_EQ(walk(t, "PlaceDescription"), listed()) << "after step " << step;
    }
}

// With 256 the 60 to 110 or so rows fit in the first page; with 2 the listing goes page by page.
INSTANTIATE_TEST_SUITE_P(FirstPage, PostedRowsTest, ::testing::Values(256, 2));

// A table whose order follows an index lists its rows a page at a time
// (here pages of 2, 4, 8, ...): whatever is done part way through the
// listing, the rows reached are those the catalogue holds, in its order,
// each once.
TEST(ListedPages, RowsListedPageByPageAreTheCataloguesInItsOrder)
{
    // Recreated for each case below, so every case starts from a new catalogue with the same 60
    // pictures.
    std::unique_ptr<kv::test::OpenDataModule> mod;
    std::unique_ptr<Database> other;  // another program on the catalogue
    // A lambda rather than a reference, because mod is replaced per case and a reference would
    // outlive its module.
    const auto table = [&]() -> Table& { return mod->dm.PictureInfoTable; };
    // Lists the PictureIDs the catalogue orders by the given expression with rowid as tie-break,
    // keeping only the listed ratings. This gives the expected order for each case.
    const auto order = [&](const QString& orderBy, const QString& ratings) {
        QList<qint64> ids;
        Statement st(mod->db(),
                     QStringLiteral("SELECT PictureID FROM PictureInfo WHERE RatingID IN (%1) ORDER BY %2, rowid")
                         .arg(ratings, orderBy));
        while (st.step())
            ids << st.column(0).toLongLong();
        return ids;
    };
    // Orders by description without letter case, matching the PictureDescriptionIndex the table is
    // given.
    const QString byDescription = QStringLiteral("PictureDescription COLLATE NOCASE");
    const QString byDate = QStringLiteral("DateTaken");
    const QString permitted = QStringLiteral("1,2,3,4");
    const auto id = [&] { return readInteger(table(), "PictureID"); };
    // Walks on from the current row to the end.
    const auto walkOn = [&] {
        QList<qint64> ids;
        for (; !table().eof(); table().next())
            ids << id();
        return ids;
    };
    const auto walkAll = [&] {
        table().first();
        return walkOn();
    };

    using Reached = std::pair<QList<qint64>, QList<qint64>>;  // the rows reached, the rows expected
    // Each case moves the table in its own way and returns the IDs it reached beside the IDs the
    // catalogue gives for the same stretch.
    const struct {
        const char* name;
        std::function<Reached(Table&)> run;
    } cases[] = {
        {"first screen",
         [&](Table& t) {
             QList<qint64> ids;
             // Reads the first six rows, then checks that fewer than 20 rows have been listed. The
             // rest of the 60 stay unlisted until reached.
             for (t.first(); ids.size() < 6; t.next())
                 ids << id();
             EXPECT_LT(t.listedRows(), 20) << "the first screen lists every row";
             return Reached{ids, order(byDescription, permitted).mid(0, 6)};
         }},
        {"jump to the end and back",
         [&](Table& t) {
             // Jumping straight to the end, then stepping back five times and prepending each ID,
             // gives the last five rows in forward order.
             t.last();
             EXPECT_TRUE(t.eof());
             QList<qint64> ids;
             for (int i = 0; i < 5; ++i, t.prior())
                 ids.prepend(id());
             // The count includes rows with a Null rating, which the reached rows exclude: IN
             // (1,2,3,4) is not true for Null. So recordCount follows the list condition rather
             // than the filter.
             Statement admitted(mod->db(),
                                "SELECT count(*) FROM PictureInfo WHERE RatingID IS NULL OR RatingID IN (1,2,3,4)");
             EXPECT_TRUE(admitted.step());
             EXPECT_EQ(t.recordCount(), admitted.column(0).toInt()) << "every row the list condition admits";
             const QList<qint64> all = order(byDescription, permitted);
             return Reached{ids, all.mid(all.size() - 5)};
         }},
        {"order changed part way",
         [&](Table& t) {
             // After two rows have been read, the index changes, and the walk from first() must
             // follow the new order from the start.
             t.first();
             t.next();
             t.setIndexName("DateTakenIDX");  // Null dates first
             return Reached{walkAll(), order(byDate, permitted)};
         }},
        {"refiltered part way",
         [&](Table& t) {
             t.first();
             t.next();
             // Narrows the permitted ratings to 2 and 3, then refilters; the walk after that
             // follows only those ratings.
             mod->dm.PermittedRatings.clear();
             mod->dm.PermittedRatings.append(2);
             mod->dm.PermittedRatings.append(3);
             t.refilter();
             return Reached{walkAll(), order(byDescription, QStringLiteral("2,3"))};
         }},
        {"rows deleted elsewhere while paging",
         [&](Table& t) {
             // With the table on expected[2], rows 1, 6 and 40 are deleted by the other
             // connection. Row 1 has been read already; the other two have not been listed yet,
             // with pages of 2.
             QList<qint64> expected = order(byDescription, permitted);
             t.first();
             t.next();
             t.next();
             // One listed and read, two not listed yet.
             const qint64 gone[] = {expected[1], expected[6], expected[40]};
             for (qint64 picture : gone) {
                 other->exec(QStringLiteral("DELETE FROM PictureInfo WHERE PictureID = %1").arg(picture));
                 expected.removeOne(picture);
             }
             // Stepping back from expected[2] passes the deleted expected[1] and lands on
             // expected[0]. The walk on from there must skip all three deleted rows.
             t.prior();
             EXPECT_EQ(id(), expected[0]) << "the row deleted is passed";
             return Reached{walkOn(), expected};
         }},
        {"row listed, then moved elsewhere after the listed rows",
         [&](Table& t) {
             // before[1] is renamed to sort last by the other connection after it was listed; the
             // walk must show it once, in its listed place, and not again at the end.
             const QList<qint64> before = order(byDescription, permitted);
             t.first();
             t.next();
             // It stays where it was listed, once.
             other->exec(QStringLiteral("UPDATE PictureInfo SET PictureDescription = 'zzz' WHERE PictureID = %1")
                             .arg(before[1]));
             return Reached{walkAll(), before};
         }},
        {"located beyond the listed rows",
         [&](Table& t) {
             const QList<qint64> all = order(byDescription, permitted);
             t.first();
             // Row 31 lies beyond the rows listed so far. Locating it and stepping back must give
             // row 30 from the catalogue's order.
             EXPECT_TRUE(t.locate("PictureID", all[31]));
             QList<qint64> ids{id()};
             t.prior();
             ids.prepend(id());
             // The bookmark is the PictureID, so jumping to all[40] and stepping on must give rows
             // 40 and 41.
             EXPECT_TRUE(t.gotoBookmark(all[40]));
             ids << id();
             t.next();
             ids << id();
             return Reached{ids, {all[30], all[31], all[40], all[41]}};
         }},
        {"edited to sort after the listed rows",
         [&](Table& t) {
             // The first row is renamed to zzz. It stays current, and since it now sorts last, the
             // next step reaches eof.
             const qint64 first = order(byDescription, permitted).front();
             t.first();
             EXPECT_TRUE(t.edit());
             t.setFieldValue("PictureDescription", "zzz");
             EXPECT_TRUE(t.post());
             EXPECT_EQ(id(), first) << "the edited row stays current";
             t.next();
             EXPECT_TRUE(t.eof());
             return Reached{walkAll(), order(byDescription, permitted)};
         }},
        {"posted to sort after the listed rows",
         [&](Table& t) {
             t.first();
             // Rating 1 lets the filter admit the new row, and zzz new sorts after every generated
             // description.
             addRow(t, {{"PictureDescription", "zzz new"}, {"RatingID", 1}});
             EXPECT_EQ(readText(t, "PictureDescription"), "zzz new") << "the posted row is current";
             t.next();
             EXPECT_TRUE(t.eof());
             return Reached{walkAll(), order(byDescription, permitted)};
         }},
    };
    // Each case gets its own trace name, so a failure reports which case it came from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mod = std::make_unique<kv::test::OpenDataModule>();
        // A second connection on the same catalogue file, used by the cases that change rows
        // behind the table.
        other = Database::open(mod->catalogue.path(), false);
        // 60 pictures: descriptions in both letter cases with repeats, dates
        // with repeats and Nulls, ratings 1 to 5 and Null (5 and Null refused).
        {
            WriteTransaction tx(mod->db());
            Statement st(mod->db(),
                         "INSERT INTO PictureInfo (PictureDescription, DateTaken, RatingID) VALUES (?, ?, ?)");
            // For i = 1 the row is Pic 37, taken 2000-01-14, rating 2. For i = 7 it is Same, taken
            // 2000-01-02, rating 3. Multiples of 5 have no date and rating 1; multiples of 11 have
            // no rating.
            for (int i = 1; i <= 60; ++i) {
                // The one prepared statement is reset before each row's bindings.
                st.reset();
                st.bind(1, i % 7 == 0 ? QStringLiteral("Same")
                                      : QStringLiteral("%1ic %2").arg(i % 2 ? "P" : "p").arg(i * 37 % 60));
                st.bind(2, i % 5 == 0 ? QVariant() : QVariant(isoDate(QDate(2000, 1, 1).addDays(i * 13 % 30))));
                st.bind(3, i % 11 == 0 ? QVariant() : QVariant(i % 5 + 1));
                st.step();
            }
            tx.commit();
        }
        // Ratings 1 to 4 are permitted, matching the permitted list the expected orders use.
        for (int rating = 1; rating <= 4; ++rating)
            mod->dm.PermittedRatings.append(rating);
        Table& t = table();
        t.close();
        // Pages of 2 make every case cross page boundaries within a few rows.
        t.setFirstPageRows(2);
        t.setIndexName("PictureDescriptionIndex");
        t.open();
        // Filtering is turned on after open, so the permitted ratings apply before the case runs.
        t.setFiltered(true);
        const auto [reached, expected] = c.run(t);
        EXPECT_EQ(reached, expected);
        // The second connection is released before the module that owns the catalogue it points
        // at.
        other.reset();
        mod.reset();
    }
}

TEST_P(TableTest, BofAndEofFollowTheDataSetRules)
{
    Table& t = dm.PlaceTable;
    // An empty table is at both ends at once.
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.bof());
    EXPECT_TRUE(t.eof());
    addPlaces({"a", "b"});
    t.first();
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    t.next();
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(readText(t, "PlaceDescription"), "b");
    // Stepping past the last row sets eof but leaves the last row current.
    t.next();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(readText(t, "PlaceDescription"), "b");  // stays on the last row
    t.prior();
    EXPECT_EQ(readText(t, "PlaceDescription"), "a");
    t.prior();
    EXPECT_TRUE(t.bof());
    // last() sets eof on the last row, as stepping past it does.
    t.last();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(readText(t, "PlaceDescription"), "b");
}

TEST_P(TableTest, FilteredNavigationAndFindsStopOnlyAtAcceptedRows)
{
    addPlaces({"Beach", "Attic", "Barn", "Bay", "Cellar"});
    Table& t = dm.PlaceTable;
    int calls = 0;
    // Counts its calls so the test can show the filtered listing consults it. Only rows starting
    // with B pass.
    t.onFilterRecord = [&calls](Table& table) {
        ++calls;
        return readText(table, "PlaceDescription").startsWith('B');
    };
    // Filter off: every row is reached, but the finds use the filter.
    EXPECT_EQ(walk(t, "PlaceDescription").size(), 5);
    // With filtering off the walk reaches all five rows, but the finds still stop only at rows the
    // hook accepts. In index order that is Barn, Bay, Beach.
    ASSERT_TRUE(t.findFirst());
    EXPECT_EQ(readText(t, "PlaceDescription"), "Barn");
    ASSERT_TRUE(t.findNext());
    EXPECT_EQ(readText(t, "PlaceDescription"), "Bay");
    ASSERT_TRUE(t.findNext());
    EXPECT_EQ(readText(t, "PlaceDescription"), "Beach");
    EXPECT_FALSE(t.findNext());
    EXPECT_EQ(readText(t, "PlaceDescription"), "Beach");  // a failed find does not move
    ASSERT_TRUE(t.findPrior());
    EXPECT_EQ(readText(t, "PlaceDescription"), "Bay");
    ASSERT_TRUE(t.findLast());
    EXPECT_EQ(readText(t, "PlaceDescription"), "Beach");

    t.setFiltered(true);
    EXPECT_EQ(walk(t, "PlaceDescription"), QStringList({"Barn", "Bay", "Beach"}));
    t.last();
    EXPECT_EQ(readText(t, "PlaceDescription"), "Beach");
    EXPECT_GT(calls, 0);

    // Replaced by a hook that refuses every row. Turning filtering off and on again makes the
    // table list by the new hook, so it has no rows and findFirst fails.
    t.onFilterRecord = [](Table&) { return false; };
    t.setFiltered(false);
    t.setFiltered(true);
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.findFirst());
}

// Listing the rows again by a filter whose condition changed: the rows
// follow the condition now in force, from the first row, whether Filtered
// was on already or not.
TEST_P(TableTest, RefilterListsTheRowsByTheFilterInForceNow)
{
    addPlaces({"Beach", "Attic", "Barn", "Bay", "Cellar"});
    Table& t = dm.PlaceTable;
    QString letter = "B";
    // The hook and the list condition read the same letter by reference. Changing letter before
    // refilter() changes both the rows listed and the rows accepted.
    t.onFilterRecord = [&letter](Table& table) { return readText(table, "PlaceDescription").startsWith(letter); };
    t.listCondition = [&letter] { return QString("substr(PlaceDescription, 1, 1) = '%1'").arg(letter); };
    // Refilter turns filtering on when it was off.
    t.refilter();
    EXPECT_TRUE(t.filtered());
    EXPECT_EQ(walk(t, "PlaceDescription"), QStringList({"Barn", "Bay", "Beach"}));
    t.last();
    // The table was on Beach; refiltering by C moves it to the first row of the new listing,
    // Cellar.
    letter = "C";
    t.refilter();
    EXPECT_EQ(readText(t, "PlaceDescription"), "Cellar");
    EXPECT_EQ(walk(t, "PlaceDescription"), QStringList({"Cellar"}));
    letter = "D";
    t.refilter();
    EXPECT_TRUE(t.isEmpty());
}

TEST_P(TableTest, LocateFindsByValueWithinTheOrder)
{
    addPlaces({"One", "Two", "Three"});
    Table& t = dm.PlaceTable;
    // Locate finds a row by a field's value and makes it current.
    ASSERT_TRUE(t.locate("PlaceDescription", "Two"));
    EXPECT_EQ(readText(t, "PlaceDescription"), "Two");
    // A failed locate leaves the current row where it was.
    EXPECT_FALSE(t.locate("PlaceDescription", "Four"));
    EXPECT_EQ(readText(t, "PlaceDescription"), "Two");
    // PlaceID 1 is the first row posted, One.
    ASSERT_TRUE(t.locate("PlaceID", 1));
    EXPECT_EQ(readText(t, "PlaceDescription"), "One");
}

TEST_P(TableTest, MasterDetailLinksFollowTheMasterRow)
{
    addRow(dm.CategoryTable, {{"CatagoryDescription", "Animals"}});
    addRow(dm.CategoryTable, {{"CatagoryDescription", "Buildings"}});
    // CatagoryID 1 and 2 are the keys the two categories just posted received.
    addRow(dm.SubCategoryTable, {{"CatagoryID", 1}, {"SubCatagoryDescription", "Dogs"}});
    addRow(dm.SubCategoryTable, {{"CatagoryID", 1}, {"SubCatagoryDescription", "Cats"}});
    addRow(dm.SubCategoryTable, {{"CatagoryID", 2}, {"SubCatagoryDescription", "Barns"}});

    ASSERT_TRUE(dm.CategoryTable.locate("CatagoryDescription", "Animals"));
    // With Animals current, the detail table lists only its two sub-categories. Its CatDescription
    // lookup gives the master's description.
    EXPECT_EQ(walk(dm.SubCategoryTable, "SubCatagoryDescription"), QStringList({"Dogs", "Cats"}));
    EXPECT_EQ(readText(dm.SubCategoryTable, "CatDescription"), "Animals");
    dm.CategoryTable.next();
    EXPECT_EQ(walk(dm.SubCategoryTable, "SubCatagoryDescription"), QStringList({"Barns"}));

    // Detached, the detail lists every row whatever the master's row; reattached, it follows
    // Buildings again.
    dm.SubCategoryTable.detachMaster();
    EXPECT_EQ(walk(dm.SubCategoryTable, "SubCatagoryDescription").size(), 3);
    dm.SubCategoryTable.attachMaster();
    EXPECT_EQ(walk(dm.SubCategoryTable, "SubCatagoryDescription"), QStringList({"Barns"}));

    // A master being inserted has no key yet: no detail rows.
    EXPECT_TRUE(dm.CategoryTable.insert());
    EXPECT_TRUE(dm.SubCategoryTable.isEmpty());
    dm.CategoryTable.cancel();
    EXPECT_FALSE(dm.SubCategoryTable.isEmpty());
}

TEST_P(TableTest, PictureLinksAndRatingListFollowTheirMasters)
{
    addRow(dm.PersonTable, {{"PersonDescription", "Ann"}});
    addRow(dm.PersonTable, {{"PersonDescription", "Bob"}});
    addRow(dm.AlbumTable, {{"AlbumDescription", "Summer"}});
    addRow(dm.PictureInfoTable, {{"PictureDescription", "first"}});
    addRow(dm.PictureInfoTable, {{"PictureDescription", "second"}});

    // first is the first picture posted, so its key is 1, the PictureID the link rows below name.
    ASSERT_TRUE(dm.PictureInfoTable.locate("PictureDescription", "first"));
    // Link rows take the current picture's ID in the data module's AfterInsert
    // hooks; here the test sets it as those hooks will.
    addRow(dm.PicturePeopleTable, {{"PictureID", 1}, {"PersonID", 1}});
    addRow(dm.PicturePeopleTable, {{"PictureID", 1}, {"PersonID", 2}});
    addRow(dm.AlbumListTable, {{"AlbumPictureID", 1}, {"AlbumID", 1}});
    EXPECT_EQ(walk(dm.PicturePeopleTable, "PersonName"), QStringList({"Ann", "Bob"}));
    EXPECT_EQ(walk(dm.AlbumListTable, "AlbumDescription"), QStringList({"Summer"}));

    // The second picture has no links, so both link tables are empty there.
    dm.PictureInfoTable.next();
    EXPECT_TRUE(dm.PicturePeopleTable.isEmpty());
    EXPECT_TRUE(dm.AlbumListTable.isEmpty());

    addRow(dm.UserSettingsTable, {{"LoginName", "guest"}});
    // The rating row takes the new user's ID, and the rating list shows that one row while that
    // user is current.
    addRow(dm.RatingListTable, {{"UserID", readInteger(dm.UserSettingsTable, "UserID")}, {"RatingID", 7}});
    EXPECT_EQ(dm.RatingListTable.recordCount(), 1);
    // The first user row has UserID 1 and no rating rows, so it is not the user just added.
    dm.UserSettingsTable.first();
    EXPECT_EQ(readInteger(dm.UserSettingsTable, "UserID"), 1);
    EXPECT_EQ(dm.RatingListTable.recordCount(), 0);
}

// A posted new picture shows no links without looking for them; the tables
// still follow every other row, and the new picture's links once it has some.
TEST_P(TableTest, PictureLinksFollowANewPictureAndTheOlderOnes)
{
    addRow(dm.PersonTable, {{"PersonDescription", "Ann"}});
    addRow(dm.PersonTable, {{"PersonDescription", "Bob"}});
    addRow(dm.AlbumTable, {{"AlbumDescription", "Summer"}});
    // The older picture's ID is read back after the post, not assumed.
    addRow(dm.PictureInfoTable, {{"PictureDescription", "b older"}});
    const qint64 older = readInteger(dm.PictureInfoTable, "PictureID");
    addRow(dm.PicturePeopleTable, {{"PictureID", older}, {"PersonID", 1}});
    addRow(dm.AlbumListTable, {{"AlbumPictureID", older}, {"AlbumID", 1}});

    // a newer sorts before b older and c newest after it, so a new row is tried on each side of
    // the older one.
    for (const char* description : {"a newer", "c newest"}) {  // placed before and after the older one
        SCOPED_TRACE(description);
        addRow(dm.PictureInfoTable, {{"PictureDescription", description}});
        const qint64 added = readInteger(dm.PictureInfoTable, "PictureID");
        // Just after a new picture's post, both link tables are empty before any link exists.
        EXPECT_TRUE(dm.PicturePeopleTable.isEmpty());
        EXPECT_TRUE(dm.AlbumListTable.isEmpty());
        addRow(dm.PicturePeopleTable, {{"PictureID", added}, {"PersonID", 2}});

        // Moving back to the older picture shows its own links; moving to the new one shows only
        // its one person and no album.
        ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", older));
        EXPECT_EQ(walk(dm.PicturePeopleTable, "PersonName"), QStringList({"Ann"}));
        EXPECT_EQ(walk(dm.AlbumListTable, "AlbumDescription"), QStringList({"Summer"}));
        ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", added));
        EXPECT_EQ(walk(dm.PicturePeopleTable, "PersonName"), QStringList({"Bob"}));
        EXPECT_TRUE(dm.AlbumListTable.isEmpty());
    }

    // A post of an edited picture lists its links again.
    ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", older));
    // Editing the older picture and posting it must list its links again.
    ASSERT_TRUE(dm.PictureInfoTable.edit());
    dm.PictureInfoTable.setFieldValue("PictureDescription", "b older, edited");
    ASSERT_TRUE(dm.PictureInfoTable.post());
    EXPECT_EQ(walk(dm.PicturePeopleTable, "PersonName"), QStringList({"Ann"}));
    EXPECT_EQ(walk(dm.AlbumListTable, "AlbumDescription"), QStringList({"Summer"}));
}

TEST_P(TableTest, LookupFieldsReadLive)
{
    addRow(dm.PersonTable, {{"PersonDescription", "Ann"}});
    addRow(dm.PictureInfoTable, {{"PictureDescription", "p"}});
    addRow(dm.PicturePeopleTable, {{"PictureID", 1}, {"PersonID", 1}});
    EXPECT_EQ(readText(dm.PicturePeopleTable, "PersonName"), "Ann");
    ASSERT_TRUE(dm.PersonTable.edit());
    dm.PersonTable.setFieldValue("PersonDescription", "Annie");
    ASSERT_TRUE(dm.PersonTable.post());
    // After the person is renamed, a refresh brings the new name into the link row's lookup.
    dm.PicturePeopleTable.refresh();
    EXPECT_EQ(readText(dm.PicturePeopleTable, "PersonName"), "Annie");
    // In edit state a lookup follows the edited key at once
    addRow(dm.PersonTable, {{"PersonDescription", "Zed"}});
    // In edit state, changing PersonID makes the lookup read the new person at once, before any
    // post.
    ASSERT_TRUE(dm.PicturePeopleTable.edit());
    dm.PicturePeopleTable.setFieldValue("PersonID", 2);
    EXPECT_EQ(readText(dm.PicturePeopleTable, "PersonName"), "Zed");
    // A lookup field cannot be set; the attempt throws.
    EXPECT_THAT(errorOf([&] { dm.PicturePeopleTable.setFieldValue("PersonName", "x"); }).toStdString(),
                ::testing::HasSubstr("cannot be modified"));
    // Cancel drops the edited key, so the lookup reads the first person again.
    dm.PicturePeopleTable.cancel();
    EXPECT_EQ(readText(dm.PicturePeopleTable, "PersonName"), "Annie");
}

TEST_P(TableTest, HooksRunInOrderAndAnAbortedPostKeepsTheRow)
{
    Table& t = dm.PlaceTable;
    QStringList calls;
    bool refuse = true;
    // Runs when a row is inserted and fills a field, showing that values set there are posted with
    // the row.
    t.afterInsert = [&](Table& table) {
        calls << "AfterInsert";
        table.setFieldValue("PlaceComments", "from AfterInsert");
    };
    // Refuses while refuse is true; otherwise it sets PlaceModifiedBy just before the row is
    // written.
    t.beforePost = [&](Table& table) {
        calls << "BeforePost";
        if (refuse)
            abortOperation();
        table.setFieldValue("PlaceModifiedBy", 9);
    };
    t.afterPost = [&](Table& table) {
        calls << "AfterPost";
        // the row is in the catalogue when AfterPost runs
        auto other = Database::open(m.catalogue.path(), true);
        auto r = other->runLocalSql("Select PlaceModifiedBy From \"Place.db\" Where PlaceID = "
                                    + readText(table, "PlaceID"));
        EXPECT_TRUE(r.rows->step());
        EXPECT_EQ(valueText(r.rows->column(0)), "9");
    };
    t.beforeEdit = [&](Table&) { calls << "BeforeEdit"; };

    EXPECT_TRUE(t.insert());
    t.setFieldValue("PlaceDescription", "Harbour");
    // The refused post returns false and leaves the row in insert state with its entered values;
    // nothing is stored.
    EXPECT_FALSE(t.post());
    EXPECT_EQ(t.state(), DataSet::State::Insert);
    EXPECT_EQ(readText(t, "PlaceDescription"), "Harbour");
    EXPECT_EQ(t.recordCount(), 0);

    refuse = false;
    // The same pending row posts once refusal is lifted, and it gets key 1.
    EXPECT_TRUE(t.post());
    EXPECT_EQ(t.state(), DataSet::State::Browse);
    EXPECT_EQ(readText(t, "PlaceComments"), "from AfterInsert");
    EXPECT_EQ(readText(t, "PlaceModifiedBy"), "9");  // a Number ID prints whole
    EXPECT_EQ(readInteger(t, "PlaceID"), 1);
    ASSERT_TRUE(t.edit());
    t.cancel();
    // BeforePost appears twice, for the refused post and the accepted one. AfterPost follows only
    // the accepted one, and editing calls BeforeEdit.
    EXPECT_EQ(calls, QStringList({"AfterInsert", "BeforePost", "BeforePost", "AfterPost", "BeforeEdit"}));

    // Aborting in BeforeEdit makes edit() return false and leaves the table browsing.
    t.beforeEdit = [](Table&) { abortOperation(); };
    EXPECT_FALSE(t.edit());
    EXPECT_EQ(t.state(), DataSet::State::Browse);
}

TEST_P(TableTest, ARefusedPendingPostStopsTheInsertOnTheEditedRow)
{
    Table& t = dm.PlaceTable;
    addPlaces({"Harbour", "Lake"});
    int inserted = 0;
    t.afterInsert = [&](Table&) { ++inserted; };
    // Refuses to post a row whose description is empty.
    t.beforePost = [](Table& table) {
        if (readText(table, "PlaceDescription").isEmpty())
            abortOperation();
    };
    ASSERT_TRUE(t.locate("PlaceDescription", "Harbour"));
    const qint64 harbour = readInteger(t, "PlaceID");
    ASSERT_TRUE(t.edit());
    // A Null description puts the pending edit in a state BeforePost refuses.
    t.setFieldValue("PlaceDescription", QVariant());
    for (const bool appending : {false, true}) {
        // insert() and append() first post the pending edit. The refusal stops them before a new
        // row begins, so AfterInsert never runs and the edited row stays current.
        EXPECT_FALSE(appending ? t.append() : t.insert());
        EXPECT_EQ(t.state(), DataSet::State::Edit);
        EXPECT_EQ(readInteger(t, "PlaceID"), harbour);  // still the edited row, its key and all
        EXPECT_EQ(inserted, 0);
    }
    t.setFieldValue("PlaceDescription", "Old harbour");
    // With a description set, the pending edit posts and then the new row begins, so AfterInsert
    // runs once.
    EXPECT_TRUE(t.insert());  // the edit posts, the new row begins
    EXPECT_EQ(inserted, 1);
    t.cancel();
    ASSERT_TRUE(t.locate("PlaceID", harbour));
    EXPECT_EQ(readText(t, "PlaceDescription"), "Old harbour");
}

TEST_P(TableTest, ARefusalDuringThePostUndoesTheWriteAndToldOnceUnlocked)
{
    Table& t = dm.PlaceTable;
    int noticesShown = 0;
    int depthWhenShown = -1;
    // Runs while the row is being written and, per its check, after the row has its key. Aborting
    // there undoes the write.
    t.duringPost = [&](Table& table) {
        // the row is written and has its key when the check runs
        EXPECT_FALSE(table.isNull("PlaceID"));
        // The callback passed to abortOperation is the notice. Recording the transaction depth
        // shows it runs once, after the write is undone.
        abortOperation([&] {
            ++noticesShown;
            depthWhenShown = m.db().transactionDepth();
        });
    };
    bool afterPostRan = false;
    t.afterPost = [&](Table&) { afterPostRan = true; };
    EXPECT_TRUE(t.insert());
    t.setFieldValue("PlaceDescription", "Harbour");
    EXPECT_FALSE(t.post());
    EXPECT_EQ(noticesShown, 1);
    EXPECT_EQ(depthWhenShown, 0);  // shown with nothing locked
    EXPECT_FALSE(afterPostRan);
    EXPECT_EQ(t.state(), DataSet::State::Insert);
    // The row's key is cleared again, since the row was not kept; its entered description remains
    // for a later post.
    EXPECT_TRUE(t.isNull("PlaceID"));  // a row not kept has no key
    EXPECT_EQ(readText(t, "PlaceDescription"), "Harbour");
    // A second connection confirms the catalogue holds no Place row.
    auto other = Database::open(m.catalogue.path(), true);
    auto r = other->runLocalSql("Select Count(PlaceID) From \"Place.db\"");
    ASSERT_TRUE(r.rows->step());
    EXPECT_EQ(r.rows->column(0).toInt(), 0);

    // With the check removed, the same pending row posts and AfterPost runs.
    t.duringPost = nullptr;
    EXPECT_TRUE(t.post());
    EXPECT_TRUE(afterPostRan);
    EXPECT_EQ(t.recordCount(), 1);
}

TEST_P(TableTest, FieldValuesAreStoredByTheirTypes)
{
    Table& t = dm.PersonTable;
    EXPECT_TRUE(t.insert());
    // 80 characters go into a 50-character field, and the stored text is cut to 50.
    t.setFieldValue("PersonDescription", QString(80, 'n'));  // Alpha(50)
    t.setFieldValue("Email", "");                            // blank text is Null
    t.setFieldValue("Birthdate", QDate(1950, 2, 28));
    t.setFieldValue("GroupType", 3);
    ASSERT_TRUE(t.post());
    EXPECT_EQ(readText(t, "PersonDescription").size(), 50);
    EXPECT_TRUE(t.isNull("Email"));
    EXPECT_EQ(readText(t, "Birthdate"), "1950-02-28");
    EXPECT_EQ(readText(t, "GroupType"), "3");
    // DeathDate was never set, and reading it as an integer gives -1.
    EXPECT_EQ(readInteger(t, "DeathDate"), -1);
    // Read as a number, a date is its day count from 1899-12-30.
    EXPECT_DOUBLE_EQ(readFloat(t, "Birthdate"), static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(1950, 2, 28))));
    // Once the post has returned the table to browse, setting a field throws.
    EXPECT_THAT(errorOf([&] { t.setFieldValue("Birthdate", "x"); }).toStdString(), ::testing::HasSubstr("not in edit"));
    EXPECT_THAT(errorOf([&] { readText(t, "NoSuchField"); }).toStdString(), ::testing::HasSubstr("not found"));
}

TEST_P(TableTest, DeleteMovesToTheNextRow)
{
    addPlaces({"a", "b", "c"});
    Table& t = dm.PlaceTable;
    ASSERT_TRUE(t.locate("PlaceDescription", "b"));
    // Deleting b moves to the next row, c. Deleting c, now last, moves to the row before, a;
    // deleting a empties the table.
    ASSERT_TRUE(t.deleteRecord());
    EXPECT_EQ(readText(t, "PlaceDescription"), "c");
    ASSERT_TRUE(t.deleteRecord());
    EXPECT_EQ(readText(t, "PlaceDescription"), "a");
    ASSERT_TRUE(t.deleteRecord());
    EXPECT_TRUE(t.isEmpty());
    // Deleting in an empty table throws.
    EXPECT_FALSE(errorOf([&] { t.deleteRecord(); }).isEmpty());
}

TEST_P(TableTest, BookmarksAndRefreshSeeOtherWorkstations)
{
    addPlaces({"a", "b", "c"});
    Table& t = dm.PlaceTable;
    ASSERT_TRUE(t.locate("PlaceDescription", "b"));
    // The bookmark taken on b brings the table back to b after a move to the last row.
    const Table::Bookmark mark = t.bookmark();
    t.last();
    ASSERT_TRUE(t.gotoBookmark(mark));
    EXPECT_EQ(readText(t, "PlaceDescription"), "b");

    // A second connection changes rows behind the table: it adds aa and renames b to bb.
    auto other = Database::open(m.catalogue.path(), false);
    other->runLocalSql("Insert Into \"Place.db\" (PlaceDescription) Values (\"aa\")");
    other->runLocalSql("Update \"Place.db\" Set PlaceDescription = \"bb\" Where PlaceDescription = \"b\"");
    // Refresh keeps the table on the same row under its new name and relists the order with the
    // new row.
    t.refresh();
    EXPECT_EQ(readText(t, "PlaceDescription"), "bb");  // still on the same row
    EXPECT_EQ(walk(t, "PlaceDescription"), QStringList({"a", "aa", "bb", "c"}));

    // A row deleted elsewhere: editing it says so and leaves the table browsing.
    ASSERT_TRUE(t.locate("PlaceDescription", "c"));
    other->runLocalSql("Delete From \"Place.db\" Where PlaceDescription = \"c\"");
    // The other connection deleted c, so editing it throws with that message and the table keeps
    // browsing.
    EXPECT_THAT(errorOf([&] { t.edit(); }).toStdString(), ::testing::HasSubstr("deleted by another user"));
    EXPECT_EQ(t.state(), DataSet::State::Browse);
    // A bookmark 100 past b's names no row, so the jump fails.
    EXPECT_FALSE(t.gotoBookmark(mark + 100));
}

// Rows read ahead while walking hold the fields asked for so far: a field
// asked for first part way through, on a row reached by walking or by a
// bookmark, still gives that row's stored value, before and after the rows
// read ahead without it.
TEST_P(TableTest, FieldsAskedPartWayThroughAWalkGiveTheirRowsValues)
{
    Table& t = dm.PlaceTable;
    // 150 rows are posted, more than one read-ahead holds, so the walk crosses several reads.
    const int rows = 150;  // more than are read ahead at once
    // Zero-padding to three digits makes p007 sort before p010, so the description order equals
    // insertion order. Row i then has PlaceID i + 1.
    const auto description = [](int i) { return QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < rows; ++i)
        addRow(t, {{"PlaceDescription", description(i)}, {"PlaceComments", QStringLiteral("c%1").arg(i)}});
    t.close();
    // Closing and reopening clears what fields have been asked for, so the first read of each
    // field happens part way through the walk.
    t.open();  // nothing asked for yet
    const struct {
        // Each field is first asked for on this row, at 0, 5 and 70, so some rows were read ahead
        // before the field was known.
        int from;  // the first row it is asked on
        const char* field;
        std::function<QString(int)> expected;
    } fields[] = {
        {0, "PlaceDescription", description},
        {5, "PlaceComments", [](int i) { return QStringLiteral("c%1").arg(i); }},
        {70, "PlaceID", [](int i) { return QString::number(i + 1); }},
    };
    Table::Bookmark tenth = -1;
    int i = 0;
    for (t.first(); !t.eof(); t.next(), ++i) {
        for (const auto& f : fields) {
            if (i >= f.from) {
                EXPECT_EQ(readText(t, QString::fromUtf8(f.field)), f.expected(i)) << f.field << " on row " << i;
            }
        }
        if (i == 10)
            tenth = t.bookmark();
    }
    EXPECT_EQ(i, rows);
    // The backward walk checks that the IDs read ahead going forward still match their rows in
    // reverse.
    for (t.last(), i = rows - 1; !t.bof(); t.prior(), --i)
        EXPECT_EQ(readText(t, "PlaceID"), QString::number(i + 1));
    ASSERT_TRUE(t.gotoBookmark(tenth));
    // PlaceCommentsChar is asked for here, on a row reached by bookmark, for the first time.
    EXPECT_EQ(readText(t, "PlaceCommentsChar"), "c10");
    // A located row reads PlaceModifiedDate, asked for here first, and gives PlaceComments the
    // value of that row.
    ASSERT_TRUE(t.locate("PlaceDescription", description(120)));
    EXPECT_FALSE(readText(t, "PlaceModifiedDate").isEmpty());
    EXPECT_EQ(readText(t, "PlaceComments"), "c120");
}

// A list condition that admits many rows lists them as one that admits
// few: in the order's fields without letter case, then by row id, whether
// the row ids are dense or far apart.
TEST(TableOrder, ManyAdmittedRowsKeepTheOrder)
{
    const struct {
        const char* ids;
        qint64 first;
        qint64 step;
    } cases[] = {{"dense", 1, 1}, {"far apart", 1000000000000, 977}};
    for (const auto& c : cases) {
        OpenDataModule m;
        Database& db = m.db();
        std::vector<std::pair<QString, qint64>> expected;
        {
            WriteTransaction tx(db);
            Statement insert(db, "INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID) VALUES (?, ?, ?)");
            for (int i = 0; i < 12000; ++i) {
                // For i = 0 the dense case stores ID 1, Pic 0, rating 1. For i = 2 it stores ID 3,
                // pic 3838, rating 1, because 2 × 7919 mod 4000 is 3838.
                const qint64 id = c.first + i * c.step;
                // Numbers repeat (12000 rows over 4000 values), and the case of Pic and pic
                // varies, so many rows tie without letter case.
                const QString description = QStringLiteral("%1 %2").arg(i % 3 ? "pic" : "Pic").arg((i * 7919) % 4000);
                insert.reset();
                insert.bind(1, id);
                insert.bind(2, description);
                insert.bind(3, i % 2 + 1);
                insert.step();
                // Only even rows have rating 1, the one rating permitted below, so only they are
                // expected.
                if (i % 2 == 0)
                    expected.emplace_back(description.toLower(), id);
            }
            tx.commit();
        }
        // Sorting lowercased descriptions, then IDs, matches an order without letter case tied by
        // row ID for these ASCII names.
        std::sort(expected.begin(), expected.end());
        std::vector<qint64> expectedIds;
        for (const auto& e : expected)
            expectedIds.push_back(e.second);

        m.dm.PermittedRatings.append(1);
        Table& t = m.dm.PictureInfoTable;
        // The rows were inserted directly into the catalogue, so the table is refreshed before
        // filtering by rating 1.
        t.refresh();
        t.setFiltered(true);
        std::vector<qint64> listed;
        for (t.first(); !t.eof(); t.next())
            listed.push_back(t.bookmark());
        EXPECT_EQ(listed, expectedIds) << c.ids;
    }
}

// Whatever a table does, it leaves no read open on its connection: another
// program can empty the log, and a refresh shows that program's rows.
TEST_P(TableFileTest, TableWorkLeavesNoReadOpen)
{
    addPlaces({"a", "b", "c"});
    addRow(dm.PersonTable, {{"PersonDescription", "Ann"}});
    addRow(dm.PictureInfoTable, {{"PictureDescription", "p"}});
    addRow(dm.PicturePeopleTable, {{"PictureID", 1}, {"PersonID", 1}});
    Table& t = dm.PlaceTable;
    Table& people = dm.PicturePeopleTable;
    // A second connection on the catalogue file inserts rows and checks the log can be emptied
    // after each piece of work.
    auto other = Database::open(m.catalogue.path(), false);
    const struct {
        const char* work;
        std::function<void()> run;
    } work[] = {
        {"walk", [&] { walk(t, "PlaceDescription"); }},
        {"walk back",
         [&] {
             for (t.last(); !t.bof(); t.prior()) {
             }
         }},
        {"locate", [&] { EXPECT_TRUE(t.locate("PlaceDescription", "b")); }},
        {"lookup while editing",
         [&] {
             ASSERT_TRUE(people.edit());
             EXPECT_EQ(readText(people, "PersonName"), "Ann");
             people.cancel();
         }},
        {"post",
         [&] {
             addRow(t, {{"PlaceDescription", "d"}});
         }},
        {"delete", [&] { EXPECT_TRUE(t.deleteRecord()); }},
    };
    // Each piece of work runs on the table's state as the previous one left it. The delete, for
    // instance, removes the row d that the post left current.
    for (const auto& w : work) {
        w.run();
        const QString name = QStringLiteral("after %1").arg(QString::fromLatin1(w.work));
        other->runLocalSql(QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"%1\")").arg(name));
        // The log can be emptied only if no read is left open; the refresh and locate after it
        // show the table sees the other connection's row.
        EXPECT_TRUE(kv::test::logEmptied(*other)) << w.work;
        t.refresh();
        EXPECT_TRUE(t.locate("PlaceDescription", name)) << w.work;
    }
}

TEST_P(TableTest, DataSourcesTellBoundControls)
{
    QSignalSpy record(&dm.PlaceSource, &DataSource::recordChanged);
    QSignalSpy state(&dm.PlaceSource, &DataSource::stateChanged);
    QSignalSpy field(&dm.PlaceSource, &DataSource::fieldChanged);
    addPlaces({"a", "b"});
    // Two posted rows pass through insert and browse twice, so at least four state changes.
    EXPECT_GE(state.count(), 4);  // insert, browse, insert, browse
    int descriptionChanges = 0;
    // Only the description is set on each row, so there is one PlaceDescription change per row.
    for (const auto& args : field)
        descriptionChanges += args.at(0).toString() == "PlaceDescription";
    EXPECT_EQ(descriptionChanges, 2);
    record.clear();
    dm.PlaceTable.first();
    EXPECT_EQ(record.count(), 1);
    // While the source is disabled, moving the table sends no record change. Enabling it again
    // sends one.
    dm.PlaceSource.setEnabled(false);
    dm.PlaceTable.next();
    EXPECT_EQ(record.count(), 1);
    dm.PlaceSource.setEnabled(true);
    EXPECT_EQ(record.count(), 2);
}

TEST_P(TableTest, ExclusiveUseIsRefusedWhenTheGateSaysSo)
{
    dm.PlaceTable.close();
    dm.PlaceTable.setExclusive(true);
    // The gate returns a message that refuses exclusive use. open() throws with it, and once the
    // gate returns an empty message the open succeeds.
    m.db().exclusiveUseRefusal = [] {
        return QStringLiteral("Table is busy: another program has the catalogue open.");
    };
    EXPECT_THAT(errorOf([&] { dm.PlaceTable.open(); }).toStdString(), ::testing::HasSubstr("busy"));
    m.db().exclusiveUseRefusal = [] { return QString(); };
    dm.PlaceTable.open();
    EXPECT_TRUE(dm.PlaceTable.active());
}

TEST(DataModule, ComponentNamesAndCatalogueTables)
{
    OpenDataModule m;
    // The component names stay as declared, spellings included, and the file names keep their own
    // letter case.
    EXPECT_EQ(m.dm.MediaTypeTable.objectName(), "MediaTypeTable");
    EXPECT_EQ(m.dm.MeditaTypeSource.objectName(), "MeditaTypeSource");
    EXPECT_EQ(m.dm.UpdateStatmentQuery.objectName(), "UpdateStatmentQuery");
    EXPECT_EQ(m.dm.CategoryTable.fileName(), "Catagory.db");
    EXPECT_EQ(m.dm.PersonGroupTable.fileName(), "PersonGroup.DB");
    const QStringList expected = {"Users:User",
                                  "Security-Profile:Security",
                                  "Place:Place",
                                  "Category:Catagory",
                                  "Person:Person",
                                  "Rating:Rating",
                                  "Media Type:MediaType",
                                  "Storage Location:StorageLocation",
                                  "Rating:RatingList",
                                  "Pictures:PictureInfo",
                                  "People in Pictures:PicturePeople",
                                  "Sub Category:SubCatagory",
                                  "Albums:Album",
                                  "Album List:AlbumList",
                                  "Saved Searches:Search",
                                  "Person Group:PeopleGroups",
                                  "File Extensions:FileExtensions"};
    QStringList actual;
    // The catalogue table list gives captions and table names in a fixed order, and every listed
    // component is open.
    for (const auto& t : m.dm.CatalogueTables()) {
        actual << t.caption + ":" + t.tableName;
        EXPECT_TRUE(t.component->active());
    }
    EXPECT_EQ(actual, expected);
    // Index 15 of the list is the Person Group entry, whose component is PersonGroupTable.
    EXPECT_EQ(m.dm.CatalogueTables()[15].component, &m.dm.PersonGroupTable);
}
