#pragma once

#include "tools/catalogue/ToolLockWait.h"

#include "data/Database.h"
#include "data/LockWait.h"

#include <QTextStream>

namespace kv::tools {

// The catalogue tool's one wiring place, held while a command runs: the
// hooks of the libraries that the tool fills. Waits for other programs'
// locks are told on the error stream, and last at most
// KESTRELVIEW_LOCK_WAIT seconds when it is set. Each command installs its
// own message responder (ToolResponder), as its options decide how
// questions are answered.
class ToolWiring {
public:
    explicit ToolWiring(QTextStream& err)
        : m_lockWait(err)
        , m_lockWaitScope(m_lockWait)
    {
        if (const int seconds = qEnvironmentVariableIntValue("KESTRELVIEW_LOCK_WAIT"); seconds > 0)
            data::Database::setDefaultLockWaitMs(seconds * 1000);
    }

private:
    ToolLockWait m_lockWait;
    data::LockWaitDisplayScope m_lockWaitScope;
};

}  // namespace kv::tools
