#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::tools {

// How the catalogue tool logs on: "--user LOGIN" names the user; the
// password comes from "--password-file FILE" (a file its owner alone may
// read), else from KV_PASSWORD, else it is asked on the terminal. None is
// asked where the catalogue lets the user log on without one, as the
// program's start does (the lone "Supervisor" without a password, the
// session's own name with AutoLogin, a user who has no password).
struct ToolLogonOptions {
    QString user;
    QString passwordFile;
};

// Takes the logon options out of the arguments (after the command word);
// nothing when one of them lacks its value or is given twice.
std::optional<ToolLogonOptions> TakeLogonOptions(QStringList& arguments);

// Logs the user on to the catalogue in the directory through the program's
// own logon (password check, back-off, hashing a password stored as typed)
// and checks that his profile has the right the command needs (a Security
// field, or "Supervisor"; none: any user). Prints why when it refuses.
// Returns 0, or the exit code the command ends with.
int LogOnForCommand(const QString& directory, const ToolLogonOptions& options, const QString& command,
                    const char* right, QTextStream& err);

// Whether the catalogue may be written from here: its directory and file
// are writable, or it lives on a server (which refuses what its role may
// not write). A command opens any other read-only.
bool CatalogueWritableHere(const QString& directory);

// Logs a command's own data module on as the user LogOnForCommand logged
// on, without asking again: his rights and permitted ratings then apply to
// what the command does. A name given must be his. False when the tool has
// logged nobody on.
bool LogonToolUser(data::TProgramDataForm& dm, const QString& loginName = QString());

// The password typed on the terminal, unechoed; nothing when standard
// input is no terminal. Replaceable for tests.
using PasswordPrompt = std::function<std::optional<QString>(const QString& prompt)>;
void setPasswordPrompt(PasswordPrompt prompt);  // empty: the terminal
std::optional<QString> PromptOnTerminal(const QString& prompt);

// The first line of a password file, or why it is refused: not a regular
// file, not the caller's, readable or writable by others.
struct PasswordFileRead {
    std::optional<QString> password;
    QString refusal;
};
PasswordFileRead ReadPasswordFile(const QString& path);

}  // namespace kv::tools
