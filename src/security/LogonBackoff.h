#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace kv::security {

// After five failed logons in a row for one login name on one workstation,
// each further attempt there first waits: 1, 2, 4, 8, 16 seconds, then 30
// seconds for every attempt after that. A successful logon ends the run of
// failures. Nobody is ever locked out: the Supervisor, too, can always log
// on with the right password after at most 30 seconds.
inline constexpr int kFailuresWithoutWait = 5;
inline constexpr std::chrono::seconds kLongestLogonWait{30};

// The wait before an attempt after that many failures in a row.
std::chrono::seconds LogonWaitAfter(int failures);

// The runs of failed logons of this workstation for one catalogue, kept in
// the catalogue directory's "Sessions" folder (<host>.logons, one line per
// login name that failed), so that they outlast the program, which ends
// after a failed logon. Without a directory (or where it cannot be
// written) they are kept in memory for this program's life.
class LogonFailures {
public:
    explicit LogonFailures(QString catalogueDirectory);

    int failures(const QString& loginName) const;
    void recordFailure(const QString& loginName);
    void recordSuccess(const QString& loginName);

private:
    QString m_directory;
    QString m_file;
};

// How a wait is spent. The program's wait keeps its windows painted and
// shows why it waits; tests install one that only records the waits.
using LogonWait = std::function<void(std::chrono::milliseconds wait, const QString& reason)>;
void setLogonWait(LogonWait wait);  // an empty one restores the program's own

// Waits out the back-off for the login name before an attempt.
void WaitBeforeLogonAttempt(const LogonFailures& record, const QString& loginName);

}  // namespace kv::security
