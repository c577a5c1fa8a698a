#pragma once

#include "pictures/DecodedPicture.h"

#include <QByteArray>

namespace kv::pictures::raw {

// Decodes a camera RAW file (CR2, CR3, NEF, ARW, DNG, ORF, RAF, RW2) held
// in memory with LibRaw, as the sensor stored it: the camera's orientation
// is not applied here (it is the picture's Exif orientation).
// With a minimum size, the JPEG preview the camera embedded is decoded
// instead (scaled down in the DCT domain) when it is at least that large;
// otherwise, or when there is none, the sensor data is developed at half
// size (full size without a minimum size). The full size is the developed
// picture's. Truncated data and sensor data beyond the decoder's memory
// bound are refused.
DecodedPicture Decode(const QByteArray& data, const MinimumSize& minimumSize = {});

}  // namespace kv::pictures::raw
