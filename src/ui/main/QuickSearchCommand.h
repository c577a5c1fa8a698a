#pragma once

#include <QString>

class QWidget;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::ui {

// The main window's quick search: the catalogue's index brought up to date
// (behind the "Messages" window with its count and Cancel when many
// pictures are to be indexed), the typed words looked for, and the
// pictures found shown in the picture summary. Nothing found says so with
// the searches' message; a search made without the index says why once per
// catalogue. True when the summary was opened.
bool RunQuickSearchCommand(data::TProgramDataForm& dm, const QString& typed, QWidget* owner);

// From how many pictures on the index's work shows its progress window.
inline constexpr int kQuickSearchProgressFrom = 500;

}  // namespace kv::ui
