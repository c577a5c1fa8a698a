#pragma once

#include "data/StatusNotice.h"

#include <QStringList>

namespace kv::test {

// Records the status texts shown and how many are still open.
struct StatusRecorder : data::StatusDisplay {
    QStringList shown;
    int open = 0;
    void showStatus(const QString& text) override
    {
        shown << text;
        ++open;
    }
    void hideStatus() override { --open; }
};

}  // namespace kv::test
