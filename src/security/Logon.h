#pragma once

#include "data/LoginData.h"

#include <QString>

#include <functional>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::security {

// Finds the user with that login name (any letter case) and, when asked,
// checks that exact password. On success fills the logged-on user, his
// rights and his permitted ratings. Typed text is taken as data: no quote,
// percent sign or backslash in it can change the statement.
//
// The password check is the one logon of the windows and the catalogue
// tool: it first waits out the back-off of that login name on this
// workstation (security/LogonBackoff.h), compares with the stored Argon2id
// hash, never with the marker that stands in UserPassword beside it, and
// replaces a password an older program stored as typed by its hash once it
// matched (on a writable catalogue that has the hash field).
bool LogonUser(data::TProgramDataForm& dm, const QString& loginName, const QString& password, bool checkPassword,
               bool databaseReadOnly);

// Stores the hash of the password for the user and the marker beside it.
// A failure is logged, never shown: the logon it follows stands.
void StoreHashOf(data::TProgramDataForm& dm, qint64 userId, const QString& password);

// Whether the catalogue lets the user log on without typing a password, as
// the program's start does: the lone "Supervisor" without a password, the
// session's own name while AutoLogin is set (both loaded settings), or a
// user who has no password.
bool MayLogOnWithoutPassword(data::TProgramDataForm& dm, const QString& loginName);

// Fills the record from the User row with that login name.
void ReadLoginData(data::TProgramDataForm& dm, const QString& loginName, data::TLoginData& record);

// True when the only user is a "Supervisor" without a password.
bool IsLoneSupervisor(data::TProgramDataForm& dm);

struct LogonResult {
    bool loggedOn = false;
    bool cancelled = false;
};

// What the logon dialog gives back.
using LogonDialog = std::function<LogonResult()>;

// Decides between automatic logon and the dialog, as the start-up asks.
// The settings are loaded before the network-name logon; a user of the
// built-in administrator profile clears DisableLogin in them.
LogonResult RunLogon(data::TProgramDataForm& dm, bool databaseReadOnly, const LogonDialog& dialog);

// Reads the logged-on user's record, rights and allowed ratings again, as
// his logon did: after User Setup, the profiles window or the rating editor
// changed them on this workstation.
void ReloadLoggedOnUser(data::TProgramDataForm& dm, bool databaseReadOnly);

// Forgets the logged-on user: no record, no rights, no allowed ratings.
void ForgetLoggedOnUser(data::TProgramDataForm& dm);

// The dialog's "Login": settings, then one attempt with the password.
bool LoginWithPassword(data::TProgramDataForm& dm, const QString& loginName, const QString& password,
                       bool databaseReadOnly);

}  // namespace kv::security
