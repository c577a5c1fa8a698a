/*
 * Builds the program's Select File window: files are listed by the catalogue mask joined with
 * every picture extension, a file counts as a video when the FileExtensions lookup or the video
 * clip mask says so, and previews are loaded with LoadAndFit.
 */
#include "pictures/ui/PictureChoosers.h"

#include "common/FileOperations.h"
#include "common/ui/SelectFileForm.h"
#include "pictures/FileExtensionMasks.h"
#include "pictures/ImageFiles.h"

#include <QLabel>

namespace kv::pictures {

std::unique_ptr<common::TSelectFileForm> NewSelectFileForm(data::TProgramDataForm& dm, QWidget* owner)
{
    auto form = std::make_unique<common::TSelectFileForm>(
        common::JoinMasks(common::CatalogueFileMask(), AllExtensionsMask(dm)),
        [&dm](const QString& file) {
            return IsVideoFile(dm, file) || common::ExtensionInMasks(file, common::VideoClipMask());
        },
        nullptr, owner);
    // The preview area's size is read once here, so a later resize of that area does not change
    // the box the loader fits into.
    const QSize area = form->Image->size();
    form->setImageLoader([area](const QString& file) {
        // Shown whole in the preview area; a large JPEG is decoded scaled.
        return LoadAndFit(file, area.width(), area.height(), true, 1.0);
    });
    return form;
}

}  // namespace kv::pictures
