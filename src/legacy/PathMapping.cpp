/*
 * Parses "OLD=NEW" folder mappings and rewrites stored paths with them. PathMapper turns each
 * mapping's folder to "/" once and orders the mappings longest folder first. map() then takes the
 * first mapping whose folder is a case-insensitive prefix of the path ending at a whole folder
 * name.
 */
#include "legacy/PathMapping.h"

#include <algorithm>

namespace kv::legacy {

namespace {

// "\" and "/" alike, without the trailing separators (a root keeps its own).
QString withForwardSlashes(const QString& path)
{
    // Example: "D:\Photos\" becomes "D:/Photos", while "/" stays "/".
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

}  // namespace

std::optional<PathMapping> ParsePathMapping(const QString& text)
{
    // Split at the first '=', so NEW may itself contain '='; eq <= 0 rejects both a missing '='
    // and an empty OLD such as "=/srv".
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return std::nullopt;
    PathMapping m;
    m.from = text.left(eq).trimmed();
    m.to = text.mid(eq + 1).trimmed();
    while (m.from.size() > 1 && (m.from.endsWith(QLatin1Char('\\')) || m.from.endsWith(QLatin1Char('/'))))
        m.from.chop(1);
    // Only '/' is stripped from NEW, and a lone "/" is kept.
    while (m.to.size() > 1 && m.to.endsWith(QLatin1Char('/')))
        m.to.chop(1);
    if (m.from.isEmpty() || m.to.isEmpty())
        return std::nullopt;
    return m;
}

bool IsForeignPath(const QString& path)
{
    const bool driveLetter = path.size() >= 2 && path[0].isLetter() && path[0].unicode() < 128
                             && path[1] == QLatin1Char(':');
    return driveLetter || path.contains(QLatin1Char('\\'));
}

PathMapper::PathMapper(std::vector<PathMapping> mappings)
    : m_mappings(std::move(mappings))
{
    for (PathMapping& m : m_mappings)
        m.from = withForwardSlashes(m.from);
    // Stable, so mappings of equal folder length keep the order given and the earlier one wins.
    std::stable_sort(m_mappings.begin(), m_mappings.end(),
                     [](const PathMapping& a, const PathMapping& b) { return a.from.size() > b.from.size(); });
}

std::optional<QString> PathMapper::map(const QString& path) const
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const PathMapping& m : m_mappings) {
        if (!p.startsWith(m.from, Qt::CaseInsensitive))
            continue;
        const QString rest = p.mid(m.from.size());
        // The whole folder name must match: "D:/Photos" does not hold
        // "D:/Photos2". A drive root ("D:") holds whatever follows it.
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')) && !m.from.endsWith(QLatin1Char(':'))
            && !m.from.endsWith(QLatin1Char('/')))
            continue;
        // Example: "D:\Photos\2003\a.jpg" with D:\Photos=/srv/photos gives rest "/2003/a.jpg" and
        // the result "/srv/photos/2003/a.jpg"; a path equal to the folder gives NEW itself.
        QString mapped = m.to;
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')) && !mapped.endsWith(QLatin1Char('/')))
            mapped += QLatin1Char('/');
        if (mapped.endsWith(QLatin1Char('/')) && rest.startsWith(QLatin1Char('/')))
            mapped += rest.mid(1);
        else
            mapped += rest;
        return mapped;
    }
    return std::nullopt;
}

}  // namespace kv::legacy
