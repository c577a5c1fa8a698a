#pragma once

#include <QColor>
#include <QtGlobal>

namespace kv::common {

// Colours are stored in the catalogue as integers in the older product's
// layout 0x00BBGGRR (red in the low byte): 0 is black, 255 red, 16777215
// white. The slide show paints `ShowBackground` with it and the settings
// editor writes it back.
//
// A stored value outside 0..0xFFFFFF (a damaged row, a system-colour code
// with the high byte set) gives black, the setting's default.
QColor ColourFromStoredValue(qint64 value);
qint64 StoredValueFromColour(const QColor& colour);

}  // namespace kv::common
