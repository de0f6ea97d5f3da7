// Direct jobs through a real CUPS scheduler on 127.0.0.1: a queue whose PDF driver really completes its jobs,
// one whose device never answers, one that takes no jobs, one whose output cannot be opened (its jobs stop)
// and one whose backend fails (its jobs are aborted). Only "completed" counts as printed; while a job is
// awaited the screen hears its states; a job that stops or is not done in time is cancelled in CUPS itself.
#include <gtest/gtest.h>

#include <QPainter>

#include "printing/print/cups_backend.h"
#include "printing/print/direct_print.h"
#include "printing/render/pdf_output.h"
#include "printing/tests/gui_environment.h"
#include "printing/tests/loopback_cupsd.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

QByteArray cupsJobsOnePagePdf() {
    return writePdfPages({{200, 100, [](QPainter& p) { p.fillRect(QRectF(20, 20, 160, 60), Qt::black); }}}, "t");
}

// A receipt of black rows, 300 logical pixels wide.
ViewCapture cupsJobsReceipt() {
    ViewCapture v;
    v.logicalWidth = 300;
    v.render = [](double ratio, bool) -> std::optional<RgbaImage> {
        const int w = int(std::lround(300 * ratio)), h = 40;
        std::vector<std::uint8_t> bytes(std::size_t(w) * h * 4, 0);
        for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
        return RgbaImage::fromBytes(w, h, std::move(bytes));
    };
    return v;
}

// The job's state once CUPS has finished with it (a cancelled job's backend is ended first), read until it is
// final or a minute passes.
JobState cupsJobsSettledState(CupsBackend& cups, const std::string& queue, int id) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    JobState state = cups.jobState(queue, id);
    while (!isFinalJobState(state) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(50ms);
        state = cups.jobState(queue, id);
    }
    return state;
}

int cupsJobsPdfFiles(const std::filesystem::path& folder) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        char head[5] = {};
        in.read(head, 4);
        if (std::string(head) == "%PDF") ++count;
    }
    return count;
}

TEST(DirectPrintOnCups, OnlyACompletedJobCountsAndTheOthersAreCancelledOrExplained) {
    if (const std::string why = testing::LoopbackCupsd::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    testing::ensureGuiApplication();
    const std::string key = "tesvar-test-" + std::to_string(::getpid());
    testing::LoopbackCupsd cupsd({
        {.name = "pdf", .device = "cups-pdf:/" + key},
        {.name = "dead", .device = "socket://127.0.0.1:9"},
        {.name = "closed", .device = "socket://127.0.0.1:9", .accepting = false},
        {.name = "stops", .device = "file:{root}/not-a-file"},
        {.name = "fails", .device = "parallel:{root}/not-a-file"},
    });
    ASSERT_TRUE(cupsd.ready()) << cupsd.errorLog();
    auto cups = std::make_shared<CupsBackend>("127.0.0.1", cupsd.port());

    struct Case {
        const char* what;
        const char* queue;
        bool receipt;     // the receipt as raster, else the PDF unchanged
        bool shortLimit;  // only the cases that wait for the limit have a short one
        PrintOutcome outcome;
        JobState inCups;  // the job's state in CUPS afterwards; unknown: no job was made
        bool cancelled;
        std::string_view message;
    };
    const Case cases[] = {
        {"the PDF driver completes the job", "pdf", false, false, PrintOutcome::printed, JobState::completed, false, ""},
        {"a receipt on the PDF driver", "pdf", true, false, PrintOutcome::printed, JobState::completed, false, ""},
        {"a device that never answers", "dead", false, true, PrintOutcome::failed, JobState::cancelled, true, kJobTimedOutText},
        {"a receipt to a device that never answers", "dead", true, true, PrintOutcome::failed, JobState::cancelled, true,
         kJobTimedOutText},
        {"a queue that takes no jobs", "closed", false, false, PrintOutcome::failed, JobState::unknown, false, kJobRefusedText},
        {"a receipt to a queue that takes no jobs", "closed", true, false, PrintOutcome::failed, JobState::unknown, false,
         kJobRefusedText},
        {"output that cannot be opened stops the job", "stops", false, false, PrintOutcome::failed, JobState::cancelled, true,
         kJobStoppedText},
        {"a backend that fails aborts the job", "fails", false, false, PrintOutcome::failed, JobState::aborted, false,
         kJobAbortedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintLimits limits;
        // Generous where the job's own end is awaited, so a loaded machine still gets there. Where the limit is
        // what ends the job (a device that never answers), a second is enough: the job is sent before the limit
        // is looked at, so however late it reaches CUPS it is there to be cancelled, and the polls in between are
        // heard.
        limits.capabilities = limits.printerList = 60s;
        limits.job = limits.labelJob = limits.pdfJob = c.shortLimit ? 1s : 120s;
        limits.answerGrace = 60s;
        limits.poll = 50ms;
        std::vector<std::pair<std::string, std::string>> audit;
        DirectPrinter printer(cups, [&audit](std::string_view a, std::string_view d) { audit.emplace_back(a, d); }, limits);
        std::vector<DirectJobReport> heard;
        const JobProgress progress = [&heard](const DirectJobReport& r) { heard.push_back(r); };
        const int filesBefore = cupsd.pdfOutput().empty() ? 0 : cupsJobsPdfFiles(cupsd.pdfOutput());

        const DirectJobReport report = c.receipt ? printer.printViewJob(c.queue, cupsJobsReceipt(), key, 72, false, false, progress)
                                                 : printer.printPdfJob(c.queue, cupsJobsOnePagePdf(), false, progress);

        EXPECT_EQ(printOutcomeName(report.outcome), printOutcomeName(c.outcome)) << cupsd.errorLog();
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.cancelled, c.cancelled);
        EXPECT_EQ(report.refused, c.message == kJobRefusedText);
        EXPECT_EQ(report.timedOut, c.shortLimit);
        // What the screen heard while waiting was this job, never yet done.
        for (const DirectJobReport& r : heard) {
            EXPECT_EQ(r.jobId, report.jobId);
            EXPECT_FALSE(isFinalJobState(r.state)) << ippJobStateNumber(r.state);
        }
        if (c.inCups == JobState::unknown) {
            EXPECT_EQ(report.jobId, 0);
            continue;
        }
        ASSERT_GT(report.jobId, 0);
        EXPECT_EQ(cupsJobsSettledState(*cups, c.queue, report.jobId), c.inCups);
        if (c.shortLimit)
            for (const DirectJobReport& r : heard)
                if (r.state != JobState::unknown)
                    EXPECT_TRUE(r.state == JobState::pending || r.state == JobState::processing) << ippJobStateNumber(r.state);
        if (c.outcome == PrintOutcome::printed && !cupsd.pdfOutput().empty())
            EXPECT_EQ(cupsJobsPdfFiles(cupsd.pdfOutput()), filesBefore + 1);
        if (c.outcome != PrintOutcome::printed) {
            ASSERT_FALSE(audit.empty());
            EXPECT_EQ(audit.back().first, "print_failed");
        }
    }
}

}  // namespace
}  // namespace tesvar
