// The catalogue on a PostgreSQL server side by side with the catalogue file,
// on the generated 100,000 pictures copied to the server:
//  (a) FindPicturesByConditions with three conditions (description,
//      date, person), as bench_search runs it, on each backend;
//  (b) posting pictures through the picture table, one transaction each,
//      on each backend (rows a second);
//  (c) four programs posting 500 pictures each at once on the server: every
//      row kept, no program told of an error.
// The server: KV_BENCH_SERVER, the URI of an empty database (it is filled
// by a copy of the benchmark catalogue on the first run, and reused while it
// holds one). Without it the server cases are skipped.
#include "BenchCatalogue.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/ServerCatalogue.h"
#include "search/QueryBuilder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kv::data;

namespace {

// The server catalogue: the benchmark catalogue copied there once.
QString serverCatalogue()
{
    static const QString uri = [] {
        const QString given = qEnvironmentVariable("KV_BENCH_SERVER");
        if (given.isEmpty())
            return QString();
        if (!Database::catalogueExists(given))
            copyCatalogue(kv::bench::catalogueDir(), given);
        return given;
    }();
    return uri;
}

QString place(const benchmark::State& state)
{
    return state.range(0) == 0 ? kv::bench::catalogueDir() : serverCatalogue();
}

bool skipWithoutServer(benchmark::State& state)
{
    if (state.range(0) == 1 && serverCatalogue().isEmpty()) {
        state.SkipWithError("KV_BENCH_SERVER names no database");
        return true;
    }
    return false;
}

void BM_FindPicturesByThreeConditions(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    TProgramDataForm dm;
    dm.setDatabase(Database::open(place(state), true));
    for (int rating = 1; rating <= 4; ++rating)
        dm.PermittedRatings.append(rating);
    const QStringList conditions = {
        QStringLiteral("("),
        QStringLiteral("(Upper(PI.PictureDescription) Like Upper(\"%the 5%\"))"),
        QStringLiteral("And (PI.DateTaken > \"01/01/2010\")"),
        QStringLiteral("And (PP.PersonID In (3,7,11))"),
        QStringLiteral(")"),
    };
    for (auto _ : state)
        kv::search::FindPicturesByConditions(dm, conditions, QStringLiteral("PI.DateTaken"));
    state.counters["found"] = double(dm.SearchResult.size());
}
BENCHMARK(BM_FindPicturesByThreeConditions)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("server")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Posts count pictures through the picture table; false when one failed.
bool postPictures(TProgramDataForm& dm, int count, const QString& label, const std::function<void()>& afterEach = {})
{
    Table& t = dm.PictureInfoTable;
    t.beforePost = [](Table& table) {
        table.setFieldValue(QStringLiteral("PictureModifiedBy"), 1);
        table.setFieldValue(QStringLiteral("PictureModifiedDate"), QDateTime::currentDateTime());
    };
    for (int n = 0; n < count; ++n) {
        if (!t.insert())
            return false;
        t.setFieldValue(QStringLiteral("PictureDescription"), QStringLiteral("%1 %2").arg(label).arg(n));
        t.setFieldValue(QStringLiteral("DateTaken"), QDate(2001, 1, 1).addDays(n % 3000));
        t.setFieldValue(QStringLiteral("RatingID"), n % 5 + 1);
        if (!t.post())
            return false;
        if (afterEach)
            afterEach();
    }
    return true;
}

void BM_PostPicturesThroughTable(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    // A new catalogue of its own on the file; on the server the copy, whose
    // rows posted here are removed again at the end.
    QTemporaryDir dir;
    QString where = place(state);
    if (state.range(0) == 0) {
        Database::create(dir.path());
        where = dir.path();
    }
    TProgramDataForm dm;
    dm.setDatabase(Database::open(where, false));
    dm.openTables(false);
    int n = 0;
    for (auto _ : state) {
        if (!postPictures(dm, 1, QStringLiteral("Bench post %1").arg(n)))
            state.SkipWithError("a post failed");
        ++n;
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
    if (state.range(0) == 1)
        dm.KestrelviewDatabase()->runLocalSql(
            QStringLiteral("Delete From \"PictureInfo.db\" Where PictureDescription Like \"Bench post %\""));
}
BENCHMARK(BM_PostPicturesThroughTable)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("server")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(2000);

void BM_FourProgramsPostingAtOnce(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    constexpr int kEach = 500;
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int p = 0; p < 4; ++p) {
            auto program = std::make_unique<QProcess>();
            program->setProcessChannelMode(QProcess::ForwardedChannels);
            program->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--post"), serverCatalogue(), QString::number(kEach),
                            QStringLiteral("Bench program %1").arg(p)});
            programs.push_back(std::move(program));
        }
        int failed = 0;
        for (auto& program : programs)
            failed += !program->waitForFinished(600000) || program->exitCode() != 0;
        state.PauseTiming();
        TProgramDataForm dm;
        dm.setDatabase(Database::open(serverCatalogue(), false));
        const LocalSqlResult kept = dm.KestrelviewDatabase()->runLocalSql(
            QStringLiteral("Delete From \"PictureInfo.db\" Where PictureDescription Like \"Bench program %\""));
        state.counters["programs_failed"] = failed;
        state.counters["rows_kept"] = double(kept.rowsChanged);
        if (failed != 0 || kept.rowsChanged != 4 * kEach)
            state.SkipWithError("a program failed or rows were lost");
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(4 * kEach) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourProgramsPostingAtOnce)
    ->Arg(1)
    ->ArgName("server")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

// "--post URI COUNT LABEL": one of the four posting programs.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--post") {
        try {
            TProgramDataForm dm;
            dm.setDatabase(Database::open(QString::fromLocal8Bit(argv[2]), false));
            dm.openTables(false);
            return postPictures(dm, QByteArray(argv[3]).toInt(), QString::fromLocal8Bit(argv[4])) ? 0 : 3;
        } catch (const EngineError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
