/*
 * Runs every event through QApplication::notify inside a data::OperationGuard; an exception
 * escaping delivery goes to the guard, and the event counts as unhandled.
 */
#include "common/ui/Application.h"

#include "common/ui/HelpWindow.h"
#include "data/ErrorDisplay.h"

namespace kv::common {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    InstallHelpKey();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    data::OperationGuard guard;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        guard.failed(std::current_exception());
        return false;
    }
}

}  // namespace kv::common
