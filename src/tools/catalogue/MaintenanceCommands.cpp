/*
 * Runs the check, backup and pack commands on a catalogue directory. The argument count is checked
 * per command: backup also takes a target, the others only the directory. The matching helper then
 * runs. An engine error from any of them is printed as its error stack with exit 1. Only pack
 * opens the catalogue itself: it installs a responder for the call and attaches the tool's session
 * registry before opening the tables and packing.
 */
#include "tools/catalogue/MaintenanceCommands.h"

#include "tools/catalogue/ToolResponder.h"
#include "tools/catalogue/ToolSession.h"

#include "admin/CatalogueCopies.h"
#include "admin/DatabaseMaintenance.h"
#include "common/FileOperations.h"
#include "data/PgConnection.h"
#include "data/ProgramDataForm.h"
#include "data/SessionRegistry.h"

namespace kv::tools {

const char* const kMaintenanceUsage =
    "       kestrelview-catalogue check DIR\n"
    "       kestrelview-catalogue backup DIR TARGET\n"
    "       kestrelview-catalogue pack DIR\n";

namespace {

int check(const QString& dir, QTextStream& out)
{
    const QStringList lines = admin::CheckCatalogue(dir);
    for (const QString& line : lines)
        out << line << "\n";
    if (data::isServerLocation(dir))
        out << "Checks of the stored pages (amcheck) need the server's administrator.\n";
    // Exit 0 only when the check returns exactly the single line "ok"; any other list, including
    // an empty one, gives 1.
    return lines == QStringList{QStringLiteral("ok")} ? 0 : 1;
}

int backup(const QString& dir, const QString& target, QTextStream& out)
{
    // Failures arrive as an EngineError caught by runMaintenanceCommand, so reaching the next line
    // means the copy succeeded.
    admin::BackupCatalogue(dir, target);
    out << "Copied the catalogue of " << dir << " to " << target << "\n";
    return 0;
}

int pack(const QString& dir, QTextStream& out, QTextStream& err)
{
    // Messages raised while packing go to the error stream for as long as the scope below lives.
    ToolResponder responder(err, true);
    common::ResponderScope scope(responder);
    data::TProgramDataForm dm;
    // Opened for writing, since the second argument is the read-only flag.
    dm.setDatabase(data::Database::open(dir, false));
    // Listed like the program, so that no program starts meanwhile; the
    // catalogue is taken for this command alone through that listing.
    data::SessionRegistry* session = ToolSession::current();
    // Without a session registry the catalogue cannot be taken for this command. The EngineError
    // thrown here ends up in the same error output as other failures.
    if (!session)
        throw data::EngineError(QStringList{QStringLiteral(
            "Packing needs the catalogue for itself, and this command is not listed among the programs using it.")});
    // Attached before the tables are opened, so the catalogue is claimed before anything is read.
    session->attach(*dm.KestrelviewDatabase());
    dm.openTables(false);
    const admin::PackSizes sizes = admin::PackDatabase(dm, {});
    out << "Packed the catalogue: " << sizes.before << " bytes before, " << sizes.after << " bytes after\n";
    return 0;
}

}  // namespace

bool isMaintenanceCommand(const QString& command)
{
    return command == u"check" || command == u"backup" || command == u"pack";
}

int runMaintenanceCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    const QString command = arguments.value(0);
    // The counts include the command itself: "backup DIR TARGET" is three arguments, the others
    // two.
    const int expected = command == u"backup" ? 3 : 2;
    if (!isMaintenanceCommand(command) || arguments.size() != expected) {
        err << "usage:" << QString::fromLatin1(kMaintenanceUsage).mid(6);
        return 2;
    }
    try {
        if (command == u"check")
            return check(arguments[1], out);
        if (command == u"backup")
            return backup(arguments[1], arguments[2], out);
        return pack(arguments[1], out, err);
    } catch (const data::EngineError& e) {
        // Joining with a newline and two spaces indents each later entry of the stack under the
        // first.
        err << "kestrelview-catalogue: " << e.errorStack().join(QStringLiteral("\n  ")) << "\n";
        return 1;
    }
}

}  // namespace kv::tools
