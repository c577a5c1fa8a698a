/*
 * Shows a transfer run's text and gauge in a TMessageForm. It holds the deferred message boxes
 * from start until finish, and UseStatusWindowProgress installs one shared static instance.
 */
#include "reference/StatusWindowProgress.h"

#include "common/StatusWindows.h"

namespace kv::reference {

StatusWindowProgress::StatusWindowProgress() = default;
StatusWindowProgress::~StatusWindowProgress() = default;

void StatusWindowProgress::start(const QString& text, int maximum)
{
    // A second start closes the first window and releases its held messages before the new ones
    // are held.
    finish();
    m_held.emplace();
    m_window = std::make_unique<common::TMessageForm>();
    m_window->setText(text);
    m_window->showAnimation(true);
    m_window->showGauge(0, maximum);
    m_window->showAndRepaint();
}

void StatusWindowProgress::setPosition(int position)
{
    if (m_window)
        m_window->setProgress(position);
}

void StatusWindowProgress::finish()
{
    // The window is closed before the held messages are released, so their boxes come after it.
    m_window.reset();
    m_held.reset();
}

void UseStatusWindowProgress()
{
    static StatusWindowProgress progress;
    if (!installedTransferProgress())
        installTransferProgress(&progress);
}

}  // namespace kv::reference
