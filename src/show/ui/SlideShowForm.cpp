/*
 * A dialog that shows the SearchResult pictures one at a time. LoadSlide takes the next index from
 * SlidePosition, reads its SlideSource and decodes the image once for the screen size. A paint
 * only fits that decoded image to the window, and keeps the fitted copy for as long as the window
 * size stays the same. A QTimer moves the show on. Clicking the picture or pressing Space toggles
 * the control panel, and with it stops or restarts the timer. The panel's buttons and the arrow,
 * Home and End keys move the position and load the new slide at once.
 */
#include "show/ui/SlideShowForm.h"

#include "common/ColourValue.h"
#include "common/HelpGuide.h"
#include "common/ui/HelpWindow.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "data/Table.h"
#include "pictures/ui/form/PictureForm.h"
#include "search/QueryBuilder.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace kv::show {

namespace {

// The control panel's buttons, by hint.
struct PanelButton {
    const char* hint;
    QStyle::StandardPixmap icon;
    // The member run on a click; the constructor connects a button only when this is set.
    void (TSlideShowForm::*click)();
};

// In the order of Button.
const PanelButton kPanelButtons[] = {
    {.hint = "Display Image Number", .icon = QStyle::SP_FileDialogListView, .click = &TSlideShowForm::NumberBtnClick},
    {.hint = "Help", .icon = QStyle::SP_DialogHelpButton, .click = &TSlideShowForm::HelpBtnClick},
    {.hint = "Previous Picture", .icon = QStyle::SP_MediaSeekBackward, .click = &TSlideShowForm::PreviousBtnClick},
    {.hint = "Next Picture", .icon = QStyle::SP_MediaSeekForward, .click = &TSlideShowForm::NextBtnClick},
    {.hint = "Picture Information", .icon = QStyle::SP_MessageBoxInformation, .click = &TSlideShowForm::InfoBtnClick},
    {.hint = "Continue Slide Show", .icon = QStyle::SP_MediaPlay, .click = &TSlideShowForm::ContinueBtnClick},
};

constexpr int kHelpContext = 9870;
// The design size, used at first and again for each side whose stored length reaches the screen's
// available size.
constexpr int kFallbackWidth = 568;
constexpr int kFallbackHeight = 395;

}  // namespace

TSlideShowForm::TSlideShowForm(data::TProgramDataForm& dm, QWidget* owner)
    : QDialog(owner)
    , m_dm(dm)
    , m_position(dm.SearchResult.size())
    , m_enlargement(SlideEnlargement(data::SystemInfo().ShowMaxSize))
{
    setObjectName(QStringLiteral("SlideShowForm"));
    setProperty("helpContext", kHelpContext);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    // PaintSlide fills the whole window with the background itself, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kFallbackWidth, kFallbackHeight);

    ImageNumber = new QLabel(this);
    ImageNumber->setObjectName(QStringLiteral("ImageNumber"));
    ImageNumber->setAutoFillBackground(true);
    ImageNumber->setFrameShape(QFrame::Panel);
    ImageNumber->setMargin(4);
    ImageNumber->hide();

    ControlPanel = new QFrame(this);
    ControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    ControlPanel->setAutoFillBackground(true);
    ControlPanel->setFrameShape(QFrame::Panel);
    auto* row = new QHBoxLayout(ControlPanel);
    row->setContentsMargins(4, 4, 4, 4);
    for (const PanelButton& b : kPanelButtons) {
        auto* button = new QToolButton(ControlPanel);
        button->setToolTip(QString::fromLatin1(b.hint));
        button->setIcon(style()->standardIcon(b.icon));
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        // The keys belong to the show, not to a button that has the focus.
        button->setFocusPolicy(Qt::NoFocus);
        if (b.click)
            connect(button, &QToolButton::clicked, this, b.click);
        row->addWidget(button);
        m_buttons << button;
    }
    // Only this button is checkable, so that its pressed state follows whether the number panel
    // shows.
    button(Button::DisplayImageNumber)->setCheckable(true);
    button(Button::Help)->setEnabled(common::HelpAvailable());
    ControlPanel->adjustSize();
    ControlPanel->move(8, 8);
    ControlPanel->hide();

    Timer1 = new QTimer(this);
    connect(Timer1, &QTimer::timeout, this, &TSlideShowForm::Timer1Timer);

    new common::TSaveFormPosition(this, QStringLiteral("Slide Show"));
    // A stored size as large as the screen gives the window's design size.
    if (const QScreen* s = screen()) {
        const QSize most = s->availableGeometry().size();
        // Each side is checked on its own: a stored 800x1080 on a screen with 1040 available
        // becomes 800x395.
        if (height() >= most.height())
            resize(width(), kFallbackHeight);
        if (width() >= most.width())
            resize(kFallbackWidth, height());
    }
    const data::TSystemInfo& info = data::SystemInfo();
    if (info.ShowOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The first slide is loaded before the timer starts, so the window opens on entry 0 and the
    // first tick shows entry 1.
    LoadSlide();
    SetCaption();
    // For example, ShowInterval 3 gives 180000 ms when ShowMinutes is 1, else 3000 ms.
    Timer1->setInterval(SlideIntervalMs(info.ShowInterval, info.ShowMinutes));
    Timer1->start();
}

QSize TSlideShowForm::screenSize() const
{
    const QScreen* s = screen();
    return s ? s->size() : QSize(1920, 1080);
}

void TSlideShowForm::LoadSlide()
{
    const int index = m_position.take();
    // An empty list leaves the current slide and number text as they were.
    if (index < 0)
        return;
    m_source = ReadSlideSource(m_dm, m_dm.SearchResult.at(index));
    // The image is decoded for the screen rather than the window, so a later resize needs only a
    // refit, never a new decode.
    m_slide = DecodeSlide(m_source, data::SystemInfo().EncryptionKey, screenSize(), m_enlargement);
    ++m_decodes;
    m_fitted = QImage();
    // Clearing the size makes the next paint fit the new slide, even when the window size is
    // unchanged.
    m_fittedFor = QSize();
    // The text is kept up to date while hidden, so the number is right the moment it is shown.
    ImageNumber->setText(m_position.numberText());
    placeImageNumber();
}

void TSlideShowForm::placeImageNumber()
{
    ImageNumber->adjustSize();
    // The number panel keeps an 8-pixel margin from the right and top edges, matching the control
    // panel's 8,8 corner.
    ImageNumber->move(width() - ImageNumber->width() - 8, 8);
}

void TSlideShowForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeImageNumber();
}

void TSlideShowForm::SetCaption() { setWindowTitle(m_source.description); }

void TSlideShowForm::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    PaintSlide(painter);
}

// Paints run on the window's own thread between timer ticks, so the timer
// needs no pause here; a paint asked for while one runs is skipped.
void TSlideShowForm::PaintSlide(QPainter& painter)
{
    if (m_painting)
        return;
    m_painting = true;
    painter.fillRect(rect(), common::ColourFromStoredValue(data::SystemInfo().ShowBackground));
    // The image is refitted only when the window size differs from the last fit; m_slide stays the
    // same, so paints and resizes never decode.
    if (m_fittedFor != size()) {
        m_fitted = FitSlide(m_slide, size(), m_enlargement);
        m_fittedFor = size();
    }
    if (!m_fitted.isNull())
        painter.drawImage(SlideOrigin(size(), m_fitted.size()), m_fitted);
    m_painting = false;
}

QRect TSlideShowForm::pictureRect() const
{
    if (m_fitted.isNull())
        return QRect();
    // This uses the same origin as PaintSlide, so the rectangle matches where the picture was
    // drawn.
    return QRect(SlideOrigin(size(), m_fitted.size()), m_fitted.size());
}

void TSlideShowForm::Timer1Timer()
{
    // A tick while minimized is dropped and the position does not move, so the show resumes where
    // it stopped.
    if (isMinimized())
        return;
    LoadSlide();
    SetCaption();
    update();
}

void TSlideShowForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ImageClick();
    QDialog::mousePressEvent(event);
}

void TSlideShowForm::showControlPanel(bool shown)
{
    ControlPanel->setVisible(shown);
    // Showing the panel holds the picture while the buttons are used; hiding it starts a fresh
    // full interval.
    if (shown)
        Timer1->stop();
    else
        Timer1->start();
}

void TSlideShowForm::ImageClick() { showControlPanel(ControlPanel->isHidden()); }

void TSlideShowForm::ContinueBtnClick() { showControlPanel(false); }

// The timer is left as it is, so while the show runs the next tick keeps its own schedule.
void TSlideShowForm::NextBtnClick()
{
    LoadSlide();
    SetCaption();
    update();
}

void TSlideShowForm::PreviousBtnClick()
{
    // Stepping back two lets the take() inside NextBtnClick land on the earlier slide: with 5
    // slides and slide 2 on screen, the position goes from 3 to 1; from 0, it goes to 3.
    m_position.stepBack();
    NextBtnClick();
}

void TSlideShowForm::InfoBtnClick()
{
    // The slide on screen; only a picture the user may see (its source
    // keeps no ID otherwise) and that still exists opens.
    const qint64 id = m_source.pictureId;
    if (id < 0)
        return;
    data::Table& pictures = m_dm.PictureInfoTable;
    // The table's index order is switched to PictureID for the locate and put back afterwards, so
    // other users of the table see their former order.
    const QStringList previousOrder = pictures.indexFields();
    pictures.setIndexFieldNames(data::fields::PictureID);
    if (pictures.locate(data::fields::PictureID, id))
        pictures::OpenSlidePicture(m_dm, this);
    pictures.setIndexFieldNames(previousOrder.join(QLatin1Char(';')));
}

void TSlideShowForm::FirstSlideClick()
{
    // After moveTo, the take() inside NextBtnClick loads exactly that index.
    m_position.moveTo(0);
    NextBtnClick();
}

void TSlideShowForm::LastSlideClick()
{
    m_position.moveTo(m_position.count() - 1);
    NextBtnClick();
}

void TSlideShowForm::HelpBtnClick() { common::ShowHelp(kHelpContext); }

void TSlideShowForm::keyPressEvent(QKeyEvent* event)
{
    // Right and Left step as the panel's buttons do, Home and End go to the
    // first and the last picture, Space stops or continues the show.
    switch (event->key()) {
    case Qt::Key_Right: NextBtnClick(); return;
    case Qt::Key_Left: PreviousBtnClick(); return;
    case Qt::Key_Home: FirstSlideClick(); return;
    case Qt::Key_End: LastSlideClick(); return;
    case Qt::Key_Space: ImageClick(); return;
    // Other keys go to QDialog, which handles Escape by closing the show.
    default: QDialog::keyPressEvent(event);
    }
}

void TSlideShowForm::NumberBtnClick()
{
    const bool shown = ImageNumber->isHidden();
    ImageNumber->setVisible(shown);
    // Raised so the number stays above the control panel when both are shown.
    ImageNumber->raise();
    button(Button::DisplayImageNumber)->setChecked(shown);
}

bool RunSlideShow(data::TProgramDataForm& dm, QWidget* owner)
{
    // An empty result opens no window, so the position never has to deal with an empty count.
    if (dm.SearchResult.isEmpty())
        return false;
    TSlideShowForm form(dm, owner);
    // The dialog's result is ignored; true only means the show was opened.
    common::showModal(form);
    return true;
}

bool RunPersonSlideShow(data::TProgramDataForm& dm, const QList<qint64>& groupIds, bool includeDeceased, QWidget* owner)
{
    // An empty group list searches every group; when nothing is found, the search's message is
    // shown and no show opens.
    if (!search::FindPersonPictures(dm, PersonGroupList(groupIds), includeDeceased)) {
        common::showError(search::NothingFoundMessage(dm));
        return false;
    }
    return RunSlideShow(dm, owner);
}

}  // namespace kv::show
