#include "app/ui/Startup.h"

#include "admin/SystemSettings.h"
#include "app/EngineCheck.h"
#include "app/ui/SplashForm.h"
#include "app/ui/StatusWindowDisplay.h"
#include "app/ui/Wiring.h"
#include "common/FileOperations.h"
#include "common/HelpGuide.h"
#include "common/ui/LockWaitWindow.h"
#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "common/ui/WindowPosition.h"
#include "data/Database.h"
#include "data/ErrorDisplay.h"
#include "data/LoginData.h"
#include "data/ProgramDataForm.h"
#include "data/SchemaUpdates.h"
#include "data/LockWait.h"
#include "data/SessionRegistry.h"
#include "data/SystemInfo.h"
#include "common/ui/ShowModal.h"
#include "security/ui/LogonForm.h"
#include "security/Logon.h"
#include "security/ui/LogonSound.h"
#include "security/ServerLogon.h"
#include "storage/LocationMove.h"
#include "ui/main/MainForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QTimer>

namespace kv::app {

QString privateDirectory() { return common::PrivateDirectory(); }

void setProgramIdentity()
{
    // The desktop names the program's windows after its desktop entry
    // (Wayland's application ID, the entry's StartupWMClass on X11) and
    // shows the program's icon on each of them.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.marrowind.Kestrelview"));
    QIcon icon;
    for (const char* size : {"48", "256"})
        icon.addFile(QStringLiteral(":/icons/kestrelview-%1.png").arg(QLatin1String(size)));
    QGuiApplication::setWindowIcon(icon);
}

Startup::Startup(QStringList parameters, LocationFolders folders, Hooks hooks)
    : m_parameters(std::move(parameters))
    , m_folders(std::move(folders))
    , m_hooks(std::move(hooks))
{
}

Startup::~Startup()
{
    m_logonForm.reset();
    if (data::statusDisplay() == m_statusDisplay.get())
        data::setStatusDisplay(nullptr);
    if (data::lockWaitDisplay() == m_lockWait.get())
        data::setLockWaitDisplay(nullptr);
    m_dataModule.reset();
    m_mainWindow.reset();
}

void Startup::step(int n)
{
    if (m_hooks.afterStep)
        m_hooks.afterStep(n);
}

int Startup::run()
{
    wireProgram();
    int code = 1;
    if (!data::RunWithErrorDisplay([this, &code] { code = runSteps(); }))
        return 1;
    return code;
}

int Startup::runSteps()
{
    m_values.switches = parseCommandLine(m_parameters);

    // 1. Help file
    common::SetHelpAvailable(!helpFile(m_folders).isEmpty());
    step(1);
    // 2. Catalogue directory
    const DatabaseLocation location = resolveDatabaseLocation(m_folders);
    m_values.DatabaseDirectory = location.directory;
    m_values.DatabaseReadOnly = location.readOnly;
    m_defaultLocation = location.isDefault;
    step(2);
    // 3. Short date format: "mm/dd/yyyy" (kShortDateFormat) is fixed.
    step(3);
    // 4. "-R": forget saved window positions
    if (m_values.switches.resetPositions) {
        if (m_hooks.resetWindowPositions)
            m_hooks.resetWindowPositions();
        else
            common::ResetAllPositions();
    }
    step(4);
    // 5. Engine check
    const QString engineMessage = engineCheckMessage(engineVersion ? engineVersion : sqliteVersionNumber());
    if (!engineMessage.isEmpty()) {
        common::showError(engineMessage);
        return 1;
    }
    step(5);
    // 6. Splash
    if (!m_values.switches.noSplash) {
        m_splash = std::make_unique<TSplashForm>();
        m_splash->show();
        m_splash->repaint();
        QCoreApplication::processEvents();
    }
    step(6);
    // Long statements of the data module show the "Please Wait" window.
    m_statusDisplay = std::make_unique<StatusWindowDisplay>();
    data::setStatusDisplay(m_statusDisplay.get());
    // A wait for another program's lock shows "Please Wait" with Cancel.
    m_lockWait = std::make_unique<common::LockWaitWindow>();
    data::setLockWaitDisplay(m_lockWait.get());
    data::setSchemaUpdateEventPump([] { QCoreApplication::processEvents(); });
    // 7. Application
    QCoreApplication::setApplicationName(QStringLiteral("Kestrelview"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kestrelview"));
    setProgramIdentity();
    step(7);
    // 8. Main window, with the engine session set up
    startupValues() = m_values;
    privateDirectory();
    m_mainWindow = std::make_unique<ui::TMainForm>(m_values.DatabaseReadOnly, m_values.switches.showClearDatabase);
    step(8);
    // 9. Directory length (a catalogue on a server has no directory; its
    // checks come with the opening, each problem a message of its own)
    const bool onServer = data::isServerLocation(m_values.DatabaseDirectory);
    if (!onServer && databaseDirectoryTooLong(m_values.DatabaseDirectory)) {
        common::showError(maximumLengthMessage());
        return 1;
    }
    step(9);
    // 10. Directory exists. The first start on a machine makes the default
    // catalogue; a location named in Kestrelview.ini is never made.
    if (m_defaultLocation && !m_values.DatabaseReadOnly
        && !QFileInfo::exists(data::Database::catalogueFile(m_values.DatabaseDirectory)))
        data::Database::create(m_values.DatabaseDirectory);
    if (!onServer && !QFileInfo(m_values.DatabaseDirectory).isDir()) {
        common::showError(common::FormatMessage(
            QStringLiteral("Database Directory: %s% Not Found!\rAborting Application!"), m_values.DatabaseDirectory));
        return 1;
    }
    step(10);
    // On a catalogue server that enforces the rights the user logs on
    // first, as his own role, and the catalogue opens as that role.
    if (onServer)
        if (const int code = logOnToServer(); code >= 0)
            return code;
    // 11. Data module: open the catalogue
    if (!openCatalogue())
        return 1;
    m_mainWindow->setDataModule(m_dataModule.get());
    wireCatalogue(*m_dataModule);
    if (m_splash)
        m_splash->advance();
    step(11);
    // 12. Logon window
    makeLogonWindow();
    if (m_splash)
        m_splash->advance();
    step(12);
    // 13. Settings
    if (m_hooks.loadSettings)
        m_hooks.loadSettings(*m_dataModule);
    else
        data::LoadSettings(m_dataModule->SettingsTable);
    // A change of the preview key that a program left unfinished is
    // finished by the next program that may write the catalogue.
    if (!m_values.DatabaseReadOnly) {
        resumePreviewKeyChange();
        // So is a move of a storage location's files.
        resumeLocationMoves();
    }
    step(13);
    // 14. Splash away
    m_splash.reset();
    step(14);
    // 15. Logon
    LogonOutcome outcome = LogonOutcome::Denied;
    if (m_hooks.runLogon)
        outcome = m_hooks.runLogon(*m_dataModule);
    else if (!m_serverUser.isEmpty())  // the server took his password
        outcome = !security::LogonServerUser(*m_dataModule, m_serverUser, m_values.DatabaseReadOnly)
                      ? LogonOutcome::Denied
                  : data::SystemInfo().DisableLogin ? LogonOutcome::LoggedOnWhileLoginsDisabled
                                                    : LogonOutcome::LoggedOn;
    else
        outcome = runLogon();
    step(15);
    int code = 0;
    switch (outcome) {
    case LogonOutcome::Denied:
        playSound(QStringLiteral("AccessDenied"));
        common::showError(QStringLiteral("Access Denied To Kestrelview, Invalid Login"));
        code = 1;
        break;
    case LogonOutcome::Cancelled: code = 0; break;
    case LogonOutcome::LoggedOnWhileLoginsDisabled:
        showLoginsDisabled();
        code = 0;
        break;
    case LogonOutcome::LoggedOn:
        playSound(QStringLiteral("AccessGranted"));
        registerLoggedOnUser();
        m_mainWindow->logOn = [this] { return logOnAgain(); };
        m_mainWindow->onLoggedOff = [this] { registerLoggedOnUser(); };
        if (m_hooks.runMainLoop) {
            code = m_hooks.runMainLoop(*m_mainWindow);
        } else {
            m_mainWindow->show();
            // KV_SCREENSHOT=file: save a picture of the main window as the
            // user sees it, then end (scripts/screenshot uses it).
            const QString screenshot = qEnvironmentVariable("KV_SCREENSHOT");
            if (!screenshot.isEmpty()) {
                QTimer::singleShot(1500, m_mainWindow.get(), [this, screenshot] {
                    m_mainWindow->grab().save(screenshot);
                    m_mainWindow->close();
                });
            }
            code = QApplication::exec();
        }
        break;
    }
    // 16. End
    step(16);
    return code;
}

void Startup::resumePreviewKeyChange()
{
    const data::TSystemInfo& info = data::SystemInfo();
    pictures::RekeyTotals totals;
    if (admin::ResumeKeyChange(info.PreviewDir, info.EncryptionKey, &totals) == pictures::KeyChangeLock::Status::Held) {
        const QString left = admin::LeftFilesNotice(totals);
        if (!left.isEmpty())
            common::showWarning(left);
    }
}

void Startup::resumeLocationMoves()
{
    const QString notice = storage::ResumedMovesNotice(storage::ResumeLocationMoves(*m_dataModule));
    if (!notice.isEmpty())
        common::showWarning(notice);
}

void Startup::playSound(const QString& name)
{
    if (m_hooks.playSound)
        m_hooks.playSound(name);
    else
        security::PlayLogonSound(name);
}

void Startup::registerLoggedOnUser()
{
    // The logged-in users list names the user of each program; while
    // nobody is logged on, the program is listed without one.
    if (m_session)
        m_session->setUserName(data::LoginData().LoginName);
}

bool Startup::logOnAgain()
{
    // Always the logon window, even where the automatic logon would apply
    // at start-up: somebody just logged off on purpose.
    if (!m_logonForm)
        return false;
    // As at start-up: the settings as they stand now decide whether logins
    // are disabled.
    if (m_hooks.loadSettings)
        m_hooks.loadSettings(*m_dataModule);
    else
        data::LoadSettings(m_dataModule->SettingsTable);
    m_logonForm->Reset();
    // On a catalogue server the program works as the role it logged on
    // with: the server checks that user's password again, and another user
    // starts the program anew (his role is another connection).
    if (!m_serverUser.isEmpty()) {
        m_logonForm->attempt = [this](const QString& name, const QString& password) {
            if (name.compare(m_serverUser, Qt::CaseInsensitive) != 0) {
                common::showError(QStringLiteral("On a catalogue server only %1 logs on again here; another user "
                                                 "starts Kestrelview anew.")
                                      .arg(m_serverUser.toUpper()));
                return false;
            }
            return security::LogOnAsServerRole(m_values.DatabaseDirectory, name, password)
                   && security::LogonServerUser(*m_dataModule, name, m_values.DatabaseReadOnly);
        };
    }
    common::showModal(*m_logonForm);
    m_logonForm->attempt = {};
    LogonOutcome outcome = LogonOutcome::Cancelled;
    if (m_logonForm->loggedOn())
        outcome = data::SystemInfo().DisableLogin ? LogonOutcome::LoggedOnWhileLoginsDisabled : LogonOutcome::LoggedOn;
    else if (!m_logonForm->cancelled())
        outcome = LogonOutcome::Denied;
    switch (outcome) {
    case LogonOutcome::Denied:
        playSound(QStringLiteral("AccessDenied"));
        common::showError(QStringLiteral("Access Denied To Kestrelview, Invalid Login"));
        break;
    case LogonOutcome::Cancelled: break;
    case LogonOutcome::LoggedOnWhileLoginsDisabled: showLoginsDisabled(); break;
    case LogonOutcome::LoggedOn:
        playSound(QStringLiteral("AccessGranted"));
        registerLoggedOnUser();
        return true;
    }
    security::ForgetLoggedOnUser(*m_dataModule);
    return false;
}

void Startup::showLoginsDisabled()
{
    if (m_hooks.showLoginsDisabled) {
        m_hooks.showLoginsDisabled();
    } else {
        TLoginsDisabledForm form;
        form.showFor(5000);
    }
}

void Startup::makeLogonWindow()
{
    if (m_logonForm)
        return;
    if (m_hooks.createLogonWindow)
        m_hooks.createLogonWindow(*m_dataModule);
    else
        m_logonForm = std::make_unique<security::TLogonForm>(*m_dataModule, m_values.DatabaseReadOnly);
}

int Startup::logOnToServer()
{
    const QString uri = m_values.DatabaseDirectory;
    std::optional<data::ServerLogonSettings> settings;
    try {
        settings = security::ServerLogonSettingsOf(uri);
    } catch (const data::EngineError& e) {
        common::showPlain(data::EngineErrorText(e) + QLatin1Char('\r'));
        return 1;
    }
    if (!settings)
        return -1;  // the catalogue leaves the rights to the program
    if (const std::optional<QString> name = security::AutomaticServerLogon(uri, *settings)) {
        m_serverUser = *name;
        return -1;
    }
    // The logon window, whose "Login" the server answers.
    m_splash.reset();
    if (!m_dataModule)
        m_dataModule = std::make_unique<data::TProgramDataForm>();
    makeLogonWindow();
    if (!m_logonForm)
        return 0;
    m_logonForm->attempt = [uri](const QString& name, const QString& password) {
        return security::LogOnAsServerRole(uri, name, password);
    };
    data::SystemInfo().DisableLogin = settings->disableLogin;
    common::showModal(*m_logonForm);
    // Logging on again later is the program's own check of the password
    // of the role it works as.
    m_logonForm->attempt = {};
    if (m_logonForm->loggedOn()) {
        m_serverUser = m_logonForm->userName()->text();
        return -1;
    }
    if (m_logonForm->cancelled())
        return 0;
    playSound(QStringLiteral("AccessDenied"));
    common::showError(QStringLiteral("Access Denied To Kestrelview, Invalid Login"));
    return 1;
}

LogonOutcome Startup::runLogon()
{
    const security::LogonResult result = security::RunLogon(*m_dataModule, m_values.DatabaseReadOnly, [this] {
        security::LogonResult r;
        if (!m_logonForm)
            return security::LogonResult{false, true};
        common::showModal(*m_logonForm);
        r.loggedOn = m_logonForm->loggedOn();
        r.cancelled = m_logonForm->cancelled();
        return r;
    });
    if (result.loggedOn)
        return data::SystemInfo().DisableLogin ? LogonOutcome::LoggedOnWhileLoginsDisabled : LogonOutcome::LoggedOn;
    return result.cancelled ? LogonOutcome::Cancelled : LogonOutcome::Denied;
}

bool Startup::openCatalogue()
{
    // Registered first: a program that has the catalogue in exclusive use
    // (maintenance) turns this one away before anything is read or updated.
    m_session = std::make_unique<data::SessionRegistry>(m_values.DatabaseDirectory, common::NetworkUserName());
    if (m_session->refusedForExclusiveUse()) {
        common::showError(m_session->exclusiveUseMessage());
        return false;
    }
    if (!m_dataModule)
        m_dataModule = std::make_unique<data::TProgramDataForm>();
    m_dataModule->runSchemaUpdates = data::RunShippedSchemaUpdates;
    try {
        m_dataModule->OpenCatalogue(m_values.DatabaseDirectory, m_values.DatabaseReadOnly);
    } catch (const data::EngineError& e) {
        // The engine's error stack, one entry per line.
        common::showPlain(data::EngineErrorText(e) + QLatin1Char('\r'));
        return false;
    }
    m_session->attach(*m_dataModule->KestrelviewDatabase());
    return true;
}

}  // namespace kv::app
