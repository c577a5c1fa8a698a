/*
 * Keeps a stack of status windows: each showStatus call opens and paints one more, and hideStatus
 * destroys the newest, so nested show and hide pairs close in reverse order.
 */
#include "app/ui/StatusWindowDisplay.h"

#include "common/ui/StatusWindows.h"

namespace kv::app {

StatusWindowDisplay::StatusWindowDisplay() = default;
StatusWindowDisplay::~StatusWindowDisplay() = default;

void StatusWindowDisplay::showStatus(const QString& text)
{
    auto window = std::make_unique<common::TMessageForm>();
    window->setText(text);
    window->showAnimation(true);
    window->showAndRepaint();
    m_windows.push_back(std::move(window));
}

void StatusWindowDisplay::hideStatus()
{
    if (!m_windows.empty())
        m_windows.pop_back();
}

}  // namespace kv::app
