#pragma once

#include "app/ui/Wiring.h"

namespace kv::test {

// The tests' wiring: a test whose windows reach windows of other libraries
// (the main window's commands, the picture editor's "Move", the summary
// window...) installs what the program installs, and nothing else. Needs
// kv_app_ui.
inline void wireProgram() { app::wireProgram(); }

inline void wireProgram(data::TProgramDataForm& dm)
{
    app::wireProgram();
    app::wireCatalogue(dm);
}

}  // namespace kv::test
