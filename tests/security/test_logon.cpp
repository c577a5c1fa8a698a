// Logon, the logon sounds and the user windows.
#include "support/WindowTest.h"

#include "common/ui/DataControls.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "data/LoginData.h"
#include "data/SessionRegistry.h"
#include "data/SystemInfo.h"
#include "security/ui/LoggedInUsers.h"
#include "data/Database.h"
#include "data/Query.h"
#include "security/Logon.h"
#include "security/LogonBackoff.h"
#include "security/Passwords.h"
#include "security/ui/LogonForm.h"
#include "security/ui/LogonSound.h"
#include "security/SecurityData.h"
#include "security/ui/SetupUsersForm.h"
#include "security/ui/UserForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace kv::security;
using kv::common::MessageAnswer;
using kv::common::MessageKind;
using kv::data::LoginData;
using kv::data::readInteger;
using kv::data::readText;

namespace {

class LogonTest : public kv::test::WindowTest {
protected:
    // The waits of the logon back-off, in seconds, instead of sleeping.
    std::vector<qint64> waits;

    // The base setup runs first. The hash limits are lowered and the back-off hook is installed
    // before any test body runs, so every logon in these tests uses them.
    void SetUp() override
    {
        WindowTest::SetUp();
        UseMinimumHashLimitsForTests();
        // Each wait is recorded in whole seconds by integer division, so a wait of 1500 ms is
        // recorded as 1 and one of 999 ms as 0.
        setLogonWait([this](std::chrono::milliseconds wait, const QString&) { waits.push_back(wait.count() / 1000); });
    }
    void TearDown() override
    {
        // The hook is cleared before the base teardown because the lambda captures this fixture; a
        // logon after the fixture is gone would otherwise push into a destroyed vector.
        setLogonWait({});
        WindowTest::TearDown();
    }
    // The stored password fields of a user, read from the catalogue itself.
    std::pair<QString, QString> storedPassword(const QString& login)
    {
        // The row is read through a fresh query on the database rather than through dm's tables,
        // so the result shows what was posted, not a buffered field value.
        kv::data::Query q(&m.db());
        q.addLine("Select * From \"User.db\" Where LoginName = \"" + login + "\"");
        q.open();
        // When the catalogue has no UserPasswordHash column, the second value is an empty string
        // instead of a failed read.
        return {readText(q, "UserPassword"),
                q.hasField("UserPasswordHash") ? readText(q, "UserPasswordHash") : QString()};
    }
    // The new row is posted and left current in UserSettingsTable, and its UserID is read back
    // after the post. EXPECT is used rather than ASSERT because gtest allows ASSERT only in
    // functions returning void.
    qint64 addUser(const QString& login, const QVariant& password, qint64 profile, const QString& name = {})
    {
        kv::data::Table& t = dm.UserSettingsTable;
        EXPECT_TRUE(t.insert());
        t.setFieldValue("LoginName", login);
        t.setFieldValue("UserPassword", password);
        t.setFieldValue("SecurityID", profile);
        t.setFieldValue("UserName", name);
        EXPECT_TRUE(t.post());
        return readInteger(t, "UserID");
    }
    // This edits whichever SettingsTable row is current. A failed ASSERT here returns only from
    // this helper, and the test body goes on.
    void setSetting(const char* field, const QVariant& value)
    {
        ASSERT_TRUE(dm.SettingsTable.edit());
        dm.SettingsTable.setFieldValue(QString::fromLatin1(field), value);
        ASSERT_TRUE(dm.SettingsTable.post());
    }
};

}  // namespace

TEST_F(LogonTest, NamesMatchInAnyCasePasswordsOnlyExactly)
{
    // The stored name mixes cases; the passwords in the cases below differ from it only by case, a
    // trailing space or a missing letter.
    const qint64 ann = addUser("AnnSmith", "Secret", 2, "Ann Smith");
    const struct {
        const char* name;
        const char* password;
        bool loggedOn;
    } cases[] = {
        {"annsmith", "Secret", true},   {"ANNSMITH", "Secret", true}, {"annsmith", "secret", false},
        {"annsmith", "Secret ", false}, {"annsmit", "Secret", false}, {"", "", false},
    };
    for (const auto& c : cases) {
        // Each case is labelled with its name and password, so a failure shows which pair broke.
        EXPECT_EQ(LogonUser(dm, QString::fromUtf8(c.name), QString::fromUtf8(c.password), true, false), c.loggedOn)
            << c.name << "/" << c.password;
    }
    // After a successful logon, LoginData holds the typed name upper-cased, so "annSMITH" becomes
    // "ANNSMITH" rather than the stored spelling.
    ASSERT_TRUE(LogonUser(dm, "annSMITH", "Secret", true, false));
    EXPECT_EQ(LoginData().UserID, ann);
    EXPECT_EQ(LoginData().LoginName, "ANNSMITH");
    EXPECT_EQ(LoginData().UserName, "Ann Smith");
    EXPECT_EQ(LoginData().SecurityID, 2);
    // Rights loaded for a profile with no row fall back to the description "Undefined".
    EXPECT_EQ(SecurityData().SecurityDescription, "Undefined");  // profile 2 has no row
}

TEST_F(LogonTest, TypedQuotesPercentsAndBackslashesAreDataOnly)
{
    // The stored name and password hold a double quote, a percent sign and a backslash, so a match
    // can only come from comparing them as plain characters.
    addUser("o\"brien", "p\"w%\\", 2);
    addUser("plain", "pw", 2);
    // The name still matches in any case, and the password with its quote, percent and backslash
    // matches exactly.
    EXPECT_TRUE(LogonUser(dm, "O\"BRIEN", "p\"w%\\", true, false));
    const struct {
        const char* name;
        const char* password;
    } attacks[] = {
        {"plain", "x\") or (\"1\"=\"1"},
        {"plain\") or (\"1\"=\"1", ""},
        {"pl%", "pw"},
        {"plain", "p%"},
        {"plain", "\\"},
        {"o\"brien", "p\"w%"},
        {"plain\"", "pw"},
    };
    // Each pair would only succeed if the typed text were read as query syntax or as a pattern.
    // For example, "pl%" would match "plain" as a wildcard, and "p\"w%" is a prefix of the real
    // password.
    for (const auto& a : attacks) {
        EXPECT_FALSE(LogonUser(dm, QString::fromUtf8(a.name), QString::fromUtf8(a.password), true, false))
            << a.name << " / " << a.password;
    }
    // No message of any kind was shown, so none of these inputs raised an error from the query.
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(LogonTest, LoneSupervisorAndAutomaticLogon)
{
    // A fresh catalogue holds only the first user, which makes it the lone supervisor.
    EXPECT_TRUE(IsLoneSupervisor(dm));
    int dialogs = 0;
    // The dialog callback counts its calls and reports a cancel, so the count shows whether
    // RunLogon needed it.
    auto dialog = [&dialogs] {
        ++dialogs;
        return LogonResult{false, true};
    };
    // With a lone supervisor, RunLogon logs on as UserID 1 without calling the dialog.
    LogonResult r = RunLogon(dm, false, dialog);
    EXPECT_TRUE(r.loggedOn);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(LoginData().UserID, 1);
    EXPECT_TRUE(SecurityData().CanAddUsers);

    // A second user: the dialog is shown.
    addUser("ann", "pw", 2);
    EXPECT_FALSE(IsLoneSupervisor(dm));
    r = RunLogon(dm, false, dialog);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(r.cancelled);

    // AutoLogin with the session's name: no dialog, no password. The name
    // is the account's own; USER and LOGNAME say whatever the one who
    // started the program set.
    const passwd* account = ::getpwuid(::getuid());
    if (!account)
        GTEST_SKIP() << "the account has no name";
    const QString accountName = QString::fromLocal8Bit(account->pw_name);
    const QByteArray savedUser = qgetenv("USER");
    const QByteArray savedLogName = qgetenv("LOGNAME");
    qputenv("USER", "Supervisor");
    qputenv("LOGNAME", "Supervisor");
    setSetting("AutoLogin", true);
    r = RunLogon(dm, false, dialog);
    EXPECT_FALSE(r.loggedOn);
    EXPECT_EQ(dialogs, 2);
    // Once a user carries the account's own name, AutoLogin logs on without the dialog, and the
    // count stays at 2.
    addUser(accountName, "pw", 2);
    r = RunLogon(dm, false, dialog);
    EXPECT_TRUE(r.loggedOn);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(LoginData().LoginName, accountName.toUpper());
    // The environment is restored here. The EXPECT checks above do not return early, so this runs
    // whatever they found.
    qputenv("USER", savedUser);
    qputenv("LOGNAME", savedLogName);
}

TEST_F(LogonTest, OnlyTheAdministratorProfileGetsInWhileLoginsAreDisabled)
{
    addUser("ann", "pw", 2);
    // The setting is stored in SettingsTable as well as loaded, so SystemInfo reports it after the
    // non-administrator logon below.
    setSetting("DisableLogin", true);
    EXPECT_TRUE(LoginWithPassword(dm, "ann", "pw", false));
    EXPECT_TRUE(kv::data::SystemInfo().DisableLogin);
    // Logging on as the supervisor clears DisableLogin in the loaded settings, while the stored
    // row keeps it. The stored value is accepted as the text "1" or as a true boolean.
    EXPECT_TRUE(LoginWithPassword(dm, "supervisor", "", false));
    EXPECT_FALSE(kv::data::SystemInfo().DisableLogin);  // in the loaded settings only
    EXPECT_TRUE(readText(dm.SettingsTable, "DisableLogin") == "1"
                || kv::data::readBool(dm.SettingsTable, "DisableLogin"));
}

TEST_F(LogonTest, LogonFormOneAttemptAndTheDisabledLoginTimer)
{
    addUser("ann", "pw", 2);
    {
        TLogonForm form(dm, false);
        // The name is typed in upper case and still matches the stored lower-case login.
        form.userName()->setText("ANN");
        form.password()->setText("pw");
        form.loginButton()->click();
        EXPECT_TRUE(form.loggedOn());
        EXPECT_FALSE(form.cancelled());
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    {
        TLogonForm form(dm, false);
        form.userName()->setText("ann");
        // Here the password differs only by case, so the click fails. The form still closes, and
        // it reports neither a logon nor a cancel.
        form.password()->setText("PW");
        form.loginButton()->click();
        EXPECT_FALSE(form.loggedOn());
        EXPECT_FALSE(form.cancelled());  // a failed attempt closes too
    }
    setSetting("DisableLogin", true);
    // The settings are reloaded so that the form built next sees DisableLogin.
    kv::data::LoadSettings(dm.SettingsTable);
    TLogonForm form(dm, false);
    // The timeout is 50 ms; the 200 ms wait below leaves room for the timer to fire. Its firing
    // cancels the form and hides it.
    form.setDisabledLoginTimeout(50);
    form.show();
    EXPECT_TRUE(form.disabledLoginTimer().isActive());
    EXPECT_EQ(form.password()->echoMode(), QLineEdit::Password);
    QTest::qWait(200);
    EXPECT_TRUE(form.cancelled());
    EXPECT_FALSE(form.isVisible());
}

TEST(LogonSound, FileBesideTheProgramWinsThenBuiltInWhenSoundsAreOn)
{
    QTemporaryDir dir;
    // With no sound file beside the program, the built-in sound is chosen only when sounds are on;
    // with sounds off, none is chosen.
    EXPECT_EQ(chooseLogonSound("AccessGranted", dir.path(), true).source, LogonSoundChoice::Source::BuiltIn);
    EXPECT_EQ(chooseLogonSound("AccessGranted", dir.path(), false).source, LogonSoundChoice::Source::None);
    // An empty file is enough, because only the file's existence is checked. It wins even with
    // sounds turned off.
    QFile own(dir.filePath("AccessDenied.wav"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    const LogonSoundChoice choice = chooseLogonSound("AccessDenied", dir.path(), false);
    EXPECT_EQ(choice.source, LogonSoundChoice::Source::File);
    EXPECT_EQ(choice.file, dir.filePath("AccessDenied.wav"));

    // Each built-in sound must start like a WAV file: "RIFF", then a 4-byte size, then "WAVEfmt "
    // at bytes 8 to 15.
    for (const char* name : {"AccessGranted", "AccessDenied"}) {
        const QByteArray wav = builtInLogonSound(QString::fromLatin1(name));
        ASSERT_GT(wav.size(), 30000) << name;
        EXPECT_TRUE(wav.startsWith("RIFF"));
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        // The size is read little-endian from bytes 4 to 7. Byte 7 is widened to quint32 before
        // the 24-bit shift, because a byte promoted to int and shifted that far can overflow. The
        // size excludes the first 8 bytes, so a 40008-byte file must hold 40000.
        const quint32 riffSize = quint8(wav[4]) | quint8(wav[5]) << 8 | quint8(wav[6]) << 16
                                 | quint32(quint8(wav[7])) << 24;
        EXPECT_EQ(riffSize, quint32(wav.size() - 8));
    }
    // An unknown sound name has no built-in bytes.
    EXPECT_TRUE(builtInLogonSound("Other").isEmpty());
    PlayLogonSound("AccessGranted");  // no audio device here: silence, no error
}

TEST(LogonSound, BuiltInSoundsAreWrittenOnlyToThePrivateDirectory)
{
    QTemporaryDir temp;
    const QByteArray savedTemp = qgetenv("TMPDIR");
    // TMPDIR is pointed at a temporary directory so the private directory is made under it; TMPDIR
    // is restored at the end.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // The built-in bytes are written to a file named after the sound in the private directory, and
    // its path is returned. PrivateDirectory() already ends with a separator, because the file
    // name is appended to it directly.
    const QString file = BuiltInLogonSoundFile("AccessGranted");
    EXPECT_EQ(file, kv::common::PrivateDirectory() + "AccessGranted.wav");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), builtInLogonSound("AccessGranted"));
    EXPECT_TRUE(BuiltInLogonSoundFile("Other").isEmpty());

    // Another account took the private directory's name first: nothing is
    // written through its link.
    QDir(kv::common::PrivateDirectory()).removeRecursively();
    QTemporaryDir taken;
    ASSERT_TRUE(QFile::link(taken.path(), temp.filePath("047100-03-20-" + kv::common::NetworkUserName())));
    EXPECT_TRUE(BuiltInLogonSoundFile("AccessDenied").isEmpty());
    EXPECT_TRUE(QDir(taken.path()).isEmpty());
    qputenv("TMPDIR", savedTemp);
}

TEST_F(LogonTest, UserSettingsPasswordsAndResetForms)
{
    addUser("ann", "old", 2, "Ann");
    ASSERT_TRUE(LogonUser(dm, "ann", "old", true, false));
    {
        TUserForm form(dm, false);
        // The form shows the logged-on user's login upper-cased while the table row keeps the
        // stored lower-case spelling.
        EXPECT_EQ(form.userId()->text(), "ANN");
        EXPECT_EQ(readText(dm.UserSettingsTable, "LoginName"), "ann");  // his own row is current
        // The two boxes differ only by case. OK then shows one error, and the dialog is not
        // accepted until they match.
        form.newPassword()->setText("New");
        form.verifyPassword()->setText("new");
        form.OKBtnClick();
        EXPECT_EQ(messages.texts(), QStringList({"Error: Passwords Do Not Match"}));
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
        EXPECT_NE(form.result(), QDialog::Accepted);
        form.verifyPassword()->setText("New");
        form.OKBtnClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // Once the form is gone, UserSettingsTable is left unfiltered.
    EXPECT_FALSE(dm.UserSettingsTable.filtered());
    EXPECT_TRUE(LogonUser(dm, "ann", "New", true, false));

    // Both boxes empty: the password stays; Reset Forms forgets positions.
    QSettings("Marrowind", "Kestrelview").setValue("Forms/Place/Width", 10);
    {
        TUserForm form(dm, false);
        // Both password boxes are left empty, so OK changes no password; the checked Reset Forms
        // box removes the stored position.
        form.resetForms()->setChecked(true);
        form.OKBtnClick();
    }
    EXPECT_TRUE(LogonUser(dm, "ann", "New", true, false));
    EXPECT_FALSE(QSettings("Marrowind", "Kestrelview").contains("Forms/Place/Width"));

    // A form opened read-only makes both password boxes read-only.
    TUserForm readOnly(dm, true);
    EXPECT_TRUE(readOnly.newPassword()->isReadOnly());
    EXPECT_TRUE(readOnly.verifyPassword()->isReadOnly());
}

TEST_F(LogonTest, UserSetupProtectsTheFirstUserAndLinksRatings)
{
    // The logged-on profile and the add-users right are set directly, without a logon.
    LoginData().SecurityID = 1;
    SecurityData().CanAddUsers = true;
    TSetupUsersForm form(dm, m.catalogue.path());
    form.show();
    // On UserID 1, the delete button and the profile box are disabled.
    dm.UserSettingsTable.locate("UserID", 1);
    EXPECT_FALSE(form.deleteUserButton()->isEnabled());
    EXPECT_FALSE(form.securityBox()->isEnabled());

    // A new user gets a rating: the user is posted first for his UserID.
    form.InsertUserBtnClick();
    dm.UserSettingsTable.setFieldValue("LoginName", "bob");
    form.InsertRatingBtnClick();
    const qint64 bob = readInteger(dm.UserSettingsTable, "UserID");
    EXPECT_GT(bob, 1);
    EXPECT_EQ(readInteger(dm.RatingListTable, "UserID"), bob);
    dm.RatingListTable.setFieldValue("RatingID", 3);
    form.SaveRatingBtnClick();
    EXPECT_EQ(dm.RatingListTable.recordCount(), 1);
    // Once the new user is current, delete and the profile box are enabled, unlike on UserID 1.
    EXPECT_TRUE(form.deleteUserButton()->isEnabled());
    EXPECT_TRUE(form.securityBox()->isEnabled());

    // Picking a rating asks first.
    form.pickRating = [] { return std::optional<PickedRating>(PickedRating{5, "Family only"}); };
    messages.addAnswer(MessageAnswer::Yes);
    form.PickRatingBtnClick();
    EXPECT_EQ(messages.texts().last(), "Do you want to use Family only for the Rating?");
    EXPECT_EQ(readInteger(dm.RatingListTable, "RatingID"), 5);
    form.SaveRatingBtnClick();

    messages.addAnswer(MessageAnswer::Yes);
    // With Yes queued, the rating is deleted after the question.
    form.DeleteRatingBtnClick();
    EXPECT_EQ(messages.texts().last(), "Are you sure you want to delete this Rating?");
    EXPECT_EQ(dm.RatingListTable.recordCount(), 0);

    // With No, the user is kept, so the two users (UserID 1 and the new one) remain.
    messages.addAnswer(MessageAnswer::No);
    form.DeleteUserBtnClick();
    EXPECT_EQ(messages.texts().last(), "Are you sure you want to delete this user?");
    EXPECT_EQ(messages.messages().last().kind, MessageKind::DestructiveQuestion);
    EXPECT_EQ(dm.UserSettingsTable.recordCount(), 2);

    // Unsaved changes on close: No cancels them.
    dm.UserSettingsTable.edit();
    dm.UserSettingsTable.setFieldValue("UserName", "Bobby");
    messages.addAnswer(MessageAnswer::No);
    form.close();
    EXPECT_EQ(messages.texts().last(), "Changes Not Saved, Save Changes?");
    EXPECT_TRUE(dm.UserSettingsTable.isNull("UserName"));
}

TEST_F(LogonTest, UserSetupHidesTheAdministratorsFromOtherProfiles)
{
    addUser("ann", "pw", 2);
    // A profile-2 user opens the form. Only the one profile-2 user is listed and current, and the
    // administrators' rows are hidden.
    LoginData().SecurityID = 2;
    TSetupUsersForm form(dm, m.catalogue.path());
    EXPECT_EQ(readText(dm.UserSettingsTable, "LoginName"), "ann");
    EXPECT_EQ(form.userList()->model()->rowCount(), 1);
    // Closing the form removes the filters it put on both tables.
    form.close();
    EXPECT_FALSE(dm.UserSettingsTable.filtered());
    EXPECT_FALSE(dm.SecurityTable.filtered());
}

TEST_F(LogonTest, LoggedInUsersListsEveryLiveProgram)
{
    addUser("ann", "pw", 2, "Ann Smith");
    addUser("carl", "pw", 2);
    // Each SessionRegistry registers a running program under the catalogue path for one name. Two
    // names are known logins; one is unknown and long, and one is empty.
    kv::data::SessionRegistry a(m.catalogue.path(), "ann");
    kv::data::SessionRegistry b(m.catalogue.path(), "carl");
    kv::data::SessionRegistry c(m.catalogue.path(), "stranger-with-a-long-name");
    kv::data::SessionRegistry d(m.catalogue.path(), "");
    // The lines are sorted because the test does not rely on the order the registry lists
    // sessions. A login with a full name shows as the upper-cased name and the full name. A login
    // without a full name and an unknown name show as "User name:", the long name is cut to its
    // first 15 characters, and the empty name shows as "Unknown".
    QStringList lines = loggedInUserLines(dm, m.catalogue.path());
    lines.sort();
    EXPECT_EQ(lines,
              QStringList({"ANN (Ann Smith)", "User name: Unknown", "User name: carl", "User name: stranger-with-a"}));
}

TEST_F(LogonTest, PickingARatingForAUserWithoutRatingsGivesHimHisFirst)
{
    const qint64 ann = addUser("ann", "pw", 2);
    LoginData().SecurityID = 1;
    SecurityData().CanAddUsers = true;
    TSetupUsersForm form(dm, m.catalogue.path());
    // The user has no rating rows at all, which is the case this test covers.
    ASSERT_TRUE(dm.UserSettingsTable.locate("UserID", ann));
    ASSERT_TRUE(dm.RatingListTable.isEmpty());
    form.pickRating = [] { return std::optional<PickedRating>(PickedRating{3, "Holiday"}); };
    messages.addAnswer(MessageAnswer::Yes);
    // Picking must not throw on an empty rating list. It asks one question and starts the first
    // rating, which the save posts with this user's UserID.
    EXPECT_NO_THROW(form.PickRatingBtnClick());
    EXPECT_EQ(messages.texts(), QStringList({"Do you want to use Holiday for the Rating?"}));
    form.SaveRatingBtnClick();
    ASSERT_EQ(dm.RatingListTable.recordCount(), 1);
    EXPECT_EQ(readInteger(dm.RatingListTable, "UserID"), ann);
    EXPECT_EQ(readInteger(dm.RatingListTable, "RatingID"), 3);
}

// A 60-character password in a field of 50 locked its user out: every box
// whose text is stored takes no more than its field holds, and a password,
// kept only as its hash, is taken whole up to the longest the boxes take.
TEST_F(LogonTest, TypedTextFitsItsField)
{
    addUser("ann", "old", 2, "Ann");
    ASSERT_TRUE(LogonUser(dm, "ann", "old", true, false));
    LoginData().SecurityID = 1;
    // Both windows are open at once, and the setup boxes are found by their object names.
    TUserForm settings(dm, false);
    TSetupUsersForm setup(dm, m.catalogue.path());
    const struct {
        QLineEdit* box;
        const char* what;
        int longest;
    } boxes[] = {
        {settings.newPassword(), "New Password", kLongestPassword},
        {settings.verifyPassword(), "Verify Password", kLongestPassword},
        {setup.findChild<QLineEdit*>("LoginNameEdit"), "Login Name", 50},
        {setup.findChild<QLineEdit*>("PasswordEdit"), "Password", kLongestPassword},
        {setup.findChild<QLineEdit*>("FullNameEdit"), "Full Name", 50},
    };
    for (const auto& b : boxes) {
        ASSERT_NE(b.box, nullptr) << b.what;
        // The limits are 50 for the login and full-name fields and kLongestPassword for every
        // password box.
        EXPECT_EQ(b.box->maxLength(), b.longest) << b.what;
    }

    // Ten more characters than a box allows are typed key by key, and the box keeps only
    // kLongestPassword of them.
    const QString typed = QString(kLongestPassword + 10, QLatin1Char('p'));
    QTest::keyClicks(settings.newPassword(), typed);
    QTest::keyClicks(settings.verifyPassword(), typed);
    settings.OKBtnClick();
    EXPECT_EQ(settings.result(), QDialog::Accepted);
    EXPECT_EQ(settings.newPassword()->text().size(), kLongestPassword);
    // The logon succeeds with exactly the text the box kept, so the stored hash covers the whole
    // truncated password.
    EXPECT_TRUE(LogonUser(dm, "ann", settings.newPassword()->text(), true, false));
}

TEST_F(LogonTest, ResetFormsPutsUserSettingsWhereAFreshOneOpens)
{
    addUser("ann", "old", 2, "Ann");
    ASSERT_TRUE(LogonUser(dm, "ann", "old", true, false));
    QRect fresh;
    {
        // The geometry of a form opened before any position is stored here is the one Reset Forms
        // must restore.
        TUserForm form(dm, false);
        form.show();
        fresh = form.geometry();
    }
    {
        QSettings s("Marrowind", "Kestrelview");
        // A position and size are stored for the User Settings form, so the next form opens
        // elsewhere.
        for (const auto& [key, value] : {std::pair{"Left", 3}, {"Top", 4}, {"Width", 700}, {"Height", 650}})
            s.setValue(QString("Forms/User Settings/") + QString::fromLatin1(key), value);
    }
    TUserForm form(dm, false);
    form.show();
    ASSERT_NE(form.geometry(), fresh);
    form.resetForms()->setChecked(true);
    // OK with Reset Forms checked moves the open form back to the fresh geometry at once.
    form.OKBtnClick();
    EXPECT_EQ(form.geometry(), fresh);
}

// ---- Passwords kept as hashes, and the back-off

TEST_F(LogonTest, APasswordStoredAsTypedIsHashedAtItsFirstLogon)
{
    // The password is stored as typed, in UserPassword.
    addUser("ann", "Secret", 2);
    EXPECT_FALSE(LogonUser(dm, "ann", "secret", true, false));
    EXPECT_EQ(storedPassword("ann").first, "Secret");  // a failed logon changes nothing

    // The first successful logon replaces UserPassword with the marker and writes an Argon2id hash
    // string that does not contain the password.
    ASSERT_TRUE(LogonUser(dm, "ann", "Secret", true, false));
    const auto [marker, hash] = storedPassword("ann");
    EXPECT_EQ(marker, kHashedPasswordMarker);
    EXPECT_TRUE(hash.startsWith("$argon2id$")) << hash.toStdString();
    EXPECT_FALSE(hash.contains("Secret"));
    // From now on the hash decides.
    EXPECT_TRUE(LogonUser(dm, "ANN", "Secret", true, false));
    EXPECT_FALSE(LogonUser(dm, "ann", "secret", true, false));
    EXPECT_FALSE(LogonUser(dm, "ann", "", true, false));
    EXPECT_EQ(storedPassword("ann").second, hash);
}

TEST_F(LogonTest, TheMarkerIsNoPassword)
{
    // The first user starts with a null password and is then given a hashed one through
    // StorePassword.
    addUser("ann", QVariant(), 2);
    ASSERT_TRUE(dm.UserSettingsTable.edit());
    StorePassword(dm.UserSettingsTable, "pw");
    ASSERT_TRUE(dm.UserSettingsTable.post());
    // A marker left without its hash (by hand, or a damaged row) is no
    // password either.
    addUser("bob", kHashedPasswordMarker, 2);
    // Neither the marker itself nor an empty password logs on either user, whether the hash is
    // present or missing.
    for (const char* name : {"ann", "bob"}) {
        EXPECT_FALSE(LogonUser(dm, QString::fromLatin1(name), kHashedPasswordMarker, true, false)) << name;
        EXPECT_FALSE(LogonUser(dm, QString::fromLatin1(name), QString(), true, false)) << name;
    }
    EXPECT_TRUE(LogonUser(dm, "ann", "pw", true, false));
    // An older program compares UserPassword with what was typed; the
    // marker's first character cannot be typed into its window, and no
    // password may hold one.
    EXPECT_EQ(kHashedPasswordMarker.front().category(), QChar::Other_Control);
    EXPECT_FALSE(PasswordRefusal(kHashedPasswordMarker).isEmpty());
    EXPECT_FALSE(PasswordRefusal("tab\there").isEmpty());
    EXPECT_TRUE(PasswordRefusal("Ünïcode & spaces ok").isEmpty());
}

TEST_F(LogonTest, EmptyPasswordsStayEmptyForTheLoneSupervisorRule)
{
    ASSERT_TRUE(dm.UserSettingsTable.locate("UserID", 1));
    ASSERT_TRUE(dm.UserSettingsTable.edit());
    // An empty password leaves both fields null, so the first user still counts as the lone
    // supervisor and logs on with an empty password.
    StorePassword(dm.UserSettingsTable, "");
    ASSERT_TRUE(dm.UserSettingsTable.post());
    EXPECT_TRUE(dm.UserSettingsTable.isNull("UserPassword"));
    EXPECT_TRUE(dm.UserSettingsTable.isNull("UserPasswordHash"));
    EXPECT_TRUE(IsLoneSupervisor(dm));
    EXPECT_TRUE(LogonUser(dm, "supervisor", "", true, false));

    ASSERT_TRUE(dm.UserSettingsTable.edit());
    // Once a password is set, the lone-supervisor rule no longer applies, and an empty password
    // fails.
    StorePassword(dm.UserSettingsTable, "guarded");
    ASSERT_TRUE(dm.UserSettingsTable.post());
    EXPECT_FALSE(IsLoneSupervisor(dm));
    EXPECT_FALSE(LogonUser(dm, "supervisor", "", true, false));
    EXPECT_TRUE(LogonUser(dm, "supervisor", "guarded", true, false));
}

TEST_F(LogonTest, ACatalogueWithoutTheHashFieldLogsOnAsBeforeAndStoresNothingPlain)
{
    addUser("ann", "Secret", 2);
    // The tables are closed before the schema changes.
    dm.closeTables();
    // As a catalogue the update has not reached yet: no hash field.
    m.db().exec("DROP TRIGGER IF EXISTS kv_width_User_insert");
    m.db().exec("DROP TRIGGER IF EXISTS kv_width_User_update");
    m.db().exec("ALTER TABLE \"User\" DROP COLUMN \"UserPasswordHash\"");
    m.db().schemaChanged();
    dm.openTables(false);
    // Without the hash column, the typed password is compared with UserPassword as stored, and a
    // success leaves the text as it was instead of writing the marker.
    EXPECT_TRUE(LogonUser(dm, "ann", "Secret", true, false));
    EXPECT_FALSE(LogonUser(dm, "ann", "secret", true, false));
    EXPECT_EQ(storedPassword("ann").first, "Secret");
    ASSERT_TRUE(dm.UserSettingsTable.locate("LoginName", "ann"));
    ASSERT_TRUE(dm.UserSettingsTable.edit());
    // Storing a new password throws EngineError rather than writing it as plain text. The edit is
    // cancelled, and the row keeps its old value.
    EXPECT_THROW(StorePassword(dm.UserSettingsTable, "new"), kv::data::EngineError);
    dm.UserSettingsTable.cancel();
    EXPECT_EQ(storedPassword("ann").first, "Secret");
}

TEST(LogonBackoff, WaitsGrowAfterFiveFailuresUpToThirtySeconds)
{
    // No wait is needed for fewer than 5 failures. From 5 the wait doubles, as 2 to the power of
    // failures minus 5, so 8 failures give 8 seconds. At 10 failures it would be 32, so the
    // 30-second cap takes over.
    const std::pair<int, int> cases[] = {{0, 0}, {4, 0},  {5, 1},   {6, 2},   {7, 4},
                                         {8, 8}, {9, 16}, {10, 30}, {11, 30}, {500, 30}};
    for (const auto& [failures, seconds] : cases)
        EXPECT_EQ(LogonWaitAfter(failures).count(), seconds) << failures;
}

TEST_F(LogonTest, FailedLogonsOfOneNameMakeItsNextAttemptsWait)
{
    addUser("ann", "pw", 2);
    addUser("bob", "pw", 2);
    // The Sessions directory is made here because the failure count is kept in a per-host file
    // inside it.
    ASSERT_TRUE(QDir().mkpath(m.catalogue.path() + "/Sessions"));
    // The sixth and seventh attempts follow 5 and 6 failures, so they wait 1 and 2 seconds;
    // earlier attempts wait nothing.
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(LoginWithPassword(dm, "ann", "guess", false));
    EXPECT_EQ(waits, (std::vector<qint64>{1, 2}));  // none for the first five
    // Another name is not held up; the count outlasts the program (it ends
    // after a failed logon) and belongs to this workstation.
    EXPECT_TRUE(LoginWithPassword(dm, "bob", "pw", false));
    EXPECT_EQ(waits.size(), 2u);
    // The count is found whichever case the name is looked up in.
    EXPECT_EQ(LogonFailures(m.catalogue.path()).failures("ANN"), 7);
    EXPECT_TRUE(QFile::exists(m.catalogue.path() + "/Sessions/" + QSysInfo::machineHostName() + ".logons"));

    // The right password still gets in, after the wait: nobody is locked
    // out, and success ends the run of failures.
    waits.clear();
    // Seven failures make the right password wait 4 seconds, the wait for 7 failures. The success
    // resets the count to 0, so the next wrong guess waits nothing.
    EXPECT_TRUE(LoginWithPassword(dm, "Ann", "pw", false));
    EXPECT_EQ(waits, (std::vector<qint64>{4}));
    EXPECT_EQ(LogonFailures(m.catalogue.path()).failures("ann"), 0);
    EXPECT_FALSE(LoginWithPassword(dm, "ann", "guess", false));
    EXPECT_EQ(waits.size(), 1u);
}

TEST_F(LogonTest, TheSupervisorWaitsAtMostThirtySecondsWhateverOthersTried)
{
    ASSERT_TRUE(dm.UserSettingsTable.locate("UserID", 1));
    ASSERT_TRUE(dm.UserSettingsTable.edit());
    StorePassword(dm.UserSettingsTable, "guarded");
    ASSERT_TRUE(dm.UserSettingsTable.post());
    // The 40 failed attempts are not checked; only the wait they leave matters.
    for (int i = 0; i < 40; ++i)
        LoginWithPassword(dm, "SUPERVISOR", "guess", false);
    waits.clear();
    EXPECT_TRUE(LoginWithPassword(dm, "supervisor", "guarded", false));
    // The right password still gets in, after a wait capped at 30 seconds.
    EXPECT_EQ(waits, (std::vector<qint64>{30}));
}

TEST_F(LogonTest, UserSetupSetsPasswordsAndShowsOnlyWhetherOneIsSet)
{
    const qint64 ann = addUser("ann", "plain", 2);
    LoginData().SecurityID = 1;
    SecurityData().CanAddUsers = true;
    TSetupUsersForm form(dm, m.catalogue.path());
    ASSERT_TRUE(dm.UserSettingsTable.locate("UserID", ann));
    // The password box starts empty and masked whatever is stored, and a label says only whether a
    // password is set.
    EXPECT_TRUE(form.passwordEdit()->text().isEmpty());  // the stored one is never shown
    EXPECT_EQ(form.passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.passwordState()->text(), "A password is set");
    ASSERT_TRUE(dm.UserSettingsTable.locate("UserID", 1));
    EXPECT_EQ(form.passwordState()->text(), "No password");

    ASSERT_TRUE(dm.UserSettingsTable.locate("UserID", ann));
    // Saving hashes the typed password, stores the marker and empties the box, so the old plain
    // password no longer works.
    form.passwordEdit()->setText("fresh");
    form.SaveUserBtnClick();
    EXPECT_TRUE(form.passwordEdit()->text().isEmpty());
    EXPECT_EQ(storedPassword("ann").first, kHashedPasswordMarker);
    EXPECT_TRUE(LogonUser(dm, "ann", "fresh", true, false));
    EXPECT_FALSE(LogonUser(dm, "ann", "plain", true, false));

    // A new user with a password; a refused one is said and not stored.
    form.InsertUserBtnClick();
    dm.UserSettingsTable.setFieldValue("LoginName", "bob");
    form.passwordEdit()->setText("bob's");
    form.SaveUserBtnClick();
    EXPECT_EQ(form.passwordState()->text(), "A password is set");
    EXPECT_TRUE(LogonUser(dm, "bob", "bob's", true, false));
    // QChar(7) is a control character, so saving shows the refusal as an error and keeps the
    // earlier password.
    form.passwordEdit()->setText(QString("bad") + QChar(7));
    form.SaveUserBtnClick();
    EXPECT_EQ(messages.texts(), QStringList({"Error: A Password Cannot Hold Control Characters"}));
    EXPECT_TRUE(LogonUser(dm, "bob", "bob's", true, false));
}
