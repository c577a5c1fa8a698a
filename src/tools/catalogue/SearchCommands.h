#pragma once

#include <QStringList>
#include <QTextStream>

namespace kv::tools {

// "find DIR [--user LOGIN] WORDS...": the quick search of the program, with
// the permitted ratings of the user (user 1 when none is given). Prints the
// ID and description of each picture found (TAB between them), in
// description order; nothing found is said on the error stream with exit 1.
// A writable catalogue's index is built or brought up to date first (its
// progress on the error stream); a read-only one (a directory that cannot
// be written) is searched as it is.
bool isSearchCommand(const QString& command);
int runSearchCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

extern const char* const kSearchUsage;

}  // namespace kv::tools
