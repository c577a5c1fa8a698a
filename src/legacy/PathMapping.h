#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kv::legacy {

// Stored paths of a legacy catalogue name folders of the machine it ran on
// ("D:\Photos\2003\"). A mapping names such a folder and where it is now
// ("D:\Photos=/srv/photos"): a stored path inside it is rewritten to the new
// place with "/" between its parts.
struct PathMapping {
    QString from;  // the old folder, without a trailing separator
    QString to;    // its new place, without a trailing separator
};

// "OLD=NEW" as given on the command line; nothing when either side is
// empty.
std::optional<PathMapping> ParsePathMapping(const QString& text);

// Whether the path still reads as one of the old machine's: a drive letter
// at its start or a backslash anywhere.
bool IsForeignPath(const QString& path);

// Rewrites stored paths with the longest mapping whose folder holds them.
// Folders compare without regard to letter case, "\" and "/" alike.
class PathMapper {
public:
    explicit PathMapper(std::vector<PathMapping> mappings);

    // The path in its new place, or nothing when no mapping holds it.
    std::optional<QString> map(const QString& path) const;

private:
    std::vector<PathMapping> m_mappings;  // longest folder first
};

}  // namespace kv::legacy
