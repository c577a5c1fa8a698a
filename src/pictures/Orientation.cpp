/*
 * Turns an Exif orientation value into the turn that shows a picture upright, using a table of the
 * eight values. For a file, it reads that value through MetadataOrientation, except when the
 * file's kind is Other or HEIF. Mirrored values get their turn only, and the file is logged, since
 * the mirroring stays.
 */
#include "pictures/Orientation.h"

#include "pictures/ImageKinds.h"
#include "pictures/Metadata.h"

#include <QDir>
#include <QtDebug>

#include <array>

namespace kv::pictures {

namespace {

struct OrientationTurn {
    int orientation;
    int angle;
    bool mirrored;
};

constexpr std::array kTurns{
    OrientationTurn{.orientation = 1, .angle = 0, .mirrored = false},
    OrientationTurn{.orientation = 2, .angle = 0, .mirrored = true},
    OrientationTurn{.orientation = 3, .angle = 180, .mirrored = false},
    OrientationTurn{.orientation = 4, .angle = 180, .mirrored = true},
    OrientationTurn{.orientation = 5, .angle = 270, .mirrored = true},
    OrientationTurn{.orientation = 6, .angle = 90, .mirrored = false},
    OrientationTurn{.orientation = 7, .angle = 90, .mirrored = true},
    OrientationTurn{.orientation = 8, .angle = 270, .mirrored = false},
};

}  // namespace

UprightTurn TurnOfExifOrientation(int orientation)
{
    for (const OrientationTurn& turn : kTurns)
        if (turn.orientation == orientation)
            return {.angle = turn.angle, .exifOrientation = orientation, .mirrored = turn.mirrored};
    // Any value outside 1 to 8, including 0 from a file without the tag, gives angle 0 and
    // exifOrientation 0.
    return {};
}

UprightTurn UprightTurnOfFile(const QString& fileName)
{
    const ImageKind kind = ImageKindOf(fileName);
    // Checked before any metadata is read, so these files are never opened here.
    if (kind == ImageKind::Other || kind == ImageKind::Heif)
        return {};
    const UprightTurn turn = TurnOfExifOrientation(MetadataOrientation(fileName));
    if (turn.mirrored)
        qInfo().noquote() << QStringLiteral(
                                 "Picture file %1 is stored mirrored (Exif orientation %2): "
                                 "it is turned by %3 degrees but not mirrored back")
                                 .arg(QDir::toNativeSeparators(fileName))
                                 .arg(turn.exifOrientation)
                                 .arg(turn.angle);
    return turn;
}

}  // namespace kv::pictures
