// Finding a catalogued file on the disc its location is labelled with,
// wherever that disc is mounted now, over a replaced volume list.
#include "common/DiscLocator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::common;

namespace {

// Fixture that swaps the global volume list for two discs living under the temporary directory. It
// puts the earlier list back afterwards, so other tests never see these mounts.
class DiscLocatorTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Holds the list that setVolumeList returned in SetUp. TearDown hands it back; without that,
    // later tests would resolve against this fixture's fake discs.
    VolumeList previous;

    void SetUp() override
    {
        // Two discs: "HOLIDAY01" mounted at mnt/g, "OTHER" at mnt/h.
        previous = setVolumeList([this] {
            // The mount points are plain paths inside dir. Nothing exists under them until a test
            // calls make, so each test decides which files each disc holds.
            return QList<MountedVolume>{{"HOLIDAY01", path("mnt/g")}, {"OTHER", path("mnt/h")}};
        });
    }
    void TearDown() override { setVolumeList(std::move(previous)); }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    // Creates any missing parent directories, writes a one-byte file and returns its full path.
    // The test can then compare that path with what LocateFileOnDisc returns.
    QString make(const QString& relative)
    {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return p;
    }
};

TEST_F(DiscLocatorTest, FindsTheFileOnTheLabelledDiscWhereverItIsMounted)
{
    make("mnt/g/Photos/2001/owl.jpg");
    make("mnt/g/2001/owl.jpg");
    make("mnt/g/Trip/lake.jpg");
    make("mnt/g/root.jpg");
    make("mnt/h/Photos/2001/fern.jpg");
    make("here/owl.jpg");
    // Each case gives the stored directory and file name, the disc label and the expected full
    // path. A null QString means the file must not be found. In the drive-letter case,
    // D:\Photos\2001\owl.jpg has two candidates on HOLIDAY01: mnt/g/Photos/2001/owl.jpg and
    // mnt/g/2001/owl.jpg. The longer trailing match wins.
    const struct {
        const char* name;
        QString directory;
        QString file;
        QString label;
        QString expected;
    } cases[] = {
        {"where the catalogue says", path("here") + "/", "owl.jpg", "HOLIDAY01", path("here/owl.jpg")},
        {"drive letter, longest trailing parts first", "D:\\Photos\\2001\\", "owl.jpg", "HOLIDAY01",
         path("mnt/g/Photos/2001/owl.jpg")},
        {"label in another letter case", "D:\\Photos\\2001\\", "owl.jpg", "holiday01",
         path("mnt/g/Photos/2001/owl.jpg")},
        {"a shorter trailing part", "/media/cdrom/Trip/", "lake.jpg", "HOLIDAY01", path("mnt/g/Trip/lake.jpg")},
        {"the disc's root", "E:\\", "root.jpg", "HOLIDAY01", path("mnt/g/root.jpg")},
        {"another label is never used", "D:\\Photos\\2001\\", "fern.jpg", "HOLIDAY01", QString()},
        {"no label", "D:\\Photos\\2001\\", "owl.jpg", "", QString()},
        {"a label no disc has", "D:\\Photos\\2001\\", "owl.jpg", "ARCHIVE", QString()},
        {"a name leading out of the directory", path("here/sub") + "/", "../owl.jpg", "", QString()},
        {"out of the disc", "D:\\Photos\\", "../../root.jpg", "HOLIDAY01", QString()},
    };
    // The case name is streamed into each failure so a broken row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(LocateFileOnDisc(c.directory, c.file, c.label), c.expected) << c.name;
}

TEST_F(DiscLocatorTest, AnEmptyDirectoryNeverResolvesAgainstTheCurrentDirectory)
{
    make("cwd/alone.jpg");
    const QString before = QDir::currentPath();
    // The current directory holds alone.jpg. If an empty stored directory were read as ".", the
    // lookups below would find it.
    ASSERT_TRUE(QDir::setCurrent(path("cwd")));
    EXPECT_EQ(LocateFileOnDisc(QString(), "alone.jpg", QString()), QString());
    EXPECT_EQ(LocateFileOnDisc(QString(), "alone.jpg", "HOLIDAY01"), QString());
    // On the labelled disc an empty directory means its root.
    make("mnt/g/alone.jpg");
    EXPECT_EQ(LocateFileOnDisc(QString(), "alone.jpg", "HOLIDAY01"), path("mnt/g/alone.jpg"));
    // Restores the working directory so later tests resolve relative paths as before.
    QDir::setCurrent(before);
}

// Backslashes and ".." inside a name are accepted. Empty or blank names, "." and any path that
// climbs above its directory are refused.
TEST(StoredFileNameTest, NamesThatStayInTheirDirectory)
{
    for (const char* ok : {"owl.jpg", "sub\\owl.jpg", "a..b.jpg"})
        EXPECT_TRUE(IsSafeStoredFileName(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"", "  ", "../owl.jpg", "..\\owl.jpg", "sub/../../owl.jpg", "."})
        EXPECT_FALSE(IsSafeStoredFileName(QString::fromLatin1(bad))) << bad;
}

}  // namespace
