// The "Upload Picture" and "FTP" windows and the "Web Options" commands,
// offscreen, with the real page generation against a local FTP server; the
// pages the window publishes compared with those of the command line.
#include "support/ToolArguments.h"
#include "support/FtpTestServer.h"
#include "support/TestFiles.h"
#include "support/WindowTest.h"

#include "common/ui/ShowModal.h"
#include "data/FieldValue.h"
#include "data/SystemInfo.h"
#include "security/Logon.h"
#include "web/upload/ui/FtpForm.h"
#include "web/site/SiteLists.h"
#include "web/upload/ui/UploadAlbumForm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <map>

using namespace kv;
using common::MessageAnswer;
using test::readFile;
using test::writeFile;

namespace kv::web {

// The window's insides, for its tests.
struct TUploadAlbumFormTestAccess {
    TUploadAlbumForm& form;
    QListWidget* AvailableAlbums() const { return form.AvailableAlbums; }
    QListWidget* SelectedAlbums() const { return form.SelectedAlbums; }
    QPushButton* UploadButton() const { return form.UploadButton; }
};

}  // namespace kv::web

namespace {

kv::web::TUploadAlbumFormTestAccess insides(kv::web::TUploadAlbumForm& form) { return {form}; }

}  // namespace

namespace {

const QString kFixtures = QStringLiteral(KV_SITE_FIXTURES);

// Relative path -> bytes of every file below the directory, the lists of
// files left out.
std::map<QString, QByteArray> treeOf(const QString& root)
{
    std::map<QString, QByteArray> files = test::treeBytes(root);
    files.erase(web::kGeneratedListName);
    files.erase(web::kUploadedListName);
    return files;
}

// Album 1 "Summer, by the sea" (the fixture templates) holds picture 1
// "Beach"; album 2 "Lost" names templates that do not exist; album 3
// "Empty" has no picture. The user is the catalogue's first, logged on.
class UploadWindowTest : public test::WindowTest {
protected:
    QTemporaryDir work;
    test::FtpTestServer& server = test::sharedServer("ftp");

    void SetUp() override
    {
        WindowTest::SetUp();
        auto exec = [this](const QString& sql) { m.db().exec(sql); };
        exec(QStringLiteral("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Open')"));
        exec(QStringLiteral("INSERT INTO RatingList (UserID, RatingID) VALUES (1, 1)"));
        exec(QStringLiteral("INSERT INTO Album (AlbumID, AlbumDescription, AlbumIndexTemplate, AlbumDetailTemplate) "
                            "VALUES (1, 'Summer, by the sea', '%1/Index.html', '%1/Detail.html'), "
                            "(2, 'Lost', '%2/templates/none.html', '%2/templates/none.html'), "
                            "(3, 'Empty', '%1/Index.html', '%1/Detail.html')")
                 .arg(kFixtures, work.path()));
        exec(
            QStringLiteral("INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID) VALUES (1, 'Beach', 1)"));
        exec(QStringLiteral("INSERT INTO AlbumList (AlbumPictureID, AlbumID) VALUES (1, 1)"));
        exec(QStringLiteral("UPDATE Settings SET PreviewDir = '%1/previews/', ExtraFiles = '', ImageDirectory = '', "
                            "PersonTemplate = '', GenerateLocation = '%1/web/', FTPSite = '127.0.0.1', FTPPort = %2, "
                            "FTPUserName = 'kv', FTPPassword = 'secret', FTPLocation = '/%3', FTPPassive = 1")
                 .arg(work.path())
                 .arg(server.port())
                 .arg(site()));
        data::LoadSettings(dm.SettingsTable);
        ASSERT_TRUE(security::LogonUser(dm, firstUser(), QString(), false, false));
    }
    QString firstUser()
    {
        data::Statement st(m.db(), "SELECT LoginName FROM User WHERE UserID = 1");
        return st.step() ? st.column(0).toString() : QString();
    }
    // The test's own directory on the shared server.
    static QString site()
    {
        return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    QString onServer(const QString& name = QString()) const
    {
        return server.root() + "/" + site() + (name.isEmpty() ? QString() : "/" + name);
    }
    QString generate() const { return data::SystemInfo().GenerateLocation; }

    // Chooses the albums and presses "Upload".
    void upload(web::TUploadAlbumForm& form, std::initializer_list<int> rows)
    {
        for (int row : rows) {
            insides(form).AvailableAlbums()->setCurrentRow(row);
            form.AddClick();
        }
        form.UploadClick();
    }
    // The rows of "Available Albums", ordered by description.
    static constexpr int kEmpty = 0, kLost = 1, kSummer = 2;
};

TEST_F(UploadWindowTest, AlbumsAreChosenGeneratedAndUploaded)
{
    web::TUploadAlbumForm form(dm);
    EXPECT_EQ(form.windowTitle(), "Upload Picture");
    ASSERT_EQ(insides(form).AvailableAlbums()->count(), 3);
    EXPECT_FALSE(insides(form).UploadButton()->isEnabled());
    form.AddClick();  // nothing chosen yet
    EXPECT_EQ(insides(form).SelectedAlbums()->count(), 0);
    insides(form).AvailableAlbums()->setCurrentRow(kSummer);
    form.AddClick();
    form.AddClick();  // the same album twice is kept
    insides(form).AvailableAlbums()->setCurrentRow(kEmpty);
    form.AddClick();
    ASSERT_EQ(insides(form).SelectedAlbums()->count(), 3);
    // Listed by name, the album's ID behind it.
    EXPECT_EQ(insides(form).SelectedAlbums()->item(0)->text(), "Summer, by the sea");
    EXPECT_EQ(insides(form).SelectedAlbums()->item(0)->data(Qt::UserRole).toLongLong(), 1);
    EXPECT_TRUE(insides(form).UploadButton()->isEnabled());
    insides(form).SelectedAlbums()->setCurrentRow(1);
    form.RemoveClick();
    EXPECT_EQ(insides(form).SelectedAlbums()->count(), 2);

    form.UploadClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
    // The album without pictures is skipped; the index names the album in
    // full, as the command line's does.
    EXPECT_TRUE(QString::fromUtf8(readFile(onServer("index.html"))).contains("<h1>Summer, by the sea</h1>"));
    EXPECT_TRUE(QFileInfo::exists(onServer("detail/1.html")));
    EXPECT_EQ(treeOf(onServer()), treeOf(generate()));
}

// The window publishes the command line's pages.
TEST_F(UploadWindowTest, TheWindowPublishesThePagesOfTheCommandLine)
{
    web::TUploadAlbumForm form(dm);
    upload(form, {kSummer});
    ASSERT_EQ(form.result(), QDialog::Accepted) << messages.texts().join("|").toStdString();
    QProcess tool;
    tool.start(QStringLiteral(KV_CATALOGUE_TOOL),
               kv::test::AsSupervisor({"generate-album", m.catalogue.path(), "1", work.filePath("command-line")}));
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The same files, and the same pages byte for byte (the placeholder
    // picture is drawn with the fonts each program has).
    auto pages = [](const std::map<QString, QByteArray>& files) {
        QStringList names;
        std::map<QString, QByteArray> html;
        for (const auto& [name, bytes] : files) {
            names << name;
            if (name.endsWith(".html"))
                html[name] = bytes;
        }
        return std::pair(names, html);
    };
    const auto published = treeOf(onServer());
    EXPECT_EQ(pages(published), pages(treeOf(work.filePath("command-line"))));
    EXPECT_EQ(published.count("index.html"), 1u);
}

// A generate directory that is, holds or lies inside a folder of the
// catalogue's is refused before anything is deleted: the originals of a
// storage location stay, and nothing is uploaded.
TEST_F(UploadWindowTest, AGenerateDirectoryThatIsNotItsOwnIsRefused)
{
    const QString pictures = work.filePath("photos/pictures");
    writeFile(pictures + "/IMG_0001.jpg", "an original");
    writeFile(pictures + "/2024/IMG_0002.jpg", "an original");
    m.db().exec(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, StorageLocationDescriptio, Directory) "
                               "VALUES (1, 'Holiday', '%1/')")
                    .arg(pictures));
    const auto before = treeOf(work.path());
    const struct {
        const char* name;
        QString generate;
        const char* says;
    } cases[] = {
        {"a storage location's directory", pictures + "/", "Is The Directory Of The Storage Location \"Holiday\""},
        {"inside it", pictures + "/2024/", "Lies Inside The Directory Of The Storage Location"},
        {"holding it", work.filePath("photos"), "Holds The Directory Of The Storage Location"},
        {"the catalogue", m.catalogue.path() + "/", "Is The Catalogue Directory"},
        {"the previews", work.filePath("previews"), "Is The Preview Directory"},
        {"the templates", kFixtures + "/", "Is The Folder Of The Template"},
        {"the home directory", QDir::homePath(), "Is The Home Directory"},
        {"the root", "/", "The Root Directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        data::SystemInfo().GenerateLocation = c.generate;
        web::TUploadAlbumForm form(dm);
        upload(form, {kSummer});
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].kind, common::MessageKind::Error);
        EXPECT_TRUE(messages.messages()[0].text.contains(QString::fromUtf8(c.says)))
            << messages.messages()[0].text.toStdString();
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_FALSE(QFileInfo::exists(onServer()));
    }
    EXPECT_EQ(treeOf(work.path()), before);
}

// Missing templates are refused with the command line's messages before
// anything is deleted; the site on the server stays as it was.
TEST_F(UploadWindowTest, MissingTemplatesNeverReplaceTheLiveSite)
{
    web::TUploadAlbumForm good(dm);
    upload(good, {kSummer});
    ASSERT_EQ(good.result(), QDialog::Accepted);
    const auto live = treeOf(onServer());
    const auto local = treeOf(generate());
    messages.clear();
    web::TUploadAlbumForm form(dm);
    upload(form, {kSummer, kLost});
    EXPECT_EQ(messages.texts(), QStringList{"Error: Index Template File Does Not Exist\r"
                                            "Error: Detail Template File Does Not Exist"});
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(treeOf(onServer()), live);
    EXPECT_EQ(treeOf(generate()), local);
}

// A generate directory without a list is emptied only on Yes, and then
// only at its top and in the folders the pages use.
TEST_F(UploadWindowTest, AnUnlistedGenerateDirectoryIsClearedOnlyOnYes)
{
    writeFile(generate() + "old.html", "an earlier version's page");
    writeFile(generate() + "detail/9.html", "an earlier version's page");
    writeFile(generate() + "notes/keep.txt", "not a page");
    for (MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        messages.clear();
        messages.addAnswer(answer);
        web::TUploadAlbumForm form(dm);
        upload(form, {kSummer});
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_TRUE(messages.messages()[0].text.startsWith("The generate directory "))
            << messages.texts()[0].toStdString();
        EXPECT_EQ(QFileInfo::exists(generate() + "old.html"), answer == MessageAnswer::No);
        EXPECT_EQ(QFileInfo::exists(generate() + "detail/9.html"), answer == MessageAnswer::No);
        EXPECT_TRUE(QFileInfo::exists(generate() + "notes/keep.txt"));
        EXPECT_EQ(QFileInfo::exists(onServer("index.html")), answer == MessageAnswer::Yes);
    }
}

TEST_F(UploadWindowTest, WebOptionsCommandsAskFirstAndReportFailuresOnce)
{
    writeFile(generate() + "index.html", "<html></html>\n");

    messages.addAnswer(MessageAnswer::No);
    web::CurrentReportUploadClick(dm, nullptr);
    EXPECT_EQ(messages.texts(), QStringList{"Are You Sure You Want To Upload All The Files In The Generate Directory? "
                                            "(This is your only Warning)"});
    EXPECT_FALSE(QFileInfo::exists(onServer()));

    messages.clear();
    messages.addAnswer(MessageAnswer::Yes);
    web::CurrentReportUploadClick(dm, nullptr);
    EXPECT_TRUE(QFileInfo::exists(onServer("index.html")));
    EXPECT_EQ(messages.messages().size(), 1);

    // The home directory is never sent, and nothing is asked.
    messages.clear();
    data::SystemInfo().GenerateLocation = QDir::homePath();
    web::CurrentReportUploadClick(dm, nullptr);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages()[0].text.contains("Is The Home Directory"));

    // A wrong password: one error after the FTP window has closed.
    messages.clear();
    data::SystemInfo().FTPPassword = "wrong";
    messages.addAnswer(MessageAnswer::Yes);
    web::DeleteWebSiteClick(nullptr);
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[0].text,
              "Are You Sure You Want To Delete All The Files On The Web Server? (This is "
              "your only Warning)");
    EXPECT_EQ(messages.messages()[1].kind, common::MessageKind::Error);
    EXPECT_TRUE(messages.messages()[1].text.startsWith("Error: Could Not Connect To Server: 127.0.0.1\r530"));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<web::TFTPForm*>(w) && w->isVisible());
    EXPECT_TRUE(QFileInfo::exists(onServer("index.html")));

    // "Delete Web Site" removes what the upload listed.
    messages.clear();
    data::SystemInfo().FTPPassword = "secret";
    messages.addAnswer(MessageAnswer::Yes);
    web::DeleteWebSiteClick(nullptr);
    EXPECT_EQ(messages.messages().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(onServer()));
}

TEST_F(UploadWindowTest, CancelInTheFtpWindowEndsTheUpload)
{
    test::FtpTestServer& slow = test::sharedServer("slow");
    data::SystemInfo().FTPPort = slow.port();
    writeFile(generate() + "big.jpg", QByteArray(300000, 'x'));
    // Cancel is pressed as soon as the file's bytes show in the window.
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<web::TFTPForm*>(w);
                form && form->FileGauge->isVisible() && form->FileGauge->value() > 0)
                form->CancelButton->click();
    });
    press.start();
    EXPECT_FALSE(web::RunSiteCommand(&web::UploadSite, nullptr));
    EXPECT_EQ(messages.texts(), QStringList{"Operation Canceled"});
}

}  // namespace
