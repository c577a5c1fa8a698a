#include "BenchCatalogue.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/Table.h"

#include <benchmark/benchmark.h>

using namespace kv::data;

namespace {

void BM_FilteredFirstFound3(benchmark::State& state)
{
    TProgramDataForm dm;
    dm.setDatabase(Database::open(kv::bench::catalogueDir(), true));
    dm.openTables(true);
    for (int r = 1; r <= 4; ++r)
        dm.PermittedRatings.append(r);
    for (qint64 id : {99990, 50, 70000})
        dm.SearchResult.append(id);
    dm.ShowSearchResult = true;
    Table& t = dm.PictureInfoTable;
    t.setIndexName(QStringLiteral("DateTakenIDX"));
    for (auto _ : state) {
        t.setFiltered(false);
        t.setFiltered(true);
        int n = 0;
        for (; !t.eof(); t.next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FilteredFirstFound3)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
