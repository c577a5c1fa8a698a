#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kv::app {

// The program's version, as the generated pages' footer names it ("2.1").
QString versionText();

// What "kestrelview --help" and "--version" print: the text, or nothing when
// the parameters (without the program name) ask for neither and the program
// should start its windows.
std::optional<QString> commandLineInformation(const QStringList& parameters);

}  // namespace kv::app
