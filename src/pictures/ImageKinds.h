#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv::pictures {

// The kinds of picture file the image toolkit reads. JPEG and BMP files
// are also written; the others are only ever read.
enum class ImageKind { Other = 0, Jpeg = 1, Bmp = 2, Png = 3, WebP = 4, Heif = 5, Raw = 6 };

// From the extension, any letter case: .jpg/.jpeg JPEG, .bmp BMP, .png PNG,
// .webp WebP, .heic/.heif HEIF, and the camera files .cr2, .cr3, .nef,
// .arw, .dng, .orf, .raf, .rw2 RAW.
ImageKind ImageKindOf(const QString& fileName);

// The kind the first bytes of a file say it holds (its magic numbers);
// Other when they match none. Any TIFF file counts as RAW: most camera
// files are TIFF inside.
ImageKind ContentKindOf(const QByteArray& head);

// A short name of the kind for messages: "JPEG", "PNG", ...
QString ImageKindName(ImageKind kind);

// Whether the toolkit can rewrite a picture of this kind in its own format
// (a turned or shrunk copy); originals of the other kinds stay untouched.
bool IsRewritableKind(ImageKind kind);

}  // namespace kv::pictures
