/*
 * Decodes WebP bytes held in memory into a DecodedPicture. Decode reads only the header first,
 * picks a target size from the optional minimum-size callback and asks FullDecodeRefusal about
 * that size before any pixel work. A still picture is then decoded straight into a QImage's own
 * buffer, with libwebp scaling on the way. Animated data goes to firstFrame, which composes the
 * first frame on its canvas with the animation decoder. Both paths end in OnWhite, and each
 * failure returns the result with its error text set and no image.
 */
#include "pictures/WebpCodec.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

namespace kv::pictures::webp {

namespace {

// Views the QByteArray's bytes as the unsigned bytes libwebp's calls take, without copying them;
// the pointer is valid only while data lives and stays unchanged.
const uint8_t* bytesOf(const QByteArray& data) { return reinterpret_cast<const uint8_t*>(data.constData()); }

// The first frame of an animation on its canvas.
DecodedPicture firstFrame(const QByteArray& data, DecodedPicture result)
{
    WebPAnimDecoderOptions options;
    // The init call checks the library's ABI version against the header's, so false means the
    // linked libwebp and the compiled header disagree.
    if (!WebPAnimDecoderOptionsInit(&options)) {
        result.error = QStringLiteral("libwebp does not match its header");
        return result;
    }
    options.color_mode = MODE_bgrA;
    // Decoding stays on the caller's thread; libwebp starts no worker threads of its own.
    options.use_threads = 0;
    const WebPData input{bytesOf(data), static_cast<size_t>(data.size())};
    // The unique_ptr deletes the decoder on every return below, the failing ones included; a null
    // decoder from WebPAnimDecoderNew is never passed to the deleter and is tested before use.
    const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
        WebPAnimDecoderNew(&input, &options), WebPAnimDecoderDelete);
    WebPAnimInfo info;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The short-circuit order runs GetInfo only on a decoder that exists and GetNext only after
    // the info is read; any of these failing, or a null canvas, gives the same error.
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)
        || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || canvas == nullptr) {
        result.error = QStringLiteral("The first frame of the animated WebP file cannot be decoded");
        return result;
    }
    // Premultiplied blue, green, red, alpha bytes: Qt's premultiplied ARGB
    // on a little-endian machine. The canvas belongs to the decoder.
    const QImage frame(canvas, static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height),
                       static_cast<qsizetype>(info.canvas_width) * 4, QImage::Format_ARGB32_Premultiplied);
    result.image = OnWhite(frame);
    // fullSize is set again here to the canvas size that was actually decoded.
    result.fullSize = frame.size();
    return result;
}

}  // namespace

// Reads the header, fixes the target size, refuses oversized pictures, then either hands
// animations to firstFrame or decodes the still picture into a freshly allocated QImage; fullSize
// is set as soon as the header is read, so even a refused or failed decode reports it.
DecodedPicture Decode(const QByteArray& data, const MinimumSize& minimumSize)
{
    DecodedPicture result;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        result.error = QStringLiteral("libwebp does not match its header");
        return result;
    }
    const auto size = static_cast<size_t>(data.size());
    // WebPGetFeatures reads only the header: width, height and the alpha and animation flags, no
    // pixel data.
    if (WebPGetFeatures(bytesOf(data), size, &config.input) != VP8_STATUS_OK) {
        result.error = QStringLiteral("The WebP header cannot be read");
        return result;
    }
    result.fullSize = QSize(config.input.width, config.input.height);
    // The callback maps the full size to the smallest size the caller needs; without one the
    // picture is decoded whole. For example 4000 x 3000 with a callback giving 1000 x 750 decodes
    // at 1000 x 750.
    QSize target = minimumSize ? minimumSize(result.fullSize) : result.fullSize;
    // libwebp is asked only to scale down: an invalid target, or one larger on either side, falls
    // back to the full size, so 5000 x 750 asked of a 4000 x 3000 picture decodes at 4000 x 3000.
    if (!target.isValid() || target.width() > result.fullSize.width() || target.height() > result.fullSize.height())
        target = result.fullSize;
    // Animations are always decoded at full size, so scaled stays false for them even when the
    // target differs.
    const bool scaled = target != result.fullSize && !config.input.has_animation;
    // The refusal is checked for the size that will really be allocated, the scaled target or else
    // the full size; an empty text means go on.
    result.error = FullDecodeRefusal(scaled ? target : result.fullSize);
    if (!result.error.isEmpty())
        return result;
    if (config.input.has_animation)
        return firstFrame(data, std::move(result));

    const bool alpha = config.input.has_alpha != 0;
    // With alpha the image is 32-bit premultiplied, whose bytes on a little-endian machine are
    // MODE_bgrA's order; without alpha it is 24-bit BGR888, matching MODE_BGR, so libwebp's output
    // needs no conversion.
    QImage out(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888);
    // Qt gives a null image when the pixel buffer cannot be allocated.
    if (out.isNull()) {
        result.error = QStringLiteral("No memory for the decoded WebP picture");
        return result;
    }
    config.options.use_threads = 0;
    if (scaled) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
    config.output.colorspace = alpha ? MODE_bgrA : MODE_BGR;
    // With external memory libwebp writes straight into out's pixels, using Qt's line stride,
    // which may pad each line, and out's byte size as its bound.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.bits();
    config.output.u.RGBA.stride = static_cast<int>(out.bytesPerLine());
    config.output.u.RGBA.size = static_cast<size_t>(out.sizeInBytes());
    const VP8StatusCode status = WebPDecode(bytesOf(data), size, &config);
    // The output buffer is external, so this frees only what libwebp kept for itself; the pixels
    // stay owned by out.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        // The numeric libwebp status is kept in the text so the log shows which failure occurred.
        result.error = QStringLiteral("The WebP data cannot be decoded (libwebp status %1)").arg(int(status));
        return result;
    }
    result.image = OnWhite(out);
    return result;
}

}  // namespace kv::pictures::webp
