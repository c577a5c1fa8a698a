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
    if (!digit(0) || !digit(1) || !digit(2) || (text.at(0) != '4' && text.at(0) != '5') || line.at(0) != text.at(0))
        return QString();
    if (text.size() > 3 && text.at(3) != ' ' && text.at(3) != '-')
        return QString();
    return QString::fromUtf8(text).trimmed();
}

bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

}  // namespace kv::ftp
