// The nine count reports on the catalogue of 100,000 pictures (200,000
// person links, 100,000 album links), each as its menu command fills the
// count window: the "Please Wait" window, the counting statement through the
// data module's query and the Local SQL adapter, and the grid filled. The
// argument is the report's mode number.
// Every place, category, sub-category, rating, media type and storage
// location the pictures use is named, so that every report joins real rows.
#include "BenchCatalogue.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "web/ui/PictureByPersonForm.h"

#include <QApplication>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kv::data;

namespace kv::web {

// The count window's grid, for the row count.
struct TPictureByPersonFormTestAccess {
    TPictureByPersonForm& form;
    QTableWidget* CountGrid() const { return form.CountGrid; }
};

}  // namespace kv::web

namespace {

void BM_CountReport(benchmark::State& state)
{
    const QString dir = kv::bench::catalogueDir();
    TProgramDataForm dm;
    dm.setDatabase(Database::open(dir, true));
    kv::web::TPictureByPersonForm form(dm);
    for (auto _ : state)
        form.SetCountMode(static_cast<int>(state.range(0)));
    state.counters["rows"] = double(kv::web::TPictureByPersonFormTestAccess{form}.CountGrid()->rowCount());
}
BENCHMARK(BM_CountReport)->DenseRange(1, 9)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv)
{
    // The count window needs a window system; none is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
