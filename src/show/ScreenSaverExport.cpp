/*
 * Copies the pictures of a search result into a folder for the screen-saver program and records
 * them as one of its image groups. CreateScreenSaverGroup checks the options and makes the folder.
 * It then runs CopyScreenSaverPictures, writes the group file of the copy paths, and writes the
 * settings store; the caller's settings change only after that last write succeeds.
 * CopyScreenSaverPictures walks the IDs in order: it locates each picture's file, asking for its
 * disc in a loop through findPictureFile, and hands it to WriteJpegCopy, with copyPreview as the
 * fallback. The step callback runs once per ID handled, for progress.
 */
#include "show/ScreenSaverExport.h"

#include "common/DiscLocator.h"
#include "common/FileCopy.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/BmpCodec.h"
#include "pictures/ImageFiles.h"
#include "pictures/JpegCodec.h"
#include "pictures/PictureFileCopy.h"
#include "pictures/Previews.h"
#include "show/SlideShow.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace kv::show {

namespace {

bool startsWith(const QByteArray& bytes, const char* signature, int length)
{
    // The length is checked before comparing, so a file shorter than the signature (2 bytes
    // against a 3-byte signature) is never read past its end.
    return bytes.size() >= length && std::equal(signature, signature + length, bytes.constData());
}

// Copies the picture's preview as "Preview-" + ID + ".jpg" while previews
// are on and plain (a scrambled preview is of no use to another program).
bool copyPreview(qint64 id, const QString& folder, QStringList& copies)
{
    // Nothing is copied and false is returned when previews are turned off, when an encryption key
    // is set, or when the preview file is not on a ready drive.
    const data::TSystemInfo& info = data::SystemInfo();
    const QString preview = pictures::PreviewPath(id);
    if (!info.ShowPreview || !info.EncryptionKey.isEmpty() || !common::FileExistsOnReadyDrive(preview))
        return false;
    // Only an outcome of Copied counts. The path recorded is folder plus name, so folder must
    // already end in a separator.
    if (common::CopyOneFile(preview, folder, PreviewCopyName(id)) != common::CopyOutcome::Copied)
        return false;
    copies << folder + PreviewCopyName(id);
    return true;
}

// The three ends of the disc search: a path was put in found, the user chose Ignore, or the user
// chose Abort.
enum class Found { File, Ignored, Aborted };

// The picture's file, asking for its disc while it cannot be found.
Found findPictureFile(const pictures::PictureFileLocation& location, QString& found)
{
    // Used only in the prompt, so the user sees the directory and name as recorded, not where a
    // disc might be mounted now.
    const QString stored = location.directory + location.fileName;
    found = common::LocateFileOnDisc(location.directory, location.fileName, location.discLabel);
    // Searches again after every answer other than Abort or Ignore, so Retry simply repeats the
    // lookup until the file turns up.
    while (found.isEmpty()) {
        // The stored path and the disc label are passed as one tab-joined string for the message's
        // two placeholders.
        const common::MessageAnswer answer = common::askAbortRetryIgnore(
            common::FormatMessage(QStringLiteral("Error: Cannot Find File: %s% Please Insert Disc labeled: %s%"),
                                  stored + QLatin1Char('\t') + location.discLabel));
        if (answer == common::MessageAnswer::Abort)
            return Found::Aborted;
        if (answer == common::MessageAnswer::Ignore)
            return Found::Ignored;
        found = common::LocateFileOnDisc(location.directory, location.fileName, location.discLabel);
    }
    return Found::File;
}

}  // namespace

QString OriginalCopyName(qint64 pictureId)
{
    return QStringLiteral("Orginal-") + QString::number(pictureId) + QStringLiteral(".jpg");
}

QString PreviewCopyName(qint64 pictureId)
{
    return QStringLiteral("Preview-") + QString::number(pictureId) + QStringLiteral(".jpg");
}

bool WriteJpegCopy(const QString& source, const QString& destination, int turn)
{
    QByteArray bytes;
    if (!common::ReadWholeFile(source, bytes))
        return false;
    QImage picture;
    // A file with the three-byte signature goes to the JPEG decoder. Unturned and fully decodable,
    // it is copied byte for byte into the destination's folder under its file name. An unturned
    // one that fails Decodes leaves picture null and so returns false below.
    if (startsWith(bytes, "\xFF\xD8\xFF", 3)) {
        // A damaged or truncated file is not handed on as a picture.
        if (turn == 0 && pictures::jpeg::Decodes(bytes)) {
            const QFileInfo target(destination);
            return common::CopyOneFile(source, target.absolutePath(), target.fileName()) == common::CopyOutcome::Copied;
        }
        // Only a JPEG that must be turned is decoded to pixels here.
        if (turn != 0)
            picture = pictures::jpeg::Decode(bytes).image;
    } else if (startsWith(bytes, "BM", 2)) {
        // Files starting with "BM" are decoded as bitmaps; any other content leaves picture null.
        pictures::bmp::Decode(bytes, picture);
    }
    // Returning here means nothing has been written to destination.
    if (picture.isNull())
        return false;
    // turn comes from PictureTurn, so it is 90, 180 or 270 when non-zero.
    if (turn != 0)
        picture = pictures::RotateBitmap(picture, turn);
    // SaveBitmapAsJpeg reports a failed write by throwing FileWriteError, turned here into false.
    try {
        pictures::SaveBitmapAsJpeg(destination, picture);
    } catch (const common::FileWriteError&) {
        return false;
    }
    return true;
}

ExportCopies CopyScreenSaverPictures(data::TProgramDataForm& dm, const QStringList& pictureIds, const QString& folder,
                                     bool previewOnly, bool previewIfNotFound, const ExportStep& step)
{
    ExportCopies result;
    for (const QString& idText : pictureIds) {
        bool isNumber = false;
        // IDs are trimmed before parsing: " 42 " gives 42, while "abc" copies nothing but still
        // counts as a step.
        const qint64 id = idText.trimmed().toLongLong(&isNumber);
        if (isNumber && previewOnly) {
            // The result is ignored, so a missing preview adds no copy and no entry to notCopied.
            copyPreview(id, folder, result.copies);
        } else if (isNumber) {
            const pictures::PictureFileLocation location = pictures::ReadPictureFileLocation(dm, id);
            QString source;
            // An empty stored file name is handled like Ignore without any prompt: it never lands
            // in notCopied but may still get its preview.
            const Found found = location.fileName.isEmpty() ? Found::Ignored : findPictureFile(location, source);
            if (found == Found::Aborted) {
                // Breaking here skips step for this ID; copies made so far stay in the result.
                result.aborted = true;
                break;
            }
            // Always ".jpg", since WriteJpegCopy writes JPEG data whatever the source type.
            const QString copy = folder + OriginalCopyName(id);
            if (found == Found::File && WriteJpegCopy(source, copy, PictureTurn(location.rotation))) {
                result.copies << copy;
            } else {
                // Only a file that was found but failed to copy is listed; an ignored one is not.
                // Either way the preview fallback applies when previewIfNotFound is set.
                if (found == Found::File)
                    result.notCopied << idText;
                if (previewIfNotFound)
                    copyPreview(id, folder, result.copies);
            }
        }
        // An empty std::function is skipped, so callers may pass none.
        if (step)
            step();
    }
    return result;
}

QString CheckScreenSaverOptions(const ScreenSaverSettings& settings, const ScreenSaverExportOptions& options)
{
    // The checks run in order and the first failure is returned: a blank location (after
    // trimming), then the group name, then the install dir.
    if (options.copyTo.trimmed().isEmpty())
        return QString::fromLatin1(kNoCopyLocation);
    const QString nameProblem = GroupNameProblem(options.groupName);
    if (!nameProblem.isEmpty())
        return nameProblem;
    if (!QFileInfo(settings.installDir).isDir())
        return QStringLiteral("The screen saver program's folder does not exist: ") + settings.installDir;
    return QString();
}

CreateOutcome CreateScreenSaverGroup(data::TProgramDataForm& dm, ScreenSaverSettings& settings, QSettings& store,
                                     const ScreenSaverExportOptions& options, const ExportStep& step)
{
    CreateOutcome outcome;
    outcome.error = CheckScreenSaverOptions(settings, options);
    if (!outcome.error.isEmpty())
        return outcome;
    // cleanPath normalises the separators and removes "." and ".." parts before the trailing
    // separator is added.
    outcome.folder = common::AddTrailingBackslash(QDir::cleanPath(options.copyTo.trimmed()));
    // Relative paths are refused. mkpath also succeeds when the folder already exists.
    if (QDir::isRelativePath(outcome.folder) || !QDir().mkpath(outcome.folder)) {
        outcome.error = QStringLiteral("The folder to copy the pictures to cannot be made: ") + outcome.folder;
        return outcome;
    }
    // The new list replaces any earlier list of the group.
    QStringList groups = settings.groups;
    // Works on a copy, so the caller's settings stay untouched unless everything below succeeds.
    AddGroup(groups, options.groupName);

    outcome.copies = CopyScreenSaverPictures(dm, dm.SearchResult.items(), outcome.folder, options.previewOnly,
                                             options.previewIfNotFound, step);
    const QString groupFile = ImageGroupFile(settings.installDir, options.groupName);
    try {
        // The group file is written before the store. A failure here returns with the copies
        // already made and the store unchanged.
        WriteImageGroupFile(groupFile, outcome.copies.copies);
    } catch (const common::FileWriteError&) {
        outcome.error = QStringLiteral("The image group file could not be written: ") + groupFile;
        return outcome;
    }
    ScreenSaverSettings written = settings;
    written.groups = groups;
    written.selectedGroup = options.groupName;
    written.imageList = outcome.copies.copies;
    // If this write fails, the group file already holds the new list while settings keep their old
    // values.
    outcome.error = WriteScreenSaverRegistry(store, written);
    if (outcome.error.isEmpty())
        settings = written;
    return outcome;
}

}  // namespace kv::show
