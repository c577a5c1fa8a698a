// The preview window and its openers, "Orginal" and "Copy File": what
// opens for whom, the preview size kept in range, a preview under another
// key, the file found on its labelled disc, and which copies are told as
// done.
#include "PictureTestFiles.h"
#include "support/WindowTest.h"

#include "common/DiscLocator.h"
#include "common/FileOperations.h"
#include "common/ModalWindows.h"
#include "data/Table.h"
#include "pictures/ImageFiles.h"
#include "pictures/PreviewActions.h"
#include "pictures/ui/form/PreviewForm.h"
#include "pictures/Previews.h"
#include "storage/ui/MoveCopyForm.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::data;
using namespace kv::pictures;
using kv::common::MessageAnswer;
using kv::common::MessageKind;
using kv::security::SecurityData;

namespace {

// Records what would be opened instead of opening it. URLs always report success, and documents
// return 0.
struct RecordingLauncher : kv::common::ShellLauncher {
    QList<QUrl> urls;
    QStringList documents;
    bool openUrl(const QUrl& url) override
    {
        urls << url;
        return true;
    }
    int openDocument(const QString& fileName, bool) override
    {
        documents << fileName;
        return 0;
    }
};

// Pictures: 1 rating 1 with a preview and the file owl.jpg in location 1
// (the directory "pictures" of the test); 2 rating 2 (not permitted) with a
// preview; 3 rating 1 without a preview file. Location 2 is the disc
// "HOLIDAY01" catalogued as D:\Photos.
class PreviewWindowTest : public kv::test::WindowTest {
protected:
    QTemporaryDir files;
    RecordingLauncher launcher;
    // The launcher that was installed before; TearDown puts it back.
    kv::common::ShellLauncher* previousLauncher = nullptr;
    kv::common::VolumeList previousVolumes;

    void SetUp() override
    {
        WindowTest::SetUp();
        QDir().mkpath(files.filePath("pictures"));
        // Location 1 is the test's "pictures" directory with no disc label. Location 2 is a
        // labelled disc catalogued under a drive path.
        m.db().exec(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, StorageLocationDescriptio, "
                                   "Directory, DiscLabel) VALUES (1, 'Disk', '%1', NULL), (2, 'Disc', "
                                   "'D:\\Photos', 'HOLIDAY01')")
                        .arg(files.filePath("pictures")));
        m.db().exec(
            QStringLiteral("INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID, "
                           "StorageLocationID, FileName, PreviewAvailable) VALUES "
                           "(1, 'Owl', 1, 1, 'owl.jpg', 1), (2, 'Private', 2, 1, 'p.jpg', 1), "
                           "(3, 'No preview', 1, 1, 'n.jpg', 1)"));
        dm.PictureInfoTable.refresh();
        dm.PermittedRatings.append(1);
        SystemInfo().PreviewDir = files.filePath("previews") + "/";
        QDir().mkpath(SystemInfo().PreviewDir);
        SystemInfo().ShowPreview = true;
        // Only pictures 1 and 2 get preview files; picture 3 is marked as having a preview but has
        // none.
        for (qint64 id : {1, 2})
            WritePreview(id, kv::test::gradientPicture(300, 200));
        // 2000x1500, so a copy limited to 640 comes out 640x480.
        kv::test::writeQtJpeg(files.filePath("pictures/owl.jpg"), kv::test::gradientPicture(2000, 1500));
        SecurityData().CanCopyPictures = true;
        previousLauncher = kv::common::installShellLauncher(&launcher);
        // Reports the disc label mounted at "mnt/g", so a file catalogued under D:\Photos is
        // looked for under mnt/g/Photos.
        previousVolumes = kv::common::setVolumeList([this] {
            return QList<kv::common::MountedVolume>{{"HOLIDAY01", files.filePath("mnt/g")}};
        });
    }
    void TearDown() override
    {
        kv::common::installShellLauncher(previousLauncher);
        kv::common::setVolumeList(std::move(previousVolumes));
        // Deletes any companion window a test left open, so the next test starts with none.
        delete TPicturePreviewForm::openWindow();
        // Cleared because a successful Copy File stores the directory it copied to.
        kv::storage::TMoveCopyForm::rememberedCopyDirectory().clear();
        WindowTest::TearDown();
    }
    void setPicture(qint64 id, const QString& assignments)
    {
        // The assignments go into the SQL as given; the tests pass only their own fixed values.
        m.db().exec(QStringLiteral("UPDATE PictureInfo SET %1 WHERE PictureID = %2").arg(assignments).arg(id));
    }
};

TEST_F(PreviewWindowTest, OpensOnlyWithPreviewsOnARatingTheUserMaySeeAndAPreviewFile)
{
    const struct {
        const char* name;
        qint64 picture;
        bool showPreview;
        bool opens;
    } cases[] = {
        {"shown", 1, true, true},
        {"previews off", 1, false, false},
        {"rating not permitted", 2, true, false},
        {"no preview file", 3, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SystemInfo().ShowPreview = c.showPreview;
        QList<qint64> shown;
        {
            // Every modal window is accepted; preview windows also record their picture and are
            // checked for the standalone layout.
            kv::common::ModalHandlerScope modal([&](QObject& w) {
                if (auto* preview = qobject_cast<TPicturePreviewForm*>(&w)) {
                    shown << preview->pictureId();
                    EXPECT_TRUE(preview->standalone());
                    EXPECT_TRUE(preview->button(TPicturePreviewForm::Button::Close)->isEnabled());
                }
                return int(QDialog::Accepted);
            });
            OpenPreviewWindow(dm, c.picture);
        }
        EXPECT_EQ(shown, c.opens ? QList<qint64>{c.picture} : QList<qint64>{});
        // Once its modal run ends, the standalone window is no longer the open window.
        EXPECT_EQ(TPicturePreviewForm::openWindow(), nullptr);  // released afterwards

        QWidget owner;
        // The companion is not modal: it stays open on top of its owner with Close, Orginal and
        // Copy File disabled.
        ShowPreviewCompanion(dm, &owner, c.picture);
        TPicturePreviewForm* companion = TPicturePreviewForm::openWindow();
        ASSERT_EQ(companion != nullptr, c.opens);
        if (companion) {
            EXPECT_FALSE(companion->standalone());
            EXPECT_TRUE(companion->isVisible());
            EXPECT_TRUE(companion->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_FALSE(companion->button(TPicturePreviewForm::Button::Close)->isEnabled());
            EXPECT_FALSE(companion->button(TPicturePreviewForm::Button::Orginal)->isEnabled());
            EXPECT_FALSE(companion->button(TPicturePreviewForm::Button::CopyFile)->isEnabled());
        }
    }
}

TEST_F(PreviewWindowTest, AnOpenWindowTakesTheNextPictureAndGoesWithItsOwner)
{
    // Makes picture 2 visible so the window can move to it.
    m.db().exec("UPDATE PictureInfo SET RatingID = 1 WHERE PictureID = 2");
    auto owner = std::make_unique<QWidget>();
    ShowPreviewCompanion(dm, owner.get(), 1);
    TPicturePreviewForm* companion = TPicturePreviewForm::openWindow();
    ASSERT_NE(companion, nullptr);
    ShowPreviewCompanion(dm, owner.get(), 2);
    EXPECT_EQ(TPicturePreviewForm::openWindow(), companion);  // the same window, reloaded
    EXPECT_EQ(companion->pictureId(), 2);
    // A double-click elsewhere while it is open reloads it instead of opening another.
    int modals = 0;
    {
        // Counts modal windows; zero afterwards means the open companion was reused.
        kv::common::ModalHandlerScope modal([&](QObject&) { return ++modals, int(QDialog::Accepted); });
        OpenPreviewWindow(dm, 1);
    }
    EXPECT_EQ(modals, 0);
    EXPECT_EQ(companion->pictureId(), 1);
    // Destroying the owner also takes the companion with it.
    owner.reset();
    EXPECT_EQ(TPicturePreviewForm::openWindow(), nullptr);
}

TEST_F(PreviewWindowTest, PreviewSizeIsKeptInRangeAndAPreviewUnderAnotherKeyIsNeverRewritten)
{
    const struct {
        qint64 x, y;
        QSize box;
    } cases[] = {{0, 0, {10, 10}}, {10000, 10000, {500, 500}}, {-5, 300, {10, 300}}, {320, 240, {320, 240}}};
    for (const auto& c : cases) {
        SystemInfo().PreviewSizeX = c.x;
        SystemInfo().PreviewSizeY = c.y;
        EXPECT_EQ(PreviewWindowBox(), c.box) << c.x << "x" << c.y;
        TPicturePreviewForm form(dm, true);
        form.LoadPicture(1);
        form.show();
        EXPECT_LE(form.shownImage().width(), c.box.width());
        EXPECT_LE(form.shownImage().height(), c.box.height());
        // The image area is the picture's height, and as wide as the picture
        // or the buttons need, the picture centred in it: no other margin.
        EXPECT_EQ(form.image()->height(), form.shownImage().height());
        EXPECT_EQ(form.image()->width(), std::max(form.shownImage().width(), form.width()));
        EXPECT_EQ(form.width(), std::max(form.shownImage().width(), form.minimumSizeHint().width()));
    }

    SystemInfo().PreviewSizeX = SystemInfo().PreviewSizeY = 200;
    // The stored preview was written under a different key, so it does not open. The form shows an
    // error image and the file's bytes stay unchanged.
    SystemInfo().EncryptionKey = "other key";
    const QByteArray before = kv::test::readBytes(PreviewPath(1));
    TPicturePreviewForm form(dm, true);
    form.LoadPicture(1);
    EXPECT_FALSE(form.shownImage().isNull());  // the error image
    EXPECT_EQ(kv::test::readBytes(PreviewPath(1)), before);
}

TEST_F(PreviewWindowTest, OrginalOpensAddressesAndFilesButNeverGuessesOrEscapes)
{
    const QString onDisc = files.filePath("mnt/g/Photos/owl.jpg");
    QDir().mkpath(QFileInfo(onDisc).absolutePath());
    QFile::copy(files.filePath("pictures/owl.jpg"), onDisc);
    // Location 2 has no file "gone.jpg" under its mount, so the user is asked to insert the
    // labelled disc.
    const QString missingPrompt = "Error: Cannot Find File: D:\\Photos/gone.jpg Please Insert Disc labeled: HOLIDAY01";
    const struct {
        const char* name;
        QString fileName;
        int location;
        QList<MessageAnswer> answers;
        OriginalResult result;
        QStringList urls;
        QStringList documents;
        QStringList prompts;
    } cases[] = {
        {"a web address in any case",
         "HTTP://Example.com/owl.jpg",
         1,
         {},
         OriginalResult::Url,
         {"http://example.com/owl.jpg"},
         {},
         {}},
        {"the file where it is kept",
         "owl.jpg",
         1,
         {},
         OriginalResult::Opened,
         {},
         {files.filePath("pictures/owl.jpg")},
         {}},
        {"the disc mounted elsewhere, no prompt", "owl.jpg", 2, {}, OriginalResult::Opened, {}, {onDisc}, {}},
        {"missing: Abort opens nothing",
         "gone.jpg",
         2,
         {MessageAnswer::Abort},
         OriginalResult::NotOpened,
         {},
         {},
         {missingPrompt}},
        {"missing: Retry asks again",
         "gone.jpg",
         2,
         {MessageAnswer::Retry, MessageAnswer::Abort},
         OriginalResult::NotOpened,
         {},
         {},
         {missingPrompt, missingPrompt}},
        {"a script address is a file name",
         "javascript:x",
         1,
         {MessageAnswer::Abort},
         OriginalResult::NotOpened,
         {},
         {},
         {"Error: Cannot Find File: " + files.filePath("pictures") + "/javascript:x Please Insert Disc labeled: "}},
        {"a name out of its directory, even on Ignore",
         "../pictures/owl.jpg",
         1,
         {MessageAnswer::Ignore},
         OriginalResult::NotOpened,
         {},
         {},
         {"Error: Cannot Find File: " + files.filePath("pictures")
          + "/../pictures/owl.jpg Please Insert Disc labeled: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPicture(1, QStringLiteral("FileName = '%1', StorageLocationID = %2").arg(c.fileName).arg(c.location));
        launcher.urls.clear();
        launcher.documents.clear();
        messages.clear();
        for (MessageAnswer a : c.answers)
            messages.addAnswer(a);
        EXPECT_EQ(OpenOriginalFile(dm, 1), c.result);
        QStringList urls;
        for (const QUrl& u : launcher.urls)
            urls << u.toString();
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(launcher.documents, c.documents);
        EXPECT_EQ(messages.texts(), c.prompts);
        // Every queued answer is used, so no prompt was skipped.
        EXPECT_EQ(messages.pendingAnswers(), 0);
    }

    // A location without a directory never looks in the current directory.
    m.db().exec("UPDATE StorageLocation SET Directory = NULL WHERE StorageLocationID = 1");
    setPicture(1, "FileName = 'owl.jpg', StorageLocationID = 1");
    const QString before = QDir::currentPath();
    QDir::setCurrent(files.filePath("pictures"));
    messages.clear();
    messages.addAnswer(MessageAnswer::Ignore);
    EXPECT_EQ(OpenOriginalFile(dm, 1), OriginalResult::NotOpened);
    QDir::setCurrent(before);
    EXPECT_TRUE(launcher.documents.isEmpty());
}

TEST_F(PreviewWindowTest, CopyFileAsksForALocationAndResizes)
{
    TPicturePreviewForm preview(dm, true);
    preview.LoadPicture(1);
    ASSERT_TRUE(preview.button(TPicturePreviewForm::Button::CopyFile)->isEnabled());
    const QString out = files.filePath("out");
    QDir().mkpath(out);
    int copyWindows = 0;
    kv::common::ModalHandlerScope modal([&](QObject& w) {
        auto* form = qobject_cast<TCopyPreviewForm*>(&w);
        if (!form)
            return int(QDialog::Rejected);
        ++copyWindows;
        // The first copy window leaves "Copy To:" empty and the second fills it in.
        form->copyTo()->setText(copyWindows == 1 ? QString() : out);
        // The maximum size can be set only while Resize is checked.
        EXPECT_FALSE(form->maximumSize()->isEnabled());
        form->resize()->setChecked(true);
        EXPECT_TRUE(form->maximumSize()->isEnabled());
        form->maximumSize()->setValue(640);
        form->CopyClick();
        return form->result();
    });
    preview.CopyFileClick();  // "Copy To:" left empty: the window stays
    EXPECT_EQ(messages.texts(), QStringList{"Error: Please enter a location to copy the file to: "});
    EXPECT_EQ(messages.messages().first().kind, MessageKind::Error);
    messages.clear();
    preview.CopyFileClick();
    EXPECT_EQ(messages.texts(), QStringList{"Orginal file copied to selected location."});
    // 2000x1500 limited to 640 gives 640x480, keeping the proportions.
    EXPECT_EQ(ImageFileSize(out + "/owl.jpg"), QSize(640, 480));
    EXPECT_EQ(kv::storage::TMoveCopyForm::rememberedCopyDirectory(), out);
}

TEST_F(PreviewWindowTest, OnlyACopyMadeIsToldAsDone)
{
    const QString out = files.filePath("out");
    QDir().mkpath(out);
    // A file already named taken.jpg in the destination, so copying taken.jpg asks whether to
    // replace it.
    QFile::copy(files.filePath("pictures/owl.jpg"), out + "/taken.jpg");
    const QString notADirectory = files.filePath("pictures/owl.jpg") + "/sub";
    const struct {
        const char* name;
        QString fileName;
        QString copyTo;
        QList<MessageAnswer> answers;
        bool copied;
        QString error;  // the start of the error shown after the questions, if any
    } cases[] = {
        {"copied", "owl.jpg", out, {}, true, {}},
        {"Abort at the disc prompt", "gone.jpg", out, {MessageAnswer::Abort}, false, {}},
        {"Ignore at the disc prompt", "gone.jpg", out, {MessageAnswer::Ignore}, false, {}},
        {"No to replacing", "taken.jpg", out, {MessageAnswer::No}, false, {}},
        {"a directory that cannot be made",
         "owl.jpg",
         notADirectory,
         {},
         false,
         "Error Copying File: " + notADirectory + "/owl.jpg"},
        {"the picture's own directory",
         "owl.jpg",
         files.filePath("pictures"),
         {},
         false,
         "Error Copying File: " + files.filePath("pictures") + "/owl.jpg"},
    };
    // The source taken.jpg must exist in the pictures directory for the copy to reach the replace
    // question.
    QFile::copy(files.filePath("pictures/owl.jpg"), files.filePath("pictures/taken.jpg"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPicture(1, QStringLiteral("FileName = '%1'").arg(c.fileName));
        messages.clear();
        for (MessageAnswer a : c.answers)
            messages.addAnswer(a);
        // Only the first case returns true; the others stop at a disc prompt, a refused replace or
        // a failed write.
        EXPECT_EQ(CopyPictureFileOut(dm, 1, c.copyTo, false, false, 0), c.copied);
        const QStringList texts = messages.texts();
        // One message for each queued answer, plus one when an error follows them.
        EXPECT_EQ(texts.size(), c.answers.size() + (c.error.isEmpty() ? 0 : 1));
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(texts.last().startsWith(c.error)) << texts.last().toStdString();
        }
        // CopyPictureFileOut shows no done message itself, even when it returns true; in the
        // previous test the message came from CopyFileClick.
        EXPECT_FALSE(texts.contains("Orginal file copied to selected location."));
    }
}

}  // namespace
