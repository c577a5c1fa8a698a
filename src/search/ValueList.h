#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kv::search {

// The entries of the Load Values window without its widgets. In lookup
// mode an entry is "ID,shown text", in date mode a "mm/dd/yyyy" date in
// double quotes. AllowMany: the row's condition takes a list of values.
class ValueListEntries {
public:
    bool DateMode = false;
    bool AllowMany = false;

    // LoadValueList: the entries of a row's value text. Several values are
    // cut at every ","; empty pieces are skipped. Lookup entries take their
    // text from describe(ID). A piece that is not a record ID (lookup) or a
    // date in double quotes (date mode) leaves the list empty and gives the
    // message to show.
    std::optional<QString> load(const QString& valueText, const std::function<QString(qint64)>& describe);

    // "Add" in date mode: a box text that reads as a date adds it as
    // "mm/dd/yyyy" in double quotes; anything else adds nothing (false).
    bool addDate(const QString& boxText);
    // "Add" in lookup mode: the row with this ID and its shown text.
    bool addLookup(qint64 id, const QString& shown);
    // "Delete": the entry at index (none selected afterwards).
    void remove(int index);

    const QStringList& entries() const { return m_entries; }
    bool addEnabled() const { return m_addEnabled; }
    bool deleteEnabled() const { return !m_entries.isEmpty(); }

    // ValueListResult: the entries joined by ",": dates as they stand,
    // lookup entries by their ID.
    QString result() const;

private:
    void added();
    QStringList m_entries;
    bool m_addEnabled = true;
};

}  // namespace kv::search
