/*
 * Records, reads and carries out a change of the key under which preview files are scrambled. A
 * marker file in the preview directory holds the two key states; KeyChangeLock writes it, locks it
 * with an open-file-description lock, takes over an unlocked one and removes it in finish() after
 * the file system is flushed. PreviewRekeyer draws each keystream once, checks each file's JPEG
 * layout through the new stream, the old stream and no stream, and XORs it over to the new key.
 * ReadablePreviewBytes falls back to the marker's other state for previews not yet converted.
 */
#include "pictures/PreviewKeyChange.h"

#include "pictures/ImageFiles.h"
#include "pictures/JpegCodec.h"
#include "pictures/Previews.h"
#include "pictures/Scrambling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::pictures {

namespace {

constexpr char kMarkerHeading[] = "Kestrelview preview key change";
constexpr uchar kJpegStart[3] = {0xFF, 0xD8, 0xFF};

QString markerPath(const QString& directory) { return QDir(directory).filePath(QString::fromLatin1(kKeyChangeMarker)); }

// Hashes are written in decimal so that parseState reads them back with toInt; the plain state is
// written as the word "plain" rather than as a number.
QByteArray stateText(const PreviewKeyState& state)
{
    return state.plain ? QByteArrayLiteral("plain") : QByteArray::number(state.hash);
}

// A number outside the range of a 32-bit int fails toInt and gives nothing, just as any other text
// does.
std::optional<PreviewKeyState> parseState(const QByteArray& text)
{
    if (text == "plain")
        return PreviewKeyState{};
    bool ok = false;
    const int hash = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return PreviewKeyState::scrambled(hash);
}

// XORs the stream over the bytes, eight at a time.
void xorInto(char* data, const char* stream, qsizetype size)
{
    // Eight bytes at a time through memcpy, so the data needs no alignment; the tail loop handles
    // the rest, e.g. size 20 takes two 8-byte steps up to 16, then 4 single bytes.
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 a;
        quint64 b;
        std::memcpy(&a, data + i, 8);
        std::memcpy(&b, stream + i, 8);
        a ^= b;
        std::memcpy(data + i, &a, 8);
    }
    for (; i < size; ++i)
        data[i] = static_cast<char>(data[i] ^ stream[i]);
}

// l_start and l_len are zero, so the write lock covers the whole file. An OFD lock belongs to the
// open file description, so it is released only when this descriptor closes; F_OFD_SETLK does not
// wait and fails while another description holds it.
bool setLock(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Compares device and inode, so it is true only while the path still names the very file that is
// open.
bool sameFile(int fd, const QString& path)
{
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Reads from offset 0 with pread, stopping at end of file or once more than 4096 bytes are in, so
// a large file is read only partly.
QByteArray readAll(int fd)
{
    QByteArray text;
    char buffer[512];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n <= 0)
            break;
        text.append(buffer, n);
        offset += n;
        if (text.size() > 4096)
            break;
    }
    return text;
}

// Flushes the file system holding the directory: the files renamed there
// reach the disk before anything that follows.
void flushDirectory(const QString& directory, bool wholeFileSystem)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (wholeFileSystem)
        ::syncfs(fd);
    ::fsync(fd);
    ::close(fd);
}

// The message joins the path and strerror's text for the errno given.
[[noreturn]] void throwWriteError(const QString& path, int error)
{
    throw common::FileWriteError("Cannot write " + path.toStdString() + ": " + std::strerror(error));
}

}  // namespace

// The empty key is plain; any other key is identified only by KeyHash of its bytes.
PreviewKeyState PreviewKeyState::of(const QString& key)
{
    if (key.isEmpty())
        return {};
    return scrambled(KeyHash(KeyBytes(key)));
}

QByteArray KeyChangeMarkerText(const PreviewKeyChange& change)
{
    return QByteArray(kMarkerHeading) + "\nfrom=" + stateText(change.from) + "\nto=" + stateText(change.to) + "\n";
}

// Text made by KeyChangeMarkerText ends in a newline, so it splits into four parts, the last one
// empty. Lines may come in any order after the heading; a later line of the same kind replaces an
// earlier one, and an unreadable state value leaves that side empty.
std::optional<PreviewKeyChange> ParseKeyChangeMarker(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3 || lines[0].trimmed() != kMarkerHeading)
        return std::nullopt;
    std::optional<PreviewKeyState> from;
    std::optional<PreviewKeyState> to;
    for (const QByteArray& line : lines.mid(1)) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("from="))
            from = parseState(trimmed.mid(5));
        else if (trimmed.startsWith("to="))
            to = parseState(trimmed.mid(3));
    }
    if (!from || !to)
        return std::nullopt;
    return PreviewKeyChange{*from, *to};
}

std::optional<PreviewKeyChange> RecordedKeyChange(const QString& previewDirectory)
{
    if (previewDirectory.isEmpty())
        return std::nullopt;
    QByteArray text;
    if (!common::ReadWholeFile(markerPath(previewDirectory), text, 4096))
        return std::nullopt;
    return ParseKeyChangeMarker(text);
}

// ---- Keystreams

namespace {

// The first bytes of a key state's stream, drawn once and grown on demand;
// nothing (all zero) for the plain state.
class StreamBytes {
public:
    // The keystream is seeded from the hash alone, so a key state can be rebuilt from a marker
    // without the key.
    explicit StreamBytes(const PreviewKeyState& state)
        : m_plain(state.plain)
        , m_stream(KeyStream::fromState(state.hash))
    {
    }
    bool plain() const { return m_plain; }
    const char* upTo(qsizetype size)
    {
        if (m_plain)
            return nullptr;
        if (m_bytes.size() < size) {
            const qsizetype old = m_bytes.size();
            // Growth takes the largest of the size asked, twice the old size and 64 KiB: a first
            // request for 100 bytes draws 65536; a later one for 70000 draws up to 131072.
            const qsizetype grown = std::max<qsizetype>({size, old * 2, 64 * 1024});
            m_bytes.resize(grown);
            // The new tail is zeroed before apply, so the bytes left there are the stream itself.
            std::memset(m_bytes.data() + old, 0, static_cast<size_t>(grown - old));
            m_stream.apply(m_bytes.data() + old, grown - old);
        }
        return m_bytes.constData();
    }

private:
    bool m_plain;
    KeyStream m_stream;
    QByteArray m_bytes;
};

}  // namespace

class PreviewRekeyer::Streams {
public:
    Streams(const PreviewKeyState& from, const PreviewKeyState& to)
        : from(from)
        , to(to)
    {
    }
    // from XOR to: one pass takes a file from the old stream to the new.
    const char* change(qsizetype size)
    {
        // Plain XOR a stream is that stream, so with one side plain the other side's stream serves
        // as the change without a buffer of its own.
        if (from.plain())
            return to.upTo(size);
        if (to.plain())
            return from.upTo(size);
        // The combined stream is cached and only its new tail is computed, so files of growing
        // size extend it rather than recomputing it.
        if (m_change.size() < size) {
            const char* a = from.upTo(size);
            const char* b = to.upTo(size);
            const qsizetype old = m_change.size();
            m_change.resize(size);
            std::memcpy(m_change.data() + old, a + old, static_cast<size_t>(size - old));
            xorInto(m_change.data() + old, b + old, size - old);
        }
        return m_change.constData();
    }

    StreamBytes from;
    StreamBytes to;

private:
    QByteArray m_change;
};

namespace {

// Whether the bytes XORed with the stream (none: as they are) begin as a
// JPEG file does; a cheap test before the decoder decides.
bool beginsAsJpeg(const QByteArray& bytes, const char* stream)
{
    // Compares only the first three bytes against kJpegStart; with a null stream they are taken as
    // they are.
    if (bytes.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        const auto b = static_cast<uchar>(bytes[i] ^ (stream ? stream[i] : 0));
        if (b != kJpegStart[i])
            return false;
    }
    return true;
}

// Whether the bytes, XORed with the stream (none: as they are), are laid out
// as a whole JPEG file: the start marker, header segments whose lengths stay
// within the file, a frame header before the scan, and the end marker as
// the last two bytes. Read in place, without decoding: under another key
// these are random bytes, and a cut file lacks its end. This is what lets a
// change of key run at the speed of the disk.
bool wholeJpegWith(const QByteArray& bytes, const char* stream)
{
    const qsizetype size = bytes.size();
    auto at = [&](qsizetype i) { return static_cast<uchar>(bytes[i] ^ (stream ? stream[i] : 0)); };
    // The end marker must be the file's last two bytes, so a truncated file is rejected before any
    // segment is walked.
    if (size < 8 || !beginsAsJpeg(bytes, stream) || at(size - 2) != 0xFF || at(size - 1) != 0xD9)
        return false;
    qsizetype pos = 2;
    bool frame = false;
    // Stops after 1000 segments, so random bytes can never keep the walk going without end.
    for (int segments = 0; segments < 1000; ++segments) {
        if (pos + 4 > size || at(pos) != 0xFF)
            return false;
        while (pos < size && at(pos) == 0xFF)
            ++pos;  // fill bytes before a marker
        if (pos + 3 > size)
            return false;
        const uchar marker = at(pos++);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x00)
            return false;
        // A length of, for example, 0x00 0x10 (16) covers the two length bytes and 14 bytes of
        // payload; the segment must end at least two bytes before the end marker.
        const qsizetype length = (qsizetype(at(pos)) << 8) | at(pos + 1);
        if (length < 2 || pos + length > size - 2)
            return false;
        // Markers C0 to CF other than C4, C8 and CC count as a frame header; a scan reached
        // without one makes the file fail the test.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            frame = true;
        if (marker == 0xDA)
            return frame;  // the scan: entropy-coded data up to the end marker
        pos += length;
    }
    return false;
}

}  // namespace

PreviewRekeyer::PreviewRekeyer(PreviewKeyState from, PreviewKeyState to)
    : m_streams(std::make_unique<Streams>(from, to))
{
}

PreviewRekeyer::~PreviewRekeyer() = default;

// The new key is tried first, so a file already converted is reported AlreadyDone and never XORed
// a second time; when the target is plain, to.upTo returns null and a plain whole JPEG counts as
// done. When the old state is plain, the second test already covers plain files, so the third test
// is only for a scrambled old key.
RekeyOutcome PreviewRekeyer::rekeyBytes(QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    Streams& s = *m_streams;
    if (wholeJpegWith(bytes, s.to.upTo(size)))
        return RekeyOutcome::AlreadyDone;
    if (wholeJpegWith(bytes, s.from.upTo(size))) {
        xorInto(bytes.data(), s.change(size), size);
        return RekeyOutcome::Rekeyed;
    }
    // A plain preview (written while no key was set) takes the new key too.
    if (!s.from.plain() && wholeJpegWith(bytes, nullptr)) {
        xorInto(bytes.data(), s.to.upTo(size), size);
        return RekeyOutcome::Rekeyed;
    }
    return RekeyOutcome::Left;
}

// Returns Left without reading for a name that is not a JPEG one or a path that is not a regular
// file. It returns NotWritten when the file exists but cannot be read or replaced; the file is
// rewritten only when the outcome is Rekeyed.
RekeyOutcome PreviewRekeyer::rekeyFile(const QString& fileName, common::FileFlush flush, QString* why, int* systemError)
{
    if (systemError)
        *systemError = 0;
    QByteArray bytes;
    if (ImageKindOf(fileName) != ImageKind::Jpeg || !QFileInfo(fileName).isFile()) {
        if (why)
            *why = QStringLiteral("cannot be read as a preview");
        return RekeyOutcome::Left;
    }
    // There, but not readable now (its permissions, an input/output error).
    if (!common::ReadWholeFile(fileName, bytes)) {
        if (why)
            *why = QStringLiteral("cannot be read");
        return RekeyOutcome::NotWritten;
    }
    const RekeyOutcome outcome = rekeyBytes(bytes);
    if (outcome == RekeyOutcome::Left && why)
        *why = QStringLiteral("is neither plain nor scrambled with the old or the new key");
    if (outcome != RekeyOutcome::Rekeyed)
        return outcome;
    try {
        common::WriteFileReplacing(fileName, bytes, flush);
    } catch (const common::FileWriteError& error) {
        if (why)
            *why = error.message();
        if (systemError)
            *systemError = error.systemError();
        return RekeyOutcome::NotWritten;
    }
    return RekeyOutcome::Rekeyed;
}

// ---- Reading previews while a change is recorded

QByteArray ReadablePreviewBytes(const QByteArray& stored, const QString& key, const QString& previewDirectory)
{
    // The file is first unscrambled with the key given; only the first three bytes decide whether
    // that worked.
    const PreviewKeyState state = PreviewKeyState::of(key);
    QByteArray bytes = stored;
    if (!state.plain)
        ScrambleBytes(bytes, KeyBytes(key));
    if (beginsAsJpeg(bytes, nullptr))
        return bytes;
    const std::optional<PreviewKeyChange> change = RecordedKeyChange(previewDirectory);
    if (!change)
        return bytes;
    // Each state of the recorded change other than the caller's is tried on the stored bytes; when
    // neither gives a JPEG start, the bytes under the caller's key are returned.
    for (const PreviewKeyState& other : {change->from, change->to}) {
        if (other == state)
            continue;
        QByteArray candidate = stored;
        if (!other.plain)
            KeyStream::fromState(other.hash).apply(candidate);
        if (beginsAsJpeg(candidate, nullptr))
            return candidate;
    }
    return bytes;
}

QByteArray ReadablePreviewBytes(const QString& fileName, const QString& key)
{
    QByteArray stored;
    if (!common::ReadWholeFile(fileName, stored))
        return QByteArray();
    // The recorded change is looked up in the directory that holds the file.
    return ReadablePreviewBytes(stored, key, QFileInfo(fileName).absolutePath());
}

// ---- The marker and its lock

KeyChangeLock::KeyChangeLock(int fd, QString directory, PreviewKeyChange change)
    : m_fd(fd)
    , m_directory(std::move(directory))
    , m_change(change)
{
}

// Closing the descriptor releases the lock but leaves the marker in place, so an unfinished change
// stays recorded for takeOver.
KeyChangeLock::~KeyChangeLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<KeyChangeLock> KeyChangeLock::record(const QString& previewDirectory, const PreviewKeyChange& change,
                                                     Status& status)
{
    if (previewDirectory.isEmpty())
        throw common::FileWriteError("There is no preview directory");
    const QString marker = markerPath(previewDirectory);
    // The hidden temporary name sits in the same directory, so link can put it into place on the
    // same file system.
    QByteArray temporary =
        QFile::encodeName(QDir(previewDirectory).filePath(QStringLiteral(".") + QString::fromLatin1(kKeyChangeMarker)))
        + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throwWriteError(marker, errno);
    // throwWriteError never returns, so each call to fail ends record after the temporary file is
    // removed and closed.
    auto fail = [&](int error) {
        ::unlink(temporary.constData());
        ::close(fd);
        throwWriteError(marker, error);
    };
    // Every workstation sharing the previews reads it and may take it over.
    if (::fchmod(fd, 0664) != 0)
        fail(errno);
    // Nobody else knows the new file yet: the lock is ours.
    if (!setLock(fd))
        fail(errno);
    const QByteArray text = KeyChangeMarkerText(change);
    // A short write that sets no errno is reported as ENOSPC.
    if (::write(fd, text.constData(), static_cast<size_t>(text.size())) != text.size())
        fail(errno ? errno : ENOSPC);
    if (::fsync(fd) != 0)
        fail(errno);
    // Linked into place: never replaces a marker another program made.
    if (::link(temporary.constData(), QFile::encodeName(marker).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        ::close(fd);
        if (error == EEXIST) {
            // EEXIST means a marker is recorded already; whether its program is running is left to
            // takeOver.
            status = Status::Busy;
            return nullptr;
        }
        throwWriteError(marker, error);
    }
    ::unlink(temporary.constData());
    // The directory is flushed so the marker's name reaches the disk before any preview is
    // rewritten.
    flushDirectory(previewDirectory, false);
    status = Status::Held;
    return std::unique_ptr<KeyChangeLock>(new KeyChangeLock(fd, previewDirectory, change));
}

std::unique_ptr<KeyChangeLock> KeyChangeLock::takeOver(const QString& previewDirectory, Status& status)
{
    status = Status::None;
    if (previewDirectory.isEmpty())
        return nullptr;
    const QString marker = markerPath(previewDirectory);
    // O_NOFOLLOW makes a symbolic link at the marker's name fail to open, which is reported as
    // None.
    const int fd = ::open(QFile::encodeName(marker).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    if (!setLock(fd)) {
        ::close(fd);
        status = Status::Busy;
        return nullptr;
    }
    // The program that held it may have finished and removed it meanwhile.
    std::optional<PreviewKeyChange> change;
    // The marker may have been removed, or removed and then made anew, between open and lock; only
    // the file still under the marker's name is read, otherwise the result is None.
    if (sameFile(fd, marker))
        change = ParseKeyChangeMarker(readAll(fd));
    if (!change) {
        ::close(fd);
        return nullptr;
    }
    status = Status::Held;
    return std::unique_ptr<KeyChangeLock>(new KeyChangeLock(fd, previewDirectory, *change));
}

// A second call does nothing once the descriptor is closed.
void KeyChangeLock::finish()
{
    if (m_fd < 0)
        return;
    // The whole file system is flushed first, so every preview renamed without a flush of its own
    // reaches the disk while the marker still records the change.
    flushDirectory(m_directory, true);
    ::unlink(QFile::encodeName(markerPath(m_directory)).constData());
    flushDirectory(m_directory, false);
    ::close(m_fd);
    m_fd = -1;
}

// ---- A whole directory

RekeyTotals RekeyPreviewDirectory(const QString& previewDirectory, const PreviewKeyChange& change,
                                  const RekeyProgress& progress)
{
    RekeyTotals totals;
    const QStringList files = ListPreviewFiles(previewDirectory);
    totals.files = static_cast<int>(files.size());
    PreviewRekeyer rekeyer(change.from, change.to);
    int done = 0;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        // Once a volume has stopped the run, each remaining file is counted NotWritten with the
        // stop message as its reason, and no attempt is made to read it.
        QString why = totals.stoppedBy;
        int error = 0;
        const RekeyOutcome outcome = totals.stoppedBy.isEmpty()
                                         ? rekeyer.rekeyFile(file, common::FileFlush::Deferred, &why, &error)
                                         : RekeyOutcome::NotWritten;
        switch (outcome) {
        case RekeyOutcome::Rekeyed: ++totals.rekeyed; break;
        case RekeyOutcome::AlreadyDone: ++totals.alreadyDone; break;
        case RekeyOutcome::Left: totals.left << name + QStringLiteral(": ") + why; break;
        case RekeyOutcome::NotWritten:
            totals.notConverted << name + QStringLiteral(": ") + why;
            // No other file fits either.
            if (common::IsVolumeRefusal(error))
                totals.stoppedBy = common::SystemMessage(error);
            break;
        }
        ++done;
        // Progress is reported for every file, including those skipped after a stop, so done
        // always reaches the total.
        if (progress)
            progress(done, totals.files);
    }
    return totals;
}

qint64 LargestPreviewFile(const QString& previewDirectory)
{
    qint64 largest = 0;
    for (const QString& file : ListPreviewFiles(previewDirectory))
        largest = std::max(largest, QFileInfo(file).size());
    return largest;
}

}  // namespace kv::pictures
