// kestrelview-catalogue upload-site and delete-site, run as the real program
// on a catalogue whose FTP settings point at a local FTP server.
#include "support/FtpTestServer.h"
#include "support/TempCatalogue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};

ToolRun tool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(KV_CATALOGUE_TOOL), arguments);
    EXPECT_TRUE(p.waitForFinished(120000)) << arguments.join(' ').toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(PublishCommands, UploadThenDeleteTheSiteWithTheCatalogueSettings)
{
    kv::test::TempCatalogue catalogue;
    kv::test::FtpTestServer server("ftp");
    QTemporaryDir site;
    writeFile(site.filePath("index.html"), "<html></html>\n");
    writeFile(site.filePath("images/a b.jpg"), QByteArray(2000, '\x7f'));
    // User and password as Local SQL values.
    auto settings = [&](const QString& user, const QString& password) {
        return tool({"sql", catalogue.path(),
                     QString("Update \"Settings.db\" Set FTPSite = '127.0.0.1', FTPPort = %1, FTPUserName = %2, "
                             "FTPPassword = %3, FTPLocation = '/pub/', FTPPassive = True, GenerateLocation = '%4/'")
                         .arg(server.port())
                         .arg(user, password, site.path())});
    };
    ASSERT_EQ(settings("'kv'", "'secret'").code, 0);

    const ToolRun up = tool({"upload-site", catalogue.path()});
    EXPECT_EQ(up.code, 0) << up.err.toStdString();
    EXPECT_THAT(up.out.toStdString(), HasSubstr("Uploaded /pub/index.html\n"));
    EXPECT_THAT(up.out.toStdString(), HasSubstr("Uploaded /pub/images/a b.jpg\n"));
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/pub/images/a b.jpg"));

    // --from names another directory; an unknown user is refused.
    QTemporaryDir other;
    writeFile(other.filePath("other.html"), "x\n");
    EXPECT_EQ(tool({"upload-site", catalogue.path(), "--from", other.path()}).code, 0);
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/pub/other.html"));
    const ToolRun stranger = tool({"delete-site", catalogue.path(), "--user", "nobody"});
    EXPECT_EQ(stranger.code, 1);
    EXPECT_THAT(stranger.err.toStdString(), HasSubstr("there is no user nobody"));
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/pub"));

    const ToolRun down = tool({"delete-site", catalogue.path()});
    EXPECT_EQ(down.code, 0) << down.err.toStdString();
    EXPECT_THAT(down.out.toStdString(), HasSubstr("Deleted /pub/images/a b.jpg\n"));
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/pub"));

    // Failures: the message and a non-zero exit, nothing printed as sent.
    ASSERT_EQ(settings("'kv'", "'wrong'").code, 0);
    const ToolRun refused = tool({"upload-site", catalogue.path()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_THAT(refused.err.toStdString(), HasSubstr("Error: Could Not Connect To Server: 127.0.0.1\n530"));
    EXPECT_EQ(refused.out, "");
    ASSERT_EQ(settings("Null", "Null").code, 0);
    const ToolRun missing = tool({"upload-site", catalogue.path()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_THAT(missing.err.toStdString(), HasSubstr("Please Enter A FTP User Name\nPlease Enter A FTP Password"));
    EXPECT_EQ(tool({"upload-site", catalogue.path(), "--user"}).code, 2);
}

}  // namespace
