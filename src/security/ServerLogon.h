#pragma once

// Logging on to a catalogue whose rights the PostgreSQL server enforces:
// the logon is the server's own authentication of the user's role, made
// before the catalogue opens, which then opens as that role.

#include "data/ServerRights.h"

#include <QString>

#include <optional>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::security {

// What the logon reads before anybody is logged on, as the location's own
// user; nothing when the location is no server catalogue whose rights the
// server enforces (the program's own logon applies then). Throws
// EngineError when the server cannot be reached.
std::optional<data::ServerLogonSettings> ServerLogonSettingsOf(const QString& uri);

// One attempt to log on as the user's role with the typed password: waits
// out that login name's back-off on this workstation, lets the server
// check the password and, when it takes it, makes the role the one every
// later connection of the program uses. False when the server refuses.
bool LogOnAsServerRole(const QString& uri, const QString& loginName, const QString& password);

// The automatic logon on a server, as at the program's start: the lone
// "Supervisor" without a password, or the session's own name while
// AutoLogin is set; either only where the server itself lets that role in
// without a password (peer or GSS authentication, or trust). The name
// logged on, or nothing.
std::optional<QString> AutomaticServerLogon(const QString& uri, const data::ServerLogonSettings& settings);

// The login name may log on without typing a password, as above.
bool MayLogOnToServerWithoutPassword(const QString& uri, const data::ServerLogonSettings& settings,
                                     const QString& loginName);

// Once the catalogue is open as the user's role: the logged-on user, his
// rights and permitted ratings, as a logon fills them (the password was
// the server's to check). The built-in administrator profile clears
// DisableLogin in the loaded settings. False when the catalogue has no
// user of that name.
bool LogonServerUser(data::TProgramDataForm& dm, const QString& loginName, bool databaseReadOnly);

// Gives a user of a catalogue just made on a server his first password,
// as the location's own user (who made it): his role's and, as every
// password, its hash in his row. Throws EngineError.
void SetFirstServerPassword(const QString& uri, const QString& loginName, const QString& password);

}  // namespace kv::security
