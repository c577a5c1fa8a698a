// The picture summary's grid of previews: the list's pictures in the list's
// order with the list's selection, previews decoded only for the tiles in
// view and a few pages ahead and never for a picture whose rating the user
// may not see, Enter and a double click, and the view each user chose.
#include "PictureTestFiles.h"
#include "support/WindowTest.h"

#include "common/ui/DataControls.h"
#include "common/ModalWindows.h"
#include "data/FieldValue.h"
#include "data/Table.h"
#include "pictures/ui/form/PictureForm.h"
#include "pictures/ui/summary/PictureGridView.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "pictures/ui/form/PreviewForm.h"
#include "pictures/PreviewThumbnails.h"
#include "pictures/Previews.h"
#include "pictures/SummaryWindow.h"

#include <QComboBox>
#include <QMutex>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv::data;
using namespace kv::pictures;
using kv::security::SecurityData;

namespace {

// Records which pictures were decoded (on the worker threads) and gives a
// small picture for each.
class DecodeRecorder {
public:
    DecodeRecorder()
    {
        m_previous = PreviewThumbnails::setDecoder([this](qint64 id, const QString&, const QString&, const QSize&) {
            QMutexLocker lock(&m_mutex);
            m_decoded << id;
            return QImage(20, 10, QImage::Format_RGB32);
        });
    }
    ~DecodeRecorder() { PreviewThumbnails::setDecoder(std::move(m_previous)); }
    DecodeRecorder(const DecodeRecorder&) = delete;
    DecodeRecorder& operator=(const DecodeRecorder&) = delete;
    QList<qint64> decoded() const
    {
        QMutexLocker lock(&m_mutex);
        return m_decoded;
    }

private:
    mutable QMutex m_mutex;
    QList<qint64> m_decoded;
    PreviewThumbnails::Decoder m_previous;
};

// Pictures 1..count with previews; rating 1 (permitted) except those in
// `private` (rating 2). Descriptions run against the dates.
class PictureGridTest : public kv::test::WindowTest {
protected:
    QTemporaryDir files;

    void SetUp() override
    {
        WindowTest::SetUp();
        SystemInfo().PreviewDir = files.filePath("previews") + "/";
        QDir().mkpath(SystemInfo().PreviewDir);
        SystemInfo().ShowPreview = true;
        m.db().exec("INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone'), (2, 'Private')");
        dm.PermittedRatings.append(1);
    }
    void addPictures(int count, const QSet<int>& hidden = {})
    {
        WriteTransaction tx(m.db());
        for (int id = 1; id <= count; ++id)
            m.db().exec(QStringLiteral("INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, RatingID, "
                                       "PreviewAvailable) VALUES (%1, 'Picture %2', '%3', %4, 1)")
                            .arg(id)
                            .arg(1000 - id)
                            .arg(QDate(2000, 1, 1).addDays(id).toString(Qt::ISODate))
                            .arg(hidden.contains(id) ? 2 : 1));
        tx.commit();
        dm.PictureInfoTable.refresh();
    }
    static std::vector<qint64> gridPictures(TPicturesSummaryForm& form)
    {
        QAbstractItemModel* model = form.pictureGrid()->model();
        while (model->canFetchMore({}))
            model->fetchMore({});
        std::vector<qint64> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids.push_back(form.pictureGrid()->pictureAt(row));
        return ids;
    }
    static std::vector<qint64> listPictures(TPicturesSummaryForm& form)
    {
        kv::common::DataGridModel* model = form.grid()->gridModel();
        while (model->canFetchMore({}))
            model->fetchMore({});
        std::vector<qint64> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids.push_back(model->data(model->index(row, 0)).toLongLong());
        return ids;
    }
    // The window as the user sees it, in the grid view.
    static void showGrid(TPicturesSummaryForm& form, const QSize& size = QSize(900, 640))
    {
        form.resize(size);
        form.show();
        form.FormActivate();
        if (form.view() != SummaryView::Grid)
            form.viewButton(SummaryView::Grid)->click();
        QApplication::processEvents();
        form.pictureGrid()->requestPreviews();
        form.pictureGrid()->thumbnails().waitUntilIdle();
    }
};

TEST_F(PictureGridTest, ShowsTheListsPicturesInItsOrderWithItsSelection)
{
    addPictures(12, {4});
    for (qint64 id : {9, 2, 11, 4, 6})
        dm.SearchResult.append(id);
    dm.ShowSearchResult = true;
    TPicturesSummaryForm form(dm);
    showGrid(form);
    // By description: the highest ID first.
    EXPECT_EQ(gridPictures(form), std::vector<qint64>({11, 9, 6, 4, 2}));
    EXPECT_EQ(gridPictures(form), listPictures(form));

    // The grid's order box sorts both, as the list's titles do.
    form.orderBox()->setCurrentIndex(1);
    emit form.orderBox()->activated(1);
    EXPECT_EQ(gridPictures(form), std::vector<qint64>({2, 4, 6, 9, 11}));
    EXPECT_EQ(gridPictures(form), listPictures(form));
    EXPECT_EQ(form.grid()->gridModel()->headerData(1, Qt::Horizontal).toString(), "Date Taken*");
    form.TitleClick(2);
    EXPECT_EQ(form.orderBox()->currentText(), "Description");

    // One current picture: chosen in the grid, it is the table's and the list's.
    TPictureGridView* grid = form.pictureGrid();
    grid->setCurrentIndex(grid->model()->index(3, grid->modelColumn()));
    EXPECT_EQ(readInteger(dm.PictureInfoTable, "PictureID"), grid->pictureAt(3));
    EXPECT_EQ(form.grid()->currentIndex().row(), 3);
    EXPECT_EQ(form.summaryText("Picture ID:"), QString::number(grid->pictureAt(3)));
    // Moved in the table, it is the grid's.
    ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", 9));
    EXPECT_EQ(grid->pictureAt(grid->currentIndex().row()), 9);
    form.done(QDialog::Accepted);
    dm.ShowSearchResult = false;
}

// A picture of a rating the user may not see can be in the list (found
// before its rating changed, or with ratings not enforced); its preview is
// read only where the rule of the single-picture check allows it.
TEST_F(PictureGridTest, APictureOfARatingNotPermittedIsNeverDecoded)
{
    addPictures(6, {3, 5});
    for (qint64 id = 1; id <= 6; ++id)
        dm.SearchResult.append(id);
    dm.ShowSearchResult = true;
    const struct {
        bool enforce;
        QSet<qint64> decoded;
    } cases[] = {
        {true, {1, 2, 4, 6}},
        {false, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enforce);
        SecurityData().EnforceRating = c.enforce;
        DecodeRecorder recorder;
        TPicturesSummaryForm form(dm);
        showGrid(form);
        ASSERT_EQ(gridPictures(form).size(), 6u);
        const QList<qint64> decoded = recorder.decoded();
        EXPECT_EQ(QSet<qint64>(decoded.begin(), decoded.end()), c.decoded);
        EXPECT_EQ(decoded.size(), c.decoded.size());  // each once
        for (qint64 id = 1; id <= 6; ++id) {
            const Thumbnail* tile = form.pictureGrid()->thumbnails().find(id);
            ASSERT_NE(tile, nullptr) << id;
            EXPECT_EQ(tile->image.isNull(), !c.decoded.contains(id)) << id;
        }
        form.done(QDialog::Accepted);
    }
    dm.ShowSearchResult = false;
}

TEST_F(PictureGridTest, OnlyTheTilesInViewAndAFewPagesAheadAreDecoded)
{
    addPictures(400);
    DecodeRecorder recorder;
    TPicturesSummaryForm form(dm);
    showGrid(form, QSize(700, 500));
    TPictureGridView* grid = form.pictureGrid();
    const std::vector<qint64> inView = grid->picturesInView();
    ASSERT_FALSE(inView.empty());
    const auto ahead = static_cast<qsizetype>(inView.size() * (1 + TPictureGridView::kPagesAhead));
    QList<qint64> decoded = recorder.decoded();
    // Every tile in view and the pages after them; nothing further.
    EXPECT_EQ(decoded.size(), ahead);
    for (qint64 id : inView)
        EXPECT_TRUE(decoded.contains(id)) << id;
    EXPECT_FALSE(decoded.contains(grid->pictureAt(static_cast<int>(ahead))));
    EXPECT_LT(grid->model()->rowCount(), 400);  // the list itself read only as far as needed

    // Scrolled far down: the tiles there, and still not every picture.
    for (int i = 0; i < 4; ++i) {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QApplication::processEvents();
        grid->requestPreviews();
        grid->thumbnails().waitUntilIdle();
    }
    decoded = recorder.decoded();
    for (qint64 id : grid->picturesInView())
        EXPECT_TRUE(decoded.contains(id)) << id;
    EXPECT_LT(decoded.size(), 400);
    EXPECT_EQ(QSet<qint64>(decoded.begin(), decoded.end()).size(), decoded.size());  // none twice
    form.done(QDialog::Accepted);
}

TEST_F(PictureGridTest, RealPreviewsShowAndAMissingFileSaysSo)
{
    addPictures(3);
    WritePreview(1, kv::test::gradientPicture(200, 100));
    SystemInfo().EncryptionKey = "a key";
    WritePreview(2, kv::test::gradientPicture(100, 200));
    TPicturesSummaryForm form(dm);
    showGrid(form);
    const PreviewThumbnails& tiles = form.pictureGrid()->thumbnails();
    ASSERT_NE(tiles.find(2), nullptr);
    EXPECT_EQ(tiles.find(2)->image.size(), QSize(75, 150));  // unscrambled, fitted, not enlarged
    ASSERT_NE(tiles.find(3), nullptr);
    EXPECT_TRUE(tiles.find(3)->image.isNull());  // no file
    // Picture 1 was written under no key: read under "a key" it is the error image, fitted.
    ASSERT_NE(tiles.find(1), nullptr);
    EXPECT_FALSE(tiles.find(1)->image.isNull());
    // With KV_SCREENSHOT_DIR set, saves a picture of the grid.
    if (const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(form.grab().save(dir + "/picture-grid.png"));
    }
    form.done(QDialog::Accepted);
}

TEST_F(PictureGridTest, EnterOpensThePreviewWindowAndADoubleClickThePictureEditor)
{
    addPictures(3);
    WritePreview(2, kv::test::gradientPicture(60, 40));
    SecurityData().CanEditPicture = true;
    TPicturesSummaryForm form(dm);
    showGrid(form);
    TPictureGridView* grid = form.pictureGrid();
    const QModelIndex second = grid->model()->index(1, grid->modelColumn());
    grid->setCurrentIndex(second);
    ASSERT_EQ(grid->pictureAt(1), 2);
    QStringList opened;
    {
        kv::common::ModalHandlerScope modal([&](QObject& w) {
            opened << QString::fromLatin1(w.metaObject()->className());
            return int(QDialog::Rejected);
        });
        QTest::keyClick(grid, Qt::Key_Return);
        // As the user's hand does it: a click, then the second press.
        const QPoint tile = grid->visualRect(second).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, tile);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, tile);
    }
    EXPECT_EQ(opened, QStringList({"kv::pictures::TPicturePreviewForm", "kv::pictures::TPictureForm"}));
    EXPECT_TRUE(form.isVisible());  // Enter did not press a button of the window
    form.done(QDialog::Accepted);
}

TEST_F(PictureGridTest, EachUserFindsTheViewHeChoseAndTheGridCommandOpensTheGrid)
{
    addPictures(2);
    auto openedView = [&](std::optional<SummaryView> asked) {
        std::optional<SummaryView> seen;
        const SummaryWindow previous = setSummaryWindow([&](TProgramDataForm& d) {
            TPicturesSummaryForm form(d);
            seen = form.view();
        });
        if (asked)
            OpenPicturesSummary(dm, false, *asked);
        else
            OpenPicturesSummary(dm, false);
        setSummaryWindow(previous);
        return seen;
    };
    LoginData().LoginName = "ANN";
    EXPECT_EQ(openedView(std::nullopt), SummaryView::List);
    {
        TPicturesSummaryForm form(dm);
        form.viewButton(SummaryView::Grid)->click();
    }
    EXPECT_EQ(openedView(std::nullopt), SummaryView::Grid);
    LoginData().LoginName = "BOB";
    EXPECT_EQ(openedView(std::nullopt), SummaryView::List);
    EXPECT_EQ(openedView(SummaryView::Grid), SummaryView::Grid);
    EXPECT_EQ(openedView(std::nullopt), SummaryView::List);  // the command asked; Bob chose nothing
    LoginData().LoginName = "ANN";
    EXPECT_EQ(openedView(std::nullopt), SummaryView::Grid);
}

}  // namespace
