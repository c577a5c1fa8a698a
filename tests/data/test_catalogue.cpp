// Making, opening and refusing catalogues; the schema as the catalogue holds it.
#include "support/ToolArguments.h"
#include "support/TempCatalogue.h"
#include "tools/catalogue/CatalogueCommand.h"

#include "data/Query.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace kv::data;
using kv::test::logEmptied;
using kv::test::TempCatalogue;
using ::testing::HasSubstr;

namespace {

// Runs f and returns the message of any EngineError it throws, or an empty string when it
// completes. Other exceptions pass straight through.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EngineError& e) {
        return e.message();
    }
    return {};
}

// The exit code of a tool command and the text it wrote to its output and error streams.
struct CommandResult {
    int code;
    QString out;
    QString err;
};

// Runs the catalogue command in this process with the arguments wrapped by AsSupervisor. Both
// streams are flushed so their buffered text reaches the strings before they are returned.
CommandResult runTool(const QStringList& args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = kv::tools::runCatalogueCommand(kv::test::AsSupervisor(args), o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}

}  // namespace

// For each table definition, the fields the opened catalogue reports must match in order by name,
// type and width.
TEST(CatalogueSchema, EveryTableHasItsFieldsWithTheirTypesInTheFile)
{
    TempCatalogue cat;
    auto db = cat.open();
    for (const TableDef& t : catalogueSchema()) {
        const auto& fields = db->tableFields(t.name);
        // If the counts differ this stops the test, before the loop below indexes both lists.
        ASSERT_EQ(fields.size(), t.fields.size()) << t.name.toStdString();
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].name, t.fields[i].name);
            EXPECT_EQ(fields[i].type, t.fields[i].type) << t.name.toStdString() << "." << fields[i].name.toStdString();
            EXPECT_EQ(fields[i].width, t.fields[i].width) << fields[i].name.toStdString();
        }
    }
}

// Field and index names are kept exactly as spelled in the definitions. findTableDef also accepts
// a file name ending in ".db", in any letter case.
TEST(CatalogueSchema, OddSpellingsAndNamedIndexesAreKept)
{
    const struct {
        const char* table;
        const char* field;
    } oddFields[] = {{"PictureInfo", "PhotograherID"},
                     {"StorageLocation", "StorageLocationDescriptio"},
                     {"StorageLocation", "LocaitonWhereStored"},
                     {"StorageLocation", "StorageLocaitonModifiedDa"},
                     {"StorageLocation", "StorageLocationCommentsCh"},
                     {"Rating", "RatingModifedBy"},
                     {"Rating", "RatingModifedDate"},
                     {"MediaType", "MediaTypeModifedBy"},
                     {"PicturePeople", "PicturePeopleModifedBy"},
                     {"PicturePeople", "PicturePeopleModifedDate"},
                     {"Update", "Sequance"},
                     {"Security", "CanAddCatatory"}};
    for (const auto& f : oddFields)
        EXPECT_NE(findTableDef(QString::fromLatin1(f.table))->field(QString::fromLatin1(f.field)), nullptr) << f.field;
    EXPECT_NE(findTableDef(QStringLiteral("Catagory"))->index(QStringLiteral("CatatoryDescriptionIndex")), nullptr);
    EXPECT_NE(findTableDef(QStringLiteral("AlbumList"))->index(QStringLiteral("AlbumPictuerIDIndex")), nullptr);
    EXPECT_NE(findTableDef(QStringLiteral("PersonGroup"))->index(QStringLiteral("PersonGroupDescriptionI")), nullptr);
    // File names in any letter case
    EXPECT_EQ(findTableDef(QStringLiteral("persongroup.db"))->name, QStringLiteral("PersonGroup"));
    EXPECT_EQ(findTableDef(QStringLiteral("SEARCH.DB"))->name, QStringLiteral("Search"));
}

// Each index's SQL is read from sqlite_master; the "sql IS NOT NULL" filter leaves out SQLite's
// automatic indexes. The result is joined as "table:sql" lines, so one substring search can check
// an index by its table, name and columns, for example PictureInfo_PlaceID.
TEST(CatalogueSchema, SearchIndexesExistForReferenceColumns)
{
    TempCatalogue cat;
    auto db = cat.open();
    Statement st(*db,
                 QStringLiteral("SELECT tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    QStringList indexed;
    while (st.step())
        indexed << st.column(0).toString() + QLatin1Char(':') + st.column(1).toString();
    const QString all = indexed.join(QLatin1Char('\n'));
    for (const char* col : {"PlaceID", "CatagoryID", "SubCatagoryID", "PhotograherID", "RatingID", "MediaTypeID"})
        EXPECT_THAT(all.toStdString(), HasSubstr(QStringLiteral("PictureInfo:CREATE INDEX \"PictureInfo_%1\"")
                                                     .arg(QString::fromLatin1(col))
                                                     .toStdString()));
    EXPECT_THAT(all.toStdString(), HasSubstr("(\"StorageLocationID\", \"FileName\" COLLATE NOCASE)"));
    EXPECT_THAT(all.toStdString(), HasSubstr("\"PicturePeople_PersonID\""));
    EXPECT_THAT(all.toStdString(), HasSubstr("\"AlbumList_AlbumID\""));
}

// A new catalogue holds one Settings row with the product level and leaves Update closed. It has
// one Administrator security row with every logical field true, and one Supervisor user with a
// null password and SecurityID 1.
TEST(CatalogueCreate, InitialContents)
{
    kv::test::OpenDataModule m;
    auto& dm = m.dm;
    EXPECT_EQ(readText(dm.SettingsTable, QStringLiteral("ProductID")), QString::fromLatin1(kProductLevel));
    EXPECT_EQ(dm.SettingsTable.recordCount(), 1);
    EXPECT_EQ(dm.UpdateTable.active(), false);

    ASSERT_EQ(dm.SecurityTable.recordCount(), 1);
    EXPECT_EQ(readInteger(dm.SecurityTable, QStringLiteral("SecurityID")), 1);
    EXPECT_EQ(readText(dm.SecurityTable, QStringLiteral("SecurityDescription")), QStringLiteral("Administrator"));
    for (const QString& f : dm.SecurityTable.fieldNames()) {
        if (dm.SecurityTable.fieldType(f) == FieldType::Logical) {
            EXPECT_TRUE(readBool(dm.SecurityTable, f)) << f.toStdString();
        }
    }

    ASSERT_EQ(dm.UserSettingsTable.recordCount(), 1);
    EXPECT_EQ(readText(dm.UserSettingsTable, QStringLiteral("LoginName")), QStringLiteral("Supervisor"));
    EXPECT_TRUE(dm.UserSettingsTable.isNull(QStringLiteral("UserPassword")));
    EXPECT_EQ(readInteger(dm.UserSettingsTable, QStringLiteral("SecurityID")), 1);
    EXPECT_EQ(readInteger(dm.UserSettingsTable, QStringLiteral("UserID")), 1);
}

// Creating over an existing catalogue fails with "already exists", and the row written beforehand
// is still there afterwards.
TEST(CatalogueCreate, RefusesToReplaceAnExistingCatalogue)
{
    TempCatalogue cat;
    {
        auto db = cat.open();
        db->runLocalSql(QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"Kept\")"));
    }
    EXPECT_THAT(errorOf([&] { Database::create(cat.path()); }).toStdString(), HasSubstr("already exists"));
    auto db = cat.open();
    auto r = db->runLocalSql(QStringLiteral("Select PlaceDescription From \"Place.db\""));
    ASSERT_TRUE(r.rows->step());
    EXPECT_EQ(r.rows->column(0).toString(), QStringLiteral("Kept"));
}

// Each kind of bad location gets its own message: a missing directory, a plain file, an empty
// directory, and a catalogue file holding 4096 bytes of text.
TEST(CatalogueOpen, BadPlacesGiveClearMessages)
{
    QTemporaryDir dir;
    const QString notADir = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(notADir);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();

    QTemporaryDir textCatalogue;
    QFile fake(Database::catalogueFile(textCatalogue.path()));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(QByteArray(4096, 'x'));
    fake.close();

    const struct {
        QString dir;
        const char* expected;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing")), "Catalogue directory not found"},
        {notADir, "Not a directory"},
        {dir.path(), "No catalogue found in directory"},
        {textCatalogue.path(), "is not a Kestrelview catalogue"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(errorOf([&] { Database::open(c.dir, false); }).toStdString(), HasSubstr(c.expected))
            << c.dir.toStdString();
    }
    // nothing was created in the empty directory
    EXPECT_FALSE(QFileInfo::exists(Database::catalogueFile(dir.path())));
}

// Every byte after the first 4096 is overwritten with one repeated value. The open and the first
// read then run inside errorOf, because the damage may surface at either point; either way an
// error message must come back.
TEST(CatalogueOpen, DamagedCatalogueIsReportedNotCrashed)
{
    TempCatalogue cat;
    const QString file = Database::catalogueFile(cat.path());
    {
        auto db = cat.open();
        for (int i = 0; i < 200; ++i)
            db->runLocalSql(QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"Place %1\")").arg(i));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(4096);  // past the header page: damage the table pages
    f.write(QByteArray(f.size() - 4096, '\xA5'));
    f.close();
    const QString message = errorOf([&] {
        auto db = Database::open(cat.path(), false);
        Query q(db.get());
        q.addLine(QStringLiteral("Select * From \"Place.db\""));
        q.open();
    });
    EXPECT_FALSE(message.isEmpty());
    EXPECT_THAT(message.toStdString(),
                ::testing::AnyOf(HasSubstr("damaged"), HasSubstr("not a Kestrelview catalogue")));
}

TEST(CatalogueOpen, ReadOnlyFile)
{
    // The root user is exempt from file permission checks, so the read-only file would not be
    // refused.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    TempCatalogue cat;
    const QString file = Database::catalogueFile(cat.path());
    // Once the file is readable by its owner only, a read-write open is refused with "read-only".
    // A read-only open succeeds, but its writes are refused.
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    EXPECT_THAT(errorOf([&] { Database::open(cat.path(), false); }).toStdString(), HasSubstr("read-only"));
    auto db = Database::open(cat.path(), true);
    EXPECT_THAT(errorOf([&] { db->runLocalSql(QStringLiteral("Delete From \"Place.db\"")); }).toStdString(),
                HasSubstr("read-only"));
}

// On a read-only connection, table inserts, table edits and SQL deletes are all refused with
// "read-only".
TEST(CatalogueOpen, ReadOnlyConnectionRefusesEveryWrite)
{
    TempCatalogue cat;
    TProgramDataForm dm;
    dm.setDatabase(cat.open(true));
    dm.openTables(true);
    EXPECT_THAT(errorOf([&] { (void)dm.PlaceTable.insert(); }).toStdString(), HasSubstr("read-only"));
    EXPECT_THAT(errorOf([&] { dm.SettingsTable.edit(); }).toStdString(), HasSubstr("read-only"));
    EXPECT_THAT(errorOf([&] {
                    dm.KestrelviewDatabase()->runLocalSql(QStringLiteral("Delete From \"User.db\""));
                }).toStdString(),
                HasSubstr("read-only"));
}

TEST(CatalogueTool, CreateSqlAndTables)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new/catalogue"));
    // The catalogue path is nested under a directory that does not yet exist. Creating it succeeds
    // once; a second create of the same path exits with 1.
    auto created = runTool({QStringLiteral("create"), path});
    EXPECT_EQ(created.code, 0) << created.err.toStdString();
    EXPECT_EQ(runTool({QStringLiteral("create"), path}).code, 1);

    // Doubled quotes inside the double-quoted literal store one quote each, so the place is read
    // back as Lake "Blue".
    auto insert = runTool(
        {QStringLiteral("sql"), path,
         QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"Lake \"\"Blue\"\"\")")});
    EXPECT_EQ(insert.code, 0) << insert.err.toStdString();
    // The insert's output is the single line "1".
    EXPECT_EQ(insert.out, QStringLiteral("1\n"));
    runTool(
        {QStringLiteral("sql"), path,
         QStringLiteral(
             "Insert Into \"PictureInfo.db\" (PictureDescription, PlaceID, DateTaken) Values (\"p\", 1, \"07/04/2001\")")});

    auto select = runTool(
        {QStringLiteral("sql"), path,
         QStringLiteral("Select PI.PictureID, PI.PlaceID, PL.PlaceDescription, PI.DateTaken From \"PictureInfo.db\" PI "
                        "LEFT OUTER JOIN \"Place.db\" PL ON (PI.PlaceID = PL.PlaceID)")});
    EXPECT_EQ(select.code, 0) << select.err.toStdString();
    // IDs in Number fields print as whole numbers
    EXPECT_EQ(select.out,
              QStringLiteral("PictureID\tPlaceID\tPlaceDescription\tDateTaken\n1\t1\tLake \"Blue\"\t2001-07-04\n"));

    auto bad = runTool({QStringLiteral("sql"), path, QStringLiteral("Select NoSuchColumn From \"Place.db\"")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_THAT(bad.err.toStdString(), HasSubstr("no such column: NoSuchColumn"));

    // Lists 19 lines of three tab-separated fields. Here the third field is 1 for the tables that
    // hold a row (Users, Place, Settings) and 0 for Rating, Person Group and Update.
    auto tables = runTool({QStringLiteral("tables"), path});
    EXPECT_EQ(tables.code, 0) << tables.err.toStdString();
    const QStringList lines = tables.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[0], QStringLiteral("Users\tUser\t1"));
    EXPECT_EQ(lines[2], QStringLiteral("Place\tPlace\t1"));
    EXPECT_EQ(lines[8], QStringLiteral("Rating\tRatingList\t0"));
    EXPECT_EQ(lines[15], QStringLiteral("Person Group\tPeopleGroups\t0"));
    EXPECT_EQ(lines[17], QStringLiteral("Settings\tSettings\t1"));
    EXPECT_EQ(lines[18], QStringLiteral("Update\tUpdate\t0"));

    EXPECT_EQ(runTool({QStringLiteral("tables"), dir.filePath(QStringLiteral("none"))}).code, 1);
    // An unknown command exits with 2, unlike a failure on a catalogue, which exits with 1.
    EXPECT_EQ(runTool({QStringLiteral("bogus")}).code, 2);
}

// A plain file sits where the Sessions directory belongs. Commands that change the catalogue (an
// insert, pack) exit with 1 and "it cannot be listed"; reading commands still exit with 0.
TEST(CatalogueTool, ACommandThatChangesTheCatalogueRefusesWhenItCannotBeListed)
{
    TempCatalogue cat;
    // Where the programs using the catalogue are listed, a file stands.
    QFile blocker(cat.path() + QStringLiteral("/Sessions"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString insert = QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"Lake\")");
    const struct {
        QStringList arguments;
        int code;
    } cases[] = {
        {{"sql", cat.path(), insert}, 1},
        {{"pack", cat.path()}, 1},
        {{"sql", cat.path(), "Select * From \"Place.db\""}, 0},
        {{"tables", cat.path()}, 0},
        {{"settings", cat.path()}, 0},
        {{"check", cat.path()}, 0},
    };
    for (const auto& c : cases) {
        const CommandResult result = runTool(c.arguments);
        EXPECT_EQ(result.code, c.code) << c.arguments.join(' ').toStdString() << ": " << result.err.toStdString();
        if (c.code == 1) {
            EXPECT_THAT(result.err.toStdString(), HasSubstr("it cannot be listed"));
        }
    }
    // No place row exists afterwards, which shows the refused insert never ran.
    auto db = cat.open();
    Statement places(*db, QStringLiteral("SELECT count(*) FROM Place"));
    places.step();
    EXPECT_EQ(places.column(0).toInt(), 0);
}

TEST(CatalogueOpen, ACatalogueHeldLockedByAnotherProgramGivesAClearMessage)
{
    TempCatalogue cat;
    auto holder = cat.open();
    // In exclusive locking mode, the write inside BEGIN EXCLUSIVE keeps the file locked until the
    // COMMIT at the end.
    holder->exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    holder->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    holder->exec(QStringLiteral("UPDATE \"Settings\" SET \"FTPPort\" = 1"));
    // A second connection opened with the third argument 300 must report "locked by another
    // program" when it reads.
    const QString message = errorOf([&] {
        auto db = Database::open(cat.path(), false, 300);
        db->runLocalSql(QStringLiteral("Select * From \"Place.db\""));
    });
    EXPECT_THAT(message.toStdString(), HasSubstr("locked by another program"));
    holder->exec(QStringLiteral("COMMIT"));
}

// A query with "?" marks runs on a statement the connection prepares once:
// each run binds its own values, sees rows written since, and a statement
// the catalogue cannot run is reported with its text.
TEST(CatalogueQuery, PreparedQueryBindsItsValuesOnEveryRun)
{
    TempCatalogue cat;
    auto db = cat.open();
    // The second description holds double quotes, so binding must match it exactly as written.
    db->exec(QStringLiteral("INSERT INTO Place (PlaceID, PlaceDescription) VALUES (1, 'Home'), (2, 'Say \"hi\"')"));
    Query q(db.get());
    q.addLine(QStringLiteral("Select *"));
    q.addLine(QStringLiteral("From \"Place.db\""));
    q.addLine(QStringLiteral("Where PlaceID = ? Or PlaceDescription = ?"));
    const struct {
        QVariantList values;
        QStringList expected;
    } cases[] = {
        {{1, QString()}, {QStringLiteral("Home")}},
        {{-1, QStringLiteral("Say \"hi\"")}, {QStringLiteral("Say \"hi\"")}},
        {{7, QStringLiteral("' Or 1=1 Or '")}, {}},
    };
    // The third row binds text shaped like SQL; it matches no row, because the text is bound as a
    // value.
    for (const auto& c : cases) {
        q.openWith(c.values);
        QStringList found;
        for (; !q.eof(); q.next())
            found << readText(q, QStringLiteral("PlaceDescription"));
        EXPECT_EQ(found, c.expected) << c.values.first().toInt();
        // Each run is closed before the next openWith binds new values.
        q.close();
    }
    // The same query text gives back the same prepared statement. A row inserted after preparation
    // is still found by the next run.
    Statement& kept = db->preparedLocalSql(q.text());
    db->exec(QStringLiteral("INSERT INTO Place (PlaceID, PlaceDescription) VALUES (3, 'Later')"));
    EXPECT_EQ(&db->preparedLocalSql(q.text()), &kept);
    q.openWith({3, QString()});
    EXPECT_EQ(readText(q, QStringLiteral("PlaceDescription")), QStringLiteral("Later"));

    // Run without values, a "?" is refused rather than read as Null.
    for (const char* text :
         {"Select * From \"Place.db\" Where PlaceID = ?", "Delete From \"Place.db\" Where PlaceDescription = ?"}) {
        const QString statement = QString::fromUtf8(text);
        EXPECT_THAT(errorOf([&] { db->runLocalSql(statement); }).toStdString(),
                    HasSubstr("a value marked \"?\" is not given in: " + statement.toStdString()));
    }
    // A "?" inside quotes is part of the text, not a parameter, so no value is required.
    EXPECT_EQ(db->runLocalSql(QStringLiteral("Select Count(*) From \"Place.db\" Where PlaceDescription = \"?\""))
                  .rows->parameterCount(),
              0);

    // A statement that cannot be prepared is reported with its own text, and the query stays
    // inactive.
    q.clearSql();
    q.addLine(QStringLiteral("Select Nowhere From \"Place.db\" Where PlaceID = ?"));
    EXPECT_THAT(errorOf([&] { q.openWith({1}); }).toStdString(), HasSubstr("Select Nowhere"));
    EXPECT_FALSE(q.active());
}

namespace {

// Counts the rows select returns, using a kept statement that comes back reset for the next use.
int placeCount(Database& db, const QString& select)
{
    CachedStatement st(db, select);
    int rows = 0;
    while (st->step())
        ++rows;
    return rows;
}

}  // namespace

// Statements the connection keeps prepared come back reset on every use: a
// use that stops early or fails leaves no read open (it would hide other
// programs' changes and keep the log from being emptied) and no bindings
// behind, and a failed write does not spoil its statement.
TEST(CachedStatements, EveryUseEndsWithoutAReadOpen)
{
    // Two connections share one catalogue. After each kind of use, the other connection inserts a
    // row; its log must be emptied and the first connection must see the new count.
    TempCatalogue cat;
    auto db = cat.open();
    auto other = cat.open();
    const QString select = QStringLiteral("SELECT PlaceDescription FROM Place ORDER BY PlaceID");
    const QString insert = QStringLiteral("INSERT INTO Place (PlaceID, PlaceDescription) VALUES (?, ?)");
    const auto addPlace = [&](int id) {
        CachedStatement st(*db, insert);
        st->bind(1, id);
        st->bind(2, QStringLiteral("Place %1").arg(id));
        st->step();
    };
    addPlace(1);
    const struct {
        const char* use;
        std::function<void()> run;
    } uses[] = {
        {"stopped on its first row",
         [&] {
             CachedStatement st(*db, select);
             st->step();
         }},
        {"left by an error",
         [&] {
             errorOf([&] {
                 CachedStatement st(*db, select);
                 st->step();
                 throw EngineError(QStringList{QStringLiteral("stopped")});
             });
         }},
        {"a write refused by the catalogue",
         [&] { EXPECT_THAT(errorOf([&] { addPlace(1); }).toStdString(), HasSubstr("UNIQUE")); }},
        {"bound and never stepped", [&] { CachedStatement(*db, insert)->bind(1, 99); }},
    };
    // Starts at the one row added above, and grows by one for each use's row inserted by the other
    // connection.
    int places = 1;
    for (const auto& u : uses) {
        u.run();
        other->exec(
            QStringLiteral("INSERT INTO Place (PlaceDescription) VALUES ('%1')").arg(QString::fromLatin1(u.use)));
        ++places;
        EXPECT_TRUE(logEmptied(*other)) << u.use;
        EXPECT_EQ(placeCount(*db, select), places) << u.use;  // the other program's row is seen
    }
    // The insert that failed on the duplicate ID writes again.
    addPlace(100);  // the statement that failed writes again
    {
        CachedStatement st(*db, insert);  // the ID bound and dropped above is gone
        st->bind(2, QStringLiteral("without ID"));
        st->step();
    }
    // The two extra rows are ID 100 and the row written without an ID.
    EXPECT_EQ(placeCount(*db, select), places + 2);
    // The ID bound and never stepped was never written.
    EXPECT_EQ(placeCount(*db, QStringLiteral("SELECT 1 FROM Place WHERE PlaceID = 99")), 0);
    EXPECT_TRUE(logEmptied(*other));
}

// A kept statement asked for again while it is still stepping gives a
// second one, so neither loses its place; and what a kept statement writes
// is seen by a WrittenTables begun after it was prepared.
TEST(CachedStatements, ANestedUseAndWrittenTablesWork)
{
    TempCatalogue cat;
    auto db = cat.open();
    db->exec(QStringLiteral("INSERT INTO Place (PlaceID, PlaceDescription) VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    const QString select = QStringLiteral("SELECT PlaceDescription FROM Place ORDER BY PlaceID");
    QStringList seen;
    {
        CachedStatement outer(*db, select);
        while (outer->step()) {
            seen << outer->column(0).toString();
            CachedStatement inner(*db, select);
            // Asking for the statement again while the outer one is stepping yields a different
            // statement.
            EXPECT_NE(&*inner, &*outer);
            // A third statement runs a full count inside the loop without moving the outer
            // statement's place.
            EXPECT_EQ(placeCount(*db, select), 3);
        }
    }
    EXPECT_EQ(seen, QStringList({"a", "b", "c"}));

    const QString insert = QStringLiteral("INSERT INTO Person (PersonDescription) VALUES ('x')");
    // The first run prepares the insert before WrittenTables begins, so Person is not yet listed.
    // The second run of the same kept statement, after WrittenTables has begun, is recorded.
    CachedStatement(*db, insert)->step();
    WrittenTables written(*db);
    EXPECT_FALSE(written.contains(QStringLiteral("Person")));
    CachedStatement(*db, insert)->step();
    EXPECT_TRUE(written.contains(QStringLiteral("Person")));
}
