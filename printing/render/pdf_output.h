#pragma once
// Everything that leaves the screen as a PDF. A page is the printout's own layout painted with QPainter on a
// PDF writer, so its text is real, shaped text; the pages are cut from a raster of the same layout at one
// pixel per page unit, at white rows, and each page paints its band of the layout, clipped.
//
// Page sizes are written exactly (the writer itself keeps whole points only): A4 595.28 × 841.89, A5
// 419.53 × 595.28, custom millimetres × 2.8346, receipts as wide as their print width.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include "printing/layout/elements.h"
#include "printing/render/page_images.h"
#include "printing/templates/print_template.h"

class QPainter;

namespace tesvar {

// One page to write: its size in points and how its content is painted (the painter's units are points,
// the origin the page's top-left corner).
struct PdfPage {
    double widthPt = 0;
    double heightPt = 0;
    std::function<void(QPainter&)> paint;
};
// The PDF of the pages in order; an empty list gives a PDF without pages. Throws when the writer fails.
QByteArray writePdfPages(const std::vector<PdfPage>& pages, const QString& title = {});

// The preview page of a document: its content inside the template's page margin, as wide as the preview.
struct PreviewPage {
    double width = 0;   // page units
    double height = 0;
    double margin = 0;
};
PreviewPage previewPageOf(const Element& content, const PrintTemplate& t);
// The preview page as a raster at one pixel per page unit (white ground; black and white with dot_matrix).
QImage rasterPreviewPage(const Element& content, const PrintTemplate& t, double pixelsPerUnit = 1);

// The content as its printable element tree in black and white: every colour composited over white, black
// below luminance 0.72 and white from it (pictures pixel by pixel).
Element monoElement(const Element& element);

// Where the pages of a document are cut, in page units of the preview page, and the blank kept above the
// band of every page but the first (the letterhead).
struct DocumentPageBands {
    std::vector<std::pair<int, int>> bands;
    double topPaddingUnits = 0;
    // Per band: the header rows of the table it continues, printed again above the band (0: none).
    std::vector<int> repeatedHeaderRows;
};
// Where the content's pages may end, from its element tree, in rows of the preview page's raster: every
// element kept together, and the tables whose header repeats.
PageBreakRules pageBreakRulesOf(const Element& content, const PrintTemplate& t);
// None when the raster is blank.
std::optional<DocumentPageBands> documentPageBands(const Element& content, const PrintTemplate& t, bool forPrint);
// The bands from the rows of the preview page's raster (one pixel per page unit).
DocumentPageBands documentPageBands(CutRows& rows, const PrintTemplate& t, bool forPrint,
                                    const PageBreakRules* rules = nullptr);
// "صفحة 2 من 5 / Page 2 of 5" (Arabic only unless the layout is bilingual), printed under the content of
// every page of a document of more than one page.
std::string pageNumberText(const PrintTemplate& t, std::size_t page, std::size_t pages);

// The rows of the preview page's raster, painted a strip at a time and only where they are asked for: the
// cuts read the window above each nominal cut and the blank end, the blank test the top down to the first
// ink. A strip is painted as the whole raster would be (the same painter state moved by whole rows, every
// element that can reach it), so each row is the whole raster's row and the cuts are its cuts, for a fraction
// of the painting.
class PaintedPageRows final : public CutRows {
public:
    // `painted` (in black and white already for dot_matrix) must outlive the rows.
    PaintedPageRows(const Element& painted, const PreviewPage& page);
    int width() const override { return width_; }
    int height() const override { return height_; }
    bool nearWhite(int y) override { return flagsOf(y) & kNearWhite; }
    bool uniform(int y) override { return flagsOf(y) & kUniform; }
    bool crossedOnlyByVerticals(int y) override { return flagsOf(y) & kVerticalsOnly; }
    bool atTableRowBoundary(int y) override { return flagsOf(y) & kRowBoundary; }
    // Whether any pixel is darker than luminance 0.94.
    bool hasInk();
    // How many rows were painted so far.
    int paintedRows() const { return paintedRows_; }

private:
    static constexpr std::uint8_t kKnown = 1, kNearWhite = 2, kUniform = 4, kInk = 8, kVerticalsOnly = 16,
                                  kRowBoundary = 32;
    // One strip covers a cut's whole search window (12 % of a page: 109 rows on A4); it is painted with
    // kContext more rows above and below, which the tests of its first and last rows compare with.
    static constexpr int kContext = std::max(kRuleReach, kVerticalReach);
    static constexpr int kStrip = 128 - 2 * kContext;
    // Elements this far outside a strip are left out of its painting; glyphs and strokes reach a little past
    // their boxes, never this far.
    static constexpr double kSlack = 32;

    std::uint8_t flagsOf(int y);
    void paintStrip(int from, int to);

    const Element& painted_;
    double margin_;
    int width_;
    int height_;
    std::vector<std::uint8_t> flags_;
    int paintedRows_ = 0;
};

// The PDF of a laid-out document (document content from layOutDocument): none when the layout paints nothing.
// `forPrint` cuts a receipt into pages of at most 267 mm content; saving and sharing keep it one long page.
std::optional<QByteArray> renderDocumentPdf(const Element& content, const PrintTemplate& t, bool forPrint = false);

// The report frame's paper box: thermal pages 72 mm (80 mm paper) or 48 mm wide with 1.5 mm margins, their
// height following the content; A4 (every paper but a5) with margins of 18 pt, A5 with 12 pt, turned with
// `landscape`; the content scaled to fit the box keeping its proportions, centred, at the top.
struct FramedPlacement {
    double pageWidthPt = 0;
    double pageHeightPt = 0;
    QRectF contentPt;  // where the content is drawn, in points
};
FramedPlacement framedPlacement(QSizeF contentSize, PaperSize paper, bool landscape);
// One PDF page per picture, placed as above.
QByteArray imagesToPdf(const std::vector<QImage>& images, PaperSize paper, bool landscape = false);
// One PDF page per content, each `size` in its own units and painted by `paint` in those units.
QByteArray framedPdf(const std::vector<QSizeF>& sizes, PaperSize paper, bool landscape,
                     const std::function<void(QPainter&, std::size_t page)>& paint, const QString& title = {});
// Pages of element trees (report pages, a voucher) through the same frame.
QByteArray elementPagesToPdf(const std::vector<Element>& pages, PaperSize paper, bool landscape = false,
                             const QString& title = {});

}  // namespace tesvar
