/*
 * Builds the catalogue tool's logon and keeps its result for the commands that follow.
 * TakeLogonOptions removes "--user" and "--password-file" from the arguments. LogOnForCommand then
 * takes a password from a checked file, from KV_PASSWORD or from an unechoed terminal prompt, and
 * asks for one only when the user may not log on without it. It logs on either as a catalogue
 * server role or against the local catalogue's settings, and finally checks the right the command
 * needs. The accepted login name is kept in a function-local static, so LogonToolUser can later
 * log a command's own data module on without asking again; LogOnForCommand must therefore run
 * first.
 */
#include "tools/catalogue/ToolLogon.h"

#include "data/Database.h"
#include "data/LoginData.h"
#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/PgConnection.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "security/Logon.h"
#include "security/ServerLogon.h"
#include "security/SecurityData.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv::tools {

namespace {

// The user LogOnForCommand logged on; empty before.
QString& toolUser()
{
    static QString name;
    return name;
}

// The prompt setPasswordPrompt installed; while it is empty, PromptOnTerminal reads the terminal
// itself.
PasswordPrompt& installedPrompt()
{
    static PasswordPrompt prompt;
    return prompt;
}

// The caption of a right, as the Security window shows it.
QString rightCaption(const char* right)
{
    // A linear scan of the rights list; a right with no entry there is shown by its field name as
    // given.
    for (const security::RightInfo& info : security::rightsList())
        if (qstrcmp(info.field, right) == 0)
            return QString::fromLatin1(info.caption);
    return QString::fromLatin1(right);
}

}  // namespace

std::optional<ToolLogonOptions> TakeLogonOptions(QStringList& arguments)
{
    ToolLogonOptions o;
    // Starts at 1 to skip the command word. After a match, i is not advanced, because removing the
    // option and its value shifts the next argument into position i. Example:
    // ["export","--user","ann","x"] gives user "ann" and leaves ["export","x"].
    for (qsizetype i = 1; i < arguments.size();) {
        QString* target = arguments[i] == u"--user"            ? &o.user
                          : arguments[i] == u"--password-file" ? &o.passwordFile
                                                               : nullptr;
        if (!target) {
            ++i;
            continue;
        }
        // Refuses a missing or empty value, and a second occurrence of the same option, which
        // finds its target already filled.
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty() || !target->isEmpty())
            return std::nullopt;
        *target = arguments[i + 1];
        arguments.remove(i, 2);
    }
    return o;
}

PasswordFileRead ReadPasswordFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO or device before fstat rejects it. O_NOCTTY
    // keeps a terminal device from becoming the controlling terminal, and O_CLOEXEC keeps the
    // descriptor from passing to child processes.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {std::nullopt, QStringLiteral("cannot read the password file %1: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
    // Closes the descriptor on every return below, including the refusals.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // The checks use fstat on the open descriptor, so the file that is checked is the one that is
    // read, even if the path changes in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {std::nullopt, QStringLiteral("the password file %1 is not a regular file").arg(path)};
    // The owner must be the effective user and no group or other bit may be set. The mode is
    // printed as four octal digits: 0644 is refused, while 0600 and 0400 pass.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {std::nullopt,
                QStringLiteral("the password file %1 may be read or changed by others than you (mode %2); make it "
                               "yours and readable by you alone, for example with: chmod 600 %1")
                    .arg(path)
                    .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))};
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {std::nullopt, QStringLiteral("cannot read the password file %1: %2")
                                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
        // The size test runs before the append, so collection stops a little past 64 KiB and drops
        // that last chunk. Only the first line is used, so the rest does not matter.
        if (n == 0 || bytes.size() > 65536)
            break;
        bytes.append(buffer, n);
    }
    // The first line is the password; its line end is not part of it.
    const qsizetype end = bytes.indexOf('\n');
    // With no newline the whole content is the password. "secret\r\n" gives "secret". An empty
    // file gives an empty password, not a refusal.
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return {QString::fromUtf8(line), QString()};
}

std::optional<QString> PromptOnTerminal(const QString& prompt)
{
    // An installed prompt takes precedence, so tests never touch the terminal.
    if (installedPrompt())
        return installedPrompt()(prompt);
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    termios old{};
    // When tcgetattr fails, echo is left as it is and the restore below is skipped.
    const bool quiet = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (quiet) {
        termios noEcho = old;
        noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
    }
    const QByteArray text = prompt.toLocal8Bit();
    (void)!::write(STDERR_FILENO, text.constData(), static_cast<size_t>(text.size()));
    QByteArray typed;
    char c = 0;
    bool ended = false;
    for (;;) {
        // Reads one byte at a time so that nothing past the newline is taken from standard input.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c == '\n') {
            ended = true;
            break;
        }
        typed.append(c);
    }
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    (void)!::write(STDERR_FILENO, "\n", 1);
    if (typed.endsWith('\r'))
        typed.chop(1);
    // An empty line ended by a newline returns an empty password. End of input after some
    // characters returns those characters.
    if (!ended && typed.isEmpty())
        return std::nullopt;  // the terminal closed without an answer
    return QString::fromUtf8(typed);
}

void setPasswordPrompt(PasswordPrompt prompt) { installedPrompt() = std::move(prompt); }

bool CatalogueWritableHere(const QString& directory)
{
    // A server location counts as writable; the server itself refuses what the role may not write.
    if (data::isServerLocation(directory))
        return true;
    const QFileInfo file(data::Database::catalogueFile(directory));
    // Both the directory and the catalogue file must be writable.
    return QFileInfo(directory).isWritable() && file.isWritable();
}

int LogOnForCommand(const QString& directory, const ToolLogonOptions& options, const QString& command,
                    const char* right, QTextStream& err)
{
    // Cleared first, so any refusal below leaves LogonToolUser refusing.
    toolUser().clear();
    if (options.user.isEmpty()) {
        err << "kestrelview-catalogue: " << command
            << " needs a logon: --user LOGIN, with that user's password in a file named by --password-file, in "
               "KV_PASSWORD or typed when asked\n";
        return 1;
    }
    // The password: from the file, KV_PASSWORD or the terminal; nothing
    // (and the reason printed) when none is given.
    auto typedPassword = [&]() -> std::optional<QString> {
        std::optional<QString> password;
        if (!options.passwordFile.isEmpty()) {
            const PasswordFileRead file = ReadPasswordFile(options.passwordFile);
            if (!file.password) {
                err << "kestrelview-catalogue: " << file.refusal << "\n";
                return std::nullopt;
            }
            password = file.password;
        } else if (qEnvironmentVariableIsSet("KV_PASSWORD")) {
            password = qEnvironmentVariable("KV_PASSWORD");
        } else {
            password = PromptOnTerminal(QStringLiteral("Password for %1: ").arg(options.user));
        }
        if (!password)
            err << "kestrelview-catalogue: the user " << options.user.toUpper()
                << " needs a password: give it in a file named by --password-file, in KV_PASSWORD, or on a "
                   "terminal\n";
        return password;
    };
    // The tool has no DatabaseReadOnly: a catalogue that cannot be written
    // refuses changes itself, so the rights are the profile's own.
    const bool viewingOnly = false;
    bool loggedOn = false;
    data::TProgramDataForm dm;
    if (const auto server = security::ServerLogonSettingsOf(directory)) {
        // A catalogue server that enforces the rights checks the password
        // of the user's role itself; the tool then works as that role.
        if (security::MayLogOnToServerWithoutPassword(directory, *server, options.user)) {
            // This branch needs no password: the automatic logon's result alone decides.
            loggedOn = security::AutomaticServerLogon(directory, *server).has_value();
        } else {
            const std::optional<QString> password = typedPassword();
            if (!password)
                return 1;
            loggedOn = security::LogOnAsServerRole(directory, options.user, *password);
        }
        if (loggedOn) {
            // The catalogue is opened only after the server has accepted the role. The settings
            // table is opened read-only before the user's own logon.
            dm.setDatabase(data::Database::open(directory, false));
            dm.SettingsTable.setReadOnly(true);
            dm.SettingsTable.open();
            loggedOn = security::LogonServerUser(dm, options.user, viewingOnly);
        }
    } else {
        // Opens the catalogue read-only when CatalogueWritableHere says it cannot be written from
        // here.
        dm.setDatabase(data::Database::open(directory, !CatalogueWritableHere(directory)));
        dm.SettingsTable.setReadOnly(true);
        dm.SettingsTable.open();
        if (security::MayLogOnWithoutPassword(dm, options.user)) {
            data::LoadSettings(dm.SettingsTable);
            loggedOn = security::LogonUser(dm, options.user, QString(), false, viewingOnly);
            // An administrator-profile logon clears DisableLogin, so the check below does not shut
            // that profile out. This happens only in the passwordless local branch.
            if (loggedOn && data::LoginData().SecurityID == security::kAdministratorProfile)
                data::SystemInfo().DisableLogin = false;
        } else {
            const std::optional<QString> password = typedPassword();
            if (!password)
                return 1;
            loggedOn = security::LoginWithPassword(dm, options.user, *password, viewingOnly);
        }
    }
    if (!loggedOn) {
        err << "kestrelview-catalogue: Access Denied To Kestrelview, Invalid Login\n";
        return 1;
    }
    // Even a successful logon is refused while logins are disabled.
    if (data::SystemInfo().DisableLogin) {
        err << "kestrelview-catalogue: Logins Disabled. Contact System Administrator\n";
        return 1;
    }
    if (right) {
        // A null pointer, for a right unknown to SecurityData, counts as not allowed.
        bool* allowed = security::SecurityData().right(QString::fromLatin1(right));
        if (!allowed || !*allowed) {
            err << "kestrelview-catalogue: the user " << data::LoginData().LoginName << " may not run " << command
                << " (it needs the right \"" << rightCaption(right) << "\")\n";
            return 1;
        }
    }
    // Recorded only after every check has passed.
    toolUser() = data::LoginData().LoginName;
    return 0;
}

bool LogonToolUser(data::TProgramDataForm& dm, const QString& loginName)
{
    const QString name = toolUser();
    // loginName is upper-cased and the stored name is not. A given "ann" therefore matches only a
    // stored "ANN", while an empty loginName accepts whoever is stored.
    if (name.isEmpty() || (!loginName.isEmpty() && loginName.toUpper() != name))
        return false;
    // Logs on with an empty password and not viewing-only, as the passwordless logon in
    // LogOnForCommand does.
    return security::LogonUser(dm, name, QString(), false, false);
}

}  // namespace kv::tools
