// The bulk load and the scan for new pictures on a real catalogue and real
// picture files made here, with the picture editor's pause scripted.
#include "support/ClipWriter.h"
#include "support/SmallFileSystem.h"
#include "support/TempCatalogue.h"
#include "support/TestFiles.h"
#include "pictures/JpegSegments.h"
#include "pictures/PictureTestFiles.h"
#include "FormatFixtures.h"

#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/SafeFile.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/ImageFiles.h"
#include "pictures/JpegCodec.h"
#include "pictures/Previews.h"
#include "storage/BulkLoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace kv::storage;
using kv::test::writeFile;

namespace {

// One catalogue row as rows() reads it. The defaulted == lets EXPECT_EQ compare whole vectors of
// rows at once.
struct PictureRow {
    QString fileName;
    qint64 location;
    QString description;
    bool previewAvailable;
    bool operator==(const PictureRow&) const = default;
};

// Lets gtest print a PictureRow when a comparison fails, as name@location 'description' flag.
std::ostream& operator<<(std::ostream& os, const PictureRow& r)
{
    return os << r.fileName.toStdString() << "@" << r.location << " '" << r.description.toStdString() << "' "
              << r.previewAvailable;
}

// Replaces every "%s%" in the pattern with the path. For example, "Error: Directory: %s% Does Not
// Exist" with dir/missing gives the full line the loader is expected to report. A pattern without
// "%s%" comes back unchanged.
QString withPath(const char* pattern, const QString& path) { return QString::fromLatin1(pattern).replace("%s%", path); }

// Each test gets an open data module, scripted message answers and its own temporary directory,
// which holds the picture directories and the previews.
class BulkLoadTest : public ::testing::Test {
protected:
    kv::test::OpenDataModule m;
    kv::data::TProgramDataForm& dm = m.dm;
    kv::common::ScriptedMessages messages;
    QTemporaryDir dir;
    // A copy of the system settings taken when the fixture is built, before SetUp changes the
    // preview directory and size. TearDown writes it back so that a later test does not inherit
    // this test's preview settings or encryption key.
    kv::data::TSystemInfo savedInfo = kv::data::SystemInfo();
    QString previews;

    void SetUp() override
    {
        kv::test::pictureApplication();
        // The preview directory is only named here, not made. The loader has to create it on the
        // first load (see PreviewDirectoryIsMadeAndMustBeWritable).
        previews = dir.filePath("previews");
        kv::data::SystemInfo().PreviewDir = previews;
        // A 60 by 40 preview box. The tests below expect this size: a 90 by 60 picture gives a 60
        // by 40 preview, and a turned one gives 40 by 60.
        kv::data::SystemInfo().PreviewSizeX = 60;
        kv::data::SystemInfo().PreviewSizeY = 40;
        dm.StorageLocationTable.detachMaster();
        // Files (1) show file names, prints (2) do not.
        m.db().exec(
            "INSERT INTO MediaType (MediaTypeID, MediaTypeDescription, ShowFileName, ShowPage) "
            "VALUES (1, 'Files', 1, 0), (2, 'Prints', 0, 1)");
    }
    // Restores the settings saved when the fixture was built.
    void TearDown() override { kv::data::SystemInfo() = savedInfo; }

    // Inserts and posts a storage location through the table and returns the ID it was given.
    // Media type 1 is the "Files" type from SetUp, which shows file names, so the location is one
    // the loader accepts.
    qint64 addLocation(const QString& directory, const QString& description = "Disc", qint64 mediaType = 1)
    {
        kv::data::Table& t = dm.StorageLocationTable;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void and this one returns the new ID.
        EXPECT_TRUE(t.insert());
        t.setFieldValue("StorageLocationDescriptio", description);
        t.setFieldValue("MediaType", mediaType);
        t.setFieldValue("Directory", directory);
        EXPECT_TRUE(t.post());
        return kv::data::readInteger(t, "StorageLocationID");
    }

    // Makes a directory under the temporary one and fills it with real pictures. Names ending in
    // ".bmp" get a 90 by 60 BMP; every other name, including ".jpeg" and names with odd
    // characters, gets a 120 by 80 JPEG. The check is case-sensitive, so "X.BMP" would be written
    // as a JPEG.
    QString makeDirectory(const QString& name, const QStringList& files)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        for (const QString& file : files) {
            const QString full = QDir(path).filePath(file);
            if (file.endsWith(".bmp"))
                kv::test::gradientPicture(90, 60, 12, 3).save(full, "BMP");
            else
                kv::test::writeQtJpeg(full, kv::test::gradientPicture(120, 80, 12, static_cast<quint32>(file.size())));
        }
        return path;
    }

    // A complete set of defaults the loader accepts, with ID 1 for place, category, photographer
    // and rating. Tests change one field to reach each refusal. The date has two-digit parts
    // before the year, so "02/30/2003" is refused as a day that does not exist.
    BulkLoadDefaults defaults(qint64 location)
    {
        BulkLoadDefaults d;
        d.description = "Holiday";
        d.dateText = "07/04/2003";
        d.place = d.category = d.photographer = d.rating = 1;
        d.mediaType = 1;
        d.storageLocation = location;
        return d;
    }

    // Every PictureInfo row, in PictureID order. A missing location reads as -1 and a missing
    // preview flag as false, so a row written without them fails the comparison instead of
    // matching by chance.
    std::vector<PictureRow> rows()
    {
        std::vector<PictureRow> out;
        auto result = m.db().runLocalSql(
            "Select FileName, StorageLocationID, PictureDescription, PreviewAvailable From \"PictureInfo.db\" "
            "Order By PictureID");
        while (result.rows->step())
            out.push_back(
                {kv::data::valueText(result.rows->column(0)), kv::data::valueInteger(result.rows->column(1), -1),
                 kv::data::valueText(result.rows->column(2)), kv::data::valueBool(result.rows->column(3), false)});
        return out;
    }

    // The PictureIDs in order, used to name the expected preview files "<id>.jpg".
    QList<qint64> ids()
    {
        QList<qint64> out;
        auto result = m.db().runLocalSql("Select PictureID From \"PictureInfo.db\" Order By PictureID");
        while (result.rows->step())
            out << kv::data::valueInteger(result.rows->column(0), -1);
        return out;
    }

    // Counts the rows of any table whose quoted name is given, such as "PicturePeople.db". If the
    // count cannot be read as an integer, the result is -1.
    qint64 count(const char* table)
    {
        auto result = m.db().runLocalSql(QString("Select Count(*) From \"%1\"").arg(QString::fromLatin1(table)));
        result.rows->step();
        return kv::data::valueInteger(result.rows->column(0), -1);
    }

    // Plain files only, sorted by name. Hidden files are not listed here; the fault tests add
    // QDir::Hidden themselves so that a hidden leftover would be counted there.
    QStringList previewFiles() { return QDir(previews).entryList(QDir::Files, QDir::Name); }
};

// c.bmp, b.jpeg and a.jpg are made in that order, yet the rows come out by name. The file in
// "inner" and notes.txt are not catalogued, so the load takes only picture files at the top level.
TEST_F(BulkLoadTest, LoadsByKindOnceAndListsWhatExists)
{
    const QString pictures = makeDirectory("disc", {"c.bmp", "b.jpeg", "a.jpg"});
    makeDirectory("disc/inner", {"d.jpg"});
    writeFile(QDir(pictures).filePath("notes.txt"), "text");
    const qint64 location = addLocation(pictures);
    BulkLoadDefaults d = defaults(location);
    // Three pictures, each linked to two people and one album, give 3 × 2 = 6 PicturePeople rows
    // and 3 × 1 = 3 AlbumList rows.
    d.people = {4, 5};
    d.albums = {7};
    BulkLoader loader(dm);
    QStringList refusal;
    ASSERT_TRUE(loader.load(d, refusal)) << refusal.join("|").toStdString();
    EXPECT_TRUE(loader.errors().isEmpty()) << loader.errors().join("|").toStdString();
    const std::vector<PictureRow> loaded{{"a.jpg", location, "Holiday", true},
                                         {"b.jpeg", location, "Holiday", true},
                                         {"c.bmp", location, "Holiday", true}};
    EXPECT_EQ(rows(), loaded);
    EXPECT_EQ(count("PicturePeople.db"), 6);
    EXPECT_EQ(count("AlbumList.db"), 3);
    // One preview per picture, and each one opens as an image.
    EXPECT_EQ(previewFiles().size(), 3);
    for (const auto& file : previewFiles())
        EXPECT_FALSE(QImage(QDir(previews).filePath(file)).isNull()) << file.toStdString();

    // Again: nothing added, every file listed.
    BulkLoader again(dm);
    // The same defaults a second time: no row is added, and each file already catalogued in this
    // location is listed once, in name order.
    ASSERT_TRUE(again.load(d, refusal));
    EXPECT_EQ(rows(), loaded);
    EXPECT_EQ(again.errors(), (QStringList{withPath(kAlreadyExistsLine, QDir(pictures).filePath("a.jpg")),
                                           withPath(kAlreadyExistsLine, QDir(pictures).filePath("b.jpeg")),
                                           withPath(kAlreadyExistsLine, QDir(pictures).filePath("c.bmp"))}));

    // The same names in another location are other pictures.
    const qint64 other = addLocation(pictures, "Copy");
    BulkLoadDefaults d2 = defaults(other);
    BulkLoader third(dm);
    ASSERT_TRUE(third.load(d2, refusal));
    EXPECT_EQ(third.loadedCount(), 3);
    EXPECT_EQ(rows().size(), 6u);
}

// Each refused set of defaults must leave the catalogue and the preview directory empty.
TEST_F(BulkLoadTest, RefusedDefaultsWriteNothing)
{
    const QString pictures = makeDirectory("disc", {"a.jpg"});
    const qint64 location = addLocation(pictures);
    // Locations that break one rule each: an empty directory, a directory never made, the preview
    // directory itself, and a location whose media type (2, "Prints") hides file names.
    const qint64 noDirectory = addLocation("");
    const qint64 gone = addLocation(dir.filePath("missing"));
    const qint64 previewLocation = addLocation(previews);
    const qint64 prints = addLocation(pictures, "Album prints", 2);
    // The preview directory is made here so that the location pointing at it names a directory
    // that exists.
    QDir().mkpath(previews);
    struct Case {
        const char* name;
        std::function<void(BulkLoadDefaults&)> change;
        QStringList messages;
    };
    // The first case changes two fields and expects both messages at once, in this order. So the
    // loader collects its refusals instead of stopping at the first one.
    const std::vector<Case> cases{
        {"no description and no rating",
         [](BulkLoadDefaults& d) {
             d.description = "";
             d.rating = -1;
         },
         {"Please Enter A Default Description To Load For These Pictures!",
          "Please Select The Default Rating For The Pictures!"}},
        {"a day that does not exist",
         [](BulkLoadDefaults& d) { d.dateText = "02/30/2003"; },
         {"Please Enter A Default Date The Pictures Were Taken or Select Use File Date!"}},
        {"no location",
         [](BulkLoadDefaults& d) { d.storageLocation = -1; },
         {"Please Select The Default Storage Location For The Pictures!"}},
        {"no directory",
         [&](BulkLoadDefaults& d) { d.storageLocation = noDirectory; },
         {"Error: No Directory is Defined For This Storage Location"}},
        {"missing directory",
         [&](BulkLoadDefaults& d) { d.storageLocation = gone; },
         {withPath("Error: Directory: %s% Does Not Exist", dir.filePath("missing"))}},
        {"the preview directory",
         [&](BulkLoadDefaults& d) { d.storageLocation = previewLocation; },
         {withPath(kPreviewDirectoryLine, previews)}},
        // The window offers only locations whose media type shows file names.
        {"a media type without file names",
         [&](BulkLoadDefaults& d) { d.storageLocation = prints; },
         {withPath(kNoFileNamesLine, "Album prints")}},
    };
    // Every case starts from defaults the loader accepts and changes only what the case names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BulkLoadDefaults d = defaults(location);
        c.change(d);
        BulkLoader loader(dm);
        QStringList refusal;
        EXPECT_FALSE(loader.load(d, refusal));
        EXPECT_EQ(refusal, c.messages);
        EXPECT_TRUE(rows().empty());
        EXPECT_TRUE(previewFiles().empty());
    }
    // A date from the file instead of a typed one.
    BulkLoadDefaults d = defaults(location);
    // With the file date chosen, the impossible typed date is not refused, and DateTaken takes the
    // picture file's last-modified date.
    d.dateText = "02/30/2003";
    d.useFileDate = true;
    BulkLoader loader(dm);
    QStringList refusal;
    EXPECT_TRUE(loader.load(d, refusal));
    auto result = m.db().runLocalSql("Select DateTaken From \"PictureInfo.db\"");
    ASSERT_TRUE(result.rows->step());
    EXPECT_EQ(kv::data::valueDate(result.rows->column(0)),
              QFileInfo(QDir(pictures).filePath("a.jpg")).lastModified().date());
}

// The preview directory "new/previews" lies two levels below a directory that exists, so the load
// has to make both levels.
TEST_F(BulkLoadTest, PreviewDirectoryIsMadeAndMustBeWritable)
{
    const QString pictures = makeDirectory("disc", {"a.jpg"});
    const qint64 location = addLocation(pictures);
    kv::data::SystemInfo().PreviewDir = dir.filePath("new/previews");
    BulkLoadDefaults d = defaults(location);
    BulkLoader loader(dm);
    QStringList refusal;
    EXPECT_TRUE(loader.load(d, refusal)) << refusal.join("|").toStdString();
    // The catalogue is empty before this load, and the test expects its one picture to get
    // PictureID 1.
    EXPECT_TRUE(QFileInfo::exists(kv::pictures::PreviewPath(1)));

    // A file where the directory should be: refused before any row.
    writeFile(dir.filePath("blocked"), "x");
    // A plain file stands where the preview directory should be, so it cannot be made. The load is
    // refused with one line, and the row count stays at the one from the first load.
    kv::data::SystemInfo().PreviewDir = dir.filePath("blocked");
    const qint64 other = addLocation(pictures, "Other");
    BulkLoadDefaults d2 = defaults(other);
    BulkLoader refused(dm);
    EXPECT_FALSE(refused.load(d2, refusal));
    EXPECT_EQ(refusal.size(), 1);
    EXPECT_EQ(rows().size(), 1u);
}

// A preview write that fails: a volume that takes no more files stops the
// load at that file (not catalogued); a failure of that file alone lists it
// and the load goes on. Every row left has its whole preview.
TEST_F(BulkLoadTest, APreviewThatCannotBeWrittenIsNeverMarkedAvailable)
{
    // Four pictures. Each fault below hits the third preview write, flush or rename, and the tests
    // expect that to be c.jpg's.
    const QStringList names{"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    const QString pictures = makeDirectory("disc", names);
    struct Case {
        const char* what;
        kv::common::FileWriteFaults faults;
        int error;
        bool stops;
    };
    // The first four cases mean the volume takes no more files, so the load stops before c.jpg.
    // The last two fail only c.jpg, so it is listed and d.jpg is still loaded.
    const Case cases[] = {
        {"full disk", {.failWriteAt = 3, .writeError = ENOSPC}, ENOSPC, true},
        {"over quota", {.failWriteAt = 3, .writeError = EDQUOT}, EDQUOT, true},
        {"read-only volume", {.failWriteAt = 3, .writeError = EROFS}, EROFS, true},
        {"a full disk found at the flush", {.failSyncAt = 3, .syncError = ENOSPC}, ENOSPC, true},
        {"an input/output error on one file", {.failWriteAt = 3, .writeError = EIO}, EIO, false},
        {"a rename refused for one file", {.failRenameAt = 3, .renameError = EACCES}, EACCES, false},
    };
    for (const Case& c : cases) {
        // Each fault is tried with one thread and with three, so that previews made ahead by
        // workers follow the same rules.
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(std::string(c.what) + (threads == 1 ? ", one thread" : ", three threads"));
            // The rows and the preview directory are cleared between runs so that each run counts
            // from an empty catalogue. The location's description is the case text cut to 40
            // characters.
            m.db().runLocalSql("Delete From \"PictureInfo.db\"");
            QDir(previews).removeRecursively();
            const qint64 location = addLocation(pictures, QString::fromLatin1(c.what).left(40));
            BulkLoadDefaults d = defaults(location);
            BulkLoader loader(dm);
            loader.setThreads(threads);
            QStringList refusal;
            {
                kv::common::FileWriteFaults faults = c.faults;
                // Faults apply only to paths under the preview directory, so catalogue writes are
                // neither counted nor failed.
                faults.appliesTo = [this](const QString& path) { return path.startsWith(previews); };
                // The inner block bounds the installed faults, so the checks below run without
                // them.
                kv::common::ScopedFileWriteFaults installed(faults);
                ASSERT_TRUE(loader.load(d, refusal));
            }
            const QString third = QDir(pictures).filePath("c.jpg");
            const std::string reason = kv::common::SystemMessage(c.error).toStdString();
            QStringList loaded;
            for (const PictureRow& row : rows()) {
                loaded << row.fileName;
                EXPECT_TRUE(row.previewAvailable);
            }
            // When the volume refuses: a.jpg and b.jpg are catalogued, and the stop message begins
            // with the volume line for c.jpg, holds the system's text for the error number and is
            // also the last listed error.
            if (c.stops) {
                EXPECT_EQ(loaded, (QStringList{"a.jpg", "b.jpg"}));
                EXPECT_NE(loader.stopMessage().toStdString().find(reason), std::string::npos)
                    << loader.stopMessage().toStdString();
                EXPECT_TRUE(loader.stopMessage().startsWith(withPath(kPreviewVolumeLine, third)));
                ASSERT_FALSE(loader.errors().isEmpty());
                EXPECT_EQ(loader.errors().last(), loader.stopMessage());
            } else {
                EXPECT_EQ(loaded, (QStringList{"a.jpg", "b.jpg", "d.jpg"}));
                EXPECT_TRUE(loader.stopMessage().isEmpty());
                ASSERT_EQ(loader.errors().size(), 1);
                EXPECT_TRUE(loader.errors()[0].startsWith(withPath(kPreviewNotWrittenLine, third)));
                EXPECT_NE(loader.errors()[0].toStdString().find(reason), std::string::npos);
            }
            EXPECT_EQ(loader.loadedCount(), loaded.size());
            // One whole preview per row, nothing else in the directory.
            QStringList expected;
            for (const qint64 id : ids())
                expected << QString::number(id) + ".jpg";
            QStringList present = QDir(previews).entryList(QDir::Files | QDir::Hidden);
            present.sort();
            expected.sort();
            EXPECT_EQ(present, expected);
        }
    }
}

// A real preview volume of a few kilobytes runs full part way: the load
// stops with the system's message, no preview file is empty or cut, every
// row has its whole preview; with room again, a scan enters the rest.
TEST_F(BulkLoadTest, APreviewVolumeThatRunsFullStopsTheLoad)
{
    KV_RUN_AS_ROOT_OR_IN_OWN_NAMESPACE();
    // A real file system of 24 KiB. Together with the 200 by 200 previews of 600 by 400 pictures
    // below, it runs full part way through twelve files.
    kv::test::SmallFileSystem volume(24 * 1024);
    ASSERT_TRUE(volume.mounted()) << volume.error();
    previews = volume.filePath("previews");
    kv::data::SystemInfo().PreviewDir = previews;
    kv::data::SystemInfo().PreviewSizeX = 200;
    kv::data::SystemInfo().PreviewSizeY = 200;
    QStringList names;
    for (int i = 0; i < 12; ++i)
        names << QString("p%1.jpg").arg(i, 2, 10, QChar('0'));
    const QString pictures = dir.filePath("disc");
    QDir().mkpath(pictures);
    for (int i = 0; i < names.size(); ++i)
        kv::test::writeQtJpeg(QDir(pictures).filePath(names[i]),
                              kv::test::gradientPicture(600, 400, 7, quint32(i + 1)));
    const qint64 location = addLocation(pictures);
    BulkLoadDefaults d = defaults(location);
    BulkLoader loader(dm);
    QStringList refusal;
    ASSERT_TRUE(loader.load(d, refusal)) << refusal.join("|").toStdString();

    const std::vector<PictureRow> loaded = rows();
    // Some files but not all got in; the volume filled part way through.
    ASSERT_GT(loaded.size(), 0u);
    ASSERT_LT(loaded.size(), static_cast<size_t>(names.size()));
    EXPECT_NE(loader.stopMessage().indexOf(kv::common::SystemMessage(ENOSPC)), -1)
        << loader.stopMessage().toStdString();
    // After a stop, the number of rows equals the number of preview files, every row is flagged,
    // and every preview is non-empty and decodes as a whole JPEG. A cut file would fail the
    // decode.
    auto checkPreviews = [&](size_t expected) {
        const std::vector<PictureRow> all = rows();
        ASSERT_EQ(all.size(), expected);
        const QStringList files = QDir(previews).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.size(), static_cast<qsizetype>(expected)) << files.join(" ").toStdString();
        for (const PictureRow& row : all)
            EXPECT_TRUE(row.previewAvailable);
        for (const qint64 id : ids()) {
            const QByteArray bytes = kv::test::readBytes(kv::pictures::PreviewPath(id));
            EXPECT_GT(bytes.size(), 0);
            EXPECT_TRUE(kv::pictures::jpeg::Decodes(bytes, nullptr)) << id;
        }
    };
    checkPreviews(loaded.size());

    // The volume is grown to 1 MiB and the location scanned. The scan enters only the files not
    // yet catalogued, so the total reaches all twelve without doubles.
    ASSERT_TRUE(volume.resize(1024 * 1024));
    BulkLoader scan(dm);
    ASSERT_TRUE(scan.scan(d, {location}, refusal));
    EXPECT_TRUE(scan.stopMessage().isEmpty());
    checkPreviews(static_cast<size_t>(names.size()));
}

// StopPausing: one pause, all three loaded, one line saying pausing is off. Abort: one pause after
// the first file, one row, the abort line. Next: a pause after each of the three files, and no
// lines.
TEST_F(BulkLoadTest, PausingContinueAndAbort)
{
    const QString pictures = makeDirectory("disc", {"a.jpg", "b.jpg", "c.jpg"});
    struct Case {
        PauseResult answer;
        int pauses;
        size_t loaded;
        QStringList errors;
    };
    const std::vector<Case> cases{
        {PauseResult::StopPausing, 1, 3, {QString::fromLatin1(kPausingOffLine)}},
        {PauseResult::Abort, 1, 1, {QString::fromLatin1(kLoadAbortedLine)}},
        {PauseResult::Next, 3, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // A new location per case, since rows stay from earlier cases; "before" lets the count
        // cover only this case's rows.
        const qint64 location = addLocation(pictures);
        const size_t before = rows().size();
        BulkLoadDefaults d = defaults(location);
        d.pauseAfterEach = true;
        d.showPreview = true;
        int pauses = 0;
        BulkLoader loader(dm);
        // The pause comes after a file's row is posted: the newest row is the paused file, and the
        // callback gets its PictureID, path and the show-preview flag.
        loader.pause = [&](qint64 picture, const QString& file, bool showPreview) {
            ++pauses;
            EXPECT_TRUE(showPreview);
            EXPECT_EQ(rows().back().fileName, QFileInfo(file).fileName());
            EXPECT_GT(picture, 0);
            return c.answer;
        };
        QStringList refusal;
        ASSERT_TRUE(loader.load(d, refusal));
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(rows().size() - before, c.loaded);
        EXPECT_EQ(loader.errors(), c.errors);
        // The load writes the answer back into the caller's defaults. Only StopPausing clears
        // pauseAfterEach.
        EXPECT_EQ(d.pauseAfterEach, c.answer != PauseResult::StopPausing);
    }
}

// A scan over four locations: a missing directory and a media type without file names are listed
// and skipped, and the other two are scanned in the order given.
TEST_F(BulkLoadTest, ScanListsMissingDirectoriesAndScansTheRest)
{
    const QString first = makeDirectory("one", {"a.jpg"});
    const QString second = makeDirectory("two", {"b.jpg", "c.bmp"});
    const qint64 a = addLocation(first, "One");
    const qint64 missing = addLocation(dir.filePath("gone"), "Gone");
    const qint64 b = addLocation(second, "Two");
    const qint64 prints = addLocation(second, "Prints", 2);
    // Defaults with no location and no media type: the scan is not refused for them, because it
    // takes its locations from the list passed in.
    BulkLoadDefaults d = defaults(-1);
    d.mediaType = -1;
    BulkLoader loader(dm);
    QStringList lines;
    // Collects the first progress line. Only the two locations actually scanned show up there.
    loader.progress.line1 = [&](const QString& text) { lines << text; };
    QStringList refusal;
    ASSERT_TRUE(loader.scan(d, {a, missing, prints, b}, refusal)) << refusal.join("|").toStdString();
    EXPECT_EQ(loader.errors(), (QStringList{withPath(kMissingDirectoryLine, dir.filePath("gone")),
                                            withPath(kNoFileNamesLine, "Prints")}));
    const std::vector<PictureRow> loaded{
        {"a.jpg", a, "Holiday", true}, {"b.jpg", b, "Holiday", true}, {"c.bmp", b, "Holiday", true}};
    EXPECT_EQ(rows(), loaded);
    EXPECT_EQ(lines, (QStringList{"Scanning For Pictures : One", "Scanning For Pictures : Two"}));
}

// Names that must reach the catalogue as they are, damaged files (entered
// with the error image as preview) and two names that fold alike.
TEST_F(BulkLoadTest, AwkwardNamesAndDamagedFiles)
{
    // A double quote, a semicolon and a newline in file names must reach the catalogue unchanged.
    const QString pictures = makeDirectory("disc", {"a\"b.jpg", "semi;colon.jpg", "line\nbreak.jpg", "x.jpg"});
    writeFile(QDir(pictures).filePath("empty.jpg"), "");
    const QByteArray whole = kv::test::readBytes(QDir(pictures).filePath("x.jpg"));
    writeFile(QDir(pictures).filePath("half.jpg"), whole.left(whole.size() / 2));
    // If "X.JPG" appears to exist when only x.jpg was made, the file system folds case, and the
    // second file is not made.
    const bool caseSensitive = !QFile::exists(QDir(pictures).filePath("X.JPG"));
    if (caseSensitive)
        kv::test::writeQtJpeg(QDir(pictures).filePath("X.JPG"), kv::test::gradientPicture(20, 20));
    // A name that is not UTF-8 (Latin-1 from another system) is catalogued
    // under the text that gives back its bytes, its preview made from it.
    const QByteArray latin1Name = QFile::encodeName(pictures) + "/caf\xE9.jpg";
    QFile::copy(QDir(pictures).filePath("x.jpg"), QString::fromLatin1("%1/copy.jpg").arg(dir.path()));
    ASSERT_EQ(std::rename(QFile::encodeName(dir.filePath("copy.jpg")).constData(), latin1Name.constData()), 0);
    const qint64 location = addLocation(pictures);
    BulkLoadDefaults d = defaults(location);
    BulkLoader loader(dm);
    QStringList refusal;
    ASSERT_TRUE(loader.load(d, refusal));
    const QStringList errors = loader.errors();
    std::remove(latin1Name.constData());
    QStringList names;
    for (const auto& row : rows()) {
        names << row.fileName;
        EXPECT_TRUE(row.previewAvailable);
    }
    // Of x.jpg and X.JPG the first listed is entered, the other listed.
    const QString second = caseSensitive && names.contains("X.JPG") ? "x.jpg" : "X.JPG";
    names.removeAll(second == "x.jpg" ? "X.JPG" : "x.jpg");
    names.sort();
    EXPECT_EQ(names,
              (QStringList{"a\"b.jpg", "caf\uEFE9.jpg", "empty.jpg", "half.jpg", "line\nbreak.jpg", "semi;colon.jpg"}));
    // The damaged files are catalogued with the error picture and listed.
    QStringList expected{withPath(kUnreadableLine, QDir(pictures).filePath("empty.jpg")),
                         withPath(kUnreadableLine, QDir(pictures).filePath("half.jpg"))};
    if (caseSensitive)
        expected << withPath(kAlreadyExistsLine, QDir(pictures).filePath(second));
    QStringList listed = errors;
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    // Seven rows: the six names compared above plus whichever of x.jpg and X.JPG was entered.
    EXPECT_EQ(rows().size(), 7u);
}

// A file deleted, and a file entered by another workstation, while the load
// runs: the first is listed and not catalogued, the second is not entered
// twice. The same with worker threads decoding ahead.
TEST_F(BulkLoadTest, FilesChangingWhileTheLoadRuns)
{
    // A fresh directory per thread count, because the first run deletes b.jpg.
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const QString pictures = makeDirectory(QString("disc%1").arg(threads), {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
        const qint64 location = addLocation(pictures);
        const size_t before = rows().size();
        BulkLoadDefaults d = defaults(location);
        d.pauseAfterEach = true;
        BulkLoader loader(dm);
        loader.setThreads(threads);
        // At a.jpg's pause, b.jpg is removed and another connection enters "C.JPG" for this
        // location. b.jpg is then listed as gone, and c.jpg as already existing, even though the
        // letter case differs.
        loader.pause = [&](qint64, const QString& file, bool) {
            if (file.endsWith("a.jpg")) {
                QFile::remove(QDir(pictures).filePath("b.jpg"));
                auto other = m.catalogue.open();
                other->runLocalSql(QString("Insert Into \"PictureInfo.db\" (PictureDescription, FileName, "
                                           "StorageLocationID) Values ('Other', 'C.JPG', %1)")
                                       .arg(location));
            }
            return PauseResult::Next;
        };
        QStringList refusal;
        ASSERT_TRUE(loader.load(d, refusal));
        EXPECT_EQ(loader.errors(), (QStringList{withPath(kFileGoneLine, QDir(pictures).filePath("b.jpg")),
                                                withPath(kAlreadyExistsLine, QDir(pictures).filePath("c.jpg"))}));
        QStringList names;
        for (size_t i = before; i < rows().size(); ++i)
            names << rows()[i].fileName;
        EXPECT_EQ(names, (QStringList{"a.jpg", "C.JPG", "d.jpg"}));
    }
}

// What a load left in the catalogue for one location, in PictureID order:
// each row's own values and its preview's bytes.
struct LoadedRow {
    QString fileName;
    QString description;
    QString comments;
    QString dateTaken;
    qint64 rotate;
    bool previewAvailable;
    QByteArray preview;
    bool operator==(const LoadedRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LoadedRow& r)
{
    return os << r.fileName.toStdString() << " '" << r.description.toStdString() << "' '" << r.comments.toStdString()
              << "' " << r.dateTaken.toStdString() << " " << r.rotate << " " << r.previewAvailable << " "
              << r.preview.size() << " bytes";
}

// Reads a location's rows in PictureID order, each with the bytes of the preview file named by its
// ID.
std::vector<LoadedRow> loadedRows(kv::data::Database& db, qint64 location)
{
    std::vector<LoadedRow> out;
    auto result = db.runLocalSql(QString("Select PictureID, FileName, PictureDescription, PictureComments, DateTaken, "
                                         "RotateImage, PreviewAvailable From \"PictureInfo.db\" "
                                         "Where StorageLocationID = %1 Order By PictureID")
                                     .arg(location));
    while (result.rows->step())
        out.push_back(
            {kv::data::valueText(result.rows->column(1)), kv::data::valueText(result.rows->column(2)),
             kv::data::valueText(result.rows->column(3)), kv::data::valueText(result.rows->column(4)),
             kv::data::valueInteger(result.rows->column(5), -1), kv::data::valueBool(result.rows->column(6), false),
             kv::test::readBytes(kv::pictures::PreviewPath(kv::data::valueInteger(result.rows->column(0), -1)))});
    return out;
}

// One thread and two give the same rows in file order, the same metadata
// and dates, the same (scrambled) preview bytes and the same error list, on
// enough files that the workers run ahead of the posting.
TEST_F(BulkLoadTest, ThreadedAndSingleThreadLoadsAgree)
{
    // An encryption key is set, so the byte comparison between the two runs covers previews
    // written with it. TearDown restores the old key.
    kv::data::SystemInfo().EncryptionKey = "secret";
    QStringList files;
    // Fourteen JPEGs and one BMP: fifteen rows. p09 is then overwritten with text, so it is
    // catalogued with the error image and listed as unreadable.
    for (int i = 0; i < 14; ++i)
        files << QString("p%1.jpg").arg(i, 2, 10, QChar('0'));
    files << "q.bmp";
    const QString pictures = makeDirectory("disc", files);
    writeFile(QDir(pictures).filePath("p09.jpg"), "not a picture");
    // Titles and comments stored in some of the files.
    for (int i : {2, 5, 11}) {
        const QString path = QDir(pictures).filePath(files[i]);
        writeFile(path,
                  kv::test::withSegments(kv::test::readBytes(path),
                                         kv::test::iptcSegment({{2, 120, QByteArray("Title ") + QByteArray::number(i)},
                                                                {2, 40, "Note"}})));
    }
    QStringList listed;
    // The same file listing and mask the load uses, giving the order that rows from both runs must
    // follow.
    kv::common::ListFiles(pictures, kv::common::CatalogueFileMask(), false, listed);
    QStringList inFileOrder;
    for (const QString& file : listed)
        inFileOrder << QFileInfo(file).fileName();

    std::vector<std::pair<std::vector<LoadedRow>, QStringList>> runs;
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const qint64 location = addLocation(pictures);
        BulkLoadDefaults d = defaults(location);
        d.useTitleMetadata = d.useCommentMetadata = d.useFileDate = true;
        BulkLoader loader(dm);
        loader.setThreads(threads);
        QStringList refusal;
        ASSERT_TRUE(loader.load(d, refusal));
        const std::vector<LoadedRow> loaded = loadedRows(m.db(), location);
        QStringList names;
        for (const LoadedRow& row : loaded)
            names << row.fileName;
        EXPECT_EQ(names, inFileOrder);
        runs.emplace_back(loaded, loader.errors());
    }
    ASSERT_EQ(runs[0].first.size(), 15u);
    EXPECT_EQ(runs[0].second, QStringList{withPath(kUnreadableLine, QDir(pictures).filePath("p09.jpg"))});
    const LoadedRow& titled = runs[0].first[static_cast<size_t>(inFileOrder.indexOf("p05.jpg"))];
    EXPECT_EQ(titled.description, "Title 5");
    EXPECT_EQ(titled.comments, " Note");
    // The whole result must match between the runs: rows, metadata, dates, rotation, preview bytes
    // and error lists.
    EXPECT_EQ(runs[0], runs[1]);
}

// Abort in the middle of a load, with and without workers: the load ends
// with the abort line, every row entered has its preview and every preview
// file its row, and the rows are the first files in order.
TEST_F(BulkLoadTest, AbortStopsALoadCleanly)
{
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << QString("p%1.jpg").arg(i, 2, 10, QChar('0'));
    const QString pictures = makeDirectory("disc", files);
    QStringList listed;
    kv::common::ListFiles(pictures, kv::common::CatalogueFileMask(), false, listed);
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const qint64 location = addLocation(pictures);
        BulkLoadDefaults d = defaults(location);
        BulkLoader loader(dm);
        loader.setThreads(threads);
        int steps = 0;
        // Progress steps once per file, and the fourth step asks for an abort. Because workers may
        // be a file ahead, three or four rows are accepted.
        loader.progress.step = [&] {
            if (++steps == 4)
                loader.abort();
        };
        QStringList refusal;
        ASSERT_TRUE(loader.load(d, refusal));
        ASSERT_FALSE(loader.errors().isEmpty());
        EXPECT_EQ(loader.errors().back(), QString::fromLatin1(kLoadAbortedLine));
        const std::vector<LoadedRow> loaded = loadedRows(m.db(), location);
        EXPECT_GE(loaded.size(), 3u);
        EXPECT_LE(loaded.size(), 4u);
        EXPECT_EQ(static_cast<int>(loaded.size()), loader.loadedCount());
        for (size_t i = 0; i < loaded.size(); ++i) {
            EXPECT_EQ(loaded[i].fileName, QFileInfo(listed[static_cast<int>(i)]).fileName());
            EXPECT_TRUE(loaded[i].previewAvailable);
            EXPECT_FALSE(loaded[i].preview.isEmpty());
        }
        // Preview files and catalogue rows must be equal in number after an abort.
        EXPECT_EQ(static_cast<qint64>(previewFiles().size()), count("PictureInfo"));
    }
}

// Phones' and cameras' files are entered after the JPEG and BMP files, by
// kind, each with a preview; a sideways phone photo gets the turn of its
// Exif orientation as RotateImage and an upright preview; a file named as a
// video clip that holds none is entered with the error image as preview.
// The same with worker threads.
TEST_F(BulkLoadTest, TodaysFormatsLoadByKindUprightWithTheirTurn)
{
    namespace formats = kv::test::formats;
    // Stored sideways: red on the left, which is the top once turned.
    QImage sideways(90, 60, QImage::Format_RGB32);
    // Left half red, right half blue.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x)
            sideways.setPixel(x, y, x < 45 ? qRgb(230, 20, 20) : qRgb(20, 20, 230));
    const QImage picture = kv::test::gradientPicture(90, 60);
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const QString pictures = makeDirectory(QString("formats%1").arg(threads), {"a.jpg"});
        const auto put = [&](const char* name, const QByteArray& bytes) {
            kv::test::writeBytes(QDir(pictures).filePath(QString::fromUtf8(name)), bytes);
        };
        // The catalogue order expected below is by kind, not by name: the JPEGs a.jpg and p.jpg,
        // then PNG, WebP, HEIC when it can be written, the DNG, and the clip last.
        put("z.dng", formats::DngBytes({.sensor = {90, 60}}));
        put("clip.mp4", "not really a clip");
        put("c.png", formats::PngBytes(picture));
        // The file carries Exif orientation 6, and the test expects RotateImage 90 and an upright
        // preview.
        put("p.jpg", formats::WithExifOrientation(formats::JpegBytes(sideways), 6));
        put("d.webp", formats::WebpBytes(picture));
        QStringList expected{"a.jpg", "p.jpg", "c.png", "d.webp"};
        if (formats::CanWriteHeif()) {
            put("e.heic", formats::HeifBytes({.primary = picture}));
            expected << "e.heic";
        }
        expected << "z.dng"
                 << "clip.mp4";
        const qint64 location = addLocation(pictures);
        BulkLoadDefaults d = defaults(location);
        BulkLoader loader(dm);
        loader.setThreads(threads);
        QStringList refusal;
        ASSERT_TRUE(loader.load(d, refusal));
        EXPECT_TRUE(loader.errors().isEmpty()) << loader.errors().join("|").toStdString();

        auto result = m.db().runLocalSql(QString("Select FileName, RotateImage, PictureID From \"PictureInfo.db\" "
                                                 "Where StorageLocationID = %1 Order By PictureID")
                                             .arg(location));
        QStringList names;
        while (result.rows->step()) {
            const QString name = kv::data::valueText(result.rows->column(0));
            names << name;
            const int angle = static_cast<int>(kv::data::valueInteger(result.rows->column(1), -1));
            EXPECT_EQ(angle, name == "p.jpg" ? 90 : 0) << name.toStdString();
            const QImage preview(kv::pictures::PreviewPath(kv::data::valueInteger(result.rows->column(2), -1)));
            ASSERT_FALSE(preview.isNull()) << name.toStdString();
            if (name == "p.jpg") {
                // 90 by 60 fitted into 60 by 40 stays 60 by 40, and turning it gives 40 by 60. Red
                // should be near the top (y 8) and blue near the bottom (y 52).
                ASSERT_EQ(preview.size(), QSize(40, 60));  // fitted, then turned
                EXPECT_GT(preview.pixelColor(20, 8).red(), 180);
                EXPECT_GT(preview.pixelColor(20, 52).blue(), 180);
            } else if (name == "clip.mp4") {
                EXPECT_EQ(preview.size(), kv::pictures::FittedSize(kv::pictures::ErrorImage().size(), 60, 40, true,
                                                                   kv::pictures::kPreviewEnlargement));
            } else {
                EXPECT_EQ(preview.size(), QSize(60, 40)) << name.toStdString();
            }
        }
        EXPECT_EQ(names, expected);
    }
}

// Clips with the catalogue's video extensions are listed after the
// pictures and previewed from their frame at the load's time index, with
// worker threads or without; a clip without a frame gets its stand-in.
TEST_F(BulkLoadTest, VideoClipsArePreviewedFromTheirFrame)
{
    // Adds "mkv" as a video extension, so the loader lists such files as clips.
    kv::test::addRow(dm.FileExtensionsTable, {{"FileExtensionDescription", "mkv"}, {"IsVideoExtension", true}});
    const QString pictures = makeDirectory("disc", {"b.jpg", "a.jpg"});
    kv::test::ClipSpec audioOnly;
    audioOnly.codec.clear();
    audioOnly.audio = true;
    // A clip with the default spec, and one with audio only and no video codec.
    const std::pair<const char*, kv::test::ClipSpec> clips[] = {{"clip.mkv", {}}, {"silence.mkv", audioOnly}};
    for (const auto& [name, spec] : clips) {
        QString error;
        ASSERT_TRUE(kv::test::writeClip(QDir(pictures).filePath(QString::fromUtf8(name)), spec, &error))
            << error.toStdString();
    }
    writeFile(QDir(pictures).filePath("notes.mkv"), "not a clip");
    // The expected preview bytes: the no-photo image fitted with enlargement 100 for the clip
    // without a frame, and the error image fitted as the loader fits it for the file that is not a
    // clip.
    const QSize box(60, 40);
    const QByteArray placeholder = kv::pictures::PreviewBytes(
        kv::pictures::FitBitmap(box.width(), box.height(), true, 100, kv::pictures::NoPhotoImage()), QString());
    const QByteArray errorImage = kv::pictures::PreviewBytes(
        kv::pictures::FitBitmap(box.width(), box.height(), true, kv::pictures::kPreviewEnlargement,
                                kv::pictures::ErrorImage()),
        QString());
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const qint64 location = addLocation(pictures);
        BulkLoadDefaults d = defaults(location);
        // The test expects frame number 25, read from the pixel at the middle of the width and
        // three quarters of the height.
        d.timeIndex = "2.5";
        BulkLoader loader(dm);
        loader.setThreads(threads);
        QStringList refusal;
        ASSERT_TRUE(loader.load(d, refusal));
        EXPECT_TRUE(loader.errors().isEmpty()) << loader.errors().join("|").toStdString();
        std::map<QString, QByteArray> previewsByName;
        QStringList names;
        auto result = m.db().runLocalSql(
            QString("Select FileName, PictureID From \"PictureInfo.db\" Where StorageLocationID = %1 "
                    "Order By PictureID")
                .arg(location));
        while (result.rows->step()) {
            const QString name = kv::data::valueText(result.rows->column(0));
            names << name;
            previewsByName[name] = kv::test::readBytes(
                kv::pictures::PreviewPath(kv::data::valueInteger(result.rows->column(1), -1)));
        }
        // The pictures come first in name order, then the three .mkv files in name order.
        EXPECT_EQ(names, (QStringList{"a.jpg", "b.jpg", "clip.mkv", "notes.mkv", "silence.mkv"}));
        const QImage frame = QImage::fromData(previewsByName["clip.mkv"]);
        // The clip's 64 by 48 frame is fitted into the 60 by 40 box.
        EXPECT_EQ(frame.size(), kv::pictures::FittedSize(QSize(64, 48), box.width(), box.height(), true,
                                                         kv::pictures::kPreviewEnlargement));
        EXPECT_EQ(kv::test::clipFrameOf(frame.pixel(frame.width() / 2, frame.height() * 3 / 4)), 25);
        EXPECT_EQ(previewsByName["silence.mkv"], placeholder);
        EXPECT_EQ(previewsByName["notes.mkv"], errorImage);
    }
}

// The chooser offers the locations of media types that show file names,
// by disc label then description, each with its ID kept apart.
TEST_F(BulkLoadTest, ScanChoicesFollowTheMediaType)
{
    // Adds a media type and returns its new ID.
    auto addMediaType = [&](bool showFileName) {
        kv::data::Table& t = dm.MediaTypeTable;
        EXPECT_TRUE(t.insert());
        t.setFieldValue("MediaTypeDescription", "Type");
        t.setFieldValue("ShowFileName", showFileName);
        EXPECT_TRUE(t.post());
        return kv::data::readInteger(t, "MediaTypeID");
    };
    const qint64 files = addMediaType(true);
    const qint64 prints = addMediaType(false);
    // Adds a location, then edits that current row to set its disc label and media type.
    auto add = [&](const char* description, const char* label, qint64 mediaType) {
        const qint64 id = addLocation(dir.path(), QString::fromUtf8(description));
        kv::data::Table& t = dm.StorageLocationTable;
        EXPECT_TRUE(t.edit());
        t.setFieldValue("DiscLabel", label);
        t.setFieldValue("MediaType", mediaType);
        EXPECT_TRUE(t.post());
        return id;
    };
    // The semicolon in "Beta;7" checks that the ID after the last semicolon is still read apart
    // from the description.
    const qint64 b = add("Beta;7", "L1", files);
    add("Album", "L0", prints);
    const qint64 a = add("Alpha", "L1", files);
    // Album's media type hides file names, so only two choices remain. Both have label L1, so
    // Alpha sorts before Beta. Each text is "description  label;id", with two spaces.
    const auto choices = ScanChoices(dm);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].id, a);
    EXPECT_EQ(choices[0].text, QString("Alpha  L1;%1").arg(a));
    EXPECT_EQ(choices[1].id, b);
    EXPECT_EQ(choices[1].text, QString("Beta;7  L1;%1").arg(b));
}

}  // namespace
