/*
 * Builds and caches thumbnails of picture previews for a grid. ThumbnailSources reads each
 * picture's rating and preview flag from the database and yields its preview path, or an empty
 * path when none may be shown. want() queues the ids to decode and starts up to two pool threads
 * running runJobs, which take ids under m_mutex, decode outside the lock and post each image back
 * to the object's thread. There finished() drops results from before the last forget() by
 * comparing generations, and store() puts the tile into a cache limited by kilobytes and emits
 * ready.
 */
#include "pictures/PreviewThumbnails.h"

#include "data/Database.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/Previews.h"
#include "search/QueryBuilder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace kv::pictures {

namespace {

// About 1,000 tiles of 150 pixels.
constexpr qint64 kCacheKilobytes = 64 * 1024;

PreviewThumbnails::Decoder& installedDecoder()
{
    static PreviewThumbnails::Decoder decoder;
    return decoder;
}

QImage decodePreview(qint64, const QString& file, const QString& key, const QSize& box)
{
    // A preview file that is gone shows as none, as the list says of it.
    if (!QFileInfo(file).isFile())
        return QImage();
    return LoadPreviewAndFit(file, key, box.width(), box.height(), true, 1.0);
}

}  // namespace

std::vector<ThumbnailSource> ThumbnailSources(data::TProgramDataForm& dm, const std::vector<qint64>& ids)
{
    std::vector<ThumbnailSource> out;
    // No ids or no open database gives an empty list.
    if (ids.empty() || !dm.KestrelviewDatabase())
        return out;
    QStringList numbers;
    for (qint64 id : ids)
        numbers << QString::number(id);
    data::Statement st(*dm.KestrelviewDatabase(),
                       QStringLiteral("SELECT \"PictureID\", \"RatingID\", \"PreviewAvailable\" FROM \"PictureInfo\" "
                                      "WHERE \"PictureID\" IN (%1)")
                           .arg(numbers.join(QLatin1Char(','))));
    const bool previews = data::SystemInfo().ShowPreview;
    QHash<qint64, QString> files;
    while (st.step()) {
        const qint64 id = st.rowId(0);
        const bool available = data::valueInteger(st.column(2), 0) != 0;
        const bool allowed = search::IsRatingAllowed(dm, data::valueInteger(st.column(1), -1));
        files.insert(id, previews && available && allowed ? PreviewPath(id) : QString());
    }
    out.reserve(ids.size());
    // The result follows the order of ids, duplicates included; an id with no row in PictureInfo
    // gets an empty file.
    for (qint64 id : ids)
        out.push_back({id, files.value(id)});
    return out;
}

// Swaps in a process-wide decoder and returns the one it replaces; only objects constructed
// afterwards use it, and an empty decoder brings back decodePreview for them.
PreviewThumbnails::Decoder PreviewThumbnails::setDecoder(Decoder decoder)
{
    std::swap(installedDecoder(), decoder);
    return decoder;
}

PreviewThumbnails::PreviewThumbnails(const QSize& box, QObject* parent)
    : QObject(parent)
    , m_box(box)
    , m_decoder(installedDecoder() ? installedDecoder() : Decoder(decodePreview))
    , m_cache(kCacheKilobytes)
{
    // Two decoders at most: the grid stays responsive on a small machine.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 2));
}

PreviewThumbnails::~PreviewThumbnails()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_waiting.clear();
        m_files.clear();
    }
    // Only the decodes under way are waited for; what they post for this
    // object is dropped with it.
    m_pool.waitForDone();
}

const Thumbnail* PreviewThumbnails::find(qint64 id) const { return m_cache.object(id); }

// An id counts as unknown while it is neither cached, being decoded, nor queued with a file;
// want() must be given a source for it.
std::vector<qint64> PreviewThumbnails::unknown(const std::vector<qint64>& ids) const
{
    QMutexLocker lock(&m_mutex);
    std::vector<qint64> out;
    for (qint64 id : ids)
        if (!m_cache.contains(id) && !m_decoding.contains(id) && !m_files.contains(id))
            out.push_back(id);
    return out;
}

void PreviewThumbnails::want(const std::vector<qint64>& order, const std::vector<ThumbnailSource>& sources)
{
    std::vector<qint64> withoutPreview;
    int start = 0;
    {
        QMutexLocker lock(&m_mutex);
        // The key is read again on every call, so later decodes use the current encryption key.
        m_key = data::SystemInfo().EncryptionKey;
        for (const ThumbnailSource& s : sources) {
            if (s.file.isEmpty())
                withoutPreview.push_back(s.id);
            else
                m_files.insert(s.id, s.file);
        }
        std::deque<qint64> waiting;
        QHash<qint64, QString> files;
        // The queue is rebuilt in the given order and replaces the old one; file names of ids left
        // out of order are dropped, so those ids become unknown again, and a repeated id is queued
        // only once.
        for (qint64 id : order) {
            const auto it = m_files.constFind(id);
            if (it == m_files.constEnd() || files.contains(id) || m_cache.contains(id) || m_decoding.contains(id))
                continue;
            files.insert(id, *it);
            waiting.push_back(id);
        }
        m_waiting.swap(waiting);
        m_files.swap(files);
        // Only free runner slots are started: with two threads, one runner busy and five ids
        // waiting, one more runner starts.
        start = std::min(m_pool.maxThreadCount() - m_runners, static_cast<int>(m_waiting.size()));
        m_runners += std::max(start, 0);
    }
    for (int i = 0; i < start; ++i)
        m_pool.start([this] { runJobs(); });
    // Pictures without a preview are stored as null images outside the lock, each emitting ready
    // at once.
    for (qint64 id : withoutPreview)
        store(id, QImage());
}

void PreviewThumbnails::runJobs()
{
    for (;;) {
        qint64 id = -1;
        QString file, key;
        quint64 generation = 0;
        {
            QMutexLocker lock(&m_mutex);
            // The runner count is lowered under the same lock that want() reads it under, so a
            // runner leaving is never counted as still running.
            if (m_stopping || m_waiting.empty()) {
                --m_runners;
                return;
            }
            id = m_waiting.front();
            m_waiting.pop_front();
            file = m_files.take(id);
            m_decoding.insert(id, true);
            key = m_key;
            generation = m_generation;
        }
        QImage image = m_decoder(id, file, key, m_box);
        // The image is moved into a call queued on this object's thread, where finished() runs.
        QMetaObject::invokeMethod(
            this, [this, id, image = std::move(image), generation] { finished(id, image, generation); },
            Qt::QueuedConnection);
    }
}

void PreviewThumbnails::finished(qint64 id, const QImage& image, quint64 generation)
{
    {
        QMutexLocker lock(&m_mutex);
        m_decoding.remove(id);
        // The id leaves m_decoding even when its image is dropped, so unknown() reports it again.
        if (generation != m_generation)
            return;  // decoded before the tiles were forgotten
    }
    store(id, image);
}

void PreviewThumbnails::store(qint64 id, const QImage& image)
{
    // Each tile costs at least 1 kilobyte, so a null image for a picture without a preview also
    // takes a place in the cache.
    const qint64 kilobytes = std::max<qint64>(1, image.sizeInBytes() / 1024);
    m_cache.insert(id, new Thumbnail{image}, kilobytes);
    emit ready(id);
}

void PreviewThumbnails::forget()
{
    QMutexLocker lock(&m_mutex);
    // Decodes under way are not cancelled; the new generation makes finished() drop their images.
    ++m_generation;
    m_waiting.clear();
    m_files.clear();
    m_cache.clear();
}

void PreviewThumbnails::waitUntilIdle()
{
    // Waits up to 5 ms at a time and processes events, so queued finished() calls clear
    // m_decoding; this relies on running on the object's own thread.
    for (;;) {
        m_pool.waitForDone(5);
        QCoreApplication::processEvents();
        QMutexLocker lock(&m_mutex);
        if (m_waiting.empty() && m_decoding.isEmpty() && m_runners == 0)
            break;
    }
    QCoreApplication::processEvents();
}

}  // namespace kv::pictures
