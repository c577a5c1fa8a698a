/*
 * Runs the catalogue command-line tool. --help and --version are answered first. A command that
 * uses an existing catalogue then loses its --user and --password-file options, is checked against
 * its right at logon, and opens a session for its run. What remains goes to the command groups'
 * run functions, or to the local functions for create, copy, sql, tables, settings and where.
 * kCommandSummaries alone gives the help listing, each command's right and whether it reads or
 * changes the catalogue. Exit codes are 0 for success, 2 for usage errors and 1 for failures.
 */
#include "tools/catalogue/CatalogueCommand.h"

#include "tools/catalogue/BulkCommands.h"
#include "tools/catalogue/LegacyCommands.h"
#include "tools/catalogue/MaintenanceCommands.h"
#include "tools/catalogue/PublishCommands.h"
#include "tools/catalogue/SearchCommands.h"
#include "tools/catalogue/ToolLockWait.h"
#include "tools/catalogue/ToolLogon.h"
#include "tools/catalogue/ToolSession.h"
#include "tools/catalogue/ToolWiring.h"
#include "tools/catalogue/TransferCommands.h"
#include "tools/catalogue/WebCommands.h"

#include "admin/TableInformation.h"
#include "app/ProgramInfo.h"
#include "app/StartupValues.h"
#include "data/Database.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/ServerCatalogue.h"
#include "data/SystemInfo.h"
#include "security/ServerLogon.h"

#include <optional>

namespace kv::tools {

namespace {

// The general usage. printUsage adds each command group's own usage after it.
const char* kUsage =
    "usage: kestrelview-catalogue create DIR\n"
    "       kestrelview-catalogue copy FROM TO\n"
    "       kestrelview-catalogue sql DIR STATEMENT\n"
    "       kestrelview-catalogue tables DIR\n"
    "       kestrelview-catalogue settings DIR\n"
    "       kestrelview-catalogue where [PROGRAM_DIR]\n"
    "   every command on an existing catalogue also takes: --user LOGIN [--password-file FILE]\n";

void printUsage(QTextStream& err)
{
    // Used when no command matches, so the error stream lists every group's arguments.
    err << kUsage << kTransferUsage << kMaintenanceUsage << kBulkUsage << kWebUsage << kPublishUsage << kLegacyUsage
        << kSearchUsage;
}

// "--help": one line per command; the usage text gives their options.
// What each does with the catalogue in its directory (the first argument
// after the command): a command that opens one is listed among the
// programs using it while it runs, and runs only for a user who logs on
// (--user) and whose profile has the command's right: a Security field, or
// "Supervisor"; none, any user who logs on. Commands that make a new
// catalogue need no logon.
enum class CatalogueUse { None, Reads, Changes };
// right is null where any user who logs on may run the command; it goes as is to LogOnForCommand.
struct CommandSummary {
    const char* name;
    const char* purpose;
    CatalogueUse use;
    const char* right = nullptr;
};
// The order here is the order of the --help listing.
const CommandSummary kCommandSummaries[] = {
    {.name = "create",
     .purpose = "make a new catalogue in a directory or an empty PostgreSQL database",
     .use = CatalogueUse::None},
    {.name = "copy",
     .purpose = "copy a whole catalogue between directories and PostgreSQL databases",
     .use = CatalogueUse::Reads,
     .right = "CanPackDatabase"},
    {.name = "sql",
     .purpose = "run one statement in the catalogue's SQL dialect",
     .use = CatalogueUse::Changes,
     .right = "Supervisor"},
    {.name = "tables",
     .purpose = "list the tables with their row counts",
     .use = CatalogueUse::Reads,
     .right = "CanPackDatabase"},
    {.name = "where",
     .purpose = "print the catalogue directory the program would open here",
     .use = CatalogueUse::None},
    {.name = "settings",
     .purpose = "print the settings as the program reads them, defaults filled in",
     .use = CatalogueUse::Reads,
     .right = "CanPackDatabase"},
    {.name = "export",
     .purpose = "write a reference table to a text file",
     .use = CatalogueUse::Reads,
     .right = "CanExport"},
    {.name = "import",
     .purpose = "read a text file into a reference table",
     .use = CatalogueUse::Changes,
     .right = "CanImport"},
    {.name = "check",
     .purpose = "check the catalogue's integrity",
     .use = CatalogueUse::Reads,
     .right = "CanPackDatabase"},
    {.name = "backup",
     .purpose = "copy the catalogue consistently into another directory",
     .use = CatalogueUse::Reads,
     .right = "CanPackDatabase"},
    {.name = "pack",
     .purpose = "pack the catalogue as \"Pack Database\" does",
     .use = CatalogueUse::Changes,
     .right = "CanPackDatabase"},
    {.name = "bulk-load",
     .purpose = "catalogue the new pictures of a storage location with their previews",
     .use = CatalogueUse::Changes,
     .right = "CanAddPicture"},
    {.name = "scan",
     .purpose = "look for new pictures in several storage locations",
     .use = CatalogueUse::Changes,
     .right = "CanAddPicture"},
    {.name = "generate-album",
     .purpose = "write an album's web site from its templates",
     .use = CatalogueUse::Changes,
     .right = "CanUploadHTML"},
    {.name = "upload-site",
     .purpose = "send the generated web site to the catalogue's FTP site",
     .use = CatalogueUse::Changes,
     .right = "CanUploadHTML"},
    {.name = "delete-site",
     .purpose = "remove the web site from the FTP site",
     .use = CatalogueUse::Changes,
     .right = "CanUploadHTML"},
    {.name = "import-legacy",
     .purpose = "make a new catalogue from the legacy engine's table files",
     .use = CatalogueUse::None},
    {.name = "find",
     .purpose = "list the pictures holding every word given, as the quick search finds them",
     .use = CatalogueUse::Reads},
};

const CommandSummary* commandSummary(const QString& command)
{
    // Matched by exact name. An unknown command gives null, which catalogueUse reads as no
    // catalogue use.
    for (const CommandSummary& c : kCommandSummaries)
        if (command == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// How the command uses the catalogue; a "sql" SELECT only reads.
CatalogueUse catalogueUse(const QStringList& arguments)
{
    const QString command = arguments.value(0);
    const CommandSummary* c = commandSummary(command);
    if (!c)
        return CatalogueUse::None;
    // Only the start of the statement is checked, ignoring case and leading spaces: "  Select
    // Count(*) ..." only reads, and anything else keeps Changes.
    if (command == u"sql" && arguments.value(2).trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive))
        return CatalogueUse::Reads;
    return c->use;
}

void printHelp(QTextStream& out)
{
    out << "kestrelview-catalogue " << app::versionText() << ": the Kestrelview catalogue from the command line.\n\n"
        << "usage: kestrelview-catalogue COMMAND DIR [ARGUMENTS]   (DIR: the catalogue directory)\n"
        << "DIR may also be a catalogue on a PostgreSQL server: postgresql://user@host:port/dbname\n"
        << "(the password from PGPASSWORD, ~/.pgpass or a PGSERVICE entry).\n\n";
    // Names are padded to 15 columns so the purposes line up.
    for (const CommandSummary& c : kCommandSummaries)
        out << "  " << QString::fromLatin1(c.name).leftJustified(15) << c.purpose << "\n";
    out << "\nRun it without arguments for every command's arguments.\n"
        << "  --help     print this text\n"
        << "  --version  print the version\n"
        << "\nEvery command on an existing catalogue logs on like the program: --user LOGIN names the user,\n"
        << "whose password comes from --password-file FILE (a file only its owner may read), else from\n"
        << "KV_PASSWORD, else it is asked on the terminal; none is asked where the catalogue lets that user\n"
        << "log on without one (the only user, \"Supervisor\", without a password; the account's own name\n"
        << "while automatic logon is on; a user without a password). The user's rights and allowed ratings\n"
        << "apply as in the program: sql needs a Supervisor profile; tables, settings, check, backup and pack\n"
        << "\"Pack Database\"; export and import \"Can Export\" and \"Can Import\"; bulk-load and scan \"Add Picture\";\n"
        << "generate-album, upload-site and delete-site \"Can Upload HTML\".\n"
        << "\nOn a catalogue directory (SQLite) these rights are kept by the programs, not by the file: whoever\n"
        << "may read the catalogue directory can read catalogue.sqlite with any SQLite tool, and whoever may\n"
        << "write it can change it. Share a catalogue among people who must not see each other's pictures\n"
        << "through a PostgreSQL server instead. Automatic logon is a convenience, not a protection.\n"
        << "\nWhile another program has the catalogue locked, a command waits, at most 60 seconds\n"
        << "or KESTRELVIEW_LOCK_WAIT seconds when that is set in the environment.\n";
}

// The settings row as the program reads it: every field with the default
// the program takes for an empty one. The FTP password is not printed.
int settings(const QString& dir, QTextStream& out)
{
    data::TProgramDataForm dataModule;
    dataModule.setDatabase(data::Database::open(dir, true));
    // The settings table is made read-only before it opens, so printing the settings changes
    // nothing.
    dataModule.SettingsTable.setReadOnly(true);
    dataModule.SettingsTable.open();
    data::TSystemInfo info;
    // Loaded into a local TSystemInfo rather than the program-wide one.
    data::LoadSettings(dataModule.SettingsTable, info);
    // Each setting is printed after its defaults are filled in. The encryption key is shown only
    // as "(set)" or nothing.
    const std::pair<const char*, QString> rows[] = {
        {"PreviewDir", info.PreviewDir},
        {"GenerateLocation", info.GenerateLocation},
        {"ImageDirectory", info.ImageDirectory},
        {"ExtraFiles", info.ExtraFiles},
        {"CalDirectory", info.CalDirectory},
        {"BackgroundBitmap", info.BackgroundBitmap},
        {"DefaultIndexTemplate", info.DefaultIndexTemplate},
        {"DefaultDetailTemplate", info.DefaultDetailTemplate},
        {"AddressTemplate", info.AddressTemplate},
        {"BirthdayTemplate", info.BirthdayTemplate},
        {"PersonTemplate", info.PersonTemplate},
        {"FTPSite", info.FTPSite},
        {"FTPPort", QString::number(info.FTPPort)},
        {"FTPUserName", info.FTPUserName},
        {"FTPLocation", info.FTPLocation},
        {"EncryptionKey", info.EncryptionKey.isEmpty() ? QString() : QStringLiteral("(set)")},
        {"DetailPictureSize", QString::number(info.DetailPictureSize)},
    };
    for (const auto& [name, value] : rows)
        out << name << "\t" << value << "\n";
    return 0;
}

QString shownPlace(const QString& place)
{
    // Server locations are printed through shownServerLocation, directories as given.
    return data::isServerLocation(place) ? data::shownServerLocation(place) : place;
}

int create(const QString& dir, QTextStream& out)
{
    data::Database::create(dir);
    out << "Created a new catalogue in " << shownPlace(dir) << "\n";
    // On a server the Supervisor logs on as his role, which needs a
    // password unless the server knows him otherwise (peer, GSS).
    if (data::isServerLocation(dir)) {
        // When KV_PASSWORD is set it becomes the Supervisor's first server password; without it
        // the catalogue is still made.
        const QString password = qEnvironmentVariable("KV_PASSWORD");
        if (!password.isEmpty()) {
            security::SetFirstServerPassword(dir, QStringLiteral("Supervisor"), password);
            out << "The user SUPERVISOR has the password given in KV_PASSWORD.\n";
        } else {
            out << "The user SUPERVISOR has no password yet: he logs on only where the server knows his role "
                   "without one. Give one in KV_PASSWORD when making the catalogue, or in User Setup.\n";
        }
    }
    return 0;
}

// Copies a whole catalogue, telling how far it is on the error stream.
int copy(const QString& from, const QString& to, QTextStream& out, QTextStream& err)
{
    QString shownTable;
    qint64 shownPercent = -1;
    const data::CopyReport report = data::copyCatalogue(from, to, [&](const QString& table, qint64 done, qint64 total) {
        // An empty table counts as 100 percent. 250 of 1000 rows gives 25.
        const qint64 percent = total > 0 ? done * 100 / total : 100;
        // A line is written only when the table or the whole percent changes, about 101 lines per
        // table at most.
        if (table != shownTable || percent != shownPercent) {
            err << "Copying " << table << ": " << done << " of " << total << " rows\n";
            err.flush();
            shownTable = table;
            shownPercent = percent;
        }
        // Returning true lets the copy go on; this tool never stops it.
        return true;
    });
    for (const QString& line : report.tables)
        out << line << "\n";
    out << "Copied " << report.rows << " rows from " << shownPlace(from) << " to " << shownPlace(to) << "\n";
    return 0;
}

int sql(const QString& dir, const QString& statement, QTextStream& out)
{
    auto db = data::Database::open(dir, false);
    data::LocalSqlResult result = db->runLocalSql(statement);
    // A statement without a result set prints the number of rows it changed.
    if (!result.rows) {
        out << result.rowsChanged << "\n";
        return 0;
    }
    data::Statement& st = *result.rows;
    QStringList header;
    for (int c = 0; c < st.columnCount(); ++c)
        header << st.columnName(c);
    out << header.join(QLatin1Char('\t')) << "\n";
    while (st.step()) {
        QStringList line;
        for (int c = 0; c < st.columnCount(); ++c) {
            QString text = data::valueText(st.column(c));
            // Tabs and line breaks inside values become spaces, so each row stays one
            // tab-separated line.
            text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            line << text;
        }
        out << line.join(QLatin1Char('\t')) << "\n";
    }
    return 0;
}

int tables(const QString& dir, QTextStream& out)
{
    // The rows each table holds, counted in the table itself.
    data::TProgramDataForm dataModule;
    dataModule.setDatabase(data::Database::open(dir, true));
    dataModule.BuildCatalogueTables();
    data::Database& db = *dataModule.KestrelviewDatabase();
    auto print = [&out, &db](const QString& caption, const QString& name, const data::Table& table) {
        // Counted by table name in the database rather than through the opened component.
        out << caption << "\t" << name << "\t" << admin::TableRowCount(db, table.tableName()) << "\n";
    };
    for (const data::CatalogueTable& t : dataModule.CatalogueTables())
        print(t.caption, t.tableName, *t.component);
    print(QStringLiteral("Settings"), QStringLiteral("Settings"), dataModule.SettingsTable);
    print(QStringLiteral("Update"), QStringLiteral("Update"), dataModule.UpdateTable);
    return 0;
}

// The catalogue directory the program would open when started in the
// current directory (from Kestrelview.ini, with its fallbacks).
int where(const QString& programDir, QTextStream& out)
{
    app::LocationFolders folders = app::systemLocationFolders();
    // Without an argument the running program's own directory is used.
    if (!programDir.isEmpty())
        folders.executableDir = programDir;
    out << app::resolveDatabaseLocation(folders).directory << "\n";
    return 0;
}

}  // namespace

int runCatalogueCommand(const QStringList& commandLine, QTextStream& out, QTextStream& err)
{
    const QString command = commandLine.value(0);
    if (command == u"--help" || command == u"-h") {
        printHelp(out);
        return 0;
    }
    if (command == u"--version") {
        out << "kestrelview-catalogue " << app::versionText() << "\n";
        return 0;
    }
    const ToolWiring wiring(err);
    std::optional<ToolSession> session;
    QStringList arguments = commandLine;
    // Only commands that use a catalogue and name it get a logon and a session. create, where,
    // import-legacy and unknown commands skip this.
    if (const CatalogueUse use = catalogueUse(arguments); use != CatalogueUse::None && arguments.size() >= 2) {
        // The logon options are taken out of arguments, so each command then sees only its own.
        const std::optional<ToolLogonOptions> logon = TakeLogonOptions(arguments);
        if (!logon) {
            err << "usage: --user LOGIN and --password-file FILE are given once each, with a value\n";
            return 2;
        }
        try {
            // Logged on after being listed: a password stored as typed is
            // replaced by its hash during the logon. On a server the logon
            // comes first: the listing is written as the user's role.
            const bool onServer = data::isServerLocation(arguments[1]);
            if (!onServer)
                session.emplace(arguments[1], catalogueUse(arguments) == CatalogueUse::Changes);
            // A non-zero logon result is the exit code. commandSummary is not null here, because
            // catalogueUse found the command.
            if (const int refused = LogOnForCommand(arguments[1], *logon, command, commandSummary(command)->right, err))
                return refused;
            if (onServer)
                session.emplace(arguments[1], catalogueUse(arguments) == CatalogueUse::Changes);
        } catch (const data::EngineError& e) {
            err << "kestrelview-catalogue: " << e.errorStack().join(QStringLiteral("\n  ")) << "\n";
            return 1;
        } catch (const std::exception& e) {
            err << "kestrelview-catalogue: " << e.what() << "\n";
            return 1;
        }
    }
    // Each group checks its own arguments and catches its own errors; the catch below covers only
    // the local commands.
    if (isTransferCommand(command))
        return runTransferCommand(arguments, out, err);
    if (isMaintenanceCommand(command))
        return runMaintenanceCommand(arguments, out, err);
    if (isBulkCommand(command))
        return runBulkCommand(arguments, out, err);
    if (isWebCommand(command))
        return runWebCommand(arguments, out, err);
    if (isPublishCommand(command))
        return runPublishCommand(arguments, out, err);
    if (isLegacyCommand(command))
        return runLegacyCommand(arguments, out, err);
    if (isSearchCommand(command))
        return runSearchCommand(arguments, out, err);
    // The counts include the command itself, so "copy FROM TO" has 3.
    const bool known = (command == u"create" && arguments.size() == 2) || (command == u"sql" && arguments.size() == 3)
                       || (command == u"copy" && arguments.size() == 3)
                       || (command == u"tables" && arguments.size() == 2)
                       || (command == u"settings" && arguments.size() == 2)
                       || (command == u"where" && arguments.size() <= 2);
    if (!known) {
        printUsage(err);
        return 2;
    }
    try {
        if (command == u"create")
            return create(arguments[1], out);
        if (command == u"copy")
            return copy(arguments[1], arguments[2], out, err);
        if (command == u"where")
            return where(arguments.value(1), out);
        if (command == u"sql")
            return sql(arguments[1], arguments[2], out);
        if (command == u"settings")
            return settings(arguments[1], out);
        // After the checks above only tables is left.
        return tables(arguments[1], out);
    } catch (const data::EngineError& e) {
        // Engine errors print the same way as in the logon step above.
        err << "kestrelview-catalogue: " << e.errorStack().join(QStringLiteral("\n  ")) << "\n";
        return 1;
    }
}

}  // namespace kv::tools
