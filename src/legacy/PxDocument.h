#pragma once

#include <QStringList>

#include <cstdio>
#include <unordered_set>

struct px_doc;

namespace kv::legacy {

// A pxlib document with its messages and its memory. pxlib leaves some of
// its blocks allocated when a document is deleted (those of a memo file
// opened from a stream, among others), so every block it takes through the
// document is remembered and those left are freed with it.
class PxDocument {
public:
    PxDocument();  // throws std::bad_alloc
    ~PxDocument();
    PxDocument(const PxDocument&) = delete;
    PxDocument& operator=(const PxDocument&) = delete;

    px_doc* get() const { return m_doc; }

    // What pxlib said (errors and warnings) since the last clear.
    const QStringList& messages() const { return m_messages; }
    QString messageText() const;
    void clearMessages() { m_messages.clear(); }

    // A stream the document reads or writes through, closed once the
    // document is gone.
    void adoptStream(FILE* stream) { m_stream = stream; }

private:
    static void onMessage(px_doc*, int, const char* message, void* self);
    static void* allocate(px_doc* doc, size_t size, const char*);
    static void* reallocate(px_doc* doc, void* old, size_t size, const char*);
    static void release(px_doc* doc, void* block);
    static PxDocument& of(px_doc* doc);

    px_doc* m_doc = nullptr;
    QStringList m_messages;
    std::unordered_set<void*> m_blocks;
    FILE* m_stream = nullptr;
};

}  // namespace kv::legacy
