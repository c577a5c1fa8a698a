#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace kv::test {

// Headless chromium driven over its DevTools protocol through the pipe it
// opens with --remote-debugging-pipe (commands on descriptor 3, answers and
// events on 4, each message JSON ended by a NUL byte). One browser serves a
// whole test program; it is closed when the object goes.
class HeadlessChromium {
public:
    HeadlessChromium() = default;
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // Starts the browser ($KV_CHROMIUM, else chromium on the PATH) and opens
    // a page to work in. False with the reason when it cannot.
    bool start(QString* error);
    bool running() const { return m_pid > 0; }

    // A command on the page; its result, or an object holding "error" when
    // the browser answered with an error or not in time.
    QJsonObject call(const QString& method, const QJsonObject& params = {});

    // The page at that size as a phone (below 600 pixels) or a desktop sees
    // it, then the address loaded.
    bool open(const QString& url, int width, int height);

    // The value of a script run on the page (returned by value).
    QJsonValue evaluate(const QString& script);

    // A key pressed and released on the page ("Tab", "ArrowRight").
    void press(const QString& key);

    // Waits for the page's next load event.
    bool waitForLoad(int timeoutMs = 30000);

    // The whole page as PNG bytes.
    QByteArray screenshot();

private:
    QJsonObject send(const QString& method, const QJsonObject& params, bool onPage, int timeoutMs = 30000);
    bool readMessage(QJsonObject& message, int timeoutMs);
    QJsonObject waitFor(const QString& event, int timeoutMs);

    pid_t m_pid = -1;
    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    int m_nextId = 1;
    QByteArray m_buffer;
    QString m_session;
    QList<QJsonObject> m_events;
    QTemporaryDir m_profile;
};

}  // namespace kv::test
