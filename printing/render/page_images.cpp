/*
 * Turns rendered pictures into opaque pixels, finds the rows where a long picture is cut into
 * pages, and works out print sizes from a template. Capture gives nothing for a blank picture. The
 * row tests reach pageCuts through CutRows, so the same cutting serves a whole picture or just its
 * first rows. The flow and thermal variants work out page heights in rows and leave the choice of
 * cuts to pageCuts, whose half-open row ranges follow each other without gap or overlap.
 */
#include "printing/render/page_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QBuffer>
#include <QImage>

#include "printing/layout/page_geometry.h"

namespace tesvar {

namespace {

// Luminance of a composited colour, 0 .. 1.
double luminance(double r, double g, double b) { return (0.299 * r + 0.587 * g + 0.114 * b) / 255.0; }

// Halves away from zero.
int roundHalfAway(double x) { return int(std::lround(x)); }

}  // namespace

// The braces follow the field order of the struct, height before width. The bytes move into shared
// read-only storage.
RgbaImage RgbaImage::fromBytes(int width, int height, std::vector<std::uint8_t> bytes) {
    return RgbaImage{height, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), width, 0};
}

// Composites over white before the threshold, so a faint pixel turns white: black at alpha 64
// becomes 191, luminance 0.749, and gives white, while black at alpha 128 becomes 127, luminance
// 0.498, and gives black.
std::uint32_t monoRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    const double a = alpha / 255.0;
    const double r = red * a + (1 - a) * 255, g = green * a + (1 - a) * 255, b = blue * a + (1 - a) * 255;
    return luminance(r, g, b) >= 0.72 ? 0xFFFFFFu : 0x000000u;
}

std::optional<RgbaImage> captureImagePixels(const QImage& rendered, bool mono) {
    if (rendered.isNull() || rendered.width() <= 0 || rendered.height() <= 0) return std::nullopt;
    // This format fixes the byte order as red, green, blue, alpha with colours not multiplied by
    // alpha, which the compositing below relies on.
    const QImage source = rendered.convertToFormat(QImage::Format_RGBA8888);
    const int w = source.width(), h = source.height();
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 4);
    // One pixel under luminance 0.94 is enough to count as ink: grey 239 (0.937) does, grey 240
    // (0.941) does not. The test uses the colour before the black-and-white step, so pale grey 220
    // counts as ink even though mono turns it white.
    bool blank = true;
    // One pass: composite over white, test for ink, and make the pixel black and white when asked.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = source.constScanLine(y);
        std::uint8_t* o = out.data() + std::size_t(y) * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x, in += 4, o += 4) {
            if (in[3] == 255) {
                // Opaque: nothing to composite; the luminance tests in integers (0.94 and 0.72 of 255 000).
                const int l = 299 * in[0] + 587 * in[1] + 114 * in[2];
                if (l < 239700) blank = false;
                if (mono) {
                    const std::uint8_t v = l >= 183600 ? 255 : 0;
                    o[0] = o[1] = o[2] = v;
                } else {
                    o[0] = in[0];
                    o[1] = in[1];
                    o[2] = in[2];
                }
                o[3] = 255;
                continue;
            }
            const double a = in[3] / 255.0;
            const double r = in[0] * a + (1 - a) * 255, g = in[1] * a + (1 - a) * 255, b = in[2] * a + (1 - a) * 255;
            const double l = luminance(r, g, b);
            if (l < 0.94) blank = false;
            if (mono) {
                const std::uint8_t v = l >= 0.72 ? 255 : 0;
                o[0] = o[1] = o[2] = v;
            } else {
                o[0] = std::uint8_t(std::lround(r));
                o[1] = std::uint8_t(std::lround(g));
                o[2] = std::uint8_t(std::lround(b));
            }
            o[3] = 255;
        }
    }
    if (blank) return std::nullopt;
    return RgbaImage::fromBytes(w, h, std::move(out));
}

// The fast path copies 32-bit pixels as they lie in memory, blue first, so its result suits the
// row tests, which treat the three colour channels alike, and not colour output. It ignores alpha,
// so the raster must have been painted opaque: a fully transparent premultiplied pixel would read
// as black. A null raster or another format goes through the full capture.
std::optional<RgbaImage> opaqueRasterForCutting(const QImage& raster) {
    if (raster.isNull() || (raster.format() != QImage::Format_ARGB32_Premultiplied && raster.format() != QImage::Format_RGB32))
        return captureImagePixels(raster);
    const int w = raster.width(), h = raster.height();
    bool blank = true;
    // The inner break leaves only the current row; the blank test in this condition ends the scan
    // at the first ink.
    for (int y = 0; y < h && blank; ++y) {
        // Memory order of a 32-bit pixel here: blue, green, red, alpha.
        const std::uint8_t* p = raster.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 4)
            if (299 * p[2] + 587 * p[1] + 114 * p[0] < 239700) {
                blank = false;
                break;
            }
    }
    if (blank) return std::nullopt;
    std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(bytes.data() + std::size_t(y) * std::size_t(w) * 4, raster.constScanLine(y), std::size_t(w) * 4);
    return RgbaImage::fromBytes(w, h, std::move(bytes));
}

QImage rgbaToQImage(const RgbaImage& image) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) return {};
    QImage wrapped(image.row(0), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
    // The wrapper only points into the pixels of the image, so a deep copy is returned that can
    // outlive them.
    return wrapped.copy();
}

// Reports no failure: an empty picture gives a PngImage with its sizes set and no bytes.
PngImage rgbaToPng(const RgbaImage& image) {
    PngImage png{image.height, {}, image.width};
    const QImage decoded = rgbaToQImage(image);
    QBuffer buffer(&png.bytes);
    buffer.open(QIODevice::WriteOnly);
    decoded.save(&buffer, "PNG");
    return png;
}

// A row is clear when each channel of each pixel is at least 246. One channel at 245 spoils it, so
// a row on a tinted background is not clear even without text. Alpha is not looked at.
bool isNearWhiteRow(const RgbaImage& image, int y) {
    const std::uint8_t* p = image.row(y);
    for (int x = 0; x < image.width; ++x, p += 4)
        if (p[0] < 246 || p[1] < 246 || p[2] < 246) return false;
    return true;
}

// Compares with the first pixel, which is read before the loop, so the picture must be at least
// one pixel wide. A full-width solid rule is uniform as well as an empty row.
bool isUniformRow(const RgbaImage& image, int y) {
    const std::uint8_t* p = image.row(y);
    const std::uint8_t r = p[0], g = p[1], b = p[2];
    for (int x = 0; x < image.width; ++x, p += 4)
        if (p[0] != r || p[1] != g || p[2] != b) return false;
    return true;
}

namespace {

bool nearWhitePixel(const std::uint8_t* p) { return p[0] >= 246 && p[1] >= 246 && p[2] >= 246; }
bool sameColour(const std::uint8_t* a, const std::uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

}  // namespace

// The array holds 2 * kVerticalReach + 1 rows with the tested one in the middle. Each inked pixel
// must have exactly the same colour in all of them, as a vertical table line does; a letter's
// stroke that ends or curves within the reach fails. A row with no ink passes.
bool isCrossedOnlyByVerticals(const std::uint8_t* const* around, int width) {
    const std::uint8_t* row = around[kVerticalReach];
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = row + std::size_t(x) * 4;
        if (nearWhitePixel(p)) continue;
        for (int d = 0; d <= 2 * kVerticalReach; ++d)
            if (!sameColour(p, around[d] + std::size_t(x) * 4)) return false;
    }
    return true;
}

bool isBesideHorizontalRule(const std::uint8_t* row, const std::uint8_t* other, int width) {
    int first = 0, last = width - 1;
    while (first < width && nearWhitePixel(row + std::size_t(first) * 4)) ++first;
    while (last > first && nearWhitePixel(row + std::size_t(last) * 4)) --last;
    // The span runs from the first to the last inked pixel and needs at least 9 pixels. A clear
    // row leaves first at width and last at width - 1, a span of -1, and is refused here too.
    if (last - first < 8) return false;
    int differing = 0;
    for (int x = first; x <= last; ++x)
        if (!sameColour(row + std::size_t(x) * 4, other + std::size_t(x) * 4)) ++differing;
    // At least three quarters of the span must differ from the neighbouring row. With table
    // borders at columns 10 and 109 the span is 100 pixels; a solid rule in the border colour
    // differs in 98 of them, and 392 >= 300 passes.
    return 4 * differing >= 3 * (last - first + 1);
}

bool isCrossedOnlyByVerticals(const RgbaImage& image, int y) {
    // Too close to the top or bottom there are not enough neighbours to compare, so the row is
    // refused rather than read out of bounds.
    if (y < kVerticalReach || y + kVerticalReach >= image.height) return false;
    const std::uint8_t* around[2 * kVerticalReach + 1];
    for (int d = -kVerticalReach; d <= kVerticalReach; ++d) around[d + kVerticalReach] = image.row(y + d);
    return isCrossedOnlyByVerticals(around, image.width);
}

// Looks up to kRuleReach rows above and below for a horizontal rule, so a cut lands in the space
// beside the rule and not in the middle of a cell. The neighbours are bounds-checked again because
// the first test covers only kVerticalReach rows.
bool isAtTableRowBoundary(const RgbaImage& image, int y) {
    if (!isCrossedOnlyByVerticals(image, y)) return false;
    for (int d = 1; d <= kRuleReach; ++d)
        if ((y - d >= 0 && isBesideHorizontalRule(image.row(y), image.row(y - d), image.width)) ||
            (y + d < image.height && isBesideHorizontalRule(image.row(y), image.row(y + d), image.width)))
            return true;
    return false;
}

bool ImageCutRows::nearWhite(int y) { return isNearWhiteRow(image_, y); }
bool ImageCutRows::uniform(int y) { return isUniformRow(image_, y); }
bool ImageCutRows::crossedOnlyByVerticals(int y) { return isCrossedOnlyByVerticals(image_, y); }
bool ImageCutRows::atTableRowBoundary(int y) { return isAtTableRowBoundary(image_, y); }

// A cut row is the first row of the next page, so both edges of a span are allowed: a span 100 to
// 150 refuses 101 to 149 only. A span taller than the page cannot be kept whole and is ignored.
bool PageBreakRules::allowsCutAt(int row, int pageHeight) const {
    for (const Span& s : keep)
        if (s.top < row && row < s.bottom && s.bottom - s.top <= pageHeight) return false;
    return true;
}

// Among the spans a cut at row would split, takes the highest top that still lies below after.
// With row 800, after 0 and a span 700 to 850 on a page of 800, the cut becomes 698, or 700 when
// another kept span covers 698.
std::optional<int> PageBreakRules::keptSpanTop(int row, int after, int pageHeight) const {
    std::optional<int> top;
    for (const Span& s : keep)
        if (s.top < row && row < s.bottom && s.bottom - s.top <= pageHeight && s.top > after && (!top || s.top < *top))
            top = s.top;
    // Two rows above the span, in the gap before it: its first line (a box's border) stays whole on the next
    // page instead of showing as a sliver under this one.
    if (top && *top - 2 > after && allowsCutAt(*top - 2, pageHeight)) return *top - 2;
    return top;
}

// Counts only a page starting after the whole header and before the table's end. For top 100,
// height 30 and bottom 900, a start at 130 gives 30, while 129 and 900 give 0. The table index is
// written only on a match.
int PageBreakRules::repeatedHeaderRows(int pageStart, std::size_t* table) const {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const RepeatedHeader& h = headers[i];
        if (h.height > 0 && pageStart >= h.top + h.height && pageStart < h.bottom) {
            if (table) *table = i;
            return h.height;
        }
    }
    return 0;
}

namespace {

// Where a page without a near-white row in its window ends: the nearest row next to a table row boundary,
// else the nearest row crossed only by vertical rules; rows l down to l − W + 1, never row 0 and never at or
// above `firstThird`.
std::optional<int> crossedCut(CutRows& rows, int l, int W, int firstThird, const PageBreakRules* rules, int P) {
    std::optional<int> between;
    for (int row = l; row > l - W && row > 0 && row > firstThird; --row) {
        if (rules && !rules->allowsCutAt(row, P)) continue;
        if (!rows.crossedOnlyByVerticals(row)) continue;
        if (rows.atTableRowBoundary(row)) return row;
        if (!between) between = row;
    }
    return between;
}

}  // namespace

// Each page is filled to its limit l, then the cut moves up through a window of W rows to the
// first acceptable row. The preference is a clear row, a table row boundary, a row crossed only by
// vertical lines, a row outside the kept spans, the top of a kept span, and last l itself. Each of
// these lies below f, so the loop always advances.
std::vector<std::pair<int, int>> pageCuts(CutRows& rows, int firstPageHeight, bool strict,
                                          std::optional<int> laterPageHeight, const PageBreakRules* rules) {
    const int h = rows.height();
    const int F = firstPageHeight;
    // A picture up to 4 rows over the first page stays whole, avoiding a page with a mere sliver.
    // A height below 1 means no cutting at all.
    if (F < 1 || h <= F + 4) return {{0, h}};
    const int upper = F / 2;
    // The window is 12% of the first page, at least 40 rows: 1000 gives 120, 200 gives 24 raised
    // to 40, and 60 gives 30, half the page.
    int W = roundHalfAway(F * 0.12);
    // Below 80 rows the lower bound would pass the upper one; half the page is searched then.
    W = upper < 40 ? upper : std::clamp(W, 40, upper);
    const int G = laterPageHeight && *laterPageHeight >= 1 ? *laterPageHeight : F;
    std::vector<std::pair<int, int>> cuts;
    int f = 0;
    while (f < h) {
        // A page that starts inside a table is shorter by the table's header printed again above it.
        const int repeated = rules && !cuts.empty() ? rules->repeatedHeaderRows(f) : 0;
        // At least one row per page keeps the loop moving even when the repeated header is as tall
        // as the page. A later page of 900 with a header of 60 takes 840 new rows.
        const int P = std::max(1, (cuts.empty() ? F : G) - repeated);
        const int l = f + P;
        int cut;
        if (l >= h) {
            cut = h;
        } else if (strict) {
            // Strict pages end exactly at their limit, except that a remainder of up to 4 rows
            // joins the last page.
            cut = h - l > 4 ? l : h;
        } else {
            cut = l;
            bool white = false;
            for (int row = l; row > l - W && row > 0; --row) {
                if (rules && !rules->allowsCutAt(row, P)) continue;
                if (rows.nearWhite(row)) {
                    cut = row;
                    white = true;
                    break;
                }
            }
            // W comes from the first page, so on a much shorter later page the window can reach
            // the page's start or beyond. With W 120 and P 150 it reaches f + 31; a cut at or
            // above f + 50 is dropped, as it would leave a nearly empty page.
            if (cut <= f + P / 3) {
                cut = l;
                white = false;
            }
            if (!white) {
                // Else above what is kept together, when that fits a page; only then through the rows as they come.
                std::optional<int> found = crossedCut(rows, l, W, f + P / 3, rules, P);
                // Rows packed tight (a rule in a gap of a few rows) leave no clear row: the nearest row between
                // two kept spans, through the rule rather than through a line of text.
                for (int row = l; !found && rules && row > l - W && row > f + P / 3; --row)
                    if (rules->allowsCutAt(row, P)) found = row;
                // Reached with rules only when kept spans refuse each candidate row in the window.
                // The cut then goes above the span, even outside the window or in the first third
                // of the page.
                if (!found && rules) found = rules->keptSpanTop(l, f, P);
                cut = found.value_or(l);
            }
        }
        cuts.emplace_back(f, cut);
        f = cut;
    }
    return cuts;
}

std::vector<std::pair<int, int>> pageCuts(const RgbaImage& image, int firstPageHeight, bool strict,
                                          std::optional<int> laterPageHeight) {
    ImageCutRows rows(image);
    return pageCuts(rows, firstPageHeight, strict, laterPageHeight, nullptr);
}

std::vector<RgbaImage> splitImageIntoPages(const RgbaImage& image, int firstPageHeight, bool strict,
                                           std::optional<int> laterPageHeight) {
    std::vector<RgbaImage> pages;
    for (const auto& [from, to] : pageCuts(image, firstPageHeight, strict, laterPageHeight))
        pages.push_back(image.rows(from, to));
    return pages;
}

// Drops clear and single-coloured rows from the bottom, including a closing rule that spans the
// full width, but leaves at least one row of a picture that has any.
int trimmedHeight(CutRows& rows) {
    int h = rows.height();
    while (h > 1 && (rows.nearWhite(h - 1) || rows.uniform(h - 1))) --h;
    return h;
}

int trimmedHeight(const RgbaImage& image) {
    ImageCutRows rows(image);
    return trimmedHeight(rows);
}

namespace {

// The first rows of a picture: the cutting sees a shorter picture.
class TopRows final : public CutRows {
public:
    // Keeps a reference, so the wrapped rows must outlive this object.
    TopRows(CutRows& rows, int height) : rows_(rows), height_(height) {}
    int width() const override { return rows_.width(); }
    int height() const override { return height_; }
    bool nearWhite(int y) override { return rows_.nearWhite(y); }
    bool uniform(int y) override { return rows_.uniform(y); }
    // The last rows of the shorter picture have too few rows below them.
    bool crossedOnlyByVerticals(int y) override {
        return y + kVerticalReach < height_ && rows_.crossedOnlyByVerticals(y);
    }
    bool atTableRowBoundary(int y) override { return y + kVerticalReach < height_ && rows_.atTableRowBoundary(y); }

private:
    CutRows& rows_;
    int height_;
};

}  // namespace

// The first page loses only the bottom reserve, later ones the top reserve too: 1000 with reserves
// of 50 and 100 gives 950, then 850. The ranges end at the trimmed height, so trailing empty rows
// make no page.
std::vector<std::pair<int, int>> flowPageCuts(CutRows& rows, int pageHeight, int bottomReserve, int topReserve,
                                              const PageBreakRules* rules) {
    TopRows trimmed(rows, trimmedHeight(rows));
    return pageCuts(trimmed, pageHeight - bottomReserve, false, pageHeight - topReserve - bottomReserve, rules);
}

std::vector<RgbaImage> splitFlowPages(const RgbaImage& image, int pageHeight, int bottomReserve, int topReserve) {
    ImageCutRows rows(image);
    std::vector<RgbaImage> pages;
    for (const auto& [from, to] : flowPageCuts(rows, pageHeight, bottomReserve, topReserve))
        pages.push_back(image.rows(from, to));
    return pages;
}

std::vector<std::pair<int, int>> thermalPageCuts(CutRows& rows, double contentHeightMm, double contentWidthMm,
                                                 const PageBreakRules* rules) {
    // The picture's width stands for the content width, which sets the scale: 576 pixels over 72
    // mm and a height of 200 mm give 1600 rows. A width of 0 gives 0, which pageCuts takes as one
    // uncut page.
    const int first = contentWidthMm > 0 ? int(std::floor(contentHeightMm * rows.width() / contentWidthMm)) : 0;
    return pageCuts(rows, first, false, std::nullopt, rules);
}

std::vector<RgbaImage> thermalPrintPages(const RgbaImage& image, double contentHeightMm, double contentWidthMm) {
    ImageCutRows rows(image);
    std::vector<RgbaImage> pages;
    for (const auto& [from, to] : thermalPageCuts(rows, contentHeightMm, contentWidthMm))
        pages.push_back(image.rows(from, to));
    return pages;
}

double receiptPrintWidthMm(const PrintTemplate& t) {
    const double paper = t.paper == PaperSize::thermal58 ? 58 : 80;
    double width = paper == 58 ? 48 : 72;
    const std::string text = t.getOptionText("print_width", "auto");
    if (text != "auto") {
        bool ok = false;
        const double parsed = QString::fromStdString(text).trimmed().toDouble(&ok);
        // The parser also accepts words such as inf and nan; those, like unreadable text, keep the
        // default width.
        if (ok && std::isfinite(parsed)) width = parsed;
    }
    // The printed width never exceeds the roll: on 80 mm paper, 90 becomes 80 and 30 becomes 40.
    return std::clamp(width, 40.0, paper);
}

// The band applies only to sheet paper with header_mode set to none; otherwise it is 0. It
// defaults to 35 mm and is held between 0 and 120.
double letterheadTopMm(const PrintTemplate& t) {
    if (isThermalPaper(t.paper)) return 0;
    if (t.getOptionText("header_mode", "") != "none") return 0;
    return std::clamp(t.getOptionNumber("letterhead_top_mm", 35), 0.0, 120.0);
}

bool isFreeDesign(const PrintTemplate& t) { return t.getOptionBool("free_design"); }

PageReserves pageReservesMm(const PrintTemplate& t) {
    // The margin is in preview pixels and is scaled by paper width over preview width: 40 pixels
    // on a 210 mm sheet previewed at 840 pixels make 10 mm.
    const double marginMm = pageMarginPreviewPx(t) * paperWidthMm(t) / previewWidthPx(t);
    return {letterheadTopMm(t) + marginMm, marginMm + footerReserveMm(t)};
}

PagePoints pageFormatPoints(const PrintTemplate& t) {
    switch (t.paper) {
    case PaperSize::a5:
        return {148 * kPointsPerMm, 210 * kPointsPerMm};
    case PaperSize::custom:
        return {paperWidthMm(t) * kPointsPerMm, paperHeightMm(t) * kPointsPerMm};
    case PaperSize::thermal80:
    case PaperSize::thermal58:
        // A roll has no fixed page height, so 0 is returned and a caller must get the height
        // elsewhere.
        return {receiptPrintWidthMm(t) * kPointsPerMm, 0};
    default:
        return {210 * kPointsPerMm, 297 * kPointsPerMm};
    }
}

}  // namespace tesvar
