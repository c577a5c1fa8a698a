// The start-up sequence: order of steps, what exists after each, and the
// messages and outcomes of each way it can end.
#include "app/ui/SplashForm.h"
#include "app/ui/Startup.h"
#include "common/ui/Application.h"
#include "common/MessageService.h"
#include "common/FileOperations.h"
#include "common/ModalWindows.h"
#include "data/Database.h"
#include "data/LoginData.h"
#include "data/PgConnection.h"
#include "data/ProgramDataForm.h"
#include "data/ServerRights.h"
#include "data/SessionRegistry.h"
#include "pictures/Previews.h"
#include "pictures/PreviewKeyChange.h"
#include "storage/LocationMoveJournal.h"
#include "pictures/Scrambling.h"
#include "security/ui/LogonForm.h"
#include "security/SecurityData.h"
#include "security/ServerLogon.h"
#include "support/PgTestDatabase.h"
#include "support/TestHome.h"
#include "ui/main/MainForm.h"
#include "web/CurrentRecords.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>

using namespace kv::app;
using kv::common::MessageKind;
using ::testing::HasSubstr;

// A PrintTo in Qt's namespace is found by argument-dependent lookup, so GoogleTest prints a
// failing QString as quoted text instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Runs the start-up with hooks for the sound, logon, notices and main loop, and records what each
// hook sees. Each test gets a fresh temporary root for its folders and ini file.
class StartupTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Declared before scope, so the responder exists when the scope is made and outlives it, since
    // members are destroyed in reverse order.
    kv::common::ScriptedResponder messages;
    kv::common::ResponderScope scope{messages};
    QStringList steps;  // what existed after each step
    QStringList sounds;
    bool mainLoopRan = false;
    bool loginsDisabledShown = false;
    // What the runLogon hook returns; tests that clear the hook run the program's own logon and
    // ignore this value.
    LogonOutcome outcome = LogonOutcome::LoggedOn;
    // Set only while a start-up runs, so the hooks can ask it what exists; it is null between
    // runs.
    Startup* running = nullptr;

    void SetUp() override
    {
        // Only common and current are made; the exe folder is left absent.
        QDir().mkpath(root.filePath("common"));
        QDir().mkpath(root.filePath("current"));
    }
    LocationFolders folders()
    {
        // Only the common folder carries a trailing separator.
        return {root.filePath("common") + "/", root.filePath("exe"), root.filePath("current")};
    }
    void useCatalogue(const QString& dir, const char* extra = "")
    {
        // WriteOnly truncates, so each call replaces the ini written before it. A failed ASSERT
        // here returns from this helper only.
        QFile ini(root.filePath("current/Kestrelview.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // extra goes after the location line, so a test can add more keys, such as
        // DatabaseReadOnly, to the same Settings group.
        ini.write("[Settings]\nDatabaseLocation=" + dir.toUtf8() + "\n" + extra);
    }
    Startup::Hooks hooks()
    {
        Startup::Hooks h;
        // Each step is recorded as its number followed by whatever exists at that moment, for
        // example "8 splash main" once the splash and the main window exist but no table is open
        // yet.
        h.afterStep = [this](int step) {
            QString what = QString::number(step);
            if (running->splash())
                what += " splash";
            if (running->mainWindow())
                what += " main";
            // An active picture table is taken to mean that the tables are open.
            if (running->dataModule() && running->dataModule()->PictureInfoTable.active())
                what += " tables";
            steps << what;
        };
        h.runLogon = [this](kv::data::TProgramDataForm&) { return outcome; };
        h.playSound = [this](const QString& s) { sounds << s; };
        h.showLoginsDisabled = [this] { loginsDisabledShown = true; };
        // Returns 0 at once, so a run ends without entering an event loop.
        h.runMainLoop = [this](kv::ui::TMainForm&) {
            mainLoopRan = true;
            return 0;
        };
        return h;
    }
    // The engine version is set on the Startup before run, so a case can give an old one, such as
    // 3034000 below, and meet the version check.
    int run(QStringList parameters, int engineVersion = 0)
    {
        Startup startup(parameters, folders(), hooks());
        startup.engineVersion = engineVersion;
        running = &startup;
        const int code = startup.run();
        // Cleared so that no hook can reach the Startup after it is destroyed at the end of this
        // function.
        running = nullptr;
        return code;
    }
};

}  // namespace

TEST_F(StartupTest, StepsRunInOrderAndTheMainLoopRuns)
{
    const QString cat = root.filePath("catalogue");
    kv::data::Database::create(cat);
    useCatalogue(cat);
    EXPECT_EQ(run({}), 0);
    // Sixteen steps: the splash exists from step 6 to step 13, the main window from step 8 on, and
    // the tables from step 11 on.
    EXPECT_EQ(steps, QStringList({"1", "2", "3", "4", "5", "6 splash", "7 splash", "8 splash main", "9 splash main",
                                  "10 splash main", "11 splash main tables", "12 splash main tables",
                                  "13 splash main tables", "14 main tables", "15 main tables", "16 main tables"}));
    EXPECT_TRUE(mainLoopRan);
    // One granted sound for the one logon.
    EXPECT_EQ(sounds, QStringList({"AccessGranted"}));
    EXPECT_TRUE(messages.messages().isEmpty());
    // The desktop knows the program's windows by its desktop entry, and
    // each shows its icon.
    EXPECT_EQ(QGuiApplication::desktopFileName(), "example.marrowind.Kestrelview");
    EXPECT_FALSE(QGuiApplication::windowIcon().availableSizes().isEmpty());
}

TEST_F(StartupTest, LowerCaseSwitchSuppressesTheSplash)
{
    const QString cat = root.filePath("catalogue");
    kv::data::Database::create(cat);
    useCatalogue(cat);
    // With -s, no recorded step names the splash.
    EXPECT_EQ(run({"-s"}), 0);
    for (const QString& s : steps)
        EXPECT_FALSE(s.contains("splash")) << s.toStdString();
}

TEST_F(StartupTest, EveryWayTheStartUpStops)
{
    const QString cat = root.filePath("catalogue");
    kv::data::Database::create(cat);
    QTemporaryDir damaged;
    // The damaged catalogue is a file of 8192 'z' bytes placed where a catalogue file would be.
    QFile junk(kv::data::Database::catalogueFile(damaged.path()));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'z'));
    junk.close();

    // The old engine stops at step 4, before any window. A missing folder stops at 9, and an
    // over-long path of 501 characters stops one step earlier, at 8. The damaged file reaches 10
    // and gets a plain message. A catalogue file given as the directory is reported as a directory
    // not found.
    const struct {
        QString location;
        int engine;
        const char* message;
        MessageKind kind;
        int lastStep;
    } cases[] = {
        {cat, 3034000, "This Application Requires SQLite 3.35.0 Or Higher To Be Installed", MessageKind::Error, 4},
        {root.filePath("missing"), 0, "Database Directory: %1/ Not Found!\rAborting Application!", MessageKind::Error,
         9},
        {"/" + QString(500, 'd'), 0, "Maximum Database Directory Length Exceeded!", MessageKind::Error, 8},
        {damaged.path(), 0, "is not a Kestrelview catalogue.\r", MessageKind::Plain, 10},
        {kv::data::Database::catalogueFile(cat), 0, "Database Directory: %1/ Not Found!", MessageKind::Error, 9},
    };
    for (const auto& c : cases) {
        steps.clear();
        messages.clear();
        useCatalogue(c.location);
        // Every way out ends with code 1 and exactly one message.
        EXPECT_EQ(run({"-S"}, c.engine), 1);
        ASSERT_EQ(messages.messages().size(), 1) << c.message;
        // Messages with %1 take the case's location, so the missing folder case expects its own
        // path followed by a slash.
        const QString expected = QString::fromLatin1(c.message).contains("%1")
                                     ? QString::fromLatin1(c.message).arg(c.location)
                                     : QString::fromLatin1(c.message);
        EXPECT_THAT(messages.messages()[0].text.toStdString(), HasSubstr(expected.toStdString()));
        EXPECT_EQ(messages.messages()[0].kind, c.kind) << c.message;
        // The step number is the text before the first space, for example 9 from "9 splash main".
        EXPECT_EQ(steps.last().section(' ', 0, 0).toInt(), c.lastStep) << c.message;
        EXPECT_FALSE(mainLoopRan);
    }
}

// DatabaseLocation naming a catalogue on a PostgreSQL server: the program
// starts on it; each problem with the server ends the start with its own
// message once the catalogue is opened.
TEST_F(StartupTest, ACatalogueOnAServerStartsAndItsProblemsStopTheStartWithTheirMessage)
{
    // Skipped when no PostgreSQL cluster is available. good gets a catalogue, foreign gets a table
    // of its own, and empty gets nothing.
    KV_PG_CLUSTER_OR_SKIP(cluster);
    kv::test::PgTestDatabase good(cluster), foreign(cluster), empty(cluster);
    kv::data::Database::create(good.uri());
    // The lone Supervisor logs on by himself where the server knows his role.
    good.connect()->exec(
        QStringLiteral("GRANT kv_trusted TO %1")
            .arg(kv::data::postgresIdentifier(kv::data::serverUserRole(good.name(), QStringLiteral("Supervisor")))));
    // An unrelated table makes foreign a database that is neither empty nor a catalogue.
    foreign.connect()->exec(QStringLiteral("CREATE TABLE invoices (id integer)"));
    useCatalogue(good.uri());
    // The good catalogue starts fully before the failing cases run.
    EXPECT_EQ(run({"-S"}), 0);
    EXPECT_TRUE(mainLoopRan);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join("|").toStdString();

    // Port 1 on the local address gives a server that cannot be reached, and a port written as
    // text gives a URI that does not parse.
    const struct {
        QString location;
        const char* message;
    } cases[] = {
        {cluster.uri(QStringLiteral("kv_c_ctype")), "(LC_CTYPE) is C,"},
        {foreign.uri(), "tables of another kind"},
        {empty.uri(), "holds no catalogue"},
        {QStringLiteral("postgresql://club@127.0.0.1:1/pictures"), "Cannot reach the PostgreSQL server"},
        {cluster.uri(good.name(), QStringLiteral("nosuchuser")), "refused the user name or password"},
        {QStringLiteral("postgresql://club@host:port/pictures"), "not a valid PostgreSQL connection URI"},
    };
    // Every failing case stops at step 10, where the catalogue is opened, whatever the server
    // problem is.
    for (const auto& c : cases) {
        steps.clear();
        messages.clear();
        // Reset because the good start above left it true.
        mainLoopRan = false;
        useCatalogue(c.location);
        EXPECT_EQ(run({"-S"}), 1) << c.message;
        ASSERT_EQ(messages.messages().size(), 1) << c.message;
        EXPECT_THAT(messages.messages()[0].text.toStdString(), HasSubstr(c.message));
        EXPECT_EQ(steps.last().section(' ', 0, 0).toInt(), 10) << c.message;
        EXPECT_FALSE(mainLoopRan);
    }
}

// On a catalogue server that enforces the rights the logon window comes
// before the catalogue opens; the server checks the password, and the
// program then works as the user's role.
TEST_F(StartupTest, OnAServerTheUserLogsOnAsHisRoleBeforeTheCatalogueOpens)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    kv::test::PgTestDatabase db(cluster);
    // The catalogue is made on the server and the Supervisor gets a first server password, which
    // the logon must then match.
    kv::data::Database::create(db.uri());
    kv::security::SetFirstServerPassword(db.uri(), QStringLiteral("Supervisor"), QStringLiteral("rightly"));
    useCatalogue(db.uri());
    struct Case {
        const char* password;
        int code;
        bool loggedOn;
        const char* message;
    };
    // The wrong password ends the start with 1 and the denial message; the right one reaches the
    // main loop.
    for (const Case& c : {Case{"wrongly", 1, false, "Access Denied To Kestrelview, Invalid Login"},
                          Case{"rightly", 0, true, nullptr}}) {
        SCOPED_TRACE(c.password);
        messages.clear();
        mainLoopRan = false;
        int shown = 0;
        // Counts logon windows and drives each with a real mouse click on its button; any other
        // window returns 0.
        kv::common::ModalHandlerScope modal([&](QObject& window) {
            auto* logon = qobject_cast<kv::security::TLogonForm*>(&window);
            if (!logon)
                return 0;
            ++shown;
            logon->show();
            // Typed in lower case: the checks below expect the server role built from the
            // lower-case name and the login name in upper case.
            logon->userName()->setText("supervisor");
            logon->password()->setText(QString::fromLatin1(c.password));
            QTest::mouseClick(logon->loginButton(), Qt::LeftButton);
            return logon->result();
        });
        Startup::Hooks h = hooks();
        h.runLogon = nullptr;  // the program's own logon
        QString sessionRole;
        h.runMainLoop = [&](kv::ui::TMainForm&) {
            mainLoopRan = true;
            // Asks the server which role the connection runs as, so the check shows that the
            // session uses the user's own role.
            sessionRole = running->dataModule()
                              ->KestrelviewDatabase()
                              ->server()
                              ->exec(QStringLiteral("SELECT session_user"))
                              .text(0, 0);
            return 0;
        };
        Startup startup({"-S"}, folders(), h);
        running = &startup;
        EXPECT_EQ(startup.run(), c.code);
        // One logon window per start: a wrong password does not bring the window back.
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(mainLoopRan, c.loggedOn);
        if (c.message) {
            ASSERT_EQ(messages.messages().size(), 1);
            EXPECT_EQ(messages.messages()[0].text, QString::fromLatin1(c.message));
        } else {
            EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join("|").toStdString();
            EXPECT_EQ(sessionRole, kv::data::serverUserRole(db.name(), QStringLiteral("supervisor")));
            EXPECT_EQ(kv::data::LoginData().LoginName, u"SUPERVISOR"_qs);
            EXPECT_TRUE(kv::security::SecurityData().CanAddUsers);
        }
        // Drops the server login so that the next case logs on from scratch.
        kv::data::clearServerLogin();
    }
}

TEST_F(StartupTest, TheFirstStartMakesTheDefaultCatalogueAndLaterStartsUseIt)
{
    // The default catalogue lives under common/Database/. No ini has been written yet, so the
    // first start falls back to it.
    const QString made = kv::data::Database::catalogueFile(root.filePath("common/Database/"));
    ASSERT_FALSE(QFileInfo::exists(made));
    EXPECT_EQ(run({"-S"}), 0);
    EXPECT_TRUE(mainLoopRan);
    ASSERT_TRUE(QFileInfo(made).isFile());
    EXPECT_TRUE(messages.messages().isEmpty());

    // The next start opens the same catalogue and changes nothing in it.
    const QDateTime stamp = QFileInfo(made).lastModified();
    // Reset so the second run must set it again.
    mainLoopRan = false;
    EXPECT_EQ(run({"-S"}), 0);
    EXPECT_TRUE(mainLoopRan);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(QFileInfo(made).lastModified(), stamp);

    // Asked to read only, nothing is made: the missing directory is reported.
    QDir(root.filePath("common/Database")).removeRecursively();
    // The folder is removed first, so a read-only start finds nothing and must not make it again.
    useCatalogue("", "DatabaseReadOnly=True\n");
    // The start ends with 1 rather than creating the catalogue.
    EXPECT_EQ(run({"-S"}), 1);
    EXPECT_FALSE(QFileInfo::exists(made));
}

TEST_F(StartupTest, AStartWhileAnotherProgramHoldsTheCatalogueExclusivelyIsTurnedAway)
{
    const QString cat = root.filePath("catalogue");
    kv::data::Database::create(cat);
    useCatalogue(cat);
    QProcess holder;
    // A helper program holds the catalogue exclusively and prints ready once the hold is in place;
    // the start runs only after that line has been read.
    holder.start(QStringLiteral(KV_CATALOGUE_USER), {"exclusive", cat, "ann"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "ready");

    EXPECT_EQ(run({"-S"}), 1);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_THAT(messages.messages()[0].text.toStdString(),
                HasSubstr("The catalogue is in exclusive use by another program (ann on "));
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    // The stop comes at step 10, with the main window made but no table opened.
    EXPECT_EQ(steps.last(), "10 main");  // no table was opened
    EXPECT_FALSE(mainLoopRan);

    // Killing the holder ends the hold, and the next start goes through.
    holder.kill();
    holder.waitForFinished(10000);
    messages.clear();
    EXPECT_EQ(run({"-S"}), 0);
    EXPECT_TRUE(mainLoopRan);
}

TEST_F(StartupTest, LogonOutcomes)
{
    const QString cat = root.filePath("catalogue");
    kv::data::Database::create(cat);
    useCatalogue(cat);

    // Denied ends with 1, the denied sound and the invalid-login message.
    outcome = LogonOutcome::Denied;
    EXPECT_EQ(run({"-S"}), 1);
    EXPECT_EQ(sounds, QStringList({"AccessDenied"}));
    EXPECT_EQ(messages.texts(), QStringList({"Access Denied To Kestrelview, Invalid Login"}));
    EXPECT_FALSE(mainLoopRan);

    sounds.clear();
    messages.clear();
    // Cancelled ends with 0, with no message and no sound, and the main loop never runs.
    outcome = LogonOutcome::Cancelled;
    EXPECT_EQ(run({"-S"}), 0);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_FALSE(mainLoopRan);

    // The logins-disabled notice is shown in place of the main loop, and the run still ends with
    // 0.
    outcome = LogonOutcome::LoggedOnWhileLoginsDisabled;
    EXPECT_EQ(run({"-S"}), 0);
    EXPECT_TRUE(loginsDisabledShown);
    EXPECT_FALSE(mainLoopRan);
}

TEST_F(StartupTest, ReadOnlyCatalogueOpensEveryTableReadOnly)
{
    const QString cat = root.filePath("catalogue");
    kv::data::Database::create(cat);
    // Yes is used here and True in the first-start test; both are read as asking for read-only.
    useCatalogue(cat, "DatabaseReadOnly=Yes\n");
    bool readOnly = false;
    QString caption;
    Startup::Hooks h = hooks();
    h.runMainLoop = [&](kv::ui::TMainForm& main) {
        caption = main.windowTitle();
        return 0;
    };
    // Checked inside the logon hook, so the tables are already open read-only by the time the
    // logon runs.
    h.runLogon = [&](kv::data::TProgramDataForm& dm) {
        readOnly = dm.PictureInfoTable.readOnly() && dm.KestrelviewDatabase()->readOnly();
        return LogonOutcome::LoggedOn;
    };
    Startup startup({"-S"}, folders(), h);
    running = &startup;
    EXPECT_EQ(startup.run(), 0);
    EXPECT_TRUE(readOnly);
    // The caption carries the read-only mark.
    EXPECT_EQ(caption, "Kestrelview Version 2.1 [Read Only]");
}

// A change of the preview key that a program left part way is finished by
// the next start of a program that may write the catalogue, not by one
// that opens it read-only.
TEST_F(StartupTest, AnInterruptedKeyChangeIsFinishedByAWritableStart)
{
    using kv::pictures::PreviewKeyState;
    // The same setup is run once for a read-only start and once for a writable start.
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        QTemporaryDir catalogueRoot;
        QTemporaryDir previews;
        const QString cat = catalogueRoot.filePath("catalogue");
        kv::data::Database::create(cat);
        {
            // Opened in its own block so this connection is closed before the start-up opens the
            // catalogue.
            auto db = kv::data::Database::open(cat, false);
            // The catalogue is given the new key and is pointed at the temporary preview folder.
            kv::data::Statement st(*db, "UPDATE Settings SET EncryptionKey = 'new', PreviewDir = ?");
            st.bind(1, previews.path());
            st.step();
        }
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // The plain preview of a filled picture; under() scrambles a copy of it with the bytes of
        // a given key.
        const QByteArray plain = kv::pictures::PreviewBytes(picture, QString());
        auto under = [&plain](const char* key) {
            QByteArray bytes = plain;
            kv::pictures::ScrambleBytes(bytes, kv::pictures::KeyBytes(QString::fromLatin1(key)));
            return bytes;
        };
        // File 1 is already under the new key while files 2 and 3 are still under the old one, as
        // a change stopped after its first file would leave them.
        for (int n = 1; n <= 3; ++n) {
            QFile file(previews.filePath(QString::number(n) + ".jpg"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(under(n == 1 ? "new" : "old"));
        }
        kv::pictures::KeyChangeLock::Status status;
        // Records the change from old to new in the preview folder, which is what the start-up
        // finds.
        kv::pictures::KeyChangeLock::record(previews.path(), {PreviewKeyState::of("old"), PreviewKeyState::of("new")},
                                            status);
        useCatalogue(cat, readOnly ? "DatabaseReadOnly=Yes\n" : "");
        EXPECT_EQ(run({"-S"}), 0);
        // The record is gone after a writable start and still there after a read-only one.
        EXPECT_EQ(kv::pictures::RecordedKeyChange(previews.path()).has_value(), readOnly);
        for (int n = 1; n <= 3; ++n) {
            QFile file(previews.filePath(QString::number(n) + ".jpg"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // A read-only start leaves files 2 and 3 under the old key; a writable start brings
            // them under the new key. File 1 stays under the new key either way.
            EXPECT_EQ(file.readAll(), under(readOnly && n > 1 ? "old" : "new")) << n;
        }
    }
}

// A move of a location's files recorded and stopped after its first file:
// a writable start finishes it and says so; a read-only start leaves it.
TEST_F(StartupTest, AnInterruptedLocationMoveIsFinishedByAWritableStart)
{
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        QTemporaryDir files;
        const QString cat = files.filePath("catalogue");
        // Both folders end in a separator, which is how the Directory column is compared below.
        const QString from = files.filePath("old") + "/";
        const QString to = files.filePath("new") + "/";
        QDir().mkpath(from);
        QDir().mkpath(to);
        kv::data::Database::create(cat);
        {
            auto db = kv::data::Database::open(cat, false);
            // Location 4 points at the old folder and holds both pictures.
            kv::data::Statement location(*db,
                                         "INSERT INTO StorageLocation (StorageLocationID, Directory) VALUES (4, ?)");
            location.bind(1, from);
            location.step();
            db->exec(
                "INSERT INTO PictureInfo (PictureDescription, StorageLocationID, FileName) "
                "VALUES ('a', 4, 'a.jpg'), ('b', 4, 'b.jpg')");
        }
        for (const char* name : {"a.jpg", "b.jpg"}) {
            // a.jpg is already in the new folder and b.jpg is still in the old one; each file
            // holds its own name.
            QFile file((QString::fromLatin1(name) == "a.jpg" ? to : from) + QString::fromLatin1(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name);
        }
        kv::storage::LocationMoveJournal::Status status;
        {
            // The journal is held in its own block and released at the block's end, so the
            // start-up can take it.
            const auto journal = kv::storage::LocationMoveJournal::hold(cat, 4, status);
            ASSERT_TRUE(journal);
            journal->record({.location = 4, .from = from, .to = to, .files = {"a.jpg", "b.jpg"}});
        }
        useCatalogue(cat, readOnly ? "DatabaseReadOnly=Yes\n" : "");
        messages.clear();
        EXPECT_EQ(run({"-S"}), 0);
        // Opened read-only for the checks, after the start has ended.
        auto db = kv::data::Database::open(cat, true);
        kv::data::Statement directory(*db, "SELECT Directory FROM StorageLocation WHERE StorageLocationID = 4");
        ASSERT_TRUE(directory.step());
        // A writable start moves the location to the new folder and b.jpg with it. A read-only
        // start leaves the location, the file and the journal entry as they were.
        EXPECT_EQ(directory.column(0).toString(), readOnly ? from : to);
        EXPECT_EQ(QFile::exists(from + "b.jpg"), readOnly);
        EXPECT_TRUE(QFile::exists(to + "a.jpg"));
        EXPECT_EQ(kv::storage::LocationMoveJournal::recordedLocations(cat).size(), readOnly ? 1u : 0u);
        // Only the writable start reports the finished move.
        EXPECT_EQ(messages.texts().filter("Was Finished").size(), readOnly ? 0 : 1);
    }
}

TEST_F(StartupTest, ResetSwitchForgetsWindowPositionsBeforeAnyWindow)
{
    QTemporaryDir settingsDir;
    // The user settings path is pointed at a temporary folder before the width of 999 is stored
    // there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings("Marrowind", "Kestrelview").setValue("Forms/Main Form/Width", 999);
    const QString cat = root.filePath("catalogue");
    kv::data::Database::create(cat);
    useCatalogue(cat);
    int width = 0;
    Startup::Hooks h = hooks();
    h.runMainLoop = [&](kv::ui::TMainForm& main) {
        width = main.width();
        return 0;
    };
    // The reset switch is given in its slash form, before -S.
    Startup startup({"/r", "-S"}, folders(), h);
    running = &startup;
    // With an available width of 1920, the expected width is 1920 * 2 / 3 = 1280, using integer
    // division.
    EXPECT_EQ(startup.run(), 0);
    // The design size (two thirds of the screen), not the forgotten 999.
    EXPECT_EQ(width, QGuiApplication::primaryScreen()->availableGeometry().width() * 2 / 3);
}

// "Log Off" clears what the session found and filtered and always asks for
// a logon, even where the start-up logged on by itself; a cancelled logon
// ends the program.
TEST_F(StartupTest, LogOffClearsTheSessionAndAlwaysAsksForALogon)
{
    // In each case the main loop is reached logged on without any logon window, either as the lone
    // Supervisor or through AutoLogin under the network user's name.
    const struct {
        const char* name;
        bool autoLogin;  // the lone Supervisor otherwise
    } cases[] = {{"lone Supervisor without password", false}, {"AutoLogin by the session's name", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir catalogueRoot;
        const QString cat = catalogueRoot.filePath("catalogue");
        kv::data::Database::create(cat);
        if (c.autoLogin) {
            auto db = kv::data::Database::open(cat, false);
            // The user is named after the network user, so AutoLogin finds that user for this
            // session.
            kv::data::Statement user(*db, "INSERT INTO \"User\" (LoginName, UserName, SecurityID) VALUES (?, 'Me', 1)");
            user.bind(1, kv::common::NetworkUserName());
            user.step();
            kv::data::Statement settings(*db, "UPDATE Settings SET AutoLogin = 1");
            settings.step();
        }
        useCatalogue(cat);
        sounds.clear();
        messages.clear();

        QStringList logons;  // the logon windows asked for, and how each ended
        bool answer = true;
        // Records, for each logon window, whether its name box came up empty. answer decides
        // whether the window logs on as supervisor or is cancelled.
        kv::common::ModalHandlerScope logonWindow([&](QObject& window) {
            auto* logon = qobject_cast<kv::security::TLogonForm*>(&window);
            if (!logon)
                return int(QDialog::Rejected);
            logons << QString::fromLatin1(logon->userName()->text().isEmpty() ? "empty" : "filled");
            if (!answer) {
                logon->CancelBtnClick();
                return int(QDialog::Rejected);
            }
            logon->userName()->setText("supervisor");
            logon->LoginBtnClick();
            return int(QDialog::Accepted);
        });
        Startup::Hooks h = hooks();
        h.runLogon = {};  // the program's own logon
        QString loggedOnBefore;
        QStringList sessionUsers;
        h.runMainLoop = [&](kv::ui::TMainForm& main) {
            // The Startup's data module, reached through running because the hook is given only
            // the main form.
            kv::data::TProgramDataForm& dm = *running->dataModule();
            loggedOnBefore = kv::data::LoginData().LoginName;
            EXPECT_TRUE(logons.isEmpty());  // the start-up logged on by itself
            // What the session found, filtered and generated.
            dm.SearchResult.append(QStringLiteral("7"));
            dm.ShowSearchResult = true;
            dm.FindText = QStringLiteral("BEACH");
            dm.PictureInfoTable.setFiltered(true);
            kv::web::CurrentRecords().Picture.PictureID = 7;
            kv::web::AddPersonPage(3);

            // The first log off must show one empty logon window, clear each piece of session
            // state set above, and leave SUPERVISOR logged on with the Tables menu enabled.
            main.LogOffClick();
            EXPECT_EQ(logons, QStringList{"empty"});
            EXPECT_TRUE(dm.SearchResult.isEmpty());
            EXPECT_FALSE(dm.ShowSearchResult);
            EXPECT_TRUE(dm.FindText.isEmpty());
            EXPECT_FALSE(dm.PictureInfoTable.filtered());
            EXPECT_EQ(kv::web::CurrentRecords().Picture.PictureID, -1);
            EXPECT_TRUE(kv::web::Generation().PersonPages.isEmpty());
            EXPECT_EQ(kv::data::LoginData().LoginName, "SUPERVISOR");
            EXPECT_TRUE(main.action("&Tables")->isEnabled());
            // Sessions are looked up by the catalogue path with a trailing separator, and only the
            // one SUPERVISOR session is expected.
            for (const auto& session : kv::data::SessionRegistry::liveSessions(cat + "/"))
                sessionUsers << session.userName;

            // A cancelled logon ends the program, nobody logged on.
            answer = false;
            // Shown first, so the check below sees the cancel hide it.
            main.show();
            main.LogOffClick();
            EXPECT_FALSE(main.isVisible());
            // After the cancel no user is logged on and no ratings are permitted.
            EXPECT_EQ(kv::data::LoginData().UserID, -1);
            EXPECT_TRUE(running->dataModule()->PermittedRatings.isEmpty());
            return 0;
        };
        Startup startup({"-S"}, folders(), h);
        running = &startup;
        EXPECT_EQ(startup.run(), 0);
        running = nullptr;
        // The start logged on as the network user, in upper case, with AutoLogin, and as
        // SUPERVISOR otherwise.
        EXPECT_EQ(loggedOnBefore, c.autoLogin ? kv::common::NetworkUserName().toUpper() : QString("SUPERVISOR"));
        // Two logon windows, both with an empty name, even in the AutoLogin case.
        EXPECT_EQ(logons, QStringList({"empty", "empty"}));
        EXPECT_EQ(sessionUsers, QStringList{"SUPERVISOR"});
        // One granted sound for the start and one for the first log off; the cancelled logon adds
        // none.
        EXPECT_EQ(sounds, QStringList({"AccessGranted", "AccessGranted"}));
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join("|").toStdString();
    }
}

namespace {

// A catalogue whose User table has lost its UserPassword column, with the
// given users.
void damageUserTable(const QString& dir, const QStringList& extraUsers)
{
    // The catalogue is made and then opened writable for the changes.
    kv::data::Database::create(dir);
    auto db = kv::data::Database::open(dir, false);
    for (const QString& login : extraUsers)
        db->exec("INSERT INTO User (LoginName, UserName, SecurityID) VALUES ('" + login + "', '" + login + "', 1)");
    // The text width triggers name every column; an older catalogue had none.
    db->exec("DROP TRIGGER IF EXISTS kv_width_User_insert");
    db->exec("DROP TRIGGER IF EXISTS kv_width_User_update");
    // The width triggers are dropped before the column, since they name it.
    db->exec("ALTER TABLE User DROP COLUMN UserPassword");
}

}  // namespace

// The logon of the real sequence on a damaged User table: the engine's error
// is shown and the start-up ends with exit code 1 instead of an abort.
TEST_F(StartupTest, ADamagedUserTableEndsTheStartUpWithItsMessageNotAnAbort)
{
    const QString cat = root.filePath("catalogue");
    damageUserTable(cat, {});
    useCatalogue(cat);
    // The block runs in a child process. It prints the shown messages to standard error, where the
    // "UserPassword" pattern is matched, and exits with the code that run returned, which must be
    // 1.
    EXPECT_EXIT(
        {
            Startup::Hooks h = hooks();
            h.runLogon = nullptr;  // the program's own logon
            Startup startup({"-S"}, folders(), h);
            running = &startup;
            const int code = startup.run();
            std::fprintf(stderr, "%s\n", qPrintable(messages.texts().join(" | ")));
            std::exit(code);
        },
        ::testing::ExitedWithCode(1), "UserPassword");
}

// With several users the logon window opens; its OK button fails on the
// damaged table, the error is shown, and the window goes on: the user can
// still cancel, and the program ends normally.
TEST_F(StartupTest, AFailingLogonButtonShowsTheErrorAndTheLogonWindowStaysUsable)
{
    const QString cat = root.filePath("catalogue");
    // One extra user is added, so the start needs the logon window.
    damageUserTable(cat, {"ANNE"});
    useCatalogue(cat);
    bool stillOpen = false;
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        auto* logon = qobject_cast<kv::security::TLogonForm*>(&window);
        if (!logon)
            return 0;
        logon->show();
        logon->userName()->setText("ANNE");
        QTest::mouseClick(logon->loginButton(), Qt::LeftButton);
        // Checked right after the click: the window must still be visible and nobody logged on.
        stillOpen = logon->isVisible() && !logon->loggedOn();
        // Cancel is found by its text and clicked, which ends the window.
        for (QPushButton* button : logon->findChildren<QPushButton*>())
            if (button->text() == "Cancel")
                QTest::mouseClick(button, Qt::LeftButton);
        return logon->result();
    });
    Startup::Hooks h = hooks();
    h.runLogon = nullptr;
    Startup startup({"-S"}, folders(), h);
    running = &startup;
    // The cancel gives 0, as any cancelled logon does, and the one error message comes from the
    // engine.
    EXPECT_EQ(startup.run(), 0);  // cancelled
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_THAT(messages.messages()[0].text.toStdString(), HasSubstr("UserPassword"));
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_FALSE(mainLoopRan);
}

TEST(SplashForm, ProductLineFitsAndGaugeCounts)
{
    TSplashForm splash;
    // The product name, in the product line's font, must fit within kMaxProductLineWidth.
    EXPECT_LE(QFontMetrics(splash.productLine()->font()).horizontalAdvance("Kestrelview"),
              TSplashForm::kMaxProductLineWidth);
    splash.advance();
    splash.advance();
    splash.advance();
    splash.advance();
    // Four calls to advance must read back as a progress of 3.
    EXPECT_EQ(splash.progress(), 3);
}

int main(int argc, char** argv)
{
    // Built first and kept for the whole run, so every test runs under the test home.
    const kv::test::TestHome home;
    // Windows are made but never need a screen, also when tests are listed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is made before GoogleTest reads the arguments, because Qt removes its own
    // options from argc and argv first.
    kv::common::TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start the test program again: Qt runs threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
