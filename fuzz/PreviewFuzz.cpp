// The preview loader on any preview file, plain or scrambled with a key
// taken from the input, run under an allocation limit (scripts/fuzz). The
// first byte chooses the file's kind (JPEG or BMP name), whether the rest
// is scrambled with the key before it is written and whether the load
// writes the file back; the second gives the key's length, the key follows.
// What must hold: the preview loads exactly when its unscrambled bytes
// decode, and then as the decoder's picture; otherwise it is the error
// image; the quick size agrees (a picture too large to decode whole gives
// its header's size); a load without write back leaves the file
// as it was, and one with write back leaves it plain (or untouched when the
// load failed).
#include "FuzzCheck.h"

#include "common/FileOperations.h"
#include "pictures/BmpCodec.h"
#include "pictures/ImageFiles.h"
#include "pictures/JpegCodec.h"
#include "pictures/PreviewKeyChange.h"
#include "pictures/Previews.h"
#include "pictures/Scrambling.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

using namespace kv::pictures;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

QByteArray fileBytes(const QString& path)
{
    QByteArray bytes;
    FUZZ_CHECK(kv::common::ReadWholeFile(path, bytes));
    return bytes;
}

void checkPicture(const QImage& image)
{
    FUZZ_CHECK(!image.isNull());
    FUZZ_CHECK(qint64(image.width()) * image.height() <= jpeg::kMaxPixels);
    FUZZ_CHECK(image.sizeInBytes() <= jpeg::kMaxPictureBytes);
}

void checkJpegPreview(const QString& path, const QString& directory, const QString& key, const QByteArray& stored,
                      bool writeBack)
{
    const QByteArray plain = ReadablePreviewBytes(stored, key, directory);
    const jpeg::DecodeResult expected = jpeg::Decode(plain);

    bool ok = false;
    const QImage image = LoadPreview(path, key, false, &ok);
    FUZZ_CHECK(ok == !expected.image.isNull());
    if (ok) {
        checkPicture(image);
        FUZZ_CHECK(image == expected.image);
    } else {
        FUZZ_CHECK(image.size() == ErrorImageSize());
    }
    FUZZ_CHECK(fileBytes(path) == stored);

    // The quick size agrees, except for a picture too large to decode
    // whole, which is only ever shown fitted: its size is the header's.
    bool sized = false;
    const QSize size = PreviewFileSize(path, key, &sized);
    const bool tooLargeWhole = !ok && sized && qint64(size.width()) * size.height() * 3 > jpeg::kMaxPictureBytes;
    FUZZ_CHECK(sized == ok || tooLargeWhole);
    FUZZ_CHECK(size == (ok ? image.size() : sized ? expected.fullSize : ErrorImageSize()));

    const QImage fitted = LoadPreviewAndFit(path, key, 64, 48, true, kPreviewEnlargement);
    FUZZ_CHECK(fitted.width() <= 64 && fitted.height() <= 48);

    if (!writeBack)
        return;
    bool written = false;
    LoadPreview(path, key, true, &written);
    FUZZ_CHECK(written == ok);
    if (!ok || key.isEmpty()) {
        FUZZ_CHECK(fileBytes(path) == stored);
        return;
    }
    FUZZ_CHECK(fileBytes(path) == plain);
    bool plainOk = false;
    FUZZ_CHECK(LoadPreview(path, QString(), false, &plainOk) == image);
    FUZZ_CHECK(plainOk);
}

void checkBmpPreview(const QString& path, const QString& key, const QByteArray& stored, bool writeBack)
{
    QImage expected;
    const bool decodes = bmp::Decode(stored, expected);
    bool ok = false;
    const QImage image = LoadPreview(path, key, writeBack, &ok);
    FUZZ_CHECK(ok == decodes);
    if (!ok) {
        FUZZ_CHECK(image.size() == ErrorImageSize());
        FUZZ_CHECK(fileBytes(path) == stored);
        return;
    }
    checkPicture(image);
    FUZZ_CHECK(image.size() == expected.size());
    if (!key.isEmpty())
        UnscrambleBitmapRows(expected, KeyBytes(key));
    FUZZ_CHECK(image == expected);
    if (!writeBack || key.isEmpty()) {
        FUZZ_CHECK(fileBytes(path) == stored);
        return;
    }
    bool plainOk = false;
    const QImage plain = LoadPreview(path, QString(), false, &plainOk);
    FUZZ_CHECK(plainOk);
    FUZZ_CHECK(plain.size() == image.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    if (size < 2)
        return 0;
    const bool bmpName = data[0] & 0x01;
    const bool scrambleFirst = data[0] & 0x02;
    const bool writeBack = data[0] & 0x04;
    const size_t keyLength = std::min<size_t>(data[1] % 16, size - 2);
    const QString key = QString::fromLatin1(reinterpret_cast<const char*>(data + 2), qsizetype(keyLength));
    QByteArray stored(reinterpret_cast<const char*>(data + 2 + keyLength), qsizetype(size - 2 - keyLength));
    if (scrambleFirst && !key.isEmpty() && !bmpName)  // a BMP preview is scrambled by rows
        ScrambleBytes(stored, KeyBytes(key));

    const QString path = dir.filePath(bmpName ? QStringLiteral("1.bmp") : QStringLiteral("1.jpg"));
    writeFile(path, stored);
    if (bmpName)
        checkBmpPreview(path, key, stored, writeBack);
    else
        checkJpegPreview(path, dir.path(), key, stored, writeBack);
    return 0;
}
