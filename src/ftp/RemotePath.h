#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv::ftp {

// How a server is reached: a plain host name is FTP; "ftps://host" is FTP
// over explicit TLS (AUTH TLS on the control port); "sftp://host" is SFTP.
enum class Protocol { Ftp, Ftps, Sftp };

struct SiteAddress {
    Protocol protocol = Protocol::Ftp;
    QString host;
};

// The site setting split into its protocol and host; a trailing "/" and
// surrounding blanks are dropped.
SiteAddress ParseSite(const QString& site);

// A remote directory and a name joined by one "/": an empty directory
// gives the name alone (relative to the login directory), "/" gives "/name",
// and a directory ending in "/" gets no second one.
QString JoinRemote(const QString& directory, const QString& name);

// The directory as an absolute path: absolute ones as given, relative ones
// below entryPath (the login directory); repeated and trailing "/" dropped,
// "/" for the root.
QString AbsoluteRemote(const QString& directory, const QString& entryPath);

// The names of an NLST answer: one a line (CR LF or LF), the last part of
// a line that is a path, without empty lines, "." and "..".
QStringList ListedNames(const QByteArray& listing);

// A line the server sent on the control channel as the text of a negative
// reply (4xx or 5xx), trimmed; empty for any other line. A reply line
// starts with its three-digit code and a blank or "-" (or ends there); the
// other lines of a multi-line reply do not, and are never taken for a
// reply of their own even when they start with a digit.
QString NegativeReplyLine(const QByteArray& line);

// Whether the text holds a carriage return or line feed, which would end a
// command on the control channel early.
bool HasLineBreak(const QString& text);

// The size the server's long listing (LIST, or an SFTP directory read)
// gives for the file of that name: nothing when no line names it, -1 when
// the line that does gives no readable size. Unix lines ("-rw-r--r-- 1 u g
// 351588 Dec 13 20:50 name") and DOS lines ("12-13-26 08:50PM 351588
// name") are read; directories and links are not files.
std::optional<qint64> ListedSize(const QByteArray& listing, const QString& name);

// The text with every occurrence of the password replaced by "********":
// no message, log line or output may show it, even when a server's reply
// repeats it.
QString WithoutPassword(const QString& text, const QString& password);

}  // namespace kv::ftp
