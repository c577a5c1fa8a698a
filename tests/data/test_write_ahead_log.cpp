// The write-ahead log of a catalogue on this machine: moved into the
// catalogue file by its own thread while posts go on, kept in bounds, and
// gone once the last connection closes, with nothing lost.
#include "support/TempCatalogue.h"

#include "data/Database.h"
#include "data/LogCheckpointer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

using namespace kv::data;

namespace {

QString logFile(const QString& directory) { return Database::catalogueFile(directory) + QStringLiteral("-wal"); }

// Counts the pictures with the description in a copy of the catalogue file
// alone, without its log: what has been moved into the file.
int picturesInFileAlone(const QString& directory, const QString& description)
{
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("copy.sqlite"));
    if (!QFile::copy(Database::catalogueFile(directory), copy))
        return -1;
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = description.toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM PictureInfo WHERE PictureDescription = ?", -1, &st, nullptr)
                == SQLITE_OK
            && sqlite3_bind_text(st, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return count;
}

void addPicture(Database& db, const QString& description, const QString& comments = QString())
{
    WriteTransaction tx(db);
    CachedStatement st(db,
                       QStringLiteral("INSERT INTO PictureInfo (PictureDescription, PictureComments) VALUES (?, ?)"));
    st->bind(1, description);
    st->bind(2, comments.isEmpty() ? QVariant() : QVariant(comments));
    st->step();
    tx.commit();
}

}  // namespace

// A commit reaches the catalogue file itself soon after, without further
// posts: the thread moves the log a second after commits stop.
TEST(WriteAheadLog, CommitsReachTheCatalogueFileWithoutFurtherPosts)
{
    kv::test::TempCatalogue cat;
    auto db = cat.open();
    ASSERT_NE(db->logCheckpointer(), nullptr);
    addPicture(*db, QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(picturesInFileAlone(cat.path(), QStringLiteral("Harbour at dawn")), 0) << "still only in the log";

    // A copy made while a move writes the file may be torn: read again.
    QDeadlineTimer deadline(20000);
    int inFile = 0;
    while ((inFile = picturesInFileAlone(cat.path(), QStringLiteral("Harbour at dawn"))) != 1 && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(inFile, 1);
}

// Posts that go on and on keep the log in bounds (it starts over once moved
// whole), and another program reads every commit while the log is moved
// and started over under it.
TEST(WriteAheadLog, TheLogStartsOverWhilePostsGoOnAndOthersReadEveryCommit)
{
    kv::test::TempCatalogue cat;
    auto db = cat.open();
    auto other = cat.open();
    addPicture(*db, QStringLiteral("Changing"));
    Statement pageSize(*db, QStringLiteral("PRAGMA page_size"));
    ASSERT_TRUE(pageSize.step());
    const qint64 frameBytes = pageSize.column(0).toLongLong() + 24;
    pageSize.reset();

    // Each commit writes its comment's ~60 pages to the log again.
    const QString comment(240000, QLatin1Char('x'));
    const int commits = 3 * LogCheckpointer::kStartOverPages / 60;
    qint64 largestLog = 0;
    for (int i = 0; i < commits; ++i) {
        {
            WriteTransaction tx(*db);
            CachedStatement st(*db, QStringLiteral("UPDATE PictureInfo SET PictureComments = ?, PictureLocation = ? "
                                                   "WHERE PictureDescription = 'Changing'"));
            st->bind(1, QString(comment).replace(0, 1, QString::number(i % 10)));
            st->bind(2, QString::number(i));
            st->step();
            tx.commit();
        }
        largestLog = std::max(largestLog, QFileInfo(logFile(cat.path())).size());
        if (i % 50 == 0 || i == commits - 1) {
            Statement read(*other, QStringLiteral("SELECT PictureLocation, substr(PictureComments, 1, 1), "
                                                  "length(PictureComments) FROM PictureInfo"));
            ASSERT_TRUE(read.step());
            EXPECT_EQ(read.column(0).toString(), QString::number(i));
            EXPECT_EQ(read.column(1).toString(), QString::number(i % 10));
            EXPECT_EQ(read.column(2).toInt(), comment.size());
            EXPECT_FALSE(read.step());
        }
    }
    // Without starting over the log would hold every commit's pages.
    EXPECT_LT(largestLog, frameBytes * LogCheckpointer::kStartOverPages * 3 / 2);
}

// The last connection to close moves what is left of the log into the file
// and removes the log: the file alone then holds every commit.
TEST(WriteAheadLog, ClosingLeavesEveryCommitInTheFileAndNoLog)
{
    kv::test::TempCatalogue cat;
    {
        auto db = cat.open();
        for (int i = 0; i < 300; ++i)
            addPicture(*db, QStringLiteral("Kept"), QString(3000, QLatin1Char('c')));
        EXPECT_TRUE(QFileInfo::exists(logFile(cat.path())));
    }
    EXPECT_FALSE(QFileInfo::exists(logFile(cat.path())));
    EXPECT_EQ(picturesInFileAlone(cat.path(), QStringLiteral("Kept")), 300);
}
