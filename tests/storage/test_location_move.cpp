// The media type field rules and the move of a storage location's files, on
// a real catalogue and real directories, with scripted messages.
#include "support/TempCatalogue.h"
#include "support/TestFiles.h"

#include "common/FileTransfer.h"
#include "common/MessageService.h"
#include "data/ProgramDataForm.h"
#include "storage/LocationMove.h"
#include "storage/LocationMoveJournal.h"
#include "storage/MediaTypeFlags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace kv::storage;
using kv::common::MessageAnswer;
using kv::common::MessageKind;
using kv::common::TransferOutcome;
using kv::common::TransferResult;
using kv::data::readInteger;
using kv::data::readText;
using Outcome = LocationMoveResult::Outcome;

using kv::test::readFile;
using kv::test::writeFile;

namespace {

// Plain and hidden files directly in the directory, sorted by name; subdirectories are not listed,
// so exact lists can be compared.
QStringList filesIn(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Records the move's progress calls. rows stays -1 when begin is never called, and steps and ends
// count their calls.
struct RecordingProgress : MoveProgress {
    int rows = -1, steps = 0, ends = 0;
    void begin(int r) override { rows = r; }
    void step() override { ++steps; }
    void end() override { ++ends; }
};

// Base fixture: an open data module on a catalogue, its data form dm, and scripted messages that
// record every message shown and answer from a queue.
class StorageTest : public ::testing::Test {
protected:
    kv::test::OpenDataModule m;
    kv::data::TProgramDataForm& dm = m.dm;
    kv::common::ScriptedMessages messages;

    // Inserts and posts a media type with the named flags set true and the others left Null. It
    // returns the new ID read from the posted row. Each call adds a new row, even with a
    // description already used.
    qint64 addMediaType(const QString& description, std::initializer_list<const char*> flags)
    {
        kv::data::Table& t = dm.MediaTypeTable;
        EXPECT_TRUE(t.insert());
        t.setFieldValue("MediaTypeDescription", description);
        for (const char* flag : flags)
            t.setFieldValue(QString::fromUtf8(flag), true);
        EXPECT_TRUE(t.post());
        return readInteger(t, "MediaTypeID");
    }
};

// Fixture with empty old and new directories under a temporary directory, and one location
// labelled Holiday disc pointing at the old one.
class LocationMoveTest : public StorageTest {
protected:
    QTemporaryDir dir;
    QString oldDir;
    QString newDir;
    qint64 location = -1;

    void SetUp() override
    {
        oldDir = dir.filePath("old");
        newDir = dir.filePath("new");
        QDir().mkpath(oldDir);
        QDir().mkpath(newDir);
        dm.StorageLocationTable.detachMaster();
        // Directory is stored with a trailing slash; after a move the tests expect the new path
        // with a trailing slash as well.
        location = addLocation(oldDir + "/", "Holiday disc");
    }
    // Each location gets a new Folder media type with ShowFileName. The label is stored as
    // DiscLabel, and the missing-file prompt names it.
    qint64 addLocation(const QString& directory, const QString& label = {})
    {
        const qint64 type = addMediaType("Folder", {"ShowFileName"});
        kv::data::Table& t = dm.StorageLocationTable;
        EXPECT_TRUE(t.insert());
        t.setFieldValue("MediaType", type);
        t.setFieldValue("StorageLocationDescriptio", "Pictures");
        t.setFieldValue("Directory", directory);
        t.setFieldValue("DiscLabel", label);
        EXPECT_TRUE(t.post());
        return readInteger(t, "StorageLocationID");
    }
    // An at of -1 means the fixture's location.
    void addPicture(const QString& fileName, qint64 at = -1)
    {
        kv::data::Table& t = dm.PictureInfoTable;
        EXPECT_TRUE(t.insert());
        t.setFieldValue("PictureDescription", "p");
        t.setFieldValue("StorageLocationID", at == -1 ? location : at);
        t.setFieldValue("FileName", fileName);
        EXPECT_TRUE(t.post());
    }
    // Pictures a.jpg, b.jpg and c.jpg whose files hold their own names.
    void threePictures()
    {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            writeFile(oldDir + "/" + QString::fromUtf8(name), name);
            addPicture(QString::fromUtf8(name));
        }
    }
    // Refreshes first, so a Directory posted by the move or by a helper process is read, and not a
    // cached value.
    QString directory()
    {
        dm.StorageLocationTable.refresh();
        EXPECT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", location));
        return readText(dm.StorageLocationTable, "Directory");
    }
    // The call is given no location ID, so the location table is positioned on the fixture's
    // location first.
    LocationMoveResult move(const QString& to, MoveProgress* progress = nullptr, FileMover mover = {})
    {
        EXPECT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", location));
        return MoveLocationFiles(dm, to, progress, std::move(mover));
    }
};

}  // namespace

// Each case sets some media type flags and lists which location fields should be open for them;
// flags not named stay Null.
TEST_F(StorageTest, FieldRulesFollowTheMediaTypesOwnFlags)
{
    const struct {
        std::initializer_list<const char*> flags;
        OpenFields open;
    } cases[] = {
        {{"ShowFileName"},
         {.directory = true,
          .discLabel = false,
          .tray = false,
          .book = false,
          .fileName = true,
          .slide = false,
          .pageAndLocation = false,
          .timeIndex = false}},
        {{"ShowDiscLabel", "ShowSlide"},
         {.directory = false,
          .discLabel = true,
          .tray = true,
          .book = false,
          .fileName = false,
          .slide = true,
          .pageAndLocation = false,
          .timeIndex = false}},
        {{"ShowPage"},
         {.directory = false,
          .discLabel = false,
          .tray = false,
          .book = true,
          .fileName = false,
          .slide = false,
          .pageAndLocation = true,
          .timeIndex = false}},
        {{"ShowPicture", "ShowTimeIndex"},
         {.directory = false,
          .discLabel = false,
          .tray = false,
          .book = true,
          .fileName = false,
          .slide = false,
          .pageAndLocation = true,
          .timeIndex = true}},
        {{"RemovableMedia"}, {false, false, false, false, false, false, false, false}},
        {{}, {false, false, false, false, false, false, false, false}},  // Null flags count as false
    };
    // Each case posts its own media type, so the ID printed on a failure names the case.
    kv::data::Database& db = m.db();
    for (const auto& c : cases) {
        const qint64 id = addMediaType("Type", c.flags);
        const std::optional<OpenFields> rules = LocationFieldRules(db, id);
        ASSERT_TRUE(rules.has_value());
        const OpenFields& o = *rules;
        const std::string trace = std::to_string(id);
        EXPECT_EQ(o.directory, c.open.directory) << trace;
        EXPECT_EQ(o.discLabel, c.open.discLabel) << trace;
        EXPECT_EQ(o.tray, c.open.tray) << trace;
        EXPECT_EQ(o.book, c.open.book) << trace;
        EXPECT_EQ(o.fileName, c.open.fileName) << trace;
        EXPECT_EQ(o.slide, c.open.slide) << trace;
        EXPECT_EQ(o.pageAndLocation, c.open.pageAndLocation) << trace;
        EXPECT_EQ(o.timeIndex, c.open.timeIndex) << trace;
    }
    // The row named, not the media type table's current row.
    const qint64 folder = addMediaType("Folder", {"ShowFileName"});
    addMediaType("Tray", {"ShowSlide"});
    EXPECT_TRUE(LocationFieldRules(db, folder)->directory);
    // Unknown: a Null ID, or one that names no row.
    EXPECT_FALSE(LocationFieldRules(db, QVariant()).has_value());
    EXPECT_FALSE(LocationFieldRules(db, 999).has_value());
}

TEST_F(LocationMoveTest, AllFilesMoveAndTheDirectoryFollows)
{
    // The same move is done twice. In the second round, rename reports EXDEV (a cross-device
    // link), so each file has to be moved by copying.
    for (const bool otherFileSystem : {false, true}) {
        SCOPED_TRACE(otherFileSystem ? "by copy" : "by rename");
        QTemporaryDir to;
        threePictures();
        // Five picture rows over three files: progress counts rows, so begin gets 5 and there are
        // 5 steps, while only three files move.
        addPicture("b.jpg");  // two pictures of one file
        addPicture("");       // a picture without a file
        // setRenameFunction returns the function it replaces. A default-constructed RenameFunction
        // is used for the by-rename round, and the previous one is put back after the move.
        const kv::common::RenameFunction previous = kv::common::setRenameFunction(
            otherFileSystem
                ? kv::common::RenameFunction([](const QByteArray&, const QByteArray&, bool) { return EXDEV; })
                : kv::common::RenameFunction());
        RecordingProgress progress;
        messages.clear();
        const LocationMoveResult r = move(to.path(), &progress);
        kv::common::setRenameFunction(previous);

        EXPECT_EQ(r.outcome, Outcome::Moved);
        EXPECT_EQ(filesIn(to.path()), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
        EXPECT_EQ(readFile(to.filePath("b.jpg")), "b.jpg");
        EXPECT_TRUE(filesIn(oldDir).isEmpty());
        EXPECT_EQ(directory(), to.path() + "/");
        EXPECT_EQ(messages.texts(), QStringList({"Operation Compleated"}));
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Information);
        EXPECT_EQ(progress.rows, 5);
        EXPECT_EQ(progress.steps, 5);
        EXPECT_EQ(progress.ends, 1);
        // Back for the next round; the pictures keep their names.
        dm.PictureInfoQuery.close();
        dm.KestrelviewDatabase()->runLocalSql(QStringLiteral("Delete From \"PictureInfo.db\""));
        ASSERT_TRUE(dm.StorageLocationTable.edit());
        dm.StorageLocationTable.setFieldValue("Directory", oldDir + "/");
        ASSERT_TRUE(dm.StorageLocationTable.post());
    }
}

TEST_F(LocationMoveTest, WithoutPicturesOrWithoutDirectoryOnlyTheDirectoryChanges)
{
    writeFile(oldDir + "/a.jpg", "not a picture of this location");
    RecordingProgress progress;
    EXPECT_EQ(move(newDir, &progress).outcome, Outcome::Moved);
    EXPECT_EQ(directory(), newDir + "/");
    EXPECT_EQ(filesIn(oldDir), QStringList({"a.jpg"}));
    // With no pictures, begin is never called and no progress window is shown.
    EXPECT_EQ(progress.rows, -1);  // no "Please Wait" window
    EXPECT_EQ(messages.texts(), QStringList({"Operation Compleated"}));

    // An empty Directory: nothing is looked for, not even in the current
    // directory where a file of the picture's name lies.
    const qint64 nowhere = addLocation(QString());
    addPicture("a.jpg", nowhere);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(oldDir);
    location = nowhere;
    messages.clear();
    EXPECT_EQ(move(newDir).outcome, Outcome::Moved);
    QDir::setCurrent(previous);
    EXPECT_EQ(directory(), newDir + "/");
    EXPECT_EQ(filesIn(oldDir), QStringList({"a.jpg"}));
    EXPECT_TRUE(filesIn(newDir).isEmpty());
    EXPECT_EQ(messages.texts(), QStringList({"Operation Compleated"}));
}

TEST_F(LocationMoveTest, RefusedBeforeAnythingMoves)
{
    threePictures();
    // A symbolic link to the old directory; the move must treat it as the same directory.
    QFile::link(oldDir, dir.filePath("link-to-old"));
    writeFile(dir.filePath("unmounted"), "");  // a file, not a directory
    const struct {
        const char* name;
        QString to;
        const char* message;
    } cases[] = {
        {"same directory", oldDir, "Error: The Files Are Already In The Directory: "},
        {"same directory, other spelling", oldDir + "/../old/.", "Error: The Files Are Already In The Directory: "},
        {"same directory through a link", dir.filePath("link-to-old"),
         "Error: The Files Are Already In The Directory: "},
        {"relative directory", "new", "Error: The New File Location Must Be A Full Path: "},
        {"drive letter", "D:\\Pictures\\", "Error: The New File Location Must Be A Full Path: "},
        {"directory not there", dir.filePath("disc/pictures"), "Error: Cannot Move To: "},
        {"not a directory", dir.filePath("unmounted"), "Error: Cannot Move To: "},
        {"longer than Directory holds", "/" + QString(250, 'x'), "Error: The Directory Name Is Longer Than 200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        EXPECT_EQ(move(c.to).outcome, Outcome::Refused);
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].startsWith(QString::fromUtf8(c.message))) << messages.texts()[0].toStdString();
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
        EXPECT_EQ(filesIn(oldDir), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
        EXPECT_EQ(directory(), oldDir + "/");
    }
}

// A different file named b.jpg already in the target refuses the whole move. The message ends with
// the name, and the other file is left as it was.
TEST_F(LocationMoveTest, AnotherFileOfTheSameNameIsNeverReplaced)
{
    threePictures();
    writeFile(newDir + "/b.jpg", "someone else's picture");
    EXPECT_EQ(move(newDir).outcome, Outcome::Refused);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].endsWith("\rb.jpg")) << messages.texts()[0].toStdString();
    EXPECT_EQ(readFile(newDir + "/b.jpg"), "someone else's picture");
    EXPECT_EQ(filesIn(newDir), QStringList({"b.jpg"}));
    EXPECT_EQ(filesIn(oldDir), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(directory(), oldDir + "/");
}

// A mover that fails at a chosen call must leave every file back in the old directory and
// Directory unchanged. It also gives one error naming the file it stopped at.
TEST_F(LocationMoveTest, AFailedFileTakesTheMovedOnesBack)
{
    threePictures();
    const struct {
        const char* name;
        int failingCall;  // 1-based
        TransferResult failure;
    } cases[] = {
        {"second file fails", 2, {TransferOutcome::Failed, "Input/output error"}},
        {"read-only source", 1, {TransferOutcome::Failed, "Read-only file system"}},
        {"a file of the name appears meanwhile", 3, {TransferOutcome::Exists, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        QString stoppedAt;
        // Every call but the failing one goes to TransferFile as a move that never overwrites.
        // stoppedAt keeps the source of the failing call for the message check.
        FileMover mover = [&](const QString& source, const QString& to, const QString& name) {
            if (++calls == c.failingCall) {
                stoppedAt = source;
                return c.failure;
            }
            return kv::common::TransferFile(source, to, name, kv::common::TransferMode::Move,
                                            kv::common::OverwritePolicy::Never);
        };
        messages.clear();
        EXPECT_EQ(move(newDir, nullptr, mover).outcome, Outcome::Failed);
        EXPECT_EQ(filesIn(oldDir), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
        EXPECT_EQ(readFile(oldDir + "/a.jpg"), "a.jpg");
        EXPECT_TRUE(filesIn(newDir).isEmpty());
        EXPECT_EQ(directory(), oldDir + "/");
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].startsWith("Error: Cannot Move File: " + stoppedAt + "\r"))
            << messages.texts()[0].toStdString();
        EXPECT_FALSE(messages.texts().contains("Operation Compleated"));
    }
}

// The stored location has a Null description. With ValidateOnPost on, posting the new Directory is
// refused, and the moved files must be taken back.
TEST_F(LocationMoveTest, ARefusedSaveOfTheLocationTakesTheFilesBack)
{
    threePictures();
    ASSERT_TRUE(dm.StorageLocationTable.edit());
    dm.StorageLocationTable.setFieldValue("StorageLocationDescriptio", QVariant());
    ASSERT_TRUE(dm.StorageLocationTable.post());  // stored so by an older program
    dm.ValidateOnPost = true;
    EXPECT_EQ(move(newDir).outcome, Outcome::Failed);
    EXPECT_EQ(filesIn(oldDir), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_TRUE(filesIn(newDir).isEmpty());
    EXPECT_EQ(directory(), oldDir + "/");
    EXPECT_EQ(messages.texts().first(), "Please Enter A Description For This Storage Location!\r");
}

TEST_F(LocationMoveTest, MissingFilesAskForTheDisc)
{
    threePictures();
    QFile::remove(oldDir + "/b.jpg");
    // The prompt names the full missing path and the location's disc label.
    const QString prompt = "Error: Cannot Find File: " + oldDir + "/b.jpg Please Insert Disc labeled: Holiday disc";

    // Abort: nothing changes.
    messages.addAnswer(MessageAnswer::Abort);
    EXPECT_EQ(move(newDir).outcome, Outcome::Aborted);
    EXPECT_EQ(messages.texts(),
              QStringList({prompt, "Move Aborted At File: " + oldDir + "/b.jpg\rNo Files Were Moved."}));
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(filesIn(oldDir), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_EQ(directory(), oldDir + "/");

    // Retry once the disc is in: everything moves.
    struct InsertDisc : kv::common::ScriptedResponder {
        QString file;
        MessageAnswer respond(const kv::common::Message& message) override
        {
            kv::common::ScriptedResponder::respond(message);
            if (message.buttons != kv::common::MessageButtons::AbortRetryIgnore)
                return MessageAnswer::Ok;
            writeFile(file, "b.jpg");
            return MessageAnswer::Retry;
        }
    } disc;
    disc.file = oldDir + "/b.jpg";
    {
        // The responder is in place only for this block; afterwards messages go to the fixture's
        // script again.
        kv::common::ResponderScope scope(disc);
        EXPECT_EQ(move(newDir).outcome, Outcome::Moved);
    }
    EXPECT_EQ(disc.texts(), QStringList({prompt, "Operation Compleated"}));
    EXPECT_EQ(filesIn(newDir), QStringList({"a.jpg", "b.jpg", "c.jpg"}));

    // Ignore: the missing file is skipped and listed, the rest moves.
    for (const char* name : {"a.jpg", "c.jpg"})
        QFile::rename(newDir + "/" + QString::fromUtf8(name), oldDir + "/" + QString::fromUtf8(name));
    QFile::remove(newDir + "/b.jpg");
    ASSERT_TRUE(dm.StorageLocationTable.edit());
    dm.StorageLocationTable.setFieldValue("Directory", oldDir + "/");
    ASSERT_TRUE(dm.StorageLocationTable.post());
    messages.clear();
    // Ignore skips the missing file, lists it as not found after the loop, and lets the rest move.
    messages.addAnswer(MessageAnswer::Ignore);
    const LocationMoveResult r = move(newDir);
    EXPECT_EQ(r.outcome, Outcome::Moved);
    EXPECT_EQ(messages.texts(),
              QStringList({prompt, "These Files Were Not Moved:\rb.jpg (not found)", "Operation Compleated"}));
    EXPECT_EQ(filesIn(newDir), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_EQ(directory(), newDir + "/");
}

TEST_F(LocationMoveTest, BadInput)
{
    // File names reaching out of the directory are skipped and listed; the
    // files they would name stay where they are.
    writeFile(oldDir + "/a.jpg", "a");
    writeFile(dir.filePath("outside.jpg"), "outside");
    writeFile(oldDir + "/sub/x.jpg", "x");
    addPicture("a.jpg");
    // Names with a path part or "..", whether outward or inward, are not plain file names; they
    // are listed and never moved.
    addPicture("../outside.jpg");
    addPicture("sub/x.jpg");
    addPicture("..");
    EXPECT_EQ(move(newDir).outcome, Outcome::Moved);
    ASSERT_EQ(messages.texts().size(), 2);
    // The test does not fix the order of the listed lines, so they are sorted before comparing.
    QStringList listed = messages.texts()[0].split('\r');
    listed.sort();
    EXPECT_EQ(listed.join('|').toStdString(),
              ".. (not a file name)|../outside.jpg (not a file name)|These Files Were Not Moved:|sub/x.jpg (not a "
              "file name)");
    EXPECT_EQ(messages.texts()[1], "Operation Compleated");
    EXPECT_EQ(filesIn(newDir), QStringList({"a.jpg"}));
    EXPECT_EQ(readFile(dir.filePath("outside.jpg")), "outside");
    EXPECT_EQ(readFile(oldDir + "/sub/x.jpg"), "x");

    // A target inside the source directory.
    messages.clear();
    // After the first move, Directory is newDir, so inner lies inside the source directory.
    const QString inside = newDir + "/inner";
    QDir().mkpath(inside);
    EXPECT_EQ(move(inside).outcome, Outcome::Moved);
    EXPECT_EQ(filesIn(inside), QStringList({"a.jpg"}));
    EXPECT_EQ(directory(), inside + "/");

    // A drive-letter directory of an older catalogue: never looked for in
    // the current directory; after Ignore the files are listed as not found.
    const qint64 windows = addLocation("C:\\Pictures\\", "CD 1");
    addPicture("a.jpg", windows);
    location = windows;
    const QString previous = QDir::currentPath();
    // The current directory holds an a.jpg; it must not be taken as the missing file.
    QDir::setCurrent(inside);
    messages.clear();
    messages.addAnswer(MessageAnswer::Ignore);
    EXPECT_EQ(move(newDir).outcome, Outcome::Moved);
    QDir::setCurrent(previous);
    EXPECT_EQ(messages.texts().first(),
              "Error: Cannot Find File: C:\\Pictures\\/a.jpg Please Insert Disc labeled: CD 1");
    EXPECT_EQ(messages.texts()[1], "These Files Were Not Moved:\ra.jpg (not found)");
    EXPECT_EQ(filesIn(inside), QStringList({"a.jpg"}));
    EXPECT_EQ(directory(), newDir + "/");
}

namespace {

// Six pictures whose files hold their own names, moved by a helper program
// that the test kills at a step of the move.
class KilledMoveTest : public LocationMoveTest {
protected:
    // Listed in sorted order, since filesIn sorts by name and its result is compared with this
    // list.
    const QStringList names{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"};

    void SetUp() override
    {
        LocationMoveTest::SetUp();
        for (const QString& name : names) {
            writeFile(oldDir + "/" + name, name.toUtf8());
            addPicture(name);
        }
    }

    // Runs the helper until it says it stopped at the step, then kills it.
    void killAt(const QString& step, const QStringList& mode = {})
    {
        // Runs the helper built at KV_LOCATION_MOVE with the catalogue, the location, the target,
        // the step to stop at and any mode words.
        QProcess helper;
        // The helper's stderr goes to the test's stderr; only stdout is read.
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(KV_LOCATION_MOVE),
                     QStringList{m.catalogue.path(), QString::number(location), newDir, step} + mode);
        ASSERT_TRUE(helper.waitForStarted());
        QByteArray said;
        // Reads until a newline arrives or a 60-second wait sees no output. The helper must say
        // exactly that it stopped at the step before it is killed.
        while (!said.contains('\n') && helper.waitForReadyRead(60000))
            said += helper.readAllStandardOutput();
        ASSERT_EQ(said, "stopped at " + step.toUtf8() + "\n");
        helper.kill();
        helper.waitForFinished();
    }

    // Every file exists exactly once, whole, in the directory the location
    // names; the other directory holds none of them.
    void expectEveryFileOnceIn(const QString& expected)
    {
        // The other directory is the one that should be left with no files.
        const QString other = expected == newDir ? oldDir : newDir;
        EXPECT_EQ(directory(), expected + "/");
        EXPECT_EQ(filesIn(expected), names);
        EXPECT_TRUE(filesIn(other).isEmpty()) << filesIn(other).join(" ").toStdString();
        for (const QString& name : names)
            EXPECT_EQ(readFile(expected + "/" + name), name.toUtf8());
        // Once settled, the journal holds no recorded move for this catalogue.
        EXPECT_TRUE(LocationMoveJournal::recordedLocations(m.catalogue.path()).empty());
    }

    // Files and Directory back in the old directory, for the next round.
    void moveBack()
    {
        // Renames the files back and resets Directory, so the next case starts from the old
        // directory.
        for (const QString& name : names)
            ASSERT_TRUE(QFile::rename(newDir + "/" + name, oldDir + "/" + name));
        ASSERT_TRUE(dm.StorageLocationTable.edit());
        dm.StorageLocationTable.setFieldValue("Directory", oldDir + "/");
        ASSERT_TRUE(dm.StorageLocationTable.post());
    }
};

}  // namespace

// Killed at every step, the move is finished (or, after a failure, undone)
// by the next start; nothing is lost and nothing is found twice.
TEST_F(KilledMoveTest, TheNextStartFinishesOrUndoesAMoveKilledAtAnyStep)
{
    // finished says whether the next start completes the move into newDir or undoes it into the
    // old one. "copy" makes the helper copy, and "fail 4" makes the fourth file fail, so the back
    // steps undo the moved ones.
    const struct {
        const char* step;
        QStringList mode;
        bool finished;
    } cases[] = {
        {"recorded", {}, true},
        {"moved 1", {}, true},
        {"moved 4", {}, true},
        {"moved 6", {}, true},
        {"posted", {}, true},
        {"copied 3", {"copy"}, true},  // the copy whole in the new directory, the source still there
        {"back 1", {"fail", "4"}, false},
        {"back 2", {"fail", "4"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        killAt(QString::fromUtf8(c.step), c.mode);
        // Acts as the next start: one result per recorded move, with no files left unsettled.
        const std::vector<ResumedLocationMove> resumed = ResumeLocationMoves(dm);
        ASSERT_EQ(resumed.size(), 1u);
        EXPECT_EQ(resumed[0].location, location);
        EXPECT_EQ(resumed[0].outcome,
                  c.finished ? ResumedLocationMove::Outcome::Finished : ResumedLocationMove::Outcome::Undone);
        EXPECT_TRUE(resumed[0].unsettled.isEmpty()) << resumed[0].unsettled.join("|").toStdString();
        EXPECT_FALSE(ResumedMovesNotice(resumed).isEmpty());
        expectEveryFileOnceIn(c.finished ? newDir : oldDir);
        if (c.finished)
            moveBack();
    }
    // After every round has been settled, no record is left to resume.
    EXPECT_TRUE(ResumeLocationMoves(dm).empty());
}

// Without a restart, the next Move of the location settles the one killed
// and then does what it is asked.
TEST_F(KilledMoveTest, TheNextMoveFinishesAMoveKilledMidway)
{
    for (const char* step : {"moved 2", "copied 5"}) {
        SCOPED_TRACE(step);
        // The copied steps need the helper's copy mode.
        killAt(QString::fromUtf8(step),
               (QString::fromUtf8(step)).startsWith("copied") ? QStringList{"copy"} : QStringList{});
        messages.clear();
        // The same move, asked again, first finishes the killed one; the first message says so and
        // the second reports this move as done.
        const LocationMoveResult r = move(newDir);
        EXPECT_EQ(r.outcome, Outcome::Moved);
        ASSERT_EQ(messages.texts().size(), 2);
        EXPECT_TRUE(messages.texts()[0].contains("Was Finished")) << messages.texts()[0].toStdString();
        EXPECT_EQ(messages.texts()[1], "Operation Compleated");
        expectEveryFileOnceIn(newDir);
        moveBack();
    }
}

// A move stopped by an older program, without a record, left whole copies
// in the new directory: a retry takes them as moved; a differing file of a
// location file's name still refuses the move.
TEST_F(KilledMoveTest, ARetryAcceptsCopiesThatAreByteForByteTheFiles)
{
    // Byte-for-byte copies of a.jpg and b.jpg are in the target; c.jpg there differs from the
    // location's c.jpg.
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(QFile::copy(oldDir + "/" + QString::fromUtf8(name), newDir + "/" + QString::fromUtf8(name)));
    writeFile(newDir + "/c.jpg", "another c");
    EXPECT_EQ(move(newDir).outcome, Outcome::Refused);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].endsWith("\rc.jpg")) << messages.texts()[0].toStdString();

    // With the differing c.jpg removed, the matching copies count as already moved and the move
    // goes through.
    QFile::remove(newDir + "/c.jpg");
    messages.clear();
    EXPECT_EQ(move(newDir).outcome, Outcome::Moved);
    expectEveryFileOnceIn(newDir);
}

// A second program moving the same location's files meanwhile is refused.
TEST_F(KilledMoveTest, OneProgramAtATimeMovesALocationsFiles)
{
    QString why;
    LocationMoveJournal::Status status = LocationMoveJournal::Status::Unavailable;
    {
        // Holds the location's journal until other leaves scope at the closing brace; why receives
        // the reason if the hold fails.
        const auto other = LocationMoveJournal::hold(m.catalogue.path(), location, status, &why);
        ASSERT_EQ(status, LocationMoveJournal::Status::Held) << why.toStdString();
        EXPECT_EQ(move(newDir).outcome, Outcome::Refused);
        EXPECT_EQ(messages.texts(),
                  QStringList{"Error: Another Program Is Moving The Files Of This Storage Location."});
        // Another location is free.
        const auto free = LocationMoveJournal::hold(m.catalogue.path(), location + 1, status);
        EXPECT_EQ(status, LocationMoveJournal::Status::Held);
    }
    messages.clear();
    // Once the hold is released, the move goes through.
    EXPECT_EQ(move(newDir).outcome, Outcome::Moved);
    expectEveryFileOnceIn(newDir);
}

TEST(LocationMoveRecordTest, TextRoundTripAndCutRecords)
{
    // Paths and names with %, =, a newline and non-ASCII letters must survive the text form
    // unchanged.
    const LocationMoveRecord record{.location = 12,
                                    .from = "/pictures/old dir%/",
                                    .to = "/media/Ünïcode/new\n/",
                                    .direction = LocationMoveRecord::Direction::Back,
                                    .files = {"a.jpg", "line\nbreak.jpg", "50%=off.jpg", "caf\u00e9.jpg"}};
    const QByteArray text = LocationMoveRecordText(record);
    EXPECT_EQ(ParseLocationMoveRecord(text), record);
    // Cut anywhere before its last line, a record is no record.
    for (qsizetype cut = 0; cut + 4 < text.size(); cut += 7)
        EXPECT_FALSE(ParseLocationMoveRecord(text.left(cut))) << cut;
    // An unknown direction value makes the whole record fail to parse.
    EXPECT_FALSE(ParseLocationMoveRecord(QByteArray(text).replace("direction=back", "direction=sideways")));
}
