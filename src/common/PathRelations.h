#pragma once

#include <QString>

namespace kv::common {

// A path as the file system resolves it, for comparing directories: made
// absolute, its existing part with links resolved, the rest cleaned and
// appended. Empty for an empty path.
QString ComparablePath(const QString& path);

// Whether path is the directory itself or lies anywhere below it, after
// both are resolved as ComparablePath does. False when either is empty.
bool IsSameOrInside(const QString& path, const QString& directory);

}  // namespace kv::common
