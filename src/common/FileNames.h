#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kv::common {

// File names are bytes to the system and text to the program (and the
// catalogue). Bytes that are UTF-8 are read as such. Any other byte of 0x80
// or above (an old Latin-1 name from another system, say "caf\xE9.jpg")
// becomes one character of the private-use range U+EF80..U+EFFF (the byte
// plus U+EF00); the bytes of a UTF-8 character that itself lies in that
// range are kept the same way, one character each. So every name reads as
// text and that text gives back exactly its bytes: such a name is
// catalogued, compared and found again like any other. Qt's own file
// classes know nothing of this: every path that may hold such a name is
// turned into bytes here before it reaches the system.
QString PathFromNative(const QByteArray& native);
QByteArray NativePath(const QString& path);

// Whether the text holds a kept byte (a name that is not UTF-8).
bool HoldsKeptBytes(const QString& path);

// The same tests and changes Qt's file classes make, on the path's own
// bytes. Links are followed.
bool PathExists(const QString& path);     // anything of that name
bool NameTaken(const QString& path);      // the same, a link to nothing too
bool IsRegularFile(const QString& path);  // a file (not a directory, pipe or device)
bool IsDirectory(const QString& path);
qint64 FileSize(const QString& path);         // -1 when there is no such file
QDateTime FileModified(const QString& path);  // invalid when there is no such file
bool SetFileModified(const QString& path, const QDateTime& when);
bool RemoveFile(const QString& path);  // a file or a link, never a directory
// Whether two files hold the same bytes (read a piece at a time).
bool SameContents(const QString& a, const QString& b);

}  // namespace kv::common
