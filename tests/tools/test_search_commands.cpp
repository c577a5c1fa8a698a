// kestrelview-catalogue find, run as the real program: the words of the
// quick search, the user's permitted ratings, the index built on the first
// run and kept.
#include "support/TempCatalogue.h"
#include "support/ToolRun.h"

#include "data/QuickSearchTables.h"

#include <QProcess>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

using kv::test::ToolRun;

ToolRun tool(const QStringList& arguments) { return kv::test::RunTool(arguments); }

// Pictures 1 "Zürich old town" and 3 "Zurich lake" (rating 1), 2 "Zürich
// party" (rating 2) with Élodie in it. User 1 may see both ratings, "GUEST"
// only rating 1.
class FindCommandTest : public ::testing::Test {
protected:
    kv::test::TempCatalogue catalogue;

    void SetUp() override
    {
        for (const char* statement : {
                 "Insert Into \"Rating.db\" (RatingDescription) Values ('Open')",
                 "Insert Into \"Rating.db\" (RatingDescription) Values ('Private')",
                 "Insert Into \"RatingList.db\" (UserID, RatingID) Values (1, 1)",
                 "Insert Into \"RatingList.db\" (UserID, RatingID) Values (1, 2)",
                 "Insert Into \"RatingList.db\" (UserID, RatingID) Values (2, 1)",
                 "Insert Into \"User.db\" (LoginName, UserName, SecurityID) Values ('GUEST', 'Guest', 1)",
                 "Insert Into \"PictureInfo.db\" (PictureDescription, RatingID) Values ('Zürich old town', 1)",
                 "Insert Into \"PictureInfo.db\" (PictureDescription, RatingID) Values ('Zürich party', 2)",
                 "Insert Into \"PictureInfo.db\" (PictureDescription, RatingID) Values ('Zurich lake', 1)",
                 "Insert Into \"Person.db\" (PersonDescription) Values ('Élodie Martin')",
                 "Insert Into \"PicturePeople.db\" (PictureID, PersonID) Values (2, 1)",
             }) {
            const ToolRun run = tool({"sql", catalogue.path(), QString::fromUtf8(statement)});
            ASSERT_EQ(run.code, 0) << statement << run.err.toStdString();
        }
    }
};

TEST_F(FindCommandTest, PrintsThePicturesTheUserMaySeeInDescriptionOrder)
{
    const struct {
        QStringList arguments;
        int code;
        QStringList out;
    } cases[] = {
        {{"ZURICH"}, 0, {"3\tZurich lake", "1\tZürich old town", "2\tZürich party"}},
        {{"--user", "GUEST", "zurich"}, 0, {"3\tZurich lake", "1\tZürich old town"}},
        {{"elodie", "--user", "GUEST"}, 1, {}},  // only in a picture the guest may not see
        {{"elodie", "party"}, 0, {"2\tZürich party"}},
        {{"zurich", "ol"}, 0, {"1\tZürich old town"}},  // a word of two letters
    };
    for (const auto& c : cases) {
        const ToolRun run = tool(QStringList{"find", catalogue.path()} + c.arguments);
        EXPECT_EQ(run.code, c.code) << c.arguments.join(' ').toStdString() << run.err.toStdString();
        EXPECT_EQ(run.lines(), c.out) << c.arguments.join(' ').toStdString();
    }
    // The first run built the index; the later ones kept it.
    EXPECT_TRUE(kv::data::quickSearchIndexExists(*catalogue.open(true)));
}

TEST_F(FindCommandTest, BadArgumentsAndAnUnknownUserAreRefused)
{
    const ToolRun noWords = tool({"find", catalogue.path()});
    EXPECT_EQ(noWords.code, 2);
    EXPECT_THAT(noWords.err.toStdString(), HasSubstr("find DIR [--user LOGIN] WORDS..."));
    const ToolRun blanks = tool({"find", catalogue.path(), "  "});
    EXPECT_EQ(blanks.code, 2);
    EXPECT_THAT(blanks.err.toStdString(), HasSubstr("no words to search for"));
    const ToolRun nobody = tool({"find", catalogue.path(), "--user", "NOBODY", "zurich"});
    EXPECT_EQ(nobody.code, 1);
    EXPECT_THAT(nobody.err.toStdString(), HasSubstr("NOBODY"));  // refused by the logon
    EXPECT_TRUE(nobody.lines().isEmpty());
}

}  // namespace
