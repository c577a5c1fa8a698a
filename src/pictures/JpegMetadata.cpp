/*
 * Reads a JPEG file's header segments up to the start of the picture data, keeping the first Exif
 * APP1 payload as TIFF bytes and joining the bodies of the Photoshop APP13 segments. Those joined
 * bodies are then split into IPTC datasets. ReadJpegMetadataFile opens the path without blocking
 * and hands a regular file to ReadJpegMetadata. IptcDatasetsOfResources walks the image resource
 * blocks and passes each IPTC resource to IptcDatasets. LastIptcText, TiffOrientation and
 * TiffBytesTag then pick single values out of those results, the last two through TiffReader. Each
 * loop is bounded by a count or by the bytes left, so damaged input ends a walk early and keeps
 * what was read before it.
 */
#include "pictures/JpegMetadata.h"

#include "common/FileNames.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::pictures {

namespace {

// Markers read before the picture data; a real file has a few dozen.
constexpr int kMostSegments = 4096;
// Fill bytes (0xFF) accepted before one marker.
constexpr int kMostFillBytes = 65536;
// The IPTC resources kept from all APP13 segments together.
constexpr qsizetype kMostResourceBytes = 16 * 1024 * 1024;

// The image resource ID of IPTC-IIM data; the only resource IptcDatasetsOfResources parses.
constexpr int kIptcResource = 0x0404;
constexpr int kOrientationTag = 0x0112;

// Reads length bytes (at most 4, to fit 32 bits) from at as a big-endian number; the caller must
// already know that at + length lies within bytes. Example: 0x04 0x04 gives 0x0404.
quint32 bigEndian(const QByteArray& bytes, qsizetype at, int length)
{
    quint32 value = 0;
    for (int i = 0; i < length; ++i)
        value = (value << 8) | static_cast<quint8>(bytes[at + i]);
    return value;
}

// Returns the byte unsigned; false at the end of the data or on a read error, with byte left
// unchanged.
bool readByte(QIODevice& device, quint8& byte)
{
    char c = 0;
    if (!device.getChar(&c))
        return false;
    byte = static_cast<quint8>(c);
    return true;
}

// The TIFF data's byte order, and reading in it.
class TiffReader {
public:
    // The data must start with "II" (little-endian) or "MM" (big-endian) followed by 42 in that
    // order. Otherwise the reader stays invalid and findTag finds nothing. m_little is set before
    // number(2, 2) so that 42 is read in the data's own order.
    explicit TiffReader(const QByteArray& tiff)
        : m_tiff(tiff)
    {
        if (tiff.size() < 8)
            return;
        if (tiff.startsWith("II"))
            m_little = true;
        else if (!tiff.startsWith("MM"))
            return;
        m_valid = number(2, 2) == 42;
    }

    bool valid() const { return m_valid; }
    // Adds in 64 bits, so an offset near 0xFFFFFFFF plus a length cannot wrap around below the
    // size.
    bool fits(quint64 at, quint64 length) const { return at + length <= static_cast<quint64>(m_tiff.size()); }
    // Reads in the data's byte order: bytes 0x2A 0x00 give 42 in "II" data and 0x2A00 in "MM"
    // data. It checks no bounds, so callers use fits first or read inside an entry already
    // checked.
    quint32 number(qsizetype at, int length) const
    {
        quint32 value = 0;
        for (int i = 0; i < length; ++i) {
            const int index = m_little ? length - 1 - i : i;
            value = (value << 8) | static_cast<quint8>(m_tiff[at + index]);
        }
        return value;
    }

    // Calls found(type, count, value field offset) for the entry of the first
    // directory with that tag; false when there is none.
    template <typename Found>
    bool findTag(int tag, Found found) const
    {
        if (!m_valid)
            return false;
        // The offset of the first directory is at byte 4; only that directory is searched, not the
        // ones chained after it.
        const quint32 directory = number(4, 4);
        if (!fits(directory, 2))
            return false;
        // A directory is a 2-byte entry count followed by 12-byte entries: tag, type, count, and a
        // value field. With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
        const quint32 entries = number(directory, 2);
        for (quint32 i = 0; i < entries; ++i) {
            const quint64 entry = directory + 2 + 12ULL * i;
            if (!fits(entry, 12))
                return false;
            // The first matching entry wins; later repeats of the tag are ignored.
            if (number(static_cast<qsizetype>(entry), 2) == static_cast<quint32>(tag)) {
                found(number(static_cast<qsizetype>(entry) + 2, 2), number(static_cast<qsizetype>(entry) + 4, 4),
                      static_cast<qsizetype>(entry) + 8);
                return true;
            }
        }
        return false;
    }

private:
    // Held by reference, so the TIFF bytes must outlive the reader, as they do for the local
    // readers below.
    const QByteArray& m_tiff;
    bool m_little = false;
    bool m_valid = false;
};

}  // namespace

// The data must begin with FF D8, or the result is empty with isJpeg false. Each pass reads one
// marker: an FF byte, any run of FF fill bytes, the marker code, and for most markers a 2-byte
// length.
JpegMetadata ReadJpegMetadata(QIODevice& device)
{
    JpegMetadata out;
    quint8 first = 0;
    quint8 second = 0;
    if (!readByte(device, first) || !readByte(device, second) || first != 0xFF || second != 0xD8)
        return out;
    // Stays true even when later segments are damaged, so Metadata.cpp uses this result instead of
    // Exiv2 for any file that starts like a JPEG.
    out.isJpeg = true;
    QByteArray resources;
    for (int segment = 0; segment < kMostSegments; ++segment) {
        quint8 byte = 0;
        // Any byte other than FF where a marker belongs ends the walk, keeping what was found so
        // far.
        if (!readByte(device, byte) || byte != 0xFF)
            break;
        quint8 marker = 0xFF;
        int fill = 0;
        // fill++ is counted before each read, so at most kMostFillBytes bytes are read here. When
        // that limit or the end of data is hit, marker is still FF and the next test stops the
        // walk.
        while (marker == 0xFF && fill++ < kMostFillBytes && readByte(device, marker)) {
        }
        if (marker == 0xFF || marker == 0xD9 || marker == 0xDA)
            break;  // the picture data or the end: nothing more to read
        // TEM (01) and the restart markers D0–D7 have no length field, so there is nothing to
        // skip.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a length
        quint8 high = 0;
        quint8 low = 0;
        if (!readByte(device, high) || !readByte(device, low))
            break;
        // The stored length includes its own two bytes: 0x00 0x10 gives 14 payload bytes. A stored
        // 0 or 1 gives a negative length and ends the walk.
        const int length = (high << 8 | low) - 2;
        if (length < 0)
            break;
        // APP1 is read only while no Exif payload has been kept, so an APP1 without the Exif
        // header does not block a later one. APP13 bodies are gathered until kMostResourceBytes is
        // reached. The limit is checked before appending, so the total can pass it by one segment
        // body.
        const bool exif = marker == 0xE1 && out.exif.isEmpty();
        const bool photoshop = marker == 0xED && resources.size() < kMostResourceBytes;
        if (exif || photoshop) {
            const QByteArray payload = device.read(length);
            if (payload.size() != length)
                break;
            // Dropping the 6-byte header makes out.exif start at the byte-order mark that
            // TiffReader expects.
            if (exif && payload.startsWith(QByteArrayView("Exif\0\0", 6)))
                out.exif = payload.mid(6);
            else if (photoshop && payload.startsWith(QByteArrayView("Photoshop 3.0\0", 14)))
                resources += payload.mid(14);
        } else if (device.skip(length) != length) {
            // Other segments are skipped; a short skip means the file ended inside one.
            break;
        }
    }
    // All APP13 bodies are parsed together once, so a resource split across segments reads as one
    // run.
    out.iptc = IptcDatasetsOfResources(resources);
    return out;
}

// O_NONBLOCK keeps open() from waiting on a FIFO, and fstat then turns away anything that is not a
// regular file. Once opened, QFile owns the descriptor through AutoCloseHandle; before that, the
// failure path closes it directly.
JpegMetadata ReadJpegMetadataFile(const QString& fileName)
{
    // By the name's own bytes, without blocking on a pipe put where a file
    // was; only a regular file is read.
    const int fd = ::open(common::NativePath(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    QFile file;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return ReadJpegMetadata(file);
}

std::vector<IptcDataset> IptcDatasetsOfResources(const QByteArray& resources)
{
    // False when fewer than 4 bytes are left at at, so the signature is never read past the end.
    const auto isResource = [&](qsizetype at) {
        if (at + 4 > resources.size())
            return false;
        const QByteArrayView signature(resources.constData() + at, 4);
        return signature == "8BIM" || signature == "PHUT" || signature == "AgHg" || signature == "DCSR";
    };
    // With no signature at byte 0, the bytes are searched for a bare IPTC run instead.
    if (!isResource(0)) {
        // No image resources: the IPTC data starts at its first dataset of
        // record 2 or 8.
        for (qsizetype i = 0; i + 1 < resources.size(); ++i) {
            const quint8 record = static_cast<quint8>(resources[i + 1]);
            if (static_cast<quint8>(resources[i]) == 0x1C && (record == 2 || record == 8))
                return IptcDatasets(resources.mid(i));
        }
        return {};
    }
    std::vector<IptcDataset> out;
    qsizetype at = 0;
    // The loop stops at the first position that holds no signature, or when fewer than 8 bytes are
    // left.
    while (at + 8 <= resources.size() && isResource(at)) {
        const quint32 id = bigEndian(resources, at + 4, 2);
        // A Pascal name, padded to an even length with its length byte.
        const qsizetype name = 1 + static_cast<quint8>(resources[at + 6]);
        const qsizetype sizeAt = at + 6 + name + (name % 2);
        if (sizeAt + 4 > resources.size())
            break;
        const quint64 size = bigEndian(resources, sizeAt, 4);
        const qsizetype dataAt = sizeAt + 4;
        const qsizetype left = resources.size() - dataAt;
        // A size past the end is clipped, so a truncated last block still yields its datasets, and
        // the loop then stops.
        const qsizetype length = size > static_cast<quint64>(left) ? left : static_cast<qsizetype>(size);
        if (id == kIptcResource) {
            std::vector<IptcDataset> datasets = IptcDatasets(resources.mid(dataAt, length));
            out.insert(out.end(), std::make_move_iterator(datasets.begin()), std::make_move_iterator(datasets.end()));
        }
        if (length < static_cast<qsizetype>(size))
            break;
        // The data is padded to an even length: 5 bytes at dataAt 20 put the next block at 26.
        at = dataAt + length + (length % 2);
    }
    return out;
}

std::vector<IptcDataset> IptcDatasets(const QByteArray& iptc)
{
    std::vector<IptcDataset> out;
    qsizetype at = 0;
    // Each dataset is 0x1C, then a record byte, a number byte and a 2-byte length.
    while (at + 5 <= iptc.size() && static_cast<quint8>(iptc[at]) == 0x1C) {
        IptcDataset dataset;
        dataset.record = static_cast<quint8>(iptc[at + 1]);
        dataset.number = static_cast<quint8>(iptc[at + 2]);
        quint64 length = bigEndian(iptc, at + 3, 2);
        at += 5;
        // With the high bit set, the low 15 bits give how many bytes the real length takes: 0x8004
        // means the next 4 bytes.
        if (length & 0x8000) {
            // An extended dataset: the length of its length follows.
            const int lengthBytes = static_cast<int>(length & 0x7FFF);
            if (lengthBytes < 1 || lengthBytes > 4 || at + lengthBytes > iptc.size())
                break;
            length = bigEndian(iptc, at, lengthBytes);
            at += lengthBytes;
        }
        // A value longer than what is left ends the run; the datasets before it are kept.
        if (length > static_cast<quint64>(iptc.size() - at))
            break;
        dataset.value = iptc.mid(at, static_cast<qsizetype>(length));
        at += static_cast<qsizetype>(length);
        out.push_back(std::move(dataset));
    }
    return out;
}

// One pass through the datasets: the last 2:number dataset is kept, and only the first 1:90
// dataset sets the character set, in whichever order the two occur.
std::optional<QString> LastIptcText(const std::vector<IptcDataset>& datasets, int number)
{
    const IptcDataset* last = nullptr;
    bool utf8 = false;
    bool characterSetSeen = false;
    for (const IptcDataset& d : datasets) {
        if (d.record == 2 && d.number == number)
            last = &d;
        if (d.record == 1 && d.number == 90 && !characterSetSeen) {
            characterSetSeen = true;
            utf8 = d.value == QByteArrayView("\x1B%G");
        }
    }
    if (!last)
        return std::nullopt;
    if (utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        return QString(decoder.decode(last->value));
    }
    return QString::fromLatin1(last->value);
}

int TiffOrientation(const QByteArray& tiff)
{
    const TiffReader reader(tiff);
    int orientation = 0;
    reader.findTag(kOrientationTag, [&](quint32 type, quint32 count, qsizetype value) {
        if (count < 1)
            return;
        // The value is read with number, so it comes out right in either byte order.
        if (type == 3)  // SHORT, in the first two bytes of the value field
            orientation = static_cast<int>(reader.number(value, 2));
        else if (type == 4)  // LONG
            orientation = static_cast<int>(reader.number(value, 4));
    });
    // A missing tag, an invalid TIFF, a count of 0 or another type leaves 0, which the range check
    // also returns.
    return orientation >= 1 && orientation <= 8 ? orientation : 0;
}

std::optional<QByteArray> TiffBytesTag(const QByteArray& tiff, int tag)
{
    const TiffReader reader(tiff);
    std::optional<QByteArray> bytes;
    reader.findTag(tag, [&](quint32 type, quint32 count, qsizetype value) {
        if (type != 1 && type != 7)  // BYTE or UNDEFINED
            return;
        // A count of up to 4 bytes sits in the value field itself. A larger count sits at an
        // offset into the TIFF data, and nullopt comes back when that offset does not fit. A count
        // of 0 gives an empty array, not nullopt.
        if (count <= 4) {
            bytes = tiff.mid(value, count);
            return;
        }
        const quint32 offset = reader.number(value, 4);
        if (reader.fits(offset, count))
            bytes = tiff.mid(offset, count);
    });
    return bytes;
}

}  // namespace kv::pictures
