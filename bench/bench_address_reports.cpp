// The address book reports over 10,000 generated people in 20 groups: the
// address export (every person's record loaded and written), the address
// page and the birthday page (the test fixtures' templates, with a person
// page for every person listed). One iteration is one whole command after
// the group choice: the person statement, the ordered entries and the file
// or pages. The entries alone are measured too.
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "web/AddressReports.h"
#include "web/CurrentRecords.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kv::data;
using namespace kv::web;

namespace {

constexpr int kPeople = 10000;
constexpr int kGroups = 20;
const QString kTemplates = QStringLiteral(KV_SITE_FIXTURES);

struct Setup {
    QTemporaryDir catalogue;
    QTemporaryDir work;
    std::unique_ptr<TProgramDataForm> dm;
};

QString quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

// 10,000 people in 20 groups (every tenth without a group), four in five
// with a birth date, one in twenty deceased, each with a full address.
void fillPeople(Database& db)
{
    static const char* const first[] = {"Ann", "bob", "Cy", "Dora", "Émile", "Fritz", "Gus", "Hana", "Ivo", "Jo"};
    static const char* const last[] = {"Adams", "baker", "Carter", "Dunn", "Ellis", "Fox",  "Groß",  "Hale",
                                       "Ives",  "Jones", "Kerr",   "Lund", "Moss",  "Nagy", "Ortiz", "Ωmega"};
    QString sql = QStringLiteral("INSERT INTO PersonGroup (PersonGroupID, PersonGroupDescription) VALUES ");
    for (int g = 1; g <= kGroups; ++g)
        sql += QStringLiteral("(%1, 'Group %1; part, %1')%2")
                   .arg(g)
                   .arg(g < kGroups ? QStringLiteral(",") : QStringLiteral(";"));
    db.exec(sql);
    const QDate firstBirthday(1930, 1, 1);
    for (int start = 1; start <= kPeople; start += 1000) {
        sql = QStringLiteral(
            "INSERT INTO Person (PersonID, PersonDescription, Birthdate, DeathDate, GroupType, Address1, Address2, "
            "City, State, ZipCode, Country, HomePhone, Email, WebPage) VALUES ");
        for (int id = start; id < start + 1000; ++id) {
            const QString name = QString::fromUtf8(first[id % 10]) + QStringLiteral(" Middle ")
                                 + QString::fromUtf8(last[(id / 10) % 16]) + QString::number(id % 97);
            const QString birth = id % 5 ? quoted(firstBirthday.addDays(id * 7 % 30000).toString(Qt::ISODate))
                                         : QStringLiteral("NULL");
            const QString death = id % 20 == 0 ? quoted(QStringLiteral("2010-05-01")) : QStringLiteral("NULL");
            const QString group = id % 10 ? QString::number(id % kGroups + 1) : QStringLiteral("NULL");
            sql += QStringLiteral(
                       "(%1, %2, %3, %4, %5, '%1 Main Street', 'Flat %1', 'Springfield', 'IL', '62701', "
                       "'USA', '555-%1', 'p%1@example.org', 'example.org/p%1')")
                       .arg(QString::number(id), quoted(name), birth, death, group);
            sql += id < start + 999 ? QStringLiteral(",") : QStringLiteral(";");
        }
        db.exec(sql);
    }
}

Setup& setup()
{
    static Setup s = [] {
        Setup made;
        Database::create(made.catalogue.path());
        made.dm = std::make_unique<TProgramDataForm>();
        made.dm->setDatabase(Database::open(made.catalogue.path(), false));
        made.dm->openTables(false);
        fillPeople(*made.dm->KestrelviewDatabase());
        TSystemInfo& info = SystemInfo();
        info.PreviewDir = kv::common::AddTrailingBackslash(made.work.filePath(QStringLiteral("previews")));
        info.GenerateLocation = kv::common::AddTrailingBackslash(made.work.filePath(QStringLiteral("site")));
        info.PersonTemplate = kTemplates + QStringLiteral("/Person.htm");
        info.AddressTemplate = kTemplates + QStringLiteral("/Address.htm");
        info.BirthdayTemplate = kTemplates + QStringLiteral("/Birthday.htm");
        return made;
    }();
    return s;
}

// Nobody is asked: "open the report?" is answered No.
struct Unattended {
    kv::common::ScriptedResponder answers;
    kv::common::ResponderScope scope{answers};
    Unattended() { answers.setDefaultAnswer(kv::common::MessageAnswer::No); }
};

// The part every command shares: the person statement over all groups and
// the 10,000 entries put in order.
void BM_ReportEntries(benchmark::State& state)
{
    Setup& s = setup();
    qsizetype count = 0;
    for (auto _ : state)
        count = CollectReportEntries(*s.dm, {}, true, EntryKey::Export).size();
    state.counters["entries"] = double(count);
}
BENCHMARK(BM_ReportEntries)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AddressExport(benchmark::State& state)
{
    Setup& s = setup();
    Unattended unattended;
    const QString file = s.work.filePath(QStringLiteral("addresses.txt"));
    for (auto _ : state)
        if (!ExportAddressBook(*s.dm, {}, true, file))
            state.SkipWithError("export failed");
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(BM_AddressExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void reportPage(benchmark::State& state, ReportKind kind, const char* page)
{
    Setup& s = setup();
    Unattended unattended;
    for (auto _ : state)
        if (!FindReportPeople(*s.dm, {}, true, kind))
            state.SkipWithError("report failed");
    state.counters["page bytes"] = double(QFileInfo(SystemInfo().GenerateLocation + QString::fromLatin1(page)).size());
    state.counters["person pages"] = double(
        QDir(SystemInfo().GenerateLocation + QStringLiteral("detail")).entryList(QDir::Files).size());
}

void BM_AddressPage(benchmark::State& state) { reportPage(state, ReportKind::Address, "address.html"); }
BENCHMARK(BM_AddressPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BirthdayPage(benchmark::State& state) { reportPage(state, ReportKind::Birthday, "birthday.html"); }
BENCHMARK(BM_BirthdayPage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
