// The catalogue of a million pictures (two people and one album each, a
// small preview each), each figure beside the same work done by bare SQLite
// in the same run: the statement the program ran, captured as SQLite ran it
// (values bound in) and stepped through sqlite3_step on a connection of its
// own with the same settings, reading every column.
//  (a) the three-condition search and the eight-condition advanced search,
//      with the bare statement's EXPLAIN QUERY PLAN printed;
//  (b) walking all permitted pictures in the picture table's order: as the
//      summary's grid reads them (the table's signals held, so that the
//      picture's people and albums do not follow each row), and step by
//      step as the record buttons move, the people and albums following;
//  (c) posting pictures through the picture table, beside an insert into
//      the same table (same triggers and indexes, same journal settings),
//      one transaction per row, in turns of 100 rows;
//  (d) the nine count reports, and the quick search (two words, through the
//      catalogue's FTS5 index, made on the first run and kept);
//  (e) the picture summary opened on all permitted pictures and its first
//      screen read, on the million and on 100,000 pictures;
//  (f) the program's memory with the summary open on the million (run it
//      alone: --benchmark_filter=Memory).
// Each Kestrelview figure's counter "x bare" (or "x 100,000") is its ratio
// in processor time of the process, after a warm-up run of both; the same
// ratio in wall-clock time is reported beside it. The catalogues are made on first use (the
// million takes some minutes); keep them with $KV_BENCH_CATALOGUE.
#include "BenchCatalogue.h"
#include "BenchSearches.h"
#include "BenchSummary.h"
#include "common/ui/DataControls.h"
#include "data/Database.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "search/QueryBuilder.h"
#include "search/QuickSearch.h"
#include "web/ui/PictureByPersonForm.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <time.h>

using namespace kv::data;
using kv::bench::kMillion;

namespace {

// The statements a connection starts, as SQLite runs them, values bound in.
class Capture {
public:
    explicit Capture(Database& db)
        : m_db(db.handle())
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &Capture::trace, this);
    }
    ~Capture() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // The longest reading statement: the work itself, not a lookup beside it.
    std::string mainSelect() const
    {
        std::string best;
        for (const std::string& s : statements) {
            const std::string head = QString::fromStdString(s).trimmed().left(6).toUpper().toStdString();
            if ((head == "SELECT" || head.starts_with("WITH")) && s.size() > best.size())
                best = s;
        }
        return best;
    }

    std::vector<std::string> statements;

private:
    static int trace(unsigned, void* self, void* statement, void* text)
    {
        // Statements of triggers come as their "-- " text; they are part of
        // the statement that fired them.
        if (static_cast<const char*>(text)[0] == '-')
            return 0;
        if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
            static_cast<Capture*>(self)->statements.emplace_back(sql);
            sqlite3_free(sql);
        }
        return 0;
    }
    sqlite3* m_db;
};

// A connection with no Kestrelview code: the catalogue's settings only.
class Bare {
public:
    Bare(const QString& directory, bool write)
    {
        const QByteArray file = QFile::encodeName(QDir(directory).filePath(QString::fromLatin1(Database::kFileName)));
        if (sqlite3_open_v2(file.constData(), &m_db, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_busy_timeout(m_db, 5000);
        for (const char* pragma : {"PRAGMA case_sensitive_like = ON", "PRAGMA cache_size = -32768",
                                   "PRAGMA mmap_size = 268435456", "PRAGMA synchronous = NORMAL"})
            exec(pragma);
    }
    ~Bare() { sqlite3_close_v2(m_db); }
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;

    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = std::string(sql) + ": " + (error ? error : "");
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
        return st;
    }

    // Steps the statement to its end, reading every column of every row.
    qint64 run(const std::string& sql)
    {
        sqlite3_stmt* st = prepare(sql);
        qint64 rows = 0;
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, c)); break;
                case SQLITE_TEXT: benchmark::DoNotOptimize(sqlite3_column_text(st, c)); break;
                default: break;
                }
            }
        }
        sqlite3_finalize(st);
        return rows;
    }

    void printPlan(const char* name, const std::string& sql)
    {
        sqlite3_stmt* st = prepare("EXPLAIN QUERY PLAN " + sql);
        std::fprintf(stderr, "\n%s:\n%s\nEXPLAIN QUERY PLAN:\n", name, sql.c_str());
        while (sqlite3_step(st) == SQLITE_ROW)
            std::fprintf(stderr, "  %d %d %s\n", sqlite3_column_int(st, 0), sqlite3_column_int(st, 1),
                         reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
    }

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// Processor seconds of the whole process (the catalogue's log thread
// included): on a machine shared with other work these vary far less than
// the wall clock, which is reported beside them.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Timing {
    double cpu = 1e9;
    double wall = 1e9;
    void best(const Timing& t)
    {
        cpu = std::min(cpu, t.cpu);
        wall = std::min(wall, t.wall);
    }
};

Timing timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    const double before = processSeconds();
    work();
    return Timing{.cpu = processSeconds() - before, .wall = double(timer.nsecsElapsed()) / 1e9};
}

void report(benchmark::State& state, const Timing& program, const Timing& bare, double scale, const char* unit)
{
    state.counters[std::string("CPU ") + unit] = program.cpu * scale;
    state.counters[std::string("bare CPU ") + unit] = bare.cpu * scale;
    state.counters["x bare"] = program.cpu / bare.cpu;
    state.counters[std::string("wall ") + unit] = program.wall * scale;
    state.counters["x bare (wall)"] = program.wall / bare.wall;
}

using BareStatement = std::function<std::string(const Capture&)>;

// Times the program's work and the bare statement it ran (or the one made
// from what it ran), alternately, after one warm-up run of each; reports
// the best of each and their ratio.
void compare(benchmark::State& state, Database& db, const QString& directory, const std::function<void()>& work,
             const char* name, bool printPlan, const BareStatement& bareStatement = {})
{
    std::string sql;
    {
        Capture capture(db);
        work();  // the warm-up, and the statements it runs
        sql = bareStatement ? bareStatement(capture) : capture.mainSelect();
    }
    Bare bare(directory, false);
    if (printPlan)
        bare.printPlan(name, sql);
    qint64 rows = bare.run(sql);
    Timing best;
    Timing bestBare;
    for (auto _ : state) {
        best.best(timed(work));
        state.PauseTiming();
        bestBare.best(timed([&] { rows = bare.run(sql); }));
        state.ResumeTiming();
    }
    report(state, best, bestBare, 1000, "ms");
    state.counters["rows"] = double(rows);
}

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_million";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// A data module on a benchmark catalogue for a user who may see ratings 1
// to 4 of 5.
std::unique_ptr<TProgramDataForm> module(int pictures, bool readOnly = true)
{
    application();
    auto dm = std::make_unique<TProgramDataForm>();
    dm->setDatabase(Database::open(kv::bench::catalogueDir(pictures), readOnly));
    for (int rating = 1; rating <= 4; ++rating)
        dm->PermittedRatings.append(rating);
    SystemInfo().PreviewDir = kv::bench::previewDir(pictures);
    return dm;
}

void BM_ThreeConditionSearch(benchmark::State& state)
{
    auto dm = module(kMillion);
    const QStringList conditions = {
        QStringLiteral("("),
        QStringLiteral("(Upper(PI.PictureDescription) Like Upper(\"%the 5%\"))"),
        QStringLiteral("And (PI.DateTaken > \"01/01/2010\")"),
        QStringLiteral("And (PP.PersonID In (3,7,11))"),
        QStringLiteral(")"),
    };
    compare(
        state, *dm->KestrelviewDatabase(), kv::bench::catalogueDir(kMillion),
        [&] { kv::search::FindPicturesByConditions(*dm, conditions, QStringLiteral("PI.DateTaken")); },
        "three-condition search", true);
}
BENCHMARK(BM_ThreeConditionSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EightConditionAdvancedSearch(benchmark::State& state)
{
    auto dm = module(kMillion);
    const auto search = kv::bench::eightConditionSearch();
    const QStringList lines = search.ConditionLines();
    const QString order = search.OrderText();
    compare(
        state, *dm->KestrelviewDatabase(), kv::bench::catalogueDir(kMillion),
        [&] { kv::search::FindPicturesByConditions(*dm, lines, order); }, "eight-condition advanced search", true);
}
BENCHMARK(BM_EightConditionAdvancedSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// The picture table opened as the program opens it for this user, walked
// from first to last; quietly: as the summary's grid reads its rows.
void walkPermittedPictures(benchmark::State& state, bool quietly)
{
    auto dm = module(kMillion);
    dm->openTables(true);
    Table& t = dm->PictureInfoTable;
    t.setFiltered(true);
    qint64 seen = 0;
    compare(
        state, *dm->KestrelviewDatabase(), kv::bench::catalogueDir(kMillion),
        [&] {
            t.close();
            t.open();
            seen = 0;
            std::optional<kv::common::QuietWalk> quiet;
            if (quietly)
                quiet.emplace(t);
            for (t.first(); !t.eof(); t.next())
                ++seen;
        },
        "walking permitted pictures", quietly,
        [](const Capture& capture) {
            // The table lists its rows in its order, then reads them in
            // blocks; bare SQLite reads the permitted rows in that order in
            // one statement.
            std::string order;
            for (const std::string& s : capture.statements)
                if (s.starts_with("SELECT rowid") && s.find(" FROM \"PictureInfo\"") != std::string::npos
                    && s.find(" ORDER BY ") != std::string::npos)
                    order = s.substr(s.find(" ORDER BY "));
            order = order.substr(0, order.find(" LIMIT "));
            return "SELECT * FROM \"PictureInfo\" WHERE \"RatingID\" IN (1, 2, 3, 4)" + order;
        });
    state.counters["walked"] = double(seen);
}

void BM_WalkPermittedPictures(benchmark::State& state) { walkPermittedPictures(state, true); }
BENCHMARK(BM_WalkPermittedPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WalkPermittedPicturesStepByStep(benchmark::State& state) { walkPermittedPictures(state, false); }
BENCHMARK(BM_WalkPermittedPicturesStepByStep)->Unit(benchmark::kMillisecond)->Iterations(1);

// Rows each side posts in its turn. Each connection finds the other's rows
// at its next transaction and drops its page cache and memory map, a cost a
// program posting alone does not pay (and that falls unevenly: the picture
// table's connection has far more pages mapped): in turns of many rows it
// is paid once a turn, not once a row.
constexpr int kTurnRows = 100;

// Pictures posted through the picture table (its hooks), on the million, in
// turns with bare SQLite; the rows are removed afterwards. The argument: 1
// with the record checks, as the picture window posts, 0 without them, as
// the bulk load posts.
void BM_PostOnePicture(benchmark::State& state)
{
    auto dm = module(kMillion, false);
    dm->openTables(false);
    dm->ValidateOnPost = state.range(0) == 1;
    Database& db = *dm->KestrelviewDatabase();
    Table& t = dm->PictureInfoTable;
    Statement last(db, QStringLiteral("SELECT max(\"PictureID\") FROM \"PictureInfo\""));
    last.step();
    const qint64 before = last.column(0).toLongLong();
    last.reset();
    int n = 0;
    const auto post = [&] {
        if (!t.insert())
            throw std::runtime_error("could not add a picture");
        const std::pair<const char*, QVariant> values[] = {
            {"PictureDescription", QStringLiteral("Posted picture %1").arg(n)},
            {"DateTaken", QDate(2001, 1, 1).addDays(n % 3000)},
            {"PlaceID", n % 300 + 1},
            {"CatagoryID", n % 40 + 1},
            {"PhotograherID", n % 200 + 1},
            {"RatingID", n % 4 + 1},
            {"MediaTypeID", 1},
            {"StorageLocationID", 1},
            {"FileName", QStringLiteral("POSTED_%1.JPG").arg(n)},
        };
        for (const auto& [field, value] : values)
            t.setFieldValue(QString::fromLatin1(field), value);
        if (!t.post())
            throw std::runtime_error("could not post a picture");
        ++n;
    };
    post();  // the warm-up
    Bare bare(kv::bench::catalogueDir(kMillion), true);
    sqlite3_stmt* insert = bare.prepare(
        "INSERT INTO \"PictureInfo\" (\"PictureDescription\", \"DateTaken\", \"PlaceID\", \"CatagoryID\", "
        "\"PhotograherID\", \"RatingID\", \"MediaTypeID\", \"StorageLocationID\", \"FileName\") "
        "VALUES (?, ?, ?, ?, ?, ?, 1, 1, ?)");
    int b = 0;
    const auto postBare = [&] {
        bare.exec("BEGIN IMMEDIATE");
        const std::string description = "Bare picture " + std::to_string(b);
        const std::string date = isoDate(QDate(2001, 1, 1).addDays(b % 3000)).toStdString();
        const std::string file = "BARE_" + std::to_string(b) + ".JPG";
        sqlite3_bind_text(insert, 1, description.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, b % 300 + 1);
        sqlite3_bind_int(insert, 4, b % 40 + 1);
        sqlite3_bind_int(insert, 5, b % 200 + 1);
        sqlite3_bind_int(insert, 6, b % 4 + 1);
        sqlite3_bind_text(insert, 7, file.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(bare.handle()));
        sqlite3_reset(insert);
        bare.exec("COMMIT");
        ++b;
    };
    postBare();
    Timing total{0, 0};
    Timing totalBare{0, 0};
    const auto add = [](Timing& sum, const Timing& t) {
        sum.cpu += t.cpu;
        sum.wall += t.wall;
    };
    const auto turn = [](const std::function<void()>& one) {
        return timed([&] {
            for (int i = 0; i < kTurnRows; ++i)
                one();
        });
    };
    for (auto _ : state) {
        add(total, turn(post));
        state.PauseTiming();
        add(totalBare, turn(postBare));
        state.ResumeTiming();
    }
    sqlite3_finalize(insert);
    report(state, total, totalBare, 1e6 / double(state.iterations() * kTurnRows), "us");
    t.close();
    db.exec(QStringLiteral("DELETE FROM \"PictureInfo\" WHERE \"PictureID\" > %1").arg(before));
}
BENCHMARK(BM_PostOnePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6);

// The count report of the argument's mode, as its menu command fills the
// count window.
void BM_CountReport(benchmark::State& state)
{
    auto dm = module(kMillion);
    kv::web::TPictureByPersonForm form(*dm);
    const int mode = static_cast<int>(state.range(0));
    compare(
        state, *dm->KestrelviewDatabase(), kv::bench::catalogueDir(kMillion), [&] { form.SetCountMode(mode); },
        "count report", state.range(0) == 1);
}
BENCHMARK(BM_CountReport)->DenseRange(1, 9)->Unit(benchmark::kMillisecond)->Iterations(3);

// The quick search for two words, beside its statement over the FTS5 index
// and the picture table. The index is made on the first run (some minutes
// on the million) and kept in the catalogue.
void BM_QuickSearch(benchmark::State& state)
{
    {
        auto writable = module(kMillion, false);
        if (kv::search::UpdateQuickSearchIndex(*writable->KestrelviewDatabase(), nullptr)
            != kv::search::IndexState::UpToDate)
            throw std::runtime_error("no quick search index");
    }
    auto dm = module(kMillion);
    std::size_t found = 0;
    compare(
        state, *dm->KestrelviewDatabase(), kv::bench::catalogueDir(kMillion),
        [&] { found = kv::search::QuickSearch(*dm, QStringLiteral("4711 trip"), nullptr).found.size(); },
        "quick search", true);
    state.counters["found"] = double(found);
}
BENCHMARK(BM_QuickSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening the summary and reading its first screen.
Timing openSummary(TProgramDataForm& dm)
{
    return timed([&] { kv::bench::openAndCloseSummary(dm); });
}

Timing smallSummary;

// The argument: the catalogue's pictures.
void BM_SummaryOpen(benchmark::State& state)
{
    const int pictures = static_cast<int>(state.range(0));
    auto dm = module(pictures);
    dm->openTables(true);
    SystemInfo().ShowPreview = false;
    openSummary(*dm);  // the warm-up
    Timing best;
    for (auto _ : state)
        best.best(openSummary(*dm));
    state.counters["CPU ms"] = best.cpu * 1000;
    state.counters["wall ms"] = best.wall * 1000;
    if (pictures == kv::bench::kPictures) {
        smallSummary = best;
    } else if (smallSummary.cpu < 1e9) {
        state.counters["x 100,000"] = best.cpu / smallSummary.cpu;
        state.counters["x 100,000 (wall)"] = best.wall / smallSummary.wall;
    }
}
BENCHMARK(BM_SummaryOpen)->Arg(kv::bench::kPictures)->Arg(kMillion)->Unit(benchmark::kMillisecond)->Iterations(5);

// A figure of /proc/self/status in MB.
double statusMegabytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}

// The program's memory with the summary open on the million and its first
// screen shown (the catalogue made beforehand). Run alone, so that no other
// benchmark's memory is counted.
void BM_SummaryMemory(benchmark::State& state)
{
    kv::bench::catalogueDir(kMillion);
    for (auto _ : state) {
        auto dm = module(kMillion);
        dm->openTables(true);
        SystemInfo().ShowPreview = true;
        kv::pictures::TPicturesSummaryForm form(*dm);
        form.show();
        form.FormActivate();
        QApplication::processEvents();
        state.counters["RSS MB"] = statusMegabytes("VmRSS:");
        state.counters["anonymous MB"] = statusMegabytes("RssAnon:");
        state.counters["catalogue pages MB"] = statusMegabytes("RssFile:");
        state.counters["peak MB"] = statusMegabytes("VmHWM:");
        form.done(0);
    }
}
BENCHMARK(BM_SummaryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    application();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
