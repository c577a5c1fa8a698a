// Copy, move, album and delete over the found pictures, on a real catalogue
// and real files, with scripted messages.
#include "support/TempCatalogue.h"
#include "support/TestFiles.h"

#include "common/FileNames.h"
#include "common/FileTransfer.h"
#include "common/MessageService.h"
#include "data/IdList.h"
#include "data/Query.h"
#include "data/SystemInfo.h"
#include "pictures/ImageFiles.h"
#include "pictures/Previews.h"
#include "storage/PictureActions.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace kv::storage;
using kv::common::MessageAnswer;
using kv::data::IdList;
using kv::data::Query;
using kv::data::readInteger;
using kv::test::readFile;
using kv::test::writeFile;

namespace {

// Tests the found-picture actions (`CopyFoundPictures`, `MoveFoundPictures`,
// `AddFoundPicturesToAlbum`, `DeleteFoundPictures`) and `ReportActionDone` against a temporary
// catalogue and real files. The fixture makes storage location 1 at "old/" and location 2 at
// "new/", both of media type 7. Its helpers insert picture rows whose file holds the picture's own
// name, so a test can tell which file ended up where. Each action returns an `ActionReport` (done,
// notDone, stopped, aborted, filesKept), which the tests check alongside catalogue values read
// back through `value` and `locationOf`. `ReportActionDone` turns a report into the scripted
// message texts. A `MoveProgress`, passed last, sees each picture and can ask for a stop.
QString sqlText(const QString& s) { return QLatin1Char('\'') + QString(s).replace('\'', "''") + QLatin1Char('\''); }

class PictureActionsTest : public ::testing::Test {
protected:
    // Owns the open test database and the data module; `dm` is only a reference into it.
    kv::test::OpenDataModule m;
    kv::data::TProgramDataForm& dm = m.dm;
    // Records every message text and hands queued answers to the questions the actions ask.
    kv::common::ScriptedMessages messages;
    QTemporaryDir files;
    // Both end in "/" so a file name can be appended directly.
    QString oldDir, newDir;

    void SetUp() override
    {
        oldDir = files.filePath("old") + "/";
        newDir = files.filePath("new") + "/";
        QDir().mkpath(oldDir);
        QDir().mkpath(newDir);
        // Media type 7 is referenced by both fixture locations and by every picture row.
        sql("INSERT INTO MediaType (MediaTypeID, MediaTypeDescription) VALUES (7, 'Disc')");
        location(1, oldDir, "7");
        location(2, newDir, "7");
    }
    // `DeleteIsAllOrNothingPerBatch` sets the global preview directory, so the global info is
    // reset after each test to keep that setting from reaching later tests.
    void TearDown() override { kv::data::SystemInfo() = kv::data::TSystemInfo(); }

    // The statement result is not checked; a test notices a bad statement only through its later
    // expectations.
    void sql(const QString& text) { m.db().exec(text); }
    void location(qint64 id, const QString& directory, const QString& mediaType)
    {
        // An empty directory becomes SQL Null. The media type is pasted as raw SQL text, so
        // passing "Null" stores a null media type.
        sql(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, Directory, MediaType) VALUES (%1, %2, %3)")
                .arg(id)
                .arg(directory.isEmpty() ? QStringLiteral("Null") : sqlText(directory), mediaType));
    }
    // A picture at location 1 whose file holds its own name.
    void picture(qint64 id, const QString& name, qint64 at = 1, bool withFile = true)
    {
        // The name goes through `sqlText`, which doubles quotes, so O'x becomes 'O''x'.
        sql(QStringLiteral("INSERT INTO PictureInfo (PictureID, PictureDescription, StorageLocationID, MediaTypeID, "
                           "FileName) VALUES (%1, 'p', %2, 7, %3)")
                .arg(id)
                .arg(at)
                .arg(sqlText(name)));
        // Rows made without a file serve the missing-file, shared-name and test-made image cases.
        if (withFile)
            writeFile(oldDir + name, name.toUtf8());
    }
    // Runs the query and reads the first column of its result as an integer; used for counts and
    // single-value lookups.
    qint64 value(const QString& text)
    {
        Query q(&m.db());
        q.addLine(text);
        q.open();
        return readInteger(q, q.fieldNames().first());
    }
    qint64 locationOf(qint64 id)
    {
        return value(QStringLiteral("Select StorageLocationID From \"PictureInfo.db\" Where PictureID = %1").arg(id));
    }
    // Keeps the given order; ids may name pictures that do not exist (42, 99) to test skipping.
    static IdList ids(std::initializer_list<qint64> list)
    {
        IdList result;
        for (qint64 id : list)
            result.append(id);
        return result;
    }
};

}  // namespace

TEST_F(PictureActionsTest, AnEmptyResultDoesNothingAndStillCompletes)
{
    picture(1, "a.jpg");
    const IdList none;
    // All four actions run on the empty list, and each must report nothing done and nothing
    // listed.
    for (const ActionReport& r :
         {CopyFoundPictures(dm, none, newDir, false, false, 640), MoveFoundPictures(dm, none, 2, true),
          AddFoundPicturesToAlbum(dm, none, 1), DeleteFoundPictures(dm, none, true)}) {
        EXPECT_EQ(r.done, 0);
        EXPECT_TRUE(r.notDone.isEmpty());
    }
    // A default report shows only the completion message.
    ReportActionDone({});
    EXPECT_EQ(messages.texts(), QStringList{"Operation Compleated"});
    EXPECT_EQ(locationOf(1), 1);
    EXPECT_TRUE(QFile::exists(oldDir + "a.jpg"));
}

TEST_F(PictureActionsTest, MoveToADirectoryThatDoesNotExistRepointsOnly)
{
    picture(1, "a.jpg");
    picture(2, "b.jpg");
    // Location 3 points at a directory that was never created.
    location(3, files.filePath("nowhere") + "/", "7");
    // Both pictures are re-pointed and counted, but their files stay in "old/", and no directory
    // is made for them.
    const ActionReport r = MoveFoundPictures(dm, ids({1, 2}), 3, true);
    EXPECT_EQ(r.done, 2);
    EXPECT_EQ(locationOf(1), 3);
    EXPECT_EQ(locationOf(2), 3);
    EXPECT_EQ(readFile(oldDir + "a.jpg"), "a.jpg");
    EXPECT_EQ(readFile(oldDir + "b.jpg"), "b.jpg");
    EXPECT_FALSE(QDir(files.filePath("nowhere")).exists());
}

TEST_F(PictureActionsTest, MoveWithFilesAndTheOverwriteQuestion)
{
    // Each case sets up one picture "a.jpg" at location 1, an optional stray target file and an
    // optional picture of location 2. The row then gives the answers to queue and the expected
    // state after moving to location 2.
    const struct {
        const char* name;
        std::initializer_list<MessageAnswer> answers;
        bool existingFile;
        const char* otherPictureNames;  // a picture of the target location holding this name
        QByteArray targetAfter;         // what the target file holds afterwards
        bool sourceKept;
        qint64 locationAfter;
        int listed;
    } cases[] = {
        {"no existing file", {}, false, nullptr, "a.jpg", false, 2, 0},
        {"No keeps both files and still re-points", {MessageAnswer::No}, true, nullptr, "other", true, 2, 1},
        {"Yes replaces a stray file", {MessageAnswer::Yes}, true, nullptr, "a.jpg", false, 2, 0},
        // One file never belongs to two pictures: not asked, not moved, not re-pointed.
        {"another picture's file", {}, true, "a.jpg", "other", true, 1, 1},
        {"another picture's name in other letter case", {}, true, "A.JPG", "other", true, 1, 1},
        {"another picture's name, its file missing", {}, false, "a.jpg", "", true, 1, 1},
    };
    // Each case uses a new PictureID.
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears every picture row, including picture 100, and any target file from the previous
        // case; `picture` then rewrites the source file.
        sql("DELETE FROM PictureInfo");
        QFile::remove(newDir + "a.jpg");
        picture(id, "a.jpg");
        if (c.existingFile)
            writeFile(newDir + "a.jpg", "other");
        if (c.otherPictureNames)
            picture(100, QString::fromUtf8(c.otherPictureNames), 2, false);
        messages.clear();
        // Every queued answer must be used and one message must appear per answer, so a question
        // is asked only in the cases that give answers.
        messages.addAnswers(c.answers);
        const ActionReport r = MoveFoundPictures(dm, ids({id}), 2, true);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(messages.texts().size(), c.answers.size());
        EXPECT_EQ(readFile(newDir + "a.jpg"), c.targetAfter);
        EXPECT_EQ(QFile::exists(oldDir + "a.jpg"), c.sourceKept);
        EXPECT_EQ(locationOf(id), c.locationAfter);
        // In the No case the picture is listed even though it is still re-pointed.
        EXPECT_EQ(r.notDone.size(), c.listed);
        ++id;
    }
}

// Two found pictures of one name from two locations: the first takes the
// name in the target, the second stays where it was.
TEST_F(PictureActionsTest, TwoPicturesOfOneNameNeverShareATarget)
{
    // A third location whose directory exists and holds a second "a.jpg" with different content.
    location(3, files.filePath("third") + "/", "7");
    QDir().mkpath(files.filePath("third"));
    picture(1, "a.jpg");
    sql("INSERT INTO PictureInfo (PictureID, PictureDescription, StorageLocationID, MediaTypeID, FileName) "
        "VALUES (2, 'p', 3, 7, 'a.jpg')");
    writeFile(files.filePath("third/a.jpg"), "third");
    // Picture 1 takes "new/a.jpg". Picture 2 is listed and stays at location 3 without any
    // question, and its file is untouched.
    const ActionReport r = MoveFoundPictures(dm, ids({1, 2}), 2, true);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(locationOf(1), 2);
    EXPECT_EQ(locationOf(2), 3);
    EXPECT_EQ(readFile(newDir + "a.jpg"), "a.jpg");
    EXPECT_EQ(readFile(files.filePath("third/a.jpg")), "third");
    EXPECT_EQ(r.notDone.size(), 1);
}

TEST_F(PictureActionsTest, MoveIntoThePicturesOwnDirectoryAsksNothing)
{
    // Location 3 shares location 1's directory, so the file is already in place: it is re-pointed
    // and counted without a question.
    location(3, oldDir, "7");
    picture(1, "a.jpg");
    const ActionReport r = MoveFoundPictures(dm, ids({1}), 3, true);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(readFile(oldDir + "a.jpg"), "a.jpg");
    EXPECT_EQ(locationOf(1), 3);
    EXPECT_EQ(r.done, 1);
}

TEST_F(PictureActionsTest, MoveSkipsUnsafeNamesDeletedPicturesAndAbortStops)
{
    // A name that climbs out of the source directory. The file it would reach, "escape.jpg" beside
    // "old/", must stay as it is.
    picture(1, "../escape.jpg", 1, false);
    writeFile(files.filePath("escape.jpg"), "keep");
    picture(2, "gone.jpg", 1, false);
    picture(3, "c.jpg");
    // The single queued answer, Abort, goes to the first question. The expectations show that
    // picture 2 and every picture after it are left where they were.
    messages.addAnswer(MessageAnswer::Abort);
    // Id 99 names no picture.
    const ActionReport r = MoveFoundPictures(dm, ids({1, 99, 2, 3}), 2, true);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(readFile(files.filePath("escape.jpg")), "keep");
    EXPECT_EQ(locationOf(1), 1);  // its file cannot be moved: not re-pointed
    EXPECT_EQ(locationOf(2), 1);  // Abort: this and the following stay
    EXPECT_EQ(locationOf(3), 1);
    EXPECT_TRUE(QFile::exists(oldDir + "c.jpg"));
    // Two entries are listed, and the report records the abort.
    EXPECT_EQ(r.notDone.size(), 2);
}

TEST_F(PictureActionsTest, ANullTargetMediaTypeStaysNull)
{
    // A location with neither directory nor media type: moving re-points the picture, copies the
    // null media type, and leaves the file where it is.
    location(3, QString(), "Null");
    picture(1, "a.jpg");
    MoveFoundPictures(dm, ids({1}), 3, true);
    EXPECT_EQ(locationOf(1), 3);
    EXPECT_EQ(value("Select Count(*) From \"PictureInfo.db\" Where MediaTypeID Is Null"), 1);
    EXPECT_TRUE(QFile::exists(oldDir + "a.jpg"));
}

TEST_F(PictureActionsTest, AddAlbumTwiceGivesEachPictureTwoStampedLinks)
{
    for (qint64 id : {1, 2, 3})
        picture(id, QStringLiteral("%1.jpg").arg(id));
    // Id 42 has no row, so each call links only the three existing pictures.
    const IdList three = ids({1, 2, 3, 42});  // 42 was deleted meanwhile
    EXPECT_EQ(AddFoundPicturesToAlbum(dm, three, 5).done, 3);
    // A second call adds new links rather than skipping existing ones: six rows for album 5, two
    // per picture, each with a modified date set.
    EXPECT_EQ(AddFoundPicturesToAlbum(dm, three, 5).done, 3);
    EXPECT_EQ(value("Select Count(*) From \"AlbumList.db\" Where AlbumID = 5"), 6);
    EXPECT_EQ(value("Select Count(*) From \"AlbumList.db\" Where AlbumPictureID = 2"), 2);
    EXPECT_EQ(value("Select Count(*) From \"AlbumList.db\" Where AlbumListModifiedDate Is Null"), 0);
}

TEST_F(PictureActionsTest, TheCountHasThousandsSeparators)
{
    // The C locale makes the separator a comma; the system locale is restored afterwards.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(PictureCountText(1234), "1,234");
    EXPECT_EQ(PictureCountText(7), "7");
    QLocale::setDefault(QLocale::system());
}

// A stop asked for in the progress window ends each action before its
// next picture (or batch): what was done stays done, the rest is left as it
// was and counted, and the closing box says so.
TEST_F(PictureActionsTest, AStopEndsTheActionBeforeTheNextPicture)
{
    // Asks to stop once `after` pictures were begun.
    struct StopAfter : MoveProgress {
        // `after` is how many pictures may be begun before a stop is asked for; with 0 the stop is
        // asked before any work.
        int after = 0;
        int steps = 0;
        QStringList items;
        void begin(int) override {}
        void step() override { ++steps; }
        void end() override {}
        // Records the names the action shows for each picture, so a test can see how far it got.
        void item(const QString& name) override { items << name; }
        bool stopRequested() override { return steps >= after; }
    };
    for (qint64 id = 1; id <= 3; ++id)
        picture(id, QStringLiteral("%1.jpg").arg(id));
    // The cases run in order over the same catalogue and files, so the checks after the loop see
    // the effects of all four runs.
    const IdList all = ids({1, 2, 3});
    // Copy stops after two pictures (one stopped), move after one (two stopped). Album and delete
    // stop before their first batch, so all three pictures are counted as stopped.
    const struct {
        const char* name;
        std::function<ActionReport(MoveProgress*)> run;
        int after;
        int done;
        int stopped;
        QStringList items;
    } cases[] = {
        {"copy",
         [&](MoveProgress* p) { return CopyFoundPictures(dm, all, newDir, false, false, 640, p); },
         2,
         2,
         1,
         {"Picture 1", "Picture 2"}},
        {"move with files",
         [&](MoveProgress* p) { return MoveFoundPictures(dm, all, 2, true, p); },
         1,
         1,
         2,
         {"Picture 1"}},
        // Catalogue-only work stops between batches: before the first here.
        {"add to album", [&](MoveProgress* p) { return AddFoundPicturesToAlbum(dm, all, 1, p); }, 0, 0, 3, {}},
        {"delete", [&](MoveProgress* p) { return DeleteFoundPictures(dm, all, false, p); }, 0, 0, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh progress object per case, so the step count starts at zero.
        StopAfter progress;
        progress.after = c.after;
        const ActionReport r = c.run(&progress);
        EXPECT_EQ(r.done, c.done);
        EXPECT_EQ(r.stopped, c.stopped);
        EXPECT_EQ(progress.items, c.items);
    }
    EXPECT_TRUE(QFile::exists(newDir + "1.jpg"));
    EXPECT_TRUE(QFile::exists(newDir + "2.jpg"));  // the copy's two, then the move's first
    // Only the move's first picture was re-pointed; the album and delete runs changed no rows.
    EXPECT_EQ(locationOf(1), 2);
    EXPECT_EQ(locationOf(2), 1);
    EXPECT_EQ(value("Select Count(*) From \"AlbumList.db\""), 0);
    EXPECT_EQ(value("Select Count(*) From \"PictureInfo.db\""), 3);

    messages.clear();
    // A report built by hand: two done and one stopped give the stopped wording instead of the
    // completion message.
    ActionReport stopped;
    stopped.done = 2;
    stopped.stopped = 1;
    ReportActionDone(stopped);
    EXPECT_EQ(messages.texts(), QStringList{"Operation Stopped: 2 Pictures Were Done, 1 Were Left As They Were."});
}

TEST_F(PictureActionsTest, DeleteIsAllOrNothingPerBatch)
{
    const QString previews = files.filePath("previews");
    QDir().mkpath(previews);
    // Points previews into the temporary directory, so `PreviewPath(1)` is a file the test
    // controls; `TearDown` resets this.
    kv::data::SystemInfo().PreviewDir = previews;
    picture(1, "a.jpg");
    writeFile(kv::pictures::PreviewPath(1), "preview");
    // Links to picture 1 in both link tables, plus a person whose picture is picture 1.
    sql("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 1)");
    sql("INSERT INTO AlbumList (AlbumID, AlbumPictureID) VALUES (1, 1)");
    sql("INSERT INTO Person (PersonID, PersonDescription, PersonPicture) VALUES (1, 'Ann', 1)");
    auto links = [&] {
        return value("Select Count(*) From \"PicturePeople.db\"") + value("Select Count(*) From \"AlbumList.db\"");
    };

    // A failure inside the transaction: everything stays, the picture is named.
    sql("CREATE TRIGGER refuse BEFORE DELETE ON PictureInfo BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ActionReport r = DeleteFoundPictures(dm, ids({1}), true);
    EXPECT_EQ(r.done, 0);
    ASSERT_EQ(r.notDone.size(), 1);
    EXPECT_TRUE(r.notDone.first().startsWith("1 "));
    EXPECT_EQ(value("Select Count(*) From \"PictureInfo.db\""), 1);
    EXPECT_EQ(links(), 2);
    EXPECT_TRUE(QFile::exists(oldDir + "a.jpg"));
    EXPECT_TRUE(QFile::exists(kv::pictures::PreviewPath(1)));

    sql("DROP TRIGGER refuse");
    // Without the trigger, the row, both links, the file and the preview are removed, and the
    // person no longer has a picture (-1).
    r = DeleteFoundPictures(dm, ids({1}), true);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(value("Select Count(*) From \"PictureInfo.db\""), 0);
    EXPECT_EQ(links(), 0);
    EXPECT_FALSE(QFile::exists(oldDir + "a.jpg"));
    EXPECT_FALSE(QFile::exists(kv::pictures::PreviewPath(1)));
    EXPECT_EQ(dm.PersonPictureOf(1), -1);
}

// JPEG copies are shrunk and turned; copies of kinds that are only read
// (a PNG here) keep the original's bytes whatever the turn and size limit.
TEST_F(PictureActionsTest, CopyResizesAndRotatesLeavingSourcesAndRows)
{
    // The limit is 640. A 2000x1500 JPEG scales by 0.32 to 640x480, and 600x400 is within the
    // limit so it stays. A 90 turn swaps it to 400x600. PNG copies keep the source size and bytes
    // whatever the turn.
    const struct {
        qint64 id;
        const char* format;
        QSize size;
        int rotation;
        QSize expected;
    } cases[] = {
        {1, "jpg", {2000, 1500}, 0, {640, 480}}, {2, "jpg", {600, 400}, 0, {600, 400}},
        {3, "jpg", {600, 400}, 90, {400, 600}},  {4, "png", {2000, 1500}, 90, {2000, 1500}},
        {5, "png", {600, 400}, 270, {600, 400}},
    };
    const auto nameOf = [](qint64 id, const char* format) {
        return QStringLiteral("p%1.%2").arg(id).arg(QString::fromLatin1(format));
    };
    for (const auto& c : cases) {
        const QString name = nameOf(c.id, c.format);
        // The row is made without a file; a real image is saved under the name instead.
        picture(c.id, name, 1, false);
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(oldDir + name));
        sql(QStringLiteral("UPDATE PictureInfo SET RotateImage = %1 WHERE PictureID = %2").arg(c.rotation).arg(c.id));
    }
    // Neither "copies" nor "deeper" exists yet, and the path has no trailing "/"; the copy joins
    // it with "/".
    const QString target = files.filePath("copies/deeper");  // created by the copy
    // Both booleans set and a size limit of 640.
    const ActionReport r = CopyFoundPictures(dm, ids({1, 2, 3, 4, 5}), target, true, true, 640);
    EXPECT_EQ(r.done, 5);
    EXPECT_TRUE(r.notDone.isEmpty()) << r.notDone.join("; ").toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString name = nameOf(c.id, c.format);
        EXPECT_EQ(QImageReader(target + "/" + name).size(), c.expected);
        EXPECT_EQ(QImageReader(oldDir + name).size(), c.size);
        // Copying never re-points: every row stays at location 1, and each source keeps its size.
        EXPECT_EQ(locationOf(c.id), 1);
        if (QLatin1String(c.format) == QLatin1String("png")) {
            const auto bytesOf = [](const QString& path) {
                QFile file(path);
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            };
            EXPECT_EQ(bytesOf(target + "/" + name), bytesOf(oldDir + name));
        }
    }
}

TEST_F(PictureActionsTest, CopyOfARotatedBmpToALargestSideOfOne)
{
    picture(1, "turned.bmp", 1, false);
    QImage image(QSize(30, 20), QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(oldDir + "turned.bmp", "BMP"));
    sql("UPDATE PictureInfo SET RotateImage = 90 WHERE PictureID = 1");
    // 30x20 turned 90 becomes 20x30, and a limit of 1 leaves a largest side of 1. The source keeps
    // its size.
    const ActionReport r = CopyFoundPictures(dm, ids({1}), newDir, true, true, 1);
    EXPECT_EQ(r.done, 1);
    const QSize copied = QImageReader(newDir + "turned.bmp").size();
    EXPECT_EQ(std::max(copied.width(), copied.height()), 1);
    EXPECT_EQ(QImageReader(oldDir + "turned.bmp").size(), QSize(30, 20));
}

TEST_F(PictureActionsTest, ACopyThatCannotBeWrittenIsListed)
{
    picture(1, "a.jpg");
    // A plain file stands where the target directory must be made, so the copy cannot be written
    // and is listed while the source stays.
    writeFile(files.filePath("blocked"), "a file where the directory should be");
    const ActionReport r = CopyFoundPictures(dm, ids({1}), files.filePath("blocked"), false, false, 640);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.notDone.size(), 1);
    EXPECT_EQ(readFile(oldDir + "a.jpg"), "a.jpg");
}

TEST_F(PictureActionsTest, AFailedFileMoveKeepsTheFileAndTheRecord)
{
    picture(1, "a.jpg");
    // An empty name has no file to rename, so this picture is still re-pointed and is the one
    // counted done.
    picture(2, "", 1, false);  // no file: re-pointed only
    // Every rename now fails with EIO; the previous function is put back right after the call, so
    // later tests rename normally.
    const kv::common::RenameFunction previous = kv::common::setRenameFunction(
        [](const QByteArray&, const QByteArray&, bool) { return EIO; });
    const ActionReport r = MoveFoundPictures(dm, ids({1, 2}), 2, true);
    kv::common::setRenameFunction(previous);
    EXPECT_EQ(locationOf(1), 1);
    EXPECT_EQ(locationOf(2), 2);
    EXPECT_EQ(readFile(oldDir + "a.jpg"), "a.jpg");
    EXPECT_FALSE(QFile::exists(newDir + "a.jpg"));
    EXPECT_EQ(r.done, 1);
    ASSERT_EQ(r.notDone.size(), 1);
    // The failed picture is listed by id and name and keeps its location and file.
    EXPECT_TRUE(r.notDone.first().startsWith("1 a.jpg"));
}

// A picture whose file name is not UTF-8 (Latin-1 bytes, kept in the
// catalogue as the text that gives them back) is copied (turned and
// shrunk), moved and deleted with its file like any other.
TEST_F(PictureActionsTest, AFileNameThatIsNotUtf8IsFoundByEveryAction)
{
    // The catalogue keeps the text that `PathFromNative` gives for these bytes, and every action
    // must map that text back to the same bytes on disk.
    const QString name = kv::common::PathFromNative("caf\xE9.jpg");
    picture(1, name, 1, false);
    sql("UPDATE PictureInfo SET RotateImage = 90 WHERE PictureID = 1");
    QImage image(QSize(800, 600), QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    ASSERT_TRUE(image.save(oldDir + "plain.jpg"));
    // The image is saved under a plain name and then given the raw byte name with `::rename`, so
    // the file on disk carries exactly those bytes.
    ASSERT_TRUE(QFile::rename(oldDir + "plain.jpg", oldDir + "x"));
    ASSERT_EQ(
        ::rename(QFile::encodeName(oldDir + "x").constData(), (QFile::encodeName(oldDir) + "caf\xE9.jpg").constData()),
        0);
    // Checks for the file by its raw byte name, without going through QString.
    const auto nativeExists = [](const QString& directory) {
        return ::access((QFile::encodeName(directory) + "caf\xE9.jpg").constData(), F_OK) == 0;
    };

    const QString copies = files.filePath("copies") + "/";
    // 800x600 turned 90 is 600x800; with a limit of 400 it scales to 300x400.
    ActionReport r = CopyFoundPictures(dm, ids({1}), copies, true, true, 400);
    EXPECT_EQ(r.done, 1) << r.notDone.join("; ").toStdString();
    EXPECT_TRUE(nativeExists(copies));
    EXPECT_EQ(kv::pictures::ImageFileSize(copies + name), QSize(300, 400));

    r = MoveFoundPictures(dm, ids({1}), 2, true);
    EXPECT_EQ(r.done, 1) << r.notDone.join("; ").toStdString();
    EXPECT_EQ(locationOf(1), 2);
    EXPECT_FALSE(nativeExists(oldDir));
    EXPECT_TRUE(nativeExists(newDir));

    // Deleting removes the moved file in "new/", while the copy in "copies/" belongs to no picture
    // and stays.
    r = DeleteFoundPictures(dm, ids({1}), true);
    EXPECT_EQ(r.done, 1);
    EXPECT_TRUE(r.notDone.isEmpty()) << r.notDone.join("; ").toStdString();
    EXPECT_FALSE(nativeExists(newDir));
    EXPECT_TRUE(nativeExists(copies));
}

// Deleting with originals: a file that a picture left behind still names is
// kept and told apart from the pictures not done.
TEST_F(PictureActionsTest, DeleteKeepsAndTellsTheFilesOtherPicturesStillName)
{
    picture(1, "shared.jpg");
    // Picture 2 shares picture 1's file name at location 1 but is not among the pictures deleted.
    picture(2, "shared.jpg", 1, false);
    picture(3, "own.jpg");
    const ActionReport r = DeleteFoundPictures(dm, ids({1, 3}), true);
    EXPECT_EQ(r.done, 2);
    EXPECT_TRUE(r.notDone.isEmpty());
    ASSERT_EQ(r.filesKept.size(), 1);
    // The kept entry names the picture id, the full path and the picture that still uses the file;
    // picture 3's own file is deleted.
    EXPECT_TRUE(r.filesKept[0].startsWith("1 " + oldDir + "shared.jpg (still the file of picture 2)"))
        << r.filesKept[0].toStdString();
    EXPECT_TRUE(QFile::exists(oldDir + "shared.jpg"));
    EXPECT_FALSE(QFile::exists(oldDir + "own.jpg"));
    ReportActionDone(r);
    // The kept files are shown, joined after a heading with "\r", before the completion message.
    EXPECT_EQ(messages.texts(),
              (QStringList{"These Original Pictures Were Not Deleted:\r" + r.filesKept[0], "Operation Compleated"}));
}
