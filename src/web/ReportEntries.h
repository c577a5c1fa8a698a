#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <set>

namespace kv::web {

// The people of an address or birthday report (or of the address export),
// each as "key" TAB person ID, kept in order by the whole text with the
// locale's collation, letter case ignored. An entry that compares equal to
// one already held is not added. Each addition costs a logarithmic number
// of comparisons, so 10,000 people are ordered without moving any entry.
class TReportEntries {
public:
    explicit TReportEntries(const QLocale& locale = QLocale());

    // Adds key TAB personId; false when an equal entry is held already.
    bool add(const QString& key, qint64 personId);

    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    void clear() { m_entries.clear(); }

    // The entries in order, as the page generation takes them.
    QStringList toStringList() const;

    // The person ID of an entry (the text after its TAB); -1 when none.
    static qint64 personId(const QString& entry);

private:
    struct Before {
        QCollator collator;
        bool operator()(const QString& a, const QString& b) const { return collator.compare(a, b) < 0; }
    };
    std::set<QString, Before> m_entries;
};

}  // namespace kv::web
