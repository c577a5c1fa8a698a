#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace kv::data {

// Moves a catalogue's write-ahead log into the catalogue file from a thread
// and connection of its own, so that posts go on while the disk flushes a
// move makes are under way. A move starts each time the log has grown by
// kBackgroundStepPages, and after each second in which commits were made:
// what was committed reaches the disk within about a second, even if the
// machine then loses power.
//
// The log only starts over once all of it is in the file, which a move
// cannot reach while posts keep adding to it. So when it has grown to
// kStartOverPages the writing connection moves the rest itself, between two
// commits; by then the thread has copied and flushed nearly all of it. That
// also keeps the log in bounds when the thread cannot open the catalogue.
class LogCheckpointer {
public:
    static constexpr int kBackgroundStepPages = 1000;
    static constexpr int kStartOverPages = 20000;
    static constexpr std::chrono::milliseconds kQuietFlush{1000};

    // fileName: the catalogue file as given to sqlite3_open_v2 (a URI);
    // writer: the program's connection to it, whose hook run after every
    // commit this becomes.
    LogCheckpointer(QByteArray fileName, sqlite3* writer);
    // Removes the hook, waits for a move in progress, then closes the
    // thread's connection.
    ~LogCheckpointer();
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

private:
    static int committed(void* self, sqlite3* writer, const char* schema, int pages);
    void onCommit(sqlite3* writer, const char* schema, int pages);
    void run();
    bool open(sqlite3*& connection);
    void move(sqlite3*& connection);  // opens the connection when not yet open

    const QByteArray m_fileName;
    sqlite3* const m_writer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_moveAsked = false;               // the log grew by a step
    bool m_committedSinceMove = false;      // commits since the thread's last move began
    int m_nextStep = kBackgroundStepPages;  // log size (pages) that asks for the next move
    std::thread m_thread;
};

}  // namespace kv::data
