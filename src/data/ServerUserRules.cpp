/*
 * Bridges the data module to the server's rights: Database-level calls forward to their
 * PgConnection counterparts only on a catalogue whose rights the server enforces, and the User and
 * Security tables get hooks that keep roles in step. A pending record per User table carries state
 * between hooks. beforeEdit or afterInsert resets it, setServerPasswordOnPost adds the typed
 * password, and duringPost consumes it.
 */
#include "data/ServerUserRules.h"

#include "data/Database.h"
#include "data/PgConnection.h"
#include "data/ProgramDataForm.h"
#include "data/ServerRights.h"

#include <QHash>

#include <algorithm>

namespace kv::data {

namespace {

// Per User table: the login name when its edit began, and the password
// typed for the row being posted.
struct PendingUser {
    QString loginBeforeEdit;
    QString password;
    bool passwordTyped = false;
};

// Function-local static keyed by the Table's address, so each User table has its own pending
// record.
QHash<const Table*, PendingUser>& pending()
{
    static QHash<const Table*, PendingUser> users;
    return users;
}

}  // namespace

bool serverEnforcesRights(Database& db)
{
    // A local catalogue answers false without touching any server.
    if (!db.onServer())
        return false;
    return db.withServer([](PgConnection& c) { return serverEnforcesRights(c); });
}

void cascadeHiddenRows(Database& db, const QString& tableName, const QString& field, qint64 oldValue, bool remove,
                       qint64 newValue)
{
    const auto& cascades = serverCascades();
    const auto cascade = std::find_if(cascades.begin(), cascades.end(), [&](const ServerCascade& c) {
        return tableName == QLatin1String(c.table) && field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0;
    });
    // The table name must match exactly, but the field matches ignoring case. Only pairs listed in
    // serverCascades reach the server.
    if (cascade == cascades.end() || !serverEnforcesRights(db))
        return;
    db.withServer([&](PgConnection& c) { cascadeHiddenRows(c, *cascade, oldValue, remove, newValue); });
}

void followHiddenRows(Database& db, ServerFollow what, qint64 key)
{
    if (serverEnforcesRights(db))
        db.withServer([&](PgConnection& c) { followHiddenRows(c, what, key); });
}

bool takeOwnerRoleForUpkeep(Database& db, std::optional<OwnerRoleScope>& owner)
{
    // Returns true with owner left empty, so the caller proceeds without taking any role.
    if (!serverEnforcesRights(db))
        return true;
    if (!db.withServer([](PgConnection& c) { return mayTakeOwnerRole(c); }))
        return false;
    // The role stays taken until the caller resets or destroys the optional.
    owner.emplace(*db.server());
    return true;
}

void setServerPasswordOnPost(Table& users, const QString& password)
{
    PendingUser& p = pending()[&users];
    p.password = password;
    p.passwordTyped = true;
}

void installServerUserRules(TProgramDataForm& dm)
{
    Table& users = dm.UserSettingsTable;
    // A password typed in an edit that was cancelled is forgotten when
    // the next edit or insert begins.
    users.beforeEdit = [](Table& t) { pending()[&t] = {readText(t, QStringLiteral("LoginName")), {}, false}; };
    users.afterInsert = [](Table& t) { pending()[&t] = {}; };
    users.duringPost = [&dm](Table& t) {
        // take removes the record, so a later post without a new edit cannot reuse the password.
        const PendingUser p = pending().take(&t);
        Database* db = dm.KestrelviewDatabase();
        if (!db || !serverEnforcesRights(*db))
            return;
        const QString login = readText(t, QStringLiteral("LoginName"));
        db->withServer([&](PgConnection& c) {
            // An insert has no earlier login and is not renamed. A change of case alone, such as
            // "anna" to "Anna", keeps the role, whose name is in small letters.
            if (!p.loginBeforeEdit.isEmpty() && p.loginBeforeEdit.compare(login, Qt::CaseInsensitive) != 0)
                renameServerRole(c, p.loginBeforeEdit, login);
            // Sync runs after the rename, so that the renamed role keeps its password. It runs
            // before the password step, so a new user's role exists by then.
            syncServerRights(c);
            if (p.passwordTyped && !login.isEmpty())
                setServerRolePassword(c, login, p.password);
        });
    };
    // Deletes and profile posts only need the roles brought back in line with the tables.
    auto sync = [&dm](Table&) {
        Database* db = dm.KestrelviewDatabase();
        if (db && serverEnforcesRights(*db))
            db->withServer([](PgConnection& c) { syncServerRights(c); });
    };
    users.afterDelete = sync;
    dm.SecurityTable.duringPost = sync;
    dm.SecurityTable.afterDelete = sync;
}

}  // namespace kv::data
