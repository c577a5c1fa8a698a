/*
 * Builds the address and birthday pages and the tab-separated address export from the Person
 * table. CollectReportEntries runs the statement from PersonQueryLines on dm.PersonQuery and keys
 * each person with ReportEntryKey. FindReportPeople checks the template, then passes the entries
 * to the page generation through PageRun().ReportEntries. ExportAddressBook passes them to
 * WriteAddressExport, which reloads each person by ID to write a line. The person slide show is a
 * function held in a function-local static: setPersonSlideShow installs it and RunPersonSlideShow
 * calls it.
 */
#include "web/AddressReports.h"

#include "common/DateText.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "data/CatalogueNames.h"
#include "data/ProgramDataForm.h"
#include "data/StatusNotice.h"
#include "data/SystemInfo.h"
#include "reference/TextFiles.h"
#include "reference/TransferProgress.h"
#include "web/RecordLoads.h"
#include "web/ValueText.h"

namespace kv::web {

namespace {

const QString kNothingFound = QStringLiteral("Sorry, We did not find any data that matched your search Criteria!");
const QString kCannotCreateExport = QStringLiteral("Error: unable to create export file");

// The export's columns, in file order.
const char* const kExportHeadings[] = {
    "Person ID",  "Name",       "Last First", "Birth Month", "Birthday",      "Date of Death",
    "CurrentAge", "GroupName",  "Address",    "City",        "State",         "Zip Code",
    "Country",    "Home Phone", "Work Phone", "Cell Phone",  "email address", "Web Page",
};

// Each field followed by a TAB, then the end-of-record mark.
QString exportRecord(const QStringList& fields)
{
    // {"a", "b"} gives "a\tb\tEOR"; an empty list gives "EOR" alone.
    QString line;
    for (const QString& field : fields)
        line += field + QLatin1Char('\t');
    return line + QStringLiteral("EOR");
}

// A value as one field: a TAB would shift the columns and a line break
// would end the record.
QString fieldText(QString value)
{
    // Works on its own copy: "a\tb" becomes "a b".
    for (QChar& c : value)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return value;
}

// The report's template file by kind, and the error when it is missing.
struct ReportTemplate {
    // A pointer to a member of TSystemInfo, so the template check and the parse read the same
    // setting from SystemInfo() at the time they run.
    QString data::TSystemInfo::*file;
    const char* missing;
};

ReportTemplate reportTemplate(ReportKind kind)
{
    // Every kind other than Birthday gets the address template.
    if (kind == ReportKind::Birthday)
        return {.file = &data::TSystemInfo::BirthdayTemplate,
                .missing = "Error: There is no Birthday Template Defined, Cannot Run Report!"};
    return {.file = &data::TSystemInfo::AddressTemplate,
            .missing = "Error: There is no Address Template Defined, Cannot Run Report!"};
}

PersonSlideShow& installedPersonSlideShow()
{
    // Made on first use and kept until the program ends; it starts as an empty function.
    static PersonSlideShow show;
    return show;
}

}  // namespace

QString GroupListText(const QList<qint64>& groupIds)
{
    // Callers must not place the empty result in a statement; PersonQueryLines tests for no groups
    // itself.
    if (groupIds.isEmpty())
        return {};
    QStringList ids;
    for (qint64 id : groupIds)
        ids << QString::number(id);
    return QLatin1Char('(') + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

QStringList PersonQueryLines(const QList<qint64>& groupIds, bool includeDeceased)
{
    QStringList lines = {QStringLiteral("Select *"), QStringLiteral("From \"Person.db\"")};
    // With the IDs 2 and 5 and no deceased this adds "Where ((GroupType In (2,5)) or (GroupType is
    // Null))" and "And (DeathDate is NULL)". With no groups and the deceased included, no Where is
    // added at all.
    if (!groupIds.isEmpty()) {
        lines << QStringLiteral("Where ((GroupType In ") + GroupListText(groupIds)
                     + QStringLiteral(") or (GroupType is Null))");
        if (!includeDeceased)
            lines << QStringLiteral("And (DeathDate is NULL)");
    } else if (!includeDeceased) {
        lines << QStringLiteral("Where (DeathDate is NULL)");
    }
    return lines;
}

QString ReportEntryKey(EntryKey kind, const QString& personDescription, double birthdate)
{
    // Both parts are worked out for every kind, even though Address uses only the name.
    const QString name = LastNameFirst(personDescription);
    const QString birthday = BirthdaySortKey(birthdate);
    switch (kind) {
    case EntryKey::Address: return name;
    // An empty key is how a person is left out. Birthday drops people without a birthday key,
    // while Export falls back to the name alone.
    case EntryKey::Birthday: return birthday.isEmpty() ? QString() : birthday + name;
    case EntryKey::Export: return birthday.isEmpty() ? name : birthday + name;
    }
    // Reached only for a value outside the enum, which then leaves the person out.
    return {};
}

TReportEntries CollectReportEntries(data::TProgramDataForm& dm, const QList<qint64>& groupIds, bool includeDeceased,
                                    EntryKey kind)
{
    TReportEntries entries;
    data::Query& q = dm.PersonQuery;
    data::QueryScope closed(q);
    {
        // The braces keep the notice up only while the statement opens, not while the rows are
        // read.
        data::StatusNotice searching(QStringLiteral("Please Wait: Searching Database!"));
        q.openLines(PersonQueryLines(groupIds, includeDeceased));
    }
    for (q.first(); !q.eof(); q.next()) {
        // -1 marks a missing ID. Such rows, and rows with an empty key, are skipped.
        const qint64 id = data::readInteger(q, data::fields::PersonID, -1);
        const QString key = ReportEntryKey(kind, data::readText(q, data::fields::PersonDescription),
                                           data::readFloat(q, data::fields::Birthdate, 0.0));
        if (id != -1 && !key.isEmpty())
            entries.add(key, id);
    }
    return entries;
}

QString ReportTemplateProblem(ReportKind kind)
{
    const ReportTemplate t = reportTemplate(kind);
    // The setting is turned into a file name by TemplateFile. Both an empty name and a file that
    // is missing or on a drive that is not ready give the error.
    const QString file = data::TemplateFile(data::SystemInfo().*t.file);
    if (!file.isEmpty() && common::FileExistsOnReadyDrive(file))
        return {};
    return QString::fromLatin1(t.missing);
}

bool FindReportPeople(data::TProgramDataForm& dm, const QList<qint64>& groupIds, bool includeDeceased, ReportKind kind)
{
    // Checked before any database work, so a missing template stops the run with nothing cleared
    // or queried.
    const QString problem = ReportTemplateProblem(kind);
    if (!problem.isEmpty()) {
        common::showError(problem);
        return false;
    }
    Generation().NeededPreviews.clear();
    const TReportEntries entries = CollectReportEntries(
        dm, groupIds, includeDeceased, kind == ReportKind::Birthday ? EntryKey::Birthday : EntryKey::Address);
    if (entries.isEmpty()) {
        common::showError(kNothingFound);
        return false;
    }
    // Parses the same template setting that the check above accepted, read again from
    // SystemInfo().
    ParseReportTemplate(data::SystemInfo().*reportTemplate(kind).file);
    PageRun().ReportEntries = entries.toStringList();
    const GenerationResult result = GenerateReportPage(dm, kind);
    // Cleared again after the page, so no later run sees this report's previews.
    Generation().NeededPreviews.clear();
    return result.ok;
}

bool ExportAddressBook(data::TProgramDataForm& dm, const QList<qint64>& groupIds, bool includeDeceased,
                       const QString& fileName)
{
    // The export has no template, so no template check comes first.
    Generation().NeededPreviews.clear();
    const TReportEntries entries = CollectReportEntries(dm, groupIds, includeDeceased, EntryKey::Export);
    if (entries.isEmpty()) {
        common::showError(kNothingFound);
        return false;
    }
    // WriteAddressExport shows its own errors, so nothing more is said here.
    if (!WriteAddressExport(dm, entries, fileName))
        return false;
    common::showInformation(QStringLiteral("Address Export Created."));
    return true;
}

QString AddressExportHeading()
{
    QStringList headings;
    for (const char* heading : kExportHeadings)
        headings << QString::fromLatin1(heading);
    return exportRecord(headings);
}

QString AddressExportLine(const TPersonData& person)
{
    QString address = fieldText(person.Address1);
    // The CR is added after fieldText, so it stays in the field, while a CR inside Address2 itself
    // becomes a blank.
    if (!person.Address2.isEmpty())
        address += QLatin1Char('\r') + fieldText(person.Address2);
    return exportRecord({
        QString::number(person.PersonID),
        fieldText(person.Name),
        fieldText(person.LastFirst),
        person.BirthSortKey,
        common::DateTimeOrNotAvailable(person.Birthdate),
        common::DateTimeOrNotAvailable(person.DeathDate),
        person.CurrentAge,
        fieldText(person.GroupName),
        address,
        fieldText(person.City),
        fieldText(person.State),
        fieldText(person.ZipCode),
        fieldText(person.Country),
        fieldText(person.HomePhone),
        fieldText(person.WorkPhone),
        fieldText(person.CellPhone),
        fieldText(person.Email),
        fieldText(person.WebPage),
    });
}

bool WriteAddressExport(data::TProgramDataForm& dm, const TReportEntries& entries, const QString& fileName)
{
    reference::TextFileWriter file(fileName);
    if (!file.open()) {
        common::showError(kCannotCreateExport);
        return false;
    }
    const QStringList list = entries.toStringList();
    {
        // The gauge counts entries. Its scope ends before commit, so the gauge is gone before any
        // commit error appears.
        reference::ProgressRun progress(nullptr, QStringLiteral("Please Wait Creating Export File."), int(list.size()));
        file.writeLine(AddressExportHeading());
        // Worked out once, so every line has the same reference date.
        const double today = common::DesktopDays(Generation().Now().date());
        // One TPersonData is reused and loaded again for each entry.
        TPersonData person;
        for (const QString& entry : list) {
            LoadPersonData(dm, person, TReportEntries::personId(entry), today, PersonImageTags::Skip);
            progress.step();
            file.writeLine(AddressExportLine(person));
        }
    }
    // A failed commit gives the same message as a file that could not be opened.
    if (!file.commit()) {
        common::showError(kCannotCreateExport);
        return false;
    }
    return true;
}

PersonSlideShow setPersonSlideShow(PersonSlideShow show)
{
    // The old show is moved out before the new one goes in, so the caller gets it back intact.
    PersonSlideShow previous = std::move(installedPersonSlideShow());
    installedPersonSlideShow() = std::move(show);
    return previous;
}

bool RunPersonSlideShow(data::TProgramDataForm& dm, const QList<qint64>& groupIds, bool includeDeceased, QWidget* owner)
{
    const PersonSlideShow& show = installedPersonSlideShow();
    // An empty function means none is installed: the result is false and nothing is called.
    return show && show(dm, groupIds, includeDeceased, owner);
}

}  // namespace kv::web
