/*
 * Chooses where shipped read-only files and per-user writable files live, relative to the
 * program's folder.
 */
#include "common/ProgramFolders.h"

#include "common/FileOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv::common {

QString ShippedFolder(const QString& programDir)
{
    QString shipped = QDir(programDir).filePath(QStringLiteral("../share/kestrelview"));
    // The program's own folder is used when the share folder is missing.
    if (!QFileInfo(shipped).isDir())
        shipped = programDir;
    return AddTrailingBackslash(QDir::cleanPath(shipped));
}

ProgramFolders installedProgramFolders()
{
    const QString shipped = ShippedFolder(QCoreApplication::applicationDirPath());
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Uses the home folder when no data location is reported.
    data = data.isEmpty() ? QDir::homePath() : data;
    return {shipped, AddTrailingBackslash(QDir(data).filePath(QStringLiteral("Kestrelview")))};
}

}  // namespace kv::common
