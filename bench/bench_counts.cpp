// The nine count reports on the catalogue of 100,000 pictures (200,000
// person links, 100,000 album links), each as its menu command fills the
// count window: the "Please Wait" window, the counting statement through the
// data module's query and the Local SQL adapter, and the grid filled. The
// argument is the report's mode number.
//
// The generated catalogue has no reference rows and no sub-categories; the
// first run names every place, category, rating, media type and storage
// location its pictures use and gives the pictures sub-categories (3 per
// category), so that every report joins real rows.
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

void nameReferenceRows(const QString& dir)
{
    auto db = Database::open(dir, false);
    Statement named(*db, QStringLiteral("SELECT COUNT(*) FROM \"SubCatagory\""));
    named.step();
    if (named.column(0).toLongLong() > 0)
        return;
    WriteTransaction tx(*db);
    struct Family {
        const char* table;
        const char* prefix;
        int rows;
    };
    for (const Family f : {Family{"Place", "Place", 300}, Family{"Catagory", "Catagory", 40},
                           Family{"Rating", "Rating", 5}, Family{"MediaType", "MediaType", 1}}) {
        for (int i = 1; i <= f.rows; ++i)
            db->exec(QStringLiteral("INSERT INTO \"%1\" (\"%2ID\", \"%2Description\") VALUES (%3, '%1 %3')")
                         .arg(QLatin1String(f.table), QLatin1String(f.prefix))
                         .arg(i));
    }
    db->exec(
        QStringLiteral("INSERT INTO \"StorageLocation\" (\"StorageLocationID\", \"MediaType\", "
                       "\"StorageLocationDescriptio\") VALUES (1, 1, 'Disc 1')"));
    for (int i = 1; i <= 120; ++i)
        db->exec(QStringLiteral("INSERT INTO \"SubCatagory\" (\"SubCatagoryID\", \"CatagoryID\", "
                                "\"SubCatagoryDescription\") VALUES (%1, %2, 'Sub-Category %1')")
                     .arg(i)
                     .arg((i - 1) / 3 + 1));
    db->exec(
        QStringLiteral("UPDATE \"PictureInfo\" SET \"SubCatagoryID\" = (\"CatagoryID\" - 1) * 3 + "
                       "\"PictureID\" % 3 + 1"));
    tx.commit();
    db->exec(QStringLiteral("ANALYZE"));
}

void BM_CountReport(benchmark::State& state)
{
    const QString dir = kv::bench::catalogueDir();
    nameReferenceRows(dir);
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
