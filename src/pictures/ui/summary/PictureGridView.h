#pragma once

#include <QListView>

#include <vector>

class QTimer;

namespace kv::common {
class DBGrid;
}
namespace kv::data {
class TProgramDataForm;
}

namespace kv::pictures {

class PreviewThumbnails;

// The picture summary's grid: a tile per row of the summary's list (the same
// model, so the same pictures in the same order, and the same selection),
// each with the picture's preview and description. Previews are decoded on
// worker threads for the tiles in view and a few pages ahead; a tile shows
// a placeholder until its preview is ready.
class TPictureGridView : public QListView {
    Q_OBJECT
public:
    TPictureGridView(data::TProgramDataForm& dm, common::DBGrid* list, QWidget* parent = nullptr);
    ~TPictureGridView() override;

    PreviewThumbnails& thumbnails() const { return *m_thumbnails; }

    // The pictures of the tiles in view now, in order.
    std::vector<qint64> picturesInView() const;
    // The picture of a tile (a row of the list).
    qint64 pictureAt(int row) const;

    // Asks for the previews of the tiles in view and those ahead (soon,
    // once the events at hand have run).
    void scheduleRequest();
    // The same at once.
    void requestPreviews();

    // Pages of tiles beyond the view whose previews are decoded ahead.
    static constexpr int kPagesAhead = 3;

signals:
    void previewRequested();  // Enter on a tile
    void detailsRequested();  // a double click on a tile

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    // The first and last rows whose tiles are in view; {-1, -1} for none.
    std::pair<int, int> rowsInView() const;
    void pictureReady(qint64 id);

    data::TProgramDataForm& m_dm;
    PreviewThumbnails* m_thumbnails;
    QTimer* m_request;
};

}  // namespace kv::pictures
