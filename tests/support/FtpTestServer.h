#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace kv::test {

// A local FTP, FTPS or SFTP server (tests/support/ftp_test_servers.py) on
// 127.0.0.1 and a free port, serving a temporary directory as its root to
// the user "kv" with the password "secret". Stopped with the fixture.
class FtpTestServer {
public:
    // mode: "ftp", "ftps", "drop" (drops the session during a STOR),
    // "slow" (receives 64 KB a second), "vanish" (removes stored files),
    // "nosize" (does not understand SIZE), "silent" or "sftp". The FTP
    // servers store ASCII uploads with every LF written as CR LF.
    explicit FtpTestServer(const QString& mode)
        : m_dir(QStringLiteral("/tmp/kv-ftp-server-XXXXXX"))  // outside a test's own temporary directory
    {
        QDir().mkpath(root());
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(KV_FTP_TEST_SERVERS), mode, root(), m_dir.path()});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The server's log goes to a file: a pipe nobody reads would fill and
        // stop a server that serves a whole test program.
        m_process.setStandardErrorFile(log());
        m_process.start();
        while (m_port == 0 && m_process.waitForReadyRead(20000)) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("PORT ")))
                    m_port = line.mid(5).toInt();
                if (line.startsWith(QLatin1String("FINGERPRINT ")))
                    m_fingerprint = line.mid(12);
            }
        }
        if (mode == u"sftp" && m_fingerprint.isEmpty() && m_process.waitForReadyRead(5000))
            m_fingerprint = QString::fromUtf8(m_process.readLine()).trimmed().mid(12);
        EXPECT_NE(m_port, 0) << logText().toStdString();
    }
    ~FtpTestServer()
    {
        m_process.closeWriteChannel();  // the server ends when its input closes
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    int port() const { return m_port; }
    // The file of that name arrives cut short the next `times` it is
    // stored (FTP servers), while the server reports success.
    void cutNextStores(const QString& name, int times)
    {
        QFile control(m_dir.filePath(QStringLiteral("cuts")));
        ASSERT_TRUE(control.open(QIODevice::Append));
        control.write(name.toUtf8() + '\t' + QByteArray::number(times) + '\n');
    }
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString fingerprint() const { return m_fingerprint; }
    QString log() const { return m_dir.filePath(QStringLiteral("server.log")); }
    QString logText() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_fingerprint;
};

// One server of each mode for the whole test program, started when first
// asked for and stopped when the tests end. Tests that share a server keep
// to remote directories of their own.
class SharedFtpServers : public ::testing::Environment {
public:
    static FtpTestServer& get(const QString& mode)
    {
        std::unique_ptr<FtpTestServer>& server = instance()->m_servers[mode];
        if (!server)
            server = std::make_unique<FtpTestServer>(mode);
        return *server;
    }
    void TearDown() override { m_servers.clear(); }

private:
    static SharedFtpServers* instance()
    {
        static SharedFtpServers* servers = [] {
            auto* environment = new SharedFtpServers;
            ::testing::AddGlobalTestEnvironment(environment);  // gtest owns it
            return environment;
        }();
        return servers;
    }
    std::map<QString, std::unique_ptr<FtpTestServer>> m_servers;
};

inline FtpTestServer& sharedServer(const QString& mode) { return SharedFtpServers::get(mode); }

}  // namespace kv::test
