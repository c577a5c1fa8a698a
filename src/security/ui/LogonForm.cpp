/*
 * Builds the Logon dialog and turns its closing into an outcome. "Login" makes one attempt and
 * always accepts, whether or not the attempt succeeded, so the caller reads loggedOn(). Every
 * other way out rejects, and FormClose records that as cancelled. While DisableLogin is set, a
 * single-shot timer started when the dialog shows cancels it after m_timeoutMs.
 */
#include "security/ui/LogonForm.h"

#include "data/SystemInfo.h"
#include "security/Logon.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kv::security {

TLogonForm::TLogonForm(data::TProgramDataForm& dm, bool databaseReadOnly, QWidget* parent)
    : common::TCloseStepDialog(parent)
    , m_dm(dm)
    , m_readOnly(databaseReadOnly)
{
    setObjectName(QStringLiteral("LogonForm"));
    setWindowTitle(QStringLiteral("Logon"));
    auto* title = new QLabel(QStringLiteral("Kestrelview"), this);
    QFont big = title->font();
    big.setPointSize(20);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    auto* restricted = new QLabel(QStringLiteral("Restricted Access"), this);
    QFont boldItalic = restricted->font();
    boldItalic.setBold(true);
    boldItalic.setItalic(true);
    restricted->setFont(boldItalic);
    restricted->setAlignment(Qt::AlignCenter);
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(48, 48));
    picture->setAlignment(Qt::AlignCenter);

    m_user = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("User Name:"), m_user);
    fields->addRow(QStringLiteral("Password:"), m_password);

    m_login = new QPushButton(QStringLiteral("Login"), this);
    m_login->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_login);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(restricted);
    layout->addWidget(picture);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // Fixed size: the window takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_login, &QPushButton::clicked, this, &TLogonForm::LoginBtnClick);
    connect(m_cancel, &QPushButton::clicked, this, &TLogonForm::CancelBtnClick);
    m_timer.setSingleShot(true);
    // The timeout goes through CancelBtnClick, so it ends the dialog as a cancel.
    connect(&m_timer, &QTimer::timeout, this, &TLogonForm::CancelBtnClick);
}

void TLogonForm::showEvent(QShowEvent* event)
{
    common::TCloseStepDialog::showEvent(event);
    // The isActive check keeps a second show from restarting a countdown already running.
    if (data::SystemInfo().DisableLogin && !m_timer.isActive())
        m_timer.start(m_timeoutMs);
}

void TLogonForm::LoginBtnClick()
{
    // Stopped first so no timeout can cancel a logon already under way.
    m_timer.stop();
    m_loggedOn = attempt ? attempt(m_user->text(), m_password->text())
                         : LoginWithPassword(m_dm, m_user->text(), m_password->text(), m_readOnly);
    // Accepted even when the attempt failed; the outcome lives in m_loggedOn, not in the dialog
    // result.
    accept();
}

void TLogonForm::CancelBtnClick() { reject(); }

void TLogonForm::Reset()
{
    // Stopping the timer keeps a countdown from the previous showing from carrying over.
    m_timer.stop();
    m_loggedOn = false;
    m_cancelled = false;
    m_user->clear();
    m_password->clear();
    m_user->setFocus();
}

bool TLogonForm::FormClose(int result)
{
    m_timer.stop();
    // Any result but Accepted, the timer's reject included, counts as cancelled.
    m_cancelled = result != QDialog::Accepted;
    return true;
}

}  // namespace kv::security
