/*
 * Builds the advanced search as a SearchCommand whose pieces runSearchCommand drives. openSearch
 * shows the advanced search window in the mode and stores its condition lines, order and templates
 * in a shared AdvancedSearchTexts. runSearch runs FindPicturesByConditions from those texts, and
 * followUp comes from the caller. The follow-ups of every mode except Reports are taken from the
 * basic search, so RunAdvancedSearchCommand does nothing for Reports.
 */
#include "ui/main/AdvancedSearchCommand.h"

#include "common/ui/ShowModal.h"
#include "search/ui/AdvancedSearchForm.h"
#include "search/QueryBuilder.h"
#include "ui/main/BasicSearchCommand.h"

#include <optional>

namespace kv::ui {

namespace {

// The modes whose follow-up is the basic search's.
std::optional<search::BasicSearchMode> sharedFollowUp(search::AdvancedSearchMode mode)
{
    using A = search::AdvancedSearchMode;
    using B = search::BasicSearchMode;
    // Reports has no basic counterpart, so it yields nothing, and advancedSearchFollowUp then
    // returns an empty function.
    switch (mode) {
    case A::Search: return B::Search;
    case A::Copy: return B::Copy;
    case A::Move: return B::Move;
    case A::AddAlbum: return B::AddAlbum;
    case A::Delete: return B::Delete;
    case A::Export: return B::Export;
    case A::ScreenSaver: return B::ScreenSaver;
    case A::SlideShow: return B::SlideShow;
    case A::Reports: break;
    }
    return std::nullopt;
}

}  // namespace

SearchCommand advancedSearchCommand(data::TProgramDataForm& dm, search::AdvancedSearchMode mode,
                                    std::function<bool()> followUp, QWidget* owner,
                                    std::shared_ptr<AdvancedSearchTexts> texts)
{
    // openSearch writes and runSearch reads this one shared object, and a caller that passed it
    // can read it afterwards.
    if (!texts)
        texts = std::make_shared<AdvancedSearchTexts>();
    SearchCommand command;
    // dm is captured by reference, so the data module must outlive the command.
    command.openSearch = [&dm, mode, owner, texts] {
        search::TAdvancedSearchForm form(dm, owner);
        form.setMode(mode);
        if (common::showModal(form) != QDialog::Accepted)
            return false;
        *texts = {form.ConditionLines(), form.OrderText(), form.reportTemplates()};
        return true;
    };
    command.runSearch = [&dm, texts] { return search::FindPicturesByConditions(dm, texts->conditions, texts->order); };
    command.nothingFound = [&dm] { return search::NothingFoundMessage(dm); };
    command.followUp = std::move(followUp);
    command.reportCancel = search::advancedSearchMode(mode).reportsCancel;
    return command;
}

std::function<bool()> advancedSearchFollowUp(data::TProgramDataForm& dm, search::AdvancedSearchMode mode,
                                             QWidget* owner)
{
    if (const auto basic = sharedFollowUp(mode))
        return basicSearchFollowUp(dm, *basic, owner);
    return {};
}

bool RunAdvancedSearchCommand(data::TProgramDataForm& dm, search::AdvancedSearchMode mode, QWidget* owner)
{
    std::function<bool()> followUp = advancedSearchFollowUp(dm, mode, owner);
    // An empty follow-up, as for Reports, stops the command before the window opens.
    if (!followUp)
        return false;
    return runSearchCommand(advancedSearchCommand(dm, mode, std::move(followUp), owner));
}

}  // namespace kv::ui
