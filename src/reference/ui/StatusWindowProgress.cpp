/*
 * Implements TransferProgress on a TProcessForm window. start creates the window together with a
 * DeferredMessages holder, finish destroys both, and the other calls reach the window only while
 * one exists. UseStatusWindowProgress installs a single static instance when no progress is
 * installed yet.
 */
#include "reference/ui/StatusWindowProgress.h"

#include "common/ui/StatusWindows.h"

namespace kv::reference {

StatusWindowProgress::StatusWindowProgress() = default;
StatusWindowProgress::~StatusWindowProgress() = default;

void StatusWindowProgress::start(const QString& text, int maximum)
{
    // A start without a preceding finish replaces the old window and holder instead of stacking a
    // second one.
    finish();
    m_held.emplace();
    m_window = std::make_unique<common::TProcessForm>();
    m_window->setLine1(text);
    m_window->setMaximum(maximum);
    m_window->showAndRepaint();
}

void StatusWindowProgress::setPosition(int position)
{
    if (m_window)
        m_window->setPosition(position);
}

void StatusWindowProgress::finish()
{
    // The window goes first, and only then is the holder released, so the held boxes come after
    // the window has closed.
    m_window.reset();
    m_held.reset();
}

void StatusWindowProgress::setItem(const QString& item)
{
    if (m_window)
        m_window->setItem(item);
}

void StatusWindowProgress::allowStop(const QString& caption)
{
    if (m_window)
        m_window->allowStop(caption);
}

// False whenever no run is showing the window.
bool StatusWindowProgress::stopRequested() { return m_window && m_window->stopRequested(); }

void UseStatusWindowProgress()
{
    // A function-local static lives until the program ends, so the pointer handed to
    // installTransferProgress stays valid.
    static StatusWindowProgress progress;
    if (!installedTransferProgress())
        installTransferProgress(&progress);
}

}  // namespace kv::reference
