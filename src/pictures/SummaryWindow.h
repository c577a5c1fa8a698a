#pragma once

#include <functional>
#include <optional>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::pictures {

// Opens the picture summary window and returns once it has closed. The
// window's own library installs it; commands that end in the summary (the
// searches, the count reports, "&Picture" > "&Summary") call
// `OpenPicturesSummary` and so need not link the window.
using SummaryWindow = std::function<void(data::TProgramDataForm& dm)>;

// Installs the summary window; returns the previous one (tests put it back).
SummaryWindow setSummaryWindow(SummaryWindow window);

// Shows the summary over every picture the user may see, or, with
// `onlyFound`, over the pictures in `SearchResult` only: `ShowSearchResult`
// is set for the window's life and cleared afterwards on every path.
// False when no summary window is installed (nothing opens then).
bool OpenPicturesSummary(data::TProgramDataForm& dm, bool onlyFound);

// The summary's two views of the same pictures: the list of rows and the
// grid of previews.
enum class SummaryView { List, Grid };

// As above, opened in the given view.
bool OpenPicturesSummary(data::TProgramDataForm& dm, bool onlyFound, SummaryView view);

// The view asked for by the opener of the summary being opened now; none
// when it leaves the choice to the user's remembered view.
std::optional<SummaryView> RequestedSummaryView();

// The view the logged-on user last chose for the summary on this
// workstation (the list until he chooses), and remembering his choice.
SummaryView RememberedSummaryView();
void RememberSummaryView(SummaryView view);

}  // namespace kv::pictures
