#include "search/ReportTemplates.h"

#include "common/FileOperations.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"

namespace kv::search {

std::variant<ReportTemplates, QStringList> ReportAlbumTemplates(data::TProgramDataForm& dm,
                                                                std::optional<qint64> albumId)
{
    data::Table& album = dm.AlbumTable;
    if (!albumId || !album.locate(QStringLiteral("AlbumID"), *albumId))
        return QStringList{QStringLiteral("Please Select An Album To Use As A Template")};
    return AlbumTemplateFiles(data::readText(album, QStringLiteral("AlbumDescription")),
                              data::readText(album, QStringLiteral("AlbumIndexTemplate")),
                              data::readText(album, QStringLiteral("AlbumDetailTemplate")));
}

std::variant<ReportTemplates, QStringList> AlbumTemplateFiles(const QString& description, const QString& indexTemplate,
                                                              const QString& detailTemplate)
{
    const ReportTemplates t{.indexTemplate = indexTemplate.isEmpty() ? QStringLiteral("Index.html") : indexTemplate,
                            .detailTemplate = detailTemplate.isEmpty() ? QStringLiteral("Detail.html") : detailTemplate,
                            .albumDescription = description};
    QStringList missing;
    if (!common::FileExistsOnReadyDrive(t.indexTemplate))
        missing << QStringLiteral("Error: Index Template File Does Not Exist");
    if (!common::FileExistsOnReadyDrive(t.detailTemplate))
        missing << QStringLiteral("Error: Detail Template File Does Not Exist");
    if (!missing.isEmpty())
        return missing;
    return t;
}

}  // namespace kv::search
