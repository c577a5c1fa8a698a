#pragma once

#include "common/MessageService.h"
#include "data/Database.h"
#include "data/LockWait.h"

#include <QTextStream>

namespace kv::tools {

// A wait for another program's lock, as the catalogue tool shows it: one
// line on the error stream once it has lasted two seconds; at the time
// limit the command fails with the engine's message.
class ToolLockWait : public data::LockWaitDisplay {
public:
    explicit ToolLockWait(QTextStream& err)
        : m_err(err)
    {
    }
    int quietMs() const override { return 2000; }
    void beginWait(const QString& reason) override
    {
        QString text = common::messageDisplayText(reason);
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_err << "kestrelview-catalogue: waiting for another program, at most "
              << (data::Database::defaultLockWaitMs() + 999) / 1000 << " seconds: " << text << "\n";
        m_err.flush();
    }
    bool keepWaiting() override { return true; }
    void endWait() override {}

private:
    QTextStream& m_err;
};

}  // namespace kv::tools
