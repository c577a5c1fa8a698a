#pragma once

#include <QString>

namespace kv::pictures {

// How a catalogued picture is turned to be upright: the RotateImage angle
// (0, 90, 180, 270; 90 a quarter turn clockwise, as RotateBitmap turns).
struct UprightTurn {
    int angle = 0;
    int exifOrientation = 0;  // the tag read, 0 when none
    bool mirrored = false;    // the tag also mirrors, which a turn cannot undo
};

// The turn of an Exif orientation value: 1 -> 0, 6 -> 90, 3 -> 180,
// 8 -> 270; the mirrored values as their turn (2 -> 0, 7 -> 90, 4 -> 180,
// 5 -> 270). Anything else is 0.
UprightTurn TurnOfExifOrientation(int orientation);

// The turn that shows the picture file upright, from its Exif orientation.
// HEIF files give 0: their decoder applies the turn the file stores, and
// their Exif tag describes the stored pixels. A mirrored orientation is
// logged: the picture is turned only.
UprightTurn UprightTurnOfFile(const QString& fileName);

}  // namespace kv::pictures
