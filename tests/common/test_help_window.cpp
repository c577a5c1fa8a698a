// The help window: a topic opened by its context, the Help buttons of
// windows shown through the modal entry point, F1, back and forward, and the
// search over the guide's pages. Off screen, on a small guide of the test's own.
#include "common/ui/Application.h"
#include "common/ui/HelpWindow.h"
#include "common/ModalWindows.h"
#include "common/ui/ShowModal.h"
#include "support/TestApplication.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kv::common;

namespace {

// Each test gets a fresh application object, a three-page guide in a temporary folder with its
// context table, and that folder installed as the guide. TearDown deletes any help window and puts
// the previous folder back, so no test sees another test's window or guide.
class HelpWindowTest : public ::testing::Test {
protected:
    QTemporaryDir guide;
    QString previousGuide;

    void SetUp() override
    {
        kv::test::testApplication<TApplication>();
        write("index.html",
              "<html><head><title>Contents</title></head><body><h1>Contents</h1>"
              "<a href=\"places.html#places\">Places</a></body></html>");
        write("places.html",
              "<html><head><title>Places</title></head><body><a name=\"places\"></a><h1>Places</h1>"
              "<p>Where the pictures were taken: harbour and lighthouse.</p></body></html>");
        write("find.html",
              "<html><head><title>Find</title></head><body><a name=\"find\"></a><h1>Find</h1>"
              "<p>Finding a row by its lighthouse description.</p></body></html>");
        // Contexts 6100, 2110 and 7400 map to the three pages; 2110 and 7400 carry anchors and
        // 6100 has none.
        write("contexts.tsv",
              "6100\tindex.html\tContents\n2110\tplaces.html#places\tPlaces\n7400\tfind.html#find\tFind\n");
        // setHelpGuideFolder returns the folder it replaced, which is kept here for TearDown to
        // restore.
        previousGuide = setHelpGuideFolder(guide.path() + "/");
    }
    void TearDown() override
    {
        if (THelpForm* w = helpWindow())
            delete w;
        setHelpGuideFolder(previousGuide);
    }
    // When the file cannot be opened, an ASSERT here leaves only this helper and not the test.
    void write(const char* name, const char* text)
    {
        QFile f(guide.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Gives the page's file name with its fragment, such as "places.html#places", so a wrong page
    // shows plainly in the failure. Without a window, the placeholder text never matches an
    // expected page.
    static QString shown()
    {
        THelpForm* w = helpWindow();
        return w ? w->browser()->source().fileName()
                       + (w->browser()->source().hasFragment() ? "#" + w->browser()->source().fragment() : QString())
                 : QString("<no help window>");
    }
};

}  // namespace

TEST_F(HelpWindowTest, TopicsOpenAtTheirPageAndAnchorAndUnknownOnesAtTheContents)
{
    // 4242 is not in the table and 0 is no context, so both fall back to the contents page.
    const struct {
        int context;
        const char* page;
    } cases[] = {{2110, "places.html#places"},
                 {7400, "find.html#find"},
                 {6100, "index.html"},
                 {4242, "index.html"},
                 {0, "index.html"}};
    for (const auto& c : cases) {
        ShowHelp(c.context);
        EXPECT_EQ(shown(), QString::fromUtf8(c.page)) << c.context;
    }
    // One window serves every topic.
    THelpForm* first = helpWindow();
    ShowHelp(2110);
    EXPECT_EQ(helpWindow(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(HelpWindowTest, TheHelpButtonOfAModalWindowOpensItsCurrentTopic)
{
    QDialog window;
    window.setProperty("helpContext", 7400);
    auto* layout = new QVBoxLayout(&window);
    auto* help = new QPushButton("&Help", &window);
    auto* other = new QPushButton("Close", &window);
    layout->addWidget(help);
    layout->addWidget(other);
    // The handler takes the place of showing the window: it presses Help while the window counts
    // as modal, then returns Rejected as the window's result.
    ModalHandlerScope modal([&](QObject&) {
        window.setProperty("helpContext", 7400);
        help->click();
        EXPECT_EQ(shown(), "find.html#find");
        // A window in modes changes its context: the button reads it when pressed.
        window.setProperty("helpContext", 2110);
        help->click();
        EXPECT_EQ(shown(), "places.html#places");
        return int(QDialog::Rejected);
    });
    showModal(window);
    showModal(window);  // shown again, the button still opens the topic
    // After both runs, the help window still shows the last context the handler set, 2110.
    EXPECT_EQ(shown(), "places.html#places");
}

TEST_F(HelpWindowTest, F1OpensTheTopicOfTheWindowWithTheFocus)
{
    QDialog window;
    window.setProperty("helpContext", 2110);
    auto* edit = new QLineEdit(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(edit);
    window.show();
    // The window is made active and the edit given focus so that F1 goes to a widget inside a
    // window that has a helpContext.
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(shown(), "places.html#places");
    // Other keys are left alone.
    QTest::keyClicks(edit, "abc");
    EXPECT_EQ(edit->text(), "abc");
    // F1 in the help window keeps the page it shows.
    QApplication::setActiveWindow(helpWindow());
    helpWindow()->searchBox()->setFocus();
    // Asserting the focus makes sure the F1 below really lands in the help window's search box.
    ASSERT_EQ(QApplication::focusWidget(), helpWindow()->searchBox());
    QTest::keyClick(helpWindow()->searchBox(), Qt::Key_F1);
    EXPECT_EQ(shown(), "places.html#places");
}

TEST_F(HelpWindowTest, F1InAnOpenMenuOpensTheHighlightedItemsTopic)
{
    QMenu menu;
    menu.menuAction()->setProperty("helpContext", 7400);
    QAction* places = menu.addAction("&Places");
    places->setProperty("helpContext", 2110);
    menu.addAction("&Nothing");
    // Popping the menu up lets it receive the key presses sent to it.
    menu.popup(QPoint(0, 0));
    QTest::keyClick(&menu, Qt::Key_F1);
    EXPECT_EQ(shown(), "find.html#find");  // nothing highlighted: the menu's own topic
    menu.setActiveAction(places);
    QTest::keyClick(&menu, Qt::Key_F1);
    EXPECT_EQ(shown(), "places.html#places");
    menu.close();
}

TEST_F(HelpWindowTest, BackForwardContentsAndSearch)
{
    ShowHelp(2110);
    THelpForm* w = helpWindow();
    ASSERT_TRUE(w);
    ShowHelp(7400);
    // Back and forward step through the pages ShowHelp opened, in the order they were opened.
    w->browser()->backward();
    EXPECT_EQ(shown(), "places.html#places");
    w->browser()->forward();
    EXPECT_EQ(shown(), "find.html#find");
    w->ContentsClick();
    EXPECT_EQ(shown(), "index.html");

    // Search ignores case and needs every word to appear on a page: both pages mention lighthouse,
    // but only Places also says harbour.
    const struct {
        const char* words;
        QStringList titles;
    } searches[] = {
        {"lighthouse", {"Find", "Places"}},
        {"LIGHTHOUSE harbour", {"Places"}},
        {"nowhere", {}},
    };
    for (const auto& s : searches) {
        w->searchBox()->setText(QString::fromUtf8(s.words));
        w->SearchClick();
        // Results are read as plain text, and a title counts as found only at the start of a line.
        const QString page = w->browser()->toPlainText();
        for (const char* title : {"Find", "Places"})
            EXPECT_EQ(page.contains(QString("\n") + QString::fromLatin1(title)),
                      s.titles.contains(QString::fromLatin1(title)))
                << s.words << " " << title;
        EXPECT_EQ(page.contains("No page of the guide holds these words."), s.titles.isEmpty()) << s.words;
    }
}
