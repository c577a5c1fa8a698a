#pragma once

#include <QImage>
#include <QMainWindow>
#include <QMap>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;

namespace kv::data {
class TProgramDataForm;
}
namespace kv::reference {
enum class EditorKind;
}

namespace kv::ui {

// The main window: every command starts from its menu. The client area is
// tiled with the background picture.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(bool databaseReadOnly, bool showClearDatabase = false, QWidget* parent = nullptr);

    // The hooks into other windows are installed by app/Wiring.h.
    void setDataModule(data::TProgramDataForm* dm);

    // The item of a menu by its key ("&File/&Exit"); the top-level menu's
    // action for a key without an item ("&Tools").
    QAction* action(const QString& key) const;
    QMenu* menu(const QString& caption) const;

    // First activation: enable the menus and apply the rights.
    void FormActivate();
    // Enables the menus by the logged-on user's rights.
    void ApplyRights();
    // His rights and allowed ratings read again (they may have changed),
    // and the menus enabled by them.
    void ReloadLoggedOnUser();
    // Closes every other window as its close step does; false when one
    // stays open.
    bool CloseOtherWindows();
    // "Log Off": every window closes, the session's state is cleared and
    // the logon window asks for a user; nobody logged on ends the program.
    void LogOffClick();

    // Runs the logon after a log off (installed by the start-up); true
    // when somebody logged on.
    std::function<bool()> logOn;
    // Told once the user is logged off, before the logon.
    std::function<void()> onLoggedOff;
    // Forget the cached background (the settings changed); repaints.
    void DropBackground();
    const QImage& background();

    // The product notice, a permanent part of the status bar: the texts
    // shown while the menus are browsed pass beside it.
    QLabel* statusNotice() const { return m_statusNotice; }

    // The tool bar: "Picture Grid" and the quick search box (Ctrl+F, or
    // "&Search" > "&Quick Search", puts the cursor there; Enter searches).
    QToolBar* toolBar() const { return m_toolBar; }
    QLineEdit* quickSearchBox() const { return m_quickSearch; }
    void QuickSearchClick();

    // Where a command of a later step plugs in.
    void setCommand(const QString& key, std::function<void()> command);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    // The tool bar works while the menus do (after the logon).
    void enableToolBar();
    void PrinterSetupClick();
    void AboutClick();
    void ProductHelpClick();
    void UserSettingsClick();
    void SystemSettingsClick();
    void UserSetupClick();
    void SecurityClick();
    void OpenEditor(reference::EditorKind kind);

    data::TProgramDataForm* m_dm = nullptr;
    bool m_readOnly;
    bool m_showClearDatabase;
    bool m_activated = false;
    QMap<QString, QAction*> m_actions;
    QMap<QString, QMenu*> m_menus;
    QImage m_background;
    QLabel* m_statusNotice = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLineEdit* m_quickSearch = nullptr;
};

// What a log off forgets: the found pictures, every filter, the current
// records of the page generation and the person pages it registered.
void ClearSessionState(data::TProgramDataForm& dm);

// The built-in background picture.
QImage builtInBackground();

}  // namespace kv::ui
