#pragma once

#include <QString>

namespace kv::data {

// How a wait for another program's lock on the catalogue is shown. The
// program shows a "Please Wait" window with Cancel, the catalogue tool a
// line on its error stream; without a display the wait is not shown.
class LockWaitDisplay {
public:
    virtual ~LockWaitDisplay() = default;
    // How long a wait goes unshown, in milliseconds.
    virtual int quietMs() const = 0;
    // The wait has lasted quietMs(): show it, with what it waits for.
    virtual void beginWait(const QString& reason) = 0;
    // Called between the tries while a shown wait goes on (about every
    // tenth of a second); false gives up: the statement fails and its
    // transaction is rolled back.
    virtual bool keepWaiting() = 0;
    // The wait shown is over, however it ended.
    virtual void endWait() = 0;
};

void setLockWaitDisplay(LockWaitDisplay* display);
LockWaitDisplay* lockWaitDisplay();

// Installs a display for the life of the scope, then the one before.
class LockWaitDisplayScope {
public:
    explicit LockWaitDisplayScope(LockWaitDisplay& display);
    ~LockWaitDisplayScope();
    LockWaitDisplayScope(const LockWaitDisplayScope&) = delete;
    LockWaitDisplayScope& operator=(const LockWaitDisplayScope&) = delete;

private:
    LockWaitDisplay* m_previous;
};

}  // namespace kv::data
