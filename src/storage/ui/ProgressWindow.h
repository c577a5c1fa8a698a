#pragma once

#include "storage/LocationMove.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QWidget;

namespace kv::common {
class ProcessWindowScope;
class TProcessForm;
}  // namespace kv::common

namespace kv::storage {

// The progress of the found-picture actions and of a location's move in
// the program's progress window ("n of N", the picture at hand and, where
// the action can stop cleanly, Cancel). The window is repainted and the
// program's events run at most every 50 ms, so that it stays responsive
// without slowing the work down; a stop is asked for at once.
class ProcessWindowProgress : public MoveProgress {
public:
    ProcessWindowProgress(QString text, QWidget* owner, bool stoppable);
    ~ProcessWindowProgress() override;

    void begin(int rows) override;
    void step() override;
    void pulse() override;
    void end() override;
    void item(const QString& name) override;
    bool stopRequested() override;

    // The window while the work runs (nullptr otherwise).
    common::TProcessForm* window() const;

private:
    QString m_text;
    QWidget* m_owner;
    bool m_stoppable;
    std::unique_ptr<common::ProcessWindowScope> m_window;
    QElapsedTimer m_sinceRefresh;
};

}  // namespace kv::storage
