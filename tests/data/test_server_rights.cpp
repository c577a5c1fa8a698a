// Rights the PostgreSQL server enforces for a catalogue on it: each user's
// own role, with his password, reading only the pictures of his ratings and
// doing only what his profile allows, whatever client it uses.

#include "admin/DatabaseMaintenance.h"
#include "data/Database.h"
#include "data/EngineError.h"
#include "data/ProgramDataForm.h"
#include "data/SchemaUpdates.h"
#include "data/SystemInfo.h"
#include "data/PgConnection.h"
#include "data/QuickSearchTables.h"
#include "data/ServerCatalogue.h"
#include "data/ServerRights.h"
#include "data/ServerUserRules.h"
#include "support/PgTestDatabase.h"
#include "support/QtPrinters.h"
#include "search/QuickSearch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kv::data;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Runs the action and turns its outcome into one string, so tests can match it with EXPECT_EQ or
// HasSubstr. An EngineError gives its message as it stands; a PgError gives "[SQLSTATE] message",
// so a refused privilege shows as "[42501] ..."; a normal return gives the marker "(no error)".
// Any other exception is not caught and fails the test.
QString engineErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EngineError& e) {
        return e.message();
    } catch (const PgError& e) {
        return QStringLiteral("[%1] %2").arg(e.sqlState(), e.message());
    }
    return QStringLiteral("(no error)");
}

// Collects the text of the first column of every row, in the order the server returns them; a
// query with no rows gives an empty list. Tests compare these lists whole, which is why their
// queries carry ORDER BY.
QStringList column(PgConnection& c, const QString& sql)
{
    const PgResult r = c.exec(sql);
    QStringList out;
    for (int i = 0; i < r.rows(); ++i)
        out << r.text(i, 0);
    return out;
}

// A catalogue on the cluster with two ratings, three pictures (rating 1,
// rating 2, none), each linked to a person and an album, and profiles:
// 2 "Viewer" (ratings enforced, no rights), 3 "Editor" (every picture
// right but deleting), 4 "Keeper" (deletes pictures, packs, modifies
// users, sees every rating). Users ANNA (2, sees rating 1), EDDIE (3, sees
// ratings 1 and 2), KIM (4).
class ServerRights : public ::testing::Test {
protected:
    // Each test gets its own database on the cluster, so the rows seeded here start every test
    // unchanged. The test is skipped when no cluster is found; the members then stay empty and the
    // test body does not run.
    void SetUp() override
    {
        // Returns an empty optional when no cluster is available; the skip below depends on that.
        const auto found = kv::test::PgCluster::find();
        if (!found)
            GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest, or set KV_TEST_PG_STATE)";
        cluster = *found;
        db = std::make_unique<kv::test::PgTestDatabase>(*cluster);
        createServerCatalogue(db->uri());
        admin = db->connect();
        // The rows are seeded through the admin connection, which sees and may change every table.
        // The users are inserted before syncServerRights so that it makes their roles.
        admin->execScript(QStringLiteral(
            "INSERT INTO \"Rating\" (\"RatingID\", \"RatingDescription\") VALUES (1, 'Family'), (2, 'Private');"
            "INSERT INTO \"Security\" (\"SecurityID\", \"SecurityDescription\", \"EnforceRating\") "
            "VALUES (2, 'Viewer', true);"
            "INSERT INTO \"Security\" (\"SecurityID\", \"SecurityDescription\", \"EnforceRating\", "
            "\"CanAddPicture\", \"CanEditPicture\") VALUES (3, 'Editor', true, true, true);"
            "INSERT INTO \"Security\" (\"SecurityID\", \"SecurityDescription\", \"EnforceRating\", "
            "\"CanDeletePicture\", \"CanPackDatabase\", \"CanAddUsers\") VALUES (4, 'Keeper', false, true, true, true);"
            "INSERT INTO \"User\" (\"UserID\", \"LoginName\", \"UserName\", \"SecurityID\") VALUES "
            "(2, 'Anna', 'Anna A', 2), (3, 'eddie', 'Eddie E', 3), (4, 'KIM', 'Kim K', 4);"
            "INSERT INTO \"RatingList\" (\"UserID\", \"RatingID\") VALUES (2, 1), (3, 1), (3, 2);"
            "INSERT INTO \"PictureInfo\" (\"PictureID\", \"PictureDescription\", \"RatingID\") VALUES "
            "(1, 'Beach', 1), (2, 'Diary', 2), (3, 'Unrated', NULL);"
            "INSERT INTO \"Person\" (\"PersonID\", \"PersonDescription\") VALUES (1, 'Ruth');"
            "INSERT INTO \"PicturePeople\" (\"PictureID\", \"PersonID\") VALUES (1, 1), (2, 1), (3, 1);"
            "INSERT INTO \"Album\" (\"AlbumID\", \"AlbumDescription\") VALUES (1, 'Summer');"
            "INSERT INTO \"AlbumList\" (\"AlbumID\", \"AlbumPictureID\") VALUES (1, 1), (1, 2), (1, 3);"
            "UPDATE \"Settings\" SET \"FTPPassword\" = 'ftp-secret', \"EncryptionKey\" = 'scramble';"
            "SELECT setval(pg_get_serial_sequence('\"PictureInfo\"', 'PictureID'), 3);"
            "SELECT setval(pg_get_serial_sequence('\"User\"', 'UserID'), 4)"));
        // Makes or updates a role for each User row from its profile and ratings; the passwords
        // are set only afterwards, on the roles this call has made.
        syncServerRights(*admin);
        for (const char* login : {"Anna", "eddie", "KIM"})
            setServerRolePassword(*admin, QString::fromLatin1(login), QStringLiteral("pw-") + QLatin1String(login));
    }

    // Logs on as a catalogue user through the same call the program uses. An empty password means
    // the SetUp default "pw-<login>", so "Anna" logs on with "pw-Anna"; this helper cannot try an
    // empty password.
    std::unique_ptr<PgConnection> as(const QString& login, const QString& password = {})
    {
        return connectAsUser(db->uri(), login, password.isEmpty() ? QStringLiteral("pw-") + login : password,
                             QStringLiteral("test"));
    }

    // Optional because the cluster lookup can fail. It stays set for the whole test so that a
    // second database can be made on the same server.
    std::optional<kv::test::PgCluster> cluster;
    std::unique_ptr<kv::test::PgTestDatabase> db;
    // The owner's connection: it seeds rows and checks results with no row security in the way.
    std::unique_ptr<PgConnection> admin;
};

// A user's role is "kv_" + catalogue + "_" + login, both lower-cased, and the owner role is
// "kv_<db>$owner". A name longer than the server's 63-byte limit gives an empty result, so it is
// never silently cut. Worked: "kv_p_" is 5 bytes, and 58 more bytes make 63, which is accepted; 59
// make 64, which is refused.
TEST_F(ServerRights, RoleNamesCarryTheDatabaseAndRefuseNamesTheServerWouldCut)
{
    EXPECT_EQ(serverUserRole(QStringLiteral("Photos"), QStringLiteral("SUPERVISOR")), u"kv_photos_supervisor"_qs);
    EXPECT_EQ(serverOwnerRole(QStringLiteral("Photos")), u"kv_photos$owner"_qs);
    EXPECT_EQ(serverUserRole(QStringLiteral("p"), QString(58, u'x')).size(), 63);
    // U+00E9 takes two bytes in UTF-8, so 30 of them make 60 bytes. Adding the 5-byte prefix gives
    // 65, which is over 63 and so refused.
    EXPECT_TRUE(serverUserRole(QStringLiteral("p"), QString(59, u'x')).isEmpty());
    // Bytes count, not characters.
    EXPECT_TRUE(serverUserRole(QStringLiteral("p"), QString(30, QChar(0x00e9))).isEmpty());
}

// The expected lists follow from SetUp: Anna's rating 1 shows picture 1, and Eddie's ratings 1 and
// 2 show pictures 1 and 2. Kim's profile does not enforce ratings, so he also sees the unrated
// picture 3. The link tables PicturePeople and AlbumList are filtered by the same rule as
// PictureInfo.
TEST_F(ServerRights, EachRoleReadsOnlyThePicturesAndLinksOfItsRatings)
{
    struct Case {
        const char* login;
        QStringList pictures;
    };
    const Case cases[] = {
        {"Anna", {u"1"_qs}},
        {"eddie", {u"1"_qs, u"2"_qs}},
        {"KIM", {u"1"_qs, u"2"_qs, u"3"_qs}},  // the profile does not enforce ratings
    };
    for (const Case& c : cases) {
        // Each failure message names the login of the case it belongs to.
        SCOPED_TRACE(c.login);
        auto user = as(QString::fromLatin1(c.login));
        EXPECT_EQ(column(*user, QStringLiteral("SELECT \"PictureID\" FROM \"PictureInfo\" ORDER BY 1")), c.pictures);
        EXPECT_EQ(column(*user, QStringLiteral("SELECT \"PictureID\" FROM \"PicturePeople\" ORDER BY 1")), c.pictures);
        EXPECT_EQ(column(*user, QStringLiteral("SELECT \"AlbumPictureID\" FROM \"AlbumList\" ORDER BY 1")), c.pictures);
        // A count, a join or a search by the hidden rating finds nothing more.
        EXPECT_EQ(column(*user, QStringLiteral("SELECT count(*) FROM \"PictureInfo\" WHERE \"RatingID\" = 2 "
                                               "OR \"RatingID\" IS NULL")),
                  QStringList{QString::number(c.pictures.size() - 1)});
    }
}

// The cases run in order on shared connections, so what an allowed case changes is what the later
// cases find. Refusals must carry SQLSTATE 42501 (insufficient privilege), which comes from the
// server and not from the program. Kim's profile may delete pictures but not edit them, so his
// UPDATE is refused even though he sees every row.
TEST_F(ServerRights, TablePrivilegesFollowTheProfile)
{
    auto anna = as(QStringLiteral("Anna"));
    auto eddie = as(QStringLiteral("eddie"));
    auto kim = as(QStringLiteral("KIM"));
    struct Case {
        PgConnection* user;
        const char* sql;
        bool allowed;
    };
    // Anna may read the User table and register her session in kv_sessions, but she may change no
    // catalogue table. The profiles table and her own SecurityID are refused with the rest.
    const Case cases[] = {
        {anna.get(), "DELETE FROM \"PictureInfo\" WHERE \"PictureID\" = 1", false},
        {anna.get(), "UPDATE \"PictureInfo\" SET \"PictureDescription\" = 'x' WHERE \"PictureID\" = 1", false},
        {anna.get(), "DELETE FROM \"PicturePeople\"", false},
        {anna.get(), "UPDATE \"Settings\" SET \"ShowPreview\" = false", false},
        {anna.get(), "INSERT INTO \"User\" (\"LoginName\") VALUES ('Mallory')", false},
        {anna.get(), "UPDATE \"Security\" SET \"CanDeletePicture\" = true", false},
        {anna.get(), "TRUNCATE \"PictureInfo\"", false},
        {anna.get(), "SELECT * FROM \"User\"", true},
        {anna.get(), "UPDATE \"User\" SET \"SecurityID\" = 1", false},
        {anna.get(), "INSERT INTO kv_sessions (pid, user_name) VALUES (pg_backend_pid(), 'ANNA')", true},
        {eddie.get(), "DELETE FROM \"PictureInfo\" WHERE \"PictureID\" = 2", false},
        {eddie.get(), "UPDATE \"PictureInfo\" SET \"PictureDescription\" = 'Sea' WHERE \"PictureID\" = 1", true},
        {eddie.get(), "INSERT INTO \"PictureInfo\" (\"PictureDescription\", \"RatingID\") VALUES ('New', 1)", true},
        {eddie.get(), "DELETE FROM \"Place\"", false},
        {kim.get(), "DELETE FROM \"PicturePeople\" WHERE \"PictureID\" = 2", true},
        {kim.get(), "DELETE FROM \"PictureInfo\" WHERE \"PictureID\" = 2", true},
        {kim.get(), "UPDATE \"PictureInfo\" SET \"PictureDescription\" = 'x'", false},
    };
    // The statement text appears in the trace, so a failure names the case that caused it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The lambda captures the case by reference and discards the exec result; only whether it
        // raised an error counts.
        const QString error = engineErrorOf([&] { c.user->exec(QString::fromUtf8(c.sql)); });
        if (c.allowed)
            EXPECT_EQ(error, u"(no error)"_qs);
        else
            EXPECT_THAT(error.toStdString(), HasSubstr("[42501]"));
    }
    // A new picture of a rating the user may not see is refused, not hidden.
    EXPECT_THAT(engineErrorOf([&] {
                    // RatingID is NULL here, and Eddie's profile enforces ratings, so the new row
                    // fails the row policy's check. The server reports this as a row-level
                    // security error instead of storing a row he could not see.
                    eddie->exec(QStringLiteral("INSERT INTO \"PictureInfo\" (\"PictureDescription\") VALUES ('x')"));
                }).toStdString(),
                HasSubstr("row-level security"));
    // Kim deleted picture 2, and Eddie's allowed insert took PictureID 4 from the sequence that
    // SetUp set to 3. The refused inserts added nothing, which leaves 1, 3 and 4.
    EXPECT_EQ(column(*admin, QStringLiteral("SELECT \"PictureID\" FROM \"PictureInfo\" ORDER BY 1")),
              (QStringList{u"1"_qs, u"3"_qs, u"4"_qs}));
}

TEST_F(ServerRights, TheFtpPasswordIsReadOnlyByThoseWhoUploadOrChangeSettings)
{
    // The profile change reaches the roles only through syncServerRights; after it, Eddie's role
    // may read the FTP column.
    admin->exec(QStringLiteral("UPDATE \"Security\" SET \"CanUploadHTML\" = true WHERE \"SecurityID\" = 3"));
    syncServerRights(*admin);
    for (const char* login : {"Anna", "eddie", "KIM"}) {
        SCOPED_TRACE(login);
        auto user = as(QString::fromLatin1(login));
        // The preview key is every user's: the previews are scrambled with it.
        EXPECT_EQ(column(*user, QStringLiteral("SELECT \"EncryptionKey\" FROM \"Settings\"")),
                  QStringList{u"scramble"_qs});
        // FTPPassword is a column privilege: only Eddie, whose profile may upload, reads it. Kim
        // may add users but may neither upload nor change settings, so he is refused like Anna.
        const QString ftp = engineErrorOf(
            [&] { user->exec(QStringLiteral("SELECT \"FTPPassword\" FROM \"Settings\"")); });
        if (qstrcmp(login, "eddie") == 0)
            EXPECT_EQ(ftp, u"(no error)"_qs);
        else
            EXPECT_THAT(ftp.toStdString(), HasSubstr("[42501]"));
        // The columns the role may read are the ones the catalogue layer lists.
        const QStringList listed = column(*user, QStringLiteral("SELECT column_name FROM information_schema.columns "
                                                                "WHERE table_name = 'Settings'"));
        EXPECT_EQ(listed.contains(u"FTPPassword"_qs), qstrcmp(login, "eddie") == 0);
        EXPECT_TRUE(listed.contains(u"EncryptionKey"_qs));
    }
}

// A wrong password and an unknown login give the same message, so the two cannot be told apart.
TEST_F(ServerRights, OnlyTheRightPasswordLogsOnAndOnlyAsTheUsersOwnRole)
{
    EXPECT_THAT(engineErrorOf([&] { as(QStringLiteral("Anna"), QStringLiteral("pw-eddie")); }).toStdString(),
                HasSubstr("refused the user name or password"));
    EXPECT_THAT(engineErrorOf([&] { as(QStringLiteral("Nobody"), QStringLiteral("x")); }).toStdString(),
                HasSubstr("refused the user name or password"));
    // A login name typed in another case is the same role.
    auto anna = as(QStringLiteral("ANNA"), QStringLiteral("pw-Anna"));
    // "ANNA" and "Anna" map to the same lower-cased role name kv_<db>_anna; session_user shows
    // which role the server logged on.
    EXPECT_EQ(column(*anna, QStringLiteral("SELECT session_user")),
              QStringList{serverUserRole(db->name(), QStringLiteral("anna"))});
    // Without a password of its own the role cannot log on here.
    admin->exec(
        QStringLiteral("INSERT INTO \"User\" (\"UserID\", \"LoginName\", \"SecurityID\") VALUES (5, 'Newcomer', 2)"));
    syncServerRights(*admin);
    EXPECT_THAT(engineErrorOf([&] { as(QStringLiteral("Newcomer"), QStringLiteral("anything")); }).toStdString(),
                HasSubstr("refused the user name or password"));
}

// Role changes are made through the users' own connections, so the server's checks decide them and
// not the program's.
TEST_F(ServerRights, UserSetupChangesRolesOnlyWithItsRightAndOnlyOfThisCatalogue)
{
    auto anna = as(QStringLiteral("Anna"));
    auto kim = as(QStringLiteral("KIM"));
    // Without the right to modify users nothing changes, but a user sets
    // his own password.
    EXPECT_THAT(engineErrorOf([&] { makeServerRole(*anna, QStringLiteral("Mallory")); }).toStdString(),
                HasSubstr("[42501]"));
    EXPECT_THAT(engineErrorOf([&] {
                    setServerRolePassword(*anna, QStringLiteral("eddie"), QStringLiteral("x"));
                }).toStdString(),
                HasSubstr("[42501]"));
    setServerRolePassword(*anna, QStringLiteral("Anna"), QStringLiteral("new Anna"));
    // The connection is only opened and dropped; succeeding at all proves that the new password
    // took effect.
    as(QStringLiteral("Anna"), QStringLiteral("new Anna"));

    // Rename keeps the password; drop ends the logon.
    renameServerRole(*kim, QStringLiteral("eddie"), QStringLiteral("Edward"));
    // The role is renamed through Kim, and the User row is renamed separately through admin. The
    // logon at the next line uses the old password under the new name.
    admin->exec(QStringLiteral("UPDATE \"User\" SET \"LoginName\" = 'Edward' WHERE \"UserID\" = 3"));
    as(QStringLiteral("Edward"), QStringLiteral("pw-eddie"));
    // After the role is dropped, logging on as Edward is refused.
    dropServerRole(*kim, QStringLiteral("Edward"));
    EXPECT_THAT(engineErrorOf([&] { as(QStringLiteral("Edward"), QStringLiteral("pw-eddie")); }).toStdString(),
                HasSubstr("refused"));

    // A role of the server that is no user of this catalogue is left alone,
    // even when its name has the catalogue's prefix.
    const QString stranger = serverUserRole(db->name(), QStringLiteral("stranger"));
    admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(postgresIdentifier(stranger)));
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { dropServerRole(*kim, QStringLiteral("stranger")); },
             [&] { renameServerRole(*kim, QStringLiteral("stranger"), QStringLiteral("s2")); },
             [&] { setServerRolePassword(*kim, QStringLiteral("stranger"), QStringLiteral("x")); },
             [&] { makeServerRole(*kim, QStringLiteral("stranger")); }})
        EXPECT_THAT(engineErrorOf(change).toStdString(), HasSubstr("another catalogue"));
    // The role name is pasted into the literal as it stands; it comes from serverUserRole and so
    // carries no quote.
    EXPECT_EQ(column(*admin, QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(stranger)),
              QStringList{u"1"_qs});
    // No workstation role can make roles of its own.
    EXPECT_EQ(column(*kim, QStringLiteral("SELECT rolcreaterole FROM pg_roles WHERE rolname = session_user")),
              QStringList{u"f"_qs});
}

// Each catalogue's supervisor role carries its own database name, so the two roles differ and each
// password opens only its own catalogue.
TEST_F(ServerRights, TwoCataloguesOnOneServerEachHaveTheirOwnSupervisor)
{
    kv::test::PgTestDatabase second(*cluster);
    createServerCatalogue(second.uri());
    auto secondAdmin = second.connect();
    setServerRolePassword(*admin, QStringLiteral("SUPERVISOR"), QStringLiteral("first"));
    setServerRolePassword(*secondAdmin, QStringLiteral("Supervisor"), QStringLiteral("second"));
    auto one = connectAsUser(db->uri(), QStringLiteral("Supervisor"), QStringLiteral("first"), QStringLiteral("t"));
    auto two = connectAsUser(second.uri(), QStringLiteral("supervisor"), QStringLiteral("second"), QStringLiteral("t"));
    // Logons that differ only in case ("Supervisor" and "supervisor") still reach their own
    // catalogue's role.
    EXPECT_NE(column(*one, QStringLiteral("SELECT session_user")), column(*two, QStringLiteral("SELECT session_user")));
    EXPECT_THAT(engineErrorOf([&] {
                    connectAsUser(second.uri(), QStringLiteral("Supervisor"), QStringLiteral("first"),
                                  QStringLiteral("t"));
                }).toStdString(),
                HasSubstr("refused"));
    // Each catalogue's user list names only its own role.
    EXPECT_EQ(column(*one, QStringLiteral("SELECT count(*) FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member "
                                          "JOIN pg_roles g ON g.oid = a.roleid WHERE g.rolname LIKE 'kv\\_%\\$users' "
                                          "AND m.rolname = session_user")),
              QStringList{u"1"_qs});
}

// Worked: with a database named "photos", the other catalogue "photos_b" gives Anna the role
// kv_photos_b_anna. This catalogue's login "B_Anna" gives kv_photos + "_" + "b_anna", the same
// name, so syncServerRights must refuse it.
TEST_F(ServerRights, ALoginNameThatWouldTakeAnotherCataloguesRoleIsRefused)
{
    // Catalogue "<db>_b" has the user ANNA, whose role kv_<db>_b_anna is
    // also what the login name "B_Anna" of this catalogue would give.
    const QString otherName = db->name() + QStringLiteral("_b");
    // Databases are made and dropped through the server's "postgres" database. The new one is
    // copied from kv_template, like the test databases.
    auto server = kv::data::PgConnection::connect(cluster->uri(QStringLiteral("postgres")), QStringLiteral("t"));
    server->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE kv_template").arg(otherName));
    const QString otherUri = cluster->uri(otherName);
    createServerCatalogue(otherUri);
    {
        // The inner scope closes this connection before the test goes on.
        auto other = PgConnection::connect(otherUri, QStringLiteral("t"));
        other->exec(QStringLiteral("INSERT INTO \"User\" (\"LoginName\", \"SecurityID\") VALUES ('Anna', 2)"));
        syncServerRights(*other);
        setServerRolePassword(*other, QStringLiteral("Anna"), QStringLiteral("other anna"));
    }
    admin->exec(QStringLiteral("INSERT INTO \"User\" (\"LoginName\", \"SecurityID\") VALUES ('B_Anna', 4)"));
    // The whole sync fails with "another catalogue" instead of taking over the other catalogue's
    // role.
    EXPECT_THAT(engineErrorOf([&] { syncServerRights(*admin); }).toStdString(), HasSubstr("another catalogue"));
    // The other catalogue's user keeps his role, password and rights.
    auto otherAnna = connectAsUser(otherUri, QStringLiteral("Anna"), QStringLiteral("other anna"), QStringLiteral("t"));
    // The other Anna still logs on with her own password. Her Viewer profile still refuses the
    // DELETE.
    EXPECT_THAT(engineErrorOf([&] { otherAnna->exec(QStringLiteral("DELETE FROM \"PictureInfo\"")); }).toStdString(),
                HasSubstr("[42501]"));
    // The connection is closed before the drop. WITH (FORCE) still ends any session left on that
    // database.
    otherAnna.reset();
    server->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(otherName));
}

// OwnerRoleScope lets a user whose profile may pack act as the catalogue's owner for the scope's
// lifetime. Making one for a profile without that right fails at once, naming the missing right.
TEST_F(ServerRights, OnlyMembersOfTheOwnerRoleVacuumOrEmptyTables)
{
    auto kim = as(QStringLiteral("KIM"));
    auto anna = as(QStringLiteral("Anna"));
    EXPECT_THAT(engineErrorOf([&] { OwnerRoleScope owner(*anna); }).toStdString(),
                HasSubstr("right to pack the database"));
    {
        OwnerRoleScope owner(*kim);
        // VACUUM and TRUNCATE need ownership of the table, which is why they run only inside the
        // scope.
        kim->execScript(QStringLiteral("VACUUM (ANALYZE) \"PictureInfo\""));
        kim->execScript(QStringLiteral("TRUNCATE \"Search\""));
    }
    // Outside the scope the packer is an ordinary user again.
    EXPECT_THAT(engineErrorOf([&] { kim->exec(QStringLiteral("TRUNCATE \"Search\"")); }).toStdString(),
                HasSubstr("[42501]"));
    // The owner's privileges are not inherited: the packer's own queries
    // still see only what his profile allows.
    admin->exec(QStringLiteral("UPDATE \"Security\" SET \"EnforceRating\" = true WHERE \"SecurityID\" = 4"));
    EXPECT_EQ(column(*kim, QStringLiteral("SELECT count(*) FROM \"PictureInfo\"")), QStringList{u"0"_qs});
}

TEST_F(ServerRights, BeforeLogonARoleReadsTheLogonSettingsAndNothingElse)
{
    // The process id is part of the name, so runs of this test at the same time do not make the
    // same role.
    const QString role = QStringLiteral("kv_workstation_%1").arg(QCoreApplication::applicationPid());
    admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'ws'").arg(role));
    admin->exec(QStringLiteral("UPDATE \"Settings\" SET \"AutoLogin\" = true"));
    // The role is no user of the catalogue: it stands for a workstation that has not logged on
    // yet.
    auto ws = PgConnection::connect(db->uri(), QStringLiteral("t"), PgLogin{role, QStringLiteral("ws")});
    EXPECT_TRUE(serverEnforcesRights(*ws));
    // AutoLogin was set just above. loneSupervisor is false because SetUp added users besides the
    // supervisor.
    const ServerLogonSettings s = readServerLogonSettings(*ws);
    EXPECT_TRUE(s.autoLogin);
    EXPECT_FALSE(s.disableLogin);
    EXPECT_FALSE(s.loneSupervisor);
    // Everything besides the logon settings is refused with 42501, including the function that
    // syncs the rights.
    for (const char* sql : {"SELECT * FROM \"Settings\"", "SELECT \"LoginName\" FROM \"User\"",
                            "SELECT count(*) FROM \"PictureInfo\"", "SELECT kv_sync_rights()"}) {
        SCOPED_TRACE(sql);
        EXPECT_THAT(engineErrorOf([&] { ws->exec(QString::fromLatin1(sql)); }).toStdString(), HasSubstr("[42501]"));
    }
    // The workstation's connection is closed before its role is dropped.
    ws.reset();
    admin->exec(QStringLiteral("DROP ROLE %1").arg(role));
}

// The program's connections made as the logged-on user's role.
class AsRole {
public:
    // The login is set by free functions and not stored in the object, so it applies to the
    // connections the program opens until the destructor clears it. Copying is deleted so that
    // exactly one object clears it.
    AsRole(const QString& uri, const PgLogin& login) { setServerLogin(uri, login); }
    ~AsRole() { clearServerLogin(); }
    AsRole(const AsRole&) = delete;
    AsRole& operator=(const AsRole&) = delete;
};

// The PgLogin passed to AsRole takes the server role name, not the catalogue login; this gives
// that name for a login of the test database.
QString roleOf(const kv::test::PgTestDatabase& db, const char* login)
{
    return serverUserRole(db.name(), QString::fromLatin1(login));
}

TEST_F(ServerRights, TheDataModuleWorksAsTheUsersRole)
{
    {
        // A user who may neither upload nor change settings opens the
        // catalogue; his settings lack only the FTP password.
        AsRole role(db->uri(), {roleOf(*db, "Anna"), QStringLiteral("pw-Anna")});
        // The data module opens the catalogue as Anna's role, so the server's rights decide what
        // its tables show.
        TProgramDataForm dm;
        dm.setDatabase(Database::open(db->uri(), false));
        dm.openTables(false);
        TSystemInfo info;
        LoadSettings(dm.SettingsTable, info);
        EXPECT_EQ(info.EncryptionKey, u"scramble"_qs);
        // Anna's role may not read the FTP column, but loading the settings still succeeds, with
        // the password left empty.
        EXPECT_TRUE(info.FTPPassword.isEmpty());
        // Only picture 1 has a rating of Anna's.
        EXPECT_EQ(dm.PictureInfoTable.recordCount(), 1);
        // Packing is the owner's work, which this profile may not do.
        EXPECT_THAT(engineErrorOf([&] { kv::admin::PackDatabase(dm, {}); }).toStdString(),
                    HasSubstr("right to pack the database"));
        // A refused change says why.
        EXPECT_THAT(engineErrorOf([&] {
                        // The statement is written in the program's own SQL dialect, with the old
                        // table name "PictureInfo.db". The server's privilege refusal reaches the
                        // caller as a plain sentence instead of a SQLSTATE.
                        dm.KestrelviewDatabase()->runLocalSql(QStringLiteral("Delete From \"PictureInfo.db\""));
                    }).toStdString(),
                    HasSubstr("This user's rights do not allow this change of the catalogue."));
    }
    {
        // A packer whose profile enforces ratings sees one picture, but
        // Clear empties the tables of every picture.
        admin->execScript(
            QStringLiteral("UPDATE \"Security\" SET \"EnforceRating\" = true WHERE \"SecurityID\" = 4;"
                           "INSERT INTO \"RatingList\" (\"UserID\", \"RatingID\") VALUES (4, 2)"));
        AsRole role(db->uri(), {roleOf(*db, "KIM"), QStringLiteral("pw-KIM")});
        TProgramDataForm dm;
        dm.setDatabase(Database::open(db->uri(), false));
        dm.openTables(false);
        EXPECT_EQ(dm.PictureInfoTable.recordCount(), 1);
        // Pack and Clear take the owner role themselves. Clear therefore empties the tables of
        // every picture, also those Kim does not see, as the checks at the end show.
        kv::admin::PackDatabase(dm, {});
        kv::admin::ClearDatabase(dm, {});
        // Outside the maintenance he is himself again.
        EXPECT_THAT(engineErrorOf([&] {
                        // The UPDATE is refused, so the owner role ended with the maintenance
                        // call.
                        dm.KestrelviewDatabase()->runLocalSql(
                            QStringLiteral("Update \"PictureInfo.db\" Set PictureDescription = \"x\""));
                    }).toStdString(),
                    HasSubstr("do not allow this change"));
    }
    // Both counts are read through admin, which sees every row; a zero there means no hidden
    // picture was left behind.
    EXPECT_EQ(column(*admin, QStringLiteral("SELECT count(*) FROM \"PictureInfo\"")), QStringList{u"0"_qs});
    EXPECT_EQ(column(*admin, QStringLiteral("SELECT count(*) FROM \"PicturePeople\"")), QStringList{u"0"_qs});
}

// Kim's profile may add users, and the users table posts its changes to the server roles itself;
// no syncServerRights is called in this test.
TEST_F(ServerRights, UsersAndProfilesPostedByTheDataModuleCarryTheirRoles)
{
    AsRole role(db->uri(), {roleOf(*db, "KIM"), QStringLiteral("pw-KIM")});
    TProgramDataForm dm;
    dm.setDatabase(Database::open(db->uri(), false));
    dm.openTables(false);
    Table& users = dm.UserSettingsTable;

    // A new user with a password: his role logs on with it and has his
    // profile's rights.
    ASSERT_TRUE(users.insert());
    users.setFieldValue(QStringLiteral("LoginName"), QStringLiteral("Newbie"));
    users.setFieldValue(QStringLiteral("SecurityID"), 3);
    // The password is kept with the pending post and given to the new role when post() writes the
    // row.
    setServerPasswordOnPost(users, QStringLiteral("first"));
    ASSERT_TRUE(users.post());
    {
        // The lower-case login reaches the role made for "Newbie". This exec only has to pass the
        // profile's privilege check.
        auto newbie = as(QStringLiteral("newbie"), QStringLiteral("first"));
        newbie->exec(QStringLiteral("UPDATE \"PictureInfo\" SET \"PictureComments\" = 'seen' WHERE \"PictureID\" = 1"));
    }

    // Renamed: the same role under the new name, the password kept.
    ASSERT_TRUE(users.edit());
    users.setFieldValue(QStringLiteral("LoginName"), QStringLiteral("Novice"));
    // Posting a new LoginName renames the role and keeps its password, so the old name no longer
    // logs on.
    ASSERT_TRUE(users.post());
    as(QStringLiteral("Novice"), QStringLiteral("first"));
    EXPECT_THAT(engineErrorOf([&] { as(QStringLiteral("Newbie"), QStringLiteral("first")); }).toStdString(),
                HasSubstr("refused"));

    // A cancelled edit's password is not taken by the next post.
    ASSERT_TRUE(users.edit());
    // The password is dropped with the cancelled edit. The next post, which changes only UserName,
    // leaves the role's password at "first".
    setServerPasswordOnPost(users, QStringLiteral("never"));
    users.cancel();
    ASSERT_TRUE(users.edit());
    users.setFieldValue(QStringLiteral("UserName"), QStringLiteral("N. Ovice"));
    ASSERT_TRUE(users.post());
    as(QStringLiteral("Novice"), QStringLiteral("first"));
}

// The supervisor works through the data module, and posting a profile changes its users' roles
// with no separate sync.
TEST_F(ServerRights, ProfilesAndUsersChangedInTheDataModuleChangeTheirRoles)
{
    setServerRolePassword(*admin, QStringLiteral("Supervisor"), QStringLiteral("pw-Supervisor"));
    AsRole role(db->uri(), {roleOf(*db, "supervisor"), QStringLiteral("pw-Supervisor")});
    TProgramDataForm dm;
    dm.setDatabase(Database::open(db->uri(), false));
    dm.openTables(false);
    Table& users = dm.UserSettingsTable;

    // A profile loses the right to edit pictures: so do its users' roles.
    ASSERT_TRUE(dm.SecurityTable.locate(QStringLiteral("SecurityID"), 3));
    ASSERT_TRUE(dm.SecurityTable.edit());
    dm.SecurityTable.setFieldValue(QStringLiteral("CanEditPicture"), false);
    dm.SecurityTable.setFieldValue(QStringLiteral("CanAddPicture"), false);
    ASSERT_TRUE(dm.SecurityTable.post());
    auto eddie = as(QStringLiteral("eddie"));
    // Eddie's role lost its picture privileges as soon as the profile row was posted.
    EXPECT_THAT(engineErrorOf([&] {
                    eddie->exec(QStringLiteral("UPDATE \"PictureInfo\" SET \"PictureComments\" = 'x'"));
                }).toStdString(),
                HasSubstr("[42501]"));
    eddie.reset();

    // A user deleted: his role goes with him.
    ASSERT_TRUE(users.locate(QStringLiteral("UserID"), 3));
    // Deleting the User row also drops its role, as the count of 0 in pg_roles shows.
    ASSERT_TRUE(users.deleteRecord());
    EXPECT_EQ(column(*admin, QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'")
                                 .arg(serverUserRole(db->name(), QStringLiteral("eddie")))),
              QStringList{u"0"_qs});
}

// Anna may not modify users, yet she may change her own password and her own UserPassword field.
TEST_F(ServerRights, AUserChangesHisOwnPasswordAndNoOtherRow)
{
    AsRole role(db->uri(), {roleOf(*db, "Anna"), QStringLiteral("pw-Anna")});
    TProgramDataForm dm;
    dm.setDatabase(Database::open(db->uri(), false));
    dm.openTables(false);
    Table& users = dm.UserSettingsTable;
    ASSERT_TRUE(users.locate(QStringLiteral("UserID"), 2));
    ASSERT_TRUE(users.edit());
    users.setFieldValue(QStringLiteral("UserPassword"), QStringLiteral("marker"));
    setServerPasswordOnPost(users, QStringLiteral("Anna's own"));
    ASSERT_TRUE(users.post());
    // Logging on with the new password proves the role's password changed along with the row.
    as(QStringLiteral("Anna"), QStringLiteral("Anna's own"));

    // Another user's row, or another field of her own, stays as it is.
    ASSERT_TRUE(users.locate(QStringLiteral("UserID"), 3));
    ASSERT_TRUE(users.edit());
    users.setFieldValue(QStringLiteral("UserPassword"), QStringLiteral("taken"));
    setServerPasswordOnPost(users, QStringLiteral("taken"));
    // Anna's update of Eddie's row changes no row, and the data module reports this as "Record was
    // deleted by another user".
    EXPECT_THAT(engineErrorOf([&] { users.post(); }).toStdString(), HasSubstr("Record was deleted by another user"));
    users.cancel();
    ASSERT_TRUE(users.locate(QStringLiteral("UserID"), 2));
    ASSERT_TRUE(users.edit());
    // Changing her own SecurityID is refused with the rights message.
    users.setFieldValue(QStringLiteral("SecurityID"), 4);
    EXPECT_THAT(engineErrorOf([&] { users.post(); }).toStdString(), HasSubstr("do not allow this change"));
    users.cancel();
    // Eddie's password was not changed by the refused post.
    as(QStringLiteral("eddie"));
    // A '-' stands for a NULL UserPassword: Eddie's row kept no password and profile 3, while
    // Anna's row holds "marker" and her unchanged profile 2.
    EXPECT_EQ(column(*admin, QStringLiteral("SELECT COALESCE(\"UserPassword\", '-') || '/' || \"SecurityID\" "
                                            "FROM \"User\" WHERE \"UserID\" IN (2, 3) ORDER BY 1")),
              (QStringList{u"-/3"_qs, u"marker/2"_qs}));
}

TEST_F(ServerRights, SchemaUpdatesRunUnderTheOwnerRoleForAUserWhoMayPack)
{
    // Puts the catalogue back one schema level: the column an update adds is dropped, the record
    // that the update ran is removed, and ProductID is set to the older level.
    admin->execScript(
        QStringLiteral("ALTER TABLE \"Settings\" DROP COLUMN \"DetailPictureSize\";"
                       "DELETE FROM \"Update\" WHERE \"ProductID\" = '047100-03-22';"
                       "UPDATE \"Settings\" SET \"ProductID\" = '047100-03-21'"));
    // The role and the data module are local to the lambda, so the login is cleared and the module
    // closed before the level is read.
    auto open = [&](const char* login) {
        AsRole role(db->uri(), {roleOf(*db, login), QStringLiteral("pw-") + QLatin1String(login)});
        TProgramDataForm dm;
        dm.runSchemaUpdates = RunShippedSchemaUpdates;
        dm.OpenCatalogue(db->uri(), false);
    };
    auto level = [&] { return column(*admin, QStringLiteral("SELECT \"ProductID\" FROM \"Settings\"")); };
    // Left for a user who may pack: the others work on the older level.
    open("Anna");
    EXPECT_EQ(level(), QStringList{u"047100-03-21"_qs});
    // Kim may pack, so the updates run under the owner role and raise the level to kProductLevel.
    open("KIM");
    EXPECT_EQ(level(), QStringList{QString::fromLatin1(kProductLevel)});
    // The new column is granted to everyone like the rest of the settings.
    auto anna = as(QStringLiteral("Anna"));
    // The column added by the update is readable by Anna's role without another sync.
    EXPECT_EQ(engineErrorOf([&] { anna->exec(QStringLiteral("SELECT \"DetailPictureSize\" FROM \"Settings\"")); }),
              u"(no error)"_qs);
}

// Each operation pairs a deletion or change in its own table with the cascade into the pictures.
// All of them run in one transaction through Eddie's role, who sees pictures 1 and 2 only.
TEST_F(ServerRights, ACascadeReachesThePicturesTheUserDoesNotSee)
{
    // Every picture names place 1, category 1 through sub-category 1, and
    // person 1 as its photographer; Eddie (who does not see picture 3) may
    // delete places, people and albums and change sub-categories.
    admin->execScript(QStringLiteral(
        "INSERT INTO \"Place\" (\"PlaceID\", \"PlaceDescription\") VALUES (1, 'Home');"
        "INSERT INTO \"Catagory\" (\"CatagoryID\", \"CatagoryDescription\") VALUES (1, 'Trips'), (2, 'Family');"
        "INSERT INTO \"SubCatagory\" (\"SubCatagoryID\", \"CatagoryID\", \"SubCatagoryDescription\") "
        "VALUES (1, 1, 'Coast');"
        "UPDATE \"PictureInfo\" SET \"PlaceID\" = 1, \"CatagoryID\" = 1, \"SubCatagoryID\" = 1, "
        "\"PhotograherID\" = 1;"
        "UPDATE \"Security\" SET \"CanDeletePlace\" = true, \"CanDeletePerson\" = true, "
        "\"CanDeleteAlbum\" = true, \"CanEditSubCat\" = true WHERE \"SecurityID\" = 3"));
    syncServerRights(*admin);
    {
        AsRole role(db->uri(), {roleOf(*db, "eddie"), QStringLiteral("pw-eddie")});
        TProgramDataForm dm;
        dm.setDatabase(Database::open(db->uri(), false));
        dm.openTables(false);
        Database& catalogue = *dm.KestrelviewDatabase();
        // InOneTransaction makes the deletions and their cascades commit together.
        dm.InOneTransaction([&] {
            catalogue.runLocalSql(QStringLiteral("Delete From \"Place.db\" Where PlaceID = 1"));
            dm.ClearPlaceInPictures(1);
            catalogue.runLocalSql(QStringLiteral("Delete From \"Person.db\" Where PersonID = 1"));
            dm.ClearPhotographerInPictures(1);
            dm.RemovePersonFromPictures(1);
            catalogue.runLocalSql(QStringLiteral("Delete From \"Album.db\" Where AlbumID = 1"));
            dm.RemoveAlbumFromPictures(1);
            catalogue.runLocalSql(
                QStringLiteral("Update \"SubCatagory.db\" Set CatagoryID = 2 Where SubCatagoryID = 1"));
            dm.SetCategoryOfSubCategoryPictures(1, 2);
        });
    }
    // concat_ws skips NULLs. With place and photographer cleared and the category moved to 2, each
    // picture gives "<id>/2", including picture 3, which Eddie cannot see.
    EXPECT_EQ(column(*admin, QStringLiteral("SELECT concat_ws('/', \"PictureID\", \"PlaceID\", \"PhotograherID\", "
                                            "\"CatagoryID\") FROM \"PictureInfo\" ORDER BY 1")),
              (QStringList{u"1/2"_qs, u"2/2"_qs, u"3/2"_qs}));
    EXPECT_EQ(column(*admin, QStringLiteral("SELECT count(*) FROM \"PicturePeople\"")), QStringList{u"0"_qs});
    EXPECT_EQ(column(*admin, QStringLiteral("SELECT count(*) FROM \"AlbumList\"")), QStringList{u"0"_qs});

    // No way round row security: a cascade of a row that still exists
    // changes nothing; hidden pictures move to another rating only for a
    // user who may delete ratings.
    auto eddie = as(QStringLiteral("eddie"));
    // Rating 2 still exists, so the cascade changes nothing.
    eddie->exec(QStringLiteral("SELECT kv_cascade('PictureInfo', 'RatingID', 2, false, 1)"));
    EXPECT_THAT(engineErrorOf([&] {
                    // Rating 7 was never made. Moving pictures off a missing rating needs the
                    // right to delete ratings, which Eddie lacks.
                    eddie->exec(QStringLiteral("SELECT kv_cascade('PictureInfo', 'RatingID', 7, false, 1)"));
                }).toStdString(),
                HasSubstr("[42501]"));
    // The unrated picture comes last because PostgreSQL sorts NULLs last in ascending order;
    // column() gives it as a null string.
    EXPECT_EQ(column(*admin, QStringLiteral("SELECT \"RatingID\" FROM \"PictureInfo\" ORDER BY 1")),
              (QStringList{u"1"_qs, u"2"_qs, QString()}));
}

TEST_F(ServerRights, TheQuickSearchIndexHoldsForEachUserOnlyTheTextsOfHisPictures)
{
    const QString pending = u"SELECT \"PictureID\" FROM \"QuickSearchPending\" ORDER BY 1"_qs;
    const QString texts = u"SELECT \"PictureID\" FROM \"QuickSearchIndex\" ORDER BY 1"_qs;
    // The index is brought up to date as one user's role. UpToDate is expected even when other
    // users' pictures remain pending, because the state is judged by what that role sees.
    auto update = [&](const char* login) {
        AsRole role(db->uri(), {roleOf(*db, login), QStringLiteral("pw-") + QLatin1String(login)});
        auto catalogue = Database::open(db->uri(), false);
        EXPECT_EQ(kv::search::UpdateQuickSearchIndex(*catalogue, nullptr), kv::search::IndexState::UpToDate);
    };
    // The index is made with the catalogue; every picture waits for it.
    EXPECT_EQ(column(*admin, pending), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));

    // Anna's search indexes her picture and leaves the others' notes to
    // those who see them.
    update("Anna");
    EXPECT_EQ(column(*admin, texts), QStringList{u"1"_qs});
    EXPECT_EQ(column(*admin, pending), (QStringList{u"2"_qs, u"3"_qs}));
    auto anna = as(QStringLiteral("Anna"));
    // The pending notes of hidden pictures are not rows of hers: she sees none, her forged index
    // row is refused by the row check, and her DELETE removes nothing.
    EXPECT_EQ(column(*anna, pending), QStringList());
    EXPECT_THAT(engineErrorOf([&] {
                    anna->exec(QStringLiteral("INSERT INTO \"QuickSearchIndex\" VALUES (2, 'forged')"));
                }).toStdString(),
                HasSubstr("row-level security"));
    anna->exec(QStringLiteral("DELETE FROM \"QuickSearchPending\""));
    EXPECT_EQ(column(*admin, pending), (QStringList{u"2"_qs, u"3"_qs}));

    // Kim sees every picture, so his update indexes all three and clears every note.
    update("KIM");
    EXPECT_EQ(column(*admin, texts), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
    EXPECT_EQ(column(*admin, pending), QStringList());
    // Texts of pictures hidden from her are no rows of hers.
    EXPECT_EQ(column(*anna, texts), QStringList{u"1"_qs});

    // A change by a user notes every picture it touches, also those he
    // does not see, so their texts are made again by someone who does.
    admin->exec(QStringLiteral("UPDATE \"Security\" SET \"CanEditPerson\" = true WHERE \"SecurityID\" = 3"));
    syncServerRights(*admin);
    // Person 1 is linked to every picture. Eddie's edit of the person therefore notes all three
    // pictures, including picture 3, which he cannot see.
    as(QStringLiteral("eddie"))->exec(QStringLiteral("UPDATE \"Person\" SET \"PersonDescription\" = 'Ruthie'"));
    EXPECT_EQ(column(*admin, pending), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));

    // A picture gone: its note is anybody's to clear.
    as(QStringLiteral("KIM"))->exec(QStringLiteral("DELETE FROM \"PictureInfo\" WHERE \"PictureID\" = 3"));
    update("Anna");
    EXPECT_EQ(column(*admin, pending), QStringList{u"2"_qs});

    // Pack makes the index again as the owner: of every picture.
    {
        AsRole role(db->uri(), {roleOf(*db, "KIM"), QStringLiteral("pw-KIM")});
        TProgramDataForm dm;
        dm.setDatabase(Database::open(db->uri(), false));
        dm.openTables(false);
        // Pack rebuilds the index as the owner: 1 and 2 are the pictures still present, and no
        // notes remain.
        kv::admin::PackDatabase(dm, {});
    }
    EXPECT_EQ(column(*admin, texts), (QStringList{u"1"_qs, u"2"_qs}));
    EXPECT_EQ(column(*admin, pending), QStringList());
    // Anna's connection opened earlier still shows only her picture's text.
    EXPECT_EQ(column(*anna, texts), QStringList{u"1"_qs});
}

// A freshly made catalogue is flagged as having a lone supervisor. The supervisor's role is the
// only role that can log on among the members of its users group.
TEST(ServerRightsFresh, ANewCatalogueHasOnlyItsLoneSupervisor)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    kv::test::PgTestDatabase db(cluster);
    createServerCatalogue(db.uri());
    auto admin = db.connect();
    EXPECT_TRUE(readServerLogonSettings(*admin).loneSupervisor);
    EXPECT_THAT(column(*admin, QStringLiteral("SELECT m.rolname FROM pg_auth_members a JOIN pg_roles m ON m.oid = "
                                              "a.member JOIN pg_roles g ON g.oid = a.roleid WHERE g.rolname = '%1' "
                                              "AND m.rolcanlogin")
                                   .arg(QStringLiteral("kv_") + db.name() + QStringLiteral("$users"))),
                ElementsAre(serverUserRole(db.name(), QStringLiteral("supervisor"))));
}

// Roles belong to the server, not to a database, so dropping the database leaves the old
// catalogue's roles behind.
TEST(ServerRightsFresh, ACatalogueIsNotMadeOverTheRolesOfAnEarlierDatabaseOfTheSameName)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    kv::test::PgTestDatabase db(cluster);
    createServerCatalogue(db.uri());
    // The database dropped and made again: the server keeps its roles.
    auto server = PgConnection::connect(cluster.uri(QStringLiteral("postgres")), QStringLiteral("test"));
    server->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(db.name()));
    server->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE kv_template").arg(db.name()));
    // Making the catalogue again is refused with a message that names the leftover owner role.
    const QString error = engineErrorOf([&] { createServerCatalogue(db.uri()); });
    EXPECT_THAT(error.toStdString(), HasSubstr("roles of an earlier catalogue"));
    EXPECT_THAT(error.toStdString(), HasSubstr(serverOwnerRole(db.name()).toStdString()));
    // No table was made in the public schema, so the refused call left the new database empty.
    EXPECT_EQ(column(*db.connect(), QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")),
              QStringList{u"0"_qs});
}

}  // namespace
