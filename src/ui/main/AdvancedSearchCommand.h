#pragma once

#include "search/AdvancedSearch.h"
#include "search/ReportTemplates.h"
#include "ui/main/SearchCommand.h"

#include <memory>

class QWidget;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::ui {

// What the advanced search window held when it closed with OK.
struct AdvancedSearchTexts {
    QStringList conditions;
    QString order;
    search::ReportTemplates report;  // Reports mode only
};

// A command over the pictures an advanced search finds: the advanced search
// window in the mode, FindPicturesByConditions with its condition lines and
// order, then followUp over SearchResult (true when it closed with OK). The
// copy, move, album and delete modes report a cancelled follow-up. texts,
// when given, receives what the window held (the Reports follow-up reads
// the templates there).
SearchCommand advancedSearchCommand(data::TProgramDataForm& dm, search::AdvancedSearchMode mode,
                                    std::function<bool()> followUp, QWidget* owner = nullptr,
                                    std::shared_ptr<AdvancedSearchTexts> texts = {});

// The follow-up window of a mode, the same as the basic search's: the
// picture summary, the actions window, the picture export, the slide show
// or the screen-saver export. Empty for Reports (the report commands make
// the site).
std::function<bool()> advancedSearchFollowUp(data::TProgramDataForm& dm, search::AdvancedSearchMode mode,
                                             QWidget* owner = nullptr);

// "&Search" > "&Advanced" and the "&Advanced" items of "&Tools" with a
// follow-up above; true when the follow-up closed with OK.
bool RunAdvancedSearchCommand(data::TProgramDataForm& dm, search::AdvancedSearchMode mode, QWidget* owner = nullptr);

}  // namespace kv::ui
