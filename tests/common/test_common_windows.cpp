// Message boxes, the modal-window entry point, the two progress windows and
// the control locking helpers.
#include "TestApplication.h"

#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "common/ui/MessageBoxes.h"
#include "common/ui/ShowModal.h"
#include "common/ui/StatusWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace kv::common;

namespace {

// Builds the shared QApplication before any widget exists, and points the log at a new temporary
// directory for each test.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() { kv::test::testApplication<QApplication>(); }
    void SetUp() override { setLogFile(logDir.filePath(QStringLiteral("Kestrelview.log"))); }
    // The log path is cleared with an empty string before the fixture's temporary directory is
    // removed along with it.
    void TearDown() override { setLogFile(QString()); }

    QTemporaryDir logDir;
};

// Runs pending events for a while (timers included).
void runEventsFor(int ms)
{
    // Processes events in slices of up to 10 ms until the time has passed, so timers and
    // animations fire during the wait. The call can run past ms by about one slice.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Only status windows that are currently showing count. Hidden status windows and other top-level
// widgets are skipped, so tests can use this to look for windows left open.
QList<TMessageForm*> visibleStatusWindows()
{
    QList<TMessageForm*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TMessageForm*>(w); f && f->isVisible())
            out << f;
    return out;
}

// --- message boxes ---

TEST_F(WindowTest, MessageBoxesCarryTheTitleIconAndButtonsOfTheirKind)
{
    // For each kind, the expected icon, button set and escape button. Escape goes to Cancel when
    // the box has it, otherwise to No, otherwise to Ok.
    const struct {
        MessageKind kind;
        MessageButtons buttons;
        MessageAnswer defaultAnswer;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons standard;
        QMessageBox::StandardButton escape;
    } cases[] = {
        {MessageKind::Error, MessageButtons::Ok, MessageAnswer::Ok, QMessageBox::Critical, QMessageBox::Ok,
         QMessageBox::Ok},
        {MessageKind::Information, MessageButtons::Ok, MessageAnswer::Ok, QMessageBox::Information, QMessageBox::Ok,
         QMessageBox::Ok},
        {MessageKind::Warning, MessageButtons::OkCancel, MessageAnswer::Cancel, QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel},
        {MessageKind::Question, MessageButtons::YesNo, MessageAnswer::Yes, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        // Questions before destructive actions carry the stop icon.
        {MessageKind::DestructiveQuestion, MessageButtons::YesNo, MessageAnswer::No, QMessageBox::Critical,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {MessageKind::Plain, MessageButtons::YesNoCancel, MessageAnswer::No, QMessageBox::NoIcon,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel},
    };
    for (const auto& c : cases) {
        // The text uses a lone carriage return as its line break and contains angle brackets. The
        // box must show a newline and the brackets literally, which needs the plain-text format.
        const Message m{c.kind, c.buttons, QStringLiteral("Line one\rLine <two>"), c.defaultAnswer};
        const auto box = createMessageBox(m);
        // The kind's name only labels failures, so one bad case can be told from the others.
        const std::string name = messageKindName(c.kind).toStdString();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Kestrelview")) << name;
        EXPECT_EQ(box->icon(), c.icon) << name;
        EXPECT_EQ(box->standardButtons(), c.standard) << name;
        EXPECT_EQ(box->standardButton(box->defaultButton()), messageBoxButton(c.defaultAnswer)) << name;
        EXPECT_EQ(box->standardButton(box->escapeButton()), c.escape) << name;
        EXPECT_EQ(box->text(), QStringLiteral("Line one\nLine <two>")) << name;
        EXPECT_EQ(box->textFormat(), Qt::PlainText) << name;
    }
    // A box the caller titled carries that title.
    Message titled{MessageKind::Question, MessageButtons::YesNo, QStringLiteral("Overwrite?"), MessageAnswer::Yes};
    // A title set on the message replaces the default product-name title.
    titled.title = QStringLiteral("File Exists");
    EXPECT_EQ(createMessageBox(titled)->windowTitle(), QStringLiteral("File Exists"));
}

// A box listing many files scrolls them in a list that leaves the box
// inside the screen, its buttons below the list; a short text stays text.
TEST_F(WindowTest, MessageBoxesListingManyFilesScrollInsideTheScreen)
{
    // One count stays below the threshold, so its lines remain ordinary box text. The other, 2000
    // file lines, must move into the scrolling list.
    for (const int files : {kMessageLinesShownWhole - 1, 2000}) {
        SCOPED_TRACE(files);
        QStringList lines{QStringLiteral("These Files Were Not Moved:")};
        for (int i = 0; i < files; ++i)
            lines << QStringLiteral("/pictures/holiday/IMG_%1.jpg (not found)").arg(i, 4, 10, QLatin1Char('0'));
        const Message m{MessageKind::Warning, MessageButtons::Ok, lines.join(QLatin1Char('\r')), MessageAnswer::Ok};
        const auto box = createMessageBox(m);
        // The box is shown and events are processed so that layout and screen placement are real
        // before any geometry is measured.
        box->show();
        QApplication::processEvents();
        const auto* list = box->findChild<QPlainTextEdit*>(QStringLiteral("messageList"));
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->frameGeometry().height(), screen.height());
        EXPECT_LE(box->frameGeometry().width(), screen.width());
        // The header line is always present, so the short case has fewer than
        // kMessageLinesShownWhole files in total and must have no list.
        if (files < kMessageLinesShownWhole) {
            EXPECT_EQ(list, nullptr);
            EXPECT_EQ(box->text(), lines.join(QLatin1Char('\n')));
        } else {
            ASSERT_NE(list, nullptr);
            // With a list, only the header line stays as box text. The remaining lines, joined by
            // newlines, go into the read-only list.
            EXPECT_EQ(box->text(), lines.first());
            EXPECT_EQ(list->toPlainText(), lines.mid(1).join(QLatin1Char('\n')));
            EXPECT_TRUE(list->isReadOnly());
            EXPECT_TRUE(list->verticalScrollBar()->isVisible());
            const auto* buttons = box->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            // The top of the button box must not lie above the list's bottom edge, so the buttons
            // sit below the list. The -1 lets the two touch.
            EXPECT_GT(buttons->mapTo(box.get(), QPoint(0, 0)).y(),
                      list->mapTo(box.get(), QPoint(0, list->height())).y() - 1);
        }
        box->hide();
    }
}

TEST_F(WindowTest, TheMessageBoxIsTheDefaultResponderAndReportsTheButtonPressed)
{
    // What the program's wiring installs (app::wireProgram).
    installMessageBoxes();
    // Compares addresses, so the active responder must be the very message-box responder object,
    // not just one of the same kind.
    ASSERT_EQ(&activeResponder(), static_cast<MessageResponder*>(&messageBoxResponder()));

    QString seenTitle;
    // askDestructive blocks inside a modal loop, so a 10 ms repeating timer polls from inside that
    // loop. It records the active box's title and clicks No.
    QTimer clicker;
    clicker.setInterval(10);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seenTitle = box->windowTitle();
            box->button(QMessageBox::No)->click();
        }
    });
    clicker.start();
    // Answering No to a destructive question reads as false.
    EXPECT_FALSE(askDestructive(QStringLiteral("Delete this place?")));
    // Stopping the timer here stops it from clicking boxes shown later in the test.
    clicker.stop();
    EXPECT_EQ(seenTitle, QStringLiteral("Kestrelview"));

    // A scripted responder takes over while installed.
    ScriptedMessages scripted{MessageAnswer::Yes};
    EXPECT_TRUE(askQuestion(QStringLiteral("Scripted?")));
}

// --- modal windows ---

TEST_F(WindowTest, ShowModalLetsAHandlerDecideWithoutShowing)
{
    QDialog dialog;
    // The dialog's only push button accepts it, and the handler finds that button by type.
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    bool wasVisible = true;
    {
        // While this scope lives, showModal passes the dialog to the handler instead of running
        // it. The handler sees that the dialog is still hidden, clicks OK, and its return value
        // becomes showModal's result.
        ModalHandlerScope scope([&](QObject& window) {
            auto& d = static_cast<QDialog&>(window);
            wasVisible = d.isVisible();
            d.findChild<QPushButton*>()->click();
            return d.result();
        });
        EXPECT_EQ(showModal(dialog), QDialog::Accepted);
    }
    EXPECT_FALSE(wasVisible);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    {
        // The handler returns Rejected without touching the dialog, yet the dialog's result
        // changes from Accepted to Rejected. showModal must therefore store the handler's answer
        // on the dialog.
        ModalHandlerScope scope([](QObject&) { return QDialog::Rejected; });
        EXPECT_EQ(showModal(dialog), QDialog::Rejected);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }

    // Without a handler the window really runs until it is closed.
    QTimer::singleShot(20, ok, &QPushButton::click);
    EXPECT_EQ(showModal(dialog), QDialog::Accepted);
}

// --- status window ---

TEST_F(WindowTest, StatusWindowShowsItsPartsAndKeepsItsSize)
{
    TMessageForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kestrelview"));
    EXPECT_EQ(form.ProductLabel->text(), QStringLiteral("Kestrelview"));
    // The product name is more than one and a half times the application font, using integer
    // arithmetic. For example, a 9 pt base gives 13, so at least 14 pt is needed.
    EXPECT_GT(form.ProductLabel->font().pointSize(), QApplication::font().pointSize() * 3 / 2);
    EXPECT_FALSE(form.PictureImage->pixmap().isNull());
    EXPECT_FALSE(form.isModal());
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes keep the window at a fixed size.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());

    form.setText(QStringLiteral("Loading Pictures Please Wait"));
    form.showAndRepaint();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.text(), QStringLiteral("Loading Pictures Please Wait"));
    EXPECT_EQ(form.MessageLabel->text(), form.text());
    EXPECT_FALSE(form.ProgressBar->isVisible());
    EXPECT_FALSE(form.SearchAnimation->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred on the primary screen's available area to within 2 pixels, measured as a Manhattan
    // distance.
    EXPECT_LE((form.geometry().center() - screen.center()).manhattanLength(), 2);

    // The size is taken before the gauge and animation appear, because showing them must not
    // resize the window.
    const QSize size = form.size();
    // showGauge sets the range and starts the value at the minimum, 10 here.
    form.showGauge(10, 20);
    form.showAnimation(false);
    form.refresh();
    EXPECT_TRUE(form.ProgressBar->isVisible());
    EXPECT_TRUE(form.SearchAnimation->isVisible());
    EXPECT_EQ(form.size(), size);
    EXPECT_EQ(form.ProgressBar->minimum(), 10);
    EXPECT_EQ(form.ProgressBar->maximum(), 20);
    EXPECT_EQ(form.ProgressBar->value(), 10);
    form.setProgress(15);
    EXPECT_EQ(form.ProgressBar->value(), 15);
    // A value past the range is clamped to the maximum: 99 becomes 20.
    form.setProgress(99);
    EXPECT_EQ(form.ProgressBar->value(), 20);
    form.hideGauge();
    form.hideAnimation();
    EXPECT_FALSE(form.ProgressBar->isVisible());
    EXPECT_EQ(form.size(), size);
}

TEST_F(WindowTest, TheGaugesAreBlue)
{
    TMessageForm status;
    TProcessForm process;
    // Each bar is filled to its maximum and drawn offscreen. Its middle pixel must be pure blue,
    // whatever the platform style would paint.
    for (QProgressBar* bar : {status.ProgressBar, process.ProgressBar}) {
        bar->setRange(0, 10);
        bar->setValue(10);
        bar->resize(200, 18);
        bar->show();
        const QImage image = bar->grab().toImage();
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0, 0, 255));
    }
}

TEST_F(WindowTest, TheSearchAnimationMovesOnlyWhileRunning)
{
    TMessageForm form;
    // Starting the animation with true makes it run, so its frame must move within 600 ms.
    form.showAnimation(true);
    form.showAndRepaint();
    EXPECT_TRUE(form.SearchAnimation->isRunning());
    const int start = form.SearchAnimation->frame();
    runEventsFor(600);
    EXPECT_NE(form.SearchAnimation->frame(), start);

    // Stopping the animation with false leaves it visible on the frame it reached, and the frame
    // must not advance afterwards.
    form.showAnimation(false);
    EXPECT_TRUE(form.SearchAnimation->isVisible());
    const int stopped = form.SearchAnimation->frame();
    runEventsFor(250);
    EXPECT_EQ(form.SearchAnimation->frame(), stopped);
    const QImage image = form.SearchAnimation->grab().toImage();
    // The corner and centre pixels must differ, so the stopped animation still draws a picture
    // rather than a blank area.
    EXPECT_NE(image.pixelColor(0, 0), image.pixelColor(image.width() / 2, image.height() / 2));
}

TEST_F(WindowTest, StatusWindowScopeClosesTheWindowOnEveryPath)
{
    // QPointer becomes null once the window is destroyed, which shows whether the scope deleted it
    // rather than only hiding it.
    QPointer<TMessageForm> seen;
    {
        StatusWindowScope status(QStringLiteral("Packing Tables Please Wait"));
        seen = status.get();
        EXPECT_TRUE(status->isVisible());
        EXPECT_EQ(status->text(), QStringLiteral("Packing Tables Please Wait"));
    }
    EXPECT_TRUE(seen.isNull());

    try {
        StatusWindowScope status(QStringLiteral("Clearing Users Table."));
        seen = status.get();
        status->showGauge(0, 3);
        ASSERT_EQ(visibleStatusWindows().size(), 1);
        // The exception leaves the scope by stack unwinding. The window must still be destroyed
        // and none may remain visible.
        throw std::runtime_error("engine error");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(seen.isNull());
    EXPECT_TRUE(visibleStatusWindows().isEmpty());

    // An owner that goes first takes the window with it; the scope copes.
    auto owner = std::make_unique<QWidget>();
    {
        // Destroying the owner destroys the window as its child. The scope's get then returns
        // null, and its destructor must still work after that.
        StatusWindowScope status(QStringLiteral("owned"), owner.get());
        owner.reset();
        EXPECT_EQ(status.get(), nullptr);
    }
}

// A box that ends the work of a "Please Wait" (or "Messages") window comes
// once the window has closed; a question is asked at once, over it.
TEST_F(WindowTest, StatusWindowsCloseBeforeTheBoxThatEndsTheirWork)
{
    // Records how many status windows were showing when each box came.
    struct Recorder : MessageResponder {
        QStringList seen;
        MessageAnswer respond(const Message& m) override
        {
            int shown = static_cast<int>(visibleStatusWindows().size());
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<TProcessForm*>(w) && w->isVisible())
                    ++shown;
            seen << QStringLiteral("%1 over %2").arg(m.text).arg(shown);
            return m.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
        }
    };
    const struct {
        const char* name;
        // Runs the work inside a scope of one window type, so the window is open during the work
        // and closes when the function returns.
        std::function<void(const std::function<void()>&)> during;
    } windows[] = {
        {"Please Wait",
         [](const std::function<void()>& work) {
             StatusWindowScope wait(QStringLiteral("Please Wait Creating Preview!"));
             work();
         }},
        {"Messages",
         [](const std::function<void()>& work) {
             ProcessWindowScope process(QStringLiteral("Loading Database Please Wait"), 3);
             work();
         }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        Recorder recorder;
        ResponderScope scope(recorder);
        w.during([] {
            EXPECT_TRUE(askQuestion(QStringLiteral("Go on?")));
            showError(QStringLiteral("Error: The picture could not be written"));
            showInformation(QStringLiteral("Operation Compleated"));
        });
        // The question is asked at once while the window is still up (count 1). The error and
        // information boxes are held until the scope has closed the window (count 0), and they
        // keep their order.
        EXPECT_EQ(recorder.seen, (QStringList{"Go on? over 1", "Error: The picture could not be written over 0",
                                              "Operation Compleated over 0"}));
    }
}

// --- progress window ---

TEST_F(WindowTest, ProgressWindowCountsItemsUnderTwoLines)
{
    TProcessForm form;
    TMessageForm status;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Messages"));
    // The progress window is wider than the status window, and both have a fixed size.
    EXPECT_GT(form.width(), status.width());
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.Line1Label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(form.Line2Label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    // The scope shows the window with the first line as its text, a maximum of 3 and a position of
    // 0.
    ProcessWindowScope scope(QStringLiteral("Loading Database Please Wait"), 3);
    TProcessForm& p = *scope;
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.line1(), QStringLiteral("Loading Database Please Wait"));
    EXPECT_EQ(p.maximum(), 3);
    EXPECT_EQ(p.position(), 0);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((p.geometry().center() - screen.center()).manhattanLength(), 2);
    // Four directories are stepped through against a maximum of 3. The last step must not move the
    // position past 3, but the second line still updates.
    for (const char* dir : {"/pictures/a", "/pictures/b", "/pictures/c", "/pictures/d"}) {
        p.setLine2(QString::fromUtf8(dir));
        p.step();
        p.processEvents();
    }
    EXPECT_EQ(p.line2(), QStringLiteral("/pictures/d"));
    EXPECT_EQ(p.position(), 3);  // never past the maximum

    // No items: the gauge shows as done rather than busy.
    p.setMaximum(0);
    EXPECT_EQ(p.maximum(), 0);
    EXPECT_EQ(p.ProgressBar->value(), p.ProgressBar->maximum());
    EXPECT_GT(p.ProgressBar->maximum(), p.ProgressBar->minimum());
}

// --- control locking ---

enum class Locking { ReadOnlyPainted, ReadOnlyBlackPainted, DisabledBlackPainted, Disabled, ReadOnlyColourKept };

// The data-bound lookup and radio types are tried before the Qt types. A widget that matches none
// of them fails the test instead of passing silently.
bool isReadOnly(QWidget* w)
{
    if (auto* lookup = qobject_cast<DBLookupComboBox*>(w))
        return lookup->isReadOnly();
    if (auto* radios = qobject_cast<DBRadioGroup*>(w))
        return radios->isReadOnly();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return spin->isReadOnly();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->isReadOnly();
    ADD_FAILURE() << "no read-only state";
    return false;
}

TEST_F(WindowTest, LockingHelpersSetStateAndColourByKind)
{
    // Locked fields are painted in the button face colour, so it must differ from white, or the
    // locked and unlocked checks could not tell the two states apart.
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    ASSERT_NE(buttonFace, QColor(Qt::white));
    using Helper = void (*)(QWidget*, bool);
    const struct {
        const char* kind;
        std::function<QWidget*()> make;
        Helper helper;
        Locking locking;
    } cases[] = {
        {"edit", [] { return new QLineEdit; }, SetEditReadOnly, Locking::ReadOnlyPainted},
        {"masked edit",
         [] {
             auto* e = new QLineEdit;
             e->setInputMask(QStringLiteral("99/99/9999"));
             return e;
         },
         SetEditReadOnly, Locking::ReadOnlyPainted},
        {"spin edit", [] { return new QSpinBox; }, SetEditReadOnly, Locking::ReadOnlyPainted},
        {"data-bound edit", [] { return new DBEdit; }, SetEditReadOnly, Locking::ReadOnlyPainted},
        {"data-bound memo", [] { return new DBMemo; }, SetEditReadOnly, Locking::ReadOnlyPainted},
        {"lookup combo box", [] { return new DBLookupComboBox; }, SetEditReadOnly, Locking::ReadOnlyBlackPainted},
        {"combo box", [] { return new QComboBox; }, SetControlEnabled, Locking::DisabledBlackPainted},
        {"bit button", [] { return new QPushButton; }, SetControlEnabled, Locking::Disabled},
        {"data-bound check box", [] { return new DBCheckBox; }, SetControlEnabled, Locking::Disabled},
        {"data-bound radio group", [] { return new DBRadioGroup; }, SetEditReadOnly, Locking::ReadOnlyColourKept},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> w(c.make());
        const QColor originalBase = w->palette().color(QPalette::Base);
        // Each widget is locked, unlocked and locked again. This checks both directions and that
        // the second lock works on a widget that was already unlocked.
        for (bool locked : {true, false, true}) {
            c.helper(w.get(), locked);
            const QString where = QStringLiteral("%1, locked %2").arg(QString::fromUtf8(c.kind)).arg(locked);
            const QColor base = w->palette().color(QPalette::Base);
            // Unlocking paints the base colour white rather than restoring the widget's own base
            // colour.
            const QColor expectedBase = locked ? buttonFace : QColor(Qt::white);
            switch (c.locking) {
            // Plain edits become read-only but stay enabled, with only the base colour marking the
            // state.
            case Locking::ReadOnlyPainted:
                EXPECT_EQ(isReadOnly(w.get()), locked) << qPrintable(where);
                EXPECT_TRUE(w->isEnabled()) << qPrintable(where);
                EXPECT_EQ(base, expectedBase) << qPrintable(where);
                break;
            // Combo boxes also get their Button colour painted and black text in the active group.
            // Their disabled text depends on which helper locked them.
            case Locking::ReadOnlyBlackPainted:
            case Locking::DisabledBlackPainted:
                if (c.locking == Locking::ReadOnlyBlackPainted) {
                    EXPECT_EQ(isReadOnly(w.get()), locked) << qPrintable(where);
                    EXPECT_TRUE(w->isEnabled()) << qPrintable(where);
                } else {
                    EXPECT_EQ(w->isEnabled(), !locked) << qPrintable(where);
                }
                EXPECT_EQ(base, expectedBase) << qPrintable(where);
                EXPECT_EQ(w->palette().color(QPalette::Button), expectedBase) << qPrintable(where);
                for (auto role : {QPalette::Text, QPalette::ButtonText}) {
                    EXPECT_EQ(w->palette().color(QPalette::Active, role), QColor(Qt::black)) << qPrintable(where);
                    // A locked plain combo box is disabled and stays readable;
                    // a disabled lookup box looks disabled.
                    const QColor disabledText = c.locking == Locking::DisabledBlackPainted
                                                    ? QColor(Qt::black)
                                                    : QApplication::palette().color(QPalette::Disabled, role);
                    EXPECT_EQ(w->palette().color(QPalette::Disabled, role), disabledText) << qPrintable(where);
                }
                // Even in the disabled group, the button colour matches the button face so that a
                // locked combo box keeps one background.
                EXPECT_EQ(w->palette().color(QPalette::Disabled, QPalette::Button), buttonFace) << qPrintable(where);
                break;
            case Locking::Disabled: EXPECT_EQ(w->isEnabled(), !locked) << qPrintable(where); break;
            // The radio group changes only its read-only state and keeps the base colour it had
            // before.
            case Locking::ReadOnlyColourKept:
                EXPECT_EQ(isReadOnly(w.get()), locked) << qPrintable(where);
                EXPECT_TRUE(w->isEnabled()) << qPrintable(where);
                EXPECT_EQ(base, originalBase) << qPrintable(where);
                break;
            }
        }
    }
}

// An editable lookup box that its window disables is drawn as disabled:
// not on the editable white, and its text not in the enabled black.
TEST_F(WindowTest, ADisabledLookupBoxLooksDisabled)
{
    DBLookupComboBox combo;
    combo.addItems({QStringLiteral("Family")});
    combo.setCurrentIndex(0);
    combo.resize(160, combo.sizeHint().height());
    combo.show();
    // The box is unlocked first, so any difference comes only from disabling it.
    SetEditReadOnly(&combo, false);
    // The ink is the darkest pixel on the middle row, scanned from x=4 to half the width. The
    // field colour is sampled at the horizontal centre, 3 pixels from the top.
    const auto inkAndField = [&combo] {
        const QImage picture = combo.grab().toImage();
        const int y = picture.height() / 2;
        QColor darkest(Qt::white);
        for (int x = 4; x < picture.width() / 2; ++x)
            if (QColor(picture.pixel(x, y)).lightness() < darkest.lightness())
                darkest = picture.pixel(x, y);
        return std::pair{darkest, QColor(picture.pixel(picture.width() / 2, 3))};
    };
    const auto [enabledInk, enabledField] = inkAndField();
    combo.setEnabled(false);
    const auto [disabledInk, disabledField] = inkAndField();
    EXPECT_NE(disabledField, enabledField);
    // When disabled, the text must be at least 40 lightness steps lighter than the enabled text.
    EXPECT_GT(disabledInk.lightness(), enabledInk.lightness() + 40);
}

TEST_F(WindowTest, ALockedLookupComboBoxCannotBeChanged)
{
    DBLookupComboBox combo;
    combo.addItems({QStringLiteral("Family"), QStringLiteral("Friends")});
    combo.setCurrentIndex(0);
    combo.show();
    SetEditReadOnly(&combo, true);
    // A locked box refuses to open its list, and the Down key does not change the selection.
    combo.showPopup();
    EXPECT_FALSE(combo.view()->isVisible());
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentIndex(), 0);

    // Unlocking restores keyboard changes, so Down moves to the second item.
    SetEditReadOnly(&combo, false);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentIndex(), 1);
}

}  // namespace
