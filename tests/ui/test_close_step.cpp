// Escape and the close box run each window's close step, as its own Close
// or Cancel does: unsaved rows are asked about, never left behind for a
// later navigation to post.
#include "support/WindowTest.h"

#include "common/ui/CloseStepDialog.h"
#include "common/ui/DataControls.h"
#include "common/MessageService.h"
#include "data/LoginData.h"
#include "reference/editors/ui/ReferenceEditor.h"
#include "security/Logon.h"
#include "security/ui/LogonForm.h"
#include "security/SecurityData.h"
#include "security/ui/SecurityForm.h"
#include "security/ui/SetupUsersForm.h"
#include "security/ui/UserForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kv::common::MessageAnswer;
using kv::common::TCloseStepDialog;
using kv::data::DataSet;
using kv::data::TProgramDataForm;
using kv::data::readInteger;
using kv::data::readText;

namespace {

// Every case runs once for each of the two ways of closing.
enum class Way { Escape, CloseBox };

struct Opened {
    // Held as the common base so that every form type fits one case table; the checks cast back
    // where they need the concrete form.
    std::unique_ptr<TCloseStepDialog> window;
    QWidget* typedInto;  // where the user typed, and so where Escape is pressed
};

struct CloseCase {
    const char* name;
    // Opens the window and leaves an unsaved change in it.
    std::function<Opened(TProgramDataForm&, const QString& catalogue)> open;
    // Queued only when asked is not empty (see the test body), so a case that expects no question
    // has no answer waiting.
    MessageAnswer answer;  // to "Changes Not Saved, Save Changes?" when asked
    // The message texts expected while closing, in order; empty means the close must ask nothing.
    QStringList asked;
    // True only where the close step is refused, as when Yes is answered but the post fails.
    bool staysOpen;
    // What must hold once the window has gone (or stayed).
    std::function<void(TProgramDataForm&, TCloseStepDialog&)> check;
};

// Inserts and posts a user with profile 2. ASSERT_TRUE here ends only this helper if the post
// fails.
void addUser(TProgramDataForm& dm, const char* login, const char* password)
{
    EXPECT_TRUE(dm.UserSettingsTable.insert());
    dm.UserSettingsTable.setFieldValue("LoginName", login);
    dm.UserSettingsTable.setFieldValue("UserPassword", password);
    dm.UserSettingsTable.setFieldValue("SecurityID", 2);
    ASSERT_TRUE(dm.UserSettingsTable.post());
}

// User Setup as an administrator opens it.
std::unique_ptr<kv::security::TSetupUsersForm> shownUserSetup(TProgramDataForm& dm, const QString& catalogue)
{
    // The global login and security state is set before the form is made.
    kv::data::LoginData().SecurityID = 1;
    kv::security::SecurityData().CanAddUsers = true;
    auto form = std::make_unique<kv::security::TSetupUsersForm>(dm, catalogue);
    form->show();
    return form;
}

// Must match exactly the text that the message service records.
const QString kAskToSave = QStringLiteral("Changes Not Saved, Save Changes?");

const CloseCase kCases[] = {
    {.name = "Security",
     .open =
         [](TProgramDataForm& dm, const QString&) {
             kv::data::LoginData().SecurityID = 1;
             EXPECT_TRUE(dm.SecurityTable.insert());
             dm.SecurityTable.setFieldValue("SecurityDescription", "Family");
             // A posted "Family" profile, so typing " renamed" below leaves an unsaved edit of a
             // stored row; the answer No must bring "Family" back.
             EXPECT_TRUE(dm.SecurityTable.post());
             auto form = std::make_unique<kv::security::TSecurityForm>(dm);
             form->show();
             QTest::keyClicks(form->profileName(), " renamed");
             QWidget* box = form->profileName();
             return Opened{std::move(form), box};
         },
     .answer = MessageAnswer::No,
     .asked = {kAskToSave},
     .staysOpen = false,
     .check =
         [](TProgramDataForm& dm, TCloseStepDialog&) {
             EXPECT_EQ(dm.SecurityTable.state(), DataSet::State::Browse);
             EXPECT_EQ(readText(dm.SecurityTable, "SecurityDescription"), "Family");
         }},
    {.name = "UserSetup",
     .open =
         [](TProgramDataForm& dm, const QString& catalogue) {
             auto form = shownUserSetup(dm, catalogue);
             // Starts a new user row, and typing "bob" makes it an unsaved insert.
             form->InsertUserBtnClick();
             QTest::keyClicks(form->loginName(), "bob");
             QWidget* box = form->loginName();
             return Opened{std::move(form), box};
         },
     .answer = MessageAnswer::No,
     .asked = {kAskToSave},
     .staysOpen = false,
     .check =
         [](TProgramDataForm& dm, TCloseStepDialog&) {
             EXPECT_EQ(dm.UserSettingsTable.state(), DataSet::State::Browse);
             EXPECT_EQ(dm.UserSettingsTable.recordCount(), 1);  // no blank new user
             EXPECT_FALSE(dm.UserSettingsTable.filtered());
         }},
    {.name = "UserSetupRating",
     .open =
         [](TProgramDataForm& dm, const QString& catalogue) {
             addUser(dm, "ann", "pw");
             auto form = shownUserSetup(dm, catalogue);
             // The unsaved insert is left in RatingList, and the check after the No answer expects
             // that table empty.
             form->InsertRatingBtnClick();  // a rating row for ann, not yet saved
             QWidget* box = form->ratingBox();
             return Opened{std::move(form), box};
         },
     .answer = MessageAnswer::No,
     .asked = {kAskToSave},
     .staysOpen = false,
     .check =
         [](TProgramDataForm& dm, TCloseStepDialog&) {
             EXPECT_EQ(dm.RatingListTable.state(), DataSet::State::Browse);
             EXPECT_TRUE(dm.RatingListTable.isEmpty());
         }},
    {.name = "UserSettings",
     .open =
         [](TProgramDataForm& dm, const QString&) {
             addUser(dm, "ann", "old");
             // Logged on as ann with "old". The new password typed in both boxes must not be
             // stored, which the check proves by logging on with "old" again.
             EXPECT_TRUE(kv::security::LogonUser(dm, "ann", "old", true, false));
             auto form = std::make_unique<kv::security::TUserForm>(dm, false);
             form->show();
             QTest::keyClicks(form->newPassword(), "new");
             QTest::keyClicks(form->verifyPassword(), "new");
             QWidget* box = form->verifyPassword();
             return Opened{std::move(form), box};
         },
     .answer = MessageAnswer::No,
     .asked = {},
     .staysOpen = false,
     .check =
         [](TProgramDataForm& dm, TCloseStepDialog&) {
             EXPECT_FALSE(dm.UserSettingsTable.filtered());
             EXPECT_EQ(dm.UserSettingsTable.state(), DataSet::State::Browse);
             // LogonUser succeeding with "old" proves the typed password was not posted.
             EXPECT_TRUE(kv::security::LogonUser(dm, "ann", "old", true, false));  // like Cancel
         }},
    {.name = "Logon",
     .open =
         [](TProgramDataForm& dm, const QString&) {
             addUser(dm, "ann", "pw");
             auto form = std::make_unique<kv::security::TLogonForm>(dm, false);
             form->show();
             // Only the name is typed, and the case expects closing to ask nothing.
             QTest::keyClicks(form->userName(), "ann");
             QWidget* box = form->userName();
             return Opened{std::move(form), box};
         },
     .answer = MessageAnswer::No,
     .asked = {},
     .staysOpen = false,
     .check =
         [](TProgramDataForm&, TCloseStepDialog& window) {
             // The window is the TLogonForm made by this case's open, so the cast holds.
             auto& logon = static_cast<kv::security::TLogonForm&>(window);
             EXPECT_TRUE(logon.cancelled());  // ends silently, not as an invalid login
             EXPECT_FALSE(logon.loggedOn());
         }},
    {.name = "PlaceEditor",
     .open =
         [](TProgramDataForm& dm, const QString&) {
             // The right is set before the form is made.
             kv::security::SecurityData().CanAddPlace = true;
             auto form = std::make_unique<kv::reference::TPlaceForm>(dm);
             form->show();
             form->InsertBtnClick();
             QTest::keyClicks(form->description(), "Harbour");
             QWidget* box = form->description();
             return Opened{std::move(form), box};
         },
     .answer = MessageAnswer::No,
     .asked = {kAskToSave},
     .staysOpen = false,
     .check =
         [](TProgramDataForm& dm, TCloseStepDialog& window) {
             EXPECT_EQ(dm.PlaceTable.state(), DataSet::State::Browse);
             EXPECT_EQ(dm.PlaceTable.recordCount(), 0);
             // Cancelling the insert leaves no place picked, so PickedID stays at -1.
             EXPECT_EQ(static_cast<kv::reference::TPlaceForm&>(window).PickedID, -1);
         }},
    {.name = "PlaceEditorRefusedPost",
     .open =
         [](TProgramDataForm& dm, const QString&) {
             kv::security::SecurityData().CanAddPlace = true;
             auto form = std::make_unique<kv::reference::TPlaceForm>(dm);
             form->show();
             // Answering Yes tries the post, which the record check refuses with the second
             // message in asked.
             form->InsertBtnClick();  // no description: the record check refuses the post
             QWidget* box = form->description();
             return Opened{std::move(form), box};
         },
     .answer = MessageAnswer::Yes,
     .asked = {kAskToSave, QStringLiteral("Please Enter A Description For This Place!\r")},
     .staysOpen = true,
     .check =
         [](TProgramDataForm& dm, TCloseStepDialog&) {
             // The refused post keeps the row in Insert, and the window stays visible so the user
             // can fix it.
             EXPECT_EQ(dm.PlaceTable.state(), DataSet::State::Insert);  // left for the user to correct
             // Ends the pending insert that the refused post left open.
             dm.PlaceTable.cancel();
         }},
};

// PrintTo overloads let gtest print parameters by name in failure messages.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Way way, std::ostream* os) { *os << (way == Way::Escape ? "Escape" : "close box"); }

// Parameterised over every (case, way) pair: 7 cases times 2 ways gives 14 tests.
class CloseStepTest : public kv::test::WindowTest, public ::testing::WithParamInterface<std::tuple<CloseCase, Way>> {};

}  // namespace

TEST_P(CloseStepTest, EscapeAndTheCloseBoxRunTheCloseStep)
{
    const auto& [c, way] = GetParam();
    // The catalogue path is passed because User Setup takes it; the other cases ignore it.
    Opened opened = c.open(dm, m.catalogue.path());
    ASSERT_TRUE(opened.window->isVisible());
    // Cleared so that only the messages shown while closing are compared, not any raised while the
    // window was opened.
    messages.clear();
    if (!c.asked.isEmpty())
        messages.addAnswer(c.answer);
    if (way == Way::Escape)
        QTest::keyClick(opened.typedInto, Qt::Key_Escape);
    else
        opened.window->close();
    EXPECT_EQ(messages.texts(), c.asked);
    EXPECT_EQ(opened.window->isVisible(), c.staysOpen);
    // Checking both visibility and closed() tells a window that was only hidden from one that ran
    // its close step.
    EXPECT_EQ(opened.window->closed(), !c.staysOpen);
    if (!c.staysOpen) {
        // Whether closed by Escape or by the close box, a window that went away must end as
        // Rejected, like Cancel.
        EXPECT_EQ(opened.window->result(), QDialog::Rejected);
    }
    // Runs while the window is still alive, since opened owns it until the end of the test.
    c.check(dm, *opened.window);
}

INSTANTIATE_TEST_SUITE_P(Windows, CloseStepTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(Way::Escape, Way::CloseBox)),
                         [](const ::testing::TestParamInfo<CloseStepTest::ParamType>& info) {
                             // Test names such as "PlaceEditor_Escape" are built from the case
                             // name, so that name must be a valid gtest name with no spaces.
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) == Way::Escape ? "_Escape" : "_CloseBox");
                         });
