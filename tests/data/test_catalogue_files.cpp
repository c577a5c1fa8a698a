// Catalogues on read-only directories and on network file systems.
#include "support/ReadyProgram.h"
#include "support/ToolArguments.h"
#include "support/TempCatalogue.h"

#include "data/CatalogueFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gmock/gmock.h>

#include <sqlite3.h>
#include <pwd.h>
#include <unistd.h>

using namespace kv::data;
using ::testing::HasSubstr;

namespace {

// Tests how catalogues are opened when their directory cannot be written, when they lie on a
// network file system, and after a program was killed mid-write. A pure table test checks
// planCatalogueOpen's choices, while the other tests run the KV_CATALOGUE_USER and
// KV_CATALOGUE_TOOL helpers as separate processes and then inspect the files they left behind.
// OtherUser and DirectoryMode together produce a directory that the helper's user can read but not
// write, even when the suite runs as root. ClaimNetwork makes every path look like a network
// mount. The tests then compare journal kinds, file lists and the first 100 bytes of the catalogue
// file before and after.
QByteArray header(const QString& directory)
{
    QFile f(Database::catalogueFile(directory));
    f.open(QIODevice::ReadOnly);
    // The first 100 bytes are SQLite's database header, which records the journal format, so an
    // unchanged header means the open did not convert or rewrite the file.
    return f.read(100);
}
JournalKind journalOf(const QString& directory)
{
    return inspectCatalogueFiles(directory, Database::catalogueFile(directory)).journal;
}

void addPlaces(Database& db, int count)
{
    // Each row gets its own description, "place 0" up to "place count-1", so placeCount rises by
    // exactly count.
    for (int i = 0; i < count; ++i)
        db.exec(QStringLiteral("INSERT INTO \"Place\" (\"PlaceDescription\") VALUES ('place %1')").arg(i));
}

int placeCount(Database& db)
{
    // count(*) always yields exactly one row, so a single step is enough.
    Statement st(db, QStringLiteral("SELECT count(*) FROM \"Place\""));
    st.step();
    return st.column(0).toInt();
}

// Read and execute without write for everyone: other users can enter the directory and read the
// files, but nobody can create the -journal, -wal or -shm files beside the catalogue.
constexpr QFile::Permissions kReadOnlyForAll = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                               | QFile::ReadOther | QFile::ExeOther;

// Claims every directory lies on a network file system while it lives.
struct ClaimNetwork {
    ClaimNetwork()
    {
        // Every path is reported as a network file system while this object lives.
        setNetworkFileSystemCheck([](const QString&) { return true; });
    }
    // Installing an empty check when the object goes out of scope ends the override, so later
    // tests see the normal check again.
    ~ClaimNetwork() { setNetworkFileSystemCheck({}); }
};

// Runs the second program as a user who cannot write the catalogue
// directory: the suite may run as root, who writes everywhere.
bool reachableByOthers(const QString& path)
{
    // Walks from path up to the root. Other users must have execute permission on each directory
    // on the way, otherwise they cannot reach files below it. cdUp fails only at the root, which
    // ends the walk with true.
    for (QDir d(path);;) {
        if (!(QFileInfo(d.absolutePath()).permissions() & QFile::ExeOther))
            return false;
        if (!d.cdUp())
            return true;
    }
}

struct OtherUser {
    // Holds the root-only copy of the helper. Its directory is made readable and executable for
    // all, so the dropped user can run it.
    QTemporaryDir bin;
    // Used as is when the suite does not run as root.
    QString program = QStringLiteral(KV_CATALOGUE_USER);
    // Command that drops privileges before running the helper. It stays empty for a plain user.
    QStringList prefix;
    QString why;  // not empty: not possible here

    OtherUser()
    {
        // The catalogue lives under the temporary directory, so the helper's user must be able to
        // pass through every directory above it.
        if (!reachableByOthers(QDir::tempPath())) {
            why = "the temporary directory cannot be reached by other users";
            return;
        }
        if (::geteuid() != 0)
            return;  // a plain user: the directory's mode is enough
        // A copy the other user can run, wherever the build lies.
        program = bin.filePath("kv_catalogue_user");
        QFile::copy(QStringLiteral(KV_CATALOGUE_USER), program);
        // Without this step, nobody could not enter the directory holding the copy.
        QFile::setPermissions(bin.path(), kReadOnlyForAll);
        if (!::getpwnam("nobody")) {
            why = "no user nobody";
        } else if (const QString setpriv = QStandardPaths::findExecutable("setpriv"); !setpriv.isEmpty()) {
            // Sets both real and effective ids to nobody and clears supplementary groups, so no
            // group inherited from root grants write access.
            prefix = {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        } else if (const QString runuser = QStandardPaths::findExecutable("runuser"); !runuser.isEmpty()) {
            prefix = {runuser, "-u", "nobody", "--"};
        } else {
            why = "running as root without setpriv or runuser";
        }
    }
    // Exit code and output of "open DIR ro|rw" as that user.
    std::pair<int, QString> open(const QString& directory, bool readOnly)
    {
        // With an empty prefix, takeFirst below yields the helper itself. Otherwise it yields
        // setpriv or runuser, and the helper becomes one of their arguments.
        QStringList args = prefix;
        args << program << "open" << directory << (readOnly ? "ro" : "rw");
        QProcess p;
        // Stderr is merged into the output, so refusal messages can be matched against it.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(args.takeFirst(), args);
        p.waitForFinished(30000);
        return {p.exitCode(), QString::fromUtf8(p.readAll()).trimmed()};
    }
};

// The catalogue directory's mode for the test's duration.
struct DirectoryMode {
    QString path;
    DirectoryMode(const QString& p, QFile::Permissions mode)
        : path(p)
    {
        QFile::setPermissions(path, mode);
    }
    // Owner read, write and execute are granted again, not the mode that was there before. This
    // lets the temporary catalogue be removed and later writable opens proceed.
    ~DirectoryMode() { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
};

}  // namespace

TEST(CatalogueOpenPlan, EachStateGetsASafeWayIn)
{
    using J = JournalKind;
    using P = JournalPlan;
    // One row per file state: the expected URI query, the journal plan, and the text the first
    // refusal line must contain.
    struct Case {
        const char* name;
        CatalogueFileState state;
        bool readOnly;
        const char* uriQuery;
        P journal;
        const char* refusal;  // part of the first line, or empty
    };
    // For example, a write-ahead log on a network drive must be planned as RollbackFromLog. A
    // read-only directory whose log holds nothing pending must get immutable=1. Pending changes
    // with no -shm file must be refused.
    const Case cases[] = {
        {.name = "local writable",
         .state = {.journal = J::WriteAheadLog},
         .readOnly = false,
         .uriQuery = "",
         .journal = P::WriteAheadLog,
         .refusal = ""},
        {.name = "local, marked shared over a network",
         .state = {.journal = J::Rollback, .sharedOverNetwork = true},
         .readOnly = false,
         .uriQuery = "",
         .journal = P::Rollback,
         .refusal = ""},
        {.name = "network rollback",
         .state = {.networkFileSystem = true, .journal = J::Rollback},
         .readOnly = false,
         .uriQuery = "",
         .journal = P::Rollback,
         .refusal = ""},
        {.name = "network log",
         .state = {.networkFileSystem = true, .journal = J::WriteAheadLog},
         .readOnly = false,
         .uriQuery = "",
         .journal = P::RollbackFromLog,
         .refusal = ""},
        {.name = "writable open, directory read-only",
         .state = {.directoryWritable = false},
         .readOnly = false,
         .uriQuery = "",
         .journal = P::Keep,
         .refusal = "cannot be written"},
        {.name = "read-only, local",
         .state = {.journal = J::WriteAheadLog},
         .readOnly = true,
         .uriQuery = "",
         .journal = P::Keep,
         .refusal = ""},
        {.name = "read-only, network log",
         .state = {.networkFileSystem = true, .journal = J::WriteAheadLog},
         .readOnly = true,
         .uriQuery = "",
         .journal = P::Keep,
         .refusal = "network drive"},
        {.name = "read-only directory, rollback",
         .state = {.directoryWritable = false, .journal = J::Rollback},
         .readOnly = true,
         .uriQuery = "mode=ro",
         .journal = P::Keep,
         .refusal = ""},
        {.name = "read-only directory, log all in the file",
         .state = {.directoryWritable = false, .journal = J::WriteAheadLog},
         .readOnly = true,
         .uriQuery = "immutable=1",
         .journal = P::Keep,
         .refusal = ""},
        {.name = "read-only directory, log with changes and -shm",
         .state =
             {.directoryWritable = false, .journal = J::WriteAheadLog, .logHasChanges = true, .sharedMemoryFile = true},
         .readOnly = true,
         .uriQuery = "mode=ro",
         .journal = P::Keep,
         .refusal = ""},
        {.name = "read-only directory, log with changes, no -shm",
         .state = {.directoryWritable = false, .journal = J::WriteAheadLog, .logHasChanges = true},
         .readOnly = true,
         .uriQuery = "",
         .journal = P::Keep,
         .refusal = "not yet in the catalogue file"},
    };
    for (const Case& c : cases) {
        const OpenPlan plan = planCatalogueOpen(c.state, c.readOnly, "/x/catalogue.sqlite");
        EXPECT_EQ(plan.uriQuery, QString::fromLatin1(c.uriQuery)) << c.name;
        EXPECT_EQ(plan.journal, c.journal) << c.name;
        // A non-empty refusal string starts with a non-zero character. value(0) yields an empty
        // string when no refusal was made, so the test reports a failure instead of reading past
        // the list.
        if (*c.refusal)
            EXPECT_THAT(plan.refusal.value(0).toStdString(), HasSubstr(c.refusal)) << c.name;
        else
            EXPECT_TRUE(plan.refusal.isEmpty()) << c.name << ": " << plan.refusal.join(' ').toStdString();
    }
}

TEST(ReadOnlyDirectory, TheCatalogueOpensReadOnlyWithoutTouchingItsFiles)
{
    // The test needs a user who cannot write the directory, so it skips when none can be arranged.
    OtherUser user;
    if (!user.why.isEmpty())
        GTEST_SKIP() << "cannot test a read-only directory: " << user.why.toStdString();

    struct Case {
        const char* name;
        // Runs on the writable catalogue, before the directory is locked down.
        std::function<void(const QString& dir)> prepare;
        bool readOnly;
        const char* expected;  // the helper's output, or part of its message
        int exitCode;
    };
    const Case cases[] = {
        {"log all in the catalogue file", [](const QString&) {}, true, "places 3", 0},
        {"rollback journal",
         [](const QString& dir) { Database::open(dir, false)->exec("PRAGMA journal_mode = DELETE"); }, true, "places 3",
         0},
        {"log with changes beside the file",
         [](const QString& dir) {
             // A program on another machine ended without folding its log into the file.
             auto db = Database::open(dir, false);
             // Closing without a checkpoint leaves the two new rows only in the -wal file. That
             // gives 3 + 2 = "places 5" once the log is read.
             sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
             addPlaces(*db, 2);
         },
         true, "places 5", 0},
        {"log with changes, its -shm lost",
         [](const QString& dir) {
             {
                 // The inner block closes the connection before the -shm file is removed.
                 auto db = Database::open(dir, false);
                 sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                 addPlaces(*db, 2);
             }
             QFile::remove(Database::catalogueFile(dir) + "-shm");
         },
         true, "not yet in the catalogue file", 1},
        {"opened for writing", [](const QString&) {}, false, "cannot be written", 1},
    };
    for (const Case& c : cases) {
        // A fresh catalogue for each case, so one case's leftover files cannot affect the next.
        kv::test::TempCatalogue cat;
        // The connection handle is a temporary and ends with this statement, so the helper meets a
        // closed catalogue.
        addPlaces(*cat.open(), 3);
        c.prepare(cat.path());
        // The file list and header are captured while the directory is still writable. The checks
        // below prove the helper neither created, deleted nor rewrote anything.
        const QStringList before = QDir(cat.path()).entryList(QDir::Files);
        const QByteArray headerBefore = header(cat.path());
        // The read-only mode lasts only for this loop iteration and is lifted before the catalogue
        // is cleaned up.
        DirectoryMode mode(cat.path(), kReadOnlyForAll);
        const auto [code, output] = user.open(cat.path(), c.readOnly);
        EXPECT_EQ(code, c.exitCode) << c.name << ": " << output.toStdString();
        EXPECT_THAT(output.toStdString(), HasSubstr(c.expected)) << c.name;
        EXPECT_EQ(QDir(cat.path()).entryList(QDir::Files), before) << c.name;
        EXPECT_EQ(header(cat.path()), headerBefore) << c.name;
    }
}

// Output and exit code of a program run to its end.
std::pair<int, QString> run(const QString& program, const QStringList& arguments)
{
    // Stdout and stderr are read as one text, and the process gets up to 60 seconds.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAll()).trimmed()};
}

// A program killed in the middle of a large write, part of which was
// already in the catalogue file (rollback journal) or its log.
void crashWhileWriting(const QString& dir, bool rollbackJournal)
{
    // "network" has the helper write through a rollback journal, and "local" through the
    // write-ahead log.
    kv::test::ReadyProgram writer(
        QStringLiteral(KV_CATALOGUE_USER),
        {"write", dir, rollbackJournal ? QStringLiteral("network") : QStringLiteral("local")});
    // Killing the helper only after it reports ready ensures the write is under way.
    ASSERT_TRUE(writer.ready()) << writer.firstLine().toStdString();
    writer.kill();
    if (!rollbackJournal)
        return;
    // What the crash left: a journal that only a writing connection can roll back.
    const QString file = Database::catalogueFile(dir);
    // A non-empty -journal beside the file is the hot journal that the crash left behind.
    ASSERT_TRUE(QFileInfo(file + "-journal").size() > 0);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Extended codes are needed to tell SQLITE_READONLY_ROLLBACK apart from plain SQLITE_READONLY.
    sqlite3_extended_result_codes(raw, 1);
    // A read-only SQLite connection cannot roll back a hot journal and returns this code. This
    // confirms that the readers tested below really face that state.
    EXPECT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM Place", nullptr, nullptr, nullptr), SQLITE_READONLY_ROLLBACK);
    sqlite3_close_v2(raw);
}

TEST(AfterACrash, ReadingCommandsAndAReadOnlyStartFinishWhatTheCrashLeft)
{
    const QString tool = QStringLiteral(KV_CATALOGUE_TOOL);
    struct Case {
        const char* name;
        // spare is a path that does not exist yet; only the backup case uses it.
        std::function<std::pair<int, QString>(const QString& dir, const QString& spare)> read;
        const char* expected;
    };
    const Case cases[] = {
        {"check",
         [&](const QString& dir, const QString&) {
             return run(tool, kv::test::AsSupervisor({"check", dir}));
         },
         "ok"},
        {"backup",
         [&](const QString& dir, const QString& spare) {
             const auto result = run(tool, kv::test::AsSupervisor({"backup", dir, spare}));
             // When the backup succeeds, the copy is opened read-only and must show the three
             // committed places. When it fails, the backup's own result is reported.
             return result.first == 0 ? run(QStringLiteral(KV_CATALOGUE_USER), {"open", spare, "ro"}) : result;
         },
         "places 3"},
        {"tables",
         [&](const QString& dir, const QString&) {
             return run(tool, kv::test::AsSupervisor({"tables", dir}));
         },
         "Place\tPlace\t3"},
        {"settings",
         [&](const QString& dir, const QString&) {
             return run(tool, kv::test::AsSupervisor({"settings", dir}));
         },
         "PreviewDir"},
        {"read-only start",
         [](const QString& dir, const QString&) {
             return run(QStringLiteral(KV_CATALOGUE_USER), {"open", dir, "ro"});
         },
         "places 3"},
    };
    // Every reading command is tried after a crash under each journal kind, giving ten runs in
    // all.
    for (const bool rollbackJournal : {true, false}) {
        for (const Case& c : cases) {
            // Failures are labelled with the case name and journal kind.
            SCOPED_TRACE(std::string(c.name) + (rollbackJournal ? ", rollback journal" : ", write-ahead log"));
            kv::test::TempCatalogue cat;
            QTemporaryDir spare;
            addPlaces(*cat.open(), 3);
            crashWhileWriting(cat.path(), rollbackJournal);
            const auto [code, output] = c.read(cat.path(), spare.filePath("copy"));
            EXPECT_EQ(code, 0) << output.toStdString();
            EXPECT_THAT(output.toStdString(), HasSubstr(c.expected));
            // The half-done write is undone, and a program may write again.
            EXPECT_FALSE(QFileInfo(Database::catalogueFile(cat.path()) + "-journal").size() > 0);
            // Only the three committed rows are left, so the killed write's partial rows were
            // undone.
            EXPECT_EQ(placeCount(*cat.open()), 3);
        }
    }
}

TEST(AfterACrash, AReadOnlyStartWhereNothingMayBeWrittenSaysHowToRepair)
{
    OtherUser user;
    if (!user.why.isEmpty())
        GTEST_SKIP() << "cannot test a read-only directory: " << user.why.toStdString();
    kv::test::TempCatalogue cat;
    addPlaces(*cat.open(), 3);
    // The crash under a rollback journal leaves a hot journal, which a read-only open in an
    // unwritable directory cannot roll back.
    crashWhileWriting(cat.path(), true);
    {
        // The directory is writable again once this block ends, so the open below can roll the
        // journal back.
        DirectoryMode mode(cat.path(), kReadOnlyForAll);
        const auto [code, output] = user.open(cat.path(), true);
        EXPECT_EQ(code, 1);
        EXPECT_THAT(output.toStdString(), HasSubstr("A program crashed while writing to the catalogue"));
        EXPECT_THAT(output.toStdString(), HasSubstr("without DatabaseReadOnly: that repairs it"));
    }
    // A writable start repairs it.
    EXPECT_EQ(placeCount(*cat.open()), 3);
}

TEST(NetworkDrive, AWriteAheadLogCatalogueChangesToTheRollbackJournal)
{
    kv::test::TempCatalogue cat;
    addPlaces(*cat.open(), 3);
    // A new catalogue starts with a write-ahead log.
    ASSERT_EQ(journalOf(cat.path()), JournalKind::WriteAheadLog);
    {
        // The network claim lasts only for this block, so the later open is a local one.
        ClaimNetwork network;
        auto db = Database::open(cat.path(), false);
        addPlaces(*db, 1);
        EXPECT_EQ(placeCount(*db), 4);
    }
    // After the networked program closes, the catalogue has been switched to a rollback journal.
    // No -wal file remains, and the catalogue is marked as shared over a network.
    EXPECT_EQ(journalOf(cat.path()), JournalKind::Rollback);
    EXPECT_FALSE(QFile::exists(Database::catalogueFile(cat.path()) + "-wal"));
    EXPECT_TRUE(inspectCatalogueFiles(cat.path(), Database::catalogueFile(cat.path())).sharedOverNetwork);

    // Marked as shared: a program on the machine holding the files keeps the
    // rollback journal too, so programs over the network never meet a log.
    auto local = Database::open(cat.path(), false);
    // Even this local writer keeps the rollback journal, because the catalogue is marked shared.
    addPlaces(*local, 1);
    EXPECT_EQ(journalOf(cat.path()), JournalKind::Rollback);
    EXPECT_EQ(placeCount(*local), 5);
}

TEST(NetworkDrive, AWriteAheadLogCatalogueOpenElsewhereIsRefused)
{
    kv::test::TempCatalogue cat;
    addPlaces(*cat.open(), 3);
    QProcess other;
    // The helper keeps the catalogue open in its write-ahead log until it is killed. It prints
    // "ready" once it holds the catalogue.
    other.start(QStringLiteral(KV_CATALOGUE_USER), {"hold", cat.path()});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    ASSERT_EQ(other.readAllStandardOutput().trimmed(), "ready");

    ClaimNetwork network;
    // Both writable and read-only opens over the network must be refused while another program
    // uses the log.
    for (bool readOnly : {false, true}) {
        try {
            Database::open(cat.path(), readOnly, 500);
            ADD_FAILURE() << "opened over the network while in a write-ahead log, read-only " << readOnly;
        } catch (const EngineError& e) {
            EXPECT_THAT(e.message().toStdString(), HasSubstr("works only while every program runs on one machine"));
        }
    }
    // The refused opens left the journal unchanged.
    EXPECT_EQ(journalOf(cat.path()), JournalKind::WriteAheadLog);
    other.kill();
    other.waitForFinished(10000);
    // Once the other program has gone, the change goes through, and the
    // committed rows survive it.
    EXPECT_EQ(placeCount(*Database::open(cat.path(), false)), 3);
    // The last writer has gone, so the conversion to a rollback journal could take place.
    EXPECT_EQ(journalOf(cat.path()), JournalKind::Rollback);
}

TEST(NetworkDrive, TwoProgramsPostWithTheRollbackJournal)
{
    kv::test::TempCatalogue cat;
    QProcess a, b;
    for (QProcess* p : {&a, &b}) {
        // Each writer's stderr goes to the test's own stderr, which keeps its failures visible.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each writer posts 50 rows under its own label in network mode, and both run at once.
        p->start(QStringLiteral(KV_POST_ROWS), {cat.path(), "50", p == &a ? "A" : "B", "network"});
    }
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    // The writers ran in network mode, so no write-ahead log appears.
    EXPECT_EQ(journalOf(cat.path()), JournalKind::Rollback);
    auto db = cat.open(true);
    Statement st(*db, "SELECT count(*), count(DISTINCT \"PictureDescription\") FROM \"PictureInfo\"");
    st.step();
    // 50 rows from each writer makes 100. All descriptions being distinct shows that no row was
    // lost or written twice.
    EXPECT_EQ(st.column(0).toInt(), 100);
    EXPECT_EQ(st.column(1).toInt(), 100);
}
