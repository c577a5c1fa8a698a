/*
 * Keeps the progress display that runs fall back on, and a caption that marks runs as stoppable.
 * StoppableRuns swaps that caption in for its lifetime and restores the one before it, so nested
 * scopes unwind in order. Each ProgressRun reads the caption once, when it is constructed. It then
 * moves the gauge on each step, redraws and serves events at most every 33 ms, and throws
 * RunStopped when a stop is requested.
 */
#include "reference/TransferProgress.h"

#include <QCoreApplication>

#include <utility>

namespace kv::reference {

namespace {

TransferProgress* g_progress = nullptr;
constexpr qint64 kUpdateMs = 33;

// A function-local static, empty until a StoppableRuns scope sets it; an empty caption means runs
// are not stoppable.
QString& stoppableCaption()
{
    static QString caption;
    return caption;
}

}  // namespace

void installTransferProgress(TransferProgress* progress) { g_progress = progress; }

TransferProgress* installedTransferProgress() { return g_progress; }

StoppableRuns::StoppableRuns(const QString& caption)
    : m_previous(std::exchange(stoppableCaption(), caption))
{
}

StoppableRuns::~StoppableRuns() { stoppableCaption() = m_previous; }

QString StoppableRuns::caption() { return stoppableCaption(); }

ProgressRun::ProgressRun(TransferProgress* progress, const QString& text, int maximum)
    : m_progress(progress ? progress : g_progress)
    , m_stoppable(!stoppableCaption().isEmpty())
{
    if (m_progress) {
        m_progress->start(text, maximum);
        if (m_stoppable)
            m_progress->allowStop(stoppableCaption());
    }
    m_sinceUpdate.start();
}

ProgressRun::~ProgressRun()
{
    if (m_progress) {
        // Steps only redraw every kUpdateMs, so the final position is pushed here before finish().
        m_progress->setPosition(m_position);
        m_progress->finish();
    }
}

void ProgressRun::step()
{
    ++m_position;
    if (m_sinceUpdate.elapsed() >= kUpdateMs)
        update();
    // The step is counted before the stop check, so position() includes the step that threw.
    if (m_stoppable && m_progress && m_progress->stopRequested())
        throw RunStopped();
}

void ProgressRun::setItem(const QString& item) { m_item = item; }

void ProgressRun::update()
{
    m_sinceUpdate.restart();
    if (m_progress) {
        m_progress->setPosition(m_position);
        if (!m_item.isEmpty())
            m_progress->setItem(m_item);
    }
    // A stoppable run's window takes the click on its button; it is the
    // only window that takes input meanwhile, so nothing else can start.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(m_stoppable ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace kv::reference
