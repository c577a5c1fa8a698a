#include "data/LogCheckpointer.h"

#include <sqlite3.h>

#include <utility>

namespace kv::data {

LogCheckpointer::LogCheckpointer(QByteArray fileName, sqlite3* writer)
    : m_fileName(std::move(fileName))
    , m_writer(writer)
{
    m_thread = std::thread([this] { run(); });
    sqlite3_wal_hook(m_writer, &LogCheckpointer::committed, this);
}

LogCheckpointer::~LogCheckpointer()
{
    sqlite3_wal_hook(m_writer, nullptr, nullptr);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

int LogCheckpointer::committed(void* self, sqlite3* writer, const char* schema, int pages)
{
    static_cast<LogCheckpointer*>(self)->onCommit(writer, schema, pages);
    return SQLITE_OK;
}

// Runs on the writing connection's thread right after each commit; pages is
// the size of the log now.
void LogCheckpointer::onCommit(sqlite3* writer, const char* schema, int pages)
{
    if (pages < m_nextStep - kBackgroundStepPages)
        m_nextStep = kBackgroundStepPages;  // the log started over
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_committedSinceMove = true;
        if (pages >= m_nextStep) {
            m_moveAsked = true;
            wake = true;
        }
    }
    if (wake) {
        m_nextStep = pages + kBackgroundStepPages;
        m_wake.notify_one();
    }
    // The rest of a log that keeps growing is moved here, between two
    // commits, so that it is all in the file and the next commit starts it
    // over (a move on the thread cannot finish while posts go on adding to
    // it). The thread's moves have copied and flushed nearly all of it by
    // now. A passive move keeps no one waiting; while the thread is moving
    // it returns at once, and the next commit tries again.
    if (pages >= kStartOverPages)
        sqlite3_wal_checkpoint_v2(writer, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void LogCheckpointer::run()
{
    sqlite3* connection = nullptr;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Woken by a step of the log, or each quiet second after commits.
        const bool asked = m_wake.wait_for(lock, kQuietFlush, [this] { return m_stopping || m_moveAsked; });
        if (m_stopping)
            break;
        if (!asked && !m_committedSinceMove)
            continue;
        m_moveAsked = false;
        m_committedSinceMove = false;
        lock.unlock();
        move(connection);
        lock.lock();
    }
    lock.unlock();
    sqlite3_close_v2(connection);
}

bool LogCheckpointer::open(sqlite3*& connection)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    if (sqlite3_open_v2(m_fileName.constData(), &connection, flags, nullptr) == SQLITE_OK) {
        // Opening reads the file's header, which waits out another
        // program's short locks.
        sqlite3_busy_timeout(connection, 2000);
        if (sqlite3_exec(connection, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(connection, 0);
            return true;
        }
    }
    sqlite3_close_v2(std::exchange(connection, nullptr));
    return false;
}

// A passive move copies what no reader still needs from the log and flushes
// the log and the file, while posts go on. A move that cannot be made now
// (the catalogue cannot be opened, another move is under way) leaves the
// log as it is; a later one catches up.
void LogCheckpointer::move(sqlite3*& connection)
{
    if (connection || open(connection))
        sqlite3_wal_checkpoint_v2(connection, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace kv::data
