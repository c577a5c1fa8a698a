// Today's picture formats through the image toolkit: PNG, WebP, HEIF and
// camera RAW (a DNG written here) decode to the right pixels, the reduced
// decodes (WebP scaling, HEIF thumbnails, a RAW file's embedded preview)
// are taken only when large enough, bad files give the error image with
// the reason logged, originals of these kinds are never rewritten, and a
// file's Exif orientation gives the turn that shows it upright.
#include "FormatFixtures.h"
#include "PictureTestFiles.h"
#include "support/LogCapture.h"
#include "support/MemoryLimit.h"

#include "common/FileOperations.h"
#include "pictures/ImageFiles.h"
#include "pictures/Orientation.h"
#include "pictures/PictureDecoders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kv::pictures;
namespace formats = kv::test::formats;
using kv::test::LogCapture;
using kv::test::readBytes;
using kv::test::writeBytes;

namespace {

// Left half red, right half blue, a green square in the top-left corner:
// which way up a picture is shows in three pixels.
QImage markedPicture(int width, int height)
{
    // Each pixel starts red in columns left of width / 2 and blue from there on, so for 64 x 48
    // columns 0 to 31 are red and 32 to 63 blue.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? qRgb(220, 30, 30) : qRgb(30, 30, 220));
    // Drawn after the halves so the green quarter-sized square overwrites the red top-left corner;
    // for 64 x 48 it covers x below 16 and y below 12.
    for (int y = 0; y < height / 4; ++y)
        for (int x = 0; x < width / 4; ++x)
            image.setPixel(x, y, qRgb(30, 220, 30));
    return image;
}

// A picture of one colour, for tests that only need to tell which of several stored pictures a
// decode took.
QImage flat(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The colour at a point given as a fraction of the picture's size.
QColor colourAt(const QImage& image, double fx, double fy)
{
    // The fraction times the size is truncated and clamped to the last pixel, so fx = 1.0 on a
    // width of 32 gives 32 and reads column 31, while fx = 0.1 reads column 3.
    return image.pixelColor(std::min(image.width() - 1, static_cast<int>(fx * image.width())),
                            std::min(image.height() - 1, static_cast<int>(fy * image.height())));
}

// Compares red, green and blue separately and ignores alpha; the default tolerance of 40 absorbs
// the colour drift of lossy encodes and scaling.
bool near(const QColor& a, QRgb b, int tolerance = 40)
{
    return std::abs(a.red() - qRed(b)) <= tolerance && std::abs(a.green() - qGreen(b)) <= tolerance
           && std::abs(a.blue() - qBlue(b)) <= tolerance;
}

// Formats a colour for failure messages, so a failed check prints the pixel it saw.
std::string text(const QColor& c)
{
    return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

// The same colours markedPicture paints, so samples of a decoded picture can be matched against
// them with near.
constexpr QRgb kRed = qRgb(220, 30, 30);
constexpr QRgb kBlue = qRgb(30, 30, 220);
constexpr QRgb kGreen = qRgb(30, 220, 30);

// Every test gets its own QTemporaryDir, so files written by one test never meet another;
// SetUpTestSuite runs once before the suite's first test.
class ImageFormatsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kv::test::pictureApplication(); }

    QTemporaryDir dir;
    // Only the name and extension given here differ between cases; the content is whatever bytes
    // the case supplies, which lets a test give a file the wrong extension for its content.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString file = dir.filePath(name);
        writeBytes(file, bytes);
        return file;
    }
    static QByteArray heif(const formats::HeifParts& parts) { return formats::HeifBytes(parts); }
};

// The error image is recognised only by its size, not by its pixels.
void expectErrorImage(const QImage& image) { EXPECT_EQ(image.size(), ErrorImageSize()); }

// ---- Kinds by name and by content

TEST(ImageKindsTest, ContentKindFromMagicNumbers)
{
    // Each row gives the first bytes of a file and the kind ContentKindOf must find in them; the
    // rows marked Other are near misses that must not be taken for a picture kind.
    const struct {
        const char* name;
        QByteArray head;
        ImageKind kind;
    } cases[] = {
        {"jpeg", QByteArray("\xFF\xD8\xFF\xE0", 4), ImageKind::Jpeg},
        {"bmp", QByteArray("BM\x36\0\0\0", 6), ImageKind::Bmp},
        {"png", QByteArray("\x89PNG\r\n\x1A\n\0\0", 10), ImageKind::Png},
        {"webp", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), ImageKind::WebP},
        {"riff not webp", QByteArray("RIFF\x10\0\0\0AVI LIST", 16), ImageKind::Other},
        {"tiff little", QByteArray("II*\0\x08\0\0\0", 8), ImageKind::Raw},
        {"tiff big", QByteArray("MM\0*\0\0\0\x08", 8), ImageKind::Raw},
        {"orf", QByteArray("IIRO\x08\0\0\0", 8), ImageKind::Raw},
        {"rw2", QByteArray("IIU\0\x08\0\0\0", 8), ImageKind::Raw},
        {"raf", QByteArray("FUJIFILMCCD-RAW 0201", 20), ImageKind::Raw},
        {"cr3",
         QByteArray("\0\0\0\x18"
                    "ftypcrx \0\0\0\x01"
                    "crx isom",
                    24),
         ImageKind::Raw},
        {"heic",
         QByteArray("\0\0\0\x18"
                    "ftypheic\0\0\0\0"
                    "mif1heic",
                    24),
         ImageKind::Heif},
        {"heif compatible brand",
         QByteArray("\0\0\0\x18"
                    "ftypabcd\0\0\0\0"
                    "mif1abcd",
                    24),
         ImageKind::Heif},
        {"mp4",
         QByteArray("\0\0\0\x18"
                    "ftypisom\0\0\0\0"
                    "isomavc1",
                    24),
         ImageKind::Other},
        {"brand past the box",
         QByteArray("\0\0\0\x10"
                    "ftypisom\0\0\0\0"
                    "heic",
                    20),
         ImageKind::Other},
        {"empty", QByteArray(), ImageKind::Other},
        {"short", QByteArray("\xFF", 1), ImageKind::Other},
    };
    // Each case's name is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(ContentKindOf(c.head), c.kind) << c.name;
}

TEST(ImageKindsTest, EveryPictureMaskExtensionHasAKindAndOnlyJpegAndBmpAreRewritten)
{
    // The masks look like "*.ext"; mid(1) drops the asterisk and "a" is put before the rest to
    // give a file name; the upper-case copy checks that the lookup ignores case.
    for (const QString& mask : kv::common::MaskListItems(kv::common::PictureFileMask())) {
        const QString name = QStringLiteral("a") + mask.mid(1);
        EXPECT_NE(ImageKindOf(name), ImageKind::Other) << name.toStdString();
        EXPECT_NE(ImageKindOf(name.toUpper()), ImageKind::Other) << name.toStdString();
    }
    // Video clip extensions must not count as any picture kind.
    for (const QString& mask : kv::common::MaskListItems(kv::common::VideoClipMask()))
        EXPECT_EQ(ImageKindOf(QStringLiteral("a") + mask.mid(1)), ImageKind::Other) << mask.toStdString();
    EXPECT_TRUE(IsRewritableKind(ImageKind::Jpeg));
    EXPECT_TRUE(IsRewritableKind(ImageKind::Bmp));
    // The enum is cast to int so a failure can print which kind was wrongly reported as
    // rewritable.
    for (ImageKind kind : {ImageKind::Png, ImageKind::WebP, ImageKind::Heif, ImageKind::Raw, ImageKind::Other})
        EXPECT_FALSE(IsRewritableKind(kind)) << static_cast<int>(kind);
}

// ---- Each format decodes

TEST_F(ImageFormatsTest, EachFormatDecodesUprightWithItsSize)
{
    const QImage picture = markedPicture(64, 48);
    // The DNG row's camera preview is a JPEG of the same marked picture at quality 95, so it is
    // checked by the same samples.
    const QByteArray preview = formats::JpegBytes(markedPicture(64, 48), 95);
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size;
        bool needsHeif;
    };
    const Case cases[] = {
        {"a.png", formats::PngBytes(picture), {64, 48}, false},
        {"a.webp", formats::WebpBytes(picture), {64, 48}, false},
        {"lossless.webp", formats::WebpBytes(picture, true), {64, 48}, false},
        {"a.heic", heif({.primary = picture}), {64, 48}, true},
        {"a.HEIF", heif({.primary = picture}), {64, 48}, true},
        // The sensor stands in grey; the camera's preview holds the picture.
        {"a.dng",
         formats::DngBytes({.sensor = {64, 48}, .previewJpeg = preview, .previewSize = {64, 48}}),
         {64, 48},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // HEIF rows are skipped when no HEIF encoder is available to write the file.
        if (c.needsHeif && !formats::CanWriteHeif())
            continue;
        const QString file = write(QString::fromLatin1(c.name), c.bytes);
        bool ok = false;
        const QImage fitted = LoadAndFit(file, 32, 32, true, 1.0, &ok);
        ASSERT_TRUE(ok);
        // 64 x 48 fitted into a 32 x 32 box halves both sides to 32 x 24, keeping the 4:3 shape.
        EXPECT_EQ(fitted.size(), QSize(32, 24));
        EXPECT_EQ(fitted.format(), QImage::Format_BGR888);
        // On 32 x 24 the samples land at (3,2) inside the scaled green square, at (9,19) in the
        // red half below it, and at (25,12) in the blue half, so a turned or mirrored decode fails
        // at least one of them.
        EXPECT_TRUE(near(colourAt(fitted, 0.1, 0.1), kGreen)) << text(colourAt(fitted, 0.1, 0.1));
        EXPECT_TRUE(near(colourAt(fitted, 0.3, 0.8), kRed)) << text(colourAt(fitted, 0.3, 0.8));
        EXPECT_TRUE(near(colourAt(fitted, 0.8, 0.5), kBlue)) << text(colourAt(fitted, 0.8, 0.5));
        bool sized = false;
        // ImageFileSize reports the stored size, 64 x 48, not the fitted one, and sets the flag to
        // say the size was read.
        EXPECT_EQ(ImageFileSize(file, &sized), c.size);
        EXPECT_TRUE(sized);
    }
}

TEST_F(ImageFormatsTest, FullLoadsMatchTheirSizes)
{
    const QImage picture = markedPicture(40, 30);
    const QString png = write("p.png", formats::PngBytes(picture));
    const QString webp = write("w.webp", formats::WebpBytes(picture, true));
    // This DNG has no preview, so its full load comes from the sensor data.
    const QString dng = write("r.dng", formats::DngBytes({.sensor = {40, 30}}));
    for (const QString& file : {png, webp, dng}) {
        SCOPED_TRACE(file.toStdString());
        bool ok = false;
        const QImage loaded = LoadImageFile(file, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(loaded.size(), ImageFileSize(file));
        EXPECT_EQ(loaded.format(), QImage::Format_BGR888);
    }
    // Lossless formats keep every pixel.
    EXPECT_EQ(LoadImageFile(png).convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(LoadImageFile(webp).convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(ImageFormatsTest, TransparentPartsShowWhite)
{
    // The left half stays fully transparent and the right half is opaque blue.
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            picture.setPixel(x, y, qRgba(0, 0, 200, 255));
    const QString png = write("t.png", formats::PngBytes(picture));
    const QImage loaded = LoadImageFile(png);
    // A tolerance of 2 shows the transparent half is composed onto white rather than black or left
    // as stored.
    EXPECT_TRUE(near(colourAt(loaded, 0.2, 0.5), qRgb(255, 255, 255), 2)) << text(colourAt(loaded, 0.2, 0.5));
    EXPECT_TRUE(near(colourAt(loaded, 0.8, 0.5), qRgb(0, 0, 200), 2)) << text(colourAt(loaded, 0.8, 0.5));
}

// ---- Reduced decodes only when large enough

TEST_F(ImageFormatsTest, ScaledWebpDecodeGivesTheFittedSize)
{
    const QString file = write("big.webp", formats::WebpBytes(kv::test::gradientPicture(400, 300)));
    // The boxes cover a small square, a tall narrow box, one just under the picture's width, and
    // one larger than the picture.
    for (const QSize box : {QSize(100, 100), QSize(50, 200), QSize(390, 390), QSize(600, 600)}) {
        const QImage fitted = LoadAndFit(file, box.width(), box.height(), true, 1.5);
        // The reference is the full decode fitted with the same arguments; the scaled decode must
        // give the same size and a mean difference under 6.
        const QImage reference = FitBitmap(box.width(), box.height(), true, 1.5, LoadImageFile(file));
        EXPECT_EQ(fitted.size(), reference.size()) << box.width();
        EXPECT_LT(kv::test::meanDifference(fitted, reference), 6.0) << box.width();
    }
}

// The reduced picture a file carries is decoded only when it is at least
// the fitted size: each reduced picture here has a colour of its own.
TEST_F(ImageFormatsTest, CarriedReducedPicturesAreTakenOnlyWhenLargeEnough)
{
    constexpr QRgb kGrey = qRgb(128, 128, 128);  // a developed sensor: any grey
    const QString dng = write("p.dng", formats::DngBytes({.sensor = {128, 96},
                                                          .previewJpeg = formats::JpegBytes(flat(64, 48, kBlue)),
                                                          .previewSize = {64, 48}}));
    // Without a HEIF encoder the name stays empty and the HEIF rows below are skipped.
    const QString heic = formats::CanWriteHeif() ? write(
                             "t.heic", heif({.primary = flat(256, 192, kRed), .thumbnail = flat(64, 48, kGreen)}))
                                                 : QString();
    const struct {
        const QString& file;
        QSize box;
        QRgb colour;
        QSize size;
    } cases[] = {
        {heic, {40, 40}, kGreen, {40, 30}}, {heic, {64, 64}, kGreen, {64, 48}}, {heic, {100, 100}, kRed, {100, 75}},
        {dng, {40, 40}, kBlue, {40, 30}},   {dng, {64, 64}, kBlue, {64, 48}},   {dng, {100, 100}, kGrey, {100, 75}},
    };
    for (const auto& c : cases) {
        if (c.file.isEmpty())
            continue;  // no HEIF encoder here
        SCOPED_TRACE(c.file.toStdString() + " in " + std::to_string(c.box.width()));
        bool ok = false;
        const QImage fitted = LoadAndFit(c.file, c.box.width(), c.box.height(), true, 1.5, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(fitted.size(), c.size);
        const QColor centre = colourAt(fitted, 0.5, 0.5);
        // A developed sensor has no set colour, so only red and blue being within 40 of each other
        // is checked.
        if (c.colour == kGrey) {
            EXPECT_LT(std::abs(centre.red() - centre.blue()), 40) << text(centre);
        } else {
            EXPECT_TRUE(near(centre, c.colour)) << text(centre);
        }
    }
    if (!heic.isEmpty()) {
        // A full load never takes the thumbnail, and the reported size is the primary picture's.
        EXPECT_TRUE(near(colourAt(LoadImageFile(heic), 0.5, 0.5), kRed));
        EXPECT_EQ(ImageFileSize(heic), QSize(256, 192));
    }
}

// One decode for several boxes fits each as LoadAndFit does on its own.
TEST_F(ImageFormatsTest, FittingIntoSeveralBoxesMatchesFittingIntoEach)
{
    const QImage picture = kv::test::gradientPicture(900, 600);
    const QString jpeg = write("a.jpg", formats::JpegBytes(picture));
    const QString dng = write(
        "a.dng", formats::DngBytes(
                     {.sensor = {900, 600}, .previewJpeg = formats::JpegBytes(picture), .previewSize = {900, 600}}));
    const QString missing = dir.filePath("missing.png");
    const QSize boxes[] = {{261, 261}, {200, 120}, {40, 40}};
    for (const QString& file : {jpeg, dng, missing}) {
        SCOPED_TRACE(file.toStdString());
        bool ok = false;
        // One image comes back per box even for a missing file, with ok telling whether the file
        // was read.
        const std::vector<QImage> each = LoadAndFitEach(file, boxes, true, 1.5, &ok);
        ASSERT_EQ(each.size(), std::size(boxes));
        EXPECT_EQ(ok, file != missing);
        for (size_t i = 0; i < each.size(); ++i) {
            // Each box is also fitted on its own, and the two results must match in size and
            // differ by a mean under 3.
            const QImage alone = LoadAndFit(file, boxes[i].width(), boxes[i].height(), true, 1.5);
            EXPECT_EQ(each[i].size(), alone.size()) << i;
            EXPECT_LT(kv::test::meanDifference(each[i], alone), 3.0) << i;
        }
    }
    // A file whose extension names no picture kind gives null images instead of fitted ones.
    EXPECT_TRUE(LoadAndFitEach(dir.filePath("a.txt"), boxes, true, 1.5)[0].isNull());
}

// ---- Bad files

TEST_F(ImageFormatsTest, BadFilesGiveTheErrorImageOrWhatTheyStillHoldWithTheReasonLogged)
{
    const QByteArray dngWithPreview = formats::DngBytes(
        {.sensor = {64, 48}, .previewJpeg = formats::JpegBytes(flat(64, 48, kBlue)), .previewSize = {64, 48}});
    // The HEIF primary is damaged while its green thumbnail stays whole, so the thumbnail is what
    // can still be shown.
    const QByteArray heicWithThumbnail = heif(
        {.primary = flat(256, 192, kRed), .thumbnail = flat(64, 48, kGreen), .damagePrimary = true});
    const QByteArray red = formats::JpegBytes(flat(30, 20, kRed));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool error;  // the error image; else a picture of this colour
        QRgb colour;
        QString logged;  // part of the log line
        bool needsHeif = false;
    };
    const Case cases[] = {
        {"huge.png", formats::PngClaiming(10000, 10000), true, 0, "10000 x 10000"},
        {"cut.png", formats::PngBytes(kv::test::gradientPicture(64, 64)).left(200), true, 0, "cut.png"},
        {"cut.dng", dngWithPreview.left(dngWithPreview.size() - 1000), true, 0, "cut short"},
        {"cut.webp", formats::WebpBytes(kv::test::gradientPicture(64, 64)).left(100), true, 0, "cut.webp"},
        {"no-preview.dng", formats::DngBytes({.sensor = {64, 48}}), false, qRgb(128, 128, 128), ""},
        {"animated.webp", formats::AnimatedWebpBytes({flat(32, 24, kRed), flat(32, 24, kGreen)}), false, kRed, ""},
        {"png-named.jpg", formats::PngBytes(flat(30, 20, kRed)), true, 0, "holds a PNG picture, not the JPEG"},
        {"jpeg-named.heic", red, true, 0, "holds a JPEG picture, not the HEIF"},
        {"jpeg-named.dng", red, true, 0, "holds a JPEG picture, not the camera RAW"},
        {"text.webp", QByteArray("not a picture at all"), true, 0, "text.webp"},
        {"empty.png", QByteArray(), true, 0, "empty"},
        {"thumbnail-only.heic", heicWithThumbnail, false, kGreen, "thumbnail is shown instead", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsHeif && !formats::CanWriteHeif())
            continue;
        const QString file = write(QString::fromLatin1(c.name), c.bytes);
        // Created before either load, so the capture holds the log lines both loads write for this
        // case.
        LogCapture log;
        // ok starts true, so an error row passes only if the load sets it to false.
        bool ok = true;
        const QImage loaded = LoadImageFile(file, &ok);
        const QImage fitted = LoadAndFit(file, 100, 100, true, 1.5);
        EXPECT_EQ(ok, !c.error);
        if (c.error) {
            expectErrorImage(loaded);
            // A failed fit gives the error image fitted into the same box, and the file's reported
            // size is the error image's too.
            EXPECT_EQ(fitted.size(), FittedSize(ErrorImageSize(), 100, 100, true, 1.5));
            EXPECT_EQ(ImageFileSize(file), ErrorImageSize());
        } else if (c.colour == qRgb(128, 128, 128)) {
            const QColor centre = colourAt(loaded, 0.5, 0.5);
            EXPECT_LT(std::abs(centre.red() - centre.blue()), 40) << text(centre);
        } else {
            EXPECT_TRUE(near(colourAt(fitted, 0.5, 0.5), c.colour)) << text(colourAt(fitted, 0.5, 0.5));
        }
        // Rows with an empty text expect no particular log line and skip the check.
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.has({c.logged})) << log.joined().toStdString();
        }
    }
}

// A 32 x 24 HEIF picture made of tiles that claim 26725 x 26995 pixels (a
// file the fuzzer made; its seed begins with a byte of its own). libheif
// would take some 4 GB for it; its tiles are refused, and the file's small
// thumbnail is shown instead, within a few megabytes.
TEST(HeifTilesTest, TilesLargerThanTheirPictureAreNotDecoded)
{
    QFile seed(QStringLiteral(KV_FUZZ_SEEDS "/fuzz_picture_decoders/heif_tiles_claiming_huge.heic"));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    // The decoder is given the seed's bytes after its first.
    const QByteArray bytes = seed.readAll().mid(1);
    // The decode runs in a child process under a limit of 1 << 30 bytes, so an oversized
    // allocation cannot take the test runner down.
    const kv::test::ChildRun run = kv::test::runUnderMemoryLimit(qint64(1) << 30, [&bytes] {
        const DecodedPicture decoded = DecodePicture(ImageKind::Heif, bytes);
        // The child's answer packs the width, the height, 1 when there is no error, and 1 when the
        // note says the thumbnail is shown.
        return kv::test::Answer{decoded.image.width(), decoded.image.height(), int(decoded.error.isEmpty()),
                                int(decoded.note.contains(QStringLiteral("thumbnail is shown instead")))};
    });
    // A child that did not finish was stopped, for instance by the memory limit, and its wait
    // status is printed.
    ASSERT_TRUE(run.finished) << "child wait status " << run.status;
    // The expected 8 x 6 is the thumbnail, decoded without error and with the note set.
    EXPECT_EQ(run.answer, (kv::test::Answer{8, 6, 1, 1}));
    // Peak memory growth in the child must stay under 64 MB.
    EXPECT_LT(run.peakGrowthMb, 64);
}

TEST_F(ImageFormatsTest, OriginalsOfReadOnlyKindsAreNeverRewritten)
{
    const QImage picture = kv::test::gradientPicture(80, 60);
    std::vector<std::pair<QString, QByteArray>> files{
        {"a.png", formats::PngBytes(picture)},
        {"a.webp", formats::WebpBytes(picture)},
        {"a.dng", formats::DngBytes({.sensor = {80, 60}})},
    };
    // The HEIF file is added only where it can be written.
    if (formats::CanWriteHeif())
        files.emplace_back("a.heic", heif({.primary = picture}));
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString file = write(name, bytes);
        // Both rotating and shrinking must refuse these kinds, and the bytes on disk must come
        // back unchanged.
        EXPECT_FALSE(RotateImageFile(file, 90));
        EXPECT_FALSE(ShrinkImageFile(file, 20, 20, true, 100, 90));
        EXPECT_EQ(readBytes(file), bytes);
    }
}

// ---- Orientation

TEST_F(ImageFormatsTest, ExifOrientationGivesTheUprightTurn)
{
    const struct {
        int orientation;
        int angle;
        bool mirrored;
    } cases[] = {
        {1, 0, false},  {2, 0, true},   {3, 180, false}, {4, 180, true},
        {5, 270, true}, {6, 90, false}, {7, 90, true},   {8, 270, false},
    };
    const QByteArray jpeg = formats::JpegBytes(kv::test::gradientPicture(16, 8));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString file = write(QStringLiteral("o%1.jpg").arg(c.orientation),
                                   formats::WithExifOrientation(jpeg, c.orientation));
        // Only the mirrored orientations must log a line that holds both "mirrored" and the file's
        // name.
        LogCapture log;
        const UprightTurn turn = UprightTurnOfFile(file);
        EXPECT_EQ(turn.angle, c.angle);
        EXPECT_EQ(turn.mirrored, c.mirrored);
        EXPECT_EQ(turn.exifOrientation, c.orientation);
        EXPECT_EQ(log.has({QStringLiteral("mirrored"), QStringLiteral("o%1.jpg").arg(c.orientation)}), c.mirrored)
            << log.joined().toStdString();
    }
    // No tag, a tag out of range, a file of another kind.
    EXPECT_EQ(UprightTurnOfFile(write("plain.jpg", jpeg)).angle, 0);
    EXPECT_EQ(UprightTurnOfFile(write("odd.jpg", formats::WithExifOrientation(jpeg, 9))).angle, 0);
    EXPECT_EQ(UprightTurnOfFile(write("o6.txt", formats::WithExifOrientation(jpeg, 6))).angle, 0);
    // A camera file's orientation.
    EXPECT_EQ(UprightTurnOfFile(write("o6.dng", formats::DngBytes({.orientation = 6}))).angle, 90);
    EXPECT_EQ(UprightTurnOfFile(write("o8.dng", formats::DngBytes({.orientation = 8}))).angle, 270);
}

TEST_F(ImageFormatsTest, HeifIsDecodedUprightAndNeedsNoTurn)
{
    if (!formats::CanWriteHeif())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    // Stored sideways with the turn that shows it upright (orientation 6)
    // both in the container and in its Exif block.
    const QString file = write("side.heic",
                               heif({.primary = markedPicture(64, 32), .orientation = 6, .exifOrientation = 6}));
    const QImage loaded = LoadImageFile(file);
    // The decoder applies the turn itself, so the loaded picture is already 32 x 64.
    ASSERT_EQ(loaded.size(), QSize(32, 64));
    EXPECT_EQ(ImageFileSize(file), QSize(32, 64));
    // A quarter turn clockwise takes the top-left corner to the top right
    // and the left half to the top.
    EXPECT_TRUE(near(colourAt(loaded, 0.9, 0.05), kGreen)) << text(colourAt(loaded, 0.9, 0.05));
    EXPECT_TRUE(near(colourAt(loaded, 0.2, 0.3), kRed)) << text(colourAt(loaded, 0.2, 0.3));
    EXPECT_TRUE(near(colourAt(loaded, 0.5, 0.8), kBlue)) << text(colourAt(loaded, 0.5, 0.8));
    // The turn is already applied at decode, so applying the Exif orientation again would turn the
    // picture twice; the upright turn is therefore zero.
    EXPECT_EQ(UprightTurnOfFile(file).angle, 0);
}

}  // namespace
