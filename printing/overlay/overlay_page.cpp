/*
 * Lays a document's values out as positioned elements, sheet by sheet, from the millimetre
 * positions in the template's options. A pen made once per call carries the pixel scale, the text
 * style and the line figures to the sheet builder. Each sheet takes the header fields first, then
 * its own slice of the item lines, then the QR code if it is the last sheet. The option readers
 * apply the limits and fallbacks on every read, so the drawing code can use their results without
 * checking them again.
 */
#include "printing/overlay/overlay_page.h"

#include "printing/blocks/closing_blocks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QImage>

#include "core/format/numbers.h"
#include "printing/blocks/line_table.h"
#include "printing/freeform/codes.h"
#include "printing/freeform/page_spec.h"
#include "printing/layout/layout_primitives.h"
#include "printing/layout/page_geometry.h"

namespace tesvar {

namespace {

bool isTotalsField(std::string_view key) {
    return key == "total" || key == "discount" || key == "tax" || key == "net" || key == "words";
}

std::string optionKey(std::string_view prefix, std::string_view key) {
    std::string k(prefix);
    k += key;
    return k;
}

// What every field and cell of a sheet is drawn with.
struct SheetPen {
    // Held by reference, so a pen must not outlive the layout it was made from.
    const DocumentLayout& layout;
    double scale = 1;
    TextStyle style;
    // The printed line figures (columns adding up to the totals), worked out once per printout.
    std::shared_ptr<const std::vector<PrintedLineFigures>> columns;
};

SheetPen sheetPen(const DocumentLayout& layout) {
    const PrintTemplate& t = layout.printTemplate;
    SheetPen pen{layout};
    // Pixels per millimetre: every position, width and font size is multiplied by it, so the sheet
    // keeps its proportions whatever the preview width.
    pen.scale = previewWidthPx(t) / paperWidthMm(t);
    pen.style.size = overlayFontMm(t) * pen.scale;
    pen.style.lineHeight = 1.05;
    pen.style.color = QColor(0, 0, 0);
    pen.style.family = printFontFamily(t);
    // Shared, so copying a pen does not copy the figures. They are indexed by the line's place in
    // the whole document, not on its sheet.
    pen.columns = std::make_shared<const std::vector<PrintedLineFigures>>(printedLineColumns(layout.data));
    return pen;
}

// One text on one line in its box, shrunk (never enlarged) to the box's width. The printout reads right to
// left whatever the language of the screen it was asked from, so start is always the box's right edge.
std::optional<Element> placeOverlayText(const SheetPen& pen, std::string name, double x, double y, double width,
                                        TextAlign align, std::string text) {
    // An empty value yields no element at all, and callers must test the result before adding it.
    if (text.empty()) return std::nullopt;
    // A negative width counts as zero here, since the width is an option and may hold anything.
    Element e = textElement(std::move(text), pen.style, std::max(0.0, width) * pen.scale, TextFlow::shrinkToFit, align, true);
    e.rect.moveTo(x * pen.scale, y * pen.scale);
    e.name = std::move(name);
    return e;
}

std::string rowCellText(const SheetPen& pen, std::string_view key, const DocumentLine& line, int index) {
    const PrintTemplate& t = pen.layout.printTemplate;
    const double q = line.qty, p = line.price;
    if (key == "row_no") return std::to_string(index + 1);
    if (key == "row_code") return line.item_code;
    if (key == "row_name") return line.item_name;
    if (key == "row_qty") return formatNumberTrimmed(q);
    if (key == "row_price") {
        // With the option on, the price is the line's amount after its discount, per unit: 4 at 10
        // with a discount amount of 2 gives (40 - 2) / 4 = 9.5. A zero quantity would divide by
        // zero, so it prints the plain price.
        if (t.getOptionBool("price_before_tax") && q != 0) return formatAmount((q * p - lineDiscountAmount(line)) / q);
        return formatAmount(p);
    }
    if (key == "row_total") {
        const std::size_t i = static_cast<std::size_t>(index);
        // The figures worked out for the whole document come first; an index outside them falls
        // back to figures for this line alone.
        if (index >= 0 && i < pen.columns->size()) return formatAmount((*pen.columns)[i].total);
        return formatAmount(printedLineFigures(pen.layout.data.document, line).total);
    }
    // An unknown key gives empty text, which placeOverlayText then leaves out.
    return {};
}

double sheetHeight(const SheetPen& pen) { return paperHeightMm(pen.layout.printTemplate) * pen.scale; }

Element sheet(const SheetPen& pen, const std::vector<DocumentLine>& lines, int page, int pages) {
    const DocumentLayout& layout = pen.layout;
    const PrintTemplate& t = layout.printTemplate;
    const bool last = page == pages - 1;
    Element out = groupElement("overlay:page:" + std::to_string(page + 1), previewWidthPx(t), sheetHeight(pen));
    // Positions are not limited to the paper, so without clipping a field placed too low would
    // show on the sheet below it.
    out.clip = true;

    for (const OverlayField& f : overlayHeaderFields()) {
        if (!overlayFieldOn(t, f)) continue;
        // Totals and the amount in words belong to the whole document, so they wait for the last
        // sheet.
        if (!last && isTotalsField(f.key)) continue;
        // The page number is made here because only the sheet builder knows the page: the second
        // of three sheets prints "2 / 3", a single sheet just "1".
        std::string text = f.key == "page_no"
                               ? (pages == 1 ? std::string("1") : std::to_string(page + 1) + " / " + std::to_string(pages))
                               : overlayFieldText(layout, f.key);
        std::optional<Element> e = placeOverlayText(pen, "ovl:" + std::string(f.key), overlayFieldX(t, f.key, f.x),
                                                    overlayFieldY(t, f.key, f.y), overlayFieldWidth(t, f),
                                                    overlayFieldAlign(t, f), std::move(text));
        if (e) out.children.push_back(std::move(*e));
    }

    const int rows = overlayRowCount(t);
    const double top = overlayRowsTopMm(t), step = overlayRowHeightMm(t);
    for (int j = 0; j < rows; ++j) {
        const std::size_t k = static_cast<std::size_t>(page) * rows + j;
        // The last sheet may run out of lines before slots; the remaining slots stay blank for the
        // form's own paper.
        if (k >= lines.size()) break;
        const int index = static_cast<int>(k);
        for (const OverlayField& c : overlayRowColumns()) {
            if (!overlayFieldOn(t, c)) continue;
            std::optional<Element> e = placeOverlayText(
                pen, "ovl:" + std::string(c.key) + ":" + std::to_string(index + 1), overlayFieldX(t, c.key, c.x),
                top + j * step, overlayFieldWidth(t, c), overlayFieldAlign(t, c), rowCellText(pen, c.key, lines[k], index));
            if (e) out.children.push_back(std::move(*e));
        }
    }

    // The stored e-invoice QR, else the phase-1 code the block layouts print.
    const std::string qr = placedQrText(layout);
    if (last && t.getOptionBool("ovl_qr") && !qr.empty()) {
        // When the text cannot be encoded the sheet is returned without the code.
        if (const std::optional<CodeModules> m = encodeCode(qr, CodeSymbology::qr)) {
            constexpr int kPixelsPerModule = 8;
            // One side serves as width and height, which keeps the code square.
            const double side = overlayQrSizeMm(t) * pen.scale;
            const QRectF box(overlayFieldX(t, "qr", 200) * pen.scale, overlayFieldY(t, "qr", 100) * pen.scale, side, side);
            Element code = imageElement("ovl:qr", std::make_shared<QImage>(codeModulesImage(*m, kPixelsPerModule)), box);
            code.text = qr;
            out.children.push_back(std::move(code));
        }
    }
    return out;
}

}  // namespace

double overlayRowHeightMm(const PrintTemplate& t) { return std::clamp(t.getOptionNumber("ovl_row_h", 6), 2.0, 40.0); }

int overlayRowCount(const PrintTemplate& t) {
    return static_cast<int>(std::clamp<std::int64_t>(t.getOptionInt("ovl_rows_n", 7), 1, 60));
}

double overlayFontMm(const PrintTemplate& t) { return std::clamp(t.getOptionNumber("ovl_font_mm", 3.2), 1.2, 12.0); }

double overlayQrSizeMm(const PrintTemplate& t) { return std::clamp(t.getOptionNumber("ovl_qr_mm", 22), 8.0, 60.0); }

double overlayRowsTopMm(const PrintTemplate& t) { return t.getOptionNumber("ovl_rows_y", 66); }

double overlayFieldX(const PrintTemplate& t, std::string_view key, double fallback) {
    return t.getOptionNumber(optionKey("ovl_x_", key), fallback);
}

double overlayFieldY(const PrintTemplate& t, std::string_view key, double fallback) {
    return t.getOptionNumber(optionKey("ovl_y_", key), fallback);
}

double overlayFieldWidth(const PrintTemplate& t, const OverlayField& field) {
    const double w = t.getOptionNumber(optionKey("ovl_w_", field.key), field.width);
    // A stored width of zero or less counts as not set, since it would shrink the text to nothing.
    return w > 0 ? w : field.width;
}

TextAlign overlayFieldAlign(const PrintTemplate& t, const OverlayField& field) {
    const std::string a = t.getOptionText(optionKey("ovl_a_", field.key), field.align);
    if (a == "center") return TextAlign::center;
    if (a == "end") return TextAlign::end;
    return TextAlign::start;
}

bool overlayFieldOn(const PrintTemplate& t, const OverlayField& field) {
    return t.getOptionBool(optionKey("ovl_on_", field.key), field.onByDefault);
}

std::string overlayRowCellText(const DocumentLayout& layout, std::string_view key, const DocumentLine& line, int index) {
    // Builds a whole pen, line figures included, on every call; the sheet builder reuses one pen
    // instead.
    return rowCellText(sheetPen(layout), key, line, index);
}

int overlayPageCount(const DocumentLayout& layout) {
    const std::size_t n = documentItemLines(layout.data.document).size();
    const std::size_t rows = static_cast<std::size_t>(overlayRowCount(layout.printTemplate));
    // Rounds up: with 7 rows, 14 lines give 20 / 7 = 2 sheets and 15 give 21 / 7 = 3. The row
    // count is at least 1, so the division is defined, and an empty document still gets a sheet
    // for its header fields.
    return n == 0 ? 1 : static_cast<int>((n + rows - 1) / rows);
}

Element buildOverlayPage(const DocumentLayout& layout, int page) {
    const SheetPen pen = sheetPen(layout);
    return sheet(pen, documentItemLines(layout.data.document), page, overlayPageCount(layout));
}

Element buildOverlayPages(const DocumentLayout& layout) {
    const SheetPen pen = sheetPen(layout);
    const std::vector<DocumentLine> lines = documentItemLines(layout.data.document);
    const int pages = overlayPageCount(layout);
    const double height = sheetHeight(pen);
    Element out = groupElement("overlay", previewWidthPx(layout.printTemplate), height * pages);
    for (int i = 0; i < pages; ++i) {
        Element s = sheet(pen, lines, i, pages);
        // Sheets are built at the origin and then moved down by whole sheet heights, so the sheet
        // edges fall at exact multiples of the height.
        s.rect.moveTo(0, height * i);
        out.children.push_back(std::move(s));
    }
    return out;
}

}  // namespace tesvar
