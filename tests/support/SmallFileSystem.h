#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kv::test {

// A real small file system for a test: a tmpfs of a few kilobytes that
// runs full, and can be made read-only, as a disk does.
//
// Mounting needs root. A test runs as root in CI; anywhere else
// RunsElsewhereAsRoot() runs the test again inside `unshare -rm` (a user and
// mount namespace of its own, where it is root and the mount vanishes with
// it) and reports that run's result. A test that can do neither fails: it
// never passes without having run.
inline constexpr const char* kMountNamespaceVariable = "KV_TEST_OWN_MOUNT_NAMESPACE";

// True when the caller must return at once: the test ran (or failed to run)
// in a namespace of its own. False when this process may mount.
inline bool RunsElsewhereAsRoot()
{
    if (::geteuid() == 0)
        return false;
    if (qEnvironmentVariableIsSet(kMountNamespaceVariable)) {
        ADD_FAILURE() << "not root inside its own user namespace";
        return true;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kMountNamespaceVariable), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("-rm"), QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), filter});
    const bool ended = run.waitForFinished(300000);
    const QByteArray output = run.readAll();
    EXPECT_TRUE(ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0)
        << "the test could not run as root in a namespace of its own (unshare -rm):\n"
        << output.toStdString();
    return true;
}

class SmallFileSystem {
public:
    // Mounts a tmpfs of the given size on a new empty directory.
    explicit SmallFileSystem(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        if (::mount("tmpfs", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0)
            m_error = std::strerror(errno);
        else
            m_mounted = true;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }
    QString path() const { return m_mountPoint.path(); }
    QString filePath(const QString& name) const { return QDir(m_mountPoint.path()).filePath(name); }

    // Bytes still free for an unprivileged writer.
    qint64 freeBytes() const
    {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(path()).constData(), &info) != 0)
            return -1;
        return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    }

    // Gives the file system a new size (it keeps its files).
    bool resize(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        return ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                       options.constData())
               == 0;
    }

    // Makes the file system read-only (true) or writable again.
    bool setReadOnly(bool readOnly)
    {
        unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV;
        if (readOnly)
            flags |= MS_RDONLY;
        return ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", flags, nullptr) == 0;
    }

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
    std::string m_error;
};

}  // namespace kv::test

// At the top of a test that needs a SmallFileSystem.
#define KV_RUN_AS_ROOT_OR_IN_OWN_NAMESPACE()   \
    do {                                       \
        if (::kv::test::RunsElsewhereAsRoot()) \
            return;                            \
    } while (false)
