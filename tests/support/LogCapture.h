#pragma once

// Collects what the code logs (qDebug, qInfo, qWarning) while it lives, from
// any thread, instead of printing it.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kv::test {

class LogCapture {
public:
    LogCapture()
        : m_previous(qInstallMessageHandler(collect))
    {
        current() = this;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // Whether one line holds every one of the parts.
    bool has(const QStringList& parts) const
    {
        for (const QString& line : lines()) {
            bool all = true;
            for (const QString& part : parts)
                all = all && line.contains(part);
            if (all)
                return true;
        }
        return false;
    }
    QString joined() const { return lines().join(QStringLiteral(" | ")); }

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (LogCapture* capture = current()) {
            QMutexLocker lock(&capture->m_mutex);
            capture->m_lines << message;
        }
    }

    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

}  // namespace kv::test
