/*
 * Reads, writes and measures picture previews: files in the preview directory named after the
 * picture ID, either JPEG or BMP, scrambled with the EncryptionKey setting when that is set.
 * Writers encode the whole file in memory with PreviewBytes and replace the old file in one step.
 * Readers get plain bytes through previewBytes, then decode them, and show the error image when
 * either step fails. Counting and listing both scan the directory with forEachPreviewFile.
 * GetPreviewSize stores measured sizes in the PictureInfo table through the data module's
 * PictureInfoQuery, which it closes and reuses, so any result left open on that query is lost.
 */
#include "pictures/Previews.h"

#include "common/FileOperations.h"
#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/BmpCodec.h"
#include "pictures/ImageFiles.h"
#include "pictures/JpegCodec.h"
#include "pictures/PreviewKeyChange.h"
#include "pictures/Resample.h"
#include "pictures/Scrambling.h"
#include "search/QueryBuilder.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

namespace kv::pictures {

namespace {

// A statement run on the data module's picture query in the usual way.
void runStatement(data::Query& query, const QStringList& lines)
{
    // Closing and clearing first drops any result or SQL text an earlier caller left on the shared
    // query. The unprepare at the end leaves the query unprepared for the next caller.
    query.close();
    query.clearSql();
    for (const QString& line : lines)
        query.addLine(line);
    query.prepare();
    query.execSQL();
    query.unprepare();
}

// The preview's bytes, unscrambled when there is a key (not written back);
// read with the other key of a recorded key change when they must be.
bool previewBytes(const QString& fileName, const QString& key, QByteArray& bytes)
{
    // Empty bytes stand for failure: the file could not be read or no key made it readable. Every
    // caller then falls back to the error image or the error size.
    bytes = ReadablePreviewBytes(fileName, key);
    return !bytes.isEmpty();
}

// BMP previews are not scrambled as a byte stream. Their decoded rows are unscrambled instead, and
// with writeBack the plain bitmap is saved over the file. On any failure ok keeps the value it
// had, which LoadPreview has already set to false.
QImage loadBmpPreview(const QString& fileName, const QString& key, bool writeBack, bool* ok)
{
    QByteArray bytes;
    QImage bitmap;
    if (!common::ReadWholeFile(fileName, bytes) || !bmp::Decode(bytes, bitmap))
        return ErrorImage();
    if (!key.isEmpty()) {
        UnscrambleBitmapRows(bitmap, KeyBytes(key));
        if (writeBack)
            SaveBitmapAsBmp(fileName, bitmap);
    }
    if (ok)
        *ok = true;
    return bitmap;
}

// Every regular file of the directory (or link to one) matching the
// preview mask, in the order the file system lists them, with its size. A
// directory of 100,000 previews is read in one pass, without sorting.
void forEachPreviewFile(const QString& directory, const std::function<void(const QString&, qint64)>& visit)
{
    if (directory.isEmpty())
        return;
    // The name is converted to the local 8-bit encoding because opendir takes bytes. A directory
    // that cannot be opened is handled like a missing one: nothing is visited.
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return;
    // Dropping the mask's leading '*' leaves the suffix. The case-insensitive comparison on the
    // end of the name also accepts "7.JPG". Names shorter than the suffix are skipped before the
    // pointer arithmetic could point in front of the name.
    const QByteArray suffix = QByteArray(kPreviewFileMask).mid(1);  // ".jpg"
    const QDir base(directory);
    while (const dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length < static_cast<size_t>(suffix.size())
            || ::strcasecmp(entry->d_name + length - static_cast<size_t>(suffix.size()), suffix.constData()) != 0)
            continue;
        struct stat info {};
        // fstatat with flag 0 follows symbolic links, relative to the open directory. A link to a
        // regular file therefore passes and is counted with its target's size. Subdirectories,
        // broken links and other entries are skipped.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            continue;
        visit(base.filePath(QFile::decodeName(entry->d_name)), static_cast<qint64>(info.st_size));
    }
    ::closedir(dir);
}

}  // namespace

QString PreviewPath(qint64 pictureId)
{
    return common::AddTrailingBackslash(data::SystemInfo().PreviewDir) + QString::number(pictureId)
           + QStringLiteral(".jpg");
}

common::FileCount CountPreviewFiles(const QString& previewDirectory)
{
    common::FileCount count;
    forEachPreviewFile(previewDirectory, [&count](const QString&, qint64 bytes) {
        ++count.files;
        count.bytes += bytes;
    });
    return count;
}

QStringList ListPreviewFiles(const QString& previewDirectory)
{
    QStringList files;
    forEachPreviewFile(previewDirectory, [&files](const QString& path, qint64) { files << path; });
    return files;
}

QImage MakePreviewBitmap(const QString& pictureFile)
{
    const data::TSystemInfo& info = data::SystemInfo();
    // Fitted into PreviewSizeX by PreviewSizeY from the current settings, the same box the preview
    // writers use.
    return LoadAndFit(pictureFile, static_cast<int>(info.PreviewSizeX), static_cast<int>(info.PreviewSizeY), true,
                      kPreviewEnlargement);
}

void WritePreview(qint64 pictureId, const QImage& bitmap)
{
    // Encoded and scrambled in memory, then written once: the same bytes as
    // saving and scrambling the file in place, without a window in which
    // the preview is plain or half written.
    common::WriteFileReplacing(PreviewPath(pictureId), PreviewBytes(bitmap, data::SystemInfo().EncryptionKey));
}

QByteArray PreviewBytes(const QImage& bitmap, const QString& key)
{
    // The whole encoded stream is scrambled, headers included. A scrambled file therefore no
    // longer decodes as JPEG, which IsScrambledPreview relies on.
    QByteArray bytes = JpegBytes(bitmap);
    if (!key.isEmpty())
        ScrambleBytes(bytes, KeyBytes(key));
    return bytes;
}

QImage LoadPreview(const QString& fileName, const QString& key, bool writeBack)
{
    return LoadPreview(fileName, key, writeBack, nullptr);
}

QImage LoadPreview(const QString& fileName, const QString& key, bool writeBack, bool* ok)
{
    // ok is cleared first so that every early return below reports failure. Only the two
    // successful paths set it to true.
    if (ok)
        *ok = false;
    switch (ImageKindOf(fileName)) {
    case ImageKind::Bmp: return loadBmpPreview(fileName, key, writeBack, ok);
    case ImageKind::Jpeg: break;
    default:  // previews are JPEG or BMP files only
        return QImage();
    }
    QByteArray bytes;
    if (!previewBytes(fileName, key, bytes))
        return ErrorImage();
    jpeg::DecodeResult decoded = jpeg::Decode(bytes);
    if (decoded.image.isNull())
        return ErrorImage();
    // The bytes written back are the unscrambled ones, and only after they have decoded. Without a
    // key nothing is rewritten, since the file is already plain.
    if (writeBack && !key.isEmpty())
        common::WriteFileReplacing(fileName, bytes);
    if (ok)
        *ok = true;
    return decoded.image;
}

QImage LoadPreviewAndFit(const QString& fileName, const QString& key, int boxWidth, int boxHeight, bool keepAspect,
                         double enlargement)
{
    // Only JPEG can be decoded at a reduced scale. Other kinds are loaded whole and then fitted.
    if (ImageKindOf(fileName) != ImageKind::Jpeg)
        return FitBitmap(boxWidth, boxHeight, keepAspect, enlargement, LoadPreview(fileName, key, false));
    QByteArray bytes;
    jpeg::DecodeResult decoded;
    if (previewBytes(fileName, key, bytes)) {
        // For the full size it finds, the callback returns the fitted size. The decoder can then
        // use a smaller scale that still reaches that size, and AreaAverage below brings the
        // result to the exact size.
        decoded = jpeg::Decode(
            bytes, [&](const QSize& full) { return FittedSize(full, boxWidth, boxHeight, keepAspect, enlargement); });
    }
    if (decoded.image.isNull())
        return FitBitmap(boxWidth, boxHeight, keepAspect, enlargement, ErrorImage());
    // The fitted size is computed again from the full size because the scaled decode may be larger
    // than the box. An empty fitted size, from a zero box, gives a null image.
    const QSize size = FittedSize(decoded.fullSize, boxWidth, boxHeight, keepAspect, enlargement);
    return size.isEmpty() ? QImage() : AreaAverage(decoded.image, size.width(), size.height());
}

QSize PreviewFileSize(const QString& fileName, const QString& key) { return PreviewFileSize(fileName, key, nullptr); }

QSize PreviewFileSize(const QString& fileName, const QString& key, bool* ok)
{
    if (ok)
        *ok = false;
    // For JPEG, jpeg::Decodes reports the size without a full load. Other kinds are loaded through
    // LoadPreview to learn their size.
    if (ImageKindOf(fileName) != ImageKind::Jpeg)
        return LoadPreview(fileName, key, false, ok).size();
    QByteArray bytes;
    QSize size;
    if (previewBytes(fileName, key, bytes) && jpeg::Decodes(bytes, &size)) {
        if (ok)
            *ok = true;
        return size;
    }
    // A failure answers the error image's size, the size an unreadable preview shows.
    return ErrorImageSize();
}

QSize GetPreviewSize(data::TProgramDataForm& dm, qint64 pictureId)
{
    const QString file = PreviewPath(pictureId);
    // A missing preview answers 0 x 0 without touching the database.
    if (!common::FileExistsOnReadyDrive(file))
        return QSize(0, 0);

    const QString id = QString::number(pictureId);
    data::Query& query = dm.PictureInfoQuery;
    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("Select ImageSizeX, ImageSizeY"));
    query.addLine(QStringLiteral("From \"PictureInfo.db\""));
    query.addLine(QStringLiteral("Where PictureID = ") + id);
    query.prepare();
    query.open();
    qint64 width = -1;
    qint64 height = -1;
    // A missing row, or fields that readInteger returns as -1, leaves width or height not
    // positive. The code then measures the file.
    if (!query.isEmpty()) {
        width = data::readInteger(query, data::fields::ImageSizeX, -1);
        height = data::readInteger(query, data::fields::ImageSizeY, -1);
    }
    query.unprepare();
    query.close();
    if (width > 0 && height > 0)
        return QSize(static_cast<int>(width), static_cast<int>(height));

    const QString key = data::SystemInfo().EncryptionKey;
    bool read = false;
    // Without a key the preview is an ordinary image file and ImageFileSize reads it. With a key,
    // PreviewFileSize unscrambles it first.
    const QSize measured = key.isEmpty() ? ImageFileSize(file, &read) : PreviewFileSize(file, key, &read);
    // The error image's size is what an unreadable preview shows, but it is
    // not the preview's: it is answered, never stored. A read-only
    // catalogue keeps what it has; the size is measured again next time.
    const bool writable = dm.KestrelviewDatabase() && !dm.KestrelviewDatabase()->readOnly();
    if (writable && read && measured.width() > 0 && measured.height() > 0) {
        // Storing the size lets the next call answer from the table. Example: a 640 x 480 preview
        // that was read in a writable catalogue stores ImageSizeX = 640 and ImageSizeY = 480 for
        // that PictureID.
        runStatement(query,
                     {QStringLiteral("Update \"PictureInfo.db\""),
                      QStringLiteral("Set ImageSizeX = ") + QString::number(measured.width()) + QStringLiteral(", ")
                          + QStringLiteral("ImageSizeY") + QStringLiteral(" = ") + QString::number(measured.height()),
                      QStringLiteral("Where PictureID = ") + id});
    }
    return measured;
}

void ClearPreviewSizes(data::TProgramDataForm& dm)
{
    // There is no Where clause, so every row's sizes become NULL. GetPreviewSize then measures
    // each preview again on its next request.
    runStatement(dm.PictureInfoQuery, {QStringLiteral("Update \"PictureInfo.db\""),
                                       QStringLiteral("Set ImageSizeX =  Null, ImageSizeY = Null")});
}

std::optional<QImage> PreviewBoxImage(data::TProgramDataForm& dm, qint64 pictureId, const QSize& box)
{
    const data::TSystemInfo& info = data::SystemInfo();
    // nullopt rather than an image lets the caller show its own no-preview text instead of a
    // placeholder.
    if (!info.ShowPreview || !search::IsPictureRatingAllowed(dm, pictureId))
        return std::nullopt;
    const QString file = PreviewPath(pictureId);
    if (common::FileExistsOnReadyDrive(file)) {
        // A scrambled file must be unscrambled before decoding, so the preview loader is used.
        // Without a key, LoadAndFit reads the file as an ordinary image.
        if (!info.EncryptionKey.isEmpty())
            return LoadPreviewAndFit(file, info.EncryptionKey, box.width(), box.height(), true, kPreviewEnlargement);
        return LoadAndFit(file, box.width(), box.height(), true, kPreviewEnlargement);
    }
    return FitBitmap(box.width(), box.height(), true, 100, NoPhotoImage());
}

}  // namespace kv::pictures
