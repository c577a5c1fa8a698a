#pragma once

// Runs the catalogue tool as its own process, as a user would from a shell,
// and keeps what it said. Commands on an existing catalogue log on as the
// lone "Supervisor" unless the arguments name a user (AsSupervisor).
#include "support/ToolArguments.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kv::test {

struct ToolRun {
    int code = -1;  // -1 when the tool did not end normally
    QString out;
    QString err;

    QStringList lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

struct ToolOptions {
    std::optional<QProcessEnvironment> environment;  // the test's own when not given
    std::function<void()> inChild;                   // run in the child before the tool starts
    bool logOn = true;                               // false: the arguments as they stand
    int timeoutMs = 120000;
};

inline ToolRun RunTool(const QStringList& arguments, const ToolOptions& options = {})
{
    QProcess p;
    if (options.environment)
        p.setProcessEnvironment(*options.environment);
    if (options.inChild)
        p.setChildProcessModifier(options.inChild);
    p.start(QStringLiteral(KV_CATALOGUE_TOOL), options.logOn ? AsSupervisor(arguments) : arguments);
    EXPECT_TRUE(p.waitForFinished(options.timeoutMs)) << arguments.join(QLatin1Char(' ')).toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace kv::test
