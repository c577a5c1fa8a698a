/*
 * Builds a benchmark catalogue on disc, once for each picture count. It makes a fresh database and
 * fills it with reference rows and pictures in one write transaction. It then adds a previews
 * directory of hard links and planner statistics, and writes a "generated" marker last.
 * catalogueDir caches each count's path for the run, reuses a directory that carries the marker,
 * and otherwise wipes and regenerates it. previewDir goes through catalogueDir, so asking for
 * previews also makes the catalogue.
 */
#include "BenchCatalogue.h"

#include "data/Database.h"
#include "data/FieldValue.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include <unistd.h>

using namespace kv::data;

namespace kv::bench {

namespace {

// Distinct preview files; every picture's preview is a hard link to one of
// them, which keeps a million previews to a few directory entries' worth of
// disc.
constexpr int kDistinctPreviews = 20;

// Reference rows come first so that every ID a picture binds names a row: 200 people, 50 albums,
// 300 places, 40 categories, 5 ratings, one media type, one storage location on it, and 120
// sub-categories.
void addPictures(Database& db, int pictures)
{
    // Every insert below shares this one transaction, committed only at the end.
    WriteTransaction tx(db);
    for (int i = 1; i <= 200; ++i)
        db.exec(QStringLiteral("INSERT INTO \"Person\" (\"PersonDescription\") VALUES ('Person %1')").arg(i));
    for (int i = 1; i <= 50; ++i)
        db.exec(QStringLiteral("INSERT INTO \"Album\" (\"AlbumDescription\") VALUES ('Album %1')").arg(i));
    struct Family {
        const char* table;
        const char* prefix;
        int rows;
    };
    for (const Family f : {Family{"Place", "Place", 300}, Family{"Catagory", "Catagory", 40},
                           Family{"Rating", "Rating", 5}, Family{"MediaType", "MediaType", 1}}) {
        for (int i = 1; i <= f.rows; ++i)
            db.exec(QStringLiteral("INSERT INTO \"%1\" (\"%2ID\", \"%2Description\") VALUES (%3, '%1 %3')")
                        .arg(QLatin1String(f.table), QLatin1String(f.prefix))
                        .arg(i));
    }
    db.exec(
        QStringLiteral("INSERT INTO \"StorageLocation\" (\"StorageLocationID\", \"MediaType\", "
                       "\"StorageLocationDescriptio\") VALUES (1, 1, 'Disc 1')"));
    // Sub-category i belongs to category (i - 1) / 3 + 1, so sub-categories 1-3 go to category 1
    // and 118-120 to category 40.
    for (int i = 1; i <= 120; ++i)
        db.exec(QStringLiteral("INSERT INTO \"SubCatagory\" (\"SubCatagoryID\", \"CatagoryID\", "
                               "\"SubCatagoryDescription\") VALUES (%1, %2, 'Sub-Category %1')")
                    .arg(i)
                    .arg((i - 1) / 3 + 1));
    // MediaTypeID, StorageLocationID and PreviewAvailable are fixed at 1, which are the single
    // media type and location inserted above.
    Statement pic(db, QStringLiteral("INSERT INTO \"PictureInfo\" (\"PictureDescription\", \"DateTaken\", "
                                     "\"PlaceID\", \"CatagoryID\", \"SubCatagoryID\", \"PhotograherID\", "
                                     "\"RatingID\", \"MediaTypeID\", \"StorageLocationID\", \"FileName\", "
                                     "\"PreviewAvailable\") VALUES (?, ?, ?, ?, ?, ?, ?, 1, 1, ?, 1)"));
    Statement person(db, QStringLiteral("INSERT INTO \"PicturePeople\" (\"PictureID\", \"PersonID\") VALUES (?, ?)"));
    Statement album(db, QStringLiteral("INSERT INTO \"AlbumList\" (\"AlbumPictureID\", \"AlbumID\") VALUES (?, ?)"));
    const QDate start(1990, 1, 1);
    for (int i = 1; i <= pictures; ++i) {
        // Each prepared statement is reset before its parameters are bound again for the next row.
        pic.reset();
        // The number in the description is scrambled as i * 7919 modulo the picture count, so
        // description order differs from ID order.
        pic.bind(1, QStringLiteral("Picture %1 of the %2 trip").arg((i * 7919) % pictures).arg(i % 97));
        // Dates cycle every 12,000 days from 1 January 1990.
        pic.bind(2, isoDate(start.addDays(i % 12000)));
        pic.bind(3, double(i % 300 + 1));
        pic.bind(4, double(i % 40 + 1));
        // The sub-category stays inside the picture's category: for i = 41 the category is 2 and
        // the sub-category is 1 * 3 + 2 + 1 = 6, whose category is (6 - 1) / 3 + 1 = 2.
        pic.bind(5, double((i % 40) * 3 + i % 3 + 1));
        pic.bind(6, double(i % 200 + 1));
        pic.bind(7, double(i % 5 + 1));
        pic.bind(8, QStringLiteral("IMG_%1.JPG").arg(i));
        pic.step();
        // Two person links per picture, e.g. i = 5 links persons 6 and 16.
        for (int p : {i % 200 + 1, (i * 3) % 200 + 1}) {
            person.reset();
            person.bind(1, double(i));
            person.bind(2, double(p));
            person.step();
        }
        album.reset();
        album.bind(1, double(i));
        album.bind(2, double(i % 50 + 1));
        album.step();
    }
    tx.commit();
}

void addPreviews(const QString& directory, int pictures)
{
    QDir().mkpath(directory);
    // Twenty solid-colour 160 x 120 JPEGs, with hues 18 degrees apart, are the only real preview
    // files.
    for (int k = 0; k < kDistinctPreviews; ++k) {
        QImage preview(160, 120, QImage::Format_RGB32);
        preview.fill(QColor::fromHsv(k * 360 / kDistinctPreviews, 120, 200));
        preview.save(QDir(directory).filePath(QStringLiteral("distinct%1.jpg").arg(k)), "JPEG", 80);
    }
    // Picture i's preview i.jpg is a hard link to distinct(i % 20).jpg. A link that fails is
    // accepted when the target name already exists, and otherwise stops the run.
    for (int i = 1; i <= pictures; ++i) {
        const QByteArray from = QFile::encodeName(
            QDir(directory).filePath(QStringLiteral("distinct%1.jpg").arg(i % kDistinctPreviews)));
        const QByteArray to = QFile::encodeName(QDir(directory).filePath(QStringLiteral("%1.jpg").arg(i)));
        if (::link(from.constData(), to.constData()) != 0 && !QFile::exists(QString::fromLocal8Bit(to)))
            qFatal("could not make the preview %s", to.constData());
    }
}

}  // namespace

QString catalogueDir(int pictures)
{
    // The temporary directories live in a static map so that they stay on disc while the run still
    // uses them.
    static std::map<int, std::unique_ptr<QTemporaryDir>> temporary;
    static std::map<int, QString> made;
    // Later calls with the same count return the cached path without looking at the disc.
    if (made.contains(pictures))
        return made[pictures];
    QString path;
    if (qEnvironmentVariableIsSet("KV_BENCH_CATALOGUE")) {
        // With KV_BENCH_CATALOGUE set, the catalogue lives in a pictures-N subdirectory there and
        // outlasts the run.
        path = QDir(qEnvironmentVariable("KV_BENCH_CATALOGUE")).filePath(QStringLiteral("pictures-%1").arg(pictures));
        QDir().mkpath(path);
    } else {
        temporary[pictures] = std::make_unique<QTemporaryDir>();
        path = temporary[pictures]->path();
    }
    made[pictures] = path;
    // Made whole or not at all: a generation that was stopped is begun again.
    const QString complete = QDir(path).filePath(QStringLiteral("generated"));
    if (QFile::exists(complete))
        return path;
    // Anything a stopped run left in the directory is removed before the database is made afresh.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    Database::create(path);
    auto db = Database::open(path, false);
    addPictures(*db, pictures);
    addPreviews(QDir(path).filePath(QStringLiteral("previews")), pictures);
    // A catalogue in use has the planner's statistics (the program keeps
    // them fresh as it closes); a new one gets them here.
    db->exec(QStringLiteral("PRAGMA analysis_limit = 400"));
    db->exec(QStringLiteral("ANALYZE"));
    // The marker is written only after every step before it has run, so its presence means a whole
    // catalogue.
    QFile(complete).open(QIODevice::WriteOnly);
    return path;
}

// Goes through catalogueDir, so it makes the catalogue if this run has not made it yet.
QString previewDir(int pictures) { return QDir(catalogueDir(pictures)).filePath(QStringLiteral("previews")); }

}  // namespace kv::bench
