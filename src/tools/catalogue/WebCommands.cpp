#include "tools/catalogue/WebCommands.h"

#include "tools/catalogue/ToolLogon.h"
#include "tools/catalogue/ToolResponder.h"

#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "data/Database.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "search/QueryBuilder.h"
#include "web/CurrentRecords.h"
#include "web/PageGeneration.h"

#include <QFileInfo>

#include <optional>

namespace kv::tools {

const char* const kWebUsage = "       kestrelview-catalogue generate-album DIR ALBUM_ID OUT [--user LOGIN]\n";

namespace {

struct GenerateOptions {
    QString directory;
    qint64 album = -1;
    QString out;
    QString user;
};

std::optional<GenerateOptions> parse(const QStringList& arguments)
{
    if (arguments.size() != 4 && arguments.size() != 6)
        return std::nullopt;
    GenerateOptions o{.directory = arguments[1], .out = arguments[3]};
    bool ok = false;
    o.album = arguments[2].toLongLong(&ok);
    if (!ok || o.out.isEmpty())
        return std::nullopt;
    if (arguments.size() == 6) {
        if (arguments[4] != u"--user" || arguments[5].isEmpty())
            return std::nullopt;
        o.user = arguments[5];
    }
    return o;
}

struct AlbumRow {
    QString name;
    QString indexTemplate;
    QString detailTemplate;
};

// The album's name and templates ("Index.html" and "Detail.html" when not
// set, as the report window reads them); nothing when there is no such album.
std::optional<AlbumRow> readAlbum(data::TProgramDataForm& dm, qint64 albumId)
{
    data::Query& q = dm.AlbumQuery;
    q.close();
    q.clearSql();
    q.addLine(QStringLiteral("Select AlbumDescription, AlbumIndexTemplate, AlbumDetailTemplate"));
    q.addLine(QStringLiteral("From \"Album.db\""));
    q.addLine(QStringLiteral("Where AlbumID = ") + QString::number(albumId));
    q.prepare();
    q.open();
    std::optional<AlbumRow> row;
    if (!q.isEmpty())
        row = AlbumRow{data::readText(q, QStringLiteral("AlbumDescription")),
                       data::TemplateFile(
                           data::readText(q, QStringLiteral("AlbumIndexTemplate"), QStringLiteral("Index.html"))),
                       data::TemplateFile(
                           data::readText(q, QStringLiteral("AlbumDetailTemplate"), QStringLiteral("Detail.html")))};
    q.close();
    q.unprepare();
    return row;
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
    data::LoadSettings(dm.SettingsTable);
    if (!LogonToolUser(dm, o.user))
        return fail(QStringLiteral("Error: There Is No User ") + (o.user.isEmpty() ? QStringLiteral("1") : o.user));
    const std::optional<AlbumRow> album = readAlbum(dm, o.album);
    if (!album)
        return fail(QStringLiteral("Error: There Is No Album ") + QString::number(o.album));
    QStringList missing;
    if (!common::FileExistsOnReadyDrive(album->indexTemplate))
        missing << QStringLiteral("Error: Index Template File Does Not Exist");
    if (!common::FileExistsOnReadyDrive(album->detailTemplate))
        missing << QStringLiteral("Error: Detail Template File Does Not Exist");
    for (const QString& message : missing)
        fail(message);
    if (!missing.isEmpty())
        return 1;

    data::SystemInfo().GenerateLocation = common::AddTrailingBackslash(QFileInfo(o.out).absoluteFilePath());
    web::Generation().AlbumReportText = album->name;
    if (!search::FindPicturesByValue(dm, QStringLiteral("AL.AlbumID"), QString::number(o.album),
                                     QStringLiteral("PI.PictureDescription")))
        return fail(QStringLiteral("Sorry, We did not find any data that matched your search Criteria!"));
    const web::GenerationResult result = web::GenerateAlbumSite(dm, album->indexTemplate, album->detailTemplate, false);
    for (const QString& page : result.pagesWritten)
        out << page << "\n";
    if (result.ok)
        out << "Wrote " << result.pagesWritten.size() << " pages for " << dm.SearchResult.size() << " pictures\n";
    return result.ok ? 0 : 1;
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
