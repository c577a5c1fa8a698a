#pragma once

#include "common/ProgramFolders.h"

#include <QMap>
#include <QString>
#include <QUrl>

namespace kv::common {

// The user guide: HTML pages in ShippedFolder + "help/", its contents page
// "index.html", and "contexts.tsv", the table from a window's help context
// number to its page and anchor.
QString HelpGuideFolder(const QString& programDir);
// The guide's contents page, or empty when the guide is not installed.
QString HelpContentsFile(const QString& programDir);

struct HelpTopic {
    QString page;    // relative to the guide folder, e.g. "places.html"
    QString anchor;  // may be empty
    QString title;
};
using HelpContexts = QMap<int, HelpTopic>;

// Reads the context table: one line "NUMBER<TAB>page.html#anchor<TAB>title".
// Empty lines and lines starting with "#" are skipped; a line that is not of
// this form, a number that is not a positive whole number, a page that
// leaves the guide folder (absolute, "..", a scheme) are skipped too and
// counted in *rejected. A number given twice keeps its first line.
HelpContexts ReadHelpContexts(const QByteArray& text, int* rejected = nullptr);

// The page of a help context: its page and anchor in the guide, or the
// contents page when the context is not in the table.
QUrl HelpTopicUrl(const QString& guideFolder, const HelpContexts& contexts, int context);

// Whether the user guide is installed, found once at start-up; windows
// enable their "Help" buttons by it.
bool HelpAvailable();
void SetHelpAvailable(bool available);

}  // namespace kv::common
