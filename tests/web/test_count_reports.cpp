// The count reports: the counted rows of each mode, "View" on a row, and the
// menu items that open them.
#include "support/WindowTest.h"
#include "support/TestWiring.h"

#include "common/ModalWindows.h"
#include "common/ui/StatusWindows.h"
#include "data/ErrorDisplay.h"
#include "pictures/SummaryWindow.h"
#include "search/QueryBuilder.h"
#include "ui/main/MainForm.h"
#include "web/CountReports.h"
#include "web/ui/PictureByPersonForm.h"

#include <QAction>
#include <QPushButton>
#include <QTableWidget>

#include <gmock/gmock.h>

using namespace kv;
using common::MessageKind;
using ::testing::ElementsAreArray;

namespace kv::web {

// The window's insides, for its tests.
struct TPictureByPersonFormTestAccess {
    // Every accessor below works on the form passed in, so this struct must not outlive it.
    TPictureByPersonForm& form;
    void ViewCountRow() const { form.ViewCountRow(); }
    QTableWidget* CountGrid() const { return form.CountGrid; }
    QPushButton* ViewButton() const { return form.ViewButton; }
};

}  // namespace kv::web

namespace {

// A plain helper so each test can reach the form's grid, View button and ViewCountRow in one short
// call.
kv::web::TPictureByPersonFormTestAccess insides(kv::web::TPictureByPersonForm& form) { return {form}; }

}  // namespace

namespace {

// Six pictures over a few reference rows, with the holes the counts meet in
// a catalogue in use: a place deleted while pictures still use it, Null
// descriptions, a sub-category of a category that is gone, a storage location
// without a media type, links to a person who is gone. The picture-side IDs
// are stored as REAL, as the catalogue keeps them.
const char* const kCatalogue = R"sql(
INSERT INTO Person (PersonID, PersonDescription) VALUES (3, 'Bob'), (7, 'Anna'), (12, 'anna');
INSERT INTO Place (PlaceID, PlaceDescription) VALUES (5, 'Beach');
INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Family'), (2, 'Private');
INSERT INTO Catagory (CatagoryID, CatagoryDescription) VALUES (2, 'Nature'), (8, NULL);
INSERT INTO SubCatagory (SubCatagoryID, CatagoryID, SubCatagoryDescription) VALUES (10, 2, 'Birds'), (11, 99, 'Trees');
INSERT INTO MediaType (MediaTypeID, MediaTypeDescription) VALUES (1, 'Disc'), (2, 'Print');
INSERT INTO StorageLocation (StorageLocationID, MediaType, StorageLocationDescriptio)
  VALUES (4, 1, 'CD 4'), (6, NULL, 'Shoebox');
INSERT INTO Album (AlbumID, AlbumDescription) VALUES (1, 'Holidays'), (2, 'Best');
INSERT INTO PictureInfo (PictureID, PictureDescription, PlaceID, PhotograherID, RatingID, CatagoryID,
                         SubCatagoryID, MediaTypeID, StorageLocationID) VALUES
  (1, 'one',   5.0, 3.0,  1.0, 2.0,  10.0, 1.0,  4.0),
  (2, 'two',   5.0, 3.0,  2.0, 2.0,  11.0, 1.0,  4.0),
  (3, 'three', 9.0, NULL, 2.0, NULL, 11.0, 2.0,  6.0),
  (4, 'four',  NULL, 12.0, NULL, 8.0, NULL, NULL, NULL);
INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1.0, 12.0), (2.0, 12.0), (3.0, 12.0), (1.0, 7.0), (4.0, 20.0);
INSERT INTO AlbumList (AlbumPictureID, AlbumID) VALUES (1.0, 1.0), (2.0, 1.0), (3.0, 2.0);
)sql";

// A count run shows a status message window while it works. A TMessageForm still among the
// top-level widgets afterwards means that window was never closed.
bool statusWindowLeft()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<common::TMessageForm*>(w))
            return true;
    return false;
}

// The grid's rows as "ID|name|count".
std::vector<std::string> gridRows(const QTableWidget& grid)
{
    // One string per grid row, cells joined by '|'. An empty cell gives an empty field, so the
    // empty-catalogue row reads "||".
    std::vector<std::string> rows;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c)
            cells << (grid.item(r, c) ? grid.item(r, c)->text() : QString());
        rows.push_back(cells.join(u'|').toStdString());
    }
    return rows;
}

// Installs its own summary window for every test, so a "View" only records what it was asked to
// open and no real window appears.
class CountReportTest : public test::WindowTest {
protected:
    // What the installed summary window saw each time it opened.
    struct Opened {
        // The picture IDs in the search result at the moment the summary window was asked to open.
        QStringList ids;
        bool showSearchResult;
    };
    std::vector<Opened> opened;
    // The summary window that was installed before this fixture's. TearDown puts it back so other
    // tests see it unchanged.
    pictures::SummaryWindow previous;

    void SetUp() override
    {
        WindowTest::SetUp();
        // The lambda copies the data form's search result and flag right away. Later steps may
        // change or clear them.
        previous = pictures::setSummaryWindow([this](data::TProgramDataForm& d) {
            opened.push_back({d.SearchResult.items(), d.ShowSearchResult});
        });
    }
    void TearDown() override
    {
        pictures::setSummaryWindow(std::move(previous));
        WindowTest::TearDown();
    }
    // Loads the shared catalogue rows into the empty test database.
    void fill() { m.db().exec(QString::fromUtf8(kCatalogue)); }
    // Replaces the permitted ratings rather than adding to them. For example, permitRatings({2})
    // leaves rating 2 as the only one the user may see.
    void permitRatings(std::initializer_list<int> ratings)
    {
        dm.PermittedRatings.clear();
        for (int r : ratings)
            dm.PermittedRatings.append(r);
    }
};

// Each row must read ID, name, count. A gone reference shows an empty name and sorts first. Equal
// names in any case ("Anna", "anna") fall back to ID order, and references on no picture do not
// appear.
TEST_F(CountReportTest, EachModeListsItsCountsInNameThenIdOrder)
{
    fill();
    struct Case {
        int mode;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // A person on 3 pictures; one gone (empty name, first); "Anna" and
        // "anna" by ID; Bob, on no picture, not listed.
        {1, {"20||1", "7|Anna|1", "12|anna|3"}},
        // Picture 4 has no place; place 9 was deleted.
        {2, {"9||1", "5|Beach|2"}},
        {3, {"12|anna|1", "3|Bob|2"}},
        // Ratings the user may not see are counted too.
        {4, {"1|Family|1", "2|Private|2"}},
        {5, {"8||1", "2|Nature|2"}},
        {6, {"1|Disc|2", "2|Print|1"}},
        {7, {"11| : Trees|2", "10|Nature : Birds|1"}},
        {8, {"6| : Shoebox|1", "4|Disc : CD 4|2"}},
        {9, {"2|Best|1", "1|Holidays|2"}},
    };
    // Limiting the user to rating 2 shows that the counts ignore rating permissions. Rating 1 and
    // picture 1 are still counted in every mode.
    permitRatings({2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh form for each mode, so no rows from an earlier mode can linger in the grid.
        web::TPictureByPersonForm form(dm);
        form.SetCountMode(c.mode);
        // Mode 7 names a sub-category as "category : sub-category" and mode 8 names a location as
        // "media type : location". Sub-category 11 has no category 99 and Shoebox has no media
        // type, so the left part is empty and those rows sort first.
        EXPECT_THAT(gridRows(*insides(form).CountGrid()), ElementsAreArray(c.rows));
        EXPECT_TRUE(insides(form).ViewButton()->isEnabled());
        // Each count must close its own status window before SetCountMode returns.
        EXPECT_FALSE(statusWindowLeft());
    }
    EXPECT_TRUE(messages.messages().isEmpty());
}

// With no pictures, every mode still shows one row of empty cells. View is disabled, and neither a
// double click nor a direct ViewCountRow call opens anything.
TEST_F(CountReportTest, EmptyCatalogueShowsOneEmptyRowAndNothingToView)
{
    for (int mode = 1; mode <= 9; ++mode) {
        SCOPED_TRACE(mode);
        web::TPictureByPersonForm form(dm);
        form.SetCountMode(mode);
        EXPECT_THAT(gridRows(*insides(form).CountGrid()), ElementsAreArray({"||"}));
        EXPECT_FALSE(insides(form).ViewButton()->isEnabled());
        // Selecting the empty row first makes sure the refusal to open does not come only from
        // there being no current cell.
        insides(form).CountGrid()->setCurrentCell(0, 0);
        emit insides(form).CountGrid()->cellDoubleClicked(0, 0);
        insides(form).ViewCountRow();
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(messages.messages().isEmpty());
}

// A row's View searches for that row's ID and then drops the pictures whose rating the user may
// not see. For example, person 12 is on pictures 1 to 3, but picture 1 has rating 1, which leaves
// 2 and 3.
TEST_F(CountReportTest, ViewOpensTheSummaryOnTheRowsPicturesTheUserMaySee)
{
    fill();
    permitRatings({2});
    struct Case {
        int mode;
        int row;
        QStringList ids;
    };
    const Case cases[] = {
        {1, 2, {"2", "3"}},  // person 12: pictures 1 to 3, picture 1 of rating 1
        {2, 1, {"2"}},       // place 5
        {3, 1, {"2"}},       // photographer 3
        {4, 1, {"2", "3"}},  // rating 2
        {5, 1, {"2"}},       // category 2
        {6, 0, {"2"}},       // media type 1
        {7, 0, {"2", "3"}},  // sub-category 11
        {8, 0, {"3"}},       // storage location 6
        {9, 1, {"2"}},       // album 1
        {2, 0, {"3"}},       // a deleted place still finds its pictures
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row " << c.row);
        web::TPictureByPersonForm form(dm);
        form.SetCountMode(c.mode);
        // Cleared per case so the size checks below count only this case's openings.
        opened.clear();
        insides(form).CountGrid()->setCurrentCell(c.row, 0);
        insides(form).ViewButton()->click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].ids, c.ids);
        EXPECT_TRUE(opened[0].showSearchResult);
        // The summary saw the show-search-result flag set, yet the data module's own flag is false
        // again once the command has returned.
        EXPECT_FALSE(dm.ShowSearchResult);
        // The same row by double click; the counts stay as they were.
        emit insides(form).CountGrid()->cellDoubleClicked(c.row, 1);
        // The double click opens a second summary with the same IDs, so the first View left the
        // grid's rows and IDs in place.
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[1].ids, c.ids);
    }
    // The place search of the grid's ID, with the permitted ratings applied.
    search::FindPicturesWithAttribute(dm, QStringLiteral("PlaceID"), 5);
    // Searching directly for place 5 gives the same result as the place mode's View on place 5,
    // with picture 1 filtered out by rating.
    EXPECT_EQ(dm.SearchResult.items(), QStringList{"2"});
    EXPECT_TRUE(messages.messages().isEmpty());
}

// Rating 1 is counted but not permitted. Viewing its row must give the same error message and open
// no summary, whether or not rating enforcement is on.
TEST_F(CountReportTest, RatingTheUserMayNotSeeIsRefusedWhateverTheEnforcement)
{
    fill();
    permitRatings({2});
    for (const bool enforce : {true, false}) {
        SCOPED_TRACE(enforce);
        security::SecurityData().EnforceRating = enforce;
        // Cleared on each pass so the single expected message belongs to this pass.
        messages.clear();
        web::TPictureByPersonForm form(dm);
        form.SetCountMode(4);
        // Confirms that row 0 is rating 1 before clicking, so the refusal is about that rating.
        ASSERT_EQ(insides(form).CountGrid()->item(0, 0)->text(), "1");
        insides(form).CountGrid()->setCurrentCell(0, 0);
        insides(form).ViewButton()->click();
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].text,
                  "Error: Access Denied To This Rating.  You Are Not Authorized To View Pictures With This Rating!");
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
        EXPECT_EQ(messages.messages()[0].title, "Kestrelview");
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(CountReportTest, NothingHappensWithoutASelectedRow)
{
    fill();
    web::TPictureByPersonForm form(dm);
    form.SetCountMode(1);
    // (-1, -1) leaves the grid with no current cell, and View must then do nothing and report
    // nothing.
    insides(form).CountGrid()->setCurrentCell(-1, -1);
    insides(form).ViewButton()->click();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(messages.messages().isEmpty());
}

// With the Place table gone, the place count fails inside the engine. The error must come out as
// one Error message naming the table, with no modal window shown and no status window left open.
TEST_F(CountReportTest, EngineErrorEndsTheCommandWithItsMessageAndNoStatusWindow)
{
    fill();
    m.db().exec(QStringLiteral("DROP TABLE Place"));
    int shown = 0;
    // Counts every window shown modally. Returning 0 lets the command go on without blocking the
    // test.
    common::ModalHandlerScope modal([&shown](QObject&) {
        ++shown;
        return 0;
    });
    // The call runs with a null parent window. RunWithErrorDisplay returns false because the
    // command ended in an error.
    EXPECT_FALSE(data::RunWithErrorDisplay([&] { web::CountPicturesClick(dm, 2, nullptr); }));
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_THAT(messages.messages()[0].text.toStdString(), ::testing::HasSubstr("Place"));
    EXPECT_FALSE(statusWindowLeft());
}

// Each count entry of the Picture menu must open its own mode. The windows are told apart by their
// titles, in the order the items are triggered.
TEST_F(CountReportTest, MenuItemsOpenTheirModes)
{
    ui::TMainForm main(false);
    main.setDataModule(&dm);
    // Wires the program's commands to the data module before the menu actions are triggered.
    kv::test::wireProgram(dm);
    main.FormActivate();
    QStringList captions;
    // Records the title of each window shown modally. Returning 0 closes it at once so the next
    // menu item can run.
    common::ModalHandlerScope modal([&captions](QObject& window) {
        if (auto* w = qobject_cast<QWidget*>(&window))
            captions << w->windowTitle();
        return 0;
    });
    // Items are found by menu path, with their '&' mnemonic markers, under "&Picture". The order
    // here matches the list of titles expected below.
    for (const char* item : {"Count &Person", "Count &Album", "Count P&lace", "Count P&hotographer", "Count &Rating",
                             "Count &Category", "Count &Sub-Category", "Count &Media Type", "Count S&torage Location"})
        main.action(QStringLiteral("&Picture/") + QString::fromLatin1(item))->trigger();
    EXPECT_EQ(captions, QStringList({"Count By Person", "Count By Album", "Count By Place", "Count By Photographer",
                                     "Count By Rating", "Count By Category", "Count By Sub-Category",
                                     "Count By Media Type", "Count By Storage Location"}));
}

}  // namespace
