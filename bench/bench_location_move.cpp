// "Move" of a storage location holding 10,000 pictures to another directory
// of the same file system, through the storage location editor's Move
// button: the "Please Wait" window with its gauge (offscreen), every file
// renamed, the location's Directory posted. Each iteration moves the files
// to the other of two directories. Counters: "files/s" and "event turns/s",
// the turns a 10 ms timer of the program got while the files moved (the
// window kept answering) and "longest wait ms", the longest time without one.
#include "common/ui/BrowseForFolder.h"
#include "common/MessageService.h"
#include "common/ModalWindows.h"
#include "data/Database.h"
#include "data/LoginData.h"
#include "data/ProgramDataForm.h"
#include "security/SecurityData.h"
#include "storage/ui/StorageLocationForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// The number of picture rows, and of files made in the first folder.
constexpr int kPictures = 10000;

void BM_MoveLocation(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps argc and argv for its whole lifetime, so they are statics. So is the
    // application, which is made once however many times the benchmark runs.
    static int argc = 1;
    static char name[] = "bench_location_move";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString catalogue = dir.filePath("catalogue");
    const QString folders[2] = {dir.filePath("a"), dir.filePath("b")};
    for (const QString& d : {catalogue, folders[0], folders[1]})
        QDir().mkpath(d);
    kv::data::Database::create(catalogue);
    kv::data::TProgramDataForm dm;
    // The catalogue is opened writable, because the move posts the location's Directory.
    dm.setDatabase(kv::data::Database::open(catalogue, false));
    {
        kv::data::Database& db = *dm.KestrelviewDatabase();
        // All the inserts go in one transaction, committed after the loop.
        kv::data::WriteTransaction tx(db);
        db.exec("INSERT INTO \"MediaType\" (\"MediaTypeDescription\", \"ShowFileName\") VALUES ('Folder', 1)");
        // The Directory has a trailing slash. This location and its media type are the first rows
        // of their tables, which the picture inserts reference as 1.
        db.exec(QStringLiteral("INSERT INTO \"StorageLocation\" (\"MediaType\", \"StorageLocationDescriptio\", "
                               "\"Directory\") VALUES (1, 'Pictures', '%1/')")
                    .arg(folders[0]));
        for (int i = 0; i < kPictures; ++i) {
            db.exec(QStringLiteral("INSERT INTO \"PictureInfo\" (\"PictureDescription\", \"StorageLocationID\", "
                                   "\"MediaTypeID\", \"FileName\") VALUES ('Picture %1', 1, 1, 'IMG_%1.jpg')")
                        .arg(i));
            QFile file(folders[0] + QStringLiteral("/IMG_%1.jpg").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write("jpeg");
        }
        tx.commit();
    }
    dm.openTables(false);
    dm.StorageLocationTable.detachMaster();
    kv::security::TSecurityData& rights = kv::security::SecurityData();
    rights.CanAddStorageLoc = rights.CanEditStorageLoc = rights.CanMoveLocations = true;
    kv::data::LoginData().UserID = 1;
    // Collects the texts of the messages shown. Each iteration clears it and then expects only the
    // completion message.
    kv::common::ScriptedResponder messages;
    kv::common::ResponderScope answering(messages);

    kv::storage::TStorageLocationForm form(dm);
    form.show();
    int target = 1;
    // Answers the folder dialog with folders[target] and accepts it. Because target flips after
    // each move, the files go a→b, b→a, and so on.
    kv::common::ModalHandlerScope browse([&](QObject& window) {
        dynamic_cast<kv::common::TDirectoryForm&>(window).selectDirectory(folders[target]);
        return int(QDialog::Accepted);
    });
    int turns = 0;
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longestWait = 0;
    QTimer ticking;
    // Each timeout is one turn of the event loop during the move. The gap since the previous turn
    // feeds longestWait.
    QObject::connect(&ticking, &QTimer::timeout, [&] {
        ++turns;
        longestWait = std::max(longestWait, clock.elapsed() - lastTurn);
        lastTurn = clock.elapsed();
    });
    ticking.start(10);
    double seconds = 0;
    for (auto _ : state) {
        messages.clear();
        clock.start();
        // Starting lastTurn at 0 measures the first gap from the click.
        lastTurn = 0;
        form.moveButton()->click();
        // Counts the gap between the last tick and the end of the move, so a move during which no
        // tick ran is still measured.
        longestWait = std::max(longestWait, clock.elapsed() - lastTurn);
        seconds += clock.elapsed() / 1000.0;
        if (messages.texts() != QStringList({"Operation Compleated"})
            || QDir(folders[target]).count() != static_cast<uint>(kPictures + 2)) {
            state.SkipWithError("the move did not complete");
            break;
        }
        target = 1 - target;
    }
    ticking.stop();
    // The rates use the seconds summed from clock, which covers only the clicks.
    state.counters["files/s"] = benchmark::Counter(double(kPictures) * double(state.iterations()) / seconds);
    state.counters["event turns/s"] = benchmark::Counter(turns / seconds);
    state.counters["longest wait ms"] = benchmark::Counter(double(longestWait));
}
BENCHMARK(BM_MoveLocation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
