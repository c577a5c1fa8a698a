/*
 * Shows a wait on a locked catalogue as an application-modal "Please Wait" dialog whose Cancel
 * only marks the wait as given up. LockWaitWindow owns at most one TLockWaitForm at a time.
 * beginWait replaces any form already shown, keepWaiting runs pending events and reports whether
 * to go on, and endWait hides and deletes the form.
 */
#include "common/ui/LockWaitWindow.h"

#include "common/MessageService.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::common {

TLockWaitForm::TLockWaitForm(const QString& reason, QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("LockWaitForm"));
    setWindowTitle(QStringLiteral("Please Wait"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ReasonLabel = new QLabel(messageDisplayText(reason), this);
    ReasonLabel->setWordWrap(true);
    ReasonLabel->setMinimumWidth(ReasonLabel->fontMetrics().averageCharWidth() * 50);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ReasonLabel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The dialog is not closed here. It stays on show with Cancel greyed out, and keepWaiting returns
// false from now on until the form is removed.
void TLockWaitForm::reject()
{
    m_cancelled = true;
    CancelButton->setEnabled(false);  // given up: the wait ends at its next try
}

LockWaitWindow::LockWaitWindow(int quietMs)
    : m_quietMs(quietMs)
{
}

LockWaitWindow::~LockWaitWindow() { endWait(); }

void LockWaitWindow::beginWait(const QString& reason)
{
    endWait();
    m_form = new TLockWaitForm(reason, QApplication::activeWindow());
    m_form->show();
    m_form->raise();
    QCoreApplication::processEvents();
}

bool LockWaitWindow::keepWaiting()
{
    // Events run first so that a Cancel clicked since the last call is seen. With no form (before
    // beginWait or after endWait) the answer is false.
    QCoreApplication::processEvents();
    return m_form && !m_form->cancelled();
}

void LockWaitWindow::endWait()
{
    if (m_form) {
        m_form->hide();
        // The QPointer goes null once the form is deleted, so a second endWait, such as the one in
        // the destructor, does nothing.
        delete m_form;
    }
}

}  // namespace kv::common
