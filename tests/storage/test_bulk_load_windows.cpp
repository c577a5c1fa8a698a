// The bulk load window, the load errors window and the scan chooser, off
// screen with scripted messages and modal windows.
#include "support/WindowTest.h"
#include "pictures/PictureTestFiles.h"

#include "common/ui/DataControls.h"
#include "common/ModalWindows.h"
#include "common/SafeFile.h"
#include "common/ui/StatusWindows.h"
#include "data/FieldValue.h"
#include "storage/ui/BulkLoadForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace kv::storage;

namespace {

// Fixture catalogue with one Disc media type and one Disc location whose directory holds two
// generated JPEGs. It also has one row each in the rating, place, category and person tables, so
// every lookup filled by fill has a key 1 to choose.
class BulkLoadWindowTest : public kv::test::WindowTest {
protected:
    // Holds both the preview directory and the pictures directory, so nothing a load writes lands
    // outside it; the whole tree goes away with the fixture.
    QTemporaryDir dir;
    // Row IDs made in SetUp; -1 until SetUp has run.
    qint64 mediaType = -1;
    qint64 location = -1;

    void SetUp() override
    {
        WindowTest::SetUp();
        // Previews are written under the temporary directory; the full-disk test injects its write
        // faults into these writes.
        kv::data::SystemInfo().PreviewDir = dir.filePath("previews");
        dm.StorageLocationTable.detachMaster();
        // A media type with ShowFileName set; in the location move tests this flag alone opens the
        // directory and file name fields.
        mediaType = kv::test::addRow(dm.MediaTypeTable, {{"MediaTypeDescription", "Disc"}, {"ShowFileName", true}});
        const QString pictures = dir.filePath("disc");
        QDir().mkpath(pictures);
        // Two 40x30 gradient pictures, a.jpg and b.jpg; every test that loads expects exactly
        // these two files to be found.
        for (const char* name : {"a.jpg", "b.jpg"})
            kv::test::writeQtJpeg(QDir(pictures).filePath(QString::fromUtf8(name)), kv::test::gradientPicture(40, 30));
        location = kv::test::addRow(
            dm.StorageLocationTable,
            {{"StorageLocationDescriptio", "Disc"}, {"MediaType", mediaType}, {"Directory", pictures}});
        // fill chooses key 1 in every lookup, so each of these first rows must be present for the
        // defaults to be complete.
        kv::test::addRow(dm.RatingTable, {{"RatingDescription", "All"}});
        kv::test::addRow(dm.PlaceTable, {{"PlaceDescription", "Home"}});
        kv::test::addRow(dm.CategoryTable, {{"CatagoryDescription", "Family"}});
        kv::test::addRow(dm.PersonTable, {{"PersonDescription", "Ann"}});
    }

    // Counts picture rows by SQL on the database itself rather than through a table, so rows
    // posted by the load are seen at once; -1 is passed as the fallback value.
    qint64 pictures()
    {
        auto result = m.db().runLocalSql("Select Count(*) From \"PictureInfo.db\"");
        result.rows->step();
        return kv::data::valueInteger(result.rows->column(0), -1);
    }

    // Sets every default the load window asks for: a description, a date taken, and key 1 in the
    // lookups found by their captions. A test that wants a missing default clears one of them
    // afterwards.
    void fill(TBulkLoadForm& form)
    {
        form.description()->setText("Holiday");
        form.dateTaken()->setText("07/04/2003");
        for (const char* caption : {"Place: ", "Catagory: ", "Photographer: ", "Rating: "})
            form.lookup(QString::fromUtf8(caption))->setKeyValue(1);
    }
};

// Two missing defaults give one message, each line ending in \r, and nothing is loaded.
TEST_F(BulkLoadWindowTest, MissingDefaultsGiveOneCombinedMessage)
{
    TBulkLoadForm form(dm, TBulkLoadForm::Mode::Load);
    form.fixLocation(location, mediaType);
    fill(form);
    // Only the description and the rating are left missing, so exactly those two lines are
    // expected.
    form.description()->clear();
    form.lookup("Rating: ")->setKeyValue(QVariant());
    form.LoadBtnClick();
    EXPECT_EQ(messages.texts(), QStringList{"Please Enter A Default Description To Load For These Pictures!\r"
                                            "Please Select The Default Rating For The Pictures!\r"});
    EXPECT_EQ(pictures(), 0);
}

// From the storage location editor, pausing at the first picture and
// answering Continue: the rest load without pausing and the errors window
// lists the line.
TEST_F(BulkLoadWindowTest, LoadsTheFixedLocationAndListsErrors)
{
    // Counts calls to the pause editor. Its StopPausing answer turns pausing off after the first
    // picture, so two pictures give one pause.
    int pauses = 0;
    // setPauseEditor returns the editor it replaces; it is put back right after the load so later
    // tests see the usual one.
    const PauseEditor previous = setPauseEditor([&](qint64, const QString&, bool) {
        ++pauses;
        return PauseResult::StopPausing;
    });
    QStringList shownErrors;
    // Every modal window the load opens comes here instead of being shown. The errors window's
    // text is kept as lines, and each window is closed as Rejected.
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        if (auto* errors = qobject_cast<TLoadErrorsForm*>(&window))
            shownErrors = errors->text()->toPlainText().split('\n');
        return int(QDialog::Rejected);
    });
    TBulkLoadForm form(dm, TBulkLoadForm::Mode::Load);
    form.fixLocation(location, mediaType);
    fill(form);
    form.pauseAfterEach()->setChecked(true);
    // The preview can be shown while pausing is on; the checks after the load expect it to be off.
    EXPECT_TRUE(form.showPreview()->isEnabled());
    form.LoadBtnClick();
    setPauseEditor(previous);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(pictures(), 2);
    EXPECT_EQ(pauses, 1);
    // Answering StopPausing unticks pause after each and disables the preview. The errors window
    // then holds just the kPausingOffLine line.
    EXPECT_FALSE(form.pauseAfterEach()->isChecked());
    EXPECT_FALSE(form.showPreview()->isEnabled());
    EXPECT_EQ(shownErrors, QStringList{QString::fromLatin1(kPausingOffLine)});
}

// A full preview disk: the error says so, the errors window lists it, and
// the window stays open (the load is not done).
TEST_F(BulkLoadWindowTest, AFullPreviewDiskIsShownAndTheWindowStays)
{
    QStringList shownErrors;
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        if (auto* errors = qobject_cast<TLoadErrorsForm*>(&window))
            shownErrors = errors->text()->toPlainText().split('\n');
        return int(QDialog::Rejected);
    });
    TBulkLoadForm form(dm, TBulkLoadForm::Mode::Load);
    form.fixLocation(location, mediaType);
    fill(form);
    {
        // While this scope lasts, write number 2 to a path ending in .jpg fails with ENOSPC. As a
        // result, one picture is loaded before the preview disk counts as full. The scope ends
        // before the checks, so later writes are not affected.
        kv::common::ScopedFileWriteFaults full(
            {.failWriteAt = 2, .writeError = ENOSPC, .appliesTo = [](const QString& path) {
                 return path.endsWith(".jpg");
             }});
        form.LoadBtnClick();
    }
    EXPECT_EQ(pictures(), 1);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("Error: The Preview Directory Cannot Take Any More Files"))
        << messages.texts()[0].toStdString();
    // The error message and the errors window's only line are the same text.
    EXPECT_EQ(shownErrors, QStringList{messages.texts()[0]});
    // The load did not finish, so the form is left without an Accepted result.
    EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_F(BulkLoadWindowTest, ScanChooserKeepsIdsAndNeedsATick)
{
    // The chooser lists one item per storage location, with the location ID in the item's
    // UserRole.
    TScanForNewPicturesForm chooser(dm);
    ASSERT_EQ(chooser.list()->count(), 1);
    EXPECT_EQ(chooser.list()->item(0)->data(Qt::UserRole).toLongLong(), location);
    // OK with no item ticked only shows an error; the handler below is not yet in place.
    chooser.OkBtnClick();
    EXPECT_EQ(messages.texts(), QStringList{"Error: Please Check At Lease One Storage Location!"});
    messages.clear();

    // scanAll ticks every item; the item is then checked as Checked.
    chooser.scanAll()->click();
    EXPECT_EQ(chooser.list()->item(0)->checkState(), Qt::Checked);
    // The chooser opens the load window modally. Here its storage location lookup must not be
    // editable, meaning disabled or read-only. The handler fills the defaults, loads, and returns
    // the form's own result as the modal result.
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        if (auto* load = qobject_cast<TBulkLoadForm*>(&window)) {
            EXPECT_FALSE(load->lookup("Storage Location: ")->isEnabled()
                         && !load->lookup("Storage Location: ")->isReadOnly());
            fill(*load);
            load->LoadBtnClick();
            return load->result();
        }
        return int(QDialog::Rejected);
    });
    chooser.OkBtnClick();
    EXPECT_EQ(pictures(), 2);
    EXPECT_EQ(messages.texts(),
              QStringList{"Scan for pictures compleated\r2 pictures were loaded, 0 listed as errors."});
}

// The progress window counts the files, names the one at hand, and its
// Abort ends the load before the next file; the completion message says
// what was loaded and what was listed.
TEST_F(BulkLoadWindowTest, TheProgressWindowCountsNamesAndAborts)
{
    QStringList seen;
    // At each pause, the visible progress window is found among the top-level widgets. Its count,
    // the file name and the stop button's caption are recorded, and the file must match the one
    // paused on. Abort is then clicked, and Next lets the load go on to where the abort is taken.
    const PauseEditor previous = setPauseEditor([&](qint64, const QString& file, bool) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<kv::common::TProcessForm*>(w); progress && progress->isVisible()) {
                seen << progress->countText() + " " + QFileInfo(progress->item()).fileName() + " "
                            + progress->StopButton->text();
                EXPECT_EQ(QFileInfo(progress->item()).fileName(), QFileInfo(file).fileName());
                progress->StopButton->click();
            }
        return PauseResult::Next;
    });
    QStringList shownErrors;
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        if (auto* errors = qobject_cast<TLoadErrorsForm*>(&window))
            shownErrors = errors->text()->toPlainText().split('\n');
        if (auto* load = qobject_cast<TBulkLoadForm*>(&window)) {
            fill(*load);
            // Started from BulkLoadClick, the location is not preset, so the media type and the
            // location are chosen in their lookups.
            load->lookup("Media Type: ")->setKeyValue(mediaType);
            load->lookup("Storage Location: ")->setKeyValue(location);
            load->pauseAfterEach()->setChecked(true);
            load->LoadBtnClick();
            return load->result();
        }
        return int(QDialog::Rejected);
    });
    // Opens the load window with no parent; the handler above does the rest.
    BulkLoadClick(dm, nullptr);
    setPauseEditor(previous);
    // Only one pause: "1 of 2" for a.jpg, and the abort stops the load before b.jpg.
    EXPECT_EQ(seen, QStringList{"1 of 2 a.jpg Abort"});
    EXPECT_EQ(pictures(), 1);
    EXPECT_EQ(shownErrors, QStringList{"Bulk Load Was Borted By User."});
    // The abort counts as one listed error beside the one picture loaded.
    EXPECT_EQ(messages.texts(), QStringList{"Bulk Load Compleated!\r1 picture was loaded, 1 listed as an error."});
}

}  // namespace
