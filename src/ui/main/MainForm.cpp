/*
 * Builds and runs the program's main window. The constructor lays out a client area tiled with the
 * background picture, a menu bar built from the menu table, a tool bar and a status notice. Every
 * menu command is found by its string key ("menu/group/caption") in m_actions and connected to its
 * handler; most handlers do nothing until setDataModule has given a data module. The menus in
 * kMenusEnabledOnActivation start disabled. The first show enables them and applies the logged-on
 * user's rights. Log Off disables them again, clears the session and asks for a new logon through
 * the logOn hook. Closing the main window first closes every other top-level window, with the help
 * window last.
 */
#include "ui/main/MainForm.h"

#include "admin/ui/MaintenanceCommands.h"
#include "admin/ui/SystemSettingsForm.h"
#include "common/BackgroundPicture.h"
#include "app/StartupValues.h"
#include "common/HelpGuide.h"
#include "common/ui/ShowModal.h"
#include "common/ui/WindowPosition.h"
#include "data/ProgramDataForm.h"
#include "common/ui/HelpWindow.h"
#include "common/MessageService.h"
#include "data/SystemInfo.h"
#include "pictures/ui/form/PictureForm.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "pictures/ui/form/PreviewForm.h"
#include "pictures/SummaryWindow.h"
#include "reference/ui/StatusWindowProgress.h"
#include "reference/editors/ui/PersonForm.h"
#include "reference/editors/ui/PickProtocol.h"
#include "reference/editors/ui/ReferenceEditor.h"
#include "search/QueryBuilder.h"
#include "search/ui/SavedSearchForms.h"
#include "security/Logon.h"
#include "security/SecurityData.h"
#include "security/ui/SecurityForm.h"
#include "security/ui/SetupUsersForm.h"
#include "security/ui/UserForm.h"
#include "show/ScreenSaverSettings.h"
#include "show/ui/SlideShowForm.h"
#include "storage/ui/BulkLoadForm.h"
#include "storage/ui/MoveCopyForm.h"
#include "ui/main/AdvancedSearchCommand.h"
#include "ui/main/BasicSearchCommand.h"
#include "ui/main/MainMenu.h"
#include "ui/main/QuickSearchCommand.h"
#include "ui/main/ReportCommands.h"
#include "web/ui/AddressReportForm.h"
#include "web/CurrentRecords.h"
#include "web/AddressReports.h"
#include "web/upload/ui/FtpForm.h"
#include "web/PageGeneration.h"
#include "web/ui/PictureByPersonForm.h"
#include "web/upload/SiteCommands.h"
#include "web/upload/ui/UploadAlbumForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace kv::ui {

namespace {

// The client area: the background picture, tiled.
class BackgroundArea : public QWidget {
public:
    // The form is the widget's Qt parent and, once installed, its central widget, so m_form
    // outlives the widget.
    explicit BackgroundArea(TMainForm* form)
        : QWidget(form)
        , m_form(form)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The first paint is where the background is loaded; the form caches it, so later paints
        // only draw.
        const QImage& picture = m_form->background();
        QPainter p(this);
        // Tiles step by the picture size minus one, so neighbours overlap by a pixel. For example,
        // a 100x80 picture in a 250x150 area is drawn at x 0, 99, 198 and y 0, 79, which makes six
        // tiles.
        for (const auto& [x, y] : backgroundTiles(picture.width(), picture.height(), width(), height()))
            p.drawImage(x, y, picture);
    }

private:
    TMainForm* m_form;
};

// Each caption must be a top-level menu key as it stands in the menu table, not its shown title.
// The loops below dereference the looked-up menu.
const QStringList kMenusEnabledOnActivation = {QStringLiteral("&Tables"),  QStringLiteral("&Search"),
                                               QStringLiteral("&Reports"), QStringLiteral("&Picture"),
                                               QStringLiteral("&Tools"),   QStringLiteral("&Web Options")};
// Keys as menuItemKey builds them for items without a group. Like the menus above, each must exist
// in m_actions.
const QStringList kItemsEnabledOnActivation = {QStringLiteral("&File/&System Settings"),
                                               QStringLiteral("&File/Us&er Setup"), QStringLiteral("&File/Se&curity"),
                                               QStringLiteral("&File/&Pack Database")};

}  // namespace

QImage builtInBackground() { return common::BuiltInBackground(); }

// The read-only flag feeds the title, the rights and the settings windows. The second flag only
// decides whether "Clear Database" is visible.
TMainForm::TMainForm(bool databaseReadOnly, bool showClearDatabase, QWidget* parent)
    : QMainWindow(parent)
    , m_readOnly(databaseReadOnly)
    , m_showClearDatabase(showClearDatabase)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kestrelview Version 2.1")
                   + (databaseReadOnly ? QStringLiteral(" [Read Only]") : QString()));
    // Where no position is stored: two thirds of the screen, centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For example, an available area of 1920x1040 gives 1280x693. Centring then places it at x
        // + 320 and y + 173 (integer division of 347 by 2).
        resize(area.width() * 2 / 3, area.height() * 2 / 3);
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    } else {
        // Fallback size when Qt reports no primary screen.
        resize(600, 450);
    }
    setCentralWidget(new BackgroundArea(this));
    // The menus must exist before the tool bar: buildToolBar looks up the grid and quick-search
    // actions by key, and enableToolBar reads the Search menu's state.
    buildMenus();
    buildToolBar();
    m_statusNotice = new QLabel(
        QStringLiteral("Kestrelview - the picture catalogue of the household, the club and the office"), statusBar());
    // A stretch of 1 lets the notice take the spare width of the status bar.
    statusBar()->addPermanentWidget(m_statusNotice, 1);
    new common::TSaveFormPosition(this, QStringLiteral("Main Form"));
}

// Walks the menu table in order. The first mention of a menu creates it on the menu bar, and the
// first mention of a group creates its submenu, so the table order is the shown order. Each item
// is then added to its menu or group and connected to its command below.
void TMainForm::buildMenus()
{
    // Group submenus are only needed while building. They are keyed "menu/group" so that equal
    // group names under different menus stay apart.
    QMap<QString, QMenu*> groups;
    for (const MenuItemDef& item : mainMenuItems()) {
        const QString menuCaption = QString::fromLatin1(item.menu);
        QMenu* top = m_menus.value(menuCaption);
        if (!top) {
            // The shown title may differ from the key: "&Tools" is shown as "T&ools", but it stays
            // keyed "&Tools".
            top = menuBar()->addMenu(shownMenuTitle(menuCaption));
            m_menus.insert(menuCaption, top);
            // Storing the menu's own action under the bare caption lets action("&Web Options") and
            // the rights map enable or disable a whole menu.
            m_actions.insert(menuCaption, top->menuAction());
        }
        QMenu* parentMenu = top;
        if (item.group) {
            const QString groupKey = menuCaption + QLatin1Char('/') + QString::fromLatin1(item.group);
            parentMenu = groups.value(groupKey);
            if (!parentMenu) {
                parentMenu = top->addMenu(QString::fromLatin1(item.group));
                // Groups without a number of their own get help context 0.
                parentMenu->menuAction()->setProperty("helpContext", groupHelpContext(QString::fromLatin1(item.group)));
                groups.insert(groupKey, parentMenu);
                // Group actions are keyed "menu/group", so a right such as "&Tools/&Move Pictures"
                // disables the whole submenu.
                m_actions.insert(groupKey, parentMenu->menuAction());
            }
        }
        // The shown caption can differ from the key's caption. "&File/&Pack Database" is shown as
        // "P&ack Database".
        QAction* action = parentMenu->addAction(shownCaption(item));
        action->setProperty("helpContext", item.helpContext);
        m_actions.insert(menuItemKey(item), action);
    }
    // Until the first activation only the File and Help menus work.
    for (const QString& m : kMenusEnabledOnActivation)
        m_menus.value(m)->menuAction()->setEnabled(false);
    for (const QString& key : kItemsEnabledOnActivation)
        m_actions.value(key)->setEnabled(false);
    // Hidden unless the constructor was asked to show it. It stays connected either way.
    action(QStringLiteral("&File/Clear Database"))->setVisible(m_showClearDatabase);
    // Product Help works only where help is available, and this is decided once, at build time.
    action(QStringLiteral("&Help/Product Help"))->setEnabled(common::HelpAvailable());

    // Every key below must be in the menu table: action() returns null for an unknown key, and the
    // connection would then have no sender.
    connect(action(QStringLiteral("&File/&Printer Setup")), &QAction::triggered, this, &TMainForm::PrinterSetupClick);
    connect(action(QStringLiteral("&File/&User Settings")), &QAction::triggered, this, &TMainForm::UserSettingsClick);
    connect(action(QStringLiteral("&File/&System Settings")), &QAction::triggered, this,
            &TMainForm::SystemSettingsClick);
    connect(action(QStringLiteral("&File/Us&er Setup")), &QAction::triggered, this, &TMainForm::UserSetupClick);
    connect(action(QStringLiteral("&File/Se&curity")), &QAction::triggered, this, &TMainForm::SecurityClick);
    connect(action(QStringLiteral("&File/Log Off")), &QAction::triggered, this, &TMainForm::LogOffClick);
    connect(action(QStringLiteral("&File/&Exit")), &QAction::triggered, this, &QWidget::close);
    connect(action(QStringLiteral("&Help/&About")), &QAction::triggered, this, &TMainForm::AboutClick);
    const std::pair<const char*, reference::EditorKind> editors[] = {
        {"&Tables/&Album", reference::EditorKind::Album},
        {"&Tables/&Rating", reference::EditorKind::Rating},
        {"&Tables/&Place", reference::EditorKind::Place},
        {"&Tables/&Category", reference::EditorKind::Category},
        {"&Tables/&Sub-Category", reference::EditorKind::SubCategory},
        {"&Tables/P&erson Group", reference::EditorKind::PersonGroup},
        {"&Tables/&Media Type", reference::EditorKind::MediaType},
        {"&Tables/S&torage Location", reference::EditorKind::StorageLocation},
        {"&Tables/&Person", reference::EditorKind::Person}};
    for (const auto& [key, kind] : editors)
        connect(action(QString::fromLatin1(key)), &QAction::triggered, this, [this, kind = kind] { OpenEditor(kind); });
    connect(action(QStringLiteral("&Help/Product Help")), &QAction::triggered, this, &TMainForm::ProductHelpClick);
    // Commands that need only the data module and a parent window share one connecting loop.
    const std::pair<const char*, void (*)(data::TProgramDataForm&, QWidget*)> maintenance[] = {
        {"&File/&Pack Database", admin::PackDatabaseClick},
        {"&File/Clear Database", admin::ClearDatabaseClick},
        {"&File/&Information", admin::InformationClick},
        {"&Tools/Reset Image Size", admin::ResetImageSizeClick},
        {"&Picture/&Bulk Load", storage::BulkLoadClick},
        {"&Tools/Sca&n For New Pictures", storage::ScanForNewPicturesClick},
        {"&Tables/Sa&ved Searches", search::SavedSearchesClick},
        {"&Web Options/&Upload Pictures", web::UploadPicturesClick},
        {"&Reports/B&irthday", web::BirthdayReportClick},
        {"&Reports/A&ddress Book", web::AddressBookReportClick},
        {"&Reports/Add&ress Book Export", web::AddressBookExportClick},
        {"&Tools/S&lide Show/&Person", web::PersonSlideShowClick}};
    for (const auto& [key, command] : maintenance)
        connect(action(QString::fromLatin1(key)), &QAction::triggered, this, [this, command = command] {
            // Without a data module the item does nothing, so commands are inert until
            // setDataModule.
            if (m_dm)
                command(*m_dm, this);
        });
    using search::BasicSearchMode;
    // The Search menu and each Tools group run the same basic search window. Only the mode
    // differs, and it chooses the follow-up.
    const std::pair<const char*, BasicSearchMode> basicSearches[] = {
        {"&Search/&Basic", BasicSearchMode::Search},
        {"&Tools/&Copy Pictures/&Basic", BasicSearchMode::Copy},
        {"&Tools/&Move Pictures/&Basic", BasicSearchMode::Move},
        {"&Tools/&Add Album/&Basic", BasicSearchMode::AddAlbum},
        {"&Tools/&Bulk Delete/&Basic", BasicSearchMode::Delete},
        {"&Tools/&Export Kestrelview/&Basic", BasicSearchMode::Export},
        {"&Tools/&Screen Saver Slide Show/&Basic", BasicSearchMode::ScreenSaver},
        {"&Tools/S&lide Show/&Basic", BasicSearchMode::SlideShow}};
    for (const auto& [key, mode] : basicSearches)
        connect(action(QString::fromLatin1(key)), &QAction::triggered, this, [this, mode = mode] {
            if (m_dm)
                RunBasicSearchCommand(*m_dm, mode, this);
        });
    using search::AdvancedSearchMode;
    const std::pair<const char*, AdvancedSearchMode> advancedSearches[] = {
        {"&Search/&Advanced", AdvancedSearchMode::Search},
        {"&Tools/&Copy Pictures/&Advanced", AdvancedSearchMode::Copy},
        {"&Tools/&Move Pictures/&Advanced", AdvancedSearchMode::Move},
        {"&Tools/&Add Album/&Advanced", AdvancedSearchMode::AddAlbum},
        {"&Tools/&Bulk Delete/&Advanced", AdvancedSearchMode::Delete},
        {"&Tools/&Export Kestrelview/&Advanced", AdvancedSearchMode::Export},
        {"&Tools/&Screen Saver Slide Show/&Advanced", AdvancedSearchMode::ScreenSaver},
        {"&Tools/S&lide Show/&Advanced", AdvancedSearchMode::SlideShow}};
    for (const auto& [key, mode] : advancedSearches)
        connect(action(QString::fromLatin1(key)), &QAction::triggered, this, [this, mode = mode] {
            if (m_dm)
                RunAdvancedSearchCommand(*m_dm, mode, this);
        });
    // The report commands return a bool, which is dropped here as well.
    const std::pair<const char*, bool (*)(data::TProgramDataForm&, QWidget*)> reports[] = {
        {"&Reports/&Basic", ReportsBasicClick}, {"&Reports/&Advanced", ReportsAdvancedClick}};
    for (const auto& [key, command] : reports)
        connect(action(QString::fromLatin1(key)), &QAction::triggered, this, [this, command = command] {
            if (m_dm)
                command(*m_dm, this);
        });
    // The count reports; the menu lists them in another order than their modes.
    const std::pair<const char*, int> counts[] = {
        {"&Picture/Count &Person", 1},          {"&Picture/Count &Album", 9},
        {"&Picture/Count P&lace", 2},           {"&Picture/Count P&hotographer", 3},
        {"&Picture/Count &Rating", 4},          {"&Picture/Count &Category", 5},
        {"&Picture/Count &Sub-Category", 7},    {"&Picture/Count &Media Type", 6},
        {"&Picture/Count S&torage Location", 8}};
    // The number is the mode handed to the count report, not the menu position. "Count Album" is
    // second in the menu but passes 9.
    for (const auto& [key, mode] : counts)
        connect(action(QString::fromLatin1(key)), &QAction::triggered, this, [this, mode = mode] {
            if (m_dm)
                web::CountPicturesClick(*m_dm, mode, this);
        });
    connect(action(QStringLiteral("&Web Options/&Current Report Upload")), &QAction::triggered, this, [this] {
        if (m_dm)
            web::CurrentReportUploadClick(*m_dm, this);
    });
    // Deleting the web site needs no data module, so it runs even before setDataModule.
    connect(action(QStringLiteral("&Web Options/&Delete Web Site")), &QAction::triggered, this,
            [this] { web::DeleteWebSiteClick(this); });
    // The summary over every picture the user may see: in his own view, or
    // as the grid of previews.
    const std::pair<const char*, std::optional<pictures::SummaryView>> summaries[] = {
        {"&Picture/&Summary", std::nullopt}, {"&Picture/Picture &Grid", pictures::SummaryView::Grid}};
    // A nullopt view picks the summary overload without a view argument, which is the user's own
    // view.
    for (const auto& [key, view] : summaries)
        connect(action(QString::fromLatin1(key)), &QAction::triggered, this, [this, view = view] {
            if (!m_dm)
                return;
            // A catalogue whose pictures the user's ratings all hide says so;
            // the window still opens, for "Insert".
            const int hidden = search::HiddenPictureCount(*m_dm);
            // The message appears only when the catalogue has pictures and every one is hidden.
            // With 40 pictures and 40 hidden it shows; with 39 hidden it does not. An empty
            // catalogue gives 0 == 0, but hidden > 0 fails, so it shows no message.
            if (hidden > 0 && hidden == search::CataloguePictureCount(*m_dm))
                common::showError(search::NothingFoundMessage(*m_dm));
            if (view)
                pictures::OpenPicturesSummary(*m_dm, false, *view);
            else
                pictures::OpenPicturesSummary(*m_dm, false);
        });
}

// The tool bar is fixed in place. It holds the grid action from the menu, a spacer and the quick
// search box.
void TMainForm::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("Pictures"));
    m_toolBar->setObjectName(QStringLiteral("MainToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // This is the same QAction as the Picture menu item, so enabling or disabling it by rights
    // affects both.
    QAction* grid = action(QStringLiteral("&Picture/Picture &Grid"));
    grid->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    grid->setToolTip(QStringLiteral("Every picture you may see, as a grid of previews"));
    m_toolBar->addAction(grid);
    // The expanding spacer pushes the quick search box to the right end of the bar.
    auto* spacer = new QWidget(m_toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(spacer);
    m_quickSearch = new QLineEdit(m_toolBar);
    m_quickSearch->setObjectName(QStringLiteral("QuickSearchBox"));
    m_quickSearch->setPlaceholderText(QStringLiteral("Quick search (Ctrl+F)"));
    m_quickSearch->setToolTip(
        QStringLiteral("Finds the pictures whose description, comments, file name, year, place, "
                       "category, people, photographer, album or storage location hold every "
                       "word typed, whatever the letter case and accents"));
    m_quickSearch->setClearButtonEnabled(true);
    m_quickSearch->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    // The box is kept at least half again as wide as its placeholder text.
    m_quickSearch->setMinimumWidth(fontMetrics().horizontalAdvance(m_quickSearch->placeholderText()) * 3 / 2);
    // Same help context as the "&Search" > "&Quick Search" item.
    m_quickSearch->setProperty("helpContext", 4300);
    m_toolBar->addWidget(m_quickSearch);
    connect(m_quickSearch, &QLineEdit::returnPressed, this, &TMainForm::QuickSearchClick);
    QAction* find = action(QStringLiteral("&Search/&Quick Search"));
    // The standard Find key (Ctrl+F on most platforms), active while any part of the main window
    // has focus.
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this] {
        // Selecting the old text lets the next typed query replace it.
        m_quickSearch->setFocus(Qt::ShortcutFocusReason);
        m_quickSearch->selectAll();
    });
    // buildMenus has already disabled the Search menu, so the tool bar starts disabled until
    // activation.
    enableToolBar();
}

void TMainForm::enableToolBar()
{
    // The tool bar mirrors the Search menu's enabled state. It has its own entry in neither the
    // rights nor the activation lists.
    if (m_toolBar)
        m_toolBar->setEnabled(m_menus.value(QStringLiteral("&Search"))->menuAction()->isEnabled());
}

void TMainForm::QuickSearchClick()
{
    // Nothing happens without a data module or while the tool bar is disabled, which is before the
    // logon and after a log off.
    if (!m_dm || !m_toolBar->isEnabled())
        return;
    RunQuickSearchCommand(*m_dm, m_quickSearch->text(), this);
}

// Stored as given; the form never deletes it. Each command checks it for null.
void TMainForm::setDataModule(data::TProgramDataForm* dm) { m_dm = dm; }

// Returns null for a key that is not in the table.
QAction* TMainForm::action(const QString& key) const { return m_actions.value(key); }

QMenu* TMainForm::menu(const QString& caption) const { return m_menus.value(caption); }

// An unknown key is ignored silently. A known key gains this connection alongside any made in
// buildMenus, so both would run.
void TMainForm::setCommand(const QString& key, std::function<void()> command)
{
    if (QAction* a = action(key))
        connect(a, &QAction::triggered, this, [command = std::move(command)] { command(); });
}

// Every show calls FormActivate. Its guard makes only the first show count.
void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormActivate();
}

void TMainForm::FormActivate()
{
    // Later shows, for example after a minimise, must not reapply the rights.
    if (m_activated)
        return;
    m_activated = true;
    ApplyRights();
}

// First enables everything that activation controls, then lets the rights turn items, groups or
// whole menus off again. Reversing the order would undo the rights. A user without CanUploadHTML
// gets "&Web Options" enabled and then disabled.
void TMainForm::ApplyRights()
{
    for (const QString& m : kMenusEnabledOnActivation)
        m_menus.value(m)->menuAction()->setEnabled(true);
    for (const QString& key : kItemsEnabledOnActivation)
        m_actions.value(key)->setEnabled(true);
    // The rights are read fresh on every call. Keys that match no action are skipped.
    for (const auto& [key, enabled] : menuRights(security::SecurityData(), m_readOnly, show::ScreenSaverInstalled()))
        if (QAction* a = action(key))
            a->setEnabled(enabled);
    enableToolBar();
}

void TMainForm::ReloadLoggedOnUser()
{
    if (!m_dm)
        return;
    // Rereads the user's rights before they are applied to the menus.
    security::ReloadLoggedOnUser(*m_dm, m_readOnly);
    ApplyRights();
}

// Gathers the visible top-level windows other than this one, leaving out popups and tool tips. It
// then closes them in order and stops at the first that refuses to close, leaving the rest open.
bool TMainForm::CloseOtherWindows()
{
    // The help window last: a window's close step may still want it.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    QList<QWidget*> ordered;
    for (QWidget* w : windows)
        if (w != this && w->isVisible() && w->isWindow()
            && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip))
            ordered << w;
    // A stable partition moves help windows to the end and keeps the others in their on-screen
    // list order.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](QWidget* w) { return !qobject_cast<common::THelpForm*>(w); });
    // QPointer becomes null if an earlier close deleted this window. Such windows, and ones
    // already hidden, are skipped.
    for (const QPointer<QWidget> w : ordered)
        if (w && w->isVisible() && !w->close())
            return false;
    return true;
}

// Order matters: windows close first, and a refusal cancels the log off before anything is
// cleared. Only then are the session and the user forgotten and the menus disabled, so nothing can
// run during the logon.
void TMainForm::LogOffClick()
{
    if (!m_dm || !CloseOtherWindows())
        return;
    ClearSessionState(*m_dm);
    security::ForgetLoggedOnUser(*m_dm);
    if (onLoggedOff)
        onLoggedOff();
    // Nothing works until somebody logs on again.
    for (const QString& m : kMenusEnabledOnActivation)
        m_menus.value(m)->menuAction()->setEnabled(false);
    for (const QString& key : kItemsEnabledOnActivation)
        m_actions.value(key)->setEnabled(false);
    enableToolBar();
    // Without an installed logOn hook this counts as nobody logged on.
    const bool loggedOn = logOn && logOn();
    if (!loggedOn) {
        // close() runs closeEvent, which again closes any other open windows, and the program ends
        // with this window.
        close();
        return;
    }
    ApplyRights();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The program ends with its main window: every other window closes
    // first, the help window too, and one that keeps its changes keeps the
    // program running.
    if (!CloseOtherWindows()) {
        // Ignoring the event keeps the main window, and so the program, open.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void ClearSessionState(data::TProgramDataForm& dm)
{
    dm.SearchResult.clear();
    dm.ShowSearchResult = false;
    dm.FindText.clear();
    dm.LoginNameFilter.clear();
    dm.SearchTypeFilter.clear();
    // Only tables that are open and filtered are touched.
    for (data::Table* table : dm.tables())
        if (table->active() && table->filtered())
            table->setFiltered(false);
    // The current records are replaced by a default-constructed set.
    web::CurrentRecords() = web::TCurrentRecords();
    web::BeginGenerationRun();
    web::TGenerationState& generation = web::Generation();
    generation.CollectPersonPages = false;
    generation.AlbumReportText.clear();
    generation.BirthdayReportText.clear();
    generation.AddressReportText.clear();
}

// Loaded only while the cache is empty. The cache is emptied by DropBackground.
const QImage& TMainForm::background()
{
    if (m_background.isNull()) {
        QString file = data::SystemInfo().BackgroundBitmap;
        // A bare name (the default "beach.jpg") is one of the shipped files.
        if (!file.isEmpty() && QDir::isRelativePath(file))
            file = data::installedProgramFolders().shipped + file;
        // A missing file, or an empty setting, falls back to the built-in picture.
        if (!file.isEmpty() && QFileInfo(file).isFile()) {
            QImageReader reader(file);
            // Applies the orientation stored in the image's metadata, such as EXIF rotation, while
            // reading.
            reader.setAutoTransform(true);
            m_background = reader.read();
        }
        // A file that exists but does not decode also ends up with the built-in picture.
        if (m_background.isNull())
            m_background = builtInBackground();
    }
    return m_background;
}

void TMainForm::DropBackground()
{
    // Emptying the cache makes the next paint load the picture that the current settings name.
    m_background = QImage();
    centralWidget()->update();
}

void TMainForm::PrinterSetupClick()
{
    QPrinter printer;
    // The printer and the dialog live only for this call.
    QPrintDialog dialog(&printer, this);
    common::showModal(dialog);
}

void TMainForm::AboutClick()
{
    // A stack dialog: the labels, layout and buttons parented to it are freed when it goes out of
    // scope.
    QDialog about(this);
    about.setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(&about);
    auto* name = new QLabel(QStringLiteral("Kestrelview"), &about);
    QFont big = name->font();
    big.setPointSize(18);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name, 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("Version 2.1"), &about), 0, Qt::AlignCenter);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    connect(ok, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(ok);
    common::showModal(about);
}

void TMainForm::ProductHelpClick()
{
    // Uses the help context set on the menu item from the table.
    common::ShowHelp(action(QStringLiteral("&Help/Product Help"))->property("helpContext").toInt());
}

void TMainForm::UserSettingsClick()
{
    if (!m_dm)
        return;
    security::TUserForm form(*m_dm, m_readOnly, this);
    common::showModal(form);
}

void TMainForm::SystemSettingsClick()
{
    if (!m_dm)
        return;
    // The settings are reloaded and the background dropped only when the settings window returns
    // true. The storage location filter is cleared in every case.
    if (admin::SystemSettingsClick(*m_dm, m_readOnly, this)) {
        data::LoadSettings(m_dm->SettingsTable);
        DropBackground();
    }
    m_dm->StorageLocationTable.setFiltered(false);
}

void TMainForm::UserSetupClick()
{
    if (!m_dm)
        return;
    security::TSetupUsersForm form(*m_dm, app::startupValues().DatabaseDirectory, this);
    // The lambda captures the form by reference. That is valid because it can only run while
    // showModal below keeps the form alive.
    form.pickRating = [this, &form]() -> std::optional<security::PickedRating> {
        const reference::PickResult picked = reference::RunPickEditor(*m_dm, reference::EditorKind::Rating, &form);
        // An id of -1 means nothing was picked.
        if (picked.id == -1)
            return std::nullopt;
        return security::PickedRating{picked.id, picked.description};
    };
    common::showModal(form);
    // The user setup may have changed the logged-on user's rights, so they are reread and applied.
    ReloadLoggedOnUser();
}

void TMainForm::OpenEditor(reference::EditorKind kind)
{
    if (!m_dm)
        return;
    {
        // The sub-category and storage location editors list all their rows.
        const reference::ListAllRowsScope allRows(*m_dm, kind);
        // createEditor may return null, and then nothing is shown.
        if (std::unique_ptr<reference::TReferenceEditor> editor = reference::createEditor(kind, *m_dm, this))
            common::showModal(*editor);
    }
    // Only the rating editor can change which ratings the user may see, so only it triggers a
    // reload.
    if (kind == reference::EditorKind::Rating)
        ReloadLoggedOnUser();
}

void TMainForm::SecurityClick()
{
    if (!m_dm)
        return;
    security::TSecurityForm form(*m_dm, this);
    common::showModal(form);
    // The security window may change the rights, so they are reapplied.
    ReloadLoggedOnUser();
}

}  // namespace kv::ui
