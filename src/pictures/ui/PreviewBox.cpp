/*
 * Fills a label with a picture's preview from PreviewBoxImage, or swaps the label for the
 * no-preview widget when no image comes back, then runs pending events.
 */
#include "pictures/ui/PreviewBox.h"

#include "pictures/Previews.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>

namespace kv::pictures {

void ShowPreviewInBox(data::TProgramDataForm& dm, qint64 pictureId, QWidget* noPreviewLabel, QLabel* image)
{
    if (!image)
        return;
    const std::optional<QImage> shown = PreviewBoxImage(dm, pictureId, image->size());
    if (!shown) {
        image->hide();
        if (noPreviewLabel)
            noPreviewLabel->show();
    } else {
        image->setPixmap(QPixmap::fromImage(*shown));
        if (noPreviewLabel)
            noPreviewLabel->hide();
        image->show();
    }
    // Events run inside this call, so other handlers may act before it returns.
    QCoreApplication::processEvents();
}

}  // namespace kv::pictures
