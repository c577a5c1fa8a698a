/*
 * Runs the bulk-load and scan commands of the command-line tool. parse turns the arguments into
 * BulkOptions. runBulkCommand then opens the catalogue, loads the settings and logs the tool user
 * on. fillFromSettings fills in the defaults not given, and a BulkLoader does the work, its
 * progress callbacks printing to the output stream. Bad arguments give exit code 2 with the usage
 * text; refusals, errors and a stopped load give 1; success gives 0.
 */
#include "tools/catalogue/BulkCommands.h"

#include "tools/catalogue/ToolLogon.h"
#include "tools/catalogue/ToolResponder.h"

#include "admin/SystemSettings.h"
#include "common/MessageService.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "storage/BulkLoad.h"

#include <optional>

namespace kv::tools {

// Each line starts with seven spaces so it lines up under the general usage text when printed with
// it.
const char* const kBulkUsage =
    "       kestrelview-catalogue bulk-load DIR --location ID --description TEXT --rating ID [--category ID]\n"
    "           [--place ID] [--photographer ID] [--media-type ID] [--date MM/DD/YYYY] [--use-file-date]\n"
    "           [--use-metadata] [--time-index TEXT] [--threads N]\n"
    "       kestrelview-catalogue scan DIR (--location ID)... | --all  (with the same defaults)\n";

namespace {

struct BulkOptions {
    QString command;
    QString directory;
    storage::BulkLoadDefaults defaults;
    std::vector<qint64> locations;
    bool all = false;
    int threads = 0;
    // Given on the command line; the others come from the settings.
    bool placeGiven = false, categoryGiven = false, photographerGiven = false, mediaTypeGiven = false;
};

// The whole text must be a number: "12" gives 12, "12x" gives nullopt, which fails the parse.
std::optional<qint64> number(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<BulkOptions> parse(const QStringList& arguments)
{
    // The command and the directory are positional and come first; options start at index 2.
    if (arguments.size() < 2)
        return std::nullopt;
    BulkOptions o{.command = arguments[0], .directory = arguments[1]};
    storage::BulkLoadDefaults& d = o.defaults;
    // Options taking an ID: where it goes and whether it came from here.
    const struct {
        const char* option;
        // Pointers to members let one loop set any ID field and its given flag. rating has no
        // flag, since the settings never fill it.
        qint64 storage::BulkLoadDefaults::*field;
        bool BulkOptions::*given;
    } ids[] = {
        {"--rating", &storage::BulkLoadDefaults::rating, nullptr},
        {"--category", &storage::BulkLoadDefaults::category, &BulkOptions::categoryGiven},
        {"--place", &storage::BulkLoadDefaults::place, &BulkOptions::placeGiven},
        {"--photographer", &storage::BulkLoadDefaults::photographer, &BulkOptions::photographerGiven},
        {"--media-type", &storage::BulkLoadDefaults::mediaType, &BulkOptions::mediaTypeGiven},
    };
    for (int i = 2; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // An option left at the end without its value matches nothing below and fails the parse in
        // the final else.
        const bool hasValue = i + 1 < arguments.size();
        bool matched = false;
        // A repeated option overwrites the value given earlier.
        for (const auto& id : ids) {
            if (a == QLatin1String(id.option) && hasValue) {
                const std::optional<qint64> value = number(arguments[++i]);
                if (!value)
                    return std::nullopt;
                d.*id.field = *value;
                if (id.given)
                    o.*id.given = true;
                matched = true;
            }
        }
        if (matched)
            continue;
        if (a == u"--location" && hasValue) {
            const std::optional<qint64> value = number(arguments[++i]);
            if (!value)
                return std::nullopt;
            o.locations.push_back(*value);
        } else if (a == u"--description" && hasValue) {
            d.description = arguments[++i];
        } else if (a == u"--date" && hasValue) {
            d.dateText = arguments[++i];
        } else if (a == u"--time-index" && hasValue) {
            d.timeIndex = arguments[++i];  // also where video clips' previews are taken
        } else if (a == u"--threads" && hasValue) {
            const std::optional<qint64> value = number(arguments[++i]);
            // A thread count outside 1 to 64 fails the parse. threads stays 0 when not given, and
            // runBulkCommand then leaves the loader's own setting.
            if (!value || *value < 1 || *value > 64)
                return std::nullopt;
            o.threads = static_cast<int>(*value);
        } else if (a == u"--use-file-date") {
            d.useFileDate = true;
        } else if (a == u"--use-metadata") {
            d.useTitleMetadata = d.useCommentMetadata = true;
        } else if (a == u"--all" && o.command == u"scan") {
            o.all = true;
        } else {
            return std::nullopt;
        }
    }
    // bulk-load needs exactly one --location.
    if (o.command == u"bulk-load" && o.locations.size() != 1)
        return std::nullopt;
    // scan needs either --all or at least one --location, but not both. all true with two
    // locations gives true == true, a failure. all false with none gives false == false, also a
    // failure.
    if (o.command == u"scan" && o.all == !o.locations.empty())
        return std::nullopt;
    return o;
}

bool albumExists(data::TProgramDataForm& dm, qint64 album)
{
    data::LocalSqlResult result = dm.KestrelviewDatabase()->runLocalSql(
        QStringLiteral("Select AlbumID From \"Album.db\" Where AlbumID = ") + QString::number(album));
    // True only when the query gives a result set and it has at least one row.
    return result.rows && result.rows->step();
}

// The defaults not given take the settings' defaults, as the window's boxes
// start (the default album is linked, as the window lists it); a loaded
// location's media type is the location's own.
void fillFromSettings(BulkOptions& o, storage::BulkLoader& loader, data::TProgramDataForm& dm)
{
    const data::TSystemInfo& info = data::SystemInfo();
    storage::BulkLoadDefaults& d = o.defaults;
    if (!o.placeGiven)
        d.place = info.DefaultPlaceID;
    if (!o.categoryGiven)
        d.category = info.DefaultCatagoryID;
    if (!o.photographerGiven)
        d.photographer = info.DefaultPhotographerID;
    // A setting of -1 means no default album. An album that no longer exists is not linked.
    if (info.DefaultAlbumID != -1 && albumExists(dm, info.DefaultAlbumID))
        d.albums.push_back(info.DefaultAlbumID);
    if (o.command == u"bulk-load") {
        d.storageLocation = o.locations.front();
        if (!o.mediaTypeGiven) {
            // Looks the one location up to take its media type; a location not found gives -1.
            const auto found = loader.locations({d.storageLocation});
            d.mediaType = found.empty() ? -1 : found.front().mediaType;
        }
    }
}

}  // namespace

bool isBulkCommand(const QString& command) { return command == u"bulk-load" || command == u"scan"; }

int runBulkCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    std::optional<BulkOptions> o = parse(arguments);
    if (!o || !isBulkCommand(o->command)) {
        // mid(6) drops the first six spaces, so the first usage line follows "usage:" with one
        // space.
        err << "usage:" << QString::fromLatin1(kBulkUsage).mid(6);
        return 2;
    }
    ToolResponder responder(err, true);
    common::ResponderScope scope(responder);
    try {
        data::TProgramDataForm dm;
        dm.setDatabase(data::Database::open(o->directory, false));
        dm.openTables(false);
        // The settings are loaded before the logon and before fillFromSettings reads their
        // defaults.
        data::LoadSettings(dm.SettingsTable);
        // The pictures are entered as the logged-on user's (their
        // PictureModifiedBy); his right to add pictures was checked at logon.
        if (!LogonToolUser(dm)) {
            err << "kestrelview-catalogue: nobody is logged on\n";
            return 1;
        }
        // New previews join a directory whose key change a program left
        // unfinished only once that change is done.
        admin::ResumeKeyChange(data::SystemInfo().PreviewDir, data::SystemInfo().EncryptionKey);
        storage::BulkLoader loader(dm);
        if (o->threads > 0)
            loader.setThreads(o->threads);
        fillFromSettings(*o, loader, dm);
        int total = 0;
        int done = 0;
        // Each status line is flushed at once, so progress shows while the load runs.
        loader.progress.line1 = [&out](const QString& text) { out << text << "\n" << Qt::flush; };
        // Resets the count each time the loader starts counting again.
        loader.progress.start = [&](int maximum) {
            total = maximum;
            done = 0;
        };
        loader.progress.step = [&] {
            ++done;
            // Prints every 100th file and the last one. With 250 files it prints lines at 100, 200
            // and 250.
            if (done == total || done % 100 == 0)
                out << "  " << done << " of " << total << " files\n" << Qt::flush;
        };
        QStringList refusal;
        bool ran = false;
        if (o->command == u"bulk-load") {
            ran = loader.load(o->defaults, refusal);
        } else {
            // With --all the list starts empty, since parse forbids both, and takes every location
            // ScanChoices offers.
            std::vector<qint64> ids = o->locations;
            if (o->all)
                for (const storage::ScanChoice& choice : storage::ScanChoices(dm))
                    ids.push_back(choice.id);
            ran = loader.scan(o->defaults, ids, refusal);
        }
        // The load did not run: each reason goes to the error stream and the exit code is 1.
        if (!ran) {
            for (const QString& line : refusal)
                err << "kestrelview-catalogue: " << line << "\n";
            return 1;
        }
        out << "Loaded " << loader.loadedCount() << " pictures\n";
        // Errors with single files are printed but do not change the exit code.
        for (const QString& line : loader.errors())
            out << line << "\n";
        // Stopped by a preview directory that takes no more files.
        if (!loader.stopMessage().isEmpty()) {
            err << "kestrelview-catalogue: " << loader.stopMessage() << "\n";
            return 1;
        }
        return 0;
    } catch (const data::EngineError& e) {
        // An engine error prints its whole stack, each entry on its own indented line.
        err << "kestrelview-catalogue: " << e.errorStack().join(QStringLiteral("\n  ")) << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "kestrelview-catalogue: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace kv::tools
