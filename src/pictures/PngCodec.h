#pragma once

#include "pictures/DecodedPicture.h"

#include <QByteArray>

namespace kv::pictures::png {

// Decodes a whole PNG file held in memory with Qt's reader, at full size
// (PNG cannot be decoded reduced), transparent parts on white. A header
// claiming more pixels than a full decode may hold (FullDecodeRefusal) is
// refused before the pixels are allocated.
DecodedPicture Decode(const QByteArray& data);

}  // namespace kv::pictures::png
