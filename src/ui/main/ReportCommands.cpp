/*
 * Builds the two report commands as SearchCommand values for runSearchCommand: a search window,
 * the search, then the album site over what was found. What the basic window chose is kept in a
 * shared_ptr that each lambda captures, so openSearch fills it and runSearch and followUp read it
 * later. reportSite takes a function for the templates rather than their text, because the
 * templates are known only after the window has closed.
 */
#include "ui/main/ReportCommands.h"

#include "common/ui/ShowModal.h"
#include "search/QueryBuilder.h"
#include "ui/main/AdvancedSearchCommand.h"
#include "web/CurrentRecords.h"
#include "web/PageGeneration.h"
#include "web/ui/ReportsBasicForm.h"

#include <memory>

namespace kv::ui {

namespace {

// What the "Reports Basic" window left behind: filled by openSearch and read by runSearch and the
// site.
struct BasicReportTexts {
    QString field;
    QString value;
    QString order;
    QString indexTemplate;
    QString detailTemplate;
};

// The album site over SearchResult; it offers to open the index page.
std::function<bool()> reportSite(data::TProgramDataForm& dm, std::function<std::pair<QString, QString>()> templates)
{
    // dm is captured by reference, so the command must not outlive the data form. templates() is
    // called only when the follow-up runs, so it sees what openSearch stored.
    return [&dm, templates = std::move(templates)] {
        const auto [index, detail] = templates();
        return web::GenerateAlbumSite(dm, index, detail, true).ok;
    };
}

}  // namespace

SearchCommand basicReportCommand(data::TProgramDataForm& dm, QWidget* owner)
{
    // Shared by the three lambdas and every copy of the command, which all see the one set of
    // texts.
    auto texts = std::make_shared<BasicReportTexts>();
    SearchCommand command;
    command.openSearch = [&dm, owner, texts] {
        web::TReportsBasicForm form(dm, owner);
        // The texts and the album text are stored only on OK. A cancelled window leaves the
        // earlier values in place.
        if (common::showModal(form) != QDialog::Accepted)
            return false;
        *texts = {form.fieldText(), form.valueText(), form.orderText(), form.IndexTemplate, form.DetailTemplate};
        web::Generation().AlbumReportText = form.albumText();
        return true;
    };
    command.runSearch = [&dm, texts] {
        return search::FindPicturesByValue(dm, texts->field, texts->value, texts->order);
    };
    command.nothingFound = [&dm] { return search::NothingFoundMessage(dm); };
    command.followUp = reportSite(dm, [texts] { return std::pair(texts->indexTemplate, texts->detailTemplate); });
    return command;
}

SearchCommand advancedReportCommand(data::TProgramDataForm& dm, QWidget* owner)
{
    // Handed to advancedSearchCommand as well, so the templates that the site reads from
    // texts->report are the ones the advanced window fills in.
    auto texts = std::make_shared<AdvancedSearchTexts>();
    SearchCommand command = advancedSearchCommand(
        dm, search::AdvancedSearchMode::Reports,
        reportSite(dm, [texts] { return std::pair(texts->report.indexTemplate, texts->report.detailTemplate); }), owner,
        texts);
    // The init-capture takes the original openSearch before the assignment replaces it. The album
    // description is set only after that window has returned true.
    command.openSearch = [open = std::move(command.openSearch), texts] {
        if (!open())
            return false;
        web::Generation().AlbumReportText = texts->report.albumDescription;
        return true;
    };
    return command;
}

bool ReportsBasicClick(data::TProgramDataForm& dm, QWidget* owner)
{
    return runSearchCommand(basicReportCommand(dm, owner));
}

bool ReportsAdvancedClick(data::TProgramDataForm& dm, QWidget* owner)
{
    return runSearchCommand(advancedReportCommand(dm, owner));
}

}  // namespace kv::ui
