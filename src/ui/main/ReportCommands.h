#pragma once

#include "ui/main/SearchCommand.h"

class QWidget;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::ui {

// "&Reports" > "&Basic": the "Reports Basic" window, FindPicturesByValue,
// and the album site over the pictures found, made with the chosen album's
// templates ("%AlbumReport%" is its description).
SearchCommand basicReportCommand(data::TProgramDataForm& dm, QWidget* owner = nullptr);
// "&Reports" > "&Advanced": the advanced search in its Reports mode, then
// the same site.
SearchCommand advancedReportCommand(data::TProgramDataForm& dm, QWidget* owner = nullptr);

// Run from the menu; true when a site was made.
bool ReportsBasicClick(data::TProgramDataForm& dm, QWidget* owner = nullptr);
bool ReportsAdvancedClick(data::TProgramDataForm& dm, QWidget* owner = nullptr);

}  // namespace kv::ui
