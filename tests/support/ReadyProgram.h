#pragma once

#include <QProcess>
#include <QStringList>

namespace kv::test {

// A program started beside the test that prints one line ("ready") once it
// has reached the point the test needs, then waits. Killed, and waited
// for, when the object goes (or by kill()): a crash at that point.
class ReadyProgram {
public:
    ReadyProgram(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        m_line = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~ReadyProgram() { kill(); }
    ReadyProgram(const ReadyProgram&) = delete;
    ReadyProgram& operator=(const ReadyProgram&) = delete;

    bool ready() const { return m_line == QLatin1String("ready"); }
    // What it printed instead, when it is not ready.
    const QString& firstLine() const { return m_line; }
    qint64 processId() const { return m_process.processId(); }

    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
    QString m_line;
};

}  // namespace kv::test
