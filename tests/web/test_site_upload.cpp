// The site upload and removal against real local servers: FTP (passive and
// active), FTP over explicit TLS and SFTP.
#include "common/MessageService.h"
#include "ftp/FtpClient.h"
#include "ftp/RemotePath.h"
#include "support/FtpTestServer.h"
#include "web/SiteCommands.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kv;
using web::SiteResult;

namespace {

// Records what the FTP window would show; cancels when told to.
struct RecordingDisplay : web::FtpDisplay {
    QStringList statuses;
    QStringList stored;
    QStringList deleted;
    qint64 largestPartialBytes = 0;
    std::function<bool(qint64 done, qint64 total)> cancelWhen;
    qint64 done = 0;
    qint64 total = 0;

    void showTitles(const QString& title, const QString& d1, const QString&) override { statuses << title + ": " + d1; }
    void setProcess(const QString&) override {}
    void setStatus(const QString& text) override
    {
        if (!text.isEmpty())
            statuses << text;
    }
    void showGauge(int) override {}
    void stepGauge() override {}
    void hideGauge() override {}
    void setFileBytes(qint64 d, qint64 t) override
    {
        done = d;
        total = t;
        if (d > 0 && d < t)
            largestPartialBytes = std::max(largestPartialBytes, d);
    }
    bool keepGoing() override { return !(cancelWhen && cancelWhen(done, total)); }
    void fileStored(const QString& path) override { stored << path; }
    void fileDeleted(const QString& path) override { deleted << path; }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray pictureBytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xff);  // holds CR, LF and NUL bytes
    return bytes;
}

// A generated site in miniature: pages at the top and in "detail",
// pictures in "preview" and deeper in "images", odd names.
void buildSite(const QString& root)
{
    writeFile(root + "/index.html", "<html>\n<body>Index</body>\n</html>\n");
    writeFile(root + QString::fromUtf8("/Summer #1 100% \u00fcber.html"), "<p>\nsummer\n</p>\n");
    writeFile(root + "/style.TXT", "a\nb\n");
    writeFile(root + "/photo.jpg", pictureBytes(70000, 1));
    writeFile(root + "/detail/d 1.html", "<p>detail</p>\n");
    writeFile(root + "/preview/p#1.jpg", pictureBytes(3000, 2));
    writeFile(root + QString::fromUtf8("/images/deep/n\u00e4sted/x%20y.jpg"), pictureBytes(5000, 3));
    writeFile(root + "/extra/more/notes.txt", "deep\n");
}

// Relative path -> content of every file below root.
std::map<QString, QByteArray> treeOf(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        if (web::FtpSession::IsTextModeFile(path))
            bytes.replace("\r\n", "\n");
        files[QDir(root).relativeFilePath(path)] = bytes;
    }
    return files;
}

class SiteUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_tmp.filePath("tmp").toUtf8());
        QDir().mkpath(m_tmp.filePath("tmp"));
        m_previousOptions = ftp::defaultClientOptions();
        ftp::defaultClientOptions().knownHostsFile = m_tmp.filePath("known_hosts");
        ftp::defaultClientOptions().responseTimeout = 3;
        buildSite(generate());
    }
    void TearDown() override
    {
        ftp::defaultClientOptions() = m_previousOptions;
        if (m_previousTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_previousTmp);
    }
    QString generate() const { return m_tmp.filePath("generate"); }
    // Temporary copies left behind in the temporary directory.
    QStringList leftovers() const
    {
        QStringList names;
        QDirIterator it(m_tmp.filePath("tmp"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        return names;
    }
    web::SiteSettings settings(const test::FtpTestServer& server, const QString& scheme, const QString& location)
    {
        return {.site = scheme + "127.0.0.1", .port = server.port(), .userName = "kv", .password = "secret",
                .location = location, .passive = true, .generateLocation = generate() + "/"};
    }

    QTemporaryDir m_tmp;
    QByteArray m_previousTmp;
    ftp::ClientOptions m_previousOptions;
};

struct Transport {
    const char* name;
    const char* mode;
    const char* scheme;
    bool passive;
    const char* location;  // as the settings hold it
    const char* serverDirectory;  // where the site lands under the server's root
};

const Transport kTransports[] = {
    {"FtpPassive", "ftp", "", true, "/site/", "site"},
    {"FtpActive", "ftp", "", false, "pub/site 2026", "pub/site 2026"},  // a level above is made too
    {"FtpsPassive", "ftps", "ftps://", true, "/web/", "web"},
    {"Sftp", "sftp", "sftp://", true, "/www/site", "www/site"},
};

class SiteTransportTest : public SiteUploadTest, public ::testing::WithParamInterface<Transport> {};

TEST_P(SiteTransportTest, UploadsTheWholeTreeTwiceThenDeletesItDepthFirst)
{
    const Transport t = GetParam();
    test::FtpTestServer server(t.mode);
    ftp::defaultClientOptions().caFile = server.caFile();
    web::SiteSettings s = settings(server, t.scheme, t.location);
    s.passive = t.passive;
    QStringList fingerprints;
    const web::HostKeyQuestion trust = [&](const QString&, const QString& fingerprint) {
        fingerprints << fingerprint;
        return true;
    };
    common::ScriptedMessages none;
    for (int run = 0; run < 2; ++run) {
        RecordingDisplay display;
        const web::SiteOutcome outcome = web::UploadSite(s, display, trust);
        ASSERT_EQ(outcome.result, SiteResult::Done) << outcome.message.toStdString() << " (run " << run << ")";
        EXPECT_EQ(display.stored.size(), 8);
        const QString onServer = server.root() + "/" + t.serverDirectory;
        EXPECT_EQ(treeOf(onServer), treeOf(generate()));
        // The standard directories are made even when empty here.
        EXPECT_TRUE(QFileInfo(onServer + "/detail").isDir());
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }
    // SFTP asks once, for the server's own key, and remembers it.
    EXPECT_EQ(fingerprints, QString(t.mode) == "sftp" ? QStringList{server.fingerprint()} : QStringList());

    RecordingDisplay display;
    const web::SiteOutcome removed = web::DeleteSite(s, display, trust);
    ASSERT_EQ(removed.result, SiteResult::Done) << removed.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/" + t.serverDirectory));
    EXPECT_EQ(display.deleted.size(), 8);
    // The site's own directory is removed last.
    const QStringList removals = display.statuses.filter(QRegularExpression("^Deleting Directory: "));
    ASSERT_FALSE(removals.isEmpty());
    EXPECT_EQ(removals.last(), "Deleting Directory: " + QString(t.location).chopped(QString(t.location).endsWith('/')));
    EXPECT_TRUE(none.texts().isEmpty()) << none.texts().join("|").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, SiteTransportTest, ::testing::ValuesIn(kTransports),
                         [](const auto& info) { return std::string(info.param.name); });

// A failure ends the command with the step's message and the server's
// reply, and the temporary copies are gone.
TEST_F(SiteUploadTest, FailuresEndTheCommandWithOneClearMessage)
{
    struct Case {
        const char* name;
        const char* mode;
        const char* password;
        SiteResult result;
        const char* messageStart;
        const char* messageHolds;
    } cases[] = {
        {"session dropped during STOR", "drop", "secret", SiteResult::Failed, "Error: Could Not Upload File: ", ""},
        {"wrong password", "ftp", "wrong", SiteResult::Failed, "Error: Could Not Connect To Server: 127.0.0.1\r530",
         ""},
        {"cancel during a file", "slow", "secret", SiteResult::Canceled, "Operation Canceled", ""},
        {"file gone after STOR", "vanish", "secret", SiteResult::Failed, "Error: Could Not Upload File: ",
         "does not list the file"},
        {"silent server", "silent", "secret", SiteResult::Failed, "Error: Could Not Connect To Server: 127.0.0.1\r",
         "imeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(generate() + "/big.jpg", pictureBytes(400000, 9));
        test::FtpTestServer server(c.mode);
        web::SiteSettings s = settings(server, "", "/site");
        s.password = c.password;
        RecordingDisplay display;
        if (c.result == SiteResult::Canceled)
            display.cancelWhen = [](qint64 done, qint64 total) { return done > 0 && done < total; };
        common::ScriptedMessages messages;
        const web::SiteOutcome outcome = web::UploadSite(s, display, {});
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_TRUE(outcome.message.startsWith(c.messageStart)) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.contains(c.messageHolds)) << outcome.message.toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
        EXPECT_TRUE(messages.texts().isEmpty());
        if (c.result == SiteResult::Canceled) {
            EXPECT_GT(display.largestPartialBytes, 0);
        }
    }
}

TEST_F(SiteUploadTest, MissingOrBadSettingsAreNamedOnceAndNothingIsSent)
{
    const QString portText = "Please Enter A FTP Port From 1 To 65535 (21 for FTP, 22 for SFTP)\r";
    const struct {
        const char* name;
        std::function<void(web::SiteSettings&)> change;
        QString text;
    } cases[] = {
        {"no host", [](auto& s) { s.site = " ftps:// "; }, "Please Enter A FTP Server Name\r"},
        {"no user", [](auto& s) { s.userName.clear(); }, "Please Enter A FTP User Name\r"},
        {"no user nor password", [](auto& s) { s.userName.clear(), s.password.clear(); },
         "Please Enter A FTP User Name\rPlease Enter A FTP Password\r"},
        {"port 0", [](auto& s) { s.port = 0; }, portText},
        {"port 70000", [](auto& s) { s.port = 70000; }, portText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web::SiteSettings s{.site = "127.0.0.1", .port = 21, .userName = "kv", .password = "secret",
                            .location = "/site", .generateLocation = generate()};
        c.change(s);
        for (auto command : {&web::UploadSite, &web::DeleteSite}) {
            common::ScriptedMessages messages;
            RecordingDisplay display;
            EXPECT_EQ(command(s, display, {}).result, SiteResult::Stopped);
            ASSERT_EQ(messages.messages().size(), 1);
            EXPECT_EQ(messages.messages()[0].text, c.text);
            EXPECT_EQ(messages.messages()[0].kind, common::MessageKind::Error);
        }
    }
}

TEST_F(SiteUploadTest, PlainFtpOnTheSftpPortSaysSo)
{
    web::SiteSettings s{.site = "127.0.0.1", .port = 22, .userName = "kv", .password = "secret", .location = "/s",
                        .generateLocation = generate()};
    ftp::defaultClientOptions().connectTimeout = 5;
    RecordingDisplay display;
    const web::SiteOutcome outcome = web::UploadSite(s, display, {});
    EXPECT_EQ(outcome.result, SiteResult::Failed);
    EXPECT_TRUE(outcome.message.startsWith("Error: Could Not Connect To Server: 127.0.0.1\r"));
    EXPECT_TRUE(outcome.message.contains("Port 22 is the SFTP port")) << outcome.message.toStdString();
}

TEST_F(SiteUploadTest, ANameWithALineBreakIsNeverSent)
{
    writeFile(generate() + "/bad\nname.html", "x");
    test::FtpTestServer server("ftp");
    RecordingDisplay display;
    const web::SiteOutcome outcome = web::UploadSite(settings(server, "", "/site"), display, {});
    EXPECT_EQ(outcome.result, SiteResult::Failed);
    EXPECT_TRUE(outcome.message.startsWith("Error: Could Not Upload File: bad\nname.html\r")) << outcome.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/site/name.html"));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(SiteUploadTest, AnEmptyLocationUsesTheLoginDirectoryAndNeverRemovesIt)
{
    test::FtpTestServer server("ftp");
    writeFile(server.root() + "/other/keep.txt", "not the site's");
    RecordingDisplay display;
    ASSERT_EQ(web::UploadSite(settings(server, "", ""), display, {}).result, SiteResult::Done);
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/index.html"));
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/detail/d 1.html"));
    const web::SiteOutcome removed = web::DeleteSite(settings(server, "", ""), display, {});
    ASSERT_EQ(removed.result, SiteResult::Done) << removed.message.toStdString();
    EXPECT_TRUE(QFileInfo(server.root()).isDir());
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/index.html"));
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/detail"));
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/other/keep.txt"));
}

TEST_F(SiteUploadTest, AnUnknownSftpHostKeyIsTrustedOnlyOnYes)
{
    test::FtpTestServer server("sftp");
    QStringList asked;
    RecordingDisplay display;
    const web::SiteOutcome refused = web::UploadSite(settings(server, "sftp://", "/site"), display,
                                                     [&](const QString&, const QString& fp) {
                                                         asked << fp;
                                                         return false;
                                                     });
    EXPECT_EQ(refused.result, SiteResult::Failed);
    EXPECT_TRUE(refused.message.contains("not trusted")) << refused.message.toStdString();
    EXPECT_TRUE(refused.message.contains(server.fingerprint()));
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/site"));
    // Without anybody to ask (the command line) the key is refused too.
    EXPECT_EQ(web::UploadSite(settings(server, "sftp://", "/site"), display, {}).result, SiteResult::Failed);
    EXPECT_EQ(asked, QStringList{server.fingerprint()});
}

TEST(SitePaths, RemotePathsAndSites)
{
    EXPECT_EQ(ftp::ParseSite(" sftp://host.example/ ").host, "host.example");
    EXPECT_EQ(ftp::ParseSite("sftp://h").protocol, ftp::Protocol::Sftp);
    EXPECT_EQ(ftp::ParseSite("FTPS://h").protocol, ftp::Protocol::Ftps);
    EXPECT_EQ(ftp::ParseSite("h").protocol, ftp::Protocol::Ftp);
    const struct {
        const char* dir;
        const char* name;
        const char* joined;
        const char* absolute;  // of the joined path below "/home/kv"
    } paths[] = {
        {"", "detail", "detail", "/home/kv/detail"},
        {"/", "detail", "/detail", "/detail"},
        {"/site/", "detail", "/site/detail", "/site/detail"},
        {"site", "detail", "site/detail", "/home/kv/site/detail"},
        {"a//b/", "c", "a//b/c", "/home/kv/a/b/c"},
    };
    for (const auto& p : paths) {
        EXPECT_EQ(ftp::JoinRemote(p.dir, p.name), p.joined);
        EXPECT_EQ(ftp::AbsoluteRemote(ftp::JoinRemote(p.dir, p.name), "/home/kv"), p.absolute);
    }
    EXPECT_EQ(ftp::AbsoluteRemote("", "/"), "/");
    // An NLST answer: CR LF or LF lines, paths cut to their names, no "."
    // or "..", no empty lines.
    EXPECT_EQ(ftp::ListedNames("index.html\r\n.\r\n..\r\n\r\n/home/kv/site/p1.jpg\nsub/..\na b.html"),
              QStringList({"index.html", "p1.jpg", "a b.html"}));
    EXPECT_TRUE(ftp::ListedNames("").isEmpty());
}

TEST(SitePaths, NegativeRepliesAreWholeReplyLines)
{
    const struct {
        const char* line;
        const char* reply;  // empty: not a negative reply
    } lines[] = {
        {"550 No such file\r\n", "550 No such file"},
        {"451-Local error:\r\n", "451-Local error:"},
        {"530\r\n", "530"},
        {"226 Transfer complete\r\n", ""},
        // Continuation lines of a longer reply, padded or plain text.
        {" 550 is only quoted here\r\n", ""},
        {"4 users are online\r\n", ""},
        {"5000 files in this directory\r\n", ""},
        {"495\r ok\r\n", ""},
        {"", ""},
    };
    for (const auto& l : lines)
        EXPECT_EQ(ftp::NegativeReplyLine(l.line), QString::fromLatin1(l.reply)) << l.line;
}

TEST(SitePaths, TextModeFilesAndAlbumEntries)
{
    for (const char* name : {"Index.HTML", "a.htm", "b.txt", "c.PHP"})
        EXPECT_TRUE(web::FtpSession::IsTextModeFile(name)) << name;
    for (const char* name : {"photo.jpg", "html", "a.html.jpg", "style.css"})
        EXPECT_FALSE(web::FtpSession::IsTextModeFile(name)) << name;
    const struct {
        const char* entry;
        const char* id;
        const char* name;
    } entries[] = {{"12,Summer", "12", "Summer"}, {"3,Paris, France", "3", "Paris"}, {"7,", "7", ""}, {"9", "9", ""}};
    for (const auto& e : entries) {
        EXPECT_EQ(web::ParseAlbumEntry(e.entry).id, e.id);
        EXPECT_EQ(web::ParseAlbumEntry(e.entry).name, e.name);
    }
}

TEST(SitePaths, TheGenerateDirectoryIsDeletedOnlyWhenItIsItsOwn)
{
    QTemporaryDir dir;
    const QString catalogue = dir.filePath("catalogue");
    const QString previews = dir.filePath("catalogue/previews");
    QDir().mkpath(previews);
    QDir().mkpath(dir.filePath("web"));
    const struct {
        QString generate;
        bool refused;
    } cases[] = {
        {"", true},
        {"  ", true},
        {"/", true},
        {QDir::homePath(), true},
        {QDir::homePath() + "/", true},
        {catalogue, true},
        {dir.path(), true},  // holds the catalogue
        {previews, true},
        {dir.filePath("web") + "/", false},
        {dir.filePath("web/new"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!web::GenerateDirectoryRefusal(c.generate, catalogue, previews).isEmpty(), c.refused)
            << c.generate.toStdString();
}

}  // namespace
