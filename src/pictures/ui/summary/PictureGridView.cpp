/*
 * Shows the summary list's rows as a wrapping grid of fixed-size tiles. A delegate draws each
 * tile: the picture's thumbnail, or a placeholder, above its elided description. The view uses the
 * list's model and selection model, so the current row is shared by both views. Scrolling,
 * resizing, showing, inserted rows, a model reset and data changes all restart a zero-interval
 * single-shot timer. When it fires, the ids of the rows in view and kPagesAhead pages beyond go to
 * the thumbnail cache, and each ready thumbnail repaints the viewport.
 */
#include "pictures/ui/summary/PictureGridView.h"

#include "common/ui/DataControls.h"
#include "pictures/PreviewThumbnails.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

namespace kv::pictures {

namespace {

// The tiles show this model column, and it is also the column the view displays and scrolls to.
constexpr int kDescriptionColumn = 2;
// The id is stored as text and parsed, so a cell that does not parse makes pictureAt return -1.
constexpr int kIdColumn = 0;
// The size of the picture area inside a tile; the same size is passed to PreviewThumbnails at
// construction.
const QSize kPictureBox(150, 150);
constexpr int kMargin = 6;

// A tile: the picture (or what stands for it) above two lines of its description.
class PictureTileDelegate : public QStyledItemDelegate {
public:
    explicit PictureTileDelegate(TPictureGridView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return tileSize(option.fontMetrics);
    }

    // With a line spacing of 16 pixels the tile is 150 + 4·6 = 174 wide and 150 + 3·6 + 2·16 = 200
    // high. The constructor uses this as the grid size, so every cell matches the delegate's hint.
    static QSize tileSize(const QFontMetrics& metrics)
    {
        return {kPictureBox.width() + 4 * kMargin, kPictureBox.height() + 3 * kMargin + 2 * metrics.lineSpacing()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The 2-pixel inset keeps the highlights and focus frames of neighbouring tiles from
        // touching.
        const QRect tile = option.rect.adjusted(2, 2, -2, -2);
        const bool selected = option.state & QStyle::State_Selected;
        // The colour group follows whether the window is active, so the highlight uses the
        // inactive colours while the dialog lacks focus.
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QPalette& palette = option.palette;
        painter->save();
        // The current picture stands out as the list's row does.
        if (selected)
            painter->fillRect(tile, palette.brush(group, QPalette::Highlight));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(palette.color(group, QPalette::Highlight).darker(130), 1));
            painter->setBrush(Qt::NoBrush);
            // Shrinking by one pixel keeps the right and bottom edges of the 1-pixel outline
            // inside the tile.
            painter->drawRect(tile.adjusted(0, 0, -1, -1));
        }
        // The box is centred across the tile and sits kMargin below its top; in a 170-wide tile
        // (174 less the 4-pixel inset) it starts (170 − 150) / 2 = 10 pixels in.
        const QRect box(tile.x() + (tile.width() - kPictureBox.width()) / 2, tile.y() + kMargin, kPictureBox.width(),
                        kPictureBox.height());
        const QColor text = palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        // pictureAt gives -1 for a row without a readable id, and that value is what find
        // receives.
        const Thumbnail* thumbnail = m_view->thumbnails().find(m_view->pictureAt(index.row()));
        if (!thumbnail) {
            // Not decoded yet: a quiet frame where the picture will be.
            painter->setPen(palette.color(QPalette::Mid));
            painter->setBrush(palette.color(QPalette::Midlight));
            painter->drawRect(box.adjusted(20, 30, -21, -31));
        } else if (thumbnail->image.isNull()) {
            // A selected tile uses the highlighted text colour so the message stays readable on
            // the highlight.
            painter->setPen(selected ? text : palette.color(group, QPalette::PlaceholderText));
            painter->drawText(box.adjusted(kMargin, 0, -kMargin, 0), Qt::AlignCenter | Qt::TextWordWrap,
                              QStringLiteral("No Preview Available"));
        } else {
            // Standing on the description below it, centred across.
            QRect target(QPoint(0, 0), thumbnail->image.size());
            // moveCenter sets the horizontal position and moveBottom then overrides only the
            // vertical one. A 150×100 image therefore keeps the box's left edge and ends on its
            // bottom line.
            target.moveCenter(box.center());
            target.moveBottom(box.bottom());
            painter->drawImage(target, thumbnail->image);
        }
        // With the 200-high tile, the box ends 155 pixels below the tile top and the text area
        // starts 6 below that, leaving 34 pixels: two 16-pixel lines.
        const QRect under(tile.x() + kMargin, box.bottom() + kMargin, tile.width() - 2 * kMargin,
                          tile.bottom() - box.bottom() - kMargin);
        const QFontMetrics metrics = option.fontMetrics;
        // Eliding to about twice the area's width, less four average characters of slack for wrap
        // breaks, keeps the wrapped text near two lines; a 158-wide area allows 316 pixels less
        // four characters.
        const QString description = metrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                       2 * under.width() - metrics.averageCharWidth() * 4);
        painter->setPen(text);
        painter->drawText(under, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, description);
        // This pairs with save() so the pen and brush set for this tile do not carry over to the
        // next tile.
        painter->restore();
    }

private:
    // Not owned: the view is the delegate's Qt parent, so it outlives the delegate.
    TPictureGridView* m_view;
};

}  // namespace

// The order matters. The connections to model() and selectionModel() use the objects installed
// just before them, so they must follow setModel and setSelectionModel.
TPictureGridView::TPictureGridView(data::TProgramDataForm& dm, common::DBGrid* list, QWidget* parent)
    : QListView(parent)
    , m_dm(dm)
    , m_thumbnails(new PreviewThumbnails(kPictureBox, this))
    , m_request(new QTimer(this))
{
    setObjectName(QStringLiteral("PictureGrid"));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new PictureTileDelegate(this));
    // Fixed, uniform cells keep the tiles in a regular lattice whose bottoms never decrease with
    // row, which rowsInView's binary search relies on.
    setGridSize(PictureTileDelegate::tileSize(fontMetrics()));
    // The list's rows and its selection: one set of pictures, one current picture.
    setModel(list->model());
    setModelColumn(kDescriptionColumn);
    // This must follow setModel, because setModel installs a fresh selection model of the view's
    // own.
    setSelectionModel(list->selectionModel());
    // With per-pixel scrolling, one step moves a quarter of a tile: 50 pixels for a 200-high tile.
    verticalScrollBar()->setSingleStep(gridSize().height() / 4);

    m_request->setSingleShot(true);
    // One-shot with zero delay, so every trigger within one pass of the event loop collapses into
    // a single requestPreviews call; start() restarts a pending timer.
    m_request->setInterval(0);
    connect(m_request, &QTimer::timeout, this, &TPictureGridView::requestPreviews);
    connect(m_thumbnails, &PreviewThumbnails::ready, this, &TPictureGridView::pictureReady);
    connect(model(), &QAbstractItemModel::modelReset, this, &TPictureGridView::scheduleRequest);
    connect(model(), &QAbstractItemModel::dataChanged, this, &TPictureGridView::scheduleRequest);
    connect(this, &QAbstractItemView::doubleClicked, this, &TPictureGridView::detailsRequested);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // While hidden the grid does not follow row changes made in the list; setView scrolls it
        // to the current row when the grid is shown.
        if (isVisible() && current.isValid())
            scrollTo(model()->index(current.row(), kDescriptionColumn));
    });
}

TPictureGridView::~TPictureGridView() = default;

qint64 TPictureGridView::pictureAt(int row) const
{
    bool ok = false;
    // Returns -1 when there is no model, the cell does not parse as an integer, or the row is out
    // of range (an invalid index gives an empty value).
    const qint64 id = model() ? model()->index(row, kIdColumn).data().toString().toLongLong(&ok) : -1;
    return ok ? id : -1;
}

std::pair<int, int> TPictureGridView::rowsInView() const
{
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0)
        return {-1, -1};
    const QRect area = viewport()->rect();
    auto rectOf = [this](int row) { return visualRect(model()->index(row, kDescriptionColumn)); };
    // Tiles run in rows from the top: the first whose bottom is in view.
    int low = 0;
    int high = rows - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (rectOf(middle).bottom() < area.top())
            low = middle + 1;
        else
            high = middle;
    }
    // Covers a view scrolled past the last tile, and a found row whose tile starts below the view.
    if (rectOf(low).top() > area.bottom() || rectOf(low).bottom() < area.top())
        return {-1, -1};
    int last = low;
    // Partly shown tiles at the bottom count as in view.
    while (last + 1 < rows && rectOf(last + 1).top() <= area.bottom())
        ++last;
    return {low, last};
}

std::vector<qint64> TPictureGridView::picturesInView() const
{
    std::vector<qint64> ids;
    const auto [first, last] = rowsInView();
    // The first >= 0 test makes the {-1, -1} case give an empty vector.
    for (int row = first; first >= 0 && row <= last; ++row)
        ids.push_back(pictureAt(row));
    return ids;
}

void TPictureGridView::scheduleRequest()
{
    // Nothing is scheduled while hidden; showEvent schedules again, so a request is not lost when
    // the view appears.
    if (isVisible())
        m_request->start();
}

void TPictureGridView::requestPreviews()
{
    // Checked again because the view may have been hidden or lost its model between scheduling and
    // the timer firing.
    if (!isVisible() || !model())
        return;
    const auto [first, last] = rowsInView();
    if (first < 0)
        return;
    // Pages are measured in rows in view. With rows 8–19 in view (12 rows) and kPagesAhead 3, end
    // is 19 + 36 = 55.
    int end = last + kPagesAhead * (last - first + 1);
    // The pages ahead may lie past the rows read so far: the next block of
    // the list is read (as scrolling there would).
    if (end >= model()->rowCount() && model()->canFetchMore({}))
        model()->fetchMore({});
    // Clamped to the last row that exists.
    end = std::min(end, model()->rowCount() - 1);
    std::vector<qint64> order;
    for (int row = first; row <= end; ++row)
        if (const qint64 id = pictureAt(row); id >= 0)
            order.push_back(id);
    // want receives the whole ordered id list; the ThumbnailSources is built from m_dm and what
    // unknown returns for that list.
    m_thumbnails->want(order, ThumbnailSources(m_dm, m_thumbnails->unknown(order)));
}

// The id is not used: any ready thumbnail repaints the whole viewport.
void TPictureGridView::pictureReady(qint64) { viewport()->update(); }

void TPictureGridView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // The key is accepted even with no current row, so Enter never reaches the dialog.
        if (currentIndex().isValid())
            emit previewRequested();
        event->accept();  // not the dialog's default button
        return;
    }
    QListView::keyPressEvent(event);
}

void TPictureGridView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    scheduleRequest();
}

void TPictureGridView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    scheduleRequest();
}

void TPictureGridView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    scheduleRequest();
}

void TPictureGridView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The base class runs first so the new rows are laid out before the deferred request reads
    // them.
    QListView::rowsInserted(parent, start, end);
    scheduleRequest();
}

}  // namespace kv::pictures
