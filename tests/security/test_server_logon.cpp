// Logging on to a catalogue whose rights the server enforces: the server
// checks the password of the user's role; the automatic logon only where
// the server itself knows the role; the back-off of failed attempts.

#include "common/FileOperations.h"
#include "data/Database.h"
#include "data/EngineError.h"
#include "data/LoginData.h"
#include "data/PgConnection.h"
#include "data/ProgramDataForm.h"
#include "data/ServerCatalogue.h"
#include "data/ServerRights.h"
#include "data/SystemInfo.h"
#include "security/LogonBackoff.h"
#include "security/SecurityData.h"
#include "security/ServerLogon.h"
#include "support/PgTestDatabase.h"
#include "support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kv;

namespace {

struct ForgetServerLogin {
    ~ForgetServerLogin() { data::clearServerLogin(); }
};

// The server admits the role without a password, as peer or GSS would.
void trust(data::PgConnection& admin, const QString& role)
{
    admin.exec(QStringLiteral("GRANT kv_trusted TO %1").arg(data::postgresIdentifier(role)));
}

TEST(ServerLogon, ACatalogueWithoutServerRightsLeavesTheLogonToTheProgram)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    test::PgTestDatabase db(cluster);
    db.connect()->exec(QStringLiteral("CREATE TABLE invoices (id integer)"));
    EXPECT_FALSE(security::ServerLogonSettingsOf(db.uri()));
    EXPECT_FALSE(security::ServerLogonSettingsOf(QStringLiteral("/some/directory")));
}

TEST(ServerLogon, TheLoneSupervisorLogsOnAutomaticallyOnlyWhereTheServerKnowsHisRole)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    const ForgetServerLogin forget;
    test::PgTestDatabase db(cluster);
    data::createServerCatalogue(db.uri());
    const auto settings = security::ServerLogonSettingsOf(db.uri());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->loneSupervisor);
    // A role without a password, and the server asks for one: no logon.
    EXPECT_FALSE(security::AutomaticServerLogon(db.uri(), *settings));
    EXPECT_TRUE(data::serverLogin().user.isEmpty());

    auto admin = db.connect();
    const QString supervisor = data::serverUserRole(db.name(), QStringLiteral("Supervisor"));
    trust(*admin, supervisor);
    EXPECT_EQ(security::AutomaticServerLogon(db.uri(), *settings), std::optional<QString>(u"SUPERVISOR"_qs));
    EXPECT_EQ(data::serverLogin().user, supervisor);

    // The catalogue opens as that role, and the logon fills the user's
    // record, rights and ratings from it.
    data::TProgramDataForm dm;
    dm.setDatabase(data::Database::open(db.uri(), false));
    dm.openTables(false);
    EXPECT_TRUE(security::LogonServerUser(dm, QStringLiteral("supervisor"), false));
    EXPECT_EQ(data::LoginData().LoginName, u"SUPERVISOR"_qs);
    EXPECT_TRUE(security::SecurityData().CanAddUsers);
}

TEST(ServerLogon, AutoLoginTakesTheSessionsNameOnlyWhereTheServerKnowsItsRole)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    const ForgetServerLogin forget;
    test::PgTestDatabase db(cluster);
    data::createServerCatalogue(db.uri());
    auto admin = db.connect();
    const QString me = common::NetworkUserName().left(250);
    admin->exec(QStringLiteral("INSERT INTO \"User\" (\"LoginName\", \"SecurityID\") VALUES ($1, 1)"), {me});
    admin->exec(QStringLiteral("SELECT kv_sync_rights()"));
    const QString role = data::serverUserRole(db.name(), me);

    for (const bool autoLogin : {false, true}) {
        SCOPED_TRACE(autoLogin);
        admin->exec(QStringLiteral("UPDATE \"Settings\" SET \"AutoLogin\" = $1"), {autoLogin});
        trust(*admin, role);
        const auto settings = security::ServerLogonSettingsOf(db.uri());
        ASSERT_TRUE(settings);
        EXPECT_FALSE(settings->loneSupervisor);
        EXPECT_EQ(security::AutomaticServerLogon(db.uri(), *settings).has_value(), autoLogin);
        EXPECT_EQ(security::MayLogOnToServerWithoutPassword(db.uri(), *settings, me), autoLogin);
        EXPECT_FALSE(security::MayLogOnToServerWithoutPassword(db.uri(), *settings, QStringLiteral("Supervisor")));
        // Not known to the server without a password: no automatic logon.
        admin->exec(QStringLiteral("REVOKE kv_trusted FROM %1").arg(data::postgresIdentifier(role)));
        EXPECT_FALSE(security::AutomaticServerLogon(db.uri(), *settings));
    }
}

TEST(ServerLogon, TheServerChecksThePasswordAndFailedAttemptsWaitLonger)
{
    KV_PG_CLUSTER_OR_SKIP(cluster);
    const ForgetServerLogin forget;
    std::vector<long long> waits;
    security::setLogonWait([&](std::chrono::milliseconds ms, const QString&) { waits.push_back(ms.count()); });
    test::PgTestDatabase db(cluster);
    data::createServerCatalogue(db.uri());
    auto admin = db.connect();
    data::setServerRolePassword(*admin, QStringLiteral("Supervisor"), QStringLiteral("right one"));

    EXPECT_FALSE(security::LogOnAsServerRole(db.uri(), QStringLiteral("Supervisor"), QStringLiteral("Right one")));
    EXPECT_TRUE(data::serverLogin().user.isEmpty());
    for (int i = 0; i < 5; ++i)
        security::LogOnAsServerRole(db.uri(), QStringLiteral("supervisor"), QStringLiteral("guess"));
    // The attempts after the fifth failure in a row wait.
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits.front(), 1000);
    EXPECT_TRUE(security::LogOnAsServerRole(db.uri(), QStringLiteral("SUPERVISOR"), QStringLiteral("right one")));
    EXPECT_EQ(data::serverLogin().user, data::serverUserRole(db.name(), QStringLiteral("supervisor")));
    // A success ends the run of failures.
    waits.clear();
    security::LogOnAsServerRole(db.uri(), QStringLiteral("supervisor"), QStringLiteral("guess"));
    EXPECT_TRUE(waits.empty());
    security::setLogonWait({});
}

}  // namespace
