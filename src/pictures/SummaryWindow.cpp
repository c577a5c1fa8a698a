/*
 * Holds one installable callable that shows the picture summary and opens it through that
 * callable, with two scope guards setting `ShowSearchResult` and the requested view for exactly
 * the length of the call. The callable sits in a function-local static, so replacing it through
 * `setSummaryWindow` changes what every later open shows. The user's chosen view is kept in the
 * program's QSettings under a key built from the percent-encoded login name.
 */
#include "pictures/SummaryWindow.h"

#include "data/LoginData.h"
#include "data/ProgramDataForm.h"

#include <QSettings>
#include <QUrl>

namespace kv::pictures {

namespace {

SummaryWindow& summaryWindow()
{
    // Built on first use and empty until something is installed; an empty std::function tests
    // false in `open`.
    static SummaryWindow window;
    return window;
}

// Clears ShowSearchResult when the summary closes, also when it throws.
class ShowSearchResultScope {
public:
    ShowSearchResultScope(data::TProgramDataForm& dm, bool onlyFound)
        : m_dm(dm)
    {
        m_dm.ShowSearchResult = onlyFound;
    }
    ~ShowSearchResultScope() { m_dm.ShowSearchResult = false; }
    ShowSearchResultScope(const ShowSearchResultScope&) = delete;
    ShowSearchResultScope& operator=(const ShowSearchResultScope&) = delete;

private:
    data::TProgramDataForm& m_dm;
};

std::optional<SummaryView>& requestedView()
{
    static std::optional<SummaryView> view;
    return view;
}

// The view asked for while the window opens, forgotten on every path.
class RequestedViewScope {
public:
    explicit RequestedViewScope(std::optional<SummaryView> view) { requestedView() = view; }
    ~RequestedViewScope() { requestedView().reset(); }
    RequestedViewScope(const RequestedViewScope&) = delete;
    RequestedViewScope& operator=(const RequestedViewScope&) = delete;
};

QSettings programSettings() { return QSettings(QStringLiteral("Marrowind"), QStringLiteral("Kestrelview")); }

// Per logged-on user, in the workstation's settings of the program.
QString viewKey()
{
    // Percent-encoding keeps a slash or other special character in a login from splitting the
    // settings key into further groups; an empty login is stored under "-".
    const QString login = QString::fromLatin1(QUrl::toPercentEncoding(data::LoginData().LoginName));
    return QStringLiteral("Views/%1/Picture Summary").arg(login.isEmpty() ? QStringLiteral("-") : login);
}

bool open(data::TProgramDataForm& dm, bool onlyFound, std::optional<SummaryView> view)
{
    const SummaryWindow& window = summaryWindow();
    if (!window)
        return false;
    // Locals are destroyed in reverse order, so the requested view is reset first and
    // `ShowSearchResult` is cleared after it, also when the window throws.
    ShowSearchResultScope scope(dm, onlyFound);
    RequestedViewScope requested(view);
    window(dm);
    return true;
}

}  // namespace

SummaryWindow setSummaryWindow(SummaryWindow window)
{
    // The old window is moved out before the new one is moved in, so the caller gets it back to
    // reinstall later.
    SummaryWindow previous = std::move(summaryWindow());
    summaryWindow() = std::move(window);
    return previous;
}

bool OpenPicturesSummary(data::TProgramDataForm& dm, bool onlyFound) { return open(dm, onlyFound, std::nullopt); }

bool OpenPicturesSummary(data::TProgramDataForm& dm, bool onlyFound, SummaryView view)
{
    return open(dm, onlyFound, view);
}

std::optional<SummaryView> RequestedSummaryView() { return requestedView(); }

SummaryView RememberedSummaryView()
{
    // Anything but "Grid", a missing value included, gives the list.
    return programSettings().value(viewKey()).toString() == u"Grid" ? SummaryView::Grid : SummaryView::List;
}

void RememberSummaryView(SummaryView view)
{
    programSettings().setValue(viewKey(), view == SummaryView::Grid ? QStringLiteral("Grid") : QStringLiteral("List"));
}

}  // namespace kv::pictures
