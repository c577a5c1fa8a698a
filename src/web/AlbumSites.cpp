/*
 * Reads an album's row and checks its template files, then publishes its pictures as a site.
 * ReadAlbumSiteSource returns either the source or the messages that refuse the album.
 * GenerateCatalogueAlbum takes such a source, sets the album description for the pages, fills the
 * search result with the album's pictures and writes the site.
 */
#include "web/AlbumSites.h"

#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "search/QueryBuilder.h"
#include "search/ReportTemplates.h"
#include "web/CurrentRecords.h"

namespace kv::web {

std::variant<AlbumSiteSource, QStringList> ReadAlbumSiteSource(data::TProgramDataForm& dm, qint64 albumId)
{
    data::Query& q = dm.AlbumQuery;
    data::QueryScope closed(q);
    q.setLines({QStringLiteral("Select AlbumDescription, AlbumIndexTemplate, AlbumDetailTemplate"),
                QStringLiteral("From \"Album.db\""), QStringLiteral("Where AlbumID = ?")});
    // The ID is bound to the "?". An empty result gives, for ID 12, "Error: There Is No Album 12".
    q.openWith({albumId});
    if (q.isEmpty())
        return QStringList{QStringLiteral("Error: There Is No Album ") + QString::number(albumId)};
    const auto templates = search::AlbumTemplateFiles(data::readText(q, data::fields::AlbumDescription),
                                                      data::readText(q, data::fields::AlbumIndexTemplate),
                                                      data::readText(q, data::fields::AlbumDetailTemplate));
    // The template checks' messages are passed on as they are.
    if (const auto* missing = std::get_if<QStringList>(&templates))
        return *missing;
    const auto& t = std::get<search::ReportTemplates>(templates);
    return AlbumSiteSource{.albumId = albumId,
                           .description = t.albumDescription,
                           .indexTemplate = t.indexTemplate,
                           .detailTemplate = t.detailTemplate};
}

std::optional<GenerationResult> GenerateCatalogueAlbum(data::TProgramDataForm& dm, const AlbumSiteSource& album)
{
    // Set before the search, so it stays set even when nothing is found and nullopt is returned.
    Generation().AlbumReportText = album.description;
    if (!search::FindPicturesByValue(dm, QStringLiteral("AL.AlbumID"), QString::number(album.albumId),
                                     QStringLiteral("PI.PictureDescription")))
        return std::nullopt;
    // false: the site is written without the question to open it.
    return GenerateAlbumSite(dm, album.indexTemplate, album.detailTemplate, false);
}

}  // namespace kv::web
