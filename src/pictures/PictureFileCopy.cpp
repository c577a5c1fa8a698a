/*
 * Copies a picture's stored file out into another directory. ReadPictureFileLocation joins the
 * PictureInfo row to its StorageLocation for the file name, directory, disc label and rotation.
 * CopyPictureFile uses these to find the source, asking for the disc until the file appears or the
 * user gives up. It then copies without overwriting unless the user agrees, and rewrites the copy
 * in place when it must be turned or shrunk. The result comes back as a kCopy constant, and the
 * copy's own outcome through the optional TransferResult.
 */
#include "pictures/PictureFileCopy.h"

#include "common/FileOperations.h"
#include "common/FileTransfer.h"
#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "pictures/ImageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv::pictures {

PictureFileLocation ReadPictureFileLocation(data::TProgramDataForm& dm, qint64 pictureId)
{
    // The LEFT OUTER JOIN keeps a picture whose StorageLocationID matches no location, so its file
    // name is still returned.
    data::Query query(dm.KestrelviewDatabase());
    query.addLine(QStringLiteral("Select PI.FileName, PI.RotateImage, SL.Directory, SL.DiscLabel"));
    query.addLine(QStringLiteral("From \"PictureInfo.db\" PI"));
    query.addLine(QStringLiteral("LEFT OUTER JOIN \"StorageLocation.db\" SL"));
    query.addLine(QStringLiteral("ON (PI.StorageLocationID = SL.StorageLocationID)"));
    query.addLine(QStringLiteral("Where PI.PictureID = ") + QString::number(pictureId));
    query.open();
    PictureFileLocation location;
    // An unknown ID returns the default location with an empty fileName, which callers treat as no
    // file.
    if (query.isEmpty())
        return location;
    location.fileName = data::readText(query, data::fields::FileName);
    location.directory = common::AddTrailingBackslash(data::readText(query, data::fields::Directory));
    location.discLabel = data::readText(query, data::fields::DiscLabel);
    location.rotation = static_cast<int>(data::readInteger(query, data::fields::RotateImage, 0));
    return location;
}

int CopyPictureFile(data::TProgramDataForm& dm, const QString& pictureId, const QString& destinationDirectory,
                    bool applyRotation, bool shrink, int largestSide, common::TransferResult* transfer)
{
    // The ID arrives as text. For example, " 42 " trims to 42, while "abc" returns kCopyNoFile
    // before the database is read.
    bool isNumber = false;
    const qint64 id = pictureId.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return kCopyNoFile;
    const PictureFileLocation location = ReadPictureFileLocation(dm, id);
    if (location.fileName.isEmpty())
        return kCopyNoFile;

    const QString source = location.directory + location.fileName;
    // Retry goes back to the existence check. Only Abort or Ignore leave the loop, so the user is
    // asked again for as long as the file is missing.
    while (!common::AbsoluteFileExists(source)) {
        const common::MessageAnswer answer = common::askAbortRetryIgnore(
            common::FormatMessage(QStringLiteral("Error: Cannot Find File: %s% Please Insert Disc labeled: %s%"),
                                  source + QLatin1Char('\t') + location.discLabel));
        if (answer == common::MessageAnswer::Abort)
            return kCopyAborted;
        if (answer == common::MessageAnswer::Ignore)
            return kCopyIgnored;
    }

    const QString directory = common::AddTrailingBackslash(destinationDirectory);
    // An empty destination ends here as kCopyDone: the source was found but nothing is copied, and
    // transfer is left as it was.
    if (directory.isEmpty())
        return kCopyDone;
    const QString copy = directory + location.fileName;
    // Only an absolute destination is created here; a relative one goes to TransferFile as it is.
    if (!QDir::isRelativePath(directory))
        QDir().mkpath(directory);
    // The picture's own file is never its own copy (SameFile), and an other
    // file of the name is replaced only when the user says so, and only by a
    // complete copy.
    common::TransferResult copied = common::TransferFile(source, directory, location.fileName,
                                                         common::TransferMode::Copy, common::OverwritePolicy::Never);
    // The first attempt never overwrites. Only an Exists outcome followed by a Yes leads to a
    // second attempt with Replace.
    if (copied.outcome == common::TransferOutcome::Exists
        && common::askDestructive(common::FormatMessage(
            QStringLiteral("Error: The file: %s% already exists in the directory: %s% do you wish to overwrite it?"),
            location.fileName + QLatin1Char('\t') + directory)))
        copied = common::TransferFile(source, directory, location.fileName, common::TransferMode::Copy,
                                      common::OverwritePolicy::Replace);
    // transfer receives the last attempt's outcome, including Exists when the user said No.
    if (transfer)
        *transfer = copied;
    // Every outcome that is not done still returns kCopyDone, so callers tell them apart through
    // transfer.
    if (!copied.done())
        return kCopyDone;

    const int angle = applyRotation ? location.rotation : 0;
    // The size is read only when shrink is set. For example, with largestSide 1024, a 2000 x 800
    // copy needs fitting and a 1024 x 768 copy does not.
    const bool fit = shrink && [&] {
        const QSize size = ImageFileSize(copy);
        return size.width() > largestSide || size.height() > largestSide;
    }();
    // A copy that needs neither fitting nor turning keeps the source's bytes as they were copied.
    if (!fit && angle == 0)
        return kCopyDone;
    // Files from read-only media copy read-only; the rewrite needs to write.
    const QFileDevice::Permissions permissions = common::StoredPermissions(copy);
    common::SetStoredPermissions(copy, permissions | QFileDevice::WriteOwner);
    // A shrink also receives the angle, so one rewrite both fits and turns; otherwise only the
    // turn is applied.
    try {
        if (fit)
            ShrinkImageFile(copy, largestSide, largestSide, true, 100, angle);
        else
            RotateImageFile(copy, angle);
    } catch (...) {
        common::SetStoredPermissions(copy, permissions);
        throw;
    }
    common::SetStoredPermissions(copy, permissions);
    return kCopyDone;
}

}  // namespace kv::pictures
