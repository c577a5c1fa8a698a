// The "System Settings" window: what opening and closing store, the rights,
// the close question, the key box, the extensions page, and a picture of
// each page when KV_SCREENSHOT_DIR is set.
#include "storage/ui/StorageEditors.h"
#include "support/WindowTest.h"
#include "support/TestWiring.h"

#include "admin/ui/SystemSettingsForm.h"
#include "common/ui/DataControls.h"
#include "common/ModalWindows.h"
#include "data/DataSet.h"
#include "common/ui/BrowseForFolder.h"
#include "reference/ui/FileChooser.h"
#include "reference/editors/ui/ReferenceEditor.h"
#include "ui/main/MainForm.h"

#include <QAction>

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QValidator>

#include <gtest/gtest.h>

using namespace kv;
using common::MessageAnswer;

namespace {

// Fixture for the settings window tests: each test starts with logging off and both settings
// rights granted, so a test that needs a narrower user lowers the right itself, and the next SetUp
// grants it again.
class SystemSettingsFormTest : public test::WindowTest {
protected:
    // The base SetUp runs first, so the window test setup exists before the editors are registered
    // and the rights are set.
    void SetUp() override
    {
        WindowTest::SetUp();
        storage::RegisterStorageEditors();  // the media type and location picks
        common::setLoggingEnabled(false);
        security::SecurityData().CanModifySettings = true;
        security::SecurityData().CanViewModified = true;
    }
    // Undone in the reverse order of SetUp: logging comes back on before the base teardown runs.
    void TearDown() override
    {
        common::setLoggingEnabled(true);
        WindowTest::TearDown();
    }

    // Every field of the settings row as the catalogue holds it.
    static QVariantList storedRow(data::Database& db)
    {
        // Only the first row is read, and if the query returns no row the list stays empty.
        // Comparing whole rows before and after catches a change to any column, not only the ones
        // a test looks at.
        data::Statement st(db, "SELECT * FROM Settings");
        QVariantList row;
        if (st.step())
            for (int c = 0; c < st.columnCount(); ++c)
                row << st.column(c);
        return row;
    }
};

TEST_F(SystemSettingsFormTest, OpeningAndClosingUntouchedStoresNothingAndAsksNothing)
{
    // Taken before the window is built, so a write made just by opening the window would also show
    // up at the end.
    const QVariantList before = storedRow(m.db());
    admin::TSystemSettingsForm form(dm, false);
    // These are the values the window shows on opening. CloseAsksForUnsavedChanges finds
    // ShowInterval still null in the stored row, so at least the 5 is shown without being stored.
    EXPECT_FALSE(form.pathBox("PreviewDir")->text().isEmpty());
    EXPECT_EQ(form.numberBox("FTPPort")->value(), 22);
    EXPECT_EQ(form.numberBox("ShowInterval")->value(), 5);
    EXPECT_TRUE(form.checkBox("ProgramSoundEnabled")->isChecked());
    EXPECT_TRUE(form.checkBox("ShowOnTop")->isChecked());
    form.CloseBtn->click();
    EXPECT_TRUE(form.closed());
    // An untouched window closed with Close ends as Rejected and asks the user nothing.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(storedRow(m.db()), before);
}

TEST_F(SystemSettingsFormTest, NothingIsStoredWithoutTheRightOrOnAReadOnlyCatalogue)
{
    // Each case gives a user right, whether the catalogue is opened read-only, and whether the
    // window is left with OK or with Close.
    struct Case {
        const char* name;
        bool right;
        bool readOnly;
        bool ok;
    };
    const Case cases[] = {
        {"view-only user, OK", false, false, true},
        {"view-only user, Close", false, false, false},
        {"read-only catalogue, OK", true, true, true},
        {"read-only catalogue, Close", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The read-only cases keep the right, so in them only the catalogue's read-only state can
        // lock the window.
        security::SecurityData().CanModifySettings = c.right;
        // Each case gets its own data module, so reopening one read-only leaves the fixture's
        // module and the other cases as they were.
        test::OpenDataModule own;
        if (c.readOnly) {
            // The tables are closed before the database is swapped for one opened read-only, and
            // are then reopened read-only on it.
            own.dm.closeTables();
            own.dm.setDatabase(own.catalogue.open(true));
            own.dm.openTables(true);
        }
        const QVariantList before = storedRow(own.db());
        // Cleared for each case, so the empty-message check below sees only this window.
        messages.clear();
        admin::TSystemSettingsForm form(own.dm, c.readOnly);
        // One control of each kind is checked: path box, browse and pick buttons, check box, key
        // box, number box and the extension insert button.
        EXPECT_TRUE(form.pathBox("PreviewDir")->isReadOnly());
        EXPECT_FALSE(form.browseButton("PreviewDir")->isEnabled());
        EXPECT_FALSE(form.pickButton("DefaultPlaceID")->isEnabled());
        EXPECT_FALSE(form.checkBox("AutoLogin")->isEnabled());
        EXPECT_TRUE(form.EncryptionKeyEdit->isReadOnly());
        EXPECT_TRUE(form.numberBox("FTPPort")->isReadOnly());
        EXPECT_FALSE(form.ExtensionInsertBtn->isEnabled());
        (c.ok ? form.OKBtn : form.CloseBtn)->click();
        EXPECT_TRUE(form.closed());
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_EQ(storedRow(own.db()), before);
    }
}

TEST_F(SystemSettingsFormTest, CloseAsksForUnsavedChanges)
{
    struct Case {
        const char* name;
        MessageAnswer answer;
        bool stored;
    };
    // No leaves the stored row as it was and the window Rejected. Yes writes both edits and turns
    // the Close into an Accepted result.
    const Case cases[] = {{"No drops them", MessageAnswer::No, false},
                          {"Yes saves and ends as OK", MessageAnswer::Yes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // One answer is queued for the one question that the Close raises.
        messages.addAnswer(c.answer);
        admin::TSystemSettingsForm form(dm, false);
        form.numberBox("ShowInterval")->setValue(12);
        form.FTPSiteEdit->setText("ftp.example.org");
        // QLineEdit::setText does not emit textEdited, so the signal is sent by hand, as typing
        // would send it, and the window counts the field as edited.
        emit form.FTPSiteEdit->textEdited("ftp.example.org");
        form.CloseBtn->click();
        ASSERT_EQ(messages.texts(), QStringList{"Changes Not Saved, Save Changes?"});
        EXPECT_EQ(form.result(), c.stored ? QDialog::Accepted : QDialog::Rejected);
        data::Statement st(m.db(), "SELECT ShowInterval, FTPSite FROM Settings");
        ASSERT_TRUE(st.step());
        // The column is null in the No case, so the interval of 5 that the window shows on opening
        // was never in the stored row.
        EXPECT_EQ(st.column(0).isNull(), !c.stored);
        EXPECT_EQ(st.column(1).toString(), c.stored ? QString("ftp.example.org") : QString());
    }
}

// A password with a line break (pasted, say) could not be sent to a server:
// OK refuses it with a message that does not repeat it, and keeps the
// window open with nothing stored.
TEST_F(SystemSettingsFormTest, APasswordWithALineBreakIsRefusedWithoutRepeatingIt)
{
    const QVariantList before = storedRow(m.db());
    admin::TSystemSettingsForm form(dm, false);
    // setText alone would not emit textEdited, so both are done here, as for every typed field in
    // these tests.
    form.FTPPasswordEdit->setText("TopSecret\nPass");
    emit form.FTPPasswordEdit->textEdited("TopSecret\nPass");
    form.OKBtn->click();
    // Exactly one message is shown: the refusal, with no second question or notice.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, common::MessageKind::Error);
    EXPECT_TRUE(messages.messages()[0].text.contains("line break"));
    // Part of the typed password is searched for in the text, so the message must not echo the
    // password even in part.
    EXPECT_FALSE(messages.messages()[0].text.contains("Secret"));
    EXPECT_FALSE(form.closed());
    EXPECT_EQ(storedRow(m.db()), before);

    // The same window is used again: after the refusal it still takes a corrected password, and OK
    // then closes it.
    messages.clear();
    form.FTPPasswordEdit->setText("TopSecretPass");
    emit form.FTPPasswordEdit->textEdited("TopSecretPass");
    form.OKBtn->click();
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(form.closed());
    data::Statement st(m.db(), "SELECT FTPPassword FROM Settings");
    ASSERT_TRUE(st.step());
    // The column holds the password exactly as it was typed.
    EXPECT_EQ(st.column(0).toString(), "TopSecretPass");
}

TEST_F(SystemSettingsFormTest, KeyBoxTakesOnlyWhatTheKeyKeeps)
{
    admin::TSystemSettingsForm form(dm, false);
    // The box must carry a validator, and the cases below run it directly instead of typing.
    const QValidator* validator = form.EncryptionKeyEdit->validator();
    ASSERT_NE(validator, nullptr);
    struct Case {
        QString text;
        bool taken;
    };
    // Each entry pairs a text with whether the validator should call it Acceptable: plain ASCII,
    // the first UTF-8 string and a question mark are taken, and the second UTF-8 string is not.
    const Case cases[] = {{"abc", true},
                          {QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"), true},
                          {QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"), false},
                          {"a?b", true}};
    for (Case c : cases) {
        int pos = 0;
        // pos is only a required argument; a failure prints the text that was judged wrongly.
        EXPECT_EQ(validator->validate(c.text, pos) == QValidator::Acceptable, c.taken) << c.text.toStdString();
    }
    EXPECT_EQ(form.EncryptionKeyEdit->maxLength(), 255);
}

TEST_F(SystemSettingsFormTest, DeliveredExtensionsCannotBeChangedNewOnesCan)
{
    // jpg is added with FileExtensionAllowDelete false, which marks it as a row the page must
    // lock.
    test::addRow(dm.FileExtensionsTable, {{"FileExtensionDescription", "jpg"}, {"FileExtensionAllowDelete", false}});
    admin::TSystemSettingsForm form(dm, false);
    // The window is built after the row is added. locate makes jpg the current row, and
    // ExtensionsChange is then called by hand so the page shows that row's state.
    ASSERT_TRUE(dm.FileExtensionsTable.locate("FileExtensionDescription", "jpg"));
    form.ExtensionsChange();
    EXPECT_TRUE(form.ExtensionEdit->isReadOnly());
    EXPECT_FALSE(form.IsVideoCheck->isEnabled());
    EXPECT_FALSE(form.ExtensionSaveBtn->isEnabled());
    EXPECT_FALSE(form.ExtensionDeleteBtn->isEnabled());

    // Insert gives a new row that can be typed into and saved, even while a locked row was
    // current.
    form.ExtensionInsertBtn->click();
    EXPECT_FALSE(form.ExtensionEdit->isReadOnly());
    EXPECT_TRUE(form.ExtensionSaveBtn->isEnabled());
    QString typed = "AVI";
    int pos = 0;
    // The validator is run on "AVI" directly; validate may rewrite its input, and here it lowers
    // the case to "avi".
    form.ExtensionEdit->validator()->validate(typed, pos);
    EXPECT_EQ(typed, "avi");
}

TEST_F(SystemSettingsFormTest, MainWindowLoadsTheSettingsAfterOkAndAlwaysUnfiltersLocations)
{
    struct Case {
        const char* name;
        int result;
        bool loaded;
    };
    const Case cases[] = {{"OK", QDialog::Accepted, true}, {"Close", QDialog::Rejected, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case, so a site loaded by the earlier case cannot make this one
        // pass.
        data::SystemInfo().FTPSite.clear();
        ui::TMainForm main(false);
        main.setDataModule(&dm);
        kv::test::wireProgram(dm);
        main.FormActivate();
        // Set before the menu action, so the last check shows that the action clears the filter
        // after OK and after Close alike.
        dm.StorageLocationTable.setFiltered(true);
        messages.clear();
        // The handler edits the site before it returns, so a Close leaves an unsaved change, and
        // the question this raises is answered No.
        messages.addAnswer(MessageAnswer::No);  // Close: drop the change
        // Windows other than the settings form end as Rejected; the settings form gets an edit and
        // then ends with the case's result.
        common::ModalHandlerScope modal([&](QObject& window) {
            auto* form = qobject_cast<admin::TSystemSettingsForm*>(&window);
            if (!form)
                return int(QDialog::Rejected);
            form->FTPSiteEdit->setText("site.example.org");
            emit form->FTPSiteEdit->textEdited("site.example.org");
            return c.result;
        });
        // The window is reached through the main form's menu, so what the main form does after the
        // window ends is tested as well.
        main.action("&File/&System Settings")->trigger();
        // The edited site reaches the global settings only when the window ended Accepted.
        EXPECT_EQ(data::SystemInfo().FTPSite, c.loaded ? QString("site.example.org") : QString());
        EXPECT_FALSE(dm.StorageLocationTable.filtered());
    }
}

TEST_F(SystemSettingsFormTest, BrowseButtonsAndTheColourSampleFillTheRow)
{
    // The temporary folder is both the folder the directory window returns and the place of the
    // template path the file chooser returns; that file is never created.
    QTemporaryDir chosen;
    const QString templateFile = chosen.filePath("Birthday.htm");
    QStringList filters;
    // The chooser records each filter it is asked with, so the check below also shows that only
    // one file request was made.
    reference::FileChooserScope files([&](QWidget*, const reference::FileRequest& request) {
        filters << request.filter;
        return templateFile;
    });
    common::ModalHandlerScope modal([&](QObject& window) {
        // The folder window is given the temporary folder and the colour dialog pure red, and each
        // is then reported as Accepted.
        if (auto* folder = qobject_cast<common::TDirectoryForm*>(&window)) {
            folder->selectDirectory(chosen.path());
            return int(QDialog::Accepted);
        }
        if (auto* colour = qobject_cast<QColorDialog*>(&window)) {
            colour->setCurrentColor(QColor(255, 0, 0));
            colour->accept();
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    admin::TSystemSettingsForm form(dm, false);
    form.browseButton("BirthdayTemplate")->click();
    form.browseButton("PreviewDir")->click();
    form.BackgroundColourSample->click();
    EXPECT_EQ(filters, QStringList{"HTML  (*.htm;*.html);;All Files (*.*)"});
    EXPECT_EQ(form.pathBox("BirthdayTemplate")->text(), templateFile);
    // Compared as QDir, so the same folder written with or without a trailing separator still
    // matches.
    EXPECT_EQ(QDir(form.pathBox("PreviewDir")->text()), QDir(chosen.path()));
    form.OKBtn->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    data::Statement st(m.db(), "SELECT BirthdayTemplate, PreviewDir, ShowBackground FROM Settings");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.column(0).toString(), templateFile);
    EXPECT_EQ(QDir(st.column(1).toString()), QDir(chosen.path()));
    // With green and blue at 0, the integer is 255 only if red sits in the lowest byte; red in the
    // top byte of an RGB value would give 16711680.
    EXPECT_EQ(st.column(2).toLongLong(), 255);  // red in the stored layout
}

TEST_F(SystemSettingsFormTest, PicksAskBeforeTheyChangeADefaultAndTheAlbumPickEndsTheWindow)
{
    // Each case names the settings field whose pick button is pressed, the row id the editor
    // leaves current, the questions expected, and whether the pick closes the window with OK.
    struct Case {
        const char* name;
        const char* field;
        qint32 picked;  // -1: the editor closed without a pick
        QStringList asked;
        bool closedWithOk;
    };
    const Case cases[] = {
        {"media type 1", "DefaultMediaTypeID", 1, {"Do you want to use Slides for the Media Type?"}, false},
        {"no pick", "DefaultPlaceID", -1, {}, false},
        {"album", "DefaultAlbumID", 1, {"Do you want to use Slides for the Album?"}, true},
    };
    // Row 1 of each table is "Slides"; the places are empty: no pick there.
    ASSERT_EQ(test::addRow(dm.MediaTypeTable, {{"MediaTypeDescription", "Slides"}}), 1);
    // Row 1 of the album table is also named Slides, which the album question quotes.
    ASSERT_EQ(test::addRow(dm.AlbumTable, {{"AlbumDescription", "Slides"}}), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written through the table before each window opens, so the window loads 9 and the end of
        // the case shows whether the pick cleared it.
        ASSERT_TRUE(dm.SettingsTable.edit());
        dm.SettingsTable.setFieldValue("DefaultStorageLocationID", 9);
        ASSERT_TRUE(dm.SettingsTable.post());
        messages.clear();
        // Yes is queued for the question; in the no-pick case no question comes and the answer
        // goes unused.
        messages.addAnswer(MessageAnswer::Yes);
        // The editor returns Rejected even when a row is picked, so the stored value comes from
        // the row left current, not from the editor's result.
        common::ModalHandlerScope modal([&](QObject& window) {
            // The user moves to row 1 and closes the editor.
            if (qobject_cast<reference::TReferenceEditor*>(&window) && c.picked == 1) {
                dm.MediaTypeTable.locate("MediaTypeID", 1);
                dm.AlbumTable.locate("AlbumID", 1);
            }
            return int(QDialog::Rejected);
        });
        admin::TSystemSettingsForm form(dm, false);
        form.pickButton(QString::fromUtf8(c.field))->click();
        EXPECT_EQ(messages.texts(), c.asked);
        // Only the album pick ends the window, with OK. The others stay open, and OK is pressed
        // here so their pick is stored.
        EXPECT_EQ(form.closed(), c.closedWithOk);
        if (!form.closed())
            form.OKBtn->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        data::Statement st(
            m.db(), QString("SELECT %1, DefaultStorageLocationID FROM Settings").arg(QString::fromUtf8(c.field)));
        ASSERT_TRUE(st.step());
        // A null column maps to -1, which is the value the no-pick case expects.
        EXPECT_EQ(st.column(0).isNull() ? -1 : st.column(0).toLongLong(), c.picked);
        // A new default media type takes the storage location with it.
        EXPECT_EQ(st.column(1).isNull(), (QString::fromUtf8(c.field)) == "DefaultMediaTypeID");
    }
}

TEST_F(SystemSettingsFormTest, PicturesOfTheSixPages)
{
    // Pictures are written only when the variable names a folder; otherwise the test is skipped
    // and says why.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    // One locked extension and one deletable video extension, so the extensions page shows both
    // kinds of row.
    test::addRow(dm.FileExtensionsTable, {{"FileExtensionDescription", "jpg"}, {"FileExtensionAllowDelete", false}});
    test::addRow(dm.FileExtensionsTable,
                 {{"FileExtensionDescription", "avi"}, {"IsVideoExtension", true}, {"FileExtensionAllowDelete", true}});
    admin::TSystemSettingsForm form(dm, false);
    // A fixed size keeps pictures from different runs comparable.
    form.resize(660, 640);
    form.show();
    for (int page = 0; page < form.PageControl->count(); ++page) {
        form.PageControl->setCurrentIndex(page);
        // Events are processed so the new page is laid out and painted before grab takes it.
        QCoreApplication::processEvents();
        // Files are numbered from 1: page index 0 gives settings-page-1.png.
        form.grab().save(QDir(dir).filePath(QStringLiteral("settings-page-%1.png").arg(page + 1)));
    }
    form.CloseBtn->click();
}

}  // namespace
