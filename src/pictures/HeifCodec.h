#pragma once

#include "pictures/DecodedPicture.h"

#include <QByteArray>

namespace kv::pictures::heif {

// Decodes the primary picture of a HEIF (HEIC) file held in memory with
// libheif, with the turn and mirroring the file stores applied, so that
// the result is upright (the Exif orientation inside the file describes
// the stored pixels and must not be applied again).
// With a minimum size, the smallest thumbnail the file carries that is at
// least that large is decoded instead of the whole picture. A primary
// picture that cannot be decoded falls back to the largest thumbnail
// (noted); a primary beyond the full-decode bound is refused.
DecodedPicture Decode(const QByteArray& data, const MinimumSize& minimumSize = {});

}  // namespace kv::pictures::heif
