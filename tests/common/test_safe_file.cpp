/*
 * These tests check writing a file through a temporary file in the same folder, which replaces the
 * target only on commit. SafeFileWriter takes the data in pieces and WriteFileSafely takes one
 * buffer. ScopedFileWriteFaults makes a chosen write, flush, close or rename call fail with a
 * given errno, and each test then checks that the old file keeps its bytes, that no temporary file
 * stays, and that the FileWriteError carries the errno, the path and the system message. Other
 * tests cover refusals before any write, the Keep option, the new file's mode and time, a writer
 * dropped uncommitted, and a real small tmpfs that fills up and then turns read-only.
 */
#include "common/SafeFile.h"

#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace kv::common;
using kv::test::readFile;
using kv::test::writeFile;

namespace {

// Everything in the directory, hidden files too: a temporary file left
// behind shows here.
QStringList namesIn(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// If stat fails, info stays zeroed and the mode reads as 0.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // 07777 keeps the permission bits together with setuid, setgid and sticky, and drops the file
    // type.
    return info.st_mode & 07777;
}

// Writes the bytes in pieces of at most 1,000, as streaming writers do.
void writeInPieces(const QString& path, const QByteArray& bytes, SafeWriteOptions options = {})
{
    SafeFileWriter file(path, options);
    // For 3,500 bytes this makes four writes: 1,000, 1,000, 1,000 and 500.
    for (qsizetype at = 0; at < bytes.size(); at += 1000)
        file.write(bytes.mid(at, 1000));
    // Nothing replaces the target before commit.
    file.commit();
}

}  // namespace

// Each fault on the way: the old file stays whole, no temporary file stays
// behind, and the error carries the system's number and message.
TEST(SafeFileTest, EveryStepIsCheckedAndAFailureLeavesTheOldFile)
{
    struct Case {
        const char* what;
        FileWriteFaults faults;
        int error;  // 0: the write succeeds
    };
    const QByteArray bytes(3500, 'n');  // four pieces
    // The At fields pick which call of that kind fails, counting from 1. For example, failWriteAt
    // 4 with no short write hits the last piece, of 500 bytes.
    const Case cases[] = {
        {"short writes are continued", {.shortWriteAt = 1}, 0},
        {"a short write, then a full disk", {.shortWriteAt = 2, .failWriteAt = 3, .writeError = ENOSPC}, ENOSPC},
        {"full disk at the first write", {.failWriteAt = 1, .writeError = ENOSPC}, ENOSPC},
        {"full disk at the fourth write", {.failWriteAt = 4, .writeError = ENOSPC}, ENOSPC},
        {"over quota", {.failWriteAt = 2, .writeError = EDQUOT}, EDQUOT},
        {"read-only volume", {.failWriteAt = 1, .writeError = EROFS}, EROFS},
        {"the flush to the disk", {.failSyncAt = 1, .syncError = EIO}, EIO},
        {"the close", {.failCloseAt = 1, .closeError = ENOSPC}, ENOSPC},
        {"the rename", {.failRenameAt = 1, .renameError = EXDEV}, EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1234.jpg"));
        // Each case starts from an existing target, so a failure can be seen to leave the old
        // bytes.
        writeFile(path, "old preview");
        ScopedFileWriteFaults faults(c.faults);
        if (c.error == 0) {
            writeInPieces(path, bytes);
            EXPECT_EQ(readFile(path), bytes);
        } else {
            try {
                writeInPieces(path, bytes);
                ADD_FAILURE() << "no error";
            } catch (const FileWriteError& e) {
                EXPECT_EQ(e.systemError(), c.error);
                EXPECT_EQ(e.path(), path);
                EXPECT_TRUE(e.message().contains(SystemMessage(c.error))) << e.what();
                EXPECT_TRUE(e.message().contains(path)) << e.what();
                // Only ENOSPC, EDQUOT and EROFS count as the volume refusing; EIO and EXDEV do
                // not.
                EXPECT_EQ(e.volumeRefuses(), c.error == ENOSPC || c.error == EDQUOT || c.error == EROFS);
            }
            EXPECT_EQ(readFile(path), QByteArray("old preview"));
        }
        // Whether the write succeeds or fails, the folder ends with only the target in it.
        EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("1234.jpg")});
    }
}

TEST(SafeFileTest, FaultsOnlyForTheFilesTheyApplyTo)
{
    QTemporaryDir dir;
    // appliesTo limits the faults to .jpg paths, so page.htm is written normally and only the
    // first write of 1.jpg fails.
    ScopedFileWriteFaults faults(
        {.failWriteAt = 1, .appliesTo = [](const QString& path) { return path.endsWith(u".jpg"); }});
    WriteFileSafely(dir.filePath(QStringLiteral("page.htm")), "page");
    EXPECT_THROW(WriteFileSafely(dir.filePath(QStringLiteral("1.jpg")), "preview"), FileWriteError);
    // The counter saw a single write, the one for the .jpg.
    EXPECT_EQ(faults.counts().writes, 1);
    // The failed 1.jpg leaves no file at all, not even an empty one.
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("page.htm")});
}

TEST(SafeFileTest, RefusalsBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString readOnly = dir.filePath(QStringLiteral("read-only.jpg"));
    writeFile(readOnly, "kept");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    const QString taken = dir.filePath(QStringLiteral("taken.jpg"));
    writeFile(taken, "kept");
    struct Case {
        QString path;
        SafeWriteOptions options;
        int error;
    };
    // Each refusal comes from a real condition: a read-only target gives EACCES, a folder gives
    // EISDIR, a missing parent or an empty path gives ENOENT, and Keep on an existing file gives
    // EEXIST.
    const Case cases[] = {
        {readOnly, {}, EACCES},
        {dir.path(), {}, EISDIR},
        {dir.filePath(QStringLiteral("no/folder.jpg")), {}, ENOENT},
        {taken, {.existing = ExistingFile::Keep}, EEXIST},
        {QString(), {}, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            WriteFileSafely(c.path, "new", c.options);
            ADD_FAILURE() << "written";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.systemError(), c.error) << e.what();
        }
    }
    EXPECT_EQ(readFile(readOnly), QByteArray("kept"));
    EXPECT_EQ(readFile(taken), QByteArray("kept"));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // No temporary file stays behind from any of the refusals.
    EXPECT_EQ(namesIn(dir.path()), (QStringList{QStringLiteral("read-only.jpg"), QStringLiteral("taken.jpg")}));
}

TEST(SafeFileTest, KeepNeverReplacesAFileThatAppearsMeanwhile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.jpg"));
    // Keep is checked again at commit: the file that appeared after the writer opened is left as
    // it was, and commit throws EEXIST.
    SafeFileWriter file(path, {.existing = ExistingFile::Keep});
    file.write("mine");
    writeFile(path, "theirs");  // another program was quicker
    try {
        file.commit();
        ADD_FAILURE() << "replaced";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.systemError(), EEXIST);
    }
    EXPECT_EQ(readFile(path), QByteArray("theirs"));
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("copy.jpg")});
}

TEST(SafeFileTest, PermissionsAndTimesOfTheNewFile)
{
    QTemporaryDir dir;
    const QString replaced = dir.filePath(QStringLiteral("replaced.htm"));
    writeFile(replaced, "old");
    ::chmod(QFile::encodeName(replaced).constData(), 0640);
    WriteFileSafely(replaced, "new");
    EXPECT_EQ(modeOf(replaced), 0640u);

    const QString fresh = dir.filePath(QStringLiteral("fresh.htm"));
    // A umask of 022 makes a fresh file 0666 & ~022 = 0644; the old mask is restored afterwards.
    const mode_t mask = ::umask(022);
    WriteFileSafely(fresh, "new");
    ::umask(mask);
    EXPECT_EQ(modeOf(fresh), 0644u);

    const QString copy = dir.filePath(QStringLiteral("copy.jpg"));
    // Explicit permissions and a modified time override both rules; the time of 1,000,000,000
    // seconds since the epoch is read back through QFileInfo.
    const timespec when{1000000000, 0};
    WriteFileSafely(copy, "copy", {.permissions = 0600u, .modified = when});
    EXPECT_EQ(modeOf(copy), 0600u);
    EXPECT_EQ(QFileInfo(copy).lastModified().toSecsSinceEpoch(), 1000000000);
}

TEST(SafeFileTest, NothingIsLeftWhenTheWriterIsDroppedUncommitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    {
        SafeFileWriter file(path);
        file.write("half a page");
        EXPECT_TRUE(QFileInfo::exists(file.temporaryPath()));
        // The temporary file sits in the target's folder, so the rename at commit stays on one
        // file system.
        EXPECT_TRUE(QFileInfo(file.temporaryPath()).absolutePath() == QFileInfo(path).absolutePath());
    }
    // Dropping the writer without a commit removes its temporary file.
    EXPECT_TRUE(namesIn(dir.path()).isEmpty());
}

// A real tmpfs of 64 KiB: a file too large for it fails with the system's
// "No space left on device", takes no room, and leaves the old file; once
// read-only the volume refuses with its own error.
TEST(SafeFileTest, ARealSmallFileSystemFullThenReadOnly)
{
    KV_RUN_AS_ROOT_OR_IN_OWN_NAMESPACE();
    kv::test::SmallFileSystem volume(64 * 1024);
    ASSERT_TRUE(volume.mounted()) << volume.error();
    const QString path = volume.filePath(QStringLiteral("1.jpg"));
    // A first file of 20 KiB fits in the 64 KiB volume.
    WriteFileSafely(path, QByteArray(20 * 1024, 'a'));
    // Recorded so that each failed write below can be shown to give back all the room it took.
    const qint64 free = volume.freeBytes();

    // Both flush modes must report ENOSPC and leave the volume as it was.
    for (const FileFlush flush : {FileFlush::ToDisk, FileFlush::Deferred}) {
        try {
            WriteFileSafely(path, QByteArray(100 * 1024, 'b'), {.flush = flush});
            ADD_FAILURE() << "a file larger than the volume was written";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.systemError(), ENOSPC) << e.what();
            EXPECT_TRUE(e.volumeRefuses());
            EXPECT_TRUE(e.message().contains(SystemMessage(ENOSPC))) << e.what();
        }
        EXPECT_EQ(readFile(path), QByteArray(20 * 1024, 'a'));
        EXPECT_EQ(namesIn(volume.path()), QStringList{QStringLiteral("1.jpg")});
        EXPECT_EQ(volume.freeBytes(), free);
    }

    // Once read-only, the volume refuses even a small new file, with EROFS.
    ASSERT_TRUE(volume.setReadOnly(true));
    try {
        WriteFileSafely(volume.filePath(QStringLiteral("2.jpg")), "small");
        ADD_FAILURE() << "written on a read-only volume";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.systemError(), EROFS) << e.what();
        EXPECT_TRUE(e.volumeRefuses());
    }
    ASSERT_TRUE(volume.setReadOnly(false));
    // Made writable again, the same write goes through.
    WriteFileSafely(volume.filePath(QStringLiteral("2.jpg")), "small");
    EXPECT_EQ(readFile(volume.filePath(QStringLiteral("2.jpg"))), QByteArray("small"));
}
