/*
 * Shows the logged-on user's settings: labels filled from LoginData and SecurityData, two password
 * boxes, the allowed ratings grid, and a box that resets saved window positions. FormActivate
 * points LoginNameFilter at that user and refilters UserSettingsTable so its rows are his alone.
 * OK checks and stores a new password, resets positions when asked, posts the row and accepts.
 * Closing without acceptance cancels pending changes. FormClose and the destructor both clear the
 * filters. With a read-only database the password boxes are read-only and nothing is written.
 */
#include "security/ui/UserForm.h"

#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "common/HelpGuide.h"
#include "common/ui/TextFit.h"
#include "common/MessageService.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/LoginData.h"
#include "data/ProgramDataForm.h"
#include "security/Passwords.h"
#include "security/SecurityData.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::security {

TUserForm::TUserForm(data::TProgramDataForm& dm, bool databaseReadOnly, QWidget* parent)
    : common::TCloseStepDialog(parent)
    , m_dm(dm)
    , m_readOnly(databaseReadOnly)
{
    setObjectName(QStringLiteral("UserForm"));
    setWindowTitle(QStringLiteral("User Settings"));
    m_userId = new QLabel(this);
    m_userName = new QLabel(this);
    m_security = new QLabel(this);
    m_new = new QLineEdit(this);
    m_verify = new QLineEdit(this);
    for (QLineEdit* e : {m_new, m_verify}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(kLongestPassword);
    }
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("User ID:"), m_userId);
    fields->addRow(QStringLiteral("User Name:"), m_userName);
    fields->addRow(QStringLiteral("Security:"), m_security);
    fields->addRow(QStringLiteral("New Password:"), m_new);
    fields->addRow(QStringLiteral("Verify Password:"), m_verify);
    fields->addRow(QString(), new QLabel(QStringLiteral("(Case Sensitive)"), this));

    m_ratings = new common::DBGrid(this);
    m_ratings->setColumns({{QStringLiteral("RatingDescription"), QStringLiteral("Allowed Ratings To View")}});
    m_ratings->setReadOnly(true);
    m_ratings->setDataSource(&dm.RatingListSource);
    common::FitColumns(m_ratings);
    m_reset = new QCheckBox(QStringLiteral("Reset Forms"), this);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_help = new QPushButton(QStringLiteral("Help"), this);
    connect(ok, &QPushButton::clicked, this, &TUserForm::OKBtnClick);
    connect(cancel, &QPushButton::clicked, this, &TUserForm::CancelBtnClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, m_help})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_ratings);
    layout->addWidget(m_reset);
    layout->addLayout(buttons);

    m_position = new common::TSaveFormPosition(this, QStringLiteral("User Settings"));
    // The read-only flag is fixed at construction and also guards every write in OKBtnClick.
    common::SetEditReadOnly(m_new, databaseReadOnly);
    common::SetEditReadOnly(m_verify, databaseReadOnly);
    FormActivate();
}

TUserForm::~TUserForm() { unfilter(); }

void TUserForm::FormActivate()
{
    const data::TLoginData& login = data::LoginData();
    // "User ID:" shows the login name, not the numeric UserID.
    m_userId->setText(login.LoginName);
    m_userName->setText(login.UserName);
    m_security->setText(SecurityData().SecurityDescription);
    m_help->setEnabled(common::HelpAvailable());
    // The user table shows the logged-on user alone, and the allowed
    // ratings follow him.
    m_dm.LoginNameFilter = login.LoginName;
    // Turned off and on again so the filter is applied afresh with the new login name.
    m_dm.UserSettingsTable.setFiltered(false);
    m_dm.UserSettingsTable.setFiltered(true);
}

void TUserForm::OKBtnClick()
{
    data::Table& user = m_dm.UserSettingsTable;
    // An empty new password keeps the stored one, and the Verify box is then not looked at.
    if (!m_new->text().isEmpty()) {
        // A mismatch or a refusal returns before any write and leaves the dialog open.
        if (m_new->text() != m_verify->text()) {
            common::showError(QStringLiteral("Error: Passwords Do Not Match"));
            return;
        }
        if (const QString refusal = PasswordRefusal(m_new->text()); !refusal.isEmpty()) {
            common::showError(refusal);
            return;
        }
        // The hash is written only when the database is writable, a row exists and edit succeeds;
        // otherwise OK goes on without storing the password.
        if (!m_readOnly && !user.isEmpty() && user.edit()) {
            // Only the hash is kept; UserPassword gets the marker.
            try {
                StorePassword(user, m_new->text());
            } catch (const std::exception& e) {
                common::showError(QString::fromUtf8(e.what()));
                return;
            }
        }
    }
    // Positions are reset before the post and even when the database is read-only, and this dialog
    // itself goes back to its design position.
    if (m_reset->isChecked()) {
        common::ResetAllPositions();
        m_position->RestoreDesignPosition();
    }
    // A failed post keeps the dialog open, so the changes can be retried or cancelled.
    if (!m_readOnly && !user.isEmpty() && user.edit() && !user.post())
        return;
    accept();
}

void TUserForm::CancelBtnClick() { reject(); }

bool TUserForm::FormClose(int result)
{
    // Any close other than OK cancels pending edits to the user row, including a stored but
    // unposted password hash.
    if (result != QDialog::Accepted)
        m_dm.UserSettingsTable.cancel();
    unfilter();
    return true;
}

void TUserForm::unfilter()
{
    // Clears the login name and both table filters, so the user and rating tables are no longer
    // filtered once this dialog closes.
    m_dm.LoginNameFilter.clear();
    m_dm.UserSettingsTable.setFiltered(false);
    m_dm.RatingListTable.setFiltered(false);
}

}  // namespace kv::security
