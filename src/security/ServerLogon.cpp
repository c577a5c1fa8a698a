/*
 * Drives the logon to a catalogue whose PostgreSQL server checks passwords itself. Settings are
 * read first as the location's own user. A typed logon, or an automatic one for a name the server
 * admits without a password, then records the server's session_user as the login later connections
 * use. LogonServerUser afterwards loads the catalogue's own user row and rights. Failed typed
 * attempts are counted per workstation and server, in a folder keyed by the location, and their
 * back-off runs before each attempt.
 */
#include "security/ServerLogon.h"

#include "common/FileOperations.h"
#include "data/CatalogueNames.h"
#include "data/EngineError.h"
#include "data/PgConnection.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "security/Logon.h"
#include "security/LogonBackoff.h"
#include "security/Passwords.h"
#include "security/SecurityData.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

namespace kv::security {

namespace {

const QString kApplication = QStringLiteral("Kestrelview logon");

// Where this workstation keeps its runs of failed logons to one catalogue
// server: a folder of its own per catalogue location, as the catalogue
// directory of a catalogue file would hold them.
QString failuresFolder(const QString& uri)
{
    // The folder name is the 40-character hex SHA-1 of the shown location, so each server location
    // gets its own folder whatever characters its address holds.
    const QByteArray key =
        QCryptographicHash::hash(data::shownServerLocation(uri).toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                               .filePath(QStringLiteral("ServerLogons/") + QString::fromLatin1(key));
    // mkpath makes the folder and its Sessions subfolder in one call, and it is harmless when both
    // already exist.
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("Sessions")));
    return folder;
}

// The role of the login name when the server lets it in without a password.
std::optional<QString> admittedRole(const QString& uri, const QString& loginName)
{
    try {
        return data::serverWork([&] {
            // The password is empty, so a role only comes back when the server admits it without
            // one; any refusal arrives as EngineError and becomes nothing.
            return data::connectAsUser(uri, loginName, QString(), kApplication)
                ->exec(QStringLiteral("SELECT session_user"))
                .text(0, 0);
        });
    } catch (const data::EngineError&) {
        return std::nullopt;
    }
}

std::optional<QString> automaticName(const data::ServerLogonSettings& s)
{
    // The lone Supervisor wins over AutoLogin. The network name is cut to 250 characters and
    // upper-cased, and an empty one gives no automatic logon.
    if (s.loneSupervisor)
        return QStringLiteral("SUPERVISOR");
    if (s.autoLogin) {
        const QString name = common::NetworkUserName().left(250).toUpper();
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

}  // namespace

std::optional<data::ServerLogonSettings> ServerLogonSettingsOf(const QString& uri)
{
    if (!data::isServerLocation(uri))
        return std::nullopt;
    // As the location's own user: nobody's role is the program's yet.
    data::clearServerLogin();
    return data::serverWork([&]() -> std::optional<data::ServerLogonSettings> {
        auto c = data::PgConnection::connect(uri, kApplication);
        if (!data::serverEnforcesRights(*c))
            return std::nullopt;
        return data::readServerLogonSettings(*c);
    });
}

bool LogOnAsServerRole(const QString& uri, const QString& loginName, const QString& password)
{
    const QString name = loginName.toUpper();
    if (name.isEmpty())
        return false;
    LogonFailures failures(failuresFolder(uri));
    // The wait comes before the server is asked, so repeated guesses are slowed even when each one
    // fails quickly.
    WaitBeforeLogonAttempt(failures, name);
    try {
        data::serverWork([&] {
            auto c = data::connectAsUser(uri, name, password, kApplication);
            // The server's session_user is stored, not the typed name, so later connections use
            // the role as the server names it.
            data::setServerLogin(uri, {c->exec(QStringLiteral("SELECT session_user")).text(0, 0), password});
        });
    } catch (const data::EngineError&) {
        // Any EngineError counts here, a refused password and an unreachable server alike; an
        // empty name returned earlier without touching the record.
        failures.recordFailure(name);
        return false;
    }
    failures.recordSuccess(name);
    return true;
}

std::optional<QString> AutomaticServerLogon(const QString& uri, const data::ServerLogonSettings& settings)
{
    const std::optional<QString> name = automaticName(settings);
    if (!name)
        return std::nullopt;
    const std::optional<QString> role = admittedRole(uri, *name);
    if (!role)
        return std::nullopt;
    data::setServerLogin(uri, {*role, QString()});
    return name;
}

bool MayLogOnToServerWithoutPassword(const QString& uri, const data::ServerLogonSettings& settings,
                                     const QString& loginName)
{
    const std::optional<QString> name = automaticName(settings);
    // The server is contacted only when the typed name, upper-cased, equals the automatic one; the
    // && stops there otherwise.
    return name && *name == loginName.toUpper() && admittedRole(uri, *name);
}

bool LogonServerUser(data::TProgramDataForm& dm, const QString& loginName, bool databaseReadOnly)
{
    // Settings are loaded before the logon, so the DisableLogin cleared below is cleared in the
    // settings just loaded.
    data::LoadSettings(dm.SettingsTable);
    if (!LogonUser(dm, loginName, QString(), false, databaseReadOnly))
        return false;
    if (data::LoginData().SecurityID == kAdministratorProfile)
        data::SystemInfo().DisableLogin = false;
    return true;
}

void SetFirstServerPassword(const QString& uri, const QString& loginName, const QString& password)
{
    // A refused password throws before any connection is made.
    if (const QString refusal = PasswordRefusal(password); !refusal.isEmpty())
        throw data::EngineError(QStringList{refusal});
    data::clearServerLogin();
    data::serverWork([&] {
        auto c = data::PgConnection::connect(uri, kApplication);
        // BEGIN and COMMIT put the role's new password and the row's hash and marker in one
        // transaction.
        c->execScript(QStringLiteral("BEGIN"));
        data::setServerRolePassword(*c, loginName, password);
        // The login name is matched case-insensitively; UserPassword gets the marker, so the typed
        // password is never written to the row.
        c->exec(QStringLiteral("UPDATE \"User\" SET \"%1\" = $1, \"UserPassword\" = $2 "
                               "WHERE upper(\"LoginName\") = upper($3)")
                    .arg(data::fields::UserPasswordHash.toString()),
                {HashPassword(password), kHashedPasswordMarker, loginName});
        c->execScript(QStringLiteral("COMMIT"));
    });
}

}  // namespace kv::security
