#pragma once
// Printing without a dialog: receipts, tickets and labels rendered at the printer's own resolution, turned
// into 8-bit grey and sent to the print system as a job, one page per band, one printer dot per pixel.
//
// The print system is behind PrinterBackend (CUPS in the program, a fake in tests). Every call into it runs
// on a worker thread of its own, so a hanging printer never freezes the screen; the waiting side gives up
// after its limit and the late result is dropped. A printer whose previous direct job has not ended is
// refused, so a time-out followed by a second press never prints twice.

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
};

// The limits of the direct path; tests cut them short.
struct PrintLimits {
    std::chrono::milliseconds capabilities{8000};
    std::chrono::milliseconds job{25000};
    std::chrono::milliseconds labelJob{60000};
    std::chrono::milliseconds printerList{4000};
    std::chrono::milliseconds pdfJob{30000};
    std::chrono::milliseconds pdfPagesGrace{5000};
    std::chrono::milliseconds slowDirect{5000};
    std::chrono::milliseconds slowPdf{8000};
    std::chrono::milliseconds poll{200};
    // How long a worker whose caller has given up still follows its job before it lets the printer go.
    std::chrono::milliseconds abandonedJob{std::chrono::minutes(30)};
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
    // slowness as "print_slow".
    PrintOutcome printViewToPrinter(const std::string& printer, const ViewCapture& view, const std::string& jobName,
                                    double printWidthMm = 72, bool mono = false, bool ownSettings = false);
    // Labels, one page per copy, each scaled to the printable area and centred; never throws.
    PrintOutcome printLabelsToPrinter(const std::string& printer, const std::vector<LabelItem>& items);
    // The PDF unchanged on that printer: true when the print system reports it printed (or still processing
    // when the grace after it began has passed, noted as slow). False for a printer that is not installed
    // (audit) or a job that was aborted or cancelled. PrintTimeout after the PDF limit.
    bool printPdfToPrinter(const std::string& printer, const QByteArray& pdf, bool ownSettings);

    // A direct job to the printer is running (also one whose caller has given up waiting).
    bool jobRunning(const std::string& printer) const;

    // What the last job sent, for the bench and tests: the job as built.
    std::optional<RasterJob> lastJobForTests() const;

private:
    PrintOutcome runRasterJob(const std::string& printer, std::shared_ptr<RasterJob> job, std::chrono::milliseconds limit);
    PrintOutcome mapFailure(const std::string& printer, std::exception_ptr error);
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
