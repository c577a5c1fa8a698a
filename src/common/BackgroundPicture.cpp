#include "common/BackgroundPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

namespace kv::common {

QImage BuiltInBackground()
{
    // A calm tile of our own: a soft sand-to-sky gradient with faint waves.
    QImage tile(160, 120, QImage::Format_RGB32);
    QPainter p(&tile);
    QLinearGradient g(0, 0, 0, tile.height());
    // Same colour at top and bottom, so that the tiles meet without a seam.
    g.setColorAt(0.0, QColor(206, 226, 240));
    g.setColorAt(0.5, QColor(234, 228, 210));
    g.setColorAt(1.0, QColor(206, 226, 240));
    p.fillRect(tile.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    for (int y = 30; y < tile.height(); y += 30)
        for (int x = 0; x < tile.width(); x += 40)
            p.drawArc(x, y, 40, 12, 0, 180 * 16);
    return tile;
}

}  // namespace kv::common
