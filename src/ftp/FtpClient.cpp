#include "ftp/FtpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <curl/curl.h>

namespace kv::ftp {

namespace {

// libcurl's global set-up, once for the process.
void initialiseCurl()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

QByteArray utf8(const QString& text) { return text.toUtf8(); }

// A path percent-encoded for a URL, "/" kept as the separator.
QByteArray encodedPath(const QString& absolutePath)
{
    QByteArray out;
    const QStringList parts = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        out += '/' + QUrl::toPercentEncoding(part);
    return out;
}

// A path as one argument of an SFTP quote command.
QByteArray sftpArgument(const QString& path)
{
    QByteArray quoted = utf8(path);
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

void checkNoLineBreak(const QString& text)
{
    if (HasLineBreak(text))
        throw FtpError(QStringLiteral("The name \"%1\" holds a line break; it cannot be sent to the server.")
                           .arg(QString(text)
                                    .replace(QLatin1Char('\r'), QLatin1Char(' '))
                                    .replace(QLatin1Char('\n'), QLatin1Char(' '))));
}

// The password is never repeated, not even in part.
void checkPasswordLineBreak(const QString& password)
{
    if (HasLineBreak(password))
        throw FtpError(
            QStringLiteral("The FTP password holds a line break; it cannot be sent to the server. Type it "
                           "again in the System Settings."));
}

}  // namespace

ClientOptions& defaultClientOptions()
{
    static ClientOptions options;
    return options;
}

QString defaultKnownHostsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Kestrelview/known_hosts");
}

struct FtpClient::Impl {
    FtpClient* owner = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QString negativeReply;  // the last 4xx or 5xx reply of the command
    QString hostKeyRefusal;
    bool canceled = false;
    CURLcode lastResult = CURLE_OK;
    QFile* upload = nullptr;
    QByteArray received;      // a listing or a file read from the server
    qint64 receiveLimit = 0;  // more than this ends the command

    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        if (type != CURLINFO_HEADER_IN)
            return 0;
        const QString reply = NegativeReplyLine(QByteArray::fromRawData(data, qsizetype(size)));
        if (!reply.isEmpty())
            static_cast<Impl*>(self)->negativeReply = reply;
        return 0;
    }

    static size_t write(char* data, size_t size, size_t count, void* self)
    {
        Impl* d = static_cast<Impl*>(self);
        if (d->receiveLimit > 0 && d->received.size() + qint64(size * count) > d->receiveLimit)
            return 0;  // libcurl ends the transfer with a write error
        d->received.append(data, qsizetype(size * count));
        return size * count;
    }

    static size_t read(char* buffer, size_t size, size_t count, void* self)
    {
        QFile* file = static_cast<Impl*>(self)->upload;
        const qint64 got = file ? file->read(buffer, qint64(size * count)) : 0;
        return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
    }

    static int xferInfo(void* self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
    {
        Impl* d = static_cast<Impl*>(self);
        if (d->upload && d->owner->progress)
            d->owner->progress(qint64(ulnow), qint64(ultotal));
        if (!d->canceled && d->owner->keepGoing && !d->owner->keepGoing())
            d->canceled = true;
        return d->canceled ? 1 : 0;
    }

    static int hostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* self)
    {
        Impl* d = static_cast<Impl*>(self);
        if (match == CURLKHMATCH_OK)
            return CURLKHSTAT_FINE;
        const QString host = d->owner->address().host;
        if (match == CURLKHMATCH_MISMATCH) {
            d->hostKeyRefusal = QStringLiteral(
                                    "The host key of %1 differs from the one remembered for it: the "
                                    "connection was refused.")
                                    .arg(host);
            return CURLKHSTAT_REJECT;
        }
        const QByteArray key = found->len ? QByteArray(found->key, qsizetype(found->len))
                                          : QByteArray::fromBase64(QByteArray(found->key));
        QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toBase64();
        while (digest.endsWith('='))
            digest.chop(1);
        const QString fingerprint = QStringLiteral("SHA256:") + QString::fromLatin1(digest);
        if (d->owner->trustHostKey && d->owner->trustHostKey(host, fingerprint))
            return CURLKHSTAT_FINE_ADD_TO_FILE;
        d->hostKeyRefusal =
            QStringLiteral("The host key of %1 (%2) is not known and was not trusted.").arg(host, fingerprint);
        return CURLKHSTAT_REJECT;
    }
};

FtpClient::FtpClient()
    : d(std::make_unique<Impl>())
    , m_options(defaultClientOptions())
{
    initialiseCurl();
    d->owner = this;
}

FtpClient::~FtpClient() { disconnect(); }

void FtpClient::setSite(const QString& site) { m_address = ParseSite(site); }
void FtpClient::setPort(int port) { m_port = port; }
void FtpClient::setUser(const QString& user) { m_user = user; }
void FtpClient::setPassword(const QString& password) { m_password = password; }
void FtpClient::setPassive(bool passive) { m_passive = passive; }
void FtpClient::setOptions(const ClientOptions& options) { m_options = options; }

namespace {

// The URL of a remote directory (with a trailing "/") or of a file in it.
QByteArray remoteUrl(const SiteAddress& address, int port, const QString& absoluteDirectory, const QString& name)
{
    const bool sftp = address.protocol == Protocol::Sftp;
    QByteArray url = sftp ? "sftp://" : "ftp://";
    QByteArray host = QUrl::toAce(address.host);
    if (host.isEmpty())
        host = utf8(address.host);
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    url += host + ':' + QByteArray::number(port);
    // An ftp URL's path is relative to the login directory: "%2F" makes
    // it absolute. An sftp URL's path is absolute already.
    url += sftp ? encodedPath(absoluteDirectory) : QByteArray("/%2F") + encodedPath(absoluteDirectory).mid(1);
    url += '/';
    if (!name.isEmpty())
        url += QUrl::toPercentEncoding(name);
    return url;
}

}  // namespace

// A command's easy handle, set up with everything every command shares.
struct CommandSetup {
    CURL* easy;
    curl_slist* quote = nullptr;
    ~CommandSetup() { curl_slist_free_all(quote); }
    void addQuote(const QByteArray& command) { quote = curl_slist_append(quote, command.constData()); }
};

namespace {

void runCommand(FtpClient::Impl& d, CURL* easy, bool connecting)
{
    d.errorBuffer[0] = 0;
    d.negativeReply.clear();
    d.hostKeyRefusal.clear();
    d.canceled = false;
    d.lastResult = CURLE_OK;
    curl_multi_add_handle(d.multi, easy);
    int running = 1;
    CURLcode result = CURLE_OK;
    while (running) {
        if (curl_multi_perform(d.multi, &running) != CURLM_OK)
            break;
        if (running)
            curl_multi_poll(d.multi, nullptr, 0, 50, nullptr);
        if (!d.canceled && d.owner->keepGoing && !d.owner->keepGoing())
            d.canceled = true;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(d.multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            result = message->data.result;
    curl_multi_remove_handle(d.multi, easy);
    d.lastResult = result;
    if (d.canceled)
        throw FtpCanceled();
    if (result == CURLE_OK)
        return;
    QString text = d.hostKeyRefusal;
    if (text.isEmpty())
        text = d.negativeReply;
    if (text.isEmpty())
        text = d.errorBuffer[0] ? QString::fromUtf8(d.errorBuffer) : QString::fromUtf8(curl_easy_strerror(result));
    if (connecting && d.owner->address().protocol == Protocol::Ftp && d.owner->port() == 22)
        text += QStringLiteral(
            "\rPort 22 is the SFTP port: plain FTP needs port 21 (or write \"sftp://\" before the "
            "server name).");
    throw FtpError(WithoutPassword(text, d.owner->password()));
}

}  // namespace

namespace {

CURL* prepare(FtpClient::Impl& d, const FtpClient& c, const QByteArray& url, const QString& user,
              const QString& password, bool passive, const ClientOptions& o)
{
    CURL* e = d.easy;
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, d.errorBuffer);
    curl_easy_setopt(e, CURLOPT_USERNAME, utf8(user).constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, utf8(password).constData());
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &FtpClient::Impl::debug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &d);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &FtpClient::Impl::xferInfo);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &d);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(o.connectTimeout));
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(o.responseTimeout));
    // A transfer that stalls for as long as a silent server is waited for ends.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(o.responseTimeout));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp,sftp");
    if (c.address().protocol == Protocol::Sftp) {
        const QString known = o.knownHostsFile.isEmpty() ? defaultKnownHostsFile() : o.knownHostsFile;
        QDir().mkpath(QFileInfo(known).absolutePath());
        curl_easy_setopt(e, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
        curl_easy_setopt(e, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(known).constData());
        curl_easy_setopt(e, CURLOPT_SSH_KEYFUNCTION, &FtpClient::Impl::hostKey);
        curl_easy_setopt(e, CURLOPT_SSH_KEYDATA, &d);
    } else {
        curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(e, CURLOPT_FTP_CREATE_MISSING_DIRS, 0L);
        // Active mode: the server connects back to the address of the
        // control connection.
        curl_easy_setopt(e, CURLOPT_FTPPORT, passive ? nullptr : "-");
        if (c.address().protocol == Protocol::Ftps) {
            curl_easy_setopt(e, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            // libcurl before 8.9.0 never reads what a TLS 1.3 server sends
            // on the data connection after the handshake (session tickets);
            // closing it then resets the connection, and the server loses
            // the end of an upload while reporting it complete. Such a
            // libcurl keeps to TLS 1.2 for FTPS.
            if (curl_version_info(CURLVERSION_NOW)->version_num < 0x080900)
                curl_easy_setopt(e, CURLOPT_SSLVERSION,
                                 long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
            if (!o.caFile.isEmpty())
                curl_easy_setopt(e, CURLOPT_CAINFO, QFile::encodeName(o.caFile).constData());
        }
    }
    return e;
}

}  // namespace

void FtpClient::connect()
{
    disconnect();
    if (m_port < 1 || m_port > 65535)
        throw FtpError(QStringLiteral("The port %1 is not a port number (1 to 65535).").arg(m_port));
    checkNoLineBreak(m_address.host);
    checkNoLineBreak(m_user);
    checkPasswordLineBreak(m_password);
    d->multi = curl_multi_init();
    d->easy = curl_easy_init();
    // The login directory: where a relative path starts.
    const QByteArray url = m_address.protocol == Protocol::Sftp
                               ? remoteUrl(m_address, m_port, QString(), QString()) + "~/"
                               : remoteUrl(m_address, m_port, QString(), QString()).replace("/%2F/", "/");
    CURL* e = prepare(*d, *this, url, m_user, m_password, m_passive, m_options);
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    try {
        runCommand(*d, e, true);
    } catch (...) {
        disconnect();
        throw;
    }
    const char* entry = nullptr;
    curl_easy_getinfo(e, CURLINFO_FTP_ENTRY_PATH, &entry);
    m_entryPath = entry ? QString::fromUtf8(entry) : QStringLiteral("/");
    m_connected = true;
}

void FtpClient::disconnect()
{
    // Cleaning up the multi handle closes its connections, FTP ones with QUIT.
    if (d->easy)
        curl_easy_cleanup(d->easy);
    if (d->multi)
        curl_multi_cleanup(d->multi);
    d->easy = nullptr;
    d->multi = nullptr;
    m_connected = false;
}

QString FtpClient::checkedPath(const QString& directory, const QString& name) const
{
    if (!m_connected)
        throw FtpError(QStringLiteral("Not connected to the server."));
    checkNoLineBreak(directory);
    checkNoLineBreak(name);
    const QString path = AbsoluteRemote(directory, m_entryPath);
    return name.isEmpty() ? path : JoinRemote(path, name);
}

void* FtpClient::command(const QString& absoluteDirectory, const QString& name)
{
    return prepare(*d, *this, remoteUrl(m_address, m_port, absoluteDirectory, name), m_user, m_password, m_passive,
                   m_options);
}

void FtpClient::quote(const char* ftpVerb, const char* sftpVerb, const QString& path)
{
    CommandSetup setup{command(m_entryPath)};
    const bool sftp = m_address.protocol == Protocol::Sftp;
    // libcurl drops the connection after a failed command. On FTP the "*"
    // lets it go on, so a refused MKD or RMD keeps the session; the reply
    // tells whether the command was refused.
    if (sftp)
        setup.addQuote(QByteArray(sftpVerb) + ' ' + sftpArgument(path));
    else
        setup.addQuote('*' + QByteArray(ftpVerb) + ' ' + utf8(path));
    curl_easy_setopt(setup.easy, CURLOPT_QUOTE, setup.quote);
    curl_easy_setopt(setup.easy, CURLOPT_NOBODY, 1L);
    runCommand(*d, setup.easy, false);
    if (!sftp && !d->negativeReply.isEmpty())
        throw FtpError(d->negativeReply);
}

void FtpClient::makeDirectory(const QString& directory) { quote("MKD", "mkdir", checkedPath(directory)); }

void FtpClient::removeDirectory(const QString& directory) { quote("RMD", "rmdir", checkedPath(directory)); }

void FtpClient::deleteFile(const QString& directory, const QString& name)
{
    quote("DELE", "rm", checkedPath(directory, name));
}

void FtpClient::changeDirectory(const QString& directory)
{
    CURL* e = command(checkedPath(directory));
    if (m_address.protocol == Protocol::Sftp) {
        // SFTP has no working directory: reading the directory proves it.
        receiveInto(e, 0);
        curl_easy_setopt(e, CURLOPT_DIRLISTONLY, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);  // CWD only
    }
    runCommand(*d, e, false);
}

QStringList FtpClient::listNames(const QString& directory)
{
    CURL* e = command(checkedPath(directory));
    receiveInto(e, 0);
    curl_easy_setopt(e, CURLOPT_DIRLISTONLY, 1L);  // CWD, TYPE A, NLST
    runCommand(*d, e, false);
    return ListedNames(d->received);
}

QByteArray FtpClient::listDetails(const QString& directory)
{
    CURL* e = command(checkedPath(directory));
    receiveInto(e, 0);  // CWD, TYPE A, LIST (SFTP: a directory read with details)
    runCommand(*d, e, false);
    return d->received;
}

std::optional<qint64> FtpClient::fileSize(const QString& directory, const QString& name)
{
    const QString path = checkedPath(directory);
    checkNoLineBreak(name);
    CURL* e = command(path, name);
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);  // FTP: TYPE I, SIZE; SFTP: a stat
    receiveInto(e, 0);                        // the size as header lines, which are not wanted
    try {
        runCommand(*d, e, false);
    } catch (const FtpError&) {
        if (d->lastResult != CURLE_REMOTE_FILE_NOT_FOUND)
            throw;
        // Some servers answer SIZE of a missing file and of a file they
        // will not measure alike: the listing tells.
    }
    curl_off_t size = -1;
    if (d->lastResult == CURLE_OK && curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) == CURLE_OK
        && size >= 0)
        return qint64(size);
    // No SIZE: the long listing of the directory.
    return ListedSize(listDetails(directory), name);
}

std::optional<QByteArray> FtpClient::retrieve(const QString& directory, const QString& name, qint64 maxBytes)
{
    const QString path = checkedPath(directory);
    checkNoLineBreak(name);
    CURL* e = command(path, name);
    receiveInto(e, maxBytes);
    try {
        runCommand(*d, e, false);
    } catch (const FtpError&) {
        if (d->lastResult == CURLE_REMOTE_FILE_NOT_FOUND)
            return std::nullopt;
        if (d->lastResult == CURLE_WRITE_ERROR)
            throw FtpError(QStringLiteral("The file %1 on the server is larger than %2 bytes.")
                               .arg(JoinRemote(path, name))
                               .arg(maxBytes));
        throw;
    }
    return d->received;
}

void FtpClient::receiveInto(void* easy, qint64 maxBytes)
{
    d->received.clear();
    d->receiveLimit = maxBytes;
    curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_WRITEFUNCTION, &Impl::write);
    curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_WRITEDATA, d.get());
}

void FtpClient::store(const QString& localPath, const QString& directory, const QString& name)
{
    const QString path = checkedPath(directory);
    checkNoLineBreak(name);
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw FtpError(QStringLiteral("The file %1 cannot be read: %2").arg(localPath, file.errorString()));
    CURL* e = command(path, name);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::read);
    curl_easy_setopt(e, CURLOPT_READDATA, d.get());
    // Always binary (TYPE I): the server keeps exactly the bytes sent. In
    // ASCII mode some servers turn every LF into CR LF, also the LF of a
    // CR LF pair.
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 0L);
    d->upload = &file;
    struct ClearUpload {
        Impl& d;
        ~ClearUpload() { d.upload = nullptr; }
    } clear{*d};
    runCommand(*d, e, false);
}

}  // namespace kv::ftp
