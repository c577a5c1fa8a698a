// The JPEG decoder on any bytes, run under an allocation limit (scripts/fuzz)
// so that a file claiming a huge picture counts as a finding unless it is
// refused first. What must hold: a decode gives either a whole 24-bit
// picture of the header's size and no error, or no picture and a reason;
// a scaled decode and the quick check agree with it; a small decoded
// picture encodes and decodes again to the same size.
#include "FuzzCheck.h"

#include "pictures/JpegCodec.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace kv::pictures;

void checkResult(const jpeg::DecodeResult& result)
{
    if (result.image.isNull()) {
        FUZZ_CHECK(!result.error.isEmpty());
        return;
    }
    FUZZ_CHECK(result.error.isEmpty());
    FUZZ_CHECK(result.image.format() == QImage::Format_BGR888);
    FUZZ_CHECK(qint64(result.image.width()) * result.image.height() <= jpeg::kMaxPixels);
    FUZZ_CHECK(result.image.sizeInBytes() <= jpeg::kMaxPictureBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const jpeg::DecodeResult full = jpeg::Decode(bytes);
    checkResult(full);
    if (!full.image.isNull())
        FUZZ_CHECK(full.image.size() == full.fullSize);

    QSize checkedSize;
    const bool decodes = jpeg::Decodes(bytes, &checkedSize);
    if (!full.image.isNull()) {
        FUZZ_CHECK(decodes);
        FUZZ_CHECK(checkedSize == full.fullSize);
    }

    // A preview decode: at least a quarter of the size in each direction.
    const jpeg::DecodeResult scaled = jpeg::Decode(
        bytes, [](const QSize& fullSize) { return QSize((fullSize.width() + 3) / 4, (fullSize.height() + 3) / 4); });
    checkResult(scaled);
    if (!scaled.image.isNull()) {
        FUZZ_CHECK(scaled.image.width() >= (scaled.fullSize.width() + 3) / 4);
        FUZZ_CHECK(scaled.image.height() >= (scaled.fullSize.height() + 3) / 4);
        FUZZ_CHECK(scaled.image.width() <= scaled.fullSize.width());
        FUZZ_CHECK(scaled.image.height() <= scaled.fullSize.height());
    }
    if (!full.image.isNull())
        FUZZ_CHECK(!scaled.image.isNull());

    if (!full.image.isNull() && qint64(full.image.width()) * full.image.height() <= (1 << 16)) {
        QByteArray encoded;
        QString error;
        FUZZ_CHECK(jpeg::Encode(full.image, 90, encoded, &error));
        const jpeg::DecodeResult again = jpeg::Decode(encoded);
        FUZZ_CHECK(again.image.size() == full.image.size());
    }
    return 0;
}
