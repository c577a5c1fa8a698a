/*
 * Keeps two list files of site paths, the files page generation wrote (each with a user number)
 * and the files uploaded, and uses the first to clear the generate directory without touching
 * anything else. Each list is text: a fixed header line, then one entry per line; parseList
 * refuses the whole list at the first entry that is not a plain relative path, and
 * GeneratedListBytes and UploadedListBytes write them. GeneratedSite ties a list to a directory:
 * read sets its state from the list file, add records paths, save writes the list back, and
 * removeListed or clearUnlisted delete files without following links.
 */
#include "web/site/SiteLists.h"

#include "common/FileCopy.h"
#include "common/FileOperations.h"
#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kv::web {

const QString kGeneratedListName = QStringLiteral(".kestrelview-generated");
const QString kUploadedListName = QStringLiteral(".kestrelview-uploaded");

namespace {

const QByteArray kGeneratedHeader = "Kestrelview generated files 1";
const QByteArray kUploadedHeader = "Kestrelview uploaded files 1";

// The list's lines after its header; false when the first line is not the header.
bool listLines(const QByteArray& bytes, const QByteArray& header, QList<QByteArray>& lines)
{
    // Split at LF with any CR removed, so lists with CR LF line ends read the same.
    lines = bytes.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (lines.isEmpty() || lines.first() != header)
        return false;
    lines.removeFirst();
    // Only trailing empty lines are dropped; an empty line between entries fails IsSitePath and
    // refuses the list.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

QString quoted(const QByteArray& entry)
{
    // At most 200 bytes, with control characters made spaces, so a refusal message stays one short
    // line.
    QString text = QString::fromUtf8(entry.left(200));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString notAPath(const QByteArray& entry)
{
    return QStringLiteral("it names %1, which is not a file inside the site").arg(quoted(entry));
}

const QString kNotAList = QStringLiteral("it is not a list of files written by Kestrelview");

bool isLink(const QString& path) { return QFileInfo(path).isSymLink(); }

// Removes the file or link (never a folder, never what a link points to).
bool removeFile(const QString& path)
{
    const QFileInfo info(path);
    // A link is removed even when what it points to is missing or is a folder; a missing path or a
    // real folder gives false.
    if (!info.isSymLink() && (!info.exists() || info.isDir()))
        return false;
    return QFile::remove(path);
}

// Removes everything below the folder without following links, then the
// folder itself when it is empty. A link named like the folder is removed
// as a link.
void removeTree(const QString& path, common::ProgressLabel* label, common::ProgressGauge* gauge)
{
    const QFileInfo info(path);
    // A link or plain file in the folder's place is removed as a file, and nothing behind it is
    // visited.
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        removeFile(path);
        return;
    }
    if (!info.isDir())
        return;
    const QDir dir(path);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // Only real folders are entered; a link to a folder is removed as a link.
        if (!entry.isSymLink() && entry.isDir()) {
            removeTree(entry.filePath(), label, gauge);
            continue;
        }
        if (label)
            label->setText(common::ShortenPathForDisplay(entry.filePath()));
        removeFile(entry.filePath());
        if (gauge)
            gauge->step();
    }
    // rmdir fails while anything is left inside, so a folder with an entry that could not be
    // removed stays.
    QDir().rmdir(path);
}

}  // namespace

bool IsSitePath(const QString& path)
{
    // "detail/a.html" passes; "/detail" (empty first part), "a//b", "a/../b" and "C:x" are
    // refused, as is any text over 4096 characters.
    if (path.isEmpty() || path.size() > 4096)
        return false;
    for (const QChar c : path)
        if (c == QLatin1Char('\\') || c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    // "C:x" is a drive on some systems: no part starts with a drive letter.
    return !(parts.first().size() >= 2 && parts.first().at(1) == QLatin1Char(':'));
}

namespace {

// The list's entries: with users, "user TAB path" lines; without, paths.
ParsedSiteList parseList(const QByteArray& bytes, const QByteArray& header, bool withUsers)
{
    ParsedSiteList list;
    QList<QByteArray> lines;
    if (!listLines(bytes, header, lines)) {
        list.refusal = kNotAList;
        return list;
    }
    for (const QByteArray& line : lines) {
        // Without users there is no tab and mid(0) keeps the whole line as the path.
        const qsizetype tab = withUsers ? line.indexOf('\t') : -1;
        bool ok = !withUsers;
        // The user must come before a tab that is not the first character: "3\tdetail/a.html"
        // gives user 3, while a line without a tab keeps ok false and refuses the list.
        const qint64 user = tab > 0 ? line.left(tab).toLongLong(&ok) : -1;
        const QByteArray entry = line.mid(tab + 1);
        const QString path = QString::fromUtf8(entry);
        // The UTF-8 round trip refuses bytes that are not valid UTF-8, as their decoded path would
        // name a different file.
        if (!ok || !IsSitePath(path) || path.toUtf8() != entry) {
            // Cleared so a refused list never hands out the entries read before the bad one.
            list.files.clear();
            list.refusal = notAPath(ok ? entry : line);
            return list;
        }
        // A path listed twice keeps the user of its last line.
        list.files[path] = user;
    }
    return list;
}

}  // namespace

ParsedSiteList ParseGeneratedList(const QByteArray& bytes) { return parseList(bytes, kGeneratedHeader, true); }

ParsedSiteList ParseUploadedList(const QByteArray& bytes) { return parseList(bytes, kUploadedHeader, false); }

QByteArray GeneratedListBytes(const SiteFiles& files)
{
    QByteArray bytes = kGeneratedHeader + '\n';
    for (const auto& [path, user] : files)
        bytes += QByteArray::number(user) + '\t' + path.toUtf8() + '\n';
    return bytes;
}

QByteArray UploadedListBytes(const QStringList& paths)
{
    // Sorted case-sensitively and made unique, so the same set of paths always gives the same
    // bytes.
    QStringList sorted = paths;
    sorted.sort();
    sorted.removeDuplicates();
    QByteArray bytes = kUploadedHeader + '\n';
    for (const QString& path : sorted)
        bytes += path.toUtf8() + '\n';
    return bytes;
}

// ---- The generate directory

GeneratedSite::GeneratedSite(const QString& directory)
    : m_directory(QDir::cleanPath(QFileInfo(directory).absoluteFilePath()) + QLatin1Char('/'))
{
}

QString GeneratedSite::listPath() const { return m_directory + kGeneratedListName; }

// m_directory ends in "/", so the relative path is simply appended.
QString GeneratedSite::absolute(const QString& relativePath) const { return m_directory + relativePath; }

GeneratedSite::State GeneratedSite::read()
{
    m_files.clear();
    m_refusal.clear();
    const QFileInfo list(listPath());
    // A link in the list's place counts even when broken, and it is refused rather than read
    // through.
    if (list.exists() || list.isSymLink()) {
        QByteArray bytes;
        // The list is read only up to 256 MiB (256 shifted left by 20 bytes).
        if (list.isSymLink() || !common::ReadWholeFile(listPath(), bytes, qint64(256) << 20)) {
            m_refusal = QStringLiteral("it cannot be read as a file of its own");
            return m_state = State::Refused;
        }
        ParsedSiteList parsed = ParseGeneratedList(bytes);
        m_refusal = parsed.refusal;
        m_files = std::move(parsed.files);
        return m_state = m_refusal.isEmpty() ? State::Listed : State::Refused;
    }
    const QDir dir(m_directory);
    // Without a list, a missing or empty directory is Empty; anything in it makes it Unlisted.
    if (!dir.exists() || dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return m_state = State::Empty;
    return m_state = State::Unlisted;
}

// Checks each folder on the way to the file, not the file itself: "detail/a/b.html" tests "detail"
// and then "detail/a", returning the first that is a link or not a folder.
QString GeneratedSite::blockedFolder(const QString& relativePath) const
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    QString path = m_directory;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += parts.at(i);
        const QFileInfo info(path);
        if (info.isSymLink() || (info.exists() && !info.isDir()))
            return path;
        path += QLatin1Char('/');
    }
    return QString();
}

QStringList GeneratedSite::removeListed(const Choice& chosen, common::ProgressLabel* label,
                                        common::ProgressGauge* gauge)
{
    // Collected first, since removed entries are erased from m_files during the loop below.
    QStringList picked;
    for (const auto& [path, user] : m_files)
        if (chosen(path, user))
            picked << path;
    if (gauge) {
        gauge->setRange(0, int(picked.size()));
        gauge->setPosition(0);
    }
    QStringList removed;
    QStringList folders;
    for (const QString& path : picked) {
        if (label)
            label->setText(common::ShortenPathForDisplay(absolute(path)));
        // Below a folder that is now a link the file is not the one listed.
        if (blockedFolder(path).isEmpty()) {
            const QFileInfo info(absolute(path));
            // A real folder at a listed path is neither removed nor dropped from the list.
            if (info.isSymLink() || !info.isDir()) {
                removeFile(absolute(path));
                m_files.erase(path);
                removed << path;
                // Each parent folder is recorded: "a/b/c.html" adds "a/b" and then "a".
                for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); slash > 0;
                     slash = path.lastIndexOf(QLatin1Char('/'), slash - 1))
                    folders << path.left(slash);
            }
        }
        if (gauge)
            gauge->step();
    }
    // The folders left empty, deepest first.
    folders.removeDuplicates();
    // More slashes first, so a child folder is removed before its parent can be tried.
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    for (const QString& folder : folders)
        if (blockedFolder(folder + QStringLiteral("/x")).isEmpty() && !isLink(absolute(folder)))
            QDir().rmdir(absolute(folder));
    return removed;
}

void GeneratedSite::clearUnlisted(const QStringList& extraFolders, common::ProgressLabel* label,
                                  common::ProgressGauge* gauge)
{
    const QDir dir(m_directory);
    if (gauge) {
        // The gauge range comes from common::CountFiles over the whole directory, while each step
        // below marks one removed entry.
        gauge->setRange(0, int(common::CountFiles(m_directory, QStringLiteral("*.*"), true).files));
        gauge->setPosition(0);
    }
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (label)
            label->setText(common::ShortenPathForDisplay(entry.filePath()));
        removeFile(entry.filePath());
        if (gauge)
            gauge->step();
    }
    QStringList folders = {QStringLiteral("detail"), QStringLiteral("preview"), QStringLiteral("large"),
                           QStringLiteral("images")};
    folders += extraFolders;
    folders.removeDuplicates();
    for (const QString& folder : folders)
        if (IsSitePath(folder) && !folder.contains(QLatin1Char('/')))
            removeTree(absolute(folder), label, gauge);
}

bool GeneratedSite::add(const QStringList& paths, qint64 user)
{
    bool changed = false;
    for (const QString& path : paths) {
        auto [at, inserted] = m_files.try_emplace(path, user);
        // A path counts as a change when it is new or when its user number differs.
        if (inserted || at->second != user) {
            at->second = user;
            changed = true;
        }
    }
    // A Refused site stays refused; Empty or Unlisted become Listed once a path is recorded.
    if (changed && m_state != State::Refused)
        m_state = State::Listed;
    return changed;
}

void GeneratedSite::save() const
{
    // A link in the list's place is replaced, never written through.
    if (isLink(listPath()))
        QFile::remove(listPath());
    // The whole list is written from m_files, so removals made by removeListed are saved too.
    common::WriteFileSafely(listPath(), GeneratedListBytes(m_files));
}

}  // namespace kv::web
