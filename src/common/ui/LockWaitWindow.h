#pragma once

#include "data/LockWait.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace kv::common {

// "Please Wait" while the catalogue is locked by another program: why the
// program waits, and a Cancel that gives the wait up. Application-modal,
// so that no other window starts work while the wait goes on.
class TLockWaitForm : public QDialog {
    Q_OBJECT
public:
    explicit TLockWaitForm(const QString& reason, QWidget* owner = nullptr);

    bool cancelled() const { return m_cancelled; }

    QLabel* ReasonLabel;
    QPushButton* CancelButton;

protected:
    void reject() override;  // Cancel, Escape, the close box

private:
    bool m_cancelled = false;
};

// Shows a wait longer than quietMs in a TLockWaitForm and lets the
// program's events run while it lasts.
class LockWaitWindow : public data::LockWaitDisplay {
public:
    explicit LockWaitWindow(int quietMs = 500);
    ~LockWaitWindow() override;

    int quietMs() const override { return m_quietMs; }
    void beginWait(const QString& reason) override;
    bool keepWaiting() override;
    void endWait() override;

private:
    int m_quietMs;
    QPointer<TLockWaitForm> m_form;
};

}  // namespace kv::common
