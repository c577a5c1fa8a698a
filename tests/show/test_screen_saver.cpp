// The screen-saver export without its window: the program's settings and
// group list, the start-up entries, group names, the copies as real JPEG
// files, the group file, and "Create" with its refusals.
#include "ScreenSaverFixture.h"

#include "common/MessageService.h"
#include "data/ProgramDataForm.h"
#include "pictures/JpegCodec.h"
#include "show/ScreenSaverExport.h"
#include "show/ScreenSaverSettings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gmock/gmock.h>

using namespace kv::show;
using kv::common::MessageAnswer;
using ::testing::HasSubstr;

namespace {

// Decodes the file's bytes with the project's JPEG decoder rather than by its extension, so BMP
// bytes under a ".jpg" name, half a JPEG or plain text all give an empty QSize, and no real width
// and height can match.
QSize jpegSize(const QString& path)
{
    QSize size;
    return kv::pictures::jpeg::Decodes(kv::test::readBytes(path), &size) ? size : QSize();
}

// Each test gets its own data module, screen-saver folders and message script. messages records
// every text shown and hands out the answers queued with addAnswer or addAnswers, one for each
// prompt.
class ScreenSaverTest : public ::testing::Test, public kv::test::ScreenSaverFixture {
protected:
    kv::test::OpenDataModule m;
    // Declared after m, so m is already built when this reference is bound to its data module.
    kv::data::TProgramDataForm& dm = m.dm;
    kv::common::ScriptedMessages messages;

    // The fixture stores every picture with rating 1, so permitting rating 1 is what lets the
    // export see them at all.
    void SetUp() override
    {
        setUpScreenSaver(m.db());
        dm.PermittedRatings.append(1);
    }
    // Removes the start-up entries and resets SystemInfo, so the flags and preview folder of one
    // test never reach the next.
    void TearDown() override { tearDownScreenSaver(); }

    // previewIfNotFound is on, so a missing file falls back to the picture's preview. For example,
    // "Gone" becomes Preview-3.jpg, while "Lost", which has no preview, gives nothing.
    ScreenSaverExportOptions options(const QString& group = "Holiday") const
    {
        return {.copyTo = copyTo(), .groupName = group, .previewOnly = false, .previewIfNotFound = true};
    }
    // The base name of the running test program. With nothing stored, it is the default selected
    // group and the only group.
    QString thisProgram() const { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }
};

TEST_F(ScreenSaverTest, SettingsReadWithDefaultsSortedGroupsAndTheSelectedGroupsExistingImages)
{
    {
        auto s = store();
        // With nothing installed, every field comes from the defaults: the standard install
        // folder, no wallpaper, and this program's name as the group.
        const ScreenSaverSettings none = ReadScreenSaverSettings(*s);
        EXPECT_EQ(none.installDir, "/opt/Marrowind/Driftglass");
        EXPECT_FALSE(none.setWallpaper);
        EXPECT_EQ(none.selectedGroup, thisProgram());
        EXPECT_EQ(none.groups, QStringList{thisProgram()});
        EXPECT_TRUE(none.imageList.isEmpty());
    }
    installScreenSaver();
    {
        auto s = store();
        s->setValue("Set Wallpaper", true);
        s->setValue("Selected Group", "beach");
        // A gap after "1" and a duplicate: nothing after the gap is lost.
        for (const auto& [key, name] : {std::pair{"0", "beach"}, {"1", "Attic"}, {"3", "cellar"}, {"4", "Attic"}})
            s->setValue(QStringLiteral("Images/") + QString::fromLatin1(key), name);
        s->sync();
    }
    // The group file mixes a CRLF line ending with a file that does not exist. The expected
    // imageList keeps up.jpg without the "\r" and drops none.jpg, so only existing files are
    // listed.
    kv::test::writeFile(
        ImageGroupFile(installDir(), "beach"),
        (path("pictures/up.jpg") + "\r\n" + path("pictures/none.jpg") + "\n" + path("pictures/old.bmp") + "\n")
            .toUtf8());
    auto s = store();
    const ScreenSaverSettings read = ReadScreenSaverSettings(*s);
    EXPECT_EQ(read.installDir, installDir());  // the trailing separator removed
    EXPECT_TRUE(read.setWallpaper);
    EXPECT_FALSE(read.slideShowStartup);
    EXPECT_EQ(read.selectedGroup, "beach");
    // Keys 0, 1, 3 and 4 give beach, Attic, cellar and Attic. The result is sorted and holds Attic
    // once, and cellar is still read although key 2 is missing.
    EXPECT_EQ(read.groups, (QStringList{"Attic", "beach", "cellar"}));
    EXPECT_EQ(read.imageList, (QStringList{path("pictures/up.jpg"), path("pictures/old.bmp")}));
}

// Installed means that the settings name an install folder and that an executable program exists
// in that folder. Each of the later steps breaks one of these conditions.
TEST_F(ScreenSaverTest, InstalledNeedsTheSettingsAndTheProgramInItsInstallDir)
{
    EXPECT_FALSE(ScreenSaverInstalled());
    installScreenSaver();
    EXPECT_TRUE(ScreenSaverInstalled());
    // Read and write permission without the execute bit: the file is still there but cannot be
    // run.
    QFile::setPermissions(installDir() + "/Driftglass.exe", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(ScreenSaverInstalled());  // not a program
    QFile::remove(installDir() + "/Driftglass.exe");
    EXPECT_FALSE(ScreenSaverInstalled());
    installScreenSaver();
    // The settings point to a folder where the program was never written.
    store()->setValue("Install Dir", path("elsewhere"));
    EXPECT_FALSE(ScreenSaverInstalled());
}

TEST_F(ScreenSaverTest, GroupNamesThatCannotBeAFileNameAreRefused)
{
    // Empty names, "." and "..", path separators and control characters (tab, newline, DEL) are
    // refused. Quotes, semicolons, accented letters and "..." are accepted, because they can still
    // form a single file name.
    const std::pair<QString, bool> cases[] = {
        {"Holiday", true},
        {"My \"best\"; 2001", true},
        {"été", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {QString(QChar(0x7f)), false},
        {"...", true},
    };
    for (const auto& [name, fine] : cases)
        EXPECT_EQ(GroupNameProblem(name).isEmpty(), fine) << name.toStdString();
    // The refusal names the field, so the user knows which entry to correct.
    EXPECT_THAT(GroupNameProblem("a/b").toStdString(), HasSubstr("Screen Saver Group Name"));
}

TEST_F(ScreenSaverTest, StartupEntriesFollowTheFlagsAndOtherSettingsStayAsFound)
{
    installScreenSaver();
    const struct {
        bool wallpaper, slideShow;
    } cases[] = {{true, false}, {true, true}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wallpaper) + std::to_string(c.slideShow));
        auto s = store();
        ScreenSaverSettings settings = ReadScreenSaverSettings(*s);
        settings.setWallpaper = c.wallpaper;
        settings.slideShowStartup = c.slideShow;
        settings.groups = {"a", "b"};
        // An empty string is the no-error result.
        EXPECT_EQ(WriteScreenSaverRegistry(*s, settings), "");
        EXPECT_EQ(QFileInfo::exists(WallpaperAutostartFile()), c.wallpaper);
        EXPECT_EQ(QFileInfo::exists(SlideShowAutostartFile()), c.slideShow);
    }
    // Keys that the installer wrote are left as found. Install Dir keeps its trailing separator
    // here, although reading it strips the separator. The group list is rewritten as Images/0 and
    // Images/1 with nothing left at Images/2.
    auto s = store();
    EXPECT_EQ(s->value("Timer interval").toInt(), 7000);
    EXPECT_DOUBLE_EQ(s->value("Max Percent").toDouble(), 0.5);
    EXPECT_EQ(s->value("Install Dir").toString(), installDir() + "/");
    EXPECT_EQ(s->value("Images/0").toString(), "a");
    EXPECT_EQ(s->value("Images/1").toString(), "b");
    EXPECT_FALSE(s->contains("Images/2"));
}

TEST_F(ScreenSaverTest, AutostartExecQuotesAndEscapesThePath)
{
    // A path with no special characters and no arguments goes into Exec unquoted.
    EXPECT_EQ(AutostartEntry("Slide Show", "/opt/Driftglass.exe", {}),
              "[Desktop Entry]\nType=Application\nName=Slide Show\nExec=/opt/Driftglass.exe\n");
    // The space forces quotes, and % is doubled. Inside the quotes, a quote becomes \\", a
    // backslash becomes four backslashes and $ becomes \\$: each character is first escaped for
    // the quoted argument, and the backslashes are then escaped again for the entry's string
    // value.
    EXPECT_EQ(AutostartEntry("WallPaper Changer", "/my dir/50%/a\"b\\c$d/Driftglass.exe", {"/w"}),
              "[Desktop Entry]\nType=Application\nName=WallPaper Changer\n"
              "Exec=\"/my dir/50%%/a\\\\\"b\\\\\\\\c\\\\$d/Driftglass.exe\" /w\n");
}

TEST_F(ScreenSaverTest, CopiesAreRealJpegFilesTurnedWhenAskedAndTheSourceStaysAsItWas)
{
    QImage bmp = kv::test::gradientPicture(30, 10);
    // Saved as BMP under a .jpg name, so only its contents show what it is. The copy must still
    // come out as a JPEG.
    ASSERT_TRUE(bmp.save(path("pictures/x.jpg"), "BMP"));
    // Half of a valid JPEG cannot be decoded. It must be refused whether a turn is asked for or
    // not.
    QByteArray truncated = kv::test::readBytes(path("pictures/up.jpg"));
    truncated.truncate(truncated.size() / 2);
    kv::test::writeBytes(path("pictures/cut.jpg"), truncated);
    kv::test::writeBytes(path("pictures/notes.jpg"), "just text");
    // A folder with a picture's name, which cannot be read as a file.
    QDir().mkpath(path("pictures/dir.jpg"));
    QDir().mkpath(copyTo());
    const struct {
        const char* source;
        int turn;
        bool copied;
        QSize size;
    } cases[] = {
        {"up.jpg", 0, true, {40, 20}},    {"up.jpg", 90, true, {20, 40}}, {"old.bmp", 0, true, {30, 10}},
        {"old.bmp", 270, true, {10, 30}}, {"x.jpg", 0, true, {30, 10}},   {"cut.jpg", 0, false, {}},
        {"cut.jpg", 90, false, {}},       {"notes.jpg", 0, false, {}},    {"dir.jpg", 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.turn));
        const QString source = path("pictures/") + QString::fromUtf8(c.source);
        // Every case writes to the same copy name, and the old copy is removed first, so a file
        // left by the previous case cannot satisfy the existence check.
        const QString copy = copyTo() + "/Orginal-1.jpg";
        QFile::remove(copy);
        const QByteArray before = kv::test::readBytes(source);
        EXPECT_EQ(WriteJpegCopy(source, copy, c.turn), c.copied);
        EXPECT_EQ(QFileInfo::exists(copy), c.copied);
        if (c.copied) {
            EXPECT_EQ(jpegSize(copy), c.size);
        }
        // The source's bytes must be unchanged whether it was copied, turned or refused.
        EXPECT_EQ(kv::test::readBytes(source), before);
    }
    // A JPEG that needs no turn is copied byte for byte.
    ASSERT_TRUE(WriteJpegCopy(path("pictures/up.jpg"), copyTo() + "/same.jpg", 0));
    EXPECT_EQ(kv::test::readBytes(copyTo() + "/same.jpg"), kv::test::readBytes(path("pictures/up.jpg")));
}

TEST_F(ScreenSaverTest, CreateListsExactlyTheCopiesAndTwiceKeepsTheGroupOnce)
{
    installScreenSaver();
    for (qint64 id : {1, 2, 3, 4, 5})
        dm.SearchResult.append(id);
    // The second run must replace the group's file and entry rather than add a second "Holiday".
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        messages.clear();
        messages.addAnswers({MessageAnswer::Ignore, MessageAnswer::Ignore});  // gone.jpg, lost.jpg
        auto s = store();
        ScreenSaverSettings settings = ReadScreenSaverSettings(*s);
        int steps = 0;
        const CreateOutcome outcome = CreateScreenSaverGroup(dm, settings, *s, options(), [&] { ++steps; });
        EXPECT_EQ(outcome.error, "");
        // One step for each search result, skipped pictures included.
        EXPECT_EQ(steps, 5);
        EXPECT_EQ(
            messages.texts(),
            (QStringList{
                "Error: Cannot Find File: " + path("pictures") + "/gone.jpg Please Insert Disc labeled: HOLIDAY01",
                "Error: Cannot Find File: " + path("pictures") + "/lost.jpg Please Insert Disc labeled: HOLIDAY01"}));
        const QString folder = copyTo() + "/";
        // Pictures copied from their own files are named Orginal-<id>, and previews are named
        // Preview-<id>. Picture 4 has neither a file nor a preview, so it has no copy, and picture
        // 5 has no file name, so its preview is used without a disc prompt.
        const QStringList copies = {folder + "Orginal-1.jpg", folder + "Orginal-2.jpg", folder + "Preview-3.jpg",
                                    folder + "Preview-5.jpg"};
        EXPECT_EQ(outcome.folder, folder);
        EXPECT_EQ(outcome.copies.copies, copies);
        EXPECT_EQ(kv::test::fileLines(ImageGroupFile(installDir(), "Holiday")), copies);
        EXPECT_EQ(jpegSize(folder + "Orginal-1.jpg"), QSize(20, 40));  // turned upright
        EXPECT_EQ(jpegSize(folder + "Orginal-2.jpg"), QSize(30, 10));  // a JPEG, not BMP bytes
        EXPECT_EQ(jpegSize(path("pictures/up.jpg")), QSize(40, 20));   // the picture's own file as it was
        // A preview is copied as stored, byte for byte.
        EXPECT_EQ(kv::test::readBytes(folder + "Preview-3.jpg"), kv::test::readBytes(kv::pictures::PreviewPath(3)));
        auto after = store();
        EXPECT_EQ(after->value("Images/0").toString(), "Holiday");
        // The default group read at the start is kept, and moves behind the new group.
        EXPECT_EQ(after->value("Images/1").toString(), thisProgram());
        EXPECT_FALSE(after->contains("Images/2"));
        // The settings passed in are updated in place to the new copies.
        EXPECT_EQ(settings.imageList, copies);
    }
}

TEST_F(ScreenSaverTest, AbortAtTheFirstDiscPromptStillWritesTheGroupWithTheCopiesSoFar)
{
    installScreenSaver();
    // The order puts the missing picture 3 between two that exist. Abort at its prompt must stop
    // before picture 2 is copied.
    for (qint64 id : {1, 3, 2})
        dm.SearchResult.append(id);
    messages.addAnswer(MessageAnswer::Abort);
    auto s = store();
    ScreenSaverSettings settings = ReadScreenSaverSettings(*s);
    const CreateOutcome outcome = CreateScreenSaverGroup(dm, settings, *s, options());
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.copies.aborted);
    // Only one prompt is shown, because nothing after the abort is tried.
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(kv::test::fileLines(ImageGroupFile(installDir(), "Holiday")), QStringList{copyTo() + "/Orginal-1.jpg"});
    EXPECT_EQ(store()->value("Images/0").toString(), "Holiday");
}

TEST_F(ScreenSaverTest, RetryFindsAFileThatCameBackAndPreviewsOnlySkipsPicturesWithout)
{
    installScreenSaver();
    dm.SearchResult.append(3);
    // The same script object, seen as a responder, so PutBack can pass each message on to it.
    kv::common::ScriptedResponder* scripted = &messages;
    // Retry after the file is put back: it is copied as the picture's own.
    struct PutBack : kv::common::MessageResponder {
        kv::test::ScreenSaverFixture* f;
        kv::common::MessageResponder* next;
        kv::common::MessageAnswer respond(const kv::common::Message& m) override
        {
            QFile::copy(f->path("pictures/up.jpg"), f->path("pictures/gone.jpg"));
            return next->respond(m);
        }
    } putBack;
    putBack.f = this;
    putBack.next = scripted;
    messages.addAnswer(MessageAnswer::Retry);
    {
        // putBack answers the messages only inside this block. The preview-only run below goes
        // back to the plain script.
        kv::common::ResponderScope scope(putBack);
        auto s = store();
        ScreenSaverSettings settings = ReadScreenSaverSettings(*s);
        EXPECT_EQ(CreateScreenSaverGroup(dm, settings, *s, options()).copies.copies,
                  QStringList{copyTo() + "/Orginal-3.jpg"});
    }

    dm.SearchResult.clear();
    for (qint64 id : {1, 3, 4, 5})
        dm.SearchResult.append(id);
    // With previews only, picture 1 (a file but no preview) and picture 4 (no preview) are
    // skipped, leaving only Preview-3 and Preview-5.
    ScreenSaverExportOptions previews = options("Previews");
    previews.previewOnly = true;
    auto s = store();
    ScreenSaverSettings settings = ReadScreenSaverSettings(*s);
    EXPECT_EQ(CreateScreenSaverGroup(dm, settings, *s, previews).copies.copies,
              (QStringList{copyTo() + "/Preview-3.jpg", copyTo() + "/Preview-5.jpg"}));
    // A second group is added after Holiday. Holiday stays at Images/0 and Previews follows at
    // Images/1.
    EXPECT_EQ(store()->value("Images/0").toString(), "Holiday");
    EXPECT_EQ(store()->value("Images/1").toString(), "Previews");
}

TEST_F(ScreenSaverTest, RefusalsAndFailedWritesLeaveTheSettingsAsTheyWere)
{
    installScreenSaver();
    dm.SearchResult.append(1);
    // Each call reads the store again, so every attempt starts from the settings on disk.
    const auto create = [&](const ScreenSaverExportOptions& o) {
        auto s = store();
        ScreenSaverSettings settings = ReadScreenSaverSettings(*s);
        return CreateScreenSaverGroup(dm, settings, *s, o);
    };
    ScreenSaverExportOptions noFolder = options();
    // A folder made only of spaces counts as no folder.
    noFolder.copyTo = "  ";
    EXPECT_EQ(create(noFolder).error, "Please Select A Location To Copy the Results To");
    EXPECT_THAT(create(options("../escape")).error.toStdString(), HasSubstr("Screen Saver Group Name"));
    // Both refusals happen before any copying, so the copy folder is never created.
    EXPECT_FALSE(QFileInfo::exists(copyTo()));

    // The group file cannot be written ("Image Data" is a file: the same
    // for root, whom permissions do not bind).
    kv::test::writeFile(ImageDataFolder(installDir()), "in the way");
    EXPECT_THAT(create(options()).error.toStdString(), HasSubstr("image group file could not be written"));
    // The group file failed, so no group entry was written to the settings.
    EXPECT_FALSE(store()->contains("Images/0"));
    QFile::remove(ImageDataFolder(installDir()));

    // The settings cannot be written: a store whose folder is a file.
    kv::test::writeFile(path("blocker"), "a file");
    // A settings file whose folder is an ordinary file, so writing the settings fails while
    // everything before it succeeds.
    QSettings blocked(path("blocker/Driftglass.conf"), QSettings::IniFormat);
    ScreenSaverSettings settings = ReadScreenSaverSettings(*store());
    EXPECT_THAT(CreateScreenSaverGroup(dm, settings, blocked, options()).error.toStdString(),
                HasSubstr("settings could not be written"));
    // A failed write leaves the caller's settings with the group list it had before.
    EXPECT_EQ(settings.groups, QStringList{thisProgram()});  // the settings kept as they were

    // The install dir gone.
    QDir(installDir()).removeRecursively();
    EXPECT_THAT(create(options()).error.toStdString(), HasSubstr("does not exist"));
}

}  // namespace
