// The slide show without its window: the turn rule, the enlargement and
// interval settings, the cycle through the list, which image a slide shows
// for whom, the decode kept near screen size and the fit into the window.
#include "pictures/PictureTestFiles.h"
#include "FormatFixtures.h"
#include "support/EnforcedRatings.h"
#include "support/TempCatalogue.h"

#include "common/FileNames.h"
#include "data/SystemInfo.h"
#include "pictures/ImageFiles.h"
#include "pictures/Previews.h"
#include "show/ScreenSaverExport.h"
#include "show/SlideImage.h"
#include "show/SlideShow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace kv::show;
using kv::data::SystemInfo;

namespace {

TEST(SlideRules, OnlyQuarterTurnsTurnAPicture)
{
    const std::pair<qint64, int> cases[] = {{-1, 0},    {0, 0},   {45, 0},  {90, 90}, {180, 180},
                                            {270, 270}, {360, 0}, {-90, 0}, {450, 0}};
    for (const auto& [stored, turn] : cases)
        EXPECT_EQ(PictureTurn(stored), turn) << stored;
}

TEST(SlideRules, MaxSizeIsAPercentageAndIntervalsCountAtLeastOne)
{
    EXPECT_DOUBLE_EQ(SlideEnlargement(150), 1.5);
    EXPECT_DOUBLE_EQ(SlideEnlargement(500), 5.0);
    EXPECT_DOUBLE_EQ(SlideEnlargement(100), 1.0);
    EXPECT_DOUBLE_EQ(SlideEnlargement(0), 1.0);  // never shrinks below the picture's own size

    const struct {
        qint64 interval, minutes;
        int ms;
    } cases[] = {
        {2, 1, 120000},
        {2, 0, 2000},
        {5, 0, 5000},
        {0, 0, 1000},
        {-3, 1, 60000},
        {1, 7, 1000},                         // anything but 1 means seconds
        {100000000, 1, 24 * 60 * 60 * 1000},  // capped at a day, never an overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlideIntervalMs(c.interval, c.minutes), c.ms) << c.interval << " " << c.minutes;
}

TEST(SlideRules, PositionCyclesForwardAndBackModuloTheCount)
{
    SlidePosition three(3);
    QStringList numbers;
    QList<int> loaded;
    for (int i = 0; i < 4; ++i) {
        loaded << three.take();
        numbers << three.numberText();
    }
    EXPECT_EQ(loaded, (QList<int>{0, 1, 2, 0}));
    EXPECT_EQ(numbers, (QStringList{"1 of 3", "2 of 3", "3 of 3", "1 of 3"}));
    // Back from the first slide shows the last, then the one before it.
    three.stepBack();
    EXPECT_EQ(three.take(), 2);
    EXPECT_EQ(three.numberText(), "3 of 3");
    three.stepBack();
    EXPECT_EQ(three.take(), 1);

    SlidePosition one(1);
    EXPECT_EQ(one.take(), 0);
    for (int i = 0; i < 3; ++i) {
        one.stepBack();
        EXPECT_EQ(one.take(), 0);
        EXPECT_EQ(one.take(), 0);
        EXPECT_EQ(one.numberText(), "1 of 1");
    }

    SlidePosition none(0);
    EXPECT_EQ(none.take(), -1);
    none.stepBack();
    EXPECT_EQ(none.take(), -1);
}

TEST(SlideRules, PersonGroupListIsBuiltFromIds)
{
    EXPECT_EQ(PersonGroupList({}), "");
    EXPECT_EQ(PersonGroupList({2}), "(2)");
    EXPECT_EQ(PersonGroupList({2, 5}), "(2,5)");
}

// Pictures in location 1 (the folder "pictures" of the test), rating 1
// unless said:
//   1 "Wide"      wide.jpg (100 x 50), RotateImage Null
//   2 "Turned"    wide.jpg, RotateImage 90
//   3 "Gone"      gone.jpg (missing), RotateImage 90, a preview
//   4 "Private"   wide.jpg, rating 2 (not permitted), a preview
//   5 "Notes"     notes.txt (a file, but no picture file), a preview
//   6 "Nothing"   gone.jpg, no preview
//   7 "No name"   no file name, a preview
// Picture 99 does not exist but has a preview.
class SlideSourceTest : public ::testing::Test {
protected:
    kv::test::OpenDataModule m;
    kv::data::TProgramDataForm& dm = m.dm;
    QTemporaryDir files;

    void SetUp() override
    {
        kv::test::pictureApplication();
        QDir().mkpath(files.filePath("pictures"));
        QDir().mkpath(files.filePath("previews"));
        SystemInfo() = kv::data::TSystemInfo();
        SystemInfo().PreviewDir = files.filePath("previews") + "/";
        m.db().exec(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, StorageLocationDescriptio, "
                                   "Directory) VALUES (1, 'Disk', '%1')")
                        .arg(files.filePath("pictures")));
        m.db().exec(
            "INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID, StorageLocationID, "
            "FileName, RotateImage) VALUES (1, 'Wide', 1, 1, 'wide.jpg', NULL), "
            "(2, 'Turned', 1, 1, 'wide.jpg', 90), (3, 'Gone', 1, 1, 'gone.jpg', 90), "
            "(4, 'Private', 2, 1, 'wide.jpg', 0), (5, 'Notes', 1, 1, 'notes.txt', 0), "
            "(6, 'Nothing', 1, 1, 'gone.jpg', 0), (7, 'No name', 1, 1, NULL, 0)");
        dm.PermittedRatings.append(1);
        kv::test::writeQtJpeg(files.filePath("pictures/wide.jpg"), halves(100, 50));
        kv::test::writeBytes(files.filePath("pictures/notes.txt"), "not a picture");
        for (qint64 id : {3, 4, 5, 7, 99})
            kv::pictures::WritePreview(id, kv::test::gradientPicture(60, 40));
    }
    void TearDown() override { SystemInfo() = kv::data::TSystemInfo(); }

    // Red on the left, blue on the right: a quarter turn clockwise puts red on top.
    static QImage halves(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width / 2; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        return image;
    }
    QString file(const char* name) const { return files.filePath(QString::fromLatin1(name)); }
};

TEST_F(SlideSourceTest, OwnFileWhenFoundElseThePreviewElseNothing)
{
    const struct {
        const char* id;
        bool enforceRating;
        const char* description;
        const char* image;  // relative to the test folder; "" none
        bool isPreview;
        int turn;
    } cases[] = {
        {"1", true, "Wide", "pictures/wide.jpg", false, 0},
        {"2", true, "Turned", "pictures/wide.jpg", false, 90},
        {"3", true, "Gone", "previews/3.jpg", true, 0},  // the preview is never turned
        {"4", true, "", "", false, 0},                   // rating not permitted: nothing at all
        {"4", false, "Private", "pictures/wide.jpg", false, 0},
        {"5", true, "Notes", "previews/5.jpg", true, 0},
        {"6", true, "Nothing", "", false, 0},
        {"7", true, "No name", "previews/7.jpg", true, 0},
        // Deleted since the search: its preview, with an empty caption.
        {"99", true, "", "previews/99.jpg", true, 0},
        {"99", false, "", "previews/99.jpg", true, 0},
        {"98", true, "", "", false, 0},  // deleted, and without a preview
        {"x", false, "", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.enforceRating ? " enforced" : ""));
        const kv::test::EnforcedRatings rule(c.enforceRating);  // the user's own flag
        const SlideSource source = ReadSlideSource(dm, QString::fromLatin1(c.id));
        EXPECT_EQ(source.description, QString::fromUtf8(c.description));
        EXPECT_EQ(QDir::cleanPath(source.imagePath), *c.image ? QDir::cleanPath(file(c.image)) : QString());
        EXPECT_EQ(source.isPreview, c.isPreview);
        EXPECT_EQ(source.turn, c.turn);
        EXPECT_FALSE(dm.PictureInfoQuery.active());
    }
}

// A picture file whose name is not UTF-8 (Latin-1 bytes, catalogued as the
// text that gives them back) is shown from its own file and exported for the
// screen saver, turned or not.
TEST_F(SlideSourceTest, AFileNameThatIsNotUtf8IsShownAndExported)
{
    const QString name = kv::common::PathFromNative("caf\xE9.jpg");
    m.db().exec(QStringLiteral("INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID, StorageLocationID, "
                               "FileName, RotateImage) VALUES (8, 'Latin', 1, 1, '%1', 90)")
                    .arg(name));
    ASSERT_TRUE(QFile::copy(file("pictures/wide.jpg"), file("pictures/x")));
    ASSERT_EQ(::rename(QFile::encodeName(file("pictures/x")).constData(),
                       (QFile::encodeName(file("pictures")) + "/caf\xE9.jpg").constData()),
              0);
    const SlideSource source = ReadSlideSource(dm, "8");
    EXPECT_FALSE(source.isPreview);
    EXPECT_EQ(QDir::cleanPath(source.imagePath), QDir::cleanPath(file("pictures") + "/" + name));
    const SlideImage shown = DecodeSlide(source, "", QSize(1920, 1080), 1.5);
    EXPECT_EQ(shown.fullSize, QSize(50, 100));
    EXPECT_GT(QColor(shown.picture.pixel(25, 10)).red(), 200);

    for (const int turn : {0, 90}) {
        const QString copy = files.filePath(QStringLiteral("Orginal-8-%1.jpg").arg(turn));
        ASSERT_TRUE(kv::show::WriteJpegCopy(source.imagePath, copy, turn)) << turn;
        EXPECT_EQ(kv::pictures::ImageFileSize(copy), turn ? QSize(50, 100) : QSize(100, 50));
    }
}

TEST_F(SlideSourceTest, TurnedPictureIsDecodedUprightAndAScrambledPreviewThroughTheKey)
{
    const QSize screen(1920, 1080);
    const SlideImage upright = DecodeSlide(ReadSlideSource(dm, "1"), "", screen, 1.5);
    EXPECT_EQ(upright.fullSize, QSize(100, 50));
    EXPECT_EQ(QColor(upright.picture.pixel(10, 25)).red() > 200, true);

    const SlideImage turned = DecodeSlide(ReadSlideSource(dm, "2"), "", screen, 1.5);
    EXPECT_EQ(turned.fullSize, QSize(50, 100));
    EXPECT_EQ(turned.picture.size(), QSize(50, 100));
    EXPECT_GT(QColor(turned.picture.pixel(25, 10)).red(), 200);  // the left half is on top
    EXPECT_GT(QColor(turned.picture.pixel(25, 90)).blue(), 200);

    SystemInfo().EncryptionKey = "secret";
    kv::pictures::WritePreview(3, kv::test::gradientPicture(60, 40));
    const SlideSource missing = ReadSlideSource(dm, "3");
    ASSERT_TRUE(missing.isPreview);
    const SlideImage preview = DecodeSlide(missing, SystemInfo().EncryptionKey, screen, 1.5);
    EXPECT_EQ(preview.fullSize, QSize(60, 40));  // unturned, not the error image
    EXPECT_LT(kv::test::meanDifference(preview.picture.convertToFormat(QImage::Format_RGB32),
                                       kv::test::gradientPicture(60, 40)),
              8.0);
    // Read without the key it is the error image.
    EXPECT_EQ(DecodeSlide(missing, "", screen, 1.5).fullSize, kv::pictures::ErrorImageSize());
}

TEST_F(SlideSourceTest, LargePictureIsKeptNearScreenSizeAndBadFilesGiveTheErrorImage)
{
    kv::test::writeQtJpeg(file("pictures/big.jpg"), kv::test::gradientPicture(4000, 3000));
    const QSize screen(1280, 1024);
    for (int turn : {0, 90}) {
        SCOPED_TRACE(turn);
        const SlideImage big = DecodeSlide({.imagePath = file("pictures/big.jpg"), .turn = turn}, "", screen, 1.5);
        EXPECT_EQ(big.fullSize, turn ? QSize(3000, 4000) : QSize(4000, 3000));
        EXPECT_LE(big.picture.width(), screen.width());
        EXPECT_LE(big.picture.height(), screen.height());
        // As large as it is shown on that screen, not smaller.
        EXPECT_EQ(big.picture.size(), kv::pictures::FittedSize(big.fullSize, 1280, 1024, true, 1.5));
    }

    QImage bmp = halves(40, 20);
    ASSERT_TRUE(bmp.save(file("pictures/x.jpg"), "BMP"));
    QByteArray truncated = kv::test::readBytes(file("pictures/big.jpg"));
    truncated.truncate(truncated.size() / 2);
    kv::test::writeBytes(file("pictures/cut.jpg"), truncated);
    kv::test::writeBytes(file("pictures/huge.jpg"), kv::test::flatJpeg(30000, 30000, 3, false));
    QDir().mkpath(file("pictures/dir.jpg"));
    for (const char* name : {"pictures/x.jpg", "pictures/cut.jpg", "pictures/huge.jpg", "pictures/dir.jpg"}) {
        SCOPED_TRACE(name);
        const SlideImage error = DecodeSlide({.imagePath = file(name), .turn = 90}, "", screen, 1.5);
        EXPECT_EQ(error.fullSize, kv::pictures::ErrorImageSize());  // the error image, unturned
        EXPECT_EQ(error.picture.size(), kv::pictures::ErrorImageSize());
    }
    EXPECT_TRUE(DecodeSlide({}, "", screen, 1.5).isNull());
}

// Phones' and cameras' files show as JPEG files do: decoded near the
// screen's size (WebP scaled while decoding, the camera's embedded preview
// when it is large enough) and turned by their RotateImage.
TEST_F(SlideSourceTest, TodaysFormatsAreShownNearScreenSize)
{
    namespace formats = kv::test::formats;
    const QImage picture = kv::test::gradientPicture(1200, 900);
    kv::test::writeBytes(file("pictures/a.png"), formats::PngBytes(picture));
    kv::test::writeBytes(file("pictures/a.webp"), formats::WebpBytes(picture));
    kv::test::writeBytes(file("pictures/a.dng"), formats::DngBytes({.sensor = {1200, 900},
                                                                    .previewJpeg = formats::JpegBytes(picture),
                                                                    .previewSize = {1200, 900}}));
    const QSize screen(800, 600);
    for (const char* name : {"pictures/a.png", "pictures/a.webp", "pictures/a.dng"}) {
        for (int turn : {0, 90}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(turn));
            const SlideImage shown = DecodeSlide({.imagePath = file(name), .turn = turn}, "", screen, 1.5);
            EXPECT_EQ(shown.fullSize, turn ? QSize(900, 1200) : QSize(1200, 900));
            EXPECT_EQ(shown.picture.size(), kv::pictures::FittedSize(shown.fullSize, 800, 600, true, 1.5));
            const QImage upright = kv::pictures::RotateBitmap(shown.picture, turn ? 360 - turn : 0);
            EXPECT_LT(kv::test::meanDifference(
                          upright.convertToFormat(QImage::Format_RGB32),
                          picture.scaled(upright.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                      10.0);
        }
    }
}

TEST(SlideFit, FitsWithinTheClientEnlargingAtMostByTheSettingAndCentres)
{
    kv::test::pictureApplication();
    const struct {
        QSize full;
        QSize client;
        double enlargement;
        QSize fitted;
        QPoint origin;
    } cases[] = {
        {{100, 50}, {400, 400}, 1.5, {150, 75}, {125, 162}},  {{100, 50}, {400, 400}, 1.0, {100, 50}, {150, 175}},
        {{100, 50}, {120, 400}, 5.0, {120, 60}, {0, 170}},    {{4000, 3000}, {400, 400}, 1.5, {400, 300}, {0, 50}},
        {{3000, 4000}, {401, 400}, 1.5, {300, 400}, {50, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full.width());
        // The kept picture may be smaller than the picture's own size.
        const SlideImage slide{kv::test::gradientPicture(std::min(c.full.width(), 800), std::min(c.full.height(), 800)),
                               c.full};
        const QImage fitted = FitSlide(slide, c.client, c.enlargement);
        EXPECT_EQ(fitted.size(), c.fitted);
        EXPECT_EQ(SlideOrigin(c.client, fitted.size()), c.origin);
    }
    EXPECT_TRUE(FitSlide({}, {400, 400}, 1.5).isNull());
}

}  // namespace
