/*
 * Decodes a PNG held in memory in three checked steps: the header's size, the FullDecodeRefusal
 * limit, then the pixels. Each failure leaves its own error in the result. A successful decode is
 * composited with OnWhite, and a null result from that is reported as lack of memory.
 */
#include "pictures/PngCodec.h"

#include <QBuffer>
#include <QImageReader>

namespace kv::pictures::png {

DecodedPicture Decode(const QByteArray& data)
{
    DecodedPicture result;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Reading the size parses only the header, so an oversized picture is refused before its
    // pixels are allocated.
    result.fullSize = reader.size();
    if (!result.fullSize.isValid()) {
        result.error = QStringLiteral("The PNG header cannot be read: ") + reader.errorString();
        return result;
    }
    result.error = FullDecodeRefusal(result.fullSize);
    if (!result.error.isEmpty())
        return result;
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) {
        result.error = QStringLiteral("The PNG data cannot be decoded: ") + reader.errorString();
        return result;
    }
    result.image = OnWhite(picture);
    if (result.image.isNull())
        result.error = QStringLiteral("No memory for the decoded PNG picture");
    return result;
}

}  // namespace kv::pictures::png
