#include "security/Logon.h"

#include "common/FileOperations.h"
#include "data/CatalogueNames.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "common/MessageService.h"
#include "data/Database.h"
#include "security/LogonBackoff.h"
#include "security/Passwords.h"
#include "security/SecurityData.h"

#include <algorithm>
#include <vector>

namespace kv::security {

namespace {

// The statement reading the users of a login name, in any letter case.
QString userByName(const QString& name)
{
    return QStringLiteral("Select * From \"User.db\" Where Upper(LoginName) = Upper(") + data::localSqlText(name)
           + QStringLiteral(")");
}

// A user row as the logon reads it.
struct UserRow {
    qint64 userId = 0;
    int securityId = -1;
    QString userName;
    QString hash;    // empty on a catalogue without the hash field
    QString stored;  // UserPassword: the marker, a password stored as typed, or empty
    bool hasPassword = false;
};

struct UserRows {
    std::vector<UserRow> rows;
    bool hashField = false;  // whether the catalogue has UserPasswordHash
};

// Runs one statement on the users, hands each row to `onRow` and closes the
// query again, so that none stays open while the caller works.
template <typename OnRow>
void forEachUser(data::TProgramDataForm& dm, const QString& statement, OnRow onRow)
{
    data::Query& q = dm.UserSettingsQuery;
    q.close();
    q.clearSql();
    q.addLine(statement);
    q.prepare();
    q.open();
    for (q.first(); !q.eof(); q.next())
        onRow(q);
    q.close();
    q.unprepare();
}

enum class Passwords { Skip, Read };

// The rows of a statement on the users, with the fields the logon reads;
// the password fields only where a password is checked, so that finding a
// user does not depend on them.
UserRows readUsers(data::TProgramDataForm& dm, const QString& statement, Passwords passwords = Passwords::Skip)
{
    UserRows result;
    forEachUser(dm, statement, [&](const data::Query& q) {
        const bool read = passwords == Passwords::Read;
        result.hashField = read && q.hasField(data::fields::UserPasswordHash);
        result.rows.push_back({.userId = data::readInteger(q, data::fields::UserID),
                               .securityId = static_cast<int>(data::readInteger(q, data::fields::SecurityID, -1)),
                               .userName = data::readText(q, data::fields::UserName),
                               .hash = result.hashField ? data::readText(q, data::fields::UserPasswordHash) : QString(),
                               .stored = read ? data::readText(q, data::fields::UserPassword) : QString(),
                               .hasPassword = read && HasPassword(q)});
    });
    return result;
}

// The built-in administrator profile may always log on.
void allowAdministrator()
{
    if (data::LoginData().SecurityID == kAdministratorProfile)
        data::SystemInfo().DisableLogin = false;
}

}  // namespace

void ReadLoginData(data::TProgramDataForm& dm, const QString& loginName, data::TLoginData& record)
{
    const QString name = loginName.toUpper();
    record.SecurityID = -1;
    const UserRows users = readUsers(dm, userByName(name));
    if (!users.rows.empty()) {
        const UserRow& user = users.rows.front();
        record.LoginName = name;
        record.UserID = user.userId;
        record.SecurityID = user.securityId;
        record.UserName = user.userName;
    }
}

namespace {

// The one check of a typed password: waits out the login name's back-off,
// compares with the stored hash (or, for a password an older program
// stored as typed, with that text, which is then replaced by its hash) and
// records the outcome for the back-off.
bool CheckPassword(data::TProgramDataForm& dm, const QString& name, const QString& password)
{
    data::Database* db = dm.KestrelviewDatabase();
    LogonFailures failures(db ? db->directory() : QString());
    WaitBeforeLogonAttempt(failures, name);

    const UserRows users = readUsers(dm, userByName(name), Passwords::Read);
    for (const UserRow& row : users.rows) {
        bool matches = false;
        bool renew = false;
        if (!row.hash.isEmpty()) {
            matches = PasswordMatchesHash(row.hash, password);
            renew = matches && HashNeedsRenewal(row.hash);
        } else if (row.stored != kHashedPasswordMarker) {
            // Stored as typed: replaced by its hash now that it is known.
            matches = PlainPasswordMatches(row.stored, password);
            renew = matches && !password.isEmpty();
        }
        if (!matches)
            continue;
        failures.recordSuccess(name);
        if (renew && users.hashField && db && !db->readOnly())
            StoreHashOf(dm, row.userId, password);
        return true;
    }
    failures.recordFailure(name);
    return false;
}

}  // namespace

void StoreHashOf(data::TProgramDataForm& dm, qint64 userId, const QString& password)
{
    try {
        data::Query& q = dm.UserSettingsQuery;
        q.close();
        q.clearSql();
        q.addLine(QStringLiteral("Update \"User.db\" Set ") + data::fields::UserPasswordHash.toString()
                  + QStringLiteral(" = ") + data::localSqlText(HashPassword(password))
                  + QStringLiteral(", UserPassword = ") + data::localSqlText(kHashedPasswordMarker)
                  + QStringLiteral(" Where UserID = ") + QString::number(userId));
        q.prepare();
        q.execSQL();
        q.unprepare();
    } catch (const std::exception& e) {
        // The logon stands; the password is hashed at a later logon.
        common::logMessage({.kind = common::MessageKind::Warning,
                            .text = QStringLiteral("The password of user %1 could not be replaced by its hash: %2")
                                        .arg(userId)
                                        .arg(QString::fromUtf8(e.what()))});
    }
}

bool LogonUser(data::TProgramDataForm& dm, const QString& loginName, const QString& password, bool checkPassword,
               bool databaseReadOnly)
{
    const QString name = loginName.toUpper();
    data::TLoginData& login = data::LoginData();
    login.SecurityID = -1;
    login.UserName.clear();
    if (name.isEmpty())
        return false;  // an empty name finds nobody
    if (checkPassword) {
        if (!CheckPassword(dm, name, password))
            return false;
    } else if (readUsers(dm, userByName(name)).rows.empty()) {
        return false;
    }
    ReadLoginData(dm, name, login);
    LoadRights(dm, login.SecurityID, databaseReadOnly);
    dm.LoadPermittedRatings();
    return true;
}

bool MayLogOnWithoutPassword(data::TProgramDataForm& dm, const QString& loginName)
{
    const QString name = loginName.toUpper();
    if (name.isEmpty())
        return false;
    if (IsLoneSupervisor(dm))
        return name == QStringLiteral("SUPERVISOR");
    data::LoadSettings(dm.SettingsTable);
    if (data::SystemInfo().AutoLogin && name == common::NetworkUserName().left(250).toUpper())
        return true;
    // A user without a password logs on by typing none.
    const UserRows users = readUsers(dm, userByName(name), Passwords::Read);
    return std::any_of(users.rows.begin(), users.rows.end(), [](const UserRow& u) { return !u.hasPassword; });
}

bool IsLoneSupervisor(data::TProgramDataForm& dm)
{
    // Only counted: a User table an older program damaged still opens the
    // logon window, which reports what it cannot read.
    int users = 0;
    forEachUser(dm, QStringLiteral("Select * From \"User.db\""), [&](const data::Query&) { ++users; });
    if (users != 1)
        return false;
    return !readUsers(dm, QStringLiteral("Select * From \"User.db\" Where Upper(LoginName) = Upper(\"Supervisor\") and "
                                         "UserPassword = \"\""))
                .rows.empty();
}

LogonResult RunLogon(data::TProgramDataForm& dm, bool databaseReadOnly, const LogonDialog& dialog)
{
    if (IsLoneSupervisor(dm)) {
        LogonResult r;
        r.loggedOn = LogonUser(dm, QStringLiteral("Supervisor"), QString(), false, databaseReadOnly);
        allowAdministrator();
        return r;
    }
    // This workstation always counts as attached to a network: its session
    // login name is the network user name.
    data::LoadSettings(dm.SettingsTable);
    const QString name = data::SystemInfo().AutoLogin ? common::NetworkUserName().left(250) : QString();
    if (LogonUser(dm, name, QString(), false, databaseReadOnly)) {
        allowAdministrator();
        return {true, false};
    }
    return dialog ? dialog() : LogonResult{false, true};
}

void ReloadLoggedOnUser(data::TProgramDataForm& dm, bool databaseReadOnly)
{
    data::TLoginData& login = data::LoginData();
    if (login.LoginName.isEmpty())
        return;
    data::TLoginData record;
    ReadLoginData(dm, login.LoginName, record);
    if (record.LoginName.isEmpty() || record.UserID != login.UserID) {
        // His row is gone or renamed: he keeps nothing until he logs on again.
        ForgetLoggedOnUser(dm);
        return;
    }
    login = record;
    LoadRights(dm, login.SecurityID, databaseReadOnly);
    dm.LoadPermittedRatings();
}

void ForgetLoggedOnUser(data::TProgramDataForm& dm)
{
    data::LoginData() = data::TLoginData();
    SecurityData() = TSecurityData();
    dm.PermittedRatings.clear();
}

bool LoginWithPassword(data::TProgramDataForm& dm, const QString& loginName, const QString& password,
                       bool databaseReadOnly)
{
    data::LoadSettings(dm.SettingsTable);
    const bool loggedOn = LogonUser(dm, loginName, password, true, databaseReadOnly);
    if (loggedOn)
        allowAdministrator();
    return loggedOn;
}

}  // namespace kv::security
