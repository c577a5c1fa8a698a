// The title and comment read from picture files, on JPEG files whose Exif
// and IPTC segments are written byte by byte here, and the program's own
// reader of those segments.

#include "common/FileNames.h"
#include "common/MessageService.h"
#include "pictures/JpegMetadata.h"
#include "pictures/Metadata.h"
#include "pictures/JpegSegments.h"
#include "pictures/PictureTestFiles.h"
#include "support/LogCapture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace kv::pictures {
namespace {

using test::appendBigEndian16;
using test::appendLittleEndian16;
using test::appendLittleEndian32;
using test::iptcSegment;
using test::segment;

QByteArray utf16Bytes(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text)
        appendLittleEndian16(bytes, c.unicode());
    appendLittleEndian16(bytes, 0);
    return bytes;
}

// An Exif APP1 segment, little-endian, whose first directory holds the
// given BYTE tags.
QByteArray exifSegment(const std::vector<std::pair<int, QByteArray>>& tags)
{
    QByteArray tiff("II*\0", 4);
    appendLittleEndian32(tiff, 8);
    const auto count = static_cast<quint32>(tags.size());
    quint32 dataOffset = 8 + 2 + 12 * count + 4;
    QByteArray data;
    appendLittleEndian16(tiff, static_cast<int>(count));
    for (const auto& [tag, value] : tags) {
        appendLittleEndian16(tiff, tag);
        appendLittleEndian16(tiff, 1);
        appendLittleEndian32(tiff, static_cast<quint32>(value.size()));
        QByteArray padded = value;
        if (padded.size() <= 4) {
            padded.append(QByteArray(4 - padded.size(), '\0'));
            tiff.append(padded);
        } else {
            appendLittleEndian32(tiff, dataOffset + static_cast<quint32>(data.size()));
            data.append(padded);
            if (data.size() % 2)
                data.append('\0');
        }
    }
    appendLittleEndian32(tiff, 0);
    return segment(0xE1, QByteArray("Exif\0\0", 6) + tiff + data);
}

QByteArray plainJpeg()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    test::gradientPicture(16, 12).save(&buffer, "JPEG");
    return bytes;
}

// The plain JPEG with the segments placed straight after its start marker.
QByteArray jpegWith(const QByteArray& segments) { return test::withSegments(plainJpeg(), segments); }

class MetadataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::pictureApplication();
        ASSERT_TRUE(dir.isValid());
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        test::writeBytes(path, bytes);
        return path;
    }
    QTemporaryDir dir;
};

struct MetadataCase {
    const char* name;
    QByteArray segments;
    QString title;
    QString comment;
};

TEST_F(MetadataTest, TitleAndCommentFromExifAndIptc)
{
    const QByteArray beach = exifSegment({{0x9C9B, utf16Bytes("Beach")}});
    const std::vector<MetadataCase> cases{
        {.name = "none", .segments = {}, .title = "", .comment = ""},
        {.name = "exif title", .segments = beach, .title = "Beach", .comment = ""},
        {.name = "exif outside latin-1",
         .segments = exifSegment({{0x9C9B, utf16Bytes(QString::fromUtf8("Łódź 東京"))}, {0x9C9C, utf16Bytes("Sunny")}}),
         .title = QString::fromUtf8("Łódź 東京"),
         .comment = "Sunny"},
        {.name = "iptc over exif",
         .segments = beach + iptcSegment({{2, 120, "Sunset"}}),
         .title = "Sunset",
         .comment = ""},
        {.name = "empty iptc keeps exif",
         .segments = beach + iptcSegment({{2, 120, ""}}),
         .title = "Beach",
         .comment = ""},
        {.name = "special instructions keep their blank",
         .segments = iptcSegment({{2, 40, "Handle with care"}}),
         .title = "",
         .comment = " Handle with care"},
        {.name = "caption writer is no caption",
         .segments = iptcSegment({{2, 122, "Image caption writer"}}),
         .title = "",
         .comment = ""},
        {.name = "utf-8 when the character set says so",
         .segments = iptcSegment({{1, 90, "\x1B%G"}, {2, 120, "Caf\xC3\xA9"}}),
         .title = QString::fromUtf8("Café"),
         .comment = ""},
        {.name = "latin-1 otherwise",
         .segments = iptcSegment({{2, 120, "Caf\xE9"}}),
         .title = QString::fromUtf8("Café"),
         .comment = ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write("picture.jpg", jpegWith(c.segments));
        EXPECT_EQ(MetadataTitle(path), c.title);
        EXPECT_EQ(MetadataComment(path), c.comment);
    }
}

TEST_F(MetadataTest, OnlyPictureExtensionsAreExamined)
{
    const QByteArray bytes = jpegWith(exifSegment({{0x9C9B, utf16Bytes("Beach")}}));
    const std::vector<std::pair<const char*, const char*>> names{
        {"a.JPG", "Beach"}, {"b.Jpeg", "Beach"}, {"c.jpe", "Beach"}, {"d.bmp", ""}, {"e.png", ""}, {"f", ""}};
    for (const auto& [name, title] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MetadataTitle(write(QString::fromLatin1(name), bytes)), QString::fromLatin1(title));
    }
    EXPECT_EQ(MetadataTitle(dir.filePath("missing.jpg")), QString());
    EXPECT_EQ(MetadataTitle(write("empty.jpg", QByteArray())), QString());
}

// The IPTC data as files hold it: the last of repeated captions and
// instructions counts, whatever surrounds the IPTC resource.
TEST_F(MetadataTest, TheLastOfRepeatedIptcDatasetsCounts)
{
    const QByteArray repeated = iptcSegment(
        {{2, 120, "First caption"}, {2, 40, "First care"}, {2, 120, "Last caption"}, {2, 40, "Last care"}});
    // The same IPTC data after another resource with a name, split over two
    // APP13 segments as long resources are.
    const QByteArray payload = repeated.mid(4 + 14);  // the resources after "Photoshop 3.0"
    QByteArray other("8BIM", 4);
    appendBigEndian16(other, 0x03ED);
    other.append(char(3));
    other.append("Res", 3);  // a name of 3, padded to 4 with its length byte
    other.append(QByteArray("\0\0\0\4\1\2\3\4", 8));
    const QByteArray resources = other + payload;
    const QByteArray split = segment(0xED, QByteArray("Photoshop 3.0\0", 14) + resources.left(25))
                             + segment(0xED, QByteArray("Photoshop 3.0\0", 14) + resources.mid(25));
    // A dataset given with an extended length, and IPTC data without
    // image resources around it.
    QByteArray extended;
    extended.append(char(0x1C)).append(char(2)).append(char(120));
    appendBigEndian16(extended, 0x8004);
    extended.append(QByteArray("\0\0\0\x05", 4)).append("Later", 5);
    QByteArray extendedResource("8BIM\x04\x04\0\0", 8);
    extendedResource.append(QByteArray("\0\0\0", 3)).append(static_cast<char>(extended.size()));
    extendedResource.append(extended);
    if (extendedResource.size() % 2)
        extendedResource.append('\0');
    const QByteArray extendedSegment = segment(0xED, QByteArray("Photoshop 3.0\0", 14) + extendedResource);
    QByteArray bare = QByteArray("\0\0", 2);
    bare.append(char(0x1C)).append(char(2)).append(char(120));
    appendBigEndian16(bare, 4);
    bare.append("Bare");
    const struct {
        const char* name;
        QByteArray segments;
        const char* title;
        const char* comment;
    } cases[] = {
        {"repeated", repeated, "Last caption", " Last care"},
        {"after a named resource, split", split, "Last caption", " Last care"},
        {"two APP13 segments", iptcSegment({{2, 120, "One"}}) + iptcSegment({{2, 120, "Two"}}), "Two", ""},
        {"extended length", iptcSegment({{2, 120, "Early"}}) + extendedSegment, "Later", ""},
        {"without image resources", segment(0xED, QByteArray("Photoshop 3.0\0", 14) + bare), "Bare", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write("picture.jpg", jpegWith(c.segments));
        EXPECT_EQ(MetadataTitle(path), QString::fromLatin1(c.title));
        EXPECT_EQ(MetadataComment(path), QString::fromLatin1(c.comment));
    }

    const std::vector<IptcDataset> datasets = IptcDatasets(extended + QByteArray("\x1C\x02\x28\x00\x01x", 6));
    ASSERT_EQ(datasets.size(), 2U);
    EXPECT_EQ(datasets[0].value, "Later");
    EXPECT_EQ(datasets[1].number, 40);
    EXPECT_EQ(LastIptcText(datasets, 120), QStringLiteral("Later"));
    EXPECT_FALSE(LastIptcText(datasets, 5).has_value());
    // A dataset longer than what is left ends the data; the ones before stay.
    EXPECT_EQ(IptcDatasets(extended + QByteArray("\x1C\x02\x28\x00\x09x", 6)).size(), 1U);
}

// A file whose name is not UTF-8 is read by its name's own bytes.
TEST_F(MetadataTest, ANameThatIsNotUtf8IsRead)
{
    const QString written = write("plain.jpg", jpegWith(iptcSegment({{2, 120, "Sunset"}})));
    const QByteArray native = QFile::encodeName(dir.path()) + "/caf\xE9.jpg";
    ASSERT_EQ(std::rename(QFile::encodeName(written).constData(), native.constData()), 0);
    EXPECT_EQ(MetadataTitle(common::PathFromNative(native)), "Sunset");
}

// The orientation of a JPEG file is read from its Exif segment by the
// program's own reader, in either byte order.
TEST_F(MetadataTest, OrientationOfAJpegFile)
{
    QByteArray little("II*\0", 4);
    appendLittleEndian32(little, 8);
    appendLittleEndian16(little, 1);
    appendLittleEndian16(little, 0x0112);
    appendLittleEndian16(little, 3);
    appendLittleEndian32(little, 1);
    appendLittleEndian16(little, 6);
    appendLittleEndian16(little, 0);
    appendLittleEndian32(little, 0);
    QByteArray big("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0\0\0\0\0", 26);
    QByteArray nine = big;
    nine[19] = 9;
    const struct {
        const char* name;
        QByteArray tiff;
        int orientation;
    } cases[] = {{"little-endian", little, 6},
                 {"big-endian", big, 8},
                 {"out of range", nine, 0},
                 {"cut", big.left(20), 0},
                 {"none", QByteArray(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TiffOrientation(c.tiff), c.orientation);
        const QByteArray segments = c.tiff.isEmpty() ? QByteArray() : segment(0xE1, QByteArray("Exif\0\0", 6) + c.tiff);
        EXPECT_EQ(MetadataOrientation(write("turned.jpg", jpegWith(segments))), c.orientation);
    }
}

// What Exiv2 says about a damaged file goes to the program's log, never to
// standard error (the command line's output).
TEST_F(MetadataTest, ExivWarningsGoToTheLog)
{
    const QString log = dir.filePath("Kestrelview.log");
    common::setLogFile(log);
    // A TIFF file whose title claims bytes far past its end.
    QByteArray tiff("II*\0", 4);
    appendLittleEndian32(tiff, 8);
    appendLittleEndian16(tiff, 1);
    appendLittleEndian16(tiff, 0x9C9B);
    appendLittleEndian16(tiff, 1);
    appendLittleEndian32(tiff, 100);
    appendLittleEndian32(tiff, 0x7FFFFFF0);
    appendLittleEndian32(tiff, 0);
    QString title;
    {
        const test::LogCapture captured;
        title = MetadataTitle(write("damaged.tif", tiff));
        EXPECT_TRUE(captured.lines().isEmpty()) << captured.joined().toStdString();
    }
    common::setLogFile(QString());
    EXPECT_EQ(title, QString());
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("[Warning] Exiv2: "));
}

// Every truncation and a run of damaged bytes over the metadata segments:
// the readers return (some text or none) without crashing or hanging.
TEST_F(MetadataTest, DamagedFilesGiveTextOrNothing)
{
    const QByteArray segments = exifSegment({{0x9C9B, utf16Bytes("Beach")}, {0x9C9C, utf16Bytes("Sunny")}})
                                + iptcSegment({{1, 90, "\x1B%G"}, {2, 120, "Sunset"}, {2, 40, "Care"}});
    const QByteArray good = jpegWith(segments);
    const qsizetype end = 2 + segments.size();
    for (qsizetype length = 0; length < end + 8; ++length) {
        const QString path = write("cut.jpg", good.left(length));
        (void)MetadataTitle(path);
        (void)MetadataComment(path);
    }
    for (qsizetype at = 2; at < end; ++at) {
        for (char value : {char(0x00), char(0xFF), char(0x7F)}) {
            QByteArray damaged = good;
            damaged[at] = value;
            const QString path = write("bad.jpg", damaged);
            (void)MetadataTitle(path);
            (void)MetadataComment(path);
        }
    }
    EXPECT_EQ(MetadataTitle(write("good.jpg", good)), "Sunset");
}

}  // namespace
}  // namespace kv::pictures
