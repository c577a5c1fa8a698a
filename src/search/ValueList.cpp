/*
 * Holds the list behind the Load Values window. load checks a stored value text before filling the
 * list. addDate and addLookup append entries and turn Add off once a single-value list holds an
 * entry. remove turns Add back on when the list empties, and result converts the entries back to
 * value text.
 */
#include "search/ValueList.h"

#include "common/DateText.h"
#include "search/AdvancedSearch.h"

namespace kv::search {

std::optional<QString> ValueListEntries::load(const QString& valueText, const std::function<QString(qint64)>& describe)
{
    m_entries.clear();
    m_addEnabled = true;
    QStringList pieces;
    // In single-value mode the whole text is one piece, even if it contains commas.
    if (AllowMany) {
        for (const QString& piece : valueText.split(QLatin1Char(',')))
            if (!piece.isEmpty())
                pieces << piece;
    } else if (!valueText.isEmpty()) {
        pieces << valueText;
    }
    const FieldType type = DateMode ? FieldType::Date : FieldType::Lookup;
    // Every piece is checked before any is added, so a bad piece leaves the list empty (it was
    // cleared above).
    for (const QString& piece : pieces)
        if (const auto bad = CheckConditionValue(type, false, piece))
            return QStringLiteral("Error: The value cannot be listed: ") + *bad;
    for (const QString& piece : pieces)
        m_entries << (DateMode ? piece : piece + QLatin1Char(',') + describe(piece.toLongLong()));
    // A single-value list that was loaded with its value starts with Add off, as it would after an
    // add.
    if (!AllowMany && !m_entries.isEmpty())
        m_addEnabled = false;
    return std::nullopt;
}

bool ValueListEntries::addDate(const QString& boxText)
{
    if (!m_addEnabled || !common::IsShortDateText(boxText))
        return false;
    // Written the one way the search reads, whatever way it was typed.
    m_entries << QLatin1Char('"') + common::ShortDateText(common::ReadShortDateText(boxText)) + QLatin1Char('"');
    added();
    return true;
}

bool ValueListEntries::addLookup(qint64 id, const QString& shown)
{
    if (!m_addEnabled || id < 0)
        return false;
    m_entries << QString::number(id) + QLatin1Char(',') + shown;
    added();
    return true;
}

// A single-value list turns Add off after its first entry; a many-value list keeps it on.
void ValueListEntries::added() { m_addEnabled = AllowMany; }

void ValueListEntries::remove(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries.removeAt(index);
    // Add is turned back on only when the list becomes empty, which in single-value mode means
    // removing the one entry.
    if (m_entries.isEmpty())
        m_addEnabled = true;
}

QString ValueListEntries::result() const
{
    QStringList values;
    for (const QString& entry : m_entries)
        values << (DateMode ? entry : entry.section(QLatin1Char(','), 0, 0));
    return values.join(QLatin1Char(','));
}

}  // namespace kv::search
