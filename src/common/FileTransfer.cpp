/*
 * Copies or moves one regular file into a directory under a given name and reports the outcome as
 * a TransferResult. TransferFile checks the paths, stats the directory, source and target, and for
 * a move first tries the rename function held in a function-local static, which tests can swap
 * through setRenameFunction. When the rename reports EXDEV, or for a copy, copyIntoPlace streams
 * the bytes through SafeFileWriter, and a move then unlinks the source.
 */
#include "common/FileTransfer.h"

#include "common/FileNames.h"
#include "common/FileOperations.h"
#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::common {

namespace {

QString errorText(int error) { return SystemMessage(error); }

TransferResult failed(const QString& reason) { return {TransferOutcome::Failed, reason}; }

// Maps the replace flag onto RenameFile's policy; TransferFile reads the result as 0 on success or
// an errno value such as EEXIST or EXDEV.
int systemRename(const QByteArray& from, const QByteArray& to, bool replace)
{
    return RenameFile(from, to, replace ? ExistingFile::Replace : ExistingFile::Keep);
}

// A function-local static, so the default is in place on first use whatever the order of static
// initialisation.
RenameFunction& renameFunction()
{
    static RenameFunction f = systemRename;
    return f;
}

// Owns one POSIX descriptor and closes it once on destruction; a negative value means nothing to
// close, and copying is forbidden so no descriptor is closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Copies the source into the target through the one file writer: a new
// file of the target directory renamed to target once it is complete and
// flushed. An existing target is replaced only with replace; otherwise
// exists is set. Returns empty or the reason.
QString copyIntoPlace(const QByteArray& source, const struct stat& sourceInfo, const QByteArray& target, bool replace,
                      bool& exists)
{
    exists = false;
    FileDescriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return errorText(errno);
    try {
        // The copy takes the source's permission and special mode bits (st_mode & 07777) and its
        // modification time.
        SafeFileWriter out(PathFromNative(target), {.existing = replace ? ExistingFile::Replace : ExistingFile::Keep,
                                                    .permissions = static_cast<unsigned>(sourceInfo.st_mode & 07777),
                                                    .modified = sourceInfo.st_mtim});
        constexpr size_t kChunk = size_t(1) << 20;
        QByteArray buffer(static_cast<qsizetype>(kChunk), Qt::Uninitialized);
        for (;;) {
            // Reads in 1 MiB chunks until read returns 0; an interrupted read is retried, while
            // any other error abandons the copy before commit.
            const ssize_t got = ::read(in.get(), buffer.data(), kChunk);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return errorText(errno);
            }
            if (got == 0)
                break;
            out.write(buffer.constData(), got);
        }
        // A length that differs from the earlier stat, for example when the source grew or shrank
        // meanwhile, stops the copy before commit.
        if (out.written() != sourceInfo.st_size)
            return QStringLiteral("The copy is %1 bytes long instead of %2.")
                .arg(out.written())
                .arg(static_cast<qint64>(sourceInfo.st_size));
        out.commit();
    } catch (const FileWriteError& e) {
        // EEXIST means the target appeared although replacing was not allowed; the caller reports
        // this as Exists, not as a failure.
        exists = e.systemError() == EEXIST;
        return SystemMessage(e.systemError());
    }
    return QString();
}

}  // namespace

// Relative and empty paths are always false; the ready-drive test makes an unreachable volume
// count as missing instead of hanging.
bool AbsoluteFileExists(const QString& path)
{
    return !path.isEmpty() && !QDir::isRelativePath(path) && FileExistsOnReadyDrive(path);
}

// Accepts only a single path component: "a.jpg" passes, while "a/b", ".", ".." and names
// containing NUL do not.
bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != u"."
           && name != u"..";
}

// stat follows links, so two paths, links or hard links to one file match by device and inode; a
// failing stat on either side gives false.
bool SameFileOrDirectory(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    if (a.isEmpty() || b.isEmpty() || ::stat(NativePath(a).constData(), &sa) != 0
        || ::stat(NativePath(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

RenameFunction setRenameFunction(RenameFunction rename)
{
    RenameFunction previous = renameFunction();
    // An empty function restores systemRename.
    renameFunction() = rename ? std::move(rename) : RenameFunction(systemRename);
    return previous;
}

TransferResult TransferFile(const QString& sourcePath, const QString& targetDirectory, const QString& name,
                            TransferMode mode, OverwritePolicy overwrite)
{
    if (targetDirectory.isEmpty() || QDir::isRelativePath(targetDirectory))
        return failed(QStringLiteral("The directory \"%1\" is not a full path.").arg(targetDirectory));
    if (sourcePath.isEmpty() || QDir::isRelativePath(sourcePath))
        return failed(QStringLiteral("The file \"%1\" is not a full path.").arg(sourcePath));
    if (!IsPlainFileName(name))
        return failed(QStringLiteral("\"%1\" is not a file name.").arg(name));

    // cleanPath drops a trailing separator, so "/pics/" and "a.jpg" give "/pics/a.jpg" with a
    // single slash.
    const QByteArray directory = NativePath(QDir::cleanPath(targetDirectory));
    struct stat directoryInfo {};
    if (::stat(directory.constData(), &directoryInfo) != 0 || !S_ISDIR(directoryInfo.st_mode))
        return failed(QStringLiteral("The directory %1 does not exist.").arg(targetDirectory));

    const QByteArray source = NativePath(sourcePath);
    struct stat sourceInfo {};
    // ENOENT or ENOTDIR yields Missing; any other stat error is a plain failure.
    if (::stat(source.constData(), &sourceInfo) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TransferResult{TransferOutcome::Missing, errorText(errno)}
                                                   : failed(errorText(errno));
    if (!S_ISREG(sourceInfo.st_mode))
        return failed(QStringLiteral("%1 is not a file.").arg(sourcePath));

    const QByteArray target = directory + '/' + NativePath(name);
    struct stat targetInfo {};
    // An existing target that is the source itself is left untouched; with Never nothing is
    // attempted.
    if (::stat(target.constData(), &targetInfo) == 0) {
        if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino)
            return {TransferOutcome::SameFile, {}};
        if (overwrite == OverwritePolicy::Never)
            return {TransferOutcome::Exists, {}};
        if (S_ISDIR(targetInfo.st_mode))
            return failed(QStringLiteral("%1 is a directory.").arg(PathFromNative(target)));
    }
    // Every policy other than Replace uses Keep, so the rename or the writer refuses an existing
    // target with EEXIST.
    const bool replace = overwrite == OverwritePolicy::Replace;

    if (mode == TransferMode::Move) {
        const int error = renameFunction()(source, target, replace);
        if (error == 0)
            return {TransferOutcome::Moved, {}};
        if (error == EEXIST)
            return {TransferOutcome::Exists, {}};
        if (error != EXDEV)
            return failed(errorText(error));
        // Another file system: the source must be removable before it is copied.
        const QByteArray sourceDirectory = NativePath(QFileInfo(sourcePath).absolutePath());
        // Write access to the source directory is checked before copying, so a move that could not
        // delete the source fails without leaving a copy behind.
        if (::access(sourceDirectory.constData(), W_OK) != 0)
            return failed(errorText(errno));
    }

    bool exists = false;
    // Taken before copying; when the copy replaced an earlier file, a failed unlink keeps it,
    // since removing it would leave no file at the target.
    const bool replacing = replace && ::access(target.constData(), F_OK) == 0;
    const QString copyError = copyIntoPlace(source, sourceInfo, target, replace, exists);
    if (exists)
        return {TransferOutcome::Exists, {}};
    if (!copyError.isEmpty())
        return failed(copyError);
    if (mode == TransferMode::Copy)
        return {TransferOutcome::Copied, {}};
    if (::unlink(source.constData()) != 0) {
        const QString reason = errorText(errno);
        if (!replacing)
            ::unlink(target.constData());
        return failed(reason);
    }
    return {TransferOutcome::Moved, {}};
}

}  // namespace kv::common
