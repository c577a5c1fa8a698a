// The BMP reader on any bytes, run under an allocation limit (scripts/fuzz)
// so that a header claiming a huge picture counts as a finding unless it is
// refused first. What must hold: a read picture is whole and within the
// limits, every pixel with a colour; written back as a BMP file it reads to
// the same picture.
#include "FuzzCheck.h"

#include "pictures/BmpCodec.h"
#include "pictures/JpegCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kv::pictures;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QImage image;
    if (!bmp::Decode(bytes, image))
        return 0;
    FUZZ_CHECK(!image.isNull());
    FUZZ_CHECK(image.width() > 0 && image.height() > 0);
    FUZZ_CHECK(qint64(image.width()) * image.height() <= jpeg::kMaxPixels);
    FUZZ_CHECK(image.sizeInBytes() <= jpeg::kMaxPictureBytes);

    QByteArray written;
    FUZZ_CHECK(bmp::Encode(image, written));
    QImage again;
    FUZZ_CHECK(bmp::Decode(written, again));
    FUZZ_CHECK(again.size() == image.size());
    if (again.format() != image.format())
        return 0;
    if (image.colorCount() == 0) {
        FUZZ_CHECK(again == image);
        return 0;
    }
    // Indexed pictures: every pixel has a colour (an 8-bit picture one for
    // each of the 256 indices, black past the file's palette); written
    // back, the same index in every pixel and the same colours (the written
    // palette may have more entries). A run-length coded file may give
    // millions of pixels, so 8-bit rows are compared whole.
    if (image.format() == QImage::Format_Indexed8)
        FUZZ_CHECK(image.colorCount() == 256);
    FUZZ_CHECK(again.colorCount() >= image.colorCount());
    for (int i = 0; i < image.colorCount(); ++i)
        FUZZ_CHECK(again.color(i) == image.color(i));
    for (int y = 0; y < image.height(); ++y) {
        if (image.format() == QImage::Format_Indexed8) {
            FUZZ_CHECK(std::memcmp(again.constScanLine(y), image.constScanLine(y), size_t(image.width())) == 0);
            continue;
        }
        for (int x = 0; x < image.width(); ++x) {
            FUZZ_CHECK(image.pixelIndex(x, y) < image.colorCount());
            FUZZ_CHECK(again.pixelIndex(x, y) == image.pixelIndex(x, y));
        }
    }
    return 0;
}
