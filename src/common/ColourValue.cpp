/*
 * Converts between QColor and the catalogue's stored integer, with red in bits 0 to 7, green in 8
 * to 15 and blue in 16 to 23.
 */
#include "common/ColourValue.h"

namespace kv::common {

QColor ColourFromStoredValue(qint64 value)
{
    if (value < 0 || value > 0xFFFFFF)
        return QColor(Qt::black);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

qint64 StoredValueFromColour(const QColor& colour)
{
    // An invalid colour is stored as 0, black.
    const QColor rgb = colour.isValid() ? colour.toRgb() : QColor(Qt::black);
    return qint64(rgb.red()) | (qint64(rgb.green()) << 8) | (qint64(rgb.blue()) << 16);
}

}  // namespace kv::common
