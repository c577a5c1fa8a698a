// The preview box of a window: the label and image swap places as the
// settings, the rating and the preview file say.
#include "support/EnforcedRatings.h"
#include "support/TempCatalogue.h"
#include "support/TestApplication.h"

#include "data/SystemInfo.h"
#include "common/ui/SelectFileForm.h"
#include "pictures/ImageFiles.h"
#include "common/FileOperations.h"
#include "pictures/ui/PictureChoosers.h"
#include "pictures/ui/PreviewBox.h"
#include "pictures/Previews.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kv::pictures;

namespace {

class PreviewBoxTest : public ::testing::Test {
protected:
    // Uses the offscreen platform unless one is already chosen, so widgets can be shown without a
    // display. One application serves the whole suite.
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        kv::test::testApplication<QApplication>();
    }

    kv::test::OpenDataModule m;
    QTemporaryDir previews;
    // Copy of the global settings taken before SetUp changes them; TearDown writes it back.
    kv::data::TSystemInfo saved = kv::data::SystemInfo();
    QWidget window;
    // Both labels are children of `window` and are deleted with it.
    QLabel* noPreview = new QLabel(QStringLiteral("No Preview"), &window);
    QLabel* image = new QLabel(&window);

    void SetUp() override
    {
        kv::data::SystemInfo().PreviewDir = previews.path() + QLatin1Char('/');
        kv::data::SystemInfo().ShowPreview = true;
        kv::data::SystemInfo().EncryptionKey = QStringLiteral("key");
        // Both pictures have rating 1; only picture 1 is given a preview file by the test.
        m.db().exec(QStringLiteral("INSERT INTO PictureInfo (PictureID, RatingID) VALUES (1, 1), (2, 1)"));
        image->resize(120, 90);
        // The window is shown so that isVisible reports what ShowPreviewInBox set on each label.
        window.show();
    }
    void TearDown() override { kv::data::SystemInfo() = saved; }
};

TEST_F(PreviewBoxTest, ShowsThePreviewThePlaceholderOrTheLabel)
{
    QImage picture(300, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    WritePreview(1, picture);

    // With ratings not enforced, rating 1 shows even though it is not yet permitted.
    kv::test::EnforcedRatings rule(false);
    ShowPreviewInBox(m.dm, 1, noPreview, image);
    EXPECT_TRUE(image->isVisible());
    EXPECT_FALSE(noPreview->isVisible());
    // The 300x300 preview is fitted into the 120x90 box; height is the limit, so the result is
    // 90x90 and the middle pixel is (45, 45).
    EXPECT_EQ(image->pixmap().size(), QSize(90, 90));
    const QRgb middle = image->pixmap().toImage().pixel(45, 45);
    // The fill colour darkGreen is (0, 128, 0); the tolerance of 3 allows small colour changes
    // after storing and reading the preview.
    EXPECT_NEAR(qGreen(middle), 128, 3);
    EXPECT_NEAR(qRed(middle), 0, 3);

    ShowPreviewInBox(m.dm, 2, noPreview, image);  // no preview file
    EXPECT_TRUE(image->isVisible());
    // Picture 2 has no file. The image label stays visible, showing the no-photo picture fitted
    // into the same 120x90 box.
    EXPECT_EQ(image->pixmap().size(), FittedSize(NoPhotoSize(), 120, 90, true, 100));

    // Rating 1 is not among the user's permitted ratings.
    kv::test::EnforcedRatings enforced(true);
    ShowPreviewInBox(m.dm, 1, noPreview, image);
    EXPECT_FALSE(image->isVisible());
    EXPECT_TRUE(noPreview->isVisible());

    // Once rating 1 is permitted, the preview shows again under enforcement.
    m.dm.PermittedRatings.append(1);
    ShowPreviewInBox(m.dm, 1, noPreview, image);
    EXPECT_TRUE(image->isVisible());

    // With previews turned off, only the label shows, whatever the rating and file.
    kv::data::SystemInfo().ShowPreview = false;
    ShowPreviewInBox(m.dm, 1, noPreview, image);
    EXPECT_FALSE(image->isVisible());
    EXPECT_TRUE(noPreview->isVisible());
}

}  // namespace

namespace {

TEST_F(PreviewBoxTest, SelectFileWindowUsesTheCatalogueExtensions)
{
    // "mov" is marked as a video extension; "gif" is an extension the catalogue lists.
    m.db().exec(
        QStringLiteral("INSERT INTO FileExtensions (FileExtensionDescription, IsVideoExtension) "
                       "VALUES ('jpg', 0), ('mov', 1), ('gif', 0)"));
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(previews.filePath(QStringLiteral("a.jpg"))));
    QFile movie(previews.filePath(QStringLiteral("b.mov")));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.close();
    for (const char* name : {"c.png", "d.gif", "e.txt"}) {
        QFile other(previews.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.close();
    }

    // Every picture and clip the catalogue takes, then the catalogue's own
    // extensions not among them.
    const auto form = NewSelectFileForm(m.dm);
    // The mask is the catalogue's usual mask followed by the catalogue's own "gif".
    EXPECT_EQ(form->extensionsMask(), kv::common::CatalogueFileMask() + QStringLiteral(";*.gif"));
    form->setDirectory(previews.path());
    // Of the five files written, four match the mask and are listed.
    ASSERT_EQ(form->FileListBox->count(), 4);
    form->show();
    form->setFileName(QStringLiteral("a.jpg"));
    EXPECT_FALSE(form->isPlayingVideo());
    const QSize shown = form->Image->pixmap().size();
    // The image keeps its 800x600 proportion, so exactly one side fills the label.
    EXPECT_TRUE(shown.width() == form->Image->width() || shown.height() == form->Image->height());
    form->setFileName(QStringLiteral("b.mov"));
    // A name with the video extension plays as a clip instead of showing a still image.
    EXPECT_TRUE(form->isPlayingVideo());
}

}  // namespace
