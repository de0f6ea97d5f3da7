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
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

template <class Future>
bool waitReady(Future& result, std::chrono::milliseconds limit) {
    if (!onScreenThread()) return result.wait_for(limit) == std::future_status::ready;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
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
            promise->set_exception(std::current_exception());
        }
    }).detach();
    if (!waitReady(result, limit)) throw PrintTimeout();
    return result.get();
}

int roundHalfAway(double v) { return int(std::lround(v)); }

const char* kNoAnswer = " · لم يردّ المشغّل";
const char* kPreviousJob = " · مهمة سابقة لم تنتهِ بعد";

// Calls after which the job exists: a failure there may have printed, so it is never tried again.
bool failsAfterJobExists(const std::string& call) { return call == "Finish-Document" || call == "job-state"; }

PrintApiException jobEnded(JobState state) {
    const char* name = state == JobState::aborted ? "aborted" : state == JobState::cancelled ? "canceled" : "stopped";
    const int code = state == JobState::aborted ? 8 : state == JobState::cancelled ? 7 : 6;
    (void)name;
    return PrintApiException("job-state", code);
}

}  // namespace

bool isDestinationMissing(const PrintApiException& e) { return e.code() == kIppNotFound; }

GrayBitmap toGray8Bitmap(const std::uint8_t* rgba, int width, int height) {
    GrayBitmap out;
    out.width = std::max(0, width);
    out.height = std::max(0, height);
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
    if (!image.pixels || image.height <= 0) return toGray8Bitmap(nullptr, image.width, 0);
    return toGray8Bitmap(image.row(0), image.width, image.height);
}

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

bool isFinalJobState(JobState state) {
    return state == JobState::completed || state == JobState::aborted || state == JobState::cancelled;
}

std::vector<PrintBand> bandsForBitmap(int bitmapHeight, int printableHeight, int top) {
    std::vector<PrintBand> bands;
    if (printableHeight < 1) printableHeight = std::max(1, bitmapHeight);
    int t = std::max(0, top);
    int v = 0;
    while (v < bitmapHeight) {
        int room = printableHeight - t;
        if (room < 1) room = printableHeight;
        const int rows = std::min(bitmapHeight - v, room);
        bands.push_back({v, rows, t});
        t = 0;
        v += rows;
    }
    return bands;
}

ReceiptPlacement receiptPlacement(const PrinterCaps& caps, double printWidthMm) {
    ReceiptPlacement p;
    p.side = roundHalfAway(1.5 * caps.dpiX / 25.4);
    p.target = int(std::floor(std::min((printWidthMm - 3) * caps.dpiX / 25.4, double(caps.printableWidthPx - 2 * p.side))));
    p.topMargin = roundHalfAway(1.5 * caps.dpiY / 25.4);
    return p;
}

int receiptPaperLengthTenthsMm(int bitmapHeight, int topMargin, int dpiY) {
    if (dpiY <= 0) return 0;
    const long long numerator = (long long)(bitmapHeight + 2 * topMargin) * 254;
    return int((numerator + dpiY - 1) / dpiY);
}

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

std::chrono::steady_clock::time_point DirectPrinter::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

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
        return true;
    }
}

std::vector<PrinterInfo> DirectPrinter::listInstalledPrinters() {
    auto backend = backend_;
    return runOnWorker([backend] { return backend->listPrinters(); }, limits_.printerList);
}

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

PrintOutcome DirectPrinter::mapFailure(const std::string& printer, std::exception_ptr error) {
    std::string details;
    PrintOutcome outcome = PrintOutcome::fallback;
    try {
        std::rethrow_exception(error);
    } catch (const PrintApiException& e) {
        details = printer + " · " + e.what();
        outcome = isDestinationMissing(e) ? PrintOutcome::missing : failsAfterJobExists(e.call()) ? PrintOutcome::failed
                                                                                        : PrintOutcome::fallback;
    } catch (const PrintTimeout&) {
        details = printer + kNoAnswer;
        outcome = PrintOutcome::failed;
    } catch (const std::exception& e) {
        details = printer + " · " + e.what();
    } catch (...) {
        details = printer + " · ?";
    }
    if (audit_) audit_("print_failed", details);
    return outcome;
}

PrintOutcome DirectPrinter::runRasterJob(const std::string& printer, std::shared_ptr<RasterJob> job,
                                         std::chrono::milliseconds limit) {
    {
        std::lock_guard lock(*runningMutex_);
        if (!running_->insert(printer).second) {
            if (audit_) audit_("print_failed", printer + kPreviousJob);
            return PrintOutcome::failed;
        }
    }
    {
        std::lock_guard lock(mutex_);
        lastJob_ = *job;
    }
    // The worker follows its job to the end even when the caller stops waiting, and only then lets the
    // printer take another direct job.
    auto backend = backend_;
    auto running = running_;
    auto runningMutex = runningMutex_;
    const auto poll = limits_.poll;
    const auto abandoned = limits_.abandonedJob;
    auto worker = [backend, job, running, runningMutex, printer, poll, abandoned]() -> JobState {
        struct Release {
            std::shared_ptr<std::set<std::string>> running;
            std::shared_ptr<std::mutex> mutex;
            std::string printer;
            ~Release() {
                std::lock_guard lock(*mutex);
                running->erase(printer);
            }
        } release{running, runningMutex, printer};
        const int id = backend->submitRaster(*job);
        const auto giveUp = std::chrono::steady_clock::now() + abandoned;
        for (;;) {
            const JobState state = backend->jobState(printer, id);
            if (isFinalJobState(state) || state == JobState::stopped) return state;
            if (std::chrono::steady_clock::now() > giveUp) return JobState::unknown;
            std::this_thread::sleep_for(poll);
        }
    };
    try {
        const JobState state = runOnWorker(worker, limit);
        if (state == JobState::completed) return PrintOutcome::printed;
        throw jobEnded(state);
    } catch (...) {
        return mapFailure(printer, std::current_exception());
    }
}

PrintOutcome DirectPrinter::printViewToPrinter(const std::string& printer, const ViewCapture& view,
                                               const std::string& jobName, double printWidthMm, bool mono,
                                               bool ownSettings) {
    if (!(view.logicalWidth > 0) || (!view.render && !view.renderGray)) return PrintOutcome::fallback;
    const auto started = now();
    PrintOutcome outcome = PrintOutcome::fallback;
    try {
        const PrinterCaps caps = queryPrinterCaps(printer);
        if (caps.dpiX <= 0 || caps.dpiY <= 0 || caps.printableWidthPx <= 0) {
            noteSlow(printer, started, limits_.slowDirect);
            return PrintOutcome::fallback;
        }
        const ReceiptPlacement place = receiptPlacement(caps, printWidthMm);
        if (place.target <= 0) {
            noteSlow(printer, started, limits_.slowDirect);
            return PrintOutcome::fallback;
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
            return PrintOutcome::fallback;
        }
        auto job = std::make_shared<RasterJob>();
        job->printer = printer;
        job->jobName = jobName;
        job->caps = caps;
        job->pageWidthDots = caps.printableWidthPx + 2 * caps.offsetXPx;
        job->paperWidthMm = job->pageWidthDots * 25.4 / caps.dpiX;
        int printable = caps.printableHeightPx;
        if (!ownSettings) {
            job->paperLengthTenthsMm = clampPaperLength(receiptPaperLengthTenthsMm(bitmap->height, place.topMargin, caps.dpiY));
            job->pageHeightDots = int(std::ceil(*job->paperLengthTenthsMm * caps.dpiY / 254.0));
            printable = job->pageHeightDots - 2 * caps.offsetYPx;
        } else {
            if (printable <= 0) printable = bitmap->height + 2 * place.topMargin;
            job->pageHeightDots = printable + 2 * caps.offsetYPx;
        }
        const int left = (caps.printableWidthPx - bitmap->width) / 2;
        const int top = place.topMargin - caps.offsetYPx;
        for (const PrintBand& band : bandsForBitmap(bitmap->height, printable, top))
            job->pages.push_back({bitmap, band, left, 1});
        outcome = runRasterJob(printer, job, limits_.job);
    } catch (...) {
        outcome = mapFailure(printer, std::current_exception());
    }
    noteSlow(printer, started, limits_.slowDirect);
    return outcome;
}

PrintOutcome DirectPrinter::printLabelsToPrinter(const std::string& printer, const std::vector<LabelItem>& items) {
    try {
        const PrinterCaps caps = queryPrinterCaps(printer, true);
        const int W = caps.printableWidthPx, H = caps.printableHeightPx;
        if (caps.dpiX <= 0 || caps.dpiY <= 0 || W <= 0 || H <= 0) return PrintOutcome::fallback;
        const double Hx = double(H) * caps.dpiX / caps.dpiY;
        auto job = std::make_shared<RasterJob>();
        job->printer = printer;
        job->jobName = "Tesvar labels";
        job->caps = caps;
        job->pageWidthDots = W + 2 * caps.offsetXPx;
        job->pageHeightDots = H + 2 * caps.offsetYPx;
        for (const LabelItem& item : items) {
            if (item.copies < 1 || !(item.width > 0) || !(item.height > 0) || !item.render) continue;
            const double r = std::min({W / item.width, Hx / item.height, 2400.0 / std::max(item.width, item.height)});
            const auto picture = item.render(r);
            if (!picture || picture->width <= 0 || picture->height <= 0) continue;
            const GrayBitmap drawn = toGray8Bitmap(*picture);
            // The page is filled keeping the label's proportions on paper (rows corrected by dpiY / dpiX).
            const double hPrime = double(drawn.height) * caps.dpiY / caps.dpiX;
            const double s = std::min(double(W) / drawn.width, double(H) / hPrime);
            const int dw = std::max(1, int(std::floor(drawn.width * s)));
            const int dh = std::max(1, int(std::floor(hPrime * s)));
            QImage grey(drawn.pixels.data(), drawn.width, drawn.height, drawn.stride, QImage::Format_Grayscale8);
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
        if (job->pages.empty()) return PrintOutcome::fallback;
        return runRasterJob(printer, job, limits_.labelJob);
    } catch (...) {
        return mapFailure(printer, std::current_exception());
    }
}

bool DirectPrinter::printPdfToPrinter(const std::string& printer, const QByteArray& pdf, bool ownSettings) {
    if (!isPrinterInstalled(printer)) {
        if (audit_) audit_("print_failed", printer + " · غير مثبّتة على هذا الجهاز");
        return false;
    }
    const auto started = now();
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::chrono::steady_clock::time_point> takenAt;  // real time, for the grace
        std::optional<std::chrono::steady_clock::time_point> takenAtClock;
        std::optional<JobState> final;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    auto backend = backend_;
    const auto poll = limits_.poll;
    const auto abandoned = limits_.abandonedJob;
    PrintClock clock = clock_;
    std::thread([shared, backend, printer, pdf, ownSettings, poll, abandoned, clock] {
        try {
            const int id = backend->submitPdf(printer, "Document", pdf, ownSettings);
            const auto giveUp = std::chrono::steady_clock::now() + abandoned;
            for (;;) {
                const JobState state = backend->jobState(printer, id);
                {
                    std::lock_guard lock(shared->mutex);
                    if (state == JobState::processing && !shared->takenAt) {
                        shared->takenAt = std::chrono::steady_clock::now();
                        shared->takenAtClock = clock ? clock() : *shared->takenAt;
                    }
                    if (isFinalJobState(state) || state == JobState::stopped) shared->final = state;
                }
                shared->changed.notify_all();
                if (isFinalJobState(state) || state == JobState::stopped || std::chrono::steady_clock::now() > giveUp) return;
                std::this_thread::sleep_for(poll);
            }
        } catch (...) {
            {
                std::lock_guard lock(shared->mutex);
                shared->error = std::current_exception();
            }
            shared->changed.notify_all();
        }
    }).detach();

    const auto deadline = std::chrono::steady_clock::now() + limits_.pdfJob;
    bool finished = true;
    bool result = false;
    bool timedOut = false;
    std::exception_ptr error;
    std::optional<std::chrono::steady_clock::time_point> takenAtClock;
    {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            if (shared->error) {
                error = shared->error;
                break;
            }
            if (shared->final) {
                result = *shared->final == JobState::completed;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (shared->takenAt && now >= *shared->takenAt + limits_.pdfPagesGrace) {
                finished = false;
                result = true;
                break;
            }
            if (now >= deadline) {
                timedOut = true;
                break;
            }
            auto until = deadline;
            if (shared->takenAt) until = std::min(until, *shared->takenAt + limits_.pdfPagesGrace);
            if (onScreenThread()) {
                until = std::min(until, now + std::chrono::milliseconds(15));
                shared->changed.wait_until(lock, until);
                lock.unlock();
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                lock.lock();
            } else {
                shared->changed.wait_until(lock, until);
            }
        }
        takenAtClock = shared->takenAtClock;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now() - started);
    if ((elapsed > limits_.slowPdf || !finished) && audit_) {
        std::string details = printer + " · " + auditSeconds(elapsed) + "s · ";
        if (!takenAtClock)
            details += "لم تطلب الطابعةُ الصفحات";
        else
            details += "أخذت الصفحاتِ بعد " +
                       auditSeconds(std::chrono::duration_cast<std::chrono::milliseconds>(*takenAtClock - started)) + "s";
        if (!finished) details += " · لم تُبلّغ بالانتهاء";
        audit_("print_slow", details);
    }
    if (timedOut) throw PrintTimeout();
    if (error) std::rethrow_exception(error);
    return result;
}

}  // namespace tesvar
