#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <vector>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::pictures {

// The previews of the picture grid: decoded on worker threads, kept in a
// cache of a bounded size, and only for the pictures the grid asks for
// (those in view and a few pages ahead): nothing reads a picture's preview
// before its tile is about to be seen.

// Where a tile's picture comes from: a preview file to decode, or none
// (previews switched off, no preview stored, or a rating the user may not
// see, whose preview is never read).
struct ThumbnailSource {
    qint64 id = -1;
    QString file;  // empty: "No Preview Available"
};

// The sources of the pictures, in the order of the IDs, from one reading of
// their ratings and preview flags (as they are now, not as a list read
// earlier holds them). Pictures that no longer exist have none.
std::vector<ThumbnailSource> ThumbnailSources(data::TProgramDataForm& dm, const std::vector<qint64>& ids);

// What a tile shows once its picture is ready.
struct Thumbnail {
    QImage image;  // null: "No Preview Available"
};

class PreviewThumbnails : public QObject {
    Q_OBJECT
public:
    // Decodes a preview file (scrambled with the key when it is not empty)
    // fitted into the box; a null image when there is no such file. Called
    // on worker threads.
    using Decoder = std::function<QImage(qint64 id, const QString& file, const QString& key, const QSize& box)>;

    // box: the size a tile's picture is fitted into.
    explicit PreviewThumbnails(const QSize& box, QObject* parent = nullptr);
    ~PreviewThumbnails() override;
    PreviewThumbnails(const PreviewThumbnails&) = delete;
    PreviewThumbnails& operator=(const PreviewThumbnails&) = delete;

    QSize box() const { return m_box; }

    // The picture's tile when ready; nullptr while it is not.
    const Thumbnail* find(qint64 id) const;

    // Of the IDs, those the grid has not told about yet (neither ready,
    // being decoded nor waiting): their sources are to be read.
    std::vector<qint64> unknown(const std::vector<qint64>& ids) const;

    // The pictures wanted now, most wanted first, with the sources of those
    // that were unknown: the waiting list becomes these, in this order
    // (pictures no longer wanted are not decoded), and the worker threads
    // take them one by one.
    void want(const std::vector<qint64>& order, const std::vector<ThumbnailSource>& sources);

    // Forgets every tile (previews changed); decodes under way are dropped.
    void forget();

    // Waits until nothing is waiting or being decoded, letting the finished
    // ones arrive (for measurements and tests).
    void waitUntilIdle();

    // The decoder of every grid made from now on (tests watch what is
    // decoded); returns the previous one. An empty one: the preview files.
    static Decoder setDecoder(Decoder decoder);

signals:
    void ready(qint64 id);

private:
    void runJobs();
    void finished(qint64 id, const QImage& image, quint64 generation);
    void store(qint64 id, const QImage& image);

    const QSize m_box;
    const Decoder m_decoder;
    QCache<qint64, Thumbnail> m_cache;  // only touched on the grid's thread

    mutable QMutex m_mutex;  // guards what follows
    std::deque<qint64> m_waiting;
    QHash<qint64, QString> m_files;  // of the waiting pictures
    QHash<qint64, bool> m_decoding;
    QString m_key;
    quint64 m_generation = 0;
    int m_runners = 0;
    bool m_stopping = false;

    QThreadPool m_pool;
};

}  // namespace kv::pictures
