#pragma once

#include "ftp/FtpClient.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace kv::web {

// What the FTP window shows of a running command. The window implements it;
// the command line prints the files sent and deleted.
class FtpDisplay {
public:
    virtual ~FtpDisplay() = default;
    virtual void showTitles(const QString& title, const QString& detail1, const QString& detail2) = 0;
    virtual void setProcess(const QString& text) = 0;
    virtual void setStatus(const QString& text) = 0;
    // Shows the gauge from 0 to maximum, at 0.
    virtual void showGauge(int maximum) = 0;
    virtual void stepGauge() = 0;
    virtual void hideGauge() = 0;
    // Bytes of the file being sent so far, and its size.
    virtual void setFileBytes(qint64 done, qint64 total) = 0;
    // Lets the window work while the command waits; false after Cancel.
    virtual bool keepGoing() = 0;
    // A file was stored on the server, or deleted from it (remote paths).
    virtual void fileStored(const QString& remotePath) { (void)remotePath; }
    virtual void fileDeleted(const QString& remotePath) { (void)remotePath; }
};

// A failed step: the message names the step and carries the server's reply.
class SiteError : public std::runtime_error {
public:
    explicit SiteError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The command ended after its message was shown (missing settings).
class SiteStopped : public std::runtime_error {
public:
    SiteStopped()
        : std::runtime_error("stopped")
    {
    }
};

// The operations of the FTP window over one session: each connects first
// when not connected. A failure throws SiteError, Cancel ftp::FtpCanceled.
class FtpSession {
public:
    explicit FtpSession(FtpDisplay& display);
    ~FtpSession();  // logs off

    // Asked for an SFTP server whose host key is not known yet.
    std::function<bool(const QString& host, const QString& fingerprint)> trustHostKey;

    void PrepareSession(const QString& host, const QString& userName, qint64 port, const QString& password,
                        bool passive);
    void ShowTitles(const QString& title, const QString& detail1, const QString& detail2);
    // Missing host, user name or password (or a port out of range): the
    // message is shown and the result is false. A refused logon throws.
    bool Connect();
    void Disconnect();
    // MKD; a directory that exists already is accepted.
    void MakeDirectory(const QString& dir);
    // Makes the directory and every level above it that is missing: a
    // server makes one level per MKD, and a site may live at "web/kestrel".
    void MakeDirectoryPath(const QString& dir);
    void ChangeDirectory(const QString& dir);
    void ListRemoteFiles(QStringList& list, const QString& dir);
    // DELE of each name; a name that is a directory is removed with all it holds.
    void DeleteFiles(const QStringList& names, const QString& dir);
    // Sends the local files into dir through temporary copies in a private
    // folder (removed on every path) and checks that each name is listed
    // on the server afterwards.
    void UploadFiles(const QStringList& files, const QString& dir);
    // RMD; when refused, empties the directory (depth first) and removes it.
    // With mayBeMissing a directory that does not exist is left alone.
    void RemoveDirectory(const QString& dir, bool mayBeMissing = false);

    // Files sent as text: the text-mode extensions, without regard to case.
    static bool IsTextModeFile(const QString& fileName);

    ftp::FtpClient& client() { return m_client; }

private:
    void ensureConnected();
    bool directoryExists(const QString& dir);

    FtpDisplay& m_display;
    ftp::FtpClient m_client;
    QString m_host;
    QString m_userName;
    QString m_password;
    qint64 m_port = 21;
};

}  // namespace kv::web
