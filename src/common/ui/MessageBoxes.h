#pragma once

#include "common/MessageService.h"

#include <QMessageBox>

#include <memory>

class QWidget;

namespace kv::common {

// The message box for a message: its title ("Kestrelview" unless the
// message names another), the icon of its kind
// (a stop icon for destructive questions), its buttons, its default and
// escape buttons, and the text with "\r" shown as line breaks. A text of
// more lines than kMessageLinesShownWhole (a list of files) shows its first
// line as the text and the others in a scrolling list (object name
// "messageList") above the buttons, so the box always fits the screen.
inline constexpr int kMessageLinesShownWhole = 15;
std::unique_ptr<QMessageBox> createMessageBox(const Message& message, QWidget* parent = nullptr);

QMessageBox::Icon messageBoxIcon(MessageKind kind);
QMessageBox::StandardButton messageBoxButton(MessageAnswer answer);

// Shows each message in a modal message box over the active window. Once
// installed (installMessageBoxes) it is the default responder whenever a
// QApplication exists; without one it answers like the unattended responder.
class MessageBoxResponder : public MessageResponder {
public:
    MessageAnswer respond(const Message& message) override;
};

MessageBoxResponder& messageBoxResponder();

// Makes the message box the default responder of a program with windows.
void installMessageBoxes();

}  // namespace kv::common
