#include "storage/LocationMove.h"

#include "common/FileNames.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "data/CatalogueNames.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "data/localsql/LocalSqlAdapter.h"
#include "storage/LocationMoveJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <optional>
#include <utility>
#include <vector>

namespace kv::storage {

namespace {

using Outcome = LocationMoveResult::Outcome;

bool editing(const data::Table& t)
{
    return t.state() == data::DataSet::State::Edit || t.state() == data::DataSet::State::Insert;
}

bool sameDirectory(const QString& a, const QString& b)
{
    return common::SameFileOrDirectory(a, b) || QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Whether the name is taken in the directory, also by a dangling link.
bool nameTaken(const QString& path) { return common::NameTaken(path); }

struct LocationFile {
    QString name;
    bool missing = false;  // not found, and the user chose Ignore
};

// The file names of the location's pictures, one entry per picture row
// (-1: no file to move on that row), and the files to move, each once.
struct PictureFiles {
    std::vector<int> rows;
    std::vector<LocationFile> files;
};

PictureFiles readPictureFiles(data::TProgramDataForm& dm, qint64 location, QStringList& skipped)
{
    data::Query& query = dm.PictureInfoQuery;
    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("Select FileName"));
    query.addLine(QStringLiteral("From \"PictureInfo.db\""));
    query.addLine(QStringLiteral("Where StorageLocationID = ") + QString::number(location));
    query.open();
    PictureFiles result;
    QHash<QString, int> seen;
    for (query.first(); !query.eof(); query.next()) {
        const QString name = data::readText(query, data::fields::FileName);
        int index = -1;
        if (name.isEmpty()) {
        } else if (!common::IsPlainFileName(name)) {
            skipped << name + QStringLiteral(" (not a file name)");
        } else if (const auto it = seen.constFind(name); it != seen.constEnd()) {
            index = it.value();
        } else {
            index = static_cast<int>(result.files.size());
            seen.insert(name, index);
            result.files.push_back({name});
        }
        result.rows.push_back(index);
    }
    query.close();
    return result;
}

QString listed(const QStringList& names) { return names.join(QLatin1Char('\r')); }

LocationMoveStageHook& stageHook()
{
    static LocationMoveStageHook hook;
    return hook;
}

void stage(const QString& name)
{
    if (stageHook())
        stageHook()(name);
}

// A file of the name in the target directory that is the source's file or
// its whole copy: the file is there already.
bool alreadyThere(const QString& sourcePath, const QString& targetPath)
{
    return common::SameFileOrDirectory(sourcePath, targetPath)
           || (common::IsRegularFile(targetPath) && common::SameContents(sourcePath, targetPath));
}

// Brings one file from one directory into the other, never replacing
// another file: moved by the mover; when the target holds the file already
// (a whole copy left by a move that stopped) the source goes. Missing when
// it is in neither directory.
common::TransferResult bringOver(const QString& from, const QString& to, const QString& name, const FileMover& mover)
{
    const QString source = from + name;
    const QString target = to + name;
    const bool inSource = common::PathExists(source);
    const bool inTarget = nameTaken(target);
    if (!inSource)
        return {inTarget ? common::TransferOutcome::SameFile : common::TransferOutcome::Missing, {}};
    if (inTarget) {
        if (common::SameFileOrDirectory(source, target))
            return {common::TransferOutcome::SameFile, {}};
        if (!alreadyThere(source, target))
            return {common::TransferOutcome::Exists, {}};
        if (!common::RemoveFile(source))
            return {common::TransferOutcome::Failed, QStringLiteral("%1 could not be removed.").arg(source)};
        return {common::TransferOutcome::Moved, {}};
    }
    return mover(source, to, name);
}

FileMover defaultMover()
{
    return [](const QString& source, const QString& directory, const QString& name) {
        return common::TransferFile(source, directory, name, common::TransferMode::Move,
                                    common::OverwritePolicy::Never);
    };
}

// The location's Directory as the catalogue holds it now, and its description.
QString directoryOf(data::TProgramDataForm& dm, qint64 location, bool& found, QString* description = nullptr)
{
    data::Query q(dm.KestrelviewDatabase());
    q.openLines({QStringLiteral("Select Directory, StorageLocationDescriptio From \"StorageLocation.db\""),
                 QStringLiteral("Where StorageLocationID = ") + QString::number(location)});
    found = !q.isEmpty();
    if (found && description)
        *description = data::readText(q, data::fields::StorageLocationDescriptio);
    return found ? data::readText(q, data::fields::Directory) : QString();
}

void setDirectory(data::TProgramDataForm& dm, qint64 location, const QString& directory)
{
    data::Query q(dm.KestrelviewDatabase());
    q.execLines({QStringLiteral("Update \"StorageLocation.db\""),
                 QStringLiteral("Set Directory = ") + data::localSqlText(directory),
                 QStringLiteral("Where StorageLocationID = ") + QString::number(location)});
    data::Table& t = dm.StorageLocationTable;
    if (t.active() && t.state() == data::DataSet::State::Browse)
        t.refresh();
}

// Settles a recorded move: forward when it can, else back. The caller holds
// the location.
ResumedLocationMove settle(data::TProgramDataForm& dm, LocationMoveJournal& journal, LocationMoveRecord record,
                           MoveProgressScope& shown)
{
    using Direction = LocationMoveRecord::Direction;
    ResumedLocationMove result;
    result.location = record.location;
    bool found = false;
    const QString directory = directoryOf(dm, record.location, found, &result.description);
    const bool posted = found && sameDirectory(directory, record.to);
    // The location gone, or given another directory since: the files go
    // back to where the catalogue looked for them.
    if (!found || (!posted && !sameDirectory(directory, record.from)))
        record.direction = Direction::Back;
    const FileMover mover = defaultMover();

    if (record.direction == Direction::Forward) {
        if (!common::IsDirectory(record.to) || !common::IsDirectory(record.from)) {
            result.directory = directory;
            return result;  // Left: a disc not inserted, a share not mounted
        }
        QStringList unsettled;
        bool failed = false;
        for (const QString& name : record.files) {
            shown.step();
            const common::TransferResult r = bringOver(record.from, record.to, name, mover);
            if (r.outcome == common::TransferOutcome::Missing)
                unsettled << name + QStringLiteral(" (not found)");
            else if (r.outcome == common::TransferOutcome::Exists || r.outcome == common::TransferOutcome::Failed) {
                failed = true;
                break;
            }
        }
        if (!failed) {
            if (!posted)
                setDirectory(dm, record.location, record.to);
            journal.clear();
            result.outcome = ResumedLocationMove::Outcome::Finished;
            result.directory = record.to;
            result.unsettled = unsettled;
            return result;
        }
        record.direction = Direction::Back;
    }

    // Back: every file into the old directory; Directory is left alone.
    if (!common::IsDirectory(record.from)) {
        result.directory = directory;
        return result;
    }
    try {
        journal.record(record);
    } catch (const common::FileWriteError&) {
        // The forward record stays; the files go back all the same.
    }
    for (const QString& name : record.files) {
        shown.step();
        const common::TransferResult r = bringOver(record.to, record.from, name, mover);
        if (r.outcome == common::TransferOutcome::Missing)
            result.unsettled << name + QStringLiteral(" (not found)");
        else if (r.outcome == common::TransferOutcome::Exists)
            result.unsettled << name + QStringLiteral(" (a different file of that name is in ") + record.to
                                    + QLatin1Char(')');
        else if (r.outcome == common::TransferOutcome::Failed)
            result.unsettled << name + QStringLiteral(" (") + r.reason + QStringLiteral(", in ") + record.to
                                    + QLatin1Char(')');
    }
    if (posted)
        setDirectory(dm, record.location, record.from);
    journal.clear();
    result.outcome = ResumedLocationMove::Outcome::Undone;
    result.directory = record.from;
    return result;
}

}  // namespace

LocationMoveStageHook setLocationMoveStageHook(LocationMoveStageHook hook)
{
    return std::exchange(stageHook(), std::move(hook));
}

std::vector<ResumedLocationMove> ResumeLocationMoves(data::TProgramDataForm& dm, MoveProgress* progress)
{
    std::vector<ResumedLocationMove> out;
    const QString catalogue = dm.KestrelviewDatabase()->directory();
    for (const qint64 location : LocationMoveJournal::recordedLocations(catalogue)) {
        LocationMoveJournal::Status status = LocationMoveJournal::Status::Unavailable;
        const std::unique_ptr<LocationMoveJournal> journal = LocationMoveJournal::hold(catalogue, location, status);
        if (!journal)
            continue;  // another program is moving it now
        const std::optional<LocationMoveRecord> record = journal->recorded();
        if (!record) {
            journal->clear();  // cut short before it was whole: nothing moved yet
            continue;
        }
        MoveProgressScope shown(progress, static_cast<int>(record->files.size()));
        out.push_back(settle(dm, *journal, *record, shown));
    }
    return out;
}

QString ResumedMovesNotice(const std::vector<ResumedLocationMove>& resumed)
{
    QStringList lines;
    for (const ResumedLocationMove& r : resumed) {
        const QString location = r.description.isEmpty() ? QStringLiteral("Storage Location %1").arg(r.location)
                                                         : QStringLiteral("\"%1\"").arg(r.description);
        switch (r.outcome) {
        case ResumedLocationMove::Outcome::Finished:
            lines << QStringLiteral("The Move Of The Files Of %1 That Was Interrupted Was Finished: They Are In %2")
                         .arg(location, r.directory);
            break;
        case ResumedLocationMove::Outcome::Undone:
            lines << QStringLiteral("The Move Of The Files Of %1 That Was Interrupted Was Undone: They Are In %2")
                         .arg(location, r.directory);
            break;
        case ResumedLocationMove::Outcome::Left:
            lines << QStringLiteral(
                         "The Move Of The Files Of %1 That Was Interrupted Cannot Be Finished Now: "
                         "A Directory Cannot Be Reached. It Will Be Finished Later.")
                         .arg(location);
            break;
        }
        lines << r.unsettled;
    }
    return lines.join(QLatin1Char('\r'));
}

LocationMoveResult MoveLocationFiles(data::TProgramDataForm& dm, const QString& newDirectory, MoveProgress* progress,
                                     FileMover mover)
{
    data::Table& location = dm.StorageLocationTable;
    LocationMoveResult result;
    if (!location.active() || (location.isEmpty() && !editing(location)))
        return result;
    // A location being edited is saved first; when that is refused (the
    // record rules said why) nothing moves.
    if (editing(location) && !location.post())
        return result;
    if (!mover)
        mover = defaultMover();

    const QString target = common::AddTrailingBackslash(newDirectory);
    result.directory = target;
    auto refuse = [&result](const QString& text) {
        common::showError(text);
        return result;
    };
    if (target.isEmpty() || QDir::isRelativePath(target))
        return refuse(QStringLiteral("Error: The New File Location Must Be A Full Path: ") + newDirectory);
    const int width = location.fieldWidth(data::fields::Directory);
    if (width > 0 && target.size() > width)
        return refuse(QStringLiteral("Error: The Directory Name Is Longer Than %1 Characters: ").arg(width) + target);
    const QFileInfo targetInfo(target);
    if (!targetInfo.isDir() || !targetInfo.isWritable())
        return refuse(QStringLiteral("Error: Cannot Move To: ") + target
                      + QStringLiteral(" The directory cannot be reached or written."));

    const qint64 locationId = data::readInteger(location, data::fields::StorageLocationID);

    // Only one program moves a location's files at a time, and a move one
    // left unfinished is settled before this one starts.
    LocationMoveJournal::Status held = LocationMoveJournal::Status::Unavailable;
    QString why;
    const std::unique_ptr<LocationMoveJournal> journal = LocationMoveJournal::hold(
        dm.KestrelviewDatabase()->directory(), locationId, held, &why);
    if (held == LocationMoveJournal::Status::Busy)
        return refuse(QStringLiteral("Error: Another Program Is Moving The Files Of This Storage Location."));
    if (!journal)
        return refuse(QStringLiteral("Error: The Move Cannot Be Recorded Beside The Catalogue: ") + why);
    if (const std::optional<LocationMoveRecord> left = journal->recorded()) {
        MoveProgressScope resuming(progress, static_cast<int>(left->files.size()));
        const ResumedLocationMove resumed = settle(dm, *journal, *left, resuming);
        if (resumed.outcome == ResumedLocationMove::Outcome::Left)
            return refuse(ResumedMovesNotice({resumed}));
        common::showWarning(ResumedMovesNotice({resumed}));
        location.refresh();
        location.locate(data::fields::StorageLocationID, locationId);
        // The move asked for was the one finished.
        if (resumed.outcome == ResumedLocationMove::Outcome::Finished && sameDirectory(resumed.directory, target)) {
            result.outcome = Outcome::Moved;
            common::showInformation(QStringLiteral("Operation Compleated"));
            return result;
        }
    }

    const QString oldDirectory = data::readText(location, data::fields::Directory);
    const QString source = common::AddTrailingBackslash(oldDirectory);
    const QString discLabel = data::readText(location, data::fields::DiscLabel);

    // Without a directory the location's files are nowhere to be found:
    // nothing is looked for, only the directory is set.
    PictureFiles pictures;
    if (!oldDirectory.isEmpty()) {
        if (sameDirectory(source, target))
            return refuse(QStringLiteral("Error: The Files Are Already In The Directory: ") + target);
        pictures = readPictureFiles(dm, locationId, result.skipped);
    }
    MoveProgressScope shown(progress, static_cast<int>(pictures.rows.size()));

    // Nothing is ever replaced: another file of a location file's name in
    // the new directory stops the move before it starts. A whole copy of
    // the file there (left by a move that stopped) counts as moved.
    QStringList clashes;
    for (const LocationFile& f : pictures.files) {
        shown.pulse();
        if (nameTaken(target + f.name)
            && !(common::PathExists(source + f.name) && alreadyThere(source + f.name, target + f.name)))
            clashes << f.name;
    }
    if (!clashes.isEmpty())
        return refuse(QStringLiteral("Error: These Files Already Exist In ") + target
                      + QStringLiteral(" And Would Be Replaced. Nothing Was Moved.\r") + listed(clashes));

    // Every file is looked for before the first one moves, asking for the
    // location's disc while one is missing.
    bool ignoring = false;
    for (LocationFile& f : pictures.files) {
        if (ignoring)
            break;
        shown.pulse();
        const QString path = source + f.name;
        while (!common::AbsoluteFileExists(path)) {
            const common::MessageAnswer answer = common::askAbortRetryIgnore(
                common::FormatMessage(QStringLiteral("Error: Cannot Find File: %s% Please Insert Disc labeled: %s%"),
                                      path + QLatin1Char('\t') + discLabel));
            if (answer == common::MessageAnswer::Abort) {
                result.outcome = Outcome::Aborted;
                return refuse(QStringLiteral("Move Aborted At File: ") + path
                              + QStringLiteral("\rNo Files Were Moved."));
            }
            if (answer == common::MessageAnswer::Ignore) {
                f.missing = ignoring = true;
                break;
            }
        }
    }

    // What is about to move is recorded, and on the disk, before the first
    // file moves.
    LocationMoveRecord record{.location = locationId, .from = source, .to = target};
    for (const LocationFile& f : pictures.files)
        if (!f.missing && !QDir::isRelativePath(source + f.name))
            record.files << f.name;
    const bool recorded = !oldDirectory.isEmpty() && !record.files.isEmpty();
    if (recorded) {
        try {
            journal->record(record);
        } catch (const common::FileWriteError& e) {
            return refuse(QStringLiteral("Error: The Move Cannot Be Recorded Beside The Catalogue. Nothing Was "
                                         "Moved.\r")
                          + e.message());
        }
        stage(QStringLiteral("recorded"));
    }

    // Puts the moved files back after a failure; what cannot go back is told.
    auto putBack = [&] {
        record.direction = LocationMoveRecord::Direction::Back;
        if (recorded) {
            try {
                journal->record(record);
            } catch (const common::FileWriteError&) {
                // The forward record stays: it is settled all the same.
            }
        }
        int back = 0;
        for (auto it = result.moved.crbegin(); it != result.moved.crend(); ++it) {
            if (!bringOver(target, source, *it, defaultMover()).done())
                result.strayed.prepend(*it);
            stage(QStringLiteral("back %1").arg(++back));
        }
        result.moved.clear();
        if (recorded && result.strayed.isEmpty())
            journal->clear();
    };
    auto failure = [&](const QString& file, const QString& why) {
        putBack();
        result.outcome = Outcome::Failed;
        QString text = QStringLiteral("Error: Cannot Move File: ") + file + QLatin1Char('\r') + why
                       + QStringLiteral("\rThe files were left where they were.");
        if (!result.strayed.isEmpty())
            text += QStringLiteral("\rThese files could not be put back and are in ") + target + QStringLiteral(":\r")
                    + listed(result.strayed);
        common::showError(text);
        return result;
    };

    std::vector<bool> handled(pictures.files.size(), false);
    int movedFiles = 0;
    for (const int index : pictures.rows) {
        shown.step();
        if (index < 0 || handled[static_cast<size_t>(index)])
            continue;
        handled[static_cast<size_t>(index)] = true;
        const LocationFile& f = pictures.files[static_cast<size_t>(index)];
        const QString path = source + f.name;
        if (f.missing || QDir::isRelativePath(path)) {
            result.skipped << f.name + QStringLiteral(" (not found)");
            continue;
        }
        const common::TransferResult moved = bringOver(source, target, f.name, mover);
        switch (moved.outcome) {
        case common::TransferOutcome::Moved:
        case common::TransferOutcome::Copied:
            result.moved << f.name;
            stage(QStringLiteral("moved %1").arg(++movedFiles));
            break;
        case common::TransferOutcome::SameFile: break;  // already in the new directory
        case common::TransferOutcome::Missing: result.skipped << f.name + QStringLiteral(" (not found)"); break;
        case common::TransferOutcome::Exists:
            return failure(path, QStringLiteral("A file of that name appeared in ") + target);
        case common::TransferOutcome::Failed: return failure(path, moved.reason);
        }
    }

    // The location names its new directory, or the files go back.
    try {
        if (!location.edit())
            return failure(target, QStringLiteral("The Storage Location could not be changed."));
        location.setFieldValue(data::fields::Directory, target);
        if (!location.post()) {
            location.cancel();
            return failure(target, QStringLiteral("The Storage Location could not be saved."));
        }
    } catch (...) {
        if (editing(location))
            location.cancel();
        putBack();
        throw;
    }
    stage(QStringLiteral("posted"));
    if (recorded)
        journal->clear();
    stage(QStringLiteral("done"));
    result.outcome = Outcome::Moved;
    if (!result.skipped.isEmpty())
        common::showWarning(QStringLiteral("These Files Were Not Moved:\r") + listed(result.skipped));
    common::showInformation(QStringLiteral("Operation Compleated"));
    return result;
}

}  // namespace kv::storage
