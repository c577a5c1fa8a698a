// The maintenance commands of the main window and the information window.
#include "CatalogueDump.h"
#include "support/WindowTest.h"
#include "support/TestWiring.h"

#include "admin/DatabaseMaintenance.h"
#include "admin/ui/InformationForm.h"
#include "admin/ui/MaintenanceCommands.h"
#include "common/ModalWindows.h"
#include "common/ui/StatusWindows.h"
#include "data/ErrorDisplay.h"
#include "data/SessionRegistry.h"
#include "ui/main/MainForm.h"

#include <QAction>
#include <QHeaderView>
#include <QProcess>
#include <QStyle>
#include <QTableWidget>

#include <gmock/gmock.h>

using namespace kv;
using common::MessageAnswer;
using common::MessageKind;
using kv::test::countRows;
using kv::test::dumpCatalogue;

namespace kv::admin {

// The "Database Information" window's insides, for its test.
struct TInformationFormTestAccess {
    // Holds a reference, so an access object must not outlive its form; the test below builds one
    // only inside the modal handler, while the window exists.
    TInformationForm& form;
    QTableWidget* grid() const { return form.InformationGrid; }
    QString cellText(int row, int column) const { return form.cellText(row, column); }
    void FormActivate() const { form.FormActivate(); }
};

}  // namespace kv::admin

namespace {

// Each test points the preview folder at an empty temporary directory and fixes the locale, so
// counts and sizes read the same on any machine.
class MaintenanceWindowTest : public kv::test::WindowTest {
protected:
    // Lives as long as the fixture; the directory and anything written into it are removed when
    // the test ends.
    QTemporaryDir previews;

    void SetUp() override
    {
        WindowTest::SetUp();
        // With no files in this folder, the information window's preview row is expected to show a
        // count of 0 and "0 K Bytes".
        data::SystemInfo().PreviewDir = previews.path() + QLatin1Char('/');
        // US English groups digits with commas, which is what the size patterns such as "[0-9,]+"
        // in the pack notice allow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        // Puts the default locale back, so later tests do not inherit the US English one.
        QLocale::setDefault(QLocale::system());
        WindowTest::TearDown();
    }

    // Scans every top-level widget for a message or process status window; true means a command
    // ended with one of them still open.
    static bool statusWindowLeft()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<common::TMessageForm*>(w) || qobject_cast<common::TProcessForm*>(w))
                return true;
        return false;
    }

    // Runs a command as the main window's menu does: its errors end in the
    // error box.
    static bool run(void (*command)(data::TProgramDataForm&, QWidget*), data::TProgramDataForm& dm)
    {
        // The command gets no parent widget. The tests below expect true when the command ended
        // normally, also after a No, and false when its error reached the error box.
        return data::RunWithErrorDisplay([&] { command(dm, nullptr); });
    }
};

}  // namespace

TEST_F(MaintenanceWindowTest, PackAsksThenEndsWithTheNoticeAndBothSizes)
{
    // One Yes answers the destructive question; the completion notice that follows needs no
    // answer.
    messages.addAnswer(MessageAnswer::Yes);
    EXPECT_TRUE(run(admin::PackDatabaseClick, dm));
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::DestructiveQuestion);
    EXPECT_EQ(messages.messages()[0].text, "Are you sure you want to pack the Database?");
    EXPECT_EQ(messages.messages()[1].kind, MessageKind::Information);
    // The "\r" joins the notice's two lines; both sizes are matched only as digit groups, since
    // the real sizes depend on the catalogue.
    EXPECT_THAT(messages.messages()[1].text.toStdString(),
                ::testing::MatchesRegex("Pack Operation Compleated!\rThe catalogue took [0-9,]+ K Bytes before "
                                        "packing and [0-9,]+ K Bytes after\\."));
    EXPECT_FALSE(statusWindowLeft());
}

TEST_F(MaintenanceWindowTest, NoToThePackQuestionAbortsWithTheErrorIcon)
{
    // A full dump taken before the command, so any change to the catalogue shows up in the
    // comparison below.
    const QStringList before = dumpCatalogue(m.db());
    messages.addAnswer(MessageAnswer::No);
    EXPECT_TRUE(run(admin::PackDatabaseClick, dm));
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[1].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[1].text, "Pack Operation Aborted!");
    EXPECT_EQ(dumpCatalogue(m.db()), before);
}

// Two sessions are registered on the same catalogue: this program's as "me" and a helper process's
// as "ann". That makes exclusive access fail for both commands.
TEST_F(MaintenanceWindowTest, AnotherProgramAndCancelChangeNothingAndLeaveNoStatusWindow)
{
    data::SessionRegistry own(m.catalogue.path(), "me");
    own.attach(m.db());
    QProcess other;
    // The helper gets the catalogue path and the user name; the test waits up to ten seconds for
    // its first output before going on.
    other.start(QStringLiteral(KV_HOLD_SESSION), {m.catalogue.path(), QStringLiteral("ann")});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    // A row to lose, so the dump comparison would show a pack or clear that ran despite the other
    // session.
    m.db().exec("INSERT INTO Place (PlaceDescription) VALUES ('Beach')");
    const QStringList before = dumpCatalogue(m.db());

    for (auto* command : {admin::PackDatabaseClick, admin::ClearDatabaseClick}) {
        messages.clear();
        // Yes to the confirming question, then Cancel to the retry question; the third message
        // must name the other session's user.
        messages.addAnswers({MessageAnswer::Yes, MessageAnswer::Cancel});
        EXPECT_FALSE(run(command, dm));
        ASSERT_EQ(messages.messages().size(), 3);
        EXPECT_EQ(messages.messages()[1].text, "Could not open Tables exclusively - Try again?");
        EXPECT_EQ(messages.messages()[2].kind, MessageKind::Error);
        EXPECT_THAT(messages.messages()[2].text.toStdString(), ::testing::HasSubstr("ann on "));
        EXPECT_FALSE(statusWindowLeft());
        EXPECT_EQ(dumpCatalogue(m.db()), before);
        // After the failed attempt the command must leave the tables open for the rest of the
        // program.
        EXPECT_TRUE(dm.PlaceTable.active());
    }
    // Kills the helper and waits for it, so its session does not outlive the test.
    other.kill();
    other.waitForFinished(10000);
}

TEST_F(MaintenanceWindowTest, ClearAsksEndsWithANoticeAndIsRefusedOnAReadOnlyCatalogue)
{
    m.db().exec("INSERT INTO Place (PlaceDescription) VALUES ('Beach')");
    // No to the question must leave the one Place row in place.
    messages.addAnswer(MessageAnswer::No);
    EXPECT_TRUE(run(admin::ClearDatabaseClick, dm));
    EXPECT_EQ(messages.texts(), QStringList{"Are you sure you want to clear the database?"});
    EXPECT_EQ(countRows(m.db(), "SELECT count(*) FROM Place"), 1);

    messages.clear();
    messages.addAnswer(MessageAnswer::Yes);
    EXPECT_TRUE(run(admin::ClearDatabaseClick, dm));
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[1].kind, MessageKind::Information);
    EXPECT_EQ(messages.messages()[1].text, "Database Cleared.");
    EXPECT_EQ(countRows(m.db(), "SELECT count(*) FROM Place"), 0);
    EXPECT_FALSE(statusWindowLeft());

    messages.clear();
    // open(true) gives the connection that the expected "read-only" error refers to; the tables
    // are reopened on it.
    dm.setDatabase(m.catalogue.open(true));
    dm.openTables(true);
    // Here the command returns false and shows its error before any question, so only one message
    // is recorded.
    EXPECT_FALSE(run(admin::ClearDatabaseClick, dm));
    ASSERT_EQ(messages.messages().size(), 1) << "refused before the question";
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_THAT(messages.texts().first().toStdString(), ::testing::HasSubstr("read-only"));
}

TEST_F(MaintenanceWindowTest, InformationWindowFillsEveryRowWithMasterLinksReleased)
{
    // Two pictures and three picture-person links: one for picture 1 and two for picture 2.
    m.db().exec("INSERT INTO PictureInfo (PictureDescription) VALUES ('One'), ('Two')");
    m.db().exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 1), (2, 1), (2, 2)");
    dm.PictureInfoTable.refresh();
    dm.PicturePeopleTable.refresh();
    ui::TMainForm main(false);
    main.setDataModule(&dm);
    kv::test::wireProgram(dm);

    int shown = 0;
    // Stands in for showing the modal window: it gets the window and returns the dialog result
    // that exec would have given.
    common::ModalHandlerScope modal([&](QObject& window) {
        ++shown;
        auto* form = qobject_cast<admin::TInformationForm*>(&window);
        EXPECT_TRUE(form);
        if (!form)
            return int(QDialog::Rejected);
        EXPECT_EQ(form->windowTitle(), "Database Information");
        const admin::TInformationFormTestAccess access{*form};
        QTableWidget* grid = access.grid();
        // Before activation the grid already has its 18 rows, with row 9 reading "Searching". The
        // master link of the picture-people table is released while the window is up.
        EXPECT_EQ(grid->rowCount(), 18);
        EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "File Size");
        EXPECT_EQ(grid->columnWidth(0), 123);
        EXPECT_EQ(access.cellText(9, 1), "Searching");
        EXPECT_FALSE(dm.PicturePeopleTable.masterAttached());

        // Activation fills in the counts and sizes.
        access.FormActivate();
        EXPECT_EQ(access.cellText(0, 0), "Users");
        EXPECT_EQ(access.cellText(0, 1), "1");
        EXPECT_EQ(access.cellText(9, 0), "Pictures");
        EXPECT_EQ(access.cellText(9, 1), "2");
        // 3 is the link count over the whole table, not the current picture's share.
        EXPECT_EQ(access.cellText(10, 1), "3") << "every picture's people";
        EXPECT_THAT(access.cellText(9, 2).toStdString(), ::testing::MatchesRegex("[1-9][0-9]* K Bytes"));
        EXPECT_EQ(access.cellText(17, 0), "Previews");
        EXPECT_EQ(access.cellText(17, 1), "0");
        EXPECT_EQ(access.cellText(17, 2), "0 K Bytes");
        // Right-aligned, and every number fits its column whole, also in a
        // font that needs more room than the columns first have.
        for (const int pointSize : {0, 24}) {
            if (pointSize) {
                QFont large = grid->font();
                large.setPointSize(pointSize);
                grid->setFont(large);
                access.FormActivate();
            }
            EXPECT_TRUE(grid->item(17, 2)->textAlignment() & Qt::AlignRight);
            EXPECT_EQ(grid->item(9, 1)->text(), "2");
            int columns = 0;
            for (int c = 0; c < 3; ++c) {
                if (c > 0) {
                    // The cast reaches the public base declaration of sizeHintForColumn; virtual
                    // dispatch still calls the table's own version. Column 0 is left out here
                    // because its width was already checked as 123.
                    EXPECT_GE(grid->columnWidth(c), static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c))
                        << "column " << c << ", " << pointSize;
                }
                columns += grid->columnWidth(c);
            }
            EXPECT_GE(grid->minimumWidth(), columns) << "the window shows the whole columns";
        }
        return int(QDialog::Accepted);
    });
    // Runs the window the way the menu does, which also calls the modal handler above.
    main.action("&File/&Information")->trigger();
    EXPECT_EQ(shown, 1);
    // Once the window closes, the master link is back, so the detail table shows only picture 1's
    // single link again.
    EXPECT_TRUE(dm.PicturePeopleTable.masterAttached());
    EXPECT_EQ(dm.PicturePeopleTable.recordCount(), 1) << "back to the first picture's people";
}

TEST_F(MaintenanceWindowTest, ResetImageSizeForgetsEveryStoredSizeOnYesOnly)
{
    m.db().exec(
        "INSERT INTO PictureInfo (PictureDescription, ImageSizeX, ImageSizeY) VALUES ('One', 200, 150), "
        "('Two', 120, 90)");
    ui::TMainForm main(false);
    main.setDataModule(&dm);
    kv::test::wireProgram(dm);
    // Counts the rows where both stored sizes have been cleared.
    const QString nulls = "SELECT count(*) FROM PictureInfo WHERE ImageSizeX IS NULL AND ImageSizeY IS NULL";

    // The answers queue up and are never cleared, so after the second run the recorder holds both
    // questions.
    messages.addAnswer(MessageAnswer::No);
    main.action("&Tools/Reset Image Size")->trigger();
    EXPECT_EQ(countRows(m.db(), nulls), 0);

    messages.addAnswer(MessageAnswer::Yes);
    main.action("&Tools/Reset Image Size")->trigger();
    EXPECT_EQ(countRows(m.db(), nulls), 2);
    // Both runs asked the same question once each; only the Yes cleared the two stored sizes.
    EXPECT_EQ(messages.texts(), QStringList(2, "Are you sure you want to reset the preview image sizes?"));
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::DestructiveQuestion);
}
