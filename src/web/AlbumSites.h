#pragma once

#include "web/PageGeneration.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::web {

// An album as "Upload Pictures" and the command line publish it: the same
// row, the same templates, the same pictures, so both write the same pages.
struct AlbumSiteSource {
    qint64 albumId = -1;
    QString description;     // the pages' "%AlbumReport%"
    QString indexTemplate;   // "Index.html" when the album names none
    QString detailTemplate;  // "Detail.html" when the album names none
};

// The album's row, or the messages that refuse it: "Error: There Is No
// Album " and the ID, or one line for each template file that does not
// exist, index first ("Error: Index Template File Does Not Exist", "Error:
// Detail Template File Does Not Exist"). A site is never made from a
// missing template: it would be an index holding nothing but the footer.
std::variant<AlbumSiteSource, QStringList> ReadAlbumSiteSource(data::TProgramDataForm& dm, qint64 albumId);

// Finds the album's pictures (ordered by description, within the user's
// permitted ratings) as the search result and writes the album's site into
// the generate directory, without the question to open it. Nothing when
// the album has no picture the user may see (no page is written then).
std::optional<GenerationResult> GenerateCatalogueAlbum(data::TProgramDataForm& dm, const AlbumSiteSource& album);

}  // namespace kv::web
