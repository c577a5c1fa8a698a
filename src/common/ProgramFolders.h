#pragma once

#include <QString>

namespace kv::common {

// The folder of the files the program ships (templates, background, the
// user guide): "<program>/../share/kestrelview/" when it exists (an
// installed program, or the build tree's copy), else the program's own
// folder. Always ends with the separator.
QString ShippedFolder(const QString& programDir);

// Where the settings' defaults point: shipped read-only files (templates,
// the background picture) and the writable folders (previews, generated
// pages).
struct ProgramFolders {
    QString shipped;  // with a trailing separator
    QString data;     // with a trailing separator
};

// The folders of this installation: shipped files beside the program (or in
// its share folder), writable ones under the machine-wide data folder.
ProgramFolders installedProgramFolders();

}  // namespace kv::common
