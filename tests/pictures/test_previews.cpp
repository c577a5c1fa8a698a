// Preview files on a real catalogue: writing, scrambling and loading them,
// a full disk while writing, the stored preview sizes, what a preview box
// shows, the file-extension masks, and copying a picture's file out of its
// storage location with the insert-disc prompt.
#include "PictureTestFiles.h"
#include "support/EnforcedRatings.h"
#include "support/TempCatalogue.h"

#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "data/SystemInfo.h"
#include "pictures/FileExtensionMasks.h"
#include "pictures/ImageFiles.h"
#include "pictures/PictureFileCopy.h"
#include "pictures/Previews.h"
#include "pictures/Scrambling.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>

using namespace kv::pictures;
using kv::common::Message;
using kv::common::MessageAnswer;
using kv::common::MessageButtons;
using kv::common::MessageKind;
using kv::test::gradientPicture;
using kv::test::readBytes;
using kv::test::writeBytes;

namespace {

class PreviewTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, not before each test.
    static void SetUpTestSuite() { kv::test::pictureApplication(); }

    kv::test::OpenDataModule m;
    kv::data::TProgramDataForm& dm = m.dm;
    QTemporaryDir previews;
    QTemporaryDir pictures;
    // Copy of the process-wide system info, taken in SetUp and written back in TearDown, because
    // tests change its key, preview directory and ShowPreview on the shared object.
    kv::data::TSystemInfo saved;

    void SetUp() override
    {
        saved = kv::data::SystemInfo();
        kv::data::TSystemInfo& info = kv::data::SystemInfo();
        // The trailing separator is set here because one test removes it to check that PreviewPath
        // puts one in.
        info.PreviewDir = previews.path() + QLatin1Char('/');
        // Every test starts with no key, so previews are written plain unless the test calls
        // setKey.
        info.EncryptionKey.clear();
        info.ShowPreview = true;
        // A 200 by 200 preview box: a 640 by 480 picture keeps its 4:3 shape inside it as 200 by
        // 150.
        info.PreviewSizeX = 200;
        info.PreviewSizeY = 200;
        // Picture 2 carries rating 2, which is left out of PermittedRatings below, so it is the
        // forbidden picture in the preview box test.
        exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone'), (2, 'Private')");
        exec(
            "INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID) VALUES (1, 'one', 1), "
            "(2, 'two', 2), (3, 'three', 1)");
        dm.PermittedRatings.append(1);
    }
    void TearDown() override { kv::data::SystemInfo() = saved; }

    void exec(const char* sql) { m.db().exec(QString::fromUtf8(sql)); }
    void setKey(const QString& key) { kv::data::SystemInfo().EncryptionKey = key; }

    // Reads one column of a PictureInfo row straight from the database, so tests can see whether a
    // size was stored or left Null.
    QVariant field(qint64 picture, const char* name)
    {
        kv::data::Query query(&m.db());
        query.addLine(QStringLiteral("Select %1 From \"PictureInfo.db\" Where PictureID = %2")
                          .arg(QString::fromLatin1(name))
                          .arg(picture));
        query.open();
        return query.fieldValue(QString::fromLatin1(name));
    }
};

TEST_F(PreviewTest, PreviewPathIsTheDirectoryIdAndJpg)
{
    EXPECT_EQ(PreviewPath(1234), previews.path() + QStringLiteral("/1234.jpg"));
    kv::data::SystemInfo().PreviewDir = previews.path();  // no separator: one is put in
    EXPECT_EQ(PreviewPath(7), previews.path() + QStringLiteral("/7.jpg"));
}

TEST_F(PreviewTest, PlainPreviewWrittenAndLoaded)
{
    const QImage bitmap = gradientPicture(200, 150);
    WritePreview(1, bitmap);
    const QString file = PreviewPath(1);
    // The plain preview on disk is exactly the JPEG encoding of the bitmap, with nothing laid over
    // it.
    EXPECT_EQ(readBytes(file), JpegBytes(bitmap));
    EXPECT_FALSE(IsScrambledPreview(file));
    // Without a key the preview is plain and loads as it is.
    bool ok = false;
    const QImage loaded = LoadPreview(file, QString(), false, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(loaded.size(), QSize(200, 150));
    // JPEG is lossy, so the loaded picture is compared by mean difference against a tolerance of
    // 6.0, not pixel for pixel.
    EXPECT_LT(kv::test::meanDifference(loaded, bitmap), 6.0);
}

TEST_F(PreviewTest, ScrambledPreviewWrittenAndLoaded)
{
    setKey(QStringLiteral("Kestrel"));
    // The camera picture is written and then reduced to fit the 200 by 200 box, which gives 200 by
    // 150.
    const QImage bitmap = MakePreviewBitmap([&] {
        const QString picture = pictures.filePath(QStringLiteral("camera.jpg"));
        kv::test::writeQtJpeg(picture, gradientPicture(640, 480));
        return picture;
    }());
    ASSERT_EQ(bitmap.size(), QSize(200, 150));
    WritePreview(2, bitmap);
    const QString file = PreviewPath(2);

    // The same bytes as saving the JPEG and then scrambling the file.
    QByteArray expected = JpegBytes(bitmap);
    ScrambleBytes(expected, "Kestrel");
    EXPECT_EQ(readBytes(file), expected);
    EXPECT_TRUE(IsScrambledPreview(file));
    EXPECT_TRUE(OpensWithKey(file, "Kestrel"));

    // Loading with write back off decodes in memory and leaves the scrambled bytes on disk, as the
    // next check confirms.
    EXPECT_EQ(LoadPreview(file, QStringLiteral("Kestrel"), false).size(), QSize(200, 150));
    EXPECT_EQ(readBytes(file), expected);
    EXPECT_EQ(PreviewFileSize(file, QStringLiteral("Kestrel")), QSize(200, 150));
    // Fitting 200 by 150 into a 100 by 100 box halves both sides, giving 100 by 75.
    EXPECT_EQ(LoadPreviewAndFit(file, QStringLiteral("Kestrel"), 100, 100, true, 1.5).size(), QSize(100, 75));

    // The wrong key reads random bytes: the error image, and the file is
    // never written back with them.
    EXPECT_EQ(LoadPreview(file, QStringLiteral("wrong"), true).size(), ErrorImageSize());
    EXPECT_EQ(readBytes(file), expected);
    // An unreadable preview reports the error image's size, and fitting it follows the same rule
    // that FittedSize applies to that size.
    EXPECT_EQ(PreviewFileSize(file, QStringLiteral("wrong")), ErrorImageSize());
    EXPECT_EQ(LoadPreviewAndFit(file, QStringLiteral("wrong"), 100, 100, true, 1.5).size(),
              FittedSize(ErrorImageSize(), 100, 100, true, 1.5));

    // The right key with write back leaves the file plain.
    EXPECT_EQ(LoadPreview(file, QStringLiteral("Kestrel"), true).size(), QSize(200, 150));
    EXPECT_EQ(readBytes(file), JpegBytes(bitmap));
}

TEST_F(PreviewTest, BmpPreviewUnscrambledByRows)
{
    // A BMP preview is scrambled by rows, not byte for byte, so its header survives and the
    // scrambled file still decodes, only to the wrong pixels.
    const QString file = previews.filePath(QStringLiteral("9.bmp"));
    // Converted to BGR888 so that the image read back from the BMP can compare equal to it.
    const QImage picture = gradientPicture(13, 7).convertToFormat(QImage::Format_BGR888);
    SaveBitmapAsBmp(file, picture);
    ASSERT_TRUE(ScramblePreviewFile(file, QStringLiteral("rows")));
    EXPECT_NE(LoadImageFile(file), picture);
    EXPECT_EQ(LoadPreview(file, QStringLiteral("rows"), false), picture);
    EXPECT_NE(LoadImageFile(file), picture);
    EXPECT_EQ(LoadPreview(file, QStringLiteral("rows"), true), picture);
    EXPECT_EQ(LoadImageFile(file), picture);  // written back plain
}

TEST_F(PreviewTest, FullDiskWhileWritingKeepsTheOldPreview)
{
    // The first preview must stay under the 8 KB limit set below, as the assertion checks, so only
    // the second write meets the full disk.
    WritePreview(3, gradientPicture(40, 30, 0));
    const QString file = PreviewPath(3);
    const QByteArray old = readBytes(file);
    ASSERT_LT(old.size(), 8192);

    // Files may not grow past 8 KB: the disk is full for a larger preview.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Past the file-size limit the kernel sends SIGXFSZ, which by default ends the process;
    // ignoring it makes the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Only the soft limit is lowered, so it can be raised back to the saved value afterwards.
    limited.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool threw = false;
    try {
        WritePreview(3, gradientPicture(200, 200, 120));
    } catch (const kv::common::FileWriteError&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(threw);
    // The old preview survives byte for byte, and the listing, hidden files included, shows no
    // partial or temporary file left behind.
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(QDir(previews.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("3.jpg")});
}

TEST_F(PreviewTest, PreviewSizesFromTheRecordOrMeasured)
{
    // No preview file: 0 x 0 and nothing stored.
    EXPECT_EQ(GetPreviewSize(dm, 1), QSize(0, 0));
    EXPECT_TRUE(field(1, "ImageSizeX").isNull());

    // Sizes on record are answered as they are.
    WritePreview(1, gradientPicture(120, 90));
    // Sizes on record are answered even when they differ from the file's real 120 by 90.
    exec("UPDATE PictureInfo SET ImageSizeX = 33, ImageSizeY = 44 WHERE PictureID = 1");
    EXPECT_EQ(GetPreviewSize(dm, 1), QSize(33, 44));

    // A Null (or non-positive) size is measured and stored.
    exec("UPDATE PictureInfo SET ImageSizeX = NULL, ImageSizeY = 44 WHERE PictureID = 1");
    // One Null dimension is enough to measure the file, and both measured dimensions are then
    // stored.
    EXPECT_EQ(GetPreviewSize(dm, 1), QSize(120, 90));
    EXPECT_EQ(field(1, "ImageSizeX").toInt(), 120);
    EXPECT_EQ(field(1, "ImageSizeY").toInt(), 90);

    // Scrambled previews are measured with the key.
    setKey(QStringLiteral("k"));
    WritePreview(3, gradientPicture(150, 100));
    EXPECT_EQ(GetPreviewSize(dm, 3), QSize(150, 100));
    EXPECT_EQ(field(3, "ImageSizeX").toInt(), 150);

    // An unreadable preview shows as the error image, but that is not its
    // size: nothing is stored, and it is measured again once readable.
    setKey(QStringLiteral("another key"));
    exec("UPDATE PictureInfo SET ImageSizeX = NULL, ImageSizeY = NULL WHERE PictureID = 3");
    // Under the wrong key the error image's size is answered.
    EXPECT_EQ(GetPreviewSize(dm, 3), ErrorImageSize());
    EXPECT_TRUE(field(3, "ImageSizeX").isNull());
    setKey(QStringLiteral("k"));
    // Back on the right key the Null sizes lead to a fresh measurement.
    EXPECT_EQ(GetPreviewSize(dm, 3), QSize(150, 100));

    // ClearPreviewSizes puts the stored sizes back to Null, as checked here for pictures 1 and 3.
    ClearPreviewSizes(dm);
    EXPECT_TRUE(field(1, "ImageSizeX").isNull());
    EXPECT_TRUE(field(1, "ImageSizeY").isNull());
    EXPECT_TRUE(field(3, "ImageSizeX").isNull());
}

TEST_F(PreviewTest, WhatThePreviewBoxShows)
{
    const QSize box(100, 100);
    // Picture 1 has a preview, picture 3 none, picture 2 a forbidden rating.
    WritePreview(1, gradientPicture(200, 150));
    WritePreview(2, gradientPicture(200, 150));

    // The 200 by 150 preview is fitted into the 100 by 100 box as 100 by 75.
    std::optional<QImage> shown = PreviewBoxImage(dm, 1, box);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), QSize(100, 75));

    shown = PreviewBoxImage(dm, 3, box);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), QSize(85, 100));  // the placeholder, fitted
    // The placeholder matches NoPhotoImage fitted by FitBitmap to the same box, within a small
    // tolerance.
    EXPECT_LT(kv::test::meanDifference(*shown, FitBitmap(100, 100, true, 100, NoPhotoImage())), 0.5);

    // Picture 2's rating is not permitted, so no image is given at all, not even the placeholder.
    EXPECT_FALSE(PreviewBoxImage(dm, 2, box));
    {
        const kv::test::EnforcedRatings rule(false);  // the user's profile does not enforce ratings
        EXPECT_TRUE(PreviewBoxImage(dm, 2, box));
        // With ShowPreview off there is no image, even for a permitted picture that has a preview.
        kv::data::SystemInfo().ShowPreview = false;
        EXPECT_FALSE(PreviewBoxImage(dm, 1, box));
    }

    kv::data::SystemInfo().ShowPreview = true;
    // The preview is rewritten under a key, and the box still shows it at the same fitted size.
    setKey(QStringLiteral("secret"));
    WritePreview(1, gradientPicture(200, 150));
    shown = PreviewBoxImage(dm, 1, box);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), QSize(100, 75));
}

TEST_F(PreviewTest, ExtensionMasksAndVideoFiles)
{
    // With the table empty the mask is an empty string and no name counts as a video.
    exec("DELETE FROM FileExtensions");
    EXPECT_EQ(AllExtensionsMask(dm), QString());
    for (const char* name : {"clip.avi", "x.jpg", "noext"})
        EXPECT_FALSE(IsVideoFile(dm, QString::fromLatin1(name))) << name;

    exec(
        "INSERT INTO FileExtensions (FileExtensionID, FileExtensionDescription, IsVideoExtension) VALUES "
        "(1, 'jpg', 0), (2, 'AVI', 1), (3, '', 1), (4, 'mpg', 1), (5, 'bmp', NULL)");
    // Both masks list the extensions in ID order, joined by semicolons and in their stored case,
    // and skip the empty description; only IsVideoExtension 1 counts as video, so the Null flag on
    // bmp does not.
    EXPECT_EQ(AllExtensionsMask(dm), QStringLiteral("*.jpg;*.AVI;*.mpg;*.bmp"));
    EXPECT_EQ(VideoExtensionsMask(dm), QStringLiteral("*.AVI;*.mpg"));
    // Matching ignores case and directories and needs a dot before the extension, and the whole
    // extension must match, so mpeg is not mpg.
    const std::pair<const char*, bool> cases[] = {
        {"clip.avi", true}, {"CLIP.AVI", true}, {"/a/b.Mpg", true}, {"x.jpg", false},
        {"x.bmp", false},   {"avi", false},     {"x.mpeg", false},
    };
    for (const auto& [name, video] : cases)
        EXPECT_EQ(IsVideoFile(dm, QString::fromLatin1(name)), video) << name;

    // Read fresh on every call.
    exec("UPDATE FileExtensions SET IsVideoExtension = 0 WHERE FileExtensionID = 2");
    EXPECT_FALSE(IsVideoFile(dm, QStringLiteral("clip.avi")));
}

// Answers the disc prompt, first putting the file in place when asked to
// (the user inserting the disc), and records every message.
class DiscResponder : public kv::common::MessageResponder {
public:
    // Runs on the first prompt only, so that a Retry answered in the same call finds the file.
    std::function<void()> insertDisc;
    std::vector<MessageAnswer> answers;
    QList<Message> messages;

    MessageAnswer respond(const Message& message) override
    {
        messages << message;
        if (insertDisc)
            std::exchange(insertDisc, nullptr)();
        // Once the queued answers are used up, each further prompt gets the message's own default
        // answer.
        if (answers.empty())
            return message.defaultAnswer;
        const MessageAnswer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// Adds a storage location on a disc labelled Holiday 2003, pictures stored there and a 400 by 300
// source file, and sends every message to the responder while a test runs.
class CopyPictureFileTest : public PreviewTest {
protected:
    QTemporaryDir out;
    QString source;
    DiscResponder responder;
    std::unique_ptr<kv::common::ResponderScope> scope;

    void SetUp() override
    {
        PreviewTest::SetUp();
        const QString storage = pictures.path();
        m.db().exec(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, Directory, DiscLabel) "
                                   "VALUES (1, '%1', 'Holiday 2003')")
                        .arg(storage));
        // Picture 10 is turned 90 degrees on record, 11 has an empty file name and 12 a Null
        // angle.
        exec(
            "INSERT INTO PictureInfo (PictureID, FileName, StorageLocationID, RotateImage) VALUES "
            "(10, 'beach.jpg', 1, 90), (11, '', 1, 0), (12, 'beach.jpg', 1, NULL)");
        source = pictures.filePath(QStringLiteral("beach.jpg"));
        kv::test::writeQtJpeg(source, gradientPicture(400, 300));
        // The scope is created last and is released in TearDown before the base class restores the
        // system info.
        scope = std::make_unique<kv::common::ResponderScope>(responder);
    }
    void TearDown() override
    {
        scope.reset();
        PreviewTest::TearDown();
    }
    QString copied() const { return out.filePath(QStringLiteral("beach.jpg")); }
};

TEST_F(CopyPictureFileTest, CopiesWithRotationAndSizeLimit)
{
    struct Case {
        const char* name;
        qint64 picture;
        bool rotate;
        bool shrink;
        int largest;
        QSize expected;
    };
    // Turning 400 by 300 gives 300 by 400; a largest of 100 brings the long side down to 100,
    // giving 100 by 75, or 75 by 100 once turned; 1000 is already met, so only the turn applies;
    // 200 gives 200 by 150.
    const Case cases[] = {
        {"plain copy", 10, false, false, 0, {400, 300}},
        {"turned by the record's angle", 10, true, false, 0, {300, 400}},
        {"no angle on record", 12, true, false, 0, {400, 300}},
        {"shrunk and turned", 10, true, true, 100, {75, 100}},
        {"small enough: only turned", 10, true, true, 1000, {300, 400}},
        {"shrunk, not turned", 10, false, true, 200, {200, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(copied());
        EXPECT_EQ(CopyPictureFile(dm, QString::number(c.picture), out.path(), c.rotate, c.shrink, c.largest),
                  kCopyDone);
        EXPECT_EQ(ImageFileSize(copied()), c.expected);
        // Without turning or shrinking, the file is copied byte for byte rather than re-encoded.
        if (!c.rotate && !c.shrink) {
            EXPECT_EQ(readBytes(copied()), readBytes(source));
        }
        // Every copy keeps the source's modification time.
        EXPECT_EQ(QFileInfo(copied()).lastModified(), QFileInfo(source).lastModified());
    }
    EXPECT_TRUE(responder.messages.isEmpty());
}

TEST_F(CopyPictureFileTest, NothingToCopy)
{
    // An empty file name, an ID with no record and an ID text that is not a plain number all find
    // nothing to copy.
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("11"), out.path(), false, false, 0), kCopyNoFile);
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("999"), out.path(), false, false, 0), kCopyNoFile);
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("10 or 1=1"), out.path(), false, false, 0), kCopyNoFile);
    // An empty destination reports done yet writes nothing into the output directory.
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("10"), QString(), false, false, 0), kCopyDone);
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_F(CopyPictureFileTest, MissingDiscPrompt)
{
    const QByteArray picture = readBytes(source);
    QFile::remove(source);
    // The prompt names the full source path and the disc label from the storage location record.
    const QString prompt = QStringLiteral("Error: Cannot Find File: ") + source
                           + QStringLiteral(" Please Insert Disc labeled: Holiday 2003");

    // Ignore ends the copy with kCopyIgnored after one prompt, and nothing is copied.
    responder.answers = {MessageAnswer::Ignore};
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("10"), out.path(), false, false, 0), kCopyIgnored);
    ASSERT_EQ(responder.messages.size(), 1);
    EXPECT_EQ(responder.messages[0].text, prompt);
    EXPECT_EQ(responder.messages[0].buttons, MessageButtons::AbortRetryIgnore);
    EXPECT_EQ(responder.messages[0].kind, MessageKind::Error);
    EXPECT_FALSE(QFileInfo::exists(copied()));

    responder.messages.clear();
    // Retry asks again while the file is still missing, so the second answer, Abort, ends the copy
    // after two prompts.
    responder.answers = {MessageAnswer::Retry, MessageAnswer::Abort};
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("10"), out.path(), false, false, 0), kCopyAborted);
    EXPECT_EQ(responder.messages.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(copied()));

    // Retry after the disc is inserted copies the file.
    responder.messages.clear();
    // insertDisc puts the file back when the prompt appears, so the single Retry finds it.
    responder.insertDisc = [&] { writeBytes(source, picture); };
    responder.answers = {MessageAnswer::Retry};
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("10"), out.path(), false, false, 0), kCopyDone);
    EXPECT_EQ(responder.messages.size(), 1);
    EXPECT_EQ(readBytes(copied()), picture);
}

TEST_F(CopyPictureFileTest, ExistingDestinationAsksFirst)
{
    writeBytes(copied(), "older copy");
    // The question names the file alone and the directory with a trailing separator.
    const QString question = QStringLiteral("Error: The file: beach.jpg already exists in the directory: ") + out.path()
                             + QStringLiteral("/ do you wish to overwrite it?");

    // The helper's result tells the caller what the copy came to.
    kv::common::TransferResult transfer;
    // No keeps the older copy; the call still returns kCopyDone, and only the transfer result
    // shows that the file already existed.
    responder.answers = {MessageAnswer::No};
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("10"), out.path(), false, false, 0, &transfer), kCopyDone);
    EXPECT_EQ(transfer.outcome, kv::common::TransferOutcome::Exists);
    ASSERT_EQ(responder.messages.size(), 1);
    EXPECT_EQ(responder.messages[0].text, question);
    EXPECT_EQ(responder.messages[0].kind, MessageKind::DestructiveQuestion);
    EXPECT_EQ(readBytes(copied()), QByteArray("older copy"));

    // Yes overwrites the older copy with the source bytes, and the transfer reports Copied.
    responder.answers = {MessageAnswer::Yes};
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("10"), out.path(), false, false, 0, &transfer), kCopyDone);
    EXPECT_EQ(transfer.outcome, kv::common::TransferOutcome::Copied);
    EXPECT_EQ(readBytes(copied()), readBytes(source));
}

TEST_F(CopyPictureFileTest, PictureIsNeverCopiedOntoItself)
{
    const QByteArray picture = readBytes(source);
    responder.answers = {MessageAnswer::Yes};
    kv::common::TransferResult transfer;
    // The /./ step still resolves to the source's own directory, so the copy is refused as
    // SameFile without a prompt, the queued Yes goes unused, and the source is not turned.
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("10"), pictures.path() + "/./", true, false, 0, &transfer), kCopyDone);
    EXPECT_EQ(transfer.outcome, kv::common::TransferOutcome::SameFile);
    EXPECT_EQ(readBytes(source), picture);
    EXPECT_TRUE(responder.messages.isEmpty());
}

TEST_F(CopyPictureFileTest, ReadOnlySourceIsStillTurned)
{
    // The source is made read only for everyone; the turned copy is still written and carries the
    // same permissions.
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_EQ(CopyPictureFile(dm, QStringLiteral("10"), out.path(), true, false, 0), kCopyDone);
    EXPECT_EQ(ImageFileSize(copied()), QSize(300, 400));
    EXPECT_EQ(QFile::permissions(copied()), QFile::permissions(source));
}

}  // namespace

// A second data module on the catalogue opened read only measures the 120 by 90 preview but stores
// nothing, so the record keeps its Null size.
TEST_F(PreviewTest, AReadOnlyCatalogueMeasuresPreviewSizesWithoutStoringThem)
{
    WritePreview(1, gradientPicture(120, 90));
    kv::data::TProgramDataForm viewer;
    viewer.setDatabase(m.catalogue.open(true));
    viewer.openTables(true);

    EXPECT_EQ(GetPreviewSize(viewer, 1), QSize(120, 90));
    EXPECT_TRUE(field(1, "ImageSizeX").isNull());
}
