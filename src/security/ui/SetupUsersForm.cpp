/*
 * Builds the User Setup dialog over UserSettingsTable, with each user's allowed ratings in
 * RatingListTable and the profile choices in SecurityTable. The list, edits and profile box share
 * the user data source, so moving in the list moves all of them. The password box is not bound. A
 * typed password is taken on editingFinished, on Save and on close, checked by PasswordRefusal and
 * written by StorePassword into the row put in edit; a label shows only whether one is stored.
 * applyControls runs on every record and state change and lets setupUsersControls decide from
 * SecurityData and whether user 1 is shown. FormClose and the destructor remove the filters
 * FormActivate set.
 */
#include "security/ui/SetupUsersForm.h"

#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "common/ui/TextFit.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/TextHelpers.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/LoginData.h"
#include "data/ProgramDataForm.h"
#include "security/ui/LoggedInUsers.h"
#include "security/Passwords.h"
#include "security/SecurityData.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::security {

namespace {

// No current row: an empty table not being inserted into.
bool noRow(const data::Table& t) { return t.isEmpty() && t.state() == data::DataSet::State::Browse; }

}  // namespace

TSetupUsersForm::TSetupUsersForm(data::TProgramDataForm& dm, const QString& catalogueDirectory, QWidget* parent)
    : common::TCloseStepDialog(parent)
    , m_dm(dm)
    , m_catalogueDirectory(catalogueDirectory)
{
    setObjectName(QStringLiteral("SetupUsersForm"));
    setWindowTitle(QStringLiteral("User Setup"));
    data::DataSource* users = &dm.UserSettingsSource;

    m_users = new common::DBGrid(this);
    m_users->setColumns({{QStringLiteral("UserID"), QStringLiteral("User ID")},
                         {QStringLiteral("UserName"), QStringLiteral("User Name")}});
    m_users->setReadOnly(true);

    // Makes an edit bound to the user data source and the given field, with an object name so it
    // can be found by that name.
    auto bound = [this, users](const char* field, const char* name) {
        auto* e = new common::DBEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(users);
        e->setDataField(QString::fromLatin1(field));
        return e;
    };
    common::DBEdit* id = bound("UserID", "UserIDEdit");
    common::SetEditReadOnly(id, true);
    m_login = bound("LoginName", "LoginNameEdit");
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("PasswordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    // kLongestPassword caps what can be typed, the same cap the User Settings dialog uses.
    m_password->setMaxLength(kLongestPassword);
    m_password->setPlaceholderText(QStringLiteral("type a new password"));
    m_passwordState = new QLabel(this);
    m_passwordState->setObjectName(QStringLiteral("PasswordState"));
    m_fullName = bound("UserName", "FullNameEdit");
    // Writes the chosen profile's SecurityID into the user's row and lists the descriptions from
    // SecuritySource.
    m_security = new common::DBLookupComboBox(this);
    m_security->setObjectName(QStringLiteral("SecurityBox"));
    m_security->setListSource(&dm.SecuritySource);
    m_security->setKeyField(QStringLiteral("SecurityID"));
    m_security->setListField(QStringLiteral("SecurityDescription"));
    m_security->setDataSource(users);
    m_security->setDataField(QStringLiteral("SecurityID"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("User ID:"), id);
    fields->addRow(QStringLiteral("Login Name:"), m_login);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_passwordState);
    fields->addRow(QStringLiteral("Password:"), passwordRow);
    fields->addRow(QStringLiteral("Full Name:"), m_fullName);
    fields->addRow(QStringLiteral("Security"), m_security);

    auto* ratingsBox = new QGroupBox(QStringLiteral("Allowed Ratings"), this);
    auto* ratingsList = new common::DBGrid(ratingsBox);
    ratingsList->setColumns({{QStringLiteral("RatingDescription"), QStringLiteral("Description")}});
    ratingsList->setReadOnly(true);
    ratingsList->setDataSource(&dm.RatingListSource);
    common::FitColumns(ratingsList);
    // Writes RatingID into the current RatingListTable row and lists the descriptions from
    // RatingSource.
    m_rating = new common::DBLookupComboBox(ratingsBox);
    m_rating->setObjectName(QStringLiteral("RatingBox"));
    m_rating->setListSource(&dm.RatingSource);
    m_rating->setKeyField(QStringLiteral("RatingID"));
    m_rating->setListField(QStringLiteral("RatingDescription"));
    m_rating->setDataSource(&dm.RatingListSource);
    m_rating->setDataField(QStringLiteral("RatingID"));
    m_pickRating = new QPushButton(QStringLiteral("..."), ratingsBox);
    m_insertRating = new QPushButton(QStringLiteral("Insert"), ratingsBox);
    m_saveRating = new QPushButton(QStringLiteral("Save"), ratingsBox);
    m_deleteRating = new QPushButton(QStringLiteral("Delete"), ratingsBox);
    auto* ratingRow = new QHBoxLayout;
    ratingRow->addWidget(m_rating, 1);
    ratingRow->addWidget(m_pickRating);
    auto* ratingButtons = new QHBoxLayout;
    for (QPushButton* b : {m_insertRating, m_saveRating, m_deleteRating})
        ratingButtons->addWidget(b);
    auto* ratingsLayout = new QVBoxLayout(ratingsBox);
    ratingsLayout->addWidget(ratingsList);
    auto* ratingForm = new QFormLayout;
    ratingForm->addRow(QStringLiteral("Rating:"), ratingRow);
    ratingsLayout->addLayout(ratingForm);
    ratingsLayout->addLayout(ratingButtons);

    auto* loggedIn = new QPushButton(QStringLiteral("Logged In"), this);
    m_deleteUser = new QPushButton(QStringLiteral("Delete"), this);
    m_insertUser = new QPushButton(QStringLiteral("Insert"), this);
    m_saveUser = new QPushButton(QStringLiteral("Save"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {loggedIn, m_deleteUser, m_insertUser, m_saveUser, close})
        buttons->addWidget(b);
    for (auto [button, name] : {std::pair{m_insertUser, "InsertUserBtn"},
                                {m_saveUser, "SaveUserBtn"},
                                {m_deleteUser, "DeleteUserBtn"},
                                {m_insertRating, "InsertRatingBtn"},
                                {m_saveRating, "SaveRatingBtn"},
                                {m_deleteRating, "DeleteRatingBtn"},
                                {m_pickRating, "PickRatingBtn"}})
        button->setObjectName(QString::fromLatin1(name));

    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(ratingsBox);
    auto* top = new QHBoxLayout;
    top->addWidget(m_users, 1);
    top->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(m_insertUser, &QPushButton::clicked, this, &TSetupUsersForm::InsertUserBtnClick);
    connect(m_saveUser, &QPushButton::clicked, this, &TSetupUsersForm::SaveUserBtnClick);
    connect(m_deleteUser, &QPushButton::clicked, this, &TSetupUsersForm::DeleteUserBtnClick);
    connect(m_insertRating, &QPushButton::clicked, this, &TSetupUsersForm::InsertRatingBtnClick);
    connect(m_saveRating, &QPushButton::clicked, this, &TSetupUsersForm::SaveRatingBtnClick);
    connect(m_deleteRating, &QPushButton::clicked, this, &TSetupUsersForm::DeleteRatingBtnClick);
    connect(m_pickRating, &QPushButton::clicked, this, &TSetupUsersForm::PickRatingBtnClick);
    connect(loggedIn, &QPushButton::clicked, this, &TSetupUsersForm::LoggedInBtnClick);
    connect(close, &QPushButton::clicked, this, &TSetupUsersForm::CloseBtnClick);

    new common::TSaveFormPosition(this, QStringLiteral("User Setup"));
    // FormActivate runs before the grid gets its data source, so the list first shows the already
    // filtered users.
    FormActivate();
    m_users->setDataSource(users);
    common::FitColumns(m_users);
    // stateChanged is needed as well as recordChanged, so entering or leaving Insert also
    // re-decides the buttons.
    connect(users, &data::DataSource::recordChanged, this, &TSetupUsersForm::applyControls);
    connect(users, &data::DataSource::stateChanged, this, &TSetupUsersForm::applyControls);
    connect(users, &data::DataSource::recordChanged, this, &TSetupUsersForm::showPasswordState);
    // fieldChanged keeps the password label right after StorePassword writes into the row.
    connect(users, &data::DataSource::fieldChanged, this, &TSetupUsersForm::showPasswordState);
    // editingFinished fires on Enter or when the box loses focus, so a typed password reaches the
    // row without pressing Save.
    connect(m_password, &QLineEdit::editingFinished, this, &TSetupUsersForm::applyTypedPassword);
    // Run once here so the controls and label match the first row before any signal arrives.
    applyControls();
    showPasswordState();
}

// Removes the user and profile filters however the dialog ends; FormClose also does this.
TSetupUsersForm::~TSetupUsersForm() { unfilter(); }

void TSetupUsersForm::FormActivate()
{
    // Users of other profiles see neither the built-in profile nor its users.
    if (data::LoginData().SecurityID != kAdministratorProfile) {
        // LoginNameFilter is emptied before filtering, so a login name set earlier does not narrow
        // the user list to one user.
        m_dm.LoginNameFilter.clear();
        m_dm.UserSettingsTable.setFiltered(true);
        m_dm.SecurityTable.setFiltered(true);
    }
}

void TSetupUsersForm::applyControls()
{
    // builtIn is true only when the current row's UserID is 1, the first user, whom
    // setupUsersControls keeps from deletion and from a change of profile.
    const bool builtIn = data::readInteger(m_dm.UserSettingsTable, data::fields::UserID) == 1;
    const SetupUsersControls c = setupUsersControls(SecurityData(), builtIn);
    m_insertUser->setEnabled(c.userInsert);
    m_saveUser->setEnabled(c.userSave);
    m_deleteUser->setEnabled(c.userDelete);
    for (common::DBEdit* e : {m_login, m_fullName})
        common::SetEditReadOnly(e, !c.userFields);
    // The password box follows the same rule as the login and full-name edits.
    common::SetEditReadOnly(m_password, !c.userFields);
    // When c.security is false the profile box is made both read-only and disabled.
    common::SetEditReadOnly(m_security, !c.security);
    m_security->setEnabled(c.security);
    // The rating lookup and all four rating buttons follow c.ratings together.
    common::SetEditReadOnly(m_rating, !c.ratings);
    for (QPushButton* b : {m_pickRating, m_insertRating, m_saveRating, m_deleteRating})
        b->setEnabled(c.ratings);
}

void TSetupUsersForm::InsertUserBtnClick()
{
    // Focus moves to the login name only when the insert started.
    if (m_dm.UserSettingsTable.insert())
        m_login->setFocus();
}

bool TSetupUsersForm::applyTypedPassword()
{
    const QString typed = m_password->text();
    // An empty box means the password stays as it is, so true lets Save or close continue.
    if (typed.isEmpty())
        return true;
    // Cleared first: editingFinished comes again when a box takes the focus.
    m_password->clear();
    // Without a current row the typed password is dropped, since the box was already cleared, and
    // true is returned.
    data::Table& t = m_dm.UserSettingsTable;
    if (noRow(t))
        return true;
    // A refused password is shown and false stops Save or close. The typed text is already gone
    // and must be typed again.
    if (const QString refusal = PasswordRefusal(typed); !refusal.isEmpty()) {
        common::showError(refusal);
        return false;
    }
    // StorePassword writes into the row, so the row must be in edit; a failed edit returns false.
    if (!t.edit())
        return false;
    // A failure in StorePassword becomes an error message and false, so SaveUserBtnClick does not
    // post.
    try {
        StorePassword(t, typed);
    } catch (const std::exception& e) {
        common::showError(QString::fromUtf8(e.what()));
        return false;
    }
    showPasswordState();
    return true;
}

void TSetupUsersForm::showPasswordState()
{
    const data::Table& t = m_dm.UserSettingsTable;
    // With no current row the label says no password without asking HasPassword.
    const bool set = !noRow(t) && HasPassword(t);
    m_passwordState->setText(set ? QStringLiteral("A password is set") : QStringLiteral("No password"));
}

void TSetupUsersForm::SaveUserBtnClick()
{
    // The typed password is taken first so it is posted with the rest of the row; a refusal stops
    // before the post.
    if (!applyTypedPassword())
        return;
    data::Table& t = m_dm.UserSettingsTable;
    // Skipped only when there is no row; otherwise the row goes into edit and is posted, and a
    // failed edit posts nothing.
    if ((t.state() != data::DataSet::State::Browse || !t.isEmpty()) && t.edit())
        t.post();
}

void TSetupUsersForm::DeleteUserBtnClick()
{
    data::Table& t = m_dm.UserSettingsTable;
    // An empty table or the built-in user 1 is never deleted, whatever state the Delete button is
    // in.
    if (t.isEmpty() || data::readInteger(t, data::fields::UserID) == 1)
        return;
    if (common::askDestructive(QStringLiteral("Are you sure you want to delete this user?")))
        t.deleteRecord();
}

bool TSetupUsersForm::startRatingRow()
{
    data::Table& user = m_dm.UserSettingsTable;
    // A rating row needs a user to belong to.
    if (noRow(user))
        return false;
    // A user still being inserted is posted first so his UserID can be copied into the rating row;
    // if that post fails, no rating row is started.
    if (user.state() == data::DataSet::State::Insert && !user.post())
        return false;
    if (!m_dm.RatingListTable.insert())
        return false;
    // The new rating row is tied to the current user by his UserID.
    m_dm.RatingListTable.setFieldValue(data::fields::UserID, data::readInteger(user, data::fields::UserID));
    return true;
}

void TSetupUsersForm::InsertRatingBtnClick()
{
    if (startRatingRow())
        m_rating->setFocus();
}

void TSetupUsersForm::SaveRatingBtnClick()
{
    data::Table& t = m_dm.RatingListTable;
    // Same rule as saving a user: skipped only without a row, and a failed edit posts nothing.
    if ((t.state() != data::DataSet::State::Browse || !t.isEmpty()) && t.edit())
        t.post();
}

void TSetupUsersForm::DeleteRatingBtnClick()
{
    data::Table& t = m_dm.RatingListTable;
    // Without a current rating row there is nothing to delete.
    if (t.isEmpty() && t.state() == data::DataSet::State::Browse)
        return;
    if (common::askDestructive(QStringLiteral("Are you sure you want to delete this Rating?")))
        t.deleteRecord();
}

void TSetupUsersForm::PickRatingBtnClick()
{
    // pickRating is set by whoever opens this dialog; while it is unset the button does nothing.
    if (!pickRating)
        return;
    const std::optional<PickedRating> picked = pickRating();
    if (!picked)
        return;
    // The picked description fills the %s% placeholder of the question; answering No changes
    // nothing.
    if (!common::askQuestion(
            common::FormatMessage(QStringLiteral("Do you want to use %s% for the Rating?"), picked->description)))
        return;
    data::Table& t = m_dm.RatingListTable;
    // A user without ratings gets the picked one as his first.
    const bool ready = noRow(t) ? startRatingRow() : t.edit();
    // RatingID is set only when a row is ready for it. It is not posted here, so Save Rating or
    // closing must post it.
    if (ready)
        t.setFieldValue(data::fields::RatingID, picked->id);
}

void TSetupUsersForm::LoggedInBtnClick()
{
    // The Logged In dialog lives on the stack and is gone once showModal returns.
    TLoggedInUsersForm form(m_dm, m_catalogueDirectory, this);
    common::showModal(form);
}

void TSetupUsersForm::CloseBtnClick() { close(); }

bool TSetupUsersForm::FormClose(int)
{
    // A refused password keeps the dialog open.
    if (!applyTypedPassword())
        return false;
    // The user goes before his rating row; No cancels the rating first.
    if (!common::SaveOrCancelChanges({&m_dm.UserSettingsTable, &m_dm.RatingListTable}))
        return false;
    // Ratings are unfiltered only after their changes are settled; unfilter then removes the user
    // and profile filters.
    m_dm.RatingListTable.setFiltered(false);
    unfilter();
    return true;
}

// Leaves RatingListTable and LoginNameFilter alone; FormClose unfilters the ratings itself.
void TSetupUsersForm::unfilter()
{
    m_dm.SecurityTable.setFiltered(false);
    m_dm.UserSettingsTable.setFiltered(false);
}

}  // namespace kv::security
