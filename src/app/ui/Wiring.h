#pragma once

namespace kv::data {
class TProgramDataForm;
}

namespace kv::app {

// The one place where the libraries are joined. A lower library reaches a
// window of a higher one only through a hook (a function or an interface it
// declares), and every such hook is installed here, never by the libraries
// themselves. The program calls `wireProgram` once its application object
// exists and `wireCatalogue` once its data module is made; the tests go
// through tests/support/TestWiring.h, the catalogue tool has its own
// (tools/catalogue/ToolWiring.h).

// What needs no catalogue: the message box as the responder of a program
// with windows, the editors of other libraries in the reference editor
// family, the status window for transfer progress, the picture summary
// window, the person slide show, the person editor's preview window.
void wireProgram();

// What acts on the open catalogue: the storage location editor's scan
// window, the bulk load's pause in the picture editor, the picture editor's
// "Move".
void wireCatalogue(data::TProgramDataForm& dm);

}  // namespace kv::app
