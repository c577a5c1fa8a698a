// The one move and copy helper on real directories: renames, the copy path
// (forced by a rename that fails as between two file systems), the same
// file under another spelling, names already taken, and refused input.
#include "common/FileOperations.h"
#include "common/FileTransfer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using namespace kv::common;

using kv::test::readFile;
using kv::test::writeFile;

namespace {

// Installs a first rename that fails with the given errno (or the system's
// when none) for the life of the scope.
class RenameScope {
public:
    // The value setRenameFunction hands back is the function that was in force before, kept so the
    // destructor can put it back; with an error, the installed lambda ignores both paths and the
    // flag and returns that errno on every call.
    explicit RenameScope(std::optional<int> error)
        : m_previous(setRenameFunction(
            error ? RenameFunction([e = *error](const QByteArray&, const QByteArray&, bool) { return e; })
                  : RenameFunction()))
    {
    }
    // Restores exactly the function this scope replaced, so nested scopes unwind in reverse order
    // and each table row starts from the same rename behaviour.
    ~RenameScope() { setRenameFunction(m_previous); }

private:
    // The rename function in force before this scope; it may be empty.
    RenameFunction m_previous;
};

// Turns an outcome into text so that EXPECT_STREQ prints readable names on a mismatch instead of
// enum numbers; "?" covers any value outside the listed cases.
const char* outcomeName(TransferOutcome o)
{
    switch (o) {
    case TransferOutcome::Moved: return "Moved";
    case TransferOutcome::Copied: return "Copied";
    case TransferOutcome::SameFile: return "SameFile";
    case TransferOutcome::Exists: return "Exists";
    case TransferOutcome::Missing: return "Missing";
    case TransferOutcome::Failed: return "Failed";
    }
    return "?";
}

}  // namespace

// Each row runs in its own temporary tree, so files written for one row never change the next.
TEST(FileTransferTest, TableOfCases)
{
    // Other is the separate "to" directory; SameThroughDot and SameThroughLink name the source's
    // own directory by another spelling; Relative passes the bare name "to"; Empty passes an empty
    // string; NotThere names a directory that is never created.
    enum class Target { Other, SameThroughDot, SameThroughLink, Relative, Empty, NotThere };
    struct Case {
        const char* name;
        TransferMode mode;
        OverwritePolicy overwrite;
        std::optional<int> renameError;  // the first rename fails so: EXDEV forces the copy path
        Target target;
        const char* fileName;
        bool sourceExists;
        const char* taken;  // what the target name already holds (nullptr: free)
        TransferOutcome outcome;
        const char* sourceAfter;  // nullptr: gone
        const char* targetAfter;  // nullptr: absent
    };
    // Example row, "name taken, replaced by copy": the target already holds "other", EXDEV forces
    // the copy path and Replace allows overwriting, so the target ends as "picture", the source is
    // gone and the outcome is Moved.
    const Case cases[] = {
        {"move by rename", TransferMode::Move, OverwritePolicy::Never, std::nullopt, Target::Other, "a.jpg", true,
         nullptr, TransferOutcome::Moved, nullptr, "picture"},
        {"move by copy", TransferMode::Move, OverwritePolicy::Never, EXDEV, Target::Other, "a.jpg", true, nullptr,
         TransferOutcome::Moved, nullptr, "picture"},
        {"copy", TransferMode::Copy, OverwritePolicy::Never, std::nullopt, Target::Other, "a.jpg", true, nullptr,
         TransferOutcome::Copied, "picture", "picture"},
        {"move onto itself, other spelling", TransferMode::Move, OverwritePolicy::Replace, EXDEV,
         Target::SameThroughDot, "a.jpg", true, "picture", TransferOutcome::SameFile, "picture", "picture"},
        {"copy onto itself through a link", TransferMode::Copy, OverwritePolicy::Replace, std::nullopt,
         Target::SameThroughLink, "a.jpg", true, "picture", TransferOutcome::SameFile, "picture", "picture"},
        {"name taken, move by rename", TransferMode::Move, OverwritePolicy::Never, std::nullopt, Target::Other, "a.jpg",
         true, "other", TransferOutcome::Exists, "picture", "other"},
        {"name taken, move by copy", TransferMode::Move, OverwritePolicy::Never, EXDEV, Target::Other, "a.jpg", true,
         "other", TransferOutcome::Exists, "picture", "other"},
        {"name taken, replaced by copy", TransferMode::Move, OverwritePolicy::Replace, EXDEV, Target::Other, "a.jpg",
         true, "other", TransferOutcome::Moved, nullptr, "picture"},
        {"name taken, copy replaces", TransferMode::Copy, OverwritePolicy::Replace, std::nullopt, Target::Other,
         "a.jpg", true, "other", TransferOutcome::Copied, "picture", "picture"},
        {"missing source", TransferMode::Move, OverwritePolicy::Never, std::nullopt, Target::Other, "a.jpg", false,
         nullptr, TransferOutcome::Missing, nullptr, nullptr},
        {"read-only source", TransferMode::Move, OverwritePolicy::Never, EROFS, Target::Other, "a.jpg", true, nullptr,
         TransferOutcome::Failed, "picture", nullptr},
        {"relative directory", TransferMode::Copy, OverwritePolicy::Never, std::nullopt, Target::Relative, "a.jpg",
         true, nullptr, TransferOutcome::Failed, "picture", nullptr},
        {"empty directory", TransferMode::Move, OverwritePolicy::Never, std::nullopt, Target::Empty, "a.jpg", true,
         nullptr, TransferOutcome::Failed, "picture", nullptr},
        {"directory not there (unmounted)", TransferMode::Move, OverwritePolicy::Never, EXDEV, Target::NotThere,
         "a.jpg", true, nullptr, TransferOutcome::Failed, "picture", nullptr},
        {"name with a directory", TransferMode::Move, OverwritePolicy::Never, std::nullopt, Target::Other, "../a.jpg",
         true, nullptr, TransferOutcome::Failed, "picture", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString from = dir.filePath("from");
        const QString to = dir.filePath("to");
        QDir().mkpath(from);
        QDir().mkpath(to);
        // The source is always from/a.jpg; the row's fileName is only the name asked for at the
        // target, so "../a.jpg" tests the target name, not the source.
        const QString source = from + "/a.jpg";
        if (c.sourceExists) {
            writeFile(source, "picture");
            // Owner and group get read permission only, so every row also checks that a file
            // without write permission can still be moved or copied.
            QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        }
        // The link is made for every row, though only SameThroughLink uses it; an ASSERT failure
        // here ends the whole test, not just this row.
        ASSERT_TRUE(QFile::link(from, dir.filePath("link-to-from")));
        QString directory;
        switch (c.target) {
        case Target::Other: directory = to; break;
        // The "/./" and the trailing slash spell the source's own directory differently, so only a
        // comparison of the real files can detect that it is the same file.
        case Target::SameThroughDot: directory = from + "/./"; break;
        case Target::SameThroughLink: directory = dir.filePath("link-to-from"); break;
        // Relative to the process's current directory this would be its "to", which the check at
        // the end of the loop verifies was never created.
        case Target::Relative: directory = "to"; break;
        case Target::Empty: break;
        // A path under the temporary tree that was never made; paired with EXDEV, it checks that
        // the copy path fails rather than creating the directory.
        case Target::NotThere: directory = dir.filePath("unmounted/disc"); break;
        }
        // For same-file rows the expected target is the source itself; for every other row,
        // including Relative, Empty and NotThere, it is to/a.jpg, where failures must leave
        // nothing.
        const QString target = (c.target == Target::SameThroughDot || c.target == Target::SameThroughLink ? from : to)
                               + "/a.jpg";
        // Only Other rows pre-fill the target; in same-file rows "taken" is the source's own
        // content, already written above.
        if (c.taken && c.target == Target::Other)
            writeFile(target, c.taken);

        // The inner block ends the rename scope right after the call, so the checks below and the
        // next row run with the previous rename function.
        TransferResult result;
        {
            RenameScope rename(c.renameError);
            result = TransferFile(source, directory, QString::fromLatin1(c.fileName), c.mode, c.overwrite);
        }

        EXPECT_STREQ(outcomeName(result.outcome), outcomeName(c.outcome)) << result.reason.toStdString();
        EXPECT_TRUE(c.outcome != TransferOutcome::Failed || !result.reason.isEmpty());  // a failure says why
        if (c.sourceAfter)
            EXPECT_EQ(readFile(source), QByteArray(c.sourceAfter));
        else
            EXPECT_FALSE(QFileInfo::exists(source));
        // For same-file rows the target is the source, already checked above, and "to" stays
        // empty, so the file count below would wrongly expect one file.
        if (c.target == Target::SameThroughDot || c.target == Target::SameThroughLink)
            continue;
        if (c.targetAfter)
            EXPECT_EQ(readFile(target), QByteArray(c.targetAfter));
        else
            EXPECT_FALSE(QFileInfo::exists(target));
        // The copy path leaves no temporary file behind, whatever happened.
        EXPECT_EQ(QDir(to).entryList(QDir::Files | QDir::Hidden).size(), c.targetAfter ? 1 : 0);
        // A relative directory must not be resolved against the process's current directory.
        EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/to/a.jpg"));
    }
}

// The rename is forced to fail with EXDEV, so the move goes through the copy path.
TEST(FileTransferTest, TheCopyPathKeepsTimeAndPermissions)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("from/a.jpg");
    // 3 << 20 is 3,145,728 bytes.
    writeFile(source, QByteArray(3 << 20, 'x'));  // more than one block
    // An unusual permission pattern (owner read/write, others read) that a default-created file
    // would not have by chance.
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    {
        // Opening in Append mode gives setFileTime an open handle without truncating the content;
        // the block closes the file before the transfer.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2004, 7, 1), QTime(12, 30)), QFileDevice::FileModificationTime));
    }
    QDir().mkpath(dir.filePath("to"));
    RenameScope rename(EXDEV);
    const TransferResult result = TransferFile(source, dir.filePath("to"), "a.jpg", TransferMode::Move,
                                               OverwritePolicy::Never);
    ASSERT_EQ(result.outcome, TransferOutcome::Moved) << result.reason.toStdString();
    const QFileInfo moved(dir.filePath("to/a.jpg"));
    EXPECT_EQ(moved.size(), 3 << 20);
    EXPECT_EQ(moved.lastModified(), QDateTime(QDate(2004, 7, 1), QTime(12, 30)));
    EXPECT_EQ(StoredPermissions(moved.filePath()),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
}

// Names made only of dots ("." and "..") and names containing '/' are refused; other dots and a
// backslash are allowed.
TEST(FileTransferTest, PlainFileNamesAndAbsoluteExistence)
{
    for (const char* name : {"a.jpg", "..a.jpg", "a..jpg", "C:\\x.jpg"})
        EXPECT_TRUE(IsPlainFileName(QString::fromLatin1(name))) << name;
    for (const char* name : {"", ".", "..", "sub/a.jpg", "../a.jpg", "/etc/passwd"})
        EXPECT_FALSE(IsPlainFileName(QString::fromLatin1(name))) << name;

    QTemporaryDir dir;
    writeFile(dir.filePath("a.jpg"), "x");
    // The current directory is saved and restored after the checks, because it is moved to the
    // directory that really holds a.jpg, so a relative lookup would find it there.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_FALSE(AbsoluteFileExists("a.jpg"));  // never found through the current directory
    EXPECT_FALSE(AbsoluteFileExists("C:\\a.jpg"));
    EXPECT_TRUE(AbsoluteFileExists(dir.filePath("a.jpg")));
    QDir::setCurrent(previous);
}
