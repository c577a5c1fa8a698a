#pragma once

#include "web/AddressReports.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::web {

// The window that chooses the person groups of the address book, birthday
// and export reports and of the person slide show. Each group of the list
// shows description ";" ID; the ID and the description travel as the item's
// data, so a ";" or "," in a description changes nothing. Its position is
// kept as "Birthday Report" in every mode.
class TAddressReportForm : public QDialog {
    Q_OBJECT
public:
    enum Mode { AddressBook, Birthday, ExportAddresses, SlideShowPerson };

    // The item data roles of a group.
    static constexpr int GroupIdRole = Qt::UserRole;
    static constexpr int GroupDescriptionRole = Qt::UserRole + 1;

    TAddressReportForm(data::TProgramDataForm& dm, Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }

    // The choice as the command reads it after OK.
    TGroupChoice Choice() const;
    QString ExportFileName() const;

    // Enables "Run" when the choice is complete.
    void UpdateRunButton();
    void AllGroupsClick();
    void BrowseClick();

    QLabel* GroupLabel;
    QCheckBox* IncludeDeceasedCheck;
    QCheckBox* AllGroupsCheck;
    QListWidget* GroupList;
    QLabel* ExportLabel;
    QLineEdit* FileNameEdit;
    QToolButton* BrowseButton;
    QPushButton* HelpButton;
    QPushButton* RunButton;
    QPushButton* CancelButton;

private:
    void FillGroupList(data::TProgramDataForm& dm);
    bool anyGroupChecked() const;

    Mode m_mode;
};

// The commands of the Reports menu and the slide show's "Person": each
// opens the window in its mode and, on OK, runs its report.
void BirthdayReportClick(data::TProgramDataForm& dm, QWidget* owner);
void AddressBookReportClick(data::TProgramDataForm& dm, QWidget* owner);
void AddressBookExportClick(data::TProgramDataForm& dm, QWidget* owner);
void PersonSlideShowClick(data::TProgramDataForm& dm, QWidget* owner);

}  // namespace kv::web
