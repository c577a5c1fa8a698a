#include "legacy/PxDocument.h"

#include "legacy/Paradox.h"

#include <cstdlib>
#include <new>

namespace kv::legacy {

PxDocument::PxDocument()
{
    m_doc = PX_new3(&PxDocument::onMessage, &PxDocument::allocate, &PxDocument::reallocate, &PxDocument::release, this);
    if (!m_doc)
        throw std::bad_alloc();
    // The document itself was allocated before pxlib knew it.
    m_blocks.insert(m_doc);
}

PxDocument::~PxDocument()
{
    if (m_doc->px_blob) {
        PX_delete_blob(m_doc->px_blob);
        m_doc->px_blob = nullptr;
    }
    PX_delete(m_doc);
    for (void* block : m_blocks)
        std::free(block);
    if (m_stream)
        std::fclose(m_stream);
}

QString PxDocument::messageText() const
{
    return m_messages.isEmpty() ? QStringLiteral("no reason given") : m_messages.join(QStringLiteral("; "));
}

void PxDocument::onMessage(px_doc*, int, const char* message, void* self)
{
    QString text = QString::fromLocal8Bit(message).trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);  // quoted inside sentences of our own
    static_cast<PxDocument*>(self)->m_messages << text;
}

PxDocument& PxDocument::of(px_doc* doc) { return *static_cast<PxDocument*>(doc->errorhandler_user_data); }

void* PxDocument::allocate(px_doc* doc, size_t size, const char*)
{
    // Zeroed: pxlib's writer leaves header fields it does not use unset
    // (the encryption among them) and writes them all the same.
    void* block = std::calloc(1, size ? size : 1);
    if (block && doc)
        of(doc).m_blocks.insert(block);
    return block;
}

void* PxDocument::reallocate(px_doc* doc, void* old, size_t size, const char*)
{
    void* block = std::realloc(old, size ? size : 1);
    if (block && doc) {
        of(doc).m_blocks.erase(old);
        of(doc).m_blocks.insert(block);
    }
    return block;
}

void PxDocument::release(px_doc* doc, void* block)
{
    if (doc)
        of(doc).m_blocks.erase(block);
    std::free(block);
}

}  // namespace kv::legacy
