/*
 * Shows one count report in a three-column table and lets the user open the pictures behind a row.
 * The form is built first. SetCountMode then looks up the mode's description, counts the pictures
 * behind a status window, and fills the table in one batch. ViewCountRow, which both the View
 * button and a double-click reach, reads the selected row's ID cell and passes it with the mode to
 * ViewCountedPictures. CountPicturesClick runs these steps in order, so the counting finishes
 * before the window appears.
 */
#include "web/ui/PictureByPersonForm.h"

#include "common/HelpGuide.h"
#include "common/ui/ShowModal.h"
#include "common/ui/StatusWindows.h"
#include "common/ui/WindowPosition.h"
#include "web/CountReports.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kv::web {

TPictureByPersonForm::TPictureByPersonForm(data::TProgramDataForm& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("PictureByPersonForm"));

    // The grid starts with one empty row, the same shape SetCountMode leaves when nothing is
    // counted.
    CountGrid = new QTableWidget(1, 3, this);
    CountGrid->setObjectName(QStringLiteral("CountGrid"));
    for (int c = 0; c < 3; ++c)
        CountGrid->setColumnWidth(c, kColumnWidths[c]);
    CountGrid->verticalHeader()->hide();
    CountGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    CountGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    CountGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The sum of the fixed widths is 85 + 325 + 72 = 482 pixels; the two frame edges and the
    // scroll bar's width are added so that all three columns fit without horizontal scrolling.
    const int gridWidth = kColumnWidths[0] + kColumnWidths[1] + kColumnWidths[2] + 2 * CountGrid->frameWidth()
                          + CountGrid->verticalScrollBar()->sizeHint().width();
    CountGrid->setMinimumSize(gridWidth, 300);
    connect(CountGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { CountGridDblClick(row); });

    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setEnabled(common::HelpAvailable());
    ViewButton = new QPushButton(QStringLiteral("View"), this);
    // Stays disabled until SetCountMode has filled at least one counted row.
    ViewButton->setEnabled(false);
    connect(ViewButton, &QPushButton::clicked, this, &TPictureByPersonForm::ViewCountRow);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(HelpButton);
    buttons->addWidget(ViewButton);
    buttons->addWidget(CloseButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CountGrid);
    layout->addLayout(buttons);
    new common::TSaveFormPosition(this, QStringLiteral("Picture By Person"));
}

void TPictureByPersonForm::SetCountMode(int mode)
{
    m_mode = web::countMode(mode);
    // An unknown mode number leaves the title unset, the grid empty and View disabled.
    if (!m_mode)
        return;
    setWindowTitle(QString::fromLatin1(m_mode->caption));
    setProperty("helpContext", m_mode->helpContext);
    CountGrid->setHorizontalHeaderLabels({QString::fromLatin1(m_mode->headings[0]),
                                          QString::fromLatin1(m_mode->headings[1]),
                                          QString::fromLatin1(m_mode->headings[2])});

    std::vector<CountRow> rows;
    {
        common::StatusWindowScope status(QString::fromLatin1(m_mode->statusText), this);
        status->showAnimation(true);
        // The rows are computed inside the scope so that the status window is closed before the
        // grid is touched.
        rows = CountPictures(m_dm, *m_mode);
    }

    // One batch: the row count set once, nothing drawn while the cells fill.
    CountGrid->setUpdatesEnabled(false);
    CountGrid->clearContents();
    // Zero counted rows still give one empty row, matching the initial grid; clearContents removes
    // the items but keeps the header labels just set.
    CountGrid->setRowCount(std::max(1, static_cast<int>(rows.size())));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const CountRow& row = rows[static_cast<size_t>(r)];
        CountGrid->setItem(r, 0, new QTableWidgetItem(row.id));
        CountGrid->setItem(r, 1, new QTableWidgetItem(row.name));
        CountGrid->setItem(r, 2, new QTableWidgetItem(row.count));
    }
    CountGrid->setUpdatesEnabled(true);
    ViewButton->setEnabled(!rows.empty());
}

void TPictureByPersonForm::ViewCountRow()
{
    const int row = CountGrid->currentRow();
    const QTableWidgetItem* idCell = row >= 0 ? CountGrid->item(row, 0) : nullptr;
    // currentRow is -1 with no selection, and the empty row has no item in column 0, so both cases
    // end here.
    if (!m_mode || !idCell)
        return;
    bool whole = false;
    const qint64 id = idCell->text().toLongLong(&whole);
    // The ID must parse as a whole number; for example "42" views ID 42, while text such as "n/a"
    // does nothing.
    if (!whole)
        return;
    ViewCountedPictures(m_dm, *m_mode, id);
}

void TPictureByPersonForm::CountGridDblClick(int row)
{
    const QTableWidgetItem* idCell = CountGrid->item(row, 0);
    // The double-clicked row's ID cell is checked here, but ViewCountRow itself acts on the
    // current row.
    if (idCell && !idCell->text().isEmpty())
        ViewCountRow();
}

void CountPicturesClick(data::TProgramDataForm& dm, int mode, QWidget* owner)
{
    TPictureByPersonForm form(dm, owner);
    form.SetCountMode(mode);
    common::showModal(form);
}

}  // namespace kv::web
