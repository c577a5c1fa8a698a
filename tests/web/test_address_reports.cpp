// The address book, birthday and export reports without windows: the
// person statement, the entries' keys and order, the pages written from
// small templates, the export file byte for byte, and the failures that
// must leave pages and files as they were.
#include "support/QtPrinters.h"
#include "support/StatusRecorder.h"
#include "support/TempCatalogue.h"
#include "support/TestApplication.h"
#include "support/TestFiles.h"

#include "common/DateText.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "data/EngineError.h"
#include "data/StatusNotice.h"
#include "data/SystemInfo.h"
#include "reference/TransferProgress.h"
#include "web/AddressReports.h"
#include "web/CurrentRecords.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <csignal>
#include <sys/resource.h>

using namespace kv::web;
using kv::common::MessageAnswer;
using kv::common::MessageKind;
using kv::data::SystemInfo;
using kv::test::readFile;
using kv::test::writeFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Groups 2 "Family", 5 "Smith; Jones, NY", 7 "Club". People:
//  1 Ann Baker, born 5 June 1950, group 2, two address lines
//  2 bob adams, no birth date, group 5
//  3 Cy Dean, group 7
//  4 Di Evans, born 1 June 1930, died 2000, group 2
//  5 Ed Fox, no group
//  6 no name, born 29 February 1972, no group
//  7 a name of blanks only, no group
//  8 Zoë Ωmega, born 24 December 1990, group 7, a TAB in the city
const char* const kPeople = R"sql(
INSERT INTO PersonGroup (PersonGroupID, PersonGroupDescription) VALUES (2, 'Family'), (5, 'Smith; Jones, NY'), (7, 'Club');
INSERT INTO Person (PersonID, PersonDescription, Birthdate, DeathDate, GroupType, Address1, Address2, City, State,
                    ZipCode, Country, HomePhone, WorkPhone, CellPhone, Email, WebPage) VALUES
  (1, 'Ann Baker', '1950-06-05', NULL, 2, '1 Main St', 'Flat 4', 'Springfield', 'IL', '62701-', 'USA',
   '555-1', '555-2', '555-3', 'ann@example.org', 'example.org/ann'),
  (2, 'bob adams', NULL, NULL, 5, '2 Side St', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (3, 'Cy Dean', NULL, NULL, 7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (4, 'Di Evans', '1930-06-01', '2000-01-01', 2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (5, 'Ed Fox', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (6, NULL, '1972-02-29', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (7, '   ', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (8, 'Zoë Ωmega', '1990-12-24', NULL, 7, 'Straße 1', NULL, 'Köln	Nord', NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL);
)sql";

// A heading per first letter and a list item per person; headingsAndItems picks out exactly these
// lines.
const char* const kAddressTemplate =
    "<ul>\n%ReportStart%\n<h2>%PersonFirstLetterOfLastName%</h2>\n"
    "%ReportDetailStart%\n<li>%PersonName%</li>\n%ReportDetailEnd%\n%ReportEnd%\n"
    "</ul>\n";
// A heading per birth month, written with the month's long name.
const char* const kBirthdayTemplate =
    "<ul>\n%ReportStart%\n<h2>%PersonBirthMonthLong%</h2>\n"
    "%ReportDetailStart%\n<li>%PersonName% %PersonBirthday%</li>\n"
    "%ReportDetailEnd%\n%ReportEnd%\n</ul>\n";

// The person IDs of entries, in order.
QList<qint64> entryIds(const QStringList& entries)
{
    // Each entry is a key, a TAB, then the person ID; personId reads the number after the TAB.
    QList<qint64> ids;
    for (const QString& entry : entries)
        ids << TReportEntries::personId(entry);
    return ids;
}

// The first field of every record line of an export (the heading left out).
QList<qint64> exportedIds(const QByteArray& bytes)
{
    QList<qint64> ids;
    const QList<QByteArray> lines = bytes.split('\n');
    // Starts at 1 to skip the heading. Split on '\n', each line keeps its '\r', and the empty
    // piece after the last line break is skipped.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            ids << lines[i].left(lines[i].indexOf('\t')).toLongLong();
    return ids;
}

// The <h2> and <li> lines of a page, in order.
QStringList headingsAndItems(const QString& page)
{
    QStringList lines;
    // Splitting on CR LF means a line ended any other way stays joined to the next and drops out.
    for (const QString& line : page.split(QStringLiteral("\r\n")))
        if (line.startsWith(u"<h2>") || line.startsWith(u"<li>"))
            lines << line;
    return lines;
}

// Records the gauges too, counted with the status texts.
struct StatusRecorder : kv::test::StatusRecorder, kv::reference::TransferProgress {
    void start(const QString& text, int maximum) override
    {
        shown << text + QStringLiteral(" 0-") + QString::number(maximum);
        ++open;
    }
    void setPosition(int) override {}
    void finish() override { --open; }
};

class AddressReportTest : public ::testing::Test {
protected:
    kv::test::OpenDataModule m;
    QTemporaryDir work;
    QTemporaryDir siteFolder;  // apart from the templates' folder, as a site must be
    kv::common::ScriptedMessages messages;

    QString path(const QString& name) const { return work.filePath(name); }
    QString sitePath(const QString& name) const { return siteFolder.filePath(QStringLiteral("site/")) + name; }

    void SetUp() override
    {
        kv::test::testApplication<QGuiApplication>();
        m.db().exec(QString::fromUtf8(kPeople));
        // Defaults first, so no setting from an earlier test survives.
        SystemInfo() = kv::data::TSystemInfo();
        kv::data::TSystemInfo& info = SystemInfo();
        info.PreviewDir = kv::common::AddTrailingBackslash(path(QStringLiteral("previews")));
        info.GenerateLocation = kv::common::AddTrailingBackslash(siteFolder.filePath(QStringLiteral("site")));
        info.AddressTemplate = path(QStringLiteral("Address.htm"));
        info.BirthdayTemplate = path(QStringLiteral("Birthday.htm"));
        writeFile(info.AddressTemplate, kAddressTemplate);
        writeFile(info.BirthdayTemplate, kBirthdayTemplate);
        CurrentRecords() = TCurrentRecords();
        Generation() = TGenerationState();
        // A fixed clock keeps the export's ages stable; person 1's CurrentAge comes out as 72.
        Generation().Now = [] { return QDateTime(QDate(2023, 3, 1), QTime(10, 0)); };
        // "Open the report?" is answered No.
        messages.setDefaultAnswer(MessageAnswer::No);
    }

    void TearDown() override
    {
        SystemInfo() = kv::data::TSystemInfo();
        Generation() = TGenerationState();
    }

    QString page(const char* name) const { return QString::fromUtf8(readFile(sitePath(QString::fromLatin1(name)))); }
};

// The status text and gauge close on success, on a failed write and on an engine error.
TEST_F(AddressReportTest, StatusWindowsCloseOnEveryPath)
{
    StatusRecorder status;
    kv::data::setStatusDisplay(&status);
    kv::reference::installTransferProgress(&status);
    const QString searching = QStringLiteral("Please Wait: Searching Database!");
    // Seven people: all groups with the deceased, less person 7, whose name is blank and who has
    // no birth date.
    const QString exporting = QStringLiteral("Please Wait Creating Export File. 0-7");

    EXPECT_TRUE(ExportAddressBook(m.dm, {}, true, path(QStringLiteral("out.txt"))));
    EXPECT_EQ(status.shown, (QStringList{searching, exporting}));
    EXPECT_EQ(status.open, 0);

    status.shown.clear();
    // The work directory itself is not a writable file, so the export fails before its gauge
    // starts.
    EXPECT_FALSE(ExportAddressBook(m.dm, {}, true, work.path()));
    EXPECT_EQ(status.shown, QStringList{searching});
    EXPECT_EQ(status.open, 0);

    // An engine error ends the command with its message (shown by the
    // program's default error display), every status window closed.
    m.db().exec(QStringLiteral("DROP TABLE Person"));
    status.shown.clear();
    EXPECT_THROW(FindReportPeople(m.dm, {2}, false, ReportKind::Address), kv::data::EngineError);
    EXPECT_EQ(status.shown, QStringList{searching});
    EXPECT_EQ(status.open, 0);

    // Uninstalled so no later test reports into this recorder after it is destroyed.
    kv::reference::installTransferProgress(nullptr);
    kv::data::setStatusDisplay(nullptr);
}

// With groups, people in them or in no group are taken. The deceased filter is joined with "And"
// after the group condition, or is the only "Where" when all groups are chosen. All groups with
// the deceased adds no condition.
TEST(PersonQuery, LinesFollowTheChoice)
{
    const struct {
        const char* name;
        QList<qint64> groups;
        bool includeDeceased;
        QStringList lines;
    } cases[] = {
        {"groups 2 and 5, deceased left out",
         {2, 5},
         false,
         {"Select *", "From \"Person.db\"", "Where ((GroupType In (2,5)) or (GroupType is Null))",
          "And (DeathDate is NULL)"}},
        {"one group with the deceased",
         {7},
         true,
         {"Select *", "From \"Person.db\"", "Where ((GroupType In (7)) or (GroupType is Null))"}},
        {"all groups, deceased left out", {}, false, {"Select *", "From \"Person.db\"", "Where (DeathDate is NULL)"}},
        {"all groups with the deceased", {}, true, {"Select *", "From \"Person.db\""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PersonQueryLines(c.groups, c.includeDeceased), c.lines) << c.name;
}

TEST(ReportKeys, ByKind)
{
    // The birth date is passed as this day count; 0.0 stands for no birth date.
    const double june5 = kv::common::DesktopDays(QDate(1950, 6, 5));
    const double feb29 = kv::common::DesktopDays(QDate(1972, 2, 29));
    const struct {
        EntryKey kind;
        const char* name;
        double birth;
        const char* key;
    } cases[] = {
        {EntryKey::Address, "Ann Baker", june5, "Baker,Ann"},
        {EntryKey::Address, "   ", june5, ""},
        {EntryKey::Birthday, "Ann Baker", june5, "0605Baker,Ann"},
        {EntryKey::Birthday, "Ann Baker", 0.0, ""},
        {EntryKey::Birthday, "", feb29, "0229"},
        {EntryKey::Export, "Ann Baker", june5, "0605Baker,Ann"},
        {EntryKey::Export, "Ann Baker", 0.0, "Baker,Ann"},
        {EntryKey::Export, "", feb29, "0229"},
        {EntryKey::Export, "", 0.0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportEntryKey(c.kind, QString::fromUtf8(c.name), c.birth), QString::fromLatin1(c.key))
            << c.name << " " << int(c.kind);
}

// In each locale, "0605..." (3) sorts first, digits before letters, then adams (2), Baker (1) with
// case ignored, and "Smith" (4) before "Smith,John" (5), the shorter prefix first.
TEST(ReportEntries, OrderIgnoresCaseAndDropsEqualEntries)
{
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        const std::string name = locale.name().toStdString();
        TReportEntries entries(locale);
        EXPECT_TRUE(entries.add(QStringLiteral("Baker,Ann"), 1)) << name;
        EXPECT_TRUE(entries.add(QStringLiteral("adams,bob"), 2)) << name;
        EXPECT_TRUE(entries.add(QStringLiteral("0605Baker,Ann"), 3)) << name;
        EXPECT_TRUE(entries.add(QStringLiteral("Smith"), 4)) << name;
        EXPECT_TRUE(entries.add(QStringLiteral("Smith,John"), 5)) << name;
        // The same entry in other letters is not added again.
        EXPECT_FALSE(entries.add(QStringLiteral("BAKER,ANN"), 1)) << name;
        EXPECT_EQ(entryIds(entries.toStringList()), (QList<qint64>{3, 2, 1, 4, 5})) << name;
    }
}

TEST(ReportEntries, TabInsideAKeyKeepsTheId)
{
    TReportEntries entries;
    // The TAB in the key becomes a blank, so the only TAB left separates key and ID; a string
    // without one yields -1.
    entries.add(QStringLiteral("Dean\tx,Cy"), 12);
    EXPECT_EQ(entries.toStringList(), QStringList{QStringLiteral("Dean x,Cy\t12")});
    EXPECT_EQ(TReportEntries::personId(QStringLiteral("no tab")), -1);
}

TEST_F(AddressReportTest, AddressPageGroupsByFirstLetter)
{
    // Set directly, since no window passes a label here.
    Generation().AddressReportText = QStringLiteral("All Groups");
    ASSERT_TRUE(FindReportPeople(m.dm, {}, false, ReportKind::Address));
    // adams,bob before Baker,Ann: case is ignored, and each starts a group
    // ("a" and "B"). Nameless and blank names are not listed; Di is dead.
    EXPECT_THAT(
        headingsAndItems(page("address.html")),
        ElementsAre(QStringLiteral("<h2>A</h2>"), QStringLiteral("<li>bob adams</li>"), QStringLiteral("<h2>B</h2>"),
                    QStringLiteral("<li>Ann Baker</li>"), QStringLiteral("<h2>D</h2>"),
                    QStringLiteral("<li>Cy Dean</li>"), QStringLiteral("<h2>F</h2>"), QStringLiteral("<li>Ed Fox</li>"),
                    QStringLiteral("<h2>Ω</h2>"), QStringLiteral("<li>Zoë Ωmega</li>")));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Web Page Based Report Created, Do You Want To Open The Report?")});
    // A page with no person pictures needs no previews.
    EXPECT_THAT(Generation().NeededPreviews, IsEmpty());
}

TEST_F(AddressReportTest, AccentedLettersJoinTheirGroup)
{
    // In the locale's order Émile comes between Eaton and Evans.
    const QLocale previous;
    // The default locale is restored before ASSERT_TRUE, which would return early and leave
    // English set for later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m.db().exec(QStringLiteral("DELETE FROM Person"));
    m.db().exec(
        QStringLiteral("INSERT INTO Person (PersonID, PersonDescription) VALUES (1, 'Bo Evans'), "
                       "(2, 'Zoé Émile'), (3, 'Ann Eaton'), (4, 'Cy ébert')"));
    const bool written = FindReportPeople(m.dm, {}, true, ReportKind::Address);
    QLocale::setDefault(previous);
    ASSERT_TRUE(written);
    EXPECT_THAT(headingsAndItems(page("address.html")),
                ElementsAre(QStringLiteral("<h2>E</h2>"), QStringLiteral("<li>Ann Eaton</li>"),
                            QStringLiteral("<li>Cy ébert</li>"), QStringLiteral("<li>Zoé Émile</li>"),
                            QStringLiteral("<li>Bo Evans</li>")));
}

TEST_F(AddressReportTest, BirthdayPageListsOnlyPeopleWithABirthDate)
{
    // Groups 2 and 5 plus people without a group, deceased included; entries ordered by month and
    // day.
    ASSERT_TRUE(FindReportPeople(m.dm, {2, 5}, true, ReportKind::Birthday));
    // Groups 2 and 5 and the people without a group; bob and Ed have no
    // birth date. The nameless person born on 29 February is listed.
    const QString feb29 = kv::common::ShortDateText(QDate(1972, 2, 29));
    const QString june1 = kv::common::ShortDateText(QDate(1930, 6, 1));
    const QString june5 = kv::common::ShortDateText(QDate(1950, 6, 5));
    EXPECT_THAT(headingsAndItems(page("birthday.html")),
                ElementsAre(QStringLiteral("<h2>Feburary</h2>"), QStringLiteral("<li> %1</li>").arg(feb29),
                            QStringLiteral("<h2>June</h2>"), QStringLiteral("<li>Di Evans %1</li>").arg(june1),
                            QStringLiteral("<li>Ann Baker %1</li>").arg(june5)));
}

TEST_F(AddressReportTest, MissingTemplateWritesNothing)
{
    const struct {
        const char* name;
        ReportKind kind;
        // A member pointer lets one case table change either template setting.
        QString kv::data::TSystemInfo::*setting;
        QString value;
        const char* page;
        const char* error;
    } cases[] = {
        {"no birthday template", ReportKind::Birthday, &kv::data::TSystemInfo::BirthdayTemplate,
         path(QStringLiteral("gone.htm")), "birthday.html",
         "Error: There is no Birthday Template Defined, Cannot Run Report!"},
        {"birthday template not set", ReportKind::Birthday, &kv::data::TSystemInfo::BirthdayTemplate, QString(),
         "birthday.html", "Error: There is no Birthday Template Defined, Cannot Run Report!"},
        {"no address template", ReportKind::Address, &kv::data::TSystemInfo::AddressTemplate,
         path(QStringLiteral("gone.htm")), "address.html",
         "Error: There is no Address Template Defined, Cannot Run Report!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved and put back in each case, so the next case starts with the fixture's working
        // templates.
        const QString previous = SystemInfo().*c.setting;
        SystemInfo().*c.setting = c.value;
        // An old page is put in place to prove the failure leaves it untouched.
        writeFile(sitePath(QString::fromLatin1(c.page)), "old page\n");
        messages.clear();
        // ReportTemplateProblem yields the same error text the command shows.
        EXPECT_EQ(ReportTemplateProblem(c.kind), QString::fromLatin1(c.error));
        EXPECT_FALSE(FindReportPeople(m.dm, {}, true, c.kind));
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.error)});
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages().first().kind, MessageKind::Error);
        EXPECT_EQ(readFile(sitePath(QString::fromLatin1(c.page))), QByteArray("old page\n"));
        SystemInfo().*c.setting = previous;
    }
}

TEST_F(AddressReportTest, NobodyFoundWritesNothing)
{
    m.db().exec(QStringLiteral("DELETE FROM Person"));
    EXPECT_FALSE(FindReportPeople(m.dm, {}, true, ReportKind::Address));
    EXPECT_FALSE(ExportAddressBook(m.dm, {}, true, path(QStringLiteral("out.txt"))));
    const QString sorry = QStringLiteral("Sorry, We did not find any data that matched your search Criteria!");
    // Each command shows the message once.
    EXPECT_EQ(messages.texts(), (QStringList{sorry, sorry}));
    EXPECT_FALSE(QFileInfo::exists(sitePath(QStringLiteral("address.html"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out.txt"))));
}

TEST_F(AddressReportTest, ExportFileByteForByte)
{
    const QString file = path(QStringLiteral("addresses.txt"));
    ASSERT_TRUE(ExportAddressBook(m.dm, {}, true, file));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().text, QStringLiteral("Address Export Created."));
    EXPECT_EQ(messages.messages().first().kind, MessageKind::Information);

    // Order: birth dates by month and day first, 0229 (6), 0601 (4), 0605 (1), 1224 (8); then the
    // rest by name, adams (2), Dean (3), Fox (5).
    const QByteArray bytes = readFile(file);
    // Every line ends with an "EOR" field and CR LF.
    const QByteArray heading =
        "Person ID\tName\tLast First\tBirth Month\tBirthday\tDate of Death\tCurrentAge\tGroupName\tAddress\tCity\t"
        "State\tZip Code\tCountry\tHome Phone\tWork Phone\tCell Phone\temail address\tWeb Page\tEOR\r\n";
    EXPECT_TRUE(bytes.startsWith(heading));
    // Birth dates first by month and day, then the rest by name; the blank
    // name without a birth date is left out, the nameless birthday kept.
    EXPECT_EQ(exportedIds(bytes), (QList<qint64>{6, 4, 1, 8, 2, 3, 5}));

    // Person 1: no death date reads "Not Available", the age is padded to "72  ", the trailing "-"
    // of the zip code is gone, and the two address lines are joined by a bare CR.
    const QByteArray ann = "1\tAnn Baker\tBaker,Ann\t0605\t" +
                           kv::common::ShortDateText(QDate(1950, 6, 5)).toUtf8() +
                           "\tNot Available\t72  \tFamily\t1 Main St\rFlat 4\tSpringfield\tIL\t62701\tUSA\t555-1\t"
                           "555-2\t555-3\tann@example.org\texample.org/ann\tEOR\r\n";
    EXPECT_TRUE(bytes.contains(ann)) << bytes.toStdString();
    // A TAB inside a value is a blank; the text is UTF-8.
    const QByteArray zoe = QStringLiteral("8\tZoë Ωmega\tΩmega,Zoë\t1224\t").toUtf8();
    EXPECT_TRUE(bytes.contains(zoe));
    // Group 7 is "Club", and the TAB in the city is a blank. Eight empty fields follow for the
    // unset state through web page.
    EXPECT_TRUE(bytes.contains(QStringLiteral("\tClub\tStraße 1\tKöln Nord\t\t\t\t\t\t\t\t\tEOR\r\n").toUtf8()));
    // Eight lines: the heading and seven people, each ended by CR LF.
    EXPECT_EQ(bytes.count("\r\n"), 8);
    // Only eight '\n' as well, so the CR inside person 1's address is not a line break.
    EXPECT_EQ(bytes.count('\n'), 8);
}

TEST_F(AddressReportTest, ExportOfChosenGroupsLeavesOutTheDeceased)
{
    const QString file = path(QStringLiteral("addresses"));  // no extension: written as named
    ASSERT_TRUE(ExportAddressBook(m.dm, {2, 5}, false, file));
    // Without the deceased, person 4 is dropped, and 3 and 8 (group 7) are not chosen. Person 6
    // and person 5, who have no group, stay; 6 leads by birth date.
    EXPECT_EQ(exportedIds(readFile(file)), (QList<qint64>{6, 1, 2, 5}));
}

// A directory, a path through a plain file and a write cut short by the file size limit: each must
// show one error and leave every existing file as it was.
TEST_F(AddressReportTest, FailedExportKeepsTheOldFile)
{
    const QString old = path(QStringLiteral("old.txt"));
    writeFile(old, "the export of last week\r\n");
    writeFile(path(QStringLiteral("plain")), "a file, not a directory\n");
    QDir().mkpath(path(QStringLiteral("folder.txt")));

    // The starting limit, put back after each case.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const struct {
        const char* name;
        QString file;
        rlim_t sizeLimit;  // largest file the process may write; 0: no limit
    } cases[] = {
        {"a directory", path(QStringLiteral("folder.txt")), 0},
        {"inside a file", path(QStringLiteral("plain/out.txt")), 0},
        {"a write failing midway", old, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // With SIGXFSZ ignored, passing the size limit makes the write fail with an error instead
        // of ending the process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.sizeLimit) {
            rlimit limited = previous;
            // Only the soft limit drops, below the hard limit, so the call succeeds and the old
            // value can be put back.
            limited.rlim_cur = c.sizeLimit;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        const bool written = ExportAddressBook(m.dm, {}, true, c.file);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(written);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Error: unable to create export file")});
        // Even the case that wrote into old.txt until the limit stopped it leaves the file's
        // earlier contents.
        EXPECT_EQ(readFile(old), QByteArray("the export of last week\r\n")) << readFile(old).size();
        EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder.txt"))).isDir());
        EXPECT_EQ(readFile(path(QStringLiteral("plain"))), QByteArray("a file, not a directory\n"));
    }
    // Nothing half-written is left beside the files.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Address.htm", "Birthday.htm", "old.txt", "plain"}));
}

}  // namespace
