#pragma once
// The progress of one bulk run (many steps one after the other, with a stop request between steps) and the
// plain rules of its driver: how often progress is published and when the run goes on. The dialog reads
// the progress; the driver (runWithProgress, bulk_delete.h) owns it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesvar {

// One run. `done` and `stopRequested` are observable: listeners are called when a value changes, never when
// the same value is set again.
class BulkProgress {
public:
    explicit BulkProgress(int total);
    int total() const { return total_; }
    int done() const { return done_; }
    bool stopRequested() const { return stopRequested_; }

    void setDone(int done);
    // Only ever goes from false to true.
    void requestStop();
    void onChange(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

private:
    void notify();
    int total_;
    int done_ = 0;
    bool stopRequested_ = false;
    std::vector<std::function<void()>> listeners_;
};

// The publishing interval k = ceil(count / 20), clamped to 1..count: about twenty publications per run, and
// one after every step for runs of up to 20 steps.
int bulkPublishInterval(int count);

// The percentage shown: done / total × 100, clamped to 0..100, without decimals, then "%".
std::string bulkPercentText(int done, int total);

struct BulkResult {
    int processed = 0;     // steps run
    bool stopped = false;  // a stop was requested by the end
    std::optional<std::string> error{};  // the text form of an error a step failed with; the run ended there
};

// The loop of a run, without the waiting: the driver asks for the next index, runs that step, and reports
// it finished.
class BulkRunState {
public:
    explicit BulkRunState(int count);
    BulkProgress& progress() { return progress_; }
    const BulkProgress& progress() const { return progress_; }
    int interval() const { return interval_; }
    // A step may start: steps remain and no stop was requested (a stop is seen only between steps).
    bool canRunNext() const;
    int nextIndex() const { return next_; }
    // Counts the finished step; publishes done when it is a multiple of k or the last one. True when it
    // published (the driver then lets the dialog repaint once).
    bool stepFinished();
    // Ends the run because a step failed.
    void stepFailed(std::string error) { error_ = std::move(error); }
    bool finished() const { return error_.has_value() || !canRunNext(); }
    BulkResult result() const { return {next_, progress_.stopRequested(), error_}; }

private:
    BulkProgress progress_;
    int count_;
    int interval_;
    int next_ = 0;
    std::optional<std::string> error_;
};

}  // namespace tesvar
