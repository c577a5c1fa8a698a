#pragma once

#include "reference/TransferProgress.h"

#include "common/MessageService.h"

#include <memory>
#include <optional>

namespace kv::common {
class TProcessForm;
}

namespace kv::reference {

// The runs' progress in the program's progress window: the text, the
// gauge with "n of N", the item at hand and, for a stoppable run, its
// button. The boxes that offer no choice given while it shows come after
// it has closed.
class StatusWindowProgress : public TransferProgress {
public:
    StatusWindowProgress();
    ~StatusWindowProgress() override;

    void start(const QString& text, int maximum) override;
    void setPosition(int position) override;
    void finish() override;
    void setItem(const QString& item) override;
    void allowStop(const QString& caption) override;
    bool stopRequested() override;

    // The window while a run shows it (nullptr otherwise).
    common::TProcessForm* window() const { return m_window.get(); }

private:
    std::optional<common::DeferredMessages> m_held;
    std::unique_ptr<common::TProcessForm> m_window;
};

// Makes the runs show the status window whenever they are given no other
// progress, unless another one is installed already. The Export and Import
// windows call it when they are made.
void UseStatusWindowProgress();

}  // namespace kv::reference
