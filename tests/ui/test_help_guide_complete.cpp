// The user guide as shipped: every help context a menu item or a window uses
// has a page and an anchor, every anchor of the context table exists in its
// page, every link and picture inside the guide resolves, and F1 on a window
// opens its page.
#include "support/WindowTest.h"

#include "common/HelpGuide.h"
#include "common/ui/HelpWindow.h"
#include "reference/editors/ui/ReferenceEditor.h"
#include "ui/main/MainForm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBrowser>

namespace {

const QString kGuide = QStringLiteral(KV_SOURCE_DIR "/share/help/");

QString readText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QSet<QString> anchorsOf(const QString& page)
{
    QSet<QString> anchors;
    // Only double-quoted name attributes written right after "<a" count as anchors; an id
    // attribute elsewhere in the page is not found, so a link to it fails the checks below.
    static const QRegularExpression name(QStringLiteral("<a\\s+name=\"([^\"]+)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const auto& m : name.globalMatch(readText(page)))
        anchors.insert(m.captured(1));
    return anchors;
}

// Reads the context table that ships with the guide; rejected receives the count of rows the
// parser refused, and the tests that only need the parsed table pass nullptr.
kv::common::HelpContexts guideContexts(int* rejected)
{
    QFile table(kGuide + "contexts.tsv");
    EXPECT_TRUE(table.open(QIODevice::ReadOnly));
    return kv::common::ReadHelpContexts(table.readAll(), rejected);
}

void collectMenuContexts(const QList<QAction*>& actions, const QString& path, QMap<int, QString>& found)
{
    for (QAction* a : actions) {
        const QString name = path + "/" + a->text();
        // An action without the property gives toInt() 0, which the next check drops, so only
        // items that carry a context are collected.
        const int context = a->property("helpContext").toInt();
        // QMap keeps one name per context, so when two items share a number the one found last is
        // reported.
        if (context > 0)
            found.insert(context, name);
        // Recurses into submenus with the path extended, e.g. "/&Tools/&Copy Pictures/&Basic".
        if (a->menu())
            collectMenuContexts(a->menu()->actions(), name, found);
    }
}

class HelpGuideTest : public kv::test::WindowTest {};

}  // namespace

TEST_F(HelpGuideTest, EveryContextOfTheTableOpensAnAnchorThatExists)
{
    // Starts at -1 so the check below also fails if the parser never writes the count.
    int rejected = -1;
    const kv::common::HelpContexts contexts = guideContexts(&rejected);
    EXPECT_EQ(rejected, 0);
    ASSERT_FALSE(contexts.isEmpty());
    for (auto it = contexts.cbegin(); it != contexts.cend(); ++it) {
        SCOPED_TRACE(it.key());
        // ASSERT stops at the first missing page, because reading anchors from a file that is not
        // there would only add noise.
        ASSERT_TRUE(QFileInfo(kGuide + it->page).isFile()) << it->page.toStdString();
        // A row with an empty anchor opens the top of its page, so only its file is checked.
        if (!it->anchor.isEmpty()) {
            EXPECT_TRUE(anchorsOf(kGuide + it->page).contains(it->anchor))
                << it->page.toStdString() << "#" << it->anchor.toStdString();
        }
    }
}

TEST_F(HelpGuideTest, EveryLinkAndPictureInsideTheGuideResolves)
{
    static const QRegularExpression reference(QStringLiteral("(?:href|src)=\"([^\"]*)\""),
                                              QRegularExpression::CaseInsensitiveOption);
    int pages = 0;
    QDirIterator it(kGuide, {QStringLiteral("*.html")}, QDir::Files);
    while (it.hasNext()) {
        const QString page = it.next();
        ++pages;
        for (const auto& m : reference.globalMatch(readText(page))) {
            const QString target = m.captured(1);
            // Links to the web and mail addresses point outside the guide and are not checked.
            if (target.startsWith("http://") || target.startsWith("https://") || target.startsWith("mailto:"))
                continue;
            SCOPED_TRACE((QFileInfo(page).fileName() + " -> " + target).toStdString());
            // section() splits at the first '#': "places.html#edit" gives "places.html", and
            // "#edit" gives an empty file name, which the next line maps to the page itself.
            const QString file = target.section('#', 0, 0);
            // Relative targets resolve against the folder of the linking page, not against the
            // guide root.
            const QString resolved = file.isEmpty() ? page : QDir(QFileInfo(page).path()).filePath(file);
            ASSERT_TRUE(QFileInfo(resolved).isFile());
            const QString anchor = target.section('#', 1);
            if (!anchor.isEmpty()) {
                EXPECT_TRUE(anchorsOf(resolved).contains(anchor));
            }
        }
    }
    // Guards against a wrong guide folder, where no pages would mean every check above passes
    // without running.
    EXPECT_GT(pages, 0);
}

TEST_F(HelpGuideTest, EveryMenuItemsContextHasAPage)
{
    kv::ui::TMainForm main(false);
    QMap<int, QString> used;
    collectMenuContexts(main.menuBar()->actions(), QString(), used);
    ASSERT_FALSE(used.isEmpty());
    const kv::common::HelpContexts contexts = guideContexts(nullptr);
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        EXPECT_TRUE(contexts.contains(it.key())) << it.value().toStdString() << " uses " << it.key();
}

// The windows give their contexts in their code, as a number beside
// "helpContext" (a property, a family table's field or a constant).
TEST_F(HelpGuideTest, EveryWindowsContextHasAPage)
{
    // Matches "helpContext", 2100 in a setProperty call, helpContext = 2100 in a table field, and
    // kHelpContext = 2100 for a constant; group 1 is the number.
    static const QRegularExpression given(QStringLiteral("(?:helpContext\"?\\s*[=,]\\s*|kHelpContext\\s*=\\s*)(\\d+)"));
    const kv::common::HelpContexts contexts = guideContexts(nullptr);
    int seen = 0;
    QDirIterator it(QStringLiteral(KV_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        for (const auto& m : given.globalMatch(readText(file))) {
            ++seen;
            EXPECT_TRUE(contexts.contains(m.captured(1).toInt()))
                << QFileInfo(file).fileName().toStdString() << " uses " << m.captured(1).toStdString();
        }
    }
    // A lower bound, so that a change in how the windows write their contexts, which the pattern
    // would then miss, fails here instead of passing with nothing checked.
    EXPECT_GT(seen, 20);
}

TEST_F(HelpGuideTest, F1OnAWindowOpensItsPage)
{
    // Points the help window at the guide in the source tree; the folder it returns is put back at
    // the end.
    const QString previous = kv::common::setHelpGuideFolder(kGuide);
    const kv::common::HelpContexts contexts = guideContexts(nullptr);
    auto editor = kv::reference::createEditor(kv::reference::EditorKind::Place, dm);
    const int context = editor->property("helpContext").toInt();
    ASSERT_TRUE(contexts.contains(context));
    editor->show();
    QApplication::setActiveWindow(editor.get());
    // The key is sent to the widget that has focus, as a user's F1 would be, or to the editor when
    // nothing in it has focus.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : editor.get();
    QTest::keyClick(focus, Qt::Key_F1);
    kv::common::THelpForm* help = kv::common::helpWindow();
    ASSERT_TRUE(help);
    // The browser's source must be the context's page, with the table's anchor as its fragment.
    EXPECT_EQ(help->browser()->source().fileName(), contexts[context].page);
    EXPECT_EQ(help->browser()->source().fragment(), contexts[context].anchor);
    EXPECT_FALSE(help->browser()->toPlainText().isEmpty());
    // With KV_SCREENSHOT_DIR set, saves a picture of the help window.
    if (const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !dir.isEmpty())
        help->grab().save(QDir(dir).filePath("help-window.png"));
    delete help;
    kv::common::setHelpGuideFolder(previous);
}
