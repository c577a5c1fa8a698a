/*
 * Tests two things: parsing of time index text into a clip position, and frame previews taken from
 * clips generated on the fly. The VideoFrames fixture writes each clip into a temporary directory
 * with writeClip and hands back its path. Each test then calls VideoFrameAndFit and reads which
 * frame it got from a colour that clipFrameOf decodes in the preview's lower middle. The cases
 * cover containers and codecs, phone rotation, scaling to the fitted size, and files that give no
 * frame. They also cover a bound on packets read and clips cut short.
 */
#include "pictures/ImageFiles.h"
#include "pictures/Previews.h"
#include "pictures/VideoFrames.h"
#include "pictures/PictureTestFiles.h"
#include "support/ClipWriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace kv::pictures;
using kv::test::ClipSpec;

namespace {

// Square box that every preview is fitted into, unless a test gives its own.
constexpr int kBox = 200;

// ---- Time index texts

struct TimeCase {
    const char* text;
    std::optional<double> seconds;  // nothing: unreadable
    // Frames are counted apart from seconds: "00:01:15:12" gives 75 seconds and 12 frames, "5s
    // 10f" gives 5 and 10, and "F250" gives 0 and 250.
    qint64 frames = 0;
};

// Decimal commas are read like points, units may be spelled out or short and joined or spaced, and
// the colon forms run from "m:s" up to "h:m:s:frames". Negative, trailing-garbage and overlong
// forms must all be rejected.
const TimeCase kTimeCases[] = {
    {.text = "", .seconds = std::nullopt},
    {.text = "   ", .seconds = std::nullopt},
    {.text = "75", .seconds = 75},
    {.text = " 75.5 ", .seconds = 75.5},
    {.text = "75,5", .seconds = 75.5},
    {.text = "1:15", .seconds = 75},
    {.text = "0:01:15.5", .seconds = 75.5},
    {.text = "00:01:15:12", .seconds = 75, .frames = 12},
    {.text = "1h 2m 3.5s", .seconds = 3723.5},
    {.text = "1m30s", .seconds = 90},
    {.text = "2 Min", .seconds = 120},
    {.text = "90 sec", .seconds = 90},
    {.text = "1500ms", .seconds = 1.5},
    {.text = "250 frames", .seconds = 0, .frames = 250},
    {.text = "F250", .seconds = 0, .frames = 250},
    {.text = "5s 10f", .seconds = 5, .frames = 10},
    {.text = "1:75", .seconds = std::nullopt},     // seconds past 59
    {.text = "1:75:00", .seconds = std::nullopt},  // minutes past 59
    {.text = "1:2:3:4:5", .seconds = std::nullopt},
    {.text = "0:01:15:12.5", .seconds = std::nullopt},  // a part of a frame
    {.text = "1.5 frames", .seconds = std::nullopt},
    {.text = "-5", .seconds = std::nullopt},
    {.text = "abc", .seconds = std::nullopt},
    {.text = "12 apples", .seconds = std::nullopt},
    {.text = "5 s x", .seconds = std::nullopt},
    {.text = "99999999999", .seconds = std::nullopt},  // no clip is that long
    {.text = "1:", .seconds = std::nullopt},
};

TEST(TimeIndexText, ReadsTheFormsPeopleWrite)
{
    for (const TimeCase& c : kTimeCases) {
        SCOPED_TRACE(c.text);
        const std::optional<ClipPosition> p = ParseTimeIndex(QString::fromUtf8(c.text));
        // ASSERT rather than EXPECT, so the dereference of c.seconds below only runs when both
        // sides agree a value exists.
        ASSERT_EQ(p.has_value(), c.seconds.has_value());
        if (!p)
            continue;
        EXPECT_DOUBLE_EQ(p->seconds, *c.seconds);
        EXPECT_EQ(p->frames, c.frames);
    }
}

// ---- Frames of clips

class VideoFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::test::pictureApplication();
        // Clip paths below come from this directory, so the test stops here if it could not be
        // made.
        ASSERT_TRUE(m_dir.isValid());
    }

    QString clip(const QString& name, const ClipSpec& spec)
    {
        const QString path = m_dir.filePath(name);
        QString error;
        // EXPECT rather than ASSERT, so the path is still returned on a failed write; the writer's
        // error text is printed with the failure.
        EXPECT_TRUE(kv::test::writeClip(path, spec, &error)) << error.toStdString();
        return path;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

// The frame number shown low in the middle of a preview (below the white
// band at the top of every frame).
int frameShown(const QImage& preview)
{
    // Samples the pixel at half the width and three quarters of the height; for a 64x48 preview
    // that is (32, 36).
    return kv::test::clipFrameOf(preview.pixel(preview.width() / 2, preview.height() * 3 / 4));
}

struct ClipKind {
    const char* name;
    const char* container;
    const char* codec;
    // Nonzero bFrames makes decode order differ from display order, which the frame checks must
    // still get right.
    int bFrames = 0;
};

const ClipKind kClipKinds[] = {
    {.name = "clip.mkv", .container = "matroska", .codec = "mpeg4"},
    {.name = "clip.mp4", .container = "mp4", .codec = "mpeg4"},
    {.name = "clip.avi", .container = "avi", .codec = "mjpeg"},
    {.name = "clip.mov", .container = "mov", .codec = "ffv1"},
    // Decoded in another order than shown.
    {.name = "reordered.mkv", .container = "matroska", .codec = "mpeg4", .bFrames = 2},
    {.name = "reordered.mp4", .container = "mp4", .codec = "mpeg4", .bFrames = 2},
};

struct FrameCase {
    const char* timeIndex;
    int frame;  // of 30 at 10 a second, a key frame every 10
};

// The generated clip has 30 frames at 10 a second, so it lasts 3 seconds. Empty, unreadable and
// out-of-range texts ("99" and "3.01") all fall back to 10%, frame 3. "0:00:01:04" is 1 second
// plus 4 frames, so 10 + 4 = 14. "2.55" falls between frames 25 and 26 and gives 25.
const FrameCase kFrameCases[] = {
    {.timeIndex = "", .frame = 3},  // 10% into the clip
    {.timeIndex = "0", .frame = 0},
    {.timeIndex = "1.5", .frame = 15},   // decoded forward from the key frame 10
    {.timeIndex = "0:02", .frame = 20},  // a key frame itself
    {.timeIndex = "2.55", .frame = 25},  // between frames: the one shown then
    {.timeIndex = "2.99", .frame = 29},
    {.timeIndex = "f7", .frame = 7},
    {.timeIndex = "0:00:01:04", .frame = 14},
    {.timeIndex = "12 frames", .frame = 12},
    {.timeIndex = "noon", .frame = 3},  // unreadable: 10%
    {.timeIndex = "99", .frame = 3},    // past the end: 10%
    {.timeIndex = "3.01", .frame = 3},
};

TEST_F(VideoFrames, TakeTheFrameAtTheTimeIndexFromEveryKindOfClip)
{
    for (const ClipKind& kind : kClipKinds) {
        SCOPED_TRACE(kind.name);
        ClipSpec spec;
        spec.container = QString::fromLatin1(kind.container);
        spec.codec = QString::fromLatin1(kind.codec);
        spec.bFrames = kind.bFrames;
        const QString file = clip(QString::fromLatin1(kind.name), spec);
        for (const FrameCase& c : kFrameCases) {
            SCOPED_TRACE(c.timeIndex);
            bool ok = false;
            QString reason;
            // The true argument keeps the aspect ratio; the reason text is printed if no frame
            // comes back.
            const QImage preview = VideoFrameAndFit(file, QString::fromUtf8(c.timeIndex), kBox, kBox, true,
                                                    kPreviewEnlargement, &ok, &reason);
            ASSERT_TRUE(ok) << reason.toStdString();
            EXPECT_EQ(preview.format(), QImage::Format_BGR888);
            // The generated clip is 64x48 by default, so the expected size is that fitted into the
            // 200 box.
            EXPECT_EQ(preview.size(), FittedSize(QSize(64, 48), kBox, kBox, true, kPreviewEnlargement));
            EXPECT_EQ(frameShown(preview), c.frame);
        }
    }
}

// Frame 0's picture: white at the top. Upright it is white on the side
// the rotation takes the top to.
struct RotationCase {
    int rotate;
    // Both points are given in eighths: (4, 0) is the middle of the top edge, and (7, 4) the
    // middle of the right edge.
    QPoint white;  // in eighths of the preview
    QPoint colour;
};

// Each turn moves the white top band: 90 takes it to the right side, 180 to the bottom and 270 to
// the left. The colour point sits opposite the band.
const RotationCase kRotationCases[] = {
    {.rotate = 0, .white = {4, 0}, .colour = {4, 7}},
    {.rotate = 90, .white = {7, 4}, .colour = {0, 4}},
    {.rotate = 180, .white = {4, 7}, .colour = {4, 0}},
    {.rotate = 270, .white = {0, 4}, .colour = {7, 4}},
};

TEST_F(VideoFrames, ShowAPhonesTurnedClipUpright)
{
    for (const RotationCase& c : kRotationCases) {
        SCOPED_TRACE(c.rotate);
        ClipSpec spec;
        spec.container = QStringLiteral("mp4");
        spec.rotate = c.rotate;
        const QString file = clip(QStringLiteral("turned%1.mp4").arg(c.rotate), spec);
        bool ok = false;
        const QImage preview = VideoFrameAndFit(file, QStringLiteral("0"), kBox, kBox, true, 1.0, &ok, nullptr);
        ASSERT_TRUE(ok);
        // With enlargement 1.0 the preview keeps the clip's own 64x48; a quarter turn swaps it to
        // 48x64.
        EXPECT_EQ(preview.size(), c.rotate % 180 ? QSize(48, 64) : QSize(64, 48));
        auto at = [&](QPoint eighths) {
            // An eighth is turned into pixels and clamped to the last row or column; for 7 eighths
            // of a width of 48 that is 42.
            return preview.pixel(std::min(preview.width() - 1, eighths.x() * preview.width() / 8),
                                 std::min(preview.height() - 1, eighths.y() * preview.height() / 8));
        };
        // A grey level above 235 counts as white.
        EXPECT_GT(qGray(at(c.white)), 235);
        EXPECT_EQ(kv::test::clipFrameOf(at(c.colour)), 0);
    }
}

TEST_F(VideoFrames, ScaleStraightToTheFittedSize)
{
    ClipSpec spec;
    // A 16:9 clip, so fitting into the boxes below shrinks, grows or stretches it.
    spec.width = 320;
    spec.height = 180;
    const QString file = clip(QStringLiteral("wide.mkv"), spec);
    // The boxes cover a small box, a large one with 1.5 and with 1.0 enlargement, a stretched fit
    // with the aspect not kept, and a wide flat box where the height decides the size.
    const struct {
        int width, height;
        bool keepAspect;
        double enlargement;
    } boxes[] = {
        {.width = 100, .height = 100, .keepAspect = true, .enlargement = 1.5},
        {.width = 1000, .height = 1000, .keepAspect = true, .enlargement = 1.5},
        {.width = 1000, .height = 1000, .keepAspect = true, .enlargement = 1.0},
        {.width = 90, .height = 120, .keepAspect = false, .enlargement = 1.5},
        {.width = 1000, .height = 50, .keepAspect = true, .enlargement = 1.5},
    };
    for (const auto& box : boxes) {
        // Width and height are folded into one traced number: a 90x120 box shows as 900120.
        SCOPED_TRACE(box.width * 10000 + box.height);
        bool ok = false;
        const QImage preview = VideoFrameAndFit(file, QStringLiteral("1"), box.width, box.height, box.keepAspect,
                                                box.enlargement, &ok, nullptr);
        ASSERT_TRUE(ok);
        EXPECT_EQ(preview.size(), FittedSize(QSize(320, 180), box.width, box.height, box.keepAspect, box.enlargement));
        // Time "1" at 10 frames a second is frame 10.
        EXPECT_EQ(frameShown(preview), 10);
    }
}

// What a file that gives no frame shows.
enum class StandIn { Placeholder, ErrorImage };

QImage standIn(StandIn kind)
{
    // The placeholder is fitted with enlargement 100 and the error image with kPreviewEnlargement.
    // Tests compare whole previews against these two.
    return kind == StandIn::Placeholder ? FitBitmap(kBox, kBox, true, 100, NoPhotoImage())
                                        : FitBitmap(kBox, kBox, true, kPreviewEnlargement, ErrorImage());
}

QByteArray firstBytes(const QString& file, double share)
{
    const QByteArray bytes = kv::test::readBytes(file);
    // Keeps the leading share of the file's bytes: 0.5 of a 1000-byte file keeps 500.
    return bytes.left(static_cast<qsizetype>(bytes.size() * share));
}

// Motion JPEG frames of side x side pixels, a small file each (within
// FFmpeg's own limits, beyond ours); the container claims width x height.
ClipSpec hugeFrames(int side, int width, int height)
{
    ClipSpec spec;
    spec.codec = QStringLiteral("mjpeg");
    spec.width = width;
    spec.height = height;
    spec.frames = 3;
    // Every one of the 3 packets is the same flat side x side JPEG, whatever size the container
    // states.
    spec.packets = [side](int) { return kv::test::flatJpeg(side, side, 3, false); };
    return spec;
}

TEST_F(VideoFrames, FilesWithoutAFrameGetAStandInAndAReason)
{
    ClipSpec audioOnly;
    // Clearing the codec leaves a file with an audio stream and no video stream. Such files get
    // the placeholder, and every other case here gets the error image.
    audioOnly.codec.clear();
    audioOnly.audio = true;
    ClipSpec mp4;
    mp4.container = QStringLiteral("mp4");
    const QString good = clip(QStringLiteral("good.mp4"), mp4);
    ClipSpec withAudio;
    withAudio.audio = true;

    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        StandIn shows;
    } cases[] = {
        {.name = "silence.mkv",
         .make = [&](const QString& p) { clip(QFileInfo(p).fileName(), audioOnly); },
         .shows = StandIn::Placeholder},
        {.name = "silence.mov",
         .make =
             [&](const QString& p) {
                 ClipSpec mov = audioOnly;
                 mov.container = QStringLiteral("mov");
                 clip(QFileInfo(p).fileName(), mov);
             },
         .shows = StandIn::Placeholder},
        {.name = "notes.mp4",
         .make = [](const QString& p) { kv::test::writeBytes(p, "Shopping list:\nmilk\neggs\n"); },
         .shows = StandIn::ErrorImage},
        {.name = "empty.mp4",
         .make = [](const QString& p) { kv::test::writeBytes(p, QByteArray()); },
         .shows = StandIn::ErrorImage},
        {.name = "missing.mp4", .make = [](const QString&) {}, .shows = StandIn::ErrorImage},
        {.name = "folder.mp4", .make = [](const QString& p) { QDir().mkpath(p); }, .shows = StandIn::ErrorImage},
        {.name = "photo.mp4",
         .make = [](const QString& p) { kv::test::writeQtJpeg(p, kv::test::gradientPicture(64, 48)); },
         .shows = StandIn::ErrorImage},
        // The file's index is at its end: cut in half it cannot be read.
        {.name = "cut.mp4",
         .make = [&](const QString& p) { kv::test::writeBytes(p, firstBytes(good, 0.5)); },
         .shows = StandIn::ErrorImage},
        {.name = "head.mkv",
         .make =
             [&](const QString& p) {
                 const QString whole = clip(QStringLiteral("whole.mkv"), withAudio);
                 kv::test::writeBytes(p, kv::test::readBytes(whole).left(400));
             },
         .shows = StandIn::ErrorImage},
        // Frames too large to decode, as the container says and as only
        // the frame itself says.
        {.name = "huge.mkv",
         .make = [&](const QString& p) { clip(QFileInfo(p).fileName(), hugeFrames(12000, 12000, 12000)); },
         .shows = StandIn::ErrorImage},
        {.name = "hidden-huge.mkv",
         .make = [&](const QString& p) { clip(QFileInfo(p).fileName(), hugeFrames(12000, 64, 48)); },
         .shows = StandIn::ErrorImage},
        // A playlist may name any file or address: never followed.
        {.name = "playlist.mp4",
         .make =
             [&](const QString& p) {
                 // The playlist names the good clip's path; it must not be followed, so the result
                 // is still an error.
                 kv::test::writeBytes(p, "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3.0,\n" + QFile::encodeName(good)
                                             + "\n#EXT-X-ENDLIST\n");
             },
         .shows = StandIn::ErrorImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name));
        c.make(file);
        // ok starts true so the check below shows VideoFrameAndFit itself set it false.
        bool ok = true;
        QString reason;
        const QImage preview = VideoFrameAndFit(file, QString(), kBox, kBox, true, kPreviewEnlargement, &ok, &reason);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(preview, standIn(c.shows));
    }
}

// A stream of packets that never make a frame is given up after a bounded
// number of them, not read to its end.
TEST_F(VideoFrames, AStreamWithoutFramesIsGivenUpInBoundedTime)
{
    ClipSpec spec;
    spec.codec = QStringLiteral("mjpeg");
    // 500 packets more than kMaxVideoPackets, so passing requires stopping at the bound before the
    // end of the stream. A rate of 100 keeps the stream's run time short.
    spec.frames = kMaxVideoPackets + 500;
    spec.rate = 100;
    // Every packet is the same short bytes, which never decode to a picture.
    spec.packets = [](int) { return QByteArray("\xFF\xD8 not a picture"); };
    const QString file = clip(QStringLiteral("noise.mkv"), spec);
    bool ok = true;
    QString reason;
    const QImage preview = VideoFrameAndFit(file, QStringLiteral("0"), kBox, kBox, true, kPreviewEnlargement, &ok,
                                            &reason);
    EXPECT_FALSE(ok);
    // The reason must name the bound it hit.
    EXPECT_TRUE(reason.contains(QString::number(kMaxVideoPackets))) << reason.toStdString();
    EXPECT_EQ(preview, standIn(StandIn::ErrorImage));
}

TEST_F(VideoFrames, TruncatedClipGivesTheFramesItStillHolds)
{
    ClipSpec spec;
    spec.audio = true;
    const QString whole = clip(QStringLiteral("whole.mkv"), spec);
    const QString cut = path(QStringLiteral("cut.mkv"));
    // Keeps the first 60% of the bytes of a clip that also carries audio.
    kv::test::writeBytes(cut, firstBytes(whole, 0.6));

    bool ok = false;
    // An empty time index means 10%, frame 3, which lies well before the cut.
    const QImage early = VideoFrameAndFit(cut, QString(), kBox, kBox, true, kPreviewEnlargement, &ok, nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(frameShown(early), 3);

    // Past the cut: the last frame the file still holds.
    const QImage late = VideoFrameAndFit(cut, QStringLiteral("2.9"), kBox, kBox, true, kPreviewEnlargement, &ok,
                                         nullptr);
    ASSERT_TRUE(ok);
    // Which frame survives depends on where the cut falls, so only a range is checked: at least
    // frame 10 and short of the clip's last frame.
    EXPECT_GE(frameShown(late), 10);
    EXPECT_LT(frameShown(late), 29);
}

}  // namespace
