/*
 * Two helpers for the decoders: one checks a claimed size against the full-decode bound before
 * anything is allocated, and the other flattens a picture onto white as 24-bit blue, green, red.
 */
#include "pictures/DecodedPicture.h"

#include "pictures/JpegCodec.h"

#include <QPainter>

namespace kv::pictures {

QString FullDecodeRefusal(const QSize& fullSize)
{
    if (fullSize.width() <= 0 || fullSize.height() <= 0)
        return QStringLiteral("The picture claims an empty size");
    const qint64 pixels = qint64(fullSize.width()) * fullSize.height();
    // Both bounds must hold: the pixel count itself, and the bytes a full decode takes at
    // kFullDecodeBytesPerPixel for each pixel.
    if (pixels > jpeg::kMaxPixels || pixels * kFullDecodeBytesPerPixel > jpeg::kMaxPictureBytes)
        return QStringLiteral("The picture claims %1 x %2 pixels, more than can be decoded")
            .arg(fullSize.width())
            .arg(fullSize.height());
    return QString();
}

QImage OnWhite(const QImage& picture)
{
    if (picture.isNull())
        return QImage();
    // Opaque pictures need no painting, and one that is already 24-bit is returned as it is.
    if (!picture.hasAlphaChannel())
        return picture.format() == QImage::Format_BGR888 ? picture : picture.convertToFormat(QImage::Format_BGR888);
    QImage ground(picture.size(), QImage::Format_RGB32);
    if (ground.isNull())
        return QImage();
    ground.fill(Qt::white);
    QPainter painter(&ground);
    painter.drawImage(0, 0, picture);
    painter.end();
    return ground.convertToFormat(QImage::Format_BGR888);
}

}  // namespace kv::pictures
