/*
 * Serves the preview window and its actions on a picture. It gives the preview box from the
 * settings, decides whether a preview may be shown, and loads the stored preview. It also opens
 * the original file and copies it out. Opening and copying both start from
 * ReadPictureFileLocation. Copying goes through CopyPictureFile and turns its numeric answer and
 * TransferResult into true or false and an error message.
 */
#include "pictures/PreviewActions.h"

#include "common/DiscLocator.h"
#include "common/FileOperations.h"
#include "common/FileTransfer.h"
#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "data/SystemInfo.h"
#include "pictures/PictureFileCopy.h"
#include "pictures/Previews.h"
#include "search/QueryBuilder.h"

#include <algorithm>

namespace kv::pictures {

namespace {

constexpr qint64 kSmallestPreviewSide = 10;
constexpr qint64 kLargestPreviewSide = 500;

// Settings outside 10..500 are clamped, so 0 becomes 10 and 800 becomes 500.
int previewSide(qint64 setting)
{
    return static_cast<int>(std::clamp(setting, kSmallestPreviewSide, kLargestPreviewSide));
}

}  // namespace

QSize PreviewWindowBox()
{
    const data::TSystemInfo& info = data::SystemInfo();
    return {previewSide(info.PreviewSizeX), previewSide(info.PreviewSizeY)};
}

bool PreviewWindowAllowed(data::TProgramDataForm& dm, qint64 pictureId)
{
    // The checks run in order and stop at the first that fails, so the drive is probed only when
    // showing is enabled and the rating allows it.
    return data::SystemInfo().ShowPreview && pictureId >= 0 && search::IsPictureRatingAllowed(dm, pictureId)
           && common::FileExistsOnReadyDrive(PreviewPath(pictureId));
}

QImage PreviewWindowImage(qint64 pictureId, const QSize& box)
{
    // The stored preview is read with the configured EncryptionKey and fitted into the box,
    // enlarged at most kPreviewEnlargement times.
    return LoadPreviewAndFit(PreviewPath(pictureId), data::SystemInfo().EncryptionKey, box.width(), box.height(), true,
                             kPreviewEnlargement);
}

OriginalResult OpenOriginalFile(data::TProgramDataForm& dm, qint64 pictureId)
{
    const PictureFileLocation location = ReadPictureFileLocation(dm, pictureId);
    if (location.fileName.isEmpty())
        return OriginalResult::NoFile;
    // A file name that is a URL is opened as a URL, with no directory or disc lookup.
    if (common::IsUrl(location.fileName)) {
        common::OpenUrl(location.fileName);
        return OriginalResult::Url;
    }
    const QString stored = location.directory + location.fileName;
    QString found = common::LocateFileOnDisc(location.directory, location.fileName, location.discLabel);
    // Retry searches again for the file. Abort gives up with NotOpened.
    while (found.isEmpty()) {
        const common::MessageAnswer answer = common::askAbortRetryIgnore(
            common::FormatMessage(QStringLiteral("Error: Cannot Find File: %s% Please Insert Disc labeled: %s%"),
                                  stored + QLatin1Char('\t') + location.discLabel));
        if (answer == common::MessageAnswer::Abort)
            return OriginalResult::NotOpened;
        if (answer == common::MessageAnswer::Ignore) {
            // As if the file were there; a relative path or a name leading
            // out of its directory is never handed on.
            if (!common::IsSafeStoredFileName(location.fileName) || !common::AbsoluteFileExists(stored))
                return OriginalResult::NotOpened;
            found = stored;
            break;
        }
        found = common::LocateFileOnDisc(location.directory, location.fileName, location.discLabel);
    }
    // The located path is handed to the associated program, and the result is Opened whatever that
    // program then does.
    common::OpenWithAssociatedProgram(found, false);
    return OriginalResult::Opened;
}

bool CopyPictureFileOut(data::TProgramDataForm& dm, qint64 pictureId, const QString& directory, bool rotate,
                        bool resize, int largestSide)
{
    // target serves only the error messages; an empty file name leaves just the directory.
    const QString target = common::AddTrailingBackslash(directory) + ReadPictureFileLocation(dm, pictureId).fileName;
    auto failed = [&target](const QString& reason) {
        common::showError(QStringLiteral("Error Copying File: ") + target
                          + (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason));
        return false;
    };
    // Nothing tried yet: CopyPictureFile leaves it so when it stops early.
    common::TransferResult transfer;
    transfer.outcome = common::TransferOutcome::Exists;
    int answer = kCopyNoFile;
    try {
        answer = CopyPictureFile(dm, QString::number(pictureId), directory, rotate, resize, largestSide, &transfer);
    } catch (const common::FileWriteError& e) {
        return failed(QString::fromUtf8(e.what()));
    }
    // kCopyNoFile, kCopyAborted and kCopyIgnored give false with no further message.
    if (answer != kCopyDone)
        return false;  // no file name, Abort or Ignore
    // A copy or move succeeds, and a declined replace is a silent false. Every other outcome shows
    // a message with its reason.
    switch (transfer.outcome) {
    case common::TransferOutcome::Moved:
    case common::TransferOutcome::Copied: return true;
    case common::TransferOutcome::Exists: return false;  // No to replacing
    case common::TransferOutcome::SameFile: return failed(QStringLiteral("That is the picture's own file."));
    case common::TransferOutcome::Missing: return failed(QStringLiteral("The picture's file is missing."));
    case common::TransferOutcome::Failed: return failed(transfer.reason);
    }
    // Reached only for an outcome not listed in the switch.
    return false;
}

}  // namespace kv::pictures
