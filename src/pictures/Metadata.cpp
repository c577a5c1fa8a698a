#include "pictures/Metadata.h"

#include "common/FileNames.h"
#include "common/MessageService.h"
#include "pictures/JpegMetadata.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringDecoder>

#include <exiv2/exiv2.hpp>

#include <array>
#include <mutex>
#include <vector>

namespace kv::pictures {

namespace {

constexpr std::array kMetadataExtensions{"jpg", "jpeg", "jpe", "tif", "tiff", "nef"};

constexpr quint16 kExifTitleTag = 0x9C9B;
constexpr quint16 kExifCommentTag = 0x9C9C;
constexpr quint16 kIptcCaption = 120;
constexpr quint16 kIptcSpecialInstructions = 40;
constexpr quint16 kIptcCharacterSet = 90;

// Which item is read: the Exif tag and the IPTC dataset, and what goes before
// an IPTC value.
struct MetadataItem {
    quint16 exifTag;
    quint16 iptcDataset;
    const char* iptcPrefix;
};

constexpr MetadataItem kTitle{.exifTag = kExifTitleTag, .iptcDataset = kIptcCaption, .iptcPrefix = ""};
constexpr MetadataItem kComment{.exifTag = kExifCommentTag, .iptcDataset = kIptcSpecialInstructions, .iptcPrefix = " "};

// Exiv2's warnings and errors go to the program's log, never to a window
// or the command line's standard error.
void logExiv2Text(const QString& text)
{
    common::logMessage({.kind = common::MessageKind::Warning, .text = QStringLiteral("Exiv2: ") + text});
}

void logExiv2(int level, const char* message)
{
    if (level >= Exiv2::LogMsg::warn)
        logExiv2Text(QString::fromUtf8(message).trimmed());
}

// Exiv2's one-time set-up, made before any thread reads metadata: its
// messages go to the log.
void setUpExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(logExiv2);
        Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
        Exiv2::enableBMFF(true);  // HEIF and CR3 files
#endif
    });
}

bool examined(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const char* extension : kMetadataExtensions)
        if (suffix == QLatin1String(extension))
            return true;
    return false;
}

QByteArray valueBytes(const Exiv2::Value& value)
{
    std::vector<Exiv2::byte> bytes(value.size());
    if (!bytes.empty())
        value.copy(bytes.data(), Exiv2::littleEndian);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// UTF-16LE text up to its terminating zero unit.
QString utf16Text(const QByteArray& bytes)
{
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<quint8>(bytes[i])
                                                | (static_cast<quint8>(bytes[i + 1]) << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

QString exifValue(const Exiv2::ExifData& exif, quint16 tag)
{
    for (const auto& datum : exif)
        if (datum.tag() == tag && datum.groupName() == "Image")
            return utf16Text(valueBytes(datum.value()));
    return QString();
}

bool iptcIsUtf8(const Exiv2::IptcData& iptc)
{
    for (const auto& datum : iptc)
        if (datum.record() == Exiv2::IptcDataSets::envelope && datum.tag() == kIptcCharacterSet)
            return valueBytes(datum.value()) == QByteArray("\x1B%G");
    return false;
}

QString iptcValue(const Exiv2::IptcData& iptc, quint16 dataset)
{
    QByteArray last;
    for (const auto& datum : iptc)
        if (datum.record() == Exiv2::IptcDataSets::application2 && datum.tag() == dataset)
            last = valueBytes(datum.value());
    if (iptcIsUtf8(iptc)) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        return utf8.decode(last);
    }
    return QString::fromLatin1(last);
}

// Reads the file's metadata with Exiv2 and hands it to read; fallback when
// the file cannot be read (the reason logged).
template <typename T, typename Read>
T withMetadata(const QString& fileName, T fallback, Read read)
{
    setUpExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(common::NativePath(fileName).toStdString());
        if (!image.get())
            return fallback;
        image->readMetadata();
        return read(*image);
    } catch (const Exiv2::AnyError& e) {
        logExiv2Text(fileName + QLatin1Char(' ') + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        logExiv2Text(fileName + QLatin1Char(' ') + QString::fromUtf8(e.what()));
    }
    return fallback;
}

// A JPEG file's item from the program's own reader: the Exif tag of the
// first image directory, replaced by the last of the IPTC datasets when
// that is not empty.
QString jpegItem(const JpegMetadata& metadata, const MetadataItem& item)
{
    QString text;
    if (const std::optional<QByteArray> exif = TiffBytesTag(metadata.exif, item.exifTag))
        text = utf16Text(*exif);
    const QString iptc = LastIptcText(metadata.iptc, item.iptcDataset).value_or(QString());
    if (!iptc.isEmpty())
        text = QLatin1String(item.iptcPrefix) + iptc;
    return text;
}

QString readItem(const QString& fileName, const MetadataItem& item)
{
    if (!examined(fileName))
        return QString();
    const JpegMetadata jpeg = ReadJpegMetadataFile(fileName);
    if (jpeg.isJpeg)
        return jpegItem(jpeg, item);
    return withMetadata(fileName, QString(), [&](Exiv2::Image& image) {
        QString text = exifValue(image.exifData(), item.exifTag);
        const QString iptc = iptcValue(image.iptcData(), item.iptcDataset);
        if (!iptc.isEmpty())
            text = QLatin1String(item.iptcPrefix) + iptc;
        return text;
    });
}

}  // namespace

QString MetadataTitle(const QString& fileName) { return readItem(fileName, kTitle); }

QString MetadataComment(const QString& fileName) { return readItem(fileName, kComment); }

int MetadataOrientation(const QString& fileName)
{
    const JpegMetadata jpeg = ReadJpegMetadataFile(fileName);
    if (jpeg.isJpeg)
        return TiffOrientation(jpeg.exif);
    return withMetadata(fileName, 0, [](Exiv2::Image& image) {
        const Exiv2::ExifData& exif = image.exifData();
        const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (found == exif.end() || found->count() == 0)
            return 0;
        const long value = found->toLong();
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
    });
}

}  // namespace kv::pictures
