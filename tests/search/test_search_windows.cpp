// The basic search window, the saved-search windows and the menu commands
// that start from them, off screen with scripted messages and windows.
#include "support/WindowTest.h"
#include "support/TestWiring.h"

#include "SearchWindowScripts.h"

#include "admin/CatalogueDump.h"
#include "common/ui/DataControls.h"
#include "common/ModalWindows.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "pictures/SummaryWindow.h"
#include "reference/editors/ui/FindForm.h"
#include "reference/editors/ui/ReferenceEditor.h"
#include "search/ui/BasicSearchForm.h"
#include "search/ui/SavedSearchForms.h"
#include "search/SavedSearches.h"
#include "storage/ui/MoveCopyForm.h"
#include "ui/main/BasicSearchCommand.h"
#include "ui/main/MainForm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace kv::search;
using kv::common::MessageAnswer;
using kv::common::ModalHandlerScope;
using kv::data::readText;
using kv::test::chooseItem;
using kv::test::chooseValue;

namespace {

// Start of the message shown when a search finds no visible picture; the nothing-found test
// expects it followed by "\r" and a sentence about hidden pictures.
const QString kNothingFound = QStringLiteral("Sorry, We did not find any data that matched your search Criteria!");

// Places 12 "Harbour" (pictures 1 "Boat" and 2 "Anchor") and 13 "Pier"
// (picture 3, a rating the user may not see); person 12 "Ann" in picture 1;
// sub-categories 1 "Shells" (category 1) and 2 "Sand" (category 2).
class SearchWindowsTest : public kv::test::WindowTest {
protected:
    // Holds the summary-window hook that SetUp replaces, so TearDown can put it back and later
    // tests do not call into this fixture's lambda after it is gone.
    kv::pictures::SummaryWindow m_previousSummary;
    // One recorded summary opening: the search result's items and whether the summary was told to
    // show only those items.
    struct Opened {
        QStringList found;
        bool onlyFound = false;
    };
    // Filled by the replaced summary hook and, in the first test, by the modal handler when the
    // main window's own summary form opens; the tests clear or inspect it per case.
    QList<Opened> summaries;

    void SetUp() override
    {
        WindowTest::SetUp();
        // Raw SQL goes straight to the test database, so the data-module tables must be refreshed
        // afterwards (the loop below) before the forms can see these rows.
        auto exec = [this](const char* sql) { m.db().exec(QString::fromUtf8(sql)); };
        exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone'), (2, 'Private')");
        exec("INSERT INTO Place (PlaceID, PlaceDescription) VALUES (12, 'Harbour'), (13, 'Pier')");
        exec("INSERT INTO Person (PersonID, PersonDescription) VALUES (12, 'Ann')");
        exec("INSERT INTO Catagory (CatagoryID, CatagoryDescription) VALUES (1, 'Sea'), (2, 'Land')");
        exec(
            "INSERT INTO SubCatagory (SubCatagoryID, SubCatagoryDescription, CatagoryID) VALUES "
            "(1, 'Shells', 1), (2, 'Sand', 2)");
        // Pictures 1 and 2 share place 12 with rating 1; picture 3 alone is at place 13 and has
        // rating 2, which is not permitted below, so searching place 13 finds nothing visible.
        exec(
            "INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, PlaceID, RatingID, SubCatagoryID) "
            "VALUES (1, 'Boat', '2001-01-01', 12, 1, 2), (2, 'Anchor', '2003-01-01', 12, 1, NULL), "
            "(3, 'Pier', '2002-01-01', 13, 2, NULL)");
        exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 12)");
        // Rereads every table the search forms draw their boxes and results from, after the
        // inserts above.
        for (kv::data::Table* t : {&dm.RatingTable, &dm.PlaceTable, &dm.PersonTable, &dm.CategoryTable,
                                   &dm.SubCategoryTable, &dm.PictureInfoTable})
            t->refresh();
        // Only rating 1 is permitted, which hides picture 3 and gives the "1 picture of the
        // catalogue is hidden" sentence in the nothing-found test.
        dm.PermittedRatings.append(1);
        auto& r = kv::security::SecurityData();
        // Every right the forms check is granted here; single tests take one back, as the
        // edit-rights test does with CanEditSearch.
        r.CanSaveSearch = r.CanEditSearch = r.CanDeleteSearch = r.CanViewModified = true;
        r.CanCopyPictures = r.CanMoveLocations = r.CanAddPicture = r.CanDeletePicture = r.CanExport = true;
        // The hook records what a summary would show instead of opening a window; the previous
        // hook is kept for TearDown.
        m_previousSummary = kv::pictures::setSummaryWindow([this](kv::data::TProgramDataForm& d) {
            summaries.append({d.SearchResult.items(), d.ShowSearchResult});
        });
    }
    void TearDown() override
    {
        kv::pictures::setSummaryWindow(std::move(m_previousSummary));
        WindowTest::TearDown();
    }

    // Inserts a saved search through the data module and returns the value kv::test::addRow gives,
    // which the tests use as the SearchID for loading and locating.
    qint64 addSearch(const char* description, const char* type, const char* data)
    {
        return kv::test::addRow(dm.SearchTable,
                                {{"SearchDescription", description}, {"SearchType", type}, {"SearchData", data}});
    }
    // Reads the whole Search table through SQL, ordered by SearchID, one string per row with
    // fields joined by '|' and nulls written as "<null>" so that a null differs from an empty
    // text; tests compare these lists before and after an action.
    QStringList searchRows()
    {
        QStringList rows;
        kv::data::Statement st(m.db(), "SELECT * FROM Search ORDER BY SearchID");
        while (st.step()) {
            QStringList values;
            for (int c = 0; c < st.columnCount(); ++c)
                values << (st.column(c).isNull() ? "<null>" : kv::data::valueText(st.column(c)));
            rows << values.join('|');
        }
        return rows;
    }
};

// Runs every basic-search mode over place 12 and checks which follow-up opens, in what order the
// pictures reach it, and what messages appear.
TEST_F(SearchWindowsTest, EachModeOpensItsFollowUpOverThePicturesFound)
{
    using M = BasicSearchMode;
    // One mode's expectations: the windows or shows opened, in order, and the message texts shown.
    struct Case {
        M mode;
        const char* menuKey;  // nullptr: the follow-up plugs in with its own window
        QStringList opened;
        QStringList messages;
    };
    // Description ascending puts Anchor (2) before Boat (1), hence "2,1"; the slide show picks
    // sort index 0, date taken ascending, so Boat (2001) comes before Anchor (2003), giving "1,2".
    // The four tool windows are rejected by the handler, so each ends with "Operation Canceled".
    const Case cases[] = {
        {M::Search, "&Search/&Basic", {"Summary 2,1"}, {}},
        {M::Copy, "&Tools/&Copy Pictures/&Basic", {"Copy 2"}, {"Operation Canceled"}},
        {M::Move, "&Tools/&Move Pictures/&Basic", {"Move 2"}, {"Operation Canceled"}},
        {M::AddAlbum, "&Tools/&Add Album/&Basic", {"Add Album 2"}, {"Operation Canceled"}},
        {M::Delete, "&Tools/&Bulk Delete/&Basic", {"Delete Pictures 2"}, {"Operation Canceled"}},
        {M::Export, "&Tools/&Export Kestrelview/&Basic", {"ExportForm"}, {}},
        {M::ScreenSaver, nullptr, {"Show 2,1"}, {}},
        {M::SlideShow, nullptr, {"Show 1,2"}, {}},
    };
    kv::ui::TMainForm main(false);
    main.setDataModule(&dm);
    kv::test::wireProgram(dm);
    main.FormActivate();
    for (const Case& c : cases) {
        const BasicSearchModeDef& def = basicSearchMode(c.mode);
        SCOPED_TRACE(def.caption);
        // Messages and summaries build up across cases, so each case starts from empty lists.
        messages.clear();
        summaries.clear();
        QStringList opened;
        // Answers each modal window: the search form is checked, filled with place 12 and run; any
        // other window is recorded and rejected.
        ModalHandlerScope windows([&](QObject& w) {
            if (auto* form = qobject_cast<TBasicSearchForm*>(&w)) {
                EXPECT_EQ(form->windowTitle(), QString::fromLatin1(def.caption));
                EXPECT_EQ(form->actionButton()->text(), QString::fromLatin1(def.action));
                EXPECT_EQ(form->property("helpContext").toInt(), def.helpContext);
                // Only the slide-show mode offers a sort order.
                EXPECT_EQ(form->sortBox()->isVisibleTo(form), c.mode == M::SlideShow);
                chooseItem(*form, "Place");
                chooseValue(*form, 12);
                if (c.mode == M::SlideShow) {  // the slide show decides its order
                    // setCurrentIndex does not emit activated in Qt, so the signal is emitted by
                    // hand to make the form react as to a user's choice.
                    form->sortBox()->setCurrentIndex(0);
                    emit form->sortBox()->activated(0);
                }
                form->ActionClick();
                // Returning the form's own result lets the command see whether the search was
                // accepted.
                return form->result();
            }
            // Move/copy windows are recorded by title plus their count label, "2" for the two
            // visible pictures at place 12.
            if (auto* actions = qobject_cast<kv::storage::TMoveCopyForm*>(&w))
                opened << actions->windowTitle() + " " + actions->countLabel()->text();
            else if (qobject_cast<kv::pictures::TPicturesSummaryForm*>(&w))  // the main window's own summary
                summaries.append({dm.SearchResult.items(), dm.ShowSearchResult});
            else
                opened << w.objectName();
            return int(QDialog::Rejected);
        });
        // Modes with a menu entry start from the main window; the others run the command directly
        // with a show callback that records the result order.
        if (c.menuKey) {
            main.action(QString::fromUtf8(c.menuKey))->trigger();
        } else {
            auto show = [&] {
                opened << "Show " + dm.SearchResult.items().join(',');
                return true;
            };
            EXPECT_TRUE(kv::ui::runSearchCommand(kv::ui::basicSearchCommand(dm, c.mode, show)));
        }
        // Each summary must have been asked to show only the pictures found.
        for (const Opened& s : summaries) {
            EXPECT_TRUE(s.onlyFound);
            opened << "Summary " + s.found.join(',');
        }
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(messages.texts(), c.messages);
        // After every command the show-only-results flag is off again, so it cannot leak into the
        // next case.
        EXPECT_FALSE(dm.ShowSearchResult);
    }
}

TEST_F(SearchWindowsTest, NothingFoundSaysSoAndOpensNothing)
{
    kv::ui::TMainForm main(false);
    main.setDataModule(&dm);
    kv::test::wireProgram(dm);
    ModalHandlerScope windows([&](QObject& w) {
        auto* form = qobject_cast<TBasicSearchForm*>(&w);
        // Only the search form may open here; a summary or tool window would mean something was
        // found.
        EXPECT_TRUE(form) << w.objectName().toStdString();
        if (!form)
            return int(QDialog::Rejected);
        chooseItem(*form, "Place");
        chooseValue(*form, 13);  // only a picture the user may not see
        form->ActionClick();
        return form->result();
    });
    main.action("&Search/&Basic")->trigger();
    // The box also tells how many pictures of the catalogue the user's
    // ratings hide: one number for the catalogue, never for the search.
    EXPECT_EQ(
        messages.texts(),
        QStringList{kNothingFound + "\r1 picture of the catalogue is hidden from you by the ratings you may see."});
    // Nothing found means the summary hook was never called.
    EXPECT_TRUE(summaries.isEmpty());
}

TEST_F(SearchWindowsTest, TheActionAndSaveWaitForAValueAndTheKeySurvivesAnotherAttribute)
{
    TBasicSearchForm form(dm);
    // A new form starts on Album with description ascending, and every action button waits for a
    // value.
    EXPECT_EQ(form.itemBox()->currentText(), "Album");
    EXPECT_EQ(form.sortBox()->currentText(), "Description Ascending");
    for (QPushButton* b : {form.actionButton(), form.saveButton(), form.replaceButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // Running without a value does not accept the form.
    form.ActionClick();
    EXPECT_NE(form.result(), QDialog::Accepted);

    chooseItem(form, "Place");
    chooseValue(form, 12);
    EXPECT_TRUE(form.actionButton()->isEnabled());
    EXPECT_TRUE(form.saveButton()->isEnabled());
    // "Person" shares the key: Ann (12) is shown once the box is used again.
    chooseItem(form, "Person");
    // Changing the attribute disables the buttons again even though the value box still shows a
    // matching entry.
    EXPECT_FALSE(form.actionButton()->isEnabled());
    EXPECT_FALSE(form.saveButton()->isEnabled());
    EXPECT_EQ(form.valueBox()->currentText(), "Ann");
    // ValueExit confirms the shown value as leaving the box would, which re-enables the action.
    form.ValueExit();
    EXPECT_TRUE(form.actionButton()->isEnabled());
    form.ActionClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The person attribute searches the PP alias's PersonID column, the place attribute the PI
    // alias.
    EXPECT_EQ(form.fieldText(), "PP.PersonID");
    EXPECT_EQ(form.valueText(), "12");
}

TEST_F(SearchWindowsTest, SaveStoresTypeBasicAndTheThreeIndexes)
{
    const qint64 before = kv::test::countRows(m.db(), "SELECT COUNT(*) FROM Search");
    TBasicSearchForm form(dm);
    // Slide-show mode, so the chosen sort index is part of what is saved.
    form.setMode(BasicSearchMode::SlideShow);
    chooseItem(form, "Person");
    chooseValue(form, 12);
    form.sortBox()->setCurrentIndex(1);
    emit form.sortBox()->activated(1);
    {
        // The helper is kept inside the block so it lasts only for this SaveClick.
        auto save = kv::test::saveAs(dm, "Ann, newest first");
        form.SaveClick();
    }
    EXPECT_EQ(kv::test::countRows(m.db(), "SELECT COUNT(*) FROM Search"), before + 1);
    kv::data::Statement st(m.db(), "SELECT SearchType, SearchData, SearchDescription FROM Search");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.column(0).toString(), "Basic");
    // Saved data is item index, value ID and sort index, tab-separated: Person is index 3, Ann is
    // 12, the chosen sort is 1.
    EXPECT_EQ(st.column(1).toString(), "3\t12\t1");
    EXPECT_EQ(st.column(2).toString(), "Ann, newest first");
}

TEST_F(SearchWindowsTest, LoadSetsTheChoiceAndUnreadableDataLeavesItAsItWas)
{
    // "5\t12\t2" is Place, Harbour and description ascending; "x" cannot be read as an index;
    // place 99 does not exist.
    const qint64 place = addSearch("Harbour", "Basic", "5\t12\t2");
    const qint64 broken = addSearch("Broken", "Basic", "x\t1\t2");
    const qint64 gone = addSearch("Gone place", "Basic", "5\t99\t0");
    TBasicSearchForm form(dm);
    // Counts finished signals to show that a failed load does not close the search form.
    QSignalSpy finished(&form, &QDialog::finished);
    {
        auto load = kv::test::loadChooses(dm, broken);
        form.LoadClick();
    }
    EXPECT_EQ(messages.texts(), QStringList{"Error: This Search cannot be loaded: 'x' is not a valid integer value"});
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(form.itemBox()->currentText(), "Album");
    // After a failed load no search counts as loaded (-1), so Replace stays disabled and the
    // choice stays Album.
    EXPECT_EQ(form.choice().loadedSearchId(), -1);
    for (QPushButton* b : {form.actionButton(), form.saveButton(), form.replaceButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();

    {
        auto load = kv::test::loadChooses(dm, place);
        form.LoadClick();
    }
    EXPECT_EQ(form.itemBox()->currentText(), "Place");
    EXPECT_EQ(form.valueBox()->currentText(), "Harbour");
    // A successful load enables Replace, since CanEditSearch is granted.
    EXPECT_TRUE(form.replaceButton()->isEnabled());
    form.ActionClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.fieldText(), "PI.PlaceID");
    EXPECT_EQ(form.valueText(), "12");
    EXPECT_EQ(form.orderText(), "PI.PictureDescription ASC");

    // The place is gone: no text, but the ID is held (the search finds nothing).
    {
        auto load = kv::test::loadChooses(dm, gone);
        form.LoadClick();
    }
    EXPECT_EQ(form.valueBox()->currentText(), "");
    // The value box is empty but the value ID 99 is kept, so the action still runs and simply
    // finds nothing.
    EXPECT_EQ(form.valueText(), "99");
    EXPECT_TRUE(form.actionButton()->isEnabled());
    // Sort index 0 is date taken ascending.
    EXPECT_EQ(form.orderText(), "PI.DateTaken ASC");
}

TEST_F(SearchWindowsTest, ReplaceChangesOnlyTheLoadedRowsDataAndStamps)
{
    const qint64 loaded = addSearch("Harbour", "Basic", "5\t12\t2");
    // A second row of another type, to show that Replace touches only the loaded row.
    addSearch("Other", "Advanced", "PI.PlaceID = 1");
    const QStringList before = searchRows();
    TBasicSearchForm form(dm);
    {
        auto load = kv::test::loadChooses(dm, loaded);
        form.LoadClick();
    }
    chooseItem(form, "Person");
    chooseValue(form, 12);
    {
        auto save = kv::test::saveAs(dm, "Ann");
        form.SaveClick();  // the table's current row is now the new search
    }
    // Save appended one row; this list is the reference the Replace step is compared with.
    QStringList afterSave = searchRows();
    ASSERT_EQ(afterSave.size(), before.size() + 1);
    const QString savedRow = afterSave.last();
    {
        auto save = kv::test::saveAs(dm, QString());
        // Replace must write into the loaded row even though the table's current row is now the
        // newly saved one.
        form.ReplaceClick();
    }
    const QStringList after = searchRows();
    ASSERT_EQ(after.size(), before.size() + 1);
    // The Advanced row and the row just saved are the same as before Replace.
    EXPECT_EQ(after.mid(1), afterSave.mid(1));  // every other row as it was
    const QStringList was = before.first().split('|'), now = after.first().split('|');
    // SearchID, SearchDescription, SearchType, SearchData, comments, modified by and date.
    EXPECT_EQ(now.mid(0, 3), was.mid(0, 3));
    // Data now holds Person (3) and Ann (12) with the sort index 2 that came from the loaded
    // search.
    EXPECT_EQ(now[3], "3\t12\t2");
    // Comments and modified-by are unchanged; the date field, index 6, is left out of the
    // comparison.
    EXPECT_EQ(now.mid(4, 2), was.mid(4, 2));
    EXPECT_EQ(after.last(), savedRow);
}

TEST_F(SearchWindowsTest, ReplacingADeletedSearchSaysSoAndChangesNothing)
{
    const qint64 loaded = addSearch("Harbour", "Basic", "5\t12\t2");
    addSearch("Zoo", "Basic", "0\t1\t2");
    TBasicSearchForm form(dm);
    {
        auto load = kv::test::loadChooses(dm, loaded);
        form.LoadClick();
    }
    // Deletes the loaded row behind the form's back, after loading.
    ASSERT_TRUE(dm.SearchTable.locate("SearchID", loaded));
    ASSERT_TRUE(dm.SearchTable.deleteRecord());
    const QStringList before = searchRows();
    // Replace must open no window, not even the save dialog, once the loaded row is gone.
    ModalHandlerScope noWindow([](QObject& w) {
        ADD_FAILURE() << "opened " << w.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    form.ReplaceClick();
    EXPECT_EQ(messages.texts(), QStringList{"Error: The Search you loaded no longer exists, nothing was replaced!"});
    // The table is left exactly as it was after the deletion.
    EXPECT_EQ(searchRows(), before);
}

// Load lists only Basic rows, while Saved Searches lists every row; both sort by description.
TEST_F(SearchWindowsTest, LoadSearchListsBasicRowsSavedSearchesEveryRow)
{
    addSearch("Zoo", "Basic", "0\t1\t2");
    addSearch("Dogs", "Advanced", "");
    addSearch("Odd", "Custom", "1");
    addSearch("Beach", "Basic", "5\t1\t2");
    // Collects one column of a grid's model, top to bottom.
    auto column = [](kv::common::DBGrid* grid, int c) {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, c).data().toString();
        return out;
    };
    {
        TBasicSearchForm form(dm);
        TLoadSearchForm load(dm, &form);
        EXPECT_EQ(column(load.grid(), 0), (QStringList{"Beach", "Zoo"}));
    }
    // The Basic-only filter is gone once the load window is destroyed, so the shared table is
    // whole again.
    EXPECT_FALSE(dm.SearchTable.filtered());
    TSavedSearchesForm saved(dm);
    EXPECT_EQ(column(saved.grid(), 2), (QStringList{"Beach", "Dogs", "Odd", "Zoo"}));
    // Column 1 is the search type, in the same description order.
    EXPECT_EQ(column(saved.grid(), 1), (QStringList{"Basic", "Advanced", "Custom", "Basic"}));
}

TEST_F(SearchWindowsTest, AnEmptyListInEveryWindow)
{
    TBasicSearchForm form(dm);
    {
        TLoadSearchForm load(dm, &form);
        // Loading from an empty list reports that nothing is selected and does not accept.
        load.LoadClick();
        EXPECT_EQ(messages.texts(), QStringList{"Error: No Search has been Selected"});
        EXPECT_NE(load.result(), QDialog::Accepted);
    }
    messages.clear();
    {
        TSavedSearchesForm saved(dm);
        // With no rows Delete is disabled; calling Delete and Save anyway gives no message, and
        // Close still closes.
        EXPECT_FALSE(saved.deleteButton()->isEnabled());
        saved.DeleteClick();
        saved.SaveClick();
        saved.close();
        EXPECT_TRUE(saved.closed());
    }
    EXPECT_TRUE(messages.texts().isEmpty());
    // Save Search on an empty table: the new row is the only one.
    chooseItem(form, "Place");
    chooseValue(form, 12);
    auto save = kv::test::saveAs(dm, "Harbour");
    form.SaveClick();
    EXPECT_EQ(searchRows().size(), 1);
}

TEST_F(SearchWindowsTest, AnEmptyDescriptionIsRefusedAndNoThenDropsTheRow)
{
    TBasicSearchForm form(dm);
    chooseItem(form, "Place");
    chooseValue(form, 12);
    // Queued for the "Save Changes?" question that follows the cancel; No drops the inserted row.
    messages.addAnswer(MessageAnswer::No);
    ModalHandlerScope windows([&](QObject& w) {
        auto* save = qobject_cast<TSaveSearchForm*>(&w);
        EXPECT_TRUE(save);
        if (!save)
            return int(QDialog::Rejected);
        // Saving with an empty description is refused: the window stays open and the row stays in
        // insert state.
        save->SaveClick();
        EXPECT_FALSE(save->closed());
        EXPECT_EQ(dm.SearchTable.state(), kv::data::DataSet::State::Insert);
        return int(QDialog::Rejected);  // Cancel
    });
    form.SaveClick();
    // The refusal message comes first, then the question asked when the unsaved row is cancelled.
    EXPECT_EQ(messages.texts(),
              (QStringList{"Please Enter A Description for This Search", "Changes Not Saved, Save Changes?"}));
    EXPECT_EQ(searchRows().size(), 0);
    // The declined insert leaves the table browsing and empty.
    EXPECT_EQ(dm.SearchTable.state(), kv::data::DataSet::State::Browse);
}

TEST_F(SearchWindowsTest, WithoutEditRightsNoPathChangesADescription)
{
    const qint64 id = addSearch("Harbour", "Basic", "5\t12\t2");
    kv::security::SecurityData().CanEditSearch = false;
    const QStringList before = searchRows();
    {
        TBasicSearchForm form(dm);
        auto load = kv::test::loadChooses(dm, id);
        form.LoadClick();
        // Replace is disabled without edit rights; calling its handler directly still changes
        // nothing, as the final row check shows.
        EXPECT_FALSE(form.replaceButton()->isEnabled());
        form.ReplaceClick();
    }
    // Two Yes answers are queued; no question may be asked, as the empty message list at the end
    // shows, so a save is not reached this way.
    messages.addAnswers({MessageAnswer::Yes, MessageAnswer::Yes});
    {
        TSavedSearchesForm saved(dm);
        EXPECT_FALSE(saved.saveButton()->isEnabled());
        EXPECT_TRUE(saved.description()->isReadOnly());
        EXPECT_TRUE(saved.comments()->isReadOnly());
        // Even a row someone put into edit state is not posted by Save or Close.
        for (bool close : {false, true}) {
            ASSERT_TRUE(dm.SearchTable.locate("SearchID", id));
            ASSERT_TRUE(dm.SearchTable.edit());
            dm.SearchTable.setFieldValue("SearchDescription", "Renamed");
            if (close)
                saved.close();
            else
                saved.SaveClick();
            // Back in browse with the rows unchanged means the edit was cancelled, not posted.
            EXPECT_EQ(dm.SearchTable.state(), kv::data::DataSet::State::Browse);
        }
    }
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(searchRows(), before);
}

TEST_F(SearchWindowsTest, SavedSearchesSavesFindsAndDeletes)
{
    addSearch("Harbour", "Basic", "5\t12\t2");
    const qint64 zoo = addSearch("Zoo", "Advanced", "x");
    TSavedSearchesForm saved(dm);
    EXPECT_TRUE(saved.deleteButton()->isEnabled());
    // The find window searches for "zo", which only Zoo matches, and moves the table to the first
    // hit.
    ModalHandlerScope find([&](QObject& w) {
        auto* f = qobject_cast<kv::reference::TFindForm*>(&w);
        EXPECT_TRUE(f);
        if (f) {
            f->findWhat()->setText("zo");
            f->FirstBtnClick();
        }
        return int(QDialog::Rejected);
    });
    saved.FindClick();
    EXPECT_EQ(kv::data::readInteger(dm.SearchTable, "SearchID"), zoo);
    ASSERT_TRUE(dm.SearchTable.edit());
    // A tab in the description is turned into a space when saved.
    dm.SearchTable.setFieldValue("SearchDescription", "Zoo\tanimals");
    saved.SaveClick();
    EXPECT_EQ(readText(dm.SearchTable, "SearchDescription"), "Zoo animals");
    // The first delete is declined and leaves two rows; the second is confirmed and leaves one.
    messages.addAnswers({MessageAnswer::No, MessageAnswer::Yes});
    saved.DeleteClick();
    EXPECT_EQ(searchRows().size(), 2);
    saved.DeleteClick();
    EXPECT_EQ(messages.texts(), (QStringList{"Are you sure you want to delete this Search?",
                                             "Are you sure you want to delete this Search?"}));
    EXPECT_EQ(searchRows().size(), 1);
}

TEST_F(SearchWindowsTest, BrowseAsksAboutThePickedRowAndOffersEverySubCategory)
{
    dm.CategoryTable.first();  // the shared sub-categories follow "Land" (2) only
    TBasicSearchForm form(dm);
    chooseItem(form, "Sub-Category");
    // Both sub-categories are offered whatever the current category, each shown with its
    // category's description.
    EXPECT_EQ(form.valueBox()->count(), 2);
    EXPECT_EQ(form.valueBox()->itemText(form.valueBox()->findData(1)), "Shells - Sea");
    const struct {
        MessageAnswer answer;
        const char* shown;
    } cases[] = {{MessageAnswer::No, ""}, {MessageAnswer::Yes, "Sand - Land"}};
    for (const auto& c : cases) {
        messages.clear();
        messages.addAnswer(c.answer);
        // The editor stands in for the user by leaving the sub-category table on Sand (2) and
        // accepting.
        ModalHandlerScope editor([&](QObject& w) {
            EXPECT_TRUE(qobject_cast<kv::reference::TReferenceEditor*>(&w));
            EXPECT_TRUE(dm.SubCategoryTable.locate("SubCatagoryID", 2));
            return int(QDialog::Accepted);
        });
        // Browse asks whether to use the row picked in the editor; No leaves the value empty and
        // the action disabled, Yes shows "Sand - Land".
        form.BrowseClick();
        EXPECT_EQ(messages.texts(), QStringList{"Do you want to use Sand for the Sub-category?"});
        EXPECT_EQ(form.valueBox()->currentText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(form.actionButton()->isEnabled(), c.answer == MessageAnswer::Yes);
    }
    form.ActionClick();
    // The sub-category attribute searches the PI alias's SubCatagoryID column with the ID chosen
    // through Browse.
    EXPECT_EQ(form.fieldText(), "PI.SubCatagoryID");
    EXPECT_EQ(form.valueText(), "2");
}

}  // namespace
