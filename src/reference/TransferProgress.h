#pragma once

#include <QElapsedTimer>
#include <QString>

#include <exception>

namespace kv::reference {

// Where the export and import runs show "Please Wait" with a gauge. The
// window library supplies the status window (StatusWindowProgress); tests
// record; without one nothing is shown.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    // Shows the text, the animation and a gauge from 0 to maximum.
    virtual void start(const QString& text, int maximum) = 0;
    virtual void setPosition(int position) = 0;
    // Closes what start showed.
    virtual void finish() = 0;
    // The item at hand.
    virtual void setItem(const QString& item) { (void)item; }
    // Offers the button that stops the run, with its caption.
    virtual void allowStop(const QString& caption) { (void)caption; }
    // The user asked to stop.
    virtual bool stopRequested() { return false; }
};

// Ends a stoppable run at the user's request (thrown by ProgressRun::step).
class RunStopped : public std::exception {
public:
    const char* what() const noexcept override { return "Operation Canceled"; }
};

// Runs started while a scope lives can be stopped: their window offers the
// button with the caption, and a run whose user asked to stop ends at its
// next step with RunStopped, which the code that made the scope catches.
// Only work that can stop cleanly at any step makes one.
class StoppableRuns {
public:
    explicit StoppableRuns(const QString& caption = QStringLiteral("Cancel"));
    ~StoppableRuns();
    StoppableRuns(const StoppableRuns&) = delete;
    StoppableRuns& operator=(const StoppableRuns&) = delete;
    // The caption while a scope lives, else empty.
    static QString caption();

private:
    QString m_previous;
};

// The progress the runs use when they are given none (nullptr: none).
void installTransferProgress(TransferProgress* progress);
TransferProgress* installedTransferProgress();

// One run's progress: started at once, finished on every way out. Each
// step moves the gauge; the gauge is redrawn and pending window events
// (other than user input, so that nothing else starts while a file is
// written or read) are served about 30 times a second, which keeps the
// window alive without slowing a run of 100,000 rows.
class ProgressRun {
public:
    ProgressRun(TransferProgress* progress, const QString& text, int maximum);
    ~ProgressRun();
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;

    // One item begun; in a stoppable run, throws RunStopped once the user
    // asked to stop.
    void step();
    // The item at hand, shown with the next redraw.
    void setItem(const QString& item);
    int position() const { return m_position; }

private:
    void update();

    TransferProgress* m_progress;
    int m_position = 0;
    bool m_stoppable = false;
    QString m_item;
    QElapsedTimer m_sinceUpdate;
};

}  // namespace kv::reference
