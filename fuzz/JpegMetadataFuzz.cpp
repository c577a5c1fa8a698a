// The program's own reader of a JPEG file's head: the IPTC datasets of its
// "Photoshop 3.0" APP13 segments and the Exif APP1 segment's orientation
// and byte tags. The input is read as a whole file and, again, as the bytes
// that follow "Photoshop 3.0" in APP13.
// What must hold: no crash, no read outside the input and nothing larger
// than it kept (the datasets' values together, the Exif data, each tag's
// bytes); the orientation is 0 to 8; the same bytes read the same twice.
#include "FuzzCheck.h"

#include "pictures/JpegMetadata.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

using namespace kv::pictures;

qsizetype valueBytes(const std::vector<IptcDataset>& datasets)
{
    qsizetype total = 0;
    for (const IptcDataset& d : datasets) {
        FUZZ_CHECK(d.record >= 0 && d.record <= 255 && d.number >= 0 && d.number <= 255);
        total += d.value.size();
    }
    return total;
}

JpegMetadata read(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    return ReadJpegMetadata(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const JpegMetadata metadata = read(bytes);
    FUZZ_CHECK(valueBytes(metadata.iptc) <= bytes.size());
    FUZZ_CHECK(metadata.exif.size() <= bytes.size());
    const int orientation = TiffOrientation(metadata.exif);
    FUZZ_CHECK(orientation >= 0 && orientation <= 8);
    for (const int tag : {0x9C9B, 0x9C9C})
        if (const auto tagBytes = TiffBytesTag(metadata.exif, tag))
            FUZZ_CHECK(tagBytes->size() <= metadata.exif.size());
    for (const int number : {120, 40})
        if (const auto text = LastIptcText(metadata.iptc, number))
            FUZZ_CHECK(text->size() <= bytes.size());

    const JpegMetadata again = read(bytes);
    FUZZ_CHECK(again.isJpeg == metadata.isJpeg && again.exif == metadata.exif);
    FUZZ_CHECK(again.iptc.size() == metadata.iptc.size());
    for (size_t i = 0; i < again.iptc.size(); ++i)
        FUZZ_CHECK(again.iptc[i].value == metadata.iptc[i].value);

    const std::vector<IptcDataset> resources = IptcDatasetsOfResources(bytes);
    FUZZ_CHECK(valueBytes(resources) <= bytes.size());
    FUZZ_CHECK(TiffOrientation(bytes) >= 0 && TiffOrientation(bytes) <= 8);
    return 0;
}
