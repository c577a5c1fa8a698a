/*
 * Works out start-up values from plain inputs: the folders to look in, the catalogue location
 * named in the ini file in the current directory, the command-line switches and the
 * directory-length limit. startupValues holds the one shared copy that start-up fills and the rest
 * of the program reads.
 */
#include "app/StartupValues.h"

#include "app/ReadSettings.h"
#include "common/FileOperations.h"
#include "common/HelpGuide.h"
#include "data/PgConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv::app {

QString commonAppDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no writable data location the folder is empty, so the default catalogue path becomes
    // the bare relative "Database".
    if (base.isEmpty())
        return {};
    return common::AddTrailingBackslash(base) + QStringLiteral("Kestrelview/");
}

LocationFolders systemLocationFolders()
{
    return {commonAppDataFolder(), QCoreApplication::applicationDirPath(), QDir::currentPath()};
}

DatabaseLocation resolveDatabaseLocation(const LocationFolders& folders)
{
    const QString defaultDir = folders.commonAppData + QStringLiteral("Database");
    const QDir current(folders.currentDir);
    const QString iniFile = current.filePath(QStringLiteral("Kestrelview.ini"));
    DatabaseLocation result;
    QString dir;
    TReadSettings ini(iniFile);
    if (!ini.isRead()) {
        dir = defaultDir;  // missing, or nothing a settings file can be
    } else {
        const QString value = ini.ReadString(QStringLiteral("Settings"), QStringLiteral("DatabaseLocation="),
                                             defaultDir);
        result.readOnly = ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("DatabaseReadOnly="), false);
        // A server URI returns before any folder fallback, so isDefault stays false and no
        // separator is appended.
        if (data::isServerLocation(value)) {
            // A catalogue on a PostgreSQL server: the URI as it stands.
            result.directory = value.trimmed();
            result.onServer = true;
            return result;
        }
        if (QDir::isAbsolutePath(value)) {
            dir = value;  // used as it stands, existing or not
        } else if (value.compare(QStringLiteral("DATABASE"), Qt::CaseInsensitive) == 0) {
            dir = common::AddTrailingBackslash(folders.executableDir) + QStringLiteral("Database");
        } else if (value.isEmpty() || !QFileInfo(current.filePath(value)).isDir()) {
            const QString underCommon = folders.commonAppData + value;
            dir = QFileInfo(underCommon).isDir() ? underCommon : defaultDir;
        } else {
            dir = current.filePath(value);
        }
    }
    // Compared before the separator is added and as exact text, so a value that reaches the same
    // folder by another spelling does not count as the default.
    result.isDefault = dir == defaultDir;
    result.directory = common::AddTrailingBackslash(dir);
    return result;
}

CommandLineSwitches parseCommandLine(const QStringList& parameters)
{
    CommandLineSwitches s;
    for (const QString& p : parameters) {
        const QString upper = p.toUpper();
        if (upper == u"-R" || upper == u"/R")
            s.resetPositions = true;
        if (upper == u"-S" || upper == u"/S")
            s.noSplash = true;
    }
    // Only the first parameter can mean Reset, and any letter case works; -R and -S count wherever
    // they appear.
    s.showClearDatabase = !parameters.isEmpty() && parameters.first().toUpper() == u"RESET";
    return s;
}

QString helpFile(const LocationFolders& folders) { return common::HelpContentsFile(folders.executableDir); }

bool databaseDirectoryTooLong(const QString& directory)
{
    // Counted in bytes of the local file-name encoding, not in characters, so multi-byte letters
    // reach the limit sooner.
    return QFile::encodeName(directory).size() > kMaxDatabaseDirectoryBytes;
}

QString maximumLengthMessage()
{
    return QStringLiteral(
               "Maximum Database Directory Length Exceeded!\rMaximum Database Directory Length is %1 "
               "bytes!\rAborting Application!")
        .arg(kMaxDatabaseDirectoryBytes);
}

StartupValues& startupValues()
{
    static StartupValues values;
    return values;
}

}  // namespace kv::app
