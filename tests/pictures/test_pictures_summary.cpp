// The picture summary: the pictures it shows (all the user may see, or the
// found ones), inserting among the found, ordering by the column titles,
// the preview shown, the move's search result and what closing leaves.
#include "PictureTestFiles.h"
#include "support/WindowTest.h"

#include "common/ui/DataControls.h"
#include "common/ModalWindows.h"
#include "data/FieldValue.h"
#include "data/Table.h"
#include "pictures/ui/form/PictureForm.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "pictures/Previews.h"
#include "pictures/SummaryWindow.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kv::data;
using namespace kv::pictures;
using kv::common::MessageAnswer;
using kv::security::SecurityData;

namespace {

// Pictures 1-8, rating 1 except 5 (rating 2, not permitted); descriptions
// run against the dates ("H" is the oldest picture, "A" the newest).
class PicturesSummaryTest : public kv::test::WindowTest {
protected:
    // Temporary directory that holds the preview directory for the fixture; SetUp creates
    // "previews" inside it.
    QTemporaryDir files;
    // SetUp swaps an empty summary window in and keeps the one that was there, so TearDown can put
    // it back and nothing installed here outlasts the test.
    SummaryWindow previous;

    void SetUp() override
    {
        WindowTest::SetUp();
        // Rating 1 is added to the permitted ratings further down and rating 2 never is, which is
        // why picture 5 drops out of every list.
        m.db().exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone'), (2, 'Private')");
        m.db().exec("INSERT INTO Place (PlaceID, PlaceDescription) VALUES (1, 'Lake')");
        // Worked example: id 1 gets description 'A'+8-1 = 'H' and date 2011-01-01, and id 8 gets
        // 'A' and 2018-01-01. Ordering by description is therefore the reverse of ordering by id
        // or by date.
        for (int id = 1; id <= 8; ++id)
            m.db().exec(QStringLiteral("INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, RatingID, "
                                       "PlaceID, PreviewAvailable) VALUES (%1, '%2', '20%3-01-01', %4, 1, 1)")
                            .arg(id)
                            .arg(QChar('A' + 8 - id))
                            .arg(10 + id)
                            .arg(id == 5 ? 2 : 1));
        // Description order is the usual order. The tests check that the index fields are back to
        // "PictureDescription" after the summary closes.
        dm.PictureInfoTable.setIndexName("PictureDescriptionIndex");
        dm.PictureInfoTable.refresh();
        dm.PermittedRatings.append(1);
        // Points at the temporary "previews" directory with a trailing separator, and the
        // directory is created before any test writes a preview into it.
        SystemInfo().PreviewDir = files.filePath("previews") + "/";
        QDir().mkpath(SystemInfo().PreviewDir);
        SystemInfo().ShowPreview = true;
        auto& r = SecurityData();
        // All four rights are set together. The move test grants CanMoveLocations on its own.
        r.CanAddPicture = r.CanEditPicture = r.CanDeletePicture = r.CanExport = true;
        // Clears the summary window slot before installing the pictures summary; the returned
        // value is what TearDown restores.
        previous = setSummaryWindow({});
        InstallPicturesSummary();
    }
    void TearDown() override
    {
        setSummaryWindow(std::move(previous));
        WindowTest::TearDown();
    }
    // Runs the summary; inside is given the window, activated, and the
    // window is closed by its Close button afterwards.
    void runSummary(bool onlyFound, const std::function<void(TPicturesSummaryForm&)>& inside)
    {
        bool ran = false;
        // Answers every modal window opened during the run. Only the summary form gets the
        // callback; any other window is rejected here unless an inner handler answers it first, as
        // the insert test does.
        kv::common::ModalHandlerScope modal([&](QObject& w) {
            auto* form = qobject_cast<TPicturesSummaryForm*>(&w);
            if (!form)
                return int(QDialog::Rejected);
            ran = true;
            // The modal handler does not show the window, so it is activated by hand. The
            // screenshot test gets the same effect by showing the form.
            form->FormActivate();
            inside(*form);
            // Closing through the button follows the user's path, so whatever closing undoes can
            // be checked after runSummary returns.
            form->button(TPicturesSummaryForm::Button::Close)->click();
            return form->result();
        });
        // Asserting first means a failed open stops the test before `ran` is checked.
        ASSERT_TRUE(OpenPicturesSummary(dm, onlyFound));
        EXPECT_TRUE(ran);
    }
    static QStringList column(TPicturesSummaryForm& form, int c)
    {
        kv::common::DataGridModel* model = form.grid()->gridModel();
        // Fetches until the model has no more rows, so the list holds every row and not just the
        // first batch the grid loaded.
        while (model->canFetchMore({}))
            model->fetchMore({});
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->data(model->index(row, c)).toString();
        return out;
    }
    static QStringList titles(TPicturesSummaryForm& form)
    {
        QStringList out;
        kv::common::DataGridModel* model = form.grid()->gridModel();
        // The title of the column the rows are ordered by carries a trailing "*".
        for (int c = 0; c < model->columnCount(); ++c)
            out << model->headerData(c, Qt::Horizontal).toString();
        return out;
    }
};

TEST_F(PicturesSummaryTest, ShowsThePicturesFoundAndKeepsAnInsertedOne)
{
    // Picture 3 has description "F" and picture 7 has "B".
    dm.SearchResult.append(3);
    dm.SearchResult.append(7);
    runSummary(true, [&](TPicturesSummaryForm& form) {
        // In description order 7 ("B") comes before 3 ("F"), not in the order the ids were added.
        EXPECT_EQ(column(form, 0), QStringList({"7", "3"}));  // by description: "B", "F"
        // This inner handler takes the picture window opened by InsertClick. It names the new
        // picture and saves it, and other windows are rejected.
        kv::common::ModalHandlerScope editor([&](QObject& w) {
            auto* picture = qobject_cast<TPictureForm*>(&w);
            if (!picture)
                return int(QDialog::Rejected);
            dm.PictureInfoTable.setFieldValue("PictureDescription", "C new");
            picture->SaveBtnClick();
            return int(QDialog::Accepted);
        });
        form.InsertClick();
        // The new picture is listed among the found ones and sorted between "B" and "F".
        EXPECT_EQ(column(form, 2), QStringList({"B", "C new", "F"}));
    });
    // Closing removes the filter, restores the description index and turns off ShowSearchResult.
    EXPECT_FALSE(dm.PictureInfoTable.filtered());
    EXPECT_EQ(dm.PictureInfoTable.indexFields(), QStringList{"PictureDescription"});
    EXPECT_FALSE(dm.ShowSearchResult);
}

TEST_F(PicturesSummaryTest, EverythingTheUserMaySeeOrderedByTheClickedTitle)
{
    runSummary(false, [&](TPicturesSummaryForm& form) {
        // Description order from "A" (8) to "H" (1). Picture 5 is missing because its rating 2 is
        // not permitted.
        EXPECT_EQ(column(form, 0), QStringList({"8", "7", "6", "4", "3", "2", "1"}));  // 5 is not permitted
        EXPECT_EQ(titles(form), QStringList({"ID", "Date Taken", "Description*"}));
        // After two clicks on the date title the rows run oldest first, 1 (2011) to 8 (2018),
        // still without 5.
        form.TitleClick(1);
        form.TitleClick(1);
        EXPECT_EQ(column(form, 0), QStringList({"1", "2", "3", "4", "6", "7", "8"}));
        EXPECT_EQ(titles(form), QStringList({"ID", "Date Taken*", "Description"}));
        // However often the titles are clicked, only one of them carries the mark.
        EXPECT_EQ(titles(form).join("").count('*'), 1);
        form.TitleClick(2);
        EXPECT_EQ(titles(form), QStringList({"ID", "Date Taken", "Description*"}));
        // Leaves the grid ordered by a title other than description, so the check after closing
        // sees the restore.
        form.TitleClick(1);  // left ordered by date: closing puts the usual order back
    });
    EXPECT_EQ(dm.PictureInfoTable.indexFields(), QStringList{"PictureDescription"});
}

TEST_F(PicturesSummaryTest, PreviewOnlyWhenThePictureHasOneThere)
{
    WritePreview(2, QImage(40, 30, QImage::Format_RGB32));
    m.db().exec("UPDATE PictureInfo SET PreviewAvailable = 0 WHERE PictureID = 8");
    WritePreview(8, QImage(40, 30, QImage::Format_RGB32));
    const struct {
        const char* name;
        qint64 picture;
        bool showPreview;
        bool shown;
    } cases[] = {
        {"a preview", 2, true, true},
        {"said to have one, no file", 3, true, false},
        {"a file, not said to have one", 8, true, false},
        {"previews off", 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SystemInfo().ShowPreview = c.showPreview;
        runSummary(false, [&](TPicturesSummaryForm& form) {
            ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", c.picture));
            EXPECT_EQ(form.summaryText("Picture ID:"), QString::number(c.picture));
            EXPECT_EQ(form.summaryText("Place:"), "Lake");
            EXPECT_EQ(form.summaryText("Rating:"), "Everyone");
            EXPECT_EQ(form.previewImage()->isVisibleTo(&form), c.shown);
            EXPECT_EQ(form.noPreviewLabel()->isVisibleTo(&form), !c.shown);
        });
    }
}

TEST_F(PicturesSummaryTest, MoveAndDeleteKeepTheFoundPictures)
{
    SecurityData().CanMoveLocations = true;
    for (qint64 id : {3, 7, 4})
        dm.SearchResult.append(id);
    QStringList during;
    const MoveWindow before = setPictureMoveWindow([&](QWidget*) -> int {
        during = dm.SearchResult.items();
        throw std::runtime_error("move failed");
    });
    runSummary(true, [&](TPicturesSummaryForm& form) {
        ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", 7));
        EXPECT_THROW(form.MoveClick(), std::runtime_error);
        EXPECT_EQ(during, QStringList{"7"});
        EXPECT_EQ(dm.SearchResult.items(), QStringList({"3", "7", "4"}));

        ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", 4));
        messages.addAnswers({MessageAnswer::No, MessageAnswer::Yes});
        form.DeleteClick();
        EXPECT_EQ(column(form, 0), QStringList({"7", "4", "3"}));
        form.DeleteClick();
        EXPECT_EQ(column(form, 0), QStringList({"7", "3"}));
        EXPECT_EQ(messages.texts(), QStringList(2, "Are you sure you want to delete this Picture?"));
    });
    setPictureMoveWindow(before);
}

// Shown as a user sees it: activated by showing, the grid reading its rows
// itself. With KV_SCREENSHOT_DIR set, saves a picture of it.
TEST_F(PicturesSummaryTest, ShownWindowScreenshot)
{
    WritePreview(8, kv::test::gradientPicture(300, 200));
    TPicturesSummaryForm form(dm);
    form.show();
    QApplication::processEvents();
    // While the window is shown the table is filtered to the permitted pictures: the eight
    // inserted minus picture 5 gives 7 rows.
    EXPECT_TRUE(dm.PictureInfoTable.filtered());
    EXPECT_EQ(form.grid()->model()->rowCount(), 7);
    // The first row in description order is picture 8 ("A"), the one given a preview file above.
    EXPECT_EQ(form.summaryText("Description:"), "A");
    EXPECT_TRUE(form.previewImage()->isVisible());
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(form.grab().save(dir + "/picture-summary.png"));
    }
    // Closing through done() also removes the filter.
    form.done(QDialog::Accepted);
    EXPECT_FALSE(dm.PictureInfoTable.filtered());
}

}  // namespace
