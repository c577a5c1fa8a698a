// kestrelview-catalogue logs on as the program does and applies the user's
// rights: each command refused without a logon, with a wrong password and
// for a user whose profile lacks its right; the password's sources.
#include "support/TempCatalogue.h"
#include "support/ToolRun.h"

#include "data/Query.h"
#include "security/LogonBackoff.h"
#include "security/Passwords.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using ::testing::HasSubstr;
using kv::data::Statement;

namespace {

using kv::test::ToolRun;

class ToolLogonTest : public ::testing::Test {
protected:
    kv::test::TempCatalogue catalogue;
    QTemporaryDir work;

    void SetUp() override
    {
        // Called before addUser hashes any password, so every hash in these tests is made with the
        // test limits.
        kv::security::UseMinimumHashLimitsForTests();
        auto db = catalogue.open();
        // Profiles and users are written in one transaction, committed at the end: profile 2 may
        // pack the database, profile 3 may not.
        kv::data::WriteTransaction tx(*db);
        db->exec(
            "INSERT INTO Security (SecurityID, SecurityDescription, CanPackDatabase, EnforceRating) "
            "VALUES (2, 'Maintenance', 1, 1), (3, 'Look only', 0, 1)");
        // INSERT OR REPLACE lets UserID 1 of the fresh catalogue be overwritten as Supervisor with
        // password "boss".
        addUser(*db, 1, "Supervisor", "boss", 1);
        addUser(*db, 2, "packer", "pack", 2);
        addUser(*db, 3, "viewer", "view", 3);
        // The one place row; a refused sql command that ran anyway would raise places() to 2.
        db->exec("INSERT INTO Place (PlaceDescription) VALUES ('Lake')");
        tx.commit();
    }
    static void addUser(kv::data::Database& db, int id, const char* login, const char* password, int profile)
    {
        Statement st(db,
                     "INSERT OR REPLACE INTO User (UserID, LoginName, UserName, SecurityID, UserPassword, "
                     "UserPasswordHash) VALUES (?, ?, ?, ?, ?, ?)");
        st.bind(1, id);
        st.bind(2, QString::fromLatin1(login));
        st.bind(3, QString::fromLatin1(login));
        st.bind(4, profile);
        // UserPassword holds only the marker; the real check uses the hash in UserPasswordHash.
        st.bind(5, kv::security::kHashedPasswordMarker);
        st.bind(6, kv::security::HashPassword(QString::fromLatin1(password)));
        st.step();
    }
    // The tool run with KV_PASSWORD set to the password, or unset for none.
    static ToolRun tool(const QStringList& arguments, const char* password = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed first so a KV_PASSWORD from the surrounding shell never reaches the tool; logOn
        // false keeps RunTool from adding a logon of its own.
        env.remove("KV_PASSWORD");
        if (password)
            env.insert("KV_PASSWORD", QString::fromUtf8(password));
        return kv::test::RunTool(arguments, {.environment = env, .logOn = false});
    }
    int places()
    {
        auto db = catalogue.open(true);
        Statement st(*db, "SELECT count(*) FROM Place");
        st.step();
        return st.column(0).toInt();
    }
    QString file(const QString& name, const QByteArray& bytes, int mode)
    {
        const QString path = work.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The mode is set with chmod after writing, so the tool's permission check sees exactly
        // the mode given, for example 0640, whatever the umask.
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
        return path;
    }
};

}  // namespace

// Every command on an existing catalogue, its right's caption, and whether
// it changes the catalogue (which a refused one must not).
TEST_F(ToolLogonTest, EachCommandIsRefusedWithoutALogonAWrongPasswordOrItsRight)
{
    const QString dir = catalogue.path();
    const QString text = file("places.txt", "Forest\n", 0600);
    const struct {
        const char* command;
        QStringList arguments;
        const char* right;
    } commands[] = {
        {"sql", {"sql", dir, "Insert Into \"Place.db\" (PlaceDescription) Values (\"Sea\")"}, "Supervisor"},
        {"tables", {"tables", dir}, "Pack Database"},
        {"settings", {"settings", dir}, "Pack Database"},
        {"check", {"check", dir}, "Pack Database"},
        {"backup", {"backup", dir, work.filePath("copy")}, "Pack Database"},
        {"pack", {"pack", dir}, "Pack Database"},
        {"export", {"export", dir, "Place.db", work.filePath("out.txt"), "--layout", "tab"}, "Can Export"},
        {"import", {"import", dir, "Place.db", text, "--layout", "tab"}, "Can Import"},
        {"bulk-load", {"bulk-load", dir, "--location", "1", "--description", "x", "--rating", "1"}, "Add Picture"},
        {"scan", {"scan", dir, "--all"}, "Add Picture"},
        {"generate-album", {"generate-album", dir, "1", work.filePath("site")}, "Can Upload HTML"},
        {"upload-site", {"upload-site", dir}, "Can Upload HTML"},
        {"delete-site", {"delete-site", dir}, "Can Upload HTML"},
    };
    // Failed logons are counted in a file per host under Sessions; deleting it after each wrong
    // password keeps the count at exactly 1 for every command.
    const QString failures = dir + "/Sessions/" + QSysInfo::machineHostName() + ".logons";
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        // A correct password but no --user, so the refusal must name the command.
        const ToolRun anonymous = tool(c.arguments, "boss");
        EXPECT_EQ(anonymous.code, 1);
        EXPECT_THAT(anonymous.err.toStdString(), HasSubstr(std::string(c.command) + " needs a logon: --user LOGIN"));

        // The login is matched whatever its case, as the SUPERVISOR count shows, but "Boss"
        // differs from "boss" and fails.
        const ToolRun wrong = tool(c.arguments + QStringList{"--user", "supervisor"}, "Boss");
        EXPECT_EQ(wrong.code, 1);
        EXPECT_EQ(wrong.err, "kestrelview-catalogue: Access Denied To Kestrelview, Invalid Login\n");
        // The failure counts for the back-off, as in the logon window.
        EXPECT_EQ(kv::security::LogonFailures(dir).failures("SUPERVISOR"), 1);
        QFile::remove(failures);

        const ToolRun forbidden = tool(c.arguments + QStringList{"--user", "viewer"}, "view");
        EXPECT_EQ(forbidden.code, 1);
        EXPECT_EQ(forbidden.err, QString("kestrelview-catalogue: the user VIEWER may not run %1 (it needs the right "
                                         "\"%2\")\n")
                                     .arg(QLatin1String(c.command), QLatin1String(c.right)));
        // No refused run may print anything on standard output.
        for (const ToolRun* run : {&anonymous, &wrong, &forbidden})
            EXPECT_EQ(run->out, "");
    }
    // Still only "Lake": the refused sql insert of "Sea" never ran, and the export and backup made
    // no files.
    EXPECT_EQ(places(), 1);
    EXPECT_FALSE(QFile::exists(work.filePath("out.txt")));
    EXPECT_FALSE(QFile::exists(work.filePath("copy")));

    // With the right, the same logon runs the command; the supervisor may
    // run any.
    const ToolRun packer = tool({"tables", dir, "--user", "PACKER"}, "pack");
    EXPECT_EQ(packer.code, 0) << packer.err.toStdString();
    EXPECT_THAT(packer.out.toStdString(), HasSubstr("Place\tPlace\t1"));
    const ToolRun boss = tool({"sql", dir, "Select PlaceDescription From \"Place.db\"", "--user", "Supervisor"},
                              "boss");
    EXPECT_EQ(boss.code, 0) << boss.err.toStdString();
    EXPECT_EQ(boss.out, "PlaceDescription\nLake\n");
}

TEST_F(ToolLogonTest, ThePasswordComesFromAPrivateFileTheEnvironmentOrTheTerminal)
{
    const QStringList tables = {"tables", catalogue.path(), "--user", "packer"};
    // The trailing newline of the file is not part of the password.
    EXPECT_EQ(tool(tables + QStringList{"--password-file", file("good", "pack\n", 0600)}).code, 0);
    // Only the first line counts, with its CR removed; mode 0400, read-only for the owner, is
    // accepted.
    EXPECT_EQ(tool(tables + QStringList{"--password-file", file("crlf", "pack\r\nrest", 0400)}).code, 0);
    EXPECT_EQ(tool(tables, "pack").code, 0);

    // Each case exits with 1 and prints nothing; where a password is also in the environment, the
    // file's refusal still wins, so the tool never falls back to KV_PASSWORD.
    const struct {
        const char* name;
        QStringList options;
        const char* password;
        const char* message;
    } refused[] = {
        {"a file others may read",
         {"--password-file", file("shared", "pack\n", 0640)},
         nullptr,
         "may be read or changed by others than you (mode 0640)"},
        {"a file others may write",
         {"--password-file", file("open", "pack\n", 0602)},
         "pack",
         "may be read or changed by others than you (mode 0602)"},
        {"no such file", {"--password-file", work.filePath("missing")}, nullptr, "cannot read the password file"},
        {"a directory", {"--password-file", work.path()}, nullptr, "is not a regular file"},
        {"no password anywhere", {}, nullptr, "the user PACKER needs a password"},
        {"a wrong one in the file",
         {"--password-file", file("wrong", "Pack\n", 0600)},
         "pack",
         "Access Denied To Kestrelview, Invalid Login"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const ToolRun run = tool(tables + r.options, r.password);
        EXPECT_EQ(run.code, 1);
        EXPECT_THAT(run.err.toStdString(), HasSubstr(r.message));
        EXPECT_EQ(run.out, "");
    }
    // --user given a second time is a usage error, exit code 2.
    EXPECT_EQ(tool(tables + QStringList{"--user", "packer"}, "pack").code, 2);  // given twice
}

// Typed on a terminal, unechoed.
TEST_F(ToolLogonTest, AskedOnTheTerminalWithoutEcho)
{
    const QByteArray program = KV_CATALOGUE_TOOL;
    const QByteArray dir = QFile::encodeName(catalogue.path());
    int master = -1;
    // forkpty gives the child a pseudo-terminal as its controlling terminal, so the tool prompts
    // there and the parent reads and writes through master.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    // In the child, KV_PASSWORD is unset so the terminal is the only source; _exit(127) is reached
    // only if execl fails.
    if (child == 0) {
        ::unsetenv("KV_PASSWORD");
        ::execl(program.constData(), program.constData(), "tables", dir.constData(), "--user", "packer",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    QByteArray seen;
    // Appends to seen until wanted appears; returns false when read reports end or an error, which
    // happens once the child has closed the terminal.
    auto readUntil = [&](const QByteArray& wanted) {
        char buffer[512];
        while (!seen.contains(wanted)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            seen.append(buffer, n);
        }
        return true;
    };
    ASSERT_TRUE(readUntil("Password for packer: ")) << seen.toStdString();
    ASSERT_EQ(::write(master, "pack\n", 5), 5);
    // The result is not checked; the loop below drains whatever output is left until read returns
    // zero or less.
    readUntil("Place\tPlace");
    char rest[512];
    for (ssize_t n; (n = ::read(master, rest, sizeof rest)) > 0;)
        seen.append(rest, n);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen.toStdString();
    EXPECT_TRUE(seen.contains("Place\tPlace\t1")) << seen.toStdString();
    // An echoing terminal would print the typed line as "pack\r\n"; the prompt's "packer: " holds
    // no "pack\r", so only an echo can match.
    EXPECT_FALSE(seen.contains("pack\r")) << "the password was echoed: " << seen.toStdString();
}

TEST_F(ToolLogonTest, APasswordStoredAsTypedIsHashedAtTheToolsLogon)
{
    {
        auto db = catalogue.open();
        // The braces end this handle before the tool opens the catalogue.
        db->exec("UPDATE User SET UserPassword = 'plain', UserPasswordHash = NULL WHERE LoginName = 'packer'");
    }
    // A stored plain password is still compared exactly, so "Plain" is refused.
    EXPECT_EQ(tool({"tables", catalogue.path(), "--user", "packer"}, "Plain").code, 1);
    ASSERT_EQ(tool({"tables", catalogue.path(), "--user", "packer"}, "plain").code, 0);
    auto db = catalogue.open(true);
    Statement st(*db, "SELECT UserPassword, UserPasswordHash FROM User WHERE LoginName = 'packer'");
    ASSERT_TRUE(st.step());
    // After the successful logon the row holds the marker, and the hash is in UserPasswordHash.
    EXPECT_EQ(st.column(0).toString(), kv::security::kHashedPasswordMarker);
    EXPECT_TRUE(st.column(1).toString().startsWith("$argon2id$"));
}

// Where the catalogue lets a user log on without a password, as the
// program's start does, none is asked.
TEST_F(ToolLogonTest, NoPasswordWhereTheCatalogueAsksNone)
{
    {
        auto db = catalogue.open();
        // With both columns empty, the tool asks for no password, and the run below gives it none.
        db->exec("UPDATE User SET UserPassword = NULL, UserPasswordHash = NULL WHERE LoginName = 'packer'");
    }
    EXPECT_EQ(tool({"tables", catalogue.path(), "--user", "packer"}).code, 0);
    // The lone "Supervisor" without a password.
    kv::test::TempCatalogue fresh;
    // A fresh catalogue holds only "Supervisor", with no password, so the lower-case login is
    // accepted without one.
    const ToolRun lone = tool({"tables", fresh.path(), "--user", "supervisor"});
    EXPECT_EQ(lone.code, 0) << lone.err.toStdString();
}
