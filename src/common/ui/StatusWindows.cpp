/*
 * Builds the program's two status windows and the drawings they show. TMessageForm is a non-modal,
 * fixed-size status box with a message, the product name, a painted landscape, and an optional
 * gauge and search animation. TProcessForm is an application-modal progress window with a bar, an
 * "n of m" count, the current item, two text lines, and a stop button that appears after
 * allowStop. Both windows centre themselves on each show and, on request, repaint at once and run
 * pending events, so they stay current while the caller's work runs. The scope classes set a
 * window's first texts and then show it.
 */
#include "common/ui/StatusWindows.h"

#include "common/MessageService.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::common {

namespace {

// Title bar, system menu and close box, but no resizing; both status windows use these flags.
constexpr Qt::WindowFlags kFixedDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                              | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                              | Qt::MSWindowsFixedSizeDialogHint;

void makeGaugeBlue(QProgressBar* bar)
{
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    bar->setPalette(palette);
    // Styles that draw the chunk themselves ignore the palette.
    bar->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid gray; background: white; }"
                       "QProgressBar::chunk { background-color: rgb(0, 0, 255); }"));
    // No percentage text is drawn on the bar.
    bar->setTextVisible(false);
}

void keepRoomWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    // A hidden widget keeps its room in the layout. Showing or hiding the gauge, the animation or
    // the stop button therefore neither shifts the other widgets nor outgrows the fixed height,
    // which is taken while they are hidden.
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

QLabel* centredLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Status texts carry file names, and plain text keeps them from being read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void centreOnScreen(QWidget* window)
{
    // Uses the owner's screen, or the primary screen for a window without an owner.
    QScreen* screen = window->parentWidget() ? window->parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Example: an available area of 1920 x 1040 at the origin has its centre at (959, 519), so a
    // 320 x 200 window moves to (799, 419).
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void repaintNow(QWidget* window)
{
    // repaint() paints at once without waiting for the event loop. processEvents then lets other
    // pending events run, such as a click on a stop button.
    if (window->isVisible())
        window->repaint();
    QCoreApplication::processEvents();
}

}  // namespace

QPixmap statusPicture(const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame sits 1 pixel in from the edge so its 2-pixel pen stays inside the pixmap, and the
    // picture lies 5 pixels further in. For 96 x 64, the frame is 94 x 62 at (1, 1) and the
    // picture area is 84 x 52 at (6, 6).
    const QRectF frame = QRectF(pixmap.rect()).adjusted(1, 1, -1, -1);
    const QRectF inner = frame.adjusted(5, 5, -5, -5);

    // A framed landscape: sky, sun, two hills and a bird in flight.
    p.setPen(QPen(QColor(90, 60, 30), 2));
    p.setBrush(QColor(235, 220, 190));
    p.drawRect(frame);
    QLinearGradient sky(inner.topLeft(), inner.bottomLeft());
    sky.setColorAt(0, QColor(70, 130, 210));
    sky.setColorAt(1, QColor(190, 220, 250));
    p.setPen(Qt::NoPen);
    p.fillRect(inner, sky);
    p.setBrush(QColor(250, 200, 40));
    // The radius is 0.22 of the picture's height, which is 11.44 pixels for a 52-pixel height. The
    // centre's offsets of 1.6 and 1.4 radii keep the whole sun inside the top right corner.
    const qreal sun = inner.height() * 0.22;
    p.drawEllipse(QPointF(inner.right() - sun * 1.6, inner.top() + sun * 1.4), sun, sun);

    // The hills' curves are clipped to the picture area so they never paint over the frame.
    p.setClipRect(inner);
    QPainterPath far;
    far.moveTo(inner.left(), inner.bottom());
    far.quadTo(inner.left() + inner.width() * 0.3, inner.top() + inner.height() * 0.35,
               inner.left() + inner.width() * 0.65, inner.bottom());
    p.setBrush(QColor(60, 120, 60));
    p.drawPath(far);
    QPainterPath nearHill;
    nearHill.moveTo(inner.left() + inner.width() * 0.3, inner.bottom());
    nearHill.quadTo(inner.left() + inner.width() * 0.75, inner.top() + inner.height() * 0.5, inner.right(),
                    inner.bottom());
    // The near hill is drawn second, so it covers the far hill where the two overlap. No pen is
    // set, so the hills have no outline.
    p.setBrush(QColor(40, 95, 45));
    p.drawPath(nearHill);

    QPainterPath bird;
    const QPointF c(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.3);
    const qreal w = inner.width() * 0.12;
    bird.moveTo(c.x() - w, c.y() - w * 0.3);
    bird.quadTo(c.x() - w * 0.5, c.y() - w * 0.6, c.x(), c.y());
    bird.quadTo(c.x() + w * 0.5, c.y() - w * 0.6, c.x() + w, c.y() - w * 0.3);
    // The bird is a stroked curve with no fill: two quadratic wings, each w wide, meeting at c.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.drawPath(bird);
    return pixmap;
}

// --- FileSearchAnimation ---

FileSearchAnimation::FileSearchAnimation(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    // Ten frames a second; each tick advances the frame, wrapping to 0 after the last one, and
    // asks for a repaint.
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % FrameCount;
        update();
    });
}

void FileSearchAnimation::start() { m_timer->start(); }

void FileSearchAnimation::stop() { m_timer->stop(); }

bool FileSearchAnimation::isRunning() const { return m_timer->isActive(); }

// This is also the fixed size that TMessageForm gives the animation.
QSize FileSearchAnimation::sizeHint() const { return {80, 50}; }

void FileSearchAnimation::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);

    // The folder.
    const QRectF folder(area.left() + area.width() * 0.15, area.top() + area.height() * 0.3, area.width() * 0.55,
                        area.height() * 0.6);
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(
        QRectF(folder.left(), folder.top() - folder.height() * 0.15, folder.width() * 0.4, folder.height() * 0.2));
    p.drawRect(folder);

    // The glass circles over it, one step per frame.
    const qreal angle = 2.0 * std::numbers::pi * m_frame / FrameCount;
    const qreal radius = std::min(area.width(), area.height()) * 0.18;
    const QPointF centre(folder.center().x() + folder.width() * 0.3 * std::cos(angle),
                         folder.center().y() + folder.height() * 0.25 * std::sin(angle));
    p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    // The handle runs diagonally down and right, from 0.7 r on each axis (about 0.99 r from the
    // centre, at the lens's rim) out to 1.6 r.
    p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.6, radius * 1.6));
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(QColor(200, 230, 255, 170));
    p.drawEllipse(centre, radius, radius);
}

// --- TMessageForm ---

TMessageForm::TMessageForm(QWidget* owner)
    : QDialog(owner, kFixedDialogFlags)
    , MessageLabel(centredLabel(this))
    , ProductLabel(centredLabel(this))
    , PictureImage(new QLabel(this))
    , ProgressBar(new QProgressBar(this))
    , SearchAnimation(new FileSearchAnimation(this))
{
    setObjectName(QStringLiteral("MessageForm"));
    setWindowTitle(ProductName());
    // Non-modal, so other windows keep taking input while the status is on show.
    setModal(false);

    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    ProductLabel->setObjectName(QStringLiteral("ProductLabel"));
    ProductLabel->setText(ProductName());
    QFont large = ProductLabel->font();
    large.setPointSize(20);
    large.setBold(true);
    ProductLabel->setFont(large);

    PictureImage->setObjectName(QStringLiteral("PictureImage"));
    PictureImage->setAlignment(Qt::AlignCenter);
    PictureImage->setPixmap(statusPicture(QSize(96, 64)));

    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    makeGaugeBlue(ProgressBar);
    ProgressBar->setFixedHeight(16);
    keepRoomWhenHidden(ProgressBar);
    ProgressBar->hide();

    SearchAnimation->setObjectName(QStringLiteral("SearchAnimation"));
    SearchAnimation->setFixedSize(SearchAnimation->sizeHint());
    keepRoomWhenHidden(SearchAnimation);
    SearchAnimation->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessageLabel);
    layout->addWidget(ProductLabel);
    layout->addWidget(PictureImage, 0, Qt::AlignHCenter);
    layout->addWidget(ProgressBar);
    layout->addWidget(SearchAnimation, 0, Qt::AlignHCenter);

    // Room for two lines of status text; longer texts wrap within it.
    MessageLabel->setMinimumHeight(MessageLabel->fontMetrics().lineSpacing() * 2);
    // The height is fixed from the size hint while the gauge and animation are hidden but still
    // holding their room, so showing them later changes nothing.
    setFixedWidth(320);
    setFixedHeight(sizeHint().height());
}

void TMessageForm::setText(const QString& text)
{
    MessageLabel->setText(text);
    // Repaints at once so the new text shows even when the caller does not return to the event
    // loop.
    if (MessageLabel->isVisible())
        MessageLabel->repaint();
}

QString TMessageForm::text() const { return MessageLabel->text(); }

void TMessageForm::showAnimation(bool running)
{
    // The animation is shown in either case; with running false the glass stands still at its
    // current frame.
    SearchAnimation->show();
    if (running)
        SearchAnimation->start();
    else
        SearchAnimation->stop();
}

void TMessageForm::hideAnimation()
{
    SearchAnimation->stop();
    SearchAnimation->hide();
}

void TMessageForm::showGauge(int minimum, int maximum)
{
    // A maximum below the minimum is raised to the minimum: showGauge(10, 5) gives the range
    // 10..10.
    ProgressBar->setRange(minimum, std::max(minimum, maximum));
    ProgressBar->setValue(minimum);
    ProgressBar->show();
}

void TMessageForm::hideGauge() { ProgressBar->hide(); }

void TMessageForm::setProgress(int value)
{
    // The value is clamped to the gauge's range, so stepping past the end stays at the maximum.
    ProgressBar->setValue(std::clamp(value, ProgressBar->minimum(), ProgressBar->maximum()));
    if (ProgressBar->isVisible())
        ProgressBar->repaint();
}

void TMessageForm::stepProgress(int by) { setProgress(ProgressBar->value() + by); }

void TMessageForm::showAndRepaint()
{
    show();
    raise();
    repaintNow(this);
}

void TMessageForm::refresh() { repaintNow(this); }

void TMessageForm::showEvent(QShowEvent* event)
{
    // The window is centred again on every show, after its size has been fixed.
    centreOnScreen(this);
    QDialog::showEvent(event);
}

// --- TProcessForm ---

TProcessForm::TProcessForm(QWidget* owner)
    : QDialog(owner, kFixedDialogFlags)
    , Line1Label(centredLabel(this))
    , Line2Label(centredLabel(this))
    , ProgressBar(new QProgressBar(this))
    , CountLabel(centredLabel(this))
    , ItemLabel(centredLabel(this))
    , StopButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("ProcessForm"));
    setWindowTitle(QStringLiteral("Messages"));
    // The only window that takes input while it is shown: nothing else
    // starts while the operation runs, and its button can be clicked.
    setWindowModality(Qt::ApplicationModal);
    Line1Label->setObjectName(QStringLiteral("Line1Label"));
    Line2Label->setObjectName(QStringLiteral("Line2Label"));
    Line2Label->setMinimumHeight(Line2Label->fontMetrics().lineSpacing() * 2);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    ItemLabel->setObjectName(QStringLiteral("ItemLabel"));
    // A long path is cut in its middle rather than wrapped.
    ItemLabel->setWordWrap(false);
    ItemLabel->setMinimumHeight(ItemLabel->fontMetrics().lineSpacing());
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    makeGaugeBlue(ProgressBar);
    ProgressBar->setFixedHeight(18);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    // Not auto-default, so pressing Return in the window does not press this button.
    StopButton->setAutoDefault(false);
    keepRoomWhenHidden(StopButton);
    // Hidden until allowStop is called; the room it keeps still counts in the fixed height.
    StopButton->hide();
    connect(StopButton, &QPushButton::clicked, this, &TProcessForm::requestStop);
    // The window starts as an empty run, with no count text and a full bar.
    setMaximum(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar);
    layout->addWidget(CountLabel);
    layout->addWidget(ItemLabel);
    layout->addWidget(Line1Label);
    layout->addWidget(Line2Label);
    layout->addWidget(StopButton, 0, Qt::AlignHCenter);
    setFixedWidth(480);
    setFixedHeight(sizeHint().height());
}

void TProcessForm::setLine1(const QString& text) { Line1Label->setText(text); }

void TProcessForm::setLine2(const QString& text) { Line2Label->setText(text); }

QString TProcessForm::line1() const { return Line1Label->text(); }

QString TProcessForm::line2() const { return Line2Label->text(); }

void TProcessForm::setMaximum(int maximum)
{
    // A range of 0..0 would make the bar "busy"; an empty run shows as done.
    m_maximum = std::max(maximum, 0);
    // Example: a maximum of 0 gives the range 0..1 with value 1, a full bar. A maximum of 5 gives
    // the range 0..5 starting at 0. A negative maximum counts as 0.
    ProgressBar->setRange(0, std::max(m_maximum, 1));
    ProgressBar->setValue(m_maximum > 0 ? 0 : 1);
    showCount();
}

int TProcessForm::maximum() const { return m_maximum; }

// An empty run reports position 0 even though its bar holds the value 1.
int TProcessForm::position() const { return m_maximum > 0 ? ProgressBar->value() : 0; }

void TProcessForm::setPosition(int position)
{
    // The position is clamped to the bar's range, and the count label is rewritten on each call.
    ProgressBar->setValue(std::clamp(position, ProgressBar->minimum(), ProgressBar->maximum()));
    showCount();
}

void TProcessForm::step() { setPosition(position() + 1); }

void TProcessForm::setItem(const QString& item)
{
    // The full text stays in the tooltip, which is also what item() returns.
    ItemLabel->setToolTip(item);
    // The room is the width less 40 pixels of margin, never under 40. A 480-pixel window leaves
    // 440 pixels, and a longer path loses its middle to an ellipsis.
    const int room = std::max(40, width() - 40);
    ItemLabel->setText(ItemLabel->fontMetrics().elidedText(item, Qt::ElideMiddle, room));
}

QString TProcessForm::item() const { return ItemLabel->toolTip(); }

QString ProgressCountText(int position, int total)
{
    if (total <= 0)
        return {};
    // The position is held to 1..total: (0, 10) gives "1 of 10" and (12, 10) gives "10 of 10". A
    // total of 0 or less gives an empty text.
    return QStringLiteral("%1 of %2").arg(std::clamp(position, 1, total)).arg(total);
}

QString TProcessForm::countText() const { return ProgressCountText(position(), m_maximum); }

void TProcessForm::showCount() { CountLabel->setText(countText()); }

void TProcessForm::allowStop(const QString& caption)
{
    StopButton->setText(caption);
    StopButton->setEnabled(true);
    StopButton->show();
}

// Tested with isHidden rather than isVisible, so stopping counts as allowed even before the window
// itself is shown.
bool TProcessForm::stopAllowed() const { return !StopButton->isHidden(); }

void TProcessForm::requestStop()
{
    // The request is ignored when no stop was allowed, and on every request after the first.
    if (!stopAllowed() || m_stopRequested)
        return;
    m_stopRequested = true;
    StopButton->setEnabled(false);
    setLine2(QStringLiteral("Stopping..."));
}

void TProcessForm::closeEvent(QCloseEvent* event)
{
    // The close box stops what can be stopped; the window itself goes when
    // the operation ends.
    requestStop();
    // Ignoring the event keeps the window open.
    event->ignore();
}

void TProcessForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape would otherwise reject the dialog and close it; here it only asks the operation
        // to stop.
        requestStop();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProcessForm::showAndRepaint()
{
    show();
    raise();
    repaintNow(this);
}

// Paints at once and runs pending events; this is how a click on the stop button reaches
// requestStop while the work goes on.
void TProcessForm::processEvents() { repaintNow(this); }

void TProcessForm::showEvent(QShowEvent* event)
{
    centreOnScreen(this);
    QDialog::showEvent(event);
}

// --- scopes ---

StatusWindowScope::StatusWindowScope(const QString& text, QWidget* owner)
    : WindowScope<TMessageForm>(owner)
{
    get()->setText(text);
    get()->showAndRepaint();
}

// The first line and the range are set before the window shows, so its first paint already
// contains them.
ProcessWindowScope::ProcessWindowScope(const QString& line1, int maximum, QWidget* owner)
    : WindowScope<TProcessForm>(owner)
{
    get()->setLine1(line1);
    get()->setMaximum(maximum);
    get()->showAndRepaint();
}

}  // namespace kv::common
