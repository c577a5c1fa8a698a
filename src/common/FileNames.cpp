/*
 * Maps the bytes of file names to text and back without loss, and runs file tests and changes
 * through system calls on those bytes. PathFromNative decodes valid UTF-8 and turns every other
 * high byte, and every byte of a UTF-8 character in the kept range, into U+EF00 plus the byte;
 * NativePath reverses that mapping. Each file function here passes its path through NativePath, so
 * a name read by PathFromNative reaches the same file. The status tests use stat, which follows
 * links, and NameTaken uses lstat.
 */
#include "common/FileNames.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::common {

namespace {

// Bytes 0x80..0xFF plus 0xEF00 land exactly in this range.
constexpr char32_t kKeptFirst = 0xEF80;
constexpr char32_t kKeptLast = 0xEFFF;

bool kept(char32_t c) { return c >= kKeptFirst && c <= kKeptLast; }

// The length of the well-formed UTF-8 sequence at i (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF) and its code point; 0 when
// the bytes there are not one.
int sequenceAt(const QByteArray& bytes, qsizetype i, char32_t& code)
{
    // Read as unsigned so that high bytes compare as 0x80..0xFF.
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    // For example, C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        // Only the second byte's range narrows: E0 needs A0.., ED allows up to 9F, F0 needs 90..,
        // F4 allows up to 8F; every later byte must be 80..BF.
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off at the end is invalid, so its lead byte is kept on its own.
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char c = at(i + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
            return 0;
        code = (code << 6) | (c & 0x3F);
    }
    return length;
}

bool statPath(const QString& path, struct stat& info)
{
    // An empty path is false without calling stat.
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &info) == 0;
}

}  // namespace

QString PathFromNative(const QByteArray& native)
{
    QString text;
    // Never more UTF-16 units than bytes: a four-byte sequence gives two units.
    text.reserve(native.size());
    for (qsizetype i = 0; i < native.size();) {
        const auto b = static_cast<unsigned char>(native[i]);
        if (b < 0x80) {
            text += QChar(char16_t(b));
            ++i;
            continue;
        }
        char32_t code = 0;
        const int length = sequenceAt(native, i, code);
        // A valid character inside the kept range is split into kept bytes, so decoding stays
        // one-to-one: U+EF80 (EE BE 80) becomes U+EFEE, U+EFBE, U+EF80.
        if (length > 0 && !kept(code)) {
            text += QString::fromUcs4(&code, 1);
            i += length;
        } else {
            // A lone byte such as E9 becomes U+EFE9.
            text += QChar(static_cast<char16_t>(0xEF00 + b));
            ++i;
        }
    }
    return text;
}

QByteArray NativePath(const QString& path)
{
    if (!HoldsKeptBytes(path))
        return path.toUtf8();
    QByteArray bytes;
    bytes.reserve(path.size());
    // Ordinary characters are encoded as one run, so a surrogate pair stays together and encodes
    // as one four-byte character.
    QString run;  // characters between kept bytes, encoded together
    for (const QChar c : path) {
        if (kept(c.unicode())) {
            bytes += run.toUtf8();
            run.clear();
            // Subtracting 0xEF00 gives back the original byte, 0x80..0xFF.
            bytes += static_cast<char>(c.unicode() - 0xEF00);
        } else {
            run += c;
        }
    }
    return bytes + run.toUtf8();
}

bool HoldsKeptBytes(const QString& path)
{
    for (const QChar c : path)
        if (kept(c.unicode()))
            return true;
    return false;
}

bool PathExists(const QString& path)
{
    struct stat info {};
    return statPath(path, info);
}

bool NameTaken(const QString& path)
{
    struct stat info {};
    // lstat, so a link whose target is missing still counts as taken.
    return !path.isEmpty() && ::lstat(NativePath(path).constData(), &info) == 0;
}

bool IsRegularFile(const QString& path)
{
    struct stat info {};
    return statPath(path, info) && S_ISREG(info.st_mode);
}

bool IsDirectory(const QString& path)
{
    struct stat info {};
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

qint64 FileSize(const QString& path)
{
    struct stat info {};
    return statPath(path, info) ? static_cast<qint64>(info.st_size) : -1;
}

QDateTime FileModified(const QString& path)
{
    struct stat info {};
    if (!statPath(path, info))
        return QDateTime();
    // Whole seconds become milliseconds; nanoseconds are cut down to whole milliseconds.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(info.st_mtim.tv_sec) * 1000
                                          + info.st_mtim.tv_nsec / 1000000);
}

bool SetFileModified(const QString& path, const QDateTime& when)
{
    if (path.isEmpty() || !when.isValid())
        return false;
    const qint64 ms = when.toMSecsSinceEpoch();
    // UTIME_OMIT leaves the access time alone; only the modification time is set.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)}};
    // A flags value of 0 means a link is followed and its target is changed.
    return ::utimensat(AT_FDCWD, NativePath(path).constData(), times, 0) == 0;
}

bool RemoveFile(const QString& path) { return !path.isEmpty() && ::unlink(NativePath(path).constData()) == 0; }

bool SameContents(const QString& a, const QString& b)
{
    const int fa = ::open(NativePath(a).constData(), O_RDONLY | O_CLOEXEC);
    // The second file is opened only when the first one opened.
    const int fb = fa < 0 ? -1 : ::open(NativePath(b).constData(), O_RDONLY | O_CLOEXEC);
    struct stat sa {};
    struct stat sb {};
    // Sizes are compared before any read, so files of different sizes are never read.
    bool same = fa >= 0 && fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode)
                && S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
    constexpr size_t kPiece = size_t(1) << 20;
    QByteArray pa(static_cast<qsizetype>(kPiece), Qt::Uninitialized);
    QByteArray pb(static_cast<qsizetype>(kPiece), Qt::Uninitialized);
    while (same) {
        const ssize_t na = ::read(fa, pa.data(), kPiece);
        // Exactly as many bytes are asked of b as a gave; any different count ends the comparison
        // as not the same.
        const ssize_t nb = na <= 0 ? na : ::read(fb, pb.data(), static_cast<size_t>(na));
        if (na < 0 || nb != na)
            same = false;
        else if (na == 0)
            break;
        else
            same = std::memcmp(pa.constData(), pb.constData(), static_cast<size_t>(na)) == 0;
    }
    // Both descriptors are closed on every path, including when only one opened.
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

}  // namespace kv::common
