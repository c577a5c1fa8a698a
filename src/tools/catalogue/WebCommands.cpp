/*
 * Runs the tool's "generate-album" command. It parses DIR, ALBUM_ID, OUT and an optional
 * "--replace", opens the catalogue and loads its settings. It then logs the data module on as the
 * tool's user through LogonToolUser, so that user's rights and ratings filter the pictures. The
 * album's source is read, and the site is generated into OUT with GenerateLocation and
 * ReplaceUnlistedSite set from the options. Each written page is printed. Refusals, nothing found,
 * or a directory of unlisted files kept end with exit 1.
 */
#include "tools/catalogue/WebCommands.h"

#include "tools/catalogue/ToolLogon.h"
#include "tools/catalogue/ToolResponder.h"

#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "web/AlbumSites.h"
#include "web/PageGeneration.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <variant>

namespace kv::tools {

// Starts with seven spaces; runWebCommand drops six after "usage:".
const char* const kWebUsage = "       kestrelview-catalogue generate-album DIR ALBUM_ID OUT [--replace]\n";

namespace {

struct GenerateOptions {
    QString directory;
    qint64 album = -1;
    QString out;
    bool replace = false;
};

std::optional<GenerateOptions> parse(const QStringList& arguments)
{
    if (arguments.size() < 4)
        return std::nullopt;
    // arguments[0], the command word, is not stored; runWebCommand checks it.
    GenerateOptions o{.directory = arguments[1], .out = arguments[3]};
    bool ok = false;
    // The album id must parse whole as an integer: "12a" is refused.
    o.album = arguments[2].toLongLong(&ok);
    if (!ok || o.out.isEmpty())
        return std::nullopt;
    for (qsizetype i = 4; i < arguments.size(); ++i) {
        // A second "--replace" is refused.
        if (arguments[i] == u"--replace" && !o.replace) {
            o.replace = true;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

int generateAlbum(const GenerateOptions& o, QTextStream& out, QTextStream& err)
{
    auto fail = [&err](const QString& message) {
        err << "kestrelview-catalogue: " << message << "\n";
        return 1;
    };
    data::TProgramDataForm dm;
    dm.setDatabase(data::Database::open(o.directory, false));
    dm.openTables(false);
    // Settings are loaded before LogonToolUser runs.
    data::LoadSettings(dm.SettingsTable);
    // The pages show only the pictures whose ratings the user may see.
    if (!LogonToolUser(dm))
        return fail(QStringLiteral("nobody is logged on"));
    // The same album row, templates and pictures as "Upload Pictures".
    const auto source = web::ReadAlbumSiteSource(dm, o.album);
    // The variant holds either the refusal messages or the album source. Every refusal is printed,
    // then the command exits with 1.
    if (const auto* refusals = std::get_if<QStringList>(&source)) {
        for (const QString& message : *refusals)
            fail(message);
        return 1;
    }
    // OUT is made absolute and given a trailing separator before generation reads it.
    data::SystemInfo().GenerateLocation = common::AddTrailingBackslash(QFileInfo(o.out).absoluteFilePath());
    // A global switch, set before generation starts.
    web::ReplaceUnlistedSite() = o.replace;
    const std::optional<web::GenerationResult> result = web::GenerateCatalogueAlbum(
        dm, std::get<web::AlbumSiteSource>(source));
    if (!result)
        return fail(QStringLiteral("Sorry, We did not find any data that matched your search Criteria!"));
    // The pages are printed before the checks below, so they are listed even when the command
    // fails.
    for (const QString& page : result->pagesWritten)
        out << page << "\n";
    if (result->unlistedKept)
        return fail(common::FormatMessage(
            QStringLiteral(
                "Error: %s% holds files that Kestrelview has no list of (an earlier version made them, or "
                "they were put there by hand); nothing was written. Run again with --replace to delete "
                "the files at its top and in its folders detail, preview, large, images and those of the extra "
                "files."),
            QDir::toNativeSeparators(QFileInfo(o.out).absoluteFilePath())));
    if (result->ok)
        out << "Wrote " << result->pagesWritten.size() << " pages for " << dm.SearchResult.size() << " pictures\n";
    // Exits 1 when the result is not ok, with no summary line.
    return result->ok ? 0 : 1;
}

}  // namespace

bool isWebCommand(const QString& command) { return command == u"generate-album"; }

int runWebCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    const std::optional<GenerateOptions> o = parse(arguments);
    if (!o || !isWebCommand(arguments.value(0))) {
        err << "usage:" << QString::fromLatin1(kWebUsage).mid(6);
        return 2;
    }
    // The generation's own messages (refusals, unwritable pages) reach the
    // error stream; its question is not asked here.
    ToolResponder responder(err, true);
    common::ResponderScope scope(responder);
    try {
        return generateAlbum(*o, out, err);
    } catch (const data::EngineError& e) {
        err << "kestrelview-catalogue: " << e.errorStack().join(QStringLiteral("\n  ")) << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "kestrelview-catalogue: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace kv::tools
