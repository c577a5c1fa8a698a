#include "pictures/SummaryWindow.h"

#include "data/ProgramDataForm.h"

namespace kv::pictures {

namespace {

SummaryWindow& summaryWindow()
{
    static SummaryWindow window;
    return window;
}

// Clears ShowSearchResult when the summary closes, also when it throws.
class ShowSearchResultScope {
public:
    ShowSearchResultScope(data::TProgramDataForm& dm, bool onlyFound) : m_dm(dm) { m_dm.ShowSearchResult = onlyFound; }
    ~ShowSearchResultScope() { m_dm.ShowSearchResult = false; }
    ShowSearchResultScope(const ShowSearchResultScope&) = delete;
    ShowSearchResultScope& operator=(const ShowSearchResultScope&) = delete;

private:
    data::TProgramDataForm& m_dm;
};

}  // namespace

SummaryWindow setSummaryWindow(SummaryWindow window)
{
    SummaryWindow previous = std::move(summaryWindow());
    summaryWindow() = std::move(window);
    return previous;
}

bool OpenPicturesSummary(data::TProgramDataForm& dm, bool onlyFound)
{
    const SummaryWindow& window = summaryWindow();
    if (!window)
        return false;
    ShowSearchResultScope scope(dm, onlyFound);
    window(dm);
    return true;
}

}  // namespace kv::pictures
