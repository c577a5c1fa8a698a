/*
 * Builds ";"-joined file masks from the FileExtensions table and tests file names against them.
 * Every call reruns the query, so each answer follows the table as it is now.
 */
#include "pictures/FileExtensionMasks.h"

#include "common/FileOperations.h"
#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"

#include <QStringList>

namespace kv::pictures {

namespace {

QString extensionsMask(data::TProgramDataForm& dm, bool videoOnly)
{
    data::Query& query = dm.FileExtensionsQuery;
    // The shared query is closed and its SQL replaced before use, then unprepared and closed again
    // afterwards, so each call leaves it closed.
    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("Select FileExtensionDescription, IsVideoExtension"));
    query.addLine(QStringLiteral("From \"FileExtensions.db\""));
    query.prepare();
    query.open();
    QStringList masks;
    for (query.first(); !query.eof(); query.next()) {
        const QString description = data::readText(query, data::fields::FileExtensionDescription);
        if (description.isEmpty())
            continue;
        // A row with no IsVideoExtension value counts as not video, through the false default.
        if (videoOnly && !data::readBool(query, data::fields::IsVideoExtension, false))
            continue;
        // A description such as jpg gives the mask *.jpg.
        masks << QStringLiteral("*.") + description;
    }
    query.unprepare();
    query.close();
    // With no matching rows the mask is empty.
    return masks.join(QLatin1Char(';'));
}

}  // namespace

QString AllExtensionsMask(data::TProgramDataForm& dm) { return extensionsMask(dm, false); }

QString VideoExtensionsMask(data::TProgramDataForm& dm) { return extensionsMask(dm, true); }

bool IsVideoFile(data::TProgramDataForm& dm, const QString& fileName)
{
    return common::ExtensionInMasks(fileName, VideoExtensionsMask(dm));
}

QString ClipPreviewMask(data::TProgramDataForm& dm)
{
    return common::JoinMasks(common::VideoClipMask(), VideoExtensionsMask(dm));
}

bool IsClipForPreview(data::TProgramDataForm& dm, const QString& fileName)
{
    return common::ExtensionInMasks(fileName, ClipPreviewMask(dm));
}

}  // namespace kv::pictures
