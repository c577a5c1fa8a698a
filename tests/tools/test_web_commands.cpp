// kestrelview-catalogue generate-album, run as the real program on a
// catalogue in a temporary directory with the fixture templates.
#include "pictures/PictureTestFiles.h"
#include "support/ToolRun.h"
#include "support/QtPrinters.h"
#include "support/TempCatalogue.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using kv::test::ToolRun;

// KV_SITE_FIXTURES is a compile-time definition naming the directory of fixture templates; album 1
// and the person template point into it.
const QString kFixtures = QStringLiteral(KV_SITE_FIXTURES);

// Pictures 1 "Beach" and 3 "Cliffs" (rating 1) and 2 "Private" (rating 2)
// in album 1; album 2 names templates that do not exist. User 1 may see
// both ratings, user 2 "GUEST" only rating 1.
class WebCommandTest : public ::testing::Test {
protected:
    kv::test::TempCatalogue catalogue;
    // Holds the previews and each generated site; out() names paths inside it.
    QTemporaryDir work;

    void SetUp() override
    {
        // The previews live inside work so that the last refusal case can aim generate-album at
        // this very directory.
        const QString previews = work.filePath(QStringLiteral("previews"));
        QDir().mkpath(previews);
        // One flat 40x30 JPEG per picture, named <id>.jpg in the preview directory.
        for (int id : {1, 2, 3})
            kv::test::writeBytes(previews + QStringLiteral("/%1.jpg").arg(id), kv::test::flatJpeg(40, 30, 3, false));
        for (const QString& statement : {
                 // PreviewDir is stored with a trailing '/' after the path.
                 QStringLiteral("Update \"Settings.db\" Set PreviewDir = '%1/', PersonTemplate = '%2/Person.htm'")
                     .arg(previews, kFixtures),
                 QStringLiteral("Insert Into \"Rating.db\" (RatingDescription) Values ('Open')"),
                 QStringLiteral("Insert Into \"Rating.db\" (RatingDescription) Values ('Private')"),
                 QStringLiteral("Insert Into \"RatingList.db\" (UserID, RatingID) Values (1, 1)"),
                 QStringLiteral("Insert Into \"RatingList.db\" (UserID, RatingID) Values (1, 2)"),
                 QStringLiteral("Insert Into \"RatingList.db\" (UserID, RatingID) Values (2, 1)"),
                 QStringLiteral(
                     "Insert Into \"User.db\" (LoginName, UserName, SecurityID) Values ('GUEST', 'Guest', 1)"),
                 QStringLiteral("Insert Into \"PictureInfo.db\" (PictureDescription, RatingID) Values ('Beach', 1)"),
                 QStringLiteral("Insert Into \"PictureInfo.db\" (PictureDescription, RatingID) Values ('Private', 2)"),
                 QStringLiteral("Insert Into \"PictureInfo.db\" (PictureDescription, RatingID) Values ('Cliffs', 1)"),
                 QStringLiteral("Insert Into \"Album.db\" (AlbumDescription, AlbumIndexTemplate, AlbumDetailTemplate) "
                                "Values ('Summer', '%1/Index.html', '%1/Detail.html')")
                     .arg(kFixtures),
                 QStringLiteral("Insert Into \"Album.db\" (AlbumDescription, AlbumIndexTemplate, AlbumDetailTemplate) "
                                "Values ('Lost', '%1/lost/none.html', '%1/lost/none.html')")
                     .arg(work.path()),
             }) {
            // Setup goes through the tool's own sql command, and ASSERT_EQ ends SetUp at the first
            // statement that fails.
            const ToolRun run = tool({"sql", catalogue.path(), statement});
            ASSERT_EQ(run.code, 0) << run.err.toStdString();
        }
        // Puts pictures 1, 2 and 3 into album 1.
        for (int id : {1, 2, 3})
            tool({"sql", catalogue.path(),
                  QStringLiteral("Insert Into \"AlbumList.db\" (AlbumID, AlbumPictureID) Values (1, %1)").arg(id)});
    }

    static ToolRun tool(const QStringList& arguments) { return kv::test::RunTool(arguments); }

    // Only builds a path; nothing is created, so the tests can check whether a site directory
    // appeared.
    QString out(const char* name) const { return work.filePath(QString::fromLatin1(name)); }
    QStringList detailPages(const char* site) const
    {
        // Lists files only, sorted by name, so the comparisons do not depend on directory order.
        return QDir(out(site) + QStringLiteral("/detail")).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(WebCommandTest, GeneratesTheAlbumWithTheUsersRatings)
{
    // The run has no --user, and its output includes the Private picture 2, which only user 1 may
    // see.
    const ToolRun admin = tool({"generate-album", catalogue.path(), "1", out("site")});
    ASSERT_EQ(admin.code, 0) << admin.err.toStdString();
    // Stderr must be empty, not just the exit code zero.
    EXPECT_EQ(admin.err, QString());
    // The pages written, then the summary line; pictures ordered by name.
    EXPECT_THAT(
        admin.lines(),
        ElementsAre(out("site") + QStringLiteral("/detail/1.html"), out("site") + QStringLiteral("/detail/3.html"),
                    out("site") + QStringLiteral("/detail/2.html"), out("site") + QStringLiteral("/index.html"),
                    QStringLiteral("Wrote 4 pages for 3 pictures")));

    // The lower-case "guest" reaches GUEST without a password, while the unknown user below is
    // asked for one and shown as NOBODY.
    const ToolRun guest = tool({"generate-album", catalogue.path(), "1", out("guest"), "--user", "guest"});
    ASSERT_EQ(guest.code, 0) << guest.err.toStdString();
    // Picture 2 has rating 2, which GUEST may not see, so it gets no page.
    EXPECT_EQ(detailPages("guest"), QStringList({"1.html", "3.html"}));
    EXPECT_TRUE(QFile::exists(out("guest") + QStringLiteral("/preview/3.jpg")));
    // Previews are copied only for the pictures that get a page.
    EXPECT_FALSE(QFile::exists(out("guest") + QStringLiteral("/preview/2.jpg")));
}

// Each refusal must return its code and stderr, print no lines, and create no site directory.
TEST_F(WebCommandTest, RefusalsWriteNothing)
{
    const struct {
        const char* name;
        QStringList arguments;
        int code;
        // The full expected stderr; null where only part of the message is checked.
        const char* err;
    } cases[] = {
        {"missing templates",
         {"generate-album", catalogue.path(), "2", out("site")},
         1,
         "kestrelview-catalogue: Error: Index Template File Does Not Exist\n"
         "kestrelview-catalogue: Error: Detail Template File Does Not Exist\n"},
        {"unknown user",
         {"generate-album", catalogue.path(), "1", out("site"), "--user", "nobody"},
         1,
         "kestrelview-catalogue: the user NOBODY needs a password: give it in a file named by --password-file, in "
         "KV_PASSWORD, or on a terminal\n"},
        {"unknown album",
         {"generate-album", catalogue.path(), "9", out("site")},
         1,
         "kestrelview-catalogue: Error: There Is No Album 9\n"},
        {"bad album number",
         {"generate-album", catalogue.path(), "x", out("site")},
         2,
         "usage: kestrelview-catalogue generate-album DIR ALBUM_ID OUT [--replace]\n"},
        {"the preview directory as the site", {"generate-album", catalogue.path(), "1", out("previews")}, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = tool(c.arguments);
        EXPECT_EQ(run.code, c.code);
        if (c.err)
            EXPECT_EQ(run.err, QString::fromLatin1(c.err));
        else
            EXPECT_TRUE(run.err.contains(QStringLiteral("Is The Preview Directory"))) << run.err.toStdString();
        EXPECT_THAT(run.lines(), IsEmpty());
        // Checked in every case; for the previews case, the check at the end shows that the
        // previews directory kept its files.
        EXPECT_FALSE(QFileInfo::exists(out("site")));
    }
    // The three previews survive being named as the output.
    EXPECT_THAT(QDir(out("previews")).entryList(QDir::Files, QDir::Name),
                ElementsAre(QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("3.jpg")));
}

// OUT holding files but no list of generated files (an earlier version's
// site, or a picture folder) is cleared only with --replace.
TEST_F(WebCommandTest, AnUnlistedOutIsReplacedOnlyWhenAsked)
{
    QDir().mkpath(out("old"));
    // The page text is 25 bytes long, and the size check below uses that length to show the file
    // was left alone.
    kv::test::writeBytes(out("old") + QStringLiteral("/index.html"), "an earlier version's page");
    const ToolRun kept = tool({"generate-album", catalogue.path(), "1", out("old")});
    EXPECT_EQ(kept.code, 1);
    EXPECT_TRUE(kept.err.contains(QStringLiteral("Run again with --replace"))) << kept.err.toStdString();
    EXPECT_THAT(kept.lines(), IsEmpty());
    EXPECT_EQ(QFile(out("old") + QStringLiteral("/index.html")).size(), 25);
    // With --replace, the old content gives way to all three detail pages.
    const ToolRun replaced = tool({"generate-album", catalogue.path(), "1", out("old"), "--replace"});
    EXPECT_EQ(replaced.code, 0) << replaced.err.toStdString();
    EXPECT_THAT(detailPages("old"),
                ElementsAre(QStringLiteral("1.html"), QStringLiteral("2.html"), QStringLiteral("3.html")));
    // Listed now: the next run asks nothing.
    EXPECT_EQ(tool({"generate-album", catalogue.path(), "1", out("old"), "--user", "guest"}).code, 0);
    // The guest run on a listed OUT leaves no 2.html from the run before, so listed files the new
    // run does not write are removed.
    EXPECT_THAT(detailPages("old"), ElementsAre(QStringLiteral("1.html"), QStringLiteral("3.html")));
}

}  // namespace
