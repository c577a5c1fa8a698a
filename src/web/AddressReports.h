#pragma once

#include "web/CurrentRecords.h"
#include "web/PageGeneration.h"
#include "web/ReportEntries.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::web {

// The people of the catalogue as an address book: the address page
// ("address.html"), the birthday page ("birthday.html") and the address
// export (a tab-separated text file), each over the chosen person groups.

// The person groups a report runs on, as the choosing window reads them.
struct TGroupChoice {
    // The chosen groups' IDs in the window's order; empty for all groups.
    QList<qint64> GroupIds;
    // "All Groups", or the chosen groups' descriptions joined by ", ".
    QString Label;
    bool IncludeDeceased = false;
};

// What the report entries are keyed by.
enum class EntryKey {
    Address,   // the last-name-first name; people without a name are left out
    Birthday,  // "MMDD" of the birth date, then the name; people without a birth date are left out
    Export,    // the birthday key with a birth date, otherwise the name
};

// "(2,5)" for the IDs 2 and 5; empty for none.
QString GroupListText(const QList<qint64>& groupIds);

// The person statement: "Select *", "From "Person.db"", then the group
// restriction (people without a group always belong) and the leaving out
// of the deceased, as the choice asks.
QStringList PersonQueryLines(const QList<qint64>& groupIds, bool includeDeceased);

// The key of a person, or empty when the person is left out.
QString ReportEntryKey(EntryKey kind, const QString& personDescription, double birthdate);

// Runs the person statement on PersonQuery behind "Please Wait: Searching
// Database!" and keys every person found.
TReportEntries CollectReportEntries(data::TProgramDataForm& dm, const QList<qint64>& groupIds, bool includeDeceased,
                                    EntryKey kind);

// The error that stops the address or birthday report when its template
// file is missing; empty when it is there.
QString ReportTemplateProblem(ReportKind kind);

// The address or birthday page for the chosen groups: the people found are
// written by the page generation from the kind's template. A missing
// template stops it with its error before anything is written; nobody
// found gives "Sorry, We did not find any data that matched your search
// Criteria!". True when a page was written.
bool FindReportPeople(data::TProgramDataForm& dm, const QList<qint64>& groupIds, bool includeDeceased, ReportKind kind);

// The address export for the chosen groups into the file, with
// "Address Export Created." when it is written. True when it was.
bool ExportAddressBook(data::TProgramDataForm& dm, const QList<qint64>& groupIds, bool includeDeceased,
                       const QString& fileName);

// The export file: the heading, then one line per entry from the person's
// record loaded with today as reference date, behind "Please Wait Creating
// Export File." with a gauge. Written under a temporary name that replaces
// the file only when complete; a file that cannot be made or written gives
// "Error: unable to create export file" and leaves an old file as it was.
bool WriteAddressExport(data::TProgramDataForm& dm, const TReportEntries& entries, const QString& fileName);

// The export's lines (without their CR LF): every field followed by a TAB,
// then "EOR". TABs, CRs and LFs inside a value become blanks; the second
// address line follows the first after a lone CR.
QString AddressExportHeading();
QString AddressExportLine(const TPersonData& person);

// The person slide show over the chosen groups (empty: all groups). The
// slide show's library installs it; the choosing window's "Slide Show
// Person" mode hands the choice over. True when a slide show ran.
using PersonSlideShow = std::function<bool(data::TProgramDataForm& dm, const QList<qint64>& groupIds,
                                           bool includeDeceased, QWidget* owner)>;

// Installs the person slide show; returns the previous one (tests put it back).
PersonSlideShow setPersonSlideShow(PersonSlideShow show);

// Runs the installed person slide show; false when none is installed.
bool RunPersonSlideShow(data::TProgramDataForm& dm, const QList<qint64>& groupIds, bool includeDeceased,
                        QWidget* owner);

}  // namespace kv::web
