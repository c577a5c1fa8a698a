// The record rules: checks and their messages, stamps, comments copies,
// link defaults, propagation, filters and the cascade operations.
#include "support/StatusRecorder.h"
#include "support/TempCatalogue.h"

#include "common/MessageService.h"
#include "data/FieldValue.h"
#include "data/LoginData.h"
#include "data/StatusNotice.h"
#include "data/SystemInfo.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

using namespace kv::data;
using kv::common::MessageAnswer;
using kv::common::MessageKind;
using ::testing::HasSubstr;

namespace {

using kv::test::StatusRecorder;

// Every case runs on a catalogue file and on a catalogue on a server.
class RecordRulesTest : public ::testing::TestWithParam<kv::test::Backend> {
protected:
    // Members are built in declaration order, so the data module exists before dm binds to its
    // form; the test is instantiated once with the file backend and once with the server backend.
    kv::test::OpenDataModule m{GetParam()};
    TProgramDataForm& dm = m.dm;
    // Collects every message box the code under test raises; the tests read it back through
    // messages() and texts().
    kv::common::ScriptedResponder messages;
    // Declared after messages, so it is built after the responder it installs and destroyed before
    // it, and the responder outlives every box raised during the test.
    kv::common::ResponderScope scope{messages};
    // Keeps the "Please Wait" texts shown, in shown, and how many are still up, in open; open of 0
    // after an operation means its text was closed again.
    StatusRecorder status;

    void SetUp() override
    {
        // The skip happens before any global is touched.
        if (!m.available())
            GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
        // Routes status texts to the recorder; TearDown sets the display back to nullptr.
        setStatusDisplay(&status);
        // The current user's ID is global; StampsAndCommentsCopy expects 7 in PlaceModifiedBy, and
        // CascadesChangeTheirRows posts rating lists for user 7 before loading the permitted
        // ratings.
        LoginData().UserID = 7;
    }
    void TearDown() override
    {
        // Each of these globals is reset so that the user, status display, preview directory or
        // defaults one test sets never reach the next test.
        setStatusDisplay(nullptr);
        LoginData() = TLoginData();
        // Tests change SystemInfo's PreviewDir and default IDs; a fresh TSystemInfo drops those
        // changes.
        SystemInfo() = TSystemInfo();
    }

    // Inserts a row, sets the fields in list order, posts, and returns the new row's first field,
    // which the tests use as its ID; a failed insert or post fails the test but still returns.
    qint64 add(Table& t, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        EXPECT_TRUE(t.insert());
        for (const auto& [name, value] : values)
            t.setFieldValue(QString::fromLatin1(name), value);
        // On a refused post the failure output shows every collected message text, joined by "|".
        EXPECT_TRUE(t.post()) << messages.texts().join("|").toStdString();
        return readInteger(t, t.fieldNames().first());
    }

    // A complete picture in the given location.
    qint64 addPicture(const QString& description, qint64 location, const QVariant& fileName, qint64 rating = 1)
    {
        // Fills every field the validated post asks for (the seven lines of
        // PictureWithOnlyADescriptionGivesOneBoxOfSevenLines), so it posts with ValidateOnPost on;
        // the date 2003-05-17 is the one the find text "05/17/2003" matches later.
        return add(dm.PictureInfoTable, {{"PictureDescription", description},
                                         {"DateTaken", QDate(2003, 5, 17)},
                                         {"PlaceID", 1},
                                         {"CatagoryID", 1},
                                         {"PhotograherID", 1},
                                         {"RatingID", rating},
                                         {"MediaTypeID", 1},
                                         {"StorageLocationID", location},
                                         {"FileName", fileName}});
    }

    qint64 count(const QString& sql)
    {
        // A query of its own on the module's database, so counting never moves the tables' current
        // rows.
        Query q(&m.db());
        q.addLine(sql);
        q.open();
        // Answers the first column of the first row as an integer; a Null answers -1, which
        // ClearingASettingsDefaultNamesNoRowAnyMore relies on.
        return readInteger(q, q.fieldNames().first());
    }
};

// Cases of the catalogue file alone (its capitals of every character).
using RecordRulesFileTest = RecordRulesTest;

}  // namespace

// Every RecordRulesTest case runs twice, once on a catalogue file and once on a server catalogue.
INSTANTIATE_TEST_SUITE_P(Backends, RecordRulesTest,
                         ::testing::Values(kv::test::Backend::File, kv::test::Backend::Server), kv::test::backendName);
// The capitals test runs on the catalogue file alone.
INSTANTIATE_TEST_SUITE_P(File, RecordRulesFileTest, ::testing::Values(kv::test::Backend::File), kv::test::backendName);

TEST_P(RecordRulesTest, PictureWithOnlyADescriptionGivesOneBoxOfSevenLines)
{
    // Turns on the required-field checks; with them off, a picture holding only a file name posts
    // (GatedChecksOffButSavedSearchesAndExtensionsAlwaysChecked).
    dm.ValidateOnPost = true;
    Table& t = dm.PictureInfoTable;
    EXPECT_TRUE(t.insert());
    t.setFieldValue("PictureDescription", "Beach");
    // The refused post leaves the row in Insert, so the user can complete it rather than retype
    // it.
    EXPECT_FALSE(t.post());
    EXPECT_EQ(t.state(), DataSet::State::Insert);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    // All seven missing fields go into one error box, each line ending in "\r", in this order; a
    // check that returned after its first failure would give a single line.
    EXPECT_EQ(messages.messages()[0].text,
              "Please Enter A Date The Picture Was Taken!\r"
              "Please Select The Place Where The Picture Was Taken!\r"
              "Please Select The Category Of The Picture!\r"
              "Please Select The Photographer Taking The Picture!\r"
              "Please Select The Rating For The Picture!\r"
              "Please Select The Media Type For The Picture!\r"
              "Please Select The Storage Location For The Picture!\r");
    // Nothing was written to the table.
    EXPECT_EQ(t.recordCount(), 0);
}

TEST_P(RecordRulesTest, DuplicateFileNamesAcrossCaseLocationsAndThePictureItself)
{
    dm.ValidateOnPost = true;
    // The first picture's ID is kept so the row can be found and re-posted itself below.
    const qint64 first = addPicture("one", 1, "IMG_0001.jpg");
    EXPECT_TRUE(dm.PictureInfoTable.insert());
    // Same location 1 and a file name that differs from the first only in letter case.
    for (const auto& [f, v] : std::initializer_list<std::pair<const char*, QVariant>>{{"PictureDescription", "two"},
                                                                                      {"DateTaken", QDate(2003, 5, 17)},
                                                                                      {"PlaceID", 1},
                                                                                      {"CatagoryID", 1},
                                                                                      {"PhotograherID", 1},
                                                                                      {"RatingID", 1},
                                                                                      {"MediaTypeID", 1},
                                                                                      {"StorageLocationID", 1},
                                                                                      {"FileName", "img_0001.JPG"}})
        dm.PictureInfoTable.setFieldValue(QString::fromLatin1(f), v);
    EXPECT_FALSE(dm.PictureInfoTable.post());
    // Only the last box is checked, since earlier tests of the fixture do not run here and no box
    // is expected before this one.
    EXPECT_EQ(messages.texts().last(), "This picture already exists in the database!\r");
    dm.PictureInfoTable.setFieldValue("StorageLocationID", 2);  // another location
    // The duplicate check is per storage location: in location 2 the same name posts.
    EXPECT_TRUE(dm.PictureInfoTable.post());

    // Re-posting the picture itself is no duplicate.
    ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", first));
    // Editing the first picture keeps its own file name; the check leaves out the row being
    // posted, so it does not match itself.
    ASSERT_TRUE(dm.PictureInfoTable.edit());
    dm.PictureInfoTable.setFieldValue("PictureDescription", "one again");
    EXPECT_TRUE(dm.PictureInfoTable.post());

    // Without a file name a picture is never a duplicate.
    addPicture("no file a", 1, QVariant());
    // Both nameless pictures post, because add expects every post to succeed.
    addPicture("no file b", 1, QVariant());

    // A double quote in a file name is data, not SQL.
    addPicture("quoted", 1, "say \"cheese\".jpg");
    messages.clear();
    // The third argument is the picture to leave out of the search; -1 leaves out none. The stored
    // name is found by its capitals.
    EXPECT_TRUE(dm.PictureFileExists("SAY \"CHEESE\".JPG", 1, -1));
    // A name that would close a quoted SQL literal and add an Or condition must match nothing, so
    // the name goes to the engine as a value.
    EXPECT_FALSE(dm.PictureFileExists("x\" Or \"\"=\"", 1, -1));
    EXPECT_FALSE(dm.PictureFileExists(QString(), 1, -1));
    // None of these lookups raises a box.
    EXPECT_TRUE(messages.messages().isEmpty());
}

// Names equal in capitals are the same file, whatever characters they hold
// (capitals of "\u00DF" are "SS", of the dotless "\u0131" "I", of the "fi"
// ligature "FI"; Cyrillic and Deseret letters have capitals of their own),
// in the same location, and another picture's.
TEST_P(RecordRulesFileTest, AFileNameIsFoundByItsCapitals)
{
    const qint64 strasse = addPicture("s", 1, QString::fromUtf8("stra\u00DFe.jpg"));
    // Each name is stored as both description and file name, all in location 1, and each has
    // capitals that differ in length, letter or script from the name itself.
    for (const char* stored :
         {"img_0001.JPG", "\u017Fun.jpg", "f\u0131le.jpg", "\uFB01sh.jpg", "\u00E9t\u00E9.jpg", "Zoo.jpg", "mass.jpg",
          "zz\u00E9.jpg", "\u0424\u043E\u0442\u043E_1.jpg",
          "\u043F\u0440\u0438\u0432\u0435\u0442\u043C\u0438\u0440\u043F\u0440\u0438\u0432\u0435\u0442.jpg",
          "\U00010428\U00010429.jpg"})
        addPicture(QString::fromUtf8(stored), 1, QString::fromUtf8(stored));
    // The only picture of location 2, for the per-location cases.
    addPicture("elsewhere", 2, "elsewhere.jpg");

    const struct {
        const char* name;
        bool exists;
    } cases[] = {
        {"IMG_0001.jpg", true},
        {"img_0001.jpe", false},
        {"img_0001", false},
        {"STRASSE.JPG", true},
        {"Stra\u00DFe.JPG", true},
        {"SUN.JPG", true},
        {"sun.jpg", true},
        {"FILE.jpg", true},
        {"fISH.JPG", true},
        {"\u00C9T\u00C9.JPG", true},
        {"\u00E9T\u00E9.jpg", true},
        {"ETE.JPG", false},
        {"zoo.JPG", true},
        {"[oo.jpg", false},
        {"ma\u00DF.jpg", true},
        {"ZZ\u00C9.JPG", true},
        {"ZZ\u00C8.JPG", false},
        {"elsewhere.jpg", false},
        {"\u0444\u041E\u0422\u041E_1.JPG", true},
        {"\u0424\u041E\u0422\u041E_2.JPG", false},
        // More spellings than are followed to their end.
        {"\u041F\u0420\u0418\u0412\u0415\u0422\u041C\u0418\u0420\u041F\u0420\u0418\u0412\u0415\u0422.JPG", true},
        {"\u041F\u0420\u0418\u0412\u0415\u0422\u041C\u0418\u0420\u041F\u0420\u0418\u0412\u0415\u0422.JPEG", false},
        {"\U00010400\U00010401.JPG", true},
        {"\U00010400.JPG", false},
    };
    // Every case searches location 1 and leaves out no picture.
    for (const auto& c : cases)
        EXPECT_EQ(dm.PictureFileExists(QString::fromUtf8(c.name), 1, -1), c.exists) << c.name;
    // The same name that failed in location 1 is found in the location that holds it.
    EXPECT_TRUE(dm.PictureFileExists("ELSEWHERE.JPG", 2, -1));
    EXPECT_FALSE(dm.PictureFileExists("STRASSE.JPG", 1, strasse));  // the picture itself
}

// The search by capitals spells names with characters of the Basic
// Multilingual Plane, and takes any character beyond it where the capitals
// have one beyond it: the capitals of those all lie beyond it.
TEST(FileNameCapitals, CharactersBeyondTheBasicPlaneHaveCapitalsBeyondIt)
{
    // About 1.1 million code points; each one's capital must begin with a high surrogate, that is,
    // lie beyond the Basic Multilingual Plane as well.
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c)
        ASSERT_TRUE(QString::fromUcs4(&c, 1).toUpper().at(0).isHighSurrogate()) << std::hex << uint32_t(c);
}

// A file name typed or changed names a file of the location's directory
// itself; a row that already holds another (an import) keeps it while its
// other fields are edited.
TEST_P(RecordRulesTest, AFileNameWithADirectoryIsRefusedWhenTypedOrChanged)
{
    // The directory check is exercised here with the required-field checks on.
    dm.ValidateOnPost = true;
    // The exact refusal text, compared as the single message of each refused post.
    const QString refusal = "Please Enter Only The Name Of The File, Without A Directory, \"/\" Or \"..\"!\r";
    // "a..b.jpg" passes because ".." appears only inside a name; "." and ".." on their own, and
    // any name with "/", are refused.
    const struct {
        const char* name;
        bool refused;
    } typed[] = {
        {"IMG_0001.jpg", false}, {"a..b.jpg", false},       {"..", true},          {".", true},
        {"sub/x.jpg", true},     {"../../etc/x.jpg", true}, {"/home/x.jpg", true},
    };
    // Each name goes into a new picture in location 3 whose other fields pass the checks, so only
    // the file name decides the post.
    Table& t = dm.PictureInfoTable;
    for (const auto& c : typed) {
        SCOPED_TRACE(c.name);
        messages.clear();
        ASSERT_TRUE(t.insert());
        for (const auto& [f, v] :
             std::initializer_list<std::pair<const char*, QVariant>>{{"PictureDescription", "typed"},
                                                                     {"DateTaken", QDate(2003, 5, 17)},
                                                                     {"PlaceID", 1},
                                                                     {"CatagoryID", 1},
                                                                     {"PhotograherID", 1},
                                                                     {"RatingID", 1},
                                                                     {"MediaTypeID", 1},
                                                                     {"StorageLocationID", 3},
                                                                     {"FileName", c.name}})
            t.setFieldValue(QString::fromLatin1(f), v);
        // A refused post must return false; an accepted one must return true.
        EXPECT_EQ(t.post(), !c.refused);
        if (c.refused) {
            // Exactly one message, the refusal, and no other check's line alongside it.
            EXPECT_EQ(messages.texts(), QStringList{refusal});
            // Cancelling the refused row lets the next insert start clean.
            t.cancel();
        }
    }

    // An imported row holding a path: edited and kept; changed to another
    // path: refused; changed to a plain name: taken.
    m.db().exec(
        "INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, PlaceID, CatagoryID, "
        "PhotograherID, RatingID, MediaTypeID, StorageLocationID, FileName) "
        "VALUES (50, 'imported', '2003-05-17', 1, 1, 1, 1, 1, 4, 'C:\\old/dir/x.jpg')");
    // The row was written behind the table's back, so the table re-reads before locating ID 50.
    t.refresh();
    ASSERT_TRUE(t.locate("PictureID", 50));
    messages.clear();
    // Editing other fields of the imported row must keep its stored path untouched.
    ASSERT_TRUE(t.edit());
    t.setFieldValue("PictureDescription", "imported, described");
    EXPECT_TRUE(t.post()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(readText(t, "FileName"), "C:\\old/dir/x.jpg");
    ASSERT_TRUE(t.edit());
    t.setFieldValue("FileName", "C:\\old/dir/y.jpg");
    // Changing the path to another path is a typed change and is refused.
    EXPECT_FALSE(t.post());
    EXPECT_EQ(messages.texts(), QStringList{refusal});
    // After the refusal the row is still being edited, so the plain name can be set and posted
    // without a new edit.
    t.setFieldValue("FileName", "y.jpg");
    EXPECT_TRUE(t.post());
}

TEST_P(RecordRulesTest, GatedChecksOffButSavedSearchesAndExtensionsAlwaysChecked)
{
    // Switches off only the gated checks; the saved search and extension checks below still run.
    dm.ValidateOnPost = false;
    add(dm.PictureInfoTable, {{"FileName", "x.jpg"}});
    EXPECT_TRUE(messages.messages().isEmpty());

    EXPECT_TRUE(dm.SearchTable.insert());
    // A saved search with no description is refused even though ValidateOnPost is off.
    EXPECT_FALSE(dm.SearchTable.post());
    EXPECT_EQ(messages.texts().last(), "Please Enter A Description for This Search");
    dm.SearchTable.cancel();

    // Typed text is reduced to letters and digits: ".JPG" keeps "JPG" and its case, "j-p(e)g"
    // becomes "jpeg", and "*.*" or "%,&" leave nothing, which is refused.
    const struct {
        const char* typed;
        const char* stored;  // nullptr: refused, the field left Null
    } extensions[] = {{".JPG", "JPG"}, {"*.*", nullptr}, {"j-p(e)g", "jpeg"}, {"%,&", nullptr}, {"mp4", "mp4"}};
    for (const auto& e : extensions) {
        messages.clear();
        Table& t = dm.FileExtensionsTable;
        EXPECT_TRUE(t.insert());
        t.setFieldValue("FileExtensionDescription", e.typed);
        // Each typed value is posted in a fresh insert.
        const bool posted = t.post();
        EXPECT_EQ(posted, e.stored != nullptr) << e.typed;
        if (e.stored) {
            EXPECT_EQ(readText(t, "FileExtensionDescription"), QString::fromUtf8(e.stored));
        } else {
            // A refused extension leaves the field Null, not the typed text.
            EXPECT_TRUE(t.isNull("FileExtensionDescription")) << e.typed;
            EXPECT_EQ(messages.texts(), QStringList({"Error: Please enter a file extension."}));
            // The refused row is cancelled before the next insert.
            t.cancel();
        }
    }
}

TEST_P(RecordRulesTest, ReferenceChecksCollectTheirMessagesInOrder)
{
    // Each empty row is posted with the checks on, and each table's own message lines are compared
    // in full.
    dm.ValidateOnPost = true;
    const struct {
        Table* table;
        const char* expected;
    } cases[] = {
        {&dm.PlaceTable, "Please Enter A Description For This Place!\r"},
        {&dm.StorageLocationTable,
         "Please Select A Media Type!\rPlease Enter A Description For This Storage Location!\r"},
        {&dm.MediaTypeTable, "Please Check At Least One Option!\rPlease Enter A Description For This Media Type!\r"},
        {&dm.SubCategoryTable,
         "Please Select A Category For This Item!\rPlease Enter A Description For This Sub-Category!\r"},
        {&dm.AlbumTable, "Please Enter A Name For This Album!\r"},
        {&dm.PersonGroupTable, "Please Enter A Person Group Description!"},
        {&dm.PersonTable, "Please Enter A Name For This Person!\r"},
        {&dm.RatingTable, "Please Enter A Description For This Rating!\r"},
        {&dm.CategoryTable, "Please Enter A Description For This Category!\r"},
    };
    // One box per table, its lines in the order listed, such as the media type line before the
    // description line for a storage location.
    for (const auto& c : cases) {
        messages.clear();
        EXPECT_TRUE(c.table->insert());
        EXPECT_FALSE(c.table->post()) << c.table->objectName().toStdString();
        EXPECT_EQ(messages.texts(), QStringList({QString::fromUtf8(c.expected)}))
            << c.table->objectName().toStdString();
        // The empty row is dropped before the next table is tried.
        c.table->cancel();
    }
    // A description equal to a field name is just a description.
    add(dm.CategoryTable, {{"CatagoryDescription", "CatagoryDescription"}});
}

TEST_P(RecordRulesTest, StampsAndCommentsCopy)
{
    // One second of slack before now for comparing the modified date.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Comments of 300 characters test the copy's limit.
    add(dm.PlaceTable, {{"PlaceDescription", "Lake"}, {"PlaceComments", QString(300, 'c')}});
    // The user ID comes from SetUp's LoginData.
    EXPECT_EQ(readInteger(dm.PlaceTable, "PlaceModifiedBy"), 7);
    EXPECT_GE(valueDateTime(dm.PlaceTable.fieldValue("PlaceModifiedDate")), before);
    // The copy keeps the first 250 characters, while the comments field keeps all 300.
    EXPECT_EQ(readText(dm.PlaceTable, "PlaceCommentsChar"), QString(250, 'c'));
    EXPECT_EQ(readText(dm.PlaceTable, "PlaceComments").size(), 300);

    ASSERT_TRUE(dm.PlaceTable.edit());
    // Clearing the comments must clear the copy as well, rather than leave the old 250 characters.
    dm.PlaceTable.setFieldValue("PlaceComments", QVariant());
    ASSERT_TRUE(dm.PlaceTable.post());
    EXPECT_TRUE(dm.PlaceTable.isNull("PlaceCommentsChar"));
}

// A new link row is filled in from the picture table's current row.
TEST_P(RecordRulesTest, NewLinkRowsTakeTheCurrentPicture)
{
    const qint64 picture = addPicture("p", 1, "p.jpg");
    EXPECT_TRUE(dm.PicturePeopleTable.insert());
    // The PicturePeople row takes the current picture's ID when it is inserted.
    EXPECT_EQ(readInteger(dm.PicturePeopleTable, "PictureID"), picture);
    dm.PicturePeopleTable.cancel();
    EXPECT_TRUE(dm.AlbumListTable.insert());
    EXPECT_EQ(readInteger(dm.AlbumListTable, "AlbumPictureID"), picture);
    dm.AlbumListTable.cancel();
    // A picture in Insert has not been posted, so it has no ID yet and the album link's picture
    // field stays Null.
    EXPECT_TRUE(dm.PictureInfoTable.insert());  // a picture not yet posted has no ID to give
    EXPECT_TRUE(dm.AlbumListTable.insert());
    EXPECT_TRUE(dm.AlbumListTable.isNull("AlbumPictureID"));
}

TEST_P(RecordRulesTest, MovingASubCategoryMovesItsPictures)
{
    // Two categories; the move below is from ID 1 to ID 2.
    add(dm.CategoryTable, {{"CatagoryDescription", "Animals"}});
    add(dm.CategoryTable, {{"CatagoryDescription", "Plants"}});
    // The category master is put on ID 1 before the sub-category is added to it.
    dm.CategoryTable.locate("CatagoryID", 1);
    const qint64 sub = add(dm.SubCategoryTable, {{"CatagoryID", 1}, {"SubCatagoryDescription", "Trees"}});
    // Three pictures in the sub-category, plus one in category 1 outside it.
    for (int i = 0; i < 3; ++i)
        add(dm.PictureInfoTable,
            {{"PictureDescription", QString("tree %1").arg(i)}, {"CatagoryID", 1}, {"SubCatagoryID", sub}});
    add(dm.PictureInfoTable, {{"PictureDescription", "other"}, {"CatagoryID", 1}});

    ASSERT_TRUE(dm.SubCategoryTable.edit());
    dm.SubCategoryTable.setFieldValue("SubCatagoryDescription", "Big trees");
    ASSERT_TRUE(dm.SubCategoryTable.post());
    // Only a change of the sub-category's category runs the picture update.
    EXPECT_TRUE(status.shown.isEmpty());  // a description edit runs no update

    ASSERT_TRUE(dm.SubCategoryTable.edit());
    dm.SubCategoryTable.setFieldValue("CatagoryID", 2);
    ASSERT_TRUE(dm.SubCategoryTable.post());
    // The status text is compared exactly, spelling included.
    EXPECT_EQ(status.shown, QStringList({"Please Wait: Updating Pictures With New Category Infomration"}));
    EXPECT_EQ(status.open, 0);
    // The three pictures of the sub-category moved to category 2; the picture outside it stayed in
    // category 1.
    EXPECT_EQ(count("Select Count(PictureID) From \"PictureInfo.db\" Where CatagoryID = 2"), 3);
    EXPECT_EQ(count("Select Count(PictureID) From \"PictureInfo.db\" Where CatagoryID = 1"), 1);
}

TEST_P(RecordRulesTest, StorageLocationMediaTypeChangeMovesItsPictures)
{
    add(dm.MediaTypeTable, {{"MediaTypeDescription", "CD"}, {"ShowFileName", true}});
    // "StorageLocationDescriptio" is the field name as the table has it.
    const qint64 location = add(dm.StorageLocationTable, {{"MediaType", 1}, {"StorageLocationDescriptio", "Box"}});
    add(dm.PictureInfoTable, {{"PictureDescription", "a"}, {"MediaTypeID", 1}, {"StorageLocationID", location}});
    // With the master link removed, locate can reach the location directly.
    dm.StorageLocationTable.detachMaster();
    ASSERT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", location));
    ASSERT_TRUE(dm.StorageLocationTable.edit());
    // Changing the location's media type to 5 must carry the change to the location's pictures.
    dm.StorageLocationTable.setFieldValue("MediaType", 5);
    ASSERT_TRUE(dm.StorageLocationTable.post());
    EXPECT_EQ(status.shown, QStringList({"Please Wait: Updating Pictures With New Media Type Information"}));
    // The one picture of the location now has media type 5.
    EXPECT_EQ(count("Select Count(PictureID) From \"PictureInfo.db\" Where MediaTypeID = 5"), 1);
}

TEST_P(RecordRulesTest, PictureFilterWithFindTextRatingsAndSearchResult)
{
    // Beach day and Forest have rating 1, Beach night has rating 2, and the fourth picture has no
    // rating.
    const qint64 beach = addPicture("Beach day", 1, "a.jpg", 1);
    const qint64 hidden = addPicture("Beach night", 1, "b.jpg", 2);
    const qint64 forest = addPicture("Forest", 1, "c.jpg", 1);
    add(dm.PictureInfoTable, {{"PictureDescription", "No rating"}});
    Table& t = dm.PictureInfoTable;
    // Switching the filter off and on makes it apply the current FindText, ratings and result
    // list, then the descriptions are read in table order.
    auto visible = [&t] {
        QStringList out;
        t.setFiltered(false);
        t.setFiltered(true);
        for (t.first(); !t.eof(); t.next())
            out << readText(t, "PictureDescription");
        return out;
    };

    // With no permitted ratings, nothing is shown, not even the unrated picture.
    EXPECT_TRUE(visible().isEmpty());  // a user without ratings sees nothing
    dm.PermittedRatings.append(1);
    // Rating 1 lets in Beach day and Forest; Beach night (rating 2) and the unrated picture stay
    // out.
    EXPECT_EQ(visible(), QStringList({"Beach day", "Forest"}));

    // The find text matches the description whatever its case.
    dm.FindText = "BEACH";
    EXPECT_EQ(visible(), QStringList({"Beach day"}));  // rating 2 still hidden
    dm.FindText = "05/17/2003";                        // the date as mm/dd/yyyy
    EXPECT_EQ(visible(), QStringList({"Beach day", "Forest"}));
    // The picture's ID as find text; only containment is checked, since other pictures may also
    // hold those digits.
    dm.FindText = QString::number(forest);
    EXPECT_THAT(visible().join(",").toStdString(), HasSubstr("Forest"));
    dm.FindText = "RATING";  // no rating: the find text alone decides
    EXPECT_EQ(visible(), QStringList({"No rating"}));

    // Search results decide alone, whatever the ratings say.
    dm.FindText.clear();
    // The result list holds Beach night, whose rating is not permitted, before Beach day.
    dm.SearchResult.append(hidden);
    dm.SearchResult.append(beach);
    dm.ShowSearchResult = true;
    // The rows follow the table's order, not the result list's order.
    EXPECT_EQ(visible(), QStringList({"Beach day", "Beach night"}));

    // A picture posted meanwhile joins the result once.
    const qint64 added = addPicture("Added", 1, "d.jpg", 3);
    ASSERT_TRUE(t.edit());
    t.setFieldValue("PictureDescription", "Added again");
    ASSERT_TRUE(t.post());
    // The later edit and post added no second entry for the same picture.
    EXPECT_EQ(dm.SearchResult.items(),
              QStringList({QString::number(hidden), QString::number(beach), QString::number(added)}));
    // Only the found rows are listed, the posted one with them.
    EXPECT_EQ(visible(), QStringList({"Added again", "Beach day", "Beach night"}));
    // The filtered view holds the three found rows; unfiltered, the four earlier pictures and the
    // added one make five.
    EXPECT_EQ(t.recordCount(), 3);
    t.setFiltered(false);
    EXPECT_EQ(t.recordCount(), 5);
}

// An ID list answers for a number exactly as for its decimal text: only an
// entry written as that plain number matches it.
TEST(IdList, ANumberMatchesOnlyItsPlainDecimalText)
{
    // Entries are kept as text, including ones no number is written as: leading zeros, signs,
    // spaces, a fraction and a value too large for qint64.
    IdList ids;
    for (const char* id : {"12", "007", "-3", "4.5", "abc", " 9", "+8", "-0", "0", "99999999999999999999"})
        ids.append(QString::fromLatin1(id));
    const struct {
        qint64 number;
        bool found;
    } cases[] = {{12, true}, {7, false}, {-3, true}, {4, false}, {9, false}, {8, false}, {0, true}, {-1, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ids.contains(c.number), c.found) << c.number;
        // The decimal text of each number gives the same answer as the number itself.
        EXPECT_EQ(ids.contains(QString::number(c.number)), c.found) << c.number;
    }
    // "7" is new because "007" is a different entry, so it is appended.
    EXPECT_TRUE(ids.appendUnique(QStringLiteral("7")));
    EXPECT_TRUE(ids.contains(qint64(7)));
    ids.clear();
    // Once cleared, the list contains nothing.
    EXPECT_FALSE(ids.contains(qint64(12)));
}

TEST_P(RecordRulesTest, ReferenceUserAndSecurityFilters)
{
    // Added in this order: Lakeside, Mountain, Lake Town.
    for (const char* name : {"Lakeside", "Mountain", "Lake Town"})
        add(dm.PlaceTable, {{"PlaceDescription", name}});
    dm.FindText = "LAKE";
    // The finds follow the table's order, in which "Lake Town" comes before "Lakeside" although it
    // was added after it.
    ASSERT_TRUE(dm.PlaceTable.findFirst());
    EXPECT_EQ(readText(dm.PlaceTable, "PlaceDescription"), "Lake Town");
    ASSERT_TRUE(dm.PlaceTable.findNext());
    EXPECT_EQ(readText(dm.PlaceTable, "PlaceDescription"), "Lakeside");
    // Mountain does not hold "LAKE", so there is no third match.
    EXPECT_FALSE(dm.PlaceTable.findNext());
    dm.FindText.clear();
    EXPECT_FALSE(dm.PlaceTable.findFirst());  // an empty find text is in nothing

    // A second security profile; its user is added with SecurityID 2.
    add(dm.SecurityTable, {{"SecurityDescription", "Family"}});
    add(dm.UserSettingsTable, {{"LoginName", "Ann"}, {"SecurityID", 2}});
    // Filtered, profile 1 and its users drop out, leaving Family and Ann as the current rows.
    dm.SecurityTable.setFiltered(true);
    dm.UserSettingsTable.setFiltered(true);
    EXPECT_EQ(dm.SecurityTable.isEmpty(), false);
    EXPECT_EQ(readText(dm.SecurityTable, "SecurityDescription"), "Family");  // profile 1 hidden
    EXPECT_EQ(readText(dm.UserSettingsTable, "LoginName"), "Ann");           // so are its users
    // An upper-case login name filter shows the "Supervisor" row, so the name is matched without
    // regard to case.
    dm.LoginNameFilter = "SUPERVISOR";
    dm.UserSettingsTable.setFiltered(false);
    // The filter is switched off and on again so that it takes the new login name.
    dm.UserSettingsTable.setFiltered(true);
    EXPECT_EQ(readText(dm.UserSettingsTable, "LoginName"), "Supervisor");

    add(dm.SearchTable, {{"SearchDescription", "Beaches"}, {"SearchType", "Basic"}});
    add(dm.SearchTable, {{"SearchDescription", "Dogs"}, {"SearchType", "Advanced"}});
    // Only searches of type "Advanced" pass the filter.
    dm.SearchTypeFilter = "Advanced";
    dm.SearchTable.setFiltered(true);
    EXPECT_EQ(readText(dm.SearchTable, "SearchDescription"), "Dogs");
    dm.SearchTable.setFiltered(false);
    // With the type filter off, the find text matches the basic search "Beaches".
    dm.FindText = "BEACH";
    ASSERT_TRUE(dm.SearchTable.findFirst());
    EXPECT_EQ(readText(dm.SearchTable, "SearchDescription"), "Beaches");
}

TEST_P(RecordRulesTest, OperationsRunTheirLinesBehindTheirStatusTexts)
{
    // The argument becomes the ID in the Where line; each statement's lines are compared one by
    // one.
    dm.ClearPlaceInPictures(6);
    EXPECT_EQ(dm.PictureInfoQuery.sql(),
              QStringList({"Update \"PictureInfo.db\"", "Set PlaceID = Null", "Where PlaceID = 6"}));
    dm.DeletePicturePeopleLinks(8);
    EXPECT_EQ(dm.PicturePeopleQuery.sql(), QStringList({"Delete From \"PicturePeople.db\"", "Where PictureID = 8"}));
    // The arguments are the picture, the storage location and the media type; "Set MediaTypeID =
    // 2, " keeps its trailing comma and space because the lines are compared exactly.
    dm.MovePictureToLocation(4, 9, 2);
    EXPECT_EQ(dm.PictureInfoQuery.sql(), QStringList({"Update \"PictureInfo.db\"", "Set MediaTypeID = 2, ",
                                                      "StorageLocationID = 9", "Where PictureID = 4"}));
    // Each operation must show exactly its own status text once and close it; spelling and case,
    // such as "Rating to New Rating", are compared exactly.
    const struct {
        std::function<void()> run;
        const char* status;
    } cases[] = {
        {[&] { dm.ReplaceRatingInRatingLists(3, -1); }, "Please Wait: Deleting Rating From User Access Lists"},
        {[&] { dm.ReplaceRatingInRatingLists(3, 4); },
         "Please Wait: Changing Rating To New Rating In User Access Lists"},
        {[&] { dm.ReplaceRatingInPictures(3, -1); }, "Please Wait: Deleting Rating From Pictures"},
        {[&] { dm.ReplaceRatingInPictures(3, 4); }, "Please Wait: Changing Rating to New Rating In Pictures"},
        {[&] { dm.RemovePictureFromAlbums(1); }, "Please Wait: Removing Picture From All Albums!"},
        {[&] { dm.RemoveAlbumFromPictures(1); }, "Please Wait: Removing Album From Pictures!"},
        {[&] { dm.ClearPlaceInPictures(1); }, "Please Wait: Deleting Place From Pictures"},
        {[&] { dm.ClearMediaTypeInStorageLocations(1); }, "Please Wait: Deleting Media Type From Storage Location"},
        {[&] { dm.ClearMediaTypeInPictures(1); }, "Please Wait: Deleting Media Type From Pictures"},
        {[&] { dm.ClearStorageLocationInPictures(1); }, "Please Wait: Deleting Storage Location From Pictures"},
        {[&] { dm.ClearSubCategoryInPictures(1); }, "Please Wait: Deleting SubCategory From Pictures"},
        {[&] { dm.ClearCategoryInPictures(1); }, "Please Wait: Deleting Category From Pictures"},
        {[&] { dm.ClearPhotographerInPictures(1); }, "Please Wait: Deleting Photographer From Pictures"},
        {[&] { dm.DeletePicturePeopleLinks(1); }, "Please Wait: Deleting All Records Linked To Picture"},
        {[&] { dm.RemovePersonFromPictures(1); }, "Please Wait: Deleting Person From Pictures"},
    };
    // shown is cleared before each run so every case sees only its own text.
    for (const auto& c : cases) {
        status.shown.clear();
        c.run();
        EXPECT_EQ(status.shown, QStringList({QString::fromUtf8(c.status)}));
        // Every text shown must be closed again when the operation returns.
        EXPECT_EQ(status.open, 0);
    }
}

TEST_P(RecordRulesTest, CascadesChangeTheirRows)
{
    // Ratings 3 and 4; the first picture's ID is kept for the move at the end.
    const qint64 a = addPicture("a", 1, "a.jpg", 3);
    addPicture("b", 1, "b.jpg", 4);
    // Only the rating 3 picture takes rating 5.
    dm.ReplaceRatingInPictures(3, 5);
    EXPECT_EQ(count("Select Count(PictureID) From \"PictureInfo.db\" Where RatingID = 5"), 1);
    // Both pictures were in place 1.
    dm.ClearPlaceInPictures(1);
    EXPECT_EQ(count("Select Count(PictureID) From \"PictureInfo.db\" Where PlaceID Is Null"), 2);
    // Rating list rows belong to user 7, the login user from SetUp, so LoadPermittedRatings reads
    // them.
    add(dm.RatingListTable, {{"UserID", 7}, {"RatingID", 5}});
    add(dm.RatingListTable, {{"UserID", 7}, {"RatingID", 4}});
    dm.LoadPermittedRatings();
    // The permitted ratings come back in the order they were added: 5, then 4.
    EXPECT_EQ(dm.PermittedRatings.items(), QStringList({"5", "4"}));
    // A replacement of -1 deletes rating 5 from the lists.
    dm.ReplaceRatingInRatingLists(5, -1);
    dm.LoadPermittedRatings();
    EXPECT_EQ(dm.PermittedRatings.items(), QStringList({"4"}));
    // Moving a rating: user 7, who held both, keeps one row of the new one.
    add(dm.RatingListTable, {{"UserID", 7}, {"RatingID", 6}});
    add(dm.RatingListTable, {{"UserID", 8}, {"RatingID", 6}});
    // User 7 already holds 4, so moving 6 to 4 must leave one row of 4 for user 7, not two; user 8
    // gets 4; no row of 6 remains.
    dm.ReplaceRatingInRatingLists(6, 4);
    EXPECT_EQ(count("Select Count(UserID) From \"RatingList.db\" Where UserID = 7 And RatingID = 4"), 1);
    EXPECT_EQ(count("Select Count(UserID) From \"RatingList.db\" Where UserID = 8 And RatingID = 4"), 1);
    EXPECT_EQ(count("Select Count(UserID) From \"RatingList.db\" Where RatingID = 6"), 0);
    // Three people, two in group 2 and one in group 3.
    for (const qint64 group : {2, 2, 3})
        add(dm.PersonTable, {{"PersonDescription", "Ann"}, {"GroupType", group}});
    dm.ReplaceGroupInPersons(2, 3);
    EXPECT_EQ(count("Select Count(PersonID) From \"Person.db\" Where GroupType = 3"), 3);
    // Replacing with -1 sets every group 3 person's group to Null.
    dm.ReplaceGroupInPersons(3, -1);
    EXPECT_EQ(count("Select Count(PersonID) From \"Person.db\" Where GroupType Is Null"), 3);
    // The picture, then location 3, then media type 2, in the same order as at the start of
    // OperationsRunTheirLinesBehindTheirStatusTexts.
    dm.MovePictureToLocation(a, 3, 2);
    EXPECT_EQ(count("Select Count(PictureID) From \"PictureInfo.db\" Where StorageLocationID = 3 And MediaTypeID = 2"),
              1);
}

TEST_P(RecordRulesTest, PersonDefaultPictures)
{
    // Ann and Bob share picture 4, Cy has 5, and Dee has none.
    const qint64 ann = add(dm.PersonTable, {{"PersonDescription", "Ann"}, {"PersonPicture", 4}});
    const qint64 bob = add(dm.PersonTable, {{"PersonDescription", "Bob"}, {"PersonPicture", 4}});
    const qint64 cy = add(dm.PersonTable, {{"PersonDescription", "Cy"}, {"PersonPicture", 5}});
    const qint64 dee = add(dm.PersonTable, {{"PersonDescription", "Dee"}});
    const struct {
        qint64 person;
        qint64 picture;
    } before[] = {{ann, 4}, {bob, 4}, {cy, 5}, {dee, -1}, {dee + 100, -1}};
    for (const auto& b : before)
        EXPECT_EQ(dm.PersonPictureOf(b.person), b.picture) << b.person;
    // Clears picture 4 from every person who has it, then gives it to Dee alone.
    dm.ClearPersonPictureRefs(4);
    dm.SetPersonPicture(dee, 4);
    const struct {
        qint64 person;
        qint64 picture;
    } after[] = {{ann, -1}, {bob, -1}, {cy, 5}, {dee, 4}};
    for (const auto& a : after)
        EXPECT_EQ(dm.PersonPictureOf(a.person), a.picture) << a.person;
    // The query is closed after each lookup and change.
    EXPECT_FALSE(dm.PersonQuery.active());  // each closes its query
}

TEST_P(RecordRulesTest, DeletingAPictureTakesItsPreviewAndOnRequestItsFile)
{
    QTemporaryDir files;
    dm.StorageLocationTable.detachMaster();  // no media types here to follow
    // The location's directory is the temporary folder, where the picture files are created.
    const qint64 location = add(dm.StorageLocationTable,
                                {{"MediaType", 1}, {"StorageLocationDescriptio", "Disk"}, {"Directory", files.path()}});
    // Previews are where the settings say now, whatever they said when the
    // data module was made.
    const QString previews = files.filePath("previews");
    // The settings name a previews folder inside it, with a trailing "/".
    QDir().mkpath(previews);
    SystemInfo().PreviewDir = previews + "/";
    // Creates an empty file; QFile closes it when it goes out of scope.
    auto touch = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    };

    // The preview is removed in every case; the picture's own file is removed only when asked, and
    // a file that is not there causes no error.
    const struct {
        const char* name;
        bool deleteFile;
        bool fileThere;
        bool fileKept;
    } cases[] = {
        {"with-file.jpg", true, true, false},
        {"keep-file.jpg", false, true, true},  // only the picture's own file is optional
        {"missing.jpg", true, false, false},   // missing files are no error
    };
    for (const auto& c : cases) {
        const qint64 picture = addPicture(QString::fromUtf8(c.name), location, QString::fromUtf8(c.name));
        const QString file = files.filePath(QString::fromUtf8(c.name));
        // A preview is named by the picture's ID with ".jpg", in the previews folder.
        const QString preview = previews + "/" + QString::number(picture) + ".jpg";
        if (c.fileThere)
            touch(file);
        touch(preview);
        // The second argument asks for the picture's own file to be deleted too.
        dm.DeletePictureRecord(picture, c.deleteFile);
        EXPECT_EQ(QFile::exists(file), c.fileKept) << c.name;
        EXPECT_FALSE(QFile::exists(preview)) << c.name;
        EXPECT_EQ(
            count("Select Count(PictureID) From \"PictureInfo.db\" Where PictureID = " + QString::number(picture)), 0);
    }

    // A delete that is undone leaves both files.
    const qint64 kept = addPicture("undone", location, "undone.jpg");
    const QString preview = previews + "/" + QString::number(kept) + ".jpg";
    touch(files.filePath("undone.jpg"));
    touch(preview);
    // The delete runs inside a transaction that the thrown error rolls back; the error still
    // reaches the caller.
    EXPECT_THROW(dm.InOneTransaction([&] {
        dm.DeletePictureRecord(kept, true);
        throw EngineError(QStringLiteral("the cascade failed"));
    }),
                 EngineError);
    // Both files survive the rolled-back delete, so files are removed only once the work has
    // succeeded.
    EXPECT_TRUE(QFile::exists(files.filePath("undone.jpg")));
    EXPECT_TRUE(QFile::exists(preview));
    // The row is back as well.
    EXPECT_EQ(count("Select Count(PictureID) From \"PictureInfo.db\" Where PictureID = " + QString::number(kept)), 1);
}

TEST_P(RecordRulesTest, AFailedCascadeLeavesNothingHalfDone)
{
    // Harbour is the only place, so the place count below is 1 only if its delete was undone.
    add(dm.PlaceTable, {{"PlaceDescription", "Harbour"}});
    // The picture is in place 1, the place cleared inside the work.
    addPicture("p", 1, "p.jpg");
    ASSERT_TRUE(dm.PlaceTable.locate("PlaceDescription", "Harbour"));
    EXPECT_THROW(dm.InOneTransaction([&] {
        dm.PlaceTable.deleteRecord();
        dm.ClearPlaceInPictures(1);
        // The statement's lines are replaced by an update of a column the table does not have, so
        // the engine fails it and the whole work is rolled back.
        dm.PictureInfoQuery.clearSql();
        dm.PictureInfoQuery.addLine("Update \"PictureInfo.db\" Set NoSuchColumn = 1");
        dm.PictureInfoQuery.execSQL();
    }),
                 EngineError);
    EXPECT_EQ(status.open, 0);  // the status text closed on the failing path too
    // Both the table delete and the picture update were undone.
    EXPECT_EQ(count("Select Count(PlaceID) From \"Place.db\""), 1);
    EXPECT_EQ(count("Select Count(PictureID) From \"PictureInfo.db\" Where PlaceID = 1"), 1);
    EXPECT_EQ(dm.PlaceTable.recordCount(), 1);  // the table shows the row again
}

TEST_P(RecordRulesTest, AFailedWorkRecoversOnlyTheTablesItTouched)
{
    add(dm.PlaceTable, {{"PlaceDescription", "Harbour"}});
    add(dm.CategoryTable, {{"CatagoryDescription", "Boats"}});
    add(dm.PersonTable, {{"PersonDescription", "Ann"}});
    addPicture("p", 1, "p.jpg");
    // What other windows have pending: a new picture, a person being edited.
    EXPECT_TRUE(dm.PictureInfoTable.insert());
    dm.PictureInfoTable.setFieldValue("PictureDescription", "unposted");
    ASSERT_TRUE(dm.PersonTable.edit());
    dm.PersonTable.setFieldValue("PersonDescription", "Ann B.");

    ASSERT_TRUE(dm.PlaceTable.locate("PlaceDescription", "Harbour"));
    // The work changes the place table, the pictures through a statement, and the category table,
    // then fails.
    EXPECT_THROW(dm.InOneTransaction([&] {
        dm.PlaceTable.deleteRecord();          // through the table
        dm.ClearPlaceInPictures(1);            // through a statement on the pictures
        EXPECT_TRUE(dm.CategoryTable.edit());  // an edit the work began
        dm.CategoryTable.setFieldValue("CatagoryDescription", "half done");
        throw EngineError(QStringLiteral("the cascade failed"));
    }),
                 EngineError);

    // Tables the work touched return to Browse with their stored values; tables it did not touch
    // keep their pending state and values.
    const struct {
        Table* table;
        DataSet::State state;
        const char* field;
        const char* value;
    } expected[] = {
        {&dm.PlaceTable, DataSet::State::Browse, "PlaceDescription", "Harbour"},      // shown again
        {&dm.CategoryTable, DataSet::State::Browse, "CatagoryDescription", "Boats"},  // its edit cancelled
        {&dm.PictureInfoTable, DataSet::State::Insert, "PictureDescription", "unposted"},
        {&dm.PersonTable, DataSet::State::Edit, "PersonDescription", "Ann B."},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.table->state(), e.state) << e.table->objectName().toStdString();
        EXPECT_EQ(readText(*e.table, QString::fromUtf8(e.field)), QString::fromUtf8(e.value))
            << e.table->objectName().toStdString();
    }
    // The deleted place is back in the table.
    EXPECT_EQ(dm.PlaceTable.recordCount(), 1);
    // The picture's place was restored by the rollback.
    EXPECT_EQ(count("Select Count(PictureID) From \"PictureInfo.db\" Where PlaceID = 1"), 1);
}

TEST_P(RecordRulesTest, ClearingASettingsDefaultNamesNoRowAnyMore)
{
    // Each default's settings field and its copy in SystemInfo, reached through a member pointer.
    const struct {
        SettingsDefault which;
        const char* field;
        qint64 TSystemInfo::*member;
    } cases[] = {
        {SettingsDefault::Place, "DefaultPlaceID", &TSystemInfo::DefaultPlaceID},
        {SettingsDefault::Category, "DefaultCatagoryID", &TSystemInfo::DefaultCatagoryID},
        {SettingsDefault::Photographer, "DefaultPhotographerID", &TSystemInfo::DefaultPhotographerID},
        {SettingsDefault::Rating, "DefaultRatingID", &TSystemInfo::DefaultRatingID},
        {SettingsDefault::MediaType, "DefaultMediaTypeID", &TSystemInfo::DefaultMediaTypeID},
        {SettingsDefault::StorageLocation, "DefaultStorageLocationID", &TSystemInfo::DefaultStorageLocationID},
        {SettingsDefault::Album, "DefaultAlbumID", &TSystemInfo::DefaultAlbumID},
    };
    Table& settings = dm.SettingsTable;
    // The stored field and its in-memory copy are both set to 5 before each step.
    for (const auto& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        ASSERT_TRUE(settings.edit());
        settings.setFieldValue(field, 5);
        ASSERT_TRUE(settings.post());
        SystemInfo().*c.member = 5;
        // Reads the single settings row's field; a Null reads as -1.
        auto stored = [&] { return count("Select " + field + " From \"Settings.db\""); };

        // Clearing a default for row 6 leaves a default of 5 untouched.
        dm.ClearSettingsDefault(c.which, 6);  // another row: nothing changes
        EXPECT_EQ(stored(), 5) << c.field;
        EXPECT_EQ(SystemInfo().*c.member, 5) << c.field;

        // Cleared inside a transaction that then fails, both the stored row and SystemInfo must
        // return to 5.
        EXPECT_THROW(dm.InOneTransaction([&] {
            dm.ClearSettingsDefault(c.which, 5);
            throw EngineError(QStringLiteral("the delete failed"));
        }),
                     EngineError);
        EXPECT_EQ(stored(), 5) << c.field;  // undone in the row and in memory
        EXPECT_EQ(SystemInfo().*c.member, 5) << c.field;

        // Outside a transaction the default becomes Null in the row, -1 in memory, and Null in the
        // open settings table.
        dm.ClearSettingsDefault(c.which, 5);
        EXPECT_EQ(stored(), -1) << c.field;  // Null
        EXPECT_EQ(SystemInfo().*c.member, -1) << c.field;
        EXPECT_TRUE(settings.isNull(field)) << c.field;  // the component shows it too

        // References moved to another row: the default follows them.
        ASSERT_TRUE(settings.edit());
        settings.setFieldValue(field, 5);
        ASSERT_TRUE(settings.post());
        SystemInfo().*c.member = 5;
        // A third argument moves the default to that row, here 5 becoming 9, in all three places.
        dm.ClearSettingsDefault(c.which, 5, 9);
        EXPECT_EQ(stored(), 9) << c.field;
        EXPECT_EQ(SystemInfo().*c.member, 9) << c.field;
        EXPECT_EQ(readInteger(settings, field), 9) << c.field;
    }

    // A pending edit of the settings row no longer offers the deleted row.
    ASSERT_TRUE(settings.edit());
    // A value only pending in the edit is also cleared, and the edit stays open.
    settings.setFieldValue("DefaultPlaceID", 8);
    dm.ClearSettingsDefault(SettingsDefault::Place, 8);
    EXPECT_EQ(settings.state(), DataSet::State::Edit);
    EXPECT_TRUE(settings.isNull("DefaultPlaceID"));
    settings.setFieldValue("DefaultRatingID", 3);
    // Replacing 3 by 4 changes the pending value while the row stays in Edit.
    dm.ClearSettingsDefault(SettingsDefault::Rating, 3, 4);
    EXPECT_EQ(settings.state(), DataSet::State::Edit);
    EXPECT_EQ(readInteger(settings, "DefaultRatingID"), 4);
}

TEST_P(RecordRulesTest, StatusTextClosesWhenTheEngineRefuses)
{
    // A second data module on a connection opened with true, on which the engine refuses the
    // update.
    TProgramDataForm readOnly;
    readOnly.setDatabase(m.catalogue.open(true));
    readOnly.openTables(true);
    // The error reaches the caller, and the status text was shown once and closed again.
    EXPECT_THROW(readOnly.ClearPlaceInPictures(1), EngineError);
    EXPECT_EQ(status.shown, QStringList({"Please Wait: Deleting Place From Pictures"}));
    EXPECT_EQ(status.open, 0);
}

TEST_P(RecordRulesTest, ExclusiveReopenAsksToTryAgain)
{
    int refusals = 2;
    // Refuses while the counter is above zero, counting down each time: refusals of 2 give two
    // refusals, refusals of 1 give one.
    m.db().exclusiveUseRefusal = [&refusals] { return refusals-- > 0 ? QStringLiteral("Table is busy") : QString(); };
    // One scripted Ok, for the first question.
    messages.addAnswers({MessageAnswer::Ok});
    // First refusal: OK retries; second: still refused... then OK again is not scripted: Cancel.
    messages.setDefaultAnswer(MessageAnswer::Cancel);
    // First try refused, Ok, retry refused, then the default Cancel ends the loop with an error:
    // two questions in all.
    EXPECT_THROW(dm.ReopenExclusive(dm.PlaceTable), EngineError);
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[0].text, "Could not open Tables exclusively - Try again?");
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::DestructiveQuestion);
    EXPECT_EQ(messages.messages()[0].buttons, kv::common::MessageButtons::OkCancel);

    // One refusal: the scripted Ok retries, and the second try succeeds.
    refusals = 1;
    messages.clear();
    messages.addAnswers({MessageAnswer::Ok});
    dm.ReopenExclusive(dm.PlaceTable);
    EXPECT_TRUE(dm.PlaceTable.active());
    // The table is open again, this time for exclusive use.
    EXPECT_TRUE(dm.PlaceTable.exclusive());
}

namespace {

// The data module's "Please Wait" text is hidden before a box that ends
// its work; a question is asked while it shows.
TEST(StatusNoticeTest, TheTextIsHiddenBeforeTheBoxThatEndsItsWork)
{
    // A recorder of its own, since this test has no fixture.
    StatusRecorder status;
    setStatusDisplay(&status);
    struct Recorder : kv::common::MessageResponder {
        StatusRecorder* status = nullptr;
        QStringList seen;
        // Notes each box's text with the number of status texts open when it appears, and answers
        // Yes.
        MessageAnswer respond(const kv::common::Message& m) override
        {
            seen << QStringLiteral("%1 over %2").arg(m.text).arg(status->open);
            return MessageAnswer::Yes;
        }
    } recorder;
    recorder.status = &status;
    {
        kv::common::ResponderScope scope(recorder);
        StatusNotice notice(QStringLiteral("Please Wait: Searching Database!"));
        // The question appears while the notice is still open (1).
        kv::common::askQuestion(QStringLiteral("Go on?"));
        // The error closes the notice before its box appears (0).
        kv::common::showError(QStringLiteral("Error: Nothing found"));
    }
    // The status display is reset by hand, since no TearDown runs here.
    setStatusDisplay(nullptr);
    EXPECT_EQ(recorder.seen, (QStringList{"Go on? over 1", "Error: Nothing found over 0"}));
}

}  // namespace
