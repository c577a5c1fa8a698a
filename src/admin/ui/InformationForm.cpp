/*
 * Shows the "Database Information" dialog: a three-column grid with one row per catalogue table
 * plus "Previews", whose number cells read "Searching" at first. Each WindowActivate event runs
 * FormActivate, which calls CollectInformation and writes the formatted counts and sizes row by
 * row. It repaints after each cell so that the grid fills visibly. setNumberCell only ever widens
 * a column, and fitGrid keeps the grid's minimum width equal to its columns plus frame and scroll
 * bar. Row r must match CollectInformation's row r, so captions are built in the same order.
 */
#include "admin/ui/InformationForm.h"

#include "admin/TableInformation.h"
#include "common/HelpGuide.h"
#include "common/ui/WindowPosition.h"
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

#include <algorithm>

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
    InformationGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Table Name"), QStringLiteral("Records"), QStringLiteral("File Size")});
    for (int c = 0; c < 3; ++c)
        InformationGrid->setColumnWidth(c, kColumnWidths[c]);
    InformationGrid->verticalHeader()->hide();
    InformationGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    InformationGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    InformationGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    QStringList captions;
    for (const data::CatalogueTable& t : dm.CatalogueTables())
        captions << t.caption;
    // Same order as CollectInformation: the tables in list order, then Previews. FormActivate
    // writes rows[r] into grid row r.
    captions << QStringLiteral("Previews");
    InformationGrid->setRowCount(static_cast<int>(captions.size()));
    for (int r = 0; r < captions.size(); ++r) {
        InformationGrid->setItem(r, 0, new QTableWidgetItem(captions[r]));
        for (int c = 1; c < 3; ++c)
            setNumberCell(r, c, QStringLiteral("Searching"));
    }
    InformationGrid->setMinimumHeight(280);
    // This runs after the "Searching" cells, which may already have widened a column, so the first
    // minimum width covers them.
    fitGrid();
    auto* groupLayout = new QVBoxLayout(InformationGroup);
    groupLayout->addWidget(InformationGrid);

    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setEnabled(common::HelpAvailable());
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
    // The base class handles the event first. Every activation, including a return from another
    // window, then recounts everything.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

void TInformationForm::setNumberCell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = InformationGrid->item(row, column);
    if (!item) {
        // The item is created on first use with right alignment; later calls reuse it and keep
        // that alignment.
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        InformationGrid->setItem(row, column, item);
    }
    item->setText(text);
    // A column never cuts its numbers: it grows to the widest of them.
    const int before = InformationGrid->columnWidth(column);
    InformationGrid->resizeColumnToContents(column);
    const int needed = InformationGrid->columnWidth(column);
    // resizeColumnToContents may shrink the column, so the old width is restored when larger. For
    // example, a 101 px column whose text needs 80 stays at 101.
    InformationGrid->setColumnWidth(column, std::max(before, needed));
    if (needed > before)
        fitGrid();
}

void TInformationForm::fitGrid()
{
    // Both frame edges and a vertical scroll bar are counted, so the columns are not cut when the
    // scroll bar appears.
    int width = 2 * InformationGrid->frameWidth() + InformationGrid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < InformationGrid->columnCount(); ++c)
        width += InformationGrid->columnWidth(c);
    InformationGrid->setMinimumWidth(width);
}

QString TInformationForm::cellText(int row, int column) const
{
    const QTableWidgetItem* item = InformationGrid->item(row, column);
    // An empty cell gives an empty string.
    return item ? item->text().trimmed() : QString();
}

void TInformationForm::FormActivate()
{
    const std::vector<InformationRow> rows = CollectInformation(m_dm);
    // Bounded by both sizes, so a table list that changed since construction cannot index past the
    // grid or past rows.
    for (int r = 0; r < static_cast<int>(rows.size()) && r < InformationGrid->rowCount(); ++r) {
        setNumberCell(r, 1, RecordsText(rows[static_cast<size_t>(r)].records));
        // repaint draws at once instead of waiting for the event loop, so each cell appears as it
        // is written.
        InformationGrid->viewport()->repaint();
        setNumberCell(r, 2, KBytesText(rows[static_cast<size_t>(r)].bytes));
        InformationGrid->viewport()->repaint();
    }
}

}  // namespace kv::admin
