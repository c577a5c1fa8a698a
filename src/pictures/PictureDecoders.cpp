/*
 * Picks a decoder from a table by the kind a file's name gives, after checking that the first
 * bytes do not show another kind. DecodePictureFile reads the whole file, decodes it, and logs the
 * failure or note. PictureFileSize takes the same path with the smallest decode to find the full
 * size; for bounded kinds it also refuses sizes that FullDecodeRefusal rejects.
 */
#include "pictures/PictureDecoders.h"

#include "common/FileOperations.h"
#include "pictures/BmpCodec.h"
#include "pictures/HeifCodec.h"
#include "pictures/JpegCodec.h"
#include "pictures/PngCodec.h"
#include "pictures/RawCodec.h"
#include "pictures/WebpCodec.h"

#include <QDir>
#include <QtDebug>

#include <array>

namespace kv::pictures {

namespace {

// Decodes the whole BMP whatever the minimum size; fullSize is set only on success.
DecodedPicture decodeBmp(const QByteArray& bytes, const MinimumSize&)
{
    DecodedPicture result;
    if (bmp::Decode(bytes, result.image))
        result.fullSize = result.image.size();
    else
        result.error = QStringLiteral("The BMP data cannot be read");
    return result;
}

DecodedPicture decodePng(const QByteArray& bytes, const MinimumSize&) { return png::Decode(bytes); }

struct Decoder {
    ImageKind kind;
    DecodedPicture (*decode)(const QByteArray&, const MinimumSize&);
    // Whether LoadImageFile refuses a picture beyond FullDecodeRefusal even
    // where a reduced decode of it succeeds.
    bool fullDecodeBounded;
};

// A kind absent from this table has no decoder, so DecodePicture refuses it and PictureFileSize
// gives false.
const std::array kDecoders{
    Decoder{.kind = ImageKind::Jpeg, .decode = jpeg::Decode, .fullDecodeBounded = false},
    Decoder{.kind = ImageKind::Bmp, .decode = decodeBmp, .fullDecodeBounded = false},
    Decoder{.kind = ImageKind::Png, .decode = decodePng, .fullDecodeBounded = true},
    Decoder{.kind = ImageKind::WebP, .decode = webp::Decode, .fullDecodeBounded = true},
    Decoder{.kind = ImageKind::Heif, .decode = heif::Decode, .fullDecodeBounded = true},
    Decoder{.kind = ImageKind::Raw, .decode = raw::Decode, .fullDecodeBounded = false},
};

const Decoder* decoderOf(ImageKind kind)
{
    for (const Decoder& decoder : kDecoders)
        if (decoder.kind == kind)
            return &decoder;
    return nullptr;
}

// Why the bytes are not read as the named kind; empty when they may be.
QString contentRefusal(ImageKind named, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("The file is empty");
    // Only the first 64 bytes are sniffed; a content kind of Other is left for the named decoder
    // to judge.
    const ImageKind content = ContentKindOf(bytes.left(64));
    if (content == ImageKind::Other || content == named)
        return QString();
    return QStringLiteral("The file holds a %1 picture, not the %2 picture its name says")
        .arg(ImageKindName(content), ImageKindName(named));
}

void logFailure(const QString& fileName, const QString& why)
{
    qWarning().noquote()
        << QStringLiteral("Picture file %1 cannot be read: %2").arg(QDir::toNativeSeparators(fileName), why);
}

}  // namespace

DecodedPicture DecodePicture(ImageKind named, const QByteArray& bytes, const MinimumSize& minimumSize)
{
    DecodedPicture result;
    const Decoder* decoder = decoderOf(named);
    if (!decoder) {
        result.error = QStringLiteral("The file is not of a picture kind that can be read");
        return result;
    }
    result.error = contentRefusal(named, bytes);
    if (!result.error.isEmpty())
        return result;
    // The decoder's result replaces result whole, including its error.
    return decoder->decode(bytes, minimumSize);
}

DecodedPicture DecodePictureFile(const QString& fileName, const MinimumSize& minimumSize)
{
    QByteArray bytes;
    DecodedPicture result;
    if (!common::ReadWholeFile(fileName, bytes))
        result.error = QStringLiteral("The file cannot be opened");
    else
        result = DecodePicture(ImageKindOf(fileName), bytes, minimumSize);
    // A null image marks failure. A decoder that fails without a reason gets a general one, so
    // each logged failure carries a reason.
    if (result.image.isNull()) {
        if (result.error.isEmpty())
            result.error = QStringLiteral("The picture cannot be decoded");
        logFailure(fileName, result.error);
    } else if (!result.note.isEmpty()) {
        qInfo().noquote() << QStringLiteral("Picture file %1: %2").arg(QDir::toNativeSeparators(fileName), result.note);
    }
    return result;
}

bool PictureFileSize(const QString& fileName, QSize& size)
{
    const ImageKind named = ImageKindOf(fileName);
    const Decoder* decoder = decoderOf(named);
    QByteArray bytes;
    if (!decoder || !common::ReadWholeFile(fileName, bytes))
        return false;
    // JPEG's size comes from jpeg::Decodes, without the FullDecodeRefusal check.
    if (named == ImageKind::Jpeg)
        return contentRefusal(named, bytes).isEmpty() && jpeg::Decodes(bytes, &size);
    // The smallest decode each format allows checks the whole file.
    const DecodedPicture decoded = DecodePicture(named, bytes, [](const QSize&) { return QSize(1, 1); });
    // For PNG, WebP and HEIF, a size FullDecodeRefusal refuses gives false, even though this
    // reduced decode succeeded.
    if (decoded.image.isNull() || (decoder->fullDecodeBounded && !FullDecodeRefusal(decoded.fullSize).isEmpty()))
        return false;
    size = decoded.fullSize;
    // A decoder that returns an image but no valid fullSize gives false.
    return size.isValid();
}

}  // namespace kv::pictures
