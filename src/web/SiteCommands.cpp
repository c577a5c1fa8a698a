/*
 * Runs the two site commands over an FTP session and answers a few questions the web-page
 * generation asks. UploadSite and DeleteSite both pass their steps to runSiteCommand, which opens
 * the session from SiteSettings, runs the steps and turns the three expected exception kinds into
 * a SiteOutcome. An upload sends the generate directory's top-level files, then the standard
 * sub-directories in kSiteDirectories order, then every other local sub-directory depth first. A
 * delete removes the standard directories and then the site directory. The album site generator is
 * one std::function in a function-local static; it is empty until setAlbumSiteGenerator stores
 * one.
 */
#include "web/SiteCommands.h"

#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "data/SystemInfo.h"
#include "ftp/RemotePath.h"

#include <QDir>
#include <QFileInfo>

namespace kv::web {

namespace {

const QString kUploadTitle = QStringLiteral("Uploading Reports To Web");
const QString kDeleteTitle = QStringLiteral("Deleting Data On Web Site");

// The site's sub-directories that every upload makes, in order, with the
// detail line shown while each is sent.
const struct {
    // Used both as the local sub-directory name under the generate directory and as the remote
    // name under the site directory.
    const char* name;
    const char* detail;  // nullptr: the titles stay
} kSiteDirectories[] = {
    {"detail", "Uploading Detail Pages"},
    {"preview", "Uploading Images"},
    {"images", nullptr},
};

// Only plain files directly in the directory, hidden ones included, as absolute paths sorted by
// name; a directory that is missing gives no files.
QStringList filesOf(const QString& directory)
{
    QStringList files;
    const QDir dir(directory);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        files << info.absoluteFilePath();
    return files;
}

QStringList subDirectoriesOf(const QString& directory)
{
    // Links to directories are not followed: a link loop cannot make the
    // upload endless, and nothing outside the generate directory is sent.
    return QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
}

// The local directory and everything below it, depth first.
void uploadTree(FtpSession& session, const QString& local, const QString& remote)
{
    // The remote directory is made before its files and before any child, so each child's parent
    // already exists on the server.
    session.MakeDirectory(remote);
    session.UploadFiles(filesOf(local), remote);
    for (const QString& sub : subDirectoriesOf(local))
        uploadTree(session, QDir(local).filePath(sub), ftp::JoinRemote(remote, sub));
}

// Trailing slashes are chopped while more than one character is left: "  site//  " gives "site",
// "//" gives "/".
QString siteDirectory(const QString& location)
{
    // "site/" and "site" are the same directory; "/" stays the root.
    QString dir = location.trimmed();
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

// Steps is any callable taking the session; it runs between PrepareSession and Disconnect. Only
// SiteError, SiteStopped and FtpCanceled become outcomes; any other exception passes to the
// caller.
template <class Steps>
SiteOutcome runSiteCommand(const SiteSettings& settings, FtpDisplay& display, const HostKeyQuestion& trustHostKey,
                           Steps steps)
{
    try {
        FtpSession session(display);
        // Attached before PrepareSession so the question is already in place for everything the
        // session does.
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
        // Unlike Stopped, a cancel carries a fixed message for the caller to show.
        return {SiteResult::Canceled, QStringLiteral("Operation Canceled")};
    }
}

}  // namespace

// Copies each field of the system information record as stored; nothing is checked or trimmed
// here.
SiteSettings SiteSettingsFromSystem()
{
    const data::TSystemInfo& info = data::SystemInfo();
    return {.site = info.FTPSite,
            .port = info.FTPPort,
            .userName = info.FTPUserName,
            .password = info.FTPPassword,
            .location = info.FTPLocation,
            .passive = info.FTPPassive,
            .generateLocation = info.GenerateLocation};
}

SiteOutcome UploadSite(const SiteSettings& settings, FtpDisplay& display, const HostKeyQuestion& trustHostKey)
{
    const QString local = settings.generateLocation;
    const QString site = siteDirectory(settings.location);
    return runSiteCommand(settings, display, trustHostKey, [&](FtpSession& session) {
        session.ShowTitles(kUploadTitle, QStringLiteral("Uploading Index Pages"), QString());
        session.MakeDirectoryPath(site);
        // An empty generate location must not reach QDir, which would take it as the current
        // directory; the site directory is still made but nothing is sent.
        session.UploadFiles(local.isEmpty() ? QStringList() : filesOf(local), site);
        // The standard names handled here, so the last loop does not send them a second time.
        QStringList done;
        for (const auto& standard : kSiteDirectories) {
            const QString name = QString::fromLatin1(standard.name);
            if (standard.detail)
                session.ShowTitles(kUploadTitle, QString::fromLatin1(standard.detail), QString());
            const QString sub = local.isEmpty() ? QString() : QDir(local).filePath(name);
            const QString remote = ftp::JoinRemote(site, name);
            // Sent only when it is a real directory; a link of that name is treated as missing,
            // the same rule subDirectoriesOf keeps for the other directories.
            if (!sub.isEmpty() && QFileInfo(sub).isDir() && !QFileInfo(sub).isSymLink()) {
                uploadTree(session, sub, remote);
            } else {
                // Made even when there is nothing to send.
                session.MakeDirectory(remote);
                session.UploadFiles({}, remote);
            }
            done << name;
        }
        // The remaining local sub-directories, sorted by name; the comparison with done is
        // case-sensitive, so a local "Detail" is sent as a directory of its own.
        if (!local.isEmpty())
            for (const QString& sub : subDirectoriesOf(local))
                if (!done.contains(sub))
                    uploadTree(session, QDir(local).filePath(sub), ftp::JoinRemote(site, sub));
    });
}

SiteOutcome DeleteSite(const SiteSettings& settings, FtpDisplay& display, const HostKeyQuestion& trustHostKey)
{
    const QString site = siteDirectory(settings.location);
    return runSiteCommand(settings, display, trustHostKey, [&](FtpSession& session) {
        // Each title is shown before the removals it names; the site directory is removed last,
        // after the directories inside it.
        session.ShowTitles(kDeleteTitle, QStringLiteral("Deleting Images"), QString());
        session.RemoveDirectory(ftp::JoinRemote(site, QStringLiteral("images")), true);
        session.RemoveDirectory(ftp::JoinRemote(site, QStringLiteral("preview")), true);
        session.ShowTitles(kDeleteTitle, QStringLiteral("Deleting Detail Pages"), QString());
        session.RemoveDirectory(ftp::JoinRemote(site, QStringLiteral("detail")), true);
        session.ShowTitles(kDeleteTitle, QStringLiteral("Deleting Index Pages"), QString());
        session.RemoveDirectory(site);
    });
}

// Paths are compared after links are resolved, so a link to the home directory or to a folder
// holding the catalogue is refused like the directory itself.
QString GenerateDirectoryRefusal(const QString& generateLocation, const QString& catalogueDirectory,
                                 const QString& previewDirectory)
{
    if (generateLocation.trimmed().isEmpty())
        return QStringLiteral("The generate directory is not set: choose a directory of its own for the web pages "
                              "in the System Settings.");
    const QString generate = QDir::cleanPath(QFileInfo(generateLocation).absoluteFilePath());
    // canonicalFilePath is empty for a path that does not exist; the cleaned absolute path is then
    // used instead.
    auto canonical = [](const QString& path) {
        const QFileInfo info(path);
        const QString real = info.canonicalFilePath();
        return QDir::cleanPath(real.isEmpty() ? info.absoluteFilePath() : real);
    };
    const QString real = canonical(generate);
    // True when the other path is the generate directory or lies below it. The slash is added so
    // that a generate directory "/web" does not hold "/webstore"; a path already ending in "/"
    // keeps its single slash.
    auto holds = [&real, &canonical](const QString& other) {
        if (other.trimmed().isEmpty())
            return false;
        const QString path = canonical(other);
        return path == real || path.startsWith(real.endsWith(QLatin1Char('/')) ? real : real + QLatin1Char('/'));
    };
    const bool refused = QDir(real).isRoot() || real == canonical(QDir::homePath()) || holds(catalogueDirectory)
                         || holds(previewDirectory);
    if (!refused)
        return QString();
    return QStringLiteral("The generate directory %1 is the root directory, the home directory or holds the "
                          "catalogue or the preview pictures: it is not deleted. Choose a directory of its own for "
                          "the web pages in the System Settings.")
        .arg(QDir::toNativeSeparators(generateLocation));
}

// Only the first two commas count: "12,Summer,Trip" gives id "12" and name "Summer", "12,Summer"
// gives "Summer", "12" gives an empty name.
AlbumEntry ParseAlbumEntry(const QString& entry)
{
    const qsizetype first = entry.indexOf(QLatin1Char(','));
    if (first < 0)
        return {entry, QString()};
    const qsizetype second = entry.indexOf(QLatin1Char(','), first + 1);
    return {entry.left(first), second < 0 ? entry.mid(first + 1) : entry.mid(first + 1, second - first - 1)};
}

AlbumTemplates ReadAlbumTemplates(data::TProgramDataForm& dm, const QString& albumId)
{
    bool ok = false;
    // An ID that does not parse as a whole number, empty text included, gives empty templates
    // without a query.
    const qint64 id = albumId.trimmed().toLongLong(&ok);
    if (!ok)
        return {};
    data::Query& q = dm.AlbumQuery;
    data::QueryScope closed(q);
    q.setLines({QStringLiteral("Select AlbumIndexTemplate, AlbumDetailTemplate"), QStringLiteral("From \"Album.db\""),
                QStringLiteral("Where AlbumID = ?")});
    // The ID is passed as a bound parameter, not written into the statement text.
    q.openWith({id});
    AlbumTemplates templates;
    // No matching album leaves both templates empty; a found album's stored values are each handed
    // to data::TemplateFile.
    if (!q.isEmpty()) {
        templates.indexTemplate = data::TemplateFile(data::readText(q, QStringLiteral("AlbumIndexTemplate")));
        templates.detailTemplate = data::TemplateFile(data::readText(q, QStringLiteral("AlbumDetailTemplate")));
    }
    return templates;
}

namespace {
// A function-local static, made on first use, so the setter and the getter always share the same
// object.
AlbumSiteGenerator& generatorSlot()
{
    static AlbumSiteGenerator generator;
    return generator;
}
}  // namespace

void setAlbumSiteGenerator(AlbumSiteGenerator generator) { generatorSlot() = std::move(generator); }
const AlbumSiteGenerator& albumSiteGenerator() { return generatorSlot(); }

}  // namespace kv::web
