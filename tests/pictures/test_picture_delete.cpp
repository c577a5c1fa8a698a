// Deleting pictures: rows, links and default-picture references in one
// transaction; preview files and, on request, the pictures' own files only
// after it commits.
#include "support/TempCatalogue.h"

#include "common/MessageService.h"
#include "data/EngineError.h"
#include "data/FieldValue.h"
#include "data/Query.h"
#include "data/SystemInfo.h"
#include "pictures/PictureDelete.h"
#include "pictures/Previews.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::data;
using kv::pictures::DeletePictures;

namespace {

// Quotes a string as an SQL literal by doubling each single quote, so names holding quotes or
// semicolons go into the INSERT statements intact; for example, O'Hara becomes 'O''Hara'.
QString sqlText(const QString& s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// What is left of a picture: row, person link, album link, own file, preview.
struct Left {
    // Each flag is true while that part of the picture still exists; left() fills them in this
    // order from three row counts and two file checks.
    bool row, personLink, albumLink, file, preview;
    bool operator==(const Left&) const = default;
};
// A picture nothing has touched, with every part still there.
constexpr Left kWhole{true, true, true, true, true};

// Each test gets a fresh catalogue, a temporary folder and three fully linked pictures built by
// SetUp; SystemInfo is shared state that TearDown resets.
class PictureDeleteTest : public ::testing::Test {
protected:
    kv::test::OpenDataModule m;
    // Refers into m, so it must be declared after m: members are initialised in declaration order.
    TProgramDataForm& dm = m.dm;
    kv::common::ScriptedResponder messages;
    // Built from messages, so it is declared after it; it is then destroyed before the responder
    // it refers to.
    kv::common::ResponderScope scope{messages};
    // Holds the pictures' own files, as the directory of storage location 1, and the previews
    // subfolder.
    QTemporaryDir files;
    QString previews;
    // Three pictures, each with a person link, an album link, its own file
    // and its preview; Ann's default picture is the first, Bo's the third.
    QList<qint64> pictures{1, 2, 3};
    // The first name mixes a non-ASCII letter, quotes, a semicolon and spaces, which puts both the
    // SQL quoting and the file paths to the test.
    const QStringList names{QStringLiteral("Ånna; \"quoted\" .jpg"), QStringLiteral("two.jpg"),
                            QStringLiteral("three.jpg")};
    // Person IDs of the two rows that SetUp inserts.
    const qint64 ann = 1, bo = 2;

    void SetUp() override
    {
        previews = files.filePath(QStringLiteral("previews"));
        QDir().mkpath(previews);
        SystemInfo().PreviewDir = previews;
        // Location 1's directory is the temporary folder, so each FileName below names a file in
        // it.
        m.db().exec(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, Directory) VALUES (1, %1)")
                        .arg(sqlText(files.path())));
        for (int i = 0; i < pictures.size(); ++i) {
            const qint64 id = pictures[i];
            m.db().exec(QStringLiteral("INSERT INTO PictureInfo (PictureID, PictureDescription, StorageLocationID, "
                                       "FileName) VALUES (%1, 'p', 1, %2)")
                            .arg(id)
                            .arg(sqlText(names[i])));
            m.db().exec(QStringLiteral("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (%1, 1)").arg(id));
            m.db().exec(QStringLiteral("INSERT INTO AlbumList (AlbumID, AlbumPictureID) VALUES (1, %1)").arg(id));
            touch(files.filePath(names[i]));
            // Written after PreviewDir is set above, so that each PreviewPath call sees the test's
            // previews folder.
            touch(kv::pictures::PreviewPath(id));
        }
        // Both defaults point at pictures that the tests delete; a deleted default is expected to
        // read back as -1.
        m.db().exec(
            QStringLiteral("INSERT INTO Person (PersonID, PersonDescription, PersonPicture) VALUES "
                           "(1, 'Ann', 1), (2, 'Bo', 3)"));
        // Rows were inserted with raw SQL, so the data module's table is refreshed before any test
        // looks rows up in it.
        dm.PictureInfoTable.refresh();
    }
    // Restores a default TSystemInfo so that later tests do not inherit this test's PreviewDir.
    void TearDown() override { SystemInfo() = TSystemInfo(); }

    // Opening write-only creates an empty file or truncates an existing one; a failed ASSERT here
    // ends only this helper, not the test.
    static void touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    // Runs a single-value query and returns its first column as an integer; the callers pass
    // Count(*) statements.
    qint64 count(const QString& sql)
    {
        Query q(&m.db());
        q.addLine(sql);
        q.open();
        return readInteger(q, q.fieldNames().first());
    }
    Left left(int index)
    {
        const QString id = QString::number(pictures[index]);
        // Each picture has at most one row in each table, so a count of 1 means that part is still
        // there.
        return {count("Select Count(*) From \"PictureInfo.db\" Where PictureID = " + id) == 1,
                count("Select Count(*) From \"PicturePeople.db\" Where PictureID = " + id) == 1,
                count("Select Count(*) From \"AlbumList.db\" Where AlbumPictureID = " + id) == 1,
                QFile::exists(files.filePath(names[index])), QFile::exists(kv::pictures::PreviewPath(pictures[index]))};
    }
};

TEST_F(PictureDeleteTest, DeletesOneOrAListWithLinksDefaultsAndFiles)
{
    const struct {
        const char* name;
        QList<int> indexes;  // into pictures; repeats are harmless
        bool originals;
        // The default picture each person should have after the delete, with -1 where it pointed
        // at a deleted picture.
        qint64 annPicture, boPicture;
    } cases[] = {
        {"one, with its file", {0}, true, -1, 3},
        {"one, file kept", {2}, false, 1, -1},
        {"a list", {0, 2, 0}, true, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets SystemInfo, empties the tables and reruns SetUp, so no case sees an
        // earlier case's deletions; SetUp also recreates the deleted files.
        PictureDeleteTest::TearDown();
        m.db().exec(
            QStringLiteral("DELETE FROM PictureInfo; DELETE FROM PicturePeople; DELETE FROM AlbumList; "
                           "DELETE FROM Person; DELETE FROM StorageLocation"));
        SetUp();
        QList<qint64> ids;
        for (int i : c.indexes)
            ids << pictures[i];
        DeletePictures(dm, ids, c.originals);
        for (int i = 0; i < pictures.size(); ++i) {
            const bool deleted = c.indexes.contains(i);
            // A deleted picture loses its rows, links and preview; its own file survives only when
            // originals is false.
            const Left expected = deleted ? Left{false, false, false, !c.originals, false} : kWhole;
            EXPECT_TRUE(left(i) == expected) << "picture " << pictures[i];
        }
        EXPECT_EQ(dm.PersonPictureOf(ann), c.annPicture);
        EXPECT_EQ(dm.PersonPictureOf(bo), c.boPicture);
        // The data module's table no longer shows the deleted rows.
        for (int i : c.indexes)
            EXPECT_FALSE(dm.PictureInfoTable.locate(QStringLiteral("PictureID"), pictures[i]));
    }
}

TEST_F(PictureDeleteTest, AFailureLeavesRowsLinksDefaultsAndFiles)
{
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"the picture rows refuse to go",
         [&] {
             // Makes every delete from PictureInfo abort, so DeletePictures fails inside its work.
             m.db().exec(
                 QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON PictureInfo "
                                "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
             DeletePictures(dm, {1, 2}, true);
         }},
        {"the enclosing work fails after the delete",
         [&] {
             // The delete itself succeeds, but the outer work then throws, so nothing may be
             // removed, files included.
             dm.InOneTransaction([&] {
                 DeletePictures(dm, {1, 2}, true);
                 throw EngineError(QStringLiteral("injected"));
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.act(), EngineError);
        for (int i = 0; i < pictures.size(); ++i)
            EXPECT_TRUE(left(i) == kWhole) << "picture " << pictures[i];
        EXPECT_EQ(dm.PersonPictureOf(ann), 1);
        EXPECT_EQ(dm.PersonPictureOf(bo), 3);
        // Removes the trigger so that the next case is not blocked; IF EXISTS covers the case that
        // never created one.
        m.db().exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
    }
}

// Deleting with originals removes only a plain file of the location's
// directory, and never a file that a remaining picture still names, however
// its path is spelled.
TEST_F(PictureDeleteTest, OnlyPlainNamesAndNeverAFileAnotherPictureNames)
{
    // A file beside the catalogue's folder, named after it so that no
    // other test shares it.
    const QString outsideName = QFileInfo(files.path()).fileName() + "-outside.jpg";
    // Lies in the folder's parent, outside the location's directory, where a name with ".." could
    // reach it.
    const QString outside = QFileInfo(files.path()).absolutePath() + "/" + outsideName;
    const struct {
        const char* what;
        QString otherDirectory;  // a second location, its picture 9 naming otherName
        QString deletedName;     // picture 1's FileName
        QString otherName;
        bool fileDeleted;
        QString why;
    } cases[] = {
        {"another picture of the same location", files.path(), "shared.jpg", "shared.jpg", false, "picture 9"},
        {"another location reaching the folder through a link", files.filePath("link"), "shared.jpg", "shared.jpg",
         false, "picture 9"},
        {"the same folder spelled with a trailing separator", files.path() + "/", "shared.jpg", "shared.jpg", false,
         "picture 9"},
        {"a file of another name elsewhere", files.filePath("sub"), "shared.jpg", "shared.jpg", true, ""},
        {"a name with a folder", "", "sub/shared.jpg", "", false, "not a plain file name"},
        {"a name reaching outside", "", "../" + outsideName, "", false, "not a plain file name"},
        {"a name reaching outside", "", "..", "", false, "not a plain file name"},
    };
    QDir().mkpath(files.filePath("sub"));
    ASSERT_TRUE(QFile::link(files.path(), files.filePath("link")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the rows from the previous case; picture 1 is re-inserted with this case's
        // FileName.
        m.db().exec(
            QStringLiteral("DELETE FROM PictureInfo WHERE PictureID IN (1, 9); "
                           "DELETE FROM StorageLocation WHERE StorageLocationID = 2"));
        m.db().exec(QStringLiteral("INSERT INTO PictureInfo (PictureID, PictureDescription, StorageLocationID, "
                                   "FileName) VALUES (1, 'p', 1, %1)")
                        .arg(sqlText(c.deletedName)));
        // Recreated in each case, since an earlier case may have deleted shared.jpg.
        touch(files.filePath("shared.jpg"));
        touch(files.filePath("sub/shared.jpg"));
        touch(outside);
        if (!c.otherDirectory.isEmpty()) {
            m.db().exec(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, Directory) VALUES (2, %1)")
                            .arg(sqlText(c.otherDirectory)));
            // When the other directory is exactly the catalogue's folder, picture 9 shares
            // location 1; a trailing separator or a link still gives location 2.
            m.db().exec(QStringLiteral("INSERT INTO PictureInfo (PictureID, PictureDescription, StorageLocationID, "
                                       "FileName) VALUES (9, 'p', %1, %2)")
                            .arg(c.otherDirectory == files.path() ? 1 : 2)
                            .arg(sqlText(c.otherName)));
        }
        // Returns one message per file kept, beginning with the picture ID and a space and naming
        // the reason.
        const QStringList kept = DeletePictures(dm, {1}, true);
        EXPECT_EQ(count("Select Count(*) From \"PictureInfo.db\" Where PictureID = 1"), 0);
        // cleanPath resolves names such as ".." and "../x" to the path they reach; ".." is the
        // parent folder, which must still exist afterwards.
        const QString file = QDir::cleanPath(files.filePath(c.deletedName));
        EXPECT_EQ(QFileInfo::exists(file), !c.fileDeleted) << file.toStdString();
        // sub/shared.jpg may be gone only in the case where location 2 is the sub folder.
        EXPECT_TRUE(QFile::exists(files.filePath("sub/shared.jpg")) || c.otherDirectory == files.filePath("sub"));
        EXPECT_TRUE(QFile::exists(outside));
        if (c.fileDeleted) {
            EXPECT_TRUE(kept.isEmpty()) << kept.join("|").toStdString();
        } else {
            ASSERT_EQ(kept.size(), 1);
            EXPECT_TRUE(kept[0].startsWith("1 ")) << kept[0].toStdString();
            EXPECT_TRUE(kept[0].contains(c.why)) << kept[0].toStdString();
        }
        // The other pictures are untouched.
        EXPECT_TRUE(left(1) == kWhole);
    }
    // Lies outside the temporary folder, so it is not removed along with it.
    QFile::remove(outside);
}

TEST_F(PictureDeleteTest, MissingFilesAndAnEmptyListAreNoError)
{
    // Picture 2 loses its file and preview beforehand, and deleting it must still succeed.
    QFile::remove(files.filePath(names[1]));
    QFile::remove(kv::pictures::PreviewPath(2));
    // An empty list changes nothing.
    DeletePictures(dm, {}, true);
    EXPECT_TRUE(left(0) == kWhole);
    DeletePictures(dm, {2}, true);
    EXPECT_TRUE(left(1) == (Left{false, false, false, false, false}));
    EXPECT_TRUE(left(0) == kWhole);
}

}  // namespace
