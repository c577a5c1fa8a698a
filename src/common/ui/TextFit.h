#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QLineEdit;

namespace kv::common {

// Controls sized to show their texts whole in their own font.

// The widest text a date and time of the program take: "12/28/2026 12:59:59 PM".
QString WidestDateTimeText();
// A user name as the catalogue starts with it.
QString TypicalUserNameText();

// The width a line edit needs to show the text whole (frame, margins and
// cursor included).
int LineEditWidthFor(const QLineEdit* box, const QString& text);
// Gives the box at least that width.
void FitWidthToText(QLineEdit* box, const QString& text);

// Widens the columns of a grid or list so that each title and the sample
// texts given for a column show whole (never narrowing one), and makes the
// view at least as wide as its columns (a last column that stretches gets
// what its texts need).
void FitColumns(QAbstractItemView* view, const QHash<int, QStringList>& samples = {});

}  // namespace kv::common
