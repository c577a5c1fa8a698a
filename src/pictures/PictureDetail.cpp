/*
 * Makes and stores the preview for the picture window from a chosen file, which may be a still
 * picture or a video clip. PreviewChosenFile and RotateChosenFile take the same path.
 * currentPictureId finds the row's ID, and fitsOf fits the file into the view box and the preview
 * box. The images are then turned, and WritePictureDetailPreview writes the preview file. Only
 * when that write succeeds does StorePreviewFields update the database row and the open
 * PictureInfoTable. TakeFileDate stands apart: it copies a file's day into DateTaken of the table
 * it is given.
 */
#include "pictures/PictureDetail.h"

#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "data/CatalogueNames.h"
#include "data/Database.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "data/SystemInfo.h"
#include "pictures/FileExtensionMasks.h"
#include "pictures/ImageFiles.h"
#include "pictures/Orientation.h"
#include "pictures/Previews.h"
#include "pictures/VideoFrames.h"

#include <QDir>

#include <algorithm>

namespace kv::pictures {

namespace {

// Edit and Insert are the states in which the row has unposted changes, so field values can be set
// without calling edit() first.
bool editing(const data::Table& t)
{
    return t.state() == data::DataSet::State::Edit || t.state() == data::DataSet::State::Insert;
}

// Returns -1 when the table is closed, or empty and not inserting. A row being inserted has its ID
// read as it stands, which is why PreviewChosenFile posts it first.
qint64 currentPictureId(data::TProgramDataForm& dm)
{
    data::Table& t = dm.PictureInfoTable;
    if (!t.active() || (t.isEmpty() && t.state() != data::DataSet::State::Insert))
        return -1;
    return data::readInteger(t, data::fields::PictureID);
}

// The chosen file fitted into the window's view and the preview box: a
// picture decoded once, as reduced as both boxes allow; a video clip's frame
// at the picture's time index, scaled down only as far as the larger box
// allows. A clip's frame is already upright (its display turn applied).
struct ChosenFileFits {
    QImage view;
    QImage preview;
    bool read = false;
    bool videoClip = false;
};

ChosenFileFits fitsOf(data::TProgramDataForm& dm, const QString& pictureFile)
{
    const data::TSystemInfo& info = data::SystemInfo();
    // Index 0 is the window's square view box and index 1 is the preview box from the settings.
    // Both branches below rely on this order.
    const QSize boxes[] = {{kDetailViewBox, kDetailViewBox},
                           {static_cast<int>(info.PreviewSizeX), static_cast<int>(info.PreviewSizeY)}};
    ChosenFileFits fits;
    if (IsClipForPreview(dm, pictureFile)) {
        fits.videoClip = true;
        const QString timeIndex = data::readText(dm.PictureInfoTable, data::fields::TimeIndex);
        // The clip's frame is taken once, at the larger width and the larger height of the two
        // boxes. For example, 261 x 261 and a 300 x 200 preview give 300 x 261. That one frame is
        // then fitted into each box.
        const QImage frame = VideoFrameAndFit(pictureFile, timeIndex, std::max(boxes[0].width(), boxes[1].width()),
                                              std::max(boxes[0].height(), boxes[1].height()), true, 1.0, &fits.read,
                                              nullptr);
        fits.view = FitBitmap(boxes[0].width(), boxes[0].height(), true, kPreviewEnlargement, frame);
        fits.preview = FitBitmap(boxes[1].width(), boxes[1].height(), true, kPreviewEnlargement, frame);
        return fits;
    }
    // The file is decoded once and fitted into each box in the order of boxes, so fitted[0] is the
    // view and fitted[1] the preview.
    std::vector<QImage> fitted = LoadAndFitEach(pictureFile, boxes, true, kPreviewEnlargement, &fits.read);
    fits.view = std::move(fitted[0]);
    fits.preview = std::move(fitted[1]);
    return fits;
}

}  // namespace

// Searches kRotateAngles in order. For example, 180 gives item 2, and 45 gives 0, the same item as
// 0 degrees.
int RotateItemOf(int angle)
{
    for (int item = 0; item < static_cast<int>(std::size(kRotateAngles)); ++item)
        if (kRotateAngles[item] == angle)
            return item;
    return 0;
}

void StorePreviewFields(data::TProgramDataForm& dm, qint64 pictureId, int rotateImage, const QSize& previewSize)
{
    // The row is updated in the database by its ID, so the row need not be posted first. The open
    // table is brought in line afterwards.
    data::Query q(dm.KestrelviewDatabase());
    q.addLine(QStringLiteral("Update \"PictureInfo.db\""));
    q.addLine(QStringLiteral("Set RotateImage = %1, PreviewAvailable = True, ImageSizeX = %2, ImageSizeY = %3")
                  .arg(rotateImage)
                  .arg(previewSize.width())
                  .arg(previewSize.height()));
    q.addLine(QStringLiteral("Where PictureID = ") + QString::number(pictureId));
    q.execSQL();
    data::Table& t = dm.PictureInfoTable;
    // When the table is closed or on another picture, the database update alone is enough.
    if (!t.active() || currentPictureId(dm) != pictureId)
        return;
    // Setting the values into the edit keeps the row's other pending changes pending. A row in
    // browse state is simply read again.
    if (editing(t)) {
        t.setFieldValue(data::fields::RotateImage, rotateImage);
        t.setFieldValue(data::fields::PreviewAvailable, true);
        t.setFieldValue(data::fields::ImageSizeX, previewSize.width());
        t.setFieldValue(data::fields::ImageSizeY, previewSize.height());
    } else {
        t.refresh();
    }
}

bool WritePictureDetailPreview(qint64 pictureId, const QImage& preview)
{
    const QString directory = data::SystemInfo().PreviewDir;
    // An empty PreviewDir is refused with its own message before anything is created or written.
    if (directory.isEmpty()) {
        common::showError(QStringLiteral("The preview could not be written: no preview directory is set."));
        return false;
    }
    QDir().mkpath(directory);
    // Only FileWriteError becomes a message and a false result; any other exception passes to the
    // caller.
    try {
        WritePreview(pictureId, preview);
    } catch (const common::FileWriteError& e) {
        common::showError(QStringLiteral("The preview %1 could not be written: %2")
                              .arg(QDir::toNativeSeparators(PreviewPath(pictureId)), QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

std::optional<ChosenFilePreview> PreviewChosenFile(data::TProgramDataForm& dm, const QString& pictureFile)
{
    data::Table& t = dm.PictureInfoTable;
    // A new row is posted so that it gets its ID. A refused post stops here, with nothing written
    // or stored.
    if (t.state() == data::DataSet::State::Insert && !t.post())
        return std::nullopt;
    const qint64 id = currentPictureId(dm);
    if (id < 0)
        return std::nullopt;
    const ChosenFileFits fits = fitsOf(dm, pictureFile);
    // The Exif turn applies only to a still picture that was decoded. A clip's frame is upright
    // already, and an undecodable file's error image stays unturned.
    const int angle = fits.read && !fits.videoClip ? UprightTurnOfFile(pictureFile).angle : 0;
    ChosenFilePreview made{RotateBitmap(fits.view, angle), RotateBitmap(fits.preview, angle), angle};
    // Fields are stored only after the file is written, so a failed write leaves the old preview
    // and its stored fields in agreement.
    if (!WritePictureDetailPreview(id, made.preview))
        return std::nullopt;
    StorePreviewFields(dm, id, angle, made.preview.size());
    return made;
}

std::optional<ChosenFilePreview> RotateChosenFile(data::TProgramDataForm& dm, const QString& pictureFile, int angle)
{
    const qint64 id = currentPictureId(dm);
    // Unlike PreviewChosenFile, an unposted new row is not posted here: turning needs a row that
    // already has an ID.
    if (id < 0 || dm.PictureInfoTable.state() == data::DataSet::State::Insert)
        return std::nullopt;
    const ChosenFileFits fits = fitsOf(dm, pictureFile);
    // The given angle takes the place of any Exif turn. The fitted images are turned by exactly
    // that angle, so the stored RotateImage matches what is shown.
    ChosenFilePreview made{RotateBitmap(fits.view, angle), RotateBitmap(fits.preview, angle), angle};
    if (!WritePictureDetailPreview(id, made.preview))
        return std::nullopt;
    StorePreviewFields(dm, id, angle, made.preview.size());
    return made;
}

void TakeFileDate(data::Table& pictures, const QDateTime& fileDate)
{
    // Only the day counts. An invalid date, such as a null QDateTime, leaves DateTaken alone.
    const QDate day = fileDate.date();
    if (!day.isValid())
        return;
    const QDate taken = data::valueDate(pictures.fieldValue(data::fields::DateTaken));
    if (taken == day)
        return;
    // Only a different date that is already entered prompts the question. An empty DateTaken takes
    // the file's day without asking.
    if (taken.isValid()
        && !common::askDestructive(
            QStringLiteral("The File Date and the date you entered are different, Use File Date?")))
        return;
    // The value is set only when the row is already being edited or edit() succeeds; the row is
    // left unposted.
    if (editing(pictures) || pictures.edit())
        pictures.setFieldValue(data::fields::DateTaken, day);
}

}  // namespace kv::pictures
