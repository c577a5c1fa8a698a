// The picture window's preview steps: a chosen file's preview is written
// only for a posted row, the stored preview fields follow a written file,
// rotation leaves other pending edits alone, and the file date.
#include "FormatFixtures.h"
#include "PictureTestFiles.h"
#include "support/ClipWriter.h"
#include "support/TempCatalogue.h"

#include "common/MessageService.h"
#include "data/FieldValue.h"
#include "data/Query.h"
#include "data/SystemInfo.h"
#include "pictures/BmpCodec.h"
#include "pictures/ImageFiles.h"
#include "pictures/PictureDetail.h"
#include "pictures/Previews.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::data;
using namespace kv::pictures;
using kv::common::MessageAnswer;
using kv::common::MessageKind;

namespace {

// Each test gets a fresh fixture; members are built in declaration order, so the scripted
// responder exists before the scope that installs it, and every message the code under test raises
// is recorded in messages instead of shown.
class PictureDetailTest : public ::testing::Test {
protected:
    QGuiApplication& app = kv::test::pictureApplication();
    kv::test::OpenDataModule m;
    TProgramDataForm& dm = m.dm;
    kv::common::ScriptedResponder messages;
    kv::common::ResponderScope scope{messages};
    QTemporaryDir files;
    QString jpeg;

    void SetUp() override
    {
        // The preview box is 200 by 200, so the 640 by 480 JPEG made below fits to 200 by 150: the
        // width is the limiting side, and 480 scaled by 200/640 gives 150.
        SystemInfo().PreviewDir = files.filePath(QStringLiteral("previews"));  // made on the first write
        SystemInfo().PreviewSizeX = 200;
        SystemInfo().PreviewSizeY = 200;
        // With a key set, previews are written in the keyed form; the first test checks that
        // reading one without the key reports it as not plain.
        SystemInfo().EncryptionKey = QStringLiteral("Kestrel");
        // Posting runs the required-field checks, which is what lets a missing description refuse
        // the post in ARefusedPostStopsThePreview.
        dm.ValidateOnPost = true;
        // The name holds a non-ASCII letter, a semicolon, double quotes and a space before the
        // extension, so the preview steps run on a path that is awkward to quote or split.
        jpeg = files.filePath(QStringLiteral("Ørn; \"nest\" .jpg"));
        kv::test::writeQtJpeg(jpeg, kv::test::gradientPicture(640, 480));
    }
    // Resetting to a default TSystemInfo keeps the directory, sizes and key set here, and the key
    // cleared by the sideways test, from reaching the next test.
    void TearDown() override { SystemInfo() = TSystemInfo(); }

    // A new picture row, complete unless the description is left out.
    void insertPicture(const QString& description)
    {
        // An ASSERT failure here ends only this helper, not the calling test; a failed insert then
        // shows up in the caller's later checks.
        ASSERT_TRUE(dm.PictureInfoTable.insert());
        // An empty description is stored as a null value rather than an empty string, so the row
        // fails the post checks; every lookup ID is 1, and the file name follows the description,
        // e.g. "Nest" gives "Nest.jpg".
        const std::pair<const char*, QVariant> values[] = {
            {"PictureDescription", description.isEmpty() ? QVariant() : QVariant(description)},
            {"DateTaken", QDate(2003, 5, 17)},
            {"PlaceID", 1},
            {"CatagoryID", 1},
            {"PhotograherID", 1},
            {"RatingID", 1},
            {"MediaTypeID", 1},
            {"StorageLocationID", 1},
            {"FileName", description + ".jpg"}};
        for (const auto& [field, value] : values)
            dm.PictureInfoTable.setFieldValue(QString::fromLatin1(field), value);
    }
    // Reads the column through a fresh query rather than the table, so it shows only what was
    // posted to the database, never a pending edit; with no row for the ID it returns a null
    // value.
    QVariant stored(qint64 id, const char* field)
    {
        Query q(&m.db());
        q.addLine(QStringLiteral("Select %1 From \"PictureInfo.db\" Where PictureID = %2")
                      .arg(QString::fromLatin1(field))
                      .arg(id));
        q.open();
        return q.isEmpty() ? QVariant() : q.fieldValue(QString::fromLatin1(field));
    }
    qint64 current() { return readInteger(dm.PictureInfoTable, QStringLiteral("PictureID")); }
    // Reads only the stored size, using the current key; the sideways test clears the key first,
    // so there both this and LoadPreview use an empty key.
    QSize previewOnDisk(qint64 id) { return PreviewFileSize(PreviewPath(id), SystemInfo().EncryptionKey); }
};

TEST_F(PictureDetailTest, ANewPictureIsPostedBeforeItsPreviewIsWritten)
{
    insertPicture(QStringLiteral("Nest"));
    // The row is still in Insert state here; the checks below show that the call posts it, writes
    // the preview under the new PictureID and stores the fitted size on the row.
    const auto made = PreviewChosenFile(dm, jpeg);
    ASSERT_TRUE(made);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(dm.PictureInfoTable.state(), DataSet::State::Browse);
    const qint64 id = current();
    EXPECT_EQ(stored(id, "PictureDescription").toString(), QStringLiteral("Nest"));
    // Scrambled with the key: only the key opens it.
    EXPECT_EQ(previewOnDisk(id), QSize(200, 150));
    // LoadPreview with an empty key sets plain to false, so the file on disk is not in the plain
    // form.
    bool plain = true;
    LoadPreview(PreviewPath(id), QString(), false, &plain);
    EXPECT_FALSE(plain);
    EXPECT_EQ(made->view.size(), QSize(261, 196));
    EXPECT_EQ(stored(id, "ImageSizeX").toInt(), 200);
    EXPECT_EQ(stored(id, "ImageSizeY").toInt(), 150);
    EXPECT_TRUE(valueBool(stored(id, "PreviewAvailable"), false));
    // The size is also in the table's own buffer, not only in the database, so the open row
    // matches what was stored.
    EXPECT_EQ(readInteger(dm.PictureInfoTable, QStringLiteral("ImageSizeX")), 200);
}

TEST_F(PictureDetailTest, ARefusedPostStopsThePreview)
{
    insertPicture(QString());
    // The missing description makes the post fail: one message is raised, the row stays in Insert
    // and no preview file is made; entryList is empty also when the preview directory was never
    // created.
    EXPECT_FALSE(PreviewChosenFile(dm, jpeg));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(dm.PictureInfoTable.state(), DataSet::State::Insert);
    EXPECT_TRUE(QDir(SystemInfo().PreviewDir).entryList(QDir::Files).isEmpty());
}

TEST_F(PictureDetailTest, RotationWritesOnlyThePreviewFields)
{
    insertPicture(QStringLiteral("Nest"));
    ASSERT_TRUE(PreviewChosenFile(dm, jpeg));
    const qint64 id = current();
    // The pending edit is made after the preview was written, so only the rotation step below can
    // touch the stored row before the later post.
    ASSERT_TRUE(dm.PictureInfoTable.edit());
    dm.PictureInfoTable.setFieldValue(QStringLiteral("PictureDescription"), QStringLiteral("Pending"));
    // A quarter turn swaps the fitted sides, 200 by 150 becoming 150 by 200; RotateImage and
    // ImageSizeX change in the database, while the stored description stays "Nest" and the table
    // keeps its Edit state and pending text.
    const auto turned = RotateChosenFile(dm, jpeg, 90);
    ASSERT_TRUE(turned);
    EXPECT_EQ(previewOnDisk(id), QSize(150, 200));
    EXPECT_EQ(turned->view.size(), QSize(196, 261));
    EXPECT_EQ(stored(id, "RotateImage").toInt(), 90);
    EXPECT_EQ(stored(id, "ImageSizeX").toInt(), 150);
    EXPECT_EQ(stored(id, "PictureDescription").toString(), QStringLiteral("Nest"));
    EXPECT_EQ(dm.PictureInfoTable.state(), DataSet::State::Edit);
    EXPECT_EQ(readText(dm.PictureInfoTable, QStringLiteral("PictureDescription")), QStringLiteral("Pending"));
    EXPECT_EQ(readInteger(dm.PictureInfoTable, QStringLiteral("RotateImage")), 90);
    // Saving later writes the edit with the turn it already has.
    ASSERT_TRUE(dm.PictureInfoTable.post());
    EXPECT_EQ(stored(id, "PictureDescription").toString(), QStringLiteral("Pending"));
    EXPECT_EQ(stored(id, "RotateImage").toInt(), 90);
}

// A portrait phone photo is stored sideways: the camera's sensor row is
// the picture's left column, and the Exif orientation 6 says to turn it a
// quarter clockwise. Catalogued, its preview stands upright and the turn
// is its RotateImage (which "Rotate Image" then shows as chosen).
TEST_F(PictureDetailTest, ASidewaysPhotoGetsAnUprightPreview)
{
    // Upright: 240 wide, 320 high, red above blue. Stored: turned a quarter
    // anticlockwise, so red on the left.
    QImage sideways(320, 240, QImage::Format_RGB32);
    // Columns 0 to 159 are red and 160 to 319 blue, so only the horizontal position decides the
    // colour.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            sideways.setPixel(x, y, x < 160 ? qRgb(230, 20, 20) : qRgb(20, 20, 230));
    // Each case gives the Exif orientation written into the file (0 meaning no tag at all), the
    // turn expected from it and the fitted preview size: the upright 240 by 320 fits the 200 box
    // as 150 by 200, the stored 320 by 240 as 200 by 150.
    const struct {
        const char* name;
        int orientation;
        int angle;
        QSize preview;
    } cases[] = {
        {"portrait.jpg", 6, 90, {150, 200}},
        {"upright.jpg", 1, 0, {200, 150}},
        {"no-tag.jpg", 0, 0, {200, 150}},
    };
    // An empty key keeps the previews readable through the LoadPreview call with an empty key
    // below.
    SystemInfo().EncryptionKey.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpegBytes = kv::test::formats::JpegBytes(sideways);
        const QString file = files.filePath(QString::fromLatin1(c.name));
        kv::test::writeBytes(
            file, c.orientation ? kv::test::formats::WithExifOrientation(jpegBytes, c.orientation) : jpegBytes);
        insertPicture(QString::fromLatin1(c.name));
        const auto made = PreviewChosenFile(dm, file);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->angle, c.angle);
        const qint64 id = current();
        EXPECT_EQ(stored(id, "RotateImage").toInt(), c.angle);
        const QImage preview = LoadPreview(PreviewPath(id), QString(), false);
        ASSERT_EQ(preview.size(), c.preview);
        EXPECT_EQ(stored(id, "ImageSizeX").toInt(), c.preview.width());
        // A quarter clockwise turn moves the stored left column to the top, so with angle 90 the
        // sample at one eighth of the height must be red and the one at seven eighths blue.
        const QColor top = preview.pixelColor(preview.width() / 2, preview.height() / 8);
        const QColor bottom = preview.pixelColor(preview.width() / 2, preview.height() * 7 / 8);
        if (c.angle == 90) {
            EXPECT_GT(top.red(), 180);
            EXPECT_LT(top.blue(), 80);
            EXPECT_GT(bottom.blue(), 180);
            EXPECT_LT(bottom.red(), 80);
        }
        EXPECT_EQ(made->view.height() > made->view.width(), c.angle == 90);
        // The user's own choice still turns the fresh fit.
        const auto turned = RotateChosenFile(dm, file, 0);
        ASSERT_TRUE(turned);
        EXPECT_EQ(stored(id, "RotateImage").toInt(), 0);
        EXPECT_EQ(previewOnDisk(id), QSize(200, 150));
    }
    // RotateItemOf gives 1 for 90 and 3 for 270, and 0 for 45, which is not one of the quarter
    // turns.
    EXPECT_EQ(RotateItemOf(90), 1);
    EXPECT_EQ(RotateItemOf(270), 3);
    EXPECT_EQ(RotateItemOf(45), 0);
}

TEST_F(PictureDetailTest, UnreadableFilesGiveTheErrorImageAsPreview)
{
    // Each case is a file the picture reader cannot use; the call still succeeds and stores the
    // error image's fitted size with PreviewAvailable set.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.jpg", QByteArray()},
        {"truncated.jpg", kv::test::readBytes(jpeg).left(300)},
        {"huge.jpg", kv::test::flatJpeg(30000, 30000, 3, false)},
        {"odd-depth.bmp",
         [] {
             QByteArray bmp;
             bmp::Encode(kv::test::gradientPicture(8, 8).convertToFormat(QImage::Format_BGR888), bmp);
             // 7 is not a bit depth the BMP format defines, so the otherwise valid file cannot be
             // decoded.
             bmp[28] = 7;  // bits per pixel
             return bmp;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = files.filePath(QString::fromLatin1(c.name));
        kv::test::writeBytes(file, c.bytes);
        insertPicture(QString::fromLatin1(c.name));
        ASSERT_TRUE(PreviewChosenFile(dm, file));
        const qint64 id = current();
        // The expected size comes from the same FittedSize call and enlargement constant, so the
        // test follows the error image's size instead of fixing numbers.
        const QSize error = FittedSize(ErrorImageSize(), 200, 200, true, kPreviewEnlargement);
        EXPECT_EQ(previewOnDisk(id), error);
        EXPECT_TRUE(valueBool(stored(id, "PreviewAvailable"), false));
        EXPECT_EQ(stored(id, "ImageSizeY").toInt(), error.height());
    }
}

// A video clip (by the catalogue's video extensions) is previewed from its
// frame at the picture's time index, and turned like a picture; a clip
// without a frame gets its stand-in, the row still marked.
TEST_F(PictureDetailTest, VideoClipsArePreviewedFromTheirFrame)
{
    // Registering "mkv" as a video extension routes clip.mkv to frame extraction; notes.mkv has
    // the same extension but holds text, so it takes the error-image path.
    kv::test::addRow(dm.FileExtensionsTable, {{"FileExtensionDescription", "mkv"}, {"IsVideoExtension", true}});
    const QString clip = files.filePath(QStringLiteral("clip.mkv"));
    QString error;
    ASSERT_TRUE(kv::test::writeClip(clip, kv::test::ClipSpec{}, &error)) << error.toStdString();
    const QString notes = files.filePath(QStringLiteral("notes.mkv"));
    kv::test::writeBytes(notes, "not a clip");
    // Reads the pixel in the middle column at three quarters of the height and maps its colour
    // back to a frame number with clipFrameOf.
    auto frameShown = [](const QImage& image) {
        return kv::test::clipFrameOf(image.pixel(image.width() / 2, image.height() * 3 / 4));
    };

    insertPicture(QStringLiteral("Clip"));
    // The time index is set before the preview is made; 0:02 selects frame 20 of the default clip.
    dm.PictureInfoTable.setFieldValue(QStringLiteral("TimeIndex"), QStringLiteral("0:02"));
    const auto made = PreviewChosenFile(dm, clip);
    ASSERT_TRUE(made);
    const qint64 id = current();
    EXPECT_EQ(made->view.size(), QSize(96, 72));  // 64 x 48 enlarged 1.5 times
    EXPECT_EQ(frameShown(made->view), 20);
    const QImage preview = LoadPreview(PreviewPath(id), SystemInfo().EncryptionKey, false);
    EXPECT_EQ(preview.size(), QSize(96, 72));
    EXPECT_EQ(frameShown(preview), 20);
    EXPECT_EQ(stored(id, "ImageSizeX").toInt(), 96);

    const auto turned = RotateChosenFile(dm, clip, 90);
    ASSERT_TRUE(turned);
    // The quarter turn swaps the 96 by 72 preview to 72 by 96.
    EXPECT_EQ(previewOnDisk(id), QSize(72, 96));
    EXPECT_EQ(stored(id, "RotateImage").toInt(), 90);

    insertPicture(QStringLiteral("Notes"));
    ASSERT_TRUE(PreviewChosenFile(dm, notes));
    EXPECT_EQ(previewOnDisk(current()), FittedSize(ErrorImageSize(), 200, 200, true, kPreviewEnlargement));
    EXPECT_TRUE(valueBool(stored(current(), "PreviewAvailable"), false));
}

TEST_F(PictureDetailTest, AnUnwritablePreviewDirectoryLeavesTheRowAsItWas)
{
    // A directory that cannot be made or written, even by root: it would
    // lie under a plain file.
    kv::test::writeBytes(files.filePath(QStringLiteral("plain")), "x");
    SystemInfo().PreviewDir = files.filePath(QStringLiteral("plain/previews"));
    insertPicture(QStringLiteral("Nest"));
    EXPECT_FALSE(PreviewChosenFile(dm, jpeg));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("could not be written")));
    const qint64 id = current();
    // stored returns a null value also when no row has the ID, so these two checks hold whether or
    // not the row itself was posted.
    EXPECT_TRUE(stored(id, "PreviewAvailable").isNull());
    EXPECT_TRUE(stored(id, "ImageSizeX").isNull());
}

TEST_F(PictureDetailTest, TheFileDateBecomesTheDateTaken)
{
    // The cases cover an empty date, a date on the same day as the file, and a different day
    // answered Yes or No; only the last two raise a question.
    const QDate taken(2003, 5, 17);
    const struct {
        const char* name;
        QVariant before;
        QDateTime fileDate;
        std::optional<MessageAnswer> answer;  // asked when set
        QDate after;
    } cases[] = {
        {"empty takes the file date", QVariant(), QDateTime(QDate(1970, 1, 1), QTime(0, 0)), {}, QDate(1970, 1, 1)},
        {"same day asks nothing", taken, QDateTime(taken, QTime(23, 59)), {}, taken},
        {"another day, Yes", taken, QDateTime(QDate(2099, 1, 2), QTime(8, 0)), MessageAnswer::Yes, QDate(2099, 1, 2)},
        {"another day, No", taken, QDateTime(QDate(2099, 1, 2), QTime(8, 0)), MessageAnswer::No, taken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        insertPicture(QStringLiteral("Nest"));
        // Overwrites the 2003-05-17 date set by insertPicture, with a null value in the first
        // case.
        dm.PictureInfoTable.setFieldValue(QStringLiteral("DateTaken"), c.before);
        if (c.answer)
            messages.addAnswer(*c.answer);
        TakeFileDate(dm.PictureInfoTable, c.fileDate);
        EXPECT_EQ(messages.messages().size(), c.answer ? 1 : 0);
        if (c.answer) {
            EXPECT_EQ(messages.messages()[0].kind, MessageKind::DestructiveQuestion);
        }
        EXPECT_EQ(valueDate(dm.PictureInfoTable.fieldValue(QStringLiteral("DateTaken"))), c.after);
        // Cancelling drops the inserted row, so each case starts from a fresh insert.
        dm.PictureInfoTable.cancel();
    }
}

}  // namespace
