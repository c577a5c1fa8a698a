#include "security/Logon.h"

#include "common/FileOperations.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "common/MessageService.h"
#include "data/Database.h"
#include "security/LogonBackoff.h"
#include "security/Passwords.h"
#include "security/SecurityData.h"

#include <vector>

namespace kv::security {

namespace {

// The statement reading the users of a login name, in any letter case.
QString userByName(const QString& name)
{
    return QStringLiteral("Select * From \"User.db\" Where Upper(LoginName) = Upper(") + data::localSqlText(name)
           + QStringLiteral(")");
}

bool findUser(data::TProgramDataForm& dm, const QStringList& lines)
{
    data::Query& q = dm.UserSettingsQuery;
    q.close();
    q.clearSql();
    for (const QString& line : lines)
        q.addLine(line);
    q.prepare();
    q.open();
    const bool found = !q.isEmpty();
    q.close();
    q.unprepare();
    return found;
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
    data::Query& q = dm.UserSettingsQuery;
    q.close();
    q.clearSql();
    q.addLine(userByName(name));
    q.prepare();
    q.open();
    if (!q.isEmpty()) {
        record.LoginName = name;
        record.UserID = data::readInteger(q, QStringLiteral("UserID"));
        record.SecurityID = data::readInteger(q, QStringLiteral("SecurityID"), -1);
        record.UserName = data::readText(q, QStringLiteral("UserName"));
    }
    q.close();
    q.unprepare();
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

    struct Row {
        qint64 userId;
        QString hash;
        QString stored;
    };
    std::vector<Row> rows;
    bool hashField = false;
    {
        data::Query& q = dm.UserSettingsQuery;
        q.close();
        q.clearSql();
        q.addLine(userByName(name));
        q.prepare();
        q.open();
        hashField = q.hasField(QString::fromLatin1(kPasswordHashField));
        for (q.first(); !q.eof(); q.next())
            rows.push_back({data::readInteger(q, QStringLiteral("UserID")),
                            hashField ? data::readText(q, QString::fromLatin1(kPasswordHashField)) : QString(),
                            data::readText(q, QStringLiteral("UserPassword"))});
        q.close();
        q.unprepare();
    }
    for (const Row& row : rows) {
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
        if (renew && hashField && db && !db->readOnly())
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
        q.addLine(QStringLiteral("Update \"User.db\" Set ") + QString::fromLatin1(kPasswordHashField) + QStringLiteral(" = ")
                  + data::localSqlText(HashPassword(password)) + QStringLiteral(", UserPassword = ")
                  + data::localSqlText(kHashedPasswordMarker) + QStringLiteral(" Where UserID = ")
                  + QString::number(userId));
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
    } else if (!findUser(dm, {userByName(name)})) {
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
    data::Query& q = dm.UserSettingsQuery;
    q.close();
    q.clearSql();
    q.addLine(userByName(name));
    q.prepare();
    q.open();
    bool none = false;
    for (q.first(); !q.eof() && !none; q.next())
        none = !HasPassword(q);
    q.close();
    q.unprepare();
    return none;
}

bool IsLoneSupervisor(data::TProgramDataForm& dm)
{
    data::Query& q = dm.UserSettingsQuery;
    q.close();
    q.clearSql();
    q.addLine(QStringLiteral("Select * From \"User.db\""));
    q.prepare();
    q.open();
    const int users = q.recordCount();
    q.close();
    q.unprepare();
    if (users != 1)
        return false;
    return findUser(dm, {QStringLiteral("Select * From \"User.db\" Where Upper(LoginName) = Upper(\"Supervisor\") and "
                                        "UserPassword = \"\"")});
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
