// The bulk load's speed on camera-sized pictures (4000 x 3000 JPEG files,
// a noisy gradient each, so that they compress like photographs):
//  (a) `djpeg -scale 1/8` decoding the files one after another: the
//      outside yardstick (skipped when djpeg is not installed);
//  (b) previews on one thread, as the preview writers make them;
//  (c) a fresh load of the files into a new catalogue (one row, its
//      scrambled preview, its commit per file, titles and comments read
//      from the files), first a warm-up, then on one thread, then on two,
//      each reported as a ratio to the one-thread load and to (a);
//  (d) a second load of a directory of 10,000 files all catalogued already.
// KV_BULK_FILES sets the number of files of (a) and (b) (default 1000);
// the files are copies of 20 distinct pictures, so that making them does
// not take longer than loading them.
#include "BenchPictures.h"

#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/ImageFiles.h"
#include "pictures/Previews.h"
#include "storage/BulkLoad.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include <time.h>

namespace {

constexpr int kDistinct = 20;
constexpr int kCatalogued = 10000;

int fileCount()
{
    const int n = qEnvironmentVariableIntValue("KV_BULK_FILES");
    return n > 0 ? n : 1000;
}

struct CameraFiles {
    QTemporaryDir dir;
    QString directory;
    QStringList files;

    CameraFiles()
    {
        directory = dir.filePath(QStringLiteral("camera"));
        QDir().mkpath(directory);
        QStringList originals;
        for (int i = 0; i < kDistinct; ++i) {
            const QString file = dir.filePath(QStringLiteral("original%1.jpg").arg(i));
            kv::pictures::SaveBitmapAsJpeg(file, kv::bench::cameraPicture(static_cast<quint32>(i)));
            originals << file;
        }
        for (int i = 0; i < fileCount(); ++i) {
            const QString file = QDir(directory).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
            QFile::copy(originals[i % kDistinct], file);
            files << file;
        }
    }
};

CameraFiles& camera()
{
    static CameraFiles files;
    return files;
}

double singleThreadRate = 0;

// Processor seconds of the calling thread, or of the whole process.
double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
// Seconds of the yardstick and of the one-thread load, 0 until measured.
double djpegSeconds = 0;
double oneThreadSeconds = 0;

void BM_DjpegOneAfterAnother(benchmark::State& state)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
        return;
    }
    const CameraFiles& files = camera();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const QString& file : files.files) {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(djpeg, {QStringLiteral("-scale"), QStringLiteral("1/8"), file});
            if (!process.waitForFinished(-1) || process.exitCode() != 0)
                state.SkipWithError("djpeg failed");
        }
        djpegSeconds = double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["pictures/s"] = double(files.files.size()) / std::max(djpegSeconds, 1e-9);
}
BENCHMARK(BM_DjpegOneAfterAnother)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// A new catalogue with one storage location on the directory.
struct BenchCatalogue {
    QTemporaryDir dir;
    kv::data::TProgramDataForm dm;
    qint64 location = -1;

    explicit BenchCatalogue(const QString& directory)
    {
        kv::data::Database::create(dir.path());
        dm.setDatabase(kv::data::Database::open(dir.path(), false));
        dm.openTables(false);
        kv::data::SystemInfo().PreviewDir = dir.filePath(QStringLiteral("previews"));
        kv::data::SystemInfo().PreviewSizeX = 200;
        kv::data::SystemInfo().PreviewSizeY = 200;
        kv::data::SystemInfo().EncryptionKey = QStringLiteral("bench key");
        dm.KestrelviewDatabase()->runLocalSql(QStringLiteral(
            "Insert Into \"MediaType.db\" (MediaTypeID, MediaTypeDescription, ShowFileName) Values (1, 'Files', True)"));
        dm.KestrelviewDatabase()->runLocalSql(
            QStringLiteral("Insert Into \"StorageLocation.db\" (StorageLocationDescriptio, MediaType, Directory) "
                           "Values ('Camera', 1, '")
            + QString(directory).replace(QLatin1Char('\''), QStringLiteral("''")) + QStringLiteral("')"));
        location = 1;
    }

    kv::storage::BulkLoadDefaults defaults() const
    {
        kv::storage::BulkLoadDefaults d;
        d.description = QStringLiteral("Camera");
        d.dateText = QStringLiteral("07/04/2003");
        d.place = d.category = d.photographer = d.rating = d.mediaType = 1;
        d.storageLocation = location;
        d.useTitleMetadata = true;
        d.useCommentMetadata = true;
        return d;
    }
};

void BM_PreviewsSingleThread(benchmark::State& state)
{
    const CameraFiles& files = camera();
    QElapsedTimer timer;
    qint64 ms = 0;
    for (auto _ : state) {
        timer.start();
        for (const QString& file : files.files)
            benchmark::DoNotOptimize(kv::pictures::PreviewBytes(
                kv::pictures::LoadAndFit(file, 200, 200, true, kv::pictures::kPreviewEnlargement), QString()));
        ms += timer.elapsed();
    }
    singleThreadRate = double(files.files.size()) * state.iterations() * 1000.0 / double(std::max<qint64>(ms, 1));
    state.counters["pictures/s"] = singleThreadRate;
}
BENCHMARK(BM_PreviewsSingleThread)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Arguments: threads, and 1 for the warm-up run whose figures are not kept.
void BM_FreshLoad(benchmark::State& state)
{
    const CameraFiles& files = camera();
    double rate = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchCatalogue catalogue(files.directory);
        kv::storage::BulkLoadDefaults d = catalogue.defaults();
        kv::storage::BulkLoader loader(catalogue.dm);
        loader.setThreads(static_cast<int>(state.range(0)));
        QStringList refusal;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double postingBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double allBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const bool loaded = loader.load(d, refusal);
        // Where the processor time went: the posting (calling) thread, and
        // the workers (the rest of the process).
        const double posting = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - postingBefore;
        const double all = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - allBefore;
        state.counters["posting thread CPU ms/file"] = posting * 1000 / double(files.files.size());
        state.counters["other threads CPU ms/file"] = (all - posting) * 1000 / double(files.files.size());
        if (!loaded || loader.loadedCount() != files.files.size()) {
            state.SkipWithError(("the load did not enter every file: " + refusal.join(QLatin1Char(' '))
                                 + loader.errors().join(QLatin1Char(' ')))
                                    .toStdString()
                                    .c_str());
            break;
        }
        seconds = std::max(double(timer.nsecsElapsed()) / 1e9, 1e-9);
        rate = double(files.files.size()) / seconds;
    }
    state.counters["pictures/s"] = rate;
    if (state.range(1) == 1)
        return;
    if (state.range(0) == 1)
        oneThreadSeconds = seconds;
    if (singleThreadRate > 0)
        state.counters["x single-thread previews"] = rate / singleThreadRate;
    if (oneThreadSeconds > 0)
        state.counters["time / one-thread load"] = seconds / oneThreadSeconds;
    if (djpegSeconds > 0)
        state.counters["time / djpeg"] = seconds / djpegSeconds;
}
BENCHMARK(BM_FreshLoad)
    ->ArgNames({"threads", "warm-up"})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_RescanCatalogued(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString directory = dir.filePath(QStringLiteral("disc"));
    QDir().mkpath(directory);
    for (int i = 0; i < kCatalogued; ++i) {
        QFile file(QDir(directory).filePath(QStringLiteral("f%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
        file.open(QIODevice::WriteOnly);
    }
    BenchCatalogue catalogue(directory);
    catalogue.dm.KestrelviewDatabase()->exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO PictureInfo (PictureDescription, FileName, StorageLocationID) "
                       "SELECT 'Old', printf('F%05d.JPG', i), 1 FROM n")
            .arg(kCatalogued - 1));
    for (auto _ : state) {
        kv::storage::BulkLoadDefaults d = catalogue.defaults();
        kv::storage::BulkLoader loader(catalogue.dm);
        QStringList refusal;
        if (!loader.load(d, refusal) || loader.loadedCount() != 0 || loader.errors().size() != kCatalogued)
            state.SkipWithError("the files were not all found catalogued");
    }
    state.counters["files"] = kCatalogued;
}
BENCHMARK(BM_RescanCatalogued)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
