// The settings record with its defaults, and the schema updates.
#include "support/TempCatalogue.h"

#include "data/SchemaUpdates.h"
#include "data/StatusNotice.h"
#include "data/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>

using namespace kv::data;

namespace {

// Keeps each status text in order. The tests read how often the updating window appeared and with
// what text.
struct StatusRecorder : StatusDisplay {
    QStringList shown;
    void showStatus(const QString& text) override { shown << text; }
    void hideStatus() override {}
};

// Both folders end in '/' because loaded paths are built by appending to them. For example, the
// data folder plus "Previews" gives the expected PreviewDir with its trailing '/'. The first
// folder serves templates and the second the writable folders.
ProgramFolders foldersIn(const QTemporaryDir& dir)
{
    return {dir.filePath("shipped") + "/", dir.filePath("data") + "/"};
}

}  // namespace

TEST(Settings, AllNullGivesExactlyTheDefaults)
{
    kv::test::OpenDataModule m;
    QTemporaryDir dir;
    TSystemInfo info;
    // The fields are given values that are not the defaults. The load must overwrite them, not
    // leave them untouched.
    info.PicturePreviewSize = 7;  // page-generation values reset on every load
    info.IndexName = "x.html";
    ASSERT_TRUE(m.dm.SettingsTable.edit());
    // A Null level is written so that the row is stored. Its other fields keep their initial Null
    // values.
    m.dm.SettingsTable.setFieldValue("ProductID", QVariant());
    ASSERT_TRUE(m.dm.SettingsTable.post());
    LoadSettings(m.dm.SettingsTable, foldersIn(dir), info);

    // A default-constructed record stands for defaults the test does not spell out, such as
    // DefaultAlbumID.
    const TSystemInfo d;  // the record's own initial values are the defaults
    EXPECT_EQ(info.PreviewSizeX, 200);
    EXPECT_EQ(info.PreviewSizeY, 200);
    EXPECT_EQ(info.FTPPort, 22);
    EXPECT_EQ(info.ShowInterval, 5);
    EXPECT_EQ(info.ShowMaxSize, 150);
    EXPECT_TRUE(info.ProgramSoundEnabled);
    EXPECT_TRUE(info.ShowOnTop);
    EXPECT_FALSE(info.DisableLogin);
    EXPECT_EQ(info.DefaultRatingID, -1);
    EXPECT_EQ(info.DefaultAlbumID, d.DefaultAlbumID);
    EXPECT_EQ(info.BackgroundBitmap, "beach.jpg");
    EXPECT_TRUE(info.EncryptionKey.isEmpty());
    EXPECT_EQ(info.PreviewDir, dir.filePath("data/Previews") + "/");
    EXPECT_EQ(info.GenerateLocation, dir.filePath("data/Generate") + "/");
    EXPECT_EQ(info.ImageDirectory, dir.filePath("data/Image") + "/");
    EXPECT_EQ(info.ExtraFiles, dir.filePath("data/ExtraFiles") + "/");
    // Templates come from the shipped folder, while the writable folders above come from the data
    // folder.
    EXPECT_EQ(info.AddressTemplate, dir.filePath("shipped") + "/Templates/Gallery/Address.html");
    EXPECT_EQ(info.BirthdayTemplate, dir.filePath("shipped") + "/Templates/Gallery/Birthday.html");
    EXPECT_EQ(info.PersonTemplate, dir.filePath("shipped") + "/Templates/Gallery/Person.html");
    EXPECT_EQ(info.PicturePreviewSize, 100);
    EXPECT_EQ(info.PersonPreviewSize, 100);
    EXPECT_EQ(info.DetailPictureSize, 1200);
    EXPECT_EQ(info.IndexName, "index.html");
    // The default writable folders exist once loaded.
    for (const QString& f : {info.PreviewDir, info.GenerateLocation, info.ImageDirectory, info.ExtraFiles})
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
}

TEST(Settings, StoredValuesWinAndDirectoriesGainTheSeparator)
{
    kv::test::OpenDataModule m;
    QTemporaryDir dir;
    Table& s = m.dm.SettingsTable;
    ASSERT_TRUE(s.edit());
    // "/pictures/previews" lacks the separator and gains one. "/web/" already has it and is kept
    // unchanged rather than doubled.
    s.setFieldValue("PreviewDir", "/pictures/previews");
    s.setFieldValue("GenerateLocation", "/web/");
    // An empty stored key stays empty and is not replaced by a default.
    s.setFieldValue("EncryptionKey", "");
    s.setFieldValue("DefaultRatingID", 4);
    s.setFieldValue("ShowOnTop", false);
    s.setFieldValue("FTPPort", 2121);
    ASSERT_TRUE(s.post());
    TSystemInfo info;
    LoadSettings(s, foldersIn(dir), info);
    EXPECT_EQ(info.PreviewDir, "/pictures/previews/");
    EXPECT_EQ(info.GenerateLocation, "/web/");
    EXPECT_TRUE(info.EncryptionKey.isEmpty());  // empty key: previews stored plain
    EXPECT_EQ(info.DefaultRatingID, 4);
    EXPECT_FALSE(info.ShowOnTop);
    EXPECT_EQ(info.FTPPort, 2121);
}

TEST(Settings, NoRowGivesTheDefaults)
{
    kv::test::OpenDataModule m;
    QTemporaryDir dir;
    // With the only row deleted there is nothing to read. Every value, including the 99 set below,
    // falls back to its default.
    ASSERT_TRUE(m.dm.SettingsTable.deleteRecord());
    TSystemInfo info;
    info.ShowInterval = 99;
    LoadSettings(m.dm.SettingsTable, foldersIn(dir), info);
    EXPECT_EQ(info.ShowInterval, 5);
    EXPECT_EQ(info.PreviewSizeX, 200);
}

class SchemaUpdatesTest : public ::testing::Test {
protected:
    kv::test::TempCatalogue cat;
    StatusRecorder status;
    // The status display is global. It is removed in TearDown so that later code never reaches
    // this test's destroyed recorder.
    void SetUp() override { setStatusDisplay(&status); }
    void TearDown() override { setStatusDisplay(nullptr); }

    // The catalogue's level lives in Settings.ProductID, and a Null QVariant stores Null there.
    void setLevel(const QVariant& level)
    {
        auto db = cat.open();
        Statement st(*db, "UPDATE \"Settings\" SET \"ProductID\" = ?");
        st.bind(1, level);
        st.step();
    }
    // An Update row holds its level, its order within the level, and the statement text. The
    // statement may be Null.
    void addUpdate(const char* level, double sequence, const QVariant& statement)
    {
        auto db = cat.open();
        Statement st(*db, "INSERT INTO \"Update\" (\"ProductID\", \"Sequance\", \"QueryStatement\") VALUES (?, ?, ?)");
        st.bind(1, QString::fromLatin1(level));
        st.bind(2, sequence);
        st.bind(3, statement);
        st.step();
    }
    QStringList places()
    {
        // Reads through a separate read-only connection, so it sees only what the opening
        // committed.
        auto db = cat.open(true);
        Statement st(*db, "SELECT \"PlaceDescription\" FROM \"Place\" ORDER BY \"PlaceID\"");
        QStringList out;
        while (st.step())
            out << st.column(0).toString();
        return out;
    }
    // Installs the real runner, so that opening the catalogue applies pending levels.
    void open(TProgramDataForm& dm)
    {
        dm.runSchemaUpdates = RunSchemaUpdates;
        dm.OpenCatalogue(cat.path(), false);
    }
};

TEST_F(SchemaUpdatesTest, LaterLevelsRunInLevelThenSequanceOrder)
{
    // Starting at level 03-18, the 03-18 row is skipped. Level 03-19 then runs Sequance 1 and 2,
    // with 3 Null, and level 03-20 runs 1 to 3, whatever the insert order. That gives 19-1, 19-2,
    // 20-1. The statements name "Place.db" and quote text in double quotes, and the runner must
    // accept that.
    setLevel("047100-03-18");
    addUpdate("047100-03-19", 2, "Insert Into \"Place.db\" (PlaceDescription) Values (\"19-2\")");
    addUpdate("047100-03-20", 1, "Insert Into \"Place.db\" (PlaceDescription) Values (\"20-1\")");
    addUpdate("047100-03-19", 1, "Insert Into \"Place.db\" (PlaceDescription) Values (\"19-1\")");
    addUpdate("047100-03-19", 3, QVariant());  // a Null statement is skipped
    addUpdate("047100-03-18", 1, "Insert Into \"Place.db\" (PlaceDescription) Values (\"old level\")");
    addUpdate("047100-03-20", 2, "ALTER TABLE \"Place.db\" ADD PlaceCountry CHAR(40)");
    addUpdate("047100-03-20", 3, "Update \"Settings.db\" Set ProductID = \"047100-03-20\"");
    TProgramDataForm dm;
    open(dm);
    EXPECT_EQ(places(), QStringList({"19-1", "19-2", "20-1"}));
    // One window covers the whole run, not one per level or per statement.
    EXPECT_EQ(status.shown, QStringList({"Please Wait Updating database!"}));
    // The last statement raised the level. Reading it through SettingsTable shows the table was
    // reopened after the run.
    EXPECT_EQ(readText(dm.SettingsTable, "ProductID"), "047100-03-20");  // Settings open again
    EXPECT_TRUE(dm.PlaceTable.hasField("PlaceCountry"));
    EXPECT_EQ(dm.PlaceTable.fieldWidth("PlaceCountry"), 40);
}

TEST_F(SchemaUpdatesTest, NothingRunsAtTheProgramsLevelOrWithoutALevel)
{
    addUpdate("047100-03-22", 1, "Insert Into \"Place.db\" (PlaceDescription) Values (\"x\")");
    // A level of another width compares as text: "47100-3-1" sorts after.
    for (const QVariant& level :
         {QVariant(kProductLevel), QVariant("047100-03-22"), QVariant(), QVariant("47100-3-1")}) {
        setLevel(level);
        status.shown.clear();
        TProgramDataForm dm;
        open(dm);
        EXPECT_TRUE(places().isEmpty()) << level.toString().toStdString();
        EXPECT_TRUE(status.shown.isEmpty());
    }
    // An older level with no later rows: no window, Settings open again.
    setLevel("047100-03-19");
    {
        auto db = cat.open();
        // The level is older but the Update table is empty, so no window appears.
        db->exec("DELETE FROM \"Update\"");
    }
    TProgramDataForm dm;
    open(dm);
    EXPECT_TRUE(status.shown.isEmpty());
    EXPECT_TRUE(dm.SettingsTable.active());
}

TEST_F(SchemaUpdatesTest, AFailingStatementRollsItsLevelBack)
{
    // Level 03-19 commits. Level 03-20 adds a column and a row, then fails on its third statement,
    // so both are undone. No statement here raises ProductID, so the level stays 03-18.
    setLevel("047100-03-18");
    addUpdate("047100-03-19", 1, "Insert Into \"Place.db\" (PlaceDescription) Values (\"kept\")");
    addUpdate("047100-03-20", 1, "ALTER TABLE \"Place.db\" ADD PlaceCountry CHAR(40)");
    addUpdate("047100-03-20", 2, "Insert Into \"Place.db\" (PlaceDescription) Values (\"undone\")");
    addUpdate("047100-03-20", 3, "Update \"Place.db\" Set NoSuchColumn = 1");
    {
        TProgramDataForm dm;
        try {
            open(dm);
            FAIL() << "the failing level must stop the opening";
        } catch (const EngineError& e) {
            // The error must carry both the failing statement's text and its level.
            EXPECT_THAT(e.message().toStdString(), ::testing::HasSubstr("NoSuchColumn"));
            EXPECT_THAT(e.message().toStdString(), ::testing::HasSubstr("047100-03-20"));
        }
        // Settings is open even though the opening stopped.
        EXPECT_TRUE(dm.SettingsTable.active());
    }
    EXPECT_EQ(places(), QStringList({"kept"}));
    auto db = cat.open(true);
    for (const FieldDef& f : db->tableFields("Place"))
        EXPECT_NE(f.name, "PlaceCountry");

    // The next start-up runs the level again from its start.
    {
        auto w = cat.open();
        // With the failing row gone, the next opening starts again from 03-18. The 03-19 insert
        // repeats, giving "kept" twice, and then 03-20 adds "undone".
        w->exec("DELETE FROM \"Update\" WHERE \"Sequance\" = 3");
    }
    TProgramDataForm dm;
    open(dm);
    EXPECT_EQ(places(), QStringList({"kept", "kept", "undone"}));
}

TEST_F(SchemaUpdatesTest, AStatementTheAdapterCannotReadStopsWithItsText)
{
    setLevel("047100-03-18");
    // Text the runner cannot translate must stop the opening, with the text in the error.
    addUpdate("047100-03-19", 1, "Frobnicate the catalogue");
    TProgramDataForm dm;
    try {
        open(dm);
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_THAT(e.message().toStdString(), ::testing::HasSubstr("Frobnicate the catalogue"));
    }
}

TEST_F(SchemaUpdatesTest, TwoProgramsStartingTogetherApplyEachLevelOnce)
{
    setLevel("047100-03-18");
    addUpdate("047100-03-19", 1, "Insert Into \"Place.db\" (PlaceDescription) Values (\"19\")");
    addUpdate("047100-03-19", 2, "ALTER TABLE \"Place.db\" ADD PlaceCountry CHAR(40)");
    addUpdate("047100-03-19", 3, "Update \"Settings.db\" Set ProductID = \"047100-03-19\"");
    addUpdate("047100-03-20", 1, "Insert Into \"Place.db\" (PlaceDescription) Values (\"20\")");
    // Level 03-19 raises ProductID to 03-19 and level 03-20 raises it to 03-20. The outcome shows
    // whether either program ran a level twice.
    addUpdate("047100-03-20", 2, "Update \"Settings.db\" Set ProductID = \"047100-03-20\"");

    // Both wait for the go file, then open: each pauses between statements,
    // so the second reads the old level while the first is still updating.
    QTemporaryDir gate;
    const QString go = gate.filePath("go");
    QProcess a, b;
    for (QProcess* p : {&a, &b}) {
        // The helpers' stderr goes to the test's own output. Stdout is kept to explain a non-zero
        // exit.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(KV_CATALOGUE_USER), {"update", cat.path(), go});
        ASSERT_TRUE(p->waitForStarted(10000));
    }
    // Creating the go file releases both waiting programs together.
    QFile(go).open(QIODevice::WriteOnly);
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
    }
    // One row per level, and a single PlaceCountry column below, mean neither level ran twice.
    EXPECT_EQ(places(), QStringList({"19", "20"}));
    auto db = cat.open(true);
    Statement level(*db, "SELECT \"ProductID\" FROM \"Settings\"");
    ASSERT_TRUE(level.step());
    EXPECT_EQ(level.column(0).toString(), "047100-03-20");
    int countries = 0;
    for (const FieldDef& f : db->tableFields("Place"))
        countries += f.name == "PlaceCountry";
    EXPECT_EQ(countries, 1);
}

TEST_F(SchemaUpdatesTest, ReadOnlyCatalogueIsNeverUpdated)
{
    setLevel("047100-03-18");
    addUpdate("047100-03-19", 1, "Insert Into \"Place.db\" (PlaceDescription) Values (\"x\")");
    TProgramDataForm dm;
    dm.runSchemaUpdates = RunSchemaUpdates;
    // A read-only opening runs nothing even with the real runner installed.
    dm.OpenCatalogue(cat.path(), true);
    EXPECT_TRUE(places().isEmpty());
}

// A level that adds a column, run on a connection that has posted already:
// the posts before and after it, with and without the new column, and an
// edit that sets it, are all stored.
TEST_F(SchemaUpdatesTest, PostsWorkBeforeAndAfterALevelThatAddsAColumn)
{
    setLevel("047100-03-18");
    TProgramDataForm dm;
    dm.setDatabase(cat.open());
    // Opening the tables without updates lets the Place table post a row on the old columns first.
    dm.openTables(false);
    Table& t = dm.PlaceTable;
    kv::test::addRow(t, {{"PlaceDescription", "before"}});
    addUpdate("047100-03-19", 1, "ALTER TABLE \"Place.db\" ADD PlaceCountry CHAR(40)");
    addUpdate("047100-03-19", 2, "Update \"Settings.db\" Set ProductID = \"047100-03-19\"");
    RunSchemaUpdates(dm);
    // The refresh lets the table see the column the update added, before hasField is checked.
    t.refresh();
    ASSERT_TRUE(t.hasField("PlaceCountry"));
    kv::test::addRow(t, {{"PlaceDescription", "after"}});
    kv::test::addRow(t, {{"PlaceDescription", "with country"}, {"PlaceCountry", "Norway"}});
    ASSERT_TRUE(t.locate("PlaceDescription", "before"));
    ASSERT_TRUE(t.edit());
    t.setFieldValue("PlaceCountry", "Chile");
    ASSERT_TRUE(t.post());
    EXPECT_EQ(readText(t, "PlaceCountry"), "Chile");

    auto db = cat.open(true);
    Statement st(*db, "SELECT \"PlaceDescription\", \"PlaceCountry\" FROM \"Place\" ORDER BY \"PlaceID\"");
    QStringList rows;
    while (st.step())
        rows << st.column(0).toString() + "/" + st.column(1).toString();
    // The "after" row never set PlaceCountry. Its Null reads back as empty text, giving "after/".
    EXPECT_EQ(rows, QStringList({"before/Chile", "after/", "with country/Norway"}));
}

// A catalogue of the level before the password hashes: the program's start
// enters the shipped level into its Update table and runs it, once.
TEST_F(SchemaUpdatesTest, AnOlderCatalogueGetsTheShippedLevelsOnce)
{
    {
        // The User width triggers are dropped before the column, and both columns are removed, so
        // the catalogue looks like one from before those levels.
        auto db = cat.open();
        db->exec("DROP TRIGGER IF EXISTS kv_width_User_insert");
        db->exec("DROP TRIGGER IF EXISTS kv_width_User_update");
        db->exec("ALTER TABLE \"User\" DROP COLUMN \"UserPasswordHash\"");
        db->exec("ALTER TABLE \"Settings\" DROP COLUMN \"DetailPictureSize\"");
    }
    setLevel("047100-03-20");
    // RunShippedSchemaUpdates enters the program's own levels into the Update table and runs them.
    // The password hash column must then exist with width 128, and the level must equal
    // kProductLevel.
    auto start = [this] {
        TProgramDataForm dm;
        dm.runSchemaUpdates = RunShippedSchemaUpdates;
        dm.OpenCatalogue(cat.path(), false);
        EXPECT_TRUE(dm.UserSettingsTable.hasField("UserPasswordHash"));
        EXPECT_EQ(dm.UserSettingsTable.fieldWidth("UserPasswordHash"), 128);
        EXPECT_EQ(readText(dm.SettingsTable, "ProductID"), QString::fromLatin1(kProductLevel));
    };
    start();
    EXPECT_EQ(status.shown, QStringList({"Please Wait Updating database!"}));
    // At kProductLevel the second start runs nothing and shows no window, so the list keeps one
    // entry.
    start();
    EXPECT_EQ(status.shown.size(), 1);
    auto db = cat.open(true);
    Statement rows(*db, "SELECT count(*) FROM \"Update\" WHERE \"ProductID\" = '047100-03-21'");
    ASSERT_TRUE(rows.step());
    // The 03-21 rows still number what the first start entered, so the second start entered none
    // again.
    EXPECT_EQ(rows.column(0).toInt(), 2);
}

// A catalogue an older program made (level 047100-03-20, no
// DetailPictureSize) is brought to this program's level by the statements
// the program brings; opened again, nothing more runs; the setting is Null
// there and takes its default.
TEST_F(SchemaUpdatesTest, TheProgramsOwnLevelAddsTheDetailPictureSize)
{
    {
        auto db = cat.open();
        db->exec("DROP TRIGGER IF EXISTS kv_width_User_insert");
        db->exec("DROP TRIGGER IF EXISTS kv_width_User_update");
        db->exec("ALTER TABLE \"User\" DROP COLUMN \"UserPasswordHash\"");
        db->exec("ALTER TABLE \"Settings\" DROP COLUMN \"DetailPictureSize\"");
    }
    setLevel("047100-03-20");
    {
        // Read only: not updated, and the missing field gives the default.
        TProgramDataForm dm;
        dm.runSchemaUpdates = RunShippedSchemaUpdates;
        // A read-only opening leaves the field missing. LoadSettings then replaces the preset 5
        // with the default 1200.
        dm.OpenCatalogue(cat.path(), true);
        EXPECT_FALSE(dm.SettingsTable.hasField("DetailPictureSize"));
        TSystemInfo info;
        info.DetailPictureSize = 5;
        LoadSettings(dm.SettingsTable, info);
        EXPECT_EQ(info.DetailPictureSize, 1200);
    }
    // The first opening adds the column as Null, so the default 1200 loads, and then 800 is
    // stored. The second opening runs nothing and loads the stored 800.
    for (int opening = 0; opening < 2; ++opening) {
        status.shown.clear();
        TProgramDataForm dm;
        dm.runSchemaUpdates = RunShippedSchemaUpdates;
        dm.OpenCatalogue(cat.path(), false);
        EXPECT_EQ(readText(dm.SettingsTable, "ProductID"), QString::fromLatin1(kProductLevel));
        ASSERT_TRUE(dm.SettingsTable.hasField("DetailPictureSize"));
        EXPECT_EQ(status.shown, opening == 0 ? QStringList{"Please Wait Updating database!"} : QStringList())
            << opening;
        TSystemInfo info;
        LoadSettings(dm.SettingsTable, info);
        EXPECT_EQ(info.DetailPictureSize, opening == 0 ? 1200 : 800);
        dm.SettingsTable.edit();
        dm.SettingsTable.setFieldValue("DetailPictureSize", 800);
        dm.SettingsTable.post();
        LoadSettings(dm.SettingsTable, info);
        EXPECT_EQ(info.DetailPictureSize, 800);
    }
    auto db = cat.open(true);
    // The program's own level rows number two after both openings, so the second opening entered
    // none.
    Statement rows(*db, "SELECT COUNT(*) FROM \"Update\" WHERE \"ProductID\" = '047100-03-22'");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.column(0).toInt(), 2);
}
