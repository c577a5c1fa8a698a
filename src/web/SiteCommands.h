#pragma once

#include "web/FtpSession.h"

#include <QString>

#include <functional>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::web {

// The settings a site command works with.
struct SiteSettings {
    QString site;
    qint64 port = 21;
    QString userName;
    QString password;
    QString location;          // the site's directory on the server
    bool passive = true;
    QString generateLocation;  // the local generate directory
};

// The settings of the catalogue's settings record.
SiteSettings SiteSettingsFromSystem();

enum class SiteResult { Done, Failed, Canceled, Stopped };

struct SiteOutcome {
    SiteResult result = SiteResult::Done;
    QString message;  // the failure's message; empty otherwise
};

using HostKeyQuestion = std::function<bool(const QString& host, const QString& fingerprint)>;

// Sends the whole generate directory, at any depth, to the site's directory
// (made when missing). The sub-directories "detail", "preview" and
// "images" are made on the server even when they are missing here. The
// session is logged off before this returns, on every path.
SiteOutcome UploadSite(const SiteSettings& settings, FtpDisplay& display, const HostKeyQuestion& trustHostKey);

// Removes the site from the server depth first, the site's directory last.
SiteOutcome DeleteSite(const SiteSettings& settings, FtpDisplay& display, const HostKeyQuestion& trustHostKey);

// Why the generate directory must not be deleted before "Upload Pictures"
// fills it anew: empty, the root, the home directory, or the catalogue or
// preview directory or one that holds them. Empty when it may be deleted.
QString GenerateDirectoryRefusal(const QString& generateLocation, const QString& catalogueDirectory,
                                 const QString& previewDirectory);

// An entry of "Selected Albums": "ID,Description".
struct AlbumEntry {
    QString id;
    QString name;  // the description up to a second comma
};
AlbumEntry ParseAlbumEntry(const QString& entry);

struct AlbumTemplates {
    QString indexTemplate;
    QString detailTemplate;
};
// The album's templates, read with the album query; empty for Null.
AlbumTemplates ReadAlbumTemplates(data::TProgramDataForm& dm, const QString& albumId);

// Writes one album's site into the generate directory from its index and
// detail templates (the pictures found for it are the search result); false
// when the site could not be made (the generator has said why). Installed by
// the main window with the web page generation; empty until then.
using AlbumSiteGenerator = std::function<bool(data::TProgramDataForm& dm, const QString& indexTemplate,
                                              const QString& detailTemplate)>;
void setAlbumSiteGenerator(AlbumSiteGenerator generator);
const AlbumSiteGenerator& albumSiteGenerator();

}  // namespace kv::web
