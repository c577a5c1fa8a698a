/*
 * Loads, fits, turns and rewrites picture files. Decoding goes through DecodePictureFile; a failed
 * decode shows the error picture, which is drawn once and cached like the no-photo picture.
 * LoadAndFitEach asks the decoder for the least size every box needs, then sizes each fit from the
 * picture's full size with FittedSize and scales it with AreaAverage. ShrinkImageFile and
 * RotateImageFile read, transform and write back as BMP or JPEG according to the name, restore the
 * old modified time, and give up rather than write the error picture.
 */
#include "pictures/ImageFiles.h"

#include "common/FileNames.h"
#include "common/FileOperations.h"
#include "pictures/BmpCodec.h"
#include "pictures/JpegCodec.h"
#include "pictures/PictureDecoders.h"
#include "pictures/PictureText.h"
#include "pictures/Resample.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>
#include <optional>

namespace kv::pictures {

using common::FileWriteError;

namespace {

// The quality of every JPEG this file writes, through JpegBytes.
constexpr int kJpegQuality = 90;

// The integer nearest to x, ties to the even one.
qint64 nearest(long double x)
{
    // In the default rounding mode nearbyint rounds ties to even, so 2.5 gives 2 and 3.5 gives 4.
    // The result is clamped to the int range so that the later narrowing cannot overflow.
    const long double r = std::nearbyint(x);
    if (r >= static_cast<long double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<long double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<qint64>(r);
}

int nearestInt(long double x) { return static_cast<int>(nearest(x)); }

constexpr const char* kErrorText = "Error: Could Not Read Image File!";
constexpr PictureFont kErrorFont{.pixelSize = 12};
constexpr int kErrorTextAt = 10;

// Black text on white, in a picture sized by ErrorImageSize to hold the message with a 10-pixel
// margin.
QImage drawErrorImage()
{
    QImage image(ErrorImageSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    DrawPictureText(image, kErrorTextAt, kErrorTextAt, QString::fromLatin1(kErrorText), kErrorFont, qRgb(0, 0, 0));
    return image.convertToFormat(QImage::Format_BGR888);
}

QImage drawNoPhoto()
{
    // NoPhotoSize returns these same numbers; change both together.
    constexpr int width = 325;
    constexpr int height = 384;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(212, 212, 212));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 3));
    painter.setBrush(Qt::white);

    // Shoulders and chest, then the head over the neck.
    QPainterPath body;
    // The body path starts two pixels below the bottom edge, so the picture's edge cuts its
    // outline off instead of the outline being drawn along the edge.
    body.moveTo(22, height + 2);
    body.cubicTo(22, 262, 84, 232, 162.5, 232);
    body.cubicTo(241, 232, 303, 262, 303, height + 2);
    body.closeSubpath();
    painter.drawPath(body);
    painter.drawRect(QRectF(137, 196, 51, 44));
    painter.setPen(Qt::NoPen);
    // A white strip with no outline covers the chest's top curve inside the neck, so the neck
    // looks joined to the body.
    painter.drawRect(QRectF(139, 226, 47, 12));
    painter.setPen(QPen(Qt::black, 3));
    painter.drawEllipse(QPointF(162.5, 128), 60, 76);

    // Painting ends before the image is passed to the text drawing, because a QImage should not be
    // changed elsewhere while a QPainter is active on it.
    painter.end();
    const PictureFont font{.pixelSize = 26, .bold = true};
    const QStringList lines = {QStringLiteral("PHOTO"), QStringLiteral("NOT"), QStringLiteral("AVAILABLE")};
    // Three lines, each centred in a 34-pixel band starting at y 262 and inset 30 pixels from each
    // side.
    for (int i = 0; i < lines.size(); ++i)
        DrawPictureTextCentred(image, QRect(30, 262 + i * 34, width - 60, 34), lines[i], font, qRgb(0, 0, 0));
    return image.convertToFormat(QImage::Format_BGR888);
}

// Drawn pictures are drawn once.
QImage cachedDrawing(std::optional<QImage>& cache, QImage (*draw)())
{
    // One lock serves both caches, so each drawing runs at most once even when several threads
    // first ask for it at the same time.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (!cache)
        cache = draw();
    // Each caller gets its own QImage, which shares the cached pixels until it writes to them.
    return *cache;
}

void setModified(const QString& fileName, const QDateTime& when) { common::SetFileModified(fileName, when); }

// Writes the rewritten picture in the format its name says and puts the
// old last-modified time back.
void rewritePicture(const QString& fileName, const QImage& bitmap, const QDateTime& modified)
{
    if (ImageKindOf(fileName) == ImageKind::Bmp)
        SaveBitmapAsBmp(fileName, bitmap);
    else
        SaveBitmapAsJpeg(fileName, bitmap);
    // The time is set after the write, because otherwise the file would keep the time of the
    // write.
    setModified(fileName, modified);
}

}  // namespace

QImage ErrorImage()
{
    static std::optional<QImage> cache;
    return cachedDrawing(cache, drawErrorImage);
}

QImage NoPhotoImage()
{
    static std::optional<QImage> cache;
    return cachedDrawing(cache, drawNoPhoto);
}

QSize NoPhotoSize() { return QSize(325, 384); }

QSize ErrorImageSize()
{
    // Computed once from the font metrics: the text width plus 10 on each side, or 200 if the text
    // measures nothing, and a height of at least 50.
    static const QSize size = [] {
        const int text = PictureTextWidth(QString::fromLatin1(kErrorText), kErrorFont);
        const int line = PictureLineHeight(kErrorFont);
        return QSize(text > 0 ? kErrorTextAt + text + kErrorTextAt : 200,
                     std::max(50, kErrorTextAt + line + kErrorTextAt));
    }();
    return size;
}

QImage LoadImageFile(const QString& fileName) { return LoadImageFile(fileName, nullptr); }

QImage LoadImageFile(const QString& fileName, bool* ok)
{
    if (ok)
        *ok = false;
    // An empty name or an unknown kind gives a null image. A known kind that fails to decode gives
    // the error picture instead; ok is false in both cases.
    if (fileName.isEmpty() || ImageKindOf(fileName) == ImageKind::Other)
        return QImage();
    DecodedPicture decoded = DecodePictureFile(fileName);
    if (decoded.image.isNull())
        return ErrorImage();
    if (ok)
        *ok = true;
    return std::move(decoded.image);
}

QSize FittedSize(const QSize& sourceSize, int maxW, int maxH, bool keepAspect, double enlargement)
{
    const qint64 sourceW = sourceSize.width();
    const qint64 sourceH = sourceSize.height();
    // An empty source or box gives an empty size, which callers treat as nothing to draw.
    if (sourceW <= 0 || sourceH <= 0 || maxW <= 0 || maxH <= 0)
        return QSize();
    qint64 w = sourceW;
    qint64 h = sourceH;
    // The caps limit enlargement: with enlargement 1.5, a 100 by 50 source may grow to at most 150
    // by 75, and never past the box.
    const qint64 capW = std::min<qint64>(maxW, nearest(static_cast<long double>(sourceW) * enlargement));
    const qint64 capH = std::min<qint64>(maxH, nearest(static_cast<long double>(sourceH) * enlargement));
    // The ratio is held as a double; the products and quotients with it are
    // worked out in extended precision.
    const double r = double(sourceH) / double(sourceW);

    if (w > maxW || h > maxH) {
        if (!keepAspect)
            return QSize(maxW, maxH);
        // The side with more room to spare is set to the box first. If the other side then
        // overflows, the first side steps down one pixel at a time. For example, 200 by 100 in a
        // 100 by 100 box sets h to 100, which gives w 200, and h then steps down to 50, where w is
        // 100.
        if ((maxH - h) > (maxW - w)) {
            h = maxH;
            w = nearestInt(static_cast<long double>(h) / r);
            while (w > maxW) {
                --h;
                w = nearestInt(static_cast<long double>(h) / r);
            }
        } else {
            w = maxW;
            h = nearestInt(static_cast<long double>(w) * r);
            while (h > maxH) {
                --w;
                h = nearestInt(static_cast<long double>(w) * r);
            }
        }
    } else if (capH > h || capW > w) {
        // When the aspect is not kept, each side grows to its own cap, and to at least 1.
        if (!keepAspect)
            return QSize(static_cast<int>(std::max<qint64>(1, capW)), static_cast<int>(std::max<qint64>(1, capH)));
        // Height grows to its cap first when it can grow. The width follows the ratio, and any
        // overflow of the box steps the height back down.
        if (capH > h) {
            h = capH;
            w = nearestInt(static_cast<long double>(h) / r);
            while (w > maxW) {
                --h;
                w = nearestInt(static_cast<long double>(h) / r);
            }
        } else {
            w = capW;
            h = nearestInt(static_cast<long double>(w) * r);
            while (h > maxH) {
                --w;
                h = nearestInt(static_cast<long double>(w) * r);
            }
        }
    }
    // A picture far wider than high (or the reverse) can step down to no
    // whole pixel on its short side: keep one there instead of nothing.
    if (w < 1 || h < 1) {
        // For example, a 10000 by 1 source in a 50 by 50 box steps down to 0 by 0. It becomes 50
        // by 1: h is 1, and w is the ratio's 10000 clamped to the box.
        if (sourceW >= sourceH) {
            h = 1;
            w = std::clamp<qint64>(nearestInt(1.0L / r), 1, maxW);
        } else {
            w = 1;
            h = std::clamp<qint64>(nearestInt(static_cast<long double>(r)), 1, maxH);
        }
    }
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

QImage FitBitmap(int boxWidth, int boxHeight, bool keepAspect, double enlargement, const QImage& source)
{
    const QSize size = FittedSize(source.size(), boxWidth, boxHeight, keepAspect, enlargement);
    if (size.isEmpty())
        return QImage();
    return AreaAverage(source, size.width(), size.height());
}

QImage LoadAndFit(const QString& fileName, int boxWidth, int boxHeight, bool keepAspect, double enlargement)
{
    return LoadAndFit(fileName, boxWidth, boxHeight, keepAspect, enlargement, nullptr);
}

QImage LoadAndFit(const QString& fileName, int boxWidth, int boxHeight, bool keepAspect, double enlargement, bool* ok)
{
    const QSize box(boxWidth, boxHeight);
    return LoadAndFitEach(fileName, {&box, 1}, keepAspect, enlargement, ok).front();
}

std::vector<QImage> LoadAndFitEach(const QString& fileName, std::span<const QSize> boxes, bool keepAspect,
                                   double enlargement, bool* ok)
{
    if (ok)
        *ok = false;
    std::vector<QImage> fitted(boxes.size());
    if (fileName.isEmpty() || ImageKindOf(fileName) == ImageKind::Other)
        return fitted;
    // Decoded once, no smaller than any box needs.
    const DecodedPicture decoded = DecodePictureFile(fileName, [&](const QSize& full) {
        // The decoder is asked for the largest fit any box needs, at least 1 by 1, so a single
        // decode serves every box.
        QSize needed(1, 1);
        for (const QSize& box : boxes)
            needed = needed.expandedTo(FittedSize(full, box.width(), box.height(), keepAspect, enlargement));
        return needed;
    });
    for (size_t i = 0; i < boxes.size(); ++i) {
        const QSize box = boxes[i];
        if (decoded.image.isNull()) {
            // A failed decode still fills every box with the fitted error picture, but ok stays
            // false.
            fitted[i] = FitBitmap(box.width(), box.height(), keepAspect, enlargement, ErrorImage());
            continue;
        }
        // The size follows from the picture's own size, not the decoded one.
        const QSize size = FittedSize(decoded.fullSize, box.width(), box.height(), keepAspect, enlargement);
        if (!size.isEmpty())
            fitted[i] = AreaAverage(decoded.image, size.width(), size.height());
    }
    if (ok)
        *ok = !decoded.image.isNull();
    return fitted;
}

namespace {

// A whole quarter turn: every pixel of the source lands on exactly one
// pixel of the result (90 turns clockwise: the left column becomes the top
// row, bottom pixel first).
QImage quarterTurn(const QImage& source, int angle)
{
    const int W = source.width();
    const int H = source.height();
    // Only 90, 180 and 270 reach this point; at 90 and 270 the two sides swap.
    const bool sideways = angle != 180;
    QImage result(sideways ? H : W, sideways ? W : H, QImage::Format_BGR888);
    if (result.isNull())
        return QImage();
    for (int yOut = 0; yOut < result.height(); ++yOut) {
        uchar* out = result.scanLine(yOut);
        for (int xOut = 0; xOut < result.width(); ++xOut, out += 3) {
            int x = 0;
            int y = 0;
            // At 90, output pixel (xOut, yOut) reads source column yOut from the bottom up: in a
            // source 4 pixels high, xOut 0 reads row 3.
            if (angle == 90) {
                x = yOut;
                y = H - 1 - xOut;
            } else if (angle == 180) {
                x = W - 1 - xOut;
                y = H - 1 - yOut;
            } else {
                // At 270 the right column becomes the top row, top pixel first.
                x = W - 1 - yOut;
                y = xOut;
            }
            // Both images are 24-bit, so three bytes are copied per pixel. Addressing through scan
            // lines skips each row's padding.
            const uchar* in = source.constScanLine(y) + static_cast<qsizetype>(x) * 3;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return result;
}

}  // namespace

QImage RotateBitmap(const QImage& input, int angle)
{
    if (input.isNull() || input.width() <= 0 || input.height() <= 0)
        return QImage();
    // Every angle works on a 24-bit copy, so the result is always blue, green, red.
    const QImage source = input.format() == QImage::Format_BGR888 ? input
                                                                  : input.convertToFormat(QImage::Format_BGR888);
    // copy() detaches, so the result owns its pixels even when no conversion was needed.
    if (angle == 0)
        return source.copy();
    if (angle == 90 || angle == 180 || angle == 270)
        return quarterTurn(source, angle);

    // Any other angle turns about a fixed centre; what falls outside the
    // source is red.
    const qint64 W = source.width();
    const qint64 H = source.height();
    // The angle is negated and converted to radians: each output pixel is mapped back to its
    // source by the inverse turn.
    const long double theta = -static_cast<long double>(angle) * 3.14159265358979323846264338327950288L / 180.0L;
    const long double s = std::sin(theta);
    const long double c = std::cos(theta);

    qint64 cx = 0;
    qint64 cy = 0;
    // The centre depends on the angle. Up to 135 degrees both coordinates are H/2; up to 225 it is
    // the picture's middle; beyond that both are W/2. For example, a 400 by 300 picture at 30
    // degrees turns about (150, 150).
    if (angle <= 135) {
        cx = H / 2;
        cy = H / 2;
    } else if (angle <= 225) {
        cx = W / 2;
        cy = H / 2;
    } else {
        cx = W / 2;
        cy = W / 2;
    }
    // Strictly between 45 and 135, or between 225 and 315, the output has swapped sides; at
    // exactly 45 or 135 it keeps the source's sides.
    const bool turned = (angle > 45 && angle < 135) || (angle > 225 && angle < 315);
    const int outW = static_cast<int>(turned ? H : W);
    const int outH = static_cast<int>(turned ? W : H);
    QImage result(outW, outH, QImage::Format_BGR888);
    if (result.isNull())
        return QImage();

    for (int yOut = 0; yOut < outH; ++yOut) {
        uchar* out = result.scanLine(yOut);
        const qint64 dy = yOut - cy;
        for (int xOut = 0; xOut < outW; ++xOut, out += 3) {
            const qint64 dx = xOut - cx;
            // Each output pixel takes the nearest source pixel, with no blending.
            const qint64 x = cx + nearest(dx * c - dy * s);
            const qint64 y = cy + nearest(dx * s + dy * c);
            if (x >= 0 && x <= W - 1 && y >= 0 && y <= H - 1) {
                const uchar* in = source.constScanLine(static_cast<int>(y)) + x * 3;
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            } else {
                out[0] = 0;    // blue
                out[1] = 0;    // green
                out[2] = 255;  // red
            }
        }
    }
    return result;
}

QByteArray JpegBytes(const QImage& bitmap)
{
    QByteArray bytes;
    QString why;
    // The encoder's reason becomes the FileWriteError message.
    if (!jpeg::Encode(bitmap, kJpegQuality, bytes, &why))
        throw FileWriteError(why.toStdString());
    return bytes;
}

void SaveBitmapAsJpeg(const QString& fileName, const QImage& bitmap)
{
    // The whole file is encoded before WriteFileReplacing is called, so an encoding failure throws
    // before anything is written.
    common::WriteFileReplacing(fileName, JpegBytes(bitmap));
}

void SaveBitmapAsBmp(const QString& fileName, const QImage& bitmap)
{
    QByteArray bytes;
    // bmp::Encode fails for a null picture or one whose file would pass 4 GB; the error names the
    // file.
    if (!bmp::Encode(bitmap, bytes))
        throw FileWriteError("The picture cannot be written as BMP: " + fileName.toStdString());
    common::WriteFileReplacing(fileName, bytes);
}

QSize ImageFileSize(const QString& fileName) { return ImageFileSize(fileName, nullptr); }

QSize ImageFileSize(const QString& fileName, bool* ok)
{
    if (ok)
        *ok = false;
    // An unknown kind gives 0 by 0. A known kind whose size cannot be read gives the error
    // picture's size, since that picture is what loading it shows.
    if (ImageKindOf(fileName) == ImageKind::Other)
        return QSize(0, 0);
    QSize size;
    if (PictureFileSize(fileName, size)) {
        if (ok)
            *ok = true;
        return size;
    }
    return ErrorImageSize();
}

bool ShrinkImageFile(const QString& fileName, int boxWidth, int boxHeight, bool keepAspect, double enlargement,
                     int angle)
{
    if (!IsRewritableKind(ImageKindOf(fileName)))
        return false;
    // The old time is read before anything is written, so that rewritePicture can restore it.
    const QDateTime modified = common::FileModified(fileName);
    bool read = false;
    // The fit comes from a single decode, and the turn is applied afterwards. So the box bounds
    // the picture before it turns, and a quarter turn may swap its sides.
    QImage bitmap = LoadAndFit(fileName, boxWidth, boxHeight, keepAspect, enlargement, &read);
    if (!read || bitmap.isNull())
        return false;  // never replace a picture with the error image
    if (angle != 0)
        bitmap = RotateBitmap(bitmap, angle);
    rewritePicture(fileName, bitmap, modified);
    return true;
}

bool RotateImageFile(const QString& fileName, int angle)
{
    if (angle == 0 || !IsRewritableKind(ImageKindOf(fileName)))
        return false;
    const QDateTime modified = common::FileModified(fileName);
    bool read = false;
    const QImage bitmap = LoadImageFile(fileName, &read);
    if (!read || bitmap.isNull())
        return false;
    // The whole picture is turned at full size and written back.
    rewritePicture(fileName, RotateBitmap(bitmap, angle), modified);
    return true;
}

// The drawn picture is written as JPEG whatever extension the name has.
void SaveNoPhoto(const QString& fileName) { SaveBitmapAsJpeg(fileName, NoPhotoImage()); }

}  // namespace kv::pictures
