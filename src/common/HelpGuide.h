#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

namespace kv::common {

// The folder of the files the program ships (templates, background, the
// user guide): "<program>/../share/kestrelview/" when it exists (an
// installed program, or the build tree's copy), else the program's own
// folder. Always ends with the separator.
QString ShippedFolder(const QString& programDir);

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

}  // namespace kv::common
