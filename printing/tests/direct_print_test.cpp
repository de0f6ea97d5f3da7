// The direct path: the roll arithmetic of the worked example, the bands of a long receipt, the grey
// conversion, every outcome through a scripted backend (time limits cut to 100 ms), and the CUPS client for
// real against a fake IPP printer on 127.0.0.1 (PWG header, custom media, print-scaling, job states, the
// PDF of a printer that takes no raster).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <cups/raster.h>

#include <QTimer>

#include "core/testing/temp_folder.h"
#include "printing/print/cups_backend.h"
#include "printing/print/direct_print.h"
#include "printing/tests/fake_ipp_printer.h"
#include "printing/tests/gui_environment.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

// A roll head of 576 dots at 203 dpi, which is about 72 mm. The sixth value is the printable
// height; 0 leaves it unstated, so a long receipt stays one page, whereas the 400 used further
// down makes the same receipt three pages. The last value says that PWG raster is accepted.
PrinterCaps rollCaps() { return PrinterCaps{203, 203, 576, 0, 0, 0, true}; }

// Base limits for the tests, which then shorten the single limit they want to reach. Shortening
// one and leaving the rest at 20 s means that a failure comes from that limit and not from a slow
// machine.
PrintLimits shortLimits() {
    PrintLimits l;
    // Generous where the answer comes (a loaded machine still finishes), short where a test waits for a limit.
    l.capabilities = l.job = l.labelJob = l.printerList = l.pdfJob = 20000ms;
    // Stays long by default because a job past its limit still has to be cancelled and the answer
    // heard. A test that cuts only the job's limit therefore reports the last state and the
    // cancellation; one that cuts this as well gets the audit for a driver that did not answer.
    l.answerGrace = 20000ms;
    // A tight poll runs through a scripted list of states in a few milliseconds, and lets a job
    // with a 100 ms limit be polled several times before the limit.
    l.poll = 1ms;
    return l;
}

// A picture of the asked width: black rows, height fixed.
ViewCapture blackView(double logicalWidth, int height, std::atomic<int>* renders = nullptr) {
    ViewCapture v;
    v.logicalWidth = logicalWidth;
    // The width follows the ratio asked for, but the height does not. A view 300 wide that is
    // placed on 551 dots is asked for at a ratio of about 1.837 and gives 551 columns, while a
    // height of 1000 stays 1000 rows, so the expected paper lengths and band counts can be worked
    // out by hand.
    v.render = [logicalWidth, height, renders](double ratio, bool) -> std::optional<RgbaImage> {
        if (renders) ++*renders;
        const int w = int(std::lround(logicalWidth * ratio));
        std::vector<std::uint8_t> bytes(std::size_t(w) * height * 4, 0);
        // The buffer starts as zeros, which is black but fully transparent; setting each fourth
        // byte to 255 makes the pixels opaque.
        for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
        return RgbaImage::fromBytes(w, height, std::move(bytes));
    };
    return v;
}

// At 203 dpi, 72 mm is 575.4 dots; taking off the 12 dots of each side leaves 551.4, and the
// target is the whole part, 551. The 48 mm print gives 383.6 - 24 = 359.6, hence 359, although the
// head is still 576 dots wide.
TEST(DirectPrintArithmetic, WorkedExampleOfAn80MmRoll) {
    const ReceiptPlacement p = receiptPlacement(rollCaps(), 72);
    EXPECT_EQ(p.side, 12);
    EXPECT_EQ(p.target, 551);
    EXPECT_EQ(p.topMargin, 12);
    EXPECT_EQ((576 - 551) / 2, 12);
    // 1000 rows with 12 dots above and 12 below are 1024 dots, or 1281.3 tenths of a millimetre at
    // 203 dpi. The result is 1282: rounding up keeps the last row on the paper.
    EXPECT_EQ(receiptPaperLengthTenthsMm(1000, 12, 203), 1282);
    // The length is held between 100 and 32000 tenths of a millimetre, that is 10 mm to 3.2 m.
    EXPECT_EQ(clampPaperLength(20), 100);
    EXPECT_EQ(clampPaperLength(40000), 32000);
    // 58 mm paper, 48 mm of print, on the same head: the width of the print decides.
    EXPECT_EQ(receiptPlacement(rollCaps(), 48).target, 359);
}

TEST(DirectPrintArithmetic, BandsCoverEveryRowOnce) {
    struct Case {
        int height, printable, top;
    };
    // The cases cover a receipt longer than the page, a negative top, one that would fit but for
    // its top margin (399 + 12 > 400), a top beyond the printable height, and an exact multiple
    // (1200 = 4 x 300) that must not leave an empty last band.
    for (const Case c : {Case{1000, 400, 12}, Case{1000, 400, -30}, Case{399, 400, 12}, Case{5, 400, 500},
                         Case{1200, 300, 0}}) {
        const auto bands = bandsForBitmap(c.height, c.printable, c.top);
        int next = 0;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            // Each band has to start where the one before ended, so a gap or an overlap shows
            // here, and the sum after the loop shows rows lost at the end.
            EXPECT_EQ(bands[i].firstRow, next);
            EXPECT_GT(bands[i].rows, 0);
            // The top margin belongs to the first band alone, and a negative one counts as 0;
            // later bands go on from the top edge of their page, so the picture continues without
            // a gap.
            EXPECT_EQ(bands[i].top, i == 0 ? std::max(0, c.top) : 0);
            next += bands[i].rows;
        }
        EXPECT_EQ(next, c.height);
    }
    // With a top of 12 the first band has room for 388 rows, the second for 400, and the last
    // takes the remaining 212.
    EXPECT_EQ(bandsForBitmap(1000, 400, 12).size(), 3u);
}

TEST(DirectPrintArithmetic, GreyIsTheWeightedSumRoundedDown) {
    // Five pixels: red, green, blue, white and a dark mix. With the weights 0.299, 0.587 and 0.114
    // they come to 76.2, 149.7, 29.1, 255 and 18.15. Green is the telling one: rounding to nearest
    // would give 150 instead of 149.
    const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 10, 20, 30, 255};
    const GrayBitmap g = toGray8Bitmap(rgba, 5, 1);
    // The row of 5 pixels is padded to 8 bytes, and the three padding bytes are expected to be 0.
    // Code that walks the pixels has to step by the stride and not by the width.
    EXPECT_EQ(g.stride, 8);
    EXPECT_EQ(g.pixels.size(), 8u);
    const std::vector<std::uint8_t> expected{76, 149, 29, 255, 18, 0, 0, 0};
    EXPECT_EQ(g.pixels, expected);
    // The opaque picture's grey is the same, and a blank picture gives none.
    QImage opaque(5, 1, QImage::Format_RGB32);
    for (int x = 0; x < 5; ++x) opaque.setPixel(x, 0, qRgb(rgba[x * 4], rgba[x * 4 + 1], rgba[x * 4 + 2]));
    const auto fromImage = grayOfOpaqueImage(opaque);
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(fromImage->pixels, expected);
    QImage blank(8, 8, QImage::Format_RGB32);
    // A uniform light grey that is not pure white still counts as blank, so an empty optional here
    // means that there is nothing to print.
    blank.fill(qRgb(245, 245, 245));
    EXPECT_FALSE(grayOfOpaqueImage(blank));
    EXPECT_EQ(auditSeconds(6200ms), "6.2");
    EXPECT_EQ(auditSeconds(12000ms), "12.0");
}

// A backend that answers from a script and records what it was sent.
class ScriptedBackend : public PrinterBackend {
public:
    // The fields down to the counter are the script, set by a test before it prints, and the
    // record it reads afterwards. Job numbers are the size of the list a job was added to, so the
    // first job of a backend is number 1, which is what the expected cancellations refer to.
    std::optional<PrinterCaps> caps = rollCaps();
    std::optional<PrintApiException> capsError, submitError, stateError;
    std::vector<JobState> states{JobState::processing, JobState::completed};
    bool exists = true;
    bool blockCaps = false, blockJob = false;
    std::function<void()> duringSubmit;
    std::function<void(int poll)> beforeState;  // on the worker, before the poll'th state is read
    bool refuseCancel = false;
    std::vector<RasterJob> jobs;
    std::vector<QByteArray> pdfs;
    std::vector<int> cancels;
    std::atomic<int> polls{0};

    // Opens the gate for good: the flag is not set back, so from then on blockCaps and blockJob no
    // longer hold a call. The flag changes under the mutex so that a thread about to wait cannot
    // miss the notification.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    ~ScriptedBackend() override { release(); }

    std::vector<PrinterInfo> listPrinters() override { return {{"roll", "Roll"}}; }
    bool destinationExists(const std::string&) override { return exists; }
    PrinterCaps capabilities(const std::string&) override {
        if (blockCaps) waitReleased();
        if (capsError) throw *capsError;
        return *caps;
    }
    int submitRaster(const RasterJob& job) override {
        // The hook runs before the error and before the job is recorded. A hook that throws
        // therefore acts as a failure with no job made, and one that moves a fake clock makes the
        // submission itself look slow.
        if (duringSubmit) duringSubmit();
        if (submitError) throw *submitError;
        std::lock_guard lock(mutex_);
        jobs.push_back(job);
        return int(jobs.size());
    }
    int submitPdf(const std::string&, const std::string&, const QByteArray& pdf, bool) override {
        if (submitError) throw *submitError;
        std::lock_guard lock(mutex_);
        pdfs.push_back(pdf);
        return int(pdfs.size());
    }
    // The order matters: first the hook, then the gate, then the scripted error, then the
    // cancellations, and the scripted states last. Once a job has been cancelled its state is
    // cancelled whatever the script says, as a real print system would answer.
    JobState jobState(const std::string&, int id) override {
        if (beforeState) beforeState(polls.load());
        if (blockJob) waitReleased();
        if (stateError) throw *stateError;
        {
            std::lock_guard lock(mutex_);
            if (std::find(cancels.begin(), cancels.end(), id) != cancels.end()) return JobState::cancelled;
        }
        // The counter moves on only when a scripted state is given out, and it is shared by the
        // jobs of one backend. Past the end the last state repeats: with {processing} a job stays
        // in processing until it is cancelled, and a second job on the default script goes
        // straight to completed.
        const int n = polls++;
        return states[std::min<std::size_t>(std::size_t(n), states.size() - 1)];
    }
    void cancelJob(const std::string&, int id) override {
        // Thrown before the number is recorded, so a refused cancellation leaves the list empty
        // and later reads still follow the script.
        if (refuseCancel) throw PrintApiException("Cancel-Job", 0x0507);
        std::lock_guard lock(mutex_);
        cancels.push_back(id);
    }
    std::vector<int> cancelled() {
        std::lock_guard lock(mutex_);
        return cancels;
    }

private:
    void waitReleased() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

// Collects the audit rows of a printer. The writer keeps a pointer to this log, so the log is
// declared before the printer and outlives it; the views are copied into strings because they need
// not stay valid after the call.
struct AuditLog {
    std::vector<std::pair<std::string, std::string>> rows;
    std::mutex mutex;
    PrintAudit writer() {
        return [this](std::string_view action, std::string_view details) {
            std::lock_guard lock(mutex);
            rows.emplace_back(std::string(action), std::string(details));
        };
    }
};

TEST(DirectPrintOutcomes, TableOfFailures) {
    // Each case scripts one fault and gives the whole visible result. An error at Create-Job falls
    // back to the other way of printing, unless the queue takes no jobs; an error at
    // Finish-Document fails instead, because by then a job exists and may still print. The numbers
    // in the audit are the IPP status (1030 is 0x0406) or the IPP job state (6 stopped, 7
    // cancelled, 8 aborted).
    struct Case {
        const char* what;
        std::function<void(ScriptedBackend&)> script;
        PrintOutcome outcome;
        std::string audit;
        std::string_view message;
        std::vector<int> cancelled;  // the jobs this side took back
    };
    const Case cases[] = {
        {"printed", [](ScriptedBackend&) {}, PrintOutcome::printed, "", "", {}},
        {"unknown destination", [](ScriptedBackend& b) { b.capsError = PrintApiException("Get-Printer-Attributes", kIppNotFound); },
         PrintOutcome::missing, "roll · Get-Printer-Attributes (1030)", "", {}},
        {"refused before a job", [](ScriptedBackend& b) { b.submitError = PrintApiException("Create-Job", 1281); },
         PrintOutcome::fallback, "roll · Create-Job (1281)", "", {}},
        {"a queue that takes no jobs", [](ScriptedBackend& b) { b.submitError = PrintApiException("Create-Job", kIppNotAcceptingJobs); },
         PrintOutcome::failed, "roll · Create-Job (1286)", kJobRefusedText, {}},
        {"document not confirmed", [](ScriptedBackend& b) { b.submitError = PrintApiException("Finish-Document", 1280); },
         PrintOutcome::failed, "roll · Finish-Document (1280)", kJobUnconfirmedText, {}},
        {"aborted", [](ScriptedBackend& b) { b.states = {JobState::processing, JobState::aborted}; },
         PrintOutcome::failed, "roll · job-state (8)", kJobAbortedText, {}},
        {"cancelled elsewhere", [](ScriptedBackend& b) { b.states = {JobState::cancelled}; }, PrintOutcome::failed,
         "roll · job-state (7)", kJobCancelledText, {}},
        {"stopped: taken back so that it never prints later", [](ScriptedBackend& b) { b.states = {JobState::pending, JobState::stopped}; },
         PrintOutcome::failed, "roll · job-state (6) · أُلغيت", kJobStoppedText, {1}},
        {"stopped and the print system keeps it", [](ScriptedBackend& b) { b.states = {JobState::stopped}; b.refuseCancel = true; },
         PrintOutcome::failed, "roll · job-state (6) · تعذّر إلغاؤها", kJobNotCancelledText, {}},
        {"its state cannot be read: taken back", [](ScriptedBackend& b) { b.stateError = PrintApiException("job-state", 1280); },
         PrintOutcome::failed, "roll · job-state (1280)", kJobUnconfirmedText, {1}},
        {"no resolution", [](ScriptedBackend& b) { b.caps = PrinterCaps{0, 203, 576, 0, 0, 0, true}; },
         PrintOutcome::fallback, "", "", {}},
        {"other error", [](ScriptedBackend& b) { b.capsError.reset(); b.submitError.reset(); b.duringSubmit = [] { throw std::runtime_error("no library"); }; },
         PrintOutcome::fallback, "roll · no library", "", {}},
    };
    for (const Case& c : cases) {
        auto backend = std::make_shared<ScriptedBackend>();
        c.script(*backend);
        AuditLog audit;
        DirectPrinter printer(backend, audit.writer(), shortLimits());
        const DirectJobReport report = printer.printViewJob("roll", blackView(300, 50), "فاتورة S-1");
        EXPECT_EQ(report.outcome, c.outcome) << c.what;
        EXPECT_EQ(report.message, c.message) << c.what;
        EXPECT_EQ(backend->cancelled(), c.cancelled) << c.what;
        // The report may claim a cancellation only when the backend really took one. A job
        // cancelled elsewhere ends in the same state but has an empty list, and so has the stopped
        // job whose cancellation is refused.
        EXPECT_EQ(report.cancelled, !c.cancelled.empty()) << c.what;
        EXPECT_FALSE(report.timedOut) << c.what;
        // An empty audit text means that no row is written at all: a job that printed, or a
        // printer without a resolution, leaves no trace.
        if (c.audit.empty()) {
            EXPECT_TRUE(audit.rows.empty()) << c.what;
        } else {
            ASSERT_EQ(audit.rows.size(), 1u) << c.what;
            EXPECT_EQ(audit.rows[0], std::make_pair(std::string("print_failed"), c.audit)) << c.what;
        }
    }
}

TEST(DirectPrintOutcomes, TheScreenHearsTheJobWaitingUntilItCompletes) {
    auto backend = std::make_shared<ScriptedBackend>();
    backend->states = {JobState::pending, JobState::held, JobState::processing, JobState::processing, JobState::completed};
    // Each state is read only once the screen has heard the one before (the job's number first), so that
    // every step is seen whatever the threads' speed.
    std::mutex mutex;
    std::condition_variable heardMore;
    int heard = 0;
    // Poll n waits until n + 1 reports were heard. The first report carries just the job's number;
    // pending, held and the two processing reads follow, so completed, at poll 4, needs five.
    // Reports whose text did not change are counted too, otherwise that last read would sit out
    // the 60 s that keep a missing report from hanging the test.
    backend->beforeState = [&](int poll) {
        std::unique_lock lock(mutex);
        heardMore.wait_for(lock, 60s, [&] { return heard > poll; });
    };
    DirectPrinter printer(backend, {}, shortLimits());
    std::vector<std::string> shown;
    const DirectJobReport report = printer.printViewJob("roll", blackView(300, 10), "t", 72, false, false, [&](const DirectJobReport& r) {
        EXPECT_EQ(r.jobId, 1);
        const std::string text(waitingForPrinterText(r.state));
        // Repeated texts are dropped, so the two processing states give one line and the five
        // reports become the four texts expected below.
        if (shown.empty() || shown.back() != text) shown.push_back(text);
        {
            std::lock_guard lock(mutex);
            ++heard;
        }
        heardMore.notify_all();
    });
    EXPECT_EQ(report.outcome, PrintOutcome::printed);
    EXPECT_EQ(report.state, JobState::completed);
    EXPECT_EQ(report.jobId, 1);
    EXPECT_TRUE(report.message.empty());
    const std::vector<std::string> expected{"أُرسلت المهمة — بانتظار الطابعة", "أُرسلت المهمة — بانتظار الطابعة: في الطابور",
                                            "أُرسلت المهمة — بانتظار الطابعة: معلّقة",
                                            "أُرسلت المهمة — بانتظار الطابعة: قيد الطباعة"};
    EXPECT_EQ(shown, expected);
}

TEST(DirectPrintOutcomes, JobIsTheReceiptSizedToTheRoll) {
    auto backend = std::make_shared<ScriptedBackend>();
    AuditLog audit;
    DirectPrinter printer(backend, audit.writer(), shortLimits());
    ASSERT_EQ(printer.printViewToPrinter("roll", blackView(300, 1000), "فاتورة S-1"), PrintOutcome::printed);
    ASSERT_EQ(backend->jobs.size(), 1u);
    const RasterJob& job = backend->jobs[0];
    EXPECT_EQ(job.jobName, "فاتورة S-1");
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].bitmap->width, 551);
    EXPECT_EQ(job.pages[0].left, 12);
    EXPECT_EQ(job.pages[0].band.top, 12);
    EXPECT_EQ(job.paperLengthTenthsMm, 1282);
    EXPECT_EQ(job.pageWidthDots, 576);

    // With the printer's own settings no length goes and the receipt is cut at the printable height.
    auto own = std::make_shared<ScriptedBackend>();
    // A printable height of 400 together with the last argument, which asks for the printer's own
    // settings. The 1000 rows are then split as in the arithmetic test, 388 + 400 + 212, into
    // three pages.
    own->caps = PrinterCaps{203, 203, 576, 0, 0, 400, true};
    DirectPrinter ownPrinter(own, audit.writer(), shortLimits());
    ASSERT_EQ(ownPrinter.printViewToPrinter("roll", blackView(300, 1000), "t", 72, false, true), PrintOutcome::printed);
    EXPECT_FALSE(own->jobs[0].paperLengthTenthsMm);
    EXPECT_EQ(own->jobs[0].pages.size(), 3u);
}

TEST(DirectPrintOutcomes, ViewNotLaidOutFallsBackWithoutAudit) {
    auto backend = std::make_shared<ScriptedBackend>();
    AuditLog audit;
    DirectPrinter printer(backend, audit.writer(), shortLimits());
    // A logical width of 0 gives no ratio to render at, and a render that returns nothing gives no
    // picture. Both are expected to end in the fallback before a job is made, and neither counts
    // as a printer failure, so the audit stays empty.
    EXPECT_EQ(printer.printViewToPrinter("roll", blackView(0, 10), "t"), PrintOutcome::fallback);
    ViewCapture blank = blackView(300, 10);
    blank.render = [](double, bool) -> std::optional<RgbaImage> { return std::nullopt; };
    EXPECT_EQ(printer.printViewToPrinter("roll", blank, "t"), PrintOutcome::fallback);
    EXPECT_TRUE(audit.rows.empty());
    EXPECT_TRUE(backend->jobs.empty());
}

TEST(DirectPrintOutcomes, TimeOutsFailAndASecondPressIsRefusedUntilTheJobEnds) {
    // Capabilities that never come.
    {
        auto backend = std::make_shared<ScriptedBackend>();
        backend->blockCaps = true;
        AuditLog audit;
        PrintLimits limits = shortLimits();
        limits.capabilities = 100ms;
        DirectPrinter printer(backend, audit.writer(), limits);
        EXPECT_EQ(printer.printViewToPrinter("roll", blackView(300, 10), "t"), PrintOutcome::failed);
        EXPECT_EQ(audit.rows.at(0).second, "roll · لم يردّ المشغّل");
        // Lets the worker that is still inside capabilities() return; it waits for this flag and
        // does not notice that its caller has given up.
        backend->release();
    }
    // A print system that never answers for its job: failed, and the printer takes no second job meanwhile.
    auto backend = std::make_shared<ScriptedBackend>();
    backend->blockJob = true;
    AuditLog audit;
    PrintLimits limits = shortLimits();
    limits.job = 100ms;
    // Both limits are short here: the worker hangs inside the state query, so it can neither see
    // the job's limit nor cancel. The caller gives up after the grace and writes that the driver
    // did not answer, without a job state.
    limits.answerGrace = 100ms;
    DirectPrinter printer(backend, audit.writer(), limits);
    EXPECT_EQ(printer.printViewToPrinter("roll", blackView(300, 10), "t"), PrintOutcome::failed);
    EXPECT_EQ(audit.rows.back().second, "roll · لم يردّ المشغّل");
    // Giving up does not free the printer. The first job may still come out, so the queue stays
    // taken until its worker ends, and a second press is turned away before anything is submitted.
    EXPECT_TRUE(printer.jobRunning("roll"));
    const DirectJobReport second = printer.printViewJob("roll", blackView(300, 10), "t");
    EXPECT_EQ(second.outcome, PrintOutcome::failed);
    EXPECT_EQ(second.message, kJobPreviousText);
    EXPECT_EQ(audit.rows.back().second, "roll · مهمة سابقة لم تنتهِ بعد");
    EXPECT_EQ(backend->jobs.size(), 1u);
    // The print system answers after all, past the job's limit: the job is taken back and the printer let go,
    // so the next press makes a job again (whether the short limit lets the screen see it end is not the point).
    backend->blockJob = false;
    // The worker now reads processing, finds the limit long past and cancels job 1. Waiting for
    // the queue to be free before looking at the cancellations makes sure that this has happened.
    backend->release();
    while (printer.jobRunning("roll")) std::this_thread::yield();
    EXPECT_EQ(backend->cancelled(), std::vector<int>{1});
    EXPECT_NE(printer.printViewJob("roll", blackView(300, 10), "t").message, kJobPreviousText);
    while (printer.jobRunning("roll")) std::this_thread::yield();
    // Two and not three: the refused press never reached the backend.
    EXPECT_EQ(backend->jobs.size(), 2u);
}

TEST(DirectPrintOutcomes, EveryOtherLimit) {
    // The printer list: a print system that never answers gives a time-out, which the route reads as "not
    // empty".
    {
        // Hangs the list by going through the gate of capabilities(), so release() ends this wait
        // as well. The empty list is returned only after that.
        class HangingList : public ScriptedBackend {
        public:
            std::vector<PrinterInfo> listPrinters() override {
                blockCaps = true;
                capabilities("x");
                return {};
            }
        };
        auto backend = std::make_shared<HangingList>();
        PrintLimits limits = shortLimits();
        limits.printerList = 100ms;
        DirectPrinter printer(backend, {}, limits);
        EXPECT_THROW(printer.listInstalledPrinters(), PrintTimeout);
        backend->release();
    }
    // A PDF job that is never taken: cancelled at the limit, never counted, noted as slow without pages
    // asked for.
    {
        auto backend = std::make_shared<ScriptedBackend>();
        // The job stays pending for good. It passes the slow mark at 50 ms and the limit at 100
        // ms, so two rows are written, the failure first and the slow note second.
        backend->states = {JobState::pending};
        AuditLog audit;
        PrintLimits limits = shortLimits();
        limits.pdfJob = 100ms;
        limits.slowPdf = 50ms;
        DirectPrinter printer(backend, audit.writer(), limits);
        const DirectJobReport report = printer.printPdfJob("roll", "%PDF", false);
        EXPECT_EQ(report.outcome, PrintOutcome::failed);
        EXPECT_TRUE(report.timedOut);
        EXPECT_TRUE(report.cancelled);
        EXPECT_EQ(report.message, kJobTimedOutText);
        EXPECT_EQ(backend->cancelled(), std::vector<int>{1});
        ASSERT_EQ(audit.rows.size(), 2u);
        EXPECT_EQ(audit.rows[0], std::make_pair(std::string("print_failed"), std::string("roll · job-state (3) · لم تكتمل في 0.1s · أُلغيت")));
        EXPECT_EQ(audit.rows[1].first, "print_slow");
        // Only the end of the text is compared, because the seconds before it depend on the
        // machine. Since the job never left pending, the note says that the printer did not ask
        // for the pages.
        EXPECT_TRUE(audit.rows[1].second.ends_with("s · لم تطلب الطابعةُ الصفحات")) << audit.rows[1].second;
        EXPECT_FALSE(printer.printPdfToPrinter("roll", "%PDF", false));
    }
    // A label job that never ends: failed, and the labels are not sent again meanwhile.
    {
        testing::ensureGuiApplication();
        auto backend = std::make_shared<ScriptedBackend>();
        backend->caps = PrinterCaps{203, 203, 400, 0, 0, 240, true};
        backend->blockJob = true;
        AuditLog audit;
        PrintLimits limits = shortLimits();
        limits.labelJob = 100ms;
        limits.answerGrace = 100ms;
        DirectPrinter printer(backend, audit.writer(), limits);
        LabelItem item;
        item.width = 100;
        item.height = 60;
        item.render = [](double r) -> std::optional<RgbaImage> {
            const int w = int(100 * r), h = int(60 * r);
            return RgbaImage::fromBytes(w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0));
        };
        EXPECT_EQ(printer.printLabelsToPrinter("labels", {item}), PrintOutcome::failed);
        EXPECT_EQ(audit.rows.back().second, "labels · لم يردّ المشغّل");
        // The queue is held by the unfinished label job just as by a receipt, so the same labels
        // cannot be sent twice while it is unknown whether the first ones print.
        EXPECT_EQ(printer.printLabelsToPrinter("labels", {item}), PrintOutcome::failed);
        EXPECT_EQ(audit.rows.back().second, "labels · مهمة سابقة لم تنتهِ بعد");
        backend->release();
    }
}

TEST(DirectPrintOutcomes, TheScreenKeepsRunningWhileAJobIsAwaited) {
    // A timer of the screen's thread ends the job: it can only fire when the wait keeps the events going.
    testing::ensureGuiApplication();
    auto backend = std::make_shared<ScriptedBackend>();
    backend->blockJob = true;
    AuditLog audit;
    DirectPrinter printer(backend, audit.writer(), shortLimits());
    // Queued on this thread before the print begins, so it can run only from within the wait. If
    // the wait blocked the thread, the gate would stay shut and the job would run into its limits
    // instead of printing.
    QTimer::singleShot(0, [backend] { backend->release(); });
    EXPECT_EQ(printer.printViewToPrinter("roll", blackView(300, 10), "t"), PrintOutcome::printed);
    EXPECT_TRUE(audit.rows.empty());
}

TEST(DirectPrintOutcomes, SlowJobIsNotedWithItsSeconds) {
    auto backend = std::make_shared<ScriptedBackend>();
    std::atomic<long long> fakeMs{0};
    const auto origin = std::chrono::steady_clock::now();
    // The fake clock stands still except for this one step, so the measured time is exactly 6200
    // ms on a machine of any speed. It is below the 20 s job limit: the job still counts as
    // printed and is just noted as slow.
    backend->duringSubmit = [&fakeMs] { fakeMs += 6200; };
    AuditLog audit;
    DirectPrinter printer(backend, audit.writer(), shortLimits(),
                          [&fakeMs, origin] { return origin + std::chrono::milliseconds(fakeMs.load()); });
    EXPECT_EQ(printer.printViewToPrinter("roll", blackView(300, 10), "t"), PrintOutcome::printed);
    ASSERT_EQ(audit.rows.size(), 1u);
    EXPECT_EQ(audit.rows[0], std::make_pair(std::string("print_slow"), std::string("roll · 6.2s")));
}

TEST(DirectPrintOutcomes, CapabilitiesAreCachedUntilRefreshed) {
    auto backend = std::make_shared<ScriptedBackend>();
    AuditLog audit;
    DirectPrinter printer(backend, audit.writer(), shortLimits());
    EXPECT_EQ(printer.queryPrinterCaps("roll"), rollCaps());
    backend->caps = PrinterCaps{300, 300, 800, 0, 0, 0, false};
    // The backend already answers with 300 dpi, yet the old values come back: a changed printer is
    // noticed only when the second argument asks for a new reading.
    EXPECT_EQ(printer.queryPrinterCaps("roll"), rollCaps());
    EXPECT_EQ(printer.queryPrinterCaps("roll", true).dpiX, 300);
    // Asked for a queue that has not been read before, since a cached one would hide the error.
    // The query lets the exception through to its caller instead of turning it into an outcome.
    backend->capsError = PrintApiException("Get-Printer-Attributes", kIppNotFound);
    EXPECT_THROW(printer.queryPrinterCaps("gone"), PrintApiException);
}

TEST(PdfToPrinter, CountsOnlyACompletedJob) {
    struct Case {
        std::vector<JobState> states;
        bool shortLimit;  // the job that is still processing at its limit
        PrintOutcome outcome;
        std::string_view message;
        std::string failedAudit;  // "" for none
    };
    // The last case never leaves processing, so it is cancelled at 100 ms; the other three reach a
    // final state by themselves and keep the 20 s limit.
    const Case cases[] = {
        {{JobState::pending, JobState::processing, JobState::completed}, false, PrintOutcome::printed, "", ""},
        {{JobState::processing, JobState::aborted}, false, PrintOutcome::failed, kJobAbortedText, "roll · job-state (8)"},
        {{JobState::cancelled}, false, PrintOutcome::failed, kJobCancelledText, "roll · job-state (7)"},
        {{JobState::processing}, true, PrintOutcome::failed, kJobTimedOutText, "roll · job-state (5) · لم تكتمل في 0.1s · أُلغيت"},
    };
    for (const Case& c : cases) {
        auto backend = std::make_shared<ScriptedBackend>();
        backend->states = c.states;
        AuditLog audit;
        PrintLimits limits = shortLimits();
        if (c.shortLimit) {
            limits.pdfJob = 100ms;
            limits.slowPdf = 50ms;
        }
        DirectPrinter printer(backend, audit.writer(), limits);
        const DirectJobReport report = printer.printPdfJob("roll", "%PDF", false);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(backend->pdfs.size(), 1u);
        if (c.failedAudit.empty()) {
            EXPECT_TRUE(audit.rows.empty());
        } else {
            ASSERT_GE(audit.rows.size(), 1u);
            EXPECT_EQ(audit.rows[0], std::make_pair(std::string("print_failed"), c.failedAudit));
        }
        if (c.shortLimit) {
            // Slow, and the printer had begun: the note says when it took the pages.
            ASSERT_EQ(audit.rows.size(), 2u);
            EXPECT_EQ(audit.rows[1].first, "print_slow");
            // The counterpart of the job that stayed pending: this one reached processing, so the
            // note gives the time after which the printer took the pages. The time varies, so only
            // the words before it are looked for.
            EXPECT_NE(audit.rows[1].second.find("أخذت الصفحاتِ بعد "), std::string::npos) << audit.rows[1].second;
        }
    }
    // A print system that refuses the PDF outright: failed with its message, nothing thrown.
    auto refusing = std::make_shared<ScriptedBackend>();
    refusing->submitError = PrintApiException("Create-Job", kIppNotAcceptingJobs);
    DirectPrinter refused(refusing, {}, shortLimits());
    const DirectJobReport no = refused.printPdfJob("roll", "%PDF", false);
    EXPECT_EQ(no.outcome, PrintOutcome::failed);
    EXPECT_TRUE(no.refused);
    EXPECT_EQ(no.message, kJobRefusedText);
    auto gone = std::make_shared<ScriptedBackend>();
    // For a PDF the queue is looked up first. A missing one gives false and an audit row, and the
    // document is not handed to the backend.
    gone->exists = false;
    AuditLog audit;
    DirectPrinter printer(gone, audit.writer(), shortLimits());
    EXPECT_FALSE(printer.printPdfToPrinter("roll", "%PDF", false));
    EXPECT_EQ(audit.rows.at(0).second, "roll · غير مثبّتة على هذا الجهاز");
    EXPECT_TRUE(gone->pdfs.empty());
}

TEST(LabelPrinting, OnePagePerCopyCentredOnTheLabel) {
    testing::ensureGuiApplication();
    auto backend = std::make_shared<ScriptedBackend>();
    backend->caps = PrinterCaps{203, 203, 400, 0, 0, 240, true};
    AuditLog audit;
    DirectPrinter printer(backend, audit.writer(), shortLimits());
    auto label = [](int copies) {
        LabelItem item;
        item.copies = copies;
        // The label and the 400 x 240 area have the same shape: 400 / 189 and 240 / 113.4 are both
        // about 2.116. The render cuts its size to whole dots, which can lose a dot, hence the
        // range of 398 to 400 instead of one exact width.
        item.width = 189;
        item.height = 113.4;
        item.render = [](double r) -> std::optional<RgbaImage> {
            const int w = int(189 * r), h = int(113.4 * r);
            return RgbaImage::fromBytes(w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0));
        };
        return item;
    };
    EXPECT_EQ(printer.printLabelsToPrinter("labels", {label(2), label(0), label(1)}), PrintOutcome::printed);
    ASSERT_EQ(backend->jobs.size(), 1u);
    const auto& pages = backend->jobs[0].pages;
    // Three items make two pages: the item with 0 copies is left out, and the one with 2 copies is
    // a single page that carries the number 2. When no item has copies left, no job is made and
    // the result is the fallback.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].copies, 2);
    EXPECT_LE(pages[0].bitmap->width, 400);
    EXPECT_LE(pages[0].bitmap->height, 240);
    EXPECT_GE(pages[0].bitmap->width, 398);
    EXPECT_EQ(printer.printLabelsToPrinter("labels", {label(0)}), PrintOutcome::fallback);
}

// ---- libcups against the fake printer ----

class CupsAgainstFakePrinter : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApplication();
        ipp.add({.name = "roll80", .info = "طابعة الإيصالات"});
        // Sizes are in hundredths of a millimetre: a sheet of 210 x 297 mm with margins of 5 mm.
        // It refuses PWG raster, which sends receipts down the PDF path.
        ipp.add({.name = "office", .info = "Office", .dpi = 300, .xDimension = 21000, .yDimension = 29700,
                 .left = 500, .right = 500, .top = 500, .bottom = 500, .pwgRaster = false});
    }
    void TearDown() override { ipp.release(); }

    testing::FakeIppPrinter ipp;
    // Takes the port from the fake printer above, so the two members have to stay in this order:
    // members are initialised as declared.
    std::shared_ptr<CupsBackend> cups = std::make_shared<CupsBackend>("127.0.0.1", ipp.port());
};

TEST_F(CupsAgainstFakePrinter, DestinationsAndCapabilities) {
    const auto printers = cups->listPrinters();
    ASSERT_EQ(printers.size(), 2u);
    // roll80 was added first but is listed second, so the list does not follow the order of
    // adding.
    EXPECT_EQ(printers[1].id, "roll80");
    EXPECT_EQ(printers[1].name, "طابعة الإيصالات");
    EXPECT_TRUE(cups->destinationExists("roll80"));
    EXPECT_FALSE(cups->destinationExists("nowhere"));
    EXPECT_EQ(cups->capabilities("roll80"), (PrinterCaps{203, 203, 576, 0, 0, 0, true}));
    const PrinterCaps office = cups->capabilities("office");
    EXPECT_EQ(office.dpiX, 300);
    // The printable width is 210 - 2 x 5 = 200 mm, or 2362.2 dots at 300 dpi, and the 5 mm margin
    // is 59.06 dots; both are given as whole dots.
    EXPECT_EQ(office.printableWidthPx, 2362);
    EXPECT_EQ(office.offsetXPx, 59);
    EXPECT_FALSE(office.acceptsPwgRaster);
    try {
        cups->capabilities("nowhere");
        ADD_FAILURE();
    } catch (const PrintApiException& e) {
        EXPECT_TRUE(isDestinationMissing(e));
    }
}

TEST_F(CupsAgainstFakePrinter, ReceiptGoesAsPwgRasterOnCustomMedia) {
    AuditLog audit;
    DirectPrinter printer(cups, audit.writer(), shortLimits());
    EXPECT_EQ(printer.printViewToPrinter("roll80", blackView(300, 1000), "فاتورة S-1"), PrintOutcome::printed);
    const auto jobs = ipp.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].format, "image/pwg-raster");
    EXPECT_EQ(jobs[0].scaling, "none");
    EXPECT_EQ(jobs[0].name, "فاتورة S-1");
    // The width is that of the 576 dots, 72.07 mm, and not the nominal width of the roll; the
    // length is the 1282 tenths of the worked example.
    EXPECT_EQ(jobs[0].media, customMediaName(576 * 25.4 / 203, 1282));
    EXPECT_TRUE(jobs[0].media.starts_with("custom_")) << jobs[0].media;

    // Read the raster back with libcups's reader.
    struct Source {
        const std::string* data;
        std::size_t at = 0;
    } source{&jobs[0].data};
    cups_raster_t* r = cupsRasterOpenIO(
        [](void* ctx, unsigned char* buf, size_t n) -> ssize_t {
            auto* s = static_cast<Source*>(ctx);
            // Hands out what is left, at most n bytes, and 0 at the end of the data, which is how
            // the reader learns that no further page follows.
            const std::size_t k = std::min(n, s->data->size() - s->at);
            std::memcpy(buf, s->data->data() + s->at, k);
            s->at += k;
            return ssize_t(k);
        },
        &source, CUPS_RASTER_READ);
    ASSERT_NE(r, nullptr);
    cups_page_header2_t header;
    ASSERT_TRUE(cupsRasterReadHeader2(r, &header));
    EXPECT_EQ(header.cupsWidth, 576u);
    EXPECT_EQ(header.HWResolution[0], 203u);
    EXPECT_EQ(header.HWResolution[1], 203u);
    EXPECT_EQ(header.cupsBitsPerPixel, 8u);
    EXPECT_EQ(header.cupsColorSpace, CUPS_CSPACE_SW);
    // 128.2 mm at 203 dpi is 1024.6 dots, rounded to 1025: 12 rows of margin, 1000 of receipt and
    // 13 below.
    EXPECT_EQ(header.cupsHeight, 1025u);
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    int darkRows = 0;
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
        ASSERT_EQ(cupsRasterReadPixels(r, line.data(), header.cupsBytesPerLine), header.cupsBytesPerLine);
        // In this colour space 0 is black and 255 white. The receipt must fill columns 12 to 562
        // exactly, so its two edge columns are black and their outer neighbours, 11 and 563, are
        // white; a shift or a scaling by one dot would fail here.
        if (line[12] == 0 && line[12 + 550] == 0 && line[11] == 255 && line[12 + 551] == 255) ++darkRows;
    }
    EXPECT_EQ(darkRows, 1000);
    // No second header: the receipt went as one long page.
    EXPECT_FALSE(cupsRasterReadHeader2(r, &header));
    cupsRasterClose(r);
}

TEST_F(CupsAgainstFakePrinter, ScriptedJobStates) {
    struct Case {
        std::vector<int> states;
        PrintOutcome outcome;
    };
    const Case cases[] = {
        {{IPP_JSTATE_PENDING, IPP_JSTATE_PROCESSING, IPP_JSTATE_COMPLETED}, PrintOutcome::printed},
        {{IPP_JSTATE_PROCESSING, IPP_JSTATE_ABORTED}, PrintOutcome::failed},
        {{IPP_JSTATE_CANCELED}, PrintOutcome::failed},
    };
    for (const Case& c : cases) {
        // Adding roll80 again gives the queue the states of this case; the CUPS client stays the
        // same throughout.
        ipp.add({.name = "roll80", .states = c.states});
        AuditLog audit;
        DirectPrinter printer(cups, audit.writer(), shortLimits());
        EXPECT_EQ(printer.printViewToPrinter("roll80", blackView(300, 40), "t"), c.outcome);
    }
    // Stuck in processing past the job limit: cancelled through the print system.
    ipp.add({.name = "roll80", .states = {IPP_JSTATE_PROCESSING}});
    PrintLimits limits = shortLimits();
    limits.job = 100ms;
    AuditLog audit;
    DirectPrinter printer(cups, audit.writer(), limits);
    const DirectJobReport stuck = printer.printViewJob("roll80", blackView(300, 40), "t");
    EXPECT_EQ(stuck.outcome, PrintOutcome::failed);
    EXPECT_TRUE(stuck.cancelled);
    EXPECT_EQ(audit.rows.back().second, "roll80 · job-state (5) · لم تكتمل في 0.1s · أُلغيت");
    // Looks at the job on the printer's side, so the cancellation has to have arrived there and
    // not merely be claimed in the report.
    EXPECT_TRUE(ipp.jobs().back().cancelled);
    // An unknown destination is missing, and no job was made.
    const auto before = ipp.jobs().size();
    EXPECT_EQ(printer.printViewToPrinter("nowhere", blackView(300, 40), "t"), PrintOutcome::missing);
    EXPECT_EQ(ipp.jobs().size(), before);
}

TEST_F(CupsAgainstFakePrinter, PrinterWithoutRasterGetsAPdfOfThePagesAtTheirSize) {
    AuditLog audit;
    DirectPrinter printer(cups, audit.writer(), shortLimits());
    EXPECT_EQ(printer.printViewToPrinter("office", blackView(300, 200), "t"), PrintOutcome::printed);
    const auto jobs = ipp.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].format, "application/pdf");
    testing::TempFolder folder;
    // The page sizes are read from the bytes the printer received, so they show what would really
    // be printed.
    const auto sizes = testing::pdfPageSizes(testing::writePdf(folder, QByteArray::fromStdString(jobs[0].data)));
    // The sheet's margins leave less than the receipt's height on its custom length: two pages, each as
    // wide as the sheet at 300 dpi.
    ASSERT_EQ(sizes.size(), printer.lastJobForTests()->pages.size());
    // The page is the whole sheet, not just the printable part: 2362 + 2 x 59 = 2480 dots, which
    // at 300 dpi is 595.2 points, the width of A4.
    for (const auto& size : sizes) EXPECT_NEAR(size.width, (2362 + 2 * 59) * 72.0 / 300, 0.6);

    // The document PDF goes unchanged and counts when completed.
    EXPECT_TRUE(printer.printPdfToPrinter("office", "%PDF-1.4 unchanged", false));
    // These bytes are not a complete PDF, so they come through only when nothing parses or
    // rewrites the document. No print-scaling is sent with it either, unlike the raster receipt,
    // which asks for none.
    EXPECT_EQ(ipp.jobs().back().data, "%PDF-1.4 unchanged");
    EXPECT_EQ(ipp.jobs().back().scaling, "");
}

}  // namespace
}  // namespace tesvar
