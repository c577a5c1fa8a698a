#include "web/ReportEntries.h"

namespace kv::web {

namespace {

QCollator caseBlindCollator(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

}  // namespace

TReportEntries::TReportEntries(const QLocale& locale)
    : m_entries(Before{caseBlindCollator(locale)})
{
}

bool TReportEntries::add(const QString& key, qint64 personId)
{
    // A TAB inside the key (typed into a name) would end it early: the page
    // generation takes the text after the first TAB as the person's ID.
    QString entry = key;
    entry.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return m_entries.insert(entry + QLatin1Char('\t') + QString::number(personId)).second;
}

QStringList TReportEntries::toStringList() const
{
    QStringList list;
    list.reserve(size());
    for (const QString& entry : m_entries)
        list << entry;
    return list;
}

qint64 TReportEntries::personId(const QString& entry)
{
    const qsizetype tab = entry.lastIndexOf(QLatin1Char('\t'));
    if (tab < 0)
        return -1;
    bool ok = false;
    const qint64 id = entry.mid(tab + 1).toLongLong(&ok);
    return ok ? id : -1;
}

}  // namespace kv::web
