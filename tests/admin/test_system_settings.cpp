// Saving the system settings without the window: what is stored and when,
// the change of the preview key (also when the program is killed part
// way), the default media type and the file extensions.
#include "support/TempCatalogue.h"
#include "support/TestApplication.h"
#include "support/TestFiles.h"
#include "support/SmallFileSystem.h"

#include "admin/SystemSettings.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/SafeFile.h"
#include "data/DataSet.h"
#include "data/SystemInfo.h"
#include "pictures/FileExtensionMasks.h"
#include "pictures/PreviewKeyChange.h"
#include "pictures/Previews.h"
#include "pictures/Scrambling.h"
#include "reference/TransferProgress.h"
#include "security/SecurityData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using pictures::PreviewKeyState;

namespace {

// Builds a deterministic 96x72 picture; the seed shifts every channel, so each preview's bytes
// differ from the others.
QImage testPicture(int seed)
{
    QImage image(96, 72, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + seed * 40) % 256, (y * 5 + seed) % 256, (x * y + seed * 7) % 256));
    return image;
}

// Returns a scrambled copy of the bytes under the key. An empty key means a preview stored plain,
// so the bytes come back unchanged.
QByteArray under(const QByteArray& plain, const QString& key)
{
    QByteArray bytes = plain;
    if (!key.isEmpty())
        pictures::ScrambleBytes(bytes, pictures::KeyBytes(key));
    return bytes;
}

// What typing into a box bound to the settings row does.
bool typeInto(data::TProgramDataForm& dm, const QString& field, const QVariant& value)
{
    // Starts editing the settings row without posting, as a bound box would; the value stays
    // pending until the editor's save. False when editing cannot start.
    if (!dm.SettingsTable.edit())
        return false;
    dm.SettingsTable.setFieldValue(field, value);
    return true;
}

// Each test gets an open data module on a temporary catalogue, temporary install and preview
// folders, and a scripted responder for any message.
class SystemSettingsTest : public ::testing::Test {
protected:
    test::OpenDataModule m;
    data::TProgramDataForm& dm = m.dm;
    QTemporaryDir install;
    QTemporaryDir previews;
    data::ProgramFolders folders;
    common::ScriptedResponder messages;
    // Declared after messages, so it is built after the responder it installs and destroyed before
    // it.
    common::ResponderScope scope{messages};
    // Refilled by each writePreviews call; expectPreviewsUnder compares against whatever the last
    // call wrote.
    std::vector<QByteArray> plain;  // the previews' plain bytes, by number

    void SetUp() override
    {
        // Uses the offscreen platform when none is set, so the GUI application can start without a
        // display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        test::testApplication<QGuiApplication>();
        common::setLoggingEnabled(false);
        // The expected defaults in the first test are built from these two folders.
        folders = {install.path() + "/shipped/", install.path() + "/data/"};
        // Lets the editor store settings. TearDown replaces the whole security data with a default
        // one, so this right does not leak into later tests.
        security::SecurityData().CanModifySettings = true;
    }
    void TearDown() override
    {
        security::SecurityData() = security::TSecurityData();
        common::setLoggingEnabled(true);
    }

    QString preview(int n, const QString& directory = QString()) const
    {
        // Preview number n is the file "n.jpg" in the given folder, or in the fixture's preview
        // folder when none is given.
        return QDir(directory.isEmpty() ? previews.path() : directory).filePath(QString::number(n) + ".jpg");
    }

    void setSettings(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        // Edits and posts in one step. A failed ASSERT here only returns from this helper, though
        // it still fails the test.
        data::Table& t = dm.SettingsTable;
        ASSERT_TRUE(t.edit());
        for (const auto& [field, value] : values)
            t.setFieldValue(QString::fromLatin1(field), value);
        ASSERT_TRUE(t.post());
    }

    // What the catalogue holds, read past the table component.
    QVariant stored(const QString& field)
    {
        // Reads the catalogue with its own statement, past the table component's buffer, so
        // pending edits are not seen. Gives a null value when there is no row.
        data::Statement st(m.db(), "SELECT " + field + " FROM Settings");
        return st.step() ? st.column(0) : QVariant();
    }

    void writePreviews(int count, const QString& key, const QString& directory = QString())
    {
        plain.clear();
        for (int n = 0; n < count; ++n) {
            // The plain bytes come from PreviewBytes with an empty key, then under() scrambles the
            // copy that goes to disk.
            plain.push_back(pictures::PreviewBytes(testPicture(n), QString()));
            test::writeFile(preview(n, directory), under(plain.back(), key));
        }
    }

    void expectPreviewsUnder(const QString& key, const QString& directory = QString())
    {
        // Each file must equal its plain bytes scrambled under the key; with an empty key, the
        // plain bytes themselves.
        for (int n = 0; n < static_cast<int>(plain.size()); ++n)
            EXPECT_EQ(test::readFile(preview(n, directory)), under(plain[size_t(n)], key)) << n;
    }

    void usePreviewDirectory() { setSettings({{"PreviewDir", previews.path()}}); }
};

TEST_F(SystemSettingsTest, AllNullRowShowsDefaultsAndStoresThemOnlyWithASave)
{
    // A fresh editor only reads the row; it does not enter edit mode, as the Browse state check
    // below shows.
    admin::SystemSettingsEditor editor(dm, false, folders);
    const std::pair<const char*, QString> texts[] = {
        {"PreviewDir", folders.data + "Previews"},
        {"CalDirectory", folders.data + "Calendar/"},
        {"BackgroundBitmap", folders.shipped + "beach.jpg"},
        {"PersonTemplate", folders.shipped + "Templates/Gallery/Person.html"},
        {"FTPSite", QString()},
    };
    for (const auto& [field, text] : texts)
        EXPECT_EQ(editor.shownText(QString::fromLatin1(field)), text) << field;
    const std::pair<const char*, qint64> numbers[] = {{"PreviewSizeX", 200}, {"PreviewSizeY", 200},
                                                      {"FTPPort", 22},       {"ShowBackground", 0},
                                                      {"ShowInterval", 5},   {"ShowMaxSize", 150}};
    for (const auto& [field, value] : numbers) {
        EXPECT_EQ(editor.number(QString::fromLatin1(field)), value) << field;
        // The numbers come from the editor's defaults while the row's fields are still null in the
        // catalogue.
        EXPECT_TRUE(stored(QString::fromLatin1(field)).isNull()) << field;
    }
    EXPECT_FALSE(editor.hasChanges());
    EXPECT_EQ(dm.SettingsTable.state(), data::DataSet::State::Browse);

    // Nothing here changes the key, so the confirming callback is never called; the save stores
    // the defaults, yet the key stays null.
    ASSERT_TRUE(editor.save([] { return true; }));
    EXPECT_EQ(stored("PreviewDir").toString(), folders.data + "Previews");
    EXPECT_EQ(stored("FTPPort").toLongLong(), 22);
    EXPECT_EQ(stored("ShowMaxSize").toLongLong(), 150);
    EXPECT_TRUE(stored("EncryptionKey").isNull());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(SystemSettingsTest, ASaveWritesOnlyWhatChangedHere)
{
    // 5000 is stored directly, past any range of the editor's box.
    setSettings({{"PreviewSizeX", 5000}, {"FTPSite", "old.example.org"}, {"ShowInterval", 7}});
    admin::SystemSettingsEditor editor(dm, false, folders);
    EXPECT_EQ(editor.number("PreviewSizeX"), 5000);
    editor.setNumber("ShowInterval", 9);
    ASSERT_TRUE(typeInto(dm, "FTPUserName", "me"));

    // Another workstation changes other fields meanwhile.
    data::Statement other(m.db(), "UPDATE Settings SET FTPSite = 'new.example.org', ShowMaxSize = 300");
    other.step();

    // No key change here, so an empty confirming callback is enough.
    ASSERT_TRUE(editor.save({}));
    // Fields this editor did not touch keep the other workstation's values: the save writes only
    // its own changes.
    EXPECT_EQ(stored("FTPSite").toString(), "new.example.org");
    EXPECT_EQ(stored("ShowMaxSize").toLongLong(), 300);
    EXPECT_EQ(stored("FTPUserName").toString(), "me");
    EXPECT_EQ(stored("ShowInterval").toLongLong(), 9);
    // A stored size beyond the box's range stays unless the box is changed.
    EXPECT_EQ(stored("PreviewSizeX").toLongLong(), 5000);
}

TEST_F(SystemSettingsTest, KeyFromNoneToAbcAndBackLeavesThePreviewsAsTheyWere)
{
    usePreviewDirectory();
    writePreviews(6, QString());
    const QByteArray stray = "not a picture";
    // A file that is not a preview, to show that a key change leaves such files alone.
    test::writeFile(previews.filePath("notes.txt"), stray);

    admin::SystemSettingsEditor editor(dm, false, folders);
    int asked = 0;
    // Counts the key warnings, so the test can tell when a save asks and when it does not.
    auto yes = [&asked] {
        ++asked;
        return true;
    };
    ASSERT_TRUE(typeInto(dm, "EncryptionKey", "abc"));
    admin::KeyChangeReport report;
    ASSERT_TRUE(editor.save(yes, &report));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(report.changed);
    // All six previews were rescrambled: they now load under "abc" and no longer load plain.
    EXPECT_EQ(report.totals.rekeyed, 6);
    EXPECT_EQ(stored("EncryptionKey").toString(), "abc");
    expectPreviewsUnder("abc");
    for (int n = 0; n < 6; ++n) {
        bool ok = false;
        pictures::LoadPreview(preview(n), "abc", false, &ok);
        EXPECT_TRUE(ok);
        pictures::LoadPreview(preview(n), QString(), false, &ok);
        EXPECT_FALSE(ok);
    }
    // A change that converted every file leaves no record of itself behind.
    EXPECT_FALSE(pictures::RecordedKeyChange(previews.path()).has_value());

    // Saving again asks nothing: the key is the one in force now.
    ASSERT_TRUE(editor.save(yes));
    EXPECT_EQ(asked, 1);

    // A null key takes the previews back to plain bytes; this change is asked about again.
    ASSERT_TRUE(typeInto(dm, "EncryptionKey", QVariant()));
    ASSERT_TRUE(editor.save(yes, &report));
    EXPECT_EQ(asked, 2);
    expectPreviewsUnder(QString());
    EXPECT_EQ(test::readFile(previews.filePath("notes.txt")), stray);
}

// The status window's text and gauge while the previews change.
class RecordedProgress : public reference::TransferProgress {
public:
    QStringList calls;
    void start(const QString& text, int maximum) override { calls << text + " 0.." + QString::number(maximum); }
    void setPosition(int position) override { last = position; }
    void finish() override { calls << "finish at " + QString::number(last); }
    int last = 0;
};

TEST_F(SystemSettingsTest, TheKeyChangeShowsItsGaugeOverThePreviewFiles)
{
    usePreviewDirectory();
    writePreviews(4, QString());
    RecordedProgress progress;
    // Installed only for this save, then removed before the recorder goes out of scope.
    reference::installTransferProgress(&progress);
    admin::SystemSettingsEditor editor(dm, false, folders);
    ASSERT_TRUE(typeInto(dm, "EncryptionKey", "abc"));
    ASSERT_TRUE(editor.save([] { return true; }));
    reference::installTransferProgress(nullptr);
    // Four preview files make a gauge of 0..4, and it finishes at 4.
    EXPECT_EQ(progress.calls, QStringList({"Please Wait Changing Encryption Key 0..4", "finish at 4"}));
}

TEST_F(SystemSettingsTest, NoToTheKeyWarningKeepsTheOldKeyAndSavesTheRest)
{
    usePreviewDirectory();
    setSettings({{"EncryptionKey", "old"}});
    writePreviews(3, "old");
    admin::SystemSettingsEditor editor(dm, false, folders);
    ASSERT_TRUE(typeInto(dm, "EncryptionKey", "new"));
    ASSERT_TRUE(typeInto(dm, "FTPSite", "ftp.example.org"));
    editor.setNumber("PreviewSizeX", 320);

    // The warning is answered No: the old key stays in force, yet the other typed fields and the
    // width are still saved.
    ASSERT_TRUE(editor.save([] { return false; }));
    EXPECT_EQ(stored("EncryptionKey").toString(), "old");
    EXPECT_EQ(stored("FTPSite").toString(), "ftp.example.org");
    EXPECT_EQ(stored("PreviewSizeX").toLongLong(), 320);
    EXPECT_EQ(editor.oldKey(), "old");
    expectPreviewsUnder("old");
}

TEST_F(SystemSettingsTest, PreviewDirectoryAndKeyChangedTogetherRekeyTheNewDirectory)
{
    usePreviewDirectory();
    QTemporaryDir moved;
    writePreviews(2, QString(), previews.path());
    // Kept because the next writePreviews call replaces plain with the new folder's bytes.
    const std::vector<QByteArray> left = plain;
    writePreviews(3, QString(), moved.path());
    admin::SystemSettingsEditor editor(dm, false, folders);
    ASSERT_TRUE(typeInto(dm, "PreviewDir", moved.path()));
    ASSERT_TRUE(typeInto(dm, "EncryptionKey", "k"));
    ASSERT_TRUE(editor.save([] { return true; }));
    // Only the three previews in the new folder take the key; the two left in the old folder keep
    // their plain bytes.
    expectPreviewsUnder("k", moved.path());
    for (int n = 0; n < 2; ++n)
        EXPECT_EQ(test::readFile(preview(n)), left[size_t(n)]);
}

TEST_F(SystemSettingsTest, FilesThatCannotTakeTheKeyAreLeftAndCounted)
{
    usePreviewDirectory();
    writePreviews(3, QString());
    // Number 7 is under a key that is neither the old one nor the new one, and number 8 is
    // read-only. A folder named "x.jpg" is not counted as a file.
    test::writeFile(preview(7), under(plain[0], "third"));
    test::writeFile(preview(8), plain[1]);
    QFile::setPermissions(preview(8), QFileDevice::ReadOwner);
    ASSERT_TRUE(QDir(previews.path()).mkdir("x.jpg"));

    admin::SystemSettingsEditor editor(dm, false, folders);
    ASSERT_TRUE(typeInto(dm, "EncryptionKey", "abc"));
    admin::KeyChangeReport report;
    ASSERT_TRUE(editor.save([] { return true; }, &report));
    // Files 0, 1, 2, 7 and 8 make 5. The three plain ones were rekeyed, 7 is left and 8 is not
    // converted.
    EXPECT_EQ(report.totals.files, 5);
    EXPECT_EQ(report.totals.rekeyed, 3);
    // Under a third key: no key opens it, it is left for good.
    EXPECT_EQ(report.totals.left.size(), 1);
    // Read-only: not converted now, so the change stays recorded and the
    // file still reads through it.
    EXPECT_EQ(report.totals.notConverted.size(), 1);
    const QString notice = admin::LeftFilesNotice(report.totals);
    EXPECT_TRUE(
        notice.startsWith("1 of 5 preview images could not be changed to the new encryption key and were "
                          "left as they are."))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains("\r1 of 5 preview images could not be changed to the new encryption key now."))
        << notice.toStdString();
    expectPreviewsUnder("abc");
    EXPECT_EQ(test::readFile(preview(7)), under(plain[0], "third"));
    EXPECT_EQ(test::readFile(preview(8)), plain[1]);
    // The read-only file keeps the change recorded, and through that record it still loads under
    // "abc".
    EXPECT_TRUE(pictures::RecordedKeyChange(previews.path()).has_value());
    bool ok = false;
    pictures::LoadPreview(preview(8), "abc", false, &ok);
    EXPECT_TRUE(ok);

    // Writable again: the next start converts it and the record goes.
    QFile::setPermissions(preview(8), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    pictures::RekeyTotals totals;
    // Once the file is writable, resuming finds the record (Held), converts the last file and
    // removes the record.
    EXPECT_EQ(admin::ResumeKeyChange(previews.path(), "abc", &totals), pictures::KeyChangeLock::Status::Held);
    EXPECT_TRUE(totals.complete());
    EXPECT_EQ(test::readFile(preview(8)), under(plain[1], "abc"));
    EXPECT_FALSE(pictures::RecordedKeyChange(previews.path()).has_value());
}

// The preview disk runs full part way through a key change: the new key is
// saved, the change stays recorded with both keys' hashes, so every preview
// still shows; the next start converts the rest and only then forgets the
// old key. A further key change waits until then.
TEST_F(SystemSettingsTest, AFullDiskDuringAKeyChangeKeepsEveryPreviewReadable)
{
    usePreviewDirectory();
    setSettings({{"EncryptionKey", "old"}});
    writePreviews(6, "old");
    admin::SystemSettingsEditor editor(dm, false, folders);
    ASSERT_TRUE(typeInto(dm, "EncryptionKey", "new"));
    admin::KeyChangeReport report;
    {
        // Only writes of .jpg files in the preview folder fail, from the third on, each with
        // ENOSPC.
        common::ScopedFileWriteFaults full(
            {.failWriteAt = 3, .writeError = ENOSPC, .appliesTo = [this](const QString& path) {
                 return path.endsWith(".jpg") && path.startsWith(previews.path());
             }});
        ASSERT_TRUE(editor.save([] { return true; }, &report));
        EXPECT_EQ(full.counts().writes, 3);  // stopped at the full disk, not tried for each file
    }
    EXPECT_TRUE(report.changed);
    // Two files were done before the full disk; the other four of six are counted as not
    // converted.
    EXPECT_EQ(report.totals.rekeyed + report.totals.alreadyDone, 2);
    EXPECT_EQ(report.totals.notConverted.size(), 4);
    EXPECT_EQ(report.totals.stoppedBy, common::SystemMessage(ENOSPC));
    EXPECT_FALSE(report.totals.complete());
    EXPECT_TRUE(admin::LeftFilesNotice(report.totals).contains(common::SystemMessage(ENOSPC)));
    EXPECT_EQ(stored("EncryptionKey").toString(), "new");
    // The new key is saved and the record kept, so every preview still loads under "new",
    // converted or not.
    ASSERT_TRUE(pictures::RecordedKeyChange(previews.path()).has_value());
    for (int n = 0; n < 6; ++n) {
        bool ok = false;
        pictures::LoadPreview(preview(n), "new", false, &ok);
        EXPECT_TRUE(ok) << n;
    }
    // Another change now is refused, the key in force kept.
    ASSERT_TRUE(typeInto(dm, "EncryptionKey", "third"));
    {
        // The save still returns true: the refusal comes back in report.refusal, and the key in
        // force stays "new".
        common::ScopedFileWriteFaults stillFull({.failWriteAt = 1, .writeError = ENOSPC});
        ASSERT_TRUE(editor.save([] { return true; }, &report));
    }
    EXPECT_FALSE(report.changed);
    EXPECT_TRUE(report.refusal.startsWith("An earlier change of the key")) << report.refusal.toStdString();
    EXPECT_EQ(stored("EncryptionKey").toString(), "new");

    pictures::RekeyTotals totals;
    // With room again, resuming under "new" finishes the change and drops the record.
    EXPECT_EQ(admin::ResumeKeyChange(previews.path(), "new", &totals), pictures::KeyChangeLock::Status::Held);
    EXPECT_TRUE(totals.complete());
    expectPreviewsUnder("new");
    EXPECT_FALSE(pictures::RecordedKeyChange(previews.path()).has_value());
}

// On a real preview volume with room for the record of the change but not
// for one converted preview, the change is refused before anything is
// written: the old key stays, and so do the previews.
TEST_F(SystemSettingsTest, AKeyChangeWithoutRoomForOnePreviewIsRefusedUpFront)
{
    KV_RUN_AS_ROOT_OR_IN_OWN_NAMESPACE();
    // A real 512 KiB volume, so the free space check runs against an actual disk.
    test::SmallFileSystem volume(512 * 1024);
    ASSERT_TRUE(volume.mounted()) << volume.error();
    setSettings({{"PreviewDir", volume.path()}, {"EncryptionKey", "old"}});
    // This local shadows the fixture's stored member, which is why the catalogue read below is
    // written as this->stored.
    std::vector<QByteArray> stored;
    for (int n = 0; n < 3; ++n) {
        QImage noise(300, 300, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 131 + y * 71 + n) % 256, (x * y * 17) % 256, (x ^ y) * 3 % 256));
        stored.push_back(under(pictures::PreviewBytes(noise, QString()), "old"));
        test::writeFile(preview(n, volume.path()), stored.back());
    }
    ASSERT_GT(stored[0].size(), 16 * 1024);
    // All but two pages taken.
    test::writeFile(volume.filePath("filler"), QByteArray(volume.freeBytes() - 8 * 1024, 'f'));
    ASSERT_EQ(volume.freeBytes(), 8 * 1024);

    admin::SystemSettingsEditor editor(dm, false, folders);
    ASSERT_TRUE(typeInto(dm, "EncryptionKey", "new"));
    admin::KeyChangeReport report;
    ASSERT_TRUE(editor.save([] { return true; }, &report));
    EXPECT_FALSE(report.changed);
    EXPECT_TRUE(report.refusal.contains("The encryption key was not changed.")) << report.refusal.toStdString();
    EXPECT_EQ(this->stored("EncryptionKey").toString(), "old");
    // No record was written and each preview kept its old bytes: the refusal comes before any
    // write.
    EXPECT_FALSE(pictures::RecordedKeyChange(volume.path()).has_value());
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(test::readFile(preview(n, volume.path())), stored[size_t(n)]) << n;
}

TEST_F(SystemSettingsTest, AKeyChangeHeldByAnotherProgramIsRefused)
{
    usePreviewDirectory();
    writePreviews(2, QString());
    pictures::KeyChangeLock::Status status;
    // A lock taken as if by another program for a change from no key to "x"; it is held while
    // other lives.
    auto other = pictures::KeyChangeLock::record(previews.path(), {PreviewKeyState{}, PreviewKeyState::of("x")},
                                                 status);
    ASSERT_NE(other, nullptr);

    admin::SystemSettingsEditor editor(dm, false, folders);
    ASSERT_TRUE(typeInto(dm, "EncryptionKey", "abc"));
    admin::KeyChangeReport report;
    ASSERT_TRUE(editor.save([] { return true; }, &report));
    EXPECT_FALSE(report.changed);
    EXPECT_FALSE(report.refusal.isEmpty());
    // The refusal leaves the key null, the editor's old key empty and every preview plain.
    EXPECT_TRUE(stored("EncryptionKey").isNull());
    EXPECT_EQ(editor.oldKey(), QString());
    expectPreviewsUnder(QString());
}

TEST_F(SystemSettingsTest, KilledPartWayEveryPreviewStillLoadsAndTheNextStartFinishes)
{
    enum class Stop { AfterAFile, BetweenWriteAndRename };
    struct Case {
        const char* name;
        Stop stop;
        // For example, 5 means four files were replaced and the kill comes at the fifth, so
        // resuming later finds alreadyDone of 4.
        int atWrite;  // the write (1-based) the program is killed at
    };
    const Case cases[] = {
        {"after the fourth file", Stop::AfterAFile, 5},
        {"between the write and the rename", Stop::BetweenWriteAndRename, 4},
        {"before the first file", Stop::AfterAFile, 1},
    };
    usePreviewDirectory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSettings({{"EncryptionKey", "old"}});
        writePreviews(10, "old");

        // The child plays the program being killed, with its own data module and connection on the
        // same catalogue file.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A program of its own on the catalogue, killed at that write.
            data::TProgramDataForm own;
            own.setDatabase(m.catalogue.open());
            own.openTables(false);
            int writes = 0;
            // Runs before each temporary file replaces its preview. From write atWrite on,
            // AfterAFile removes the temporary, so no half step is left. BetweenWriteAndRename
            // leaves the temporary in place. Both then kill the child.
            common::setBeforeReplaceHook([&](const QString& temporary, const QString&) {
                if (++writes < c.atWrite)
                    return;
                if (c.stop == Stop::AfterAFile)
                    QFile::remove(temporary);
                ::raise(SIGKILL);
            });
            admin::SystemSettingsEditor editor(own, false, folders);
            typeInto(own, "EncryptionKey", "new");
            editor.save([] { return true; });
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Only a death by SIGKILL counts; a normal exit with 3 fails here.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        // The next start: the new key was saved before any file changed.
        dm.SettingsTable.refresh();
        // A fresh settings load stands in for the next start of the program.
        data::TSystemInfo info;
        data::LoadSettings(dm.SettingsTable, folders, info);
        EXPECT_EQ(info.EncryptionKey, "new");
        ASSERT_TRUE(pictures::RecordedKeyChange(previews.path()).has_value());
        for (int n = 0; n < 10; ++n) {
            bool ok = false;
            pictures::LoadPreview(preview(n), info.EncryptionKey, false, &ok);
            EXPECT_TRUE(ok) << n;
        }
        pictures::RekeyTotals totals;
        EXPECT_EQ(admin::ResumeKeyChange(info.PreviewDir, info.EncryptionKey, &totals),
                  pictures::KeyChangeLock::Status::Held);
        EXPECT_EQ(totals.rekeyed + totals.alreadyDone, 10);
        // Files replaced before the kill count as already done: 4, 3 and 0 for the three cases.
        EXPECT_EQ(totals.alreadyDone, c.atWrite - 1);
        EXPECT_TRUE(totals.left.isEmpty());
        expectPreviewsUnder("new");
        EXPECT_FALSE(pictures::RecordedKeyChange(previews.path()).has_value());
        // Nothing more to do for the start after that.
        EXPECT_EQ(admin::ResumeKeyChange(info.PreviewDir, info.EncryptionKey), pictures::KeyChangeLock::Status::None);
        // Hidden files are removed too, so nothing this case left behind reaches the next one.
        for (const QString& name : QDir(previews.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(previews.filePath(name));
    }
}

TEST_F(SystemSettingsTest, AChangeStoppedBeforeTheKeyWasSavedGoesBackToTheOldKey)
{
    usePreviewDirectory();
    setSettings({{"EncryptionKey", "old"}});
    writePreviews(4, "old");
    // Recorded, one file changed, then the program ended before the row was
    // posted (or its post failed).
    pictures::KeyChangeLock::Status status;
    // Records a change from "old" to "new" and converts file 2 by hand, as a program stopped
    // before posting the new key would leave things.
    auto lock = pictures::KeyChangeLock::record(previews.path(),
                                                {PreviewKeyState::of("old"), PreviewKeyState::of("new")}, status);
    ASSERT_NE(lock, nullptr);
    test::writeFile(preview(2), under(plain[2], "new"));
    lock.reset();

    // The key in force is still "old", so resuming takes file 2 back under it and every preview
    // ends under "old".
    EXPECT_EQ(admin::ResumeKeyChange(previews.path(), "old"), pictures::KeyChangeLock::Status::Held);
    expectPreviewsUnder("old");
}

TEST_F(SystemSettingsTest, TheNextOkFinishesAnInterruptedChange)
{
    usePreviewDirectory();
    setSettings({{"EncryptionKey", "new"}});
    writePreviews(3, "old");
    pictures::KeyChangeLock::Status status;
    // The returned lock is a temporary released at the end of the statement, while the record
    // stays on disk. The key stored is already "new", but the files are still under "old".
    pictures::KeyChangeLock::record(previews.path(), {PreviewKeyState::of("old"), PreviewKeyState::of("new")}, status);
    ASSERT_EQ(status, pictures::KeyChangeLock::Status::Held);

    admin::SystemSettingsEditor editor(dm, false, folders);
    editor.setNumber("ShowInterval", 8);
    // A save of some other field also finishes the recorded change and removes its record.
    ASSERT_TRUE(editor.save([] { return true; }));
    expectPreviewsUnder("new");
    EXPECT_FALSE(pictures::RecordedKeyChange(previews.path()).has_value());
}

TEST_F(SystemSettingsTest, DefaultStorageLocationFollowsAChangedMediaType)
{
    struct Case {
        const char* name;
        bool otherMediaType;
        bool locationKept;
    };
    // A changed media type must clear the default storage location; picking the same type again
    // keeps it.
    const Case cases[] = {{"another media type", true, false}, {"the same one again", false, true}};
    const qint64 slides = test::addRow(dm.MediaTypeTable, {{"MediaTypeDescription", "Slides"}});
    const qint64 files = test::addRow(dm.MediaTypeTable, {{"MediaTypeDescription", "Files"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from Slides with location 4, so the first case's clearing does not
        // reach the second.
        setSettings({{"DefaultMediaTypeID", slides}, {"DefaultStorageLocationID", 4}});
        admin::SystemSettingsEditor editor(dm, false, folders);
        // The media type is remembered before the edit and compared when the box is left, as the
        // window does on focus changes.
        editor.rememberMediaType();
        ASSERT_TRUE(typeInto(dm, "DefaultMediaTypeID", c.otherMediaType ? files : slides));
        editor.mediaTypeLeft();
        ASSERT_TRUE(editor.save({}));
        EXPECT_EQ(stored("DefaultStorageLocationID").isNull(), !c.locationKept);
    }
}

TEST_F(SystemSettingsTest, ExtensionEditsCountAtOnceAndBadOnesAreRefused)
{
    data::Table& t = dm.FileExtensionsTable;
    test::addRow(t, {{"FileExtensionDescription", "jpg"}, {"FileExtensionAllowDelete", false}});
    // Listed only as a picture extension, AVI is not yet a video file; the next row makes it one.
    EXPECT_FALSE(pictures::IsVideoFile(dm, "a.AVI"));
    const qint64 avi = test::addRow(
        t, {{"FileExtensionDescription", "AVI"}, {"IsVideoExtension", true}, {"FileExtensionAllowDelete", true}});
    EXPECT_TRUE(pictures::IsVideoFile(dm, "a.AVI"));
    // The mask is built from the only video extension.
    EXPECT_EQ(pictures::VideoExtensionsMask(dm), "*.AVI");

    struct Case {
        const char* typed;
        bool video;
        const char* stored;  // nullptr: refused
    };
    const Case cases[] = {
        {".JPG", false, nullptr},  // "jpg" is listed already
        {"Avi", false, nullptr},   // compared without letter case
        {"*.", false, nullptr},   {"", false, nullptr},
        {"bmp", true, nullptr},  // a picture extension is never a video one
        {"jpeg", true, nullptr},  {".MOV", true, "MOV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        ASSERT_TRUE(t.insert());
        // An empty entry is stored as null rather than as empty text.
        t.setFieldValue("FileExtensionDescription", *c.typed ? QVariant(c.typed) : QVariant());
        t.setFieldValue("IsVideoExtension", c.video);
        t.setFieldValue("FileExtensionAllowDelete", true);
        const bool posted = t.post();
        EXPECT_EQ(posted, c.stored != nullptr);
        if (posted) {
            EXPECT_EQ(data::readText(t, "FileExtensionDescription"), QString::fromUtf8(c.stored));
            // A posted extension counts at once, with no reload.
            EXPECT_TRUE(pictures::IsVideoFile(dm, "clip.MOV"));
        } else {
            // Each refused entry gives exactly one message; cancel drops the inserted row before
            // the next case.
            EXPECT_EQ(messages.messages().size(), 1);
            t.cancel();
        }
    }
    // Deleted: no longer a video file.
    ASSERT_TRUE(t.locate("FileExtensionID", avi));
    ASSERT_TRUE(t.deleteRecord());
    // Deleting the AVI row takes effect at once as well.
    EXPECT_FALSE(pictures::IsVideoFile(dm, "a.AVI"));
}

}  // namespace
