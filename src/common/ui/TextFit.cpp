/*
 * Sizes line edits and the columns of item views from the pixel width of given texts in the
 * widget's own font. LineEditWidthFor has the widget's style turn the text's advance plus margins
 * into a whole box width, and FitWidthToText only ever raises a minimum width with it. FitColumns
 * widens each visible column of a table or tree to its title or widest sample, then makes the
 * view's minimum width the columns plus header, frame and scroll bar.
 */
#include "common/ui/TextFit.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

namespace kv::common {

namespace {

// A line edit keeps 2 pixels on each side of its text, and 1 for the cursor.
constexpr int kLineEditTextMargins = 2 + 2 + 1;

// Views other than tables and trees give null, which makes FitColumns do nothing.
QHeaderView* horizontalHeader(QAbstractItemView* view)
{
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->header();
    return nullptr;
}

}  // namespace

QString WidestDateTimeText() { return QStringLiteral("12/28/2026 12:59:59 PM"); }

QString TypicalUserNameText() { return QStringLiteral("Supervisor"); }

int LineEditWidthFor(const QLineEdit* box, const QString& text)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    // A box without a frame gets no frame width added by the style.
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QMargins margins = box->textMargins() + box->contentsMargins();
    const QSize contents(
        box->fontMetrics().horizontalAdvance(text) + kLineEditTextMargins + margins.left() + margins.right(),
        box->fontMetrics().height());
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, box).width();
}

void FitWidthToText(QLineEdit* box, const QString& text)
{
    box->setMinimumWidth(std::max(box->minimumWidth(), LineEditWidthFor(box, text)));
}

void FitColumns(QAbstractItemView* view, const QHash<int, QStringList>& samples)
{
    QHeaderView* header = horizontalHeader(view);
    const QAbstractItemModel* model = view->model();
    if (!header || !model)
        return;
    const QFontMetrics cells = view->fontMetrics();
    // The focus frame margin plus one, on both sides: a margin of 2 adds 6 pixels to each sample.
    const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const auto textWidth = [&](const QString& text) { return cells.horizontalAdvance(text) + cellMargin; };
    // Walks visual positions from the right, so a moved column that is shown rightmost counts as
    // last.
    int last = -1;
    for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            last = header->logicalIndex(visual);
    int total = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        int width = header->sectionSizeHint(column);
        for (const QString& sample : samples.value(column))
            width = std::max(width, textWidth(sample));
        // A last column that stretches never shrinks below its own size:
        // that becomes what its texts need.
        const bool stretches = column == last && header->stretchLastSection();
        // Any other column is only widened, never narrowed.
        if (stretches || header->sectionSize(column) < width)
            header->resizeSection(column, width);
        total += header->sectionSize(column);
    }
    if (auto* table = qobject_cast<QTableView*>(view); table && !table->verticalHeader()->isHidden())
        total += table->verticalHeader()->sizeHint().width();
    total += 2 * view->frameWidth();
    // Room for a vertical scroll bar is kept unless it can never appear.
    if (view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        total += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    view->setMinimumWidth(std::max(view->minimumWidth(), total));
}

}  // namespace kv::common
