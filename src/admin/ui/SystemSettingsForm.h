#pragma once

#include "admin/SystemSettings.h"
#include "common/ui/CloseStepDialog.h"
#include "reference/editors/EditorFamily.h"

#include <QColor>

#include <memory>
#include <vector>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace kv::common {
class DBCheckBox;
class DBEdit;
class DBLookupComboBox;
class DBMemo;
class DBRadioGroup;
class DataGridModel;
}  // namespace kv::common

namespace kv::reference {
class ListAllRowsScope;
}

namespace kv::admin {

// "System Settings": the Settings row and the file extensions on six pages.
// Opening writes nothing; "OK", or Yes to "Changes Not Saved, Save
// Changes?" when the window closes otherwise, saves what was changed
// (SystemSettingsEditor), and only with the right CanModifySettings on a
// writable catalogue.
class TSystemSettingsForm : public common::TCloseStepDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1210;

    TSystemSettingsForm(data::TProgramDataForm& dm, bool databaseReadOnly, QWidget* owner = nullptr);
    ~TSystemSettingsForm() override;

    // The controls' states by CanModifySettings; "Modified By:" and the
    // modification date by CanViewModified.
    void ApplySettingsRights();
    // "OK" and the Yes of the close question: the extension being edited
    // is posted, then the settings row. False when a post was refused.
    bool SaveSystemSettings();

    SystemSettingsEditor& editor() { return m_editor; }
    // What the last key change did (its refusal, the files left).
    const KeyChangeReport& lastKeyChange() const { return m_keyChange; }

    // Controls, named as the window names them.
    QTabWidget* PageControl;
    QLineEdit* pathBox(const QString& field) const;
    QPushButton* browseButton(const QString& field) const;
    QSpinBox* numberBox(const QString& field) const;
    QCheckBox* checkBox(const QString& field) const;
    common::DBLookupComboBox* defaultBox(const QString& field) const;
    QPushButton* resetButton(const QString& field) const;
    QPushButton* pickButton(const QString& field) const;
    common::DBEdit* EncryptionKeyEdit;
    common::DBEdit* FTPSiteEdit;
    common::DBEdit* FTPUserNameEdit;
    common::DBEdit* FTPPasswordEdit;
    common::DBEdit* FTPLocationEdit;
    QGroupBox* BackgroundPreviewGroup;
    QLabel* BackgroundPreview;
    QPushButton* BackgroundColourSample;
    common::DBRadioGroup* ShowMinutesGroup;
    QTableView* ExtensionsGrid;
    common::DBEdit* ExtensionIDEdit;
    common::DBEdit* ExtensionEdit;
    common::DBCheckBox* CanDeleteCheck;
    common::DBCheckBox* IsVideoCheck;
    common::DBMemo* ExtensionCommentsMemo;
    QLabel* ModifiedByLabel;
    QLabel* ModifiedByText;
    QLabel* ModifiedDateText;
    QPushButton* ExtensionSaveBtn;
    QPushButton* ExtensionInsertBtn;
    QPushButton* ExtensionDeleteBtn;
    QPushButton* HelpBtn;
    QPushButton* OKBtn;
    QPushButton* CloseBtn;

    // Event handlers.
    void ShowPreviewClick();
    void BackgroundColourClick();
    void ExtensionSaveBtnClick();
    void ExtensionInsertBtnClick();
    void ExtensionDeleteBtnClick();
    void ExtensionsChange();

protected:
    bool FormClose(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PathRow;
    struct DefaultRow;
    QWidget* buildGeneralPage();
    QWidget* buildPreviewPage();
    QWidget* buildDefaultPage();
    QWidget* buildFtpPage();
    QWidget* buildShowPage();
    QWidget* buildExtensionsPage();
    void addPathRow(QFormLayout* form, const QString& field, QWidget* parent);
    QSpinBox* makeNumberBox(const QString& field, QWidget* parent);
    QCheckBox* makeCheckBox(const QString& field, const QString& caption, bool nullValue, QWidget* parent);
    void browse(PathRow& row);
    void pick(DefaultRow& row);
    void showBackground(const QString& file);
    void setColourSample(const QColor& colour);
    void enablePreviewBoxes(bool enabled);
    void showModifiedBy();
    bool postExtension();
    bool extensionEditing() const;

    data::TProgramDataForm& m_dm;
    bool m_readOnly;
    SystemSettingsEditor m_editor;
    KeyChangeReport m_keyChange;
    QColor m_colour;
    std::unique_ptr<reference::ListAllRowsScope> m_allLocations;
    common::DataGridModel* m_extensionsModel = nullptr;
    std::vector<std::unique_ptr<PathRow>> m_paths;
    std::vector<std::unique_ptr<DefaultRow>> m_defaults;
    std::vector<std::pair<QString, QSpinBox*>> m_numberBoxes;
    std::vector<std::pair<QString, QCheckBox*>> m_checkBoxes;
};

// "System Settings" from the main window: the window, modal. True when it
// closed with OK (the caller then loads the settings again).
bool SystemSettingsClick(data::TProgramDataForm& dm, bool databaseReadOnly, QWidget* owner);

}  // namespace kv::admin
