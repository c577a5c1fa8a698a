// The programs that have a catalogue open, and the opening sequence.
#include "support/TempCatalogue.h"

#include "data/SessionRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

using namespace kv::data;

namespace {

// Sorting makes the comparison independent of the order in which the registry lists entries. For
// example, entries for "me" then "ann" give {"ann", "me"}.
QStringList users(const std::vector<SessionEntry>& sessions)
{
    QStringList out;
    for (const auto& s : sessions)
        out << s.userName;
    out.sort();
    return out;
}

// An entry as a program writes it, whose lock this test holds while the
// object lives: a program that still holds its lock.
class LockedEntry {
public:
    // Writes one tab-separated line in the order user, host, process id, start time. It then locks
    // the file and backdates its access and modification times by secondsSinceTouched. Each case
    // can therefore pose as a program that still holds its lock but has been silent for a chosen
    // time.
    LockedEntry(const QString& catalogue, const QString& name, const SessionEntry& e, qint64 secondsSinceTouched)
    {
        QDir().mkpath(catalogue + "/Sessions");
        const QByteArray path = QFile::encodeName(catalogue + "/Sessions/" + name + ".session");
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const QByteArray line =
            QString("%1\t%2\t%3\t%4\n").arg(e.userName, e.hostName).arg(e.processId).arg(e.started).toUtf8();
        EXPECT_EQ(::write(m_fd, line.constData(), static_cast<size_t>(line.size())), line.size());
        // A zeroed flock has l_start and l_len of 0, which locks the whole file, and l_pid of 0,
        // which F_OFD_SETLK requires. An open-file-description lock conflicts with locks taken
        // through any other open of the file, even one made in this same process. A classic
        // process-owned fcntl lock would not.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(m_fd, F_OFD_SETLK, &lock), 0);
        const timespec touched{.tv_sec = static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - secondsSinceTouched),
                               .tv_nsec = 0};
        // futimens takes the access time first and the modification time second. Both are set to
        // the same backdated instant.
        const timespec times[2] = {touched, touched};
        EXPECT_EQ(::futimens(m_fd, times), 0);
    }
    // Closing the only descriptor releases the lock, so from then on the file looks like an entry
    // left behind by a program that ended.
    ~LockedEntry() { ::close(m_fd); }
    LockedEntry(const LockedEntry&) = delete;
    LockedEntry& operator=(const LockedEntry&) = delete;

private:
    // Stays -1 if open fails. The write, lock and futimens expectations then fail on it, rather
    // than the test going on silently.
    int m_fd = -1;
};

}  // namespace

// Every case holds the entry's lock, so the lock alone cannot decide. On this host an entry counts
// only while its recorded process runs. On another host it counts only while its file was touched
// within kSilentHostSeconds.
TEST(SessionRegistry, ProgramsThatDiedDoNotCountThoughTheirLocksRemain)
{
    // The pid is read before waiting, because QProcess::processId() returns 0 once no process is
    // running. The assert then also proves that the short-lived program really started.
    QProcess ended;
    ended.start("true");
    const qint64 gonePid = ended.processId();
    ended.waitForFinished(10000);
    ASSERT_GT(gonePid, 0);
    QProcess running;
    running.start("sleep", {"60"});
    ASSERT_TRUE(running.waitForStarted(10000));
    const QString here = QSysInfo::machineHostName();
    // The cases sit 30 seconds either side of the limit. The time between backdating the file and
    // checking it cannot push a case across the boundary.
    const qint64 limit = SessionRegistry::kSilentHostSeconds;
    const struct {
        const char* name;
        QString host;
        qint64 pid;
        qint64 silentSeconds;
        bool counts;
    } cases[] = {
        {"this host, its process running", here, running.processId(), 0, true},
        {"this host, its process gone", here, gonePid, 0, false},
        {"another host, touched a moment ago", "far-away", 4242, 5, true},
        {"another host, silent a little less than the limit", "far-away", 4242, limit - 30, true},
        {"another host, silent longer than the limit", "far-away", 4242, limit + 30, false},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh catalogue, so entries from earlier cases never add to the count.
        kv::test::TempCatalogue cat;
        const LockedEntry entry(cat.path(), "entry", {"ann", c.host, c.pid, "2024-01-01T00:00:00"}, c.silentSeconds);
        EXPECT_EQ(SessionRegistry::liveSessions(cat.path()).size(), c.counts ? 1u : 0u) << c.name;
        // Registering "me" adds this test's own entry. otherSessionCount leaves it out, so the
        // count matches only the locked entry.
        SessionRegistry own(cat.path(), "me");
        EXPECT_EQ(own.otherSessionCount(), c.counts ? 1 : 0) << c.name;
        // An empty result means exclusive use was granted. A counting entry makes the result
        // non-empty. Exclusive use is ended in every case so that it does not outlast the
        // iteration.
        EXPECT_EQ(own.takeExclusiveUse().isEmpty(), !c.counts) << c.name;
        own.endExclusiveUse();
    }
    // The sleeping process is killed and reaped so that it does not outlive the test.
    running.kill();
    running.waitForFinished(10000);
}

TEST(SessionRegistry, ARunningProgramTouchesItsEntry)
{
    kv::test::TempCatalogue cat;
    // The interval is changed only around the construction and restored straight after. This
    // registry heartbeats every 20 ms, while later registries get kHeartbeatSeconds again.
    SessionRegistry::setHeartbeatInterval(std::chrono::milliseconds(20));
    SessionRegistry own(cat.path(), "me");
    SessionRegistry::setHeartbeatInterval(std::chrono::seconds(SessionRegistry::kHeartbeatSeconds));
    // value(0) yields an empty QFileInfo if no entry exists, which the next assert catches.
    const QString file = QDir(cat.path() + "/Sessions").entryInfoList({"*.session"}).value(0).filePath();
    ASSERT_FALSE(file.isEmpty());
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    const timespec oldTime{.tv_sec = static_cast<time_t>(old.toSecsSinceEpoch()), .tv_nsec = 0};
    const timespec times[2] = {oldTime, oldTime};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    // Polls at most 500 times at 10 ms, about five seconds, until the time passes old plus 60 s.
    // No event loop runs while this thread sleeps, so the touch cannot rely on this thread's
    // events.
    for (int i = 0; i < 500 && QFileInfo(file).lastModified() <= old.addSecs(60); ++i)
        QThread::msleep(10);
    EXPECT_GT(QFileInfo(file).lastModified(), QDateTime::currentDateTime().addSecs(-60));
}

TEST(SessionRegistry, LiveProgramsAreListedAndCrashedOnesAreNot)
{
    kv::test::TempCatalogue cat;
    SessionRegistry own(cat.path(), QStringLiteral("me"));
    ASSERT_TRUE(own.registered());

    QProcess other;
    // The helper prints "ready" once it holds a session as "ann". Waiting for that line ensures
    // its entry exists before anything is listed.
    other.start(QStringLiteral(KV_HOLD_SESSION), {cat.path(), QStringLiteral("ann")});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    EXPECT_EQ(other.readAllStandardOutput().trimmed(), "ready");

    EXPECT_EQ(users(own.liveSessions()), QStringList({"ann", "me"}));
    EXPECT_EQ(own.otherSessionCount(), 1);
    // The static listing sees "SUPERVISOR", so the rename must reach the entry itself and not just
    // this object.
    own.setUserName(QStringLiteral("SUPERVISOR"));
    EXPECT_EQ(users(SessionRegistry::liveSessions(cat.path())), QStringList({"SUPERVISOR", "ann"}));

    // A kill leaves the helper's entry file in place. It must drop out of the listing because its
    // lock went with the process.
    other.kill();  // a crash: no tidying up
    other.waitForFinished(10000);
    EXPECT_EQ(users(own.liveSessions()), QStringList({"SUPERVISOR"}));
    EXPECT_EQ(own.otherSessionCount(), 0);
}

TEST(SessionRegistry, EndingRemovesTheEntry)
{
    kv::test::TempCatalogue cat;
    {
        // Leaving this scope destroys the registry, and the entry must go with it.
        SessionRegistry a(cat.path(), QStringLiteral("a"));
        EXPECT_EQ(SessionRegistry::liveSessions(cat.path()).size(), 1u);
    }
    EXPECT_TRUE(SessionRegistry::liveSessions(cat.path()).empty());
}

TEST(SessionRegistry, AnEntryBeingMadeIsNeverSwept)
{
    // Another program lists the programs (and sweeps ended ones) just while
    // this one makes its entry, before the entry is locked.
    kv::test::TempCatalogue cat;
    int sweeps = 0;
    // The hook is global, so it runs a full listing, with its sweep, in the gap after the entry
    // file exists but before it is locked. It is cleared right after construction, and sweeps == 1
    // proves it ran exactly once.
    SessionRegistry::setEntryCreatedHook([&] {
        SessionRegistry::liveSessions(cat.path());
        ++sweeps;
    });
    SessionRegistry own(cat.path(), QStringLiteral("me"));
    SessionRegistry::setEntryCreatedHook({});
    EXPECT_EQ(sweeps, 1);
    ASSERT_TRUE(own.registered());
    EXPECT_EQ(users(SessionRegistry::liveSessions(cat.path())), QStringList({"me"}));
}

TEST(SessionRegistry, AStartWhileAnotherProgramHoldsTheCatalogueExclusivelyIsRefused)
{
    kv::test::TempCatalogue cat;
    QProcess holder;
    // In "exclusive" mode the helper holds exclusive use of the catalogue as "ann" and prints
    // "ready" once it does.
    holder.start(QStringLiteral(KV_CATALOGUE_USER), {"exclusive", cat.path(), "ann"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "ready");

    {
        SessionRegistry late(cat.path(), QStringLiteral("bob"));
        EXPECT_TRUE(late.refusedForExclusiveUse());
        EXPECT_FALSE(late.registered());
        // The refusal message must name the kind of hold and the holder, as in "ann on" followed
        // by a host.
        EXPECT_THAT(late.exclusiveUseMessage().toStdString(), ::testing::HasSubstr("exclusive use"));
        EXPECT_THAT(late.exclusiveUseMessage().toStdString(), ::testing::HasSubstr("ann on"));
    }
    holder.kill();
    holder.waitForFinished(10000);
    // Once the holder is killed, its exclusive hold must lapse with its process.
    SessionRegistry after(cat.path(), QStringLiteral("bob"));
    EXPECT_FALSE(after.refusedForExclusiveUse());
    EXPECT_TRUE(after.registered());
}

TEST(SessionRegistry, ExclusiveUseNeedsTheCatalogueAloneAndEndsWithItsLastTable)
{
    kv::test::TempCatalogue cat;
    SessionRegistry own(cat.path(), QStringLiteral("me"));
    TProgramDataForm dm;
    dm.setDatabase(cat.open());
    // After attach, opening a table marked exclusive claims the catalogue alone. The claim lasts
    // until the last such table closes.
    own.attach(*dm.KestrelviewDatabase());
    for (Table* t : {&dm.PlaceTable, &dm.RatingTable})
        t->setExclusive(true);

    // Refused while another program has the catalogue open.
    QProcess other;
    other.start(QStringLiteral(KV_HOLD_SESSION), {cat.path(), QStringLiteral("ann")});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    // Opening fails while another program is live, so the claim cannot be taken.
    EXPECT_THROW(dm.PlaceTable.open(), EngineError);
    other.kill();
    other.waitForFinished(10000);

    dm.PlaceTable.open();
    dm.RatingTable.open();
    // Each temporary registry registers and is destroyed at the end of its statement. Every check
    // is a fresh start by another program.
    EXPECT_TRUE(SessionRegistry(cat.path(), "late").refusedForExclusiveUse());
    dm.PlaceTable.close();
    EXPECT_TRUE(SessionRegistry(cat.path(), "late").refusedForExclusiveUse()) << "one exclusive table is still open";
    dm.RatingTable.close();
    EXPECT_FALSE(SessionRegistry(cat.path(), "late").refusedForExclusiveUse());
}

TEST(OpenCatalogue, TablesOpenInOrderAndAFailureStopsThere)
{
    kv::test::TempCatalogue cat;
    {
        TProgramDataForm dm;
        QStringList seen;
        // The hook runs during the opening. What it records shows the order: Settings and Update
        // are already open at that point and Security is not yet.
        dm.runSchemaUpdates = [&seen](TProgramDataForm& m) {
            seen << QString::fromLatin1(m.SettingsTable.active() ? "settings open" : "settings closed");
            seen << QString::fromLatin1(m.UpdateTable.active() ? "update open" : "update closed");
            seen << QString::fromLatin1(m.SecurityTable.active() ? "security open" : "security closed");
        };
        dm.OpenCatalogue(cat.path(), false);
        EXPECT_EQ(seen, QStringList({"settings open", "update open", "security closed"}));
        // Update is closed again after the schema updates, while every catalogue table is open.
        EXPECT_FALSE(dm.UpdateTable.active());
        for (const auto& t : dm.CatalogueTables())
            EXPECT_TRUE(t.component->active()) << t.caption.toStdString();
    }
    {
        // Read-only: no schema updates, every table read-only.
        TProgramDataForm dm;
        bool updated = false;
        dm.runSchemaUpdates = [&updated](TProgramDataForm&) { updated = true; };
        // A read-only opening must not call the hook.
        dm.OpenCatalogue(cat.path(), true);
        EXPECT_FALSE(updated);
        EXPECT_TRUE(dm.PictureInfoTable.readOnly());
    }
    // Dropping a table partway through the opening order shows where a failure stops it. The error
    // names the table, tables before it stay open, and it and every later one stay closed.
    cat.open()->exec(QStringLiteral("DROP TABLE \"SubCatagory\""));
    TProgramDataForm dm;
    try {
        dm.OpenCatalogue(cat.path(), false);
        FAIL() << "a missing table must stop the opening";
    } catch (const EngineError& e) {
        EXPECT_THAT(e.message().toStdString(), ::testing::HasSubstr("SubCatagory"));
    }
    // Opened up to the failing table, nothing after it.
    EXPECT_TRUE(dm.PicturePeopleTable.active());
    EXPECT_FALSE(dm.SubCategoryTable.active());
    EXPECT_FALSE(dm.AlbumTable.active());
}
