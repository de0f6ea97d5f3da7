/*
 * Turns receipts, labels and PDFs into printer jobs and follows each one until it ends or is
 * cancelled. Receipts and labels become 8-bit grey pages sized from the printer's capabilities,
 * then pass through runRasterJob; PDFs go in as they are; both paths meet in followJob. Backend
 * calls run on detached threads, so a printer that does not answer costs the caller a bounded
 * wait, and on the application's thread that wait keeps processing paint events. A job's worker
 * and its waiting caller share one DirectJobWatch under its mutex, and the running_ set admits one
 * followed job per printer.
 */
#include "printing/print/direct_print.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <thread>

#include <QCoreApplication>
#include <QImage>
#include <QThread>

namespace tesvar {

namespace {

// On the screen's thread the wait keeps the windows painted (user input is held back, so nothing else starts
// meanwhile); elsewhere it simply blocks.
bool onScreenThread() {
    // With no application object the answer is false, so waits then block plainly instead of
    // pumping events.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Returns true once the future is ready, false when the limit runs out first. On the screen's
// thread the wait is cut into slices of at most 15 ms with event processing between them; a 40 ms
// limit gives roughly slices of 15, 15 and 10 ms.
template <class Future>
bool waitReady(Future& result, std::chrono::milliseconds limit) {
    if (!onScreenThread()) return result.wait_for(limit) == std::future_status::ready;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        // processEvents may have used up the remaining time, so the result is looked at once more
        // without waiting; an answer that arrived meanwhile still counts.
        if (left <= std::chrono::steady_clock::duration::zero()) return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        const auto slice = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(15));
        if (result.wait_for(slice) == std::future_status::ready) return true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// Runs the call on a thread of its own and waits at most `limit` for it. Past the limit the thread is left
// to finish alone and its late result is dropped; nothing but copies is shared with it.
template <class Fn>
auto runOnWorker(Fn fn, std::chrono::milliseconds limit) -> decltype(fn()) {
    using R = decltype(fn());
    // The promise is shared with the detached thread, so it outlives this call when the wait is
    // abandoned. A future taken from a promise does not block in its destructor, whereas one from
    // std::async would hold the caller until the call ended.
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> result = promise->get_future();
    std::thread([promise, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                promise->set_value();
            } else {
                promise->set_value(fn());
            }
        } catch (...) {
            // An exception leaving a detached thread would end the process; stored here, it is
            // thrown again by result.get() on the caller's thread.
            promise->set_exception(std::current_exception());
        }
    }).detach();
    if (!waitReady(result, limit)) throw PrintTimeout();
    return result.get();
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) { return int(std::lround(v)); }

const char* kNoAnswer = " · لم يردّ المشغّل";
const char* kPreviousJob = " · مهمة سابقة لم تنتهِ بعد";

// Calls after which the job exists: a failure there may have printed, so it is never tried again.
bool failsAfterJobExists(const std::string& call) { return call == "Finish-Document" || call == "job-state"; }

// What the worker that follows one job and the screen that waits for it share.
struct DirectJobWatch {
    // Guards the fields below while the worker runs. Once done is set the worker writes nothing
    // more, so the waiter may then read them without it.
    std::mutex mutex;
    std::condition_variable changed;
    int jobId = 0;
    JobState state = JobState::unknown;
    // The waiter compares this with the last value it saw, so a change published while it was not
    // waiting is still noticed. Several changes in between collapse into one look at the latest
    // state.
    int changes = 0;  // one more for the job's number and for every new state
    bool done = false;
    bool timedOut = false;
    bool cancelled = false;
    bool cancelFailed = false;
    bool ending = false;  // the worker is cancelling: nothing more is "waiting"
    std::optional<JobState> cancelledAt;  // the state that made this side cancel the job
    std::exception_ptr error;
    std::optional<std::chrono::steady_clock::time_point> takenAt;  // first seen processing, by the clock of the slow notes
};

}  // namespace

bool isDestinationMissing(const PrintApiException& e) { return e.code() == kIppNotFound; }

// Converts packed RGBA, four bytes per pixel with no padding between rows, to grey with the
// weights 299, 587 and 114 out of 1000. White stays 255 and pure red becomes 76 (76.245 cut down).
// Alpha is ignored, so transparent pixels must already be blended with the paper colour.
GrayBitmap toGray8Bitmap(const std::uint8_t* rgba, int width, int height) {
    GrayBitmap out;
    out.width = std::max(0, width);
    out.height = std::max(0, height);
    // Rows are padded to a multiple of four bytes: a width of 551 gives a stride of 552. Code that
    // walks the pixels must step by stride, not by width.
    out.stride = (out.width + 3) / 4 * 4;
    out.pixels.assign(std::size_t(out.stride) * std::size_t(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* in = rgba + std::size_t(y) * std::size_t(out.width) * 4;
        std::uint8_t* to = out.pixels.data() + std::size_t(y) * std::size_t(out.stride);
        for (int x = 0; x < out.width; ++x, in += 4)
            to[x] = std::uint8_t((299u * in[0] + 587u * in[1] + 114u * in[2]) / 1000u);
    }
    return out;
}

GrayBitmap toGray8Bitmap(const RgbaImage& image) {
    // Passing height 0 keeps the null pointer from being read. The result keeps its width but has
    // no rows, which printViewJob and printLabelsJob reject by their size checks.
    if (!image.pixels || image.height <= 0) return toGray8Bitmap(nullptr, image.width, 0);
    return toGray8Bitmap(image.row(0), image.width, image.height);
}

// Makes the same grey as toGray8Bitmap straight from a QImage, and returns nothing when no pixel
// is darker than 240. A blank or empty picture is thus told apart from one with content, and a
// pixel of exactly 240 still counts as blank.
std::optional<GrayBitmap> grayOfOpaqueImage(const QImage& source) {
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    GrayBitmap out;
    out.width = image.width();
    out.height = image.height();
    out.stride = (out.width + 3) / 4 * 4;
    out.pixels.assign(std::size_t(out.stride) * std::size_t(out.height), 0);
    bool dark = false;
    for (int y = 0; y < out.height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* to = out.pixels.data() + std::size_t(y) * std::size_t(out.stride);
        for (int x = 0; x < out.width; ++x) {
            const QRgb p = in[x];
            const auto g = std::uint8_t((299u * unsigned(qRed(p)) + 587u * unsigned(qGreen(p)) + 114u * unsigned(qBlue(p))) / 1000u);
            to[x] = g;
            dark |= g < 240;
        }
    }
    if (!dark) return std::nullopt;
    return out;
}

std::string_view printOutcomeName(PrintOutcome outcome) {
    switch (outcome) {
        case PrintOutcome::printed: return "printed";
        case PrintOutcome::fallback: return "fallback";
        case PrintOutcome::missing: return "missing";
        case PrintOutcome::failed: return "failed";
    }
    return "failed";
}

// A stopped or unknown state is not final: followJob cancels a stopped job itself, and keeps
// polling an unknown one until the deadline.
bool isFinalJobState(JobState state) {
    return state == JobState::completed || state == JobState::aborted || state == JobState::cancelled;
}

// These are the job-state numbers of IPP, written to the audit text. The 0 for unknown is not an
// IPP job state.
int ippJobStateNumber(JobState state) {
    switch (state) {
        case JobState::pending: return 3;
        case JobState::held: return 4;
        case JobState::processing: return 5;
        case JobState::stopped: return 6;
        case JobState::cancelled: return 7;
        case JobState::aborted: return 8;
        case JobState::completed: return 9;
        case JobState::unknown: return 0;
    }
    return 0;
}

std::string_view waitingForPrinterText(JobState state) {
    switch (state) {
        case JobState::pending: return "أُرسلت المهمة — بانتظار الطابعة: في الطابور";
        case JobState::held: return "أُرسلت المهمة — بانتظار الطابعة: معلّقة";
        case JobState::processing: return "أُرسلت المهمة — بانتظار الطابعة: قيد الطباعة";
        default: return "أُرسلت المهمة — بانتظار الطابعة";
    }
}

// Cuts a tall bitmap into page-sized bands, each holding its first bitmap row, its row count and
// its top on the page. Only the first band is pushed down by top. With height 2500, printable
// height 1000 and top 12 the bands are {0, 988, 12}, {988, 1000, 0} and {1988, 512, 0}. An empty
// bitmap gives no bands.
std::vector<PrintBand> bandsForBitmap(int bitmapHeight, int printableHeight, int top) {
    std::vector<PrintBand> bands;
    // A printable height below 1 is replaced by the bitmap's height, which also guarantees that
    // every pass of the loop takes at least one row.
    if (printableHeight < 1) printableHeight = std::max(1, bitmapHeight);
    int t = std::max(0, top);
    int v = 0;
    while (v < bitmapHeight) {
        int room = printableHeight - t;
        // A top margin as tall as the page would leave no room; the band then takes a full page of
        // rows so that v still advances.
        if (room < 1) room = printableHeight;
        const int rows = std::min(bitmapHeight - v, room);
        bands.push_back({v, rows, t});
        t = 0;
        v += rows;
    }
    return bands;
}

// Works out the receipt's width and margins in dots. At 203 dpi with a 72 mm print width and 576
// printable dots, side and topMargin are 12 (1.5 mm), and target is the smaller of 551.46 and 576
// - 24 = 552, cut down to 551. Narrow paper or tiny capabilities can make target zero or negative,
// so callers must check it.
ReceiptPlacement receiptPlacement(const PrinterCaps& caps, double printWidthMm) {
    ReceiptPlacement p;
    p.side = roundHalfAway(1.5 * caps.dpiX / 25.4);
    p.target = int(std::floor(std::min((printWidthMm - 3) * caps.dpiX / 25.4, double(caps.printableWidthPx - 2 * p.side))));
    p.topMargin = roundHalfAway(1.5 * caps.dpiY / 25.4);
    return p;
}

// Gives the paper length in tenths of a millimetre, rounded up so the page is never shorter than
// its content. For 1000 rows with margins of 12 at 203 dpi, 1024 * 254 / 203 is 1281.3, so the
// result is 1282. The numerator is 64-bit because the multiplication by 254 could overflow an int
// on long receipts.
int receiptPaperLengthTenthsMm(int bitmapHeight, int topMargin, int dpiY) {
    if (dpiY <= 0) return 0;
    const long long numerator = (long long)(bitmapHeight + 2 * topMargin) * 254;
    return int((numerator + dpiY - 1) / dpiY);
}

// Formats milliseconds as seconds without needless zeros but keeps one decimal: 1500 gives "1.5"
// and 2000 gives "2.0".
std::string auditSeconds(std::chrono::milliseconds elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(elapsed.count()) / 1000.0);
    std::string s = text;
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}

DirectPrinter::DirectPrinter(std::shared_ptr<PrinterBackend> backend, PrintAudit audit, PrintLimits limits, PrintClock clock)
    : backend_(std::move(backend)),
      audit_(std::move(audit)),
      limits_(limits),
      clock_(std::move(clock)),
      running_(std::make_shared<std::set<std::string>>()),
      runningMutex_(std::make_shared<std::mutex>()) {}

DirectPrinter::~DirectPrinter() = default;

// Serves the slow notes only. The deadlines in waitReady and followJob read steady_clock directly,
// so replacing clock_ does not move them.
std::chrono::steady_clock::time_point DirectPrinter::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

// Returns the cached capabilities unless refresh is set. mutex_ is not held during the backend
// call, so a slow printer does not block other users of the cache; two callers may then both ask,
// and the later answer stays. Failures and timeouts are thrown and leave the cache as it was.
PrinterCaps DirectPrinter::queryPrinterCaps(const std::string& printer, bool refresh) {
    if (!refresh) {
        std::lock_guard lock(mutex_);
        if (const auto it = caps_.find(printer); it != caps_.end()) return it->second;
    }
    auto backend = backend_;
    const PrinterCaps caps = runOnWorker([backend, printer] { return backend->capabilities(printer); }, limits_.capabilities);
    std::lock_guard lock(mutex_);
    caps_[printer] = caps;
    return caps;
}

bool DirectPrinter::isPrinterInstalled(const std::string& printer) {
    try {
        auto backend = backend_;
        return runOnWorker([backend, printer] { return backend->destinationExists(printer); }, limits_.capabilities);
    } catch (...) {
        // A query that fails or times out proves nothing about the printer, so it counts as
        // installed; only a clear "no" from the backend returns false.
        return true;
    }
}

std::vector<PrinterInfo> DirectPrinter::listInstalledPrinters() {
    auto backend = backend_;
    return runOnWorker([backend] { return backend->listPrinters(); }, limits_.printerList);
}

// Stays true after followJob has given up waiting, until the worker has finished with its job.
bool DirectPrinter::jobRunning(const std::string& printer) const {
    std::lock_guard lock(*runningMutex_);
    return running_->count(printer) > 0;
}

std::optional<RasterJob> DirectPrinter::lastJobForTests() const {
    std::lock_guard lock(mutex_);
    return lastJob_;
}

void DirectPrinter::noteSlow(const std::string& printer, std::chrono::steady_clock::time_point started,
                             std::chrono::milliseconds threshold, const std::string& extra) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now() - started);
    if (elapsed > threshold && audit_) audit_("print_slow", printer + " · " + auditSeconds(elapsed) + "s" + extra);
}

// Sorts an exception into a report and writes one audit entry. Errors matched by no branch leave
// the outcome at its default, which printPdfJob checks for as fallback. Job number and state are
// not filled in here; followJob adds them.
DirectJobReport DirectPrinter::mapFailure(const std::string& printer, std::exception_ptr error) {
    std::string details;
    DirectJobReport report;
    try {
        std::rethrow_exception(error);
    } catch (const PrintApiException& e) {
        details = printer + " · " + e.what();
        // The order of these tests matters: a missing destination or a refusal is recognised by
        // its code whichever call reported it, before the call's name is considered.
        if (isDestinationMissing(e)) {
            report.outcome = PrintOutcome::missing;
        } else if (e.code() == kIppNotAcceptingJobs) {
            report.outcome = PrintOutcome::failed;
            report.refused = true;
            report.message = std::string(kJobRefusedText);
        } else if (failsAfterJobExists(e.call())) {
            report.outcome = PrintOutcome::failed;
            report.message = std::string(kJobUnconfirmedText);
        }
    } catch (const PrintTimeout&) {
        details = printer + kNoAnswer;
        report.outcome = PrintOutcome::failed;
        report.noAnswer = true;
        report.message = std::string(kJobNoAnswerText);
    } catch (const std::exception& e) {
        details = printer + " · " + e.what();
    } catch (...) {
        details = printer + " · ?";
    }
    if (audit_) audit_("print_failed", details);
    return report;
}

// Submits the job on a worker thread, polls its state there, and waits here for the result. The
// limit covers submission and printing together. takenAt, when given, is written only once the
// worker is done.
DirectJobReport DirectPrinter::followJob(const std::string& printer, std::function<int(PrinterBackend&)> submit,
                                         std::chrono::milliseconds limit, const JobProgress& progress,
                                         std::optional<std::chrono::steady_clock::time_point>* takenAt) {
    {
        std::lock_guard lock(*runningMutex_);
        // The printer is claimed before anything is sent, so a second job is refused rather than
        // queued behind an unfinished one. audit_ runs here with runningMutex_ held and must not
        // call jobRunning.
        if (!running_->insert(printer).second) {
            if (audit_) audit_("print_failed", printer + kPreviousJob);
            DirectJobReport refused;
            refused.outcome = PrintOutcome::failed;
            refused.message = std::string(kJobPreviousText);
            return refused;
        }
    }
    // The worker captures shared pointers and copies, never this, because it may outlive both this
    // call and the DirectPrinter.
    auto watch = std::make_shared<DirectJobWatch>();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The worker follows its job to its end, cancelling it at the deadline, even when the screen stopped
    // waiting; only then does the printer take another direct job.
    std::thread([watch, backend = backend_, submit = std::move(submit), running = running_,
                 runningMutex = runningMutex_, printer, poll = limits_.poll, deadline, clock = clock_] {
        // Declared first in the worker, so it is destroyed after everything else there and frees
        // the printer however the worker ends.
        struct Release {
            std::shared_ptr<std::set<std::string>> running;
            std::shared_ptr<std::mutex> mutex;
            std::string printer;
            ~Release() {
                std::lock_guard lock(*mutex);
                running->erase(printer);
            }
        } release{running, runningMutex, printer};
        // Applies a change under the lock, counts it and wakes the waiter. The count rises in the
        // same locked step, so the waiter never sees one without the other.
        auto publish = [&watch](auto change) {
            {
                std::lock_guard lock(watch->mutex);
                change(*watch);
                ++watch->changes;
            }
            watch->changed.notify_all();
        };
        auto stateNow = [&](int id) {
            const JobState state = backend->jobState(printer, id);
            publish([&](DirectJobWatch& w) {
                // Only the first sighting is kept. The time comes from the same clock as started
                // in printPdfJob, so the two can be subtracted; a supplied clock must therefore be
                // callable from this thread too.
                if (state == JobState::processing && !w.takenAt)
                    w.takenAt = clock ? clock() : std::chrono::steady_clock::now();
                w.state = state;
            });
            return state;
        };
        int id = 0;
        try {
            id = submit(*backend);
            publish([id](DirectJobWatch& w) { w.jobId = id; });
            for (;;) {
                const JobState state = stateNow(id);
                if (isFinalJobState(state)) break;
                const bool late = std::chrono::steady_clock::now() >= deadline;
                if (state == JobState::stopped || late) {
                    // Left in the queue, the job would print whenever the printer comes back.
                    publish([](DirectJobWatch& w) { w.ending = true; });
                    bool taken = true;
                    try {
                        backend->cancelJob(printer, id);
                    } catch (...) {
                        taken = false;
                    }
                    // The state is read again because the job may have finished while the cancel
                    // was on its way. If it completed, none of timedOut, cancelled and
                    // cancelFailed is set and the job counts as printed. If the cancel call failed
                    // and the job is still pending, cancelFailed is set.
                    const JobState after = stateNow(id);
                    publish([&](DirectJobWatch& w) {
                        w.cancelledAt = state;
                        w.timedOut = late && state != JobState::stopped && after != JobState::completed;
                        w.cancelled = after != JobState::completed && (taken || after == JobState::cancelled);
                        w.cancelFailed = after != JobState::completed && !w.cancelled;
                    });
                    break;
                }
                // Sleeping no further than the deadline makes the last check happen on time even
                // when the poll interval is long.
                std::this_thread::sleep_until(std::min(std::chrono::steady_clock::now() + poll, deadline));
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            bool taken = false;
            // A zero id means submission failed before a job number came back, so there is nothing
            // to cancel. Otherwise following the job failed, and it is cancelled so that it does
            // not print unwatched.
            if (id) {
                try {
                    backend->cancelJob(printer, id);
                    taken = true;
                } catch (...) {
                }
            }
            publish([&](DirectJobWatch& w) {
                w.error = error;
                w.cancelled = taken;
            });
        }
        publish([](DirectJobWatch& w) { w.done = true; });
    }).detach();

    // Takes no lock itself: it must be called with watch->mutex held or after the worker is done.
    auto snapshot = [&watch] {
        DirectJobReport r;
        r.jobId = watch->jobId;
        r.state = watch->state;
        return r;
    };
    // The grace period lets the worker cancel a late job and report the result before the caller
    // stops waiting.
    const auto giveUp = deadline + limits_.answerGrace;
    bool noAnswer = false;
    {
        std::unique_lock lock(watch->mutex);
        int seen = 0;
        for (;;) {
            if (watch->done) break;
            if (watch->changes != seen) {
                seen = watch->changes;
                // Only a job that exists and is still on its way is "waiting"; its end comes back as the result.
                const bool onItsWay = watch->jobId != 0 && !watch->error && !watch->ending &&
                                      !isFinalJobState(watch->state) && watch->state != JobState::stopped;
                if (progress && onItsWay) {
                    const DirectJobReport now = snapshot();
                    // The callback runs without the lock, so it can take its time without holding
                    // up the worker's next publish. The loop then starts over, because the state
                    // may have changed meanwhile.
                    lock.unlock();
                    progress(now);
                    lock.lock();
                }
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= giveUp) {
                noAnswer = true;
                break;
            }
            if (onScreenThread()) {
                // Short waits leave room to process paint events; the lock is released around
                // processEvents so the worker can publish during it.
                watch->changed.wait_until(lock, std::min(giveUp, now + std::chrono::milliseconds(15)));
                lock.unlock();
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                lock.lock();
            } else {
                watch->changed.wait_until(lock, giveUp);
            }
        }
    }
    if (noAnswer) {
        DirectJobReport report = mapFailure(printer, std::make_exception_ptr(PrintTimeout()));
        // The worker may still be running here, so the watch is read under its lock.
        std::lock_guard lock(watch->mutex);
        report.jobId = watch->jobId;
        report.state = watch->state;
        return report;
    }
    // The worker is done: nothing changes the watch any more.
    if (takenAt) *takenAt = watch->takenAt;
    DirectJobReport report = snapshot();
    if (watch->error) {
        DirectJobReport failure = mapFailure(printer, watch->error);
        failure.jobId = report.jobId;
        failure.state = report.state;
        failure.cancelled = watch->cancelled;
        return failure;
    }
    report.cancelled = watch->cancelled;
    report.timedOut = watch->timedOut;
    // Checked before cancelledAt, so a job that completed despite a cancel request is reported as
    // printed.
    if (report.state == JobState::completed) {
        report.outcome = PrintOutcome::printed;
        return report;
    }
    report.outcome = PrintOutcome::failed;
    // The state that decided: the one the job was cancelled in, else the one it ended in.
    const JobState decisive = watch->cancelledAt.value_or(report.state);
    // A job cancelled because the printer stopped is logged as state 6, the reason, rather than 7,
    // the result of the cancel.
    std::string details = printer + " · job-state (" + std::to_string(ippJobStateNumber(decisive)) + ")";
    if (watch->timedOut) {
        details += " · لم تكتمل في " + auditSeconds(limit) + "s";
        report.message = std::string(watch->cancelFailed ? kJobNotCancelledText : kJobTimedOutText);
    } else if (decisive == JobState::stopped) {
        report.message = std::string(watch->cancelFailed ? kJobNotCancelledText : kJobStoppedText);
    } else if (decisive == JobState::aborted) {
        report.message = std::string(kJobAbortedText);
    } else {
        report.message = std::string(kJobCancelledText);
    }
    if (watch->cancelled) details += " · أُلغيت";
    if (watch->cancelFailed) details += " · تعذّر إلغاؤها";
    if (audit_) audit_("print_failed", details);
    return report;
}

DirectJobReport DirectPrinter::runRasterJob(const std::string& printer, std::shared_ptr<RasterJob> job,
                                            std::chrono::milliseconds limit, const JobProgress& progress) {
    {
        std::lock_guard lock(mutex_);
        // Stored before sending, so the job can be inspected even when followJob refuses it.
        lastJob_ = *job;
    }
    return followJob(printer, [job](PrinterBackend& backend) { return backend.submitRaster(*job); }, limit, progress);
}

// Renders the view at the printer's resolution and prints it as one or more bands. It returns a
// default report when there is nothing usable to render or the capabilities give no usable size;
// exceptions from the query or the renderers go through mapFailure.
DirectJobReport DirectPrinter::printViewJob(const std::string& printer, const ViewCapture& view,
                                            const std::string& jobName, double printWidthMm, bool mono,
                                            bool ownSettings, const JobProgress& progress) {
    // Written as a negated comparison so that NaN is rejected as well as zero and negative widths.
    if (!(view.logicalWidth > 0) || (!view.render && !view.renderGray)) return {};
    const auto started = now();
    DirectJobReport report;
    try {
        const PrinterCaps caps = queryPrinterCaps(printer);
        if (caps.dpiX <= 0 || caps.dpiY <= 0 || caps.printableWidthPx <= 0) {
            noteSlow(printer, started, limits_.slowDirect);
            return {};
        }
        const ReceiptPlacement place = receiptPlacement(caps, printWidthMm);
        if (place.target <= 0) {
            noteSlow(printer, started, limits_.slowDirect);
            return {};
        }
        const double ratio = double(place.target) / view.logicalWidth;
        std::shared_ptr<GrayBitmap> bitmap;
        if (!mono && view.renderGray) {
            if (auto grey = view.renderGray(ratio)) bitmap = std::make_shared<GrayBitmap>(std::move(*grey));
        } else if (view.render) {
            if (const auto picture = view.render(ratio, mono)) bitmap = std::make_shared<GrayBitmap>(toGray8Bitmap(*picture));
        }
        if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) {
            noteSlow(printer, started, limits_.slowDirect);
            return {};
        }
        auto job = std::make_shared<RasterJob>();
        job->printer = printer;
        job->jobName = jobName;
        job->caps = caps;
        // The page is the printable width plus the same offset on both sides: 576 + 2 * 32 = 640
        // dots, or 80.1 mm at 203 dpi.
        job->pageWidthDots = caps.printableWidthPx + 2 * caps.offsetXPx;
        job->paperWidthMm = job->pageWidthDots * 25.4 / caps.dpiX;
        int printable = caps.printableHeightPx;
        if (!ownSettings) {
            job->paperLengthTenthsMm = clampPaperLength(receiptPaperLengthTenthsMm(bitmap->height, place.topMargin, caps.dpiY));
            // Rounded up again so the rows fit: 1282 tenths at 203 dpi is 1024.6, so 1025 dots
            // hold the 1000 rows and both margins of 12 on a single page.
            job->pageHeightDots = int(std::ceil(*job->paperLengthTenthsMm * caps.dpiY / 254.0));
            printable = job->pageHeightDots - 2 * caps.offsetYPx;
        } else {
            // Without a reported printable height the page is made as tall as the receipt and its
            // margins.
            if (printable <= 0) printable = bitmap->height + 2 * place.topMargin;
            job->pageHeightDots = printable + 2 * caps.offsetYPx;
        }
        const int left = (caps.printableWidthPx - bitmap->width) / 2;
        // The top is measured from the printable area, so the unprintable offset counts towards
        // the margin. If the offset is the larger, the result is negative and bandsForBitmap
        // raises it to 0.
        const int top = place.topMargin - caps.offsetYPx;
        for (const PrintBand& band : bandsForBitmap(bitmap->height, printable, top))
            job->pages.push_back({bitmap, band, left, 1});
        report = runRasterJob(printer, job, limits_.job, progress);
    } catch (...) {
        report = mapFailure(printer, std::current_exception());
    }
    noteSlow(printer, started, limits_.slowDirect);
    return report;
}

DirectJobReport DirectPrinter::printLabelsJob(const std::string& printer, const std::vector<LabelItem>& items,
                                              const JobProgress& progress) {
    try {
        // Bypasses the cache, so a label size changed since the last query is taken into account.
        const PrinterCaps caps = queryPrinterCaps(printer, true);
        const int W = caps.printableWidthPx, H = caps.printableHeightPx;
        if (caps.dpiX <= 0 || caps.dpiY <= 0 || W <= 0 || H <= 0) return {};
        // The page height in horizontal dots, which lets the label be rendered with square pixels.
        // With W 400, H 600 and 200 by 300 dpi, Hx is 400.
        const double Hx = double(H) * caps.dpiX / caps.dpiY;
        auto job = std::make_shared<RasterJob>();
        job->printer = printer;
        job->jobName = "Tesvar labels";
        job->caps = caps;
        job->pageWidthDots = W + 2 * caps.offsetXPx;
        job->pageHeightDots = H + 2 * caps.offsetYPx;
        for (const LabelItem& item : items) {
            if (item.copies < 1 || !(item.width > 0) || !(item.height > 0) || !item.render) continue;
            // The largest zoom that fits the page, capped so the longer side stays near 2400
            // pixels. On that page a 50 by 25 label gets min(8, 16, 48) = 8. A picture of 400 by
            // 200 then has hPrime 300 and s 1, so it fills 400 by 300 dots and is centred with y
            // at 150.
            const double r = std::min({W / item.width, Hx / item.height, 2400.0 / std::max(item.width, item.height)});
            const auto picture = item.render(r);
            if (!picture || picture->width <= 0 || picture->height <= 0) continue;
            const GrayBitmap drawn = toGray8Bitmap(*picture);
            // The page is filled keeping the label's proportions on paper (rows corrected by dpiY / dpiX).
            const double hPrime = double(drawn.height) * caps.dpiY / caps.dpiX;
            const double s = std::min(double(W) / drawn.width, double(H) / hPrime);
            const int dw = std::max(1, int(std::floor(drawn.width * s)));
            const int dh = std::max(1, int(std::floor(hPrime * s)));
            // This QImage only wraps drawn's buffer, so drawn must stay alive until the rows are
            // copied into page.
            QImage grey(drawn.pixels.data(), drawn.width, drawn.height, drawn.stride, QImage::Format_Grayscale8);
            // Fast scaling picks existing pixels instead of blending neighbours, so edges such as
            // barcode bars gain no new grey levels.
            const QImage scaled = grey.scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            auto page = std::make_shared<GrayBitmap>();
            page->width = scaled.width();
            page->height = scaled.height();
            page->stride = (page->width + 3) / 4 * 4;
            page->pixels.assign(std::size_t(page->stride) * page->height, 0);
            for (int y = 0; y < page->height; ++y)
                std::copy_n(scaled.constScanLine(y), page->width, page->pixels.data() + std::size_t(y) * page->stride);
            const int x = std::max(0, (W - dw) / 2);
            const int y = std::max(0, (H - dh) / 2);
            job->pages.push_back({page, PrintBand{0, page->height, y}, x, item.copies});
        }
        if (job->pages.empty()) return {};
        return runRasterJob(printer, job, limits_.labelJob, progress);
    } catch (...) {
        return mapFailure(printer, std::current_exception());
    }
}

// Sends the PDF as it is and waits for it. The installed check comes first and has its own time
// limit, which the slow note does not count.
DirectJobReport DirectPrinter::printPdfJob(const std::string& printer, const QByteArray& pdf, bool ownSettings,
                                           const JobProgress& progress) {
    if (!isPrinterInstalled(printer)) {
        if (audit_) audit_("print_failed", printer + " · غير مثبّتة على هذا الجهاز");
        DirectJobReport missing;
        missing.outcome = PrintOutcome::missing;
        return missing;
    }
    const auto started = now();
    std::optional<std::chrono::steady_clock::time_point> takenAt;
    DirectJobReport report = followJob(
        printer, [printer, pdf, ownSettings](PrinterBackend& backend) { return backend.submitPdf(printer, "Document", pdf, ownSettings); },
        limits_.pdfJob, progress, &takenAt);
    // Nothing printed before the job existed: there is no other way for a PDF, so it counts as failed.
    if (report.outcome == PrintOutcome::fallback) {
        report.outcome = PrintOutcome::failed;
        report.message = std::string(kJobNotSentText);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now() - started);
    if (elapsed > limits_.slowPdf && audit_) {
        std::string details = printer + " · " + auditSeconds(elapsed) + "s · ";
        if (!takenAt)
            details += "لم تطلب الطابعةُ الصفحات";
        else
            details += "أخذت الصفحاتِ بعد " +
                       auditSeconds(std::chrono::duration_cast<std::chrono::milliseconds>(*takenAt - started)) + "s";
        audit_("print_slow", details);
    }
    return report;
}

// Reduces the report to whether the job printed, but throws PrintTimeout when the printer gave no
// answer, so callers can tell silence from a plain failure.
bool DirectPrinter::printPdfToPrinter(const std::string& printer, const QByteArray& pdf, bool ownSettings) {
    const DirectJobReport report = printPdfJob(printer, pdf, ownSettings);
    if (report.noAnswer) throw PrintTimeout();
    return report.outcome == PrintOutcome::printed;
}

}  // namespace tesvar
