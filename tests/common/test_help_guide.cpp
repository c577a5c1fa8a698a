// The user guide's context table and where the guide is found.
#include "common/HelpGuide.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::common;

TEST(HelpContextsTest, LinesThatNameAPageOfTheGuideAreRead)
{
    // The table shows each kind of line that is read without being rejected: a header starting
    // with "#", a blank line, a line with spaces around it and a "\r\n" ending, a second 2110, and
    // a line with no title.
    const QByteArray table =
        "# context\tpage\ttitle\n"
        "2110\tplaces.html#places\tPlaces\n"
        "\n"
        "  7400\tfind.html\tFind  \r\n"
        "2110\tother.html#first-one-wins\tAgain\n"
        "3110\tpictures/summary.html#summary\n";
    // Starting at -1 shows that ReadHelpContexts writes the count rather than leaving it as it
    // was.
    int rejected = -1;
    const HelpContexts contexts = ReadHelpContexts(table, &rejected);
    EXPECT_EQ(rejected, 0);
    // Three entries result: the header and the blank line add nothing, and the second 2110 neither
    // replaces the first nor counts as rejected.
    ASSERT_EQ(contexts.size(), 3);
    EXPECT_EQ(contexts[2110].page, "places.html");
    EXPECT_EQ(contexts[2110].anchor, "places");
    EXPECT_EQ(contexts[2110].title, "Places");
    // The spaces and the "\r" around the 7400 line are trimmed from both the number and the title.
    EXPECT_EQ(contexts[7400].page, "find.html");
    EXPECT_EQ(contexts[7400].anchor, "");
    EXPECT_EQ(contexts[7400].title, "Find");
    EXPECT_EQ(contexts[3110].page, "pictures/summary.html");
}

TEST(HelpContextsTest, LinesOutsideTheGuideOrMalformedAreSkipped)
{
    const char* const bad[] = {
        "2110",            // no page
        "x\tplaces.html",  // not a number
        "0\tplaces.html",  // not positive
        "-5\tplaces.html",
        "99999999999\tplaces.html",  // not an int
        "1\t../etc/passwd",          // leaves the guide
        "1\tsub/../../x.html",
        "1\t/etc/passwd",
        "1\thttp://example.com/x.html",  // a scheme
        "1\tfile:///etc/passwd",
        "1\tC:\\guide\\x.html",
        "1\t#anchor-only",
        "1\ta.html#b#c",
        "1\tsub//x.html",
    };
    // Each bad line is read on its own, so each must give an empty table and a count of exactly
    // one.
    for (const char* line : bad) {
        int rejected = 0;
        EXPECT_TRUE(ReadHelpContexts(QByteArray(line) + "\n", &rejected).isEmpty()) << line;
        EXPECT_EQ(rejected, 1) << line;
    }
    // Bytes that are not text at all read as nothing, never a crash.
    EXPECT_TRUE(ReadHelpContexts(QByteArray("\xff\xfe\x00\x01\t\t\n", 7)).isEmpty());
}

TEST(HelpContextsTest, TopicUrlsPointIntoTheGuideOrAtItsContents)
{
    HelpContexts contexts;
    contexts.insert(2110, {"places.html", "places", "Places"});
    contexts.insert(7400, {"find.html", "", "Find"});
    // The guide folder ends in a slash. The URL is the file URL of that folder and the page,
    // followed by "#" and the anchor where there is one.
    const QString guide = "/opt/kv/share/kestrelview/help/";
    EXPECT_EQ(HelpTopicUrl(guide, contexts, 2110).toString(),
              "file:///opt/kv/share/kestrelview/help/places.html#places");
    EXPECT_EQ(HelpTopicUrl(guide, contexts, 7400).toString(), "file:///opt/kv/share/kestrelview/help/find.html");
    // Context 1 is not in the table and 0 is never a valid context, so both open the contents
    // page, index.html.
    EXPECT_EQ(HelpTopicUrl(guide, contexts, 1).toString(), "file:///opt/kv/share/kestrelview/help/index.html");
    EXPECT_EQ(HelpTopicUrl(guide, contexts, 0).toString(), "file:///opt/kv/share/kestrelview/help/index.html");
}

// ShippedFolder prefers share/kestrelview/ beside the program's bin folder once that folder
// exists. Before that, it gives the bin folder itself. Both results end with a slash.
TEST(HelpGuideFolderTest, TheShareFolderBesideTheProgramElseTheProgramsOwn)
{
    QTemporaryDir root;
    const QString bin = root.filePath("bin");
    QDir().mkpath(bin);
    // Nothing shipped yet: the program's own folder, and no guide.
    EXPECT_EQ(ShippedFolder(bin), bin + "/");
    EXPECT_EQ(HelpContentsFile(bin), QString());

    // Creating the help folder also creates share/kestrelview, which is enough for ShippedFolder
    // to switch.
    QDir().mkpath(root.filePath("share/kestrelview/help"));
    EXPECT_EQ(ShippedFolder(bin), root.filePath("share/kestrelview/"));
    EXPECT_EQ(HelpGuideFolder(bin), root.filePath("share/kestrelview/help/"));
    EXPECT_EQ(HelpContentsFile(bin), QString());  // a folder without its contents page
    QFile contents(root.filePath("share/kestrelview/help/index.html"));
    ASSERT_TRUE(contents.open(QIODevice::WriteOnly));
    contents.write("<html></html>");
    contents.close();
    EXPECT_EQ(HelpContentsFile(bin), root.filePath("share/kestrelview/help/index.html"));
}
