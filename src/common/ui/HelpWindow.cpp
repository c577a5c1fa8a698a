/*
 * Shows the program's help guide, a folder of HTML pages, in one shared window that opens on the
 * topic of a context number and can search every page for words. ShowHelp creates the window when
 * none is open, makes it belong to the active modal window, and shows the topic. HelpContextOf
 * finds that number in the helpContext property of a widget or its nearest parent that has one. F1
 * reaches ShowHelp through an application-wide key filter once InstallHelpKey has run, and buttons
 * captioned Help reach it through ConnectHelpButtons.
 */
#include "common/ui/HelpWindow.h"

#include "common/HelpGuide.h"
#include "common/ui/WindowPosition.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kv::common {

namespace {

// Function-local static set by setHelpGuideFolder; while it is empty the guide folder is derived
// from the application's folder.
QString& guideFolderOverride()
{
    static QString folder;
    return folder;
}

QString currentGuideFolder()
{
    const QString& folder = guideFolderOverride();
    return folder.isEmpty() ? HelpGuideFolder(QCoreApplication::applicationDirPath()) : folder;
}

QPointer<THelpForm>& openHelpWindow()
{
    static QPointer<THelpForm> window;
    return window;
}

// Read again for every topic shown, so edits to contexts.tsv count at once; at most 1 MiB is read,
// and a file that cannot be opened gives no contexts.
HelpContexts readContexts(const QString& guideFolder)
{
    QFile file(QDir(guideFolder).filePath(QStringLiteral("contexts.tsv")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ReadHelpContexts(file.read(1 << 20));
}

// The text of a page without its tags, for the search.
QString pageText(const QString& file, QString* title)
{
    // An unreadable page gives empty text and leaves the title as it was; at most 4 MiB of a page
    // is read, and the title comes from the HTML's title element.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QTextDocument document;
    document.setHtml(QString::fromUtf8(f.read(4 << 20)));
    *title = document.metaInformation(QTextDocument::DocumentTitle);
    return document.toPlainText();
}

class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only F1 presses are handled; every other event passes on untouched because false is
        // returned.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
            return false;
        // In an open menu: the topic of the highlighted item, else the menu's.
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            // With no item highlighted the menu's own action is used; a missing helpContext
            // property reads as 0.
            const QAction* item = menu->activeAction() ? menu->activeAction() : menu->menuAction();
            ShowHelp(item->property("helpContext").toInt());
            return true;
        }
        // Seen first by the focus widget, or by the window when nothing has focus.
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // An application filter sees the key press again for each parent it propagates to, so only
        // one receiver acts on it; returning true then consumes it.
        if (!widget || (focus ? widget != focus : !widget->isWindow()))
            return false;
        // The help window itself keeps the page it shows.
        if (qobject_cast<THelpForm*>(widget->window()))
            return true;
        ShowHelp(HelpContextOf(widget));
        return true;
    }
};

}  // namespace

THelpForm::THelpForm(const QString& guideFolder, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_guideFolder(guideFolder)
    , m_browser(new QTextBrowser(this))
    , m_search(new QLineEdit(this))
{
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Kestrelview Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with its main window, whether help is open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(760, 560);
    new TSaveFormPosition(this, QStringLiteral("Help"));

    auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
    auto* back = new QPushButton(QStringLiteral("&Back"), this);
    auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
    auto* search = new QPushButton(QStringLiteral("&Search"), this);
    // Both start disabled; the browser's backwardAvailable and forwardAvailable signals enable
    // them once there is history.
    back->setEnabled(false);
    forward->setEnabled(false);
    m_search->setPlaceholderText(QStringLiteral("Words to look for"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(contents);
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("Find:"), this));
    bar->addWidget(m_search);
    bar->addWidget(search);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_browser);

    m_browser->setOpenExternalLinks(true);
    // Lets relative links and images in the pages resolve inside the guide folder.
    m_browser->setSearchPaths({m_guideFolder});
    connect(contents, &QPushButton::clicked, this, &THelpForm::ContentsClick);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(search, &QPushButton::clicked, this, &THelpForm::SearchClick);
    connect(m_search, &QLineEdit::returnPressed, this, &THelpForm::SearchClick);
}

void THelpForm::ShowTopic(int context)
{
    m_browser->setSource(HelpTopicUrl(m_guideFolder, readContexts(m_guideFolder), context));
}

// Context 0 stands for the guide's contents page.
void THelpForm::ContentsClick() { ShowTopic(0); }

void THelpForm::SearchClick()
{
    // Extra spaces collapse, so "  port   name " gives ["port", "name"]; with no words the page
    // shown stays.
    const QStringList words = m_search->text().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    QString list;
    // Without the Subdirectories flag only pages directly in the guide folder are searched.
    QDirIterator pages(m_guideFolder, {QStringLiteral("*.html")}, QDir::Files);
    QStringList found;
    while (pages.hasNext()) {
        const QString file = pages.next();
        QString title;
        const QString text = pageText(file, &title);
        // A page matches only when each word appears somewhere in its text as a case-insensitive
        // substring, so "port" also matches "report".
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&text](const QString& w) { return text.contains(w, Qt::CaseInsensitive); });
        if (all)
            found << QStringLiteral("<li><a href=\"%1\">%2</a></li>")
                         .arg(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded),
                              (title.isEmpty() ? QFileInfo(file).completeBaseName() : title).toHtmlEscaped());
    }
    // The items are sorted as whole strings, so their order follows the link, the page's file URL,
    // which leads each item.
    found.sort(Qt::CaseInsensitive);
    const QString heading =
        QStringLiteral("Pages holding &quot;%1&quot;").arg(words.join(QLatin1Char(' ')).toHtmlEscaped());
    m_browser->setHtml(
        QStringLiteral("<html><body><h2>%1</h2>%2</body></html>")
            .arg(heading, found.isEmpty() ? QStringLiteral("<p>No page of the guide holds these words.</p>")
                                          : QStringLiteral("<ul>") + found.join(QString()) + QStringLiteral("</ul>")));
}

namespace {

// The help window belongs to the modal window that is open, so that the
// modality lets it take input and it stays in front of that window. When
// its owner closes, it passes to the modal window below, or stands alone.
class HelpOwnerWatch : public QObject {
public:
    using QObject::QObject;

    static void own(THelpForm& help, QWidget* owner)
    {
        // Nothing to do when the owner is unchanged; reparenting would hide the window.
        if (help.parentWidget() == owner)
            return;
        // A window already placed keeps its place; a new one is placed by
        // the desktop (or from its stored position).
        // (pos() and move() count the frame, as the stored positions do.)
        const QPoint place = help.pos();
        const QSize size = help.size();
        const bool shown = help.isVisible();
        const bool placed = shown || help.testAttribute(Qt::WA_Moved);
        // In front of an owner that stays on top (the slide show) too.
        const bool onTop = owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        help.setParent(owner, onTop ? Qt::Window | Qt::WindowStaysOnTopHint : Qt::Window);
        // setParent can reset the window's geometry, so the size taken before is put back.
        help.resize(size);
        if (placed)
            help.move(place);
        // The shared watch then sees the owner's Hide event and passes the help window on.
        if (owner)
            owner->installEventFilter(watch());
        // setParent hides a widget, so a window that was visible is shown again.
        if (shown)
            help.show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        THelpForm* help = helpWindow();
        // When the owner hides, its parent chain is searched for the nearest visible modal window;
        // none leaves the help window standing alone. False is returned so the owner still gets
        // its event.
        if (event->type() == QEvent::Hide && help && help->parentWidget() == watched) {
            QWidget* next = nullptr;
            for (QWidget* w = static_cast<QWidget*>(watched)->parentWidget(); w && !next; w = w->parentWidget())
                if (w->window()->isVisible() && w->window()->isModal())
                    next = w->window();
            own(*help, next);
        }
        return false;
    }

private:
    static HelpOwnerWatch* watch()
    {
        // Created once, owned by the application object, and shared by every owner.
        static HelpOwnerWatch* w = new HelpOwnerWatch(qApp);
        return w;
    }
};

}  // namespace

void ShowHelp(int context)
{
    QPointer<THelpForm>& window = openHelpWindow();
    // The QPointer becomes null once the window is closed and deleted, so a new one is built then,
    // with the guide folder in effect at that moment.
    if (!window)
        window = new THelpForm(currentGuideFolder());
    // With no modal window active the owner is null and the help window stands alone.
    HelpOwnerWatch::own(*window, QApplication::activeModalWidget());
    window->ShowTopic(context);
    window->show();
    window->raise();
    window->activateWindow();
}

THelpForm* helpWindow() { return openHelpWindow().data(); }

// The previous value is returned so the caller can restore it; an empty folder returns to the
// default. A window already open keeps its folder.
QString setHelpGuideFolder(const QString& folder)
{
    const QString previous = guideFolderOverride();
    guideFolderOverride() = folder;
    return previous;
}

int HelpContextOf(const QWidget* widget)
{
    // Walks up from the widget: a button without the property inside a dialog whose helpContext is
    // 30 gives 30. Non-numeric, zero or negative values are skipped; 0 means none was found.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        bool ok = false;
        const int context = w->property("helpContext").toInt(&ok);
        if (ok && context > 0)
            return context;
    }
    return 0;
}

void ConnectHelpButtons(QWidget& window)
{
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        // Ampersands are removed, so "&Help" matches; the property keeps a second call on the same
        // window from connecting a button twice.
        if (QString(button->text()).remove(QLatin1Char('&')) != u"Help" || button->property("kvHelpConnected").toBool())
            continue;
        button->setProperty("kvHelpConnected", true);
        // The context is looked up at click time, so a property set after connecting still counts.
        QObject::connect(button, &QPushButton::clicked, button, [button] { ShowHelp(HelpContextOf(button)); });
    }
}

void InstallHelpKey()
{
    static HelpKeyFilter* filter = nullptr;
    // Installs the filter at most once, and only once the application object exists; a call before
    // that does nothing and can be repeated later.
    if (!filter && qApp) {
        filter = new HelpKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

}  // namespace kv::common
