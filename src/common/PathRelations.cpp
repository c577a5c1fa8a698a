/*
 * Normalizes paths for directory comparison by resolving links in the deepest existing ancestor
 * and re-appending the missing components. IsSameOrInside then compares the two normalized forms
 * as strings.
 */
#include "common/PathRelations.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kv::common {

QString ComparablePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Walk up to the deepest part that exists; only that part has links to
    // resolve.
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        // The root's parent is itself, which ends the walk when nothing on the path exists.
        if (parent == existing)
            break;
        missing.prepend(info.fileName());
        existing = parent;
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    // canonicalFilePath() is empty when resolution fails, so the cleaned absolute path is used
    // instead.
    QString result = resolved.isEmpty() ? existing : resolved;
    for (const QString& part : missing)
        result = QDir::cleanPath(result + QLatin1Char('/') + part);
    return result;
}

bool IsSameOrInside(const QString& path, const QString& directory)
{
    if (path.isEmpty() || directory.isEmpty())
        return false;
    const QString inner = ComparablePath(path);
    QString outer = ComparablePath(directory);
    if (inner == outer)
        return true;
    // The trailing slash keeps "/data/photos2" from counting as inside "/data/photos"; "/" already
    // ends with one.
    if (!outer.endsWith(QLatin1Char('/')))
        outer += QLatin1Char('/');
    return inner.startsWith(outer);
}

}  // namespace kv::common
