// Changing the key of the preview files: the marker that records a change,
// bringing files from one key to the other (skipping those already there),
// reading previews while a change is recorded, and the lock that lets only
// one program work on a change.
#include "PictureTestFiles.h"

#include "pictures/Previews.h"
#include "pictures/PreviewKeyChange.h"
#include "pictures/Scrambling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::pictures;
using kv::test::readBytes;
using kv::test::writeBytes;

namespace {

// Preview bytes stored with an empty key, which counts as the plain form. The seed varies the
// gradient.
QByteArray plainPreview(quint32 seed = 1)
{
    return PreviewBytes(kv::test::gradientPicture(120, 90, 12, seed), QString());
}

// Returns the plain bytes scrambled under `key`. An empty key gives them back unchanged, which
// matches a plain state.
QByteArray under(const QByteArray& plain, const QString& key)
{
    QByteArray bytes = plain;
    if (!key.isEmpty())
        ScrambleBytes(bytes, KeyBytes(key));
    return bytes;
}

class KeyChangeDirTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Full path of the key-change marker in the test directory.
    QString marker() const { return path(QString::fromLatin1(kKeyChangeMarker)); }
};

}  // namespace

TEST(KeyChangeMarkerTest, TextRoundTripsAndHoldsNoKey)
{
    // Covers plain to key, key to plain, and both ends of the 32-bit range for scrambled states,
    // so the text must keep full signed values.
    const PreviewKeyChange changes[] = {
        {PreviewKeyState{}, PreviewKeyState::of(QStringLiteral("abc"))},
        {PreviewKeyState::of(QStringLiteral("abc")), PreviewKeyState{}},
        {PreviewKeyState::scrambled(-2147483647 - 1), PreviewKeyState::scrambled(2147483647)},
    };
    for (const PreviewKeyChange& change : changes) {
        const QByteArray text = KeyChangeMarkerText(change);
        // The marker records the change but must never carry the key text itself.
        EXPECT_FALSE(text.contains("abc"));
        const std::optional<PreviewKeyChange> back = ParseKeyChangeMarker(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        EXPECT_EQ(*back, change);
    }
    // Each must fail to parse: no text, no "to" line, a "to" value that is not accepted, a wrong
    // first line, and a "from" value beyond the 32-bit range.
    const char* const broken[] = {
        "",
        "Kestrelview preview key change\nfrom=plain\n",
        "Kestrelview preview key change\nfrom=plain\nto=abc\n",
        "something else\nfrom=plain\nto=12\n",
        "Kestrelview preview key change\nfrom=99999999999\nto=12\n",
    };
    for (const char* text : broken)
        EXPECT_FALSE(ParseKeyChangeMarker(QByteArray(text)).has_value()) << text;
}

TEST(PreviewRekeyerTest, EachStartingStateForEachKindOfChange)
{
    kv::test::pictureApplication();
    const QByteArray plain = plainPreview();
    enum class Start { Plain, OldKey, NewKey, ThirdKey, Damaged, LastByteCut, SegmentTooLong, Empty };
    struct Case {
        const char* name;
        const char* oldKey;
        const char* newKey;
        Start start;
        RekeyOutcome outcome;
    };
    // A stray plain file in a key-to-key change is still brought to the new key. In a key-to-plain
    // change a plain file is already done, and a file under a third key is always left.
    const Case cases[] = {
        {"plain to key: plain file", "", "new", Start::Plain, RekeyOutcome::Rekeyed},
        {"plain to key: done already", "", "new", Start::NewKey, RekeyOutcome::AlreadyDone},
        {"plain to key: third key", "", "new", Start::ThirdKey, RekeyOutcome::Left},
        {"key to key: old", "old", "new", Start::OldKey, RekeyOutcome::Rekeyed},
        {"key to key: done already", "old", "new", Start::NewKey, RekeyOutcome::AlreadyDone},
        {"key to key: stray plain file", "old", "new", Start::Plain, RekeyOutcome::Rekeyed},
        {"key to key: third key", "old", "new", Start::ThirdKey, RekeyOutcome::Left},
        {"key to key: damaged", "old", "new", Start::Damaged, RekeyOutcome::Left},
        {"key to key: last byte cut", "old", "new", Start::LastByteCut, RekeyOutcome::Left},
        {"key to key: a segment longer than the file", "old", "new", Start::SegmentTooLong, RekeyOutcome::Left},
        {"key to key: empty file", "old", "new", Start::Empty, RekeyOutcome::Left},
        {"key to plain: old", "old", "", Start::OldKey, RekeyOutcome::Rekeyed},
        {"key to plain: done already", "old", "", Start::Plain, RekeyOutcome::AlreadyDone},
        {"key to plain: third key", "old", "", Start::ThirdKey, RekeyOutcome::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString oldKey = QString::fromLatin1(c.oldKey);
        const QString newKey = QString::fromLatin1(c.newKey);
        QByteArray bytes;
        switch (c.start) {
        case Start::Plain: bytes = plain; break;
        case Start::OldKey: bytes = under(plain, oldKey); break;
        case Start::NewKey: bytes = under(plain, newKey); break;
        case Start::ThirdKey: bytes = under(plain, QStringLiteral("third")); break;
        // Half a preview under the old key: unscrambling works, but the result is not a whole
        // preview.
        case Start::Damaged: bytes = under(plain.left(plain.size() / 2), oldKey); break;
        case Start::LastByteCut: bytes = under(plain.chopped(1), oldKey); break;
        case Start::SegmentTooLong: {
            QByteArray broken = plain;
            // The rekeyer must check the structure it unscrambles, not just the key, so this file
            // is left.
            broken[4] = '\x7F';  // the first segment's length, high byte
            bytes = under(broken, oldKey);
            break;
        }
        case Start::Empty: break;
        }
        // Kept so outcomes other than Rekeyed can be checked to leave the bytes exactly as they
        // were.
        const QByteArray before = bytes;
        PreviewRekeyer rekeyer(PreviewKeyState::of(oldKey), PreviewKeyState::of(newKey));
        // Only Rekeyed rewrites the bytes in place, to the plain bytes under the new key.
        EXPECT_EQ(rekeyer.rekeyBytes(bytes), c.outcome);
        if (c.outcome == RekeyOutcome::Rekeyed)
            EXPECT_EQ(bytes, under(plain, newKey));
        else
            EXPECT_EQ(bytes, before);
    }
}

TEST(PreviewRekeyerTest, OneRekeyerServesFilesOfEveryLength)
{
    // The streams are drawn once and grown: a long file after short ones
    // must get the same stream as on its own.
    kv::test::pictureApplication();
    PreviewRekeyer shared(PreviewKeyState::of(QStringLiteral("old")), PreviewKeyState::of(QStringLiteral("new")));
    // A long file follows a short one, and a short one follows the long, so the grown streams must
    // stay right at both lengths.
    for (const int size : {40, 400, 120}) {
        const QByteArray plain = PreviewBytes(kv::test::gradientPicture(size, size), QString());
        QByteArray bytes = under(plain, QStringLiteral("old"));
        ASSERT_EQ(shared.rekeyBytes(bytes), RekeyOutcome::Rekeyed) << size;
        EXPECT_EQ(bytes, under(plain, QStringLiteral("new"))) << size;
    }
}

TEST_F(KeyChangeDirTest, RekeyingADirectoryLeavesAndCountsWhatItCannotChange)
{
    kv::test::pictureApplication();
    const QByteArray plain = plainPreview();
    // Old key, new key, third key, a read-only old-key file, a directory named like a preview, and
    // a text file.
    writeBytes(path("1.jpg"), under(plain, "old"));
    writeBytes(path("2.jpg"), under(plain, "new"));
    writeBytes(path("3.jpg"), under(plain, "third"));
    writeBytes(path("4.jpg"), under(plain, "old"));
    // Read-only, so this file cannot be rewritten.
    QFile::setPermissions(path("4.jpg"), QFileDevice::ReadOwner);
    ASSERT_TRUE(QDir(dir.path()).mkdir("x.jpg"));
    writeBytes(path("notes.txt"), "not a preview");

    std::vector<std::pair<int, int>> steps;
    const RekeyTotals totals = RekeyPreviewDirectory(
        dir.path(), {PreviewKeyState::of("old"), PreviewKeyState::of("new")},
        [&steps](int done, int total) { steps.emplace_back(done, total); });

    // Four files are counted: "x.jpg" is a directory and "notes.txt" is not a preview.
    EXPECT_EQ(totals.files, 4);
    EXPECT_EQ(totals.rekeyed, 1);
    EXPECT_EQ(totals.alreadyDone, 1);
    // Under a third key: no key opens it. Read-only: not converted now,
    // so the change is not complete.
    ASSERT_EQ(totals.left.size(), 1);
    EXPECT_TRUE(totals.left[0].startsWith("3.jpg: "));
    ASSERT_EQ(totals.notConverted.size(), 1);
    EXPECT_TRUE(totals.notConverted[0].startsWith("4.jpg: "));
    EXPECT_FALSE(totals.complete());
    EXPECT_TRUE(totals.stoppedBy.isEmpty());
    // Progress is reported once per counted file and ends at (4, 4).
    EXPECT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps.back(), std::make_pair(4, 4));
    EXPECT_EQ(readBytes(path("1.jpg")), under(plain, "new"));
    EXPECT_EQ(readBytes(path("3.jpg")), under(plain, "third"));
    EXPECT_EQ(readBytes(path("4.jpg")), under(plain, "old"));
    EXPECT_TRUE(QFileInfo(path("x.jpg")).isDir());
    // No temporary file is left beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

TEST_F(KeyChangeDirTest, PreviewsReadWithTheOtherKeyOnlyWhileAChangeIsRecorded)
{
    kv::test::pictureApplication();
    const QByteArray plain = plainPreview();
    writeBytes(path("1.jpg"), under(plain, "old"));
    writeBytes(path("2.jpg"), under(plain, "new"));
    writeBytes(path("3.jpg"), under(plain, "third"));

    // Without a record a file under another key does not open.
    EXPECT_NE(ReadablePreviewBytes(path("1.jpg"), "new"), plain);
    bool ok = true;
    LoadPreview(path("1.jpg"), "new", false, &ok);
    EXPECT_FALSE(ok);

    // With the marker recorded, each file opens under either key of the change.
    writeBytes(marker(), KeyChangeMarkerText({PreviewKeyState::of("old"), PreviewKeyState::of("new")}));
    for (const char* key : {"old", "new"}) {
        SCOPED_TRACE(key);
        for (const char* file : {"1.jpg", "2.jpg"}) {
            EXPECT_EQ(ReadablePreviewBytes(path(QString::fromUtf8(file)), QString::fromUtf8(key)), plain) << file;
            LoadPreview(path(QString::fromUtf8(file)), QString::fromUtf8(key), false, &ok);
            EXPECT_TRUE(ok) << file;
            EXPECT_EQ(PreviewFileSize(path(QString::fromUtf8(file)), QString::fromUtf8(key)), QSize(120, 90)) << file;
        }
        // A third key is outside the recorded change and still does not open.
        EXPECT_NE(ReadablePreviewBytes(path("3.jpg"), QString::fromUtf8(key)), plain);
    }
    // Given the directory, PlainPreviewBytes finds the marker there and also reads the old-key
    // bytes with the new key.
    EXPECT_EQ(PlainPreviewBytes(readBytes(path("1.jpg")), "new", dir.path()), plain);
}

TEST_F(KeyChangeDirTest, OneProgramAtATimeHoldsAChange)
{
    const PreviewKeyChange change{PreviewKeyState{}, PreviewKeyState::of("abc")};
    KeyChangeLock::Status status = KeyChangeLock::Status::None;

    // With no marker there is nothing to take over.
    EXPECT_EQ(KeyChangeLock::takeOver(dir.path(), status), nullptr);
    EXPECT_EQ(status, KeyChangeLock::Status::None);

    // Writes the marker and holds its lock until the returned object is released.
    std::unique_ptr<KeyChangeLock> held = KeyChangeLock::record(dir.path(), change, status);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(status, KeyChangeLock::Status::Held);
    EXPECT_EQ(RecordedKeyChange(dir.path()), change);
    // Only the marker is left: its temporary name is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromLatin1(kKeyChangeMarker)});

    // Held: neither a second record nor a take-over (the lock belongs to the
    // open file, so this very program counts as another).
    EXPECT_EQ(KeyChangeLock::record(dir.path(), change, status), nullptr);
    EXPECT_EQ(status, KeyChangeLock::Status::Busy);
    EXPECT_EQ(KeyChangeLock::takeOver(dir.path(), status), nullptr);
    EXPECT_EQ(status, KeyChangeLock::Status::Busy);

    // Its holder gone without finishing: the change may be taken over.
    held.reset();
    EXPECT_TRUE(QFileInfo::exists(marker()));
    std::unique_ptr<KeyChangeLock> taken = KeyChangeLock::takeOver(dir.path(), status);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(status, KeyChangeLock::Status::Held);
    EXPECT_EQ(taken->change(), change);
    // finish() removes the marker, so no change is recorded afterwards.
    taken->finish();
    EXPECT_FALSE(QFileInfo::exists(marker()));
    EXPECT_FALSE(RecordedKeyChange(dir.path()).has_value());
}

TEST_F(KeyChangeDirTest, AMarkerThatCannotBeReadIsNoChange)
{
    // The status starts as Held so the test shows that takeOver overwrites it with None.
    writeBytes(marker(), "garbage");
    KeyChangeLock::Status status = KeyChangeLock::Status::Held;
    EXPECT_EQ(KeyChangeLock::takeOver(dir.path(), status), nullptr);
    EXPECT_EQ(status, KeyChangeLock::Status::None);
}

TEST_F(KeyChangeDirTest, RecordRefusesADirectoryItCannotWrite)
{
    const QString readOnly = path("ro");
    ASSERT_TRUE(QDir().mkdir(readOnly));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Some accounts can write to the directory whatever its permissions; then this test cannot be
    // run.
    if (QFileInfo(readOnly).isWritable())
        GTEST_SKIP() << "running with rights that ignore permissions";
    KeyChangeLock::Status status = KeyChangeLock::Status::None;
    EXPECT_THROW(KeyChangeLock::record(readOnly, {PreviewKeyState{}, PreviewKeyState::of("k")}, status),
                 kv::common::FileWriteError);
    // The failed record leaves no marker and no temporary file behind.
    EXPECT_TRUE(QDir(readOnly).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
