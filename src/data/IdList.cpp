#include "data/IdList.h"

namespace kv::data {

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
    bool isNumber = false;
    const qint64 n = id.toLongLong(&isNumber);
    if (isNumber && QString::number(n) == id)
        m_numbers.insert(n);
}

bool IdList::appendUnique(const QString& id)
{
    if (m_set.contains(id))
        return false;
    append(id);
    return true;
}

}  // namespace kv::data
