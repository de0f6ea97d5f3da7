#pragma once
// Printing without a dialog: receipts, tickets and labels rendered at the printer's own resolution, turned
// into 8-bit grey and sent to the print system as a job, one page per band, one printer dot per pixel.
//
// The print system is behind PrinterBackend (CUPS in the program, a fake in tests). Every call into it runs
// on a worker thread of its own, so a hanging printer never freezes the screen. A job counts as printed only
// when the print system says it completed; until then it is "sent, waiting for the printer" with its state.
// A job that stops, or has not completed when its limit passes, is cancelled, so it never prints hours later
// on its own. A printer whose previous direct job has not ended is refused, so a time-out followed by a
// second press never prints twice.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QImage>

#include "core/errors/errors.h"
#include "printing/render/page_images.h"

namespace tesvar {

// IPP's status for a destination that does not exist.
inline constexpr int kIppNotFound = 0x0406;
// IPP's status for a destination that takes no jobs now (its queue was set to reject them).
inline constexpr int kIppNotAcceptingJobs = 0x0506;
// A failed call of the print system (core's PrintApiException: the call and its IPP status, text form
// "call (status)") said the destination does not exist.
bool isDestinationMissing(const PrintApiException& e);

// A limit passed while waiting for the print system.
class PrintTimeout : public std::runtime_error {
public:
    PrintTimeout() : std::runtime_error("print time-out") {}
};

struct PrinterCaps {
    int dpiX = 0;
    int dpiY = 0;
    int printableWidthPx = 0;
    int offsetXPx = 0;
    int offsetYPx = 0;
    int printableHeightPx = 0;
    bool acceptsPwgRaster = false;
    bool operator==(const PrinterCaps&) const = default;
};

struct PrinterInfo {
    std::string id;    // the queue name
    std::string name;  // what the user reads
    std::string model;
    std::string location;
    std::string comment;
    bool isDefault = false;
    bool available = true;
};

// One byte per pixel, 0 black to 255 white, rows top to bottom, each padded with zeros to a multiple of 4.
struct GrayBitmap {
    std::vector<std::uint8_t> pixels;
    int height = 0;
    int stride = 0;
    int width = 0;
    const std::uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(stride); }
};
// grey = (299 red + 587 green + 114 blue) / 1000, rounded down.
GrayBitmap toGray8Bitmap(const std::uint8_t* rgba, int width, int height);
GrayBitmap toGray8Bitmap(const RgbaImage& image);

enum class PrintOutcome { printed, fallback, missing, failed };
std::string_view printOutcomeName(PrintOutcome outcome);

enum class JobState { pending, held, processing, stopped, cancelled, aborted, completed, unknown };
bool isFinalJobState(JobState state);
// IPP's number of the state (pending 3 … completed 9; 0 for unknown).
int ippJobStateNumber(JobState state);

// What became of one direct job, as the print system told it.
struct DirectJobReport {
    PrintOutcome outcome = PrintOutcome::fallback;
    int jobId = 0;                       // 0: no job was made (or its number never came back)
    JobState state = JobState::unknown;  // the last state the print system gave
    bool cancelled = false;              // this side cancelled the job: it stopped or did not complete in time
    bool timedOut = false;               // the job had not completed when its limit passed
    bool refused = false;                // the destination takes no jobs now
    bool noAnswer = false;               // the print system did not answer within the limit
    // For the person at the screen, in Arabic (shown through tr); "" when printed, and for a missing
    // destination or a fallback, where the caller says what it does next.
    std::string message;
};
// Called on the waiting thread each time the awaited job gets its number or a new state.
using JobProgress = std::function<void(const DirectJobReport&)>;

// What the screen shows while a job is awaited: "sent, waiting for the printer" with the job's state.
std::string_view waitingForPrinterText(JobState state);

// The texts of a job that did not print.
inline constexpr std::string_view kJobRefusedText =
    "الطابعة لا تقبل مهام طباعة الآن — فعّل قبولها للمهام من إعدادات الطابعات ثم أعد المحاولة";
inline constexpr std::string_view kJobTimedOutText =
    "لم تُكمل الطابعة المهمة في الوقت المسموح فأُلغيت حتى لا تُطبع لاحقاً — تحقّق من توصيل الطابعة ثم أعد المحاولة";
inline constexpr std::string_view kJobNotCancelledText =
    "لم تُطبع المهمة وتعذّر إلغاؤها — ألغِها من قائمة مهام الطابعة قبل أن تعيد الطباعة";
inline constexpr std::string_view kJobStoppedText = "توقّفت المهمة عند الطابعة فأُلغيت — تحقّق من الطابعة ثم أعد المحاولة";
inline constexpr std::string_view kJobAbortedText =
    "أوقف نظام الطباعة المهمة لخطأ عند الطابعة ولم تُطبع — تحقّق من الطابعة ثم أعد المحاولة";
inline constexpr std::string_view kJobCancelledText = "أُلغيت المهمة قبل أن تُطبع";
inline constexpr std::string_view kJobUnconfirmedText =
    "أُرسلت المهمة ولم يؤكّد نظام الطباعة ما جرى لها — تحقّق من الطابعة قبل أن تعيد الطباعة";
inline constexpr std::string_view kJobNotSentText = "تعذّر إرسال المهمة إلى الطابعة — تحقّق منها ثم أعد المحاولة";
inline constexpr std::string_view kJobNoAnswerText =
    "لم يستجب نظام الطباعة — تحقّق من الطابعة، أو استعمل «حفظ / مشاركة PDF».";
inline constexpr std::string_view kJobPreviousText =
    "لم تنتهِ مهمة سابقة على هذه الطابعة بعد — انتظر انتهاءها ثم أعد المحاولة";

// One band of a bitmap on one page: the rows [firstRow, firstRow + rows) drawn at (left, top) of the page.
struct PrintBand {
    int firstRow = 0;
    int rows = 0;
    int top = 0;
    bool operator==(const PrintBand&) const = default;
};
// The first band starts at `top` (raised to 0), every later one at the top of the printable area; a band is
// at most the room left on its page (the whole printable height when nothing is left).
std::vector<PrintBand> bandsForBitmap(int bitmapHeight, int printableHeight, int top);

// One page of a job: a grey picture placed at (left, top) in dots on a page of pageWidth × pageHeight dots.
struct RasterPage {
    std::shared_ptr<const GrayBitmap> bitmap;
    PrintBand band;  // the rows of the bitmap this page prints
    int left = 0;
    int copies = 1;
};
struct RasterJob {
    std::string printer;
    std::string jobName;
    PrinterCaps caps;
    std::vector<RasterPage> pages;
    int pageWidthDots = 0;
    int pageHeightDots = 0;
    // A custom paper length in tenths of a millimetre (clamped to 100..32000), none: the printer's own media.
    std::optional<int> paperLengthTenthsMm;
    // Page width in millimetres for the custom media size.
    double paperWidthMm = 0;
};

// The print system. Every call may block; callers run them on a worker. Failures are PrintApiException.
class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    virtual std::vector<PrinterInfo> listPrinters() = 0;
    // False when no destination of that name exists.
    virtual bool destinationExists(const std::string& printer) = 0;
    virtual PrinterCaps capabilities(const std::string& printer) = 0;
    // Creates the job and sends the pages; gives the job id. A failure before the job exists gives no id.
    virtual int submitRaster(const RasterJob& job) = 0;
    // The PDF unchanged; `ownSettings` asks the printer to use its own paper settings.
    virtual int submitPdf(const std::string& printer, const std::string& jobName, const QByteArray& pdf,
                          bool ownSettings) = 0;
    virtual JobState jobState(const std::string& printer, int jobId) = 0;
    // Takes the job back so that it never prints; a job that already ended may refuse (PrintApiException).
    // A backend whose jobs cannot be taken back does nothing.
    virtual void cancelJob(const std::string& printer, int jobId) {
        (void)printer;
        (void)jobId;
    }
};

// The limits of the direct path; tests cut them short. A job not completed within its limit (job, labelJob,
// pdfJob, counted from its submission) is cancelled.
struct PrintLimits {
    std::chrono::milliseconds capabilities{8000};
    std::chrono::milliseconds job{25000};
    std::chrono::milliseconds labelJob{60000};
    std::chrono::milliseconds printerList{4000};
    std::chrono::milliseconds pdfJob{30000};
    std::chrono::milliseconds slowDirect{5000};
    std::chrono::milliseconds slowPdf{8000};
    std::chrono::milliseconds poll{200};
    // How much longer than a job's limit the screen waits for the print system to answer at all (the
    // cancelling included) before it says the print system does not answer.
    std::chrono::milliseconds answerGrace{10000};
};

using PrintAudit = std::function<void(std::string_view action, std::string_view details)>;
using PrintClock = std::function<std::chrono::steady_clock::time_point()>;

// What the direct path captures: the laid-out view's width in logical units and its renderer at a pixel
// ratio (none when it stays blank or is not ready).
struct ViewCapture {
    double logicalWidth = 0;
    double logicalHeight = 0;
    std::function<std::optional<RgbaImage>(double pixelRatio, bool mono)> render;
    // The same picture straight in grey, for a view painted opaque (no colour step); optional.
    std::function<std::optional<GrayBitmap>(double pixelRatio)> renderGray;
};
// An opaque picture (QImage::Format_RGB32) in grey with the same weights; none when no pixel is darker than
// luminance 0.94 (a blank view).
std::optional<GrayBitmap> grayOfOpaqueImage(const QImage& image);

// A label to print: its laid-out size in logical pixels, its copies and its renderer (black and white).
struct LabelItem {
    int copies = 1;
    double width = 0;
    double height = 0;
    std::function<std::optional<RgbaImage>(double pixelRatio)> render;
};

// The placement of a receipt on a roll, in dots (the numbers the direct job is built from).
struct ReceiptPlacement {
    int side = 0;
    int target = 0;  // picture width
    int topMargin = 0;
};
// side = round(1.5 mm), target = floor(min((printWidthMm − 3) mm, printable width − 2 side)).
ReceiptPlacement receiptPlacement(const PrinterCaps& caps, double printWidthMm);
// ceil((height + 2 topMargin) × 254 / dpiY).
int receiptPaperLengthTenthsMm(int bitmapHeight, int topMargin, int dpiY);
inline int clampPaperLength(int tenths) { return tenths < 100 ? 100 : tenths > 32000 ? 32000 : tenths; }

class DirectPrinter {
public:
    DirectPrinter(std::shared_ptr<PrinterBackend> backend, PrintAudit audit, PrintLimits limits = {},
                  PrintClock clock = {});
    ~DirectPrinter();

    PrinterBackend& backend() { return *backend_; }
    const PrintLimits& limits() const { return limits_; }

    // The capabilities, cached per printer name (under a mutex); `refresh` reads them again. Throws
    // PrintApiException, or PrintTimeout after the capabilities limit (nothing cached then).
    PrinterCaps queryPrinterCaps(const std::string& printer, bool refresh = false);
    // True unless the destination is known not to exist (any other error counts as installed).
    bool isPrinterInstalled(const std::string& printer);
    // The printers, waiting at most the list limit; PrintTimeout past it.
    std::vector<PrinterInfo> listInstalledPrinters();

    // The receipt or ticket sized to the roll; never throws; failures go to the audit as "print_failed",
    // slowness as "print_slow". `progress` hears the job's states while it is awaited.
    DirectJobReport printViewJob(const std::string& printer, const ViewCapture& view, const std::string& jobName,
                                 double printWidthMm = 72, bool mono = false, bool ownSettings = false,
                                 const JobProgress& progress = {});
    PrintOutcome printViewToPrinter(const std::string& printer, const ViewCapture& view, const std::string& jobName,
                                    double printWidthMm = 72, bool mono = false, bool ownSettings = false) {
        return printViewJob(printer, view, jobName, printWidthMm, mono, ownSettings).outcome;
    }
    // Labels, one page per copy, each scaled to the printable area and centred; never throws.
    DirectJobReport printLabelsJob(const std::string& printer, const std::vector<LabelItem>& items,
                                   const JobProgress& progress = {});
    PrintOutcome printLabelsToPrinter(const std::string& printer, const std::vector<LabelItem>& items) {
        return printLabelsJob(printer, items).outcome;
    }
    // The PDF unchanged on that printer: printed only when the print system says the job completed; missing
    // for a printer that is not installed (audit); failed otherwise (audit), the job cancelled when it
    // stopped or had not completed within the PDF limit. Never throws.
    DirectJobReport printPdfJob(const std::string& printer, const QByteArray& pdf, bool ownSettings,
                                const JobProgress& progress = {});
    // The same as true for printed; PrintTimeout when the print system did not answer at all.
    bool printPdfToPrinter(const std::string& printer, const QByteArray& pdf, bool ownSettings);

    // A direct job to the printer is running (also one whose caller has given up waiting).
    bool jobRunning(const std::string& printer) const;

    // What the last job sent, for the bench and tests: the job as built.
    std::optional<RasterJob> lastJobForTests() const;

private:
    // Submits on a worker and follows the job's states until it ends or its limit passes (then cancels it).
    DirectJobReport followJob(const std::string& printer, std::function<int(PrinterBackend&)> submit,
                              std::chrono::milliseconds limit, const JobProgress& progress,
                              std::optional<std::chrono::steady_clock::time_point>* takenAt = nullptr);
    DirectJobReport runRasterJob(const std::string& printer, std::shared_ptr<RasterJob> job,
                                 std::chrono::milliseconds limit, const JobProgress& progress);
    DirectJobReport mapFailure(const std::string& printer, std::exception_ptr error);
    std::chrono::steady_clock::time_point now() const;
    void noteSlow(const std::string& printer, std::chrono::steady_clock::time_point started,
                  std::chrono::milliseconds threshold, const std::string& extra = {});

    std::shared_ptr<PrinterBackend> backend_;
    PrintAudit audit_;
    PrintLimits limits_;
    PrintClock clock_;
    mutable std::mutex mutex_;
    std::map<std::string, PrinterCaps> caps_;
    std::shared_ptr<std::set<std::string>> running_;
    std::shared_ptr<std::mutex> runningMutex_;
    std::optional<RasterJob> lastJob_;
};

// The seconds of a duration as the audit writes them: whole milliseconds / 1000 ("6.2", "12", "0.25").
std::string auditSeconds(std::chrono::milliseconds elapsed);

}  // namespace tesvar
