#pragma once

#include "data/SessionRegistry.h"

#include <QString>

#include <optional>

namespace kv::tools {

// A command of the catalogue tool is listed among the programs using the
// catalogue for as long as it runs, like the program itself, so that
// maintenance started elsewhere (Clear, Pack) is refused meanwhile, and it
// does not start while another program has the catalogue in exclusive use.
class ToolSession {
public:
    // Throws EngineError when another program has the catalogue in
    // exclusive use, or when a command that changes the catalogue cannot
    // register (a command that only reads goes on unlisted). A directory
    // without a catalogue is left alone: the command reports it.
    ToolSession(const QString& directory, bool changesCatalogue);
    ~ToolSession();
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // The registration of the command that is running, if it has one (pack
    // takes the catalogue for itself through it).
    static data::SessionRegistry* current();

private:
    std::optional<data::SessionRegistry> m_registry;
};

}  // namespace kv::tools
