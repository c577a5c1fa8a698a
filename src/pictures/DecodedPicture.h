#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace kv::pictures {

// Given the picture's full size, the smallest decoded size that will do.
// Decoders that can decode reduced (JPEG's DCT scaling, WebP's scaler, an
// embedded preview of a camera file) stay at least that large in both
// directions; the others decode at full size.
using MinimumSize = std::function<QSize(const QSize& fullSize)>;

struct DecodedPicture {
    QImage image;    // 24-bit (blue, green, red bytes); null on failure
    QSize fullSize;  // the picture's own size (valid once its header was read)
    QString error;   // why decoding failed
    QString note;    // how a picture was read when it is worth a log line
};

// Decoders that can only decode a whole picture at full size hold it in
// their own buffer (up to 4 bytes a pixel) beside the 24-bit copy made from
// it: 7 bytes a pixel in all, which must fit the memory a JPEG decode may
// take for its picture. A header claiming more is refused before anything
// is allocated: about 57 million pixels.
inline constexpr qint64 kFullDecodeBytesPerPixel = 7;

// Empty when a full decode of a picture of this size is within the bound;
// else why it is refused.
QString FullDecodeRefusal(const QSize& fullSize);

// The picture on a white ground as 24-bit (blue, green, red): transparent
// parts of PNG and WebP pictures show white, as on a web page.
QImage OnWhite(const QImage& picture);

}  // namespace kv::pictures
