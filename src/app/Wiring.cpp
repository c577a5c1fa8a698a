#include "app/Wiring.h"

#include "common/MessageBoxes.h"
#include "pictures/PictureForm.h"
#include "pictures/PicturesSummaryForm.h"
#include "pictures/PreviewForm.h"
#include "reference/StatusWindowProgress.h"
#include "reference/editors/PersonForm.h"
#include "show/SlideShowForm.h"
#include "storage/BulkLoadForm.h"
#include "storage/MoveCopyForm.h"
#include "storage/StorageEditors.h"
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
