#pragma once

#include "web/upload/FtpSession.h"

#include <QString>

#include <functional>

namespace kv::web {

// The settings a site command works with.
struct SiteSettings {
    QString site;
    qint64 port = 21;
    QString userName;
    QString password;
    QString location;  // the site's directory on the server
    bool passive = true;
    QString generateLocation;  // the local generate directory
    // The user who sends: files the generate directory lists as written for
    // another user are not sent.
    qint64 userId = -1;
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
// (made when missing); links are not followed, and neither the list of
// generated files nor a file it lists for another user is sent (a list that
// cannot be trusted refuses the upload). The sub-directories "detail", "preview" and "images"
// are made on the server even when they are missing here. The site's
// directory keeps the list of the files the upload stored: the files the
// previous upload's list names and this one no longer sends are deleted
// from the server; nothing a list does not name is ever touched. The
// session is logged off before this returns, on every path.
SiteOutcome UploadSite(const SiteSettings& settings, FtpDisplay& display, const HostKeyQuestion& trustHostKey);

// Removes the files the site's list of uploaded files names, the folders
// they leave empty and the list, then the site's directory when nothing
// else is left in it. Without a list nothing is deleted.
SiteOutcome DeleteSite(const SiteSettings& settings, FtpDisplay& display, const HostKeyQuestion& trustHostKey);

// An entry of "Selected Albums": "ID,Description".
struct AlbumEntry {
    QString id;
    QString name;  // the description up to a second comma
};
AlbumEntry ParseAlbumEntry(const QString& entry);

}  // namespace kv::web
