#pragma once

#include <QStringList>
#include <QTextStream>

namespace kv::tools {

// "generate-album DIR ALBUM_ID OUT [--replace]": the album's pictures,
// found as the upload window finds them, become the search result, and the
// album's two templates make the site in OUT, with the rights and
// permitted ratings of the logged-on user: the pages "Upload Pictures"
// makes. OUT keeps the list of generated files; an
// OUT that holds files but no list is cleared only with --replace. Prints
// each page written; a refusal or failure is printed with exit 1.
bool isWebCommand(const QString& command);
int runWebCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

extern const char* const kWebUsage;

}  // namespace kv::tools
