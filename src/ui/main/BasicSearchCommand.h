#pragma once

#include "search/BasicSearch.h"
#include "ui/main/SearchCommand.h"

class QWidget;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::ui {

// A command over the pictures a basic search finds: the basic search window
// in the mode, FindPicturesByValue with the field, value and order it holds,
// then followUp over SearchResult (true when it closed with OK). The copy,
// move, album and delete modes report a cancelled follow-up.
SearchCommand basicSearchCommand(data::TProgramDataForm& dm, search::BasicSearchMode mode,
                                 std::function<bool()> followUp, QWidget* owner = nullptr);

// The follow-up window of a mode: the picture summary over the found
// pictures (Search), the actions window (Copy, Move, Add Album, Delete), the
// picture export (Export), the slide show (Slide Show) or the screen-saver
// export with its question to start the program (Screen Saver).
std::function<bool()> basicSearchFollowUp(data::TProgramDataForm& dm, search::BasicSearchMode mode,
                                          QWidget* owner = nullptr);

// "&Search" > "&Basic" and the "&Basic" items of "&Tools" with a follow-up
// above; true when the follow-up closed with OK.
bool RunBasicSearchCommand(data::TProgramDataForm& dm, search::BasicSearchMode mode, QWidget* owner = nullptr);

}  // namespace kv::ui
