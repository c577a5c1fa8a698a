// The export and import runs on a catalogue: the layouts as written and
// read, the update statement, key matching, the picture export's rating and
// search-result filter, encodings, round trips, and bad input.
#include "common/SafeFile.h"
#include "support/TempCatalogue.h"

#include "common/MessageService.h"
#include "data/FieldValue.h"
#include "data/Query.h"
#include "reference/ExportData.h"
#include "reference/FieldSpecs.h"
#include "reference/ImportData.h"
#include "reference/ImportPreview.h"
#include "reference/TransferProgress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <chrono>
#include <future>

using namespace kv::data;
using namespace kv::reference;
using kv::common::MessageKind;
using ::testing::HasSubstr;

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << QString(s).replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}

namespace {

// Stands in for the progress window. `started` collects every title passed to start, `maximum` and
// `position` keep the last values given, and `open` goes up on start and down on finish. A value
// of 0 after a run therefore shows that every start was matched by a finish, even when the run
// failed.
struct ProgressRecorder : TransferProgress {
    QStringList started;
    int maximum = -1;
    int position = -1;
    // Net count of start calls not yet finished. It goes negative if finish is called more often
    // than start.
    int open = 0;
    void start(const QString& text, int max) override
    {
        started << text;
        maximum = max;
        ++open;
    }
    void setPosition(int p) override { position = p; }
    void finish() override { --open; }
};

// Layout names passed as they stand to the export, import and preview calls; the tests always use
// these exact texts.
const QString kComma = QStringLiteral("ASCII Coma Delimited");
const QString kTab = QStringLiteral("ASCII Tab Delimited");
const QString kFixed = QStringLiteral("ASCII Fixed Length");

// Import specs of the person table as the person editor offers them, with
// the columns the tests place them on.
QString personField(const char* spec, int column)
{
    // Appends the column and a trailing 0 to a four-part spec. For example, personField(kName, 1)
    // gives "Name (*)\tPersonDescription\tRequired\tText\t1\t0", the same six tab-separated parts
    // written out in full for the media type import further down.
    return QString::fromLatin1(spec) + QStringLiteral("\t%1\t0").arg(column);
}
// Label, field name, whether it is required, and value type. The "Name" spec's field is the key
// that every person import matches on.
const char* const kName = "Name (*)\tPersonDescription\tRequired\tText";
const char* const kBirthday = "Birthday\tBirthdate\tNot Required\tDate";
const char* const kCity = "City\tCity\tNot Required\tText";
const char* const kGroup = "Group\tGroupType\tNot Required\tInteger";

// Each test gets a freshly opened data module, a temporary directory for its files, and a scripted
// responder that captures every message box so the tests can compare texts and kinds.
class TransferTest : public ::testing::Test {
protected:
    kv::test::OpenDataModule m;
    // Valid because m is declared before it and is therefore built first.
    TProgramDataForm& dm = m.dm;
    kv::common::ScriptedResponder messages;
    // Members are built in declaration order, so messages already exists when the scope installs
    // it. Members are destroyed in reverse order, so the scope ends before messages goes away.
    kv::common::ResponderScope scope{messages};
    QTemporaryDir dir;
    ProgressRecorder progress;

    // Switched off once for the whole suite rather than per test.
    static void SetUpTestSuite() { kv::common::setLoggingEnabled(false); }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes straight to the database bypass the data module's datasets. Refreshing every active
    // table afterwards lets them show the new rows; the record counts checked later depend on
    // that.
    void exec(const char* sql)
    {
        m.db().exec(QString::fromUtf8(sql));
        for (Table* t : dm.tables())
            if (t->active())
                t->refresh();
    }

    // An ASSERT inside a void helper returns only from the helper, so a failed open leaves the
    // test running without the file.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A missing or unreadable file yields an empty byte array, so such a file compares equal to an
    // expectation of no output.
    QByteArray fileBytes(const QString& name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The rows of a Local SQL select, each as "a|b|c".
    QStringList rows(const QStringList& lines)
    {
        // The query is closed and its SQL cleared first, so the lines added below form the whole
        // statement and nothing is left over from an earlier call.
        Query& q = dm.PlaceQuery;
        q.close();
        q.clearSql();
        for (const QString& l : lines)
            q.addLine(l);
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int c = 0; c < q.fieldNames().size(); ++c)
                cells << valueText(q.value(c));
            out << cells.join(u'|');
        }
        // Closed again so the query is not left open for the next call or for code under test that
        // uses it.
        q.close();
        return out;
    }

    // Ordered by PersonID, so rows appear in insertion order. This lets the tests compare whole
    // lists, with appended rows at the end.
    QStringList people()
    {
        return rows(
            {"Select PersonDescription, Birthdate, City, GroupType", "From \"Person.db\"", "Order By PersonID"});
    }

    // Uses PersonQuery whatever the select reads, and moves to the first row before returning it
    // to the export calls.
    Query& openOn(const QStringList& lines)
    {
        Query& q = dm.PersonQuery;
        q.close();
        q.clearSql();
        for (const QString& l : lines)
            q.addLine(l);
        q.open();
        q.first();
        return q;
    }

    // Imports into the person table, keyed on PersonDescription in "Person.db". By default no
    // lines are skipped and dates are read as YYYY-MM-DD.
    ImportResult importPeople(const QString& file, const QString& layout, const QStringList& fields, int skip = 0,
                              const QString& dateFormat = QStringLiteral("YYYY-MM-DD"))
    {
        return ImportFileIntoTable(dm, path(file), dateFormat, layout, dm.PersonTable, fields, skip,
                                   QStringLiteral("PersonDescription"), QStringLiteral("Person.db"), nullptr,
                                   &progress);
    }
};

// --- export ---

TEST_F(TransferTest, ExportWritesEachLayoutAsSpecified)
{
    // Rating 3 holds both a comma and double quotes, to show how each layout writes them.
    exec(
        "INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Fun'), (2, 'Photographic'), "
        "(3, 'Smith, \"J\"')");
    // Export specs take the form label, width, two field names and type. The ID spec is used twice
    // in the list below, so each row carries the ID at both ends.
    const QString id = QStringLiteral("Rating ID\t10\tRatingID\tRatingID\tInteger");
    const QString description = QStringLiteral("Description\t10\tRatingDescription\tRatingDescription\tText");
    const struct {
        QString layout;
        bool header;
        QByteArray expected;
    } cases[] = {
        // A 3-character value in a 10-wide column is followed by 7 blanks; a
        // 12-character one is written whole and the next value follows it.
        {kFixed, true,
         "Rating ID DescriptionRating ID \r\n"
         "1         Fun       1         \r\n"
         "2         Photographic2         \r\n"
         "3         Smith, \"J\"3         \r\n"},
        // Labels are quoted, IDs are not, texts are, quotes inside are doubled.
        {kComma, true,
         "\"Rating ID\",\"Description\",\"Rating ID\"\r\n"
         "1,\"Fun\",1\r\n"
         "2,\"Photographic\",2\r\n"
         "3,\"Smith, \"\"J\"\"\",3\r\n"},
        {kTab, false,
         "1\tFun\t1\r\n"
         "2\tPhotographic\t2\r\n"
         "3\tSmith, \"J\"\t3\r\n"},
    };
    // Each layout overwrites out.txt. The message list is cleared each time, so exactly one
    // Information message is expected per export.
    for (const auto& c : cases) {
        messages.clear();
        // Reopened for every layout so that each export starts on the first row.
        Query& q = openOn({"Select RatingID, RatingDescription", "From \"Rating.db\"", "Order By RatingID"});
        EXPECT_TRUE(
            ExportDataSetToFile(q, c.layout, QString(), c.header, {id, description, id}, path("out.txt"), &progress));
        EXPECT_EQ(fileBytes("out.txt"), c.expected) << c.layout.toStdString();
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Information);
        // The completion text is compared exactly as the code produces it, including the file
        // path.
        EXPECT_EQ(messages.texts()[0], "Export Compleated; Data Exported To: " + path("out.txt"));
    }
    // After the last of the three exports: maximum 3 for the three rating rows, position 3 after
    // the last row, and open 0 because every start was finished.
    EXPECT_EQ(progress.started.last(), "Please Wait: Exporting Data");
    EXPECT_EQ(progress.maximum, 3);
    EXPECT_EQ(progress.position, 3);
    EXPECT_EQ(progress.open, 0);
}

TEST_F(TransferTest, ExportWritesDatesInTheChosenFormatAndLogicalsAsWords)
{
    // DeathDate is NULL, so each expected line ends with an empty value: a tab and then CRLF.
    exec("INSERT INTO Person (PersonDescription, Birthdate, DeathDate) VALUES ('Ann', '1998-08-15', NULL)");
    exec("INSERT INTO MediaType (MediaTypeDescription, ShowFileName, ShowSlide) VALUES ('Slides', 1, 0)");
    const QStringList dates = {"Birthday\t15\tBirthdate\tBirthdate\tDate",
                               "Date Of Death\t15\tDeathDate\tDeathDate\tDate"};
    // The same date, 1998-08-15, in each format. "DD-MMM-YYYY" gives "15 Aug 1998" and "MM-DD-YY"
    // gives "08/15/98"; the separator in the output need not be the hyphen in the format name.
    const struct {
        QString format;
        QByteArray line;
    } cases[] = {
        {"DD-MMM-YYYY", "15 Aug 1998\t\r\n"},
        {"YYYYMMDD", "19980815\t\r\n"},
        {"MM-DD-YY", "08/15/98\t\r\n"},
        {QString(), "08/15/1998\t\r\n"},  // no format chosen: the program's own date text
    };
    for (const auto& c : cases) {
        Query& q = openOn({"Select Birthdate, DeathDate", "From \"Person.db\""});
        ASSERT_TRUE(ExportDataSetToFile(q, kTab, c.format, false, dates, path("d.txt"), &progress));
        EXPECT_EQ(fileBytes("d.txt"), c.line) << c.format.toStdString();
    }
    // The stored 1 and 0 come out as the words True and False, and in the comma layout they are
    // quoted like text.
    Query& q = openOn({"Select ShowFileName, ShowSlide", "From \"MediaType.db\""});
    ASSERT_TRUE(ExportDataSetToFile(
        q, kComma, QString(), false,
        {"Show File Name\t10\tShowFileName\tShowFileName\tBoolean", "Show Slide\t10\tShowSlide\tShowSlide\tBoolean"},
        path("m.txt"), &progress));
    EXPECT_EQ(fileBytes("m.txt"), "\"True\",\"False\"\r\n");
}

// Covers three failure points: the target cannot be created, writing fails part way, and the query
// lacks a field the specs name.
TEST_F(TransferTest, ExportFailuresAreReportedAndWriteNothing)
{
    exec("INSERT INTO Rating (RatingDescription) VALUES ('Fun')");
    const QStringList spec = {"Description\t10\tRatingDescription\tRatingDescription\tText"};

    Query& q = openOn({"Select RatingDescription", "From \"Rating.db\""});
    // The temporary directory itself is given as the target file, which fails with the system's
    // EISDIR message after "!\r".
    EXPECT_FALSE(ExportDataSetToFile(q, kComma, QString(), false, spec, dir.path(), &progress));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.texts()[0],
              "Error: Could Not Create Export File " + dir.path() + "!\r" + kv::common::SystemMessage(EISDIR));

    // A disk that runs full while the lines are written: the system's
    // message, no file and no temporary file left.
    messages.clear();
    {
        // The write fault applies only while this block is open, so later file writes in the test
        // behave normally.
        kv::common::ScopedFileWriteFaults full({.failWriteAt = 1, .writeError = ENOSPC});
        Query& q1 = openOn({"Select RatingDescription", "From \"Rating.db\""});
        EXPECT_FALSE(ExportDataSetToFile(q1, kComma, QString(), false, spec, path("full.txt"), &progress));
    }
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.texts()[0],
              "Error: Could Not Write Export File " + path("full.txt") + "!\r" + kv::common::SystemMessage(ENOSPC));
    // The directory is listed including hidden entries. Because the first export also failed, an
    // empty listing shows that neither full.txt nor any temporary file was left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // A result field the query lacks: the engine's message, and no file.
    messages.clear();
    Query& q2 = openOn({"Select RatingID", "From \"Rating.db\""});
    // Only RatingID is selected, but the spec asks for RatingDescription. The test expects the
    // engine's message to name that field and no file to be created.
    EXPECT_FALSE(ExportDataSetToFile(q2, kComma, QString(), false, spec, path("none.txt"), &progress));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_THAT(messages.texts()[0].toStdString(), HasSubstr("RatingDescription"));
    EXPECT_FALSE(QFile::exists(path("none.txt")));
    // Failed exports must still finish their progress.
    EXPECT_EQ(progress.open, 0);
}

// Pictures: 1 rating 1 (permitted, found) with Ann and Bob; 2 rating 3 (not
// permitted, found); 3 no rating (found); 4 rating 1 (permitted, not found).
class PictureExportTest : public TransferTest {
protected:
    // Rating 2 is permitted but has no Rating row, and picture 4 is left out of the search result.
    // SearchResult holds the IDs as text.
    void SetUp() override
    {
        exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone'), (3, 'Private')");
        exec("INSERT INTO Person (PersonID, PersonDescription) VALUES (1, 'Ann'), (2, 'Bob')");
        exec(
            "INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID, DateTaken) VALUES "
            "(1, 'Beach', 1, '2004-03-05'), (2, 'Secret', 3, NULL), (3, 'Unrated', NULL, NULL), "
            "(4, 'Not found', 1, NULL)");
        // Picture 1 gets two people and picture 2 one, so a join on people can repeat a picture.
        exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 1), (1, 2), (2, 1)");
        dm.PermittedRatings.append(1);
        dm.PermittedRatings.append(2);
        for (const char* id : {"1", "2", "3"})
            dm.SearchResult.append(QString::fromLatin1(id));
    }
    // Both helpers pick the offered picture export specs whose labels the user chose.
    QStringList specs(const QStringList& labels) { return SpecsFor(labels, PictureExportSpecs()); }
    QString selectList(const QStringList& labels) { return SelectListFor(labels, PictureExportSpecs()); }
};

TEST_F(PictureExportTest, SelectListGetsTheIdsTheFilterNeeds)
{
    const struct {
        QString windowList;
        QString expected;
    } cases[] = {
        {"PI.PictureDescription", "PI.PictureDescription, PI.PictureID, PI.RatingID"},
        {"PI.PictureID,R.RatingDescription", "PI.PictureID,R.RatingDescription, PI.RatingID"},
        {"PI.RatingID,PI.PictureID", "PI.RatingID,PI.PictureID"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureExportSelectList(c.windowList), c.expected);
    // "X" stands in for the select list. Only the first line, the last line and the count of 26
    // lines are checked.
    const QStringList statement = PictureExportStatement("X");
    EXPECT_EQ(statement.first(), "Select DISTINCT X");
    EXPECT_EQ(statement.size(), 26);
    EXPECT_EQ(statement.last(), "ON (P.GroupType = PG.PersonGroupID)");
}

TEST_F(PictureExportTest, LeavesOutPicturesOfRatingsTheUserMayNotSeeAndPicturesNotFound)
{
    const QStringList labels = {"Picture ID", "Picture Description", "Picture Date Taken", "Person Name"};
    // Runs the export with the date format YYYY-MM-DD. The expected lines nevertheless show
    // 2004-03-05 written as "2004/03/05".
    ASSERT_TRUE(RunPictureExport(dm, selectList(labels), kComma, "YYYY-MM-DD", false, specs(labels),
                                 path("pictures.txt"), &progress));
    // Picture 1 has two people: one line each. 2 (rating 3) and 3 (no
    // rating) are not permitted; 4 was not found.
    QStringList lines = QString::fromUtf8(fileBytes("pictures.txt")).split("\r\n", Qt::SkipEmptyParts);
    // Sorted because the order of output rows is not part of what is checked.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"1,\"Beach\",\"2004/03/05\",\"Ann\"", "1,\"Beach\",\"2004/03/05\",\"Bob\""}));
    // After the run, the search-result flag is expected to be off and PersonQuery closed. The
    // statement left in PersonQuery shows the window's columns with ", PI.RatingID" appended.
    EXPECT_FALSE(dm.ShowSearchResult);
    EXPECT_FALSE(dm.PersonQuery.active());
    EXPECT_EQ(dm.PersonQuery.sql().first(),
              "Select DISTINCT PI.PictureID,PI.PictureDescription,PI.DateTaken,P.PersonDescription, PI.RatingID");
}

TEST_F(PictureExportTest, WithoutShowSearchResultOnlyTheRatingFilters)
{
    // Builds the same statement as the run would, then exports directly through
    // ExportPicturesToFile with the search-result filter off.
    Query& q = openOn(PictureExportStatement(PictureExportSelectList("PI.PictureDescription")));
    dm.ShowSearchResult = false;
    ASSERT_TRUE(ExportPicturesToFile(dm, q, kTab, QString(), false, specs({"Picture Description"}), path("all.txt"),
                                     &progress));
    QStringList lines = QString::fromUtf8(fileBytes("all.txt")).split("\r\n", Qt::SkipEmptyParts);
    lines.sort();
    // Only rating 1 is both permitted and used, so only pictures 1 and 4 remain. DISTINCT over the
    // description alone means picture 1's two people give one line.
    EXPECT_EQ(lines, (QStringList{"Beach", "Not found"}));
}

TEST_F(PictureExportTest, NoPicturesAtAllIsReported)
{
    // The people are deleted first, then the pictures themselves.
    exec("DELETE FROM PicturePeople");
    exec("DELETE FROM PictureInfo");
    EXPECT_FALSE(RunPictureExport(dm, selectList({"Picture ID"}), kComma, QString(), false, specs({"Picture ID"}),
                                  path("none.txt"), &progress));
    // The only message expected when the statement finds nothing; no file may be created.
    EXPECT_EQ(messages.texts(), QStringList{"Error: No Records Found To Export!"});
    EXPECT_FALSE(QFile::exists(path("none.txt")));
    EXPECT_FALSE(dm.ShowSearchResult);
}

// The summary's export: a date range, each picture once, the found ones
// only while the summary shows them.
TEST_F(PictureExportTest, SummaryExportTakesTheDateRangeAndWhatTheUserMaySee)
{
    // Pictures 2, 3 and 4 are moved into 2004. Pictures 5 and 6 fall one day before and one day
    // after the range given below.
    exec("UPDATE PictureInfo SET DateTaken = '2004-06-01' WHERE PictureID IN (2, 3, 4)");
    exec(
        "INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID, DateTaken) VALUES "
        "(5, 'Too early', 1, '2003-12-31'), (6, 'Too late', 1, '2005-01-01')");
    const QStringList offered = SummaryExportSpecs();
    const QStringList labels = {"Picture ID", "Description", "Photographer"};
    // With the flag off, pictures 1 and 4 pass (rating 1, in range). With it on, picture 4 drops
    // out because it is not in the search result. The empty Photographer is written as "".
    const struct {
        bool onlyFound;
        QStringList expected;
    } cases[] = {
        {false, {"1,\"Beach\",\"\"", "4,\"Not found\",\"\""}},
        {true, {"1,\"Beach\",\"\""}},
    };
    for (const auto& c : cases) {
        dm.ShowSearchResult = c.onlyFound;
        ASSERT_TRUE(RunSummaryExport(dm, SelectListFor(labels, offered), "01/01/2004", "12/31/2004", kComma, QString(),
                                     false, SpecsFor(labels, offered), path("summary.txt"), &progress));
        QStringList lines = QString::fromUtf8(fileBytes("summary.txt")).split("\r\n", Qt::SkipEmptyParts);
        lines.sort();
        EXPECT_EQ(lines, c.expected) << c.onlyFound;
        // Unlike the picture export, the summary export leaves the flag as the test set it.
        EXPECT_EQ(dm.ShowSearchResult, c.onlyFound);  // the summary's own, left as it was
        EXPECT_FALSE(dm.PersonQuery.active());
    }
    const QStringList statement = SummaryExportStatement("X", "01/01/2004", "12/31/2004");
    EXPECT_EQ(statement.first(), "Select X");
    EXPECT_EQ(statement.size(), 18);
    EXPECT_EQ(statement[14], "LEFT OUTER JOIN \"StorageLocation.db\" SL");
    EXPECT_EQ(statement.last(), "And (PI.DateTaken <= \"12/31/2004\")");

    // Nothing in the range.
    dm.ShowSearchResult = false;
    messages.clear();
    EXPECT_FALSE(RunSummaryExport(dm, SelectListFor(labels, offered), "01/01/1990", "12/31/1990", kComma, QString(),
                                  false, SpecsFor(labels, offered), path("none.txt"), &progress));
    EXPECT_EQ(messages.texts(), QStringList{"Error: No Records Found To Export!"});
    EXPECT_FALSE(QFile::exists(path("none.txt")));
}

// --- the update statement ---

TEST_F(TransferTest, UpdateStatementOfALine)
{
    // Columns 1 to 3 are name, birthday and city. The key field is PersonDescription, in the comma
    // layout with dates read as YYYY-MM-DD.
    const QStringList fields = {personField(kName, 1), personField(kBirthday, 2), personField(kCity, 3)};
    // Sixty characters against a key the table keeps to 50, so the statement carries the first 50
    // both in Set and in Where.
    const QString longName(60, u'x');
    const struct {
        const char* what;
        QString line;
        QString statement;
    } cases[] = {
        {"every field, the date in the program's form", "\"Ann\",\"2004-03-05\",\"Paris\"",
         "Update \"Person.db\" Set PersonDescription = \"Ann\", Birthdate = \"03/05/2004\", City = \"Paris\" "
         "Where Upper(PersonDescription) = Upper(\"Ann\")"},
        {"blanks trimmed, empty values left out", "\" Bob \",,\"   \"",
         "Update \"Person.db\" Set PersonDescription = \"Bob\" Where Upper(PersonDescription) = Upper(\"Bob\")"},
        {"quotes inside a value are doubled", "\"Dee \"\"Dot\"\" Lee\",,\"O\"\"Hara\"",
         "Update \"Person.db\" Set PersonDescription = \"Dee \"\"Dot\"\" Lee\", City = \"O\"\"Hara\" "
         "Where Upper(PersonDescription) = Upper(\"Dee \"\"Dot\"\" Lee\")"},
        {"a key longer than the field is cut as the table keeps it", longName,
         "Update \"Person.db\" Set PersonDescription = \"" + longName.left(50)
             + "\" Where Upper(PersonDescription) = Upper(\"" + longName.left(50) + "\")"},
        {"no key: skipped", ",\"2004-03-05\",\"Paris\"", ""},
        {"nothing at all: skipped", ",,", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildUpdateByKey(fields, c.line, "Person.db", "YYYY-MM-DD", kComma, "PersonDescription"), c.statement)
            << c.what;
}

// Values that fail their type raise ImportValueError rather than returning a statement. The line
// number is supplied only when the message is built; 7 here is just a number to find in the text.
TEST_F(TransferTest, ValuesThatDoNotFitTheirFieldAreRefusedWithTheirLine)
{
    const QStringList fields = {personField(kName, 1), personField(kBirthday, 2), personField(kGroup, 3)};
    const struct {
        QString line;
        QString message;
    } cases[] = {
        {"Ann\t12/31/1999\t", "Error: Line 7: \"12/31/1999\" Is Not A Date In The Format YYYY-MM-DD!"},
        {"Ann\t1999-02-30\t", "Error: Line 7: \"1999-02-30\" Is Not A Date In The Format YYYY-MM-DD!"},
        {"Ann\t\tFamily", "Error: Line 7: \"Family\" Is Not A Whole Number For Group!"},
    };
    for (const auto& c : cases) {
        try {
            BuildUpdateByKey(fields, c.line, "Person.db", "YYYY-MM-DD", kTab, "PersonDescription");
            ADD_FAILURE() << "accepted " << c.line.toStdString();
        } catch (const ImportValueError& e) {
            EXPECT_EQ(e.message(7), c.message);
        }
    }
}

// --- import ---

class ImportTest : public TransferTest {
protected:
    // Two people exist before every import test: Ann with a birthday and city, and Bob with
    // neither.
    void SetUp() override
    {
        exec(
            "INSERT INTO Person (PersonDescription, Birthdate, City) VALUES ('Ann', '2000-01-01', 'Paris'), "
            "('Bob', NULL, NULL)");
    }
};

TEST_F(ImportTest, EachLayoutUpdatesByKeyIgnoringCaseAndAppendsTheRest)
{
    const QStringList threeFields = {personField(kName, 1), personField(kBirthday, 2), personField(kCity, 3)};
    const struct {
        const char* what;
        QString layout;
        QByteArray file;
        int skip;
        QStringList people;
        // The expected counts of key-matched lines, appended rows and lines skipped for an empty
        // key.
        int updated, appended, skipped;
    } cases[] = {
        {"comma: header skipped, quoted comma, empty key skipped, empty values kept",
         kComma,
         "\"Name\",\"Birthday\",\"City\"\r\n"
         "\"ANN\",\"1999-12-31\",\r\n"
         "\"Cy\",\"\",\"Oslo\"\r\n"
         ",\"2001-01-01\",\"Rome\"\r\n"
         "\"Smith, John\",,\"Bergen\"\r\n"
         "\"Ragged\"\r\n",
         1,
         {"ANN|1999-12-31|Paris|", "Bob|||", "Cy||Oslo|", "Smith, John||Bergen|", "Ragged|||"},
         1,
         3,
         1},
        {"tab: no header",
         kTab,
         "ann\t\tLyon\nbob\t2002-02-02\t\n",
         0,
         {"ann|2000-01-01|Lyon|", "bob|2002-02-02||"},
         2,
         0,
         0},
        {"fixed: columns found by the analysis, blanks trimmed, a longer line cut",
         kFixed,
         "Name      Born        City    \r\n"
         "ann       1999-12-31  Lyon    \r\n"
         "Eve       2003-03-03  Rome    extra words\r\n"
         "Dee       2002-02-02  Oslo    \r\n",
         1,
         {"ann|1999-12-31|Lyon|", "Bob|||", "Eve|2003-03-03|Rome|", "Dee|2002-02-02|Oslo|"},
         1,
         2,
         0},
    };
    for (const auto& c : cases) {
        // The table is reset for each case because the previous case changed it.
        exec("DELETE FROM Person");
        exec(
            "INSERT INTO Person (PersonDescription, Birthdate, City) VALUES ('Ann', '2000-01-01', 'Paris'), "
            "('Bob', NULL, NULL)");
        messages.clear();
        writeFile("in.txt", c.file);
        const ImportResult r = importPeople("in.txt", c.layout, threeFields, c.skip);
        EXPECT_TRUE(r.completed) << c.what << ": " << messages.texts().join("|").toStdString();
        // A matched row takes the key as written in the file, so "Ann" becomes "ANN" or "ann".
        EXPECT_EQ(people(), c.people) << c.what;
        EXPECT_EQ(r.updatedLines, c.updated) << c.what;
        EXPECT_EQ(r.appendedRows, c.appended) << c.what;
        EXPECT_EQ(r.skippedLines, c.skipped) << c.what;
        // A successful import shows no message at all.
        EXPECT_TRUE(messages.texts().isEmpty()) << c.what;  // no completion message
    }
}

TEST_F(ImportTest, ALineUpdatesEveryRowWithItsKeyAndALaterLineTheRowAnEarlierOneAppended)
{
    // Ann and ANN now share one key ignoring case.
    exec("INSERT INTO Person (PersonDescription) VALUES ('ANN')");
    // "ann" updates both Ann rows, "Zed" is appended, and "ZED" then matches that new row. Hence 2
    // lines updated, 1 row appended, and 4 rows in total.
    writeFile("in.txt", "ann\tRome\nZed\tOslo\nZED\tBergen\n");
    const ImportResult r = importPeople("in.txt", kTab, {personField(kName, 1), personField(kCity, 2)});
    EXPECT_EQ(people(), (QStringList{"ann|2000-01-01|Rome|", "Bob|||", "ann||Rome|", "ZED||Bergen|"}));
    EXPECT_EQ(r.updatedLines, 2);
    EXPECT_EQ(r.appendedRows, 1);
    // The table's own count must agree after the import, not just the query.
    EXPECT_EQ(dm.PersonTable.recordCount(), 4);  // the table shows what the catalogue holds
}

TEST_F(ImportTest, AQuoteInAValueNeitherBreaksTheStatementNorChangesItsMeaning)
{
    // Unescaped, this key would make the statement "... = Upper("Bob") Or
    // ("1"="1")" and change every row.
    writeFile("in.txt", "Bob\") Or (\"1\"=\"1\tNowhere\nAnn\t5\" Street\n");
    const ImportResult r = importPeople("in.txt", kTab, {personField(kName, 1), personField(kCity, 2)});
    ASSERT_TRUE(r.completed) << messages.texts().join("|").toStdString();
    EXPECT_EQ(people(), (QStringList{"Ann|2000-01-01|5\" Street|", "Bob|||", "Bob\") Or (\"1\"=\"1||Nowhere|"}));
}

TEST_F(ImportTest, AKeyLongerThanItsFieldMatchesTheRowItWasCutTo)
{
    // Both 60-character keys are cut to 50. The first line appends a row and the second matches
    // that cut row, changing its city to Oslo.
    const QByteArray name = QByteArray(60, 'n');
    writeFile("in.txt", name + "\tRome\n" + name + "\tOslo\n");
    const ImportResult r = importPeople("in.txt", kTab, {personField(kName, 1), personField(kCity, 2)});
    EXPECT_EQ(r.appendedRows, 1);
    EXPECT_EQ(r.updatedLines, 1);
    EXPECT_EQ(people().last(), QString(50, u'n') + "||Oslo|");
}

TEST_F(ImportTest, GroupAndDatesInEveryFormat)
{
    const struct {
        QString format;
        QByteArray date;
    } cases[] = {{"YYYY-MM-DD", "2004-03-05"}, {"YY-MM-DD", "04-03-05"},      {"MM-DD-YYYY", "3-5-2004"},
                 {"MM-DD-YY", "03/05/04"},     {"YYYYMMDD", "20040305"},      {"YYMMDD", "040305"},
                 {"DD-MMM-YY", "5-mar-04"},    {"DD-MMM-YYYY", "05 Mar 2004"}};
    // Each format reads its own text as 5 March 2004. Every pass updates Ann, so the first row
    // always shows her with that date and Group 3.
    for (const auto& c : cases) {
        writeFile("in.txt", "Ann\t" + c.date + "\t3\n");
        const ImportResult r = importPeople(
            "in.txt", kTab, {personField(kName, 1), personField(kBirthday, 2), personField(kGroup, 3)}, 0, c.format);
        EXPECT_TRUE(r.completed) << c.format.toStdString() << messages.texts().join("|").toStdString();
        EXPECT_EQ(people().first(), "Ann|2004-03-05|Paris|3") << c.format.toStdString();
    }
}

TEST_F(ImportTest, BadInputIsReportedAndLeavesTheTableAsItWas)
{
    const QStringList fields = {personField(kName, 1), personField(kBirthday, 2), personField(kGroup, 3)};
    const QStringList before = people();
    // Removed so that the first case really finds no file.
    QFile::remove(path("gone.txt"));
    const struct {
        const char* what;
        // {} gives a null QByteArray, so no file is written, while "" gives an empty but not null
        // one, so an empty file is written.
        QByteArray file;  // empty name: no file at all
        const char* name;
        int skip;
        QString message;
    } cases[] = {
        {"no such file (deleted after the preview)",
         {},
         "gone.txt",
         0,
         "Error: Could Not Open Import File " + path("gone.txt") + "!"},
        {"an empty file", "", "empty.txt", 0, "Error: There Is No Data To Import In " + path("empty.txt") + "!"},
        {"every line skipped", "Name\r\n", "header.txt", 1,
         "Error: There Is No Data To Import In " + path("header.txt") + "!"},
        {"a binary file", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "picture.png", 0,
         "Error: " + path("picture.png") + " Is Not A Text File!"},
        {"a date in another format on line 3: line 2 is not kept either", "Name\nAnn\t1999-12-31\t\nCy\t31.12.1999\t\n",
         "date.txt", 1,
         "Error: Line 3: \"31.12.1999\" Is Not A Date In The Format YYYY-MM-DD!\n\nNothing Has Been Imported."},
        {"a group that is no number", "Cy\t\t1\nDee\t\tFamily\n", "group.txt", 0,
         "Error: Line 2: \"Family\" Is Not A Whole Number For Group!\n\nNothing Has Been Imported."},
    };
    for (const auto& c : cases) {
        messages.clear();
        if (!c.file.isNull())
            writeFile(QString::fromLatin1(c.name), c.file);
        const ImportResult r = importPeople(QString::fromLatin1(c.name), kTab, fields, c.skip);
        EXPECT_FALSE(r.completed) << c.what;
        EXPECT_EQ(messages.texts(), QStringList{c.message}) << c.what;
        // value(0) yields a default message when none was shown, so the check fails instead of
        // reading past the list.
        EXPECT_EQ(messages.messages().value(0).kind, MessageKind::Error) << c.what;
        EXPECT_EQ(people(), before) << c.what;
        EXPECT_EQ(progress.open, 0) << c.what;
    }
}

// The probe opens a second connection to the same catalogue. For each message box it tries to
// begin and roll back an immediate transaction, recording false if the engine refuses, and then
// passes the message on to the scripted responder.
TEST_F(TransferTest, ARowTheRecordRulesRefuseStopsTheImportAndNothingIsKept)
{
    // Whether another workstation could write while each box was open: no
    // box may wait for the user while the import holds the write lock.
    struct LockProbe : kv::common::MessageResponder {
        std::unique_ptr<Database> other;
        kv::common::MessageResponder* next = nullptr;
        QList<bool> writable;
        kv::common::MessageAnswer respond(const kv::common::Message& message) override
        {
            bool ok = true;
            try {
                other->exec("BEGIN IMMEDIATE");
                other->exec("ROLLBACK");
            } catch (const EngineError&) {
                ok = false;
            }
            writable << ok;
            return next->respond(message);
        }
    } probe;
    probe.other = Database::open(m.catalogue.path(), false, 0);
    probe.next = &messages;
    // Installed after the fixture's scope, so message boxes reach the probe, which forwards them
    // to messages.
    kv::common::ResponderScope probing(probe);
    // Turns on the record rules that refuse a media type with neither option set.
    dm.ValidateOnPost = true;
    writeFile("media.txt", "Slides\tTrue\nPrints\t\n");
    const QStringList fields = {"Media Type Description (*)\tMediaTypeDescription\tRequired\tText\t1\t0",
                                "Show File Name\tShowFileName\tNot Required\tBoolean\t2\t0"};
    const ImportResult r = ImportFileIntoTable(dm, path("media.txt"), QString(), kTab, dm.MediaTypeTable, fields, 0,
                                               "MediaTypeDescription", "MediaType.db", nullptr, &progress);
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(messages.texts(), (QStringList{"Please Check At Least One Option!\r",
                                             "The Import Stopped At Line 2; Nothing Has Been Imported."}));
    // One entry per message box; both true means the write lock was free while each box was open.
    EXPECT_EQ(probe.writable, (QList<bool>{true, true}));
    EXPECT_TRUE(rows({"Select MediaTypeDescription", "From \"MediaType.db\""}).isEmpty());
    // The refused row must not leave the table in an edit state or holding a row.
    EXPECT_EQ(dm.MediaTypeTable.state(), DataSet::State::Browse);
    EXPECT_EQ(dm.MediaTypeTable.recordCount(), 0);

    // With the option set the row is kept, the logical stored as such.
    writeFile("media.txt", "Slides\tyes\n");
    ASSERT_TRUE(ImportFileIntoTable(dm, path("media.txt"), QString(), kTab, dm.MediaTypeTable, fields, 0,
                                    "MediaTypeDescription", "MediaType.db", nullptr, &progress)
                    .completed);
    EXPECT_EQ(rows({"Select MediaTypeDescription, ShowFileName", "From \"MediaType.db\""}), QStringList{"Slides|1"});
}

TEST_F(ImportTest, ProgressCountsTheDataLines)
{
    // After the header come three data lines: Ann, an empty line and Cy. Hence maximum 3 and final
    // position 3, and the empty line's missing key gives 1 skipped line.
    writeFile("in.txt", "Name\nAnn\n\nCy\n");
    const ImportResult r = importPeople("in.txt", kTab, {personField(kName, 1)}, 1);
    EXPECT_EQ(progress.started, QStringList{"Please Wait: Importing Data"});
    EXPECT_EQ(progress.maximum, 3);
    EXPECT_EQ(progress.position, 3);
    EXPECT_EQ(progress.open, 0);
    EXPECT_EQ(r.skippedLines, 1);
}

TEST_F(ImportTest, AQuotedFieldHoldingALineBreakIsOneFieldNotAnExtraRow)
{
    const QStringList fields = {personField(kName, 1), personField(kBirthday, 2), personField(kCity, 3)};
    // The city on the second record holds a CRLF inside its quotes. The expected rows show it
    // stored as a single "\n" within one value.
    writeFile("in.txt",
              "\"Name\",\"Born\",\"City\"\r\n"
              "\"ANN\",,\"Rue de\r\nla Paix\"\r\n"
              "\"Cy\",\"2001-01-01\",\"Oslo\"\r\n");
    const ImportResult r = importPeople("in.txt", kComma, fields, 1);
    ASSERT_TRUE(r.completed) << messages.texts().join("|").toStdString();
    EXPECT_EQ(people(), (QStringList{"ANN|2000-01-01|Rue de\nla Paix|", "Bob|||", "Cy|2001-01-01|Oslo|"}));
    EXPECT_EQ(r.updatedLines, 1);
    EXPECT_EQ(r.appendedRows, 1);
    // Two records after the header, though they span three physical lines.
    EXPECT_EQ(progress.maximum, 2);
    // The Import window's preview shows the same two records.
    const ImportPreview preview = BuildImportPreview(path("in.txt"), kComma, 1);
    EXPECT_EQ(preview.rows, (QList<QStringList>{{"ANN", "", "Rue de\nla Paix"}, {"Cy", "2001-01-01", "Oslo"}}));

    // A message names the line in the file where the failing record starts.
    writeFile("in.txt", "\"Dee\",,\"a\nb\nc\"\n\"Eve\",\"31.12.1999\",\n");
    EXPECT_FALSE(importPeople("in.txt", kComma, fields).completed);
    EXPECT_THAT(messages.texts().join("|").toStdString(), HasSubstr("Error: Line 4: "));
}

TEST_F(ImportTest, APipeIsRefusedByTheImportAndItsPreviewWithoutWaiting)
{
    const QString fifo = path("pipe.txt");
    // A named pipe with no writer, whose plain open for reading would block.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QStringList before = people();
    // The preview runs on its own thread so that a blocking open shows up as a timeout instead of
    // hanging the test.
    auto previewing = std::async(std::launch::async, [&] { return BuildImportPreview(fifo, kComma, 0); });
    if (previewing.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        // Opening the write end lets the blocked reader's open return, so the worker thread can
        // end before the test fails.
        QFile writer(fifo);  // frees the waiting reader
        writer.open(QIODevice::WriteOnly);
        writer.close();
        FAIL() << "the preview waited for a writer";
    }
    const ImportPreview preview = previewing.get();
    EXPECT_FALSE(preview.loaded);
    // The preview reports the pipe as not loaded, with this note.
    EXPECT_EQ(preview.note, "The file cannot be opened.");
    // The import reads the file the same way (here on the test's thread).
    const ImportResult r = importPeople("pipe.txt", kComma, {personField(kName, 1)});
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(messages.texts(), QStringList{"Error: Could Not Open Import File " + fifo + "!"});
    EXPECT_EQ(people(), before);
}

// --- encodings and round trips ---

TEST_F(ImportTest, AnOlderExportInWindows1252IsRead)
{
    writeFile("old.txt",
              "\"Caf\xE9\",\"M\xFCnchen\"\r\n\"Stra\xDF"
              "e\",\"\"\r\n");
    ASSERT_TRUE(importPeople("old.txt", kComma, {personField(kName, 1), personField(kCity, 2)}).completed);
    // mid(2) skips Ann and Bob from SetUp.
    EXPECT_EQ(people().mid(2), (QStringList{"Café||München|", "Straße|||"}));
}

TEST_F(TransferTest, AwkwardValuesSurviveExportAndImport)
{
    // Values with quotes, commas, non-ASCII letters, a leap day and a NULL birthday, all of which
    // must come back unchanged.
    exec(
        "INSERT INTO Person (PersonDescription, City, Birthdate) VALUES "
        "('He said \"hi\"', 'Smith, John', '1960-01-31'), ('5\" tape, 3\"', '\"', NULL), "
        "('Café über Straße', 'Zürich', '2004-02-29'), ('Plain', ',', '1999-12-31')");
    const QStringList exportSpecs = {"Name\t50\tPersonDescription\tPersonDescription\tText",
                                     "City\t40\tCity\tCity\tText", "Birthday\t15\tBirthdate\tBirthdate\tDate"};
    const QStringList importSpecs = {personField(kName, 1), personField(kCity, 2), personField(kBirthday, 3)};
    const QStringList original = people();
    for (const QString& layout : {kComma, kTab}) {
        messages.clear();
        Query& q = openOn({"Select PersonDescription, City, Birthdate", "From \"Person.db\"", "Order By PersonID"});
        // Exported with a header line and DD-MMM-YYYY dates; the import below skips that one line
        // and reads the same date format.
        ASSERT_TRUE(ExportDataSetToFile(q, layout, "DD-MMM-YYYY", true, exportSpecs, path("trip.txt"), &progress));
        // The non-ASCII name must be written as UTF-8 bytes.
        EXPECT_TRUE(fileBytes("trip.txt")
                        .contains("Caf\xC3\xA9 \xC3\xBC"
                                  "ber Stra\xC3\x9F"
                                  "e"));

        // A second data module, expected to start without these people, which is why all four
        // lines are appended rather than matched.
        kv::test::OpenDataModule other;
        const ImportResult r = ImportFileIntoTable(other.dm, path("trip.txt"), "DD-MMM-YYYY", layout,
                                                   other.dm.PersonTable, importSpecs, 1, "PersonDescription",
                                                   "Person.db", nullptr, &progress);
        ASSERT_TRUE(r.completed) << layout.toStdString() << messages.texts().join("|").toStdString();
        EXPECT_EQ(r.appendedRows, 4);
        Query& back = other.dm.PlaceQuery;
        back.clearSql();
        back.addLine("Select PersonDescription, Birthdate, City, GroupType");
        back.addLine("From \"Person.db\"");
        back.addLine("Order By PersonID");
        back.open();
        QStringList imported;
        for (back.first(); !back.eof(); back.next())
            imported << QStringList{valueText(back.value(0)), valueText(back.value(1)), valueText(back.value(2)),
                                    valueText(back.value(3))}
                            .join(u'|');
        // GroupType is NULL on both sides, so each row also ends with an empty cell.
        EXPECT_EQ(imported, original) << layout.toStdString();
    }
}

}  // namespace
