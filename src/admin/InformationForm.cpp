/*
 * A dialog that lists each catalogue table's caption, with a final "Previews" row, beside its
 * record count and file size. Number cells start as "Searching" and are filled from
 * CollectInformation each time the window is activated, so returning to it shows fresh figures.
 * setNumberCell right-aligns a value by padding it with leading blanks to the column's width, and
 * cellText strips that padding off again.
 */
#include "admin/InformationForm.h"

#include "admin/TableInformation.h"
#include "app/StartupValues.h"
#include "common/TextHelpers.h"
#include "common/WindowPosition.h"
#include "data/ProgramDataForm.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv::admin {

TInformationForm::TInformationForm(data::TProgramDataForm& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("InformationForm"));
    setWindowTitle(QStringLiteral("Database Information"));
    setProperty("helpContext", kHelpContext);

    InformationGroup = new QGroupBox(QStringLiteral("Database Information"), this);
    InformationGrid = new QTableWidget(InformationGroup);
    InformationGrid->setObjectName(QStringLiteral("InformationGrid"));
    InformationGrid->setColumnCount(3);
    InformationGrid->setHorizontalHeaderLabels({QStringLiteral("Table Name"), QStringLiteral("Records"),
                                                QStringLiteral("File Size")});
    // The widths are set before any cell is filled, because setNumberCell pads each value to the
    // column width it reads at that moment.
    for (int c = 0; c < 3; ++c)
        InformationGrid->setColumnWidth(c, kColumnWidths[c]);
    InformationGrid->verticalHeader()->hide();
    InformationGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    InformationGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    InformationGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    QStringList captions;
    for (const data::CatalogueTable& t : dm.CatalogueTables())
        captions << t.caption;
    // FormActivate fills rows by position, so CollectInformation must return its rows in this
    // order: the catalogue tables first, then the previews.
    captions << QStringLiteral("Previews");
    InformationGrid->setRowCount(static_cast<int>(captions.size()));
    for (int r = 0; r < captions.size(); ++r) {
        InformationGrid->setItem(r, 0, new QTableWidgetItem(captions[r]));
        for (int c = 1; c < 3; ++c)
            setNumberCell(r, c, QStringLiteral("Searching"));
    }
    // Wide enough for all three columns, both frame edges and a vertical scroll bar, so the grid
    // does not need to scroll sideways.
    const int gridWidth = kColumnWidths[0] + kColumnWidths[1] + kColumnWidths[2] + 2 * InformationGrid->frameWidth()
                          + InformationGrid->verticalScrollBar()->sizeHint().width();
    InformationGrid->setMinimumSize(gridWidth, 280);
    auto* groupLayout = new QVBoxLayout(InformationGroup);
    groupLayout->addWidget(InformationGrid);

    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setEnabled(app::startupValues().HelpAvailable);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(HelpButton);
    buttons->addWidget(OKButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InformationGroup);
    layout->addLayout(buttons);
    new common::TSaveFormPosition(this, QStringLiteral("Database Information"));
}

bool TInformationForm::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // The base class handles the event first, and every activation then collects the information
    // again.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

void TInformationForm::setNumberCell(int row, int column, const QString& text)
{
    // Right-aligned by leading blanks, as the column's font draws them
    // inside the cell's margins.
    const int margins = 2 * (InformationGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, InformationGrid) + 1);
    const QString padded = common::PadLeftToWidth(InformationGrid->columnWidth(column) - margins, text,
                                                  InformationGrid->fontMetrics());
    if (QTableWidgetItem* item = InformationGrid->item(row, column))
        item->setText(padded);
    else
        InformationGrid->setItem(row, column, new QTableWidgetItem(padded));
}

QString TInformationForm::cellText(int row, int column) const
{
    const QTableWidgetItem* item = InformationGrid->item(row, column);
    // trimmed removes the padding blanks, so callers get the bare text; a missing item gives an
    // empty string.
    return item ? item->text().trimmed() : QString();
}

void TInformationForm::FormActivate()
{
    const std::vector<InformationRow> rows = CollectInformation(m_dm);
    // The grid's row count also limits the loop, so extra collected rows are ignored and missing
    // ones leave "Searching" in place.
    for (int r = 0; r < static_cast<int>(rows.size()) && r < InformationGrid->rowCount(); ++r) {
        setNumberCell(r, 1, RecordsText(rows[static_cast<size_t>(r)].records));
        // repaint draws each cell at once, without waiting for the event loop.
        InformationGrid->viewport()->repaint();
        setNumberCell(r, 2, KBytesText(rows[static_cast<size_t>(r)].bytes));
        InformationGrid->viewport()->repaint();
    }
}

}  // namespace kv::admin
