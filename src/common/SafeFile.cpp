#include "common/SafeFile.h"

#include "common/FileNames.h"
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kv::common {

namespace {

// ---- Faults installed by tests

enum class Step { Write, Sync, Close, Rename };

struct FaultState {
    std::mutex mutex;
    std::optional<FileWriteFaults> faults;
    FileWriteCounts counts;
};

FaultState& faultState()
{
    static FaultState state;
    return state;
}

// What the step of a file being written to path meets: 0 (nothing), an
// errno to fail with, or -1 for a short write.
int faultAt(Step step, const QString& path)
{
    FaultState& state = faultState();
    std::lock_guard lock(state.mutex);
    if (!state.faults)
        return 0;
    const FileWriteFaults& f = *state.faults;
    if (f.appliesTo && !f.appliesTo(path))
        return 0;
    switch (step) {
    case Step::Write: {
        const int n = ++state.counts.writes;
        if (n == f.failWriteAt)
            return f.writeError;
        return n == f.shortWriteAt ? -1 : 0;
    }
    case Step::Sync: return ++state.counts.syncs == f.failSyncAt ? f.syncError : 0;
    case Step::Close: return ++state.counts.closes == f.failCloseAt ? f.closeError : 0;
    case Step::Rename: return ++state.counts.renames == f.failRenameAt ? f.renameError : 0;
    }
    return 0;
}

BeforeReplaceHook& beforeReplaceHook()
{
    static BeforeReplaceHook hook;
    return hook;
}

// The temporary file's name: hidden, beside the target, telling whose it
// is, and never matching the target's extension.
QByteArray temporaryName(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray directory = slash < 0 ? QByteArray(".") : target.left(std::max<qsizetype>(slash, 1));
    // Room for the random part within the longest name a folder takes.
    const QByteArray base = (slash < 0 ? target : target.mid(slash + 1)).left(200);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray random(8, 'x');
    for (char& c : random)
        c = kLetters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kLetters - 1))];
    return directory + "/." + base + ".kv-" + random;
}

void syncDirectoryOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray directory = slash < 0 ? QByteArray(".") : path.left(std::max<qsizetype>(slash, 1));
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The rename is made: a folder that cannot be flushed (some network and
    // removable file systems) leaves nothing to undo.
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// ---- Errors

FileWriteError::FileWriteError(const std::string& what, int systemError, QString path)
    : std::runtime_error(what)
    , m_systemError(systemError)
    , m_path(std::move(path))
{
}

FileWriteError::FileWriteError(const QString& path, int systemError)
    : std::runtime_error(
        (QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + SystemMessage(systemError)).toStdString())
    , m_systemError(systemError)
    , m_path(path)
{
}

bool FileWriteError::volumeRefuses() const { return IsVolumeRefusal(m_systemError); }

bool IsVolumeRefusal(int systemError) { return systemError == ENOSPC || systemError == EDQUOT || systemError == EROFS; }

QString SystemMessage(int systemError)
{
    char buffer[256] = {};
    // The GNU strerror_r returns its text, which need not be the buffer.
    const char* text = ::strerror_r(systemError, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

int RenameFile(const QByteArray& from, const QByteArray& to, ExistingFile existing)
{
    if (existing == ExistingFile::Replace)
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // No no-replace rename on this file system: a hard link, which never
    // replaces either, then the old name goes.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EMLINK)
        return errno;
    // Neither here (some removable media): look, then rename.
    struct stat taken {};
    if (::lstat(to.constData(), &taken) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// ---- The writer

SafeFileWriter::SafeFileWriter(const QString& path, SafeWriteOptions options)
    : m_path(path)
    , m_target(NativePath(path))
    , m_options(options)
{
    if (path.isEmpty())
        throw FileWriteError(path, ENOENT);
    struct stat existing {};
    const bool exists = ::stat(m_target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        throw FileWriteError(path, EISDIR);
    if (exists && m_options.existing == ExistingFile::Keep)
        throw FileWriteError(path, EEXIST);
    // A read-only file is not replaced, whoever runs the program.
    if (exists && S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0)
        throw FileWriteError(path, EACCES);

    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temporary = temporaryName(m_target);
        // 0666: the process's umask decides, as for any new file.
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && (errno != EEXIST || attempt > 100)) {
            const int error = errno;
            m_temporary.clear();
            throw FileWriteError(path, error);
        }
    }
    unsigned mode = 0;
    bool setMode = false;
    if (m_options.permissions) {
        mode = *m_options.permissions;
        setMode = true;
    } else if (exists && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
        setMode = true;
        // The replaced file's owner keeps it where the program may say so.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown(m_fd, existing.st_uid, existing.st_gid) != 0) {
            // Not allowed: the file becomes the writer's, as any new file.
        }
    }
    if (setMode && ::fchmod(m_fd, mode) != 0)
        fail(errno);
}

SafeFileWriter::~SafeFileWriter() { discard(); }

QString SafeFileWriter::temporaryPath() const { return PathFromNative(m_temporary); }

void SafeFileWriter::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}

void SafeFileWriter::fail(int error)
{
    discard();
    throw FileWriteError(m_path, error ? error : EIO);
}

void SafeFileWriter::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        throw FileWriteError(m_path, EBADF);
    constexpr qint64 kLargest = qint64(1) << 30;
    while (size > 0) {
        qint64 chunk = std::min(size, kLargest);
        const int fault = faultAt(Step::Write, m_path);
        if (fault > 0)
            fail(fault);
        if (fault < 0)
            chunk = std::max<qint64>(1, chunk / 2);
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(chunk));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (n == 0)
            fail(ENOSPC);  // nothing taken and no reason given: the volume is full
        data += n;
        size -= n;
        m_written += n;
    }
}

void SafeFileWriter::commit()
{
    if (m_fd < 0)
        throw FileWriteError(m_path, EBADF);
    if (m_options.flush == FileFlush::ToDisk) {
        const int fault = faultAt(Step::Sync, m_path);
        if (fault != 0 || ::fsync(m_fd) != 0)
            fail(fault ? fault : errno);
    }
    if (m_options.modified) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *m_options.modified};
        if (::futimens(m_fd, times) != 0)
            fail(errno);
    }
    // A failed close (a network file system reporting a lost write) counts
    // like a failed write: the descriptor is gone either way.
    const int closeFault = faultAt(Step::Close, m_path);
    const int closed = ::close(m_fd);
    const int closeError = closeFault ? closeFault : (closed != 0 ? errno : 0);
    m_fd = -1;
    if (closeError != 0 && closeError != EINTR)
        fail(closeError);
    if (beforeReplaceHook())
        beforeReplaceHook()(PathFromNative(m_temporary), m_path);
    const int renameFault = faultAt(Step::Rename, m_path);
    const int renamed = renameFault ? renameFault : RenameFile(m_temporary, m_target, m_options.existing);
    if (renamed != 0)
        fail(renamed);
    m_temporary.clear();
    if (m_options.flush == FileFlush::ToDisk)
        syncDirectoryOf(m_target);
}

void WriteFileSafely(const QString& path, const QByteArray& bytes, SafeWriteOptions options)
{
    SafeFileWriter file(path, options);
    file.write(bytes);
    file.commit();
}

// ---- Test seams

ScopedFileWriteFaults::ScopedFileWriteFaults(FileWriteFaults faults)
{
    FaultState& state = faultState();
    std::lock_guard lock(state.mutex);
    state.faults = std::move(faults);
    state.counts = {};
}

ScopedFileWriteFaults::~ScopedFileWriteFaults()
{
    FaultState& state = faultState();
    std::lock_guard lock(state.mutex);
    state.faults.reset();
}

FileWriteCounts ScopedFileWriteFaults::counts() const
{
    FaultState& state = faultState();
    std::lock_guard lock(state.mutex);
    return state.counts;
}

BeforeReplaceHook setBeforeReplaceHook(BeforeReplaceHook hook)
{
    return std::exchange(beforeReplaceHook(), std::move(hook));
}

}  // namespace kv::common
