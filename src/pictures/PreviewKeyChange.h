#pragma once

#include "common/FileOperations.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kv::pictures {

// How preview files are stored under a key: plain (the empty key) or XORed
// with the stream of the key's hash. The stream depends on the key only
// through its hash, so files can be brought from one key to another knowing
// the hashes alone: the key text itself is never written to a file.
struct PreviewKeyState {
    bool plain = true;
    qint32 hash = 0;

    static PreviewKeyState of(const QString& key);
    static PreviewKeyState scrambled(qint32 hash) { return {false, hash}; }
    friend bool operator==(const PreviewKeyState&, const PreviewKeyState&) = default;
};

// A change of the preview key: every preview goes from one state to the
// other.
struct PreviewKeyChange {
    PreviewKeyState from;
    PreviewKeyState to;
    friend bool operator==(const PreviewKeyChange&, const PreviewKeyChange&) = default;
};

// While previews change their key, this file in the preview directory
// records the change (the two states, never a key) and is locked by the
// program doing it.
inline constexpr const char* kKeyChangeMarker = "PreviewKeyChange.marker";

// The text of the marker and back; nothing for a text that is not one.
QByteArray KeyChangeMarkerText(const PreviewKeyChange& change);
std::optional<PreviewKeyChange> ParseKeyChangeMarker(const QByteArray& text);

// The change recorded in the preview directory, whether or not a program
// is working on it; nothing when there is none or it cannot be read.
std::optional<PreviewKeyChange> RecordedKeyChange(const QString& previewDirectory);

// The bytes of a preview file made readable with the key: as stored for an
// empty key, unscrambled otherwise. While a key change is recorded in the
// file's directory, a file that does not begin as a JPEG that way is read
// with the change's other state, so that every preview still shows while
// the key changes or after a change was interrupted. Empty when the file
// cannot be read.
QByteArray ReadablePreviewBytes(const QString& fileName, const QString& key);

// The same for bytes already read from a file of the preview directory.
QByteArray ReadablePreviewBytes(const QByteArray& stored, const QString& key, const QString& previewDirectory);

// What bringing one preview file to a new key did.
enum class RekeyOutcome {
    Rekeyed,      // rewritten under the new key
    AlreadyDone,  // under the new key already (plain, for a plain target)
    Left,         // neither plain nor under either key (a third key, damaged, missing, not a JPEG name)
    NotWritten,   // could not be read or replaced now (read-only file, full disk): left as it was
};

// Brings preview files from one key state to another. The keystreams are
// drawn once and reused for every file, so a file costs one read, a look at
// its JPEG layout through each stream, one XOR pass and one write. A file already under the
// new key is skipped, so a change can be run again after an interruption.
// A plain file takes the new key (previews written without a key).
class PreviewRekeyer {
public:
    PreviewRekeyer(PreviewKeyState from, PreviewKeyState to);
    ~PreviewRekeyer();
    PreviewRekeyer(const PreviewRekeyer&) = delete;
    PreviewRekeyer& operator=(const PreviewRekeyer&) = delete;

    // Decides on a preview's bytes; when Rekeyed they now hold the preview
    // under the new key.
    RekeyOutcome rekeyBytes(QByteArray& bytes);

    // Reads the file and replaces it through a temporary file and a rename
    // when it changes. why says why a file was left; systemError is the
    // errno of a file NotWritten (0 when it was not the system's).
    RekeyOutcome rekeyFile(const QString& fileName, common::FileFlush flush, QString* why = nullptr,
                           int* systemError = nullptr);

private:
    class Streams;
    std::unique_ptr<Streams> m_streams;
};

// The recorded key change of a preview directory, held by this program
// with an exclusive lock on the marker for as long as the object lives.
// A lock vanishes with its program, so a change whose marker is not
// locked was interrupted and may be taken over.
class KeyChangeLock {
public:
    enum class Status {
        Held,  // this program holds the change
        None,  // no change is recorded
        Busy,  // another running program holds one
    };

    // Records a new change: the marker is written under a temporary name,
    // locked, flushed to the disk and then linked into place, so that it is
    // never seen unlocked or incomplete. Busy when a change is recorded
    // already. Throws FileWriteError when the directory cannot take it.
    static std::unique_ptr<KeyChangeLock> record(const QString& previewDirectory, const PreviewKeyChange& change,
                                                 Status& status);

    // Takes over a recorded change whose program is gone. None without
    // one; Busy while a running program holds it. A marker that cannot be
    // read counts as none.
    static std::unique_ptr<KeyChangeLock> takeOver(const QString& previewDirectory, Status& status);

    ~KeyChangeLock();
    KeyChangeLock(const KeyChangeLock&) = delete;
    KeyChangeLock& operator=(const KeyChangeLock&) = delete;

    const PreviewKeyChange& change() const { return m_change; }

    // The change is complete: the rewritten files are flushed to the disk,
    // then the marker is removed and the lock released. A change left
    // without finish() keeps its marker, through which every preview still
    // reads, until a later program finishes it.
    void finish();

private:
    KeyChangeLock(int fd, QString directory, PreviewKeyChange change);

    int m_fd;
    QString m_directory;
    PreviewKeyChange m_change;
};

struct RekeyTotals {
    int files = 0;
    int rekeyed = 0;
    int alreadyDone = 0;
    QStringList left;          // "file: why" for each file no key opens (damaged, a third key)
    QStringList notConverted;  // "file: why" for each file that could not be read or rewritten now
    QString stoppedBy;         // the system's message when a full or read-only volume stopped the run
    // Every file is under the new key or cannot be converted by any key:
    // the change is over and its record may go.
    bool complete() const { return notConverted.isEmpty(); }
};

// Called after each file with the files done and the number of files.
using RekeyProgress = std::function<void(int done, int total)>;

// The room one converted preview needs beside the others: the size of the
// largest preview file of the directory (0 without any).
qint64 LargestPreviewFile(const QString& previewDirectory);

// Brings every preview file of the directory ("*.jpg", in the order the
// file system lists them) through the change. Each file is replaced whole
// by a rename, without a disk flush of its own: until KeyChangeLock::finish
// flushes the file system, a file may still be found under the old key
// after a system crash, which the recorded change reads through. A volume
// that takes no more files (full, over quota, read-only) stops the run at
// once: that file and the rest are counted as not converted.
RekeyTotals RekeyPreviewDirectory(const QString& previewDirectory, const PreviewKeyChange& change,
                                  const RekeyProgress& progress = {});

}  // namespace kv::pictures
