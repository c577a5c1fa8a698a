// Moves a storage location's files as the storage location window does and
// stops for good at a named step of the move, so that a test can kill it
// there: prints "stopped at STEP" and waits. Prints "finished" when the move
// ran to its end without reaching the step.
//   kv_location_move DIR LOCATION_ID NEW_DIRECTORY STEP [copy | fail N]
// "copy" moves each file as across file systems (a copy, then the source
// removed; step "copied N" lies between the two); "fail N" makes the Nth
// file fail, so that the moved ones go back.
#include "common/FileTransfer.h"
#include "common/MessageService.h"
#include "data/LoginData.h"
#include "data/ProgramDataForm.h"
#include "storage/LocationMove.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace {

void stopIfAt(const QString& step, const QString& stopAt)
{
    if (step != stopAt)
        return;
    std::printf("stopped at %s\n", step.toUtf8().constData());
    std::fflush(stdout);
    for (;;)
        ::pause();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: kv_location_move DIR LOCATION_ID NEW_DIRECTORY STEP [copy | fail N]\n");
        return 2;
    }
    const QString stopAt = args[4];
    const QString mode = args.value(5);
    const int failAt = args.value(6).toInt();
    kv::common::ScriptedResponder messages;
    kv::common::ResponderScope scope(messages);
    kv::data::TProgramDataForm dm;
    dm.setDatabase(kv::data::Database::open(args[1], false));
    dm.openTables(false);
    kv::data::LoginData().UserID = 1;
    dm.StorageLocationTable.detachMaster();
    if (!dm.StorageLocationTable.locate(QStringLiteral("StorageLocationID"), args[2].toLongLong()))
        return 3;
    kv::storage::setLocationMoveStageHook([&](const QString& step) { stopIfAt(step, stopAt); });
    int files = 0;
    kv::storage::FileMover mover = [&](const QString& source, const QString& directory, const QString& name) {
        ++files;
        if (mode == QLatin1String("fail") && files == failAt)
            return kv::common::TransferResult{kv::common::TransferOutcome::Failed, QStringLiteral("Injected")};
        if (mode != QLatin1String("copy"))
            return kv::common::TransferFile(source, directory, name, kv::common::TransferMode::Move,
                                            kv::common::OverwritePolicy::Never);
        kv::common::TransferResult copied = kv::common::TransferFile(
            source, directory, name, kv::common::TransferMode::Copy, kv::common::OverwritePolicy::Never);
        if (!copied.done())
            return copied;
        stopIfAt(QStringLiteral("copied %1").arg(files), stopAt);
        QFile::remove(source);
        return kv::common::TransferResult{kv::common::TransferOutcome::Moved, {}};
    };
    const kv::storage::LocationMoveResult result = kv::storage::MoveLocationFiles(dm, args[3], nullptr, mover);
    std::printf("finished %d\n", static_cast<int>(result.outcome));
    return 0;
}
