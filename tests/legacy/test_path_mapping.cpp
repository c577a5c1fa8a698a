// Stored paths of the old machine moved by --map-path OLD=NEW.
#include "legacy/PathMapping.h"

#include <gtest/gtest.h>

using namespace kv::legacy;

TEST(PathMappingTest, ReadsTheOptionAndRefusesAnEmptySide)
{
    // Both sides lose their trailing separator, so "D:\Photos\" is stored as "D:\Photos" and
    // "/srv/photos/" as "/srv/photos".
    const std::optional<PathMapping> m = ParsePathMapping(QStringLiteral("D:\\Photos\\=/srv/photos/"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->from, QStringLiteral("D:\\Photos"));
    EXPECT_EQ(m->to, QStringLiteral("/srv/photos"));
    // The input is refused with no '=', with an empty old side, with an empty new side, or when
    // empty.
    for (const char* bad : {"D:\\Photos", "=/srv", "D:\\Photos=", ""})
        EXPECT_FALSE(ParsePathMapping(QString::fromLatin1(bad))) << bad;
}

TEST(PathMappingTest, MovesPathsInsideTheLongestMatchingFolder)
{
    // The mappings are listed shortest first, so the "2003" case shows that the longest matching
    // folder wins whatever the order. Matching ignores case and takes '/' or '\' alike.
    const PathMapper mapper({*ParsePathMapping(QStringLiteral("D:\\Photos=/srv/photos")),
                             *ParsePathMapping(QStringLiteral("d:\\photos\\2003=/archive/2003")),
                             *ParsePathMapping(QStringLiteral("E:=/media/cd")),
                             *ParsePathMapping(QStringLiteral("\\\\server\\share=/mnt/share"))});
    const struct {
        const char* path;
        const char* moved;  // nullptr: no mapping holds it
    } cases[] = {
        {"D:\\Photos\\2001\\", "/srv/photos/2001/"},
        {"D:\\Photos", "/srv/photos"},
        {"d:/PHOTOS/x.jpg", "/srv/photos/x.jpg"},
        {"D:\\Photos\\2003\\Sommer\\", "/archive/2003/Sommer/"},
        {"D:\\Photos2\\x", nullptr},
        {"E:\\", "/media/cd/"},
        {"E:\\Tray 4\\a.jpg", "/media/cd/Tray 4/a.jpg"},
        {"\\\\server\\share\\pics", "/mnt/share/pics"},
        {"C:\\Photos", nullptr},
        {"/already/here", nullptr},
    };
    // "D:\Photos2\x" stays unmapped because a match must end at a folder boundary. What follows
    // the match keeps its trailing separator, written with '/'.
    for (const auto& c : cases) {
        const std::optional<QString> moved = mapper.map(QString::fromLatin1(c.path));
        if (c.moved)
            EXPECT_EQ(moved.value_or(QStringLiteral("(none)")), QString::fromLatin1(c.moved)) << c.path;
        else
            EXPECT_FALSE(moved) << c.path;
    }
}

TEST(PathMappingTest, TellsPathsOfTheOldMachine)
{
    // A drive letter, a backslash or a "\\" share marks a path as foreign, even when it is
    // relative.
    for (const char* foreign : {"C:\\x", "c:", "Templates\\Index.htm", "\\\\server\\share"})
        EXPECT_TRUE(IsForeignPath(QString::fromLatin1(foreign))) << foreign;
    for (const char* native : {"/srv/photos", "beach.jpg", "", "notes.txt"})
        EXPECT_FALSE(IsForeignPath(QString::fromLatin1(native))) << native;
}
