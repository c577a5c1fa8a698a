// Bringing a legacy catalogue over: 100,000 generated picture rows in the
// legacy engine's table files (written with pxlib's own writer: every
// field of the picture table, a comment on every row, one in ten long
// enough for the memo file, code page 850 text with a character outside
// ASCII, backslashes in the file names), with a preview key whose bytes
// differ between the legacy table and Kestrelview so that previews are
// re-keyed as they are copied.
//  BM_ImportRows: the whole import without previews: every table read
//      through pxlib, converted and written into a new catalogue, the
//      counters set, the directory flushed and renamed. The rows' own time
//      (report.rowMilliseconds) is a counter too.
//  BM_ImportPreviews: the same import with 10,000 previews of about 8 KB
//      to copy (read, re-keyed, written through a temporary file, the
//      directory flushed once); counters: previews/s and the time 100,000
//      such previews would take.
#include "BenchPictures.h"
#include "LegacyTables.h"

#include "legacy/LegacyImport.h"
#include "pictures/Previews.h"
#include "pictures/Scrambling.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using kv::test::LegacyCell;
using kv::test::LegacyStamp;
using kv::test::LegacyTableWriter;
namespace px = kv::test::px;

// The picture table's row count; BM_ImportRows expects exactly this many rows written, and the
// table's auto-increment counter is set to kPictures + 5 so that it stands above the highest
// PictureID written.
constexpr int kPictures = 100000;
// There are 10,000 preview files on disk, but only kDistinctPreviews different contents among
// them, so the fixture encodes 50 pictures instead of 10,000.
constexpr int kPreviews = 10000;
constexpr int kDistinctPreviews = 50;
// The previews are scrambled with this key, which has a byte outside ASCII, so the import has to
// re-key each preview it copies.
const QByteArray kLegacyKey = QByteArrayLiteral("Schl\x81ssel");  // code page 850

// The legacy catalogue, built once in a temporary directory: legacy holds the table files, and
// previews holds the scrambled preview files. previewBytes adds up their sizes for the KB/preview
// counter.
struct LegacyPictures {
    QTemporaryDir dir;
    // This relies on declaration order: dir is declared first, so it exists before filePath is
    // called on it here.
    QString legacy = dir.filePath(QStringLiteral("legacy"));
    QString previews = dir.filePath(QStringLiteral("previews"));
    qint64 previewBytes = 0;

    LegacyPictures()
    {
        QDir().mkpath(legacy);
        QDir().mkpath(previews);
        const kv::test::LegacyTableOptions cp850{.codePage = 850, .lastAutoIncrement = kPictures + 5, .memoFile = true};
        {
            // This block ends the Settings writer before the picture table's writer is made. The
            // single row holds the legacy key and a preview directory with backslashes.
            LegacyTableWriter w(legacy + "/Settings.db",
                                {{"EncryptionKey", px::Alpha, 30}, {"PreviewDir", px::Alpha, 100}}, {.codePage = 850});
            w.add({kLegacyKey, QByteArray("D:\\Kestrelview\\Previews\\")});
        }
        LegacyTableWriter w(legacy + "/PictureInfo.db",
                            {{"PictureID", px::AutoInc, 4},
                             {"PictureDescription", px::Alpha, 100},
                             {"DateTaken", px::Date, 4},
                             {"PlaceID", px::Number, 8},
                             {"CatagoryID", px::Number, 8},
                             {"SubCatagoryID", px::Number, 8},
                             {"PhotograherID", px::Number, 8},
                             {"RatingID", px::Number, 8},
                             {"MediaTypeID", px::Number, 8},
                             {"StorageLocationID", px::Number, 8},
                             {"FileName", px::Alpha, 255},
                             {"PictureLocation", px::Alpha, 100},
                             {"Slide", px::Alpha, 50},
                             {"PageName", px::Alpha, 50},
                             {"TimeIndex", px::Alpha, 50},
                             {"TimeLength", px::Alpha, 50},
                             {"RotateImage", px::Short, 2},
                             {"PreviewAvailable", px::Logical, 1},
                             {"ImageSizeX", px::Short, 2},
                             {"ImageSizeY", px::Short, 2},
                             {"PictureComments", px::Memo, 90},
                             {"PictureCommentsChar", px::Alpha, 250},
                             {"PictureModifiedBy", px::Number, 8},
                             {"PictureModifiedDate", px::Timestamp, 8}},
                            cp850);
        // The long comment is 36 bytes repeated 8 times, so 288 bytes, which is over the 90-byte
        // memo field and the 250-byte PictureCommentsChar column. Because of that,
        // comment.left(250) below cuts it to 250.
        const QByteArray longComment = QByteArray(
                                           "Ein langer Kommentar \x81"
                                           "ber das Bild. ")
                                           .repeated(8);
        // i runs from 1, matching the auto-increment PictureID each row gets.
        for (int i = 1; i <= kPictures; ++i) {
            // Every tenth row (i = 10, 20, …) gets the long comment. The others get a short one of
            // at most 21 bytes.
            const QByteArray comment = i % 10 == 0 ? longComment
                                                   : QByteArray(
                                                         "Kurz \x81"
                                                         "ber Bild ")
                                                         + QByteArray::number(i);
            // Values follow the field list in order, and Number fields take doubles. For example,
            // i = 12345 gives PlaceID 46, CatagoryID 6, PhotograherID 16, RatingID 1,
            // StorageLocationID 26, and DateTaken 3345 days after 1990-01-01. SubCatagoryID and
            // the text fields are left empty.
            w.add({LegacyCell(qint64(i)),
                   QByteArray("Stra\xe1"
                              "e ")
                       + QByteArray::number(i),
                   QDate(1990, 1, 1).addDays(i % 9000),
                   double(i % 50 + 1),
                   double(i % 20 + 1),
                   LegacyCell{},
                   double(i % 30 + 1),
                   double(i % 5 + 1),
                   1.0,
                   double(i % 40 + 1),
                   QByteArray("Sommer\\") + QByteArray::number(i) + ".jpg",
                   LegacyCell{},
                   LegacyCell{},
                   LegacyCell{},
                   LegacyCell{},
                   LegacyCell{},
                   qint64(0),
                   qint64(1),
                   qint64(200),
                   qint64(150),
                   comment,
                   comment.left(250),
                   1.0,
                   LegacyStamp{QDate(2004, 5, 6), QTime(7, 8, 9)}});
        }
        std::vector<QByteArray> distinct;
        for (int i = 0; i < kDistinctPreviews; ++i) {
            // Seeds run from 1 to 50 (i + 1), so each distinct preview is a different picture.
            // Each one is scrambled with the legacy key, as the legacy previews are stored.
            QByteArray bytes = kv::pictures::PreviewBytes(
                kv::bench::cameraPicture(static_cast<quint32>(i + 1), 200, 150), QString());
            kv::pictures::ScrambleBytes(bytes, kLegacyKey);
            distinct.push_back(bytes);
        }
        for (int i = 1; i <= kPreviews; ++i) {
            // File i takes distinct[i % 50]; for example, 50.jpg and 100.jpg both take
            // distinct[0].
            const QByteArray& bytes = distinct[size_t(i % kDistinctPreviews)];
            QFile file(QDir(previews).filePath(QString::number(i) + QStringLiteral(".jpg")));
            // A failed write aborts the process, so the import is never timed on a short set of
            // previews.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                qFatal("cannot write the previews");
            previewBytes += bytes.size();
        }
    }
};

// The function-local static builds the catalogue on the first call only, and both benchmarks share
// it for the rest of the process.
LegacyPictures& legacyPictures()
{
    static LegacyPictures p;
    return p;
}

// Imports into "new". On a LegacyImportError the benchmark is skipped and a default report is
// returned. The target is removed with timing paused, so every import starts with no target
// directory and the removal is not counted.
kv::legacy::LegacyImportReport importOnce(benchmark::State& state, const QString& previews)
{
    LegacyPictures& p = legacyPictures();
    const QString target = p.dir.filePath(QStringLiteral("new"));
    kv::legacy::LegacyImportOptions options;
    options.legacyDirectory = p.legacy;
    options.newDirectory = target;
    options.previewDirectory = previews;
    kv::legacy::LegacyImportReport report;
    try {
        report = kv::legacy::ImportLegacyCatalogue(options);
    } catch (const kv::legacy::LegacyImportError& e) {
        state.SkipWithError(e.what());
    }
    state.PauseTiming();
    QDir(target).removeRecursively();
    state.ResumeTiming();
    return report;
}

void BM_ImportRows(benchmark::State& state)
{
    // Builds the fixture before the timed loop, so building it is not part of the first
    // iteration's time.
    legacyPictures();
    qint64 rowMilliseconds = 0;
    for (auto _ : state) {
        // An empty preview directory makes this an import without previews.
        const kv::legacy::LegacyImportReport report = importOnce(state, QString());
        rowMilliseconds = report.rowMilliseconds;
        // Only the PictureInfo table's count is checked, against kPictures.
        for (const kv::legacy::TableImport& t : report.tables)
            if (t.table == u"PictureInfo" && t.rowsWritten != kPictures)
                state.SkipWithError("not every row was written");
    }
    // Each iteration imports kPictures rows; the rate is taken over real time because of
    // UseRealTime.
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()) * kPictures, benchmark::Counter::kIsRate);
    // This takes rowMilliseconds from the last iteration only.
    state.counters["rows s"] = double(rowMilliseconds) / 1000.0;
}
BENCHMARK(BM_ImportRows)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

void BM_ImportPreviews(benchmark::State& state)
{
    LegacyPictures& p = legacyPictures();
    qint64 previewMilliseconds = 0;
    for (auto _ : state) {
        const kv::legacy::LegacyImportReport report = importOnce(state, p.previews);
        previewMilliseconds = report.previewMilliseconds;
        // Every preview has to be both copied and re-keyed, 10,000 each.
        if (report.previewsCopied != kPreviews || report.previewsRekeyed != kPreviews)
            state.SkipWithError("not every preview was copied and re-keyed");
    }
    const double seconds = double(previewMilliseconds) / 1000.0;
    state.counters["previews s"] = seconds;
    // The guard keeps a zero time from dividing by zero.
    state.counters["previews/s"] = seconds > 0 ? kPreviews / seconds : 0;
    // Scales linearly: for example, 4.2 s for 10,000 previews gives 42 s for 100,000.
    state.counters["100k previews s"] = seconds * (100000.0 / kPreviews);
    state.counters["KB/preview"] = double(p.previewBytes) / kPreviews / 1024.0;
}
BENCHMARK(BM_ImportPreviews)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
