/*
 * Turns a Message into a QMessageBox and shows it modally, mapping message kinds and answers onto
 * Qt's icons and standard buttons and back again. createMessageBox builds the box. When the text
 * has more lines than kMessageLinesShownWhole, addScrollingList moves all but the first line into
 * a read-only list placed above the buttons in the box's grid layout. MessageBoxResponder::respond
 * shows the box over the active window and translates the clicked button back into a
 * MessageAnswer. installMessageBoxes registers the single static responder.
 */
#include "common/ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace kv::common {

QMessageBox::Icon messageBoxIcon(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
    case MessageKind::DestructiveQuestion: return QMessageBox::Critical;
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Question: return QMessageBox::Question;
    case MessageKind::Plain: return QMessageBox::NoIcon;
    }
    // Reached only for a value outside the enumerators.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton messageBoxButton(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok: return QMessageBox::Ok;
    case MessageAnswer::Cancel: return QMessageBox::Cancel;
    case MessageAnswer::Yes: return QMessageBox::Yes;
    case MessageAnswer::No: return QMessageBox::No;
    case MessageAnswer::Abort: return QMessageBox::Abort;
    case MessageAnswer::Retry: return QMessageBox::Retry;
    case MessageAnswer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

namespace {

// Puts the lines into a scrolling list between the box's text and its
// buttons, sized to show kMessageLinesShownWhole lines and never more than
// part of the screen.
void addScrollingList(QMessageBox& box, const QStringList& lines, QWidget* parent)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttons = box.findChild<QDialogButtonBox*>();
    // This is -1 when the box has no grid layout or no button box in it; the lines are then
    // appended to the text instead of going into a list.
    const int at = grid && buttons ? grid->indexOf(buttons) : -1;
    if (at < 0) {
        box.setText(box.text() + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
        return;
    }
    auto* list = new QPlainTextEdit(&box);
    list->setObjectName(QStringLiteral("messageList"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(lines.join(QLatin1Char('\n')));
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Covers both edges of the list's frame plus 8 pixels of margin; for example, a 1-pixel frame
    // gives 10.
    const int frame = 2 * list->frameWidth() + 8;
    list->setMinimumWidth(std::min(widest + frame + list->verticalScrollBar()->sizeHint().width(), room.width() / 2));
    // Example: a line spacing of 16 with that 10-pixel margin gives 16 * 15 + 10 = 250 pixels,
    // unless that is more than half the screen's height.
    list->setFixedHeight(std::min(metrics.lineSpacing() * kMessageLinesShownWhole + frame, room.height() / 2));
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    grid->removeWidget(buttons);
    // The list takes the buttons' row, from column 1 across the remaining columns (at least one).
    // The buttons move one row down, keeping their old column and span.
    grid->addWidget(list, row, 1, 1, std::max(1, grid->columnCount() - 1));
    grid->addWidget(buttons, row + 1, column, rows, columns);
}

}  // namespace

std::unique_ptr<QMessageBox> createMessageBox(const Message& message, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(message.title.isEmpty() ? ProductName() : message.title);
    box->setIcon(messageBoxIcon(message.kind));
    // Texts carry file names and typed values; never read them as markup.
    box->setTextFormat(Qt::PlainText);
    QStringList lines = messageDisplayText(message.text).split(QLatin1Char('\n'));
    // A long list of files scrolls inside a box that fits the screen.
    const bool listed = lines.size() > kMessageLinesShownWhole;
    box->setText(listed ? lines.takeFirst() : lines.join(QLatin1Char('\n')));
    for (MessageAnswer answer : messageButtonAnswers(message.buttons))
        box->addButton(messageBoxButton(answer));
    box->setDefaultButton(messageBoxButton(message.defaultAnswer));
    box->setEscapeButton(box->button(messageBoxButton(messageEscapeAnswer(message.buttons))));
    if (listed)
        addScrollingList(*box, lines, parent);
    return box;
}

MessageAnswer MessageBoxResponder::respond(const Message& message)
{
    // Without a QApplication (a console program, or no application object at all) no box can be
    // shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return unattendedResponder().respond(message);
    const std::unique_ptr<QMessageBox> box = createMessageBox(message, QApplication::activeWindow());
    box->exec();
    switch (box->standardButton(box->clickedButton())) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Abort: return MessageAnswer::Abort;
    case QMessageBox::Retry: return MessageAnswer::Retry;
    case QMessageBox::Ignore: return MessageAnswer::Ignore;
    // When no standard button was clicked, because the box was closed some other way, the result
    // is the escape answer of the message's buttons.
    default: return messageEscapeAnswer(message.buttons);
    }
}

MessageBoxResponder& messageBoxResponder()
{
    // One responder serves the whole program and is made on first use; the address
    // installMessageBoxes hands out stays valid until exit.
    static MessageBoxResponder responder;
    return responder;
}

void installMessageBoxes() { detail::setWindowResponder(&messageBoxResponder()); }

}  // namespace kv::common
