#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

namespace kv::show {

struct SlideSource;

// A slide decoded once: the picture turned upright and no larger than it can
// be shown on the screen, with the size the whole picture has after turning.
// Paints and resizes only re-fit it (FitSlide); the next slide replaces it.
struct SlideImage {
    QImage picture;  // null: nothing to draw, the background only
    QSize fullSize;  // the picture's own size, turned
    bool isNull() const { return picture.isNull(); }
};

// A picture file decoded near the size it takes fitted into the box (the
// decoder scales down in the DCT domain, the rest is averaged down), then
// only that reduced picture turned by 0, 90, 180 or 270 degrees. Null when
// the file cannot be read.
SlideImage DecodeTurnedPicture(const QString& path, int turn, const QSize& box, double enlargement);

// Decodes the slide's image. The picture's own file is decoded with DCT
// scaling straight to about the size it takes when fitted to the screen,
// then turned; a preview is read through the key when one is set and never
// turned. A file that cannot be read gives the error image, unturned.
SlideImage DecodeSlide(const SlideSource& source, const QString& previewKey, const QSize& screen, double enlargement);

// The slide fitted into the client area: reduced to fit, or enlarged up to
// the client area and at most enlargement times the picture's own size,
// keeping the proportions, by area averaging. Null for an empty slide.
QImage FitSlide(const SlideImage& slide, const QSize& client, double enlargement);

// Where a fitted image of that size goes: centred, truncated toward zero.
QPoint SlideOrigin(const QSize& client, const QSize& image);

}  // namespace kv::show
