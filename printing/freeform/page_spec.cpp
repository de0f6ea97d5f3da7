/*
 * Turns a print template and a document into pages drawn from a free design. freeDesignPage calls
 * buildDocumentPageSpec, which settles the design, the paper size and the data source, hands them
 * to a FreeDesignView, and then wraps each page of that view in an Element. The design is the one
 * saved in the template or, failing that, a default for a label, a thermal roll or a sheet,
 * computed from the paper's measurements in millimetres. The view gets its texts through two
 * callbacks: field keys go to documentFieldValue, which passes keys it does not handle to
 * overlayFieldText, and table cells go to cellValue. On thermal paper the page height comes from
 * the design, so the design has to be settled before the height.
 */
#include "printing/freeform/page_spec.h"

#include "printing/blocks/closing_blocks.h"

#include <algorithm>
#include <cmath>

#include "core/format/numbers.h"
#include "core/log/program_log.h"
#include "core/words/amount_in_words.h"
#include "printing/blocks/header_block.h"
#include "printing/blocks/line_table.h"
#include "printing/blocks/meta_block.h"
#include "printing/blocks/totals_block.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

// Cuts spaces, tabs and line ends from both ends and leaves inner ones alone. A text of nothing
// but such characters becomes empty, which lets callers treat a blank setting like an unset one.
std::string pageSpecTrimmed(std::string_view s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

// A whole decimal number, or none ("auto", "", "nan").
std::optional<double> decimalNumber(std::string_view text) {
    // NaN is the fallback, so a text that yields no number fails the finite test below and becomes
    // nullopt instead of passing for a real 0. An infinite value is dropped by the same test.
    const double v = numberOrDefault(nlohmann::ordered_json(std::string(text)), std::nan(""));
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

bool isLabel(const PrintTemplate& t) { return t.kind == "label"; }

// A length a default design computes from the paper: never below 1 mm, so narrow custom paper still gets
// elements that draw and can be picked in the designer.
double atLeastOne(double mm) { return std::max(1.0, mm); }

DesignColumn column(std::string key, double w, std::string align = "center") {
    return initDesignColumn(std::move(key), w, std::nullopt, std::move(align));
}

// The text of one table cell, chosen by the column's key; an unknown key gives an empty cell. The
// taxable, tax and total columns come from the figures passed in and are not reckoned again from
// quantity and price, so the caller must pass the figures of this very line.
std::string cellValue(const DocumentLayout& layout, std::string_view column, const DocumentLine& line, int index,
                      const PrintedLineFigures& f) {
    const PrintTemplate& t = layout.printTemplate;
    const double q = line.qty, p = line.price, d = lineDiscountAmount(line);
    if (column == "row_no") return std::to_string(index + 1);
    if (column == "code") return line.item_code;
    if (column == "name") {
        const std::string note = pageSpecTrimmed(line.note.value_or(""));
        // The note is trimmed first, so a note of blanks adds no dangling dash after the item
        // name.
        if (t.getOptionBool("show_line_notes") && !note.empty()) return line.item_name + " — " + note;
        return line.item_name;
    }
    if (column == "unit") return line.unit_name;
    if (column == "qty") return formatNumberTrimmed(q);
    if (column == "price") {
        // Spreads the line's discount over its units: quantity 2 at price 10 with a discount of 3
        // shows (20 - 3) / 2 = 8.5. A zero quantity would divide by zero, so the plain price is
        // shown then.
        if (t.getOptionBool("price_before_tax")) return q == 0 ? formatAmount(p) : formatAmount((q * p - d) / q);
        return formatAmount(p);
    }
    // A line without a discount leaves the cell blank instead of showing a zero amount.
    if (column == "discount") return exceedsAmount(d, 0) ? formatAmount(d) : std::string();
    if (column == "tax_rate") return formatNumberTrimmed(line.tax_rate) + "%";
    if (column == "taxable") return formatAmount(f.taxable);
    if (column == "tax") return formatAmount(f.vat);
    if (column == "total") return formatAmount(f.total);
    return {};
}

}  // namespace

double designPrintWidthMm(const PrintTemplate& t) {
    // Labels are tested before the paper, so a label takes its size from its own options whatever
    // paper the template names.
    if (isLabel(t)) return std::clamp(t.getOptionNumber("label_width_mm", 50), 10.0, 300.0);
    if (isThermalPaper(t.paper)) {
        const double paper = t.paper == PaperSize::thermal58 ? 58 : 80;
        const double chosen = decimalNumber(t.getOptionText("print_width", "auto")).value_or(paper == 58 ? 48 : 72);
        // The width is clamped before 3 mm are taken off, so the result lies between 37 and the
        // paper width less 3. On 80 mm paper "auto" gives 72 - 3 = 69; a chosen 100 on 58 mm paper
        // gives 58 - 3 = 55.
        return std::clamp(chosen, 40.0, paper) - 3;
    }
    return paperWidthMm(t);
}

// The design matters only on thermal paper, where its height sets the page, held within 30 to 2000
// mm; with no design yet, 120 stands in. Labels use their option and sheets the paper's height, so
// there a design's own height changes nothing.
double designPageHeightMm(const PrintTemplate& t, const std::optional<FreeDesign>& design) {
    if (isLabel(t)) return std::clamp(t.getOptionNumber("label_height_mm", 30), 10.0, 300.0);
    if (!isThermalPaper(t.paper)) return paperHeightMm(t);
    return std::clamp(design ? design->height : 120.0, 30.0, 2000.0);
}

// Gives the design to print together with a flag telling whether the saved one was damaged. A
// template that simply has no saved design gets the default with the flag false and nothing
// logged; a damaged one gets the same default, but with a warning and the flag true.
TemplateDesign readTemplateFreeDesign(const PrintTemplate& t) {
    FreeDesignRead read = readFreeDesign(t.getOptionText("free_layout"));
    if (read.design) return {std::move(*read.design), false};
    if (read.damaged)
        logWarning("printing: the free design of template " + (t.id ? std::to_string(*t.id) : std::string("(new)")) +
                   " is damaged or too large; its paper's ready design prints instead");
    return {defaultFreeDesign(t), read.damaged};
}

FreeDesign templateFreeDesign(const PrintTemplate& t) { return readTemplateFreeDesign(t).design; }

// The height is asked for without a design because the design is only now being made. The thermal
// default takes just the width, as its vertical positions are fixed.
FreeDesign defaultFreeDesign(const PrintTemplate& t) {
    const double width = designPrintWidthMm(t), height = designPageHeightMm(t, std::nullopt);
    if (isLabel(t)) return defaultLabelDesign(width, height);
    if (isThermalPaper(t.paper)) return defaultThermalDesign(width);
    return defaultA4Design(width, height);
}

// Builds a field element whose key decides more than its text: the two lists below set wrapping
// and the pages it belongs to. "words" and "terms" are in both lists, while "notes" wraps but is
// marked "all". A key in neither list stays on one line and is marked "all".
DesignElement makeFieldElement(std::string key, double x, double y, double w, double h, FieldOptions o) {
    static const std::vector<std::string_view> wrapping = {"company_addr", "partner_addr", "words", "notes", "terms", "footer"};
    static const std::vector<std::string_view> lastPage = {"total", "discount", "subtotal", "tax", "net",
                                                           "paid", "remaining", "words", "item_count", "terms"};
    DesignElement e = initDesignElement(FreeKind::field, w, h);
    e.x = x;
    e.y = y;
    e.text = std::move(o.prefix);
    e.size = o.size;
    e.bold = o.bold;
    e.align = std::move(o.align);
    e.fill = std::move(o.fill);
    e.stroke = o.stroke;
    e.wrap = std::find(wrapping.begin(), wrapping.end(), key) != wrapping.end();
    e.pages = std::find(lastPage.begin(), lastPage.end(), key) != lastPage.end() ? "last" : "all";
    // The key is moved out last because both searches above still read it; moved earlier, they
    // could miss and leave the field unwrapped or on the wrong pages.
    e.field = std::move(key);
    return e;
}

FreeDesign defaultA4Design(double W, double H) {
    // R scales vertical measures against a height of 297 mm, B is the bottom edge inside a 10 mm
    // margin, and C is the width of each of the two boxes side by side. At 210 × 297 they are 1,
    // 287 and 93: the left box spans 10 to 103 and the right one 107 to 200, with 4 mm between
    // them.
    const double R = H / 297, B = H - 10, C = (W - 24) / 2;
    auto one = atLeastOne;
    auto field = [](std::string key, double x, double y, double w, double h, FieldOptions o = {}) {
        return makeFieldElement(std::move(key), x, y, w, h, std::move(o));
    };
    auto element = [](FreeKind kind, double x, double y, double w, double h) {
        DesignElement e = initDesignElement(kind, w, h);
        e.x = x;
        e.y = y;
        return e;
    };
    auto box = [&](double x, double y, double w, double h) {
        DesignElement e = element(FreeKind::box, x, y, w, h);
        e.stroke = 0.3;
        e.radius = 1.5;
        return e;
    };
    std::vector<DesignElement> v;
    v.push_back(element(FreeKind::logo, W - 40, 10, 30, one(22 * R)));
    // The width W - 92 ends the field at W - 42, 2 mm short of the logo at W - 40. The company
    // lines below keep the same width for the same reason.
    v.push_back(field("company_name", 50, 10, one(W - 92), one(9 * R), {.size = 16, .bold = true}));
    v.push_back(field("company_vat", 50, 9 * R + 10, one(W - 92), one(6 * R), {.prefix = "الرقم الضريبي: ", .size = 9}));
    v.push_back(field("company_cr", 50, 15 * R + 10, one(W - 92), one(6 * R), {.prefix = "السجل التجاري: ", .size = 9}));
    v.push_back(field("company_addr", 50, 21 * R + 10, one(W - 92), one(6 * R), {.size = 8}));
    v.push_back(field("doc_title", W / 2 - 45, 29 * R + 10, 90, one(10 * R),
                      {.size = 15, .bold = true, .align = "center", .fill = "#F2F2F2", .stroke = 0.4}));
    DesignElement rule = element(FreeKind::hline, 10, 42 * R + 10, one(W - 20), 0);
    rule.stroke = 0.6;
    v.push_back(rule);
    v.push_back(box(C + 14, 45 * R + 10, one(C), one(30 * R)));
    v.push_back(field("partner_name", C + 16, 46 * R + 10, one(C - 4), one(7 * R), {.prefix = "العميل: ", .bold = true}));
    v.push_back(field("partner_vat", C + 16, 53 * R + 10, one(C - 4), one(6 * R), {.prefix = "الرقم الضريبي: ", .size = 9}));
    v.push_back(field("partner_mobile", C + 16, 59 * R + 10, one(C - 4), one(6 * R), {.prefix = "الجوال: ", .size = 9}));
    v.push_back(field("partner_addr", C + 16, 65 * R + 10, one(C - 4), one(9 * R), {.prefix = "العنوان: ", .size = 8}));
    v.push_back(box(10, 45 * R + 10, one(C), one(30 * R)));
    v.push_back(field("doc_no", 12, 46 * R + 10, one(C - 4), one(7 * R), {.prefix = "رقم الفاتورة: ", .bold = true}));
    v.push_back(field("doc_date", 12, 53 * R + 10, one(C - 4), one(6 * R), {.prefix = "التاريخ: ", .size = 9}));
    v.push_back(field("pay_method", 12, 59 * R + 10, one(C - 4), one(6 * R), {.prefix = "طريقة الدفع: ", .size = 9}));
    v.push_back(field("salesman", 12, 65 * R + 10, one(C - 4), one(6 * R), {.prefix = "المندوب: ", .size = 9}));
    // The table ends at 10 + 79R + H - 20 - 137R, which is B - 58R, so it stops 2R above the
    // totals box at B - 56R. At a height of 297 it runs from 89 to 229 and the box starts at 231.
    // Changing one of these numbers means changing the others.
    DesignElement table = element(FreeKind::table, 10, 79 * R + 10, one(W - 20), one(H - 20 - 137 * R));
    table.size = 9;
    table.stroke = 0.4;
    // The widths add up to 190, which is exactly W - 20 on a sheet 210 mm wide.
    table.columns = {column("row_no", 8), column("name", 70, "start"), column("unit", 18), column("qty", 16),
                     column("price", 22),  column("tax", 22),           column("total", 34)};
    v.push_back(table);
    DesignElement totals = box(10, B - 56 * R, 78, one(38 * R));
    // Only makeFieldElement picks the pages from a key, so a box has to be marked "last" by hand
    // to stay with the totals it frames; the QR code below needs the same.
    totals.pages = "last";
    v.push_back(totals);
    // The rows of the block layout's totals: the lines before any discount, the discounts, the amount the VAT
    // is reckoned on, the VAT and the amount due, so each row follows from the ones above it.
    v.push_back(field("total", 12, B - 55 * R, 74, one(7 * R), {.prefix = "المجموع قبل الضريبة: ", .size = 9}));
    v.push_back(field("discount", 12, B - 48 * R, 74, one(7 * R), {.prefix = "الخصم: ", .size = 9}));
    v.push_back(field("subtotal", 12, B - 41 * R, 74, one(7 * R), {.prefix = "المبلغ الخاضع للضريبة: ", .size = 9}));
    v.push_back(field("tax", 12, B - 34 * R, 74, one(7 * R), {.prefix = "ضريبة القيمة المضافة: ", .size = 9}));
    // This row is 8R high and ends at B - 19R, leaving R to the bottom of the box at B - 18R, just
    // as the first row starts R below its top.
    v.push_back(field("net", 12, B - 27 * R, 74, one(8 * R), {.prefix = "الإجمالي المستحق: ", .size = 12, .bold = true, .fill = "#F2F2F2"}));
    v.push_back(field("words", 92, B - 55 * R, one(W - 134), one(12 * R), {.size = 9}));
    // The code stands beside the totals box and no lower: on a shorter sheet it shrinks with the box, so the
    // rule above the footer never runs through it.
    const double qrSide = std::min(28.0, 36 * R);
    // At a height of 148.5 R is 0.5, so the side is 18 instead of 28: the code runs from B - 27.5
    // to B - 9.5 and clears the rule at B - 7.
    DesignElement qr = element(FreeKind::qr, W - 38, B - 55 * R, qrSide, qrSide);
    qr.pages = "last";
    v.push_back(qr);
    DesignElement footRule = element(FreeKind::hline, 10, B - 14 * R, one(W - 20), 0);
    footRule.stroke = 0.3;
    v.push_back(footRule);
    v.push_back(field("footer", 40, B - 12 * R, one(W - 80), one(8 * R), {.size = 8, .align = "center"}));
    v.push_back(field("page_no", 10, B - 12 * R, 28, one(6 * R), {.prefix = "صفحة ", .size = 8}));
    return initFreeDesign(std::move(v), 120);
}

// Vertical positions are fixed in millimetres and only the horizontal ones follow the width X.
// designPrintWidthMm gives at least 37 for a roll, so X - 8 and the margins beside the 26 mm code
// stay positive without atLeastOne; a caller passing a smaller width would lose that.
FreeDesign defaultThermalDesign(double X) {
    auto field = [](std::string key, double x, double y, double w, double h, FieldOptions o = {}) {
        return makeFieldElement(std::move(key), x, y, w, h, std::move(o));
    };
    std::vector<DesignElement> v;
    DesignElement logo = initDesignElement(FreeKind::logo, 22, 14);
    logo.x = (X - 22) / 2;
    logo.y = 1;
    v.push_back(logo);
    v.push_back(field("company_name", 0, 16, X, 7, {.size = 12, .bold = true, .align = "center"}));
    v.push_back(field("company_vat", 0, 23, X, 5, {.prefix = "الرقم الضريبي: ", .size = 8, .align = "center"}));
    v.push_back(field("company_addr", 0, 28, X, 5, {.size = 7, .align = "center"}));
    v.push_back(field("doc_title", 4, 34, X - 8, 7, {.size = 11, .bold = true, .align = "center", .stroke = 0.3}));
    v.push_back(field("doc_no", X / 2, 43, X / 2, 5, {.prefix = "رقم: ", .size = 8}));
    v.push_back(field("doc_date", 0, 43, X / 2, 5, {.size = 8, .align = "end"}));
    v.push_back(field("partner_name", 0, 48, X, 5, {.prefix = "العميل: ", .size = 8}));
    DesignElement table = initDesignElement(FreeKind::table, X, 20);
    table.x = 0;
    table.y = 54;
    table.size = 8;
    table.stroke = 0;
    table.rowH = 5;
    table.headH = 6;
    table.headFill = "";
    table.gridH = 0.1;
    table.gridV = 0;
    // The shares add up to 1, so the columns fill the roll exactly: at X = 69 they are 31.74,
    // 9.66, 12.42 and 15.18.
    table.columns = {column("name", 0.46 * X, "start"), column("qty", 0.14 * X), column("price", 0.18 * X), column("total", 0.22 * X, "end")};
    v.push_back(table);
    DesignElement rule = initDesignElement(FreeKind::hline, X, 0);
    rule.x = 0;
    rule.y = 75;
    rule.stroke = 0.3;
    rule.dash = "dashed";
    v.push_back(rule);
    v.push_back(field("subtotal", 0, 77, X, 5, {.prefix = "المبلغ الخاضع للضريبة: ", .size = 8}));
    v.push_back(field("tax", 0, 82, X, 5, {.prefix = "الضريبة: ", .size = 8}));
    v.push_back(field("net", 0, 87, X, 7, {.prefix = "الإجمالي: ", .size = 11, .bold = true}));
    DesignElement qr = initDesignElement(FreeKind::qr, 26, 26);
    qr.x = (X - 26) / 2;
    qr.y = 96;
    v.push_back(qr);
    v.push_back(field("footer", 0, 123, X, 5, {.size = 7, .align = "center"}));
    // 128 is where the footer ends, 123 + 5; an element added lower down needs a larger number
    // here.
    return initFreeDesign(std::move(v), 128);
}

// Stretches a 50 × 30 mm layout to the label, with a separate factor for each direction. A 100 ×
// 30 label has sx = 2 and sy = 1, so the barcode starts at 8 and is 84 wide but still 10 high. The
// text sizes are not scaled.
FreeDesign defaultLabelDesign(double LW, double LH) {
    const double sx = LW / 50, sy = LH / 30;
    std::vector<DesignElement> v;
    v.push_back(makeFieldElement("company_name", sx, 0.5 * sy, 48 * sx, 4.5 * sy, {.size = 6, .align = "center"}));
    v.push_back(makeFieldElement("item_name", sx, 5 * sy, 48 * sx, 6 * sy, {.size = 8, .bold = true, .align = "center"}));
    DesignElement code = initDesignElement(FreeKind::barcode, 42 * sx, 10 * sy);
    code.x = 4 * sx;
    code.y = 11.5 * sy;
    code.field = "item_barcode";
    code.code = "code128";
    v.push_back(code);
    v.push_back(makeFieldElement("item_barcode", 4 * sx, 21.5 * sy, 42 * sx, 3.5 * sy, {.size = 6, .align = "center"}));
    v.push_back(makeFieldElement("price_tax", sx, 25 * sy, 48 * sx, 4.5 * sy, {.size = 9, .bold = true, .align = "center"}));
    return initFreeDesign(std::move(v), 120);
}

// Gives the text for a field key, or an empty string for a key it does not know.
// documentFieldValue ends here, so a key handled there first never reaches this function by that
// path.
std::string overlayFieldText(const DocumentLayout& layout, std::string_view key) {
    const DocumentPrintData& data = layout.data;
    const TradeDocument& d = data.document;
    if (key == "doc_no") return d.doc_no;
    if (key == "doc_date") return d.doc_date;
    if (key == "partner_name") return partnerNameOrRetail(data);
    if (key == "partner_vat") return partnerVatNumber(data);
    if (key == "partner_addr") return partnerAddressLine(data);
    if (key == "pay_method") return documentPaymentTitle(d);
    // Neither the layout nor the key tells which page is being drawn, so this is a constant.
    if (key == "page_no") return "1";
    if (key == "salesman") return data.userName;
    // The totals the standard printout states, from the figures the save stored.
    if (key == "total") return formatAmount(fromHalalas(printedTotals(data).gross));
    if (key == "discount") return formatAmount(fromHalalas(printedTotals(data).discount));
    // With tax off for the print the field is empty, not a zero amount.
    if (key == "tax") return isTaxEnabledForPrint(data) ? formatAmount(fromHalalas(printedTotals(data).vat)) : std::string();
    if (key == "net") return formatAmount(fromHalalas(printedTotals(data).due));
    // Spells out the same due amount that "net" prints, so the words and the figure agree.
    if (key == "words") {
        const std::string currency = pageSpecTrimmed(data.setting("company.currency"));
        return amountInWordsArabic(currency, fromHalalas(printedTotals(data).due));
    }
    if (key == "doc_title") return documentTitle(layout);
    if (key == "doc_time") return documentTimeText(d);
    if (key == "branch_name") return data.branchName;
    if (key == "partner_mobile") return data.partyText("mobile");
    return {};
}

std::string documentFieldValue(const DocumentLayout& layout, std::string_view key) {
    const DocumentPrintData& data = layout.data;
    const TradeDocument& d = data.document;
    if (key == "company_name") return pageSpecTrimmed(data.setting("company.name"));
    if (key == "company_vat") return pageSpecTrimmed(data.setting("zatca.tax_number"));
    if (key == "company_cr") return pageSpecTrimmed(data.setting("zatca.reg_number"));
    if (key == "company_addr") {
        std::string out;
        // Blank parts are skipped before the separator is added, so a missing district gives
        // street and city with a single separator and none at either end.
        for (const char* k : {"zatca.street", "zatca.district", "zatca.city"}) {
            const std::string part = pageSpecTrimmed(data.setting(k));
            if (part.empty()) continue;
            if (!out.empty()) out += "، ";
            out += part;
        }
        return out;
    }
    if (key == "warehouse") return pageSpecTrimmed(data.warehouseName);
    if (key == "ref_doc_no") return isReturnKind(d.kind) ? data.sourceDocNo : std::string();
    if (key == "notes") return pageSpecTrimmed(d.notes.value_or(""));
    // Subtracts while still in halalas and converts once at the end: gross 10000 less discount 500
    // is 9500, printed as the amount 95.
    if (key == "subtotal") {
        const PrintedTotals totals = printedTotals(data);
        return formatAmount(fromHalalas(totals.gross - totals.discount));
    }
    if (key == "paid") return d.paid_amount > 0 ? formatAmount(d.paid_amount) : std::string();
    if (key == "remaining") {
        // The paid amount is brought to halalas before subtracting, so both sides share a unit:
        // due 11500 with 100 paid leaves 1500, the amount 15. A document paid in full or overpaid
        // gives an empty text, never a negative one.
        const Halalas rest = printedTotals(data).due - toHalalas(d.paid_amount);
        return rest > 0 ? formatAmount(fromHalalas(rest)) : std::string();
    }
    if (key == "item_count") return std::to_string(documentItemLines(d).size());
    if (key == "terms") return pageSpecTrimmed(data.setting("print.terms"));
    if (key == "footer") return pageSpecTrimmed(data.setting("print.footer"));
    if (key == "partner_cr") return partnerCommercialReg(data);
    return overlayFieldText(layout, key);
}

// For a single cell on its own: it works out the figures of the whole document on each call, which
// the view's cell callback avoids by keeping them. An index outside those figures falls back to
// reckoning the given line alone.
std::string documentCellValue(const DocumentLayout& layout, std::string_view column, const DocumentLine& line, int index) {
    const std::vector<PrintedLineFigures> columns = printedLineColumns(layout.data);
    const std::size_t i = static_cast<std::size_t>(index);
    return cellValue(layout, column, line, index,
                     index >= 0 && i < columns.size() ? columns[i] : printedLineFigures(layout.data.document, line));
}

std::unique_ptr<FreeDesignView> buildDocumentPageSpec(const DocumentLayout& layout) {
    const PrintTemplate& t = layout.printTemplate;
    FreeDesign design = templateFreeDesign(t);
    const double width = designPrintWidthMm(t);
    const double height = designPageHeightMm(t, design);
    // Pixels per millimetre: a width of 69 mm previewed at 276 pixels gives 4.
    const double scale = previewWidthPx(t) / width;
    const bool thermal = isThermalPaper(t.paper);

    // The view keeps its own copies: it may be painted after the caller's layout is gone.
    auto data = std::make_shared<const DocumentPrintData>(layout.data);
    auto tmpl = std::make_shared<const PrintTemplate>(t);
    auto lines = std::make_shared<const std::vector<DocumentLine>>(documentItemLines(data->document));
    // Reckoned once and then read for each cell. The callback uses one index for both vectors, so
    // they must list the same lines in the same order.
    auto columns = std::make_shared<const std::vector<PrintedLineFigures>>(printedLineColumns(*data));
    FreeDataSource source;
    // The callbacks hold shared pointers, so the copies live as long as the source does, and the
    // layout is put together anew on each call. An unknown key comes back as an empty string, not
    // as nullopt.
    source.field = [data, tmpl](std::string_view key) -> std::optional<std::string> {
        return documentFieldValue(DocumentLayout{*data, *tmpl}, key);
    };
    source.cell = [data, tmpl, lines, columns](std::string_view column, int row) -> std::optional<std::string> {
        // The negative test comes first because a negative row cast to an unsigned type would turn
        // into a huge number. A row past the end yields nullopt, unlike an unknown column, which
        // yields an empty text.
        if (row < 0 || static_cast<std::size_t>(row) >= lines->size()) return std::nullopt;
        const std::size_t i = static_cast<std::size_t>(row);
        return cellValue(DocumentLayout{*data, *tmpl}, column, (*lines)[i], row, (*columns)[i]);
    };
    source.rowCount = static_cast<int>(lines->size());
    // The stored e-invoice QR, else the phase-1 code the block layouts print.
    source.qrText = placedQrText(layout);
    source.logoPath = printLogoPath(t, *data);
    source.fontFamily = templateFontFamily(t);
    source.dotMatrix = t.getOptionBool("dot_matrix");
    source.preview = false;
    // The design is moved away here, so whatever is read from it, such as the height, has to be
    // taken earlier.
    return std::make_unique<FreeDesignView>(std::move(design), std::move(source), width, height, scale, thermal);
}

Element freeDesignPage(const DocumentLayout& layout) {
    // Held as a shared pointer because each page's painter keeps a copy. The pages refer to the
    // design, data and plan inside the view, so the view must outlive the last painter, even after
    // this function has returned.
    std::shared_ptr<const FreeDesignView> view = buildDocumentPageSpec(layout);
    Element group = groupElement("free_design", view->sizePx().width(), view->sizePx().height());
    double y = 0;
    for (int i = 0; i < view->pageCount(); ++i) {
        const QSizeF size = view->page(i).sizePx();
        Element page = groupElement("free_design:page", size.width(), size.height());
        // Each page starts where the one before ended: with pages 400 pixels high, the third sits
        // at 800.
        page.rect.moveTo(0, y);
        page.painter = std::make_shared<const std::function<void(QPainter&)>>([view, i](QPainter& p) { view->page(i).paint(p); });
        group.children.push_back(std::move(page));
        y += size.height();
    }
    return group;
}

}  // namespace tesvar
