#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;
class QWidget;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::web {

struct CountMode;

// The count window: one grid of counted rows for each of the nine count
// reports, chosen by the mode number, and "View" to open the picture
// summary on the pictures of the selected row.
class TPictureByPersonForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kColumnWidths[3] = {85, 325, 72};

    explicit TPictureByPersonForm(data::TProgramDataForm& dm, QWidget* parent = nullptr);

    // Sets caption, help context and headings of the mode (1 to 9) and fills
    // the grid behind the "Please Wait" window. An engine error is passed on
    // once the status window has closed.
    void SetCountMode(int mode);

    const CountMode* countMode() const { return m_mode; }

private:
    // Tests reach the window's insides through this, defined in the test.
    friend struct TPictureByPersonFormTestAccess;

    // Opens the summary on the pictures of the selected row; nothing happens
    // without a selected row or on the empty row.
    void ViewCountRow();

    QTableWidget* CountGrid;
    QPushButton* HelpButton;
    QPushButton* ViewButton;
    QPushButton* CloseButton;

    void CountGridDblClick(int row);

    data::TProgramDataForm& m_dm;
    const CountMode* m_mode = nullptr;
};

// The menu command of a count report: the window filled in the mode and
// shown modally.
void CountPicturesClick(data::TProgramDataForm& dm, int mode, QWidget* owner);

}  // namespace kv::web
