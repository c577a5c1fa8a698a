/*
 * Opens a legacy table file through pxlib and checks its header against the file's real size. It
 * then reads records one at a time into a buffer, and value() decodes single fields from that
 * buffer by type. The constructor works out each field's offset in the record from the header's
 * field lengths. When memos are wanted, it also opens the memo file through a custom stdio stream,
 * and value() resets and checks that stream's read-past-end flag around each memo read.
 * readRecord() must run before value(), which decodes the record read last; a file that cannot be
 * read at all is thrown as LegacyFileError, while a single unreadable memo becomes a Broken value.
 */
#include "legacy/LegacyTableFile.h"

#include "legacy/PxDocument.h"

#include <QFile>
#include <QFileInfo>

#include "legacy/Paradox.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kv::legacy {

namespace {

struct TypeName {
    int code;
    const char* name;
};
// Searched in order by LegacyTypeName; a code not listed here (0x07, for one) gives an empty name
// and so counts as unknown to IsKnownLegacyType.
const TypeName kTypeNames[] = {
    {0x01, "Alpha"},  {0x02, "Date"},    {0x03, "Short"}, {0x04, "Long"},      {0x05, "Money"},
    {0x06, "Number"}, {0x09, "Logical"}, {0x0C, "Memo"},  {0x0D, "Binary"},    {0x0E, "Formatted Memo"},
    {0x0F, "OLE"},    {0x10, "Graphic"}, {0x14, "Time"},  {0x15, "Timestamp"}, {0x16, "Autoincrement"},
    {0x17, "BCD"},    {0x18, "Bytes"},
};

// The memo file is handed to pxlib through a stream that reports one byte
// more than the file has. pxlib 0.6.8 (Debian's) overruns a stack buffer
// while it lists the blocks of a memo file whose size is a whole number of
// 4 KB blocks, which every sound memo file is; for any other size it skips
// that listing, which reading memos does not need.
// The stream also tells when pxlib asked for bytes past the end of the file
// (a memo file cut off), which pxlib itself does not notice.
struct MemoStream {
    int fd = -1;
    off_t size = 0;      // the file's
    // SEEK_END is measured from this, not from size, so pxlib sees a file one or two bytes longer
    // than it is.
    off_t reported = 0;  // what the stream claims
    off_t position = 0;
    // Raised whenever a read asks for any byte at or past the real size, even when part of the
    // request could be served; value() lowers it before each memo.
    bool readPastEnd = false;
};

// Reads come only from the real file, with pread at the stream's own position, so seeks past the
// real end succeed but reading there returns 0 bytes.
ssize_t memoRead(void* cookie, char* buffer, size_t size)
{
    auto* s = static_cast<MemoStream*>(cookie);
    if (s->position + off_t(size) > s->size)
        s->readPastEnd = true;
    if (s->position >= s->size)
        return 0;
    // Clipped to the bytes left: asking for 100 bytes 10 bytes before the end returns 10 and has
    // already raised readPastEnd.
    const ssize_t n = ::pread(s->fd, buffer, std::min<size_t>(size, size_t(s->size - s->position)), s->position);
    // A failed pread returns -1 and leaves the position where it was.
    if (n > 0)
        s->position += n;
    return n;
}

// Any position at or beyond zero is accepted, even past the reported size; only a negative target
// fails, with EINVAL.
int memoSeek(void* cookie, off64_t* offset, int whence)
{
    auto* s = static_cast<MemoStream*>(cookie);
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = s->position;
    else if (whence == SEEK_END)
        base = s->reported;
    const off_t target = base + *offset;
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    s->position = target;
    *offset = target;
    return 0;
}

// Frees the MemoStream along with the descriptor, so the readPastEnd pointer handed out by
// openMemoStream points at live memory only while the stream is open.
int memoClose(void* cookie)
{
    auto* s = static_cast<MemoStream*>(cookie);
    const int rc = ::close(s->fd);
    delete s;
    return rc;
}

// readPastEnd is an out-parameter: on success it is pointed at the new stream's own flag; on
// failure nullptr is returned and it is left as it was.
FILE* openMemoStream(const QString& path, bool*& readPastEnd)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto* s = new MemoStream;
    s->fd = fd;
    s->size = ::lseek(fd, 0, SEEK_END);
    // Example: a file of 8192 bytes reports 8193; one of 12287 would report 12288, a whole number
    // of 4 KB blocks, so it gets 2 and reports 12289 instead.
    s->reported = s->size + ((s->size + 1) % 4096 == 0 ? 2 : 1);
    cookie_io_functions_t io{};
    io.read = memoRead;
    io.seek = memoSeek;
    io.close = memoClose;
    // From here the stream owns s, which memoClose frees.
    FILE* f = fopencookie(s, "r", io);
    if (!f) {
        ::close(fd);
        delete s;
        return nullptr;
    }
    // Whole reads: a buffer would read ahead past the end of every file.
    std::setvbuf(f, nullptr, _IONBF, 0);
    readPastEnd = &s->readPastEnd;
    return f;
}

// The Null test for fixed-size fields; a size of 0 counts as all zero.
bool allZero(const char* data, int size)
{
    for (int i = 0; i < size; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

}  // namespace

QString LegacyTypeName(int code)
{
    for (const TypeName& t : kTypeNames)
        if (t.code == code)
            return QString::fromLatin1(t.name);
    return {};
}

// Known means named in kTypeNames, so this and LegacyTypeName cannot disagree.
bool IsKnownLegacyType(int code) { return !LegacyTypeName(code).isEmpty(); }

// Graphic counts here, so a table with a graphic field still needs its memo file opened, although
// value() reads that field as Null.
bool IsMemoType(int code)
{
    return code == pxfMemoBLOb || code == pxfFmtMemoBLOb || code == pxfBLOb || code == pxfOLE || code == pxfGraphic;
}

// Order matters: the header is validated before m_record is sized from it, and the memo file is
// opened only after m_fields is filled, since hasMemoFields() reads it.
LegacyTableFile::LegacyTableFile(const QString& path, const QString& memoPath, bool readMemos)
    : m_path(path)
    , m_px(std::make_unique<PxDocument>())
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw LegacyFileError(QStringLiteral("%1 cannot be found.").arg(path));
    m_fileSize = info.size();
    if (PX_open_file(m_px->get(), QFile::encodeName(path).constData()) < 0)
        throw LegacyFileError(QStringLiteral("%1 is not a table file that can be read (%2).").arg(path, pxMessage()));
    const pxhead_t* head = m_px->get()->px_head;
    if (head->px_filetype != pxfFileTypIndexDB && head->px_filetype != pxfFileTypNonIndexDB)
        throw LegacyFileError(QStringLiteral("%1 is not a table file: it is an index.").arg(path));
    int offset = 0;
    // Offsets are the running sum of field lengths: lengths 10, 4 and 8 give offsets 0, 10 and 14
    // and a 22-byte record, which must equal the header's record size.
    for (int i = 0; i < head->px_numfields; ++i) {
        const pxfield_t& f = head->px_fields[i];
        m_fields.push_back(
            {QByteArray(f.px_fname ? f.px_fname : ""), static_cast<unsigned char>(f.px_ftype), f.px_flen});
        m_offsets.push_back(offset);
        offset += f.px_flen;
    }
    if (offset != head->px_recordsize || head->px_numrecords < 0)
        throw LegacyFileError(QStringLiteral("%1 is damaged: its header does not describe its records.").arg(path));
    // Every block the header counts must be there at least to its start.
    const qint64 blockSize = qint64(head->px_maxtablesize) * 0x400;
    // Example: a 2048-byte header, px_maxtablesize 4 (4096-byte blocks) and 3 blocks need at least
    // 2048 + 2 * 4096 + 6 = 10246 bytes.
    if (m_fileSize < head->px_headersize
        || (head->px_fileblocks > 0 && m_fileSize < head->px_headersize + (head->px_fileblocks - 1) * blockSize + 6))
        throw LegacyFileError(QStringLiteral("%1 is shorter than its header says: the file was cut off.").arg(path));
    m_record.resize(head->px_recordsize);

    // With readMemos false, memo fields are still listed, but no memo file is opened and
    // m_memoReadPastEnd stays null, so value() skips its past-end check.
    if (readMemos && hasMemoFields()) {
        if (memoPath.isEmpty() || !QFileInfo(memoPath).isFile())
            throw LegacyFileError(
                QStringLiteral("The memo file of %1 cannot be found (%2).")
                    .arg(path, memoPath.isEmpty() ? info.completeBaseName() + QStringLiteral(".mb") : memoPath));
        // A memo file begins with a header block of 4 KB.
        const qint64 memoSize = QFileInfo(memoPath).size();
        // Rejected before the stream is made, so pxlib never opens a memo file shorter than its
        // header block.
        if (memoSize < 4096)
            throw LegacyFileError(
                QStringLiteral("The memo file %1 is damaged: it is too short (%2 bytes) to hold even its "
                               "header.")
                    .arg(memoPath)
                    .arg(memoSize));
        FILE* memo = openMemoStream(memoPath, m_memoReadPastEnd);
        if (!memo)
            throw LegacyFileError(QStringLiteral("The memo file %1 cannot be read: %2.")
                                      .arg(memoPath, QString::fromLocal8Bit(std::strerror(errno))));
        // Handed to the document before anything below can throw, so a failure to open the blob
        // still leaves the stream with an owner.
        m_px->adoptStream(memo);
        pxblob_t* blob = PX_new_blob(m_px->get());
        // Cleared so that the error below quotes only what opening the blob said.
        m_px->clearMessages();
        if (!blob || PX_open_blob_fp(blob, memo) < 0)
            throw LegacyFileError(QStringLiteral("The memo file %1 cannot be read (%2).").arg(memoPath, pxMessage()));
        m_px->get()->px_blob = blob;
        m_px->clearMessages();  // the size it was told, see MemoStream
    }
}

LegacyTableFile::~LegacyTableFile() = default;

QString LegacyTableFile::pxMessage() const { return m_px->messageText(); }

bool LegacyTableFile::hasMemoFields() const
{
    for (const LegacyField& f : m_fields)
        if (IsMemoType(f.type))
            return true;
    return false;
}

// The constructor has already refused a negative count, so this is zero or more.
int LegacyTableFile::recordCount() const { return m_px->get()->px_head->px_numrecords; }
int LegacyTableFile::codePage() const { return m_px->get()->px_head->px_doscodepage; }
qint64 LegacyTableFile::lastAutoIncrement() const { return m_px->get()->px_head->px_autoinc; }
bool LegacyTableFile::passwordProtected() const { return m_px->get()->px_head->px_encryption != 0; }

// Overwrites m_record in place, so the fields of one record must be taken with value() before the
// next call; messages number records from 1 (index + 1).
void LegacyTableFile::readRecord(int index)
{
    int deleted = 0;
    pxdatablockinfo_t where{};
    m_px->clearMessages();
    if (!PX_get_record2(m_px->get(), index, m_record.data(), &deleted, &where))
        throw LegacyFileError(
            QStringLiteral("%1: record %2 cannot be read (%3).").arg(m_path).arg(index + 1).arg(pxMessage()));
    // pxlib reads past the end of a cut-off file without a word.
    if (where.recordpos < 0 || where.recordpos + m_record.size() > m_fileSize)
        throw LegacyFileError(QStringLiteral("%1 is shorter than its records: the file was cut off at record %2.")
                                  .arg(m_path)
                                  .arg(index + 1));
}

// field must lie in 0 to fields().size() - 1, which is not checked, and readRecord must have
// succeeded; any read that fails or finds Null leaves the value Null.
LegacyValue LegacyTableFile::value(int field)
{
    const LegacyField& f = m_fields[size_t(field)];
    char* data = m_record.data() + m_offsets[size_t(field)];
    pxdoc_t* doc = m_px->get();
    LegacyValue v;
    // The numeric readers' own Null test reads beyond a four-byte field on
    // 64-bit machines; a Null field is all zero bytes.
    switch (f.type) {
    case pxfAlpha: {
        char* text = nullptr;
        if (PX_get_data_alpha(doc, data, f.length, &text) > 0 && text) {
            v.kind = LegacyValue::Kind::Bytes;
            // Capped at the field's length, so text with no terminator inside the field still
            // stops at its end.
            v.bytes = QByteArray(text, qsizetype(qstrnlen(text, size_t(f.length))));
        }
        if (text)
            doc->free(doc, text);
        break;
    }
    case pxfDate:
    case pxfLong:
    case pxfAutoInc:
    case pxfTime: {
        long n = 0;
        // All four types share the 4-byte long reader; an all-zero field is Null, not 0.
        if (!allZero(data, 4) && PX_get_data_long(doc, data, 4, &n) > 0) {
            v.kind = LegacyValue::Kind::Integer;
            v.integer = n;
        }
        break;
    }
    case pxfShort: {
        short n = 0;
        // Read without the zero test, so pxlib's own result decides whether it is Null.
        if (PX_get_data_short(doc, data, 2, &n) > 0) {
            v.kind = LegacyValue::Kind::Integer;
            v.integer = n;
        }
        break;
    }
    case pxfLogical: {
        char b = 0;
        if (PX_get_data_byte(doc, data, 1, &b) > 0) {
            v.kind = LegacyValue::Kind::Integer;
            // Any nonzero stored byte becomes 1.
            v.integer = b != 0 ? 1 : 0;
        }
        break;
    }
    case pxfNumber:
    case pxfCurrency:
    case pxfTimestamp: {
        double d = 0;
        if (PX_get_data_double(doc, data, 8, &d) > 0) {
            v.kind = LegacyValue::Kind::Float;
            v.number = d;
        }
        break;
    }
    case pxfBCD: {
        char* text = nullptr;
        // The decimal count comes from the header's field entry, because LegacyField does not keep
        // it.
        if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(data), doc->px_head->px_fields[field].px_fdc, &text)
                > 0
            && text) {
            // Written with the locale's decimal point.
            QByteArray number(text);
            const char point = std::localeconv() ? std::localeconv()->decimal_point[0] : '.';
            // Example: where the locale's decimal point is ',', "12,50" becomes "12.50"; only the
            // first character of the locale's point is replaced.
            number.replace(point, '.');
            v.kind = LegacyValue::Kind::Bytes;
            v.bytes = number;
        }
        if (text)
            doc->free(doc, text);
        break;
    }
    case pxfBytes:
        // An all-zero Bytes field is Null, so a stored value made only of zero bytes cannot be
        // told from an empty one.
        if (!allZero(data, f.length)) {
            v.kind = LegacyValue::Kind::Bytes;
            v.bytes = QByteArray(data, f.length);
        }
        break;
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
    case pxfBLOb:
    case pxfOLE: {
        int modification = 0;
        int size = 0;
        char* bytes = nullptr;
        m_px->clearMessages();
        // Lowered before each read, so a past-end read on an earlier memo does not mark this one.
        if (m_memoReadPastEnd)
            *m_memoReadPastEnd = false;
        const int rc = PX_get_data_blob(doc, data, f.length, &modification, &size, &bytes);
        // A past-end read wins over pxlib's result, since the bytes pxlib returned were built from
        // a short read.
        if (m_memoReadPastEnd && *m_memoReadPastEnd) {
            v.kind = LegacyValue::Kind::Broken;
            v.why = QStringLiteral("the memo file ends before it");
        } else if (rc > 0 && bytes) {
            v.kind = LegacyValue::Kind::Bytes;
            v.bytes = QByteArray(bytes, size);
        } else if (rc < 0 && !m_px->messages().isEmpty()) {
            v.kind = LegacyValue::Kind::Broken;
            v.why = pxMessage();
        }
        if (bytes)
            doc->free(doc, bytes);
        break;
    }
    default: break;  // graphics and types no engine knows are not read
    }
    return v;
}

}  // namespace kv::legacy
