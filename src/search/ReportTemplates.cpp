#include "search/ReportTemplates.h"

#include "common/FileOperations.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"

namespace kv::search {

std::variant<ReportTemplates, QStringList> ReportAlbumTemplates(data::TProgramDataForm& dm,
                                                                std::optional<qint64> albumId)
{
    data::Table& album = dm.AlbumTable;
    if (!albumId || !album.locate(QStringLiteral("AlbumID"), *albumId))
        return QStringList{QStringLiteral("Please Select An Album To Use As A Template")};
    auto templateOr = [&album](const char* field, const char* fallback) {
        const QString name = data::readText(album, QString::fromLatin1(field));
        return data::TemplateFile(name.isEmpty() ? QString::fromLatin1(fallback) : name);
    };
    ReportTemplates t{.indexTemplate = templateOr("AlbumIndexTemplate", "Index.html"),
                      .detailTemplate = templateOr("AlbumDetailTemplate", "Detail.html"),
                      .albumDescription = data::readText(album, QStringLiteral("AlbumDescription"))};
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
