// The slide show and screen-saver windows: stepping and the number panel,
// the timer, the picture drawn on the background and re-fitted without a
// decode, "Picture Information", the person slide show, and the export
// window up to the started program with its arguments.
#include "ScreenSaverFixture.h"
#include "support/WindowTest.h"

#include "common/ui/HelpWindow.h"
#include "common/ModalWindows.h"
#include "data/Table.h"
#include "pictures/ui/form/PictureForm.h"
#include "show/ui/ScreenSaverForm.h"
#include "show/ui/SlideShowForm.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>

using namespace kv::show;
using kv::common::MessageAnswer;
using kv::data::SystemInfo;

namespace kv::show {

// The window's insides, for its tests.
struct TScreenSaverFormTestAccess {
    // Held by reference. The accessors return the form's own widgets, so they are valid only while
    // that form exists.
    TScreenSaverForm& form;
    QLineEdit* CopyToEdit() const { return form.CopyToEdit; }
    QLineEdit* GroupNameEdit() const { return form.GroupNameEdit; }
    QLabel* FilesSelectedLabel() const { return form.FilesSelectedLabel; }
    QCheckBox* PreviewOnlyCheck() const { return form.PreviewOnlyCheck; }
    QCheckBox* PreviewIfNotFoundCheck() const { return form.PreviewIfNotFoundCheck; }
    QPushButton* CreateBtn() const { return form.CreateBtn; }
};

}  // namespace kv::show

namespace {

// Cheap to build, so the tests call it again for each widget instead of keeping one.
kv::show::TScreenSaverFormTestAccess insides(kv::show::TScreenSaverForm& form) { return {form}; }

}  // namespace

namespace {

class ShowWindowTest : public kv::test::WindowTest, public kv::test::ScreenSaverFixture {
protected:
    // WindowTest::SetUp runs first because setUpScreenSaver writes through m.db(). The table is
    // refreshed afterwards so it sees the rows that were just inserted.
    void SetUp() override
    {
        WindowTest::SetUp();
        setUpScreenSaver(m.db());
        dm.PermittedRatings.append(1);
        dm.PictureInfoTable.refresh();
    }
    // The reverse of SetUp: the fixture state is cleared before the window test ends.
    void TearDown() override
    {
        tearDownScreenSaver();
        WindowTest::TearDown();
    }
    // Replaces the search result, which is the list of pictures the show steps through.
    void found(std::initializer_list<qint64> ids)
    {
        dm.SearchResult.clear();
        for (qint64 id : ids)
            dm.SearchResult.append(id);
    }
};

TEST_F(ShowWindowTest, NextAndPreviousCycleTheNumberPanelAndTheCaption)
{
    found({1, 2, 3});
    TSlideShowForm form(dm);
    // Starts with the state before any click, so the list also shows where the show begins.
    QStringList numbers{form.imageNumber()->text()};
    QStringList captions{form.windowTitle()};
    for (int i = 0; i < 3; ++i) {
        form.button(TSlideShowForm::Button::NextPicture)->click();
        numbers << form.imageNumber()->text();
        captions << form.windowTitle();
    }
    // Three clicks on three pictures go around once and back to the first.
    EXPECT_EQ(numbers, (QStringList{"1 of 3", "2 of 3", "3 of 3", "1 of 3"}));
    EXPECT_EQ(captions, (QStringList{"Turned", "Bitmap", "Gone", "Turned"}));
    form.button(TSlideShowForm::Button::PreviousPicture)->click();  // on the first: the last
    EXPECT_EQ(form.imageNumber()->text(), "3 of 3");
    EXPECT_EQ(form.windowTitle(), "Gone");
    form.button(TSlideShowForm::Button::PreviousPicture)->click();
    EXPECT_EQ(form.windowTitle(), "Bitmap");

    // With one picture, both directions stay on it and the panel keeps showing "1 of 1".
    found({2});
    TSlideShowForm one(dm);
    for (const TSlideShowForm::Button button :
         {TSlideShowForm::Button::NextPicture, TSlideShowForm::Button::PreviousPicture,
          TSlideShowForm::Button::PreviousPicture, TSlideShowForm::Button::NextPicture}) {
        // Identifies the failing button in the message, because the enum has no printer.
        const int hint = static_cast<int>(button);
        one.button(button)->click();
        EXPECT_EQ(one.imageNumber()->text(), "1 of 1") << hint;
        EXPECT_EQ(one.windowTitle(), "Bitmap") << hint;
    }
}

// The keys of the show: Right and Left step, Home and End go to the first
// and last picture, Space stops and continues the show; a panel button that
// had the focus never takes them.
TEST_F(ShowWindowTest, KeysStepJumpAndPauseTheShow)
{
    found({1, 2, 3});
    TSlideShowForm form(dm);
    form.show();
    form.ImageClick();  // the panel shows; its buttons would take Space if they could have the focus
    form.button(TSlideShowForm::Button::NextPicture)->setFocus();
    // The second click hides the panel again and restarts the timer, so the keys start from a
    // running show while the focus is left on a panel button.
    form.ImageClick();
    const struct {
        Qt::Key key;
        const char* number;
        bool panel;  // the control panel shown, the timer stopped
    } steps[] = {
        {Qt::Key_Right, "2 of 3", false}, {Qt::Key_Right, "3 of 3", false}, {Qt::Key_Right, "1 of 3", false},
        {Qt::Key_Left, "3 of 3", false},  {Qt::Key_Home, "1 of 3", false},  {Qt::Key_End, "3 of 3", false},
        {Qt::Key_Space, "3 of 3", true},  {Qt::Key_Left, "2 of 3", true},   {Qt::Key_Space, "2 of 3", false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(QKeySequence(s.key).toString().toStdString());
        QTest::keyClick(&form, s.key);
        EXPECT_EQ(form.imageNumber()->text(), QString::fromUtf8(s.number));
        EXPECT_EQ(!form.controlPanel()->isHidden(), s.panel);
        EXPECT_EQ(form.timer()->isActive(), !s.panel);
    }
    // The show ends on the second picture, "Bitmap".
    EXPECT_EQ(form.windowTitle(), "Bitmap");
}

// The panel's Help opens the slide show's page of the guide.
TEST_F(ShowWindowTest, HelpOpensTheSlideShowsTopic)
{
    // Points the help at the guide in the source tree. The folder it returns is restored at the
    // end so other tests keep their own.
    const QString previous = kv::common::setHelpGuideFolder(QStringLiteral(KV_SOURCE_DIR "/share/help"));
    found({1});
    TSlideShowForm form(dm);
    // click() does nothing on a disabled button, so the button is enabled first.
    form.button(TSlideShowForm::Button::Help)->setEnabled(true);
    form.button(TSlideShowForm::Button::Help)->click();
    ASSERT_NE(kv::common::helpWindow(), nullptr);
    EXPECT_TRUE(kv::common::helpWindow()->browser()->source().toString().endsWith("slide-show.html#slide-show"));
    // Deleted so that no help window is left open for the next test.
    delete kv::common::helpWindow();
    kv::common::setHelpGuideFolder(previous);
}

TEST_F(ShowWindowTest, TimerIntervalTicksAndTheControlPanel)
{
    SystemInfo().ShowMinutes = 1;
    SystemInfo().ShowInterval = 2;
    found({1, 2, 3});
    TSlideShowForm form(dm);
    // With minutes 1 and interval 2 the timer runs every 120000 ms. With both at 0 it falls back
    // to 1000 ms, as shown at the end of this test.
    EXPECT_EQ(form.timer()->interval(), 120000);
    EXPECT_TRUE(form.timer()->isActive());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.imageNumber()->isHidden());
    EXPECT_TRUE(form.controlPanel()->isHidden());

    // While the window is minimised a tick does not advance the picture. After the window is
    // restored, the next tick does.
    form.setWindowState(Qt::WindowMinimized);
    form.Timer1Timer();
    EXPECT_EQ(form.imageNumber()->text(), "1 of 3");  // minimised: the tick is ignored
    form.setWindowState(Qt::WindowNoState);
    form.Timer1Timer();
    EXPECT_EQ(form.imageNumber()->text(), "2 of 3");

    // A click on the picture shows the panel and stops the timer, and a second click undoes both.
    form.ImageClick();
    EXPECT_FALSE(form.controlPanel()->isHidden());
    EXPECT_FALSE(form.timer()->isActive());
    form.button(TSlideShowForm::Button::NextPicture)->click();  // the timer keeps its state
    EXPECT_FALSE(form.timer()->isActive());
    form.ImageClick();
    EXPECT_TRUE(form.controlPanel()->isHidden());
    EXPECT_TRUE(form.timer()->isActive());
    form.ImageClick();
    form.button(TSlideShowForm::Button::ContinueSlideShow)->click();
    EXPECT_TRUE(form.controlPanel()->isHidden());
    EXPECT_TRUE(form.timer()->isActive());

    // The button is checkable and toggles the number display on and off.
    form.button(TSlideShowForm::Button::DisplayImageNumber)->click();
    EXPECT_FALSE(form.imageNumber()->isHidden());
    EXPECT_TRUE(form.button(TSlideShowForm::Button::DisplayImageNumber)->isChecked());
    form.button(TSlideShowForm::Button::DisplayImageNumber)->click();
    EXPECT_TRUE(form.imageNumber()->isHidden());

    SystemInfo().ShowMinutes = 0;
    SystemInfo().ShowInterval = 0;
    // On-top is taken from SystemInfo when the form is built, so this form must be created after
    // the change.
    SystemInfo().ShowOnTop = false;
    TSlideShowForm fast(dm);
    EXPECT_EQ(fast.timer()->interval(), 1000);
    EXPECT_FALSE(fast.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ShowWindowTest, StoredSizeAsLargeAsTheScreenGivesTheDesignSize)
{
    found({1});
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // A stored width or height at least as large as the available screen is replaced by the design
    // size, 568 x 395. A smaller value is kept as stored.
    const struct {
        QSize stored;
        QSize shown;
    } cases[] = {
        {{500, 300}, {500, 300}},
        {{screen.width(), 300}, {568, 300}},
        {{500, screen.height() + 10}, {500, 395}},
        {{screen.width() + 1, screen.height()}, {568, 395}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.width());
        {
            QSettings s("Marrowind", "Kestrelview");
            s.setValue("Forms/Slide Show/Width", c.stored.width());
            s.setValue("Forms/Slide Show/Height", c.stored.height());
        }
        TSlideShowForm form(dm);
        EXPECT_EQ(form.size(), c.shown);
    }
}

TEST_F(ShowWindowTest, PictureIsDrawnCentredOnTheBackgroundAndAResizeOnlyRefits)
{
    {
        // A plain green picture, so any pixel inside the drawn rectangle can be checked against a
        // single colour.
        QImage green(100, 50, QImage::Format_RGB32);
        green.fill(qRgb(0, 200, 0));
        kv::test::writeQtJpeg(path("pictures/up.jpg"), green, false, 100);
    }
    // No turn, so the drawn rectangle keeps the file's 2:1 proportions.
    m.db().exec("UPDATE PictureInfo SET RotateImage = 0 WHERE PictureID = 1");
    SystemInfo().ShowBackground = 0x0000FF;  // red in the stored layout
    found({1});
    TSlideShowForm form(dm);
    form.show();
    form.resize(400, 400);
    const QImage shot = form.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(400, 400));
    // Scaled to at most 1.5 times its size, 150 x 75, and centred: (400 - 150) / 2 = 125 and (400
    // - 75) / 2 = 162.
    EXPECT_EQ(form.pictureRect(), QRect(125, 162, 150, 75));
    // The corner, the pixel just left of the picture and the pixel just above it are background
    // red. The tests inside the picture allow for JPEG colour loss.
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(124, 200)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(200, 161)), QColor(255, 0, 0));
    for (const QPoint p : {QPoint(125, 162), QPoint(200, 200), QPoint(274, 236)}) {
        const QColor c(shot.pixel(p));
        EXPECT_LT(c.red(), 30) << p.x() << "," << p.y();
        EXPECT_GT(c.green(), 170) << p.x() << "," << p.y();
    }
    // 125 + 150 = 275, the first column past the picture.
    EXPECT_EQ(QColor(shot.pixel(275, 200)), QColor(255, 0, 0));
    const int decodes = form.decodes();
    form.resize(600, 200);
    form.grab();
    // At 600 x 200, 150 x 75 still fits: x = (600 - 150) / 2 = 225 and y = (200 - 75) / 2 = 62.
    EXPECT_EQ(form.pictureRect(), QRect(225, 62, 150, 75));  // at most 1.5 times its size
    form.resize(90, 300);
    form.grab();
    // At 90 wide the width limits the picture to 90 x 45, with y = (300 - 45) / 2 = 127.
    EXPECT_EQ(form.pictureRect(), QRect(0, 127, 90, 45));
    // Neither resize decoded the file again. Only the rectangle was fitted anew.
    EXPECT_EQ(form.decodes(), decodes);
    EXPECT_EQ(form.imageNumber()->text(), "1 of 1");
}

TEST_F(ShowWindowTest, PictureInformationOpensTheSlideOnScreenOnlyWhenItMayAndStillExists)
{
    m.db().exec("INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID) VALUES (8, 'Private', 2)");
    // The index is changed first, so the test can show that opening the detail window returns the
    // table to this order.
    dm.PictureInfoTable.setIndexName("PictureDescriptionIndex");
    const QStringList order = dm.PictureInfoTable.indexFields();
    const struct {
        qint64 id;
        bool enforceRating;
        // The detail window opens only for a picture that still exists and whose rating may be
        // seen. Picture 8 has rating 2, which is not permitted, and picture 99 does not exist.
        const char* opens;  // the detail window's caption, nullptr none
    } cases[] = {
        {2, true, "Picture Detail - Bitmap"},
        {8, true, nullptr},  // a rating the user may not see
        {8, false, "Picture Detail - Private"},
        {99, false, nullptr},  // deleted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        kv::security::SecurityData().EnforceRating = c.enforceRating;
        found({c.id});
        TSlideShowForm form(dm);
        QStringList opened;
        {
            // Replaces the modal run. The detail window is checked while it would be open, and it
            // is then closed as rejected.
            kv::common::ModalHandlerScope modal([&](QObject& w) {
                if (auto* detail = qobject_cast<kv::pictures::TPictureForm*>(&w)) {
                    opened << detail->windowTitle();
                    // The table's current row is the slide's picture while the detail window is
                    // open.
                    EXPECT_EQ(kv::data::readInteger(dm.PictureInfoTable, "PictureID"), c.id);
                    EXPECT_TRUE(detail->nextButton()->isHidden());
                    EXPECT_TRUE(detail->windowFlags() & Qt::WindowStaysOnTopHint);
                }
                return int(QDialog::Rejected);
            });
            form.button(TSlideShowForm::Button::PictureInformation)->click();
        }
        EXPECT_EQ(opened, c.opens ? QStringList{QString::fromUtf8(c.opens)} : QStringList{});
        EXPECT_EQ(dm.PictureInfoTable.indexFields(), order);
    }
}

TEST_F(ShowWindowTest, PersonSlideShowShowsThePortraitsTheUserMaySee)
{
    m.db().exec("INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID) VALUES (8, 'Private', 2)");
    m.db().exec(
        "INSERT INTO Person (PersonID, PersonDescription, GroupType, PersonPicture) VALUES "
        "(1, 'Ann', 1, 3), (2, 'Bob', 2, 8), (3, 'Cid', 2, 2)");
    const struct {
        QList<qint64> groups;
        QStringList shown;  // empty: nothing found
    } cases[] = {
        {{}, {"3", "2"}}, {{1}, {"3"}}, {{2}, {"2"}}, {{1, 2}, {"3", "2"}}, {{3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups.size());
        messages.clear();
        QStringList shown;
        {
            kv::common::ModalHandlerScope modal([&](QObject& w) {
                // The search result is read while the show would be open, because that list is the
                // portraits it shows.
                if (qobject_cast<TSlideShowForm*>(&w))
                    shown = dm.SearchResult.items();
                return int(QDialog::Rejected);
            });
            EXPECT_EQ(RunPersonSlideShow(dm, c.groups, false), !c.shown.isEmpty());
        }
        EXPECT_EQ(shown, c.shown);
        // Picture 8 is the one the user's ratings hide.
        EXPECT_EQ(messages.texts(), c.shown.isEmpty() ? QStringList{"Sorry, We did not find any data that matched "
                                                                    "your search Criteria!\r1 picture of the "
                                                                    "catalogue is hidden from you by the ratings "
                                                                    "you may see."}
                                                      : QStringList{});
    }
}

TEST_F(ShowWindowTest, ScreenSaverWindowDefaultsAndPreviewChoices)
{
    installScreenSaver();
    found({1, 2, 3});
    const struct {
        bool showPreview;
        const char* key;
        bool enabled;
    } cases[] = {{true, "", true}, {false, "", false}, {true, "secret", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SystemInfo().ShowPreview = c.showPreview;
        SystemInfo().EncryptionKey = QString::fromUtf8(c.key);
        TScreenSaverForm form(dm);
        EXPECT_EQ(form.windowTitle(), "Screen Saver Slide Show");
        // Without a choice, the copy folder is the install folder plus the group name, and the
        // group name is this program's name.
        EXPECT_EQ(insides(form).CopyToEdit()->text(), installDir() + "/Kestrelview");
        EXPECT_EQ(insides(form).GroupNameEdit()->text(), "Kestrelview");
        EXPECT_EQ(insides(form).FilesSelectedLabel()->text(), "Files Selected = 3");
        EXPECT_EQ(insides(form).PreviewOnlyCheck()->isEnabled(), c.enabled);
        EXPECT_FALSE(insides(form).PreviewOnlyCheck()->isChecked());
        EXPECT_EQ(insides(form).PreviewIfNotFoundCheck()->isEnabled(), c.enabled);
        EXPECT_EQ(insides(form).PreviewIfNotFoundCheck()->isChecked(), c.enabled);
    }
}

TEST_F(ShowWindowTest, RefusedCreateKeepsTheWindowOpen)
{
    installScreenSaver();
    found({1});
    // A folder made only of spaces is refused just like an empty one.
    const std::pair<QString, QString> cases[] = {
        {"", "Please Select A Location To Copy the Results To"},
        {"  ", "Please Select A Location To Copy the Results To"},
    };
    for (const auto& [folder, message] : cases) {
        messages.clear();
        TScreenSaverForm form(dm);
        form.show();
        insides(form).CopyToEdit()->setText(folder);
        insides(form).CreateBtn()->click();
        EXPECT_EQ(messages.texts(), QStringList{message});
        // The refusal is shown as an error, and the window stays open for a correction.
        EXPECT_EQ(messages.messages().value(0).kind, kv::common::MessageKind::Error);
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(form.result(), QDialog::Accepted);
    }
    messages.clear();
    TScreenSaverForm form(dm);
    form.show();
    insides(form).GroupNameEdit()->setText("a/b");
    insides(form).CreateBtn()->click();
    EXPECT_THAT(messages.texts().value(0).toStdString(), ::testing::HasSubstr("Screen Saver Group Name"));
    EXPECT_TRUE(form.isVisible());
    // The refused name left no group file, not even one in a subfolder.
    EXPECT_FALSE(QFileInfo::exists(ImageGroupFile(installDir(), "a/b")));
}

TEST_F(ShowWindowTest, FailedGroupFileWriteIsReportedAndTheWindowStaysOpen)
{
    installScreenSaver();
    found({1});
    // A file in place of the image data folder makes writing the group file fail.
    kv::test::writeFile(ImageDataFolder(installDir()), "in the way");
    TScreenSaverForm form(dm);
    form.show();
    insides(form).CreateBtn()->click();
    EXPECT_EQ(messages.texts(),
              QStringList{"The image group file could not be written: " + ImageGroupFile(installDir(), "Kestrelview")});
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The folder is shown back with a trailing separator.
    EXPECT_EQ(insides(form).CopyToEdit()->text(), installDir() + "/Kestrelview/");  // shown back with its separator
    // The settings were not written after the failed group file.
    EXPECT_FALSE(store()->contains("Images/0"));
}

TEST_F(ShowWindowTest, CreateThenYesStartsTheProgramWithTheGroupAsOneArgument)
{
    installScreenSaver();
    found({1, 2});
    // Quotes, a semicolon, apostrophes, & and $HOME would all be interpreted by a shell. The
    // program must receive this name unchanged, as one argument.
    const QString group = "Our \"best\" days; 'sea' & $HOME";
    const QString argsFile = installDir() + "/args.txt";
    for (MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        SCOPED_TRACE(kv::common::messageAnswerName(answer).toStdString());
        messages.clear();
        messages.addAnswer(answer);
        QFile::remove(argsFile);
        bool ran = false;
        {
            // Fills in the group, presses Create, and returns the result that the click left on
            // the form as the outcome of the modal run.
            kv::common::ModalHandlerScope modal([&](QObject& w) {
                auto* form = qobject_cast<TScreenSaverForm*>(&w);
                if (!form)
                    return int(QDialog::Rejected);
                insides(*form).GroupNameEdit()->setText(group);
                insides(*form).CreateBtn()->click();
                return form->result();
            });
            // The question after Create is answered No on the first pass and Yes on the second.
            ran = RunScreenSaverExport(dm);
        }
        EXPECT_TRUE(ran);
        EXPECT_EQ(messages.texts(), QStringList{"Run the slide show you just created?"});
        EXPECT_EQ(kv::test::fileLines(ImageGroupFile(installDir(), group)).size(), 2);
        if (answer == MessageAnswer::Yes) {
            // The program runs on its own, so the test polls for up to 10 s. The script writes
            // args.tmp and then renames it, so args.txt never appears half written.
            const QDeadlineTimer deadline(10000);
            while (!QFileInfo::exists(argsFile) && !deadline.hasExpired())
                QThread::msleep(20);
            // Exactly two lines, "/s" and the whole name, show that the name arrived as one
            // argument without expansion.
            EXPECT_EQ(QString::fromUtf8(kv::test::readBytes(argsFile)), "/s\n" + group + "\n");
        } else {
            // After No, a short wait shows that no program wrote the file.
            QThread::msleep(200);
            EXPECT_FALSE(QFileInfo::exists(argsFile));
        }
    }

    messages.clear();
    // A program that does not exist makes the start fail and is reported with its path.
    EXPECT_FALSE(StartScreenSaver({path("nowhere/Driftglass.exe"), {"/s", "x"}}));
    EXPECT_EQ(messages.texts(),
              QStringList{"The screen saver program could not be started: " + path("nowhere/Driftglass.exe")});
}

}  // namespace
