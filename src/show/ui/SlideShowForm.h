#pragma once

#include "show/SlideImage.h"
#include "show/SlideShow.h"

#include <QDialog>
#include <QList>

class QFrame;
class QLabel;
class QTimer;
class QToolButton;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::show {

// "Slide Show": the pictures of SearchResult one after another on a timer.
// A click on the picture shows the control panel (and stops the timer) or
// hides it again (and starts the timer).
class TSlideShowForm : public QDialog {
    Q_OBJECT
public:
    explicit TSlideShowForm(data::TProgramDataForm& dm, QWidget* owner = nullptr);

    void LoadSlide();
    void SetCaption();
    void Timer1Timer();
    void ImageClick();
    void ContinueBtnClick();
    void NextBtnClick();
    void PreviousBtnClick();
    void InfoBtnClick();
    void NumberBtnClick();
    void HelpBtnClick();
    // Home and End: the first and the last picture.
    void FirstSlideClick();
    void LastSlideClick();

    // The window's parts. The control panel's buttons, in their order there:
    enum class Button { DisplayImageNumber, Help, PreviousPicture, NextPicture, PictureInformation, ContinueSlideShow };
    QToolButton* button(Button which) const { return m_buttons[static_cast<qsizetype>(which)]; }
    QLabel* imageNumber() const { return ImageNumber; }
    QFrame* controlPanel() const { return ControlPanel; }
    QTimer* timer() const { return Timer1; }
    const SlidePosition& position() const { return m_position; }
    const SlideSource& source() const { return m_source; }
    // How many slides were decoded: paints and resizes never decode.
    int decodes() const { return m_decodes; }
    // The fitted picture and where it was last drawn.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PaintSlide(QPainter& painter);
    void showControlPanel(bool shown);
    void placeImageNumber();
    QSize screenSize() const;

    data::TProgramDataForm& m_dm;
    SlidePosition m_position;
    SlideSource m_source;
    SlideImage m_slide;
    QImage m_fitted;
    QSize m_fittedFor;
    double m_enlargement;
    int m_decodes = 0;
    bool m_painting = false;

    QTimer* Timer1;
    QLabel* ImageNumber;
    QFrame* ControlPanel;
    QList<QToolButton*> m_buttons;
};

// Runs the slide show over SearchResult; false (nothing shown) when it is
// empty.
bool RunSlideShow(data::TProgramDataForm& dm, QWidget* owner = nullptr);

// The person slide show over the chosen person groups (none: every group):
// the default pictures of those persons that the user may see, deceased
// persons only when asked, else "Sorry, We did not find any data that
// matched your search Criteria!".
bool RunPersonSlideShow(data::TProgramDataForm& dm, const QList<qint64>& groupIds, bool includeDeceased,
                        QWidget* owner = nullptr);

}  // namespace kv::show
