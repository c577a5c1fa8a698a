/*
 * Finds a catalogued file either at its stored path or on a removable volume found by its label.
 * The volumes come from one replaceable function held in a static, or from Qt's list of mounted
 * volumes when that function is empty. LocateFileOnDisc checks the name with IsSafeStoredFileName
 * before any lookup, then tries the stored path, then paths built under each matching volume's
 * root.
 */
#include "common/DiscLocator.h"

#include "common/FileTransfer.h"

#include <QDir>
#include <QRegularExpression>
#include <QStorageInfo>

namespace kv::common {

namespace {

VolumeList& volumeList()
{
    // A function-local static, so a replacement set by setVolumeList lasts across calls; it starts
    // empty, which selects the system's volumes.
    static VolumeList volumes;
    return volumes;
}

QStringList pathParts(const QString& path)
{
    // One slash or backslash per match; SkipEmptyParts drops doubled, leading and trailing
    // separators, so "D:\\Photos\\" gives "D:", "Photos".
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators, Qt::SkipEmptyParts);
}

bool isDriveLetter(const QString& part)
{
    // "D:" passes; "D:x", "1:" and ":" do not.
    return part.size() == 2 && part[1] == QLatin1Char(':') && part[0].isLetter();
}

}  // namespace

VolumeList setVolumeList(VolumeList volumes)
{
    // The old function is handed back so the caller can put it back later with another
    // setVolumeList call.
    VolumeList previous = std::move(volumeList());
    volumeList() = std::move(volumes);
    return previous;
}

QList<MountedVolume> MountedVolumes()
{
    // A set function replaces the system query entirely, and its list is used unfiltered.
    if (volumeList())
        return volumeList()();
    QList<MountedVolume> out;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            out.append({v.name(), v.rootPath()});
    return out;
}

bool IsSafeStoredFileName(const QString& fileName)
{
    // trimmed() also rejects names made only of blanks.
    if (fileName.trimmed().isEmpty() || fileName.contains(QChar(0)))
        return false;
    for (const QString& part : pathParts(fileName))
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

QString LocateFileOnDisc(const QString& directory, const QString& fileName, const QString& discLabel)
{
    if (!IsSafeStoredFileName(fileName))
        return {};
    // The directory is joined without adding a separator, so a stored directory must already end
    // with one ("D:\Photos\" + "a.jpg").
    const QString stored = directory + fileName;
    if (AbsoluteFileExists(stored))
        return stored;
    if (discLabel.trimmed().isEmpty())
        return {};
    // Drive letters and dot parts are dropped so they are never placed under a volume root:
    // "D:\Photos\2001\" gives Photos, 2001.
    QStringList parts;
    for (const QString& part : pathParts(directory))
        if (!isDriveLetter(part) && part != QLatin1String(".") && part != QLatin1String(".."))
            parts << part;
    // Rejoined with "/" so a stored name such as "sub\a.jpg" is found on this system.
    const QString name = pathParts(fileName).join(QLatin1Char('/'));
    for (const MountedVolume& volume : MountedVolumes()) {
        if (volume.name.compare(discLabel.trimmed(), Qt::CaseInsensitive) != 0 || volume.rootPath.isEmpty())
            continue;
        const QString root = QDir(volume.rootPath).absolutePath();
        // first runs up to parts.size() inclusive, so the last try has an empty tail: the file
        // directly under the root.
        for (qsizetype first = 0; first <= parts.size(); ++first) {
            const QStringList tail = parts.mid(first);
            // cleanPath collapses the doubled slash that appears when the root is "/".
            const QString candidate = QDir::cleanPath(
                root + QLatin1Char('/') + (tail.isEmpty() ? QString() : tail.join(QLatin1Char('/')) + QLatin1Char('/'))
                + name);
            if (AbsoluteFileExists(candidate))
                return candidate;
        }
    }
    return {};
}

}  // namespace kv::common
