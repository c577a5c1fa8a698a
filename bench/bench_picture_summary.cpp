// The picture summary on the catalogue of 100,000 pictures, as the window
// runs it (off screen): opened over everything a user may see (ratings 1 to
// 4 of 5) and over 3 found pictures, re-sorted by a column title, and
// scrolled block by block. "Found 3, filter only" lists every row and lets
// the record filter pick, as the picture table did before it listed only
// the rows its filter may take.
#include "BenchCatalogue.h"
#include "BenchSummary.h"
#include "common/ui/Application.h"
#include "common/ui/DataControls.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

using namespace kv::data;
using kv::pictures::TPicturesSummaryForm;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_picture_summary";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    return *app;
}

std::unique_ptr<TProgramDataForm> summaryModule(bool found)
{
    application();
    auto dm = std::make_unique<TProgramDataForm>();
    dm->setDatabase(Database::open(kv::bench::catalogueDir(), true));
    dm->openTables(true);
    for (int rating = 1; rating <= 4; ++rating)
        dm->PermittedRatings.append(rating);
    for (qint64 id : {50, 50000, 99990})
        dm->SearchResult.append(id);
    dm->ShowSearchResult = found;
    SystemInfo().ShowPreview = false;
    return dm;
}

using kv::bench::openAndCloseSummary;

void BM_SummaryOpenEverything(benchmark::State& state)
{
    auto dm = summaryModule(false);
    for (auto _ : state)
        openAndCloseSummary(*dm);
}
BENCHMARK(BM_SummaryOpenEverything)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SummaryOpenFound3(benchmark::State& state)
{
    auto dm = summaryModule(true);
    for (auto _ : state)
        openAndCloseSummary(*dm);
}
BENCHMARK(BM_SummaryOpenFound3)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SummaryOpenFound3FilterOnly(benchmark::State& state)
{
    auto dm = summaryModule(true);
    dm->PictureInfoTable.listCondition = nullptr;
    for (auto _ : state)
        openAndCloseSummary(*dm);
}
BENCHMARK(BM_SummaryOpenFound3FilterOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// One title click: the rows listed in the other order and the first block read.
void BM_SummaryResort(benchmark::State& state)
{
    auto dm = summaryModule(false);
    TPicturesSummaryForm form(*dm);
    form.FormActivate();
    int column = 1;
    for (auto _ : state) {
        form.TitleClick(column);
        kv::common::DataGridModel* model = form.grid()->gridModel();
        if (model->canFetchMore({}))
            model->fetchMore({});
        column = 3 - column;
    }
    form.done(0);
}
BENCHMARK(BM_SummaryResort)->Unit(benchmark::kMillisecond)->Iterations(6);

// Scrolling: one block of the grid's rows (100) read further on.
void BM_SummaryScrollBlock(benchmark::State& state)
{
    auto dm = summaryModule(false);
    TPicturesSummaryForm form(*dm);
    form.FormActivate();
    kv::common::DataGridModel* model = form.grid()->gridModel();
    for (auto _ : state) {
        if (!model->canFetchMore({}))
            state.SkipWithError("no more rows");
        model->fetchMore({});
    }
    state.counters["rows"] = model->rowCount();
    form.done(0);
}
BENCHMARK(BM_SummaryScrollBlock)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
