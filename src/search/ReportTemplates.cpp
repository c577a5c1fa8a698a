/*
 * Turns the album chosen for a search report into its two template file paths and description, or
 * into the messages explaining why it cannot be used. ReportAlbumTemplates moves the album table
 * to the given ID and reads that row's three text fields. It then passes them to
 * AlbumTemplateFiles, which fills in default file names and checks both files. The variant carries
 * the templates on success and the messages otherwise.
 */
#include "search/ReportTemplates.h"

#include "common/FileOperations.h"
#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"

namespace kv::search {

std::variant<ReportTemplates, QStringList> ReportAlbumTemplates(data::TProgramDataForm& dm,
                                                                std::optional<qint64> albumId)
{
    data::Table& album = dm.AlbumTable;
    // The short-circuit runs locate only when an ID is given; a failed locate, such as for a
    // deleted row, gives the same message as no selection.
    if (!albumId || !album.locate(data::fields::AlbumID, *albumId))
        return QStringList{QStringLiteral("Please Select An Album To Use As A Template")};
    return AlbumTemplateFiles(data::readText(album, data::fields::AlbumDescription),
                              data::readText(album, data::fields::AlbumIndexTemplate),
                              data::readText(album, data::fields::AlbumDetailTemplate));
}

std::variant<ReportTemplates, QStringList> AlbumTemplateFiles(const QString& description, const QString& indexTemplate,
                                                              const QString& detailTemplate)
{
    const ReportTemplates t{
        .indexTemplate = data::TemplateFile(indexTemplate.isEmpty() ? QStringLiteral("Index.html") : indexTemplate),
        .detailTemplate = data::TemplateFile(detailTemplate.isEmpty() ? QStringLiteral("Detail.html") : detailTemplate),
        .albumDescription = description};
    QStringList missing;
    // Both files are checked before returning, so one call reports every missing template, index
    // first.
    if (!common::FileExistsOnReadyDrive(t.indexTemplate))
        missing << QStringLiteral("Error: Index Template File Does Not Exist");
    if (!common::FileExistsOnReadyDrive(t.detailTemplate))
        missing << QStringLiteral("Error: Detail Template File Does Not Exist");
    if (!missing.isEmpty())
        return missing;
    return t;
}

}  // namespace kv::search
