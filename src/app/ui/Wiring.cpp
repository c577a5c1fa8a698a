#include "app/ui/Wiring.h"

#include "common/ui/MessageBoxes.h"
#include "pictures/ui/form/PictureForm.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "pictures/ui/form/PreviewForm.h"
#include "reference/ui/StatusWindowProgress.h"
#include "reference/editors/ui/PersonForm.h"
#include "show/ui/SlideShowForm.h"
#include "storage/ui/BulkLoadForm.h"
#include "storage/ui/MoveCopyForm.h"
#include "storage/ui/StorageEditors.h"
#include "web/AddressReports.h"

namespace kv::app {

void wireProgram()
{
    common::installMessageBoxes();
    storage::RegisterStorageEditors();
    // The text transfers and the page generation show their progress in the
    // status window.
    reference::UseStatusWindowProgress();
    pictures::InstallPicturesSummary();
    // "Slide Show" > "Person": the address report window's group choice
    // hands its group IDs to the slide show.
    web::setPersonSlideShow(show::RunPersonSlideShow);
    // The person editor's "Show Preview" opens the standalone preview.
    reference::personPreviewWindow() = [](data::TProgramDataForm& dm, qint64 picture, QWidget* owner) {
        pictures::OpenPreviewWindow(dm, picture, owner);
    };
}

void wireCatalogue(data::TProgramDataForm& dm)
{
    storage::InstallBulkLoadWindows(dm);
    pictures::InstallBulkPauseEditor(dm);
    // The picture editor's "Move" opens the actions window in move mode.
    pictures::setPictureMoveWindow(
        [&dm](QWidget* owner) { return storage::RunMoveCopyForm(dm, storage::TMoveCopyForm::Move, owner); });
}

}  // namespace kv::app
