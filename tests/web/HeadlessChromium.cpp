/*
 * Drives a headless Chromium over the DevTools remote-debugging pipe, for tests that load pages
 * and inspect them. start spawns the browser with descriptors 3 and 4 wired to two pipes, then
 * opens a blank page target and attaches a flattened session to it. Every message is JSON ended by
 * a NUL byte: send writes one command with a fresh id and reads until the reply carrying that id,
 * queuing any events met on the way in m_events, where waitFor later finds them. call sends to the
 * page session, and open, evaluate, press and screenshot are built on call; before a successful
 * start, send only returns an error object.
 */
#include "HeadlessChromium.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kv::test {

namespace {

// The KV_CHROMIUM environment variable wins; otherwise the three names are searched on the PATH in
// this order, and an empty string means none was found.
QString browserProgram()
{
    const QString named = qEnvironmentVariable("KV_CHROMIUM");
    if (!named.isEmpty())
        return named;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Loops over partial writes and retries a write interrupted by a signal; an error or a write of
// zero bytes gives false.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Callers tell a failure from a reply by the "error" key it holds.
QJsonObject failure(const QString& why) { return {{QStringLiteral("error"), why}}; }

}  // namespace

HeadlessChromium::~HeadlessChromium()
{
    // A pid of zero or less means start never spawned a browser, so there is nothing to close or
    // reap.
    if (m_pid <= 0)
        return;
    // Sent at browser level, not on the page session, and waited for at most 5 seconds.
    send(QStringLiteral("Browser.close"), {}, false, 5000);
    ::close(m_toBrowser);
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    // Checks every 20 ms whether the browser has exited; after 5 seconds it is killed and waited
    // for without WNOHANG, so it is reaped either way.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (timer.elapsed() > 5000) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        ::usleep(20000);
    }
    ::close(m_fromBrowser);
}

bool HeadlessChromium::start(QString* error)
{
    const QString program = browserProgram();
    if (program.isEmpty()) {
        *error = QStringLiteral("chromium is not installed (scripts/setup installs it)");
        return false;
    }
    // O_CLOEXEC keeps the parent's ends out of the child; dup2 onto 3 and 4 gives the child copies
    // without that flag, which stay open across exec.
    int toBrowser[2];
    int fromBrowser[2];
    if (::pipe2(toBrowser, O_CLOEXEC) != 0 || ::pipe2(fromBrowser, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipe for the browser");
        return false;
    }
    // With --remote-debugging-pipe the browser reads commands from descriptor 3 and writes replies
    // and events to descriptor 4, which the file actions set up below.
    const QList<QByteArray> args = {QFile::encodeName(program),
                                    "--headless=new",
                                    "--no-sandbox",
                                    "--disable-gpu",
                                    "--disable-dev-shm-usage",
                                    "--no-first-run",
                                    "--no-default-browser-check",
                                    "--disable-extensions",
                                    "--mute-audio",
                                    "--remote-debugging-pipe",
                                    "--user-data-dir=" + QFile::encodeName(m_profile.path()),
                                    "about:blank"};
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toBrowser[0], 3);
    posix_spawn_file_actions_adddup2(&actions, fromBrowser[1], 4);
    // The browser's own output is discarded so it cannot fill a pipe nobody reads.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawn reports failure through its return value, not errno, hence strerror of that
    // value below.
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toBrowser[0]);
    ::close(fromBrowser[1]);
    m_toBrowser = toBrowser[1];
    m_fromBrowser = fromBrowser[0];
    if (spawned != 0) {
        m_pid = -1;
        *error = QStringLiteral("%1 could not be started: %2").arg(program, QString::fromLocal8Bit(strerror(spawned)));
        return false;
    }
    // Both commands go to the browser itself; flatten makes the page's messages travel on the same
    // pipe, marked with the session id.
    const QJsonObject target = send(QStringLiteral("Target.createTarget"), {{"url", "about:blank"}}, false);
    const QJsonObject attached = send(QStringLiteral("Target.attachToTarget"),
                                      {{"targetId", target.value("targetId")}, {"flatten", true}}, false);
    m_session = attached.value(QStringLiteral("sessionId")).toString();
    // The session stays empty when either step failed; the message shows createTarget's reply
    // unless that reply is empty, then attachToTarget's.
    if (m_session.isEmpty()) {
        *error = QStringLiteral("%1 gave no page to work in: %2")
                     .arg(program, QString::fromUtf8(QJsonDocument(target.isEmpty() ? attached : target).toJson()));
        return false;
    }
    // Enabling the Page domain makes the browser send events such as Page.loadEventFired, which
    // waitForLoad relies on.
    call(QStringLiteral("Page.enable"));
    return true;
}

// Returns a message already complete in m_buffer before reading anything, so several messages from
// one read come out one by one and a message split over reads is joined. Gives false on timeout,
// on a poll error or when the browser closes its end.
bool HeadlessChromium::readMessage(QJsonObject& message, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\0');
        if (end >= 0) {
            message = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            return true;
        }
        // The wait left, e.g. 1000 ms asked with 400 spent gives a poll of 600 ms.
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        pollfd p{m_fromBrowser, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[65536];
        const ssize_t n = ::read(m_fromBrowser, chunk, sizeof chunk);
        if (n <= 0)
            return false;  // the browser has gone
        m_buffer.append(chunk, n);
    }
}

QJsonObject HeadlessChromium::send(const QString& method, const QJsonObject& params, bool onPage, int timeoutMs)
{
    if (m_pid <= 0)
        return failure(QStringLiteral("the browser is not running"));
    // Each command gets the next id, which is how its reply is matched below.
    const int id = m_nextId++;
    QJsonObject command{{"id", id}, {"method", method}, {"params", params}};
    if (onPage)
        command.insert(QStringLiteral("sessionId"), m_session);
    if (!writeAll(m_toBrowser, QJsonDocument(command).toJson(QJsonDocument::Compact) + '\0'))
        return failure(QStringLiteral("the browser closed its pipe"));
    QElapsedTimer timer;
    timer.start();
    QJsonObject message;
    // At least 1 ms is passed so that messages already buffered are still taken after the time is
    // spent.
    while (readMessage(message, int(qMax<qint64>(1, timeoutMs - timer.elapsed())))) {
        // Replies to other ids are dropped; events, which carry a method, are kept for waitFor.
        if (message.value(QStringLiteral("id")).toInt() == id) {
            if (message.contains(QStringLiteral("error")))
                return failure(QString::fromUtf8(QJsonDocument(message.value("error").toObject()).toJson()));
            return message.value(QStringLiteral("result")).toObject();
        }
        if (message.contains(QStringLiteral("method")))
            m_events << message;
    }
    return failure(method + QStringLiteral(": no answer from the browser"));
}

// Uses the page session and the default timeout of send.
QJsonObject HeadlessChromium::call(const QString& method, const QJsonObject& params)
{
    return send(method, params, true);
}

// Takes and removes the first queued event of that name; otherwise reads more, keeping events and
// dropping stray replies. An empty object means the time ran out.
QJsonObject HeadlessChromium::waitFor(const QString& event, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        for (qsizetype i = 0; i < m_events.size(); ++i) {
            if (m_events.at(i).value(QStringLiteral("method")).toString() == event) {
                const QJsonObject found = m_events.takeAt(i);
                return found;
            }
        }
        QJsonObject message;
        if (!readMessage(message, int(qMax<qint64>(1, timeoutMs - timer.elapsed()))))
            return {};
        if (message.contains(QStringLiteral("method")))
            m_events << message;
    }
}

bool HeadlessChromium::waitForLoad(int timeoutMs)
{
    return !waitFor(QStringLiteral("Page.loadEventFired"), timeoutMs).isEmpty();
}

bool HeadlessChromium::open(const QString& url, int width, int height)
{
    // Width below 600 is reported as a mobile device, e.g. 375 pixels wide is mobile and 1024 is
    // not.
    call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", width < 600}});
    // Clearing the queue keeps a load event of an earlier page from being taken for this one.
    m_events.clear();
    const QJsonObject navigated = call(QStringLiteral("Page.navigate"), {{"url", url}});
    return !navigated.contains(QStringLiteral("error")) && waitForLoad();
}

QJsonValue HeadlessChromium::evaluate(const QString& script)
{
    // returnByValue brings the result back as JSON, and awaitPromise waits for a promise the
    // script returns.
    const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
                                    {{"expression", script}, {"returnByValue", true}, {"awaitPromise", true}});
    // A thrown script or failed call is returned as a string starting "script failed: " with the
    // reply's JSON.
    if (result.contains(QStringLiteral("exceptionDetails")) || result.contains(QStringLiteral("error")))
        return QJsonValue(QStringLiteral("script failed: ") + QString::fromUtf8(QJsonDocument(result).toJson()));
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

// Only the five keys below are known; any other key sends nothing. Each known key is sent as a raw
// key down followed by a key up.
void HeadlessChromium::press(const QString& key)
{
    struct Key {
        const char* key;
        const char* code;
        int keyCode;
    };
    static const Key keys[] = {{"Tab", "Tab", 9},
                               {"ArrowLeft", "ArrowLeft", 37},
                               {"ArrowRight", "ArrowRight", 39},
                               {"Escape", "Escape", 27},
                               {"Enter", "Enter", 13}};
    for (const Key& k : keys) {
        if (key != QLatin1String(k.key))
            continue;
        for (const char* type : {"rawKeyDown", "keyUp"})
            call(QStringLiteral("Input.dispatchKeyEvent"),
                 {{"type", type}, {"key", k.key}, {"code", k.code}, {"windowsVirtualKeyCode", k.keyCode}});
    }
}

QByteArray HeadlessChromium::screenshot()
{
    // The viewport grown to the page's height, so the picture shows it all.
    const QJsonObject metrics = call(QStringLiteral("Page.getLayoutMetrics"));
    const QJsonObject content = metrics.value(QStringLiteral("cssContentSize")).toObject();
    const QJsonObject viewport = metrics.value(QStringLiteral("cssLayoutViewport")).toObject();
    // The width stays that of the layout viewport; the height becomes the content's height, at
    // least 200, e.g. content 1500 high gives a 1500 pixel tall viewport, and a 120 high one gives
    // 200. The override stays in place after the shot.
    const int width = viewport.value(QStringLiteral("clientWidth")).toInt();
    call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
         {{"width", width},
          {"height", qMax(content.value(QStringLiteral("height")).toInt(), 200)},
          {"deviceScaleFactor", 1},
          {"mobile", width < 600}});
    const QJsonObject shot = call(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}});
    // The picture comes back as base64 PNG data; a failed call has no data and gives empty bytes.
    return QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
}

}  // namespace kv::test
