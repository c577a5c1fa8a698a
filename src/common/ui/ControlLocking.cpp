#include "common/ui/ControlLocking.h"

#include "common/ui/DataControls.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kv::common {

namespace {

// The colour groups of an enabled control, and all three.
constexpr QPalette::ColorGroup kEnabledGroups[] = {QPalette::Active, QPalette::Inactive};
constexpr QPalette::ColorGroup kAllGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// The background of the control: locked or editable while enabled; a
// disabled control always has the locked colour.
void paintBackground(QWidget* control, bool locked, bool buttonRoleToo)
{
    QPalette palette = control->palette();
    const QColor colour = locked ? lockedControlColour() : editableControlColour();
    for (QPalette::ColorGroup group : kAllGroups) {
        const QColor groupColour = group == QPalette::Disabled ? lockedControlColour() : colour;
        palette.setColor(group, QPalette::Base, groupColour);
        if (buttonRoleToo)
            palette.setColor(group, QPalette::Button, groupColour);
    }
    control->setPalette(palette);
}

// Black text in the given colour groups (with the disabled group, a disabled
// combo box stays readable); the others keep the style's text colours.
template <size_t N>
void blackText(QWidget* control, const QPalette::ColorGroup (&groups)[N])
{
    QPalette palette = control->palette();
    const QPalette style = QApplication::palette(control);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        for (QPalette::ColorGroup group : kAllGroups)
            palette.setColor(group, role, style.color(group, role));
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        for (QPalette::ColorGroup group : groups)
            palette.setColor(group, role, Qt::black);
    control->setPalette(palette);
}

void lock(QWidget* control, bool locked)
{
    if (!control)
        return;
    if (auto* lookup = qobject_cast<DBLookupComboBox*>(control)) {
        // Read-only is not disabled: a lookup box disabled besides (or by
        // its window) shows the style's grey text.
        lookup->setReadOnly(locked);
        blackText(lookup, kEnabledGroups);
        paintBackground(lookup, locked, true);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setEnabled(!locked);
        blackText(combo, kAllGroups);
        paintBackground(combo, locked, true);
    } else if (auto* radios = qobject_cast<DBRadioGroup*>(control)) {
        radios->setReadOnly(locked);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setEnabled(!locked);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setReadOnly(locked);
        paintBackground(edit, locked, false);
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
        spin->setReadOnly(locked);
        paintBackground(spin, locked, false);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setReadOnly(locked);
        paintBackground(memo, locked, false);
    } else if (auto* text = qobject_cast<QTextEdit*>(control)) {
        text->setReadOnly(locked);
        paintBackground(text, locked, false);
    } else {
        control->setEnabled(!locked);
    }
}

}  // namespace

QColor lockedControlColour() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }

QColor editableControlColour() { return Qt::white; }

void SetEditReadOnly(QWidget* control, bool locked) { lock(control, locked); }

void SetControlEnabled(QWidget* control, bool locked) { lock(control, locked); }

}  // namespace kv::common
