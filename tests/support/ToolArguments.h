#pragma once

#include <QStringList>

namespace kv::test {

// The catalogue tool's arguments with a logon as the lone "Supervisor" a
// new catalogue has (no password asked), unless they name a user already
// or the command makes a new catalogue (which needs no logon).
inline QStringList AsSupervisor(QStringList arguments)
{
    const QString command = arguments.value(0);
    const bool makesCatalogue = command == u"create" || command == u"import-legacy" || command == u"where"
                                || command.startsWith(u"--");
    if (!makesCatalogue && !arguments.contains(QStringLiteral("--user")))
        arguments << QStringLiteral("--user") << QStringLiteral("Supervisor");
    return arguments;
}

}  // namespace kv::test
