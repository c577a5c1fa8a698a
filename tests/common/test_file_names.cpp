/*
 * Checks how native file-name bytes map to QString names and back. Valid UTF-8 must decode exactly
 * as Qt decodes it. Every other byte becomes a character in a reserved range, so NativePath
 * restores the original bytes; 2000 random byte names check that round trip. The second test
 * creates a Latin-1 name through POSIX calls, bypassing Qt's encoding. It then lists, counts,
 * inspects, reads, copies, moves, rewrites and removes that file through its text name, and uses
 * access to confirm which raw names exist on disk.
 */
#include "common/FileNames.h"
#include "common/FileOperations.h"
#include "common/FileTransfer.h"
#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace kv::common;

namespace {

// Makes a file whose name is the bytes given, past Qt.
void makeNative(const QString& directory, const QByteArray& name, const QByteArray& content)
{
    // The path is built as bytes: the directory goes through QFile::encodeName and the raw name is
    // appended unchanged, so the name never passes through Qt's decoding.
    const QByteArray path = QFile::encodeName(directory) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    // Requires a complete write; a short count fails the assertion and ends the helper.
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

bool existsNative(const QString& directory, const QByteArray& name)
{
    // Tests existence with access and F_OK on the raw bytes, so the check does not depend on how
    // the library maps names.
    return ::access((QFile::encodeName(directory) + '/' + name).constData(), F_OK) == 0;
}

}  // namespace

// Every name reads as text and gives back its own bytes; a UTF-8 name reads
// as Qt reads it.
TEST(FileNamesTest, EveryNameReadsAsTextAndBackToItsBytes)
{
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
        // Defaults to true; only the two cases whose bytes are valid UTF-8 set it to false.
        bool kept = true;  // holds bytes that are not UTF-8
    } cases[] = {
        {"plain", "IMG_0001.jpg", QStringLiteral("IMG_0001.jpg"), false},
        {"UTF-8", "caf\xC3\xA9 \xF0\x9F\x93\xB7.jpg", QStringLiteral("caf\u00E9 \U0001F4F7.jpg"), false},
        {"Latin-1", "caf\xE9.jpg", QStringLiteral("caf\uEFE9.jpg")},
        {"a lone continuation byte", "a\x80.jpg", QStringLiteral("a\uEF80.jpg")},
        {"an overlong slash",
         "a\xC0\xAF"
         "b",
         QStringLiteral("a\uEFC0\uEFAFb")},
        {"an encoded surrogate", "\xED\xA0\x80", QStringLiteral("\uEFED\uEFA0\uEF80")},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", QStringLiteral("\uEFF4\uEF90\uEF80\uEF80")},
        {"cut at the end", "x\xE2\x82", QStringLiteral("x\uEFE2\uEF82")},
        // The kept range's own characters are kept byte by byte, so that
        // they never stand for one byte.
        {"a character of the kept range", "\xEE\xBE\x80", QStringLiteral("\uEFEE\uEFBE\uEF80")},
    };
    // In the Latin-1 case, byte 0xE9 is not valid UTF-8 at that point, so it reads as U+EFE9 and
    // NativePath turns it back into 0xE9. In the last case, valid UTF-8 for a character inside the
    // reserved range is escaped byte by byte. A real name therefore never collides with an escaped
    // byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PathFromNative(c.bytes), c.text);
        EXPECT_EQ(NativePath(c.text), c.bytes);
        EXPECT_EQ(HoldsKeptBytes(c.text), c.kept);
        if (!c.kept) {
            // Names without escaped bytes must equal QFile::decodeName's result, so ordinary names
            // look the same here as anywhere else in Qt.
            EXPECT_EQ(c.text, QFile::decodeName(c.bytes));
        }
    }
    // Any bytes at all.
    QRandomGenerator random(45);
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 1 to 23 and byte values from 1 to 255. Zero is excluded because a
        // native name cannot contain a NUL byte.
        QByteArray bytes(random.bounded(1, 24), Qt::Uninitialized);
        for (char& b : bytes)
            b = static_cast<char>(random.bounded(1, 256));
        // On failure the hex dump shows which byte sequence failed the round trip.
        ASSERT_EQ(NativePath(PathFromNative(bytes)), bytes) << bytes.toHex().toStdString();
    }
}

// A file named in Latin-1 is listed, tested, read, written beside, copied,
// moved and removed through its text name.
TEST(FileNamesTest, FileOperationsFindANameThatIsNotUtf8)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("from");
    const QString to = dir.filePath("to");
    QDir().mkpath(from);
    QDir().mkpath(to);
    makeNative(from, "caf\xE9.jpg", "picture");
    makeNative(from, "plain.jpg", "other");

    QStringList listed;
    // The upper-case mask still matches both lower-case names. The escaped name is listed under
    // its reserved-range text, not as replacement characters.
    ListFiles(from, QStringLiteral("*.JPG"), false, listed);
    const QString name = QStringLiteral("caf\uEFE9.jpg");
    const QString path = from + "/" + name;
    EXPECT_EQ(listed, (QStringList{path, from + "/plain.jpg"}));
    // Twelve bytes in all: seven from "picture" plus five from "other".
    EXPECT_EQ(CountFiles(from, QStringLiteral("*.jpg"), false).bytes, 12);

    EXPECT_TRUE(FileExistsOnReadyDrive(path));
    EXPECT_TRUE(IsRegularFile(path));
    EXPECT_EQ(FileSize(path), 7);
    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "picture");
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1000000000);
    EXPECT_TRUE(SetFileModified(path, when));
    EXPECT_EQ(FileModified(path), when);

    // Copy leaves the source in place, and the copy must match it byte for byte.
    EXPECT_EQ(TransferFile(path, to, name, TransferMode::Copy, OverwritePolicy::Never).outcome,
              TransferOutcome::Copied);
    EXPECT_TRUE(SameContents(path, to + "/" + name));
    // The Move is refused with Exists because the copy already occupies the target and the policy
    // is Never. The source stays where it is.
    EXPECT_EQ(TransferFile(path, to, name, TransferMode::Move, OverwritePolicy::Never).outcome,
              TransferOutcome::Exists);
    // Rewriting through the text name must land on the same raw Latin-1 name, which existsNative
    // then checks.
    WriteFileSafely(to + "/" + name, "rewritten");
    EXPECT_TRUE(existsNative(to, "caf\xE9.jpg"));
    ASSERT_TRUE(ReadWholeFile(to + "/" + name, bytes));
    EXPECT_EQ(bytes, "rewritten");
    // Once the target is removed, the same Move succeeds; afterwards the raw name exists only in
    // the target directory.
    EXPECT_TRUE(RemoveFile(to + "/" + name));
    EXPECT_EQ(TransferFile(path, to, name, TransferMode::Move, OverwritePolicy::Never).outcome, TransferOutcome::Moved);
    EXPECT_FALSE(existsNative(from, "caf\xE9.jpg"));
    EXPECT_TRUE(existsNative(to, "caf\xE9.jpg"));
    // A path containing "/./" counts as the same file.
    EXPECT_TRUE(SameFileOrDirectory(to + "/" + name, to + "/./" + name));
}
