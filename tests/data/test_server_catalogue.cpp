// A catalogue on a PostgreSQL server: the checks made before it is used,
// making one, copying catalogues between the two backends, and Local SQL
// giving the same rows in the same order on both.

#include "admin/CatalogueDump.h"
#include "admin/DatabaseMaintenance.h"
#include "admin/TableInformation.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/EngineError.h"
#include "data/PgConnection.h"
#include "data/ServerCatalogue.h"
#include "support/PgTestDatabase.h"
#include "support/QtPrinters.h"
#include "support/TempCatalogue.h"
#include "support/ToolRun.h"
#include "tools/catalogue/CatalogueCommand.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kv::data;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

QString engineErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EngineError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Rows of a Local SQL SELECT on a catalogue file, each row's values as text
// joined by "|", "<null>" for Null.
QStringList fileRows(Database& db, const QString& localSql)
{
    auto r = db.runLocalSql(localSql);
    QStringList rows;
    while (r.rows->step()) {
        QStringList values;
        for (int c = 0; c < r.rows->columnCount(); ++c)
            values << (r.rows->column(c).isNull() ? QStringLiteral("<null>") : valueText(r.rows->column(c)));
        rows << values.join(u'|');
    }
    return rows;
}

// The same on a server catalogue, translated for PostgreSQL.
QStringList serverRows(PgConnection& c, const QString& localSql)
{
    const ProgramSchemaInfo schema;
    const TranslatedSql t = translateLocalSql(localSql, schema, SqlDialect::Postgres);
    QStringList rows;
    for (const QString& s : t.statements) {
        const PgResult r = c.exec(s);
        for (int i = 0; i < r.rows(); ++i) {
            QStringList values;
            for (int col = 0; col < r.columns(); ++col)
                values << (r.isNull(i, col) ? QStringLiteral("<null>") : valueText(r.value(i, col)));
            rows << values.join(u'|');
        }
    }
    return rows;
}

void runOnFile(Database& db, const QStringList& localSql)
{
    for (const QString& s : localSql)
        db.runLocalSql(s);
}

void runOnServer(PgConnection& c, const QStringList& localSql)
{
    const ProgramSchemaInfo schema;
    for (const QString& s : localSql)
        for (const QString& statement : translateLocalSql(s, schema, SqlDialect::Postgres).statements)
            c.exec(statement);
}

// ------------------------------------------------------------ start-up checks

TEST(ServerChecks, VersionFromItsText)
{
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"15.18 (Debian 15.18-0+deb12u1)", true},
        {"16beta2", true},
        {"17.0", true},
        {"14.11", false},
        {"9.6.24", false},
        {"", false},
        {"unknown", false},
    };
    for (const auto& c : cases) {
        const QString problem = serverVersionProblem(QString::fromLatin1(c.text));
        EXPECT_EQ(problem.isEmpty(), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_THAT(problem.toStdString(), HasSubstr("PostgreSQL 15 Or Higher")) << c.text;
        }
    }
}

TEST(ServerChecks, CharacterTypeThatLeavesAccentsAloneIsRefused)
{
    for (const char* refused : {"C", "POSIX", "posix"})
        EXPECT_THAT(characterTypeProblem(QString::fromLatin1(refused)).toStdString(), HasSubstr("LC_CTYPE")) << refused;
    for (const char* accepted : {"C.UTF-8", "en_US.UTF-8", "de_DE.utf8"})
        EXPECT_TRUE(characterTypeProblem(QString::fromLatin1(accepted)).isEmpty()) << accepted;
}

TEST(ServerChecks, LocationKinds)
{
    EXPECT_TRUE(isServerLocation(QStringLiteral("postgresql://club@db.example:5432/pictures")));
    EXPECT_TRUE(isServerLocation(QStringLiteral("  postgres://club@db/pictures")));
    EXPECT_FALSE(isServerLocation(QStringLiteral("/home/club/Catalogue/")));
    EXPECT_FALSE(isServerLocation(QStringLiteral("postgresql.d/")));
    // A password written into the location is never shown.
    EXPECT_EQ(shownServerLocation(QStringLiteral("postgresql://club:secret@db.example:5433/pictures")),
              QStringLiteral("postgresql://club@db.example:5433/pictures"));
}

TEST(ServerChecks, BadLocationsGiveTheirOwnMessage)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    kv::test::PgTestDatabase foreign(cluster);
    foreign.connect()->exec(QStringLiteral("CREATE TABLE invoices (id integer)"));
    kv::test::PgTestDatabase empty(cluster);
    const struct {
        QString uri;
        bool mustHoldCatalogue;
        const char* message;
    } cases[] = {
        {QStringLiteral("postgresql://club@host:notaport/pictures"), true, "not a valid PostgreSQL connection URI"},
        {cluster.uri(QString()), true, "names no database"},
        {QStringLiteral("postgresql://club:secret@127.0.0.1:1/pictures?connect_timeout=5"), true,
         "Cannot reach the PostgreSQL server"},
        {cluster.uri(empty.name(), QStringLiteral("nosuchuser")), true, "refused the user name or password"},
        {cluster.uri(QStringLiteral("no_such_database")), true, "has no database"},
        {foreign.uri(), true, "tables of another kind"},
        {foreign.uri(), false, "tables of another kind"},
        {empty.uri(), true, "holds no catalogue"},
        {cluster.uri(QStringLiteral("kv_c_ctype")), true, "(LC_CTYPE) is C,"},
    };
    for (const auto& c : cases) {
        const QString message = engineErrorOf(
            [&] { openServerCatalogue(c.uri, c.mustHoldCatalogue, QStringLiteral("test")); });
        EXPECT_THAT(message.toStdString(), HasSubstr(c.message)) << c.uri.toStdString();
        EXPECT_THAT(message.toStdString(), Not(HasSubstr("secret")));
    }
}

// ------------------------------------------------------------------- create

TEST(ServerCatalogue, CreateMakesTheFirstRowsOnceOnly)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    kv::test::PgTestDatabase db(cluster);
    createServerCatalogue(db.uri());
    auto c = openServerCatalogue(db.uri(), true, QStringLiteral("test"));
    EXPECT_THAT(serverRows(*c, QStringLiteral("Select LoginName, SecurityID From \"User.db\"")),
                ElementsAreArray({QStringLiteral("Supervisor|1")}));
    EXPECT_THAT(serverRows(*c, QStringLiteral("Select ProductID, ShowPreview From \"Settings.db\"")),
                ElementsAreArray({QStringLiteral("%1|1").arg(QString::fromLatin1(kProductLevel))}));
    EXPECT_THAT(engineErrorOf([&] { createServerCatalogue(db.uri()); }).toStdString(),
                HasSubstr("A catalogue already exists"));
    // The next automatic number follows the first rows given by number.
    c->exec(QStringLiteral("INSERT INTO \"Place\" (\"PlaceDescription\") VALUES ('Harbour')"));
    EXPECT_THAT(serverRows(*c, QStringLiteral("Select PlaceID From \"Place.db\"")),
                ElementsAreArray({QStringLiteral("1")}));
}

// ----------------------------------------------------- the same on both ends

// Names that SQLite orders by code point, NOCASE folding only A-Z.
const QStringList kPlaceRows = {
    QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"école\")"),
    QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"Zürich\")"),
    QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"apple\")"),
    QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"Apple\")"),
    QStringLiteral("Insert Into \"Place.db\" (PlaceComments) Values (\"no name\")"),
    QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"École\")"),
    QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"_under\")"),
    QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"Ölberg\")"),
    QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"zebra\")"),
    QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"apple\")"),
};

struct BothEnds {
    QTemporaryDir dir;
    std::unique_ptr<Database> file;
    std::unique_ptr<kv::test::PgTestDatabase> serverDb;
    std::unique_ptr<PgConnection> server;

    explicit BothEnds(const kv::test::PgCluster& cluster)
    {
        Database::create(dir.path());
        file = Database::open(dir.path(), false);
        serverDb = std::make_unique<kv::test::PgTestDatabase>(cluster);
        createServerCatalogue(serverDb->uri());
        server = openServerCatalogue(serverDb->uri(), true, QStringLiteral("test"));
    }
    void run(const QStringList& localSql)
    {
        runOnFile(*file, localSql);
        runOnServer(*server, localSql);
    }
};

TEST(ServerCatalogue, OrdersAsSqliteWithAccentsMixedCaseAndNulls)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    BothEnds ends(cluster);
    ends.run(kPlaceRows);
    const struct {
        const char* localSql;
        QStringList expected;
    } cases[] = {
        // Binary order, Null (the blank name) first.
        {"Select PlaceDescription From \"Place.db\" Order By PlaceDescription",
         {"<null>", "Apple", "Zürich", "_under", "apple", "apple", "zebra", "École", "Ölberg", "école"}},
        // Descending: Null last.
        {"Select PlaceDescription From \"Place.db\" Order By PlaceDescription Desc",
         {"école", "Ölberg", "École", "zebra", "apple", "apple", "_under", "Zürich", "Apple", "<null>"}},
        // Groups in NOCASE order: only A-Z folded (to small letters, so "_"
        // comes before them), accented capitals left as they are.
        {"Select PlaceDescription, Count(*) From \"Place.db\" Group By PlaceDescription",
         {"<null>|1", "_under|1", "Apple|1", "apple|2", "zebra|1", "Zürich|1", "École|1", "Ölberg|1", "école|1"}},
        // Upper knows every alphabet; Like tells letter case apart.
        {"Select PlaceDescription From \"Place.db\" Where Upper(PlaceDescription) = \"ÉCOLE\" "
         "Order By PlaceDescription",
         {"École", "école"}},
        {"Select PlaceDescription From \"Place.db\" Where PlaceDescription Like \"app%\"", {"apple", "apple"}},
        {"Select PlaceComments From \"Place.db\" Where PlaceDescription = \"\"", {"no name"}},
        {"Select Lower(PlaceDescription) From \"Place.db\" Where PlaceDescription Like \"Ö%\"", {"ölberg"}},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf8(c.localSql);
        EXPECT_THAT(fileRows(*ends.file, sql), ElementsAreArray(c.expected)) << "SQLite: " << c.localSql;
        EXPECT_THAT(serverRows(*ends.server, sql), ElementsAreArray(c.expected)) << "PostgreSQL: " << c.localSql;
    }
}

TEST(ServerCatalogue, DatesBooleansAndLayoutChangesAsOnFile)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    BothEnds ends(cluster);
    ends.run({
        QStringLiteral("Insert Into \"Person.db\" (PersonDescription, Birthdate, PersonModifiedDate) "
                       "Values (\"Ada\", \"12/10/1815\", \"01/02/2024 13:45\")"),
        QStringLiteral("Insert Into \"Person.db\" (PersonDescription, Birthdate) Values (\"Bo\", \"02/29/2000\")"),
        QStringLiteral("Insert Into \"MediaType.db\" (MediaTypeDescription, ShowFileName, ShowSlide) "
                       "Values (\"Film\", True, False)"),
        QStringLiteral("Alter Table \"Person.db\" Add Nickname Char(20), Add Seen Boolean"),
        QStringLiteral(
            "Update \"Person.db\" Set Nickname = \"Countess\", Seen = True Where PersonDescription = \"Ada\""),
    });
    const char* cases[] = {
        "Select PersonDescription, Birthdate, PersonModifiedDate From \"Person.db\" "
        "Where Birthdate < \"01/01/1900\"",
        "Select PersonDescription From \"Person.db\" Where Birthdate Between \"01/01/1999\" And \"12/31/2000\"",
        "Select PersonDescription, Nickname, Seen From \"Person.db\" Order By Nickname",
        "Select MediaTypeDescription From \"MediaType.db\" Where ShowFileName = True And ShowSlide = False",
        "Select Count(*), Max(Birthdate) From \"Person.db\"",
    };
    for (const char* sql : cases) {
        const QString text = QString::fromUtf8(sql);
        const QStringList onFile = fileRows(*ends.file, text);
        EXPECT_FALSE(onFile.isEmpty()) << sql;
        EXPECT_EQ(serverRows(*ends.server, text), onFile) << sql;
    }
    // A text longer than its field is refused on both, and changes nothing.
    const QString tooLong = QStringLiteral("Update \"Person.db\" Set Nickname = \"%1\"").arg(QString(21, u'x'));
    EXPECT_THROW(runOnFile(*ends.file, {tooLong}), EngineError);
    EXPECT_THROW(runOnServer(*ends.server, {tooLong}), PgError);
}

// A text too long for its field gets the same message on both backends,
// naming the field (also among fields of the same width), whether Local SQL
// wrote it out or the engine bound it; nothing of the statement is kept.
TEST(ServerCatalogue, ATextTooLongNamesItsFieldAsOnFile)
{
    kv::test::TempCatalogue file(kv::test::Backend::File), server(kv::test::Backend::Server);
    if (!server.available())
        GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
    const QString x41(41, u'x');
    const struct {
        QString localSql;  // empty: the engine's statement below
        QString engineSql;
        QVariantList values;
        const char* message;
    } cases[] = {
        {QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"%1\")").arg(QString(51, u'y')),
         {},
         {},
         "Text too long for field PlaceDescription of Place: it holds at most 50 characters."},
        {QStringLiteral("Update \"Place.db\" Set PlaceCommentsChar = \"ok\", PlaceDescription = \"%1\"")
             .arg(QString(51, QChar(0x00E9))),
         {},
         {},
         "Text too long for field PlaceDescription of Place: it holds at most 50 characters."},
        {QStringLiteral(
             "Insert Into \"Person.db\" (PersonDescription, Address1, City) Values (\"Ann\", \"Mill Lane\", \"%1\")")
             .arg(x41),
         {},
         {},
         "Text too long for field City of Person: it holds at most 40 characters."},
        {{},
         QStringLiteral("INSERT INTO Person (PersonDescription, Country, State) VALUES (?, ?, ?)"),
         {QStringLiteral("Bo"), x41, QStringLiteral("Kent")},
         "Text too long for field Country of Person: it holds at most 40 characters."},
        {{},
         QStringLiteral("UPDATE Settings SET ProductID = ?"),
         {QStringLiteral("0123456789ABC")},
         "Text too long for field ProductID of Settings: it holds at most 12 characters."},
    };
    for (auto* catalogue : {&file, &server}) {
        auto db = catalogue->open();
        const bool onServer = catalogue == &server;
        db->runLocalSql(QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"Harbour\")"));
        for (const auto& c : cases) {
            const QString error = engineErrorOf([&] {
                if (!c.localSql.isEmpty()) {
                    db->runLocalSql(c.localSql);
                    return;
                }
                WriteTransaction tx(*db);
                Statement st(*db, c.engineSql);
                for (int i = 0; i < c.values.size(); ++i)
                    st.bind(i + 1, c.values[i]);
                st.step();
                tx.commit();
            });
            EXPECT_EQ(error.section(u'\n', 0, 0), QString::fromLatin1(c.message))
                << (onServer ? "server: " : "file: ") << error.toStdString();
        }
        EXPECT_THAT(fileRows(*db, QStringLiteral("Select Count(*) From \"Person.db\"")),
                    ElementsAreArray({QStringLiteral("0")}));
        EXPECT_THAT(fileRows(*db, QStringLiteral("Select PlaceDescription From \"Place.db\"")),
                    ElementsAreArray({QStringLiteral("Harbour")}));
        EXPECT_THAT(fileRows(*db, QStringLiteral("Select ProductID From \"Settings.db\"")),
                    ElementsAreArray({QString::fromLatin1(kProductLevel)}));
    }
}

// --------------------------------------------------------------------- copy

// A catalogue file with rows of every kind, and an automatic number whose
// counter is ahead of its highest ID (the top row was deleted).
void fillCatalogue(Database& db)
{
    runOnFile(db, kPlaceRows);
    runOnFile(db, {
                      QStringLiteral("Insert Into \"Person.db\" (PersonDescription, Birthdate, PersonModifiedDate, "
                                     "PersonComments) Values (\"Ada\", \"12/10/1815\", \"01/02/2024 13:45:07\", "
                                     "\"line one\nline 'two' \"\"quoted\"\"\")"),
                      QStringLiteral("Insert Into \"MediaType.db\" (MediaTypeDescription, ShowFileName) "
                                     "Values (\"Film\", True)"),
                      QStringLiteral("Insert Into \"RatingList.db\" (UserID, RatingID) Values (1, 7)"),
                      QStringLiteral("Insert Into \"RatingList.db\" (UserID, RatingID) Values (1, 3)"),
                      QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"deleted top\")"),
                      QStringLiteral("Delete From \"Place.db\" Where PlaceDescription = \"deleted top\""),
                  });
}

TEST(ServerCatalogue, CopyFileToServerAndBackGivesEqualDumps)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    QTemporaryDir first, second;
    Database::create(first.path());
    {
        auto db = Database::open(first.path(), false);
        fillCatalogue(*db);
    }
    kv::test::PgTestDatabase server(cluster);
    std::vector<qint64> seen;
    const CopyReport there = copyCatalogue(first.path(), server.uri(), [&](const QString&, qint64 done, qint64 total) {
        seen.push_back(done);
        return done <= total;
    });
    EXPECT_GT(there.rows, 10);
    EXPECT_FALSE(seen.empty());

    // The server goes on from the file's counter: the deleted top ID is not
    // given again.
    {
        auto c = openServerCatalogue(server.uri(), true, QStringLiteral("test"));
        const PgResult r = c->exec(
            QStringLiteral("INSERT INTO \"Place\" (\"PlaceDescription\") VALUES ('new') "
                           "RETURNING \"PlaceID\""));
        EXPECT_EQ(r.value(0, 0).toLongLong(), 12);
        c->exec(QStringLiteral("DELETE FROM \"Place\" WHERE \"PlaceID\" = 12"));
    }
    copyCatalogue(server.uri(), second.path());
    auto a = Database::open(first.path(), true);
    auto b = Database::open(second.path(), true);
    // The counter moved on by the row given and deleted on the server.
    const QStringList before = kv::test::dumpCatalogue(*a);
    QStringList after = kv::test::dumpCatalogue(*b);
    EXPECT_TRUE(after.removeOne(QStringLiteral("sqlite_sequence|Place|12")));
    QStringList expected = before;
    EXPECT_TRUE(expected.removeOne(QStringLiteral("sqlite_sequence|Place|11")));
    EXPECT_EQ(after, expected);
}

TEST(ServerCatalogue, CopyLeavesTheTargetAsItWasWhenRefusedOrStopped)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    QTemporaryDir source, target;
    Database::create(source.path());
    {
        auto db = Database::open(source.path(), false);
        fillCatalogue(*db);
    }
    kv::test::PgTestDatabase server(cluster);
    // Stopped half way: the server database stays empty.
    EXPECT_THAT(engineErrorOf([&] {
                    copyCatalogue(source.path(), server.uri(),
                                  [](const QString& table, qint64, qint64) { return table != u"Person"; });
                }).toStdString(),
                HasSubstr("The copy was stopped"));
    EXPECT_EQ(server.connect()
                  ->exec(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                        "WHERE table_schema = 'public'"))
                  .value(0, 0)
                  .toLongLong(),
              0);
    // Into a catalogue that exists: refused, untouched.
    copyCatalogue(source.path(), server.uri());
    EXPECT_THAT(engineErrorOf([&] { copyCatalogue(source.path(), server.uri()); }).toStdString(),
                HasSubstr("A catalogue already exists"));
    // Stopped on its way into a directory: no catalogue is left there.
    EXPECT_THAT(engineErrorOf([&] {
                    copyCatalogue(server.uri(), target.path(),
                                  [](const QString& table, qint64, qint64) { return table != u"Person"; });
                }).toStdString(),
                HasSubstr("The copy was stopped"));
    EXPECT_FALSE(Database::catalogueExists(target.path()));
}

// ------------------------------------------------------ the server goes away

qint64 placeCount(Database& db)
{
    return db.server()->exec(QStringLiteral("SELECT count(*) FROM \"Place\"")).value(0, 0).toLongLong();
}

// The connection is cut in the middle of a post (the server restarted, the
// network went down): the post fails with a clear message, nothing of it
// is kept, and the next action connects again.
TEST(ServerCatalogue, ALostConnectionFailsThePostCleanlyAndTheNextActionReconnects)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    kv::test::OpenDataModule m(kv::test::Backend::Server);
    auto admin = PgConnection::connect(cluster.uri(QStringLiteral("postgres")), QStringLiteral("test admin"));
    Table& places = m.dm.PlaceTable;
    kv::test::addRow(places, {{"PlaceDescription", "Harbour"}});

    const qint64 pid = m.db().server()->exec(QStringLiteral("SELECT pg_backend_pid()")).value(0, 0).toLongLong();
    places.duringPost = [&](Table&) {
        admin->exec(QStringLiteral("SELECT pg_terminate_backend($1)"), {pid});
        // Written, not yet committed: the next statement meets the cut.
        m.db().exec(QStringLiteral("SELECT 1"));
    };
    ASSERT_TRUE(places.insert());
    places.setFieldValue(QStringLiteral("PlaceDescription"), QStringLiteral("Lighthouse"));
    const QString message = engineErrorOf([&] { places.post(); });
    EXPECT_THAT(message.toStdString(), HasSubstr("connection to the catalogue server was lost"));
    places.duringPost = nullptr;
    places.cancel();

    // The next action connects again; the cut post left nothing behind.
    EXPECT_EQ(placeCount(m.db()), 1);
    kv::test::addRow(places, {{"PlaceDescription", "Lighthouse"}});
    EXPECT_EQ(placeCount(m.db()), 2);
    const auto other = openServerCatalogue(m.catalogue.path(), true, QStringLiteral("test"));
    EXPECT_THAT(
        serverRows(*other, QStringLiteral("Select PlaceDescription From \"Place.db\" Order By PlaceDescription")),
        ElementsAreArray({QStringLiteral("Harbour"), QStringLiteral("Lighthouse")}));
}

// ----------------------------------------------------------- the command line

using ToolRun = kv::test::ToolRun;

ToolRun runTool(const QStringList& args) { return kv::test::RunToolHere(args); }

TEST(ServerCatalogue, TheToolMakesCopiesAndReadsCatalogueOnAServer)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    kv::test::PgTestDatabase made(cluster), copied(cluster);
    QTemporaryDir dir;
    ASSERT_EQ(runTool({QStringLiteral("create"), made.uri()}).code, 0);
    kv::test::trustSupervisor(made.uri());
    const ToolRun added = runTool({QStringLiteral("sql"), made.uri(),
                                   QStringLiteral("Insert Into \"Place.db\" (PlaceDescription) Values (\"Pier\")")});
    EXPECT_EQ(added.code, 0) << added.err.toStdString();
    const ToolRun copy = runTool({QStringLiteral("copy"), made.uri(), dir.path()});
    EXPECT_EQ(copy.code, 0) << copy.err.toStdString();
    EXPECT_THAT(copy.out.toStdString(), HasSubstr("Place: 1 rows"));
    EXPECT_THAT(copy.err.toStdString(), HasSubstr("Copying Place: "));
    EXPECT_EQ(runTool({QStringLiteral("copy"), dir.path(), copied.uri()}).code, 0);
    kv::test::trustSupervisor(copied.uri());
    const ToolRun read = runTool(
        {QStringLiteral("sql"), copied.uri(), QStringLiteral("Select PlaceDescription From \"Place.db\"")});
    EXPECT_EQ(read.out, QStringLiteral("PlaceDescription\nPier\n"));

    // A problem with the server is told at once, as the command's error.
    const ToolRun refused = runTool({QStringLiteral("tables"), cluster.uri(QStringLiteral("kv_c_ctype"))});
    EXPECT_EQ(refused.code, 1);
    EXPECT_THAT(refused.err.toStdString(), HasSubstr("LC_CTYPE"));
}

// -------------------------------------------------------------- maintenance

TEST(ServerCatalogue, CheckPackClearInformationAndBackupOnAServer)
{
    kv::test::OpenDataModule m(kv::test::Backend::Server);
    if (!m.available())
        GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
    const QString uri = m.catalogue.path();
    kv::test::addRow(m.dm.PlaceTable, {{"PlaceDescription", "Pier"}});
    kv::test::addRow(m.dm.PlaceTable, {{"PlaceDescription", "Quay"}});

    const ToolRun sound = runTool({QStringLiteral("check"), uri});
    EXPECT_EQ(sound.code, 0) << sound.out.toStdString();
    EXPECT_TRUE(sound.out.startsWith(QStringLiteral("ok\n"))) << sound.out.toStdString();
    EXPECT_THAT(sound.out.toStdString(), HasSubstr("amcheck"));

    // A reference to no row, and a counter behind its table's highest ID.
    // The test's own connection, not the role the tool logged on as.
    clearServerLogin();
    auto admin = openServerCatalogue(uri, true, QStringLiteral("test"));
    admin->exec(QStringLiteral("INSERT INTO \"RatingList\" (\"UserID\", \"RatingID\") VALUES (1, 42)"));
    admin->exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('\"Place\"', 'PlaceID'), 1)"));
    const ToolRun faults = runTool({QStringLiteral("check"), uri});
    EXPECT_EQ(faults.code, 1);
    EXPECT_THAT(faults.out.toStdString(),
                HasSubstr("RatingList.RatingID: 1 row(s) name a Rating that does not exist."));
    EXPECT_THAT(faults.out.toStdString(),
                HasSubstr("Place: the next automatic PlaceID is 2, not above the highest PlaceID 2."));
    admin->exec(QStringLiteral("DELETE FROM \"RatingList\""));
    admin->exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('\"Place\"', 'PlaceID'), 2)"));

    // The Information window's sizes come from the server.
    EXPECT_GT(kv::admin::TablePageBytes(m.db()).value(QStringLiteral("PLACE")), 0);

    // Backup writes a catalogue directory.
    QTemporaryDir target;
    const ToolRun backup = runTool({QStringLiteral("backup"), uri, target.path()});
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
    {
        auto copy = Database::open(target.path(), true);
        EXPECT_THAT(fileRows(*copy, QStringLiteral("Select PlaceDescription From \"Place.db\" Order By PlaceID")),
                    ElementsAreArray({QStringLiteral("Pier"), QStringLiteral("Quay")}));
    }

    // Pack (VACUUM) and Clear: the places go and their numbering restarts.
    const kv::admin::PackSizes sizes = kv::admin::PackDatabase(m.dm, {});
    EXPECT_GT(sizes.before, 0);
    EXPECT_GT(sizes.after, 0);
    kv::admin::ClearDatabase(m.dm, {});
    EXPECT_EQ(placeCount(m.db()), 0);
    kv::test::addRow(m.dm.PlaceTable, {{"PlaceDescription", "New"}});
    EXPECT_EQ(readInteger(m.dm.PlaceTable, QStringLiteral("PlaceID")), 1);
}

}  // namespace
