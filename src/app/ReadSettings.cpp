#include "app/ReadSettings.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::app {

namespace {

// An ini file larger than this is not a settings file; it is not read.
constexpr qint64 kMaxIniBytes = 1 << 20;

// The bytes of a regular file of at most kMaxIniBytes; a null array for
// anything else. A FIFO is opened without waiting for a writer and a device
// is never read, so neither can hold up or flood the start.
QByteArray readSmallRegularFile(const QString& fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxIniBytes) {
        bytes.resize(static_cast<qsizetype>(info.st_size));
        qsizetype got = 0;
        // Stops at the size seen: a file that grows meanwhile is read no further.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        if (bytes.isNull())
            bytes = QByteArray("");  // an empty file is read, not missing
    }
    ::close(fd);
    return bytes;
}

}  // namespace

TReadSettings::TReadSettings(const QString& fileName)
    : m_fileName(fileName)
{
    const QByteArray bytes = readSmallRegularFile(fileName);
    if (bytes.isNull())
        return;
    m_read = true;
    // Text as written; a binary file reads as odd lines, never as an error.
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(bytes);
    m_lines = text.split(QLatin1Char('\n'));
    for (QString& line : m_lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

QString TReadSettings::normalizedSection(const QString& section)
{
    QString s = section;
    if (!s.startsWith(QLatin1Char('[')))
        s.prepend(QLatin1Char('['));
    const qsizetype close = s.indexOf(QLatin1Char(']'));
    if (close != s.size() - 1)
        s.append(QLatin1Char(']'));
    return s;
}

void TReadSettings::selectSection(const QString& section)
{
    const QString wanted = normalizedSection(section);
    if (wanted.compare(m_section, Qt::CaseInsensitive) == 0 && !m_section.isEmpty())
        return;
    m_section = wanted;
    m_sectionLines.clear();
    const QString wantedUpper = wanted.toUpper();
    bool inside = false;
    for (const QString& line : m_lines) {
        if (line.startsWith(QLatin1Char('['))) {
            inside = line.toUpper() == wantedUpper;
            continue;
        }
        if (inside && !line.startsWith(QLatin1Char(';')))
            m_sectionLines << line;
    }
}

QString TReadSettings::ReadString(const QString& section, const QString& key, const QString& defaultValue)
{
    selectSection(section);
    // Compared letter by letter: upper-casing may change a text's length
    // ("ß" becomes "SS"), and the value must start right after the key.
    for (const QString& line : m_sectionLines)
        if (line.startsWith(key, Qt::CaseInsensitive))
            return line.mid(key.size());
    return defaultValue;
}

bool TReadSettings::ReadBool(const QString& section, const QString& key, bool defaultValue)
{
    const QString value = ReadString(section, key, QString()).toUpper();
    if (value.isEmpty())
        return defaultValue;
    if (QStringLiteral("FALSE").contains(value))
        return false;
    if (QStringLiteral("TRUE").contains(value))
        return true;
    if (QStringLiteral("NO").contains(value))
        return false;
    if (QStringLiteral("YES").contains(value))
        return true;
    return defaultValue;
}

}  // namespace kv::app
