#pragma once

#include "pictures/DecodedPicture.h"
#include "pictures/ImageKinds.h"

#include <QByteArray>
#include <QString>

namespace kv::pictures {

// Decodes picture bytes with the decoder of the kind the file's name says.
// Bytes whose magic numbers show another kind of picture are refused (a
// file whose extension lies is not read as something it does not claim to
// be); bytes of no known kind are left to the named kind's decoder, which
// refuses them when they are damaged. A BMP picture keeps the file's pixel
// format; every other kind is 24-bit.
DecodedPicture DecodePicture(ImageKind named, const QByteArray& bytes, const MinimumSize& minimumSize = {});

// Reads and decodes the file (above). A failure is logged with the file's
// name and the reason; so is a note on how a picture was read.
DecodedPicture DecodePictureFile(const QString& fileName, const MinimumSize& minimumSize = {});

// The picture's full size, checked by the cheapest whole decode the format
// allows (JPEG at 1/8 scale, WebP scaled, a HEIF thumbnail, a RAW preview;
// PNG whole). False when the file cannot be read as the kind its name
// says or LoadImageFile would refuse it.
bool PictureFileSize(const QString& fileName, QSize& size);

}  // namespace kv::pictures
