// Packing and clearing the catalogue, the table information.
#include "CatalogueDump.h"
#include "support/TempCatalogue.h"

#include "admin/DatabaseMaintenance.h"
#include "admin/TableInformation.h"
#include "common/MessageService.h"
#include "data/SessionRegistry.h"
#include "data/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace kv;
using namespace kv::data;
using kv::test::countRows;
using kv::test::dumpCatalogue;

namespace {

// The captions in the order the information rows and the pack messages follow. "Rating" appears
// twice, so a pack reports it twice and there are 17 captions in all.
const QStringList kCaptions = {"Users",
                               "Security-Profile",
                               "Place",
                               "Category",
                               "Person",
                               "Rating",
                               "Media Type",
                               "Storage Location",
                               "Rating",
                               "Pictures",
                               "People in Pictures",
                               "Sub Category",
                               "Albums",
                               "Album List",
                               "Saved Searches",
                               "Person Group",
                               "File Extensions"};

// An ASSERT inside a void helper returns only from the helper; the test itself goes on after a
// failed open.
void writeFile(const QString& path, qint64 bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

class MaintenanceTest : public ::testing::Test {
protected:
    kv::test::OpenDataModule m;
    TProgramDataForm& dm = m.dm;
    // While the scope lives, questions get the scripted answers queued on messages, and every
    // message text is recorded for the checks.
    common::ScriptedResponder messages;
    common::ResponderScope scope{messages};
    QTemporaryDir previews;
    QStringList texts;
    // Collects each status text ClearDatabase or PackDatabase reports, in order.
    admin::StatusText status = [this](const QString& text) { texts << text; };

    // The previews folder is a fresh temporary directory, given with a trailing slash. TearDown
    // restores default settings so one test's values do not reach the next.
    void SetUp() override { SystemInfo().PreviewDir = previews.path() + QLatin1Char('/'); }
    void TearDown() override { SystemInfo() = TSystemInfo(); }

    void exec(const QString& sql) { m.db().exec(sql); }
    qint64 count(const QString& sql) { return countRows(m.db(), sql); }
    // Pictures with long comments, in one transaction (room for a pack).
    void addPictures(int n)
    {
        // One transaction for all rows keeps a run of thousands of inserts fast. Each row carries
        // a 400-character comment, so deleting most rows later leaves many free pages for a pack
        // to give back.
        WriteTransaction tx(m.db());
        Statement add(m.db(), "INSERT INTO PictureInfo (PictureDescription, PictureComments) VALUES (?, ?)");
        for (int i = 0; i < n; ++i) {
            add.reset();
            add.bind(1, QStringLiteral("Picture %1").arg(i));
            add.bind(2, QString(400, QLatin1Char('c')));
            add.step();
        }
        tx.commit();
    }

    // A row of every catalogue table, users, profiles and extensions with
    // gaps in their numbering, and settings defaults naming rows.
    void fill()
    {
        WriteTransaction tx(m.db());
        for (const char* sql :
             {"INSERT INTO Place (PlaceDescription) VALUES ('Beach'), ('Hills'), ('Town')",
              "INSERT INTO Catagory (CatagoryDescription) VALUES ('Family'), ('Travel')",
              "INSERT INTO SubCatagory (CatagoryID, SubCatagoryDescription) VALUES (2, 'Trains')",
              "INSERT INTO Person (PersonDescription) VALUES ('Ann'), ('Bob')",
              "INSERT INTO PersonGroup (PersonGroupDescription) VALUES ('Friends')",
              "INSERT INTO Rating (RatingDescription) VALUES ('Good'), ('Best')",
              "INSERT INTO MediaType (MediaTypeDescription) VALUES ('Disc')",
              "INSERT INTO StorageLocation (MediaType, StorageLocationDescriptio) VALUES (1, 'Shelf')",
              "INSERT INTO PictureInfo (PictureDescription, PlaceID, RatingID) VALUES ('One', 1, 1), ('Two', 2, 2)",
              "INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 1), (2, 2)",
              "INSERT INTO Album (AlbumDescription) VALUES ('Holidays')",
              "INSERT INTO AlbumList (AlbumID, AlbumPictureID) VALUES (1, 1)",
              "INSERT INTO RatingList (UserID, RatingID) VALUES (1, 1)",
              "INSERT INTO Search (SearchDescription) VALUES ('Beach pictures')",
              "INSERT INTO User (LoginName, UserName, SecurityID) VALUES ('ann', 'Ann', 2), ('gone', 'Gone', 1)",
              "DELETE FROM User WHERE LoginName = 'gone'",
              "INSERT INTO Security (SecurityDescription) VALUES ('Viewer'), ('Gone')",
              "DELETE FROM Security WHERE SecurityDescription = 'Gone'",
              "INSERT INTO FileExtensions (FileExtensionDescription) VALUES ('.jpg'), ('.avi'), ('.tmp')",
              "DELETE FROM FileExtensions WHERE FileExtensionDescription = '.tmp'",
              "UPDATE Settings SET DefaultPlaceID = 1, DefaultCatagoryID = 1, DefaultPhotographerID = 1, "
              "DefaultRatingID = 1, DefaultMediaTypeID = 1, DefaultStorageLocationID = 1, DefaultAlbumID = 1"})
            exec(QString::fromLatin1(sql));
        tx.commit();
        // The rows were written in SQL behind the tables' backs, so each open table is refreshed
        // to see them.
        for (Table* t : dm.tables())
            if (t->active())
                t->refresh();
        // The loaded settings are set to match the row just updated, so the test can see
        // ClearDatabase reset both of them.
        SystemInfo().DefaultPlaceID = 1;
        SystemInfo().DefaultAlbumID = 1;
    }

    qint64 add(Table& t, const char* field, const QString& value)
    {
        EXPECT_TRUE(t.insert());
        t.setFieldValue(QString::fromLatin1(field), value);
        EXPECT_TRUE(t.post()) << messages.texts().join("|").toStdString();
        // The new row's number is read from the table's first field. A failed post prints the
        // recorded message texts.
        return readInteger(t, t.fieldNames().first());
    }
};

}  // namespace

TEST_F(MaintenanceTest, ClearRestartsNumberingKeepsUsersProfilesExtensionsAndForgetsDefaults)
{
    fill();
    ASSERT_EQ(SystemInfo().DefaultPlaceID, 1);
    for (const char* file : {"1.jpg", "2.jpg", "99.jpg", "notes.txt"})
        writeFile(previews.filePath(QString::fromLatin1(file)), 10);
    // A search result is left in place so the test can check that clearing drops it.
    dm.SearchResult.append(2);
    dm.ShowSearchResult = true;
    // The next numbers are taken after fill deleted a user, a profile and an extension, so kept
    // tables must skip the numbers those rows used.
    const qint64 nextUser = count("SELECT seq FROM sqlite_sequence WHERE name = 'User'") + 1;
    const qint64 nextProfile = count("SELECT seq FROM sqlite_sequence WHERE name = 'Security'") + 1;
    const qint64 nextExtension = count("SELECT seq FROM sqlite_sequence WHERE name = 'FileExtensions'") + 1;

    admin::ClearDatabase(dm, status);

    QStringList expected{"Clear Database"};
    for (const QString& caption : kCaptions)
        if (caption != "Users" && caption != "Security-Profile" && caption != "File Extensions")
            expected << "Clearing " + caption + " Table.";
    EXPECT_EQ(texts, expected);
    // 1 heading plus 17 captions minus the 3 kept tables gives 15.
    EXPECT_EQ(expected.size(), 15);

    // The first rows added get the number 1; kept tables go on numbering.
    EXPECT_EQ(add(dm.PlaceTable, "PlaceDescription", "Harbour"), 1);
    EXPECT_EQ(add(dm.PersonTable, "PersonDescription", "Cy"), 1);
    EXPECT_EQ(add(dm.PictureInfoTable, "PictureDescription", "New"), 1);
    EXPECT_EQ(add(dm.AlbumTable, "AlbumDescription", "New"), 1);
    EXPECT_EQ(add(dm.UserSettingsTable, "LoginName", "cy"), nextUser);
    EXPECT_EQ(add(dm.SecurityTable, "SecurityDescription", "Editor"), nextProfile);
    EXPECT_EQ(add(dm.FileExtensionsTable, "FileExtensionDescription", ".png"), nextExtension);
    // Each kept table ends with 3 rows, so the rows deleted in fill did not come back.
    EXPECT_EQ(count("SELECT count(*) FROM User"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM Security"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM FileExtensions"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM RatingList"), 0);

    // Defaults name nothing, in the row and in the loaded settings.
    EXPECT_EQ(count("SELECT count(*) FROM Settings WHERE coalesce(DefaultPlaceID, DefaultCatagoryID, "
                    "DefaultPhotographerID, DefaultRatingID, DefaultMediaTypeID, DefaultStorageLocationID, "
                    "DefaultAlbumID) IS NULL"),
              1);
    EXPECT_EQ(SystemInfo().DefaultPlaceID, -1);
    EXPECT_EQ(SystemInfo().DefaultAlbumID, -1);

    // The cleared pictures' previews are gone; other files stay.
    EXPECT_FALSE(QFileInfo::exists(previews.filePath("1.jpg")));
    EXPECT_FALSE(QFileInfo::exists(previews.filePath("2.jpg")));
    EXPECT_TRUE(QFileInfo::exists(previews.filePath("99.jpg")));
    EXPECT_TRUE(QFileInfo::exists(previews.filePath("notes.txt")));
    EXPECT_TRUE(dm.SearchResult.isEmpty());
    EXPECT_FALSE(dm.ShowSearchResult);
    EXPECT_FALSE(dm.SettingsTable.exclusive());
}

TEST_F(MaintenanceTest, AFailingClearLeavesEverythingAsItWas)
{
    fill();
    writeFile(previews.filePath("1.jpg"), 10);
    // The Place table is moved to its last row, "Town", to check below that the failed clear puts
    // it back there.
    dm.PlaceTable.last();
    const QStringList before = dumpCatalogue(m.db());
    // The thirteenth table refuses to be emptied.
    exec("CREATE TRIGGER keep_albums BEFORE DELETE ON AlbumList BEGIN SELECT RAISE(ABORT, 'albums are kept'); END");

    // The trigger makes the delete raise, which ClearDatabase must pass on as an EngineError after
    // undoing its work.
    EXPECT_THROW(admin::ClearDatabase(dm, status), EngineError);

    exec("DROP TRIGGER keep_albums");
    EXPECT_EQ(dumpCatalogue(m.db()), before);
    EXPECT_TRUE(QFileInfo::exists(previews.filePath("1.jpg")));
    EXPECT_EQ(SystemInfo().DefaultPlaceID, 1);
    for (Table* t : dm.tables())
        EXPECT_EQ(t->active(), t != &dm.UpdateTable) << t->objectName().toStdString();
    EXPECT_EQ(dm.PlaceTable.fieldValue("PlaceDescription").toString(), "Town") << "back on its row";
    EXPECT_FALSE(dm.SettingsTable.exclusive());
}

TEST_F(MaintenanceTest, PackShowsEveryTableGivesBackDeletedRoomAndKeepsContents)
{
    // 3000 pictures with long comments; deleting all but every tenth leaves 300 rows and mostly
    // free pages, so the pack should shrink the file to under half.
    addPictures(3000);
    exec("INSERT INTO RatingList (UserID, RatingID) VALUES (1, 5), (1, 3), (1, 4)");
    exec("DELETE FROM RatingList WHERE RatingID = 5");
    exec("DELETE FROM PictureInfo WHERE PictureID % 10 <> 0");
    dm.PictureInfoTable.refresh();
    ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", 1500));
    const QStringList before = dumpCatalogue(m.db());
    // A statement part way through its rows would make SQLite refuse.
    Statement reading(m.db(), "SELECT PictureID FROM PictureInfo");
    ASSERT_TRUE(reading.step());

    const admin::PackSizes sizes = admin::PackDatabase(dm, status);

    // The settings table comes first, then one line per caption, 18 lines in all.
    QStringList expected{"Packing Settings Table."};
    for (const QString& caption : kCaptions)
        expected << "Packing " + caption + " Table.";
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(texts.count("Packing Rating Table."), 2);
    EXPECT_LT(sizes.after, sizes.before / 2);
    EXPECT_EQ(sizes.after, admin::CatalogueBytes(m.catalogue.path()));
    // After the pack the write-ahead log is folded into the catalogue and left empty.
    EXPECT_EQ(QFileInfo(Database::catalogueFile(m.catalogue.path()) + "-wal").size(), 0) << "log folded in";
    EXPECT_EQ(dumpCatalogue(m.db()), before);
    EXPECT_EQ(dm.PictureInfoTable.fieldValue("PictureID").toLongLong(), 1500) << "back on its row";
    EXPECT_EQ(dm.PictureInfoTable.recordCount(), 300);
    EXPECT_FALSE(dm.SettingsTable.exclusive());
}

// A pack stopped while the file is rebuilt changes nothing: the rows stay,
// the tables are open again on their rows and the catalogue is shared again.
TEST_F(MaintenanceTest, APackStoppedWhileTheFileIsRebuiltChangesNothing)
{
    addPictures(2000);
    exec("DELETE FROM PictureInfo WHERE PictureID % 2 = 0");
    dm.PictureInfoTable.refresh();
    ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", 999));
    const QStringList before = dumpCatalogue(m.db());
    int asked = 0;
    // The question answers yes on the first two calls and no on the third. Asked exactly 3 times
    // shows the pack stops at the first no.
    EXPECT_THROW(admin::PackDatabase(dm, status, [&asked] { return ++asked < 3; }), EngineError);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(dumpCatalogue(m.db()), before);
    EXPECT_EQ(dm.PictureInfoTable.fieldValue("PictureID").toLongLong(), 999);
    EXPECT_FALSE(dm.SettingsTable.exclusive());
    // Asked and answered yes all along, the pack goes through.
    EXPECT_NO_THROW(admin::PackDatabase(dm, status, [] { return true; }));
    EXPECT_EQ(dumpCatalogue(m.db()), before);
}

TEST_F(MaintenanceTest, AnotherProgramKeepsTheCatalogueUntouchedAndIsNamed)
{
    SessionRegistry own(m.catalogue.path(), "me");
    own.attach(m.db());
    QProcess other;
    // A helper program, named by the KV_HOLD_SESSION macro, opens the catalogue as "ann"; the test
    // waits up to 10 seconds for its first output before going on.
    other.start(QStringLiteral(KV_HOLD_SESSION), {m.catalogue.path(), QStringLiteral("ann")});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    exec("INSERT INTO Place (PlaceDescription) VALUES ('Beach')");
    exec("DELETE FROM Place");
    const QStringList before = dumpCatalogue(m.db());
    const qint64 bytes = admin::CatalogueBytes(m.catalogue.path());
    // The pack asks twice (Ok retries, Cancel gives up), and the Cancel added after each run
    // answers the clear, so three questions are asked in all.
    messages.addAnswers({common::MessageAnswer::Ok, common::MessageAnswer::Cancel});

    for (const auto& run : {std::function<void()>([&] { admin::PackDatabase(dm, status); }),
                            std::function<void()>([&] { admin::ClearDatabase(dm, status); })}) {
        try {
            run();
            ADD_FAILURE() << "ran while another program had the catalogue open";
        } catch (const EngineError& e) {
            // The error must name the other session, here "ann on ...".
            EXPECT_THAT(e.errorStack().join(" ").toStdString(), ::testing::HasSubstr("ann on "));
        }
        EXPECT_EQ(dumpCatalogue(m.db()), before);
        EXPECT_EQ(admin::CatalogueBytes(m.catalogue.path()), bytes);
        EXPECT_TRUE(dm.SettingsTable.active());
        EXPECT_FALSE(dm.SettingsTable.exclusive());
        messages.addAnswer(common::MessageAnswer::Cancel);
    }
    EXPECT_EQ(messages.texts().count("Could not open Tables exclusively - Try again?"), 3);

    other.kill();
    other.waitForFinished(10000);
    // Refused use left no exclusive lock behind: others may start, and
    // packing works now.
    EXPECT_FALSE(SessionRegistry(m.catalogue.path(), "late").refusedForExclusiveUse());
    EXPECT_NO_THROW(admin::PackDatabase(dm, status));
}

TEST_F(MaintenanceTest, ReadOnlyCatalogueIsNeitherClearedNorPacked)
{
    // The catalogue is reopened read-only and the tables reopened on it.
    dm.setDatabase(m.catalogue.open(true));
    dm.openTables(true);
    for (const auto& run : {std::function<void()>([&] { admin::ClearDatabase(dm, status); }),
                            std::function<void()>([&] { admin::PackDatabase(dm, status); })}) {
        try {
            run();
            ADD_FAILURE() << "changed a read-only catalogue";
        } catch (const EngineError& e) {
            EXPECT_THAT(e.errorStack().first().toStdString(), ::testing::HasSubstr("read-only"));
        }
    }
    // Both commands must refuse before reporting any status.
    EXPECT_TRUE(texts.isEmpty()) << "refused before anything was shown";
}

TEST(TableInformationTexts, ThousandsAndKiloBytesFollowTheLocale)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Kilobytes round half up: 499 gives 0, 500 gives 1, 999 gives 1, 1234567 gives 1235, and
    // 9876543210 gives 9876543, grouped by the locale.
    const struct {
        qint64 bytes;
        QLocale locale;
        const char* kBytes;
    } cases[] = {
        {999, english, "1 K Bytes"},
        {499, english, "0 K Bytes"},
        {500, english, "1 K Bytes"},
        {0, english, "0 K Bytes"},
        {1234567, english, "1,235 K Bytes"},
        {1234567, german, "1.235 K Bytes"},
        {9876543210, english, "9,876,543 K Bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(admin::KBytesText(c.bytes, c.locale), QString::fromUtf8(c.kBytes)) << c.bytes;
    EXPECT_EQ(admin::RecordsText(1234567, english), "1,234,567");
    EXPECT_EQ(admin::RecordsText(1234567, german), "1.234.567");
    QLocale ungrouped = english;
    ungrouped.setNumberOptions(QLocale::OmitGroupSeparator);
    EXPECT_EQ(admin::RecordsText(1234, ungrouped), "1,234") << "the separator is always shown";
}

TEST_F(MaintenanceTest, InformationCountsEveryRowAndThePreviewFiles)
{
    fill();
    // The previews: zero-byte and ordinary files count; other names, and a
    // directory named like a preview, do not.
    writeFile(previews.filePath("1.jpg"), 1500);
    // The upper-case extension counts. notes.txt and the folder named 3.jpg do not, so the
    // previews row shows 2 files and 1500 bytes.
    writeFile(previews.filePath("2.JPG"), 0);
    writeFile(previews.filePath("notes.txt"), 700);
    QDir(previews.path()).mkdir("3.jpg");
    dm.PictureInfoTable.first();  // the people of picture 1 only

    std::vector<admin::InformationRow> rows;
    {
        // While detached, the people table is not limited to picture 1, so it counts both rows.
        // When the scope ends the link is restored and the table shows 1 row again.
        admin::DetachedMasterLinks detached(dm);
        EXPECT_FALSE(dm.PicturePeopleTable.masterAttached());
        rows = admin::CollectInformation(dm);
    }
    EXPECT_TRUE(dm.PicturePeopleTable.masterAttached());
    EXPECT_EQ(dm.PicturePeopleTable.recordCount(), 1);

    // One row per caption, then the previews row last.
    ASSERT_EQ(rows.size(), kCaptions.size() + 1);
    for (int i = 0; i < kCaptions.size(); ++i)
        EXPECT_EQ(rows[size_t(i)].caption, kCaptions[i]);
    const auto row = [&rows](const char* caption) {
        return *std::find_if(rows.begin(), rows.end(),
                             [&](const auto& r) { return r.caption == QString::fromLatin1(caption); });
    };
    EXPECT_EQ(row("People in Pictures").records, 2);
    EXPECT_EQ(row("Place").records, 3);
    EXPECT_EQ(row("Users").records, 2);
    EXPECT_EQ(rows.back().caption, "Previews");
    EXPECT_EQ(rows.back().records, 2);
    EXPECT_EQ(rows.back().bytes, 1500);

    // Each table's pages with its indexes': at least a page each, and more
    // for a table with more indexes.
    const qint64 page = countRows(m.db(), "PRAGMA page_size");
    for (const auto& r : rows)
        if (r.caption != "Previews") {
            EXPECT_GE(r.bytes, page) << r.caption.toStdString();
            EXPECT_EQ(r.bytes % page, 0) << r.caption.toStdString();
        }
    EXPECT_GT(row("Pictures").bytes, row("Place").bytes);
}

TEST_F(MaintenanceTest, InformationCountsTheTablesNotThisProgramsListings)
{
    fill();
    // The extra media type "Album" has no storage locations. The extra sub-categories spread over
    // both categories, so the listings that follow the selected masters show fewer rows than the
    // tables hold.
    exec("INSERT INTO MediaType (MediaTypeDescription) VALUES ('Album')");
    exec("INSERT INTO StorageLocation (MediaType, StorageLocationDescriptio) VALUES (1, 'Box')");
    exec("INSERT INTO SubCatagory (CatagoryID, SubCatagoryDescription) VALUES (1, 'Kids'), (2, 'Boats')");
    for (Table* t : {&dm.MediaTypeTable, &dm.StorageLocationTable, &dm.CategoryTable, &dm.SubCategoryTable})
        t->refresh();
    dm.MediaTypeTable.first();  // "Album": none of the storage locations
    dm.CategoryTable.first();
    // Another program adds pictures after this one read its listing.
    QProcess other;
    // A helper program, named by the KV_POST_ROWS macro, is given the catalogue path, "4" and
    // "Elsewhere" and must exit with 0. The two ASSERT_NE checks confirm the listings now differ
    // from the table counts, so the checks below are meaningful.
    other.start(QStringLiteral(KV_POST_ROWS), {m.catalogue.path(), "4", "Elsewhere"});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0);
    ASSERT_NE(dm.StorageLocationTable.recordCount(), 2);
    ASSERT_NE(dm.PictureInfoTable.recordCount(), 6);

    // No master links are detached here, yet each row must match a count over the whole table.
    const std::vector<admin::InformationRow> rows = admin::CollectInformation(dm);  // master links as they are
    ASSERT_EQ(rows.size(), dm.CatalogueTables().size() + 1);
    for (size_t i = 0; i < dm.CatalogueTables().size(); ++i) {
        const QString table = dm.CatalogueTables()[i].component->tableName();
        EXPECT_EQ(rows[i].records, count("SELECT count(*) FROM " + table)) << table.toStdString();
    }
    const auto records = [&rows](const char* caption) {
        return std::find_if(rows.begin(), rows.end(),
                            [&](const auto& r) { return r.caption == QString::fromLatin1(caption); })
            ->records;
    };
    // Shelf and Box; Trains, Kids and Boats; the 2 pictures from fill plus the 4 added by the
    // helper.
    EXPECT_EQ(records("Storage Location"), 2);
    EXPECT_EQ(records("Sub Category"), 3);
    EXPECT_EQ(records("Pictures"), 6);
}

TEST_F(MaintenanceTest, InformationWithoutPreviewDirectoryShowsNone)
{
    // An empty previews folder, a folder that does not exist, and no path at all must each give 0
    // files and 0 bytes.
    for (const QString& dir : {previews.path(), previews.filePath("missing"), QString()}) {
        SystemInfo().PreviewDir = dir;
        const auto rows = admin::CollectInformation(dm);
        EXPECT_EQ(rows.back().records, 0) << dir.toStdString();
        EXPECT_EQ(rows.back().bytes, 0);
    }
}
