#pragma once

#include "show/ScreenSaverExport.h"
#include "show/ScreenSaverSettings.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::show {

// "Screen Saver Slide Show": copies the pictures of SearchResult into a
// folder and makes them an image group of the screen-saver program.
class TScreenSaverForm : public QDialog {
    Q_OBJECT
public:
    explicit TScreenSaverForm(data::TProgramDataForm& dm, QWidget* owner = nullptr);
    ~TScreenSaverForm() override;

    void BrowseBtnClick();
    void CreateBtnClick();

    // The program and arguments that show the group just created.
    const ScreenSaverCommand& command() const { return m_command; }
    const ScreenSaverSettings& settings() const { return m_settings; }

private:
    // Tests reach the window's insides through this, defined in the test.
    friend struct TScreenSaverFormTestAccess;

    QLineEdit* CopyToEdit;
    QLineEdit* GroupNameEdit;
    QLabel* FilesSelectedLabel;
    QCheckBox* PreviewOnlyCheck;
    QCheckBox* PreviewIfNotFoundCheck;
    QPushButton* CreateBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    data::TProgramDataForm& m_dm;
    std::unique_ptr<QSettings> m_store;
    ScreenSaverSettings m_settings;
    ScreenSaverCommand m_command;
};

// Starts the screen-saver program on a group without waiting for it; the
// group is one argument whatever it holds. False (with a message) when the
// program could not be started.
bool StartScreenSaver(const ScreenSaverCommand& command);

// The screen-saver export over SearchResult: the window, and after Create
// "Run the slide show you just created?"; on Yes the program is started.
// True when the window closed with Create.
bool RunScreenSaverExport(data::TProgramDataForm& dm, QWidget* owner = nullptr);

}  // namespace kv::show
