#pragma once

#include "ftp/FtpClient.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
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
    // DELE of each name; a name the server no longer holds is passed over.
    void DeleteFiles(const QStringList& names, const QString& dir);
    // Sends the local files into dir through temporary copies in a private
    // folder (removed on every path), always in binary mode. After each
    // file the size the server holds is compared with the file's; a file
    // that differs is sent once more, and when it differs again the upload
    // fails naming it.
    void UploadFiles(const QStringList& files, const QString& dir);
    // A file of the server read whole; nothing when there is no such file.
    std::optional<QByteArray> ReadRemoteFile(const QString& dir, const QString& name, qint64 maxBytes);
    // Stores the bytes as the file, checked as UploadFiles checks a file.
    void WriteRemoteFile(const QString& dir, const QString& name, const QByteArray& bytes);
    // RMD of a directory that should be empty now; false when the server
    // refuses (it still holds other files, or it is gone). The login
    // directory (empty or "/") is never removed.
    bool RemoveEmptyDirectory(const QString& dir);

    ftp::FtpClient& client() { return m_client; }

private:
    void ensureConnected();
    bool directoryExists(const QString& dir);
    // Stores one file and compares its size on the server; once more when
    // it differs.
    void storeChecked(const QString& localPath, const QString& dir, const QString& name);
    // The failure of a step: its text and the server's, never the password.
    [[noreturn]] void fail(const char* pattern, const QString& argument, const QString& detail) const;

    // The window's lines, with the password taken out of every text.
    class PasswordHidden : public FtpDisplay {
    public:
        PasswordHidden(FtpDisplay& shown, const QString& password)
            : m_shown(shown)
            , m_password(password)
        {
        }
        void showTitles(const QString& title, const QString& detail1, const QString& detail2) override;
        void setProcess(const QString& text) override;
        void setStatus(const QString& text) override;
        void showGauge(int maximum) override { m_shown.showGauge(maximum); }
        void stepGauge() override { m_shown.stepGauge(); }
        void hideGauge() override { m_shown.hideGauge(); }
        void setFileBytes(qint64 done, qint64 total) override { m_shown.setFileBytes(done, total); }
        bool keepGoing() override { return m_shown.keepGoing(); }
        void fileStored(const QString& remotePath) override;
        void fileDeleted(const QString& remotePath) override;

    private:
        QString hidden(const QString& text) const;
        FtpDisplay& m_shown;
        const QString& m_password;
    };

    QString m_password;
    FtpDisplay& m_shownDisplay;
    PasswordHidden m_hidden{m_shownDisplay, m_password};
    FtpDisplay& m_display = m_hidden;
    ftp::FtpClient m_client;
    QString m_host;
    QString m_userName;
    qint64 m_port = 21;
};

}  // namespace kv::web
