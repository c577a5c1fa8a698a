#pragma once

#include <QStringList>
#include <QTextStream>

namespace kv::tools {

// "upload-site DIR [--from OUT] [--user LOGIN]" sends the generate
// directory (OUT, or the GenerateLocation setting) to the catalogue's FTP
// site; "delete-site DIR [--user LOGIN]" removes the site. Both run as the
// user (the first user when none is given), who needs the "Can Upload
// HTML" right; they ask nothing, so an unknown SFTP host key is refused.
// One line per file sent or deleted; a failure prints its message and
// returns 1 (2 for a wrong command).
bool isPublishCommand(const QString& command);
int runPublishCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

extern const char* const kPublishUsage;

}  // namespace kv::tools
