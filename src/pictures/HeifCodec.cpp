#include "pictures/HeifCodec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kv::pictures::heif {

namespace {

using Context = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using Handle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using Image = std::unique_ptr<heif_image, decltype(&heif_image_release)>;
using Options = std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)>;

// libheif ends some of its messages with a line break.
QString errorText(const heif_error& error) { return QString::fromUtf8(error.message).trimmed(); }

// Sides up to this are decoded whatever the picture's own size claims (a
// tile of a small picture may be larger than the picture).
constexpr int kLongestSideAlwaysDecoded = 8192;

QSize sizeOf(const heif_image_handle* handle)
{
    return QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

// The file's primary picture; null with the reason when there is none.
Handle primaryOf(heif_context* context, const QByteArray& data, QString& error)
{
    heif_error status = heif_context_read_from_memory_without_copy(context, data.constData(),
                                                                   static_cast<size_t>(data.size()), nullptr);
    heif_image_handle* handle = nullptr;
    if (status.code == heif_error_Ok)
        status = heif_context_get_primary_image_handle(context, &handle);
    if (status.code != heif_error_Ok)
        error = QStringLiteral("The HEIF file cannot be read: ") + errorText(status);
    return Handle(handle, heif_image_handle_release);
}

std::vector<Handle> thumbnailsOf(const heif_image_handle* primary)
{
    std::vector<Handle> out;
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return out;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    for (heif_item_id id : ids) {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(primary, id, &thumbnail).code == heif_error_Ok && thumbnail)
            out.emplace_back(thumbnail, heif_image_handle_release);
    }
    return out;
}

// Decodes one picture item as 24-bit, its stored turn and mirroring applied.
QImage decodeItem(heif_image_handle* handle, QString& error)
{
    const Options options(heif_decoding_options_alloc(), heif_decoding_options_free);
    options->ignore_transformations = 0;
    heif_image* decoded = nullptr;
    const heif_error status = heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                                options.get());
    const Image image(decoded, heif_image_release);
    if (status.code != heif_error_Ok || !image) {
        error = QStringLiteral("The HEIF picture cannot be decoded: ") + errorText(status);
        return QImage();
    }
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) {
        error = QStringLiteral("The HEIF picture decoded to no pixels");
        return QImage();
    }
    // Red, green, blue bytes to blue, green, red; the copy owns its pixels.
    return QImage(pixels, width, height, stride, QImage::Format_RGB888).convertToFormat(QImage::Format_BGR888);
}

}  // namespace

DecodedPicture Decode(const QByteArray& data, const MinimumSize& minimumSize)
{
    DecodedPicture result;
    const Context context(heif_context_alloc(), heif_context_free);
    const Handle primary = primaryOf(context.get(), data, result.error);
    if (!primary)
        return result;
    result.fullSize = sizeOf(primary.get());
    // The size checked below is the one the file gives its picture, but a
    // picture made of tiles is decoded by the tiles' own sizes: a damaged
    // file whose tiles claim far more would have libheif take gigabytes.
    // Nothing decoded may be larger than the picture itself.
    heif_context_set_maximum_image_size_limit(
        context.get(),
        std::max(kLongestSideAlwaysDecoded, std::max(result.fullSize.width(), result.fullSize.height()) + 1));
    std::vector<Handle> thumbnails = thumbnailsOf(primary.get());

    if (minimumSize) {
        const QSize needed = minimumSize(result.fullSize);
        heif_image_handle* best = nullptr;
        for (const Handle& thumbnail : thumbnails) {
            const QSize size = sizeOf(thumbnail.get());
            if (size.width() >= needed.width() && size.height() >= needed.height()
                && (!best || size.width() < heif_image_handle_get_width(best)))
                best = thumbnail.get();
        }
        if (best) {
            result.image = decodeItem(best, result.error);
            if (!result.image.isNull()) {
                result.error.clear();
                return result;
            }
        }
    }
    result.error = FullDecodeRefusal(result.fullSize);
    if (!result.error.isEmpty())
        return result;
    result.image = decodeItem(primary.get(), result.error);
    if (!result.image.isNull())
        return result;

    // The primary picture is damaged or missing: the largest thumbnail
    // still shows what the file holds.
    heif_image_handle* largest = nullptr;
    for (const Handle& thumbnail : thumbnails)
        if (!largest || heif_image_handle_get_width(thumbnail.get()) > heif_image_handle_get_width(largest))
            largest = thumbnail.get();
    if (!largest)
        return result;
    QString thumbnailError;
    result.image = decodeItem(largest, thumbnailError);
    if (result.image.isNull())
        return result;
    result.note = result.error + QStringLiteral("; its thumbnail is shown instead");
    result.error.clear();
    return result;
}

}  // namespace kv::pictures::heif
