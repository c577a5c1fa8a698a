// A new user's first runs: the pictures he loads are his to see, the
// program says why a search found nothing, a new catalogue starts with
// sensible defaults, help can be read from inside any window, and the
// picture windows show what the picture holds from their first display.
#include "support/WindowTest.h"
#include "support/TestWiring.h"

#include "admin/ui/SystemSettingsForm.h"
#include "common/ui/DataControls.h"
#include "common/ui/HelpWindow.h"
#include "common/ModalWindows.h"
#include "data/LoginData.h"
#include "pictures/ui/form/PictureForm.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "pictures/ui/form/PreviewForm.h"
#include "pictures/Previews.h"
#include "pictures/SummaryWindow.h"
#include "reference/ui/FileChooser.h"
#include "reference/ImportData.h"
#include "reference/editors/ui/ReferenceEditor.h"
#include "search/QueryBuilder.h"
#include "search/ReportTemplates.h"
#include "security/Logon.h"
#include "ui/main/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <optional>

using namespace kv;

namespace {

const QString kNothingFound = QStringLiteral("Sorry, We did not find any data that matched your search Criteria!");

class FirstRunTest : public test::WindowTest {
protected:
    // Profiles: 1 the built-in administrator; 2 "Keeper", who may add
    // ratings and pictures and import; 3 "Chief", a supervisor with no
    // other right. Users: SUPERVISOR (1), KEEPER and GUEST (2), CHIEF (3).
    void addUsers()
    {
        exec(
            "INSERT INTO Security (SecurityID, SecurityDescription, Supervisor, CanAddRating, CanImport, "
            "CanAddPicture) VALUES (2, 'Keeper', 0, 1, 1, 1), (3, 'Chief', 1, 0, 0, 0)");
        exec(
            "INSERT INTO \"User\" (LoginName, UserName, SecurityID) VALUES ('Keeper', 'Kim Keeper', 2), "
            "('Guest', 'Gus Guest', 2), ('Chief', 'Cath Chief', 3)");
        refreshAll();
    }
    void exec(const char* sql) { m.db().exec(QString::fromUtf8(sql)); }
    void refreshAll()
    {
        for (data::Table* t : dm.tables())
            if (t->active())
                t->refresh();
    }
    void logOn(const char* name)
    {
        ASSERT_TRUE(security::LogonUser(dm, QString::fromLatin1(name), QString(), false, false)) << name;
    }
    // The login names of the users whose allowed ratings hold the rating.
    QStringList allowed(qint64 rating)
    {
        data::Statement st(m.db(),
                           "SELECT u.LoginName FROM RatingList r JOIN \"User\" u ON u.UserID = r.UserID "
                           "WHERE r.RatingID = ? ORDER BY u.LoginName");
        st.bind(1, rating);
        QStringList names;
        while (st.step())
            names << st.column(0).toString();
        return names;
    }
    qint64 ratingNamed(const char* name)
    {
        data::Statement st(m.db(), "SELECT RatingID FROM Rating WHERE RatingDescription = ?");
        st.bind(1, QString::fromUtf8(name));
        return st.step() ? st.column(0).toLongLong() : -1;
    }
};

}  // namespace

// A rating made by a user is his and every supervisor's at once: the
// pictures he gives it are found by his next search, and by the
// supervisors', without anyone changing the user setup or logging on again.
TEST_F(FirstRunTest, ANewRatingIsVisibleToItsMakerAndTheSupervisorsAtOnce)
{
    addUsers();
    QTemporaryDir files;
    const struct {
        const char* how;
        const char* rating;
        std::function<void()> make;
    } cases[] = {
        {"in the rating editor", "Club",
         [&] {
             reference::TRatingForm editor(dm);
             editor.InsertBtnClick();
             dm.RatingTable.setFieldValue("RatingDescription", "Club");
             editor.SaveBtnClick();
         }},
        {"by a text import", "Members",
         [&] {
             QFile file(files.filePath("ratings.txt"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("Members\n");
             file.close();
             const reference::ImportResult r = reference::ImportFileIntoTable(
                 dm, file.fileName(), QString(), "ASCII Tab Delimited", dm.RatingTable,
                 {"Rating Description (*)\tRatingDescription\tRequired\tText\t1\t0"}, 0, "RatingDescription",
                 "Rating.db");
             EXPECT_TRUE(r.completed);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        logOn("Keeper");
        c.make();
        const qint64 rating = ratingNamed(c.rating);
        ASSERT_GE(rating, 0) << messages.texts().join("|").toStdString();
        EXPECT_EQ(allowed(rating), QStringList({"Chief", "Keeper", "Supervisor"}));
        EXPECT_TRUE(dm.PermittedRatings.contains(rating));

        exec(QStringLiteral("INSERT INTO PictureInfo (PictureDescription, RatingID, PlaceID) VALUES ('Picnic', %1, 1)")
                 .arg(rating)
                 .toUtf8()
                 .constData());
        EXPECT_TRUE(search::FindPicturesByValue(dm, "PI.RatingID", QString::number(rating), "PI.PictureDescription"));
        logOn("Chief");
        EXPECT_TRUE(search::FindPicturesByValue(dm, "PI.RatingID", QString::number(rating), "PI.PictureDescription"));
        logOn("Guest");
        EXPECT_FALSE(search::FindPicturesByValue(dm, "PI.RatingID", QString::number(rating), "PI.PictureDescription"));
    }
}

// What User Setup or the profiles window changed counts for the logged-on
// user as soon as the window closes: his menus follow his rights.
TEST_F(FirstRunTest, RightsAndRatingsChangedInTheirWindowsCountAtOnce)
{
    addUsers();
    logOn("Guest");
    ui::TMainForm main(false);
    main.setDataModule(&dm);
    kv::test::wireProgram(dm);
    main.show();
    EXPECT_FALSE(main.action("&Tools/&Copy Pictures")->isEnabled());
    exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (7, 'Garden')");
    exec("INSERT INTO RatingList (UserID, RatingID) SELECT UserID, 7 FROM \"User\" WHERE LoginName = 'Guest'");
    exec("UPDATE Security SET CanCopyPictures = 1 WHERE SecurityID = 2");
    EXPECT_FALSE(dm.PermittedRatings.contains(7));
    main.ReloadLoggedOnUser();
    EXPECT_TRUE(dm.PermittedRatings.contains(7));
    EXPECT_TRUE(main.action("&Tools/&Copy Pictures")->isEnabled());
}

// When nothing is found, the box says how many pictures of the whole
// catalogue the user's ratings hide: one number for the catalogue.
TEST_F(FirstRunTest, NothingFoundTellsHowManyPicturesTheRatingsHide)
{
    addUsers();
    exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Family'), (2, 'Private')");
    exec("INSERT INTO RatingList (UserID, RatingID) SELECT UserID, 1 FROM \"User\" WHERE LoginName = 'Guest'");
    const struct {
        const char* pictures;  // ratings of the catalogue's pictures (0: none)
        const char* added;
    } cases[] = {
        {"", ""},
        {"1", ""},
        {"1,2", "\r1 picture of the catalogue is hidden from you by the ratings you may see."},
        {"2,2,0", "\r3 pictures of the catalogue are hidden from you by the ratings you may see."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pictures);
        exec("DELETE FROM PictureInfo");
        for (const QString& r : QString::fromLatin1(c.pictures).split(',', Qt::SkipEmptyParts))
            m.db().exec(QStringLiteral("INSERT INTO PictureInfo (PictureDescription, RatingID) VALUES ('p', %1)")
                            .arg(r == "0" ? QStringLiteral("NULL") : r));
        logOn("Guest");
        EXPECT_EQ(search::NothingFoundMessage(dm), kNothingFound + QString::fromLatin1(c.added));
    }

    // The summary over a catalogue whose every picture is hidden says so,
    // and still opens (for "Insert").
    exec("DELETE FROM PictureInfo");
    exec("INSERT INTO PictureInfo (PictureDescription, RatingID) VALUES ('p', 2), ('q', 2)");
    ui::TMainForm main(false);
    main.setDataModule(&dm);
    kv::test::wireProgram(dm);
    int opened = 0;
    const pictures::SummaryWindow previous = pictures::setSummaryWindow([&](data::TProgramDataForm&) { ++opened; });
    messages.clear();
    main.action("&Picture/&Summary")->trigger();
    EXPECT_EQ(
        messages.texts(),
        QStringList{kNothingFound + "\r2 pictures of the catalogue are hidden from you by the ratings you may see."});
    EXPECT_EQ(opened, 1);
    pictures::setSummaryWindow(previous);
}

// A new catalogue shows previews, its Supervisor sees every rating, and new
// albums get the shipped templates, named so that each workstation finds
// its own installed copy; older absolute names keep working.
TEST_F(FirstRunTest, ANewCatalogueHasSensibleDefaults)
{
    data::LoadSettings(dm.SettingsTable);
    EXPECT_TRUE(data::SystemInfo().ShowPreview);
    EXPECT_EQ(data::SystemInfo().DefaultIndexTemplate, "Gallery/Index.html");
    EXPECT_EQ(data::SystemInfo().DefaultDetailTemplate, "Gallery/Detail.html");

    logOn("Supervisor");
    reference::TRatingForm ratings(dm);
    ratings.InsertBtnClick();
    dm.RatingTable.setFieldValue("RatingDescription", "Everyone");
    ratings.SaveBtnClick();
    EXPECT_EQ(allowed(ratingNamed("Everyone")), QStringList{"Supervisor"});

    reference::TAlbumForm albums(dm);
    albums.InsertBtnClick();
    EXPECT_EQ(data::readText(dm.AlbumTable, "AlbumIndexTemplate"), "Gallery/Index.html");
    dm.AlbumTable.setFieldValue("AlbumDescription", "Club");
    albums.SaveBtnClick();
    const auto templates = search::ReportAlbumTemplates(dm, data::readInteger(dm.AlbumTable, "AlbumID"));
    // The build's Templates folder may not sit beside this test: only the
    // resolution is compared.
    if (const auto* t = std::get_if<search::ReportTemplates>(&templates)) {
        EXPECT_EQ(t->indexTemplate, data::TemplateFile("Gallery/Index.html"));
    }

    const data::ProgramFolders here{"/opt/kv/share/kestrelview/", "/home/ann/.local/share/Kestrelview/"};
    const struct {
        const char* stored;
        const char* file;
    } resolved[] = {
        {"Index.html", "/opt/kv/share/kestrelview/Templates/Index.html"},
        {"club/Index.html", "/opt/kv/share/kestrelview/Templates/club/Index.html"},
        {"/srv/web/old-index.htm", "/srv/web/old-index.htm"},  // an older catalogue's absolute name
        {"", ""},
    };
    for (const auto& r : resolved)
        EXPECT_EQ(data::TemplateFile(QString::fromLatin1(r.stored), here), QString::fromLatin1(r.file)) << r.stored;
    const struct {
        const char* chosen;
        const char* stored;
    } stored[] = {
        {"/opt/kv/share/kestrelview/Templates/Detail.html", "Detail.html"},
        {"/opt/kv/share/kestrelview/Templates/club/Detail.html", "club/Detail.html"},
        {"/opt/kv/share/kestrelview/beach.jpg", "/opt/kv/share/kestrelview/beach.jpg"},
        {"/home/ann/web/my.htm", "/home/ann/web/my.htm"},
    };
    for (const auto& s : stored)
        EXPECT_EQ(data::StoredTemplateName(QString::fromLatin1(s.chosen), here), QString::fromLatin1(s.stored))
            << s.chosen;
}

// The template buttons open their dialog in the shipped Templates folder
// and keep a shipped template by its name there.
TEST_F(FirstRunTest, TemplateDialogsStartInTheShippedTemplatesFolder)
{
    security::SecurityData().CanModifySettings = true;
    security::SecurityData().CanAddAlbum = security::SecurityData().CanEditAlbum = true;
    QList<reference::FileRequest> asked;
    const QString shipped = data::ShippedTemplatesFolder() + "Detail.html";
    reference::FileChooserScope chooser([&](QWidget*, const reference::FileRequest& request) {
        asked << request;
        return shipped;
    });
    admin::TSystemSettingsForm settings(dm, false);
    settings.browseButton("DefaultDetailTemplate")->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(QDir(asked[0].startDirectory), QDir(data::ShippedTemplatesFolder()));
    EXPECT_EQ(data::readText(dm.SettingsTable, "DefaultDetailTemplate"), "Detail.html");

    reference::TAlbumForm albums(dm);
    albums.InsertBtnClick();
    dm.AlbumTable.setFieldValue("AlbumDescription", "Club");
    albums.SaveBtnClick();
    dm.AlbumTable.edit();
    dm.AlbumTable.setFieldValue("AlbumIndexTemplate", QVariant());
    albums.SaveBtnClick();
    albums.BrowseTemplate(true);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(QDir(asked[1].startDirectory), QDir(data::ShippedTemplatesFolder()));
    EXPECT_EQ(data::readText(dm.AlbumTable, "AlbumIndexTemplate"), "Detail.html");
}

// Help opened from inside a modal window belongs to it: it comes up in
// front of it and takes the keyboard while that window stays open; when
// the window closes the help stays, and Exit ends the program with it.
TEST_F(FirstRunTest, HelpTakesKeysWhileAModalWindowIsOpen)
{
    const QString previous = common::setHelpGuideFolder(QStringLiteral(KV_SOURCE_DIR "/share/help"));
    common::InstallHelpKey();
    QDialog modal;
    modal.setProperty("helpContext", 4100);
    auto* box = new QLineEdit(&modal);
    QString typed;
    QWidget* owner = nullptr;
    bool blocked = true;
    QTimer::singleShot(0, &modal, [&] {
        box->setFocus();
        QTest::keyClick(modal.windowHandle(), Qt::Key_F1);  // as a user presses it
        common::THelpForm* help = common::helpWindow();
        if (!help) {
            modal.reject();
            return;
        }
        owner = help->parentWidget();
        QCoreApplication::processEvents();
        help->searchBox()->setFocus();
        // Through the window system, where modality decides who gets keys.
        for (const char key : {'o', 'w', 'l'})
            QTest::keyClick(help->windowHandle(), Qt::Key(Qt::Key_A + (key - 'a')), Qt::NoModifier);
        typed = help->searchBox()->text();
        blocked = QApplication::activeModalWidget() != &modal;
        modal.reject();
    });
    modal.exec();
    ASSERT_NE(common::helpWindow(), nullptr);
    EXPECT_EQ(owner, &modal);
    EXPECT_FALSE(blocked);
    EXPECT_EQ(typed, "owl");
    EXPECT_TRUE(common::helpWindow()->browser()->source().toString().endsWith("basic-search.html#basic-search"));
    // The window it belonged to went; the help stays open on its own.
    EXPECT_EQ(common::helpWindow()->parentWidget(), nullptr);
    EXPECT_TRUE(common::helpWindow()->isVisible());

    ui::TMainForm main(false);
    main.show();
    main.action("&File/&Exit")->trigger();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(common::helpWindow() == nullptr || !common::helpWindow()->isVisible());
    delete common::helpWindow();
    common::setHelpGuideFolder(previous);
}

// The picture editor shows the picture's storage location, sub-category and
// who changed it last from its first display, with the lists linked as the
// program starts them; the summary's preview opens the preview window.
TEST_F(FirstRunTest, PictureWindowsShowThePictureFromTheirFirstDisplay)
{
    QTemporaryDir previews;
    data::SystemInfo().PreviewDir = previews.path() + "/";
    data::SystemInfo().ShowPreview = true;
    security::SecurityData().CanViewModified = true;
    exec(
        "INSERT INTO MediaType (MediaTypeID, MediaTypeDescription, ShowFileName) VALUES (1, 'Prints', 0), "
        "(2, 'Disc', 1)");
    exec("INSERT INTO StorageLocation (StorageLocationID, MediaType, StorageLocationDescriptio) VALUES (1, 2, 'Box')");
    exec("INSERT INTO Catagory (CatagoryID, CatagoryDescription) VALUES (1, 'Birds'), (2, 'Plants')");
    exec("INSERT INTO SubCatagory (SubCatagoryID, CatagoryID, SubCatagoryDescription) VALUES (1, 2, 'Ferns')");
    exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'All')");
    exec("INSERT INTO RatingList (UserID, RatingID) VALUES (1, 1)");
    exec(
        "INSERT INTO PictureInfo (PictureID, PictureDescription, CatagoryID, SubCatagoryID, RatingID, MediaTypeID, "
        "StorageLocationID, PictureModifiedBy, PreviewAvailable) VALUES (1, 'Fern', 2, 1, 1, 2, 1, 1, 1)");
    refreshAll();
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QFile preview(pictures::PreviewPath(1));
    ASSERT_TRUE(preview.open(QIODevice::WriteOnly));
    preview.write(pictures::PreviewBytes(image, QString()));
    preview.close();
    logOn("Supervisor");
    // As the program starts: each list linked to the first row of its master.
    ASSERT_TRUE(dm.StorageLocationTable.masterAttached());
    ASSERT_TRUE(dm.SubCategoryTable.masterAttached());
    ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", 1));

    pictures::TPictureForm form(dm);
    form.show();
    EXPECT_EQ(form.lookupBox(pictures::PictureLookup::StorageLocation)->currentText(), "Box");
    EXPECT_EQ(form.lookupBox(pictures::PictureLookup::SubCategory)->currentText(), "Ferns");
    bool modifiedShown = false;
    for (const QLineEdit* e : form.findChildren<QLineEdit*>())
        modifiedShown = modifiedShown || (e->text() == "Supervisor" && e->isVisible());
    EXPECT_TRUE(modifiedShown);
    form.close();

    pictures::TPicturesSummaryForm summary(dm);
    summary.show();
    QStringList opened;
    common::ModalHandlerScope windows([&](QObject& w) {
        if (auto* p = qobject_cast<pictures::TPicturePreviewForm*>(&w))
            opened << QString::number(p->pictureId());
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(summary.previewImage()->isVisible());
    QTest::mouseDClick(summary.previewImage(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"1"});
}
