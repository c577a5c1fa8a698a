/*
 * Builds the basic search as a SearchCommand whose pieces runSearchCommand drives. openSearch
 * shows the basic search window and stores its field, value and order in a SearchTexts shared with
 * runSearch, which calls FindPicturesByValue. basicSearchFollowUp maps each mode to the window
 * that works on SearchResult: the summary, the move/copy actions, the export, the screen saver or
 * the slide show. RunBasicSearchCommand joins the two, and the advanced search reuses the
 * follow-ups.
 */
#include "ui/main/BasicSearchCommand.h"

#include "common/ui/ShowModal.h"
#include "pictures/SummaryWindow.h"
#include "reference/ui/PictureExportCommand.h"
#include "search/ui/BasicSearchForm.h"
#include "search/QueryBuilder.h"
#include "show/ui/ScreenSaverForm.h"
#include "show/ui/SlideShowForm.h"
#include "storage/ui/MoveCopyForm.h"

#include <memory>

namespace kv::ui {

namespace {

struct SearchTexts {
    QString field;
    QString value;
    QString order;
};

}  // namespace

SearchCommand basicSearchCommand(data::TProgramDataForm& dm, search::BasicSearchMode mode,
                                 std::function<bool()> followUp, QWidget* owner)
{
    // Unlike the advanced search, these texts are private to the command: only the two lambdas
    // share them.
    auto texts = std::make_shared<SearchTexts>();
    SearchCommand command;
    command.openSearch = [&dm, mode, owner, texts] {
        search::TBasicSearchForm form(dm, owner);
        form.setMode(mode);
        if (common::showModal(form) != QDialog::Accepted)
            return false;
        *texts = {form.fieldText(), form.valueText(), form.orderText()};
        return true;
    };
    command.runSearch = [&dm, texts] {
        return search::FindPicturesByValue(dm, texts->field, texts->value, texts->order);
    };
    command.nothingFound = [&dm] { return search::NothingFoundMessage(dm); };
    command.followUp = std::move(followUp);
    command.reportCancel = search::basicSearchMode(mode).reportsCancel;
    return command;
}

std::function<bool()> basicSearchFollowUp(data::TProgramDataForm& dm, search::BasicSearchMode mode, QWidget* owner)
{
    using M = search::BasicSearchMode;
    using storage::TMoveCopyForm;
    // Makes a follow-up that opens the actions window in the given TMoveCopyForm mode; it counts
    // as done only when that window is accepted.
    const auto actions = [&dm, owner](int actionMode) -> std::function<bool()> {
        return
            [&dm, owner, actionMode] { return storage::RunMoveCopyForm(dm, actionMode, owner) == QDialog::Accepted; };
    };
    switch (mode) {
    // The second argument to OpenPicturesSummary is true for a plain search.
    case M::Search: return [&dm] { return pictures::OpenPicturesSummary(dm, true); };
    case M::Copy: return actions(TMoveCopyForm::Copy);
    case M::Move: return actions(TMoveCopyForm::Move);
    case M::AddAlbum: return actions(TMoveCopyForm::AddAlbum);
    case M::Delete: return actions(TMoveCopyForm::Delete);
    case M::Export: return [&dm, owner] { return reference::ExportFoundPictures(dm, owner); };
    case M::ScreenSaver: return [&dm, owner] { return show::RunScreenSaverExport(dm, owner); };
    case M::SlideShow: return [&dm, owner] { return show::RunSlideShow(dm, owner); };
    }
    // Reached only by a value outside the listed modes; the empty function makes
    // RunBasicSearchCommand return false.
    return {};
}

bool RunBasicSearchCommand(data::TProgramDataForm& dm, search::BasicSearchMode mode, QWidget* owner)
{
    std::function<bool()> followUp = basicSearchFollowUp(dm, mode, owner);
    // With no follow-up the search window is never shown.
    if (!followUp)
        return false;
    return runSearchCommand(basicSearchCommand(dm, mode, std::move(followUp), owner));
}

}  // namespace kv::ui
