#pragma once

#include "common/FileTransfer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::storage {

// What the caller shows while files move: the "Please Wait" window with its
// gauge, shown only when the location has pictures.
class MoveProgress {
public:
    virtual ~MoveProgress() = default;
    virtual void begin(int rows) = 0;  // gauge 0..rows
    virtual void step() = 0;           // one picture row done
    virtual void pulse() {}            // a file looked at before the moving starts
    virtual void end() = 0;
    virtual void item(const QString& /*name*/) {}  // the item at hand
    // The user asked to stop; work that can stop cleanly does so before
    // its next item.
    virtual bool stopRequested() { return false; }
};

// Shows the progress for the life of a block (only when there are rows)
// and ends it however the block ends.
class MoveProgressScope {
public:
    MoveProgressScope(MoveProgress* progress, int rows)
        : m_progress(rows > 0 ? progress : nullptr)
    {
        if (m_progress)
            m_progress->begin(rows);
    }
    ~MoveProgressScope()
    {
        if (m_progress)
            m_progress->end();
    }
    MoveProgressScope(const MoveProgressScope&) = delete;
    MoveProgressScope& operator=(const MoveProgressScope&) = delete;
    void step(int by = 1)
    {
        if (m_progress)
            for (int i = 0; i < by; ++i)
                m_progress->step();
    }
    void pulse()
    {
        if (m_progress)
            m_progress->pulse();
    }
    void item(const QString& name)
    {
        if (m_progress)
            m_progress->item(name);
    }
    bool stopRequested() { return m_progress && m_progress->stopRequested(); }

private:
    MoveProgress* m_progress;
};

// Moves one file of the location (source path) into the new directory under
// its name. TransferFile (move, never replacing) unless a test says otherwise.
using FileMover =
    std::function<common::TransferResult(const QString& source, const QString& directory, const QString& name)>;

struct LocationMoveResult {
    enum class Outcome {
        Moved,    // the files are in the new directory and Directory names it
        Refused,  // checked before anything moved: nothing changed
        Aborted,  // the user chose Abort at a missing file: nothing changed
        Failed,   // a file could not be moved: the moved ones went back
    };
    Outcome outcome = Outcome::Refused;
    QString directory;    // the new directory, with its separator
    QStringList moved;    // file names now in the new directory
    QStringList skipped;  // "name (why)" of the rows not moved
    QStringList strayed;  // after a failure: files that could not be put back
};

// "Move" of the current storage location of dm.StorageLocationTable: every
// file its pictures name goes from the location's Directory to
// newDirectory, and Directory is set to newDirectory (with its separator)
// and posted. It completes or changes nothing, also when the program stops
// part way: the move is recorded beside the catalogue (LocationMoveJournal)
// before the first file moves, and a move found recorded is finished (or,
// when it cannot be, undone) by ResumeLocationMoves at the next start or by
// the next Move of the location before it begins.
// - refused, before anything is touched, with a message: a new directory
//   that is not a full path, cannot be reached, is too long for Directory,
//   or is the files' own directory (any spelling, a link); files of the
//   same name as a location file in the new directory (named, never
//   replaced) unless they are byte for byte the location's file, which is
//   then taken as moved already; another program moving the location's
//   files; a move that cannot be recorded;
// - a file that cannot be found asks for the location's disc (Abort, Retry,
//   Ignore); Abort ends the move with nothing changed; after Ignore missing
//   files are skipped;
// - a file that fails to move puts the moved ones back, keeps Directory,
//   and names the file that stopped it;
// - rows without a file name are passed by; a file name holding "/" or
//   naming "." or ".." is skipped. Skipped files are listed when done.
// An empty Directory touches no file: only Directory is set. Shows
// "Operation Compleated" only after a whole move.
LocationMoveResult MoveLocationFiles(data::TProgramDataForm& dm, const QString& newDirectory,
                                     MoveProgress* progress = nullptr, FileMover mover = {});

// What settling a recorded move came to.
struct ResumedLocationMove {
    qint64 location = -1;
    QString description;  // the location's StorageLocationDescriptio
    enum class Outcome {
        Finished,  // the files are in the new directory and Directory names it
        Undone,    // the files are back in the old directory, Directory unchanged
        Left,      // a directory cannot be reached: the record stays for later
    };
    Outcome outcome = Outcome::Left;
    QString directory;      // where the location's files are now
    QStringList unsettled;  // "name (why)": files found in neither or, differing, in both directories
};

// Finishes every move of a storage location that a program left recorded
// and no running program holds: the files not yet in the new directory are
// moved (a copy there that is byte for byte the file counts as moved), then
// Directory is set. A file that cannot be moved undoes the whole move
// instead. Run when a program that can write the catalogue starts.
std::vector<ResumedLocationMove> ResumeLocationMoves(data::TProgramDataForm& dm, MoveProgress* progress = nullptr);

// The text that tells the user what ResumeLocationMoves did; empty when it
// did nothing.
QString ResumedMovesNotice(const std::vector<ResumedLocationMove>& resumed);

// For tests that stop a move part way: called at each step of a Move
// ("recorded", "moved N" after the Nth file, "posted", "back N", "done").
// An empty function: none. Returns the previous one.
using LocationMoveStageHook = std::function<void(const QString& stage)>;
LocationMoveStageHook setLocationMoveStageHook(LocationMoveStageHook hook);

}  // namespace kv::storage
