// kestrelview-catalogue import-legacy, run as the real program on a legacy
// catalogue written with pxlib's own writer.
#include "support/ToolRun.h"
#include "LegacyCatalogue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using kv::test::LegacyCatalogue;
using ::testing::HasSubstr;

namespace {

// What the tool said, as text the matchers read.
struct ToolRun {
    // The default of -1 stays in place only if the run's code is never filled in.
    int code = -1;
    std::string out;
    std::string err;
};

// The output is converted to std::string, so the gmock matchers and the << in assertions can take
// it directly.
ToolRun tool(const QStringList& arguments)
{
    const kv::test::ToolRun run = kv::test::RunTool(arguments);
    return {run.code, run.out.toStdString(), run.err.toStdString()};
}

class LegacyCommandTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // The legacy catalogue is written as the fixture is built. fresh names a folder inside root
    // that does not exist yet: a successful import creates it, and a failed one must leave it
    // missing.
    LegacyCatalogue legacy = LegacyCatalogue::write(root.path());
    QString fresh = root.filePath(QStringLiteral("new"));

    QStringList importArguments() const
    {
        // Each --map-path takes OLD=NEW and rewrites stored paths that begin with OLD. Here the
        // old install folder becomes the folder the legacy writer used, and the photos folder
        // becomes /srv/photos.
        return {
            "import-legacy", legacy.directory,        fresh, "--map-path", "D:\\Kestrelview=" + legacy.installDirectory,
            "--map-path",    "D:\\Photos=/srv/photos"};
    }
};

TEST_F(LegacyCommandTest, ImportsAndPrintsTheReportThatTheOtherCommandsThenRead)
{
    const ToolRun run = tool(importArguments());
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Imported the legacy catalogue into"));
    // This matches the table name followed by two counts, both of them 3.
    EXPECT_THAT(run.out, ::testing::ContainsRegex("PictureInfo +3 +3"));
    EXPECT_THAT(run.out, HasSubstr("Stored paths still of the old machine"));
    EXPECT_THAT(run.out, HasSubstr("Previews: 1 copied from " + legacy.previewDirectory.toStdString()));
    EXPECT_THAT(run.out, HasSubstr("1 picture marked as having a preview without a preview file"));
    EXPECT_THAT(run.err, HasSubstr("PictureInfo: 3 of 3"));
    EXPECT_TRUE(QFile::exists(fresh + "/legacy-import.txt"));

    // The legacy administrators' profile has no "Pack Database"; its
    // Supervisor flag lets the new catalogue's Supervisor grant it.
    EXPECT_EQ(tool({"tables", fresh}).code, 1);
    const ToolRun grant = tool(
        {"sql", fresh, "Update \"Security.db\" Set CanPackDatabase = True Where SecurityID = 1"});
    ASSERT_EQ(grant.code, 0) << grant.err;
    const ToolRun tables = tool({"tables", fresh});
    EXPECT_THAT(tables.out, HasSubstr("Pictures\tPictureInfo\t3\n"));
    EXPECT_THAT(tables.out, HasSubstr("Users\tUser\t2\n"));
    const ToolRun settings = tool({"settings", fresh});
    EXPECT_THAT(settings.out, HasSubstr("PreviewDir\t" + fresh.toStdString() + "/Previews/\n"));
    EXPECT_THAT(settings.out, HasSubstr("EncryptionKey\t(set)\n"));
}

TEST_F(LegacyCommandTest, AMissingMemoFileEndsWithTheReasonAndNoNewDirectory)
{
    // Without its memo file, PictureInfo cannot be read, and the import gives up before it creates
    // fresh.
    QFile::remove(legacy.directory + "/PictureInfo.mb");
    const ToolRun run = tool(importArguments());
    EXPECT_EQ(run.code, 1);
    EXPECT_THAT(run.err, HasSubstr("The memo file of"));
    EXPECT_THAT(run.err, HasSubstr("PictureInfo"));
    EXPECT_THAT(run.err, HasSubstr("Nothing was written to " + fresh.toStdString()));
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST_F(LegacyCommandTest, AWrongCommandLineShowsTheUsage)
{
    // The three command lines lack NEW_DIR, give a --map-path with no '=', and end with --previews
    // but no value. Each prints the usage and ends with exit code 2.
    for (const QStringList& arguments : {QStringList{"import-legacy", legacy.directory},
                                         QStringList{"import-legacy", legacy.directory, fresh, "--map-path", "no"},
                                         QStringList{"import-legacy", legacy.directory, fresh, "--previews"}}) {
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.code, 2) << arguments.join(' ').toStdString();
        EXPECT_THAT(run.err, HasSubstr("import-legacy LEGACY_DIR NEW_DIR"));
    }
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

}  // namespace
