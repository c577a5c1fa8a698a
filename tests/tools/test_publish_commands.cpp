// kestrelview-catalogue upload-site and delete-site, run as the real program
// on a catalogue whose FTP settings point at a local FTP server, with
// generate-album making the pages as two users.
#include "support/ToolRun.h"
#include "support/FtpTestServer.h"
#include "support/TempCatalogue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using kv::test::ToolRun;

ToolRun tool(const QStringList& arguments) { return kv::test::RunTool(arguments); }

void writeFile(const QString& path, const QByteArray& bytes)
{
    // mkpath creates every missing parent first, so nested targets such as web/images/a b.jpg can
    // be written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A fatal assertion here returns only from writeFile; the calling test goes on, with the
    // failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lists every regular file below root, hidden ones included and searched through all
// subdirectories, as paths relative to root; Hidden is what lets the tool's .kestrelview-uploaded
// file show up.
QStringList filesBelow(const QString& root)
{
    QStringList names;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(root).relativeFilePath(it.next());
    // Sorted so ElementsAre does not depend on directory order; "." sorts before letters, so
    // .kestrelview-uploaded comes before other.html.
    names.sort();
    return names;
}

class PublishCommandTest : public ::testing::Test {
protected:
    kv::test::TempCatalogue catalogue;
    // One server is shared under the name "ftp", so each test keeps to its own remote directory,
    // named by site().
    kv::test::FtpTestServer& server = kv::test::sharedServer("ftp");
    // Holds the generated pages in work/web, which setFtp makes the catalogue's GenerateLocation.
    QTemporaryDir work;

    // The site's directory on the server, of this test's own.
    static QString site()
    {
        // For example "/UploadThenDeleteTheSiteWithTheCatalogueSettings/" becomes the remote
        // location, so tests sharing the server never see each other's files.
        return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    ToolRun sql(const QString& statement) { return tool({"sql", catalogue.path(), statement}); }
    // User and password as Local SQL values.
    void setFtp(const QString& user, const QString& password)
    {
        // User and password go in unquoted, so callers pass quoted literals such as "'kv'" or the
        // keyword Null; FTPLocation and GenerateLocation both end in a slash.
        const ToolRun run = sql(QString("Update \"Settings.db\" Set FTPSite = '127.0.0.1', FTPPort = %1, FTPUserName = "
                                        "%2, FTPPassword = %3, FTPLocation = '/%4/', FTPPassive = True, "
                                        "GenerateLocation = '%5/'")
                                    .arg(server.port())
                                    .arg(user, password, site(), work.filePath("web")));
        // On failure this returns only from setFtp, and the test carries on with the old settings.
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
    }
};

TEST_F(PublishCommandTest, UploadThenDeleteTheSiteWithTheCatalogueSettings)
{
    setFtp("'kv'", "'secret'");
    writeFile(work.filePath("web/index.html"), "<html></html>\n");
    // A name with a space and 2000 bytes of non-text data, to check both survive the transfer.
    writeFile(work.filePath("web/images/a b.jpg"), QByteArray(2000, '\x7f'));
    // The remote directory as the tool prints it: FTPLocation without its trailing slash.
    const QString pub = "/" + site();

    const ToolRun up = tool({"upload-site", catalogue.path()});
    EXPECT_EQ(up.code, 0) << up.err.toStdString();
    EXPECT_THAT(up.out.toStdString(), HasSubstr(("Uploaded " + pub + "/index.html\n").toStdString()));
    EXPECT_THAT(up.out.toStdString(), HasSubstr(("Uploaded " + pub + "/images/a b.jpg\n").toStdString()));
    // server.root() is the local directory the FTP server serves, so uploads can be checked on
    // disk.
    EXPECT_TRUE(QFileInfo::exists(server.root() + pub + "/images/a b.jpg"));

    // --from names another directory, which becomes the site: what the
    // last upload sent and it does not have leaves the server.
    QTemporaryDir other;
    writeFile(other.filePath("other.html"), "x\n");
    const ToolRun from = tool({"upload-site", catalogue.path(), "--from", other.path()});
    EXPECT_EQ(from.code, 0) << from.err.toStdString();
    EXPECT_THAT(from.out.toStdString(), HasSubstr(("Deleted " + pub + "/images/a b.jpg\n").toStdString()));
    // After the --from upload, the only files left are the tool's hidden record and other.html;
    // index.html and the image are gone.
    EXPECT_THAT(filesBelow(server.root() + pub),
                testing::ElementsAre(QStringLiteral(".kestrelview-uploaded"), QStringLiteral("other.html")));
    // An unknown user is refused; the home directory is never sent.
    const ToolRun stranger = tool({"delete-site", catalogue.path(), "--user", "nobody"});
    EXPECT_EQ(stranger.code, 1);
    EXPECT_THAT(stranger.err.toStdString(), HasSubstr("the user NOBODY needs a password"));
    const ToolRun home = tool({"upload-site", catalogue.path(), "--from", QDir::homePath()});
    EXPECT_EQ(home.code, 1);
    EXPECT_THAT(home.err.toStdString(), HasSubstr("Is The Home Directory"));
    // The home directory is refused before anything is sent, so nothing is printed on standard
    // output.
    EXPECT_EQ(home.out, "");

    // A file the tool never uploaded, placed straight into the served directory.
    writeFile(server.root() + pub + "/foreign.html", "someone else's\n");
    const ToolRun down = tool({"delete-site", catalogue.path()});
    EXPECT_EQ(down.code, 0) << down.err.toStdString();
    EXPECT_THAT(down.out.toStdString(), HasSubstr(("Deleted " + pub + "/other.html\n").toStdString()));
    // delete-site removes only what it sent, its hidden record included, so the foreign file is
    // all that stays.
    EXPECT_THAT(filesBelow(server.root() + pub), testing::ElementsAre(QStringLiteral("foreign.html")));

    // Failures: the message and a non-zero exit, nothing printed as sent.
    setFtp("'kv'", "'wrong'");
    const ToolRun refused = tool({"upload-site", catalogue.path()});
    EXPECT_EQ(refused.code, 1);
    // The server's 530 reply follows the message on its own line.
    EXPECT_THAT(refused.err.toStdString(), HasSubstr("Error: Could Not Connect To Server: 127.0.0.1\n530"));
    EXPECT_EQ(refused.out, "");
    setFtp("Null", "Null");
    const ToolRun missing = tool({"upload-site", catalogue.path()});
    EXPECT_EQ(missing.code, 1);
    // With both columns Null, both missing values are reported together, one per line.
    EXPECT_THAT(missing.err.toStdString(), HasSubstr("Please Enter A FTP User Name\nPlease Enter A FTP Password"));
    // --user with no value is a usage error, exit code 2, unlike the refusals above, which exit
    // with 1.
    EXPECT_EQ(tool({"upload-site", catalogue.path(), "--user"}).code, 2);
}

// Nothing the tool prints holds the password, whatever the server says.
TEST_F(PublishCommandTest, ThePasswordIsNeverPrinted)
{
    writeFile(work.filePath("web/index.html"), "<html></html>\n");
    // The first value is an SQL expression, so the stored password holds a line break; both
    // contain "Secret", which the checks below search for.
    for (const char* password : {"'TopSecret' || char(10) || 'Pass'", "'SecretPass'"}) {
        SCOPED_TRACE(password);
        setFtp("'kv'", "'x'");
        // Written straight into the Settings table, bypassing the tool, so the expression is
        // evaluated by the database; the server expects 'secret', so every run is refused.
        catalogue.open()->exec(QStringLiteral("UPDATE Settings SET FTPPassword = %1").arg(QString::fromUtf8(password)));
        for (const char* command : {"upload-site", "delete-site"}) {
            const ToolRun run = tool({QString::fromLatin1(command), catalogue.path()});
            EXPECT_EQ(run.code, 1);
            EXPECT_THAT((run.out + run.err).toStdString(), Not(HasSubstr("Secret")));
            EXPECT_THAT(run.err.toStdString(), HasSubstr("Error: Could Not Connect To Server"));
        }
    }
}

// The Supervisor publishes an album with a picture only he may see; then a
// user who may not see it publishes a report into the same folder and to
// the same site: none of the private pages is left, here or on the server.
TEST_F(PublishCommandTest, ARestrictedUsersReportLeavesNoPrivatePage)
{
    setFtp("'kv'", "'secret'");
    // KV_SITE_FIXTURES is a compile definition naming the directory with the Person, Index and
    // Detail templates.
    const QString fixtures = QStringLiteral(KV_SITE_FIXTURES);
    for (const QString& statement : {
             QStringLiteral("Insert Into \"Rating.db\" (RatingDescription) Values ('Open')"),
             QStringLiteral("Insert Into \"Rating.db\" (RatingDescription) Values ('Private')"),
             QStringLiteral("Insert Into \"RatingList.db\" (UserID, RatingID) Values (1, 1)"),
             QStringLiteral("Insert Into \"RatingList.db\" (UserID, RatingID) Values (1, 2)"),
             QStringLiteral("Insert Into \"RatingList.db\" (UserID, RatingID) Values (2, 1)"),
             QStringLiteral("Insert Into \"User.db\" (LoginName, UserName, SecurityID) Values ('GUEST', 'Guest', 1)"),
             QStringLiteral("Insert Into \"PictureInfo.db\" (PictureDescription, RatingID) Values ('Beach', 1)"),
             QStringLiteral("Insert Into \"PictureInfo.db\" (PictureDescription, RatingID) Values ('Private', 2)"),
             QStringLiteral("Insert Into \"Person.db\" (PersonDescription) Values ('Pat Private')"),
             QStringLiteral("Insert Into \"PicturePeople.db\" (PictureID, PersonID) Values (2, 1)"),
             QStringLiteral("Update \"Settings.db\" Set PersonTemplate = '%1/Person.htm', ExtraFiles = Null, "
                            "ImageDirectory = Null, PreviewDir = '%2/previews/'")
                 .arg(fixtures, work.path()),
             QStringLiteral("Insert Into \"Album.db\" (AlbumDescription, AlbumIndexTemplate, AlbumDetailTemplate) "
                            "Values ('Summer', '%1/Index.html', '%1/Detail.html')")
                 .arg(fixtures),
             QStringLiteral("Insert Into \"AlbumList.db\" (AlbumID, AlbumPictureID) Values (1, 1)"),
             QStringLiteral("Insert Into \"AlbumList.db\" (AlbumID, AlbumPictureID) Values (1, 2)"),
         }) {
        const ToolRun run = sql(statement);
        ASSERT_EQ(run.code, 0) << statement.toStdString() << run.err.toStdString();
    }
    const QString web = work.filePath("web");
    const QString remote = server.root() + "/" + site();
    // Each is reached only through picture 2, rated Private: its detail page, the page of person 1
    // who appears only in it, and its preview.
    const QStringList privatePages = {"detail/2.html", "detail/p1.html", "preview/2.jpg"};
    // The empty login adds no --user, so the first pass runs with RunTool's own logon; "guest"
    // regenerates into the same folder and uploads to the same site.
    for (const char* user : {"", "guest"}) {
        SCOPED_TRACE(user);
        QStringList generate = {"generate-album", catalogue.path(), "1", web};
        QStringList upload = {"upload-site", catalogue.path()};
        if (*user) {
            generate << "--user" << QString::fromLatin1(user);
            upload << "--user" << QString::fromLatin1(user);
        }
        const ToolRun made = tool(generate);
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
        const ToolRun sent = tool(upload);
        ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
        for (const QString& page : privatePages) {
            // !*user is true only on the first pass: the private pages must exist after it and be
            // gone, locally and remotely, after the guest's pass.
            EXPECT_EQ(filesBelow(web).contains(page), !*user) << page.toStdString();
            EXPECT_EQ(filesBelow(remote).contains(page), !*user) << page.toStdString();
        }
        // Picture 1 is rated Open, so its detail page stays on the server in both passes.
        EXPECT_TRUE(filesBelow(remote).contains("detail/1.html"));
    }
}

}  // namespace
