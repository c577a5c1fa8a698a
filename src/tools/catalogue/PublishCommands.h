#pragma once

#include <QStringList>
#include <QTextStream>

namespace kv::tools {

// "upload-site DIR [--from OUT]" sends the generate directory (OUT, or the
// GenerateLocation setting; refused when it is not a folder of its own) to
// the catalogue's FTP site and deletes what the previous upload sent and
// the site no longer has; "delete-site DIR" removes the files the site's
// list of uploaded files names. Both run as the logged-on user, who needs
// the "Can Upload HTML" right; they ask nothing, so an unknown SFTP host
// key is refused.
// One line per file sent or deleted; a failure prints its message and
// returns 1 (2 for a wrong command).
bool isPublishCommand(const QString& command);
int runPublishCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

extern const char* const kPublishUsage;

}  // namespace kv::tools
