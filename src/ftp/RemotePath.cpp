/*
 * Turns the site setting, remote directories and server answers into the plain values the client
 * works with: a protocol and host, joined and absolute paths, the names of an NLST answer, the
 * text of a negative reply, and a file's size from a long listing. The functions keep no state.
 * ListedSize relies on splitFields and wholeNumber to cut a listing line into fields and read its
 * size. WithoutPassword and HasLineBreak guard the text that goes into messages and onto the
 * control channel.
 */
#include "ftp/RemotePath.h"

#include <QStringList>

namespace kv::ftp {

SiteAddress ParseSite(const QString& site)
{
    SiteAddress address;
    QString host = site.trimmed();
    const struct {
        const char* prefix;
        Protocol protocol;
    } schemes[] = {{"ftp://", Protocol::Ftp}, {"ftps://", Protocol::Ftps}, {"sftp://", Protocol::Sftp}};
    for (const auto& s : schemes) {
        if (host.startsWith(QLatin1String(s.prefix), Qt::CaseInsensitive)) {
            address.protocol = s.protocol;
            host = host.mid(int(qstrlen(s.prefix)));
            break;
        }
    }
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    address.host = host;
    return address;
}

QString JoinRemote(const QString& directory, const QString& name)
{
    if (directory.isEmpty())
        return name;
    if (directory.endsWith(QLatin1Char('/')))
        return directory + name;
    return directory + QLatin1Char('/') + name;
}

QString AbsoluteRemote(const QString& directory, const QString& entryPath)
{
    // Splitting and rejoining drops empty parts, so "a//b/" below "/home/u" gives "/home/u/a/b",
    // and an empty directory with an empty entryPath gives "/".
    const QString full = directory.startsWith(QLatin1Char('/')) ? directory : entryPath + QLatin1Char('/') + directory;
    const QStringList parts = full.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QStringList ListedNames(const QByteArray& listing)
{
    QStringList names;
    for (const QByteArray& line : listing.split('\n')) {
        QByteArray name = line;
        if (name.endsWith('\r'))
            name.chop(1);
        // Some servers answer NLST with paths: the name is the last part.
        const qsizetype slash = name.lastIndexOf('/');
        // A line ending in "/" leaves an empty name, which the check below drops.
        if (slash >= 0)
            name = name.mid(slash + 1);
        if (!name.isEmpty() && name != "." && name != "..")
            names << QString::fromUtf8(name);
    }
    return names;
}

QString NegativeReplyLine(const QByteArray& line)
{
    const QByteArray text = line.trimmed();
    auto digit = [&text](qsizetype i) { return i < text.size() && text.at(i) >= '0' && text.at(i) <= '9'; };
    // Comparing the untrimmed line's first byte makes sure the code starts the line, so "550 No
    // such file\r\n" gives "550 No such file" but " 550 x" gives nothing.
    if (!digit(0) || !digit(1) || !digit(2) || (text.at(0) != '4' && text.at(0) != '5') || line.at(0) != text.at(0))
        return QString();
    if (text.size() > 3 && text.at(3) != ' ' && text.at(3) != '-')
        return QString();
    return QString::fromUtf8(text).trimmed();
}

bool HasLineBreak(const QString& text) { return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')); }

namespace {

// The line cut after its first `count` blank-separated fields: the fields,
// and the rest after the blanks that follow the last of them.
bool splitFields(const QByteArray& line, int count, QList<QByteArray>& fields, QByteArray& rest)
{
    fields.clear();
    qsizetype i = 0;
    const qsizetype n = line.size();
    auto blank = [&line](qsizetype at) { return line.at(at) == ' ' || line.at(at) == '\t'; };
    while (fields.size() < count) {
        while (i < n && blank(i))
            ++i;
        const qsizetype start = i;
        while (i < n && !blank(i))
            ++i;
        // No further field before the line ends means the line has fewer than count fields.
        if (start == i)
            return false;
        fields << line.mid(start, i - start);
    }
    // One blank separates the name; more belong to it.
    if (i >= n || !blank(i))
        return false;
    // Only one blank is consumed, so in "... 20:50  two" the name is " two".
    rest = line.mid(i + 1);
    return true;
}

std::optional<qint64> wholeNumber(const QByteArray& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // A sign is refused even where toLongLong would accept it, so "+5" is not read as a size.
    if (!ok || value < 0 || text.startsWith('+') || text.startsWith('-'))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<qint64> ListedSize(const QByteArray& listing, const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QByteArray wanted = name.toUtf8();
    std::optional<qint64> found;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        QList<QByteArray> fields;
        QByteArray rest;
        // A line starting with "-", "d" or "l" is read as Unix with eight fields before the name;
        // any other line is tried as DOS with three.
        if (!line.isEmpty() && (line.at(0) == '-' || line.at(0) == 'd' || line.at(0) == 'l')
            && splitFields(line, 8, fields, rest)) {
            // Unix: permissions, links, owner, group, size, month, day, time or year, name.
            if (line.at(0) == 'l') {
                const qsizetype arrow = rest.indexOf(" -> ");
                if (arrow >= 0)
                    rest.truncate(arrow);
            }
            if (rest != wanted)
                continue;
            // The name matched a directory or link, which is not a file, so nothing is returned
            // without looking at later lines.
            if (line.at(0) != '-')
                return std::nullopt;
            // The first matching line decides; an unreadable size such as "1.2k" becomes -1.
            found = wholeNumber(fields.at(4)).value_or(-1);
        } else if (splitFields(line, 3, fields, rest)) {
            // DOS: date, time, size or "<DIR>", name.
            if (rest != wanted || !fields.at(0).contains('-'))
                continue;
            if (fields.at(2) == "<DIR>")
                return std::nullopt;
            found = wholeNumber(fields.at(2)).value_or(-1);
        } else {
            continue;
        }
        return found;
    }
    // Only reached when no line named the file.
    return found;
}

QString WithoutPassword(const QString& text, const QString& password)
{
    // An empty password has nothing to hide, so the text is returned as given.
    if (password.isEmpty() || !text.contains(password))
        return text;
    return QString(text).replace(password, QStringLiteral("********"));
}

}  // namespace kv::ftp
