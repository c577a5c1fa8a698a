// The shipped gallery pages as a visitor sees them: a small album site made
// with the gallery templates, opened in headless chromium at a phone's and
// a desktop's width (set through the DevTools protocol, as --window-size
// cannot make a 390-pixel layout). One browser serves every test here.
//
// KV_SCREENSHOT_DIR=DIR saves the pages seen as PNG files into DIR.
#include "HeadlessChromium.h"

#include "pictures/PictureTestFiles.h"
#include "support/QtPrinters.h"
#include "support/TempCatalogue.h"
#include "support/TestFiles.h"

#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "data/SystemInfo.h"
#include "pictures/ImageFiles.h"
#include "pictures/Previews.h"
#include "security/SecurityData.h"
#include "web/CurrentRecords.h"
#include "web/PageGeneration.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <gmock/gmock.h>

using namespace kv::web;
using kv::data::SystemInfo;

namespace {

// The folder of the shipped templates, from a build-time definition. The Gallery index, detail and
// person templates come from it.
const QString kShipped = QStringLiteral(KV_SHIPPED_TEMPLATES);

// The one browser for every test in this file. The function-local static starts empty on first use
// and lives until the program ends.
kv::test::HeadlessChromium& browser()
{
    static kv::test::HeadlessChromium chromium;
    return chromium;
}

// A picture of a sky, sea and sand of that size, so that the pages look as
// they will with photographs.
QImage beachPicture(int width, int height, int seed)
{
    // Three bands from top to bottom: sky down to 0.55 of the height, sea to 0.75, then sand. A
    // pale sun sits in the sky.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    // The seed shifts the sky's hue so the pictures differ. For example, seed 2 gives (200 + 46) %
    // 360 = 246.
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 23) % 360, 90, 235));
    sky.setColorAt(0.55, QColor::fromHsv((190 + seed * 23) % 360, 60, 250));
    sky.setColorAt(0.56, QColor(40, 110, 150));
    sky.setColorAt(0.75, QColor(70, 150, 170));
    sky.setColorAt(0.76, QColor(225, 205, 160));
    sky.setColorAt(1, QColor(200, 175, 120));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(255, 240, 180));
    p.setPen(Qt::NoPen);
    // The sun moves across with the seed and grows with the height. For seed 1 at 200x133 its
    // centre is at x = 200 * 3 / 8 = 75 and its radius is 133 / 10 + 3 = 16.
    p.drawEllipse(QPoint(width * (2 + seed % 5) / 8, height / 5), height / 10 + 3, height / 10 + 3);
    return image;
}

// Pictures of every shape (wide, tall, square, a panorama, one without a
// preview), a long description, two people; all in album "Summer". The
// pictures' own files (six times the previews' size) make the detail pages'
// larger copies.
class GalleryInBrowser : public ::testing::Test {
protected:
    kv::test::OpenDataModule m;
    // Holds the previews, the pictures' files and the generated site. It is removed together with
    // the fixture.
    QTemporaryDir work;

    // Starts the shared browser once for the suite. A browser left running by an earlier suite is
    // reused.
    static void SetUpTestSuite()
    {
        QString error;
        if (!browser().running() && !browser().start(&error))
            FAIL() << error.toStdString();
    }

    QString site() const { return work.filePath(QStringLiteral("site")); }
    QString url(const QString& page) const { return QUrl::fromLocalFile(site() + QLatin1Char('/') + page).toString(); }

    void SetUp() override
    {
        // If the browser could not start, every test stops here with this hint instead of failing
        // later in an open call.
        ASSERT_TRUE(browser().running()) << "chromium is not running (scripts/setup installs it)";
        kv::test::pictureApplication();
        auto exec = [this](const QString& sql) { m.db().exec(sql); };
        exec(QStringLiteral("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone')"));
        exec(QStringLiteral("INSERT INTO Place (PlaceID, PlaceDescription) VALUES (1, 'North Coast')"));
        exec(QStringLiteral(
            "INSERT INTO Person (PersonID, PersonDescription, Birthdate, PersonPicture, Email) VALUES "
            "(1, 'Ann Adams', '1950-06-05', 2, 'ann@example.org'), (2, 'Bob Baker', '1960-06-20', NULL, NULL)"));
        exec(
            QStringLiteral("INSERT INTO Album (AlbumID, AlbumDescription, AlbumComments) VALUES "
                           "(1, 'Summer', 'A week by the sea, <b>2023</b>.')"));
        const struct {
            int id;
            const char* description;
            QSize size;
        } pictures[] = {
            {1, "Morning on the beach", {200, 133}},
            {2, "Ann at the lighthouse", {133, 200}},
            {3, "A very long description of the harbour walk that goes on and on past the old boat sheds", {200, 200}},
            {4, "Panorama of the bay", {200, 50}},
            {5, "Dunes", {200, 150}},
            {6, "A picture without a preview", {}},
            {7, "Evening", {150, 200}},
        };
        QDir().mkpath(work.filePath(QStringLiteral("previews")));
        QDir().mkpath(work.filePath(QStringLiteral("pictures")));
        // The storage location's Directory is the pictures folder, so each picture's FileName
        // resolves to the file written below.
        exec(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, StorageLocationDescriptio, Directory) "
                            "VALUES (1, 'Disk', '%1')")
                 .arg(work.filePath(QStringLiteral("pictures"))));
        // Starts from default system settings, so no setting of an earlier test carries into site
        // generation.
        SystemInfo() = kv::data::TSystemInfo();
        kv::data::TSystemInfo& info = SystemInfo();
        info.PreviewDir = kv::common::AddTrailingBackslash(work.filePath(QStringLiteral("previews")));
        info.GenerateLocation = kv::common::AddTrailingBackslash(site());
        info.ExtraFiles.clear();
        info.ImageDirectory.clear();
        info.PersonTemplate = kShipped + QStringLiteral("/Gallery/Person.html");
        for (const auto& p : pictures) {
            exec(QStringLiteral("INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, PlaceID, RatingID, "
                                "PictureComments, StorageLocationID, FileName) VALUES (%1, '%2', '2023-07-0%1', 1, 1, "
                                "'Seen from the <i>path</i>.', 1, 'p%1.jpg')")
                     .arg(p.id)
                     .arg(QString::fromLatin1(p.description)));
            if (p.size.isValid())
                kv::pictures::SaveBitmapAsJpeg(work.filePath(QStringLiteral("pictures/p%1.jpg").arg(p.id)),
                                               beachPicture(p.size.width() * 6, p.size.height() * 6, p.id));
            exec(QStringLiteral("INSERT INTO AlbumList (AlbumPictureID, AlbumID) VALUES (%1, 1)").arg(p.id));
            if (p.size.isValid())
                kv::pictures::WritePreview(p.id, beachPicture(p.size.width(), p.size.height(), p.id));
        }
        // Picture 2 gets both people, so its detail page has people to show.
        exec(QStringLiteral("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (2, 1), (2, 2)"));
        // Every picture has rating 1, which is permitted here. With enforcement on, none of the
        // seven is held back.
        m.dm.PermittedRatings.append(1);
        kv::security::SecurityData().EnforceRating = true;
        // Resets the shared generation state and current records. A stale album text or record
        // from elsewhere could otherwise change the pages.
        CurrentRecords() = TCurrentRecords();
        Generation() = TGenerationState();
        Generation().AlbumReportText = QStringLiteral("Summer");
        // All seven pictures in ID order form the search result that the site is generated from.
        // The keyboard test's neighbours follow this order.
        for (int id = 1; id <= 7; ++id)
            m.dm.SearchResult.append(id);
        kv::common::ScriptedMessages messages;
        const GenerationResult result = GenerateAlbumSite(m.dm, kShipped + QStringLiteral("/Gallery/Index.html"),
                                                          kShipped + QStringLiteral("/Gallery/Detail.html"), false);
        // Any generation failure stops the test here with the generator's error text.
        ASSERT_TRUE(result.ok) << result.error.toStdString();
    }

    // Puts the shared settings back to their defaults so the paths into this fixture's temporary
    // folder do not reach other tests.
    void TearDown() override
    {
        SystemInfo() = kv::data::TSystemInfo();
        Generation() = TGenerationState();
        CurrentRecords() = TCurrentRecords();
    }

    // Saves what the browser shows when KV_SCREENSHOT_DIR is set.
    static void keepScreenshot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        // Without the variable nothing is written. Screenshots are only for looking at the pages
        // by hand.
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        kv::test::writeFile(QDir(folder).filePath(name), browser().screenshot());
    }
};

// How the page lies out: its width against the viewport's, and the size of
// every element the selector finds.
const char* kLayout = R"js(
(() => {
  const sizes = sel => [...document.querySelectorAll(sel)].map(e => {
    const r = e.getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height)]; });
  return {
    viewport: document.documentElement.clientWidth,
    page: document.documentElement.scrollWidth,
    boxes: sizes('.grid li'), frames: sizes('.grid .frame'),
    images: [...document.images].every(i => i.complete && i.naturalWidth > 0),
    photo: sizes('.photo img')
  };
})()
)js";

// Turns a list of [width, height] pairs into sizes. A value that is not an array gives an empty
// list.
QList<QSize> sizes(const QJsonValue& list)
{
    QList<QSize> result;
    for (const QJsonValue& size : list.toArray())
        result << QSize(size.toArray().at(0).toInt(), size.toArray().at(1).toInt());
    return result;
}

TEST_F(GalleryInBrowser, PagesFitPhoneAndDesktopWithoutSidewaysScrolling)
{
    const struct {
        int width;
        int height;
        int columnsAtLeast;
        const char* name;
    } screens[] = {{390, 844, 2, "phone"}, {1280, 800, 5, "desktop"}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        // Pages whose name contains 'p' are left out of the photo-size check below. The index and
        // each listed page are still checked for sideways scrolling and image loading.
        for (const char* page : {"index.html", "detail/3.html", "detail/4.html", "detail/p1.html"}) {
            ASSERT_TRUE(browser().open(url(QString::fromLatin1(page)), screen.width, screen.height)) << page;
            const QJsonObject layout = browser().evaluate(QString::fromLatin1(kLayout)).toObject();
            ASSERT_FALSE(layout.isEmpty()) << page;
            // A desktop's scroll bar may take its part of the width.
            EXPECT_GE(layout.value("viewport").toInt(), screen.width - 20) << page;
            // A page wider than its viewport would make the visitor scroll sideways.
            EXPECT_LE(layout.value("page").toInt(), layout.value("viewport").toInt()) << page << " scrolls sideways";
            if (QString::fromLatin1(page).startsWith(QStringLiteral("detail/"))
                && !QString::fromLatin1(page).contains(u'p')) {
                // The larger copy, as wide as the page allows on a phone.
                const QList<QSize> photo = sizes(layout.value("photo"));
                ASSERT_EQ(photo.size(), 1) << page;
                // The larger copy must reach min(width - 40, 600): 350 on the 390-pixel phone and
                // 600 on the desktop.
                EXPECT_GE(photo.first().width(), qMin(screen.width - 40, 600)) << page;
            }
            // True only when every image of the page has finished loading with a nonzero natural
            // width.
            EXPECT_TRUE(layout.value("images").toBool()) << page << ": an image did not load";
        }
        ASSERT_TRUE(browser().open(url(QStringLiteral("index.html")), screen.width, screen.height));
        const QJsonObject index = browser().evaluate(QString::fromLatin1(kLayout)).toObject();
        const QList<QSize> frames = sizes(index.value("frames"));
        const QList<QSize> boxes = sizes(index.value("boxes"));
        // Seven frames, one for each picture in the album, including picture 6, which has no
        // preview.
        ASSERT_EQ(frames.size(), 7);
        // Every picture sits in a square box of one size, whatever its shape.
        for (const QSize& frame : frames)
            EXPECT_EQ(frame, frames.first()) << frame.width() << "x" << frame.height();
        for (const QSize& box : boxes)
            EXPECT_EQ(box.width(), boxes.first().width());
        const int frameWidth = frames.first().width();
        EXPECT_EQ(frameWidth, frames.first().height());
        // The frame must be narrow enough for the promised columns: at most 195 pixels on the
        // phone (390 / 2) and 256 on the desktop (1280 / 5).
        EXPECT_LE(frameWidth * screen.columnsAtLeast, screen.width) << "fewer columns than expected";
        EXPECT_GE(frameWidth, 120) << "thumbnails too small to see";
        // Named by width, for example gallery-index-390.png for the phone.
        keepScreenshot(QStringLiteral("gallery-index-%1.png").arg(screen.width));
        // Picture 2 is tall and has both people, so its detail page is the one kept as a
        // screenshot.
        ASSERT_TRUE(browser().open(url(QStringLiteral("detail/2.html")), screen.width, screen.height));
        keepScreenshot(QStringLiteral("gallery-detail-%1.png").arg(screen.width));
    }
}

TEST_F(GalleryInBrowser, KeyboardReachesThePicturesAndTheirNeighbours)
{
    // Picture 2 has neighbours on both sides, so all three navigation links are present.
    ASSERT_TRUE(browser().open(url(QStringLiteral("detail/2.html")), 1280, 800));
    // Tab reaches the previous, index and next links in that order.
    QStringList focused;
    // Each Tab moves the focus once. The href of the focused element shows which link was reached.
    for (int i = 0; i < 3; ++i) {
        browser().press(QStringLiteral("Tab"));
        focused << browser().evaluate(QStringLiteral("document.activeElement.getAttribute('href')")).toString();
    }
    EXPECT_EQ(focused, (QStringList{"1.html", "../index.html", "3.html"}));

    // The arrow keys move to the neighbours, Escape back to the index.
    const struct {
        const char* key;
        const char* lands;
    } moves[] = {{"ArrowRight", "/detail/3.html"},
                 {"ArrowLeft", "/detail/2.html"},
                 {"ArrowLeft", "/detail/1.html"},
                 {"ArrowLeft", "/detail/7.html"},
                 {"Escape", "/index.html"}};
    for (const auto& move : moves) {
        browser().press(QString::fromLatin1(move.key));
        // Each key loads a new page, so the path is read only after that page has finished
        // loading.
        ASSERT_TRUE(browser().waitForLoad()) << move.key;
        EXPECT_THAT(browser().evaluate(QStringLiteral("location.pathname")).toString().toStdString(),
                    testing::EndsWith(move.lands))
            << move.key;
    }

    // On the index, Tab goes from picture to picture.
    browser().press(QStringLiteral("Tab"));
    // On the index, the first Tab lands on the first picture's link.
    EXPECT_EQ(browser().evaluate(QStringLiteral("document.activeElement.getAttribute('href')")).toString(),
              QStringLiteral("detail/1.html"));
}

}  // namespace
