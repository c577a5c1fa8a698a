/*
 * Shows the progress of a long action in a progress window that exists only between begin and end.
 * Each other call does nothing while there is no window. step and pulse let the program's events
 * run at most once per 50 ms, timed from begin or from the last time they ran.
 */
#include "storage/ui/ProgressWindow.h"

#include "common/ui/StatusWindows.h"

namespace kv::storage {

ProcessWindowProgress::ProcessWindowProgress(QString text, QWidget* owner, bool stoppable)
    : m_text(std::move(text))
    , m_owner(owner)
    , m_stoppable(stoppable)
{
}

ProcessWindowProgress::~ProcessWindowProgress() = default;

common::TProcessForm* ProcessWindowProgress::window() const { return m_window ? m_window->get() : nullptr; }

void ProcessWindowProgress::begin(int rows)
{
    // Replacing m_window drops any earlier window scope before this begin's one is used.
    m_window = std::make_unique<common::ProcessWindowScope>(m_text, rows, m_owner);
    if (m_stoppable)
        (*m_window)->allowStop();
    // The clock starts at begin, so the first pulse waits a full 50 ms.
    m_sinceRefresh.start();
}

void ProcessWindowProgress::step()
{
    if (common::TProcessForm* form = window()) {
        form->step();
        pulse();
    }
}

void ProcessWindowProgress::pulse()
{
    common::TProcessForm* form = window();
    // If steps come 10 ms apart, events run on every fifth step, when the elapsed time reaches 50.
    if (form && m_sinceRefresh.elapsed() >= 50) {
        form->processEvents();
        m_sinceRefresh.restart();
    }
}

void ProcessWindowProgress::end() { m_window.reset(); }

void ProcessWindowProgress::item(const QString& name)
{
    if (common::TProcessForm* form = window())
        form->setItem(name);
}

bool ProcessWindowProgress::stopRequested()
{
    const common::TProcessForm* form = window();
    return form && form->stopRequested();
}

}  // namespace kv::storage
