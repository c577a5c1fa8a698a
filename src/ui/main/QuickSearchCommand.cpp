/*
 * Runs the quick search behind a progress window that appears only when the index has much work,
 * then turns the search's outcome into a message or the picture summary. WindowProgress is handed
 * to search::QuickSearch as its progress sink: begin opens or drops the window for each phase, and
 * keepGoing moves its gauge and passes a Cancel back to the search. The outcome is read only after
 * the progress object has gone out of scope, so the window is closed before any message or the
 * summary appears.
 */
#include "ui/main/QuickSearchCommand.h"

#include "common/MessageService.h"
#include "common/ui/StatusWindows.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "pictures/SummaryWindow.h"
#include "search/QueryBuilder.h"
#include "search/QuickSearch.h"

#include <QSet>

#include <optional>

namespace kv::ui {

namespace {

// The "Messages" window over the index's work, shown only when the work is
// long enough to be seen.
class WindowProgress : public search::QuickSearchProgress {
public:
    explicit WindowProgress(QWidget* owner)
        : m_owner(owner)
    {
    }

    void begin(const QString& what, int total) override
    {
        // Drops the window of an earlier phase first, so each begin starts with a fresh window or
        // with none.
        m_window.reset();
        // Below kQuickSearchProgressFrom (500) no window is made: begin(..., 499) leaves m_window
        // empty, and keepGoing then always returns true.
        if (total < kQuickSearchProgressFrom)
            return;
        m_window.emplace(what, total, m_owner);
        (*m_window)->allowStop();
        (*m_window)->processEvents();
    }
    bool keepGoing(int done) override
    {
        common::TProcessForm* form = m_window ? m_window->get() : nullptr;
        // Without a window, as for small work, the search cannot be cancelled and always goes on.
        if (!form)
            return true;
        form->setPosition(done);
        form->processEvents();
        // A Cancel press makes this false, and the search then comes back with outcome.stopped.
        return !form->stopRequested();
    }

private:
    QWidget* m_owner;
    std::optional<common::ProcessWindowScope> m_window;
};

}  // namespace

bool RunQuickSearchCommand(data::TProgramDataForm& dm, const QString& typed, QWidget* owner)
{
    if (!dm.KestrelviewDatabase())
        return false;
    search::QuickSearchOutcome outcome;
    {
        // The braces end the progress object, and with it the window, before the outcome is acted
        // on.
        WindowProgress progress(owner);
        outcome = search::QuickSearch(dm, typed, &progress);
    }
    if (outcome.noWords)
        return false;
    if (outcome.stopped) {
        common::showInformation(QStringLiteral("Operation Canceled"));
        return false;
    }
    // Said once per catalogue while the program runs: every search of it
    // goes the same slower way.
    static QSet<QString> told;
    // Keyed by the catalogue's directory in a static set that lasts as long as the program, so a
    // second catalogue gets its own notice once.
    if (!outcome.notice.isEmpty() && !told.contains(dm.KestrelviewDatabase()->directory())) {
        told.insert(dm.KestrelviewDatabase()->directory());
        common::showInformation(outcome.notice);
    }
    if (outcome.found.empty()) {
        common::showError(search::NothingFoundMessage(dm));
        return false;
    }
    // Reached only when the search found pictures.
    return pictures::OpenPicturesSummary(dm, true);
}

}  // namespace kv::ui
