#pragma once
// Pictures of a printout and how a tall picture is cut into pages: a captured picture as RGBA pixels (made
// opaque over white, optionally black and white only), its PNG form, the receipt and letterhead sizes of a
// template, and the cuts of a document picture at white rows for page paper and receipt rolls.
//
// A picture's rows are shared between the picture and the pages cut from it, so cutting copies no pixels.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <cstddef>

#include <QByteArray>

#include "printing/templates/print_template.h"

class QImage;

namespace tesvar {

// A picture: 4 bytes per pixel (red, green, blue, alpha), rows top to bottom, no padding.
struct RgbaImage {
    int height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;
    int width = 0;
    int firstRow = 0;  // where this picture's rows start in the shared pixels

    const std::uint8_t* row(int y) const { return pixels->data() + std::size_t(firstRow + y) * std::size_t(width) * 4; }
    // Rows from .. to − 1 of this picture, sharing its pixels.
    RgbaImage rows(int from, int to) const { return RgbaImage{to - from, pixels, width, firstRow + from}; }
    static RgbaImage fromBytes(int width, int height, std::vector<std::uint8_t> bytes);
};

// A picture as a PNG file.
struct PngImage {
    int height = 0;
    QByteArray bytes;
    int width = 0;
};

// A rendered view's pixels made ready for paper: every pixel composited over white and made opaque; with
// `mono` black below luminance 0.72 and white from it. None when no pixel is darker than luminance 0.94
// (a blank or fully transparent picture).
std::optional<RgbaImage> captureImagePixels(const QImage& rendered, bool mono = false);
// The pixels of an opaque raster painted on white (Format_RGB32, or ARGB32_Premultiplied all opaque) for
// cutting: copied as they are (the white-row tests do not depend on the channel order), none when no pixel is
// darker than luminance 0.94. The blank test stops at the first ink.
std::optional<RgbaImage> opaqueRasterForCutting(const QImage& raster);
// The same for a colour, as the printout's colours are painted when the template asks for black and white.
std::uint32_t monoRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
PngImage rgbaToPng(const RgbaImage& image);
QImage rgbaToQImage(const RgbaImage& image);

// Every pixel of the row has red, green and blue of at least 246.
bool isNearWhiteRow(const RgbaImage& image, int y);
// Every pixel of the row has the red, green and blue of its first pixel.
bool isUniformRow(const RgbaImage& image, int y);

// How a row that is not near-white can still end a page: rows of pixels of `width` pixels, 4 bytes a pixel of
// which the first three are the colour (in either channel order).
// The row is crossed only by vertical rules: every pixel of it that is not near-white has the colour of the
// pixels directly above and below it, kVerticalReach rows each way. A table's borders cross such a row; a line
// of text does not (one row each way is not enough: the middle row of a glyph's horizontal stroke three rows
// thick has its neighbours' colour too). `around` holds the rows y − kVerticalReach .. y + kVerticalReach.
inline constexpr int kVerticalReach = 2;
bool isCrossedOnlyByVerticals(const std::uint8_t* const* around, int width);
// The other row is a horizontal rule next to the row: between the row's first and last pixel that is not
// near-white (at least 8 pixels apart), the other row differs from it in at least three pixels of four. A rule
// spans its table or box; the glyphs of a line of text cover far less of a row.
bool isBesideHorizontalRule(const std::uint8_t* row, const std::uint8_t* other, int width);
// How far from a row crossed only by vertical rules a horizontal rule is looked for. The rows near a painted
// rule do not pass that test (the rule's smoothed edges, and its crossings with the borders painted darker),
// so the nearest rows that do are three or four rows away.
inline constexpr int kRuleReach = 5;
// Both tests on a picture held in memory; rows without kVerticalReach rows above and below never pass.
// A row is at a table row boundary when it is crossed only by vertical rules and a horizontal rule lies within
// kRuleReach rows above or below it.
bool isCrossedOnlyByVerticals(const RgbaImage& image, int y);
bool isAtTableRowBoundary(const RgbaImage& image, int y);

// The page cuts of a picture as row ranges [start, end), together exactly the picture. The first page is
// `firstPageHeight` rows high (later ones `laterPageHeight` when it is 1 or more); a cut moves up to the
// nearest near-white row within the search window, never into the first third of a page; `strict` cuts at
// exactly the page height. A first page under 80 rows searches half the page (the window's lower bound of
// 40 rows would pass its upper bound). A bordered table has no near-white row: when the window has none
// (outside the first third), the cut moves to the nearest row crossed only by vertical rules that lies next to
// a horizontal rule, so the page ends between two table rows; else to the nearest row crossed only by
// vertical rules (between lines, not through them); else it stays at the page height.
std::vector<std::pair<int, int>> pageCuts(const RgbaImage& image, int firstPageHeight, bool strict = false,
                                          std::optional<int> laterPageHeight = std::nullopt);

// The rows of a picture as the cutting reads them. The cuts look at only a few rows of each page (the search
// window above each nominal cut, the blank end), so a picture that is painted on demand answers without being
// painted whole; the cuts are those of the whole picture.
class CutRows {
public:
    virtual ~CutRows() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool nearWhite(int y) = 0;
    virtual bool uniform(int y) = 0;
    // isCrossedOnlyByVerticals, and that with a horizontal rule within kRuleReach rows (isAtTableRowBoundary).
    virtual bool crossedOnlyByVerticals(int y) = 0;
    virtual bool atTableRowBoundary(int y) = 0;
};
// The rows of a picture held in memory.
class ImageCutRows final : public CutRows {
public:
    explicit ImageCutRows(const RgbaImage& image) : image_(image) {}
    int width() const override { return image_.width; }
    int height() const override { return image_.height; }
    bool nearWhite(int y) override;
    bool uniform(int y) override;
    bool crossedOnlyByVerticals(int y) override;
    bool atTableRowBoundary(int y) override;

private:
    const RgbaImage& image_;
};
// What the layout says about where its pages may end, in rows of the picture: spans kept together (a page
// ends at a row strictly inside one only when the span is taller than that page) and tables whose header
// prints again at the top of every page that starts inside them (that page is shorter by the header).
struct PageBreakRules {
    struct Span {
        int top = 0;
        int bottom = 0;
    };
    struct RepeatedHeader {
        int top = 0;     // the table's first row
        int bottom = 0;  // the table's last row + 1
        int height = 0;  // rows of its header
    };
    std::vector<Span> keep;
    std::vector<RepeatedHeader> headers;

    // Whether a page may end above this row, for a page of `pageHeight` rows.
    bool allowsCutAt(int row, int pageHeight) const;
    // Where a page ends before the outermost span kept together that holds `row` and fits a page (two rows
    // above its first row when the rows between are free), if that span starts below `after`.
    std::optional<int> keptSpanTop(int row, int after, int pageHeight) const;
    // The header rows printed again at the top of a page that starts at this row (0: none), and which table.
    int repeatedHeaderRows(int pageStart, std::size_t* table = nullptr) const;
};

std::vector<std::pair<int, int>> pageCuts(CutRows& rows, int firstPageHeight, bool strict = false,
                                          std::optional<int> laterPageHeight = std::nullopt,
                                          const PageBreakRules* rules = nullptr);
int trimmedHeight(CutRows& rows);
// The cuts of splitFlowPages and thermalPrintPages as row ranges.
std::vector<std::pair<int, int>> flowPageCuts(CutRows& rows, int pageHeight, int bottomReserve, int topReserve,
                                              const PageBreakRules* rules = nullptr);
std::vector<std::pair<int, int>> thermalPageCuts(CutRows& rows, double contentHeightMm, double contentWidthMm,
                                                 const PageBreakRules* rules = nullptr);
std::vector<RgbaImage> splitImageIntoPages(const RgbaImage& image, int firstPageHeight, bool strict = false,
                                           std::optional<int> laterPageHeight = std::nullopt);
// The picture less its blank or uniform last rows (at least one row stays).
int trimmedHeight(const RgbaImage& image);
// Trims the blank end, then cuts for page paper: the first page H − B rows, later ones H − T − B.
std::vector<RgbaImage> splitFlowPages(const RgbaImage& image, int pageHeight, int bottomReserve, int topReserve);
// Cuts a receipt picture into pages of at most that content height (mm) at that content width (mm).
std::vector<RgbaImage> thermalPrintPages(const RgbaImage& image, double contentHeightMm, double contentWidthMm);

// Template values of page output.
inline constexpr double kPointsPerMm = 72.0 / 25.4;
inline constexpr double kReceiptMarginMm = 1.5;
// The printed width of a receipt in mm: print_width as a number, else 48 on 58 mm paper and 72 otherwise,
// clamped to 40 .. the paper width.
double receiptPrintWidthMm(const PrintTemplate& t);
// The blank top kept for a letterhead already printed on the paper: letterhead_top_mm (default 35, 0 .. 120)
// when header_mode is "none" on page paper; else 0.
double letterheadTopMm(const PrintTemplate& t);
bool isFreeDesign(const PrintTemplate& t);
struct PageReserves {
    double topMm = 0;
    double bottomMm = 0;
};
// Top: the letterhead and the page margin; bottom: the page margin and the footer reserve.
PageReserves pageReservesMm(const PrintTemplate& t);

// A page size in points: A4 595.28 × 841.89 (also for any paper not named), A5 419.53 × 595.28, custom the
// paper's millimetres; receipts are receiptPrintWidthMm wide, their height following the content.
struct PagePoints {
    double width = 0;
    double height = 0;
};
PagePoints pageFormatPoints(const PrintTemplate& t);

}  // namespace tesvar
