// The PNG, WebP, HEIF and camera RAW decoders on any bytes, through the
// dispatch that checks the content against the kind a name gives. The
// first byte chooses the named kind, the rest is the file. Run under an
// allocation limit (scripts/fuzz), so a file claiming a huge picture counts
// as a finding unless it is refused first. What must hold: a decode gives
// either a 24-bit picture within the picture bound and no error, or no
// picture and a reason; a reduced decode gives a picture whenever the full
// decode does.
#include "FuzzCheck.h"

#include "pictures/DecodedPicture.h"
#include "pictures/JpegCodec.h"
#include "pictures/PictureDecoders.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

using namespace kv::pictures;

constexpr std::array kKinds{ImageKind::Png, ImageKind::WebP, ImageKind::Heif, ImageKind::Raw};

void checkResult(const DecodedPicture& result)
{
    if (result.image.isNull()) {
        FUZZ_CHECK(!result.error.isEmpty());
        return;
    }
    FUZZ_CHECK(result.error.isEmpty());
    FUZZ_CHECK(result.image.format() == QImage::Format_BGR888);
    FUZZ_CHECK(result.image.sizeInBytes() <= jpeg::kMaxPictureBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const ImageKind kind = kKinds[data[0] % kKinds.size()];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const DecodedPicture full = DecodePicture(kind, bytes);
    checkResult(full);

    const auto quarter = [](const QSize& fullSize) {
        return QSize((fullSize.width() + 3) / 4, (fullSize.height() + 3) / 4);
    };
    const DecodedPicture reduced = DecodePicture(kind, bytes, quarter);
    checkResult(reduced);
    if (!full.image.isNull())
        FUZZ_CHECK(!reduced.image.isNull());
    return 0;
}
