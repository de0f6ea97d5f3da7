#pragma once
// The print system on CUPS, through libcups only: no command line is ever built, a printer name is data
// in an IPP request. Destinations come from cupsGetDests2; capabilities from the destination's default
// resolution and default media (size and margins); a direct job is PWG raster written with libcups's
// raster writer (8-bit grey at the printer's resolution) when the destination accepts image/pwg-raster,
// else a PDF of the same page pictures at their size; print-scaling is none; a custom paper length goes as
// the job's media size.

#include <memory>
#include <string>

#include "printing/print/direct_print.h"

namespace tesvar {

// The PWG raster bytes of the job's pages (each page as many times as its copies).
QByteArray pwgRasterOfJob(const RasterJob& job);
// A PDF with one page per raster page, each as large as the page at the printer's resolution.
QByteArray pdfOfJob(const RasterJob& job);
// The PWG self-describing name of the job's custom media ("custom_72.1x128.2mm_72.1x128.2mm" style).
std::string customMediaName(double widthMm, int lengthTenthsMm);

class CupsBackend : public PrinterBackend {
public:
    // The scheduler of this computer (cupsServer(), ippPort()); a test passes its fake's host and port.
    CupsBackend();
    CupsBackend(std::string host, int port);

    std::vector<PrinterInfo> listPrinters() override;
    bool destinationExists(const std::string& printer) override;
    PrinterCaps capabilities(const std::string& printer) override;
    int submitRaster(const RasterJob& job) override;
    int submitPdf(const std::string& printer, const std::string& jobName, const QByteArray& pdf,
                  bool ownSettings) override;
    JobState jobState(const std::string& printer, int jobId) override;
    void cancelJob(const std::string& printer, int jobId) override;

private:
    int printJob(const std::string& printer, const std::string& jobName, const char* format, const QByteArray& data,
                 const std::string& media, bool noScaling);

    std::string host_;
    int port_;
};

}  // namespace tesvar
