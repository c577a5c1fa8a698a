#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace kv::common {

// Every file the program makes is written here: into a temporary file in
// the target's own folder, every write, flush, sync and close checked, and
// only then renamed over the target. On any failure the temporary file is
// removed, the target stays as it was, and FileWriteError carries the
// system's message and its error number.

// A file could not be written. systemError() is the errno of the step that
// failed (0 when the failure was not the system's, such as a picture that
// could not be encoded), so callers can tell a full or read-only volume from
// a failure of one file.
class FileWriteError : public std::runtime_error {
public:
    explicit FileWriteError(const std::string& what, int systemError = 0, QString path = QString());
    // "Cannot write " + path + ": " + the system's message for systemError.
    FileWriteError(const QString& path, int systemError);

    int systemError() const { return m_systemError; }
    const QString& path() const { return m_path; }
    QString message() const { return QString::fromUtf8(what()); }
    // The volume takes no more files: full, over quota or read-only.
    bool volumeRefuses() const;

private:
    int m_systemError = 0;
    QString m_path;
};

// ENOSPC, EDQUOT and EROFS: no file at all can be written on that volume,
// as against a failure of one file (a read-only file, a bad name).
bool IsVolumeRefusal(int systemError);

// The system's message for an error number (strerror), in the locale's text.
QString SystemMessage(int systemError);

// Whether a write waits for the file to reach the disk before it takes the
// old one's place. Deferred suits output that is made again at will
// (generated web pages, preview key changes that flush the whole volume
// once at the end): after a system crash such a file may be empty, but it
// is never part old and part new.
enum class FileFlush { ToDisk, Deferred };

// What happens to a file that already has the target's name.
enum class ExistingFile {
    Replace,  // replaced in one step (a read-only file is refused)
    Keep,     // never replaced: commit fails with EEXIST
};

struct SafeWriteOptions {
    FileFlush flush = FileFlush::ToDisk;
    ExistingFile existing = ExistingFile::Replace;
    // Permission bits of the new file. Unset: those of the file it replaces,
    // or 0666 less the process's umask for a new name.
    std::optional<unsigned> permissions;
    // The new file's last-write time. Unset: the time it was written.
    std::optional<timespec> modified;
};

// A file written in pieces. The temporary file is made by the constructor
// and removed by the destructor unless commit() succeeded. Every failing
// step throws FileWriteError and leaves the target as it was.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const QString& path, SafeWriteOptions options = {});
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Writes all of the bytes (a short write is continued, never trusted).
    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

    // Flushes (with FileFlush::ToDisk), closes and renames the temporary
    // file over the target. Afterwards the target holds exactly what was
    // written.
    void commit();

    // Drops what was written; the target stays as it was.
    void discard();

    const QString& path() const { return m_path; }
    QString temporaryPath() const;
    qint64 written() const { return m_written; }

private:
    void fail(int error);

    QString m_path;
    QByteArray m_target;
    QByteArray m_temporary;
    SafeWriteOptions m_options;
    int m_fd = -1;
    qint64 m_written = 0;
};

// Writes the bytes as the whole file at path through SafeFileWriter.
void WriteFileSafely(const QString& path, const QByteArray& bytes, SafeWriteOptions options = {});

// rename(2) of native paths that, with ExistingFile::Keep, never replaces
// (EEXIST instead), also on file systems without a no-replace rename.
// Returns 0 or the errno.
int RenameFile(const QByteArray& from, const QByteArray& to, ExistingFile existing);

// ---- For tests

// Faults the writer meets on the way, counted over every file written
// while they are installed (1 = the first call of that step). A fault at 0
// never happens.
struct FileWriteFaults {
    int shortWriteAt = 0;  // that write(2) writes only part of what it is given
    int failWriteAt = 0;   // that write(2) fails with writeError
    int writeError = ENOSPC;
    int failSyncAt = 0;  // that fsync(2) fails with syncError
    int syncError = EIO;
    int failCloseAt = 0;  // that close(2) fails with closeError
    int closeError = EIO;
    int failRenameAt = 0;  // that rename fails with renameError
    int renameError = EIO;
    // Only files whose target path this accepts meet the faults (and count);
    // empty: every file.
    std::function<bool(const QString& path)> appliesTo;
};

// How many of each step the writer made while the faults were installed.
struct FileWriteCounts {
    int writes = 0;
    int syncs = 0;
    int closes = 0;
    int renames = 0;
};

// Installs the faults until the object goes; counting starts afresh.
class ScopedFileWriteFaults {
public:
    explicit ScopedFileWriteFaults(FileWriteFaults faults);
    ~ScopedFileWriteFaults();
    ScopedFileWriteFaults(const ScopedFileWriteFaults&) = delete;
    ScopedFileWriteFaults& operator=(const ScopedFileWriteFaults&) = delete;
    FileWriteCounts counts() const;
};

// Runs with a finished temporary file just before it is renamed over path
// (for tests that stop a program part way); an empty function: none.
// Returns the previous hook.
using BeforeReplaceHook = std::function<void(const QString& temporary, const QString& path)>;
BeforeReplaceHook setBeforeReplaceHook(BeforeReplaceHook hook);

}  // namespace kv::common
