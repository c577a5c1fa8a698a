// Generated web sites: album sites and address and birthday pages written
// from the fixture templates into a temporary generate directory, read back
// as a browser would (check_site.py: libxml2's HTML parser, a strict tag
// check, every href and src resolved to a file of the site), the templates'
// section rules, and the refusals that keep previews and sources safe.
#include "FormatFixtures.h"
#include "pictures/PictureTestFiles.h"
#include "support/QtPrinters.h"
#include "support/TempCatalogue.h"
#include "support/TestFiles.h"

#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "data/LoginData.h"
#include "data/SystemInfo.h"
#include "pictures/JpegCodec.h"
#include "pictures/Previews.h"
#include "security/SecurityData.h"
#include "web/CurrentRecords.h"
#include "web/PageGeneration.h"
#include "web/site/SiteLists.h"
#include "web/Templates.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace kv::web;
using kv::common::MessageAnswer;
using kv::common::ScriptedMessages;
using kv::data::SystemInfo;
using kv::test::readFile;
using kv::test::writeFile;
using kv::test::formats::WithExifOrientation;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// The page or message text holds the part.
QString asText(const char* text) { return QString::fromUtf8(text); }
// With these two overloads HasText accepts a C string literal or a QString as the part to look
// for.
QString asText(const QString& text) { return text; }
// Converts arg to QString before searching, so the matcher works on pages, message texts and
// anything else convertible to QString.
MATCHER_P(HasText, part, "holds " + asText(part).toStdString()) { return QString(arg).contains(asText(part)); }

// The fixture directory is fixed at build time through KV_SITE_FIXTURES.
const QString kFixtures = QStringLiteral(KV_SITE_FIXTURES);

QString fixture(const char* name) { return kFixtures + QLatin1Char('/') + QString::fromLatin1(name); }

// code stays -1 unless the checker ran to a normal exit. A crash or a timeout therefore counts as
// a failure, never as success.
struct CheckRun {
    int code = -1;
    QString output;
};

// Runs check_site.py on a generated site.
CheckRun checkSite(const QString& site)
{
    QProcess p;
    // Merging the channels makes output hold the checker's diagnostics from both stdout and
    // stderr. The tests compare that with an empty string, so any message at all counts.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KV_PYTHON), {QStringLiteral(KV_SITE_CHECKER), site});
    EXPECT_TRUE(p.waitForFinished(60000));
    // If the process did not exit normally, its exit code is not used and -1 is returned instead.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Every file below a directory (relative paths, sorted) with its bytes.
QMap<QString, QByteArray> treeContents(const QString& directory)
{
    QMap<QString, QByteArray> files;
    // QDir::Hidden takes in dot files too, so a snapshot misses nothing that a run might write or
    // delete.
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the directory and QMap keeps them sorted, so two snapshots of the
        // same tree compare equal with operator==.
        files.insert(QDir(directory).relativeFilePath(path), readFile(path));
    }
    return files;
}

QString pageText(const QString& path) { return QString::fromUtf8(readFile(path)); }

// Stands in for the shell. openDocument records each file name and reports success without opening
// anything, so a test can check which file a run offered to open.
class RecordingLauncher : public kv::common::ShellLauncher {
public:
    QStringList opened;
    bool openUrl(const QUrl&) override { return true; }
    int openDocument(const QString& fileName, bool) override
    {
        opened << fileName;
        return 0;
    }
};

// Pictures 4 "Harbour", 9 "Lighthouse", 2 "Dunes" (found in this order),
// 7 "Alone" with nobody; people 1 Ann Adams (picture 4, born 5 June 1950),
// 2 Bob Baker (born 20 June 1960, no picture), 3 Cy avery. Picture 9 has
// Ann and Bob, picture 4 photographer Cy, all in album 1 "Summer".
// Previews are scrambled with the key "secret".
class PageGenerationTest : public ::testing::Test {
protected:
    kv::test::OpenDataModule m;
    QTemporaryDir work;
    RecordingLauncher launcher;
    // Holds the launcher that was installed before SetUp, so TearDown can put it back.
    kv::common::ShellLauncher* previousLauncher = nullptr;

    QString path(const QString& name) const { return work.filePath(name); }
    QString site() const { return path(QStringLiteral("site")); }
    QString sitePath(const QString& name) const { return site() + QLatin1Char('/') + name; }

    // Fills the catalogue, the settings and the generation state from scratch for each test, so
    // nothing carries over from an earlier test.
    void SetUp() override
    {
        kv::test::pictureApplication();
        auto exec = [this](const char* sql) { m.db().exec(QString::fromUtf8(sql)); };
        exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone')");
        // The place description contains markup characters so that the escaping of record values
        // can be seen on the detail page.
        exec("INSERT INTO Place (PlaceID, PlaceDescription) VALUES (1, 'Coast <&>')");
        exec(
            "INSERT INTO Person (PersonID, PersonDescription, Birthdate, PersonPicture, Address1, Email) VALUES "
            "(1, 'Ann Adams', '1950-06-05', 4, '1 Main St', 'ann@example.org'), "
            "(2, 'Bob Baker', '1960-06-20', NULL, '2 Side St', NULL), "
            "(3, 'Cy avery', NULL, NULL, NULL, NULL)");
        exec("INSERT INTO Album (AlbumID, AlbumDescription) VALUES (1, 'Summer')");
        exec(
            "INSERT INTO PictureInfo (PictureID, PictureDescription, PlaceID, PhotograherID, RatingID) VALUES "
            "(4, 'Harbour', 1, 3, 1), (9, 'Lighthouse', 1, NULL, 1), (2, 'Dunes', NULL, NULL, 1), "
            "(7, 'Alone', NULL, NULL, 1)");
        exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (9, 1), (9, 2)");
        exec("INSERT INTO AlbumList (AlbumPictureID, AlbumID) VALUES (4, 1), (9, 1), (2, 1)");
        // Only rating 1 is permitted and rating enforcement is on, so any picture given another
        // rating drops out of a run.
        m.dm.PermittedRatings.append(1);
        kv::security::SecurityData().EnforceRating = true;

        // SystemInfo is reset to its defaults first, so settings such as the preview size and the
        // index name start from known values.
        SystemInfo() = kv::data::TSystemInfo();
        kv::data::TSystemInfo& info = SystemInfo();
        // Each directory setting ends in a separator because the code joins names straight onto
        // it, as in ExtraFiles + "style/site.css".
        info.PreviewDir = kv::common::AddTrailingBackslash(path(QStringLiteral("previews")));
        info.EncryptionKey = QStringLiteral("secret");
        info.GenerateLocation = kv::common::AddTrailingBackslash(site());
        info.ExtraFiles = kv::common::AddTrailingBackslash(path(QStringLiteral("extra")));
        info.ImageDirectory = kv::common::AddTrailingBackslash(path(QStringLiteral("images")));
        info.PersonTemplate = fixture("Person.htm");
        QDir().mkpath(info.PreviewDir);
        // Each picture gets a 200 x 150 preview drawn with its own id as a parameter, so the
        // previews differ from one another. The preview dimensions that the later tests expect
        // follow from this size.
        for (qint64 id : {4, 9, 2, 7})
            kv::pictures::WritePreview(id, kv::test::gradientPicture(200, 150, 12, quint32(id)));
        // The extra files and images are nested at several depths to check that copying is
        // recursive.
        writeFile(info.ExtraFiles + QStringLiteral("style/site.css"), "body { font-family: sans-serif; }\n");
        writeFile(info.ExtraFiles + QStringLiteral("notes/deep/er/readme.txt"), "extra\n");
        writeFile(info.ImageDirectory + QStringLiteral("logo.jpg"), kv::test::flatJpeg(8, 8, 3, false));
        writeFile(info.ImageDirectory + QStringLiteral("icons/star.jpg"), kv::test::flatJpeg(4, 4, 3, false));

        CurrentRecords() = TCurrentRecords();
        Generation() = TGenerationState();
        // A fixed clock makes the ages and any time shown on the pages the same on every run.
        Generation().Now = [] { return QDateTime(QDate(2023, 3, 1), QTime(10, 20, 30)); };
        // installShellLauncher returns the launcher it replaces, which TearDown reinstalls.
        previousLauncher = kv::common::installShellLauncher(&launcher);
    }

    // Resets the login, the launcher, the settings and the generation state that the tests change.
    // CurrentRecords is reset in SetUp instead.
    void TearDown() override
    {
        kv::data::LoginData() = kv::data::TLoginData();
        kv::common::installShellLauncher(previousLauncher);
        SystemInfo() = kv::data::TSystemInfo();
        Generation() = TGenerationState();
    }

    // Replaces the search result with the given ids in the given order. The album index lists the
    // pictures in this order and the detail pages' neighbour links follow it.
    void find(std::initializer_list<qint64> ids)
    {
        m.dm.SearchResult.clear();
        for (qint64 id : ids)
            m.dm.SearchResult.append(id);
    }

    // askToOpen decides whether the run asks, after success, if it should open the index.
    GenerationResult album(bool askToOpen = false)
    {
        return GenerateAlbumSite(m.dm, fixture("Index.html"), fixture("Detail.html"), askToOpen);
    }

    // The template is parsed into shared state before the entries are set and the page is
    // generated, because GenerateReportPage reads both from PageRun and the parsed template.
    GenerationResult report(ReportKind kind, const QStringList& entries)
    {
        ParseReportTemplate(fixture(kind == ReportKind::Address ? "Address.htm" : "Birthday.htm"));
        PageRun().ReportEntries = entries;
        return GenerateReportPage(m.dm, kind);
    }

    // Two footer lines, each ended by CR LF, which is how every generated page must end.
    static QString footerEnd()
    {
        return PageFooter().at(0) + QStringLiteral("\r\n") + PageFooter().at(1) + QStringLiteral("\r\n");
    }
};

TEST_F(PageGenerationTest, AlbumSiteIsCompleteAndEveryLinkResolves)
{
    // No answers are scripted, and the empty message list at the end shows that a plain run asks
    // nothing.
    ScriptedMessages messages;
    // A snapshot taken before the run. Comparing it with the tree afterwards shows that the run
    // changed no catalogue preview.
    const QMap<QString, QByteArray> previews = treeContents(SystemInfo().PreviewDir);
    find({4, 9, 2});
    const GenerationResult result = album();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_THAT(messages.texts(), IsEmpty());

    const CheckRun check = checkSite(site());
    EXPECT_EQ(check.code, 0) << check.output.toStdString();
    // Success means exit code 0 and no output at all, so even a warning from the checker fails the
    // test.
    EXPECT_EQ(check.output, QString());

    // The neighbour links go round: no link to a page the run never writes.
    const auto navigation = [this](const char* page) {
        const QString text = pageText(sitePath(QStringLiteral("detail/")) + QString::fromLatin1(page));
        for (const QString& line : text.split(QStringLiteral("\r\n")))
            if (line.contains(QStringLiteral("Previous</A>")))
                return line;
        return QString();
    };
    // The search order is 4, 9, 2, so page 9 sits between 4 and 2. Page 4, the first, links back
    // to 2, the last, and page 2 links forward to 4.
    EXPECT_THAT(navigation("9.html"), HasText("<A HREF=\"4.html\">Previous</A>"));
    EXPECT_THAT(navigation("9.html"), HasText("<A HREF=\"2.html\">Next</A>"));
    EXPECT_THAT(navigation("4.html"), HasText("<A HREF=\"2.html\">Previous</A>"));
    EXPECT_THAT(navigation("2.html"), HasText("<A HREF=\"4.html\">Next</A>"));

    // The index lists the pictures in the order found, values escaped.
    const QString index = pageText(sitePath(QStringLiteral("index.html")));
    const qsizetype harbour = index.indexOf(QStringLiteral("Harbour"));
    // The check harbour > 0 rules out -1, which indexOf returns for a missing word, before the
    // three positions are compared.
    EXPECT_TRUE(harbour > 0 && harbour < index.indexOf(QStringLiteral("Lighthouse"))
                && index.indexOf(QStringLiteral("Lighthouse")) < index.indexOf(QStringLiteral("Dunes")));
    EXPECT_THAT(index, Not(HasText("%DeleteLine%")));
    // The place's "<&>" appears escaped on the detail page.
    EXPECT_THAT(pageText(sitePath(QStringLiteral("detail/4.html"))), HasText("Coast &lt;&amp;&gt;"));

    // Every page ends with the two footer lines and CR LF.
    for (const QString& page : result.pagesWritten)
        EXPECT_TRUE(pageText(page).endsWith(footerEnd())) << page.toStdString();
    // Three detail pages, one for each picture found, plus the index. Persons 1 and 2 appear in
    // picture 9 and person 3 photographed picture 4, which gives person pages p1 to p3. Picture 7
    // was not found and gets no page.
    QStringList written;
    for (const QString& page : result.pagesWritten)
        written << QDir(site()).relativeFilePath(page);
    written.sort();
    EXPECT_THAT(written, ElementsAre(QStringLiteral("detail/2.html"), QStringLiteral("detail/4.html"),
                                     QStringLiteral("detail/9.html"), QStringLiteral("detail/p1.html"),
                                     QStringLiteral("detail/p2.html"), QStringLiteral("detail/p3.html"),
                                     QStringLiteral("index.html")));

    // Extra files and images at any depth.
    EXPECT_EQ(readFile(sitePath(QStringLiteral("notes/deep/er/readme.txt"))), QByteArray("extra\n"));
    // Files in a subfolder of the image directory are copied byte for byte.
    EXPECT_EQ(readFile(sitePath(QStringLiteral("images/icons/star.jpg"))),
              readFile(SystemInfo().ImageDirectory + QStringLiteral("icons/star.jpg")));

    // Plain preview copies; the catalogue's previews stay scrambled.
    for (const char* name : {"4.jpg", "9.jpg", "2.jpg", "-1.jpg"}) {
        const QByteArray copy = readFile(sitePath(QStringLiteral("preview/")) + QString::fromLatin1(name));
        EXPECT_TRUE(kv::pictures::jpeg::Decodes(copy)) << name;
    }
    // Picture 7 is not in the search result, so its preview is not copied.
    EXPECT_FALSE(QFile::exists(sitePath(QStringLiteral("preview/7.jpg"))));
    // The catalogue's own preview of picture 4 still does not decode, so it is still scrambled
    // after the run.
    EXPECT_FALSE(kv::pictures::jpeg::Decodes(readFile(kv::pictures::PreviewPath(4))));
    EXPECT_EQ(treeContents(SystemInfo().PreviewDir), previews);
    // After a run, its temporary state is emptied again: no previews are still waiting and the
    // album's picture section is cleared.
    EXPECT_THAT(Generation().NeededPreviews, IsEmpty());
    EXPECT_THAT(PageRun().Album.PictureSection, IsEmpty());
}

TEST_F(PageGenerationTest, OnePictureLinksToItselfAndTheOpenQuestion)
{
    // The single Yes answers the question asked after the run, so the launcher is asked to open
    // the index at the generate location.
    ScriptedMessages messages({MessageAnswer::Yes});
    find({7});
    ASSERT_TRUE(album(true).ok);
    // With only one picture found, the Previous and Next links both point to the picture's own
    // page.
    EXPECT_THAT(pageText(sitePath(QStringLiteral("detail/7.html"))),
                HasText("<A HREF=\"7.html\">Previous</A> | <A HREF=\"../index.html\">Index</A> | "
                        "<A HREF=\"7.html\">Next</A>"));
    EXPECT_THAT(messages.texts(),
                ElementsAre(QStringLiteral("Web Page Based Report Created, Do You Want To Open The Report?")));
    EXPECT_THAT(launcher.opened, ElementsAre(SystemInfo().GenerateLocation + QStringLiteral("index.html")));
    // checkSite is called a second time only to show the checker's output when the first call
    // fails.
    EXPECT_EQ(checkSite(site()).code, 0) << checkSite(site()).output.toStdString();
}

// Writes a broken index by hand so the checker can be seen to report each kind of fault. A mailto
// link is exempt from the link checks, which is why "MailTo" never appears in the output.
TEST_F(PageGenerationTest, CheckerFindsBrokenPages)
{
    // The checker itself: a misnested tag, a tag left open, a dangling link
    // and a link out of the site are each reported.
    writeFile(sitePath(QStringLiteral("index.html")),
              "<html><body><p><b>x</p></b><div><A HREF=\"detail\\p5.html\">p</A><img src=\"../../etc/passwd\">"
              "<A HREF=\"MailTo:a@b\">m</A><A HREF=\"http://x/\">w</A>");
    const CheckRun check = checkSite(site());
    // The checker exits with code 1 when it has found faults.
    EXPECT_EQ(check.code, 1);
    EXPECT_THAT(check.output, HasText("Opening and ending tag mismatch"));
    EXPECT_THAT(check.output, HasText("<div> of line 1 is never closed"));
    EXPECT_THAT(check.output, HasText("no file detail/p5.html"));
    EXPECT_THAT(check.output, HasText("leaves the site"));
    EXPECT_THAT(check.output, Not(HasText("MailTo")));
}

TEST_F(PageGenerationTest, ReportPagesGroupAndLink)
{
    // One No per case turns down the offer to open each report page.
    ScriptedMessages messages({MessageAnswer::No, MessageAnswer::No, MessageAnswer::No});
    const struct {
        const char* name;
        ReportKind kind;
        QStringList entries;
        QStringList headings;
    } cases[] = {
        {"address page: one group per first letter",
         ReportKind::Address,
         {"Adams,Ann\t1", "Baker,Bob\t2"},
         {"<h2>A</h2>", "<h2>B</h2>"}},
        {"letter case is ignored",
         ReportKind::Address,
         {"Adams,Ann\t1", "avery,Cy\t3", "Avery,Dee\t3"},
         {"<h2>A</h2>"}},
        {"birthdays of one month", ReportKind::Birthday, {"0605Adams,Ann\t1", "0620Baker,Bob\t2"}, {"<h2>June</h2>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The site is removed before each case, so the checker and the page check see only that
        // case's report.
        QDir(site()).removeRecursively();
        const GenerationResult result = report(c.kind, c.entries);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        const QString page = sitePath(c.kind == ReportKind::Address ? QStringLiteral("address.html")
                                                                    : QStringLiteral("birthday.html"));
        const QString text = pageText(page);
        QStringList headings;
        // Only the group headings, which start their own line, are gathered. This shows the number
        // of groups and their order.
        for (const QString& line : text.split(QStringLiteral("\r\n")))
            if (line.startsWith(QStringLiteral("<h2>")))
                headings << line;
        EXPECT_EQ(headings, c.headings);
        for (const QString& entry : c.entries)
            EXPECT_THAT(text, HasText(QStringLiteral("<A HREF=\"detail\\p") + entry.section('\t', 1)));
        EXPECT_TRUE(text.endsWith(footerEnd()));
        const CheckRun check = checkSite(site());
        EXPECT_EQ(check.code, 0) << check.output.toStdString();
    }
    // Ages on the birthday page are reached by the end of the month.
    EXPECT_THAT(pageText(sitePath(QStringLiteral("birthday.html"))), HasText("Ann Adams</A> (73  )"));
    // The run empties the report entries once it has written the page.
    EXPECT_THAT(PageRun().ReportEntries, IsEmpty());
}

TEST_F(PageGenerationTest, PersonPagesBelongToTheirRun)
{
    ScriptedMessages messages({MessageAnswer::No});
    // Without a person template: no person links, no person pages.
    SystemInfo().PersonTemplate = path(QStringLiteral("templates/missing.htm"));
    ASSERT_TRUE(report(ReportKind::Address, {"Adams,Ann\t1", "Baker,Bob\t2"}).ok);
    EXPECT_THAT(pageText(sitePath(QStringLiteral("address.html"))), Not(HasText("p1.html")));
    EXPECT_FALSE(QFileInfo::exists(sitePath(QStringLiteral("detail"))));

    // An address run with person pages, then an album without people in a
    // new directory: none of the earlier people's pages there.
    SystemInfo().PersonTemplate = fixture("Person.htm");
    ASSERT_TRUE(report(ReportKind::Address, {"Adams,Ann\t1", "Baker,Bob\t2"}).ok);
    EXPECT_TRUE(QFile::exists(sitePath(QStringLiteral("detail/p2.html"))));
    // The second run goes to a new directory. Picture 7 has no people, so none of the earlier
    // run's person pages are written there.
    SystemInfo().GenerateLocation = kv::common::AddTrailingBackslash(path(QStringLiteral("second")));
    find({7});
    const GenerationResult second = album();
    ASSERT_TRUE(second.ok);
    // The index and detail/7.html are the only two pages written.
    EXPECT_EQ(second.pagesWritten.size(), 2);
    EXPECT_THAT(QDir(path(QStringLiteral("second/detail"))).entryList(QDir::Files),
                ElementsAre(QStringLiteral("7.html")));
    EXPECT_EQ(checkSite(path(QStringLiteral("second"))).code, 0);
}

// A generate directory that is not a folder of its own is refused before
// anything is written or removed, whichever folder it collides with.
TEST_F(PageGenerationTest, RefusalsLeavePreviewsAndSourcesAlone)
{
    const QString previewDir = SystemInfo().PreviewDir;
    const QString originals = path(QStringLiteral("originals/"));
    // The original picture and the storage location in the database make the work directory hold a
    // source folder that the refusal cases can collide with.
    writeFile(originals + QStringLiteral("IMG_0001.jpg"), "an original");
    m.db().exec(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, StorageLocationDescriptio, Directory) "
                               "VALUES (1, 'Holiday', '%1')")
                    .arg(originals));
    // A file in the place where a directory would be, for the "not a directory" case.
    writeFile(path(QStringLiteral("a-file")), "not a directory");
    // A person template in the templates folder, so that the generate location can be put on the
    // template's folder or below it.
    writeFile(path(QStringLiteral("templates/Person.htm")), "<p>%PersonName%</p>\n");
    using Info = kv::data::TSystemInfo;
    const struct {
        const char* name;
        // A pointer to a member of TSystemInfo, so each case changes exactly one setting.
        QString Info::*setting;
        QString value;
        const char* message;
    } cases[] = {
        {"the preview directory itself", &Info::GenerateLocation, previewDir, "Is The Preview Directory"},
        {"a generate directory holding it", &Info::PreviewDir,
         SystemInfo().GenerateLocation + QStringLiteral("preview/"), "Holds The Preview Directory"},
        {"a file", &Info::GenerateLocation, path(QStringLiteral("a-file")), "The Generate Location Is Not A Directory"},
        {"no generate location", &Info::GenerateLocation, QString(), "No Generate Location"},
        {"extra files around the site", &Info::ExtraFiles, work.path() + QStringLiteral("/"),
         "Lies Inside The Extra Files Directory"},
        {"images into themselves", &Info::ImageDirectory, SystemInfo().GenerateLocation, "Is The Image Directory"},
        {"extra files holding the catalogue", &Info::ExtraFiles, m.catalogue.path(), "It Holds The Catalogue"},
        {"a storage location's directory", &Info::GenerateLocation, originals,
         "Is The Directory Of The Storage Location \"Holiday\""},
        {"inside a storage location", &Info::GenerateLocation, originals + QStringLiteral("web/"),
         "Lies Inside The Directory Of The Storage Location"},
        {"the catalogue directory", &Info::GenerateLocation, m.catalogue.path() + QStringLiteral("/web"),
         "Lies Inside The Catalogue Directory"},
        {"a template's folder", &Info::GenerateLocation, path(QStringLiteral("templates")),
         "Is The Folder Of The Template"},
        {"inside a template's folder", &Info::GenerateLocation, path(QStringLiteral("templates/site")),
         "Lies Inside The Folder Of The Template"},
        {"the home directory", &Info::GenerateLocation, QDir::homePath(), "Is The Home Directory"},
        {"the root", &Info::GenerateLocation, QStringLiteral("/"), "Is The Root Directory"},
    };
    SystemInfo().PersonTemplate = path(QStringLiteral("templates/Person.htm"));
    find({4, 9});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole of SystemInfo is saved and put back at the end of the case, so the changes of
        // one case never pile up into the next.
        const kv::data::TSystemInfo kept = SystemInfo();
        SystemInfo().*c.setting = c.value;
        // When the preview directory is moved into the site, it is created and given a preview, so
        // the snapshots contain something that must stay untouched.
        if (c.setting == &Info::PreviewDir) {
            QDir().mkpath(c.value);
            kv::pictures::WritePreview(4, kv::test::gradientPicture(200, 150));
        }
        const QMap<QString, QByteArray> previews = treeContents(SystemInfo().PreviewDir);
        // A snapshot of the whole work directory, which holds the site, the sources and the
        // templates. The same snapshot afterwards shows that the refusal wrote and removed
        // nothing.
        const QMap<QString, QByteArray> sources = treeContents(work.path());
        ScriptedMessages messages;
        const GenerationResult result = album(true);
        EXPECT_FALSE(result.ok);
        EXPECT_THAT(result.pagesWritten, IsEmpty());
        // The refusal is a single message, and askToOpen never leads to a second question.
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_THAT(messages.texts().first(), HasText(c.message));
        EXPECT_EQ(treeContents(SystemInfo().PreviewDir), previews);
        EXPECT_EQ(treeContents(work.path()), sources);
        SystemInfo() = kept;
    }
    // Lying inside the home directory touches nothing of it.
    EXPECT_EQ(GenerateLocationRefusal(m.dm, QDir::homePath() + QStringLiteral("/web-site")), QString());
}

// ---- The list of generated files

// The listed files of the generate directory: path -> user.
std::map<QString, qint64> listedFiles(const QString& site)
{
    // Reads the list at the top of the generate directory and expects no refusal. The result maps
    // each listed path to the user it belongs to.
    const ParsedSiteList list = ParseGeneratedList(readFile(site + QLatin1Char('/') + kGeneratedListName));
    EXPECT_EQ(list.refusal, QString());
    return list.files;
}

TEST_F(PageGenerationTest, EveryFileWrittenIsListedForItsUser)
{
    ScriptedMessages messages;
    kv::data::LoginData().UserID = 7;
    find({4, 9, 2});
    ASSERT_TRUE(album().ok);
    // The list is left out because it does not name itself. Every other file on disk must appear
    // in it.
    QStringList onDisk = treeContents(site()).keys();
    onDisk.removeAll(kGeneratedListName);
    QStringList listed;
    // std::map iterates in key order, and the keys of the QMap are sorted the same way, so the two
    // lists can be compared in order.
    for (const auto& [file, user] : listedFiles(site())) {
        listed << file;
        EXPECT_EQ(user, 7) << file.toStdString();
    }
    EXPECT_EQ(listed, onDisk);
}

// Pictures 4, 9, 2 and the private 5 ("Secret", rating 2, with Pat, whose
// page only it links); the Supervisor (user 1) may see rating 2, Guest
// (user 2) may not.
class SiteUsersTest : public PageGenerationTest {
protected:
    // Adds rating 2, person 4 and picture 5. Picture 5 has rating 2, shows person 4 and belongs to
    // album 1, and it has a preview, so a user who may see rating 2 gets pages that another user
    // may not.
    void SetUp() override
    {
        PageGenerationTest::SetUp();
        auto exec = [this](const char* sql) { m.db().exec(QString::fromUtf8(sql)); };
        exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (2, 'Private')");
        exec("INSERT INTO Person (PersonID, PersonDescription) VALUES (4, 'Pat Private')");
        exec("INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID) VALUES (5, 'Secret', 2)");
        exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (5, 4)");
        exec("INSERT INTO AlbumList (AlbumPictureID, AlbumID) VALUES (5, 1)");
        kv::pictures::WritePreview(5, kv::test::gradientPicture(200, 150, 12, 5));
    }
    // Rating 1 is always permitted. Rating 2 is permitted only for user 1.
    void logOn(qint64 user)
    {
        kv::data::LoginData().UserID = user;
        m.dm.PermittedRatings.clear();
        m.dm.PermittedRatings.append(1);
        if (user == 1)
            m.dm.PermittedRatings.append(2);
    }
    // The site's files apart from the list itself.
    QStringList files() const
    {
        QStringList names = treeContents(site()).keys();
        names.removeAll(kGeneratedListName);
        return names;
    }
};

// A restricted user's report after the Supervisor's leaves none of the
// Supervisor's pages; the user's own earlier report stays beside it.
TEST_F(SiteUsersTest, AnotherUsersPagesGoAndTheUsersOwnStay)
{
    ScriptedMessages messages;
    logOn(1);
    find({4, 5});
    ASSERT_TRUE(album().ok);
    // The Supervisor's run writes the page and preview of the private picture and the page of the
    // person that only that picture links to.
    EXPECT_THAT(files(), testing::IsSupersetOf({QStringLiteral("detail/5.html"), QStringLiteral("detail/p4.html"),
                                                QStringLiteral("preview/5.jpg")}));

    logOn(2);
    find({9});
    ASSERT_TRUE(album().ok);
    ASSERT_TRUE(report(ReportKind::Address, {"Adams,Ann\t1", "Baker,Bob\t2"}).ok);
    // detail/4.html goes as well although user 2 may see picture 4. It belonged to the
    // Supervisor's run, and user 2 searched only picture 9.
    for (const char* gone : {"detail/5.html", "detail/p4.html", "preview/5.jpg", "detail/4.html"})
        EXPECT_FALSE(files().contains(QString::fromLatin1(gone))) << gone;
    // The album's pages and the address page: one upload gathers both.
    EXPECT_THAT(files(), testing::IsSupersetOf({QStringLiteral("detail/9.html"), QStringLiteral("preview/9.jpg"),
                                                QStringLiteral("address.html"), QStringLiteral("index.html")}));
    // After both of user 2's runs, every listed file belongs to user 2.
    for (const auto& [file, user] : listedFiles(site()))
        EXPECT_EQ(user, 2) << file.toStdString();
    EXPECT_EQ(checkSite(site()).code, 0) << checkSite(site()).output.toStdString();
}

// The user's own earlier pages of a picture he may no longer see go too.
TEST_F(SiteUsersTest, PagesOfPicturesNoLongerVisibleGo)
{
    ScriptedMessages messages;
    logOn(2);
    find({4, 9});
    ASSERT_TRUE(album().ok);
    // The picture becomes private after the first run. The next run by the same user, even a
    // report run, then removes that picture's page and preview and keeps those of picture 4.
    m.db().exec(QStringLiteral("UPDATE PictureInfo SET RatingID = 2 WHERE PictureID = 9"));
    ASSERT_TRUE(report(ReportKind::Address, {"Adams,Ann\t1"}).ok);
    EXPECT_FALSE(files().contains("detail/9.html"));
    EXPECT_FALSE(files().contains("preview/9.jpg"));
    EXPECT_TRUE(files().contains("detail/4.html"));
    EXPECT_TRUE(files().contains("preview/4.jpg"));
}

// A directory with files but no list: cleared only when the user agrees
// (or the command line says --replace), and then only the site's folders.
TEST_F(PageGenerationTest, AnUnlistedDirectoryIsClearedOnlyWhenAgreed)
{
    const struct {
        const char* name;
        QList<MessageAnswer> answers;
        bool replace;
        bool cleared;
    } cases[] = {
        {"No", {MessageAnswer::No}, false, false},
        {"Yes", {MessageAnswer::Yes}, false, true},
        {"--replace", {}, true, true},
    };
    find({4});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a directory without a list that holds an old page, an old preview
        // and a folder the site never writes.
        QDir(site()).removeRecursively();
        writeFile(sitePath(QStringLiteral("old.html")), "an earlier version's page");
        writeFile(sitePath(QStringLiteral("preview/77.jpg")), "an earlier version's preview");
        writeFile(sitePath(QStringLiteral("mine/keep.txt")), "not the site's");
        ScriptedMessages messages;
        for (MessageAnswer answer : c.answers)
            messages.addAnswer(answer);
        // The replace flag is switched on only around the run, so it cannot leak into the next
        // case or test.
        ReplaceUnlistedSite() = c.replace;
        const GenerationResult result = album();
        ReplaceUnlistedSite() = false;
        // A run succeeds only when the directory was cleared. Otherwise unlistedKept reports that
        // the old contents were left alone.
        EXPECT_EQ(result.ok, c.cleared);
        EXPECT_EQ(result.unlistedKept, !c.cleared);
        // With --replace no question is asked at all.
        EXPECT_EQ(messages.texts().size(), c.replace ? 0 : 1);
        EXPECT_EQ(QFile::exists(sitePath(QStringLiteral("old.html"))), !c.cleared);
        EXPECT_EQ(QFile::exists(sitePath(QStringLiteral("preview/77.jpg"))), !c.cleared);
        // mine/keep.txt survives in every case because clearing touches only the site's own
        // folders and files.
        EXPECT_TRUE(QFile::exists(sitePath(QStringLiteral("mine/keep.txt"))));
        EXPECT_EQ(QFile::exists(sitePath(QStringLiteral("index.html"))), c.cleared);
    }
}

// A list naming a path outside the site is not acted on: the run is
// refused and nothing is deleted, inside the site or out of it.
TEST_F(PageGenerationTest, AnUntrustedListIsRefused)
{
    writeFile(path(QStringLiteral("victim.txt")), "keep me");
    // Each list has a header line and then lines of a user and a path separated by a tab. The
    // three paths leave the site by a relative climb, by an absolute path and by climbing through
    // a subfolder.
    const QByteArray lists[] = {
        "Kestrelview generated files 1\n9\tindex.html\n9\t../victim.txt\n",
        "Kestrelview generated files 1\n9\t" + path(QStringLiteral("victim.txt")).toUtf8() + "\n",
        "Kestrelview generated files 1\n9\tdetail/../../victim.txt\n",
    };
    find({4});
    for (const QByteArray& list : lists) {
        SCOPED_TRACE(list.toStdString());
        writeFile(sitePath(QStringLiteral("index.html")), "someone's page");
        // Each case has a real page at index.html, so the test can show that the refusal also left
        // files inside the site alone.
        writeFile(sitePath(kGeneratedListName), list);
        ScriptedMessages messages;
        const GenerationResult result = album();
        EXPECT_FALSE(result.ok);
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_THAT(messages.texts().first(), HasText("cannot be trusted"));
        EXPECT_EQ(readFile(sitePath(QStringLiteral("index.html"))), QByteArray("someone's page"));
        EXPECT_EQ(readFile(path(QStringLiteral("victim.txt"))), QByteArray("keep me"));
    }
}

// A folder of the site that has become a link is never followed: the
// listed file behind it stays, and nothing is written through it.
TEST_F(PageGenerationTest, LinksInTheSiteAreNeverFollowed)
{
    ScriptedMessages messages;
    writeFile(path(QStringLiteral("elsewhere/4.html")), "not the site's");
    QDir().mkpath(site());
    // The site's detail folder is a symbolic link to a folder outside the site, and the list names
    // a file behind that link.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), sitePath(QStringLiteral("detail"))));
    writeFile(sitePath(kGeneratedListName), "Kestrelview generated files 1\n9\tdetail/4.html\n");
    find({4});
    const GenerationResult result = album();
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_THAT(messages.texts().first(), HasText("is a link or a file"));
    // The file behind the link is unchanged and no new file appears next to it, so nothing was
    // deleted or written through the link.
    EXPECT_EQ(readFile(path(QStringLiteral("elsewhere/4.html"))), QByteArray("not the site's"));
    EXPECT_EQ(QDir(path(QStringLiteral("elsewhere"))).entryList(QDir::Files), QStringList{"4.html"});
}

TEST_F(PageGenerationTest, EmptyCopySourcesCopyNothing)
{
    ScriptedMessages messages;
    // Empty copy sources must copy nothing. The current directory is moved to a folder holding
    // stray.txt, so an empty path read as the current directory would copy that file into the
    // site.
    SystemInfo().ExtraFiles.clear();
    SystemInfo().ImageDirectory.clear();
    writeFile(path(QStringLiteral("cwd/stray.txt")), "stray");
    const QString kept = QDir::currentPath();
    QDir::setCurrent(path(QStringLiteral("cwd")));
    find({4});
    const bool ok = album().ok;
    // The current directory is restored before the assertion, so a failure cannot leave it changed
    // for later tests.
    QDir::setCurrent(kept);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(QFile::exists(sitePath(QStringLiteral("stray.txt"))));
    EXPECT_FALSE(QFile::exists(sitePath(QStringLiteral("images/stray.txt"))));
}

TEST_F(PageGenerationTest, UnwritablePagesEndTheRunByPath)
{
    // A template naming the index "..", a report page whose name is taken
    // by a directory: each is reported by path and nothing is offered.
    writeFile(path(QStringLiteral("DotIndex.html")), "%IndexName%=..\n<p>%PictureDetailStart%</p>\n");
    find({4});
    {
        ScriptedMessages messages({MessageAnswer::Yes});
        const GenerationResult result = GenerateAlbumSite(m.dm, path(QStringLiteral("DotIndex.html")),
                                                          fixture("Detail.html"), true);
        EXPECT_FALSE(result.ok);
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_THAT(messages.texts().first(),
                    HasText(QStringLiteral("Error: Could Not Write File: ") + SystemInfo().GenerateLocation + ".."));
        EXPECT_THAT(launcher.opened, IsEmpty());
        // Puts the index name back to index.html for the second part of the test.
        SystemInfo().IndexName = QStringLiteral("index.html");
    }
    {
        // A directory named address.html stands where the report page has to be written.
        QDir().mkpath(sitePath(QStringLiteral("address.html")));
        ScriptedMessages messages({MessageAnswer::Yes});
        const GenerationResult result = report(ReportKind::Address, {"Adams,Ann\t1"});
        EXPECT_FALSE(result.ok);
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_THAT(messages.texts().first(), HasText("address.html"));
        EXPECT_THAT(launcher.opened, IsEmpty());
    }
}

TEST_F(PageGenerationTest, BadTemplatesStillMakeWholePages)
{
    ScriptedMessages messages;
    // The long line is the two tags around 1 << 20 = 1048576 x's. The index must still hold it
    // whole.
    const QString bigLine = QStringLiteral("<p>") + QString(1 << 20, QLatin1Char('x')) + QStringLiteral("</p>");
    writeFile(path(QStringLiteral("Big.html")), ("<div>\n" + bigLine + "\n</div>\n%PictureDetailStart%\n").toUtf8());
    find({4, 9});
    // A missing detail template: detail pages hold the footer alone.
    ASSERT_TRUE(GenerateAlbumSite(m.dm, path(QStringLiteral("Big.html")), path(QStringLiteral("none.html")), false).ok);
    EXPECT_THAT(pageText(sitePath(QStringLiteral("index.html"))), HasText(bigLine));
    // With a detail template that cannot be read, each detail page consists of the two footer
    // lines and nothing else.
    EXPECT_EQ(pageText(sitePath(QStringLiteral("detail/9.html"))), footerEnd());
    // A report template whose report section never ends.
    writeFile(path(QStringLiteral("Open.htm")), "<ul>\n%ReportStart%\n%ReportDetailStart%\n<li>%PersonName%</li>\n");
    ParseReportTemplate(path(QStringLiteral("Open.htm")));
    PageRun().ReportEntries = {"Adams,Ann\t1", "Baker,Bob\t2"};
    ASSERT_TRUE(GenerateReportPage(m.dm, ReportKind::Address).ok);
    EXPECT_EQ(pageText(sitePath(QStringLiteral("address.html"))),
              QStringLiteral("<ul>\r\n<li>Ann Adams</li>\r\n\r\n<li>Bob Baker</li>\r\n\r\n") + footerEnd());
    // A report section without its detail part is written once per group.
    writeFile(path(QStringLiteral("NoDetail.htm")), "%ReportStart%\n<p>%PersonName%</p>\n%ReportEnd%\n");
    ParseReportTemplate(path(QStringLiteral("NoDetail.htm")));
    // Adams and Avery share group A, but that group is written once and shows only Ann Adams.
    // Group B then gives Bob Baker.
    PageRun().ReportEntries = {"Adams,Ann\t1", "Avery,Cy\t3", "Baker,Bob\t2"};
    ASSERT_TRUE(GenerateReportPage(m.dm, ReportKind::Address).ok);
    EXPECT_EQ(pageText(sitePath(QStringLiteral("address.html"))),
              QStringLiteral("<p>Ann Adams</p>\r\n<p>Bob Baker</p>\r\n") + footerEnd());
}

// ---- Section rules of the templates

struct AlbumCase {
    const char* name;
    QStringList index;
    QStringList detail;
    QStringList parsedIndex;
    QStringList pictureSection;
    QStringList personSection;
};

TEST(AlbumTemplates, SectionMarkers)
{
    // Only the exact "%DeleteLine%" is dropped, while other spellings stay. Any text on a marker
    // line is lost, and the marker line is replaced by an insert marker. When a line holds two
    // markers, the person marker wins. A section without an end runs to the end of the template.
    const AlbumCase cases[] = {
        {"the drop test is exact",
         {"%deleteline%", "%DeleteLine%", " %DeleteLine%"},
         {},
         {"%deleteline%", " %DeleteLine%"},
         {},
         {}},
        {"text around a marker is lost",
         {"a", "xx%PictureDetailStart%yy", "<p>", "zz%picturedetailend%", "b"},
         {},
         {"a", "%InsertPictureDetail%", "b"},
         {"<p>"},
         {}},
        {"the detail template's section replaces the index's",
         {"%PictureDetailStart%", "index", "%PictureDetailEnd%"},
         {"%PictureDetailStart%", "detail", "%PictureDetailEnd%"},
         {"%InsertPictureDetail%"},
         {"detail"},
         {}},
        {"two markers on one line: the first in test order",
         {"%PictureDetailStart%%PersonDetailStart%", "p"},
         {},
         {"%InsertPersonDetail%"},
         {},
         {"p"}},
        {"an unclosed section takes the rest",
         {"%PictureDetailStart%", "a", "b"},
         {},
         {"%InsertPictureDetail%"},
         {"a", "b"},
         {}},
        {"a line inside two sections goes to both",
         {"%PictureDetailStart%", "%PersonDetailStart%", "both", "%PersonDetailEnd%", "%PictureDetailEnd%"},
         {},
         {"%InsertPictureDetail%", "%InsertPersonDetail%"},
         {"both"},
         {"both"}},
    };
    for (const AlbumCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAlbumTemplates t;
        // Both templates are parsed into the same TAlbumTemplates, index first. Because the detail
        // template is parsed second, its sections replace those of the index.
        ParseAlbumLines(c.index, t.Index, t);
        ParseAlbumLines(c.detail, t.Detail, t);
        EXPECT_EQ(t.Index, c.parsedIndex);
        EXPECT_EQ(t.PictureSection, c.pictureSection);
        EXPECT_EQ(t.PersonSection, c.personSection);
    }
}

TEST(ReportTemplates, SectionMarkers)
{
    // Outside the sections empty lines are dropped, and inside they are kept. Any text before a
    // marker on its line is lost. A report section without its end gets an empty line after its
    // detail insert.
    const struct {
        const char* name;
        QStringList lines;
        QStringList outer;
        QStringList report;
        QStringList detail;
    } cases[] = {
        {"sections, empty lines kept only inside",
         {"<h1>", "", "%ReportStart%", "<h2>", "", "x%ReportDetailStart%", "<li>", "%ReportDetailEnd%", "</ul>",
          "%ReportEnd%", "tail"},
         {"<h1>", "%InsertReportData%", "tail"},
         {"<h2>", "", "%InsertReportDetail%", "", "</ul>"},
         {"<li>"}},
        {"a report section without its end",
         {"%ReportStart%", "<h2>", "%ReportDetailStart%", "<li>"},
         {"%InsertReportData%"},
         {"<h2>", "%InsertReportDetail%", ""},
         {"<li>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReportTemplate r;
        ParseReportLines(c.lines, r);
        // The parsed outer part always ends with PageFooter's lines.
        EXPECT_EQ(r.Outer, c.outer + PageFooter());
        EXPECT_EQ(r.ReportSection, c.report);
        EXPECT_EQ(r.DetailSection, c.detail);
    }
    // A template file that cannot be read leaves Outer empty, so not even the footer is added.
    TReportTemplate missing;
    ParseReportTemplate(QStringLiteral("/nonexistent/Address.htm"), missing);
    EXPECT_THAT(missing.Outer, IsEmpty());
}

}  // namespace

// ---- The shipped gallery templates

namespace {

// The shipped templates' directory is fixed at build time through KV_SHIPPED_TEMPLATES.
const QString kShipped = QStringLiteral(KV_SHIPPED_TEMPLATES);

// tidy's warnings and errors about one page (HTML5 by the page's doctype),
// except those listed here with the reason they are accepted.
QStringList tidyFindings(const QString& page)
{
    // The two credit lines the program ends every page with are fixed text
    // in <Font Size=2>, an element HTML5 no longer has; browsers still show
    // it and the stylesheet gives it its look.
    // Person links from the top pages are "detail\p1.html" as the catalogue's
    // link rules write them; browsers read the backslash as a slash.
    static const QStringList accepted = {QStringLiteral("<font> element removed from HTML5"),
                                         QStringLiteral("<a> converting backslash in URI to slash")};
    QProcess p;
    // With -q and -e, tidy prints only its warnings and errors, on stderr, and -utf8 reads the
    // page as UTF-8.
    p.start(QStringLiteral(KV_TIDY), {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-utf8"), page});
    // Each failure to run tidy is returned as a finding, so the test fails with a reason instead
    // of passing with an empty list.
    if (!p.waitForStarted())
        return {QStringLiteral(KV_TIDY " could not be started: scripts/setup installs tidy")};
    if (!p.waitForFinished(60000))
        return {QStringLiteral("tidy did not finish")};
    // Exit code 1 means warnings only, and those are still gathered line by line. A higher code,
    // or an abnormal exit, means tidy itself failed.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() > 1)
        return {QStringLiteral("tidy failed: ") + QString::fromUtf8(p.readAllStandardError())};
    QStringList findings;
    for (const QString& line :
         QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool known = false;
        // A line is accepted when it ends with one of the listed texts. Every other line is a
        // finding.
        for (const QString& a : accepted)
            known = known || line.endsWith(a);
        if (!known)
            findings << line;
    }
    return findings;
}

}  // namespace

// The album, person, address and birthday pages of the shipped gallery set
// pass tidy's HTML5 check and the site check, link the stylesheet and the
// arrow-key script that the run copies beside them, and show the safe part
// of the comments only.
TEST_F(PageGenerationTest, GalleryTemplatesMakeValidPages)
{
    // Only the two report pages ask to open. The album run is started with askToOpen false.
    ScriptedMessages messages({MessageAnswer::No, MessageAnswer::No});
    // The same hostile text is put into a picture's, a person's and the album's comments. It
    // contains no single quote, so it fits inside the SQL literal built with arg.
    const char* hostile = "<script>alert(1)</script><img src=x onerror=alert(2)><b>kept bold</b>";
    m.db().exec(QStringLiteral("UPDATE PictureInfo SET PictureComments = '%1' WHERE PictureID = 9")
                    .arg(QString::fromLatin1(hostile)));
    m.db().exec(
        QStringLiteral("UPDATE Person SET PersonComments = '%1' WHERE PersonID = 1").arg(QString::fromLatin1(hostile)));
    m.db().exec(
        QStringLiteral("UPDATE Album SET AlbumComments = '%1' WHERE AlbumID = 1").arg(QString::fromLatin1(hostile)));
    SystemInfo().PersonTemplate = kShipped + QStringLiteral("/Gallery/Person.html");
    // The ampersand in the report title is there to check that the page title is escaped.
    Generation().AlbumReportText = QStringLiteral("Summer & sea");
    // Picture 7 is included, so the site has four picture pages besides the three person pages,
    // the index and the two reports.
    find({4, 9, 2, 7});
    const GenerationResult result = GenerateAlbumSite(m.dm, kShipped + QStringLiteral("/Gallery/Index.html"),
                                                      kShipped + QStringLiteral("/Gallery/Detail.html"), false);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Both report pages are written into the same site after the album run, so the checks below
    // cover all ten pages together.
    for (const auto& [kind, file, entries] :
         {std::tuple{ReportKind::Address, "Address.html", QStringList{"Adams,Ann\t1", "avery,Cy\t3", "Baker,Bob\t2"}},
          std::tuple{ReportKind::Birthday, "Birthday.html", QStringList{"0605Adams,Ann\t1", "0620Baker,Bob\t2"}}}) {
        ParseReportTemplate(kShipped + QStringLiteral("/Gallery/") + QString::fromLatin1(file));
        PageRun().ReportEntries = entries;
        const GenerationResult page = GenerateReportPage(m.dm, kind);
        ASSERT_TRUE(page.ok) << page.error.toStdString();
    }

    QStringList pages;
    QDirIterator it(site(), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << QDir(site()).relativeFilePath(it.next());
    pages.sort();
    EXPECT_THAT(pages, ElementsAre(QStringLiteral("address.html"), QStringLiteral("birthday.html"),
                                   QStringLiteral("detail/2.html"), QStringLiteral("detail/4.html"),
                                   QStringLiteral("detail/7.html"), QStringLiteral("detail/9.html"),
                                   QStringLiteral("detail/p1.html"), QStringLiteral("detail/p2.html"),
                                   QStringLiteral("detail/p3.html"), QStringLiteral("index.html")));
    for (const QString& page : pages)
        EXPECT_THAT(tidyFindings(sitePath(page)), IsEmpty()) << page.toStdString();
    const CheckRun check = checkSite(site());
    EXPECT_EQ(check.code, 0) << check.output.toStdString();

    EXPECT_EQ(readFile(sitePath(QStringLiteral("gallery.css"))),
              readFile(kShipped + QStringLiteral("/Gallery/gallery.css")));
    EXPECT_EQ(readFile(sitePath(QStringLiteral("gallery.js"))),
              readFile(kShipped + QStringLiteral("/Gallery/gallery.js")));
    // Reads the site's list back. The stylesheet and the script must be listed, so that a later
    // run knows they belong to the site.
    GeneratedSite listed(site());
    ASSERT_EQ(listed.read(), GeneratedSite::State::Listed);
    QStringList files;
    for (const auto& [file, writer] : listed.files())
        files << file;
    EXPECT_THAT(files, testing::IsSupersetOf({QStringLiteral("gallery.css"), QStringLiteral("gallery.js")}));

    // Alt texts from the descriptions, escaped; the comments' safe part only.
    const QString index = pageText(sitePath(QStringLiteral("index.html")));
    // The alt text is the picture's description, and the size is that of its 200 x 150 preview.
    EXPECT_THAT(index, HasText("<img src=\"preview/9.jpg\" width=\"200\" height=\"150\" alt=\"Lighthouse\">"));
    EXPECT_THAT(index, HasText("<title>Summer &amp; sea</title>"));
    for (const char* page : {"index.html", "detail/9.html", "detail/p1.html"}) {
        const QString text = pageText(sitePath(QString::fromLatin1(page)));
        // On each page that shows the hostile comment, only the bold part survives.
        EXPECT_THAT(text, HasText("<b>kept bold</b>")) << page;
        EXPECT_THAT(text, Not(HasText("alert"))) << page;
        EXPECT_THAT(text, Not(HasText("<script>"))) << page;
    }
    // A person page under detail reaches its picture's preview through "../".
    EXPECT_THAT(pageText(sitePath(QStringLiteral("detail/p1.html"))),
                HasText("<img src=\"../preview/4.jpg\" width=\"200\" height=\"150\" alt=\"Ann Adams\">"));
}

// A detail template's size directive no longer reaches the index page of its
// run, and no run leaves a size or index name changed for the next.
TEST_F(PageGenerationTest, SizeDirectivesHoldForTheirOwnTemplate)
{
    // The index template takes the default preview size. The detail template sets its own size of
    // 400. The third template sets both an index name and a size of 50.
    writeFile(path(QStringLiteral("t/Index.html")),
              "%PictureDetailStart%\n%PicturePreviewIndex%\n%PictureDetailEnd%\n");
    writeFile(path(QStringLiteral("t/Detail.html")),
              "%PicturePreviewSize%=400\n%PicturePreviewDetail%\n"
              "%IndexHyperlinkStart%i%IndexHyperLinkEnd%\n");
    writeFile(path(QStringLiteral("t/Named.html")),
              "%IndexName%=named.html\n%PicturePreviewSize%=50\n"
              "%PictureDetailStart%\n%PicturePreviewIndex%\n%PictureDetailEnd%\n");
    find({4, 9, 2});
    ASSERT_TRUE(
        GenerateAlbumSite(m.dm, path(QStringLiteral("t/Index.html")), path(QStringLiteral("t/Detail.html")), false).ok);
    const QString index = pageText(sitePath(QStringLiteral("index.html")));
    // The 200 x 150 previews fitted into the default box of 100 become 100 x 75, once for each of
    // the three pictures. This shows that the detail template's size of 400 did not reach the
    // index.
    EXPECT_EQ(index.count(QStringLiteral("WIDTH=\"100\" HEIGHT=\"75\"")), 3) << index.toStdString();
    // 200 x 150 previews in a box of 400, enlarged at most 1.5 times.
    EXPECT_THAT(pageText(sitePath(QStringLiteral("detail/4.html"))), HasText("WIDTH=\"300\" HEIGHT=\"225\""));
    // After the run the size setting is back at 100.
    EXPECT_EQ(SystemInfo().PicturePreviewSize, 100);

    ASSERT_TRUE(
        GenerateAlbumSite(m.dm, path(QStringLiteral("t/Named.html")), path(QStringLiteral("t/Detail.html")), false).ok);
    const QString named = pageText(sitePath(QStringLiteral("named.html")));
    // With the size of 50 set by this index template, each of the three previews appears at 49 x
    // 37.
    EXPECT_EQ(named.count(QStringLiteral("WIDTH=\"49\" HEIGHT=\"37\"")), 3) << named.toStdString();
    // The detail pages link to the index name that this run's index template chose.
    EXPECT_THAT(pageText(sitePath(QStringLiteral("detail/4.html"))), HasText("HREF=\"../named.html\""));
    // Neither the size nor the index name stays changed after the run.
    EXPECT_EQ(SystemInfo().PicturePreviewSize, 100);
    EXPECT_EQ(SystemInfo().IndexName, QStringLiteral("index.html"));
}

// ---- The larger copies of detail pages

namespace {

// A JPEG segment: marker, big-endian length, data.
QByteArray segment(quint8 marker, const QByteArray& data)
{
    // Builds a segment from 0xFF, the marker byte, a two-byte big-endian length and the data. The
    // length counts its own two bytes, so 27 bytes of data give a length of 29, written as 0x00
    // 0x1D.
    QByteArray s("\xFF", 1);
    s += char(marker);
    const int length = int(data.size()) + 2;
    s += char(length >> 8);
    s += char(length & 0xFF);
    return s + data;
}

// The picture as a camera and a photo program leave it: Exif (with its
// orientation), XMP holding a GPS position and an IPTC block.
QByteArray withMetadata(const QByteArray& jpeg)
{
    QByteArray tagged = WithExifOrientation(jpeg, 1);
    // The payload starts with its identifier string and that string's terminating NUL, which is
    // why the length is given explicitly.
    const QByteArray xmp =
        QByteArray("http://ns.adobe.com/xap/1.0/", 29)
        + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><exif:GPSLatitude>52,30.5N</exif:GPSLatitude></x:xmpmeta>";
    // The explicit lengths keep the NUL bytes that a plain C string would cut off.
    const QByteArray iptc = QByteArray("Photoshop 3.0", 14)
                            + QByteArray("8BIM\x04\x04\0\0\0\0\0\x0c\x1c\x02\x78\0\x07Harbour", 24);
    // The two new segments go right after the first two bytes, the start-of-image marker, and
    // before the rest of the file.
    return tagged.left(2) + segment(0xE1, xmp) + segment(0xED, iptc) + tagged.mid(2);
}

}  // namespace

// Detail pages show a larger copy made from the picture's own file, turned,
// no larger than the setting, without the file's metadata; a picture whose
// file is gone keeps its preview copy; the index keeps the previews.
TEST_F(PageGenerationTest, DetailPagesShowALargerCleanCopy)
{
    const QString pictures = path(QStringLiteral("pictures"));
    QDir().mkpath(pictures);
    // The original is 640 x 400 and carries the three kinds of metadata. The assertions that
    // follow make sure they really are in it, so their absence from the copy later means
    // something.
    const QByteArray original = withMetadata(kv::test::formats::JpegBytes(kv::test::gradientPicture(640, 400, 12, 3)));
    for (const QByteArray& marker : {QByteArray("Exif"), QByteArray("GPSLatitude"), QByteArray("Photoshop 3.0")})
        ASSERT_TRUE(original.contains(marker));
    writeFile(pictures + QStringLiteral("/harbour.jpg"), original);
    writeFile(pictures + QStringLiteral("/dunes.jpg"), original);
    m.db().exec(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, StorageLocationDescriptio, Directory) "
                               "VALUES (1, 'Disk', '%1')")
                    .arg(pictures));
    m.db().exec(
        QStringLiteral("UPDATE PictureInfo SET StorageLocationID = 1, FileName = 'harbour.jpg', RotateImage = 90 "
                       "WHERE PictureID = 4"));
    // Picture 9 points to a file that does not exist, so its detail page falls back to the
    // preview.
    m.db().exec(
        QStringLiteral("UPDATE PictureInfo SET StorageLocationID = 1, FileName = 'missing.jpg' WHERE PictureID = 9"));
    // A picture the user may not see, still in an old search result.
    m.db().exec(QStringLiteral("INSERT INTO Rating (RatingID, RatingDescription) VALUES (2, 'Family')"));
    // Picture 2 has a file but a rating that is not permitted. It stays in the search result, yet
    // no larger copy is made for it.
    m.db().exec(
        QStringLiteral("UPDATE PictureInfo SET StorageLocationID = 1, FileName = 'dunes.jpg', RatingID = 2 "
                       "WHERE PictureID = 2"));
    // The larger copies are fitted into a box of 320.
    SystemInfo().DetailPictureSize = 320;
    writeFile(path(QStringLiteral("t/Index.html")), "%PictureDetailStart%\n%PictureImageIndex%\n%PictureDetailEnd%\n");
    writeFile(path(QStringLiteral("t/Detail.html")), "%PictureImageDetail%\n");
    find({4, 9, 2});
    ASSERT_TRUE(
        GenerateAlbumSite(m.dm, path(QStringLiteral("t/Index.html")), path(QStringLiteral("t/Detail.html")), false).ok);

    // 640 x 400 turned a quarter is 400 x 640, fitted into 320.
    EXPECT_THAT(pageText(sitePath(QStringLiteral("detail/4.html"))),
                HasText("<img src=\"../large/4.jpg\" width=\"200\" height=\"320\" alt=\"Harbour\">"));
    const QByteArray copy = readFile(sitePath(QStringLiteral("large/4.jpg")));
    const QImage large = QImage::fromData(copy);
    // Turning by 90 degrees gives 400 x 640. Fitting that into 320 halves it, giving 200 x 320.
    ASSERT_EQ(large.size(), QSize(200, 320));
    // None of the metadata markers survives in the copy, not even the bytes of the identifiers.
    for (const QByteArray& marker : {QByteArray("Exif"), QByteArray("GPSLatitude"), QByteArray("http://ns.adobe.com"),
                                     QByteArray("Photoshop 3.0"), QByteArray("8BIM")})
        EXPECT_FALSE(copy.contains(marker)) << marker.constData();

    // With its file missing, picture 9's detail page shows the preview copy at the preview's own
    // size.
    EXPECT_THAT(pageText(sitePath(QStringLiteral("detail/9.html"))),
                HasText("<img src=\"../preview/9.jpg\" width=\"200\" height=\"150\" alt=\"Lighthouse\">"));
    EXPECT_FALSE(QFile::exists(sitePath(QStringLiteral("large/9.jpg"))));
    EXPECT_FALSE(QFile::exists(sitePath(QStringLiteral("large/2.jpg"))));
    // The index goes on showing previews, not the larger copies.
    EXPECT_THAT(pageText(sitePath(QStringLiteral("index.html"))), HasText("<img src=\"preview/4.jpg\""));
    EXPECT_EQ(checkSite(site()).code, 0) << checkSite(site()).output.toStdString();

    // Once the user may no longer see it, the next run removes its copy.
    m.db().exec(QStringLiteral("UPDATE PictureInfo SET RatingID = 2 WHERE PictureID = 4"));
    find({9});
    ASSERT_TRUE(
        GenerateAlbumSite(m.dm, path(QStringLiteral("t/Index.html")), path(QStringLiteral("t/Detail.html")), false).ok);
    EXPECT_FALSE(QFile::exists(sitePath(QStringLiteral("large/4.jpg"))));
}
