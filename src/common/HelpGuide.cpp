/*
 * Locates the user guide under the shipped folder, parses its tab-separated context table into a
 * map from context number to page, anchor and title, and turns a context number into a local file
 * URL. ReadHelpContexts builds the map that HelpTopicUrl looks up. The availability flag is a
 * plain process-wide value with no locking.
 */
#include "common/HelpGuide.h"

#include "common/FileOperations.h"

#include <QDir>
#include <QFileInfo>

namespace kv::common {

namespace {
// Stays false until SetHelpAvailable is called.
bool g_helpAvailable = false;
}  // namespace

bool HelpAvailable() { return g_helpAvailable; }

void SetHelpAvailable(bool available) { g_helpAvailable = available; }

QString HelpGuideFolder(const QString& programDir) { return ShippedFolder(programDir) + QStringLiteral("help/"); }

QString HelpContentsFile(const QString& programDir)
{
    const QString file = HelpGuideFolder(programDir) + QStringLiteral("index.html");
    // Empty when index.html is missing or is not a regular file, so callers can test isEmpty().
    return QFileInfo(file).isFile() ? file : QString();
}

namespace {

// A page inside the guide folder: a plain relative path without "..".
bool isGuidePage(const QString& page)
{
    // A colon (a drive letter or a URL scheme) or a backslash is refused, so only forward-slash
    // paths below the folder pass.
    if (page.isEmpty() || QDir::isAbsolutePath(page) || page.contains(QLatin1Char(':'))
        || page.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = page.split(QLatin1Char('/'));
    // An empty part comes from doubled, leading or trailing slashes, e.g. "a//b.html" or "dir/",
    // so those are refused along with "..".
    return !parts.contains(QStringLiteral("..")) && !parts.contains(QString());
}

}  // namespace

HelpContexts ReadHelpContexts(const QByteArray& text, int* rejected)
{
    HelpContexts contexts;
    int bad = 0;
    // Each line is decoded on its own; trimmed() also drops the CR that a CRLF file leaves before
    // '\n'.
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        bool isNumber = false;
        // fields.value() gives an empty string past the end, so a missing column fails the checks
        // instead of reading out of range. Example: "12\tplaces.html#top\tPlaces" gives context
        // 12, page "places.html", anchor "top", title "Places".
        const int context = fields.value(0).trimmed().toInt(&isNumber);
        const QString target = fields.value(1).trimmed();
        const QString page = target.section(QLatin1Char('#'), 0, 0);
        if (fields.size() < 2 || !isNumber || context <= 0 || !isGuidePage(page)
            || target.count(QLatin1Char('#')) > 1) {
            ++bad;
            continue;
        }
        // If a number repeats, the later line is dropped but is not counted as rejected.
        if (!contexts.contains(context))
            contexts.insert(context, {page, target.section(QLatin1Char('#'), 1), fields.value(2).trimmed()});
    }
    if (rejected)
        *rejected = bad;
    return contexts;
}

QUrl HelpTopicUrl(const QString& guideFolder, const HelpContexts& contexts, int context)
{
    // A context that is not in the map opens index.html with no fragment.
    const auto found = contexts.constFind(context);
    QUrl url = QUrl::fromLocalFile(
        QDir(guideFolder).filePath(found == contexts.cend() ? QStringLiteral("index.html") : found->page));
    if (found != contexts.cend() && !found->anchor.isEmpty())
        url.setFragment(found->anchor);
    return url;
}

}  // namespace kv::common
