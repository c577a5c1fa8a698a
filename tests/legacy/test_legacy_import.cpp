// Bringing a catalogue over from the legacy engine's table files (written by
// pxlib's own writer) into a new catalogue.
#include "LegacyCatalogue.h"
#include "LegacyTables.h"
#include "support/QtPrinters.h"

#include "data/CatalogueSchema.h"
#include "data/Database.h"
#include "data/FieldValue.h"
#include "legacy/LegacyImport.h"
#include "pictures/Previews.h"
#include "pictures/Scrambling.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <functional>

#include <sys/stat.h>

using namespace kv::legacy;
using kv::test::LegacyCatalogue;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

namespace {

// Builds expected texts from UTF-8 literals, so accented characters compare as characters and not
// as the source file's raw bytes.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Breaks every memo block of a memo file: the length each block gives its
// memos no longer matches the records'.
void breakMemoBlocks(const QString& path)
{
    // The file is changed in place. If it cannot be opened, ASSERT_TRUE returns from this void
    // helper and the failure shows in the calling test.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The whole file is read, changed in memory and written back over the same bytes, so its size
    // stays the same.
    QByteArray bytes = f.readAll();
    // Visits only whole 4096-byte blocks from offset 4096 on, so the first block is never touched
    // and a trailing partial block is skipped. For example, a 10000-byte file visits only the
    // block at 4096, since 8192 + 4096 is past its end.
    for (qsizetype block = 4096; block + 4096 <= bytes.size(); block += 4096) {
        if (bytes[block] == 2) {
            // XOR with a nonzero constant always changes the byte, so the length read back can
            // never equal the one the row records.
            bytes[block + 3] = char(bytes[block + 3] ^ 0x55);  // a single memo's length
        } else if (bytes[block] == 3) {
            // Walks 64 entries spaced 5 bytes apart, starting 12 bytes into the block. Only
            // entries whose first byte is nonzero have their second byte altered.
            for (int i = 0; i < 64; ++i)  // the lengths in its table of memos
                if (bytes[block + 12 + i * 5] != 0)
                    bytes[block + 12 + i * 5 + 1] = char(bytes[block + 12 + i * 5 + 1] ^ 0x55);
        }
    }
    // Seeking back to the start makes the write overwrite the bytes just read; without it they
    // would be appended after the end.
    f.seek(0);
    f.write(bytes);
}

// Each test gets a fresh temporary root holding a newly written legacy catalogue. root is declared
// before legacy, so its path already exists when LegacyCatalogue::write runs in the member
// initializer. Everything goes when the fixture is destroyed.
class LegacyImportTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    LegacyCatalogue legacy = LegacyCatalogue::write(root.path());

    // A child of the root that the import itself must create; nothing here makes it, and several
    // tests check it is absent after a failure.
    QString newDirectory() const { return root.filePath(QStringLiteral("new")); }

    // Options shared by most tests; individual tests override the directories on a copy.
    LegacyImportOptions options() const
    {
        LegacyImportOptions o;
        o.legacyDirectory = legacy.directory;
        o.newDirectory = newDirectory();
        // The first mapping moves paths under D:\Photos to /srv/photos, the second moves the
        // legacy install path to the install directory the writer reports. Dereferencing assumes
        // both strings parse.
        o.pathMappings = {*ParsePathMapping(QStringLiteral("D:\\Photos=/srv/photos")),
                          *ParsePathMapping(QStringLiteral("D:\\Kestrelview=") + legacy.installDirectory)};
        return o;
    }

    // The entries beside the legacy catalogue: nothing but it after a failure.
    QStringList rootEntries() const
    {
        // Includes hidden entries and sorts by name, so any leftover file or directory from a
        // failed or cancelled import breaks the comparison.
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    static QString value(kv::data::Database& db, const QString& sql)
    {
        kv::data::Statement st(db, sql);
        // A query that yields no row gives "(no row)", so the mismatch appears in the
        // expectation's message.
        return st.step() ? kv::data::valueText(st.column(0)) : QStringLiteral("(no row)");
    }
};

TEST_F(LegacyImportTest, EveryRowAndFieldComesOverByNameWithItsId)
{
    // The report is kept for the checks on counts, lists and notes after the data checks.
    const LegacyImportReport report = ImportLegacyCatalogue(options());
    auto db = kv::data::Database::open(newDirectory(), false);
    // Where the settings row must point once imported: the new catalogue's own Previews directory,
    // not the legacy one.
    const QString preview = QDir(newDirectory()).filePath(QStringLiteral("Previews"));
    // Each case pairs a query on the new catalogue with the text valueText gives for its single
    // value. For example, "1,2,4" shows legacy IDs come over with their gaps rather than
    // renumbered.
    const struct {
        const char* sql;
        QString expected;
    } cases[] = {
        {"SELECT group_concat(PictureID) FROM (SELECT PictureID FROM PictureInfo ORDER BY 1)", "1,2,4"},
        {"SELECT PictureDescription FROM PictureInfo WHERE PictureID = 1", u("Strand in Köln")},
        {"SELECT DateTaken FROM PictureInfo WHERE PictureID = 1", "2003-07-14"},
        {"SELECT DateTaken FROM PictureInfo WHERE PictureID = 4", "1999-12-31"},
        {"SELECT DateTaken IS NULL FROM PictureInfo WHERE PictureID = 2", "1"},
        {"SELECT PictureModifiedDate FROM PictureInfo WHERE PictureID = 1", "2004-02-29 13:14:15"},
        {"SELECT PictureModifiedDate FROM PictureInfo WHERE PictureID = 4", "2000-01-01 00:00:01"},
        {"SELECT typeof(PlaceID) FROM PictureInfo WHERE PictureID = 2", "real"},
        {"SELECT PlaceID FROM PictureInfo WHERE PictureID = 2", "2"},
        {"SELECT SubCatagoryID IS NULL FROM PictureInfo WHERE PictureID = 1", "1"},
        {"SELECT SubCatagoryID FROM PictureInfo WHERE PictureID = 2", "4"},
        {"SELECT RotateImage FROM PictureInfo WHERE PictureID = 1", "90"},
        {"SELECT PreviewAvailable FROM PictureInfo WHERE PictureID = 1", "1"},
        {"SELECT PreviewAvailable FROM PictureInfo WHERE PictureID = 2", "0"},
        {"SELECT ImageSizeX FROM PictureInfo WHERE PictureID = 1", "200"},
        {"SELECT ImageSizeX IS NULL FROM PictureInfo WHERE PictureID = 2", "1"},
        {"SELECT FileName FROM PictureInfo WHERE PictureID = 1", "2003/Sommer/strand.jpg"},
        {"SELECT PictureLocation FROM PictureInfo WHERE PictureID = 2", "Page 3/Row 2"},
        {"SELECT length(PictureDescription) FROM PictureInfo WHERE PictureID = 2", "100"},
        {"SELECT PictureComments FROM PictureInfo WHERE PictureID = 1",
         u("Ein langer Kommentar über den Strand. ").repeated(20)},
        {"SELECT PictureComments FROM PictureInfo WHERE PictureID = 2", "kurz"},
        {"SELECT PictureComments FROM PictureInfo WHERE PictureID = 4", QString(20000, QLatin1Char('e'))},
        {"SELECT PictureModifiedBy FROM PictureInfo WHERE PictureID = 4", "3"},
        {"SELECT PlaceDescription FROM Place WHERE PlaceID = 1", u("Köln")},
        {"SELECT PlaceComments FROM Place WHERE PlaceID = 1", u("Am Rhein, mit Dom und Brücken. ").repeated(10)},
        {"SELECT PlaceComments IS NULL FROM Place WHERE PlaceID = 2", "1"},
        // The settings row: the legacy values, the new catalogue's level and
        // preview directory, paths moved where a mapping holds them.
        {"SELECT count(*) FROM Settings", "1"},
        {"SELECT EncryptionKey FROM Settings", u("Schlüssel")},
        {"SELECT DisableLogin || AutoLogin || ShowPreview FROM Settings", "011"},
        {"SELECT PreviewSizeX FROM Settings", "250"},
        {"SELECT PreviewSizeY IS NULL FROM Settings", "1"},
        {"SELECT DefaultPlaceID FROM Settings", "2"},
        {"SELECT FTPPort FROM Settings", "21"},
        {"SELECT ProductID FROM Settings", QString::fromLatin1(kv::data::kProductLevel)},
        {"SELECT PreviewDir FROM Settings", preview},
        {"SELECT AddressTemplate FROM Settings", legacy.installDirectory + "/Templates/Address.htm"},
        {"SELECT CalDirectory FROM Settings", "C:\\Calendar"},
        {"SELECT DefaultIndexTemplate FROM Settings", "Templates\\Index.htm"},
        // Profile 1 is the legacy one; user 1 stays the new catalogue's.
        {"SELECT group_concat(SecurityID) FROM Security", "1,2"},
        {"SELECT SecurityDescription FROM Security WHERE SecurityID = 1", "Legacy administrators"},
        {"SELECT CanAddPicture || CanDeletePicture FROM Security WHERE SecurityID = 1", "11"},
        {"SELECT CanAddPicture FROM Security WHERE SecurityID = 2", "0"},
        {"SELECT group_concat(UserID) FROM (SELECT UserID FROM User ORDER BY 1)", "1,3"},
        {"SELECT LoginName FROM User WHERE UserID = 1", "Supervisor"},
        {"SELECT UserName || ' ' || SecurityID FROM User WHERE UserID = 3", u("Anna Müller 2")},
        // Her password comes over only as its hash, the marker beside it.
        {"SELECT UserPassword = char(1) || 'argon2id' FROM User WHERE UserID = 3", "1"},
        {"SELECT UserPasswordHash LIKE '$argon2id$%' AND instr(UserPasswordHash, 'geheim') = 0 FROM User "
         "WHERE UserID = 3",
         "1"},
        {"SELECT Directory FROM StorageLocation WHERE StorageLocationID = 1", "/srv/photos/2003/"},
        {"SELECT Directory || ' ' || DiscLabel FROM StorageLocation WHERE StorageLocationID = 2", "E:\\ CD7"},
        {"SELECT AlbumIndexTemplate FROM Album WHERE AlbumID = 1", legacy.installDirectory + "/Templates/Index.htm"},
        {"SELECT AlbumComments FROM Album WHERE AlbumID = 1", "Sommer 2003"},
        {"SELECT group_concat(CAST(UserID AS INTEGER) || ':' || CAST(RatingID AS INTEGER)) FROM RatingList", "1:1,3:1"},
        {"SELECT count(*) FROM \"Update\"", "0"},
        {"SELECT count(*) FROM Person", "0"},
    };
    // The query text is streamed with a failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(value(*db, QString::fromLatin1(c.sql)), c.expected) << c.sql;

    // A number the legacy table gave once is not given again: the header's
    // counter or the highest ID, whichever is higher.
    const struct {
        const char* insert;
        const char* table;
        const char* expected;
    } next[] = {
        {"INSERT INTO PictureInfo (PictureDescription) VALUES ('next')", "PictureInfo", "7"},
        {"INSERT INTO User (LoginName) VALUES ('next')", "User", "4"},
        {"INSERT INTO Place (PlaceDescription) VALUES ('next')", "Place", "3"},
    };
    // Each insert takes the next number the table gives. PictureInfo expects 7 although its
    // highest imported ID is 4, so a number above the highest row can still be withheld.
    for (const auto& n : next) {
        db->exec(QString::fromLatin1(n.insert));
        // max(rowid) right after the insert is the number the new row received.
        EXPECT_EQ(value(*db, QStringLiteral("SELECT max(rowid) FROM \"%1\"").arg(QLatin1String(n.table))),
                  QString::fromUtf8(n.expected))
            << n.table;
    }

    // Looks up a table's entry in the report. A missing entry is recorded as a failure and an
    // empty TableImport is returned, so the expectations after it fail on zero counts instead of
    // stopping the test.
    const auto table = [&report](const char* name) {
        for (const TableImport& t : report.tables)
            if (t.table == QLatin1String(name))
                return t;
        ADD_FAILURE() << "no report for " << name;
        return TableImport{};
    };
    EXPECT_EQ(table("PictureInfo").rowsRead, 3);
    EXPECT_EQ(table("PictureInfo").rowsWritten, 3);
    // Update's two rows are read but none are written, matching the count of 0 checked above.
    EXPECT_EQ(table("Update").rowsRead, 2);
    EXPECT_EQ(table("Update").rowsWritten, 0);
    EXPECT_THAT(table("PictureInfo").unknownFields,
                IsSupersetOf(QStringList{QStringLiteral("Price"), QStringLiteral("Clock"), QStringLiteral("Raw"),
                                         QStringLiteral("Thumb"), QStringLiteral("Notes"), QStringLiteral("Photo"),
                                         QStringLiteral("Object"), QStringLiteral("Amount")}));
    EXPECT_THAT(table("Settings").unknownFields, Contains(QStringLiteral("OldSetting")));
    EXPECT_THAT(table("PictureInfo").absentFields, Contains(QStringLiteral("PictureCommentsChar")));
    EXPECT_THAT(report.missingTables,
                IsSupersetOf({QStringLiteral("Person"), QStringLiteral("Catagory"), QStringLiteral("FileExtensions")}));
    EXPECT_THAT(report.otherFiles, Contains(QStringLiteral("Temp.db")));
    // A PictureDescription longer than its field is cut, and the cut is listed with the row's ID
    // and the original length.
    EXPECT_THAT(
        report.damaged,
        Contains(QStringLiteral("PictureInfo, PictureID 2, PictureDescription: cut to 100 characters (it held 130)")));
    // Only the exact counts are pinned here; which values they cover is not listed.
    EXPECT_EQ(report.backslashesReplaced, 2);
    EXPECT_EQ(report.pathsMapped, 3);
    EXPECT_THAT(report.unmappedPaths,
                IsSupersetOf({QStringLiteral("Settings, CalDirectory: C:\\Calendar"),
                              QStringLiteral("Settings, DefaultIndexTemplate: Templates\\Index.htm"),
                              QStringLiteral("StorageLocation, StorageLocationID 2, Directory: E:\\")}));
    EXPECT_TRUE(QFile::exists(QDir(newDirectory()).filePath(QLatin1String(kImportReportFile))));
    // On success the root holds the new directory beside the install and legacy directories the
    // fixture wrote, and nothing else.
    EXPECT_EQ(rootEntries(), QStringList({"install", "legacy", "new"}));
}

TEST_F(LegacyImportTest, APreviewScrambledWithTheLegacyKeyBytesOpensInTheNewCatalogue)
{
    // The key's bytes in Kestrelview (Windows-1252) differ from the table's
    // (code page 850): as it was, the preview does not open with the key.
    const QString legacyPreview = QDir(legacy.previewDirectory).filePath(QStringLiteral("4.jpg"));
    // ok starts true, so the assertion below proves LoadPreview cleared it.
    bool ok = true;
    kv::pictures::LoadPreview(legacyPreview, LegacyCatalogue::key(), false, &ok);
    ASSERT_FALSE(ok);

    // Picture 1's preview is no file that can be read: it is left out, the rest goes on.
    const QString pipe = QDir(legacy.previewDirectory).filePath(QStringLiteral("1.jpg"));
    // A named pipe under picture 1's preview name: it exists but is no regular file. It must end
    // up in previewsUnreadable while picture 4's preview is still copied.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);

    const LegacyImportReport report = ImportLegacyCatalogue(options());
    const QString copied = QDir(newDirectory()).filePath(QStringLiteral("Previews/4.jpg"));
    // The copied preview must open with the same key that failed on the legacy file, so it was
    // scrambled again on the way.
    const QImage shown = kv::pictures::LoadPreview(copied, LegacyCatalogue::key(), false, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(shown.size(), QSize(64, 48));
    // The source is reported as an absolute, cleaned path, not as the path the writer returned.
    EXPECT_EQ(report.previewSource, QDir::cleanPath(QFileInfo(legacy.previewDirectory).absoluteFilePath()));
    EXPECT_EQ(report.previewsCopied, 1);
    EXPECT_EQ(report.previewsRekeyed, 1);
    EXPECT_EQ(report.previewsUnreadable, QStringList{pipe});
    EXPECT_EQ(report.previewsMissing, 0);
    EXPECT_EQ(report.previewsOfNoPicture, 1);  // 99.jpg
    EXPECT_FALSE(QFile::exists(QDir(newDirectory()).filePath(QStringLiteral("Previews/99.jpg"))));
}

// Builds its own minimal legacy tables: a settings row whose key bytes match the ones used to
// scramble, and one picture with ID 7.
TEST(LegacyImportKeyTest, PreviewsWhoseKeyBytesAgreeAreCopiedAsTheyAre)
{
    QTemporaryDir root;
    const QString legacy = root.filePath(QStringLiteral("legacy"));
    const QString previews = root.filePath(QStringLiteral("previews"));
    QDir().mkpath(legacy);
    QDir().mkpath(previews);
    using kv::test::LegacyTableWriter;
    {
        LegacyTableWriter w(legacy + "/Settings.db", {{"EncryptionKey", kv::test::px::Alpha, 20}});
        w.add({QByteArray("Schl\xfcssel")});  // Windows-1252, as Kestrelview keeps it
    }
    {
        LegacyTableWriter w(legacy + "/PictureInfo.db", {{"PictureID", kv::test::px::AutoInc, 4}});
        w.add({qint64(7)});
    }
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The preview is scrambled with the key given as text. When the bytes agree, the import has no
    // reason to rework it.
    const QByteArray stored = kv::pictures::PreviewBytes(picture, u("Schlüssel"));
    // Stored with an upper-case extension; the import must still find it and place it as 7.jpg.
    QFile f(previews + "/7.JPG");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stored);
    f.close();

    LegacyImportOptions o;
    o.legacyDirectory = legacy;
    o.newDirectory = root.filePath(QStringLiteral("new"));
    o.previewDirectory = previews;
    const LegacyImportReport report = ImportLegacyCatalogue(o);
    QFile copied(o.newDirectory + "/Previews/7.jpg");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    // Byte-for-byte equal, so the file was copied without being scrambled again.
    EXPECT_EQ(copied.readAll(), stored);
    EXPECT_EQ(report.previewsCopied, 1);
    EXPECT_EQ(report.previewsRekeyed, 0);
}

TEST_F(LegacyImportTest, AnUnreadableTableOrMemoFileEndsTheImportWithNothingWritten)
{
    // Each case damages a freshly written catalogue in its own root. It expects a
    // LegacyImportError naming the table and the reason, and nothing new left beside install and
    // legacy.
    const struct {
        const char* name;
        std::function<void(const QString& directory)> damage;
        const char* table;
        const char* reason;
    } cases[] = {
        {"a table file cut off in its last row",
         [](const QString& d) {
             QFile f(d + "/PictureInfo.db");
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             // Searches the whole table file for "Eule". The assertion below needs it found past
             // offset 0 before the cut.
             const qsizetype owl = f.readAll().indexOf("Eule");
             f.close();
             ASSERT_GT(owl, 0);
             // Keeps the four letters of the match and drops everything after them, so the row
             // they belong to ends early.
             QFile::resize(d + "/PictureInfo.db", owl + 4);
         },
         "PictureInfo", "cut off"},
        {"a memo file too short for its header", [](const QString& d) { QFile::resize(d + "/Place.mb", 1000); },
         "Place", "memo file"},
        {"a missing memo file", [](const QString& d) { QFile::remove(d + "/Place.mb"); }, "Place", "memo file"},
        {"an empty memo file", [](const QString& d) { QFile::resize(d + "/Place.mb", 0); }, "Place", "memo file"},
        {"a table file that is none",
         [](const QString& d) {
             // Overwrites the table with 3000 filler bytes, so its header cannot be taken for a
             // table's.
             QFile f(d + "/Album.db");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(3000, 'x'));
         },
         "Album", "not a table file"},
        {"a field of a type no engine knows",
         [](const QString& d) {
             // The writer is destroyed when the lambda ends, leaving a Rating table with a field
             // whose type code the import must refuse, naming the field.
             kv::test::LegacyTableWriter w(d + "/Rating.db",
                                           {{"RatingID", kv::test::px::AutoInc, 4}, {"Stars", 0x07, 4}});
         },
         "Rating", "Stars"},
        {"no table files at all",
         [](const QString& d) {
             // Removes every file in the legacy directory. The expected table is empty, and
             // HasSubstr of an empty string always matches, so only the reason is checked.
             for (const QString& name : QDir(d).entryList(QDir::Files))
                 QFile::remove(d + "/" + name);
         },
         "", "No table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseRoot;
        const LegacyCatalogue damaged = LegacyCatalogue::write(caseRoot.path());
        c.damage(damaged.directory);
        LegacyImportOptions o = options();
        o.legacyDirectory = damaged.directory;
        o.newDirectory = caseRoot.filePath(QStringLiteral("new"));
        try {
            ImportLegacyCatalogue(o);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << "the import went ahead";
        } catch (const LegacyImportError& e) {
            EXPECT_THAT(e.message().toStdString(), HasSubstr(c.table));
            EXPECT_THAT(e.message().toStdString(), HasSubstr(c.reason));
        }
        // The failed import must remove whatever it created, including the new directory.
        EXPECT_EQ(QDir(caseRoot.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList({"install", "legacy"}));
    }
}

TEST_F(LegacyImportTest, ARowWithABrokenMemoIsKeptWithTheMemoEmptyAndListed)
{
    // Unlike a damaged table, a damaged memo keeps its row: the field is left null and the damage
    // is listed with its reason.
    const struct {
        const char* name;
        std::function<void(const QString& memoFile)> damage;
        const char* why;
    } cases[] = {
        {"memo blocks whose lengths disagree with the rows'", breakMemoBlocks, "Blob does not have expected size"},
        {"a memo file cut off within the memo", [](const QString& f) { QFile::resize(f, 4096 + 400); },
         "the memo file ends before it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseRoot;
        LegacyImportOptions o = options();
        o.legacyDirectory = LegacyCatalogue::write(caseRoot.path()).directory;
        o.newDirectory = caseRoot.filePath(QStringLiteral("new"));
        // Damage comes after writing, so only the memo file differs from a good catalogue.
        c.damage(o.legacyDirectory + "/Place.mb");
        const LegacyImportReport report = ImportLegacyCatalogue(o);
        auto db = kv::data::Database::open(o.newDirectory, true);
        // The description must survive while the comment is null, shown by the "1" appended from
        // IS NULL.
        EXPECT_EQ(value(*db, "SELECT PlaceDescription || ' ' || (PlaceComments IS NULL) FROM Place WHERE PlaceID = 1"),
                  u("Köln 1"));
        // Lines are joined so the expected text may appear in any of them.
        EXPECT_THAT(
            report.damaged.join('\n').toStdString(),
            HasSubstr(std::string("Place, PlaceID 1, PlaceComments: its memo blocks cannot be read (") + c.why));
    }
}

TEST_F(LegacyImportTest, APasswordProtectedTableIsReadWithoutItsPassword)
{
    {
        // Replaces Rating.db before the import with a table written with a password; the import is
        // given none.
        kv::test::LegacyTableWriter w(
            legacy.directory + "/Rating.db",
            {{"RatingID", kv::test::px::AutoInc, 4}, {"RatingDescription", kv::test::px::Alpha, 50}},
            {.codePage = 850, .lastAutoIncrement = 2, .password = "geheim"});
        // The byte is stored raw, and the expected "Schön" shows it was read through the table's
        // code page 850.
        w.add({qint64(1), QByteArray("Sch\x94n")});
        w.add({qint64(2), QByteArray("Familie")});
    }
    const LegacyImportReport report = ImportLegacyCatalogue(options());
    auto db = kv::data::Database::open(newDirectory(), true);
    EXPECT_EQ(value(*db, "SELECT group_concat(RatingDescription, ',') FROM (SELECT * FROM Rating ORDER BY RatingID)"),
              u("Schön,Familie"));
    bool noted = false;
    // True only when Rating's notes mention the password.
    for (const TableImport& t : report.tables)
        noted = noted || (t.table == u"Rating" && t.notes.join(' ').contains(QStringLiteral("password")));
    EXPECT_TRUE(noted);
}

// A progress sink that reports cancellation once the import announces the stage named at
// construction. Step counts are ignored.
class CancelAt : public LegacyImportProgress {
public:
    explicit CancelAt(QString stage)
        : m_stage(std::move(stage))
    {
    }
    // Keeps only the latest stage text, so cancelled() becomes true from that stage on and false
    // again once another stage starts.
    void stage(const QString& text, qint64) override { m_current = text; }
    void step(qint64) override {}
    bool cancelled() override { return m_current == m_stage; }

private:
    QString m_stage;
    QString m_current;
};

TEST_F(LegacyImportTest, CancelLeavesNothingBehind)
{
    // Cancels once during a table stage and once during the preview stage. Each must throw and
    // leave no new directory behind.
    for (const char* stage : {"PictureInfo", "Previews"}) {
        CancelAt cancel{QString::fromLatin1(stage)};
        EXPECT_THROW(ImportLegacyCatalogue(options(), &cancel), LegacyImportError) << stage;
        EXPECT_EQ(rootEntries(), QStringList({"install", "legacy"})) << stage;
    }
}

TEST_F(LegacyImportTest, TheNewCatalogueNeedsADirectoryOfItsOwn)
{
    // A directory already holding a file must be refused without being removed or emptied.
    QDir().mkpath(newDirectory());
    QFile kept(newDirectory() + "/kept.txt");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    EXPECT_THROW(ImportLegacyCatalogue(options()), LegacyImportError);
    // The refused import left the existing file alone and added no catalogue files.
    EXPECT_EQ(QDir(newDirectory()).entryList(QDir::Files), QStringList{"kept.txt"});
    EXPECT_EQ(rootEntries(), QStringList({"install", "legacy", "new"}));

    // An empty directory is taken.
    QFile::remove(newDirectory() + "/kept.txt");
    // Once empty, the same directory is accepted and receives the catalogue.
    ImportLegacyCatalogue(options());
    EXPECT_TRUE(kv::data::Database::catalogueExists(newDirectory()));
}

}  // namespace
