// The main window: menu tree, rights, background and the search commands.
#include "support/TempCatalogue.h"
#include "support/TestApplication.h"
#include "support/TestWiring.h"

#include "common/MessageService.h"
#include "common/ModalWindows.h"
#include "reference/editors/ui/PersonForm.h"
#include "data/SystemInfo.h"
#include "pictures/ui/form/PictureForm.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "pictures/SummaryWindow.h"
#include "security/SecurityData.h"
#include "storage/ui/MoveCopyForm.h"
#include "ui/main/MainForm.h"
#include "ui/main/MainMenu.h"
#include "ui/main/SearchCommand.h"
#include "ui/main/BasicSearchCommand.h"
#include "show/ui/ScreenSaverForm.h"
#include "show/ui/SlideShowForm.h"
#include "web/ui/AddressReportForm.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QApplication>
#include <QStatusTipEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QFile>
#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kv::ui;
using kv::security::SecurityData;
using kv::security::TSecurityData;

namespace {

class MainFormTest : public ::testing::Test {
protected:
    QTemporaryDir settingsDir;
    kv::common::ScriptedResponder messages;
    kv::common::ResponderScope scope{messages};
    void SetUp() override
    {
        kv::test::testApplication<QApplication>();
        // User-scope settings go to a fresh temporary folder for each test, so no stored window
        // position from a real run is read and the settings written below never reach the user's
        // own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }
    void TearDown() override
    {
        // The rights and system settings are process-wide; resetting them keeps one test's values
        // out of the next.
        SecurityData() = TSecurityData();
        kv::data::SystemInfo() = kv::data::TSystemInfo();
    }
};

void collect(const QMenu* menu, const QString& path, QStringList& out)
{
    for (QAction* a : menu->actions()) {
        const int help = a->property("helpContext").toInt();
        // Context 0 means no help page, so items such as "Clear Database" are listed by caption
        // alone; others get the number appended, e.g. "&File > E&xit 1700".
        out << path + a->text() + (help ? QString(" %1").arg(help) : QString());
        if (a->menu())
            collect(a->menu(), path + a->text() + " > ", out);
    }
}

}  // namespace

TEST_F(MainFormTest, MenuTreeCaptionsHelpContextsAndOrder)
{
    TMainForm form(false);
    QStringList tree;
    for (QAction* top : form.menuBar()->actions()) {
        tree << top->text();
        collect(top->menu(), top->text() + " > ", tree);
    }
    const QStringList expected = {"&File",
                                  "&File > &Printer Setup 1000",
                                  "&File > &User Settings 1100",
                                  "&File > &System Settings 1200",
                                  "&File > Us&er Setup 1300",
                                  "&File > Se&curity 1800",
                                  "&File > P&ack Database 1500",
                                  "&File > Clear Database",
                                  "&File > &Information 1600",
                                  "&File > &Log Off 1750",
                                  "&File > E&xit 1700",
                                  "&Tables",
                                  "&Tables > &Album 2700",
                                  "&Tables > &Rating 2000",
                                  "&Tables > P&lace 2100",
                                  "&Tables > &Category 2200",
                                  "&Tables > &Sub-Category 2400",
                                  "&Tables > P&erson Group 2900",
                                  "&Tables > &Person 2300",
                                  "&Tables > &Media Type 2500",
                                  "&Tables > S&torage Location 2600",
                                  "&Tables > Sa&ved Searches 2800",
                                  "&Picture",
                                  "&Picture > &Summary 3100",
                                  "&Picture > Picture &Grid 3120",
                                  "&Picture > &Bulk Load 3200",
                                  "&Picture > Count &Person 3400",
                                  "&Picture > Count &Album 3500",
                                  "&Picture > Count P&lace 3600",
                                  "&Picture > Count P&hotographer 3700",
                                  "&Picture > Count &Rating 3800",
                                  "&Picture > Count &Category 3900",
                                  "&Picture > Count S&ub-Category 3950",
                                  "&Picture > Count &Media Type 3960",
                                  "&Picture > Count S&torage Location 3970",
                                  "&Search",
                                  "&Search > &Basic 4100",
                                  "&Search > &Advanced 4200",
                                  "&Search > &Quick Search 4300",
                                  "&Web Options",
                                  "&Web Options > &Upload Pictures 3300",
                                  "&Web Options > &Current Report Upload 8100",
                                  "&Web Options > &Delete Web Site 8200",
                                  "T&ools",
                                  "T&ools > &Copy Pictures 9100",
                                  "T&ools > &Copy Pictures > &Basic 9101",
                                  "T&ools > &Copy Pictures > &Advanced 9105",
                                  "T&ools > &Move Pictures 9200",
                                  "T&ools > &Move Pictures > &Basic 9201",
                                  "T&ools > &Move Pictures > &Advanced 9205",
                                  "T&ools > &Add Album",
                                  "T&ools > &Add Album > &Basic 9300",
                                  "T&ools > &Add Album > &Advanced 9400",
                                  "T&ools > &Bulk Delete",
                                  "T&ools > &Bulk Delete > &Basic 9500",
                                  "T&ools > &Bulk Delete > &Advanced 9600",
                                  "T&ools > &Screen Saver Slide Show 9700",
                                  "T&ools > &Screen Saver Slide Show > &Basic 9710",
                                  "T&ools > &Screen Saver Slide Show > &Advanced 9730",
                                  "T&ools > S&lide Show 9820",
                                  "T&ools > S&lide Show > &Basic 9830",
                                  "T&ools > S&lide Show > &Advanced 9840",
                                  "T&ools > S&lide Show > &Person 9865",
                                  "T&ools > &Export Kestrelview",
                                  "T&ools > &Export Kestrelview > &Basic",
                                  "T&ools > &Export Kestrelview > &Advanced",
                                  "T&ools > Sca&n For New Pictures 9800",
                                  "T&ools > Reset Image Size 9930",
                                  "&Reports",
                                  "&Reports > &Basic 5100",
                                  "&Reports > &Advanced 5200",
                                  "&Reports > B&irthday 5300",
                                  "&Reports > A&ddress Book 5400",
                                  "&Reports > Add&ress Book Export 5500",
                                  "&Help",
                                  "&Help > Product Help 6100",
                                  "&Help > &About 6200"};
    EXPECT_EQ(tree, expected);
    // The read-only case of the caption is checked further down.
    EXPECT_EQ(form.windowTitle(), "Kestrelview Version 2.1");
    // With no stored position: two thirds of the screen, centred.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // With a 1920x1080 available area the window is 1280x720; both sides are rounded down by
    // integer division.
    EXPECT_EQ(form.size(), QSize(screen.width() * 2 / 3, screen.height() * 2 / 3));
    EXPECT_EQ(form.geometry().center(), screen.center());
}

// Every access key is used once among the menu bar's titles and once among
// the items of each menu, whatever the depth.
TEST_F(MainFormTest, NoMenuRepeatsAnAccessKey)
{
    TMainForm form(false, true);
    // Returns the character after the first single '&', upper-cased so "&a" and "&A" count as the
    // same key; a trailing '&' has no following character and yields no key.
    auto accessKey = [](const QString& text) -> QChar {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '&')
                continue;
            if (text[i + 1] != '&')
                return text[i + 1].toUpper();
            ++i;  // "&&" is a plain ampersand
        }
        return {};
    };
    int menus = 0;
    std::function<void(const QString&, const QList<QAction*>&)> check = [&](const QString& path,
                                                                            const QList<QAction*>& actions) {
        ++menus;
        // A fresh map for each menu: the same key may appear again in a different menu or at a
        // different depth.
        QMap<QChar, QString> used;
        for (QAction* a : actions) {
            // Separators have no text and are skipped.
            if (a->isSeparator())
                continue;
            const QChar key = accessKey(a->text());
            if (!key.isNull()) {
                EXPECT_FALSE(used.contains(key)) << (path + ": " + used.value(key) + " and " + a->text()).toStdString();
                used.insert(key, a->text());
            }
            if (a->menu())
                check(path + " > " + a->text(), a->menu()->actions());
        }
    };
    check("menu bar", form.menuBar()->actions());
    // The count covers the recursive calls as well as the top-level one.
    EXPECT_GT(menus, 8);  // the bar, its eight menus and the groups under Tools
}

TEST_F(MainFormTest, FirstActivationEnablesMenusByRights)
{
    TSecurityData& r = SecurityData();
    r.CanViewSettings = true;
    r.CanEditRating = true;
    r.CanCopyPictures = true;
    r.CanExport = true;
    TMainForm form(false);
    // Menus stay disabled from construction until the form is first activated; show() below
    // performs that activation.
    EXPECT_FALSE(form.action("&Tables")->isEnabled());  // until first activation
    EXPECT_FALSE(form.action("&File/&System Settings")->isEnabled());
    form.show();
    const struct {
        const char* key;
        bool enabled;
    } cases[] = {
        {"&Tables", true},
        {"&Search", true},
        {"&Web Options", false},
        {"&File/&System Settings", true},
        {"&File/Us&er Setup", false},
        {"&File/Se&curity", false},
        {"&File/&Pack Database", false},
        {"&Tables/&Rating", true},
        {"&Tables/&Place", true},  // the editor applies the finer rights
        {"&Tables/Sa&ved Searches", false},
        {"&Picture/&Bulk Load", false},
        {"&Tools/&Copy Pictures", true},
        {"&Tools/&Move Pictures", false},
        {"&Tools/&Add Album", false},
        {"&Tools/&Bulk Delete", false},
        {"&Tools/Sca&n For New Pictures", false},
        {"&Tools/Reset Image Size", false},
        {"&Tools/&Export Kestrelview", true},
        {"&Reports/Add&ress Book Export", true},
        {"&File/&Exit", true},
    };
    // form.action takes a "/" path made of the captions; the message names the failing item.
    for (const auto& c : cases)
        EXPECT_EQ(form.action(QString::fromLatin1(c.key))->isEnabled(), c.enabled) << c.key;
}

TEST_F(MainFormTest, ReadOnlyCaptionResetImageSizeAndClearDatabase)
{
    // The supervisor flag is set so the rights leave the item enabled, and only the read-only flag
    // decides it.
    SecurityData().Supervisor = true;
    TMainForm writable(false);
    writable.show();
    EXPECT_TRUE(writable.action("&Tools/Reset Image Size")->isEnabled());
    EXPECT_FALSE(writable.action("&File/Clear Database")->isVisible());

    // The second argument is the one the access-key test also passes; here the read-only form
    // shows "Clear Database" while the writable one hides it.
    TMainForm readOnly(true, true);
    readOnly.show();
    EXPECT_EQ(readOnly.windowTitle(), "Kestrelview Version 2.1 [Read Only]");
    EXPECT_FALSE(readOnly.action("&Tools/Reset Image Size")->isEnabled());
    EXPECT_TRUE(readOnly.action("&File/Clear Database")->isVisible());
}

TEST(BackgroundTiles, OverlapByOnePixelAndNeverStall)
{
    std::vector<std::pair<int, int>> expected;
    for (int y : {0, 7, 14})
        for (int x : {0, 9, 18})
            expected.emplace_back(x, y);
    // A 10x8 picture over a 25x20 area steps by 9 and 7, one pixel less than its size, so
    // neighbouring tiles overlap by one pixel: x runs 0, 9, 18 and y runs 0, 7, 14, and the next
    // step of each (27 and 21) lies outside the area.
    EXPECT_EQ(backgroundTiles(10, 8, 25, 20), expected);
    // A picture one pixel wide steps one pixel at a time.
    EXPECT_EQ(backgroundTiles(1, 1, 3, 2).size(), 6u);
    // Width 1 over 4 columns gives 4 positions, and height 50 covers the 10 rows in one, so 4
    // tiles.
    EXPECT_EQ(backgroundTiles(1, 50, 4, 10).size(), 4u);
    // A picture of zero width yields no tiles at all.
    EXPECT_TRUE(backgroundTiles(0, 10, 100, 100).empty());
}

// Browsing the menus shows each item's status text; the product notice
// used to be such a text too, and the first hover cleared it for good.
TEST_F(MainFormTest, StatusBarNoticeOutlastsMenuBrowsing)
{
    TMainForm form(false);
    form.show();
    ASSERT_NE(form.statusNotice(), nullptr);
    const QString notice = form.statusNotice()->text();
    EXPECT_FALSE(notice.isEmpty());
    // A hover over an item without a tip, one with a tip, and leaving the menu.
    for (const char* tip : {"", "Opens the place editor", ""}) {
        // Menu browsing reaches the window as status tip events; an empty tip is what Qt sends
        // when the pointer is over an item without a tip or leaves the menu.
        QStatusTipEvent event{QString::fromLatin1(tip)};
        QApplication::sendEvent(&form, &event);
        EXPECT_TRUE(form.statusNotice()->isVisibleTo(&form)) << tip;
        EXPECT_EQ(form.statusNotice()->text(), notice) << tip;
    }
}

TEST_F(MainFormTest, MissingBackgroundFileUsesTheBuiltInPictureUntilSettingsChange)
{
    QTemporaryDir dir;
    kv::data::SystemInfo().BackgroundBitmap = dir.filePath("missing.jpg");
    TMainForm form(false);
    EXPECT_EQ(form.background(), builtInBackground());
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("red.png")));
    kv::data::SystemInfo().BackgroundBitmap = dir.filePath("red.png");
    // The picture is read once and kept, so changing the setting alone does not replace it.
    EXPECT_EQ(form.background(), builtInBackground());  // cached until dropped
    // Dropping the cached picture makes the next background() read the file named in the settings
    // again.
    form.DropBackground();
    EXPECT_EQ(form.background().size(), QSize(20, 10));
}

TEST_F(MainFormTest, ScreenSaverItemIsEnabledOnlyWithTheProgramInstalled)
{
    QTemporaryDir install;
    const QString program = install.filePath("Driftglass.exe");
    const struct {
        const char* name;
        bool settings;
        bool programFile;
        bool enabled;
    } cases[] = {
        {"nothing", false, false, false},
        {"settings without the program", true, false, false},
        {"program without settings", false, true, false},
        {"installed", true, true, true},
    };
    // Each case starts from an empty settings group and no program file, so nothing left over from
    // the case before decides the result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings driftglass("Marrowind", "Driftglass");
        driftglass.clear();
        if (c.settings)
            driftglass.setValue("Install Dir", install.path());
        // Writes the group out before the form is built, which reads these settings through its
        // own object.
        driftglass.sync();
        QFile::remove(program);
        if (c.programFile) {
            QFile f(program);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            // Adds owner-execute to the file's existing permissions.
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
        TMainForm form(false);
        form.show();
        EXPECT_EQ(form.action("&Tools/&Screen Saver Slide Show")->isEnabled(), c.enabled);
        // The ordinary slide show does not depend on the screen saver program.
        EXPECT_TRUE(form.action("&Tools/S&lide Show")->isEnabled());
    }
}

TEST_F(MainFormTest, SlideShowAndScreenSaverModesFollowUpWithTheirWindows)
{
    kv::test::OpenDataModule m;
    // One picture ID in the search result, so the follow-up has something to show.
    m.dm.SearchResult.append(1);
    using kv::search::BasicSearchMode;
    const std::pair<BasicSearchMode, const char*> cases[] = {
        {BasicSearchMode::SlideShow, "kv::show::TSlideShowForm"},
        {BasicSearchMode::ScreenSaver, "kv::show::TScreenSaverForm"},
    };
    for (const auto& [mode, window] : cases) {
        SCOPED_TRACE(window);
        QStringList opened;
        // Every modal window is handed to this handler instead of being shown; it records the
        // window's class and rejects it, so nothing blocks the test.
        kv::common::ModalHandlerScope modal([&](QObject& w) {
            opened << QString::fromLatin1(w.metaObject()->className());
            return int(QDialog::Rejected);
        });
        // For these two modes the follow-up after a basic search is a non-empty function that
        // opens the matching window.
        const std::function<bool()> followUp = basicSearchFollowUp(m.dm, mode);
        ASSERT_TRUE(followUp);
        followUp();
        EXPECT_EQ(opened, QStringList{QString::fromLatin1(window)});
    }
}

TEST_F(MainFormTest, SearchCommandFlow)
{
    int followUps = 0;
    bool afterOk = false;
    SearchCommand c;
    c.openSearch = [] { return true; };
    c.runSearch = [] { return false; };
    c.followUp = [&] {
        ++followUps;
        return false;
    };
    c.reportCancel = true;
    c.afterOk = [&] { afterOk = true; };
    // The search finds nothing: an error message is shown, the follow-up is never run and the
    // command reports false.
    EXPECT_FALSE(runSearchCommand(c));
    EXPECT_EQ(messages.texts(), QStringList({"Sorry, We did not find any data that matched your search Criteria!"}));
    EXPECT_EQ(messages.messages()[0].kind, kv::common::MessageKind::Error);
    EXPECT_EQ(followUps, 0);

    messages.clear();
    // The search now finds data but the follow-up returns false; with reportCancel set this gives
    // an information message and false.
    c.runSearch = [] { return true; };
    EXPECT_FALSE(runSearchCommand(c));
    EXPECT_EQ(messages.texts(), QStringList({"Operation Canceled"}));
    EXPECT_EQ(messages.messages()[0].kind, kv::common::MessageKind::Information);

    messages.clear();
    c.followUp = [] { return true; };
    // A follow-up that succeeds makes the command return true, calls afterOk, and shows no
    // message.
    EXPECT_TRUE(runSearchCommand(c));
    EXPECT_TRUE(afterOk);
    EXPECT_TRUE(messages.messages().isEmpty());

    c.openSearch = [] { return false; };  // search window cancelled: nothing more
    afterOk = false;
    EXPECT_FALSE(runSearchCommand(c));
    EXPECT_FALSE(afterOk);
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(MainFormTest, TablesMenuOpensTheEditors)
{
    kv::test::OpenDataModule m;
    TMainForm form(false);
    // The form is given the open test database before the program is wired to it.
    form.setDataModule(&m.dm);
    // The menu commands open their windows through the program's wiring.
    kv::test::wireProgram(m.dm);
    QStringList opened;
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        opened << QString::fromLatin1(window.metaObject()->className());
        return 0;
    });
    for (const char* item : {"&Tables/&Person", "&Tables/&Place"})
        form.action(QString::fromLatin1(item))->trigger();
    EXPECT_EQ(opened, QStringList({"kv::reference::TPersonForm", "kv::reference::TPlaceForm"}));
}

// "&Picture" > "&Summary" shows the summary over every picture the user
// may see; the person editor's "Show Preview" reaches the preview window.
TEST_F(MainFormTest, PictureSummaryAndThePersonPreviewAreInstalled)
{
    kv::test::OpenDataModule m;
    TMainForm form(false);
    form.setDataModule(&m.dm);
    kv::test::wireProgram(m.dm);
    // Wiring the program installs the person editor's preview window.
    EXPECT_TRUE(static_cast<bool>(kv::reference::personPreviewWindow()));
    QStringList opened;
    bool showSearchResult = true;
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        opened << QString::fromLatin1(window.metaObject()->className());
        // Records the flag while the summary is open: it must cover every picture the user may
        // see, not the last search result.
        showSearchResult = m.dm.ShowSearchResult;
        return 0;
    });
    form.action("&Picture/&Summary")->trigger();
    EXPECT_EQ(opened, QStringList{"kv::pictures::TPicturesSummaryForm"});
    EXPECT_FALSE(showSearchResult);
    // The installed preview belongs to this test's data module; clearing it keeps later tests from
    // reaching a module that no longer exists.
    kv::reference::personPreviewWindow() = nullptr;
}

TEST_F(MainFormTest, ThePictureEditorsMoveOpensTheActionsWindowInMoveMode)
{
    kv::test::OpenDataModule m;
    TMainForm form(false);
    form.setDataModule(&m.dm);
    kv::test::wireProgram(m.dm);
    // Installing an empty function returns the one wired in, which the test then calls itself.
    const kv::pictures::MoveWindow installed = kv::pictures::setPictureMoveWindow({});
    ASSERT_TRUE(installed);
    // One picture in the search result, for the move window to act on.
    m.dm.SearchResult.append(4);
    QString title;
    int mode = -1;
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        if (auto* actions = qobject_cast<kv::storage::TMoveCopyForm*>(&window)) {
            title = actions->windowTitle();
            mode = actions->mode();
        }
        return 0;
    });
    // The handler above returns 0 for every modal window, and the installed function returns it.
    EXPECT_EQ(installed(nullptr), 0);
    // Puts the wired function back in place of the empty one.
    kv::pictures::setPictureMoveWindow(installed);
    EXPECT_EQ(title, "Move");
    EXPECT_EQ(mode, kv::storage::TMoveCopyForm::Move);
}

// "Slide Show" > "Person": the group choice hands its group IDs to the real
// slide show, which shows the default pictures of that group's people that
// the user may see.
TEST_F(MainFormTest, PersonSlideShowShowsThePicturesOfTheChosenGroup)
{
    kv::test::OpenDataModule m;
    // Only rating 1 is permitted below. Of the Family group (ID 2), Ann's picture 10 has rating 1
    // and Cy's picture 12 has rating 2, and Bob belongs to Club. So the slide show should hold
    // only picture 10.
    m.db().exec(
        "INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Open'), (2, 'Private');"
        "INSERT INTO PersonGroup (PersonGroupID, PersonGroupDescription) VALUES (2, 'Family'), (3, 'Club');"
        "INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID) VALUES "
        "(10, 'Ann at sea', 1), (11, 'Bob', 1), (12, 'Cy, private', 2);"
        "INSERT INTO Person (PersonID, PersonDescription, GroupType, PersonPicture) VALUES "
        "(1, 'Ann', 2, 10), (2, 'Bob', 3, 11), (3, 'Cy', 2, 12)");
    m.dm.PermittedRatings.append(1);
    TMainForm main(false);
    main.setDataModule(&m.dm);
    kv::test::wireProgram(m.dm);
    // Performs the first activation without showing the window; until then the menus stay
    // disabled.
    main.FormActivate();
    QStringList opened;
    kv::common::ModalHandlerScope modal([&](QObject& w) {
        if (auto* choice = qobject_cast<kv::web::TAddressReportForm*>(&w)) {
            opened << choice->windowTitle();
            // The group choice lists each group as "description;ID"; only Family is ticked.
            for (int row = 0; row < choice->GroupList->count(); ++row)
                if (choice->GroupList->item(row)->text() == "Family;2")
                    choice->GroupList->item(row)->setCheckState(Qt::Checked);
            // Accepting the choice lets the command go on to the slide show, which the same
            // handler records with the search result it was given.
            return int(QDialog::Accepted);
        }
        if (qobject_cast<kv::show::TSlideShowForm*>(&w))
            opened << "slides " + m.dm.SearchResult.items().join(',');
        return int(QDialog::Rejected);
    });
    QAction* item = main.action("&Tools/S&lide Show/&Person");
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    EXPECT_EQ(opened, QStringList({"Slide Show Person", "slides 10"}));
    // An empty message list shows that no error or "nothing found" notice was raised along the
    // way.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The tool bar works once the menus do. Ctrl+F puts the cursor in its
// search box; Enter there shows the pictures holding every word (of the
// ratings the user may see) in the summary; nothing found says so and
// opens nothing. "Picture Grid" opens the summary as the grid over the
// whole permitted catalogue.
TEST_F(MainFormTest, TheQuickSearchBoxAndThePictureGridOpenTheSummary)
{
    kv::test::OpenDataModule m;
    // "ZURICH" finds picture 1 through its place "Zürich". "Party" is picture 2, whose rating 2
    // the user may not see, so searching for it finds nothing. Picture 3 has no place.
    m.db().exec(
        "INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Open'), (2, 'Private');"
        "INSERT INTO Place (PlaceID, PlaceDescription) VALUES (1, 'Zürich');"
        "INSERT INTO PictureInfo (PictureID, PictureDescription, PlaceID, RatingID) VALUES "
        "(1, 'Lake', 1, 1), (2, 'Party', 1, 2), (3, 'Bridge', NULL, 1)");
    m.dm.PermittedRatings.append(1);
    TMainForm form(false);
    form.setDataModule(&m.dm);
    kv::test::wireProgram(m.dm);
    // The tool bar is disabled until first activation, like the menus.
    EXPECT_FALSE(form.toolBar()->isEnabled());
    form.show();
    ASSERT_TRUE(form.toolBar()->isEnabled());
    form.activateWindow();
    // The shortcut only reaches the window once it is really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(form.quickSearchBox()->hasFocus());

    QStringList opened;
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        if (auto* summary = qobject_cast<kv::pictures::TPicturesSummaryForm*>(&window))
            opened << QStringLiteral("%1 %2 %3")
                          .arg(QLatin1String(summary->view() == kv::pictures::SummaryView::Grid ? "grid" : "list"))
                          .arg(QLatin1String(m.dm.ShowSearchResult ? "found" : "all"))
                          .arg(m.dm.SearchResult.items().join(','));
        return 0;
    });
    QTest::keyClicks(form.quickSearchBox(), "ZURICH");
    QTest::keyClick(form.quickSearchBox(), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList({"list found 1"}));
    // The flag is set only while the summary shows the search result, and is cleared again
    // afterwards.
    EXPECT_FALSE(m.dm.ShowSearchResult);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    opened.clear();
    form.quickSearchBox()->setText("party");
    QTest::keyClick(form.quickSearchBox(), Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(messages.texts().size(), 1);
    // Only the start of the text is compared, so any words after the standard sentence do not
    // matter.
    EXPECT_TRUE(messages.texts()[0].startsWith("Sorry, We did not find any data that matched your search Criteria!"));

    // With the search result emptied, the grid entry ends in a bare space after "all", and its
    // "all" confirms that it covers the whole permitted catalogue.
    m.dm.SearchResult.clear();
    form.action("&Picture/Picture &Grid")->trigger();
    EXPECT_EQ(opened, QStringList({"grid all "}));
}
