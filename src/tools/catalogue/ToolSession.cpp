/*
 * Lists a running tool command among the catalogue's users for as long as a ToolSession object
 * lives. The constructor refuses, by throwing, when the catalogue is in exclusive use, or when a
 * command that changes the catalogue cannot register. An accepted registration is published
 * through a static pointer that current() returns and the destructor clears. A directory with no
 * catalogue leaves m_registry empty, so current() stays null.
 */
#include "tools/catalogue/ToolSession.h"

#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "data/Database.h"
#include "data/EngineError.h"

namespace kv::tools {

namespace {

data::SessionRegistry*& currentRegistry()
{
    static data::SessionRegistry* registry = nullptr;
    return registry;
}

}  // namespace

ToolSession::ToolSession(const QString& directory, bool changesCatalogue)
{
    if (!data::Database::catalogueExists(directory))
        return;
    m_registry.emplace(directory, common::NetworkUserName());
    if (m_registry->refusedForExclusiveUse())
        throw data::EngineError(QStringList{common::messageDisplayText(m_registry->exclusiveUseMessage())});
    if (!m_registry->registered() && changesCatalogue)
        throw data::EngineError(QStringList{
            QStringLiteral("This command changes the catalogue, so it must be listed among the programs using it "
                           "(so that nobody clears or packs the catalogue meanwhile), and it cannot be listed."),
            m_registry->registrationFailure(), QStringLiteral("Nothing was changed.")});
    // Published only after both checks pass, so a throwing constructor never leaves current() set.
    currentRegistry() = &*m_registry;
}

ToolSession::~ToolSession()
{
    // Cleared only while the pointer still names this session's registration.
    if (m_registry && currentRegistry() == &*m_registry)
        currentRegistry() = nullptr;
}

data::SessionRegistry* ToolSession::current() { return currentRegistry(); }

}  // namespace kv::tools
