#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace kv::common {
class ProgressGauge;
class ProgressLabel;
}  // namespace kv::common

namespace kv::web {

// What the program wrote, kept beside what it wrote: the generate directory
// holds the list of the files each generation wrote and the user each was
// written for; the site's directory on the server holds the list of the
// files the last upload stored. Removing files, locally or on the server,
// only ever removes files such a list names.
extern const QString kGeneratedListName;  // in the generate directory
extern const QString kUploadedListName;   // in the site's directory on the server

// Whether the path is one a list may hold: relative, its parts joined by
// "/", none of them empty, "." or "..", without "\", ":" at the start of a
// part, TAB or other control characters.
bool IsSitePath(const QString& path);

// Listed files: relative path to the user it was written for (the user's
// ID; -1 in the uploaded list, which names no users).
using SiteFiles = std::map<QString, qint64>;

struct ParsedSiteList {
    SiteFiles files;
    // Why the list cannot be trusted (not such a list, or an entry that is
    // not a path of the site, quoted); empty when it can.
    QString refusal;
};

ParsedSiteList ParseGeneratedList(const QByteArray& bytes);
ParsedSiteList ParseUploadedList(const QByteArray& bytes);
QByteArray GeneratedListBytes(const SiteFiles& files);
QByteArray UploadedListBytes(const QStringList& paths);

// The generate directory and its list. Files are removed only when the list
// names them, and never through a link: a listed file below a folder that
// has become a link stays where it is.
class GeneratedSite {
public:
    enum class State {
        Empty,     // the directory is missing or holds nothing
        Listed,    // the list was read
        Unlisted,  // the directory holds files but no list (an earlier version made them)
        Refused,   // the list holds an entry that is no path of the site
    };

    explicit GeneratedSite(const QString& directory);

    const QString& directory() const { return m_directory; }
    QString listPath() const;
    QString absolute(const QString& relativePath) const;

    // Reads the list; the state says what was found.
    State read();
    State state() const { return m_state; }
    const QString& refusal() const { return m_refusal; }
    const SiteFiles& files() const { return m_files; }

    // Removes the listed files that `chosen` picks (path, user) and the
    // folders they leave empty; the list forgets them. Returns the paths
    // removed. The label shows each file, the gauge runs over the files.
    using Choice = std::function<bool(const QString& path, qint64 user)>;
    QStringList removeListed(const Choice& chosen, common::ProgressLabel* label = nullptr,
                             common::ProgressGauge* gauge = nullptr);

    // For a directory without a list, after the user agreed: removes the
    // files at its top and everything in its folders "detail", "preview",
    // "images" and the named extra-file folders (links removed, never
    // followed). Other folders stay.
    void clearUnlisted(const QStringList& extraFolders, common::ProgressLabel* label = nullptr,
                       common::ProgressGauge* gauge = nullptr);

    // Lists the paths as written for the user; true when the list changed.
    bool add(const QStringList& paths, qint64 user);
    // Writes the list (FileWriteError when it cannot be written).
    void save() const;

    // The first folder on the way to the path (below the directory) that is
    // a link or not a folder; empty when there is none.
    QString blockedFolder(const QString& relativePath) const;

private:
    QString m_directory;  // with a trailing "/"
    State m_state = State::Empty;
    QString m_refusal;
    SiteFiles m_files;
};

}  // namespace kv::web
