#include "data/IdList.h"

namespace kv::data {

namespace {

// A text as QString::number writes a whole number: an optional "-", then
// digits without leading zeros ("0" alone), and within qint64. Checked
// without making any text, as lists of thousands of IDs are appended.
bool isPlainNumber(const QString& id)
{
    const qsizetype start = id.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = id.size() - start;
    if (digits < 1 || digits > 19 || (id[start] == u'0' && (digits > 1 || start == 1)))
        return false;
    for (qsizetype i = start; i < id.size(); ++i)
        if (id[i] < u'0' || id[i] > u'9')
            return false;
    bool inRange = false;
    id.toLongLong(&inRange);
    return inRange;
}

}  // namespace

void IdList::clear()
{
    m_items.clear();
    m_set.clear();
    m_numbers.clear();
}

void IdList::append(const QString& id)
{
    m_items << id;
    m_set.insert(id);
    if (isPlainNumber(id))
        m_numbers.insert(id.toLongLong());
}

bool IdList::appendUnique(const QString& id)
{
    if (m_set.contains(id))
        return false;
    append(id);
    return true;
}

}  // namespace kv::data
