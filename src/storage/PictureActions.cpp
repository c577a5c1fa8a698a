/*
 * Carries out the bulk actions on a list of found pictures: copying their files out, moving them
 * to another storage location, adding them to an album and deleting them. Each action fills an
 * ActionReport. Catalogue-only work runs in batches of kActionBatch IDs, one transaction per
 * batch, and adds the affected row count to done. Copies and file moves walk the IDs one at a
 * time. A Gauge wraps the caller's MoveProgress, lets events through before each batch or picture,
 * and turns a stop request into the report's stopped count, which ReportActionDone shows in its
 * closing boxes.
 */
#include "storage/PictureActions.h"

#include "common/FileNames.h"
#include "common/FileOperations.h"
#include "common/FileTransfer.h"
#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "data/CatalogueNames.h"
#include "data/Database.h"
#include "data/FieldValue.h"
#include "data/IdList.h"
#include "data/LoginData.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "pictures/PictureDelete.h"
#include "pictures/PictureFileCopy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <exception>

namespace kv::storage {

namespace {

// The gauge of an action; events are let through before each step. A stop
// the user asked for ends the action before the next pictures: they are
// counted in the report as left undone.
class Gauge : public MoveProgressScope {
public:
    // total sizes the progress and also starts the count of pictures left. The report is held by
    // reference, so it must outlive the gauge.
    Gauge(MoveProgress* progress, qsizetype total, ActionReport& report)
        : MoveProgressScope(progress, static_cast<int>(total))
        , m_left(static_cast<int>(total))
        , m_report(report)
    {
    }
    // Before the next pictures: false when the user asked to stop.
    [[nodiscard]] bool goOn(const QString& item = {})
    {
        // Letting events through here is what lets a click on the stop button reach stopRequested;
        // without it a stop would not be seen until the action ended.
        QCoreApplication::processEvents();
        if (stopRequested()) {
            // stopped takes every picture not yet passed to done. For example, with 2500 IDs and a
            // stop after two batches of 1000, stopped is 500.
            m_report.stopped = m_left;
            return false;
        }
        // Batch callers pass no item, so the item text shown stays as it was.
        if (!item.isEmpty())
            MoveProgressScope::item(item);
        return true;
    }
    // Pictures begun or done.
    void done(int by)
    {
        // The progress step and m_left drop together, so stopped always matches what the bar has
        // not yet covered.
        MoveProgressScope::step(by);
        m_left -= by;
    }
    // One picture begun; false when the user asked to stop before it.
    [[nodiscard]] bool step(const QString& item)
    {
        // The picture counts as done for the gauge before its work runs, so a picture whose work
        // fails is never counted in stopped.
        if (!goOn(item))
            return false;
        done(1);
        return true;
    }

private:
    int m_left;
    ActionReport& m_report;
};

// The valid IDs of a batch as "(1, 2)"; texts that are not IDs are passed by.
QString idSet(const QStringList& ids, int from, int count, QList<qint64>* numbers = nullptr)
{
    QStringList texts;
    // The loop ends at the list's end as well as at from + count, so the last, shorter batch reads
    // no further than the list.
    for (int i = from; i < from + count && i < ids.size(); ++i) {
        bool ok = false;
        const qint64 id = ids.at(i).toLongLong(&ok);
        // For example, "5", "x", "7" with from 0 and count 3 give "(5, 7)", and numbers receives 5
        // and 7.
        if (!ok)
            continue;
        texts << QString::number(id);
        if (numbers)
            *numbers << id;
    }
    return QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Runs the lines as one statement on a fresh Query. It is used for the single-row updates of the
// file move, outside any InOneTransaction.
void exec(data::Database& db, const QStringList& lines)
{
    data::Query q(&db);
    q.execLines(lines);
}

// found is false when no row has the ID; the other fields then stay empty.
struct Location {
    bool found = false;
    QVariant mediaType;
    QString directory;  // with its separator, or empty
    QString discLabel;
};

// Each location row is read once per action.
class Locations {
public:
    explicit Locations(data::Database& db)
        : m_db(db)
    {
    }
    // An ID with no row is cached as not found too, so each location, missing or not, is queried
    // once per action. The returned reference points into m_cache.
    const Location& at(qint64 id)
    {
        if (const auto it = m_cache.constFind(id); it != m_cache.constEnd())
            return it.value();
        data::Query q(&m_db);
        q.openLines({QStringLiteral("Select MediaType, Directory, DiscLabel From \"StorageLocation.db\""),
                     QStringLiteral("Where StorageLocationID = ") + QString::number(id)});
        Location l;
        if (!q.isEmpty()) {
            q.first();
            l.found = true;
            l.mediaType = q.fieldValue(data::fields::MediaType);
            l.directory = data::readText(q, data::fields::Directory);
            // The trailing separator lets callers form a path as directory + name.
            if (!l.directory.isEmpty())
                l.directory = common::AddTrailingBackslash(l.directory);
            l.discLabel = data::readText(q, data::fields::DiscLabel);
        }
        return *m_cache.insert(id, l);
    }

private:
    data::Database& m_db;
    QHash<qint64, Location> m_cache;
};

// A null or negative value, read as -1, becomes the SQL Null. For example, a location without a
// media type writes MediaTypeID = Null.
QString sqlValue(const QVariant& v)
{
    const qint64 n = data::valueInteger(v, -1);
    return n < 0 ? QStringLiteral("Null") : QString::number(n);
}

// Asks for the disc while the file is missing. True when it is there;
// ignoring/aborted tell the user's choice otherwise.
bool waitForFile(const QString& path, const QString& discLabel, bool& ignoring, bool& aborted)
{
    // Retry loops back to test the file again after the disc is inserted.
    while (!common::AbsoluteFileExists(path)) {
        // Once Ignore has been chosen, later missing files in the same move are passed over
        // without a question, because the caller shares ignoring across all pictures.
        if (ignoring)
            return false;
        const common::MessageAnswer answer = common::askAbortRetryIgnore(
            common::FormatMessage(QStringLiteral("Error: Cannot Find File: %s% Please Insert Disc labeled: %s%"),
                                  path + QLatin1Char('\t') + discLabel));
        if (answer == common::MessageAnswer::Abort) {
            aborted = true;
            return false;
        }
        if (answer == common::MessageAnswer::Ignore) {
            ignoring = true;
            return false;
        }
    }
    return true;
}

}  // namespace

// Uses the default locale, so the separator follows the user's settings; for example, 12345 shows
// as "12,345" in an English locale.
QString PictureCountText(int count)
{
    // The C locale leaves the separators out unless told otherwise.
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(count);
}

// The copy never touches the catalogue. A relative directory, or one that cannot be created, lists
// every picture as not done before any copy is tried.
ActionReport CopyFoundPictures(data::TProgramDataForm& dm, const data::IdList& ids, const QString& directory,
                               bool rotate, bool shrink, int largestSide, MoveProgress* progress)
{
    ActionReport report;
    if (ids.isEmpty())
        return report;
    const QString target = common::AddTrailingBackslash(directory);
    if (QDir::isRelativePath(target) || !QDir().mkpath(target)) {
        for (const QString& id : ids.items())
            report.notDone << id + QStringLiteral(" (cannot create ") + target + QLatin1Char(')');
        return report;
    }
    Gauge gauge(progress, ids.size(), report);
    for (const QString& id : ids.items()) {
        if (!gauge.step(QStringLiteral("Picture ") + id))
            break;
        common::TransferResult transfer;
        // These starting values hold if CopyPictureFile leaves them unset. An answer of
        // kCopyNoFile, or kCopyDone with an outcome none of the branches below tests, neither
        // counts the picture nor lists it.
        transfer.outcome = common::TransferOutcome::Missing;
        int answer = pictures::kCopyNoFile;
        try {
            answer = pictures::CopyPictureFile(dm, id, target, rotate, shrink, largestSide, &transfer);
        } catch (const std::exception& e) {
            report.notDone << id + QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')');
            continue;
        }
        // Abort ends the loop. The pictures after it are neither done, listed nor counted in
        // stopped, since only a stop request sets stopped.
        if (answer == pictures::kCopyAborted) {
            report.aborted = true;
            report.notDone << id + QStringLiteral(" (aborted)");
            break;
        }
        if (answer == pictures::kCopyIgnored)
            report.notDone << id + QStringLiteral(" (missing, ignored)");
        else if (answer == pictures::kCopyDone && transfer.done())
            ++report.done;
        else if (answer == pictures::kCopyDone && transfer.outcome == common::TransferOutcome::Exists)
            report.notDone << id + QStringLiteral(" (not overwritten)");
        else if (answer == pictures::kCopyDone && transfer.outcome == common::TransferOutcome::Failed)
            report.notDone << id + QStringLiteral(" (") + transfer.reason + QLatin1Char(')');
    }
    return report;
}

ActionReport MoveFoundPictures(data::TProgramDataForm& dm, const data::IdList& ids, qint64 targetLocation,
                               bool moveFiles, MoveProgress* progress)
{
    ActionReport report;
    if (ids.isEmpty())
        return report;
    data::Database& db = *dm.KestrelviewDatabase();
    Locations locations(db);
    // The target is copied out of the cache, so later at() calls for source locations do not touch
    // it.
    const Location target = locations.at(targetLocation);
    if (!target.found) {
        for (const QString& id : ids.items())
            report.notDone << id + QStringLiteral(" (no such storage location)");
        return report;
    }
    // Built once and shared by the batch update and the per-row update, so the media type always
    // follows the target location.
    const QString setTarget = QStringLiteral("Set MediaTypeID = ") + sqlValue(target.mediaType)
                              + QStringLiteral(", StorageLocationID = ") + QString::number(targetLocation);
    Gauge gauge(progress, ids.size(), report);
    const QStringList& items = ids.items();

    // Without files: set-based, a batch per transaction.
    if (!moveFiles || target.directory.isEmpty()) {
        for (int from = 0; from < items.size(); from += kActionBatch) {
            const int count = std::min<int>(kActionBatch, items.size() - from);
            // The stop check comes before a batch, so each batch is either updated whole or not
            // begun.
            if (!gauge.goOn())
                break;
            data::Query q(&db);
            dm.InOneTransaction([&] {
                q.execLines({QStringLiteral("Update \"PictureInfo.db\""), setTarget,
                             QStringLiteral("Where PictureID In ") + idSet(items, from, count)});
            });
            // rowsAffected counts only IDs that still have a row, while the gauge advances by
            // count. For example, a batch of 1000 with 3 pictures deleted meanwhile adds 997 to
            // done.
            report.done += static_cast<int>(q.rowsAffected());
            gauge.done(count);
        }
        // Refreshing lets the open PictureInfo table show the new locations.
        dm.PictureInfoTable.refresh();
        return report;
    }

    // The names the target location's pictures hold (folded, as the
    // catalogue compares names): a picture is never re-pointed to a file
    // another picture of the location names, and such a file is never
    // replaced.
    QSet<QString> namedAtTarget;
    {
        // Names are read once, before any picture moves, and upper-cased so that "a.jpg" and
        // "A.JPG" count as the same file.
        data::Query q(&db);
        q.openLines({QStringLiteral("Select FileName From \"PictureInfo.db\""),
                     QStringLiteral("Where StorageLocationID = ") + QString::number(targetLocation)});
        for (q.first(); !q.eof(); q.next())
            namedAtTarget.insert(data::readText(q, data::fields::FileName).toUpper());
    }
    // Read once for the whole move. When the target directory is missing, no picture takes a file
    // step, and each is re-pointed without being listed.
    const bool targetExists = common::IsDirectory(target.directory);
    // Shared by all pictures of the move; see waitForFile.
    bool ignoring = false;
    for (const QString& id : items) {
        if (!gauge.step(QStringLiteral("Picture ") + id))
            break;
        data::Query q(&db);
        q.openLines({QStringLiteral("Select FileName, StorageLocationID From \"PictureInfo.db\""),
                     QStringLiteral("Where PictureID = ") + QString::number(id.toLongLong())});
        // A picture whose row has gone is neither done nor listed.
        if (q.isEmpty())
            continue;  // deleted meanwhile
        q.first();
        const QString name = data::readText(q, data::fields::FileName);
        const qint64 fromId = data::readInteger(q, data::fields::StorageLocationID);
        const Location& from = locations.at(fromId);
        q.close();
        bool repoint = true;
        // A picture already at the target finds its own name in namedAtTarget; atTarget keeps it
        // from being refused for that.
        const bool atTarget = fromId == targetLocation;
        if (!name.isEmpty() && targetExists && !atTarget && namedAtTarget.contains(name.toUpper())) {
            // It would name the file of another picture: it stays where it is.
            report.notDone << id + QStringLiteral(" ") + name
                                  + QStringLiteral(" (another picture of the location names that file)");
            repoint = false;
        } else if (!name.isEmpty() && targetExists) {
            if (!common::IsPlainFileName(name)) {
                // Its file cannot be moved, so it is not re-pointed either.
                report.notDone << id + QStringLiteral(" ") + name + QStringLiteral(" (not a file name)");
                repoint = false;
            } else if (from.directory.isEmpty()) {
                // The picture is listed, but repoint stays true, so its record moves without its
                // file.
                report.notDone << id + QStringLiteral(" ") + name + QStringLiteral(" (its location has no directory)");
            } else if (common::SameFileOrDirectory(from.directory, target.directory)) {
                // Already there: no file step, never the overwrite question.
            } else {
                bool aborted = false;
                // A removable source may prompt for its disc label until the file appears, or
                // until the user chooses Ignore or Abort.
                const bool present = waitForFile(from.directory + name, from.discLabel, ignoring, aborted);
                if (aborted) {
                    report.aborted = true;
                    report.notDone << id + QStringLiteral(" ") + name + QStringLiteral(" (aborted)");
                    break;
                }
                // A missing file that was ignored is listed, yet its record is still re-pointed,
                // since repoint stays true.
                if (!present) {
                    report.notDone << id + QStringLiteral(" ") + name + QStringLiteral(" (missing, ignored)");
                } else {
                    const QString existing = target.directory + name;
                    bool replace = false;
                    bool skip = false;
                    // Answering No lists the picture and skips the file step, but the record is
                    // still re-pointed. Answering Yes makes the transfer replace the file.
                    if (common::PathExists(existing)) {
                        const bool yes = common::askDestructive(common::FormatMessage(
                            QStringLiteral("Error: The file: %s% already exists in the directory: %s% do you wish "
                                           "to overwrite it?"),
                            name + QLatin1Char('\t') + target.directory));
                        if (!yes) {
                            report.notDone << id + QStringLiteral(" ") + name + QStringLiteral(" (not overwritten)");
                            skip = true;
                        }
                        replace = yes;
                    }
                    if (!skip) {
                        const common::TransferResult moved = common::TransferFile(
                            from.directory + name, target.directory, name, common::TransferMode::Move,
                            replace ? common::OverwritePolicy::Replace : common::OverwritePolicy::Never);
                        // A SameFile outcome counts like a move that was done, so the record is
                        // re-pointed.
                        if (!moved.done() && moved.outcome != common::TransferOutcome::SameFile) {
                            // The file and its record stay where they were.
                            report.notDone
                                << id + QStringLiteral(" ") + name + QStringLiteral(" (")
                                       + (moved.reason.isEmpty() ? QStringLiteral("not moved") : moved.reason)
                                       + QLatin1Char(')');
                            repoint = false;
                        }
                    }
                }
            }
        }
        if (!repoint)
            continue;
        // A record is updated only after its file step, so a failed move leaves the record
        // pointing at where its file still is.
        exec(db, {QStringLiteral("Update \"PictureInfo.db\""), setTarget,
                  QStringLiteral("Where PictureID = ") + QString::number(id.toLongLong())});
        // A later picture in the same list with the same name is refused. For example, if two
        // pictures named IMG_1.JPG come from different locations, the first moves and the second
        // is listed.
        namedAtTarget.insert(name.toUpper());
        ++report.done;
    }
    dm.PictureInfoTable.refresh();
    return report;
}

ActionReport AddFoundPicturesToAlbum(data::TProgramDataForm& dm, const data::IdList& ids, qint64 albumId,
                                     MoveProgress* progress)
{
    ActionReport report;
    if (ids.isEmpty())
        return report;
    data::Database& db = *dm.KestrelviewDatabase();
    // A user ID below 0 is written as Null.
    const qint64 user = data::LoginData().UserID;
    // The user and time are taken once, so every row of the action carries the same stamp.
    const QString stamps = (user >= 0 ? QString::number(user) : QStringLiteral("Null")) + QStringLiteral(", '")
                           + data::isoTimestamp(QDateTime::currentDateTime()) + QLatin1Char('\'');
    Gauge gauge(progress, ids.size(), report);
    const QStringList& items = ids.items();
    for (int from = 0; from < items.size(); from += kActionBatch) {
        const int count = std::min<int>(kActionBatch, items.size() - from);
        if (!gauge.goOn())
            break;
        data::Query q(&db);
        dm.InOneTransaction([&] {
            // Selecting from PictureInfo means an ID without a picture row adds nothing;
            // rowsAffected then counts only the links actually inserted.
            q.execLines(
                {QStringLiteral("Insert Into \"AlbumList.db\""),
                 QStringLiteral("(AlbumID, AlbumPictureID, AlbumListModifiedBy, AlbumListModifiedDate)"),
                 QStringLiteral("Select ") + QString::number(albumId) + QStringLiteral(", PictureID, ") + stamps,
                 QStringLiteral("From \"PictureInfo.db\""),
                 QStringLiteral("Where PictureID In ") + idSet(items, from, count)});
        });
        report.done += static_cast<int>(q.rowsAffected());
        gauge.done(count);
    }
    // Only a table that is open and browsing is refreshed, so a table in an edit state is left
    // alone.
    if (dm.AlbumListTable.active() && dm.AlbumListTable.state() == data::DataSet::State::Browse)
        dm.AlbumListTable.refresh();
    return report;
}

ActionReport DeleteFoundPictures(data::TProgramDataForm& dm, const data::IdList& ids, bool deleteOriginals,
                                 MoveProgress* progress)
{
    ActionReport report;
    // There is no early return on an empty list; the loop simply does not run, and the report
    // stays empty.
    Gauge gauge(progress, ids.size(), report);
    const QStringList& items = ids.items();
    for (int from = 0; from < items.size(); from += kActionBatch) {
        const int count = std::min<int>(kActionBatch, items.size() - from);
        if (!gauge.goOn())
            break;
        QList<qint64> batch;
        // idSet is called only for the numbers it fills; its text is not used.
        idSet(items, from, count, &batch);
        try {
            // Files kept (not plain names, still another picture's) are listed.
            report.filesKept << pictures::DeletePictures(dm, batch, deleteOriginals);
            // done grows by the IDs that parsed in the batch, not by the rows deleted.
            report.done += static_cast<int>(batch.size());
        } catch (const std::exception& e) {
            // An exception lists every ID of the batch; earlier batches stay counted.
            for (qint64 id : batch)
                report.notDone << QString::number(id) + QStringLiteral(" (") + QString::fromUtf8(e.what())
                                      + QLatin1Char(')');
        }
        // The gauge advances by count, including texts that were not IDs.
        gauge.done(count);
    }
    return report;
}

// Shows the not-done box first, then the kept-files box. The closing box gives counts only when
// the user stopped the action; after an Abort at a disc prompt, or with pictures listed, it still
// reads "Operation Compleated".
void ReportActionDone(const ActionReport& report)
{
    // Each entry goes on its own line, joined with carriage returns.
    if (!report.notDone.isEmpty())
        common::showWarning(QStringLiteral("These Pictures Were Not Done:\r") + report.notDone.join(QLatin1Char('\r')));
    if (!report.filesKept.isEmpty())
        common::showWarning(QStringLiteral("These Original Pictures Were Not Deleted:\r")
                            + report.filesKept.join(QLatin1Char('\r')));
    if (report.stopped > 0)
        common::showInformation(QStringLiteral("Operation Stopped: %1 Pictures Were Done, %2 Were Left As They Were.")
                                    .arg(PictureCountText(report.done), PictureCountText(report.stopped)));
    else
        common::showInformation(QStringLiteral("Operation Compleated"));
}

}  // namespace kv::storage
