/*
 * Decodes camera RAW data held in memory through LibRaw, using either the camera's embedded JPEG
 * preview or the developed sensor data. Decode opens the buffer, records the developed size and
 * refuses a buffer that ends before the sensor data LibRaw located. With a minimum size it tries
 * embeddedPreview first, then falls back to develop, at half size when half size still meets the
 * minimum. Opened derives from LibRaw only to reach its unpacker data for the truncation check.
 * Failures come back as text in DecodedPicture.error with a null image.
 */
#include "pictures/RawCodec.h"

#include "pictures/JpegCodec.h"

#include <libraw/libraw.h>

#include <memory>

namespace kv::pictures::raw {

namespace {

// LibRaw with the extent of the sensor data it found, to tell a file cut
// short before the sensor data is unpacked.
class Opened : public LibRaw {
public:
    // Data offset plus data size is where the sensor data ends in the buffer. Both are widened
    // before adding, so the sum is formed in 64 bits.
    qint64 sensorDataEnd() const
    {
        const auto& unpacker = libraw_internal_data.unpacker_data;
        return static_cast<qint64>(unpacker.data_offset) + static_cast<qint64>(unpacker.data_size);
    }
};

QString librawError(const char* what, int code)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(libraw_strerror(code)));
}

// Opens the file as the sensor stored it; null with the reason otherwise.
std::unique_ptr<Opened> open(const QByteArray& data, QString& error)
{
    auto raw = std::make_unique<Opened>();
    // user_flip = 0 keeps the sensor's orientation. use_camera_wb asks LibRaw for the camera's
    // white balance.
    raw->imgdata.params.user_flip = 0;
    raw->imgdata.params.use_camera_wb = 1;
    // open_buffer takes a non-const pointer, hence the cast. LibRaw reads from the caller's
    // buffer, which Decode keeps alive longer than raw.
    const int status = raw->open_buffer(const_cast<char*>(data.constData()), static_cast<size_t>(data.size()));
    if (status != LIBRAW_SUCCESS) {
        error = librawError("The camera RAW file cannot be read", status);
        return nullptr;
    }
    return raw;
}

QSize developedSize(const Opened& raw) { return QSize(raw.imgdata.sizes.width, raw.imgdata.sizes.height); }

// The camera's JPEG preview when it is at least the size needed.
QImage embeddedPreview(Opened& raw, const QSize& needed)
{
    // Only a JPEG thumbnail is used. A bitmap thumbnail, a missing one or a failed unpack gives a
    // null image, so the caller develops the sensor data instead.
    if (raw.unpack_thumb() != LIBRAW_SUCCESS || raw.imgdata.thumbnail.tformat != LIBRAW_THUMBNAIL_JPEG
        || !raw.imgdata.thumbnail.thumb || raw.imgdata.thumbnail.tlength == 0)
        return QImage();
    // fromRawData does not copy: the bytes remain LibRaw's and are used only while raw is alive.
    const QByteArray jpegBytes = QByteArray::fromRawData(raw.imgdata.thumbnail.thumb,
                                                         static_cast<qsizetype>(raw.imgdata.thumbnail.tlength));
    // The callback asks for the needed size whatever the thumbnail's full size is. The check below
    // then rejects a thumbnail whose full size is smaller in either direction. Example: needed
    // 1600 x 1200 against a 1620 x 1080 thumbnail fails on the height.
    jpeg::DecodeResult decoded = jpeg::Decode(jpegBytes, [&](const QSize&) { return needed; });
    if (decoded.image.isNull() || decoded.fullSize.width() < needed.width()
        || decoded.fullSize.height() < needed.height())
        return QImage();
    return std::move(decoded.image);
}

QImage develop(Opened& raw, bool halfSize, QString& error)
{
    // Two bytes per sensor pixel estimates the unpacked data, multiplied in 64 bits. Example: 6000
    // x 4000 gives 48,000,000 bytes, checked against the JPEG decoder's memory bound before
    // anything is unpacked.
    const qint64 sensorBytes = qint64(raw.imgdata.sizes.raw_width) * raw.imgdata.sizes.raw_height * 2;
    if (sensorBytes <= 0 || sensorBytes > jpeg::kMaxDecoderMemory) {
        error = QStringLiteral("The camera RAW file claims %1 x %2 sensor pixels, more than can be decoded")
                    .arg(raw.imgdata.sizes.raw_width)
                    .arg(raw.imgdata.sizes.raw_height);
        return QImage();
    }
    // Set before unpack and dcraw_process, which read it.
    raw.imgdata.params.half_size = halfSize ? 1 : 0;
    int status = raw.unpack();
    if (status == LIBRAW_SUCCESS)
        status = raw.dcraw_process();
    if (status != LIBRAW_SUCCESS) {
        error = librawError("The camera RAW data cannot be developed", status);
        return QImage();
    }
    int memoryStatus = LIBRAW_SUCCESS;
    // The unique_ptr hands the image back to dcraw_clear_mem on every return path.
    const std::unique_ptr<libraw_processed_image_t, decltype(&LibRaw::dcraw_clear_mem)> developed(
        raw.dcraw_make_mem_image(&memoryStatus), LibRaw::dcraw_clear_mem);
    // Only an 8-bit, three-colour bitmap matches the RGB888 layout read below.
    if (!developed || developed->type != LIBRAW_IMAGE_BITMAP || developed->colors != 3 || developed->bits != 8) {
        error = librawError("The developed camera RAW picture cannot be kept", memoryStatus);
        return QImage();
    }
    // The QImage wraps LibRaw's memory with rows of width × 3 bytes and no copy. convertToFormat
    // produces an owned image before developed is freed.
    const QImage rgb(developed->data, developed->width, developed->height, qsizetype(developed->width) * 3,
                     QImage::Format_RGB888);
    return rgb.convertToFormat(QImage::Format_BGR888);
}

}  // namespace

DecodedPicture Decode(const QByteArray& data, const MinimumSize& minimumSize)
{
    DecodedPicture result;
    const std::unique_ptr<Opened> raw = open(data, result.error);
    if (!raw)
        return result;
    result.fullSize = developedSize(*raw);
    // Checked before anything is unpacked. fullSize is already filled in when this error is
    // returned.
    if (raw->sensorDataEnd() > data.size()) {
        result.error = QStringLiteral("The camera RAW file is cut short: its sensor data runs to byte %1 of %2")
                           .arg(raw->sensorDataEnd())
                           .arg(data.size());
        return result;
    }
    if (minimumSize) {
        const QSize needed = minimumSize(result.fullSize);
        result.image = embeddedPreview(*raw, needed);
        if (!result.image.isNull())
            return result;
        // Half size rounds up: 6001 x 4001 gives 3001 x 2001. The half-size flag is set only when
        // the needed size fits within that in both directions. Otherwise the full sensor data is
        // developed.
        const QSize half((result.fullSize.width() + 1) / 2, (result.fullSize.height() + 1) / 2);
        result.image = develop(*raw, needed.width() <= half.width() && needed.height() <= half.height(), result.error);
    } else {
        result.image = develop(*raw, false, result.error);
    }
    return result;
}

}  // namespace kv::pictures::raw
