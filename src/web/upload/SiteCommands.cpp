#include "web/upload/SiteCommands.h"

#include "common/TextHelpers.h"
#include "data/LoginData.h"
#include "data/SystemInfo.h"
#include "ftp/RemotePath.h"
#include "web/site/SiteLists.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace kv::web {

namespace {

const QString kUploadTitle = QStringLiteral("Uploading Reports To Web");
const QString kDeleteTitle = QStringLiteral("Deleting Data On Web Site");

// The site's sub-directories that every upload makes, in order, with the
// detail line shown while each is sent.
const struct {
    const char* name;
    const char* detail;  // nullptr: the titles stay
} kSiteDirectories[] = {
    {"detail", "Uploading Detail Pages"},
    {"preview", "Uploading Images"},
    {"images", nullptr},
};

bool isSiteDirectory(const QString& name)
{
    return std::any_of(std::begin(kSiteDirectories), std::end(kSiteDirectories),
                       [&name](const auto& d) { return name == QLatin1String(d.name); });
}

// The largest list of uploaded files read from a server.
constexpr qint64 kMaxListBytes = qint64(64) << 20;

// A local folder of the site and the files it sends.
struct LocalFolder {
    QString relative;   // empty for the top
    QStringList files;  // full paths
};

QString joinRelative(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// The folder's files and, depth first, those of its sub-folders. Links are
// never followed: nothing outside the generate directory is sent, and a
// link loop cannot make the upload endless. The lists are not sent.
void collectFolder(const QString& local, const QString& relative, std::vector<LocalFolder>& folders)
{
    LocalFolder folder{relative, {}};
    const QDir dir(local);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (relative.isEmpty() && (info.fileName() == kGeneratedListName || info.fileName() == kUploadedListName))
            continue;
        folder.files << info.absoluteFilePath();
    }
    folders.push_back(folder);
    for (const QString& sub :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name))
        collectFolder(dir.filePath(sub), joinRelative(relative, sub), folders);
}

// The generate directory in the order the upload sends it: the top, the
// standard folders (also when missing here), then the other folders.
std::vector<LocalFolder> localSite(const QString& local)
{
    std::vector<LocalFolder> collected;
    if (!local.isEmpty() && QFileInfo(local).isDir())
        collectFolder(local, QString(), collected);
    if (collected.empty())
        collected.push_back({});
    std::vector<LocalFolder> ordered{collected.front()};
    for (const auto& standard : kSiteDirectories) {
        const QString name = QString::fromLatin1(standard.name);
        bool found = false;
        for (const LocalFolder& f : collected)
            if (f.relative.section(QLatin1Char('/'), 0, 0) == name) {
                ordered.push_back(f);
                found = true;
            }
        if (!found)
            ordered.push_back({name, {}});
    }
    for (const LocalFolder& f : collected)
        if (!f.relative.isEmpty() && !isSiteDirectory(f.relative.section(QLatin1Char('/'), 0, 0)))
            ordered.push_back(f);
    return ordered;
}

QString siteDirectory(const QString& location)
{
    // "site/" and "site" are the same directory; "/" stays the root.
    QString dir = location.trimmed();
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

// The list of files the last upload stored; nothing when the server holds
// none. A list that cannot be trusted ends the command before anything is
// sent or deleted.
std::optional<SiteFiles> readUploadedList(FtpSession& session, const QString& site)
{
    const std::optional<QByteArray> bytes = session.ReadRemoteFile(site, kUploadedListName, kMaxListBytes);
    if (!bytes)
        return std::nullopt;
    ParsedSiteList list = ParseUploadedList(*bytes);
    if (!list.refusal.isEmpty())
        throw SiteError(QStringLiteral("Error: The list of uploaded files %1 cannot be trusted: %2. Nothing was sent "
                                       "or deleted; remove that file from the server to go on.")
                            .arg(ftp::JoinRemote(site, kUploadedListName), list.refusal));
    return std::move(list.files);
}

void writeUploadedList(FtpSession& session, const QString& site, const QStringList& paths)
{
    session.WriteRemoteFile(site, kUploadedListName, UploadedListBytes(paths));
}

// Deletes the listed files from the server folder by folder, then the
// folders they leave empty, deepest first, except those in `keep`; a folder
// that still holds other files stays.
void deleteListed(FtpSession& session, const QString& site, const QStringList& paths, const QStringList& keep)
{
    std::map<QString, QStringList> byFolder;
    for (const QString& path : paths) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        byFolder[slash < 0 ? QString() : path.left(slash)] << path.mid(slash + 1);
    }
    for (const auto& [folder, names] : byFolder)
        session.DeleteFiles(names, folder.isEmpty() ? site : ftp::JoinRemote(site, folder));
    QStringList folders;
    for (const auto& entry : byFolder)
        for (QString f = entry.first; !f.isEmpty(); f = f.section(QLatin1Char('/'), 0, -2))
            folders << f;
    folders.removeDuplicates();
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    for (const QString& folder : folders)
        if (!keep.contains(folder))
            session.RemoveEmptyDirectory(ftp::JoinRemote(site, folder));
}

template <class Steps>
SiteOutcome runSiteCommand(const SiteSettings& settings, FtpDisplay& display, const HostKeyQuestion& trustHostKey,
                           Steps steps)
{
    try {
        FtpSession session(display);
        session.trustHostKey = trustHostKey;
        session.PrepareSession(settings.site, settings.userName, settings.port, settings.password, settings.passive);
        steps(session);
        session.Disconnect();
        return {SiteResult::Done, QString()};
    } catch (const SiteError& e) {
        return {SiteResult::Failed, e.message()};
    } catch (const SiteStopped&) {
        return {SiteResult::Stopped, QString()};
    } catch (const ftp::FtpCanceled&) {
        return {SiteResult::Canceled, QStringLiteral("Operation Canceled")};
    }
}

}  // namespace

SiteSettings SiteSettingsFromSystem()
{
    const data::TSystemInfo& info = data::SystemInfo();
    return {.site = info.FTPSite,
            .port = info.FTPPort,
            .userName = info.FTPUserName,
            .password = info.FTPPassword,
            .location = info.FTPLocation,
            .passive = info.FTPPassive,
            .generateLocation = info.GenerateLocation,
            .userId = data::LoginData().UserID};
}

SiteOutcome UploadSite(const SiteSettings& settings, FtpDisplay& display, const HostKeyQuestion& trustHostKey)
{
    const QString site = siteDirectory(settings.location);
    std::vector<LocalFolder> folders = localSite(settings.generateLocation);
    // Pages another user's run left are his: they are not published under
    // this user's name (they may show pictures this user may not see).
    GeneratedSite generated(settings.generateLocation);
    const GeneratedSite::State listState = settings.generateLocation.isEmpty() ? GeneratedSite::State::Empty
                                                                               : generated.read();
    QStringList sending;
    QStringList localFolders;
    for (LocalFolder& folder : folders) {
        localFolders << folder.relative;
        QStringList kept;
        for (const QString& file : folder.files) {
            const QString path = joinRelative(folder.relative, QFileInfo(file).fileName());
            const auto listed = generated.files().find(path);
            if (listed != generated.files().end() && listed->second != settings.userId)
                continue;
            kept << file;
            sending << path;
        }
        folder.files = kept;
    }
    return runSiteCommand(settings, display, trustHostKey, [&](FtpSession& session) {
        if (listState == GeneratedSite::State::Refused)
            throw SiteError(QStringLiteral("Error: The list of generated files ") + generated.listPath()
                            + QStringLiteral(" cannot be trusted: ") + generated.refusal()
                            + QStringLiteral(". Nothing was sent or deleted."));
        // A name the server cannot take is refused before anything is sent.
        for (const QString& path : sending)
            if (!IsSitePath(path))
                throw SiteError(common::FormatMessage(QStringLiteral("Error: Could Not Upload File: %s%"),
                                                      path.section(QLatin1Char('/'), -1))
                                + QStringLiteral("\rA file name with a line break cannot be sent to an FTP server."));
        session.ShowTitles(kUploadTitle, QStringLiteral("Uploading Index Pages"), QString());
        session.MakeDirectoryPath(site);
        const std::optional<SiteFiles> previous = readUploadedList(session, site);
        QStringList stale;
        if (previous)
            for (const auto& entry : *previous)
                if (!sending.contains(entry.first))
                    stale << entry.first;
        // Listed before they are sent: a stopped upload leaves nothing on
        // the server that the list does not name.
        writeUploadedList(session, site, sending + stale);
        for (const LocalFolder& folder : folders) {
            for (const auto& standard : kSiteDirectories)
                if (standard.detail && folder.relative == QLatin1String(standard.name))
                    session.ShowTitles(kUploadTitle, QString::fromLatin1(standard.detail), QString());
            const QString remote = folder.relative.isEmpty() ? site : ftp::JoinRemote(site, folder.relative);
            if (!folder.relative.isEmpty())
                session.MakeDirectory(remote);
            session.UploadFiles(folder.files, remote);
        }
        // What the previous upload sent and the site no longer has.
        if (!stale.isEmpty()) {
            session.ShowTitles(kUploadTitle, QStringLiteral("Deleting Files No Longer In The Site"), QString());
            deleteListed(session, site, stale, localFolders);
        }
        writeUploadedList(session, site, sending);
    });
}

SiteOutcome DeleteSite(const SiteSettings& settings, FtpDisplay& display, const HostKeyQuestion& trustHostKey)
{
    const QString site = siteDirectory(settings.location);
    return runSiteCommand(settings, display, trustHostKey, [&](FtpSession& session) {
        session.ShowTitles(kDeleteTitle, QStringLiteral("Deleting Images"), QString());
        const std::optional<SiteFiles> listed = readUploadedList(session, site);
        if (!listed)
            throw SiteError(common::FormatMessage(QStringLiteral("Error: Nothing Was Deleted From %s%"),
                                                  site.isEmpty() ? QStringLiteral("the login directory") : site)
                            + QStringLiteral("\rThe server holds no list of the files Kestrelview uploaded there (%1); "
                                             "only files such a list names are deleted.")
                                  .arg(kUploadedListName));
        // Images and previews first, then the detail pages, then the rest.
        QStringList images, details, rest;
        for (const auto& entry : *listed) {
            const QString& path = entry.first;
            const QString first = path.contains(QLatin1Char('/')) ? path.section(QLatin1Char('/'), 0, 0) : QString();
            if (first == u"images" || first == u"preview")
                images << path;
            else if (first == u"detail")
                details << path;
            else
                rest << path;
        }
        deleteListed(session, site, images, {});
        session.ShowTitles(kDeleteTitle, QStringLiteral("Deleting Detail Pages"), QString());
        deleteListed(session, site, details, {});
        session.ShowTitles(kDeleteTitle, QStringLiteral("Deleting Index Pages"), QString());
        deleteListed(session, site, rest, {});
        session.DeleteFiles({kUploadedListName}, site);
        // The folders every upload makes, and the site's own directory last;
        // one that holds other files stays.
        for (const auto& standard : kSiteDirectories)
            session.RemoveEmptyDirectory(ftp::JoinRemote(site, QString::fromLatin1(standard.name)));
        session.RemoveEmptyDirectory(site);
    });
}

AlbumEntry ParseAlbumEntry(const QString& entry)
{
    const qsizetype first = entry.indexOf(QLatin1Char(','));
    if (first < 0)
        return {entry, QString()};
    const qsizetype second = entry.indexOf(QLatin1Char(','), first + 1);
    return {entry.left(first), second < 0 ? entry.mid(first + 1) : entry.mid(first + 1, second - first - 1)};
}

}  // namespace kv::web
