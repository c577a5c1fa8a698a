/*
 * Scrambles and unscrambles preview files with a key. The key text becomes bytes through
 * Windows-1252 and is hashed to a seed. KeyStream turns the seed into a multiplicative
 * congruential sequence computed by Schrage's method, and bytes from that sequence are XORed over
 * the data. XOR with the same stream undoes itself, so scrambling, unscrambling and
 * LoadUnscrambled all use ScrambleBytes, and rekeying applies the old key's stream and then the
 * new one's. JPEG previews are scrambled as whole byte streams. BMP previews are scrambled row by
 * row, combined with a mix step whose order is reversed to unscramble. One process-wide generator,
 * guarded by a mutex, serves NextRandom and RandomBelow.
 */
#include "pictures/Scrambling.h"

#include "common/FileOperations.h"
#include "pictures/BmpCodec.h"
#include "pictures/ImageFiles.h"
#include "pictures/JpegCodec.h"
#include "pictures/PreviewKeyChange.h"

#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace kv::pictures {

namespace {

// kQuotient and kRemainder split kModulus by kMultiplier: 16807 × 127773 + 2836 = 2147483647.
// Schrage's method needs this split so that no product overflows.
constexpr qint32 kModulus = 2147483647;
constexpr qint32 kMultiplier = 16807;
constexpr qint32 kQuotient = 127773;
constexpr qint32 kRemainder = 2836;
constexpr qint64 kDivisor = 2147483645;

// g_generator is shared by SeedFromKey, NextRandom and RandomBelow. Each of them holds this mutex
// while using it.
QMutex g_generatorMutex;
KeyStream g_generator = KeyStream::fromState(KeyHash(QByteArray()));

// Characters 0x80 to 0x9F of Windows-1252; 0 where the code page has none.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char cp1252Byte(char16_t c)
{
    // Below 0x80, and from 0xA0 to 0xFF, Windows-1252 and Unicode agree, so the code unit is the
    // byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    // Other characters are looked up in the table. A character the code page lacks becomes '?', so
    // different key texts can give the same bytes, which callers can detect with
    // KeyKeepsCharacter.
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == c)
            return static_cast<char>(0x80 + i);
    }
    // A code unit from 0x80 to 0x9F at a position the table leaves empty is passed through as that
    // byte.
    if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80] == 0)
        return static_cast<char>(c);  // the code page's unused positions
    return '?';
}

// The mix step on one stored row: swap i and end - i for i = 0, 3, 6, ...;
// the first swap is always made, the next ones while i <= end div 2. It is
// its own inverse.
void mixRow(uchar* row, qsizetype length)
{
    // Example with a 12-byte row: end is 11, so bytes 0 and 11, then 3 and 8, are swapped. At i =
    // 6 the condition 6 <= 5 fails and the loop stops. Every swapped pair has i <= end - i, so no
    // byte is swapped twice.
    const qsizetype end = length - 1;
    qsizetype i = 0;
    do {
        std::swap(row[i], row[end - i]);
        i += 3;
    } while (i <= end / 2);
}

bool readFile(const QString& fileName, QByteArray& bytes) { return common::ReadWholeFile(fileName, bytes); }

}  // namespace

QByteArray KeyBytes(const QString& key)
{
    QByteArray bytes;
    bytes.reserve(key.size());
    for (QChar c : key)
        bytes.append(cp1252Byte(c.unicode()));
    return bytes;
}

bool KeyKeepsCharacter(QChar c) { return c == QLatin1Char('?') || cp1252Byte(c.unicode()) != '?'; }

// Each byte adds seven times its value, then the total is tripled, in 32-bit unsigned arithmetic
// that wraps. Then 701 per byte of length is added, and the result is reinterpreted as signed.
// Example: key "A" (65) gives (0 + 455) × 3 = 1365, plus 701 = 2066.
qint32 KeyHash(const QByteArray& key)
{
    if (key.isEmpty())
        return 2137585;
    quint32 h = 0;
    for (char c : key)
        h = (h + 7u * static_cast<quint8>(c)) * 3u;
    h += 701u * static_cast<quint32>(key.size());
    return static_cast<qint32>(h);
}

KeyStream::KeyStream(const QByteArray& key)
    : m_state(KeyHash(key))
{
}

KeyStream KeyStream::fromState(qint32 state)
{
    KeyStream stream;
    stream.m_state = state;
    return stream;
}

// Example: from state 1 the new state is 16807 × 1 − 2836 × 0 = 16807, and 16806 is returned.
qint32 KeyStream::next()
{
    // Division truncates toward zero and the remainder takes the dividend's
    // sign, as Schrage's form expects; no step can overflow 32 bits.
    qint32 s = kMultiplier * (m_state % kQuotient) - kRemainder * (m_state / kQuotient);
    if (s <= 0)
        s += kModulus;
    m_state = s;
    return s - 1;
}

qint32 KeyStream::below(qint32 n)
{
    // v × n is formed in 64 bits before dividing. Example: n = 10 and v = 1073741822 give
    // 10737418220 / 2147483645 = 4.
    const qint64 v = next();
    return static_cast<qint32>(v * n / kDivisor);
}

void KeyStream::apply(char* data, qsizetype size)
{
    // Each byte takes one step of the stream. The same key over the same length reproduces the
    // same sequence, and applying it twice restores the data.
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>(static_cast<quint8>(data[i]) ^ nextByte());
}

void SeedFromKey(const QByteArray& key)
{
    QMutexLocker lock(&g_generatorMutex);
    g_generator = KeyStream(key);
}

qint32 NextRandom()
{
    QMutexLocker lock(&g_generatorMutex);
    return g_generator.next();
}

qint32 RandomBelow(qint32 n)
{
    QMutexLocker lock(&g_generatorMutex);
    return g_generator.below(n);
}

void ScrambleBytes(QByteArray& bytes, const QByteArray& key)
{
    // A fresh stream per call starts every file from its key's seed, independent of the shared
    // generator and of other files.
    KeyStream stream(key);
    stream.apply(bytes);
}

bool ScrambleFile(const QString& fileName, const QByteArray& key)
{
    QByteArray bytes;
    if (!readFile(fileName, bytes))
        return false;
    ScrambleBytes(bytes, key);
    common::WriteFileReplacing(fileName, bytes);
    return true;
}

QByteArray LoadUnscrambled(const QString& fileName, const QByteArray& key, bool writeBack)
{
    QByteArray bytes;
    if (!readFile(fileName, bytes))
        return QByteArray();
    ScrambleBytes(bytes, key);
    if (writeBack)
        common::WriteFileReplacing(fileName, bytes);
    return bytes;
}

bool RekeyFile(const QString& fileName, const QByteArray& oldKey, const QByteArray& newKey)
{
    QByteArray bytes;
    if (!readFile(fileName, bytes))
        return false;
    // XOR with the old key's stream restores the plain bytes, then the new key's stream scrambles
    // them. The file is replaced once.
    ScrambleBytes(bytes, oldKey);
    ScrambleBytes(bytes, newKey);
    common::WriteFileReplacing(fileName, bytes);
    return true;
}

void ScrambleBitmapRows(QImage& bitmap, const QByteArray& key)
{
    if (bitmap.isNull())
        return;
    KeyStream stream(key);
    // bytesPerLine includes any padding at the end of a row, so padding is mixed and scrambled
    // too.
    const qsizetype length = bitmap.bytesPerLine();
    for (int y = 0; y < bitmap.height(); ++y) {
        uchar* row = bitmap.scanLine(y);
        // Scrambling mixes and then XORs; unscrambling XORs and then mixes. The stream continues
        // across rows rather than restarting for each row.
        mixRow(row, length);
        stream.apply(reinterpret_cast<char*>(row), length);
    }
}

void UnscrambleBitmapRows(QImage& bitmap, const QByteArray& key)
{
    if (bitmap.isNull())
        return;
    KeyStream stream(key);
    const qsizetype length = bitmap.bytesPerLine();
    for (int y = 0; y < bitmap.height(); ++y) {
        uchar* row = bitmap.scanLine(y);
        stream.apply(reinterpret_cast<char*>(row), length);
        mixRow(row, length);
    }
}

bool ScramblePreviewFile(const QString& fileName, const QString& key)
{
    // An empty key leaves the file untouched and reports false.
    if (key.isEmpty())
        return false;
    switch (ImageKindOf(fileName)) {
    case ImageKind::Jpeg: return ScrambleFile(fileName, KeyBytes(key));
    case ImageKind::Bmp: {
        QByteArray bytes;
        QImage bitmap;
        if (!readFile(fileName, bytes) || !bmp::Decode(bytes, bitmap))
            return false;
        ScrambleBitmapRows(bitmap, KeyBytes(key));
        // The BMP is saved from the scrambled bitmap rather than XORed as bytes, matching
        // loadBmpPreview, which unscrambles the decoded rows.
        SaveBitmapAsBmp(fileName, bitmap);
        return true;
    }
    default:  // previews are JPEG or BMP files only
        break;
    }
    return false;
}

bool IsScrambledPreview(const QString& fileName)
{
    if (fileName.isEmpty() || ImageKindOf(fileName) != ImageKind::Jpeg)
        return false;
    QByteArray bytes;
    // A JPEG that cannot be read, or does not decode, counts as scrambled.
    return !readFile(fileName, bytes) || !jpeg::Decodes(bytes);
}

bool OpensWithKey(const QString& fileName, const QByteArray& key)
{
    const QByteArray bytes = LoadUnscrambled(fileName, key, false);
    return !bytes.isEmpty() && jpeg::Decodes(bytes);
}

RekeyOutcome RekeyPreviewFile(const QString& fileName, const QString& oldKey, const QString& newKey)
{
    // Key states are built from both key texts, and the rewritten file is flushed to disk.
    PreviewRekeyer rekeyer(PreviewKeyState::of(oldKey), PreviewKeyState::of(newKey));
    return rekeyer.rekeyFile(fileName, common::FileFlush::ToDisk);
}

QByteArray PlainPreviewBytes(const QByteArray& bytes, const QString& key, const QString& previewDirectory)
{
    // Bytes that already decode are returned as they are. Otherwise ReadablePreviewBytes is tried
    // with the key and the preview directory. When its result still does not decode, the original
    // bytes come back unchanged.
    if (jpeg::Decodes(bytes))
        return bytes;
    QByteArray plain = ReadablePreviewBytes(bytes, key, previewDirectory);
    return jpeg::Decodes(plain) ? plain : bytes;
}

}  // namespace kv::pictures
