#pragma once

#include "pictures/DecodedPicture.h"

#include <QByteArray>

namespace kv::pictures::webp {

// Decodes a WebP file held in memory with libwebp. A still picture is
// decoded straight at the minimum size when one is given (libwebp scales
// while decoding); an animated one gives its first frame, composed on its
// canvas, at full size. Transparent parts show white. Pictures beyond the
// full-decode bound are refused before decoding, truncated or damaged data
// fails.
DecodedPicture Decode(const QByteArray& data, const MinimumSize& minimumSize = {});

}  // namespace kv::pictures::webp
