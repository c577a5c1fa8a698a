/*
 * Keeps the one process-wide lock-wait display as a plain pointer, null by default; a scope
 * installs its display and restores the previous one when it ends.
 */
#include "data/LockWait.h"

namespace kv::data {

namespace {
LockWaitDisplay* g_display = nullptr;
}

void setLockWaitDisplay(LockWaitDisplay* display) { g_display = display; }
LockWaitDisplay* lockWaitDisplay() { return g_display; }

LockWaitDisplayScope::LockWaitDisplayScope(LockWaitDisplay& display)
    : m_previous(g_display)
{
    g_display = &display;
}

LockWaitDisplayScope::~LockWaitDisplayScope() { g_display = m_previous; }

}  // namespace kv::data
