// kestrelview-catalogue bulk-load and scan, run as the real program on a
// catalogue and picture files in a temporary directory.
#include "support/ToolRun.h"
#include "support/ClipWriter.h"
#include "support/ReadyProgram.h"
#include "support/SmallFileSystem.h"
#include "support/TempCatalogue.h"
#include "pictures/PictureTestFiles.h"
#include "FormatFixtures.h"

#include "admin/DatabaseMaintenance.h"
#include "common/MessageService.h"
#include "data/ProgramDataForm.h"
#include "data/SessionRegistry.h"
#include "pictures/ImageFiles.h"
#include "pictures/Previews.h"
#include "pictures/PreviewKeyChange.h"
#include "pictures/Scrambling.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

using kv::test::ToolRun;

// Each test gets a fresh catalogue and its own temporary folder, which holds the picture files,
// the previews and the tool's data folder, so runs never see each other's files.
class BulkCommandTest : public ::testing::Test {
protected:
    kv::test::TempCatalogue catalogue;
    QTemporaryDir files;

    void SetUp() override
    {
        kv::test::pictureApplication();
        // Previews go to the test's folder at 40 by 30 pixels; the preview size checks further
        // down and the call that redraws the error picture use these same numbers.
        sql(QString("Update \"Settings.db\" Set PreviewDir = '%1', PreviewSizeX = 40, PreviewSizeY = 30")
                .arg(files.filePath("previews")));
        // The locations' media type (1) holds files.
        sql("Insert Into \"MediaType.db\" (MediaTypeDescription, ShowFileName) Values ('Files', True)");
    }

    // XDG_DATA_HOME is set on a copy of the whole environment, so everything else the tool needs
    // is still inherited; log() reads the log file from beneath this folder.
    ToolRun tool(const QStringList& arguments)
    {
        // The tool's log goes to a folder of the test's own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", files.filePath("data"));
        return kv::test::RunTool(arguments, {.environment = environment});
    }
    // The tool's exit code is not returned. Its output, as the expected values show, is a heading
    // line of column names and then one line per row, with the fields separated by tabs, so a
    // count prints as "Count...\n3\n".
    QString sql(const QString& statement) { return tool({"sql", catalogue.path(), statement}).out; }

    // The files are named p0000.jpg, p0001.jpg and so on, padded to four digits so that sorting by
    // name keeps the order in which they were written. The folder is returned so that it can be
    // passed straight to addLocation.
    QString pictures(const QString& name, int count, int width = 64, int height = 48)
    {
        const QString path = files.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        for (int i = 0; i < count; ++i)
            kv::test::writeQtJpeg(QDir(path).filePath(QString("p%1.jpg").arg(i, 4, 10, QChar('0'))),
                                  kv::test::gradientPicture(width, height, 12, static_cast<quint32>(i)));
        return path;
    }
    // The first arg call fills %1 and %2 with the description and the directory, and the second
    // fills %3 with the media type. This is why the placeholders look out of order in the text.
    // Locations get their IDs in the order they are added, so tests refer to them as "1", "2" and
    // "3".
    void addLocation(const QString& description, const QString& directory, int mediaType = 1)
    {
        sql(QString("Insert Into \"StorageLocation.db\" (StorageLocationDescriptio, MediaType, Directory) "
                    "Values ('%1', %3, '%2')")
                .arg(description, directory)
                .arg(mediaType));
    }
    QString log() const
    {
        QFile file(files.filePath("data/Kestrelview/Kestrelview.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // These are the fields that bulk-load takes for each picture it enters. "Holiday" shows up
    // later as PictureDescription wherever no caption is used.
    QStringList defaults() const
    {
        return {"--description", "Holiday", "--rating",       "1", "--category", "1",
                "--place",       "1",       "--photographer", "1", "--date",     "07/04/2003"};
    }
};

TEST_F(BulkCommandTest, LoadRefuseAndScan)
{
    // Location 1 has three pictures. Location 2 points at a folder that is never created.
    addLocation("One", pictures("one", 3));
    addLocation("Gone", files.filePath("gone"));
    sql("Insert Into \"MediaType.db\" (MediaTypeDescription, ShowFileName) Values ('Disc', True)");

    // Without --description the load stops with exit code 1 before it enters anything, so the
    // count is still 0.
    const ToolRun refused = tool({"bulk-load", catalogue.path(), "--location", "1", "--rating", "1"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_THAT(refused.err.toStdString(), HasSubstr("Please Enter A Default Description To Load For These Pictures!"));
    EXPECT_THAT(sql("Select Count(*) From \"PictureInfo.db\"").toStdString(), ::testing::EndsWith("\n0\n"));

    const ToolRun loaded = tool(QStringList{"bulk-load", catalogue.path(), "--location", "1"} + defaults());
    EXPECT_EQ(loaded.code, 0) << loaded.err.toStdString();
    EXPECT_THAT(loaded.out.toStdString(), HasSubstr("Loaded 3 pictures"));

    // A scan with --all goes over both locations. The three files of location 1 are already
    // entered, so each is reported as an error and none is loaded. The missing folder of location
    // 2 is reported on standard output, and the scan still ends with 0.
    const ToolRun scanned = tool(QStringList{"scan", catalogue.path(), "--all"} + defaults());
    EXPECT_EQ(scanned.code, 0) << scanned.err.toStdString();
    EXPECT_THAT(scanned.out.toStdString(), HasSubstr("Loaded 0 pictures"));
    EXPECT_THAT(scanned.out.toStdString(),
                HasSubstr(("Could not locate directory: " + files.filePath("gone")).toStdString()));
    EXPECT_EQ(scanned.out.count("Error: This Picture Already Exists In The Database: "), 3);

    // A scan that names neither --all nor a location, and a location that is not a number, are
    // both usage errors with exit code 2.
    EXPECT_EQ(tool({"scan", catalogue.path()}).code, 2);
    EXPECT_EQ(tool({"bulk-load", catalogue.path(), "--location", "x"}).code, 2);
}

// As the window enters pictures: each is stamped with the logged-on user's
// ID, the default album is linked, a location whose media type hides file
// names is refused, and so is a user who may not add pictures or cannot
// log on.
TEST_F(BulkCommandTest, EntersPicturesAsTheWindowDoes)
{
    // This profile, which cannot add pictures, is the one that user guest gets, through SecurityID
    // 2.
    sql("Insert Into \"Security.db\" (SecurityDescription, CanAddPicture) Values ('Viewer', False)");
    sql("Insert Into \"User.db\" (LoginName, UserName, SecurityID) Values ('ann', 'Ann', 1)");
    sql("Insert Into \"User.db\" (LoginName, UserName, SecurityID) Values ('guest', 'Guest', 2)");
    sql("Insert Into \"Album.db\" (AlbumDescription) Values ('Summer')");
    sql("Update \"Settings.db\" Set DefaultAlbumID = 1");
    // This type has ShowPage but not ShowFileName, so it becomes media type 2, the type that hides
    // file names. Location 3 uses it.
    sql("Insert Into \"MediaType.db\" (MediaTypeDescription, ShowPage) Values ('Prints', True)");
    addLocation("One", pictures("one", 2));
    addLocation("Two", pictures("two", 1));
    addLocation("Prints", pictures("prints", 1), 2);
    const auto load = [&](const QString& location, const QStringList& more = {}) {
        return tool(QStringList{"bulk-load", catalogue.path(), "--location", location} + defaults() + more);
    };

    // Without --user, the pictures are stamped with user 1. With --user "ANN", the user with login
    // name 'ann' is found although the case differs, and that user is 2. The expected rows below
    // show both stamps.
    const ToolRun first = load("1");
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    const ToolRun second = load("2", {"--user", "ANN"});
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_EQ(sql("Select FileName, StorageLocationID, PictureModifiedBy From \"PictureInfo.db\" Order By PictureID"),
              "FileName\tStorageLocationID\tPictureModifiedBy\n"
              "p0000.jpg\t1\t1\np0001.jpg\t1\t1\np0000.jpg\t2\t2\n");
    // Because DefaultAlbumID is 1, each of the three new pictures is linked to album 1, and the
    // link is stamped with the same user as the picture.
    EXPECT_EQ(sql("Select AlbumID, AlbumPictureID, AlbumListModifiedBy From \"AlbumList.db\" Order By AlbumPictureID"),
              "AlbumID\tAlbumPictureID\tAlbumListModifiedBy\n1\t1\t1\n1\t2\t1\n1\t3\t2\n");

    const struct {
        const char* what;
        QStringList arguments;
        const char* message;
    } refused[] = {
        {"no such user", {"--location", "1", "--user", "nobody"}, "the user NOBODY needs a password"},
        {"no right to add pictures",
         {"--location", "1", "--user", "guest"},
         "the user GUEST may not run bulk-load (it needs the right \"Add Picture\")"},
        {"a media type without file names",
         {"--location", "3"},
         "Error: Storage Location Prints Is Of A Media Type That Does Not Show File Names"},
    };
    // Each refusal ends with exit code 1 and its message on standard error. The loads before this
    // loop entered three pictures, and the count at the end shows that none of these runs added
    // any.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        const ToolRun run = tool(QStringList{"bulk-load", catalogue.path()} + r.arguments + defaults());
        EXPECT_EQ(run.code, 1);
        EXPECT_THAT(run.err.toStdString(), HasSubstr(r.message));
    }
    // A scan meets the same media type as a message on standard output rather than as a failure:
    // its exit code is still 0, and the count stays at 3.
    const ToolRun scanned = tool(QStringList{"scan", catalogue.path(), "--location", "3"} + defaults());
    EXPECT_EQ(scanned.code, 0) << scanned.err.toStdString();
    EXPECT_THAT(scanned.out.toStdString(),
                HasSubstr("Error: Storage Location Prints Is Of A Media Type That Does Not Show File Names"));
    EXPECT_THAT(sql("Select Count(*) From \"PictureInfo.db\"").toStdString(), ::testing::EndsWith("\n3\n"));
}

// A file that cannot be read gets the error picture the program draws, with
// its text; a picture's title is read only when asked, the last caption
// counting; and nothing of a file's metadata reaches standard error.
TEST_F(BulkCommandTest, WritesTheProgramsErrorPictureAndReadsMetadataOnlyWhenAsked)
{
    const QString directory = pictures("odd", 1);
    kv::test::writeBytes(QDir(directory).filePath("bad.jpg"), QByteArray("not a picture at all"));
    QByteArray captioned = kv::test::readBytes(QDir(directory).filePath("p0000.jpg"));
    QByteArray iptc;
    // Each caption becomes a record: three fixed header bytes, a length of two bytes whose high
    // byte is always 0, and the text. A caption must therefore stay under 256 bytes.
    for (const char* caption : {"First caption", "Last caption"}) {
        const QByteArray text(caption);
        iptc += QByteArray("\x1C\x02\x78", 3) + char(0) + char(text.size()) + text;
    }
    // The resource header ends in a single length byte, so the whole block of records must stay
    // under 256 bytes. The resource is padded to an even length.
    QByteArray resource = QByteArray("8BIM\x04\x04\0\0\0\0\0", 11) + char(iptc.size()) + iptc;
    if (resource.size() % 2)
        resource += '\0';
    const QByteArray app13 = QByteArray("Photoshop 3.0\0", 14) + resource;
    // The block is inserted at offset 2, just after the two-byte JPEG start marker, as an APP13
    // segment. Its length is stored big-endian and counts its own two bytes, which is the reason
    // for the + 2.
    captioned.insert(
        2, QByteArray("\xFF\xED", 2) + char((app13.size() + 2) >> 8) + char((app13.size() + 2) & 0xFF) + app13);
    kv::test::writeBytes(QDir(directory).filePath("p0000.jpg"), captioned);
    // Both locations point at the same folder, so each file is entered twice: once by the plain
    // load and once by the load that asks for metadata.
    addLocation("Odd", directory);
    addLocation("Odd again", directory);

    const ToolRun plain = tool(QStringList{"bulk-load", catalogue.path(), "--location", "1"} + defaults());
    EXPECT_EQ(plain.code, 0) << plain.err.toStdString();
    const ToolRun asked = tool(QStringList{"bulk-load", catalogue.path(), "--location", "2", "--use-metadata"}
                               + defaults());
    EXPECT_EQ(asked.code, 0) << asked.err.toStdString();
    // Only the load with --use-metadata takes a description from the file, and of the two captions
    // it takes the second. bad.jpg has no caption, so it keeps the default.
    EXPECT_EQ(sql("Select FileName, StorageLocationID, PictureDescription From \"PictureInfo.db\" "
                  "Order By StorageLocationID, FileName"),
              "FileName\tStorageLocationID\tPictureDescription\n"
              "bad.jpg\t1\tHoliday\np0000.jpg\t1\tHoliday\nbad.jpg\t2\tHoliday\np0000.jpg\t2\tLast caption\n");
    EXPECT_FALSE(plain.err.contains("Exiv2")) << plain.err.toStdString();
    EXPECT_FALSE(asked.err.contains("Exiv2")) << asked.err.toStdString();

    // The preview of bad.jpg (picture 1) is the one the program writes.
    const QByteArray written = kv::test::readBytes(QDir(files.filePath("previews")).filePath("1.jpg"));
    // The expected preview is built with the same 40 by 30 size that SetUp stored. For bytes that
    // are not a picture, this yields the error picture, and the preview file must match its
    // encoding byte for byte.
    const QImage fitted = kv::pictures::LoadAndFit(QDir(directory).filePath("bad.jpg"), 40, 30, true,
                                                   kv::pictures::kPreviewEnlargement);
    EXPECT_EQ(written, kv::pictures::PreviewBytes(fitted, QString()));
    const QImage shown = QImage::fromData(written);
    // This counts the pixels darker than a gray level of 200.
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ink += qGray(shown.pixel(x, y)) < 200;
    EXPECT_GT(ink, 10);  // the text is there, not a blank picture
}

// A load from the command line is listed among the programs using the
// catalogue: Clear and Pack, in a window or on the command line, refuse
// while it runs, as they do for a second window, and change nothing.
TEST_F(BulkCommandTest, ClearAndPackAreRefusedWhileALoadRuns)
{
    // The three pictures give the load enough writes that it is still running while the checks
    // below are made.
    addLocation("One", pictures("one", 3));
    const QString dir = catalogue.path();
    // Another workstation in the middle of a change holds the load at its
    // first write, so that it is seen while it runs.
    auto locker = std::make_unique<kv::test::ReadyProgram>(QStringLiteral(KV_CATALOGUE_USER), QStringList{"lock", dir});
    ASSERT_TRUE(locker->ready()) << locker->firstLine().toStdString();
    QProcess load;
    load.start(QStringLiteral(KV_CATALOGUE_TOOL),
               kv::test::AsSupervisor(QStringList{"bulk-load", dir, "--location", "1"} + defaults()));
    ASSERT_TRUE(load.waitForStarted(10000));
    bool listed = false;
    // The session list is polled every 20 milliseconds for up to 20 seconds. The polling stops
    // early if the load ends, in which case the assertion below fails with the load's standard
    // error.
    for (QDeadlineTimer wait(20000); !listed && !wait.hasExpired() && load.state() == QProcess::Running;
         QThread::msleep(20))
        for (const kv::data::SessionEntry& e : kv::data::SessionRegistry::liveSessions(dir))
            listed = listed || e.processId == load.processId();
    ASSERT_TRUE(listed) << load.readAllStandardError().toStdString();

    const ToolRun pack = tool({"pack", dir});
    EXPECT_EQ(pack.code, 1);
    EXPECT_THAT(pack.err.toStdString(), HasSubstr("Table is busy: the catalogue is open in 1 other program(s)"));
    {
        kv::common::ScriptedResponder messages;
        kv::common::ResponderScope scope(messages);
        messages.addAnswer(kv::common::MessageAnswer::Cancel);  // "Try again?"
        kv::data::SessionRegistry own(dir, "me");
        kv::data::TProgramDataForm dm;
        dm.setDatabase(catalogue.open());
        own.attach(*dm.KestrelviewDatabase());
        dm.openTables(false);
        EXPECT_THROW(kv::admin::ClearDatabase(dm, {}), kv::data::EngineError);
        EXPECT_EQ(messages.texts(), QStringList{"Could not open Tables exclusively - Try again?"});
    }

    locker.reset();  // its change ends: the load goes on
    ASSERT_TRUE(load.waitForFinished(60000));
    EXPECT_EQ(load.exitCode(), 0) << load.readAllStandardError().toStdString();
    // The load enters all three pictures. The single storage location shows that the refused Clear
    // removed nothing.
    EXPECT_THAT(sql("Select Count(*) From \"PictureInfo.db\"").toStdString(), ::testing::EndsWith("\n3\n"));
    EXPECT_THAT(sql("Select Count(*) From \"StorageLocation.db\"").toStdString(), ::testing::EndsWith("\n1\n"));
    EXPECT_EQ(tool({"pack", dir}).code, 0);
}

// Video clips (by the catalogue's video extensions) are loaded with a
// preview of their frame at the time index given.
TEST_F(BulkCommandTest, LoadsVideoClipsWithTheirFrame)
{
    // Because mp4 is registered as a video extension, clip.mp4 is entered as a clip alongside the
    // one JPEG. That makes the "Loaded 2 pictures" expected below.
    sql("Insert Into \"FileExtensions.db\" (FileExtensionDescription, IsVideoExtension) Values ('mp4', True)");
    const QString directory = pictures("clips", 1);
    QString error;
    kv::test::ClipSpec spec;
    spec.container = "mp4";
    ASSERT_TRUE(kv::test::writeClip(QDir(directory).filePath("clip.mp4"), spec, &error)) << error.toStdString();
    addLocation("Clips", directory);
    const ToolRun loaded = tool(QStringList{"bulk-load", catalogue.path(), "--location", "1", "--time-index", "0:01.5"}
                                + defaults());
    EXPECT_EQ(loaded.code, 0) << loaded.err.toStdString();
    EXPECT_THAT(loaded.out.toStdString(), HasSubstr("Loaded 2 pictures"));
    const QString id = sql("Select PictureID, TimeIndex From \"PictureInfo.db\" Where FileName = 'clip.mp4'");
    EXPECT_THAT(id.toStdString(), HasSubstr("\t0:01.5"));
    const QString previewName = id.section('\n', 1, 1).section('\t', 0, 0) + ".jpg";
    const QImage preview(QDir(files.filePath("previews")).filePath(previewName));
    ASSERT_FALSE(preview.isNull()) << id.toStdString();
    EXPECT_EQ(preview.size(), QSize(40, 30));
    // The frame number that clipFrameOf reads from this pixel must be 15, the frame the loader
    // picked for time index 0:01.5.
    EXPECT_EQ(kv::test::clipFrameOf(preview.pixel(20, 22)), 15);
}

// Phones' and cameras' files through the tool: entered after the JPEG
// files, a sideways photo with its upright turn, and a file whose
// extension lies entered with the error image as preview, the reason
// logged.
TEST_F(BulkCommandTest, LoadTakesTodaysFormats)
{
    namespace formats = kv::test::formats;
    const QString directory = files.filePath("phone");
    ASSERT_TRUE(QDir().mkpath(directory));
    const QImage picture = kv::test::gradientPicture(64, 48);
    const auto put = [&](const char* name, const QByteArray& bytes) {
        kv::test::writeBytes(QDir(directory).filePath(QString::fromLatin1(name)), bytes);
    };
    put("a.png", formats::PngBytes(picture));
    put("b.webp", formats::WebpBytes(picture));
    put("c.dng", formats::DngBytes({.sensor = {64, 48}}));
    // The JPEG is written with EXIF orientation 8. The row check below expects this file alone to
    // carry 270 in RotateImage.
    put("side.jpg", formats::WithExifOrientation(formats::JpegBytes(picture), 8));
    // lies.jpg holds PNG bytes under a .jpg name.
    put("lies.jpg", formats::PngBytes(picture));
    addLocation("Phone", directory);

    const ToolRun loaded = tool(QStringList{"bulk-load", catalogue.path(), "--location", "1"} + defaults());
    EXPECT_EQ(loaded.code, 0) << loaded.err.toStdString();
    EXPECT_THAT(loaded.out.toStdString(), HasSubstr("Loaded 5 pictures"));
    EXPECT_THAT(loaded.err.toStdString(), HasSubstr("holds a PNG picture, not the JPEG picture its name says"));
    const QString rows = sql(
        "Select FileName, RotateImage, PreviewAvailable From \"PictureInfo.db\" Order By PictureID");
    const QStringList lines = rows.split('\n', Qt::SkipEmptyParts);
    // The five files are all entered, the lying one included. The expected order puts the two .jpg
    // names first and then the others in name order, which shows in the PictureIDs.
    ASSERT_EQ(lines.size(), 6) << rows.toStdString();  // a heading, then the rows
    const QStringList expected{"lies.jpg", "side.jpg", "a.png", "b.webp", "c.dng"};
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(lines[i + 1].startsWith(expected[i])) << lines[i + 1].toStdString();
        EXPECT_EQ(lines[i + 1].contains("270"), expected[i] == "side.jpg") << lines[i + 1].toStdString();
    }
}

// A change of the preview key left part way is finished before the load
// adds previews under the key in force.
TEST_F(BulkCommandTest, LoadFinishesAnInterruptedKeyChangeFirst)
{
    using kv::pictures::PreviewKeyState;
    // The key in force is 'new'. Picture 900 lies far from the ID 1 that the load gives its own
    // picture, so the two previews cannot collide.
    sql("Update \"Settings.db\" Set EncryptionKey = 'new'");
    const QString previews = files.filePath("previews");
    ASSERT_TRUE(QDir().mkpath(previews));
    QByteArray old = kv::pictures::PreviewBytes(kv::test::gradientPicture(40, 30), QString());
    const QByteArray plain = old;
    kv::pictures::ScrambleBytes(old, kv::pictures::KeyBytes("old"));
    kv::test::writeBytes(QDir(previews).filePath("900.jpg"), old);
    kv::pictures::KeyChangeLock::Status status;
    // This records a change from 'old' to 'new' that is still under way. The Held status confirms
    // that the record was written, which is what the load must find and finish.
    kv::pictures::KeyChangeLock::record(previews, {PreviewKeyState::of("old"), PreviewKeyState::of("new")}, status);
    ASSERT_EQ(status, kv::pictures::KeyChangeLock::Status::Held);

    addLocation("One", pictures("one", 1));
    const ToolRun loaded = tool(QStringList{"bulk-load", catalogue.path(), "--location", "1"} + defaults());
    EXPECT_EQ(loaded.code, 0) << loaded.err.toStdString();
    EXPECT_FALSE(kv::pictures::RecordedKeyChange(previews).has_value());
    // Scrambling a second time with the same key restores the original bytes. The preview equals
    // the plain bytes after one pass with 'new' only if the load re-scrambled it from 'old' to
    // 'new'.
    QByteArray now = kv::test::readBytes(QDir(previews).filePath("900.jpg"));
    kv::pictures::ScrambleBytes(now, kv::pictures::KeyBytes("new"));
    EXPECT_EQ(now, plain);
}

// Killed in the middle of a load, the catalogue is whole: it passes the
// engine's integrity check and every picture row has its preview.
TEST_F(BulkCommandTest, KilledMidLoadLeavesWholePictures)
{
    // Four hundred pictures of 400 by 300 pixels, loaded on two threads, keep the load running
    // well past its first progress line.
    const int count = 400;
    addLocation("Big", pictures("big", count, 400, 300));
    QProcess p;
    p.start(QStringLiteral(KV_CATALOGUE_TOOL),
            kv::test::AsSupervisor(QStringList{"bulk-load", catalogue.path(), "--location", "1", "--threads", "2"}
                                   + defaults()));
    QString out;
    // Standard output is read until a progress line containing " of " appears, and the load is
    // killed at that moment. If the program ends first, the CrashExit check below reports that the
    // load finished.
    while (!out.contains(" of ") && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    p.kill();
    p.waitForFinished(10000);
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "the load finished before it was killed";

    const ToolRun check = tool({"check", catalogue.path()});
    EXPECT_EQ(check.out, "ok\n") << check.err.toStdString();
    const QStringList lines =
        sql("Select PictureID, PreviewAvailable From \"PictureInfo.db\"").split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 1);
    // Some pictures but not all were entered. Each row that exists must be marked as having a
    // preview, and its PictureID.jpg file must exist.
    EXPECT_LT(lines.size() - 1, count);
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.split('\t');
        EXPECT_EQ(fields.value(1), "1") << line.toStdString();
        EXPECT_TRUE(QFile::exists(QDir(files.filePath("previews")).filePath(fields.value(0) + ".jpg")));
    }
}

}  // namespace

// A preview directory on a real volume of a few kilobytes: the load stops
// when it is full, says why with the system's message, ends with a failure
// code, and leaves only rows with their whole previews.
TEST_F(BulkCommandTest, AFullPreviewVolumeStopsTheLoadWithAFailureCode)
{
    KV_RUN_AS_ROOT_OR_IN_OWN_NAMESPACE();
    // The volume holds 24 KB. Previews of 200 by 200 pixels made from 600 by 400 pictures fill it
    // after a few files, and the single thread makes the order of writes fixed.
    kv::test::SmallFileSystem volume(24 * 1024);
    ASSERT_TRUE(volume.mounted()) << volume.error();
    sql(QString("Update \"Settings.db\" Set PreviewDir = '%1', PreviewSizeX = 200, PreviewSizeY = 200")
            .arg(volume.filePath("previews")));
    addLocation("One", pictures("one", 12, 600, 400));
    const ToolRun run = tool(QStringList{"bulk-load", catalogue.path(), "--location", "1", "--threads", "1"}
                             + defaults());
    EXPECT_EQ(run.code, 1);
    EXPECT_THAT(run.err.toStdString(), HasSubstr("No space left on device"));
    const QRegularExpressionMatch loaded = QRegularExpression("Loaded (\\d+) pictures").match(run.out);
    ASSERT_TRUE(loaded.hasMatch()) << run.out.toStdString();
    const int count = loaded.captured(1).toInt();
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 12);
    EXPECT_EQ(sql("Select Count(*) From \"PictureInfo.db\" Where PreviewAvailable = True").split('\n').value(1),
              QString::number(count));
    // Hidden files are listed too, so a partly written temporary file would change the count or
    // show up with size 0.
    const QFileInfoList previews = QDir(volume.filePath("previews")).entryInfoList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(previews.size(), count);
    for (const QFileInfo& preview : previews)
        EXPECT_GT(preview.size(), 0) << preview.fileName().toStdString();
}
