// The quick search: folding and words, what a picture's text is made of,
// the rating restriction, the same answers through the index, through a
// scan and through a read-only catalogue's index, and the index kept in
// step with every writer: the program's own posts, a renamed place, a
// deleted picture, another program writing plain SQL (also while the
// tracking was missing), a schema change, a stopped build and a pack.
// The same cases on a catalogue file (FTS5) and on a catalogue server
// (its own triggers and trigram index).
#include "support/TempCatalogue.h"

#include "admin/DatabaseMaintenance.h"
#include "data/PgConnection.h"
#include "data/FieldValue.h"
#include "data/QuickSearchTables.h"
#include "data/Query.h"
#include "data/Table.h"
#include "search/QuickSearch.h"

#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

#include <sqlite3.h>

using namespace kv::data;
using namespace kv::search;

namespace {

TEST(QuickSearchText, FoldsLetterCaseAndAccents)
{
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Zürich", "zurich"},
        {"ZÜRICH", "zurich"},
        {"Straße STRASSE", "strasse strasse"},
        {"Ærøskøbing", "aeroskobing"},
        {"Crème Brûlée", "creme brulee"},
        {"ŁÓDŹ", "lodz"},
        {"ﬁsh ²", "fish 2"},
        {"İstanbul", "istanbul"},
        {"Ça\tva\nbien", "ca va bien"},
        {"IMG_0042.JPG", "img_0042.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldForSearch(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded)) << c.text;
}

TEST(QuickSearchText, CommentsLoseTheirTags)
{
    const struct {
        const char* comments;
        const char* text;
    } cases[] = {
        {"<p>Seen from the <b>tower</b> &amp; bridge</p>", " Seen from the  tower  & bridge "},
        {"a < b and c > d", "a < b and c > d"},
        {"x<!-- a <b> note -->y", "x y"},
        {"caf&#233; &#x41;&nbsp;", "café A "},
        {"&unknown; &amp", "&unknown; &amp"},
        {"before <b unclosed", "before "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextWithoutTags(QString::fromUtf8(c.comments)), QString::fromUtf8(c.text)) << c.comments;
}

TEST(QuickSearchText, WordsAreFoldedAndEachTakenOnce)
{
    EXPECT_EQ(QuickSearchWords(QStringLiteral("  Zürich\t2019  zurich ")), QStringList({"zurich", "2019"}));
    EXPECT_TRUE(QuickSearchWords(QStringLiteral(" \t ")).isEmpty());
}

// A program that knows nothing of the quick search: plain SQLite, no
// functions of the program's own; on a server, a connection of its own.
// Names are written quoted, as both take them.
void plainSql(const QString& directory, const QString& sql)
{
    if (isServerLocation(directory)) {
        auto other = PgConnection::connect(directory, QStringLiteral("another program"));
        EXPECT_NO_THROW(other->execScript(sql)) << sql.toStdString();
        return;
    }
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(Database::catalogueFile(directory)).constData(), &handle,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(handle, 10000);
    char* error = nullptr;
    const int rc = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql.toStdString();
    sqlite3_free(error);
    sqlite3_close(handle);
}

qint64 scalar(Database& db, const QString& sql)
{
    Statement st(db, sql);
    return st.step() ? st.rowId(0) : -1;
}

// Stops after the given number of progress reports.
class StoppingProgress : public QuickSearchProgress {
public:
    explicit StoppingProgress(int reports)
        : m_left(reports)
    {
    }
    void begin(const QString& what, int total) override
    {
        this->what = what;
        this->total = total;
    }
    bool keepGoing(int done) override
    {
        this->done = done;
        return --m_left > 0;
    }
    QString what;
    int total = -1;
    int done = -1;

private:
    int m_left;
};

// Pictures (rating 1 may be seen, rating 2 not):
//   1 "Old town walk"     2019  Zürich  Holidays/Mountains  by Ann Björk  Shoebox Attic  IMG_0042.JPG, comments with tags
//   2 "Boat on the lake"  2018  Lake Geneva  with Élodie Martin  album "Summer Trip"
//   3 "Private party"     2019  Zürich  with Bob   rating 2
//   4 "Ox cart"           2020  with Bob
class QuickSearchTest : public ::testing::TestWithParam<kv::test::Backend> {
protected:
    kv::test::OpenDataModule m{GetParam()};
    TProgramDataForm& dm = m.dm;

    void SetUp() override
    {
        if (!m.available())
            GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
        auto exec = [this](const char* sql) { m.db().exec(QString::fromUtf8(sql)); };
        exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone'), (2, 'Private')");
        exec("INSERT INTO Place (PlaceID, PlaceDescription) VALUES (1, 'Zürich'), (2, 'Lake Geneva')");
        exec("INSERT INTO Catagory (CatagoryID, CatagoryDescription) VALUES (1, 'Holidays')");
        exec("INSERT INTO SubCatagory (SubCatagoryID, CatagoryID, SubCatagoryDescription) VALUES (1, 1, 'Mountains')");
        exec(
            "INSERT INTO Person (PersonID, PersonDescription) VALUES (1, 'Ann Björk'), (2, 'Élodie Martin'), (3, 'Bob')");
        exec("INSERT INTO Album (AlbumID, AlbumDescription) VALUES (1, 'Summer Trip')");
        exec("INSERT INTO StorageLocation (StorageLocationID, StorageLocationDescriptio) VALUES (1, 'Shoebox Attic')");
        exec(
            "INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, PlaceID, CatagoryID, SubCatagoryID, "
            "PhotograherID, RatingID, StorageLocationID, FileName, PictureComments) VALUES "
            "(1, 'Old town walk', '2019-06-01', 1, 1, 1, 1, 1, 1, 'IMG_0042.JPG', "
            "'<p>Seen from the <b>tower</b> &amp; bridge</p>'), "
            "(2, 'Boat on the lake', '2018-07-02', 2, NULL, NULL, NULL, 1, NULL, NULL, NULL), "
            "(3, 'Private party', '2019-12-31', 1, NULL, NULL, NULL, 2, NULL, NULL, NULL), "
            "(4, 'Ox cart', '2020-01-01', NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL)");
        exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (2, 2), (3, 3), (4, 3)");
        exec("INSERT INTO AlbumList (AlbumPictureID, AlbumID) VALUES (2, 1)");
        dm.PermittedRatings.append(1);
    }

    std::vector<qint64> find(const QString& typed, QuickSearchProgress* progress = nullptr)
    {
        return found(QuickSearch(dm, typed, progress));
    }
    static std::vector<qint64> found(const QuickSearchOutcome& outcome)
    {
        std::vector<qint64> ids;
        for (const FoundPicture& p : outcome.found)
            ids.push_back(p.id);
        return ids;
    }
    // The same data module on the catalogue opened read-only.
    void reopenReadOnly()
    {
        dm.setDatabase(nullptr);
        dm.setDatabase(Database::open(m.catalogue.path(), true));
    }
    void reopenWritable()
    {
        dm.setDatabase(nullptr);
        dm.setDatabase(Database::open(m.catalogue.path(), false));
    }
    qint64 pending() { return scalar(m.db(), QStringLiteral("SELECT count(*) FROM \"QuickSearchPending\"")); }
    qint64 indexed() { return scalar(m.db(), QStringLiteral("SELECT count(*) FROM \"QuickSearchIndex\"")); }
    bool onServer() const { return GetParam() == kv::test::Backend::Server; }

    // A catalogue server makes the index with the catalogue; one made
    // before that has none until its first quick search.
    void withoutIndex()
    {
        if (onServer())
            m.db().exec(QStringLiteral("DROP TABLE \"QuickSearchIndex\""));
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, QuickSearchTest,
                         ::testing::Values(kv::test::Backend::File, kv::test::Backend::Server), kv::test::backendName);

using Ids = std::vector<qint64>;

struct SearchCase {
    const char* typed;
    Ids expected;  // in description order
};

const SearchCase kSearchCases[] = {
    {"zurich", {1}},              // the place, without its accent; picture 3 is of a rating not permitted
    {"ZÜRICH 2019", {1}},         // two fields, letter case
    {"2019", {1}},                // the year taken
    {"elodie", {2}},              // a word in a person's name only
    {"MARTIN boat", {2}},         // a person and the description
    {"björk", {1}},               // the photographer
    {"ox", {1, 4}},               // two letters: "Ox cart" and "Shoebox"
    {"ox cart", {4}},             // a short and a long word together
    {"tower bridge", {1}},        // comments, without their tags
    {"b>tower", {}},              // tags are not text
    {"img_0042", {1}},            // the file name
    {"summer", {2}},              // the album
    {"mountains holidays", {1}},  // sub-category and category
    {"attic", {1}},               // the storage location
    {"party", {}},                // only in a picture the user may not see
    {"walk lake", {}},            // every word must be in the one picture
};

TEST_P(QuickSearchTest, FindsEveryWordInAnyFieldThroughTheIndexAScanAndAReadOnlyIndex)
{
    for (const SearchCase& c : kSearchCases)
        EXPECT_EQ(find(QString::fromUtf8(c.typed)), c.expected) << "writable: " << c.typed;
    EXPECT_TRUE(quickSearchIndexExists(m.db()));

    // Read-only, with the index made above.
    reopenReadOnly();
    for (const SearchCase& c : kSearchCases) {
        const QuickSearchOutcome outcome = QuickSearch(dm, QString::fromUtf8(c.typed), nullptr);
        EXPECT_EQ(found(outcome), c.expected) << "read-only index: " << c.typed;
        EXPECT_TRUE(outcome.notice.isEmpty());
    }
}

TEST_P(QuickSearchTest, AReadOnlyCatalogueWithoutAnIndexIsScannedWithANotice)
{
    withoutIndex();
    reopenReadOnly();
    for (const SearchCase& c : kSearchCases) {
        const QuickSearchOutcome outcome = QuickSearch(dm, QString::fromUtf8(c.typed), nullptr);
        EXPECT_EQ(found(outcome), c.expected) << "scan: " << c.typed;
        EXPECT_THAT(outcome.notice.toStdString(), ::testing::HasSubstr("read-only"));
    }
    EXPECT_FALSE(quickSearchIndexExists(*dm.KestrelviewDatabase()));
}

TEST_P(QuickSearchTest, FillsTheSearchResultAndTypingNothingSearchesNothing)
{
    dm.SearchResult.append(99);
    EXPECT_TRUE(QuickSearch(dm, QStringLiteral("  "), nullptr).noWords);
    EXPECT_EQ(dm.SearchResult.items(), QStringList({"99"}));
    find(QStringLiteral("o"));
    EXPECT_EQ(dm.SearchResult.items(), QStringList({"2", "1", "4"}));  // by description
}

TEST_P(QuickSearchTest, EditsOfTheProgramAreFoundAtOnce)
{
    EXPECT_EQ(find("boat"), Ids({2}));
    Table& t = dm.PictureInfoTable;
    t.refresh();  // the rows were written past it
    ASSERT_TRUE(t.locate(QStringLiteral("PictureID"), 2));
    t.edit();
    t.setFieldValue(QStringLiteral("PictureDescription"), QStringLiteral("Yacht on the lake"));
    ASSERT_TRUE(t.post());
    EXPECT_EQ(find("yacht"), Ids({2}));
    EXPECT_EQ(find("boat"), Ids());
    EXPECT_EQ(pending(), 0);
}

TEST_P(QuickSearchTest, ARenamedPlaceMarksItsPictures)
{
    EXPECT_EQ(find("geneva"), Ids({2}));
    Query q(m.dm.KestrelviewDatabase());
    q.addLine(QString::fromUtf8("Update \"Place.db\" Set PlaceDescription = \"Lac Léman\" Where PlaceID = 2"));
    q.execSQL();
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(find("leman"), Ids({2}));
    EXPECT_EQ(find("geneva"), Ids());
}

TEST_P(QuickSearchTest, ADeletedPictureIsGone)
{
    EXPECT_EQ(find("zurich"), Ids({1}));
    Query q(m.dm.KestrelviewDatabase());
    q.addLine(QStringLiteral("Delete From \"PictureInfo.db\" Where PictureID = 1"));
    q.execSQL();
    EXPECT_EQ(find("zurich"), Ids());
    EXPECT_EQ(indexed(), 3);
}

TEST_P(QuickSearchTest, RowsChangedByAnotherProgramThroughPlainSqlAreFound)
{
    EXPECT_EQ(find("elodie"), Ids({2}));
    const QString dir = m.catalogue.path();
    plainSql(dir, QStringLiteral(R"(UPDATE "PictureInfo" SET "PictureDescription" = 'Canoe' WHERE "PictureID" = 4)"));
    plainSql(dir, QStringLiteral(R"(INSERT INTO "PicturePeople" ("PictureID", "PersonID") VALUES (1, 2))"));
    plainSql(dir,
             QString::fromUtf8(R"(UPDATE "Person" SET "PersonDescription" = 'Bobby Ørsted' WHERE "PersonID" = 3)"));
    plainSql(dir, QStringLiteral(R"(UPDATE "Album" SET "AlbumDescription" = 'Winter' WHERE "AlbumID" = 1)"));
    EXPECT_EQ(find("canoe"), Ids({4}));
    EXPECT_EQ(find("cart"), Ids());
    EXPECT_EQ(find("elodie"), Ids({2, 1}));
    EXPECT_EQ(find("orsted"), Ids({4}));
    EXPECT_EQ(find("winter"), Ids({2}));
    EXPECT_EQ(find("summer"), Ids());
}

TEST_P(QuickSearchTest, AReadOnlyCatalogueReadsPicturesChangedSinceItsIndexWasBrought)
{
    EXPECT_EQ(find("boat"), Ids({2}));
    plainSql(m.catalogue.path(),
             QStringLiteral(R"(UPDATE "PictureInfo" SET "PictureDescription" = 'Ferry' WHERE "PictureID" = 2)"));
    reopenReadOnly();
    const QuickSearchOutcome ferry = QuickSearch(dm, QStringLiteral("ferry"), nullptr);
    EXPECT_EQ(found(ferry), Ids({2}));
    EXPECT_TRUE(ferry.notice.isEmpty());
    EXPECT_EQ(find("boat"), Ids());
    EXPECT_EQ(find("lake"), Ids({2}));
}

TEST_P(QuickSearchTest, ChangesMadeWhileTheTrackingWasMissingAreFoundAfterAWritableOpening)
{
    EXPECT_EQ(find("cart"), Ids({4}));
    // An older copy of the catalogue's tools took the triggers away and
    // changed a picture meanwhile.
    const QString dir = m.catalogue.path();
    dm.setDatabase(nullptr);
    QStringList drops;
    {
        auto db = Database::open(dir, true);
        Statement st(*db, onServer() ? QStringLiteral("SELECT t.tgname, c.relname FROM pg_trigger t JOIN pg_class c ON "
                                                      "c.oid = t.tgrelid WHERE t.tgname LIKE 'kv@_quick@_%' ESCAPE '@'")
                                     : QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' "
                                                      "AND name LIKE 'kv@_quick@_%' ESCAPE '@'"));
        while (st.step())
            drops << (onServer() ? QStringLiteral("DROP TRIGGER \"%1\" ON \"%2\";")
                                 : QStringLiteral("DROP TRIGGER \"%1\";"))
                         .arg(st.column(0).toString(), st.column(1).toString());
    }
    ASSERT_FALSE(drops.isEmpty());
    plainSql(dir, drops.join(QLatin1Char(' ')));
    plainSql(dir,
             QStringLiteral(R"(UPDATE "PictureInfo" SET "PictureDescription" = 'Hay wagon' WHERE "PictureID" = 4)"));
    reopenWritable();
    EXPECT_EQ(find("wagon"), Ids({4}));
    EXPECT_EQ(find("cart"), Ids());
    // The triggers are back: the next change is noted again.
    plainSql(dir, QStringLiteral(R"(UPDATE "PictureInfo" SET "PictureDescription" = 'Barrow' WHERE "PictureID" = 4)"));
    EXPECT_EQ(pending(), 1);
}

TEST_P(QuickSearchTest, AColumnTheTrackingWatchesCanStillBeDropped)
{
    find("cart");
    Query q(m.dm.KestrelviewDatabase());
    q.addLine(QStringLiteral("ALTER TABLE \"PictureInfo.db\" DROP PictureCommentsChar"));
    EXPECT_NO_THROW(q.execSQL());
    plainSql(m.catalogue.path(),
             QStringLiteral(R"(UPDATE "PictureInfo" SET "PictureDescription" = 'Sledge' WHERE "PictureID" = 4)"));
    EXPECT_EQ(pending(), 1);
}

TEST_P(QuickSearchTest, AStoppedBuildKeepsWhatItDidAndTheNextSearchGoesOn)
{
    withoutIndex();
    StoppingProgress stop(1);
    dm.SearchResult.append(99);
    Database& db = m.db();
    EXPECT_EQ(UpdateQuickSearchIndex(db, &stop, 2), IndexState::Stopped);
    EXPECT_EQ(stop.what, QStringLiteral("Building the quick search index"));
    EXPECT_EQ(stop.total, 4);
    EXPECT_EQ(stop.done, 2);
    EXPECT_EQ(pending(), 2);
    EXPECT_EQ(indexed(), 2);

    StoppingProgress stopAtOnce(1);
    EXPECT_TRUE(QuickSearch(dm, QStringLiteral("cart"), &stopAtOnce).stopped);
    EXPECT_EQ(dm.SearchResult.items(), QStringList({"99"}));  // nothing searched
    EXPECT_EQ(find("cart"), Ids({4}));
    EXPECT_EQ(find("zurich"), Ids({1}));
}

TEST_P(QuickSearchTest, PackingRebuildsTheIndex)
{
    EXPECT_EQ(find("zurich"), Ids({1}));
    // Text the index holds that no change explains (a damaged index).
    const QString key = onServer() ? QStringLiteral("\"PictureID\"") : QStringLiteral("rowid");
    m.db().exec(QStringLiteral("DELETE FROM \"QuickSearchIndex\" WHERE %1 = 1").arg(key));
    m.db().exec(QStringLiteral("INSERT INTO \"QuickSearchIndex\" (%1, \"Body\") VALUES (1, 'stale words')%2")
                    .arg(key, onServer() ? QStringLiteral(" RETURNING \"PictureID\"") : QString()));
    EXPECT_EQ(find("stale"), Ids({1}));
    const kv::admin::PackSizes sizes = kv::admin::PackDatabase(dm, {});
    // The new index was packed with the rest: nothing of it left in the log.
    if (!onServer()) {
        EXPECT_EQ(QFileInfo(Database::catalogueFile(m.catalogue.path()) + "-wal").size(), 0);
        EXPECT_EQ(sizes.after, kv::admin::CatalogueBytes(m.catalogue.path()));
    }
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(find("stale"), Ids());
    EXPECT_EQ(find("zurich"), Ids({1}));
}

TEST_P(QuickSearchTest, APackStoppedWhileTheIndexIsRebuiltFindsTheSameAfterwards)
{
    EXPECT_EQ(find("zurich"), Ids({1}));
    EXPECT_THROW(kv::admin::PackDatabase(dm, {}, [] { return false; }), EngineError);
    EXPECT_EQ(find("zurich"), Ids({1}));
    EXPECT_EQ(find("elodie"), Ids({2}));
}

TEST_P(QuickSearchTest, ClearingEmptiesTheIndex)
{
    EXPECT_EQ(find("zurich"), Ids({1}));
    kv::admin::ClearDatabase(dm, {});
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(indexed(), 0);
    EXPECT_EQ(find("zurich"), Ids());
}

}  // namespace
