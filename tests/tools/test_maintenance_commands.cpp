// kestrelview-catalogue check, backup and pack, run as the real program.
#include "../admin/CatalogueDump.h"
#include "support/ToolRun.h"
#include "support/ReadyProgram.h"
#include "support/TempCatalogue.h"

#include "data/SessionRegistry.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>

using ::testing::HasSubstr;
using kv::test::countRows;
using kv::test::dumpCatalogue;

namespace {

using kv::test::ToolRun;

class MaintenanceCommandTest : public ::testing::Test {
protected:
    kv::test::TempCatalogue catalogue;
    QTemporaryDir files;

    // inChild runs in the child process before the tool starts. The pack test uses it to limit the
    // child's file size.
    static ToolRun tool(const QStringList& arguments, const std::function<void()>& inChild = {})
    {
        return kv::test::RunTool(arguments, {.inChild = inChild});
    }

    // Pictures with long comments, most of them deleted again: room to give back.
    void addDeletedRows()
    {
        // The 4000 inserts share one write transaction. Deleting every row whose PictureID is not
        // a multiple of 8 keeps one row in eight and leaves the freed pages in the file, so pack
        // has room to give back.
        auto db = catalogue.open();
        {
            kv::data::WriteTransaction tx(*db);
            kv::data::Statement add(*db, "INSERT INTO PictureInfo (PictureDescription, PictureComments) VALUES (?, ?)");
            for (int i = 0; i < 4000; ++i) {
                add.reset();
                add.bind(1, QStringLiteral("Picture %1").arg(i));
                add.bind(2, QString(500, QLatin1Char('c')));
                add.step();
            }
            tx.commit();
        }
        db->exec("DELETE FROM PictureInfo WHERE PictureID % 8 <> 0");
    }
};

}  // namespace

TEST_F(MaintenanceCommandTest, EveryCommandIsListedAmongTheProgramsWhileItHasTheCatalogueOpen)
{
    const QString dir = catalogue.path();
    const QString out = files.filePath("out");
    // A program in the middle of a large write keeps every other one
    // waiting at the catalogue's door, where it can be seen in the list.
    kv::test::ReadyProgram writer(QStringLiteral(KV_CATALOGUE_USER), {"write", dir, "network"});
    ASSERT_TRUE(writer.ready()) << writer.firstLine().toStdString();
    // The "Lake" insert uses double quotes, and it appears in this list only to be seen while it
    // waits. Each process is killed once it has been listed.
    const QStringList commands[] = {
        {"check", dir},
        {"backup", dir, files.filePath("copy")},
        {"tables", dir},
        {"settings", dir},
        {"sql", dir, "Select * From \"Place.db\""},
        {"sql", dir, "Insert Into \"Place.db\" (PlaceDescription) Values (\"Lake\")"},
        {"export", dir, "Place.db", out + ".txt", "--layout", "comma"},
        {"import", dir, "Place.db", out + ".txt", "--layout", "comma"},
        {"pack", dir},
        {"bulk-load", dir, "--location", "1", "--description", "d"},
        {"scan", dir, "--all"},
        {"generate-album", dir, "1", out},
        {"upload-site", dir},
    };
    // The file is created empty, so import has a file to open and reaches the catalogue.
    QFile(out + ".txt").open(QIODevice::WriteOnly);
    for (const QStringList& command : commands) {
        QProcess p;
        p.start(QStringLiteral(KV_CATALOGUE_TOOL), kv::test::AsSupervisor(command));
        ASSERT_TRUE(p.waitForStarted(10000));
        bool listed = false;
        // The same polling as in the bulk tests: every 20 milliseconds for up to 20 seconds,
        // stopping early if the process ends.
        for (QDeadlineTimer wait(20000); !listed && !wait.hasExpired() && p.state() == QProcess::Running;
             QThread::msleep(20))
            for (const kv::data::SessionEntry& e : kv::data::SessionRegistry::liveSessions(dir))
                listed = listed || e.processId == p.processId();
        EXPECT_TRUE(listed) << command.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
        p.kill();
        p.waitForFinished(10000);
    }
}

TEST_F(MaintenanceCommandTest, AWaitForAnotherProgramsLockIsToldOnceAndEndsAtItsLimit)
{
    kv::test::ReadyProgram holder(QStringLiteral(KV_CATALOGUE_USER), {"lock", catalogue.path()});
    ASSERT_TRUE(holder.ready()) << holder.firstLine().toStdString();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The wait limit is set to 3 seconds, so the tool gives up while the holder still has the
    // catalogue locked.
    env.insert("KESTRELVIEW_LOCK_WAIT", "3");
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(KV_CATALOGUE_TOOL),
            kv::test::AsSupervisor(
                {"sql", catalogue.path(), "Insert Into \"Place.db\" (PlaceDescription) Values (\"Lake\")"}));
    QString err;
    qint64 toldAfterMs = -1;
    // Reading goes on until the process has ended and nothing is left to read. The time of the
    // first "waiting" line is recorded, to show that the notice comes only after about two seconds
    // of waiting.
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(50);
        err += QString::fromUtf8(p.readAllStandardError());
        if (toldAfterMs < 0 && err.contains("waiting for another program"))
            toldAfterMs = clock.elapsed();
    }
    err += QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(err.count("waiting for another program, at most 3 seconds"), 1) << err.toStdString();
    EXPECT_GE(toldAfterMs, 1900) << "a short wait is not told";
    EXPECT_THAT(err.toStdString(), HasSubstr("stayed locked by another program for longer than 3 seconds"));
    holder.kill();
    // The insert that timed out left no row.
    EXPECT_EQ(countRows(*catalogue.open(), "SELECT count(*) FROM Place"), 0);
}

TEST_F(MaintenanceCommandTest, CheckPassesASoundCatalogueAndFailsADamagedOne)
{
    ToolRun sound = tool({"check", catalogue.path()});
    EXPECT_EQ(sound.code, 0) << sound.err.toStdString();
    EXPECT_EQ(sound.out, "ok\n");

    addDeletedRows();
    // The picture description index pointed at the pages of an empty index:
    // its rows are missing there.
    sqlite3* raw = nullptr;
    // The file is opened directly with SQLite, outside the program's own database layer.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(kv::data::Database::catalogueFile(catalogue.path())).constData(), &raw),
              SQLITE_OK);
    // With writable_schema turned on, the picture description index is pointed at the root page of
    // another table's index. The index no longer holds entries for the picture rows, which the
    // integrity check reports.
    ASSERT_EQ(sqlite3_exec(raw,
                           "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET rootpage = (SELECT rootpage FROM "
                           "sqlite_schema WHERE name = 'Album_AlbumDescription') WHERE name = "
                           "'PictureInfo_PictureDescriptionIndex'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    ToolRun damaged = tool({"check", catalogue.path()});
    EXPECT_EQ(damaged.code, 1);
    EXPECT_NE(damaged.out, "ok\n");
    EXPECT_FALSE(damaged.out.isEmpty());

    ToolRun missing = tool({"check", files.filePath("nowhere")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_THAT(missing.err.toStdString(), HasSubstr("not found"));
}

TEST_F(MaintenanceCommandTest, BackupWhileAnotherProgramPostsPairsHoldsWholePairsOnly)
{
    constexpr int kPairs = 4000;
    QProcess poster;
    poster.start(QStringLiteral(KV_POST_PAIRS), {catalogue.path(), QString::number(kPairs)});
    // The first output from the poster is its signal that it has started writing, and the backups
    // begin only after it.
    ASSERT_TRUE(poster.waitForReadyRead(20000)) << poster.readAllStandardError().toStdString();

    int partial = 0;
    for (int i = 0; i < 4; ++i) {
        const QString target = files.filePath(QStringLiteral("copy%1").arg(i));
        const ToolRun backup = tool({"backup", catalogue.path(), target});
        ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
        const ToolRun check = tool({"check", target});
        EXPECT_EQ(check.out, "ok\n") << check.err.toStdString();

        auto copy = kv::data::Database::open(target, true);
        const qint64 places = countRows(*copy, "SELECT count(*) FROM Place");
        // Every copy must hold whole pairs only: an even number of rows, and no description ending
        // in " a" without its partner ending in "b".
        EXPECT_EQ(places % 2, 0) << "copy " << i;
        EXPECT_EQ(countRows(*copy,
                            "SELECT count(*) FROM Place AS a WHERE a.PlaceDescription LIKE '% a' AND NOT "
                            "EXISTS (SELECT 1 FROM Place AS b WHERE b.PlaceDescription = "
                            "substr(a.PlaceDescription, 1, length(a.PlaceDescription) - 1) || 'b')"),
                  0)
            << "copy " << i;
        // A copy counts as partial if it was taken while pairs were still being added, that is,
        // with more than 0 rows and fewer than all 8000.
        if (places > 0 && places < 2 * kPairs)
            ++partial;
    }
    EXPECT_TRUE(poster.waitForFinished(60000));
    EXPECT_EQ(poster.exitCode(), 0) << poster.readAllStandardError().toStdString();
    EXPECT_GT(partial, 0) << "no copy was made while the other program wrote";
}

TEST_F(MaintenanceCommandTest, BackupNeverReplacesACatalogue)
{
    kv::test::TempCatalogue other;
    {
        auto db = other.open();
        db->exec("INSERT INTO Place (PlaceDescription) VALUES ('Kept')");
    }
    const QStringList before = dumpCatalogue(*other.open());
    // The targets are another existing catalogue and the source itself. Both are refused with code
    // 1.
    for (const QString& target : {other.path(), catalogue.path()}) {
        const ToolRun run = tool({"backup", catalogue.path(), target});
        EXPECT_EQ(run.code, 1);
        EXPECT_THAT(run.err.toStdString(), HasSubstr("already exists"));
    }
    EXPECT_EQ(dumpCatalogue(*other.open()), before);
    // No leftover *.backup-* file may remain beside the catalogue that was kept.
    EXPECT_EQ(QDir(other.path()).entryList({"*.backup-*"}, QDir::Files), QStringList());
}

TEST_F(MaintenanceCommandTest, PackPrintsBothSizesAndIsRefusedWhileAnotherProgramRuns)
{
    addDeletedRows();
    const QStringList before = dumpCatalogue(*catalogue.open());

    QProcess other;
    // The helper prints once its session as "ann" is registered. The refusal must then name that
    // user.
    other.start(QStringLiteral(KV_HOLD_SESSION), {catalogue.path(), QStringLiteral("ann")});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    const ToolRun refused = tool({"pack", catalogue.path()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_THAT(refused.err.toStdString(), HasSubstr("ann on "));
    other.kill();
    other.waitForFinished(10000);

    const ToolRun packed = tool({"pack", catalogue.path()});
    ASSERT_EQ(packed.code, 0) << packed.err.toStdString();
    qint64 sizes[2] = {0, 0};
    // Both sizes are read from the single line that pack prints. The catalogue must shrink to less
    // than half its size while its contents stay the same.
    ASSERT_EQ(std::sscanf(packed.out.toUtf8().constData(), "Packed the catalogue: %lld bytes before, %lld bytes after",
                          &sizes[0], &sizes[1]),
              2)
        << packed.out.toStdString();
    EXPECT_LT(sizes[1], sizes[0] / 2);
    EXPECT_EQ(dumpCatalogue(*catalogue.open()), before);
}

TEST_F(MaintenanceCommandTest, ADiskFillingDuringPackLeavesTheCatalogueAsItWas)
{
    addDeletedRows();
    const QStringList before = dumpCatalogue(*catalogue.open());
    // Files of the packing program cannot grow past 256 KB: the rebuilt
    // catalogue does not fit.
    const ToolRun full = tool({"pack", catalogue.path()}, [] {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process, so the tool can report the failure. The limit is 256 KB for both the soft and
        // the hard value.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(full.code, 1);
    EXPECT_THAT(full.err.toStdString(), HasSubstr("VACUUM"));
    // The catalogue's contents match the dump taken before the pack, and the integrity check
    // passes.
    EXPECT_EQ(dumpCatalogue(*catalogue.open()), before);
    EXPECT_EQ(tool({"check", catalogue.path()}).out, "ok\n");
}
