#pragma once

#include <functional>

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

}  // namespace kv::pictures
