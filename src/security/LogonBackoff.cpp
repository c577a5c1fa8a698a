/*
 * Counts failed logons per login name for each catalogue and turns a run of failures into a wait
 * before the next attempt. LogonFailures rereads its counts on every call, from the workstation's
 * file in the catalogue's Sessions folder or, without one, from the in-memory table, and writes
 * them back through writeCounts, which also refreshes the memory copy. WaitBeforeLogonAttempt asks
 * for the count, converts it with LogonWaitAfter, and spends the wait through the installed
 * LogonWait or through realWait.
 */
#include "security/LogonBackoff.h"

#include "common/FileOperations.h"
#include "common/SafeFile.h"
#include "data/StatusNotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace kv::security {

namespace {

// Names kept without a file, by catalogue directory (also the empty one).
QHash<QString, QHash<QString, int>>& inMemory()
{
    // Keyed by catalogue directory, then by upper-cased login name; static, so it lasts for the
    // life of the program.
    static QHash<QString, QHash<QString, int>> counts;
    return counts;
}

LogonWait& installedWait()
{
    // Empty until setLogonWait installs one; an empty function means realWait is used.
    static LogonWait wait;
    return wait;
}

// Each line is "NAME<tab>count"; for example "ALICE\t3" gives ALICE=3. Lines without a tab after
// the first character, or with a count that is not a positive integer, such as the empty piece
// after the final newline, are skipped. A missing or unreadable file gives no counts, which means
// no wait.
QHash<QString, int> readCounts(const QString& file)
{
    QHash<QString, int> counts;
    QByteArray bytes;
    if (file.isEmpty() || !common::ReadWholeFile(file, bytes, 1 << 20))
        return counts;
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype tab = line.lastIndexOf('\t');
        bool ok = false;
        const int n = tab > 0 ? line.mid(tab + 1).toInt(&ok) : 0;
        if (ok && n > 0)
            counts.insert(QString::fromUtf8(line.left(tab)), n);
    }
    return counts;
}

void writeCounts(const QString& file, const QString& directory, const QHash<QString, int>& counts)
{
    // The memory copy is updated first, so the counts survive even when the file below cannot be
    // written.
    inMemory()[directory] = counts;
    if (file.isEmpty())
        return;
    QByteArray bytes;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        bytes += it.key().toUtf8() + '\t' + QByteArray::number(it.value()) + '\n';
    try {
        // Once no name has failures left, the file is removed instead of being left empty.
        if (counts.isEmpty())
            QFile::remove(file);
        else
            common::WriteFileSafely(file, bytes, {.flush = common::FileFlush::Deferred});
    } catch (const common::FileWriteError&) {
        // Kept in memory only: the directory cannot be written here.
    }
}

// The program's own wait: the reason in the "Please Wait" window, and
// the event loop running so that the windows stay painted.
void realWait(std::chrono::milliseconds wait, const QString& reason)
{
    data::StatusNotice notice(reason);
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer::singleShot(wait, &loop, &QEventLoop::quit);
        // User input is excluded, so the wait cannot be skipped by clicking, while paint events
        // still run.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        QThread::msleep(static_cast<unsigned long>(wait.count()));
    }
}

}  // namespace

std::chrono::seconds LogonWaitAfter(int failures)
{
    if (failures < kFailuresWithoutWait)
        return std::chrono::seconds(0);
    // The wait doubles from 1 second at the fifth failure. For example, 5 gives 1s, 6 gives 2s and
    // 9 gives 16s. At 10 failures the doubling count caps at 5, giving 32s, which
    // kLongestLogonWait cuts down to 30s.
    const int doublings = std::min(failures - kFailuresWithoutWait, 5);
    return std::min(std::chrono::seconds(1 << doublings), kLongestLogonWait);
}

LogonFailures::LogonFailures(QString catalogueDirectory)
{
    if (!catalogueDirectory.isEmpty()) {
        const QDir sessions(QDir(catalogueDirectory).filePath(QStringLiteral("Sessions")));
        // One file per host name keeps each workstation's runs apart. The path is dropped when the
        // Sessions folder does not exist, which sends the counts to memory.
        m_file = sessions.filePath(QSysInfo::machineHostName() + QStringLiteral(".logons"));
        if (!sessions.exists())
            m_file.clear();
    }
    m_directory = catalogueDirectory;
}

int LogonFailures::failures(const QString& loginName) const
{
    const QString name = loginName.toUpper();
    const QHash<QString, int> counts = m_file.isEmpty() ? inMemory().value(m_directory) : readCounts(m_file);
    return counts.value(name);
}

void LogonFailures::recordFailure(const QString& loginName)
{
    QHash<QString, int> counts = m_file.isEmpty() ? inMemory().value(m_directory) : readCounts(m_file);
    counts[loginName.toUpper()] += 1;
    writeCounts(m_file, m_directory, counts);
}

void LogonFailures::recordSuccess(const QString& loginName)
{
    QHash<QString, int> counts = m_file.isEmpty() ? inMemory().value(m_directory) : readCounts(m_file);
    // The file is rewritten only when the name had a run of failures, so an ordinary successful
    // logon writes nothing.
    if (counts.remove(loginName.toUpper()) > 0)
        writeCounts(m_file, m_directory, counts);
}

void setLogonWait(LogonWait wait) { installedWait() = std::move(wait); }

void WaitBeforeLogonAttempt(const LogonFailures& record, const QString& loginName)
{
    const int failures = record.failures(loginName);
    const std::chrono::seconds wait = LogonWaitAfter(failures);
    if (wait.count() == 0)
        return;
    const QString reason = QStringLiteral(
                               "Please Wait: %1 failed logons in a row for %2 on this workstation; the "
                               "next attempt waits %3 seconds.")
                               .arg(failures)
                               .arg(loginName.toUpper())
                               .arg(wait.count());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait);
    if (installedWait())
        installedWait()(ms, reason);
    else
        realWait(ms, reason);
}

}  // namespace kv::security
