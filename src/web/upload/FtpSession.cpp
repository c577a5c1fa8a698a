/*
 * Runs the FTP window's operations over one ftp::FtpClient connection and reports each step on an
 * FtpDisplay. Every text shown goes through the PasswordHidden wrapper, and every failure goes
 * through fail, so neither a status line nor a SiteError message carries the password.
 * PrepareSession comes first; each operation then connects on demand through ensureConnected, and
 * a Connect that is turned down for missing settings ends as SiteStopped. Uploads go through
 * private temporary copies and storeChecked, which compares the server's size with the local one
 * and resends once on a fresh connection. ClearLines empties the process and status lines when an
 * operation ends, whether it returns or throws.
 */
#include "web/upload/FtpSession.h"

#include "common/FileCopy.h"
#include "common/MessageService.h"
#include "common/SafeFile.h"
#include "common/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kv::web {

namespace {

// Fills the %s% placeholder of a Latin-1 pattern with the argument through common::FormatMessage.
QString format(const char* pattern, const QString& argument)
{
    return common::FormatMessage(QString::fromLatin1(pattern), argument);
}

// Clears the window's process and status lines on every way out.
struct ClearLines {
    FtpDisplay& display;
    ~ClearLines()
    {
        display.setProcess(QString());
        display.setStatus(QString());
    }
};

}  // namespace

FtpSession::FtpSession(FtpDisplay& display)
    : m_shownDisplay(display)
{
    // The client calls these while it waits: keepGoing turns false after Cancel so the client can
    // stop, and progress feeds the byte counter of the file being sent.
    m_client.keepGoing = [this] { return m_display.keepGoing(); };
    m_client.progress = [this](qint64 done, qint64 total) { m_display.setFileBytes(done, total); };
    // An unset trustHostKey refuses every unknown host key instead of calling an empty
    // std::function.
    m_client.trustHostKey = [this](const QString& host, const QString& fingerprint) {
        return trustHostKey && trustHostKey(host, fingerprint);
    };
}

FtpSession::~FtpSession() { Disconnect(); }

void FtpSession::PrepareSession(const QString& host, const QString& userName, qint64 port, const QString& password,
                                bool passive)
{
    m_host = host;
    m_userName = userName;
    m_port = port;
    m_password = password;
    m_client.setSite(host);
    m_client.setUser(userName);
    m_client.setPassword(password);
    // An out-of-range port reaches the client as 0 but is kept as given in m_port, so Connect
    // reports it; for example 70000 gives the port message and no connection attempt.
    m_client.setPort(port >= 1 && port <= 65535 ? int(port) : 0);
    m_client.setPassive(passive);
}

void FtpSession::ShowTitles(const QString& title, const QString& detail1, const QString& detail2)
{
    m_display.showTitles(title, detail1, detail2);
}

bool FtpSession::Connect()
{
    // All missing settings are gathered into one message, one per \r-separated line, and shown
    // together before anything is sent to the server.
    QString missing;
    if (m_client.address().host.isEmpty())
        missing += QStringLiteral("Please Enter A FTP Server Name\r");
    if (m_userName.isEmpty())
        missing += QStringLiteral("Please Enter A FTP User Name\r");
    if (m_password.isEmpty())
        missing += QStringLiteral("Please Enter A FTP Password\r");
    if (m_port < 1 || m_port > 65535)
        missing += QStringLiteral("Please Enter A FTP Port From 1 To 65535 (21 for FTP, 22 for SFTP)\r");
    if (!missing.isEmpty()) {
        common::showError(missing);
        return false;
    }
    // A repeated Connect logs off first and then logs on afresh.
    Disconnect();
    ClearLines clear{m_display};
    m_display.setProcess(QStringLiteral("Login On To Server"));
    m_display.setStatus(format("Connecting To FTP Server: %s%", m_host));
    try {
        m_client.connect();
    } catch (const ftp::FtpError& e) {
        // fail throws, so the return below is reached only when connect itself returned.
        fail("Error: Could Not Connect To Server: %s%", m_client.address().host, e.text());
    }
    return m_client.connected();
}

void FtpSession::fail(const char* pattern, const QString& argument, const QString& detail) const
{
    // Example: the pattern "Error: Could Not Read File: %s%" with "site/a.html" and a server reply
    // gives the filled pattern, a \r, then the reply; an empty detail adds no \r. WithoutPassword
    // then strips the password from the whole text.
    const QString message = format(pattern, argument) + (detail.isEmpty() ? QString() : QLatin1Char('\r') + detail);
    throw SiteError(ftp::WithoutPassword(message, m_password));
}

void FtpSession::Disconnect()
{
    // Nothing is shown without a connection, so the destructor and Connect can call this at any
    // time.
    if (!m_client.connected())
        return;
    m_display.setProcess(QStringLiteral("Login Off Server"));
    m_display.setStatus(format("Disconnecting From FTP Server: %s%", m_host));
    m_client.disconnect();
    m_display.setProcess(QString());
    m_display.setStatus(QString());
}

void FtpSession::ensureConnected()
{
    // Connect returns false only after showing its message, so SiteStopped ends the command
    // without a second message.
    if (!m_client.connected() && !Connect())
        throw SiteStopped();
}

void FtpSession::MakeDirectory(const QString& dir)
{
    // The login directory (an empty site directory) exists already.
    if (dir.isEmpty() || dir == u"/")
        return;
    ensureConnected();
    m_display.setStatus(format("Creating Directory: %s%", dir));
    try {
        m_client.makeDirectory(dir);
    } catch (const ftp::FtpError& e) {
        // Most servers refuse MKD of a directory that exists: entering it
        // proves it is there, so a second upload works.
        if (!directoryExists(dir))
            fail("Error: Could Not Make Directory: %s%", dir, e.text());
    }
    // The status is cleared only when the MKD succeeded or the directory was found; a failure has
    // thrown already.
    m_display.setStatus(QString());
}

void FtpSession::MakeDirectoryPath(const QString& dir)
{
    // A leading slash keeps the path absolute. Empty segments from doubled or trailing slashes are
    // skipped, so "web//kestrel/" makes "web" and then "web" joined with "kestrel".
    QString path = dir.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& level : dir.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = ftp::JoinRemote(path, level);
        MakeDirectory(path);
    }
}

// Probes with CWD, so on success the server's current directory is left at dir; UploadFiles and
// DeleteFiles change directory themselves before they work.
bool FtpSession::directoryExists(const QString& dir)
{
    try {
        m_client.changeDirectory(dir);
        return true;
    } catch (const ftp::FtpError&) {
        return false;
    }
}

void FtpSession::ChangeDirectory(const QString& dir)
{
    ensureConnected();
    m_display.setStatus(format("Changing To Directory: %s%", dir));
    try {
        m_client.changeDirectory(dir);
    } catch (const ftp::FtpError& e) {
        fail("Error: Could Not Change To Directory: %s%", dir, e.text());
    }
    m_display.setStatus(QString());
}

void FtpSession::ListRemoteFiles(QStringList& list, const QString& dir)
{
    // Emptied first, so a failed listing leaves no stale names in the caller's list.
    list.clear();
    ensureConnected();
    m_display.setStatus(format("Getting List Of Files In Directory: %s%", dir));
    ChangeDirectory(dir);
    try {
        list = m_client.listNames(dir);
    } catch (const ftp::FtpError& e) {
        fail("Error: Could Get List Of Files On Server: %s%", m_client.address().host, e.text());
    }
    m_display.setStatus(QStringLiteral("Finished Getting List Of Files"));
    m_display.setStatus(QString());
}

void FtpSession::DeleteFiles(const QStringList& names, const QString& dir)
{
    ChangeDirectory(dir);
    ClearLines clear{m_display};
    // The gauge runs from 0 to one less than the count, with one step per name; three names give a
    // maximum of 2.
    m_display.showGauge(int(names.size()) - 1);
    m_display.setProcess(QStringLiteral("Delete Files"));
    for (const QString& name : names) {
        m_display.setStatus(format("Deleting File: %s%", ftp::JoinRemote(dir, name)));
        try {
            m_client.deleteFile(dir, name);
            m_display.fileDeleted(ftp::JoinRemote(dir, name));
        } catch (const ftp::FtpError& e) {
            // A file that is gone already is what was wanted.
            std::optional<qint64> left;
            // fileSize gives no value when the server holds no such file, and the failed DELE is
            // then accepted. A size, or a size query that fails itself (-1), means the file may
            // still be there, and the step fails with the DELE's reply.
            try {
                left = m_client.fileSize(dir, name);
            } catch (const ftp::FtpError&) {
                left = -1;
            }
            if (left)
                fail("Error: Could Not Delete File: %s%", ftp::JoinRemote(dir, name), e.text());
        }
        m_display.stepGauge();
    }
    m_display.hideGauge();
}

void FtpSession::storeChecked(const QString& localPath, const QString& dir, const QString& name)
{
    // Every attempt is measured against this local size.
    const qint64 expected = QFileInfo(localPath).size();
    for (int attempt = 1;; ++attempt) {
        m_display.setStatus(format("Uploading File: %s%", name));
        m_display.setFileBytes(0, expected);
        std::optional<qint64> held;
        try {
            // An FtpError while sending or while asking the size fails at once; only a wrong or
            // missing size leads to the second attempt.
            m_client.store(localPath, dir, name);
            m_display.setStatus(format("Verifying File: %s%", name));
            held = m_client.fileSize(dir, name);
        } catch (const ftp::FtpError& e) {
            fail("Error: Could Not Upload File: %s%", name, e.text());
        }
        // -1: the server keeps the file but cannot tell its size.
        if (held && (*held == expected || *held == -1))
            return;
        // Example: 1000 bytes sent and 600 held makes the first pass reconnect and resend; 600
        // again fails with "holds 600 of its 1000 bytes". No file at all after both passes gives
        // the second text.
        if (attempt == 2) {
            const QString detail = held ? QStringLiteral("The server holds %1 of its %2 bytes after it was sent twice.")
                                              .arg(*held)
                                              .arg(expected)
                                        : QStringLiteral(
                                            "The server holds no file of that name after it was sent twice.");
            fail("Error: Could Not Upload File: %s%", name, detail);
        }
        // Once more, on a new connection: whatever cut the transfer short
        // may have spoiled this one too.
        Disconnect();
        ensureConnected();
    }
}

void FtpSession::UploadFiles(const QStringList& files, const QString& dir)
{
    ClearLines clear{m_display};
    // The copies live in a folder of their own that only this user can
    // read; it goes with everything in it on every way out.
    QTemporaryDir temporary;
    // With no files the folder is not needed, so its failure is ignored; otherwise nothing is sent
    // without it.
    if (!files.isEmpty() && !temporary.isValid())
        fail("Error: Could Not Upload File: %s%", QFileInfo(files.first()).fileName(),
             QStringLiteral("No temporary folder could be made: ") + temporary.errorString());
    QStringList copies;
    if (!files.isEmpty()) {
        m_display.setProcess(QStringLiteral("Creating Temporary Files"));
        m_display.showGauge(int(files.size()) - 1);
        for (const QString& file : files) {
            const QString name = QFileInfo(file).fileName();
            // A name with a line break is refused before anything reaches the server, since FTP
            // commands are sent as lines.
            if (ftp::HasLineBreak(name))
                fail("Error: Could Not Upload File: %s%", name,
                     QStringLiteral("A file name with a line break cannot be sent to an FTP server."));
            m_display.setStatus(format("Creating Temporary File: %s%", name));
            // A file that has disappeared since it was listed is skipped.
            if (common::CopyOneFile(file, temporary.path(), name) == common::CopyOutcome::Copied)
                copies << QDir(temporary.path()).filePath(name);
            m_display.stepGauge();
        }
        m_display.hideGauge();
        m_display.setProcess(QString());
        m_display.setStatus(QString());
    }
    // This runs even when no copy was made, so a missing dir still fails the step.
    ChangeDirectory(dir);
    m_display.showGauge(int(copies.size()) - 1);
    m_display.setProcess(QStringLiteral("Upload Files"));
    for (const QString& copy : copies) {
        const QString name = QFileInfo(copy).fileName();
        // The remote name is the copy's name, which is the source file's name.
        storeChecked(copy, dir, name);
        m_display.fileStored(ftp::JoinRemote(dir, name));
        m_display.stepGauge();
    }
    m_display.setStatus(QStringLiteral("Files Uploaded"));
    m_display.hideGauge();

    if (!copies.isEmpty()) {
        m_display.setProcess(QStringLiteral("Deleting Temporary Files"));
        m_display.showGauge(int(copies.size()) - 1);
        for (const QString& copy : copies) {
            m_display.setStatus(format("Deleting Temporary File: %s%", copy));
            // Removal errors are ignored: QTemporaryDir removes whatever is left when it goes out
            // of scope.
            QFile::remove(copy);
            m_display.stepGauge();
        }
        m_display.hideGauge();
    }
}

std::optional<QByteArray> FtpSession::ReadRemoteFile(const QString& dir, const QString& name, qint64 maxBytes)
{
    ensureConnected();
    ClearLines clear{m_display};
    m_display.setStatus(format("Reading File: %s%", ftp::JoinRemote(dir, name)));
    try {
        // maxBytes caps what the client reads; no value means the server holds no such file. fail
        // never returns, so no path falls off the end.
        return m_client.retrieve(dir, name, maxBytes);
    } catch (const ftp::FtpError& e) {
        fail("Error: Could Not Read File: %s%", ftp::JoinRemote(dir, name), e.text());
    }
}

void FtpSession::WriteRemoteFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    ensureConnected();
    ClearLines clear{m_display};
    QTemporaryDir temporary;
    const QString copy = temporary.filePath(name);
    try {
        // A temporary folder that cannot be made becomes the same FileWriteError as a failed
        // write, so both end in one upload failure.
        if (!temporary.isValid())
            throw common::FileWriteError(temporary.errorString().toStdString());
        // The bytes go to a private copy first, so storeChecked can compare the server's size with
        // a local file's size, as it does for UploadFiles.
        common::WriteFileSafely(copy, bytes, {.flush = common::FileFlush::Deferred});
    } catch (const common::FileWriteError& e) {
        fail("Error: Could Not Upload File: %s%", name,
             QStringLiteral("No temporary copy could be written: ") + e.message());
    }
    storeChecked(copy, dir, name);
}

bool FtpSession::RemoveEmptyDirectory(const QString& dir)
{
    if (dir.isEmpty() || dir == u"/")
        return false;
    ensureConnected();
    ClearLines clear{m_display};
    m_display.setStatus(format("Deleting Directory: %s%", dir));
    try {
        // Any refusal gives false instead of a throw, so a folder that still holds files simply
        // stays.
        m_client.removeDirectory(dir);
        return true;
    } catch (const ftp::FtpError&) {
        return false;
    }
}

// m_password refers to the session's field, so a password set by a later PrepareSession is hidden
// as well.
QString FtpSession::PasswordHidden::hidden(const QString& text) const { return ftp::WithoutPassword(text, m_password); }

void FtpSession::PasswordHidden::showTitles(const QString& title, const QString& detail1, const QString& detail2)
{
    // Titles, process and status lines and file paths are filtered; the gauge, byte counts and
    // keepGoing pass through unchanged.
    m_shown.showTitles(hidden(title), hidden(detail1), hidden(detail2));
}

void FtpSession::PasswordHidden::setProcess(const QString& text) { m_shown.setProcess(hidden(text)); }
void FtpSession::PasswordHidden::setStatus(const QString& text) { m_shown.setStatus(hidden(text)); }
void FtpSession::PasswordHidden::fileStored(const QString& remotePath) { m_shown.fileStored(hidden(remotePath)); }
void FtpSession::PasswordHidden::fileDeleted(const QString& remotePath) { m_shown.fileDeleted(hidden(remotePath)); }

}  // namespace kv::web
