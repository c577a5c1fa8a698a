#pragma once

#include <QStringList>
#include <QTextStream>

namespace kv::tools {

// "import-legacy LEGACY_DIR NEW_DIR [--map-path OLD=NEW]... [--previews DIR]":
// makes a new catalogue in NEW_DIR from the legacy engine's table files in
// LEGACY_DIR with their previews, and prints the import's report (also kept
// in NEW_DIR). Progress goes to the error stream; Ctrl+C stops the import
// with nothing written. On failure it prints why, leaves no NEW_DIR and
// returns 1 (2 for a wrong command).
bool isLegacyCommand(const QString& command);
int runLegacyCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

extern const char* const kLegacyUsage;

}  // namespace kv::tools
