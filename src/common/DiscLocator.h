#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace kv::common {

// A mounted volume: its label and the directory it is mounted on.
struct MountedVolume {
    QString name;
    QString rootPath;
};

// The volumes to look on: the system's mounted, ready volumes unless
// replaced (tests list their own directories). An empty function restores
// the system's. Returns the previous one.
using VolumeList = std::function<QList<MountedVolume>()>;
VolumeList setVolumeList(VolumeList volumes);
QList<MountedVolume> MountedVolumes();

// Whether a stored file name may be looked for inside a directory: not
// empty, no NUL, and no "." or ".." among its parts ("/" or "\" separated),
// so it never leads out of the directory.
bool IsSafeStoredFileName(const QString& fileName);

// Finds a catalogued file that is not where the catalogue says: a file kept
// on a removable disc is found on whatever mount point the disc has now.
// First directory + fileName (a full path only: an empty or drive-letter
// directory is never resolved against the current directory). Then, on each
// volume whose label equals discLabel (ignoring case; an empty label never
// matches), under its root the stored directory's trailing parts, longest
// first ("D:\Photos\2001\" tries Photos/2001, 2001, then the root). Drive
// letters are never guessed. The full path found, or empty.
QString LocateFileOnDisc(const QString& directory, const QString& fileName, const QString& discLabel);

}  // namespace kv::common
