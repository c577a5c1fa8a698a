#include "storage/BulkLoad.h"

#include "common/DateText.h"
#include "common/FileNames.h"
#include "common/FileOperations.h"
#include "common/SafeFile.h"
#include "data/CatalogueNames.h"
#include "data/Database.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/FileExtensionMasks.h"
#include "pictures/ImageFiles.h"
#include "pictures/Metadata.h"
#include "pictures/Orientation.h"
#include "pictures/Previews.h"
#include "pictures/VideoFrames.h"
#include "storage/MediaTypeFlags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kv::storage {

namespace {

// How many files the workers decode ahead of the posting.
constexpr int kFilesAhead = 4;

PauseEditor& installedPauseEditor()
{
    static PauseEditor editor;
    return editor;
}

QString withPath(const char* pattern, const QString& path)
{
    return QString::fromLatin1(pattern).replace(QStringLiteral("%s%"), path);
}

void report(const std::function<void(const QString&)>& line, const QString& text)
{
    if (line)
        line(text);
}

}  // namespace

// Everything about one file that is not its row: its preview, and the
// metadata and file date the defaults take. Made off the posting thread
// when there are workers.
struct BulkLoader::Prepared {
    BulkPreview preview;
    QString title;
    QString comment;
    QDate fileDate;
};

// How one location's files are prepared. Previews are fitted into the
// preview box and turned upright by the file's Exif orientation (its
// RotateImage); a video clip's from its frame at the load's time index,
// upright already. Read-only once made, so safe on the worker threads.
struct BulkLoader::PreviewMaker {
    QSize box;
    QString key;
    QString videoMask;
    QString timeIndex;
    bool title = false;
    bool comment = false;
    bool fileDate = false;

    Prepared prepare(const QString& file) const
    {
        Prepared p{.preview = preview(file)};
        if (title)
            p.title = pictures::MetadataTitle(file);
        if (comment)
            p.comment = pictures::MetadataComment(file);
        if (fileDate)
            p.fileDate = common::FileModified(file).date();
        return p;
    }

    // The preview's bytes and turn; a file that does not decode gets its
    // stand-in (the error image, or the placeholder for a clip without
    // video or a file no decoder takes).
    BulkPreview preview(const QString& file) const
    {
        // On a worker thread nothing may be thrown: a picture that cannot
        // be encoded (or memory that runs out) fails this file alone.
        try {
            return make(file);
        } catch (const std::exception& e) {
            return BulkPreview{.failure = QString::fromUtf8(e.what())};
        }
    }

private:
    BulkPreview make(const QString& file) const
    {
        if (common::ExtensionInMasks(file, videoMask)) {
            const QImage frame = pictures::VideoFrameAndFit(file, timeIndex, box.width(), box.height(), true,
                                                            pictures::kPreviewEnlargement);
            return BulkPreview{.bytes = pictures::PreviewBytes(frame, key), .angle = 0};
        }
        bool read = false;
        QImage bitmap = pictures::LoadAndFit(file, box.width(), box.height(), true, pictures::kPreviewEnlargement,
                                             &read);
        int angle = 0;
        // Not read, yet a picture: the error image of a damaged file.
        const bool unreadable = !read && !bitmap.isNull();
        if (read) {
            angle = pictures::UprightTurnOfFile(file).angle;
            if (angle != 0)
                bitmap = pictures::RotateBitmap(bitmap, angle);
        } else if (bitmap.isNull()) {
            bitmap = pictures::FitBitmap(box.width(), box.height(), true, 100, pictures::NoPhotoImage());
        }
        return BulkPreview{.bytes = pictures::PreviewBytes(bitmap, key), .angle = angle, .unreadable = unreadable};
    }
};

namespace {

// The same directory, however it is written.
bool sameDirectory(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

// Puts the picture table's record checks off while a file is entered, on
// again however the block is left.
class ValidationOff {
public:
    explicit ValidationOff(data::TProgramDataForm& dm)
        : m_dm(dm)
        , m_was(dm.ValidateOnPost)
    {
        dm.ValidateOnPost = false;
    }
    ~ValidationOff() { m_dm.ValidateOnPost = m_was; }
    ValidationOff(const ValidationOff&) = delete;
    ValidationOff& operator=(const ValidationOff&) = delete;

private:
    data::TProgramDataForm& m_dm;
    bool m_was;
};

void postOrFail(data::Table& t)
{
    if (!t.post())
        throw data::EngineError(QStringLiteral("Could not post a row of ") + t.tableName());
}

// One link row per ID to the new picture.
void addLinks(data::Table& t, const char* idField, const char* pictureField, const std::vector<qint64>& ids,
              qint64 picture)
{
    for (qint64 id : ids) {
        if (!t.insert())
            throw data::EngineError(QStringLiteral("Could not add a row to ") + t.tableName());
        t.setFieldValue(QString::fromLatin1(idField), id);
        t.setFieldValue(QString::fromLatin1(pictureField), picture);
        postOrFail(t);
    }
}

// A file name as the catalogue's Upper() folds it (the program's own,
// Unicode-aware function), so that names compared here match those the
// engine matches.
QString foldedName(const QString& fileName) { return fileName.toUpper(); }

QVariant idOrNull(qint64 id) { return id < 0 ? QVariant() : QVariant(id); }

}  // namespace

PauseEditor setPauseEditor(PauseEditor editor)
{
    PauseEditor previous = std::move(installedPauseEditor());
    installedPauseEditor() = std::move(editor);
    return previous;
}

const PauseEditor& pauseEditor() { return installedPauseEditor(); }

// Prepares the files to be entered (decoding, fitting, encoding and
// scrambling their previews, reading their metadata) a few files ahead of
// the posting, on worker threads. take() waits for a file's result; stop()
// drops what has not started and waits for the rest.
class BulkLoader::Workers {
public:
    Workers(QStringList files, int threads, const PreviewMaker& maker, std::atomic<bool>& abort)
        : m_files(std::move(files))
        , m_results(static_cast<size_t>(m_files.size()))
        , m_maker(maker)
        , m_abort(abort)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~Workers() { stop(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Nothing when the load was aborted before the file was prepared.
    std::optional<Prepared> take(int index)
    {
        std::unique_lock lock(m_mutex);
        m_taken = index;
        m_changed.notify_all();
        auto& slot = m_results[static_cast<size_t>(index)];
        m_changed.wait(lock, [&] { return slot.has_value() || (stopping() && m_next <= index); });
        std::optional<Prepared> prepared = std::move(slot);
        slot.reset();
        return prepared;
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (auto& thread : m_threads)
            if (thread.joinable())
                thread.join();
        m_threads.clear();
    }

private:
    void run()
    {
        while (true) {
            int index = 0;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return stopping() || m_next - m_taken <= kFilesAhead; });
                if (stopping() || m_next >= m_files.size())
                    return;
                index = static_cast<int>(m_next++);
            }
            Prepared prepared = m_maker.prepare(m_files[index]);
            {
                std::lock_guard lock(m_mutex);
                m_results[static_cast<size_t>(index)] = std::move(prepared);
            }
            m_changed.notify_all();
        }
    }
    bool stopping() const { return m_stopping || m_abort; }

    const QStringList m_files;
    std::vector<std::optional<Prepared>> m_results;
    const PreviewMaker& m_maker;
    std::atomic<bool>& m_abort;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qsizetype m_next = 0;
    qsizetype m_taken = 0;
    bool m_stopping = false;
};

BulkLoader::BulkLoader(data::TProgramDataForm& dm)
    : pause(pauseEditor())
    , m_dm(dm)
    , m_threads(std::max(1, static_cast<int>(std::thread::hardware_concurrency())))
{
}

BulkLoader::~BulkLoader() = default;

QStringList BulkLoader::check(const BulkLoadDefaults& d, Mode mode) const
{
    QStringList out;
    if (d.description.trimmed().isEmpty())
        out << QStringLiteral("Please Enter A Default Description To Load For These Pictures!");
    if (!d.useFileDate && !common::IsShortDateText(d.dateText))
        out << QStringLiteral("Please Enter A Default Date The Pictures Were Taken or Select Use File Date!");
    const std::pair<qint64, const char*> required[] = {
        {d.place, "Please Select The Default Place Where The Pictures Were Taken!"},
        {d.category, "Please Select The Default Category Of The Pictures!"},
        {d.photographer, "Please Select The Default Photographer Taking The Pictures!"},
        {d.rating, "Please Select The Default Rating For The Pictures!"},
    };
    for (const auto& [id, message] : required)
        if (id < 0)
            out << QString::fromLatin1(message);
    if (mode == Mode::Load) {
        if (d.mediaType < 0)
            out << QStringLiteral("Please Select The Default Media Type For The Pictures!");
        if (d.storageLocation < 0) {
            out << QStringLiteral("Please Select The Default Storage Location For The Pictures!");
        } else {
            const auto found = locations({d.storageLocation});
            const QString directory = found.empty() ? QString() : found.front().directory;
            if (!found.empty() && !showsFileNames(found.front()))
                out << withPath(kNoFileNamesLine, found.front().description);
            else if (directory.trimmed().isEmpty())
                out << QStringLiteral("Error: No Directory is Defined For This Storage Location");
            else if (!QFileInfo(directory).isDir())
                out << withPath("Error: Directory: %s% Does Not Exist", directory);
            else if (sameDirectory(directory, data::SystemInfo().PreviewDir))
                out << withPath(kPreviewDirectoryLine, directory);
        }
    }
    if (out.isEmpty()) {
        const QString refusal = previewDirectoryRefusal();
        if (!refusal.isEmpty())
            out << refusal;
    }
    return out;
}

QString BulkLoader::previewDirectoryRefusal() const
{
    const QString directory = data::SystemInfo().PreviewDir;
    if (directory.trimmed().isEmpty())
        return QStringLiteral("Error: No Preview Directory Is Set");
    if (!QDir().mkpath(directory))
        return withPath("Error: The Preview Directory %s% Could Not Be Made", directory);
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral("kv-write-test-XXXXXX")));
    if (!probe.open())
        return withPath("Error: The Preview Directory %s% Cannot Be Written", directory);
    return QString();
}

// Only locations of media types that show file names hold picture files,
// as the window and the scan chooser offer only those.
bool BulkLoader::showsFileNames(const BulkLocation& location) const
{
    const auto flags = ReadMediaTypeFlags(*m_dm.KestrelviewDatabase(), location.mediaType);
    return flags && flags->ShowFileName;
}

std::vector<BulkLocation> BulkLoader::locations(const std::vector<qint64>& ids) const
{
    std::vector<BulkLocation> out;
    if (ids.empty())
        return out;
    // The IDs are numbers, never text read from a window.
    QStringList list;
    for (qint64 id : ids)
        list << QString::number(id);
    data::LocalSqlResult result = m_dm.KestrelviewDatabase()->runLocalSql(
        QStringLiteral("Select SL.StorageLocationDescriptio, SL.StorageLocationID, SL.MediaType, SL.Directory "
                       "From \"StorageLocation.db\" SL Where (SL.StorageLocationID In (")
        + list.join(QLatin1Char(',')) + QStringLiteral("))"));
    while (result.rows && result.rows->step())
        out.push_back({.id = data::valueInteger(result.rows->column(1), -1),
                       .mediaType = data::valueInteger(result.rows->column(2), -1),
                       .description = data::valueText(result.rows->column(0)),
                       .directory = data::valueText(result.rows->column(3))});
    return out;
}

QSet<QString> BulkLoader::cataloguedNames(qint64 location) const
{
    // Folded by the engine itself, as the check inside each file's
    // transaction folds.
    data::Statement& st = m_dm.KestrelviewDatabase()->preparedLocalSql(
        QStringLiteral("Select Upper(FileName) From \"PictureInfo.db\" Where StorageLocationID = ?"));
    st.bind(1, location);
    QSet<QString> names;
    while (st.step())
        names.insert(data::valueText(st.column(0)));
    st.reset();
    return names;
}

qint64 BulkLoader::catalogueVersion() const
{
    data::Statement st(*m_dm.KestrelviewDatabase(), QStringLiteral("PRAGMA data_version"));
    return st.step() ? st.rowId(0) : -1;
}

bool BulkLoader::load(BulkLoadDefaults& defaults, QStringList& refusal)
{
    refusal = check(defaults, Mode::Load);
    if (!refusal.isEmpty())
        return false;
    m_errors.clear();
    m_stopMessage.clear();
    m_loaded = 0;
    m_abort = false;
    const auto found = locations({defaults.storageLocation});
    if (found.empty())
        return false;
    report(progress.line1, QStringLiteral("Loading Database Please Wait"));
    loadLocation(defaults, found.front(), QString::fromLatin1(kLoadAbortedLine));
    return true;
}

bool BulkLoader::scan(BulkLoadDefaults& defaults, const std::vector<qint64>& ids, QStringList& refusal)
{
    refusal = check(defaults, Mode::Scan);
    if (!refusal.isEmpty())
        return false;
    m_errors.clear();
    m_stopMessage.clear();
    m_loaded = 0;
    m_abort = false;
    for (const BulkLocation& location : locations(ids)) {
        if (!showsFileNames(location)) {
            m_errors << withPath(kNoFileNamesLine, location.description);
            continue;
        }
        if (!QFileInfo(location.directory).isDir()) {
            m_errors << withPath(kMissingDirectoryLine, location.directory);
            continue;
        }
        if (sameDirectory(location.directory, data::SystemInfo().PreviewDir)) {
            m_errors << withPath(kPreviewDirectoryLine, location.directory);
            continue;
        }
        report(progress.line1, QStringLiteral("Scanning For Pictures : ") + location.description);
        report(progress.line2, location.directory);
        defaults.mediaType = location.mediaType;
        defaults.storageLocation = location.id;
        if (!loadLocation(defaults, location, QString::fromLatin1(kScanAbortedLine)))
            break;
    }
    return true;
}

bool BulkLoader::loadLocation(BulkLoadDefaults& defaults, const BulkLocation& location, const QString& abortLine)
{
    QStringList files;
    const QString videoMask = pictures::ClipPreviewMask(m_dm);
    common::ListFiles(location.directory, common::JoinMasks(common::CatalogueFileMask(), videoMask), false, files);
    if (progress.start)
        progress.start(static_cast<int>(files.size()));
    // The version is taken first: a write between the two is seen as a
    // change and the names are read again.
    m_catalogueVersion = catalogueVersion();
    m_locationNames = cataloguedNames(location.id);
    QSet<QString> catalogued = m_locationNames;

    // The files to be entered, in order: not catalogued, and not a second
    // name that folds like an earlier one (a.jpg then A.JPG).
    QSet<QString> seen = catalogued;
    QStringList fresh;
    for (const QString& file : files) {
        const QString folded = foldedName(QFileInfo(file).fileName());
        if (!seen.contains(folded)) {
            seen.insert(folded);
            fresh << file;
        }
    }
    const data::TSystemInfo& info = data::SystemInfo();
    const PreviewMaker maker{.box = QSize(static_cast<int>(info.PreviewSizeX), static_cast<int>(info.PreviewSizeY)),
                             .key = info.EncryptionKey,
                             .videoMask = videoMask,
                             .timeIndex = defaults.timeIndex,
                             .title = defaults.useTitleMetadata,
                             .comment = defaults.useCommentMetadata,
                             .fileDate = defaults.useFileDate};
    std::optional<Workers> workers;
    if (m_threads > 1 && fresh.size() > 1) {
        // The stand-in pictures are drawn here once; the workers only copy
        // them.
        pictures::ErrorImage();
        pictures::NoPhotoImage();
        workers.emplace(fresh, m_threads, maker, m_abort);
    }

    int freshIndex = 0;
    for (const QString& file : files) {
        if (m_abort) {
            m_errors << abortLine;
            return false;
        }
        if (progress.step)
            progress.step();
        if (progress.item)
            progress.item(file);
        const QString folded = foldedName(QFileInfo(file).fileName());
        if (catalogued.contains(folded)) {
            m_errors << withPath(kAlreadyExistsLine, file);
            continue;
        }
        // Only the first of the names folding alike reaches this point.
        const int index = freshIndex++;
        std::optional<Prepared> prepared;
        if (workers)
            prepared = workers->take(index);
        if (!common::IsRegularFile(file)) {
            m_errors << withPath(kFileGoneLine, file);
            catalogued.insert(folded);  // its later namesakes are not entered either
            continue;
        }
        if (!workers)
            prepared = maker.prepare(file);
        if (!prepared) {
            m_errors << abortLine;
            return false;
        }
        const PauseResult result = enterFile(defaults, file, *prepared, catalogued);
        if (!m_stopMessage.isEmpty()) {
            m_errors << m_stopMessage;
            m_abort = true;  // the workers stop too
            return false;
        }
        if (result == PauseResult::StopPausing) {
            m_errors << QString::fromLatin1(kPausingOffLine);
            defaults.pauseAfterEach = false;
        } else if (result == PauseResult::Abort) {
            m_errors << abortLine;
            m_abort = true;
            return false;
        }
    }
    return true;
}

PauseResult BulkLoader::enterFile(BulkLoadDefaults& d, const QString& file, const Prepared& prepared,
                                  QSet<QString>& catalogued)
{
    const BulkPreview& preview = prepared.preview;
    if (!preview.failure.isEmpty()) {
        m_errors << withPath(kPreviewNotWrittenLine, file) + QStringLiteral(" (") + preview.failure + QLatin1Char(')');
        return PauseResult::Next;
    }
    report(progress.line2, QStringLiteral("Inserting Kestrelview Into Database"));
    const QFileInfo info(file);
    const QString name = info.fileName();
    const QString description = d.useTitleMetadata && !prepared.title.isEmpty() ? prepared.title : d.description;
    const QString comments = d.useCommentMetadata && !prepared.comment.isEmpty() ? prepared.comment : d.comments;
    // The date stays a date: the file's last-write day, or the typed text.
    const QDate date = d.useFileDate ? prepared.fileDate : common::ReadShortDateText(d.dateText);

    ValidationOff validation(m_dm);
    bool duplicate = false;
    qint64 pictureId = -1;
    QString previewFile;
    bool previewWritten = false;
    try {
        m_dm.InOneTransaction([&] {
            // Under the write lock: another workstation may have entered the
            // same file since the catalogued names were read. The names are
            // read again only when some other connection has written since.
            if (m_catalogueVersion != catalogueVersion()) {
                m_locationNames = cataloguedNames(d.storageLocation);
                m_catalogueVersion = catalogueVersion();
            }
            duplicate = m_locationNames.contains(foldedName(name));
            if (duplicate)
                return;
            data::Table& t = m_dm.PictureInfoTable;
            if (!t.insert())
                throw data::EngineError(QStringLiteral("Could not add a picture row"));
            const std::pair<const char*, QVariant> values[] = {
                {"PictureDescription", description.left(t.fieldWidth(data::fields::PictureDescription))},
                {"DateTaken", date},
                {"PlaceID", idOrNull(d.place)},
                {"CatagoryID", idOrNull(d.category)},
                {"SubCatagoryID", idOrNull(d.subCategory)},
                {"PhotograherID", idOrNull(d.photographer)},
                {"RatingID", idOrNull(d.rating)},
                {"MediaTypeID", idOrNull(d.mediaType)},
                {"StorageLocationID", idOrNull(d.storageLocation)},
                {"FileName", name},
                {"Slide", d.slide},
                {"PageName", d.page},
                {"PictureLocation", d.pictureLocation},
                {"TimeIndex", d.timeIndex},
                {"TimeLength", d.timeLength},
                {"PictureComments", comments},
            };
            for (const auto& [field, value] : values)
                t.setFieldValue(QString::fromLatin1(field), value);
            postOrFail(t);
            pictureId = data::readInteger(t, data::fields::PictureID);

            report(progress.line2, QStringLiteral("Creating Preview Image"));
            previewFile = pictures::PreviewPath(pictureId);
            // Checked to the last byte: a row is marked only once its
            // whole preview is on the disk.
            common::WriteFileSafely(previewFile, preview.bytes);
            previewWritten = true;
            t.edit();
            t.setFieldValue(data::fields::PreviewAvailable, true);
            t.setFieldValue(data::fields::RotateImage, preview.angle);
            postOrFail(t);

            report(progress.line2, QStringLiteral("Inserting Person Data Into Database"));
            addLinks(m_dm.PicturePeopleTable, "PersonID", "PictureID", d.people, pictureId);
            report(progress.line2, QStringLiteral("Inserting Album Data Into Database"));
            addLinks(m_dm.AlbumListTable, "AlbumID", "AlbumPictureID", d.albums, pictureId);
        });
    } catch (const common::FileWriteError& e) {
        // The row went with its transaction; nothing of the file is kept.
        if (previewWritten)
            QFile::remove(previewFile);
        if (e.volumeRefuses()) {
            m_stopMessage = withPath(kPreviewVolumeLine, file) + QStringLiteral(" (") + e.message() + QLatin1Char(')');
            return PauseResult::Abort;
        }
        m_errors << withPath(kPreviewNotWrittenLine, file) + QStringLiteral(" (") + e.message() + QLatin1Char(')');
        return PauseResult::Next;
    } catch (...) {
        // The row is gone with its transaction; so goes its preview.
        if (previewWritten)
            QFile::remove(previewFile);
        throw;
    }
    catalogued.insert(foldedName(name));
    m_locationNames.insert(foldedName(name));
    if (duplicate) {
        m_errors << withPath(kAlreadyExistsLine, file);
        return PauseResult::Next;
    }
    ++m_loaded;
    if (preview.unreadable)
        m_errors << withPath(kUnreadableLine, file);
    if (d.pauseAfterEach && pause)
        return pause(pictureId, file, d.showPreview);
    return PauseResult::Next;
}

}  // namespace kv::storage

namespace kv::storage {

std::vector<ScanChoice> ScanChoices(data::TProgramDataForm& dm)
{
    data::LocalSqlResult result = dm.KestrelviewDatabase()->runLocalSql(QStringLiteral(
        "Select SL.StorageLocationDescriptio, SL.StorageLocationID, SL.MediaType, SL.Directory, SL.DiscLabel "
        "From \"StorageLocation.db\" SL, \"MediaType.db\" M Where (M.ShowFileName = True ) And "
        "(M.MediaTypeID = SL.MediaType) Order By SL.DiscLabel, SL.StorageLocationDescriptio"));
    std::vector<ScanChoice> out;
    while (result.rows && result.rows->step()) {
        const qint64 id = data::valueInteger(result.rows->column(1), -1);
        out.push_back({.id = id,
                       .text = data::valueText(result.rows->column(0)) + QStringLiteral("  ")
                               + data::valueText(result.rows->column(4)) + QLatin1Char(';') + QString::number(id)});
    }
    return out;
}

}  // namespace kv::storage
