/*
 * Reads import files and writes export files. ReadTextFileLines checks that the file exists, reads
 * it whole and rejects it as binary when the probe finds a NUL. DecodeTextBytes then chooses
 * UTF-16 by byte order mark, UTF-8 when the bytes decode without error, and Windows-1252
 * otherwise, and SplitTextLines breaks the text into lines. TextFileWriter gathers UTF-8 lines in
 * a buffer and hands them to SafeFileWriter in chunks. Any write error drops the writer and keeps
 * the system's message, so later writes do nothing and commit returns false.
 */
#include "reference/TextFiles.h"

#include "common/FileOperations.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace kv::reference {

namespace {

// Lines are gathered until the buffer reaches 256 KiB and are then written at once.
constexpr qsizetype kFlushBytes = 256 * 1024;
// Only this much of the start of the file is searched for a NUL byte.
constexpr qsizetype kBinaryProbeBytes = 64 * 1024;

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes the
// code page leaves unassigned are kept as the control characters of the
// same number, as Windows itself reads them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(const QByteArray& bytes)
{
    // Every mapped value fits in one UTF-16 unit, so the output has exactly one character per
    // byte.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *d++ = (b >= 0x80 && b <= 0x9F) ? QChar(kWindows1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> prefix)
{
    // Input shorter than the prefix never matches.
    if (bytes.size() < static_cast<qsizetype>(prefix.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char b : prefix)
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    return true;
}

bool isUtf16(const QByteArray& bytes) { return startsWith(bytes, {0xFF, 0xFE}) || startsWith(bytes, {0xFE, 0xFF}); }

}  // namespace

QString DecodeTextBytes(const QByteArray& bytes, TextEncoding* encoding)
{
    auto report = [encoding](TextEncoding e) {
        if (encoding)
            *encoding = e;
    };
    if (isUtf16(bytes)) {
        report(TextEncoding::Utf16);
        // The two-byte mark is dropped, and the rest is decoded little- or big-endian as the mark
        // says.
        QStringDecoder decoder(startsWith(bytes, {0xFF, 0xFE}) ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    // The UTF-8 mark is also stripped before the Windows-1252 fallback, so its three bytes never
    // appear as text.
    const QByteArray body = startsWith(bytes, {0xEF, 0xBB, 0xBF}) ? bytes.mid(3) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    // A single invalid sequence anywhere sends the whole file to Windows-1252. Empty input decodes
    // without error and counts as UTF-8.
    if (!utf8.hasError()) {
        report(TextEncoding::Utf8);
        return text;
    }
    report(TextEncoding::Windows1252);
    return decodeWindows1252(body);
}

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // For example, "a\r\nb\rc\n" gives "a", "b", "c", and "a\n\nb" gives "a", "", "b".
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Text without a final line break keeps its last line; empty text gives no lines.
    if (start < n)
        lines << text.mid(start);
    return lines;
}

TextFileLines ReadTextFileLines(const QString& fileName)
{
    TextFileLines result;
    const QFileInfo info(fileName);
    // An empty name, a name that does not exist and a directory all count as Missing.
    if (fileName.isEmpty() || !info.exists() || info.isDir()) {
        result.status = TextFileLines::Status::Missing;
        return result;
    }
    // Only a regular file is read: a pipe or a device could block the
    // window that asked for it forever.
    QByteArray bytes;
    if (!common::ReadWholeFile(fileName, bytes)) {
        result.status = TextFileLines::Status::Unreadable;
        return result;
    }
    // UTF-16 is exempt because its ASCII characters have a zero byte.
    if (!isUtf16(bytes) && bytes.left(kBinaryProbeBytes).contains('\0')) {
        result.status = TextFileLines::Status::Binary;
        return result;
    }
    result.lines = SplitTextLines(DecodeTextBytes(bytes, &result.encoding));
    result.status = TextFileLines::Status::Ok;
    return result;
}

TextFileWriter::TextFileWriter(const QString& fileName)
    : m_fileName(fileName)
{
}

TextFileWriter::~TextFileWriter() = default;

void TextFileWriter::failed(const common::FileWriteError& error)
{
    // With the writer gone, later flushes write nothing and commit returns false.
    m_file.reset();
    m_error = common::SystemMessage(error.systemError());
}

bool TextFileWriter::open()
{
    try {
        // Constructing the SafeFileWriter may throw FileWriteError. It is caught, and then open
        // returns false.
        m_file.emplace(m_fileName);
    } catch (const common::FileWriteError& error) {
        failed(error);
    }
    return m_file.has_value();
}

void TextFileWriter::writeLine(const QString& line)
{
    m_buffer += line.toUtf8();
    m_buffer += "\r\n";
    // A line is never split across two writes: the flush comes after the whole line and CR LF are
    // in the buffer.
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

void TextFileWriter::flush()
{
    // Without a writer, whether never opened or dropped after an error, the buffer is simply
    // discarded.
    if (m_file && !m_buffer.isEmpty()) {
        try {
            m_file->write(m_buffer);
        } catch (const common::FileWriteError& error) {
            failed(error);
        }
    }
    m_buffer.clear();
}

bool TextFileWriter::commit()
{
    // A write failure in this last flush leaves no writer, so commit returns false.
    flush();
    if (!m_file)
        return false;
    try {
        m_file->commit();
    } catch (const common::FileWriteError& error) {
        failed(error);
        return false;
    }
    // The writer is released once the file is in place, so a second commit returns false.
    m_file.reset();
    return true;
}

}  // namespace kv::reference
