/*
 * Decodes a slide's picture once, upright and at about the size the screen needs, then fits it to
 * the window on each paint. DecodeTurnedPicture swaps the screen's sides for quarter turns, so the
 * decoder's fit is computed on the unturned picture. It averages the result down to the fitted
 * size and rotates last. DecodeSlide chooses between that path, the error image and an unturned
 * preview. FitSlide and SlideOrigin then scale and centre the stored picture.
 */
#include "show/SlideImage.h"

#include "common/FileOperations.h"
#include "pictures/ImageFiles.h"
#include "pictures/PictureDecoders.h"
#include "pictures/Previews.h"
#include "pictures/Resample.h"
#include "show/SlideShow.h"

namespace kv::show {

namespace {

bool quarterTurn(int turn) { return turn == 90 || turn == 270; }

QSize turned(const QSize& size, int turn) { return quarterTurn(turn) ? size.transposed() : size; }

}  // namespace

SlideImage DecodeTurnedPicture(const QString& path, int turn, const QSize& screen, double enlargement)
{
    // The screen as the unturned picture sees it.
    const QSize box = turned(screen, turn);
    // For a 90 turn, a 1920x1080 screen becomes a 1080x1920 box for the unturned picture.
    const auto screenFit = [&](const QSize& full) {
        return pictures::FittedSize(full, box.width(), box.height(), true, enlargement);
    };
    pictures::DecodedPicture decoded = pictures::DecodePictureFile(path, screenFit);
    QImage picture = std::move(decoded.image);
    const QSize fullSize = decoded.fullSize;
    if (picture.isNull())
        return {};
    const QSize target = screenFit(fullSize);
    // The decoder may stop above the target, so the picture is averaged down here; it is never
    // enlarged at this step.
    if (target.isValid() && (picture.width() > target.width() || picture.height() > target.height()))
        picture = pictures::AreaAverage(picture, target.width(), target.height());
    if (turn != 0)
        picture = pictures::RotateBitmap(picture, turn);
    // fullSize is turned too, so FitSlide later fits with upright proportions.
    return {picture, turned(fullSize, turn)};
}

SlideImage DecodeSlide(const SlideSource& source, const QString& previewKey, const QSize& screen, double enlargement)
{
    if (source.imagePath.isEmpty())
        return {};
    if (!source.isPreview) {
        SlideImage slide = DecodeTurnedPicture(source.imagePath, source.turn, screen, enlargement);
        if (slide.isNull()) {
            const QImage error = pictures::ErrorImage();
            return {error, error.size()};
        }
        return slide;
    }
    // Previews are never turned; without a key the file is loaded as a plain image.
    const QImage preview = previewKey.isEmpty() ? pictures::LoadImageFile(source.imagePath)
                                                : pictures::LoadPreview(source.imagePath, previewKey, false);
    return {preview, preview.size()};
}

QImage FitSlide(const SlideImage& slide, const QSize& client, double enlargement)
{
    if (slide.isNull())
        return QImage();
    const QSize size = pictures::FittedSize(slide.fullSize, client.width(), client.height(), true, enlargement);
    if (size.isEmpty())
        return QImage();
    if (size == slide.picture.size())
        return slide.picture;
    return pictures::AreaAverage(slide.picture, size.width(), size.height());
}

QPoint SlideOrigin(const QSize& client, const QSize& image)
{
    // Integer division; the result goes negative when the image is larger than the client area.
    return QPoint((client.width() - image.width()) / 2, (client.height() - image.height()) / 2);
}

}  // namespace kv::show
