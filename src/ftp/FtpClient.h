#pragma once

#include "ftp/RemotePath.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kv::ftp {

// A negative reply, a transfer error or a refused connection. The text is
// the server's own reply when it gave one, otherwise libcurl's account.
class FtpError : public std::runtime_error {
public:
    explicit FtpError(const QString& text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The user cancelled the running command.
class FtpCanceled : public std::runtime_error {
public:
    FtpCanceled()
        : std::runtime_error("canceled")
    {
    }
};

// Settings of the transport that the catalogue does not hold.
struct ClientOptions {
    QString caFile;            // certificates trusted besides the system's (tests)
    QString knownHostsFile;    // SFTP host keys; empty: the user's file
    int connectTimeout = 30;   // seconds
    int responseTimeout = 60;  // seconds a silent server is waited for
};

// The options every new client starts with; tests change them.
ClientOptions& defaultClientOptions();

// Where SFTP host keys are kept for this user.
QString defaultKnownHostsFile();

// One session with a server. The connection is made on connect() and used
// by every later command until disconnect() (QUIT). Paths are remote
// directories, absolute or relative to the login directory; names are file
// names in them. Every command throws FtpError on failure and FtpCanceled
// when keepGoing answered false.
class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    void setSite(const QString& site);  // a host, "ftps://host" or "sftp://host"
    void setPort(int port);
    void setUser(const QString& user);
    void setPassword(const QString& password);
    void setPassive(bool passive);
    void setOptions(const ClientOptions& options);

    // Called many times a second while a command waits; false cancels it.
    std::function<bool()> keepGoing;
    // Bytes of the file being stored so far, and its size.
    std::function<void(qint64 done, qint64 total)> progress;
    // Asked when an SFTP server's host key is not known yet; true trusts
    // it and remembers it. Without an answer the key is refused.
    std::function<bool(const QString& host, const QString& fingerprint)> trustHostKey;

    const SiteAddress& address() const { return m_address; }
    int port() const { return m_port; }
    bool connected() const { return m_connected; }
    // The login directory the server reported.
    QString entryPath() const { return m_entryPath; }

    void connect();
    void disconnect();
    void makeDirectory(const QString& directory);
    // Proves that the directory exists and can be entered.
    void changeDirectory(const QString& directory);
    void removeDirectory(const QString& directory);
    // The names in the directory (NLST), "." and ".." left out.
    QStringList listNames(const QString& directory);
    // The directory's long listing (LIST) as the server sends it.
    QByteArray listDetails(const QString& directory);
    void deleteFile(const QString& directory, const QString& name);
    // Stores the local file as name, replacing a file of that name, always
    // in binary mode (TYPE I).
    void store(const QString& localPath, const QString& directory, const QString& name);
    // The size of the remote file (SIZE, or the long listing when the
    // server does not answer SIZE): nothing when there is no such file, -1
    // when the server cannot tell.
    std::optional<qint64> fileSize(const QString& directory, const QString& name);
    // The remote file's bytes; nothing when there is no such file. A file
    // larger than maxBytes is an FtpError.
    std::optional<QByteArray> retrieve(const QString& directory, const QString& name, qint64 maxBytes);

    // For messages: they never show the password (WithoutPassword).
    const QString& password() const { return m_password; }

    // The libcurl handles and the state of the running command.
    struct Impl;

private:
    // The path after the checks every command makes: connected, no line
    // break; absolute, with the name joined when one is given.
    QString checkedPath(const QString& directory, const QString& name = QString()) const;
    // libcurl's handle set up for the directory's (or the file's) URL.
    void* command(const QString& absoluteDirectory, const QString& name = QString());
    // MKD, RMD or DELE (SFTP: mkdir, rmdir, rm) of an absolute path.
    void quote(const char* ftpVerb, const char* sftpVerb, const QString& path);
    // Collects what the command receives, at most maxBytes (0: no limit).
    void receiveInto(void* easy, qint64 maxBytes);

    std::unique_ptr<Impl> d;
    SiteAddress m_address;
    int m_port = 21;
    QString m_user;
    QString m_password;
    bool m_passive = true;
    ClientOptions m_options;
    bool m_connected = false;
    QString m_entryPath;
};

}  // namespace kv::ftp
