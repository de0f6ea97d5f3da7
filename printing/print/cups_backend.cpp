/*
 * Sends print jobs to a CUPS server over IPP and asks it about printers and jobs. A raster job is
 * laid out as full grey pages by pageRows, encoded as PWG raster or PDF depending on what the
 * printer accepts, and handed to printJob, which also takes ready PDFs. Server calls open their
 * own connection and close it on return, so no connection is shared between them. Failures are
 * thrown as PrintApiException with the name of the step, and for printJob that name also tells
 * whether something may already have been printed.
 */
#include "printing/print/cups_backend.h"

#include <cmath>
#include <cstring>

#include <cups/cups.h>
#include <cups/raster.h>

#include <QImage>
#include <QPainter>

#include "printing/render/pdf_output.h"

namespace tesvar {

namespace {

// Closes the connection at the end of the scope, also when an exception leaves a method halfway.
struct HttpConnection {
    http_t* http = nullptr;
    ~HttpConnection() {
        if (http) httpClose(http);
    }
};

// Owns a response. Null is allowed, since cupsDoRequest returns null when it gets no answer.
// Requests are not wrapped in it, because cupsDoRequest frees the request it is given and a second
// ippDelete would free it twice.
struct IppMessage {
    ipp_t* ipp = nullptr;
    explicit IppMessage(ipp_t* message) : ipp(message) {}
    ~IppMessage() {
        if (ipp) ippDelete(ipp);
    }
    // A copy would delete the same message a second time.
    IppMessage(const IppMessage&) = delete;
    IppMessage& operator=(const IppMessage&) = delete;
};

// The page's pixels: white, with the band of its bitmap placed at the printable area's offset.
std::vector<std::uint8_t> pageRows(const RasterJob& job, const RasterPage& page) {
    const int w = job.pageWidthDots, h = job.pageHeightDots;
    // One byte per dot, 255 being white, so whatever the band does not cover stays blank paper.
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h), 255);
    if (!page.bitmap) return pixels;
    // A negative left counts as 0, so the bitmap never starts before the printable area. With an
    // offset of 24 and a left of 10, the first column is 34.
    const int x0 = job.caps.offsetXPx + std::max(0, page.left);
    const int y0 = job.caps.offsetYPx + page.band.top;
    for (int r = 0; r < page.band.rows; ++r) {
        const int y = y0 + r;
        // Rows of the band above or below the page are dropped one by one; the rest keep their
        // place.
        if (y < 0 || y >= h) continue;
        // band.top is where the band lies on the page, while firstRow is where it begins in the
        // bitmap, so the two advance together but start apart.
        const std::uint8_t* from = page.bitmap->row(page.band.firstRow + r);
        // Cuts the row at the right edge: with w 800, x0 34 and a bitmap 780 wide, 766 bytes are
        // copied. If x0 is at or past the edge, the count is not positive and nothing is copied.
        const int count = std::min(page.bitmap->width, w - x0);
        if (count > 0) std::memcpy(pixels.data() + std::size_t(y) * w + x0, from, std::size_t(count));
    }
    return pixels;
}

// Write callback for the raster stream: context is the QByteArray to fill, and returning the full
// length tells CUPS that every byte was taken.
ssize_t appendToBuffer(void* context, unsigned char* bytes, size_t length) {
    static_cast<QByteArray*>(context)->append(reinterpret_cast<const char*>(bytes), qsizetype(length));
    return ssize_t(length);
}

// An inch is 2540 hundredths of a millimetre, the unit of the PWG media functions. 812 dots at 203
// dpi are 4 inches, so 10160. A resolution of 0 gives 0 instead of a division by zero.
int hundredthsMm(int dots, int dpi) { return dpi > 0 ? int(std::lround(dots * 2540.0 / dpi)) : 0; }
// The other way round: a margin of 300 (3 mm) at 203 dpi is 23.98, so 24 dots.
int dotsOf(int hundredths, int dpi) { return int(std::lround(hundredths * double(dpi) / 2540.0)); }

// The name goes in percent-encoded, so a space in it does not break the URI. This is the printer's
// identity within the request; which server is contacted is decided by connect.
std::string printerUri(const std::string& printer) {
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.c_str());
    return uri;
}

// Takes the path the request is posted to. Nothing is decoded, so escapes made by printerUri stay
// as they are, as in /printers/My%20Printer. A URI that cannot be split gives the root path.
std::string resourceOf(const std::string& uri) {
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_NONE, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                        &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return "/";
    return resource;
}

// Starts a request with what the operations here have in common. IPP wants the target right after
// the charset and language that ippNewRequest puts in, so printer-uri is added first and callers
// append their own attributes afterwards. The caller owns the result until cupsDoRequest takes it.
ipp_t* printerRequest(ipp_op_t op, const std::string& printer) {
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

// A value outside the known job states becomes unknown instead of an error, so polling can go on.
JobState jobStateOf(int value) {
    switch (value) {
        case IPP_JSTATE_PENDING: return JobState::pending;
        case IPP_JSTATE_HELD: return JobState::held;
        case IPP_JSTATE_PROCESSING: return JobState::processing;
        case IPP_JSTATE_STOPPED: return JobState::stopped;
        case IPP_JSTATE_CANCELED: return JobState::cancelled;
        case IPP_JSTATE_ABORTED: return JobState::aborted;
        case IPP_JSTATE_COMPLETED: return JobState::completed;
        default: return JobState::unknown;
    }
}

}  // namespace

// Both sizes are brought to hundredths of a millimetre, the width from millimetres and the length
// from tenths: 80 mm gives 8000 and a length of 2970 gives 29700.
std::string customMediaName(double widthMm, int lengthTenthsMm) {
    char name[128];
    pwgFormatSizeName(name, sizeof name, "custom", nullptr, int(std::lround(widthMm * 100)), lengthTenthsMm * 10, "mm");
    return name;
}

// Writes the job as one PWG stream with 8-bit grey pages. The raster handle is a plain pointer, so
// each error path closes it before throwing.
QByteArray pwgRasterOfJob(const RasterJob& job) {
    QByteArray out;
    cups_raster_t* raster = cupsRasterOpenIO(appendToBuffer, &out, CUPS_RASTER_WRITE_PWG);
    if (!raster) throw PrintApiException("cupsRasterOpenIO", int(cupsLastError()));
    const int dpiX = job.caps.dpiX, dpiY = job.caps.dpiY;
    for (const RasterPage& page : job.pages) {
        pwg_media_t* media = pwgMediaForSize(hundredthsMm(job.pageWidthDots, dpiX), hundredthsMm(job.pageHeightDots, dpiY));
        cups_page_header2_t header;
        if (!media || !cupsRasterInitPWGHeader(&header, media, "sgray_8", dpiX, dpiY, "one-sided", nullptr)) {
            cupsRasterClose(raster);
            throw PrintApiException("cupsRasterInitPWGHeader", int(cupsLastError()));
        }
        // One dot per pixel: the page is exactly the job's dots, whatever the media table rounds to.
        header.cupsWidth = unsigned(job.pageWidthDots);
        header.cupsHeight = unsigned(job.pageHeightDots);
        // Equal to the width because a grey dot takes one byte; pageRows lays out its rows with
        // the same stride.
        header.cupsBytesPerLine = unsigned(job.pageWidthDots);
        // PageSize is in points of 1/72 inch: 812 dots at 203 dpi give 288.
        header.PageSize[0] = unsigned(std::lround(job.pageWidthDots * 72.0 / dpiX));
        header.PageSize[1] = unsigned(std::lround(job.pageHeightDots * 72.0 / dpiY));
        std::vector<std::uint8_t> pixels = pageRows(job, page);
        // Copies are written as repeated pages in the stream, not asked for as a job attribute; a
        // count of 0 or less still prints once. The pixels are built once for all of them.
        for (int copy = 0; copy < std::max(1, page.copies); ++copy) {
            if (!cupsRasterWriteHeader2(raster, &header)) {
                cupsRasterClose(raster);
                throw PrintApiException("cupsRasterWriteHeader2", int(cupsLastError()));
            }
            // The reader expects exactly cupsHeight lines after each header, so blank rows are
            // written too.
            for (int y = 0; y < job.pageHeightDots; ++y)
                cupsRasterWritePixels(raster, pixels.data() + std::size_t(y) * job.pageWidthDots,
                                      unsigned(job.pageWidthDots));
        }
    }
    cupsRasterClose(raster);
    return out;
}

// Builds the same pages as the raster way, as images in a PDF. First the images are made, then the
// drawing functions that use them; these hold the shared list, so the images last as long as a
// function that may still draw them.
QByteArray pdfOfJob(const RasterJob& job) {
    std::vector<PdfPage> pages;
    auto images = std::make_shared<std::vector<QImage>>();
    for (const RasterPage& page : job.pages) {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(pageRows(job, page));
        // The row length is passed explicitly because QImage otherwise assumes rows padded to 4
        // bytes, which would slant a page whose width is no multiple of 4.
        QImage image(pixels->data(), job.pageWidthDots, job.pageHeightDots, job.pageWidthDots, QImage::Format_Grayscale8);
        // An image over outside memory does not own it, and pixels is gone at the end of this
        // round, so a deep copy is kept.
        images->push_back(image.copy());
    }
    std::size_t index = 0;
    for (const RasterPage& page : job.pages) {
        // In points, so the image covers the page at its real size: each dot is 72/dpi points.
        const double w = job.pageWidthDots * 72.0 / job.caps.dpiX, h = job.pageHeightDots * 72.0 / job.caps.dpiY;
        for (int copy = 0; copy < std::max(1, page.copies); ++copy)
            pages.push_back({w, h, [images, index, w, h](QPainter& p) { p.drawImage(QRectF(0, 0, w, h), (*images)[index]); }});
        // Counts pages and not copies, so all copies of a page draw the same image.
        ++index;
    }
    return writePdfPages(pages, QString::fromStdString(job.jobName));
}

// Without arguments, the server and port come from the CUPS client settings.
CupsBackend::CupsBackend() : host_(cupsServer()), port_(ippPort()) {}
CupsBackend::CupsBackend(std::string host, int port) : host_(std::move(host)), port_(port) {}

namespace {

// Accepts IPv4 or IPv6, encrypts only if the server asks for it, and gives up after 30 seconds, so
// an unreachable server ends in an exception and not in an endless wait.
HttpConnection connect(const std::string& host, int port) {
    HttpConnection c;
    c.http = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    if (!c.http) throw PrintApiException("httpConnect2", int(cupsLastError()));
    return c;
}

}  // namespace

std::vector<PrinterInfo> CupsBackend::listPrinters() {
    HttpConnection c = connect(host_, port_);
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(c.http, &dests);
    std::vector<PrinterInfo> out;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& d = dests[i];
        // An instance is a saved set of options for a queue already in the list, so it would show
        // the same printer twice.
        if (d.instance) continue;
        auto option = [&](const char* name) {
            const char* v = cupsGetOption(name, d.num_options, d.options);
            return std::string(v ? v : "");
        };
        PrinterInfo p;
        p.id = d.name;
        // The description is what people read; a queue without one shows its own name.
        p.name = option("printer-info").empty() ? p.id : option("printer-info");
        p.model = option("printer-make-and-model");
        p.location = option("printer-location");
        p.isDefault = d.is_default != 0;
        // In IPP, printer-state 5 means stopped. A missing attribute reads as an empty string and
        // does not make the printer unavailable.
        p.available = option("printer-state") != "5" && option("printer-is-accepting-jobs") != "false";
        out.push_back(std::move(p));
    }
    // Frees the names and options too, which is why they were copied into strings above.
    cupsFreeDests(count, dests);
    return out;
}

bool CupsBackend::destinationExists(const std::string& printer) {
    HttpConnection c = connect(host_, port_);
    if (cups_dest_t* d = cupsGetNamedDest(c.http, printer.c_str(), nullptr)) {
        cupsFreeDests(1, d);
        return true;
    }
    const int status = int(cupsLastError());
    // Only "not found", or a status below the IPP error range that starts at 0x0400, means there
    // is no such printer. Other errors are thrown, so a server that could not answer is not taken
    // for a missing printer.
    if (status == kIppNotFound || status < 0x0400) return false;
    throw PrintApiException("cupsGetNamedDest", status);
}

// Reads resolution, margins and formats in one request. An attribute missing from the answer
// leaves the matching fields of PrinterCaps at their defaults.
PrinterCaps CupsBackend::capabilities(const std::string& printer) {
    HttpConnection c = connect(host_, port_);
    ipp_t* request = printerRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer);
    static const char* const wanted[] = {"printer-resolution-default", "media-col-default", "document-format-supported"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    IppMessage response(cupsDoRequest(c.http, request, resourceOf(printerUri(printer)).c_str()));
    const int status = int(cupsLastError());
    if (!response.ipp || status >= 0x0400) throw PrintApiException("Get-Printer-Attributes", status);
    PrinterCaps caps;
    if (ipp_attribute_t* a = ippFindAttribute(response.ipp, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
        int yres = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        int xres = ippGetResolution(a, 0, &yres, &units);
        // Dots per centimetre are turned into dots per inch: 80 becomes 203.2, rounded to 203.
        if (units == IPP_RES_PER_CM) {
            xres = int(std::lround(xres * 2.54));
            yres = int(std::lround(yres * 2.54));
        }
        caps.dpiX = xres;
        caps.dpiY = yres;
    }
    // Has to come after the resolution, since the sizes are turned into dots with caps.dpiX and
    // caps.dpiY.
    if (ipp_attribute_t* a = ippFindAttribute(response.ipp, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* col = ippGetCollection(a, 0);
        // A missing value, or a missing collection, reads as 0, so a printer that reports no
        // margins gets none.
        auto integer = [](ipp_t* in, const char* name) {
            ipp_attribute_t* v = in ? ippFindAttribute(in, name, IPP_TAG_INTEGER) : nullptr;
            return v ? ippGetInteger(v, 0) : 0;
        };
        ipp_t* size = nullptr;
        if (ipp_attribute_t* s = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION)) size = ippGetCollection(s, 0);
        const int x = integer(size, "x-dimension"), y = integer(size, "y-dimension");
        const int left = integer(col, "media-left-margin"), right = integer(col, "media-right-margin");
        const int top = integer(col, "media-top-margin"), bottom = integer(col, "media-bottom-margin");
        // Sizes are in hundredths of a millimetre. A width of 8000 with margins of 400 on each
        // side leaves 7200, which is 575 dots at 203 dpi, with an offset of 32.
        caps.printableWidthPx = std::max(0, dotsOf(x - left - right, caps.dpiX));
        // Without a y-dimension the height stays 0, meaning that no page height is known.
        caps.printableHeightPx = y > 0 ? std::max(0, dotsOf(y - top - bottom, caps.dpiY)) : 0;
        caps.offsetXPx = dotsOf(left, caps.dpiX);
        caps.offsetYPx = dotsOf(top, caps.dpiY);
    }
    if (ipp_attribute_t* a = ippFindAttribute(response.ipp, "document-format-supported", IPP_TAG_MIMETYPE))
        for (int i = 0; i < ippGetCount(a); ++i)
            if (std::strcmp(ippGetString(a, i, nullptr), "image/pwg-raster") == 0) caps.acceptsPwgRaster = true;
    return caps;
}

// Prints in two steps, Create-Job and then Send-Document, and returns the job's id. The name in
// the exception matters to callers: after "Create-Job" or "Send-Document" the document was not
// handed over whole, while after "Finish-Document" it may have printed.
int CupsBackend::printJob(const std::string& printer, const std::string& jobName, const char* format,
                          const QByteArray& data, const std::string& media, bool noScaling) {
    HttpConnection c = connect(host_, port_);
    const std::string resource = resourceOf(printerUri(printer));
    ipp_t* create = printerRequest(IPP_OP_CREATE_JOB, printer);
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
    // Keeps the printer from fitting the page to its paper, which would break the match of one
    // pixel to one dot.
    if (noScaling) ippAddString(create, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-scaling", nullptr, "none");
    if (!media.empty()) ippAddString(create, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media.c_str());
    IppMessage created(cupsDoRequest(c.http, create, resource.c_str()));
    int status = int(cupsLastError());
    ipp_attribute_t* idAttr = created.ipp ? ippFindAttribute(created.ipp, "job-id", IPP_TAG_INTEGER) : nullptr;
    // An answer without a job-id is a failure too, since there would be no job to send the
    // document to.
    if (!created.ipp || status >= 0x0400 || !idAttr) throw PrintApiException("Create-Job", status);
    const int jobId = ippGetInteger(idAttr, 0);

    // Its own outcome is not looked at: it runs while another error is about to be thrown, and
    // that one is what the caller should see.
    auto cancel = [&] {
        ipp_t* request = printerRequest(IPP_OP_CANCEL_JOB, printer);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        ippDelete(cupsDoRequest(c.http, request, resource.c_str()));
    };
    ipp_t* send = printerRequest(IPP_OP_SEND_DOCUMENT, printer);
    ippAddInteger(send, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(send, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
    // Tells the server that no further document follows; otherwise the job would stay open waiting
    // for one.
    ippAddBoolean(send, IPP_TAG_OPERATION, "last-document", 1);
    // The length given here is the whole body's: the request's own bytes and the document's.
    http_status_t sent = cupsSendRequest(c.http, send, resource.c_str(), ippLength(send) + size_t(data.size()));
    // CONTINUE means the server is ready for the body, so the data is written only then. Writing
    // returns the same status on success, which lets one test below cover both calls.
    if (sent == HTTP_STATUS_CONTINUE)
        sent = cupsWriteRequestData(c.http, data.constData(), size_t(data.size()));
    if (sent != HTTP_STATUS_CONTINUE) {
        // The pages never reached the printer whole: the job is taken back and another way may be tried.
        status = int(cupsLastError());
        // cupsSendRequest, unlike cupsDoRequest, leaves the request to its caller, so it is
        // deleted by hand here and on the normal way. The status was read before cancel, whose own
        // request replaces the last error.
        ippDelete(send);
        cancel();
        throw PrintApiException("Send-Document", status);
    }
    IppMessage answer(cupsGetResponse(c.http, resource.c_str()));
    ippDelete(send);
    status = int(cupsLastError());
    // The document was handed over; an error now may still have printed, so nothing is tried again.
    if (!answer.ipp || status >= 0x0400) throw PrintApiException("Finish-Document", status);
    return jobId;
}

// The paper gets a custom media name only when the job has a length; otherwise the printer's
// default paper applies. PDF is the way for printers that did not list PWG raster in capabilities.
int CupsBackend::submitRaster(const RasterJob& job) {
    const std::string media = job.paperLengthTenthsMm ? customMediaName(job.paperWidthMm, *job.paperLengthTenthsMm) : "";
    if (job.caps.acceptsPwgRaster) return printJob(job.printer, job.jobName, "image/pwg-raster", pwgRasterOfJob(job), media, true);
    return printJob(job.printer, job.jobName, "application/pdf", pdfOfJob(job), media, true);
}

// Sends the PDF as it is, without a media name or a scaling request, unlike the PDFs made from
// raster jobs.
int CupsBackend::submitPdf(const std::string& printer, const std::string& jobName, const QByteArray& pdf, bool ownSettings) {
    (void)ownSettings;  // the printer's own settings are what a PDF job without a media size gets
    return printJob(printer, jobName, "application/pdf", pdf, "", false);
}

JobState CupsBackend::jobState(const std::string& printer, int jobId) {
    HttpConnection c = connect(host_, port_);
    ipp_t* request = printerRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    IppMessage response(cupsDoRequest(c.http, request, resourceOf(printerUri(printer)).c_str()));
    const int status = int(cupsLastError());
    if (!response.ipp || status >= 0x0400) throw PrintApiException("job-state", status);
    ipp_attribute_t* state = ippFindAttribute(response.ipp, "job-state", IPP_TAG_ENUM);
    // An answer without the state gives unknown; a failed request has already thrown above.
    return state ? jobStateOf(ippGetInteger(state, 0)) : JobState::unknown;
}

// Here a refusal is thrown, for instance when the server no longer lets the job be cancelled,
// whereas the cancel inside printJob passes over it.
void CupsBackend::cancelJob(const std::string& printer, int jobId) {
    HttpConnection c = connect(host_, port_);
    ipp_t* request = printerRequest(IPP_OP_CANCEL_JOB, printer);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    IppMessage response(cupsDoRequest(c.http, request, resourceOf(printerUri(printer)).c_str()));
    const int status = int(cupsLastError());
    if (!response.ipp || status >= 0x0400) throw PrintApiException("Cancel-Job", status);
}

}  // namespace tesvar
