#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class QTableWidget;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::admin {

// "Database Information": every catalogue table with its record count and
// the size of its pages, and the preview files with their count and size.
// Both number columns show "Searching" until the window is activated; each
// activation fills them again, row by row.
class TInformationForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1610;
    static constexpr int kColumnWidths[3] = {123, 101, 101};

    explicit TInformationForm(data::TProgramDataForm& dm, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    // Tests reach the window's insides through this, defined in the test.
    friend struct TInformationFormTestAccess;

    // Fills the number columns, redrawing the grid after each cell.
    void FormActivate();
    // The text of a cell.
    QString cellText(int row, int column) const;

    // Right-aligned; the column widens when the text needs more room.
    void setNumberCell(int row, int column, const QString& text);
    void fitGrid();

    QGroupBox* InformationGroup;
    QTableWidget* InformationGrid;
    QPushButton* HelpButton;
    QPushButton* OKButton;
    data::TProgramDataForm& m_dm;
};

}  // namespace kv::admin
