// The "Upload Picture" and "FTP" windows and the "Web Options" commands,
// offscreen, against a local FTP server.
#include "support/FtpTestServer.h"
#include "support/WindowTest.h"

#include "app/StartupValues.h"
#include "common/ShowModal.h"
#include "data/SystemInfo.h"
#include "web/FtpForm.h"
#include "web/UploadAlbumForm.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace kv;
using common::MessageAnswer;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class UploadWindowTest : public test::WindowTest {
protected:
    QTemporaryDir work;

    void SetUp() override
    {
        WindowTest::SetUp();
        auto exec = [this](const char* sql) { m.db().exec(QString::fromUtf8(sql)); };
        exec("INSERT INTO Album (AlbumID, AlbumDescription, AlbumIndexTemplate) VALUES (1, 'Summer', 'idx.tpl'), "
             "(2, 'Empty, really', NULL)");
        exec("INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID) VALUES (1, 'Beach', 1)");
        exec("INSERT INTO AlbumList (AlbumPictureID, AlbumID) VALUES (1, 1)");
        dm.PermittedRatings.append(1);
    }
    void TearDown() override
    {
        web::setAlbumSiteGenerator({});
        WindowTest::TearDown();
    }
    void pointAt(const test::FtpTestServer& server, const QString& generate)
    {
        data::TSystemInfo& info = data::SystemInfo();
        info.FTPSite = "127.0.0.1";
        info.FTPPort = server.port();
        info.FTPUserName = "kv";
        info.FTPPassword = "secret";
        info.FTPLocation = "/site";
        info.FTPPassive = true;
        info.GenerateLocation = generate;
    }
};

TEST_F(UploadWindowTest, AlbumsAreChosenGeneratedAndUploaded)
{
    test::FtpTestServer server("ftp");
    const QString generate = work.filePath("web") + "/";
    writeFile(generate + "old/stale.html", "from the last run\n");
    pointAt(server, generate);
    QStringList generated;
    web::setAlbumSiteGenerator([&](data::TProgramDataForm&, const QString& index, const QString& detail) {
        generated << index + "|" + detail;
        writeFile(data::SystemInfo().GenerateLocation + "index.html", "<html></html>\n");
        return true;
    });

    web::TUploadAlbumForm form(dm);
    EXPECT_EQ(form.windowTitle(), "Upload Picture");
    ASSERT_EQ(form.AvailableAlbums->count(), 2);
    EXPECT_FALSE(form.UploadButton->isEnabled());
    form.AddClick();  // nothing chosen yet
    EXPECT_EQ(form.SelectedAlbums->count(), 0);
    form.AvailableAlbums->setCurrentRow(1);  // "Summer"
    form.AddClick();
    form.AddClick();  // the same album twice is kept
    form.AvailableAlbums->setCurrentRow(0);  // "Empty, really"
    form.AddClick();
    ASSERT_EQ(form.SelectedAlbums->count(), 3);
    // Listed by name, the ID behind it.
    EXPECT_EQ(form.SelectedAlbums->item(0)->text(), "Summer");
    EXPECT_EQ(form.SelectedAlbums->item(0)->data(Qt::UserRole).toString(), "1,Summer");
    EXPECT_EQ(form.SelectedAlbums->item(2)->text(), "Empty, really");
    EXPECT_EQ(form.SelectedAlbums->item(2)->data(Qt::UserRole).toString(), "2,Empty, really");
    EXPECT_TRUE(form.UploadButton->isEnabled());
    form.SelectedAlbums->setCurrentRow(1);
    form.RemoveClick();
    EXPECT_EQ(form.SelectedAlbums->count(), 2);

    form.UploadClick();
    // The album without pictures is skipped; the old pages are gone. A
    // template named without a folder is one of the shipped templates.
    EXPECT_EQ(generated, QStringList{data::TemplateFile("idx.tpl") + "|"});
    EXPECT_FALSE(QFileInfo::exists(generate + "old"));
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/site/index.html"));
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/site/old"));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
}

TEST_F(UploadWindowTest, ASiteThatCouldNotBeMadeIsNotUploaded)
{
    test::FtpTestServer server("ftp");
    const QString generate = work.filePath("web") + "/";
    pointAt(server, generate);
    web::setAlbumSiteGenerator([&](data::TProgramDataForm&, const QString&, const QString&) {
        writeFile(data::SystemInfo().GenerateLocation + "index.html", "<html>half</html>\n");
        return false;
    });
    web::TUploadAlbumForm form(dm);
    form.AvailableAlbums->setCurrentRow(1);
    form.AddClick();
    form.UploadClick();
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/site/index.html"));
    EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_F(UploadWindowTest, AGenerateDirectoryThatIsNotItsOwnIsNeverDeleted)
{
    const QString home = QDir::homePath();
    for (const QString& generate : {QString(), QString("/"), home + "/"}) {
        messages.clear();
        data::SystemInfo().GenerateLocation = generate;
        bool generated = false;
        web::setAlbumSiteGenerator([&](data::TProgramDataForm&, const QString&, const QString&) {
            generated = true;
            return true;
        });
        web::TUploadAlbumForm form(dm);
        form.AvailableAlbums->setCurrentRow(1);
        form.AddClick();
        form.UploadClick();
        EXPECT_FALSE(generated);
        ASSERT_EQ(messages.messages().size(), 1) << generate.toStdString();
        EXPECT_EQ(messages.messages()[0].kind, common::MessageKind::Error);
        EXPECT_NE(form.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(QFileInfo(home).isDir());
}

TEST_F(UploadWindowTest, WebOptionsCommandsAskFirstAndReportFailuresOnce)
{
    test::FtpTestServer server("ftp");
    const QString generate = work.filePath("web") + "/";
    writeFile(generate + "index.html", "<html></html>\n");
    pointAt(server, generate);

    messages.addAnswer(MessageAnswer::No);
    web::CurrentReportUploadClick(nullptr);
    EXPECT_EQ(messages.texts(), QStringList{"Are You Sure You Want To Upload All The Files In The Generate Directory? "
                                            "(This is your only Warning)"});
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/site"));

    messages.clear();
    messages.addAnswer(MessageAnswer::Yes);
    web::CurrentReportUploadClick(nullptr);
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/site/index.html"));
    EXPECT_EQ(messages.messages().size(), 1);

    // A wrong password: one error after the FTP window has closed.
    messages.clear();
    data::SystemInfo().FTPPassword = "wrong";
    messages.addAnswer(MessageAnswer::Yes);
    web::DeleteWebSiteClick(nullptr);
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[0].text, "Are You Sure You Want To Delete All The Files On The Web Server? (This is "
                                           "your only Warning)");
    EXPECT_EQ(messages.messages()[1].kind, common::MessageKind::Error);
    EXPECT_TRUE(messages.messages()[1].text.startsWith("Error: Could Not Connect To Server: 127.0.0.1\r530"));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<web::TFTPForm*>(w) && w->isVisible());
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/site/index.html"));
}

TEST_F(UploadWindowTest, CancelInTheFtpWindowEndsTheUpload)
{
    test::FtpTestServer server("slow");
    const QString generate = work.filePath("web") + "/";
    writeFile(generate + "big.jpg", QByteArray(300000, 'x'));
    pointAt(server, generate);
    // Cancel is pressed as soon as the file's bytes show in the window.
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<web::TFTPForm*>(w); form && form->FileGauge->isVisible()
                                                               && form->FileGauge->value() > 0)
                form->CancelButton->click();
    });
    press.start();
    EXPECT_FALSE(web::RunSiteCommand(&web::UploadSite, nullptr));
    EXPECT_EQ(messages.texts(), QStringList{"Operation Canceled"});
}

}  // namespace
