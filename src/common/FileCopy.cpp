/*
 * Copies single files and whole directory trees, reporting progress through a label and a gauge
 * that the caller owns, either of which may be null. CopyTree sizes the gauge with CountFiles,
 * then walkTree copies each matching file through CopyOneFile and recurses into subdirectories,
 * building the same subdirectory names under the destination. CopyOneFile asks the overwrite
 * question, updates the label and gauge, lets pending events run, and passes the actual copy to
 * TransferFile.
 */
#include "common/FileCopy.h"

#include "common/FileOperations.h"
#include "common/FileTransfer.h"
#include "common/MessageService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace kv::common {

namespace {

void processPendingEvents()
{
    // Events are processed only when an application object exists, so these functions also run
    // without one.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void walkTree(const QString& sourceDirectory, const QStringList& masks, const QString& destinationDirectory,
              const QString& excluded, ProgressGauge* gauge, ProgressLabel* label, bool recurse, QStringList& failed)
{
    const QDir source(sourceDirectory);
    for (const QString& mask : masks) {
        // Each mask is listed separately in name order, hidden files included.
        const QFileInfoList files = source.entryInfoList({mask}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& file : files)
            if (CopyOneFile(file.absoluteFilePath(), destinationDirectory, file.fileName(), gauge, label, false, false)
                == CopyOutcome::Failed)
                failed << file.absoluteFilePath();
    }
    if (!recurse)
        return;
    // Linked directories are skipped, so a link to a parent cannot make the walk endless.
    const QStringList subdirectories = source.entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString& sub : subdirectories) {
        // Cleaned so it compares equal to the cleaned excluded path.
        const QString from = QDir::cleanPath(source.absoluteFilePath(sub));
        if (from == excluded)
            continue;  // the copy itself, when it lies inside the source
        // Each subdirectory is copied under the same name inside the destination, which keeps the
        // tree's layout.
        walkTree(from, masks, AddTrailingBackslash(destinationDirectory) + sub, excluded, gauge, label, recurse,
                 failed);
    }
}

}  // namespace

QString FileDateTimeText(const QDateTime& when)
{
    // The C locale keeps the digits and the AM/PM text independent of the user's locale.
    return QLocale::c().toString(when, QStringLiteral("MM/dd/yyyy h:mm:ss AP"));
}

QString OverwriteNewerText(const QString& destination, const QDateTime& destinationTime, const QString& source,
                           const QDateTime& sourceTime)
{
    return QStringLiteral("Overwrite Newer File: ") + destination + QLatin1Char(' ') + FileDateTimeText(destinationTime)
           + QStringLiteral("\r") + QStringLiteral("With: ") + source + QLatin1Char(' ') + FileDateTimeText(sourceTime)
           + QLatin1Char('?');
}

CopyOutcome CopyOneFile(const QString& sourcePath, const QString& destinationDirectory, const QString& destinationName,
                        ProgressGauge* gauge, ProgressLabel* label, bool askBeforeOverwritingNewer, bool showErrors)
{
    // An empty directory stays empty and nothing is created; the name then counts from the current
    // directory.
    const QString directory = AddTrailingBackslash(destinationDirectory);
    if (!directory.isEmpty())
        QDir().mkpath(directory);
    const QString destination = directory + destinationName;
    const QFileInfo source(sourcePath);
    const QFileInfo existing(destination);

    // Equal times also lead to the question, because only a strictly older destination is replaced
    // without asking.
    if (askBeforeOverwritingNewer && existing.exists() && source.exists()
        && !(existing.lastModified() < source.lastModified())) {
        const QString question = OverwriteNewerText(destination, existing.lastModified(), sourcePath,
                                                    source.lastModified());
        // On No the gauge still advances one step, so a tree copy still ends with the gauge full.
        if (!askQuestion(question, QStringLiteral("File Exists"))) {
            if (label)
                label->setText(QStringLiteral("Skipping File: ") + ShortenPathForDisplay(sourcePath));
            if (gauge)
                gauge->step();
            processPendingEvents();
            return CopyOutcome::Skipped;
        }
    }

    // A read-only copy from an earlier run must not stop the new one.
    if (existing.exists() && !existing.isDir())
        QFile::setPermissions(destination, StoredPermissions(destination) | QFileDevice::WriteOwner);
    if (label)
        label->setText(QStringLiteral("Copying File: ") + ShortenPathForDisplay(sourcePath));
    if (gauge)
        gauge->step();
    processPendingEvents();

    // Relative names count from the current directory here, as they always did.
    const QString absoluteDirectory = directory.isEmpty() ? QString() : QFileInfo(directory).absoluteFilePath();
    // The Replace policy overwrites the destination; a SameFile result counts as copied, because
    // the source already is the destination.
    const TransferResult copied = TransferFile(source.absoluteFilePath(), absoluteDirectory, destinationName,
                                               TransferMode::Copy, OverwritePolicy::Replace);
    if (copied.done() || copied.outcome == TransferOutcome::SameFile)
        return CopyOutcome::Copied;
    if (showErrors)
        showError(QStringLiteral("Error Copying File: ") + sourcePath, QStringLiteral("Error"));
    return CopyOutcome::Failed;
}

QStringList CopyTree(const QString& sourceDirectory, const QString& maskList, const QString& destinationDirectory,
                     ProgressGauge* gauge, ProgressLabel* label, bool recurse)
{
    if (gauge) {
        // Counted with the same masks and the same recurse flag, so stepping once per file ends
        // exactly at the maximum.
        const qint64 files = CountFiles(sourceDirectory, maskList, recurse).files;
        // Clamped because setRange takes an int.
        gauge->setRange(0, static_cast<int>(std::min<qint64>(files, std::numeric_limits<int>::max())));
        gauge->setPosition(0);
    }
    const QStringList masks = MaskListItems(maskList);
    // walkTree skips the subdirectory equal to this path: copying "/a" into "/a/b" does not
    // descend into "/a/b".
    const QString excluded = QDir::cleanPath(QFileInfo(destinationDirectory).absoluteFilePath());
    QStringList failed;
    // The source is made absolute and cleaned so that the subdirectory paths built from it compare
    // like the excluded path.
    walkTree(QDir::cleanPath(QFileInfo(sourceDirectory).absoluteFilePath()), masks, destinationDirectory, excluded,
             gauge, label, recurse, failed);
    return failed;
}

}  // namespace kv::common
