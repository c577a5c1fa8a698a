// The picture summary's first screen on the catalogue of 100,000 pictures,
// over everything a user may see (ratings 1 to 4 of 5): the list (its first
// rows, the current picture's summary and preview) against the grid (its
// first rows, the summary, and the previews of every tile in view decoded).
// The previews of the first pictures in description order are real files.
// Ends with the ratio of the two.
#include "BenchCatalogue.h"
#include "BenchPictures.h"
#include "BenchRatios.h"

#include "common/ui/DataControls.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/ui/summary/PictureGridView.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "pictures/PreviewThumbnails.h"
#include "pictures/Previews.h"
#include "pictures/SummaryWindow.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

using namespace kv::data;
using kv::pictures::SummaryView;
using kv::pictures::TPicturesSummaryForm;

namespace {

constexpr int kPreviews = 600;

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Preview files for the first pictures in the order the summary lists them.
void writePreviews()
{
    SystemInfo().PreviewDir = workDir().filePath(QStringLiteral("previews")) + QLatin1Char('/');
    QDir().mkpath(SystemInfo().PreviewDir);
    auto db = Database::open(kv::bench::catalogueDir(), false);
    Statement first(*db, QStringLiteral("SELECT PictureID FROM PictureInfo WHERE RatingID IN (1, 2, 3, 4) "
                                        "ORDER BY PictureDescription COLLATE NOCASE LIMIT %1")
                             .arg(kPreviews));
    QStringList ids;
    while (first.step()) {
        const qint64 id = first.rowId(0);
        ids << QString::number(id);
        kv::pictures::WritePreview(id, kv::bench::cameraPicture(static_cast<quint32>(id), 200, 150));
    }
    db->exec(QStringLiteral("UPDATE PictureInfo SET PreviewAvailable = 1 WHERE PictureID IN (%1)").arg(ids.join(',')));
}

TProgramDataForm& dataModule()
{
    static std::unique_ptr<TProgramDataForm> dm = [] {
        writePreviews();
        auto d = std::make_unique<TProgramDataForm>();
        d->setDatabase(Database::open(kv::bench::catalogueDir(), true));
        d->openTables(true);
        for (int rating = 1; rating <= 4; ++rating)
            d->PermittedRatings.append(rating);
        SystemInfo().ShowPreview = true;
        return d;
    }();
    return *dm;
}

// The window shown at the size a user has it, its first screen painted.
void firstScreen(benchmark::State& state, SummaryView view)
{
    TProgramDataForm& dm = dataModule();
    kv::pictures::RememberSummaryView(view);
    int tiles = 0;
    for (auto _ : state) {
        TPicturesSummaryForm form(dm);
        form.resize(1000, 700);
        form.show();
        QApplication::processEvents();
        if (view == SummaryView::Grid) {
            kv::pictures::TPictureGridView* grid = form.pictureGrid();
            grid->requestPreviews();
            const std::vector<qint64> inView = grid->picturesInView();
            tiles = static_cast<int>(inView.size());
            // Until every tile in view has its preview (those ahead go on).
            auto ready = [&] {
                for (qint64 id : inView)
                    if (!grid->thumbnails().find(id))
                        return false;
                return true;
            };
            while (!ready())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        form.repaint();
        state.PauseTiming();
        form.done(0);
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
}

void BM_ListFirstScreen(benchmark::State& state) { firstScreen(state, SummaryView::List); }
BENCHMARK(BM_ListFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_GridFirstScreen(benchmark::State& state) { firstScreen(state, SummaryView::Grid); }
BENCHMARK(BM_GridFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The views chosen here stay out of the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, workDir().path());
    return kv::bench::runWithRatios(argc, argv,
                                    {{"BM_GridFirstScreen/iterations:6", "BM_ListFirstScreen/iterations:6"}});
}
