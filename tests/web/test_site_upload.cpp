// The site upload and removal against real local servers: FTP (passive and
// active), FTP over explicit TLS and SFTP. The FTP servers store ASCII
// uploads with every LF written as CR LF, and can cut a stored file short
// while reporting success. One server per mode serves the whole program;
// each test keeps to a remote directory of its own.
#include "common/MessageService.h"
#include "ftp/FtpClient.h"
#include "ftp/RemotePath.h"
#include "support/FtpTestServer.h"
#include "support/TestFiles.h"
#include "web/upload/SiteCommands.h"
#include "web/site/SiteLists.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kv;
using test::writeFile;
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
    void setProcess(const QString& text) override
    {
        if (!text.isEmpty())
            statuses << text;
    }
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

QByteArray pictureBytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xff);  // holds CR, LF and NUL bytes
    return bytes;
}

// A generated site in miniature: pages written with CR LF at the top and
// in "detail", pictures in "preview" and deeper in "images", odd names.
void buildSite(const QString& root)
{
    writeFile(root + "/index.html", "<html>\r\n<body>Index</body>\r\n</html>\r\n");
    writeFile(root + QString::fromUtf8("/Summer #1 100% \u00fcber.html"), "<p>\r\nsummer\r\n</p>\r\n");
    writeFile(root + "/style.TXT", "a\nb\r\n");
    writeFile(root + "/photo.jpg", pictureBytes(70000, 1));
    writeFile(root + "/large.jpg", pictureBytes(1500000, 4));
    writeFile(root + "/detail/d 1.html", "<p>detail</p>\r\n");
    writeFile(root + "/preview/p#1.jpg", pictureBytes(3000, 2));
    writeFile(root + QString::fromUtf8("/images/deep/n\u00e4sted/x%20y.jpg"), pictureBytes(5000, 3));
    writeFile(root + "/extra/more/notes.txt", "deep\r\n");
    // The list of generated files stays at home.
    writeFile(root + "/" + web::kGeneratedListName, "Kestrelview generated files 1\n");
}

// Relative path -> content of every file below root, byte for byte, the
// lists of files left out.
std::map<QString, QByteArray> treeOf(const QString& root)
{
    std::map<QString, QByteArray> files = test::treeBytes(root);
    files.erase(web::kGeneratedListName);
    files.erase(web::kUploadedListName);
    return files;
}

QStringList uploadedList(const QString& directory)
{
    QFile f(directory + "/" + web::kUploadedListName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts).mid(1);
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
        ftp::defaultClientOptions().responseTimeout = 30;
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
    // A remote directory of this test's own below the server's root.
    static QString ownDirectory()
    {
        return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).replace('/', '-');
    }
    web::SiteSettings settings(const test::FtpTestServer& server, const QString& scheme, const QString& location)
    {
        return {.site = scheme + "127.0.0.1",
                .port = server.port(),
                .userName = "kv",
                .password = "secret",
                .location = location,
                .passive = true,
                .generateLocation = generate() + "/"};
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
    const char* location;         // as the settings hold it, below the test's own directory
    const char* serverDirectory;  // where the site lands below the test's own directory
};

const Transport kTransports[] = {
    {"FtpPassive", "ftp", "", true, "site/", "site"},
    {"FtpActive", "ftp", "", false, "pub/site 2026", "pub/site 2026"},  // a level above is made too
    {"FtpsPassive", "ftps", "ftps://", true, "web/", "web"},
    {"Sftp", "sftp", "sftp://", true, "www/site", "www/site"},
};

class SiteTransportTest : public SiteUploadTest, public ::testing::WithParamInterface<Transport> {};

// Every file arrives byte for byte (binary mode, also for pages: the server
// would double their CRs in ASCII mode). A later upload deletes what the
// site no longer has and only that; removing the site deletes the listed
// files and leaves what others put there.
TEST_P(SiteTransportTest, UploadsExactBytesDeletesOnlyListedFiles)
{
    const Transport t = GetParam();
    test::FtpTestServer& server = test::sharedServer(QString::fromUtf8(t.mode));
    ftp::defaultClientOptions().caFile = server.caFile();
    const QString base = "/" + ownDirectory() + "/";
    web::SiteSettings s = settings(server, QString::fromUtf8(t.scheme), base + QString::fromUtf8(t.location));
    s.passive = t.passive;
    const QString onServer = server.root() + base + QString::fromUtf8(t.serverDirectory);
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
        EXPECT_EQ(display.stored.size(), 9);
        EXPECT_EQ(treeOf(onServer), treeOf(generate()));
        EXPECT_EQ(uploadedList(onServer).size(), 9);
        // Each file arrived whole the first time (over FTPS too).
        EXPECT_EQ(display.statuses.filter(QRegularExpression("^Uploading File: ")).size(), 9 + 2)
            << display.statuses.join('|').toStdString();
        // The standard directories are made even when empty here.
        EXPECT_TRUE(QFileInfo(onServer + "/detail").isDir());
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }
    // SFTP asks once, for the server's own key, and remembers it.
    EXPECT_EQ(fingerprints, (QString::fromUtf8(t.mode)) == "sftp" ? QStringList{server.fingerprint()} : QStringList());

    // A page and a picture leave the site; others' files sit beside them.
    QFile::remove(generate() + "/detail/d 1.html");
    QDir(generate() + "/images/deep").removeRecursively();
    writeFile(onServer + "/detail/foreign.html", "someone else's\n");
    writeFile(onServer + "/foreign.txt", "someone else's\n");
    {
        RecordingDisplay display;
        const web::SiteOutcome outcome = web::UploadSite(s, display, trust);
        ASSERT_EQ(outcome.result, SiteResult::Done) << outcome.message.toStdString();
        EXPECT_EQ(display.deleted.size(), 2);
        EXPECT_FALSE(QFileInfo::exists(onServer + "/detail/d 1.html"));
        EXPECT_FALSE(QFileInfo::exists(onServer + "/images/deep"));  // left empty: removed
        EXPECT_TRUE(QFileInfo::exists(onServer + "/detail/foreign.html"));
        EXPECT_TRUE(QFileInfo::exists(onServer + "/foreign.txt"));
        EXPECT_EQ(uploadedList(onServer).size(), 7);
    }

    RecordingDisplay display;
    const web::SiteOutcome removed = web::DeleteSite(s, display, trust);
    ASSERT_EQ(removed.result, SiteResult::Done) << removed.message.toStdString();
    EXPECT_EQ(display.deleted.size(), 8);  // the seven files and the list
    auto remaining = treeOf(onServer);
    EXPECT_EQ(remaining.size(), 2u);
    EXPECT_EQ(remaining.count("foreign.txt"), 1u);
    EXPECT_EQ(remaining.count("detail/foreign.html"), 1u);
    EXPECT_FALSE(QFileInfo::exists(onServer + "/extra"));
    EXPECT_FALSE(QFileInfo::exists(onServer + "/" + web::kUploadedListName));
    EXPECT_TRUE(none.texts().isEmpty()) << none.texts().join("|").toStdString();

    // Without the foreign files the site's directory goes too, last.
    QFile::remove(onServer + "/foreign.txt");
    QFile::remove(onServer + "/detail/foreign.html");
    const web::SiteOutcome third = web::UploadSite(s, display, trust);
    ASSERT_EQ(third.result, SiteResult::Done) << third.message.toStdString();
    RecordingDisplay again;
    ASSERT_EQ(web::DeleteSite(s, again, trust).result, SiteResult::Done);
    EXPECT_FALSE(QFileInfo::exists(onServer));
    const QStringList removals = again.statuses.filter(QRegularExpression("^Deleting Directory: "));
    ASSERT_FALSE(removals.isEmpty());
    EXPECT_EQ(removals.last(), "Deleting Directory: " + QString(s.location).chopped(s.location.endsWith('/')));
}

INSTANTIATE_TEST_SUITE_P(Transports, SiteTransportTest, ::testing::ValuesIn(kTransports),
                         [](const auto& info) { return std::string(info.param.name); });

// A file the server holds shorter than sent is sent once more, on a new
// connection; when it is short again the upload fails naming it. The size
// comes from SIZE, or from the listing where the server has no SIZE.
TEST_F(SiteUploadTest, ATruncatedFileIsSentAgainThenReported)
{
    const struct {
        const char* name;
        const char* mode;
        const char* scheme;
        int cuts;
        SiteResult result;
    } cases[] = {
        {"FTPS, cut once", "ftps", "ftps://", 1, SiteResult::Done},
        {"FTPS, cut twice", "ftps", "ftps://", 2, SiteResult::Failed},
        {"FTP, cut once", "ftp", "", 1, SiteResult::Done},
        {"FTP, cut twice", "ftp", "", 2, SiteResult::Failed},
        {"no SIZE, cut once", "nosize", "", 1, SiteResult::Done},
        {"no SIZE, cut twice", "nosize", "", 2, SiteResult::Failed},
    };
    const QByteArray big = pictureBytes(351588, 5);
    writeFile(generate() + "/preview/big.jpg", big);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FtpTestServer& server = test::sharedServer(QString::fromUtf8(c.mode));
        ftp::defaultClientOptions().caFile = server.caFile();
        const QString location = "/" + ownDirectory() + QString::number(++n);
        server.cutNextStores("big.jpg", c.cuts);
        RecordingDisplay display;
        const web::SiteOutcome outcome = web::UploadSite(settings(server, QString::fromUtf8(c.scheme), location),
                                                         display, {});
        EXPECT_EQ(outcome.result, c.result) << outcome.message.toStdString();
        QFile held(server.root() + location + "/preview/big.jpg");
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        if (c.result == SiteResult::Done) {
            EXPECT_EQ(held.readAll(), big);
            EXPECT_EQ(display.statuses.filter("Uploading File: big.jpg").size(), 2);
        } else {
            EXPECT_EQ(outcome.message,
                      "Error: Could Not Upload File: big.jpg\rThe server holds 114688 of its 351588 "
                      "bytes after it was sent twice.");
            EXPECT_FALSE(display.stored.contains(location + "/preview/big.jpg"));
        }
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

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
        {"file gone after STOR", "vanish", "secret", SiteResult::Failed,
         "Error: Could Not Upload File: ", "holds no file of that name"},
        {"silent server", "silent", "secret", SiteResult::Failed, "Error: Could Not Connect To Server: 127.0.0.1\r",
         "imeout"},
    };
    writeFile(generate() + "/big.jpg", pictureBytes(400000, 9));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FtpTestServer& server = test::sharedServer(QString::fromUtf8(c.mode));
        web::SiteSettings s = settings(server, "", "/" + ownDirectory());
        s.password = QString::fromUtf8(c.password);
        ftp::defaultClientOptions().responseTimeout = (QString::fromUtf8(c.mode)) == "silent" ? 2 : 30;
        RecordingDisplay display;
        if (c.result == SiteResult::Canceled)
            display.cancelWhen = [](qint64 done, qint64 total) { return done > 0 && done < total; };
        common::ScriptedMessages messages;
        const web::SiteOutcome outcome = web::UploadSite(s, display, {});
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_TRUE(outcome.message.startsWith(QString::fromUtf8(c.messageStart))) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.messageHolds))) << outcome.message.toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
        EXPECT_TRUE(messages.texts().isEmpty());
        if (c.result == SiteResult::Canceled) {
            EXPECT_GT(display.largestPartialBytes, 0);
        }
    }
}

// Neither the outcome nor anything the window shows holds the password,
// also when it cannot be sent at all.
TEST_F(SiteUploadTest, ThePasswordIsNeverShown)
{
    test::FtpTestServer& server = test::sharedServer("ftp");
    // A file where the site's directory should be: the server's refusal
    // names the directory, whose name holds the password.
    writeFile(server.root() + "/secret-place", "a file");
    const struct {
        const char* name;
        const char* password;
        const char* location;
        const char* hidden;  // no part of the password may show
        const char* says;
    } cases[] = {
        {"a line break", "TopSecret\nPass", "/site", "Secret", "The FTP password holds a line break"},
        {"refused by the server", "Wrong-Pass-9", "/site", "Wrong-Pass", "530"},
        {"named in a refusal", "secret", "/secret-place", "secret", "Error: Could Not Make Directory: /********-place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web::SiteSettings s = settings(server, "", QString::fromUtf8(c.location));
        s.password = QString::fromUtf8(c.password);
        RecordingDisplay display;
        const web::SiteOutcome outcome = web::UploadSite(s, display, {});
        EXPECT_EQ(outcome.result, SiteResult::Failed);
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.says))) << outcome.message.toStdString();
        EXPECT_FALSE(outcome.message.contains(QString::fromUtf8(c.hidden))) << outcome.message.toStdString();
        EXPECT_FALSE(display.statuses.join('|').contains(QString::fromUtf8(c.hidden)))
            << display.statuses.join('|').toStdString();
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
        web::SiteSettings s{.site = "127.0.0.1",
                            .port = 21,
                            .userName = "kv",
                            .password = "secret",
                            .location = "/site",
                            .generateLocation = generate()};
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
    web::SiteSettings s{.site = "127.0.0.1",
                        .port = 22,
                        .userName = "kv",
                        .password = "secret",
                        .location = "/s",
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
    test::FtpTestServer& server = test::sharedServer("ftp");
    RecordingDisplay display;
    const web::SiteOutcome outcome = web::UploadSite(settings(server, "", "/" + ownDirectory()), display, {});
    EXPECT_EQ(outcome.result, SiteResult::Failed);
    EXPECT_TRUE(outcome.message.startsWith("Error: Could Not Upload File: bad\nname.html\r"))
        << outcome.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/" + ownDirectory()));  // nothing was sent
    EXPECT_TRUE(leftovers().isEmpty());
}

// With an empty FTPLocation the site is the login directory: removing it
// deletes the listed files and folders, the extra files' folders too, and
// nothing else at the root; the root itself stays.
TEST_F(SiteUploadTest, AnEmptyLocationRemovesOnlyTheListedFilesAtTheRoot)
{
    test::FtpTestServer server("ftp");  // a root of its own
    writeFile(server.root() + "/other/keep.txt", "not the site's");
    writeFile(server.root() + "/foreign.html", "not the site's");
    RecordingDisplay display;
    ASSERT_EQ(web::UploadSite(settings(server, "", ""), display, {}).result, SiteResult::Done);
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/index.html"));
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/extra/more/notes.txt"));
    const web::SiteOutcome removed = web::DeleteSite(settings(server, "", ""), display, {});
    ASSERT_EQ(removed.result, SiteResult::Done) << removed.message.toStdString();
    EXPECT_TRUE(QFileInfo(server.root()).isDir());
    auto remaining = treeOf(server.root());
    EXPECT_EQ(remaining.size(), 2u);
    EXPECT_EQ(remaining.count("other/keep.txt"), 1u);
    EXPECT_EQ(remaining.count("foreign.html"), 1u);
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/extra"));
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/detail"));
}

// A list on the server that names a path outside the site, or is no such
// list at all, is not acted on: nothing is sent and nothing deleted.
TEST_F(SiteUploadTest, AnUntrustedListOnTheServerIsRefused)
{
    test::FtpTestServer& server = test::sharedServer("ftp");
    const struct {
        const char* name;
        QByteArray list;
    } cases[] = {
        {"a parent path", "Kestrelview uploaded files 1\nindex.html\n../victim.txt\n"},
        {"an absolute path", "Kestrelview uploaded files 1\n/victim.txt\n"},
        {"a parent inside a path", "Kestrelview uploaded files 1\ndetail/../../victim.txt\n"},
        {"not a list", "index.html\nvictim.txt\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = "/" + ownDirectory() + QString::number(++n);
        writeFile(server.root() + base + "/victim.txt", "keep me");
        writeFile(server.root() + base + "/site/" + web::kUploadedListName, c.list);
        const web::SiteSettings s = settings(server, "", base + "/site");
        for (auto command : {&web::UploadSite, &web::DeleteSite}) {
            RecordingDisplay display;
            const web::SiteOutcome outcome = command(s, display, {});
            EXPECT_EQ(outcome.result, SiteResult::Failed);
            EXPECT_TRUE(outcome.message.contains("cannot be trusted")) << outcome.message.toStdString();
            EXPECT_TRUE(display.stored.isEmpty());
            EXPECT_TRUE(display.deleted.isEmpty());
        }
        EXPECT_TRUE(QFileInfo::exists(server.root() + base + "/victim.txt"));
        EXPECT_FALSE(QFileInfo::exists(server.root() + base + "/site/index.html"));
    }
}

// Files the generate directory lists for another user are not sent; a
// list that cannot be trusted sends nothing.
TEST_F(SiteUploadTest, AnotherUsersPagesAreNotSent)
{
    test::FtpTestServer& server = test::sharedServer("ftp");
    const struct {
        const char* name;
        QByteArray list;
        SiteResult result;
        bool indexSent;
        bool detailSent;  // not listed: put there by hand
    } cases[] = {
        {"listed for another user", "Kestrelview generated files 1\n2\tindex.html\n", SiteResult::Done, false, true},
        {"listed for this user", "Kestrelview generated files 1\n1\tindex.html\n", SiteResult::Done, true, true},
        {"not a list", "index.html\n", SiteResult::Failed, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(generate() + "/" + web::kGeneratedListName, c.list);
        web::SiteSettings s = settings(server, "", "/" + ownDirectory() + QString::number(++n));
        s.userId = 1;
        RecordingDisplay display;
        EXPECT_EQ(web::UploadSite(s, display, {}).result, c.result);
        const auto onServer = treeOf(server.root() + s.location);
        EXPECT_EQ(onServer.count("index.html"), size_t(c.indexSent));
        EXPECT_EQ(onServer.count("detail/d 1.html"), size_t(c.detailSent));
    }
}

// Without a list on the server nothing there is deleted: neither by an
// upload onto an earlier site nor by "Delete Web Site".
TEST_F(SiteUploadTest, WithoutAListNothingIsDeleted)
{
    test::FtpTestServer& server = test::sharedServer("ftp");
    const QString site = "/" + ownDirectory();
    writeFile(server.root() + site + "/old.html", "an earlier site's page");
    RecordingDisplay display;
    const web::SiteOutcome refused = web::DeleteSite(settings(server, "", site), display, {});
    EXPECT_EQ(refused.result, SiteResult::Failed);
    EXPECT_TRUE(refused.message.startsWith("Error: Nothing Was Deleted From " + site + "\r"))
        << refused.message.toStdString();
    ASSERT_EQ(web::UploadSite(settings(server, "", site), display, {}).result, SiteResult::Done);
    EXPECT_TRUE(display.deleted.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(server.root() + site + "/old.html"));
    EXPECT_TRUE(QFileInfo::exists(server.root() + site + "/index.html"));
}

TEST_F(SiteUploadTest, AnUnknownSftpHostKeyIsTrustedOnlyOnYes)
{
    test::FtpTestServer& server = test::sharedServer("sftp");
    const QString site = "/" + ownDirectory();
    QStringList asked;
    RecordingDisplay display;
    const web::SiteOutcome refused = web::UploadSite(settings(server, "sftp://", site), display,
                                                     [&](const QString&, const QString& fp) {
                                                         asked << fp;
                                                         return false;
                                                     });
    EXPECT_EQ(refused.result, SiteResult::Failed);
    EXPECT_TRUE(refused.message.contains("not trusted")) << refused.message.toStdString();
    EXPECT_TRUE(refused.message.contains(server.fingerprint()));
    EXPECT_FALSE(QFileInfo::exists(server.root() + site));
    // Without anybody to ask (the command line) the key is refused too.
    EXPECT_EQ(web::UploadSite(settings(server, "sftp://", site), display, {}).result, SiteResult::Failed);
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
        {"", "detail", "detail", "/home/kv/detail"},          {"/", "detail", "/detail", "/detail"},
        {"/site/", "detail", "/site/detail", "/site/detail"}, {"site", "detail", "site/detail", "/home/kv/site/detail"},
        {"a//b/", "c", "a//b/c", "/home/kv/a/b/c"},
    };
    for (const auto& p : paths) {
        EXPECT_EQ(ftp::JoinRemote(QString::fromUtf8(p.dir), QString::fromUtf8(p.name)), QString::fromUtf8(p.joined));
        EXPECT_EQ(ftp::AbsoluteRemote(ftp::JoinRemote(QString::fromUtf8(p.dir), QString::fromUtf8(p.name)), "/home/kv"),
                  QString::fromUtf8(p.absolute));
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

// The size a long listing gives for a name: Unix and DOS lines, names with
// blanks, links and directories that are no files.
TEST(SitePaths, ListedSizes)
{
    const QByteArray listing =
        "drwxr-xr-x    2 root     root         4096 Dec 13 20:50 .\r\n"
        "-rw-r--r--    1 kv       kv         351588 Dec 13 20:50 big.jpg\r\n"
        "-rw-r--r--    1 kv       kv             12 Jan  2  2024 a b.html\r\n"
        "lrwxrwxrwx    1 kv       kv              9 Dec 13 20:50 link.jpg -> big.jpg\r\n"
        "drwxr-xr-x    2 kv       kv           4096 Dec 13 20:50 detail\r\n"
        "-rw-r--r--    1 kv       kv            xyz Dec 13 20:50 odd.jpg\r\n"
        "12-13-26  08:50PM                 1234 dos file.txt\r\n"
        "12-13-26  08:50PM       <DIR>          dosdir\r\n";
    const struct {
        const char* name;
        std::optional<qint64> size;
    } cases[] = {
        {"big.jpg", 351588},        {"a b.html", 12},         {"b.html", std::nullopt},
        {"link.jpg", std::nullopt}, {"detail", std::nullopt}, {"odd.jpg", -1},
        {"dos file.txt", 1234},     {"dosdir", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ftp::ListedSize(listing, QString::fromUtf8(c.name)), c.size) << c.name;
    EXPECT_EQ(ftp::WithoutPassword("530 bad pw s3cret for s3cret", "s3cret"), "530 bad pw ******** for ********");
    EXPECT_EQ(ftp::WithoutPassword("no password here", ""), "no password here");
}

// What a list of files may name, and lists read back as written.
TEST(SiteLists, OnlyPathsInsideTheSiteAreListed)
{
    const struct {
        const char* path;
        bool site;
    } paths[] = {
        {"index.html", true},
        {"detail/5.html", true},
        {"style/a b/c.css", true},
        {".htaccess", true},
        {"", false},
        {"/etc/passwd", false},
        {"../x", false},
        {"a/../../x", false},
        {"a/./b", false},
        {"a//b", false},
        {"a/", false},
        {"C:x", false},
        {"a\\b", false},
        {"a\tb", false},
        {"a\nb", false},
        {"..", false},
    };
    for (const auto& p : paths)
        EXPECT_EQ(web::IsSitePath(QString::fromUtf8(p.path)), p.site) << p.path;

    const web::SiteFiles files = {{"index.html", 2}, {QString::fromUtf8("detail/\u00e4.html"), 1}};
    EXPECT_EQ(web::ParseGeneratedList(web::GeneratedListBytes(files)).files, files);
    EXPECT_EQ(web::ParseUploadedList(web::UploadedListBytes({"b", "a/c", "b"})).files,
              (web::SiteFiles{{"a/c", -1}, {"b", -1}}));
    const struct {
        const char* name;
        QByteArray bytes;
        bool generated;
    } refused[] = {
        {"parent path", "Kestrelview generated files 1\n1\tindex.html\n1\t../x\n", true},
        {"absolute path", "Kestrelview generated files 1\n1\t/home/x\n", true},
        {"no user", "Kestrelview generated files 1\nindex.html\n", true},
        {"no header", "1\tindex.html\n", true},
        {"the other kind", "Kestrelview uploaded files 1\nindex.html\n", true},
        {"absolute uploaded path", "Kestrelview uploaded files 1\n/x\n", false},
    };
    for (const auto& r : refused) {
        const web::ParsedSiteList list = r.generated ? web::ParseGeneratedList(r.bytes)
                                                     : web::ParseUploadedList(r.bytes);
        EXPECT_FALSE(list.refusal.isEmpty()) << r.name;
        EXPECT_TRUE(list.files.empty()) << r.name;
    }
}

TEST(SitePaths, AlbumEntries)
{
    const struct {
        const char* entry;
        const char* id;
        const char* name;
    } entries[] = {{"12,Summer", "12", "Summer"}, {"3,Paris, France", "3", "Paris"}, {"7,", "7", ""}, {"9", "9", ""}};
    for (const auto& e : entries) {
        EXPECT_EQ(web::ParseAlbumEntry(QString::fromUtf8(e.entry)).id, QString::fromUtf8(e.id));
        EXPECT_EQ(web::ParseAlbumEntry(QString::fromUtf8(e.entry)).name, QString::fromUtf8(e.name));
    }
}

}  // namespace
