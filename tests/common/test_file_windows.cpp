// The "Browse For Folder" and "Select File" windows and the window gauges of
// file operations, on real directories.
#include "TestApplication.h"

#include "common/ui/BrowseForFolder.h"
#include "common/FileCopy.h"
#include "common/ui/FileProgressWidgets.h"
#include "common/ui/MessageBoxes.h"
#include "common/MessageService.h"
#include "common/ModalWindows.h"
#include "common/ui/SelectFileForm.h"
#include "common/ui/WindowPosition.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVideoWidget>

#include <gtest/gtest.h>

using namespace kv::common;

namespace {

// Each test gets a fresh temporary directory; the suite setup runs once, before any widget is
// built.
class FileWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Chooses the offscreen platform unless one is already set, so windows can be created
        // without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        kv::test::testApplication<QApplication>();
    }

    QTemporaryDir dir;

    // An ASSERT failure inside this helper returns only from the helper, not from the calling
    // test.
    void writeFile(const QString& name, const QByteArray& bytes = "x")
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(FileWindowTest, BrowseForFolderStartsWhereItCan)
{
    // The canonical path keeps the expected strings equal to what the form reports even if the
    // temporary directory lies behind a symbolic link.
    const QString start = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(start).mkpath(QStringLiteral("Pictures/2003")));
    const QString pictures = start + QStringLiteral("/Pictures/2003");
    const QString current = QDir::currentPath();
    {
        TDirectoryForm form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Browse For Folder"));
        EXPECT_EQ(form.Label1->text(), QStringLiteral("Select A Folder For:"));
        EXPECT_EQ(form.OKBtn->text(), QStringLiteral("&OK"));
        EXPECT_EQ(form.CancelBtn->text(), QStringLiteral("&Cancel"));
        form.setCaption(QStringLiteral("Storage Location"));
        EXPECT_EQ(form.CaptionLabel->text(), QStringLiteral("Storage Location"));

        form.setStartDirectory(pictures);
        EXPECT_EQ(form.Directory(), pictures);
        EXPECT_EQ(QDir::fromNativeSeparators(form.PathEdit->text()), pictures);
        // A start directory that does not exist falls back to the home directory.
        form.setStartDirectory(start + QStringLiteral("/missing"));
        EXPECT_EQ(form.Directory(), QDir::homePath());

        // The current directory moves while the window is open ...
        ASSERT_TRUE(QDir::setCurrent(pictures));
    }
    // ... and is back where it was once the window is gone.
    EXPECT_EQ(QDir::currentPath(), current);

    // The handler stands in for the user: it receives the window and returns the dialog result,
    // here after picking a folder other than the start folder.
    ModalHandlerScope accept([&](QObject& window) {
        auto& form = static_cast<TDirectoryForm&>(window);
        EXPECT_EQ(form.caption(), QStringLiteral("Storage Location"));
        form.selectDirectory(start + QStringLiteral("/Pictures"));
        return int(QDialog::Accepted);
    });
    // An accepted dialog yields the folder selected in the window, not the start folder passed in.
    EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("Storage Location"), pictures),
              std::optional<QString>(start + QStringLiteral("/Pictures")));
    // Both scopes are alive here; the expected nullopt shows that the later one answers.
    ModalHandlerScope cancel([](QObject&) { return int(QDialog::Rejected); });
    EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("Storage Location"), pictures), std::nullopt);
}

TEST_F(FileWindowTest, BrowseForFolderTakesAPathTypedIntoItsBox)
{
    // Captures messages instead of showing boxes, so their number and text can be checked.
    ScriptedMessages messages;
    const QString start = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(start).mkpath(QStringLiteral("Pictures/2004")));
    TDirectoryForm form;
    EXPECT_EQ(form.Directory(), QDir::homePath());  // a new user starts at home
    // The second case reaches the same folder through ".." and a trailing slash; the third names a
    // folder that does not exist.
    const struct {
        QString typed;
        bool closes;
        QString chosen;
    } cases[] = {
        {start + QStringLiteral("/Pictures/2004"), true, start + QStringLiteral("/Pictures/2004")},
        {start + QStringLiteral("/Pictures/2004/../2004/"), true, start + QStringLiteral("/Pictures/2004")},
        {start + QStringLiteral("/Pictures/missing"), false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        messages.clear();
        // Clears the previous row's result, so an Accepted left by an earlier row cannot make this
        // row look closed.
        form.setResult(-1);
        // Resets the tree to start, so the check after a refused path can see that the tree did
        // not move.
        form.selectDirectory(start);
        form.PathEdit->setText(c.typed);
        form.OKBtnClick();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.closes);
        if (c.closes) {
            EXPECT_EQ(form.Directory(), c.chosen);
            EXPECT_TRUE(messages.messages().isEmpty());
        } else {
            EXPECT_EQ(form.Directory(), start);  // the tree stays where it was
            ASSERT_EQ(messages.messages().size(), 1);
            EXPECT_TRUE(messages.texts().constFirst().contains(QStringLiteral("missing")));
        }
    }
}

TEST_F(FileWindowTest, SelectFileListsByMaskAndShowsPicturesOrVideo)
{
    // Real image files, so the loader can decode them; b.avi holds just four bytes because it is
    // never decoded as a picture.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("a.jpg"))));
    writeFile(QStringLiteral("b.avi"), "RIFF");
    writeFile(QStringLiteral("c.txt"));
    // The upper-case extension checks that the "*.bmp" mask matches regardless of case.
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("d.BMP")), "BMP"));

    QStringList loaded;
    // The second argument decides what counts as a video; the third loads pictures and records
    // each name it is asked for.
    TSelectFileForm form(
        QStringLiteral("*.jpg;*.avi;*.bmp"), [](const QString& name) { return name.endsWith(QLatin1String(".avi")); },
        [&](const QString& name) {
            loaded << QFileInfo(name).fileName();
            return QImage(name);
        });
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select File"));
    EXPECT_EQ(form.FilesLabel->text(), QStringLiteral("Files:"));
    EXPECT_EQ(form.PreviewLabel->text(), QStringLiteral("Image Preview"));
    const auto* position = form.findChild<TSaveFormPosition*>();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->name(), QStringLiteral("Select File"));

    form.setDirectory(dir.path());
    QStringList listed;
    for (int i = 0; i < form.FileListBox->count(); ++i)
        listed << form.FileListBox->item(i)->text();
    // c.txt does not match the mask and is left out.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.avi"), QStringLiteral("d.BMP")}));
    EXPECT_EQ(form.FileName(), QString());

    // The form is shown so that isVisible can become true for its child widgets.
    form.show();
    form.setFileName(dir.filePath(QStringLiteral("a.jpg")));
    EXPECT_EQ(form.FileName(), dir.filePath(QStringLiteral("a.jpg")));
    EXPECT_TRUE(form.Image->isVisible());
    EXPECT_FALSE(form.isPlayingVideo());
    EXPECT_FALSE(form.Image->pixmap().isNull());
    EXPECT_EQ(loaded, QStringList{QStringLiteral("a.jpg")});

    // A bare name is accepted once the directory is set.
    form.setFileName(QStringLiteral("b.avi"));
    EXPECT_TRUE(form.isPlayingVideo());
    EXPECT_FALSE(form.Image->isVisible());
    EXPECT_EQ(loaded.size(), 1);  // a video is never read as a picture

    form.setFileName(QStringLiteral("d.BMP"));
    EXPECT_FALSE(form.isPlayingVideo());
    EXPECT_TRUE(form.Image->isVisible());
    EXPECT_EQ(loaded.last(), QStringLiteral("d.BMP"));

    form.setFileName(QStringLiteral("c.txt"));  // not listed: nothing chosen
    EXPECT_EQ(form.FileName(), QString());
}

TEST_F(FileWindowTest, CopyProgressInWindowControls)
{
    writeFile(QStringLiteral("one.jpg"), "1");
    writeFile(QStringLiteral("two.jpg"), "2");
    QLabel label;
    QProgressBar bar;
    LabelProgress labelProgress(&label);
    ProgressBarGauge gauge(&bar);
    QTemporaryDir out;
    // Two files match "*.jpg", so the bar runs from 0 to 2 and ends at 2, and the label shows the
    // last file reported.
    CopyTree(dir.path(), QStringLiteral("*.jpg"), out.path(), &gauge, &labelProgress, false);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 2);
    EXPECT_EQ(bar.value(), 2);
    EXPECT_EQ(label.text(), QStringLiteral("Copying File: ") + dir.filePath(QStringLiteral("two.jpg")));
}

TEST_F(FileWindowTest, AbortRetryIgnoreBox)
{
    const Message message{MessageKind::Error, MessageButtons::AbortRetryIgnore, QStringLiteral("Insert the disc"),
                          MessageAnswer::Abort};
    const auto box = createMessageBox(message);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    // Closing the box with Escape counts as Abort.
    EXPECT_EQ(box->standardButton(box->escapeButton()), QMessageBox::Abort);
}

}  // namespace
