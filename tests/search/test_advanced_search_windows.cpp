// The advanced search window, Load Values, Reports Basic and the menu
// commands that start from them, off screen with scripted messages and
// windows.
#include "support/WindowTest.h"
#include "support/TestWiring.h"

#include "SearchWindowScripts.h"

#include "common/ui/DataControls.h"
#include "common/DateText.h"
#include "common/FileOperations.h"
#include "common/ModalWindows.h"
#include "data/DataSet.h"
#include "data/ErrorDisplay.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "pictures/SummaryWindow.h"
#include "search/ui/AdvancedSearchForm.h"
#include "search/ui/BasicSearchForm.h"
#include "search/ui/LoadValuesForm.h"
#include "search/ui/SavedSearchForms.h"
#include "search/SearchAttributeMap.h"
#include "storage/ui/MoveCopyForm.h"
#include "ui/main/AdvancedSearchCommand.h"
#include "ui/main/MainForm.h"
#include "web/CurrentRecords.h"
#include "web/ui/ReportsBasicForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

using namespace kv::search;
using kv::common::MessageAnswer;
using kv::common::ModalHandlerScope;

namespace {

// These texts must match the program's messages exactly.
const QString kNothingFound = QStringLiteral("Sorry, We did not find any data that matched your search Criteria!");
const QString kNoAlbum = QStringLiteral("Please Select An Album To Use As A Template");

// Unlike the helper in the data tests, this one does not check for -1.
int fieldIndex(const char* label) { return int(searchFieldLabels().indexOf(QString::fromLatin1(label))); }

int conditionIndex(const char* field, const char* label)
{
    return int(conditionLabels(searchFieldType(fieldIndex(field))).indexOf(QString::fromLatin1(label)));
}

// Creates the parent folder first. If the file cannot be opened, the ASSERT ends only this helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Places 12 "Harbour" (pictures 1 "Boat" and 2 "Anchor") and 13 "Pier"
// (picture 3, a rating the user may not see); persons 12 "Ann" (picture 1)
// and 14 "Cy"; albums 1 "Summer" (pictures 1 and 2, templates in the test's
// folder) and 2 "Bare" (no templates named).
class AdvancedWindowsTest : public kv::test::WindowTest {
protected:
    // Keeps the summary window that was set before this test, so TearDown can put it back.
    kv::pictures::SummaryWindow m_previousSummary;
    // Holds one entry per summary window, made of the result IDs joined by commas.
    QStringList summaries;
    QTemporaryDir files;
    // The generated site goes in its own temporary folder, apart from the templates.
    QTemporaryDir siteFolder;  // apart from the templates' folder, as a site must be

    QString path(const QString& name) const { return files.path() + QLatin1Char('/') + name; }

    // Place 13's only picture has rating 2, and only rating 1 is permitted. So a search for Pier
    // finds pictures the user may not see.
    void SetUp() override
    {
        WindowTest::SetUp();
        auto exec = [this](const QString& sql) { m.db().exec(sql); };
        exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone'), (2, 'Private')");
        exec("INSERT INTO Place (PlaceID, PlaceDescription) VALUES (12, 'Harbour'), (13, 'Pier')");
        exec("INSERT INTO Person (PersonID, PersonDescription) VALUES (12, 'Ann'), (14, 'Cy')");
        // Album 1 points at template files in the test's folder. Album 2 names none, so its
        // templates are looked for by their plain file names in the working directory.
        exec(QStringLiteral("INSERT INTO Album (AlbumID, AlbumDescription, AlbumIndexTemplate, AlbumDetailTemplate) "
                            "VALUES (1, 'Summer', '%1', '%2'), (2, 'Bare', NULL, NULL)")
                 .arg(path("Index.html"), path("Detail.html")));
        exec(
            "INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, PlaceID, RatingID) VALUES "
            "(1, 'Boat', '2001-01-01', 12, 1), (2, 'Anchor', '2003-01-01', 12, 1), (3, 'Pier', '2002-01-01', 13, 2)");
        exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 12)");
        exec("INSERT INTO AlbumList (AlbumPictureID, AlbumID) VALUES (1, 1), (2, 1)");
        // The rows were inserted with SQL behind the data tables, so each table is refreshed
        // before any window reads it.
        for (kv::data::Table* t :
             {&dm.RatingTable, &dm.PlaceTable, &dm.PersonTable, &dm.AlbumTable, &dm.PictureInfoTable})
            t->refresh();
        dm.PermittedRatings.append(1);
        // Grants the search and picture rights that the commands under test check.
        auto& r = kv::security::SecurityData();
        r.CanSaveSearch = r.CanEditSearch = r.CanDeleteSearch = true;
        r.CanCopyPictures = r.CanMoveLocations = r.CanAddPicture = r.CanDeletePicture = r.CanExport = true;
        // Each summary window is replaced by a record of the results it would show.
        m_previousSummary = kv::pictures::setSummaryWindow(
            [this](kv::data::TProgramDataForm& d) { summaries << d.SearchResult.items().join(','); });
        // The index template holds the album's name and a block repeated for each picture. The
        // report tests look for "<h1>Summer</h1>" and both picture descriptions in the output.
        writeFile(path("Index.html"),
                  "<h1>%AlbumReport%</h1>\n%PictureDetailStart%\n<p>%PictureDescription%</p>\n"
                  "%PictureDetailEnd%\n");
        writeFile(path("Detail.html"), "<p>%PictureDescription%</p>\n");
        kv::data::TSystemInfo& info = kv::data::SystemInfo();
        info.PreviewDir = kv::common::AddTrailingBackslash(path("previews"));
        // Ends with a separator, so the report tests can join "detail" and "index.html" straight
        // onto it.
        info.GenerateLocation = kv::common::AddTrailingBackslash(siteFolder.filePath(QStringLiteral("site")));
        QDir().mkpath(info.PreviewDir);
        // The report generation state is reset here and again in TearDown, so no test sees another
        // test's report.
        kv::web::Generation() = kv::web::TGenerationState();
    }
    void TearDown() override
    {
        kv::pictures::setSummaryWindow(std::move(m_previousSummary));
        kv::web::Generation() = kv::web::TGenerationState();
        WindowTest::TearDown();
    }

    // Returns the new search's ID.
    qint64 addSearch(const char* description, const char* type, const QString& data)
    {
        return kv::test::addRow(dm.SearchTable,
                                {{"SearchDescription", description}, {"SearchType", type}, {"SearchData", data}});
    }

    // The user sets row k's field and condition in the window.
    static void chooseRow(TAdvancedSearchForm& form, int k, const char* field, const char* condition)
    {
        form.FieldChange(k, fieldIndex(field));
        form.ConditionChange(k, conditionIndex(field, condition));
    }
    // Load Values answers by adding the rows with these keys, then closes.
    static int addLookupValues(QObject& w, std::initializer_list<qint64> keys)
    {
        auto* values = qobject_cast<TLoadValuesForm*>(&w);
        EXPECT_TRUE(values);
        if (!values)
            return int(QDialog::Rejected);
        for (qint64 key : keys) {
            values->DBlookupComboBox1->setKeyValue(key);
            values->AddBtnClick();
        }
        return int(QDialog::Accepted);
    }
    // A window that finds the Harbour pictures: row 1 "Place" "Equals" 12.
    static void findHarbour(TAdvancedSearchForm& form)
    {
        chooseRow(form, 0, "Place", "Equals");
        ModalHandlerScope values([](QObject& w) { return addLookupValues(w, {12}); });
        form.ValueListClick(0);
    }
    // Reads the stored data straight from the database, bypassing the data table. A row that is
    // missing reads as "<gone>".
    QString searchData(qint64 id)
    {
        kv::data::Statement st(m.db(), "SELECT SearchData FROM Search WHERE SearchID = ?");
        st.bind(1, id);
        return st.step() ? st.column(0).toString() : QString("<gone>");
    }
};

// Every advanced-search mode runs the Harbour search. Only the following windows differ, and each
// of them is answered with Rejected. The moving and deleting modes then say "Operation Canceled".
// Both Harbour pictures come back, described "Anchor" (2) and "Boat" (1), which gives "2,1".
TEST_F(AdvancedWindowsTest, EachModeOpensItsFollowUpOverThePicturesFound)
{
    using M = AdvancedSearchMode;
    struct Case {
        M mode;
        const char* menuKey;  // nullptr: run without the menu
        QStringList opened;
        QStringList messages;
    };
    const Case cases[] = {
        {M::Search, "&Search/&Advanced", {"Summary 2,1"}, {}},
        {M::Copy, "&Tools/&Copy Pictures/&Advanced", {"Copy 2"}, {"Operation Canceled"}},
        {M::Move, "&Tools/&Move Pictures/&Advanced", {"Move 2"}, {"Operation Canceled"}},
        {M::AddAlbum, "&Tools/&Add Album/&Advanced", {"Add Album 2"}, {"Operation Canceled"}},
        {M::Delete, "&Tools/&Bulk Delete/&Advanced", {"Delete Pictures 2"}, {"Operation Canceled"}},
        {M::Export, "&Tools/&Export Kestrelview/&Advanced", {"ExportForm 2,1"}, {}},
        // The menu item waits for the screen-saver program to be installed.
        {M::ScreenSaver, nullptr, {"ScreenSaverForm 2,1"}, {}},
        {M::SlideShow, "&Tools/S&lide Show/&Advanced", {"SlideShowForm 1,2"}, {}},
    };
    kv::ui::TMainForm main(false);
    main.setDataModule(&dm);
    kv::test::wireProgram(dm);
    main.FormActivate();
    for (const Case& c : cases) {
        const AdvancedSearchModeDef& def = advancedSearchMode(c.mode);
        SCOPED_TRACE(def.caption);
        messages.clear();
        summaries.clear();
        QStringList opened;
        // A single handler answers every window. It fills in and runs the advanced search, and it
        // records each window that opens after it.
        ModalHandlerScope windows([&](QObject& w) {
            if (auto* form = qobject_cast<TAdvancedSearchForm*>(&w)) {
                EXPECT_EQ(form->windowTitle(), QString::fromLatin1(def.caption));
                EXPECT_EQ(form->actionButton()->text(), QString::fromLatin1(def.action));
                EXPECT_EQ(form->property("helpContext").toInt(), def.helpContext);
                // The sort keys are shown only in the slide show mode.
                EXPECT_EQ(form->sortBox(0)->isVisibleTo(form), c.mode == M::SlideShow);
                EXPECT_FALSE(form->albumBox()->isVisibleTo(form));
                findHarbour(*form);
                // Date Taken with direction 1 sorts ascending, so Boat (2001) comes before Anchor
                // (2003) and the result reads "1,2".
                if (c.mode == M::SlideShow) {  // the slide show decides its order
                    form->SortChange(0, fieldIndex("Date Taken"));
                    form->DirectionChange(0, 1);
                }
                form->ActionClick();
                return form->result();
            }
            if (auto* actions = qobject_cast<kv::storage::TMoveCopyForm*>(&w))
                opened << actions->windowTitle() + " " + actions->countLabel()->text();
            else if (qobject_cast<kv::pictures::TPicturesSummaryForm*>(&w))
                summaries << dm.SearchResult.items().join(',');
            else
                opened << w.objectName() + " " + dm.SearchResult.items().join(',');
            // Each following window is rejected, which is why the moving modes report the cancel.
            return int(QDialog::Rejected);
        });
        if (c.menuKey)
            main.action(QString::fromUtf8(c.menuKey))->trigger();
        else
            kv::ui::RunAdvancedSearchCommand(dm, c.mode);
        // Summaries are recorded by the summary window set in SetUp, so they are added to the
        // opened list here, after the command.
        for (const QString& s : summaries)
            opened << "Summary " + s;
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(messages.texts(), c.messages);
        // None of the modes should leave the search result marked for showing.
        EXPECT_FALSE(dm.ShowSearchResult);
    }
}

// Row 0 has "(x" but no field and no condition. Row 1 is active and complete. Four checks fail,
// and their texts are joined by CR into a single message, with the window kept open.
TEST_F(AdvancedWindowsTest, InvalidRowsKeepTheWindowOpenWithOneMessageAndRedBoxes)
{
    TAdvancedSearchForm form(dm);
    QSignalSpy finished(&form, &QDialog::finished);
    const auto& row1 = form.rowControls(0);
    const auto& row2 = form.rowControls(1);
    form.GroupOpenChange(0, "(x");
    form.JoinerChange(1, 1);
    chooseRow(form, 1, "Book", "Equals");
    form.ActionClick();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(messages.texts(),
              QStringList{"Error: Invalid Group Charaters.  Please Use ( or )\r"
                          "Error: The Number Of Open Parentheses Does Not Equal the Number of Close Parentheses!\r"
                          "Error: Please Select A Field to Compare!\r"
                          "Error: Please Select A Condition To Compare Fields"});
    const QColor red(255, 0, 0);
    // Only the boxes that the checks name turn red. Row 1's boxes and row 0's group-close box keep
    // their colour.
    for (QWidget* failing : {static_cast<QWidget*>(row1.groupOpen), static_cast<QWidget*>(row1.field),
                             static_cast<QWidget*>(row1.condition)})
        EXPECT_EQ(failing->palette().color(QPalette::Base), red) << failing->metaObject()->className();
    for (QWidget* passing : {static_cast<QWidget*>(row2.field), static_cast<QWidget*>(row2.condition),
                             static_cast<QWidget*>(row2.value), static_cast<QWidget*>(row1.groupClose)})
        EXPECT_NE(passing->palette().color(QPalette::Base), red) << passing->metaObject()->className();

    // Fixed, the same window searches.
    messages.clear();
    // Clearing the bad group and filling in row 0 is enough to make the same window run.
    form.GroupOpenChange(0, "");
    findHarbour(form);
    // The tab becomes a blank on entry. When the condition text is written, each double quote is
    // doubled.
    form.ValueChange(1, "Deck \"B\"\tand C");
    EXPECT_EQ(row2.value->text(), "Deck \"B\" and C");
    form.ActionClick();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.ConditionLines(),
              (QStringList{"(", "PI.PlaceID = 12", "And Upper(SL.Book) = Upper(\"Deck \"\"B\"\" and C\")", ")"}));
    EXPECT_EQ(form.OrderText(), "PI.PictureDescription");
}

// The window's controls follow the same row rules as the choice. A blank joiner on row 2 disables
// and empties rows 2 onward, and row 2's joiner stays enabled.
TEST_F(AdvancedWindowsTest, RowControlsFollowTheRowRules)
{
    TAdvancedSearchForm form(dm);
    for (int k = 1; k < kConditionRows; ++k) {
        // Joiner 3 activates each row in turn, so all eight rows are filled, the last one
        // included.
        form.JoinerChange(k, 3);
        chooseRow(form, k, "Picture Comments", "Contains");
        form.ValueChange(k, "sun");
    }
    EXPECT_TRUE(form.rowControls(7).value->isEnabled());
    form.JoinerChange(2, 0);  // row 3 blank
    for (int k = 1; k < kConditionRows; ++k) {
        SCOPED_TRACE(k);
        const auto& r = form.rowControls(k);
        EXPECT_EQ(r.joiner->isEnabled(), k <= 2);
        for (QWidget* w : {static_cast<QWidget*>(r.field), static_cast<QWidget*>(r.condition),
                           static_cast<QWidget*>(r.value), static_cast<QWidget*>(r.groupOpen)})
            EXPECT_EQ(w->isEnabled(), k < 2);
        EXPECT_EQ(r.value->text(), QLatin1String(k < 2 ? "sun" : ""));
    }
    // The value box by field type.
    const struct {
        const char* field;
        bool enabled;
        bool readOnly;
        bool button;
    } cases[] = {
        {" ", false, true, false},
        {"Place", true, true, true},
        {"Date Taken", true, true, true},
        {"Picture Comments", true, false, false},
    };
    for (const auto& c : cases) {
        form.FieldChange(0, fieldIndex(c.field));
        const auto& r = form.rowControls(0);
        EXPECT_EQ(r.value->isEnabled(), c.enabled) << c.field;
        EXPECT_EQ(r.value->isReadOnly(), c.readOnly) << c.field;
        EXPECT_EQ(r.valueList->isEnabled(), c.button) << c.field;
        EXPECT_EQ(r.condition->count(), conditionLabels(searchFieldType(fieldIndex(c.field))).size()) << c.field;
    }
    // Sort list 2 waits for sort list 1.
    form.setMode(AdvancedSearchMode::Reports);
    EXPECT_TRUE(form.albumBox()->isVisibleTo(&form));
    EXPECT_TRUE(form.sortBox(0)->isEnabled());
    EXPECT_FALSE(form.sortBox(1)->isEnabled());
    form.SortChange(0, fieldIndex("Date Taken"));
    EXPECT_TRUE(form.sortBox(1)->isEnabled());
    EXPECT_FALSE(form.sortBox(2)->isEnabled());
}

TEST_F(AdvancedWindowsTest, ASavedSearchLoadsBackAllEightRowsAndReplaceFindsItByID)
{
    TAdvancedSearchForm form(dm);
    EXPECT_TRUE(form.saveButton()->isEnabled());
    EXPECT_FALSE(form.replaceButton()->isEnabled());
    findHarbour(form);
    form.GroupOpenChange(0, "(");
    for (int k = 1; k < kConditionRows; ++k) {
        // k % 4 + 1 cycles through joiners 1 to 4, so every joiner is written and read back.
        form.JoinerChange(k, k % 4 + 1);
        chooseRow(form, k, "Picture Description", "Contains");
        form.ValueChange(k, QStringLiteral("v%1").arg(k));
    }
    form.GroupCloseChange(7, ")");
    {
        auto save = kv::test::saveAs(dm, "Eight rows");
        form.SaveClick();
    }
    // After a save, the search table's current row is the new search.
    const qint64 saved = kv::data::readInteger(dm.SearchTable, "SearchID");
    EXPECT_EQ(kv::data::readText(dm.SearchTable, "SearchType"), "Advanced");
    const QString data = searchData(saved);
    EXPECT_EQ(data.count("\r\n"), 8);

    // Holds only seven rows, so the load below must refuse it.
    const qint64 broken = addSearch("Seven", "Advanced", QString("0\t0\t0\t\t\t\r\n").repeated(7));
    const qint64 basic = addSearch("Basic one", "Basic", "5\t12\t2");
    TAdvancedSearchForm other(dm);
    // The sort key is set before the load. It stays afterwards, because sort keys are not saved.
    other.SortChange(0, fieldIndex("Tray"));
    {
        auto load = kv::test::loadChooses(dm, saved);
        other.LoadClick();
    }
    EXPECT_EQ(other.ConditionLines(), form.ConditionLines());
    EXPECT_EQ(other.choice().rows(), form.choice().rows());
    EXPECT_EQ(other.rowControls(7).groupClose->text(), ")");
    EXPECT_EQ(other.rowControls(3).value->text(), "v3");
    // A lookup row shows the chosen row's name; the ID stays behind it.
    EXPECT_EQ(other.rowControls(0).value->text(), "Harbour");
    EXPECT_EQ(other.rowControls(0).value->toolTip(), "12");
    EXPECT_EQ(other.choice().row(0).value, "12");
    EXPECT_EQ(other.sortBox(0)->currentIndex(), fieldIndex("Tray"));  // sort keys are not saved
    EXPECT_TRUE(other.replaceButton()->isEnabled());

    // Damaged data is refused whole.
    {
        auto load = kv::test::loadChooses(dm, broken);
        other.LoadClick();
    }
    EXPECT_EQ(messages.texts(), QStringList{"Error: This Search cannot be loaded: it holds 7 rows instead of 8"});
    EXPECT_EQ(other.choice().rows(), form.choice().rows());
    // Basic searches are not offered here.
    {
        // Choosing a basic search leaves the earlier load in place, so the loaded ID is still the
        // saved one.
        auto load = kv::test::loadChooses(dm, basic);
        other.LoadClick();
    }
    EXPECT_EQ(other.choice().loadedSearchId(), saved);

    // Replace edits the loaded search, whatever row is current.
    other.ValueChange(3, "changed");
    ASSERT_TRUE(dm.SearchTable.locate("SearchID", broken));
    {
        auto save = kv::test::saveAs(dm, "Harbour only");
        other.ReplaceClick();
    }
    EXPECT_EQ(searchData(saved), encodeAdvancedSearchData(other.choice().rows()));
    EXPECT_EQ(searchData(broken), QString("0\t0\t0\t\t\t\r\n").repeated(7));
    // Gone: says so and changes nothing.
    messages.clear();
    ASSERT_TRUE(dm.SearchTable.locate("SearchID", saved));
    ASSERT_TRUE(dm.SearchTable.deleteRecord());
    // Any window opening here fails the test.
    ModalHandlerScope noWindow([](QObject& w) {
        ADD_FAILURE() << "opened " << w.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    other.ReplaceClick();
    EXPECT_EQ(messages.texts(), QStringList{"Error: The Search you loaded no longer exists, nothing was replaced!"});
    EXPECT_EQ(searchData(broken), QString("0\t0\t0\t\t\t\r\n").repeated(7));
}

// A lookup row's value box names the chosen rows; what is searched and
// saved stays their IDs.
TEST_F(AdvancedWindowsTest, LookupValuesShowTheirRowsNames)
{
    // Names are joined with ", " in the order of the IDs. An ID with no row shows as its number,
    // and a field without a lookup returns the text unchanged.
    const struct {
        const char* label;
        const char* ids;
        const char* shown;
    } cases[] = {
        {"Place", "12", "Harbour"},
        {"Place", "13,12", "Pier, Harbour"},
        {"Person", "12,14", "Ann, Cy"},
        {"Place", "12,99", "Harbour, 99"},  // a row gone since shows its ID
        {"Place", "", ""},
        {"Picture Description", "12", "12"},  // no lookup: as it stands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.ids);
        EXPECT_EQ(kv::search::ValueDescriptions(dm, QString::fromUtf8(c.label), QString::fromUtf8(c.ids)),
                  QString::fromLatin1(c.shown));
    }
    TAdvancedSearchForm form(dm);
    chooseRow(form, 0, "Place", "In List");
    {
        // Places are added in the order 13, 12, and both the names and the IDs keep that order.
        ModalHandlerScope values([](QObject& w) { return addLookupValues(w, {13, 12}); });
        form.ValueListClick(0);
    }
    EXPECT_EQ(form.rowControls(0).value->text(), "Pier, Harbour");
    EXPECT_EQ(form.choice().row(0).value, "13,12");
    EXPECT_TRUE(form.ConditionLines().join(" ").contains("(13,12)"));
}

TEST_F(AdvancedWindowsTest, LoadValuesListsChoosesAndReturnsValues)
{
    {
        // Entries read "ID,name". Delete removes the selected entry, and a load selects the first
        // one.
        TLoadValuesForm values(dm);
        values.BindValueLookup("Person");
        values.AllowMany = true;
        values.LoadValueList("12,14");
        ASSERT_EQ(values.ValuesList->count(), 2);
        EXPECT_EQ(values.ValuesList->item(0)->text(), "12,Ann");
        EXPECT_EQ(values.ValuesList->item(1)->text(), "14,Cy");
        EXPECT_TRUE(values.DeleteBtn->isEnabled());
        values.DeleteBtnClick();  // the first entry is selected
        EXPECT_EQ(values.ValueListResult(), "14");
        values.DeleteBtnClick();  // nothing selected now
        EXPECT_EQ(values.ValueListResult(), "14");
        values.AddLookupEntry("12");
        values.AddLookupEntry("x");  // not an ID: nothing added
        EXPECT_EQ(values.ValuesList->item(1)->text(), "12,Ann");
        EXPECT_EQ(values.ValueListResult(), "14,12");
        values.show();
        EXPECT_TRUE(values.DBlookupComboBox1->isVisible());
        EXPECT_FALSE(values.DateEdit->isVisible());
    }
    {
        TLoadValuesForm values(dm);
        values.BindValueLookup("Place");
        values.LoadValueList("12");
        // AllowMany is not set, so one listed value turns Add off.
        EXPECT_FALSE(values.AddBtn->isEnabled());  // one value for "Equals"
        values.ValuesList->setCurrentRow(0);
        values.DeleteBtnClick();
        EXPECT_TRUE(values.AddBtn->isEnabled());
        values.DBlookupComboBox1->setKeyValue(13);
        values.AddBtnClick();
        EXPECT_EQ(values.ValuesList->item(0)->text(), "13,Pier");
        EXPECT_FALSE(values.AddBtn->isEnabled());
        EXPECT_EQ(values.ValueListResult(), "13");
    }
    {
        TLoadValuesForm values(dm);
        values.BindValueLookup("Place");
        values.LoadValueList("");
        // A lookup box with no key adds nothing.
        values.DBlookupComboBox1->setKeyValue(QVariant());
        values.AddBtnClick();  // no row in the box: nothing added
        EXPECT_EQ(values.ValuesList->count(), 0);
    }
    {
        TLoadValuesForm values(dm);
        values.DateMode = true;
        values.AllowMany = true;
        values.LoadValueList("");
        values.show();
        EXPECT_FALSE(values.DBlookupComboBox1->isVisible());
        // The date box starts out with today's date in short form.
        EXPECT_EQ(values.DateEdit->text(), kv::common::ShortDateText(QDate::currentDate()));
        // The impossible third date is refused. The two valid dates are quoted in the result.
        for (const char* typed : {"03/05/2004", "04/01/2004", "13/45/2004"}) {
            values.DateEdit->setText(QString::fromUtf8(typed));
            values.AddBtnClick();
        }
        EXPECT_EQ(values.ValueListResult(), "\"03/05/2004\",\"04/01/2004\"");
    }
    {
        TLoadValuesForm values(dm);
        values.DateMode = true;
        values.AllowMany = true;
        // A loaded date appears in the box with its quotes. Add refuses it in that form, so the
        // list keeps only the loaded entry.
        values.LoadValueList("\"03/05/2004\"");
        values.FormActivate();
        EXPECT_EQ(values.DateEdit->text(), "\"03/05/2004\"");
        values.AddBtnClick();  // refused until the quotes are removed
        EXPECT_EQ(values.ValuesList->count(), 1);
    }
    // Each bad value gives a single message and leaves the list empty. A leading quote chooses
    // date mode; otherwise the place lookup is used.
    for (const char* bad : {"abc", "\"13/45/2004\""}) {
        messages.clear();
        TLoadValuesForm values(dm);
        values.DateMode = (QString::fromUtf8(bad)).startsWith('"');
        if (!values.DateMode)
            values.BindValueLookup("Place");
        values.LoadValueList(QString::fromUtf8(bad));
        ASSERT_EQ(messages.texts().size(), 1) << bad;
        EXPECT_TRUE(messages.texts()[0].startsWith("Error: The value cannot be listed: ")) << bad;
        EXPECT_EQ(values.ValuesList->count(), 0);
    }
}

// Reports Basic is a basic search form with an album box. While the attribute is Album, the album
// box follows the chosen value and stays disabled. For other attributes it is the user's choice.
TEST_F(AdvancedWindowsTest, ReportsBasicChecksTheAlbumAndItsTemplates)
{
    kv::web::TReportsBasicForm form(dm);
    EXPECT_EQ(form.windowTitle(), "Reports Basic");
    EXPECT_EQ(form.actionButton()->text(), "Create");
    EXPECT_EQ(form.property("helpContext").toInt(), 5110);
    EXPECT_TRUE(form.sortBox()->isVisibleTo(&form));
    EXPECT_FALSE(dm.SearchTable.filtered());
    // "Album" is the first attribute: the album box follows the value box.
    EXPECT_EQ(form.itemBox()->currentText(), "Album");
    EXPECT_FALSE(form.albumBox()->isEnabled());
    kv::test::chooseValue(form, 1);
    EXPECT_EQ(form.albumBox()->currentText(), "Summer");

    kv::test::chooseItem(form, "Place");
    EXPECT_TRUE(form.albumBox()->isEnabled());
    kv::test::chooseValue(form, 12);

    QSignalSpy finished(&form, &QDialog::finished);
    QDir().mkpath(path("a-directory"));
    // The album is checked first and then both templates, and every failing template is reported
    // in a single message. A folder named as the index template fails like a missing file.
    const struct {
        qint64 album;  // -1: none chosen
        const char* index;
        const char* detail;
        QStringList expected;
    } cases[] = {
        {-1, nullptr, nullptr, {kNoAlbum}},
        // "Index.html" and "Detail.html" in the working directory: none here.
        {2,
         nullptr,
         nullptr,
         {"Error: Index Template File Does Not Exist\rError: Detail Template File Does Not Exist"}},
        {1, "a-directory", "Detail.html", {"Error: Index Template File Does Not Exist"}},
        {1, "Index.html", "missing.html", {"Error: Detail Template File Does Not Exist"}},
    };
    for (const auto& c : cases) {
        messages.clear();
        // Only cases that name templates change album 1. The table is refreshed so the window sees
        // the rows written by SQL.
        if (c.index)
            m.db().exec(QStringLiteral("UPDATE Album SET AlbumIndexTemplate = '%1', AlbumDetailTemplate = '%2' "
                                       "WHERE AlbumID = 1")
                            .arg(path(QString::fromUtf8(c.index)), path(QString::fromUtf8(c.detail))));
        dm.AlbumTable.refresh();
        // -1 becomes a null key, which clears the album box.
        form.albumBox()->setKeyValue(c.album == -1 ? QVariant() : QVariant(c.album));
        form.ActionClick();
        EXPECT_EQ(messages.texts(), c.expected);
        // Each failing check keeps the window open.
        EXPECT_EQ(finished.count(), 0);
    }
    // With no WHERE clause, this puts both templates back for every album.
    m.db().exec(QStringLiteral("UPDATE Album SET AlbumIndexTemplate = '%1', AlbumDetailTemplate = '%2'")
                    .arg(path("Index.html"), path("Detail.html")));
    dm.AlbumTable.refresh();
    form.albumBox()->setKeyValue(1);
    messages.clear();
    form.ActionClick();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.IndexTemplate, path("Index.html"));
    EXPECT_EQ(form.DetailTemplate, path("Detail.html"));
    EXPECT_EQ(form.albumText(), "Summer");
    // The chosen attribute, Place, is handed on as its column name.
    EXPECT_EQ(form.fieldText(), "PI.PlaceID");
    // A screenshot is saved only when KV_SCREENSHOT_DIR is set.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        form.show();
        QApplication::processEvents();
        EXPECT_TRUE(form.grab().save(dir + "/reports-basic.png"));
    }
}

TEST_F(AdvancedWindowsTest, ASearchSavedInReportsBasicLoadsInTheBasicSearch)
{
    {
        kv::web::TReportsBasicForm report(dm);
        kv::test::chooseItem(report, "Person");
        kv::test::chooseValue(report, 12);
        // The window's basic data is saved under the description "Ann", and the Basic Search must
        // read it back as Person with the value 12.
        auto save = kv::test::saveAs(dm, "Ann");
        report.SaveClick();
    }
    const qint64 saved = kv::data::readInteger(dm.SearchTable, "SearchID");
    EXPECT_EQ(searchData(saved), "3\t12\t2");
    // An advanced search in the table shows that Reports Basic lists only the single basic one.
    addSearch("Advanced one", "Advanced", QString("0\t0\t0\t\t\t\r\n").repeated(8));
    TBasicSearchForm basic(dm);
    {
        auto load = kv::test::loadChooses(dm, saved);
        basic.LoadClick();
    }
    EXPECT_EQ(basic.itemBox()->currentText(), "Person");
    EXPECT_EQ(basic.valueText(), "12");
    // Reports Basic loads only "Basic" searches and leaves the table unfiltered.
    kv::web::TReportsBasicForm report(dm);
    int listed = -1;
    ModalHandlerScope load([&](QObject& w) {
        auto* form = qobject_cast<TLoadSearchForm*>(&w);
        EXPECT_TRUE(form);
        // Counts the searches that Load Search offers, then closes it without loading one.
        listed = form ? form->grid()->model()->rowCount() : -1;
        return int(QDialog::Rejected);
    });
    report.LoadClick();
    EXPECT_EQ(listed, 1);
    EXPECT_FALSE(dm.SearchTable.filtered());
}

// Both report commands run the Harbour search for album Summer. Reports Basic orders by
// description, giving Anchor (2) and then Boat (1). Reports Advanced sorts by date taken, giving 1
// and then 2. Both write an index page and a detail page named after each picture's ID.
TEST_F(AdvancedWindowsTest, ReportCommandsWriteTheIndexAndOneDetailPagePerPicture)
{
    kv::ui::TMainForm main(false);
    main.setDataModule(&dm);
    kv::test::wireProgram(dm);
    main.FormActivate();
    const QString site = kv::data::SystemInfo().GenerateLocation;
    struct Case {
        const char* menuKey;
        QStringList found;
        std::function<void(QDialog&)> choose;
    };
    const Case cases[] = {
        // By description: Anchor, Boat.
        {"&Reports/&Basic",
         {"2", "1"},
         [](QDialog& w) {
             auto* form = qobject_cast<kv::web::TReportsBasicForm*>(&w);
             ASSERT_TRUE(form);
             kv::test::chooseItem(*form, "Place");
             kv::test::chooseValue(*form, 12);
             form->albumBox()->setKeyValue(1);
         }},
        // By date taken: Boat 2001, Anchor 2003.
        {"&Reports/&Advanced",
         {"1", "2"},
         [](QDialog& w) {
             auto* form = qobject_cast<TAdvancedSearchForm*>(&w);
             ASSERT_TRUE(form);
             EXPECT_EQ(form->windowTitle(), "Advanced Reports");
             EXPECT_TRUE(form->albumBox()->isVisibleTo(form));
             findHarbour(*form);
             form->SortChange(0, fieldIndex("Date Taken"));
             form->albumBox()->setKeyValue(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menuKey);
        // The site is emptied first, so every page checked was written by this run.
        QDir(site).removeRecursively();
        kv::web::Generation().AlbumReportText.clear();
        messages.clear();
        // Answers No when asked whether to open the finished report.
        messages.addAnswer(MessageAnswer::No);  // not opened
        ModalHandlerScope windows([&](QObject& w) {
            auto* dialog = qobject_cast<QDialog*>(&w);
            if (!dialog)
                return int(QDialog::Rejected);
            // The first cast takes the advanced window. A Reports Basic window is also a basic
            // search form, so the second cast takes it.
            c.choose(*dialog);
            if (auto* advanced = qobject_cast<TAdvancedSearchForm*>(dialog))
                advanced->ActionClick();
            else if (auto* basic = qobject_cast<TBasicSearchForm*>(dialog))
                basic->ActionClick();
            return dialog->result();
        });
        main.action(QString::fromUtf8(c.menuKey))->trigger();
        EXPECT_EQ(messages.texts(), QStringList{"Web Page Based Report Created, Do You Want To Open The Report?"});
        EXPECT_EQ(kv::web::Generation().AlbumReportText, "Summer");
        EXPECT_EQ(dm.SearchResult.items(), c.found);
        QStringList pages = QDir(site + "detail").entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(pages, (QStringList{"1.html", "2.html"}));
        QFile index(site + "index.html");
        ASSERT_TRUE(index.open(QIODevice::ReadOnly));
        const QByteArray text = index.readAll();
        EXPECT_TRUE(text.contains("<h1>Summer</h1>")) << text.toStdString();
        EXPECT_TRUE(text.contains("Anchor") && text.contains("Boat")) << text.toStdString();
    }
}

// In Reports mode the advanced window checks the album and its templates before it closes. A
// failure marks the album box red and keeps the window open.
TEST_F(AdvancedWindowsTest, TheReportsModeRefusesAMissingTemplateAndNothingIsWritten)
{
    TAdvancedSearchForm form(dm);
    form.setMode(AdvancedSearchMode::Reports);
    QSignalSpy finished(&form, &QDialog::finished);
    findHarbour(form);
    form.ActionClick();
    EXPECT_EQ(messages.texts(), QStringList{kNoAlbum});
    messages.clear();
    // Album 2 names no templates, so both lookups in the working directory fail.
    form.albumBox()->setKeyValue(2);  // "Index.html" and "Detail.html" in the working directory
    form.ActionClick();
    EXPECT_EQ(messages.texts(), QStringList{"Error: Index Template File Does Not Exist\r"
                                            "Error: Detail Template File Does Not Exist"});
    EXPECT_EQ(form.albumBox()->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(finished.count(), 0);
    messages.clear();
    form.albumBox()->setKeyValue(1);
    form.ActionClick();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.reportTemplates().indexTemplate, path("Index.html"));
    EXPECT_EQ(form.reportTemplates().albumDescription, "Summer");
}

// Neither case opens a summary, and both leave the results empty. A search that finds only hidden
// pictures says how many are hidden. A statement the engine refuses ends the command through the
// error display.
TEST_F(AdvancedWindowsTest, NothingFoundAndAnEngineRefusalOpenNothing)
{
    struct Case {
        const char* name;
        std::function<void(TAdvancedSearchForm&)> rows;
        const char* message;
    };
    const Case cases[] = {
        {"a picture the user may not see",
         [](TAdvancedSearchForm& form) {
             chooseRow(form, 0, "Place", "Equals");
             ModalHandlerScope values([](QObject& w) { return addLookupValues(w, {13}); });
             form.ValueListClick(0);
         },
         "Sorry, We did not find any data that matched your search Criteria!\r1 picture of the catalogue is hidden "
         "from you by the ratings you may see."},
        {"parentheses crossed past the enclosing pair",
         [](TAdvancedSearchForm& form) {
             findHarbour(form);
             form.GroupCloseChange(0, "))");
             form.JoinerChange(1, 3);
             chooseRow(form, 1, "Picture Description", "Contains");
             form.GroupOpenChange(1, "((");
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        summaries.clear();
        // A leftover ID is placed in the results, to show that each case empties them.
        dm.SearchResult.append(1);
        ModalHandlerScope windows([&](QObject& w) {
            auto* form = qobject_cast<TAdvancedSearchForm*>(&w);
            EXPECT_TRUE(form) << w.objectName().toStdString();
            if (!form)
                return int(QDialog::Rejected);
            c.rows(*form);
            form->ActionClick();
            return form->result();
        });
        // RunWithErrorDisplay returns false when the command ends in an error it displays.
        const bool ran = kv::data::RunWithErrorDisplay(
            [&] { kv::ui::RunAdvancedSearchCommand(dm, AdvancedSearchMode::Search); });
        ASSERT_EQ(messages.texts().size(), 1);
        if (c.message) {
            EXPECT_TRUE(ran);
            EXPECT_EQ(messages.texts()[0], QString::fromUtf8(c.message));
        } else {
            EXPECT_FALSE(ran);  // the engine's refusal, shown by the default error display
        }
        EXPECT_TRUE(summaries.isEmpty());
        EXPECT_TRUE(dm.SearchResult.items().isEmpty());
    }
}

}  // namespace

namespace {

// The Reports mode as a user sees it: every row, the sort keys and the
// album box laid out inside the window. With KV_SCREENSHOT_DIR set, saves
// a picture of it.
TEST_F(AdvancedWindowsTest, TheReportsWindowShowsEveryRowInside)
{
    // All eight rows are laid out even though only three are active. Each row's boxes, the last
    // sort list, the album box and the action button must lie inside the window.
    TAdvancedSearchForm form(dm);
    form.setMode(AdvancedSearchMode::Reports);
    findHarbour(form);
    form.GroupOpenChange(0, "(");
    form.JoinerChange(1, 3);
    chooseRow(form, 1, "Picture Description", "Contains");
    form.ValueChange(1, "boat");
    form.GroupCloseChange(1, ")");
    form.JoinerChange(2, 2);
    chooseRow(form, 2, "Date Taken", "Less Than");
    form.SortChange(0, fieldIndex("Date Taken"));
    form.DirectionChange(0, 2);
    form.albumBox()->setKeyValue(1);
    form.show();
    QApplication::processEvents();
    const QRect inside = form.rect();
    for (int k = 0; k < kConditionRows; ++k) {
        const auto& r = form.rowControls(k);
        for (QWidget* w : {static_cast<QWidget*>(r.groupOpen), static_cast<QWidget*>(r.field),
                           static_cast<QWidget*>(r.value), static_cast<QWidget*>(r.groupClose)}) {
            EXPECT_TRUE(w->isVisible()) << k;
            EXPECT_TRUE(inside.contains(QRect(w->mapTo(&form, QPoint(0, 0)), w->size()))) << k;
        }
    }
    for (QWidget* w : {static_cast<QWidget*>(form.sortBox(2)), static_cast<QWidget*>(form.albumBox()),
                       static_cast<QWidget*>(form.actionButton())})
        EXPECT_TRUE(inside.contains(QRect(w->mapTo(&form, QPoint(0, 0)), w->size())));
    EXPECT_EQ(form.rowControls(0).value->text(), "Harbour");
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(form.grab().save(dir + "/advanced-search.png"));
    }
    // Load Values over the Person row's list, laid out the same way.
    TLoadValuesForm values(dm, &form);
    values.BindValueLookup("Person");
    values.AllowMany = true;
    values.LoadValueList("12,14");
    values.show();
    QApplication::processEvents();
    for (QWidget* w : {static_cast<QWidget*>(values.ValuesList), static_cast<QWidget*>(values.DBlookupComboBox1),
                       static_cast<QWidget*>(values.AddBtn), static_cast<QWidget*>(values.CloseBtn)})
        EXPECT_TRUE(values.rect().contains(QRect(w->mapTo(&values, QPoint(0, 0)), w->size())));
    if (!dir.isEmpty()) {
        EXPECT_TRUE(values.grab().save(dir + "/load-values.png"));
    }
}

}  // namespace
