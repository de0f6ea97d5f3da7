/*
 * Turns a document's item lines into the printed line table: columns on page paper, or by default
 * on thermal paper a stacked list that gives a line's name the paper's width with its figures
 * below. printedLineColumns supplies the money per line, and lineTableColumns or
 * buildStackedLineList picks what to show from the template's options. Lines and figures are
 * paired by index, so both must come from documentItemLines in the same order. Sums that must
 * agree on paper are made in whole halalas and turned into doubles for formatting.
 */
#include "printing/blocks/line_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/exact_document_figures.h"
#include "core/format/exact_amount.h"
#include "core/format/money.h"
#include "trade/documents/invoice_figures.h"
#include "core/format/numbers.h"
#include "printing/blocks/block_support.h"

namespace tesvar {

using blocks::blackAt;
using blocks::trim;

namespace {

bool thermal(const PrintTemplate& t) { return isThermalPaper(t.paper); }

// Works in code points, since an Arabic letter takes two bytes in UTF-8: lengths and the middle of
// a header then count characters, and a cut cannot fall inside one.
std::u32string toU32(const std::string& s) { return QString::fromStdString(s).toStdU32String(); }
std::string fromU32(const std::u32string& s) { return QString::fromStdU32String(s).toStdString(); }

}  // namespace

// The discount factor is passed on, but the overload below leaves that parameter unnamed and
// unused, so a document discount does not change the result.
PrintedLineFigures printedLineFigures(const TradeDocument& document, const DocumentLine& line) {
    return printedLineFigures(documentDiscountFactor(document), line);
}

// Computes in doubles without rounding, unlike printedLineColumns, which reads whole halalas.
// Excise comes first because VAT is charged on the net plus excise: net 100 with 50 % excise and
// 15 % VAT gives 50, then 22.50, total 172.50. A VAT amount declared on the line replaces the
// computed one, even when it is zero.
PrintedLineFigures printedLineFigures(double, const DocumentLine& line) {
    // The line's own figures: the document's discount is no part of a line, it prints once in the totals.
    PrintedLineFigures f;
    f.discount = lineDiscountAmount(line);
    f.taxable = lineNet(line);
    f.excise = f.taxable * line.tax2_rate / 100;
    f.vat = line.declared_vat ? *line.declared_vat : (f.taxable + f.excise) * line.tax_rate / 100;
    f.total = f.taxable + f.excise + f.vat;
    return f;
}

std::vector<PrintedLineFigures> printedLineColumns(const TradeDocument& document, const DocumentFigures* stored) {
    // The printed lines are the lines the e-invoice declares, in the document's own currency, as the save
    // stored them: each line's amount before the document's discount, its excise and its VAT, and their sum.
    const std::vector<DocumentLine> lines = documentItemLines(document);
    // Figures are computed only when none were stored. The empty object in the other case merely
    // gives the reference below something to bind to, and it must live as long as that reference.
    const DocumentFigures made = stored ? DocumentFigures{} : makeDocumentFigures(document);
    const DocumentFigures& figures = stored ? *stored : made;
    std::vector<PrintedLineFigures> out;
    out.reserve(lines.size());
    // Stops at the shorter of the two lists, so no index runs past either of them.
    for (std::size_t i = 0; i < lines.size() && i < figures.lines.size(); ++i) {
        const FigureSet& s = figures.lines[i].own;
        const DocumentLine& l = lines[i];
        PrintedLineFigures p;
        // The row the e-invoice declares, as stored: the line's amount after its own discount (the document's
        // discount prints once, in the totals), its excise and VAT, and their sum; its discount is what
        // quantity × price leaves above the amount, so the row adds up as it reads.
        p.discount = fromHalalas(amountTimes(l.qty, l.price) - s.net);
        // The subtraction and the sum are done on integers before conversion, so the row holds to
        // the last halala. For 3 × 10.00 with a stored net of 27.00 and VAT of 4.05, the discount
        // is 3.00 and the total 31.05.
        p.taxable = fromHalalas(s.net);
        p.excise = fromHalalas(s.excise);
        p.vat = fromHalalas(s.vat);
        p.total = fromHalalas(s.net + s.excise + s.vat);
        out.push_back(p);
    }
    return out;
}

std::vector<PrintedLineFigures> printedLineColumns(const DocumentPrintData& data) {
    // A null pointer here means that nothing was stored, and the figures are then made from the
    // document.
    return printedLineColumns(data.document, data.figures.get());
}

// The columnized tax preset shows the net even when its option is off, but neither shows it on a
// document printed without tax. The column table and the stacked details both ask here, so they
// agree.
bool showsNetColumn(const DocumentLayout& layout) {
    return isTaxEnabledForPrint(layout.data) &&
           (layout.printTemplate.getOptionBool("show_net_col") || templateLayoutPreset(layout.printTemplate) == DesignLayout::columnizedTax);
}

double shownUnitPrice(const PrintTemplate& t, const DocumentLine& line) {
    // The net divided by the quantity already has the line's discount in it: a net of 90 for 4
    // pieces shows 22.50. With the discount shown separately the plain price stays, or the
    // discount would be counted twice by the reader. The test for zero quantity avoids a division
    // by zero.
    if (t.getOptionBool("price_before_tax") && line.qty != 0 && !t.getOptionBool("show_discount"))
        return lineNet(line) / line.qty;
    return line.price;
}

// Breaks a column header into at most two lines joined by a newline, which lineTable later lays
// out as separate texts. A bilingual header is cut at its first " / ", and the separator itself is
// dropped.
std::string splitHeaderText(const std::string& text) {
    const std::u32string s = toU32(text);
    const std::u32string sep = U" / ";
    const auto at = s.find(sep);
    if (at != std::u32string::npos && at > 0) return fromU32(s.substr(0, at)) + "\n" + fromU32(s.substr(at + sep.size()));
    // Short headers and single words stay on one line. This also guarantees a space for the loop
    // below, without which best would never be set.
    if (s.size() < 10 || s.find(U' ') == std::u32string::npos) return text;
    const std::size_t middle = s.size() / 2;
    std::size_t best = std::u32string::npos, bestDistance = std::u32string::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != U' ') continue;
        const std::size_t d = i > middle ? i - middle : middle - i;
        // Strictly less, so of two spaces equally far from the middle the earlier one wins. "Bank
        // Transfer Details" has 21 characters and its middle at 10; the spaces at 4 and 13 lie 6
        // and 3 away, so it becomes "Bank Transfer" over "Details".
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return fromU32(s.substr(0, best)) + "\n" + fromU32(s.substr(best + 1));
}

double rowPadding(const PrintTemplate& t) {
    // An unknown value falls through to the normal padding of 3.
    const std::string p = t.getOptionText("row_padding", "normal");
    if (p == "compact") return 1.5;
    if (p == "roomy") return 6;
    return 3;
}

QColor tableHeaderColor(const PrintTemplate& t) {
    // The order decides: dot matrix overrides a chosen colour, thermal paper ignores it, and a
    // colour that is missing or not valid hexadecimal falls back to a light tint of the accent.
    if (t.getOptionBool("dot_matrix")) return QColor(Qt::white);
    if (!thermal(t)) {
        std::string text = trim(t.getOptionText("table_header_bg"));
        text.erase(std::remove(text.begin(), text.end(), '#'), text.end());
        // Sixteen hexadecimal digits are the most that fit 64 bits; a longer text would make
        // stoull throw, and so would an empty one. The cast is needed because isxdigit is
        // undefined for negative char values.
        if (!text.empty() && text.size() <= 16 &&
            std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            // Keeps the low 24 bits, so leading alpha digits are ignored: FF1A2B3C gives red 26,
            // green 43, blue 60.
            const auto rgb = static_cast<std::uint32_t>(std::stoull(text, nullptr, 16) & 0xFFFFFF);
            return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        }
    }
    return accentTint(t, 0.1);
}

TableRules tableBorderFor(const PrintTemplate& t) {
    // Printers of these two kinds put down dots of a single ink, so their rules are thicker and
    // full black, while page paper gets a thinner, fainter line.
    const bool strong = thermal(t) || t.getOptionBool("dot_matrix");
    const Edge edge = strong ? blocks::line(0.8, QColor(Qt::black)) : blocks::line(0.5, blackAt(0.26));
    return tableRulesForStyle(t.getOptionText("table_style", "grid"), edge);
}

std::string lineTaxHeader(const DocumentLayout& layout) {
    const PrintTemplate& t = layout.printTemplate;
    if (templateLayoutPreset(t) == DesignLayout::columnizedTax) {
        // Tests for the key itself and not for a non-empty value, so the Arabic default applies
        // only when the setting is absent. The settings pointer may be null.
        const bool stored = layout.data.settings && layout.data.settings->count("tax.name1");
        const std::string name = stored ? layout.data.setting("tax.name1") : std::string("الضريبة");
        return bilingualLabel(t, name, "VAT");
    }
    // No English form is passed here, unlike in the branch above, where the name may be one a user
    // chose and so needs "VAT" given explicitly.
    return bilingualLabel(t, "الضريبة");
}

// The label written on the line wins over the title of its warranty policy. A policy title is
// returned even if it is empty, so callers have to test for that as well as for none.
std::optional<std::string> lineWarrantyText(const DocumentPrintData& data, const DocumentLine& line) {
    if (line.warranty_label && !line.warranty_label->empty()) return *line.warranty_label;
    if (line.warranty_policy_id) {
        auto it = data.warrantyTitles.find(*line.warranty_policy_id);
        if (it != data.warrantyTitles.end()) return it->second;
    }
    return std::nullopt;
}

// Collects the small texts under an item's name, in printing order: description, note, serials,
// warranty. The column table and the stacked list both call it, so a change here shows in both.
std::vector<LineExtraText> lineExtraTexts(const BlockContext& c, const DocumentLine& line) {
    const PrintTemplate& t = c.layout.printTemplate;
    const DocumentPrintData& data = c.layout.data;
    TextStyle small = c.defaultStyle().withSize(baseFontSize(t) - 2);
    // Thermal paper cannot print a true grey, so the secondary text stays full black there.
    small.color = thermal(t) ? QColor(Qt::black) : blackAt(0.54);
    std::vector<LineExtraText> out;
    if (t.getOptionBool("show_item_description") && line.item_id) {
        auto it = data.itemDescriptions.find(*line.item_id);
        if (it != data.itemDescriptions.end() && !it->second.empty()) out.push_back({it->second, small});
    }
    if (t.getOptionBool("show_line_notes") && line.note && !line.note->empty()) out.push_back({*line.note, small});
    const std::vector<std::string> serials = lineSerialNumbers(line);
    // Passes a default of true, so serials print for a template that does not carry this option.
    if (t.getOptionBool("show_serials", true) && !serials.empty()) {
        std::string joined;
        for (const std::string& s : serials) joined += (joined.empty() ? "" : "، ") + s;
        out.push_back({bilingualLabel(t, "تسلسلي") + ": " + joined, small});
    }
    if (t.getOptionBool("show_warranty")) {
        const std::optional<std::string> w = lineWarrantyText(data, line);
        if (w && !w->empty()) {
            TextStyle s = small.withWeight(600);
            // The warranty stands out by weight and by full black, also on page paper where the
            // other extras are lighter.
            s.color = QColor(Qt::black);
            out.push_back({bilingualLabel(t, "الضمان") + ": " + *w, s});
        }
    }
    return out;
}

// The order of the add calls is the order of the printed columns. The item column has no option,
// so the result is never empty. Each cell function gets the line and its index, and some of them
// refer to the template inside the layout, so the columns must not outlive it.
std::vector<LineTableColumn> lineTableColumns(const BlockContext& c) {
    const DocumentLayout& layout = c.layout;
    const PrintTemplate& t = layout.printTemplate;
    const TradeDocument& doc = layout.data.document;
    const bool th = thermal(t);
    const bool tax = isTaxEnabledForPrint(layout.data);
    const std::vector<DocumentLine> lines = documentItemLines(doc);
    std::vector<LineTableColumn> cols;
    auto add = [&](std::string key, const char* widthKey, double thermalWeight, double pageWeight, std::string header,
                   std::function<std::string(const DocumentLine&, std::size_t)> cell) {
        // A positive width option replaces the built-in weight; zero or less means not set.
        // Weights are ratios, not lengths: lineTable hands them to proportionalWidths with the
        // table's full width.
        const double option = t.getOptionNumber(widthKey, 0);
        cols.push_back({std::move(key), option > 0 ? option : (th ? thermalWeight : pageWeight), std::move(header), std::move(cell)});
    };
    // Held by a shared pointer that the cell functions copy, so the figures stay alive after this
    // function returns and are computed once for the whole table.
    const auto columns = std::make_shared<const std::vector<PrintedLineFigures>>(printedLineColumns(layout.data));
    // An index past the figures yields zeros instead of reading outside the vector.
    const auto figures = [columns](std::size_t i) { return i < columns->size() ? (*columns)[i] : PrintedLineFigures{}; };
    if (t.getOptionBool("show_line_no"))
        add("no", "col_w_no", 0.5, 0.5, "#", [](const DocumentLine&, std::size_t i) { return std::to_string(i + 1); });
    // The code, unit and tax-inclusive price columns are left out on thermal paper, whose narrow
    // width is kept for the name and the amounts.
    if (t.getOptionBool("show_item_code") && !th)
        add("code", "col_w_code", 1, 1, bilingualLabel(t, "الرمز"), [](const DocumentLine& l, std::size_t) { return l.item_code; });
    add("item", "col_w_name", 2.6, 3.4, bilingualLabel(t, "الصنف", "Item"), [](const DocumentLine& l, std::size_t) { return l.item_name; });
    if (t.getOptionBool("show_qty"))
        add("qty", "col_w_qty", 1.1, 1, th ? std::string("كمية") : bilingualLabel(t, "الكمية", "Qty"),
            [](const DocumentLine& l, std::size_t) { return formatNumberTrimmed(l.qty); });
    if (t.getOptionBool("show_unit") && !th)
        add("unit", "col_w_unit", 1, 1, bilingualLabel(t, "الوحدة"), [](const DocumentLine& l, std::size_t) { return l.unit_name; });
    if (t.getOptionBool("show_price")) {
        std::string header = t.getOptionBool("price_before_tax")
                                 ? (th ? std::string("السعر") : bilingualLabel(t, "السعر قبل الضريبة", "Unit (excl.)"))
                                 : bilingualLabel(t, "السعر", "Price");
        add("price", "col_w_price", 1.3, 1.2, std::move(header),
            [&t](const DocumentLine& l, std::size_t) { return formatAmount(shownUnitPrice(t, l)); });
    }
    if (t.getOptionBool("show_price_incl") && tax && !th)
        add("price_incl", "col_w_price_incl", 1.2, 1.2, bilingualLabel(t, "السعر شامل الضريبة"),
            [figures](const DocumentLine& l, std::size_t i) { return formatAmount(l.qty == 0 ? 0.0 : figures(i).total / l.qty); });
    if (t.getOptionBool("show_discount")) {
        // Page paper keeps the discount column even when no line has one. Thermal paper spends the
        // width on it only if some line's discount comes to at least one halala.
        bool any = !th;
        for (const DocumentLine& l : lines) any = any || toHalalas(lineDiscountAmount(l)) > 0;
        if (any)
            add("discount", "col_w_disc", 1, 1, bilingualLabel(t, "الخصم"),
                [](const DocumentLine& l, std::size_t) { return formatAmountOrDash(lineDiscountAmount(l)); });
    }
    if (showsNetColumn(layout))
        add("net", "col_w_base", 1.3, 1.3, bilingualLabel(t, "المبلغ الخاضع للضريبة"),
            [figures](const DocumentLine&, std::size_t i) { return formatAmount(figures(i).taxable); });
    if (t.getOptionBool("show_tax_rate") && tax)
        add("rate", "col_w_rate", 0.8, 0.8, bilingualLabel(t, "نسبة الضريبة"),
            [](const DocumentLine& l, std::size_t) { return formatNumberTrimmed(l.tax_rate) + "%"; });
    if (t.getOptionBool("show_tax_col") && tax)
        add("tax", "col_w_tax", 1.1, 1.1, lineTaxHeader(layout),
            [figures](const DocumentLine&, std::size_t i) { return formatAmount(figures(i).vat); });
    if (t.getOptionBool("show_line_total"))
        add("total", "col_w_total", 1.7, 1.4, th ? std::string("إجمالي") : bilingualLabel(t, "الإجمالي", "Total"),
            [figures](const DocumentLine&, std::size_t i) { return formatAmount(figures(i).total); });
    return cols;
}

namespace {

Element columnOf(std::string name, std::vector<Element> parts, double width) {
    return stackColumn(std::move(name), std::move(parts), width);
}

// Builds the column layout. rows, fills and paddings run in parallel, one entry for each row with
// the header first, so whatever adds a row must push to all three.
Element lineTable(const BlockContext& c) {
    const PrintTemplate& t = c.layout.printTemplate;
    const bool th = thermal(t);
    const std::vector<LineTableColumn> cols = lineTableColumns(c);
    const std::vector<DocumentLine> lines = documentItemLines(c.layout.data.document);
    std::vector<double> weights;
    for (const auto& col : cols) weights.push_back(col.weight);
    blocks::CellTable table;
    table.widths = proportionalWidths(weights, c.width);
    table.rules = tableBorderFor(t);
    table.hasHeader = true;
    const double inset = 3;
    table.cellInset = inset;
    const double pad = rowPadding(t);

    TextStyle header = c.defaultStyle().withSize(th ? baseFontSize(t) : baseFontSize(t) - 0.5).withWeight(700);
    header.color = QColor(Qt::black);
    std::vector<Element> headerCells;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // Text is measured inside the cell's inset on both sides. The clamp keeps a very narrow
        // column from getting a negative width.
        const double w = std::max(0.0, table.widths[i] - 2 * inset);
        const std::string text = th ? cols[i].header : splitHeaderText(cols[i].header);
        std::vector<Element> parts;
        std::size_t start = 0;
        // One text element for each piece between newlines, so each piece shrinks on its own and a
        // long Arabic half does not make the English half smaller. The last piece has no newline
        // after it and ends the loop.
        for (;;) {
            const std::size_t nl = text.find('\n', start);
            parts.push_back(textElement(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start), header, w,
                                        TextFlow::shrinkToFit, TextAlign::center));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        Element cell = columnOf(cols[i].key + ":h", std::move(parts), w);
        // The cell keeps the header as one unsplit text, although its children hold the pieces.
        cell.text = cols[i].header;
        headerCells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(headerCells));
    table.fills.push_back(tableHeaderColor(t));
    table.paddings.push_back(pad + 1);

    const TextStyle body = c.smallStyle();
    // Shading is limited to page paper that is not dot matrix. Row indexes start at 0, so the
    // second, fourth and later even rows are the shaded ones.
    const bool zebra = t.getOptionBool("zebra_rows") && !th && !t.getOptionBool("dot_matrix");
    for (std::size_t r = 0; r < lines.size(); ++r) {
        const DocumentLine& l = lines[r];
        std::vector<Element> cells;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const double w = std::max(0.0, table.widths[i] - 2 * inset);
            const std::string text = cols[i].cell(l, r);
            Element cell;
            // The item cell alone stacks several texts and wraps them, so it sets how tall a row
            // grows. The other cells shrink to one line, which keeps a number from being broken in
            // two.
            if (cols[i].key == "item") {
                std::vector<Element> parts;
                Element name = textElement(text, body, w, TextFlow::wrap);
                name.name = "item_name:" + std::to_string(r);
                parts.push_back(std::move(name));
                for (const LineExtraText& extra : lineExtraTexts(c, l)) {
                    Element e = textElement(extra.text, extra.style, w, TextFlow::wrap);
                    e.name = "item_extra:" + std::to_string(r);
                    parts.push_back(std::move(e));
                }
                cell = columnOf("item:" + std::to_string(r), std::move(parts), w);
                // The cell's own text is the item name without the extras below it.
                cell.text = text;
            } else {
                cell = textElement(text, body, w, TextFlow::shrinkToFit, TextAlign::start);
                cell.name = cols[i].key + ":" + std::to_string(r);
            }
            cells.push_back(std::move(cell));
        }
        table.rows.push_back(std::move(cells));
        table.fills.push_back(zebra && r % 2 == 1 ? std::optional<QColor>(QColor(0xF6, 0xF6, 0xF6)) : std::nullopt);
        table.paddings.push_back(pad);
    }
    return blocks::cellTableElement("table", std::move(table), c.width);
}

}  // namespace

// The taxes multiply because VAT is also charged on the excise: a price of 10 with 50 % excise and
// 15 % VAT gives 10 × 1.5 × 1.15 = 17.25. The line's discount plays no part in it.
double chargedUnitPrice(const DocumentLine& l) {
    // A line's excise is charged on its price and its VAT on both, as the line's total holds them; to the
    // four decimals a price is kept with, so 200.15 with 15 % is 230.1725 and not the double below it.
    return std::round(l.price * (1 + l.tax2_rate / 100) * (1 + l.tax_rate / 100) * 10000) / 10000;
}

namespace {

// The price a stacked line prints beside its total: the unit price it charged with its taxes, in halalas
// (2 × 26.97 beside 53.94) unless only its further decimals make the total (6 × 230.1725 beside 1,381.04,
// where 230.17 would make 1,381.02).
double printedChargedPrice(const DocumentLine& l, Halalas total) {
    const double unit = chargedUnitPrice(l);
    const double rounded = fromHalalas(toHalalas(unit));
    // Both products are compared as whole halalas. If neither price reproduces the total, as on a
    // discounted line, the rounded one is used, and stackedChargedDiscount accounts for the
    // difference.
    if (amountTimes(rounded, l.qty) != total && amountTimes(unit, l.qty) == total) return unit;
    return rounded;
}

}  // namespace

// Restates the line's discount with its taxes, so that it can be taken from quantity × charged
// price. Two pieces at 100 with 15 % VAT and 20 off have a total of 207.00; the charged price is
// 115.00, so 230.00 less 207.00 gives 23.00.
std::optional<double> stackedChargedDiscount(const DocumentLine& l, const PrintedLineFigures& f) {
    if (l.qty == 0 || toHalalas(f.discount) <= 0) return std::nullopt;
    const Halalas total = toHalalas(f.total);
    const Halalas left = amountTimes(printedChargedPrice(l, total), l.qty) - total;
    // When rounding or a declared VAT leaves the total at or above quantity × price, there is
    // nothing to deduct and no discount is said.
    if (left <= 0) return std::nullopt;
    return fromHalalas(left);
}

// Given a line total, the text shows the price with taxes; without one it shows the template's
// unit price, which buildStackedLineList uses when detail lines explain the total. The result is
// empty if the template shows neither quantity nor price.
std::string stackedQtyPriceText(const DocumentLayout& layout, const DocumentLine& l, std::optional<double> lineTotal) {
    const PrintTemplate& t = layout.printTemplate;
    std::string qty = formatNumberTrimmed(l.qty);
    if (t.getOptionBool("show_unit") && !l.unit_name.empty()) qty += " " + l.unit_name;
    std::string price = formatAmount(shownUnitPrice(t, l));
    // Beside the total the price is the one the line charged, never one worked back from the total: a
    // discount or a rounding step would make it a price no one was charged (a line's own discount is said
    // under it, stackedChargedDiscount).
    if (lineTotal && l.qty != 0) {
        const double unit = printedChargedPrice(l, toHalalas(*lineTotal));
        // The exact comparison works because a price already rounded goes through halalas and back
        // to the same double. A price such as 230.1725 does not, and goes to formatPrice to keep
        // its further decimals.
        price = fromHalalas(toHalalas(unit)) == unit ? formatAmount(unit) : formatPrice(unit);
    }
    const bool q = t.getOptionBool("show_qty"), p = t.getOptionBool("show_price");
    if (q && p) return qty + " × " + price;
    // A quantity or price standing alone gets its label, since without the multiplication sign the
    // number would not say which of the two it is.
    if (q) return bilingualLabel(t, "الكمية") + ": " + qty;
    if (p) return bilingualLabel(t, "السعر") + ": " + price;
    return {};
}

// Takes its figures from the line alone, unrounded; the overload below accepts the stored ones,
// which the stacked list passes so that its details match its totals.
std::vector<std::string> stackedLineDetails(const DocumentLayout& layout, const DocumentLine& l) {
    return stackedLineDetails(layout, l, printedLineFigures(layout.data.document, l));
}

// An empty result carries meaning: buildStackedLineList then prints the price with taxes beside
// the total, because no detail explains the step between them.
std::vector<std::string> stackedLineDetails(const DocumentLayout& layout, const DocumentLine& l, const PrintedLineFigures& f) {
    const PrintTemplate& t = layout.printTemplate;
    std::vector<std::string> out;
    if (t.getOptionBool("show_discount") && toHalalas(f.discount) > 0) out.push_back(bilingualLabel(t, "الخصم") + " " + formatAmount(f.discount));
    if (showsNetColumn(layout)) out.push_back(bilingualLabel(t, "المبلغ الخاضع للضريبة") + " " + formatAmount(f.taxable));
    if (t.getOptionBool("show_tax_col") && isTaxEnabledForPrint(layout.data))
        out.push_back(lineTaxHeader(layout) + " " + formatAmount(f.vat));
    return out;
}

// Builds the stacked layout: a header between two rules, then for each line its title row, extras,
// figures row and details, closed by a rule. The header must remain the first part, as its height
// is read from there at the end.
Element buildStackedLineList(const BlockContext& c) {
    const PrintTemplate& t = c.layout.printTemplate;
    const double base = baseFontSize(t);
    const double pad = rowPadding(t) + 1;
    const bool showTotal = t.getOptionBool("show_line_total");
    TextStyle bold = c.defaultStyle().withWeight(700);
    bold.color = QColor(Qt::black);
    const Edge thick = blocks::line(0.8, QColor(Qt::black));
    const Edge thin = blocks::line(0.4, QColor(Qt::black));
    std::vector<Element> parts;

    // Header between two lines.
    {
        std::vector<Element> cells;
        Element total;
        double totalWidth = 0;
        if (showTotal) {
            // The total is measured first, at no more than half the width, and the item text gets
            // what is left. The 8 added to its width is the gap that startRow puts between the
            // cells, so the two must change together.
            total = blocks::fittedText(bilingualLabel(t, "الإجمالي", "Total"), bold, c.width / 2);
            total.name = "stacked:h:total";
            totalWidth = total.rect.width() + 8;
        }
        Element item = textElement(bilingualLabel(t, "الصنف", "Item"), bold, c.width - totalWidth, TextFlow::shrinkToFit);
        item.name = "stacked:h:item";
        cells.push_back(std::move(item));
        if (showTotal) cells.push_back(std::move(total));
        Element row = blocks::startRow("stacked:h", std::move(cells), c.width, 8);
        Element head = groupElement("stacked:header", c.width, row.rect.height() + 2 * pad);
        // Moved down by the padding, which the group's height already counts twice, once above and
        // once below the row.
        row.rect.moveTo(0, pad);
        head.children.push_back(std::move(row));
        head.children.push_back(ruleElement(QPointF(0, 0), QPointF(c.width, 0), thick));
        head.children.push_back(ruleElement(QPointF(0, head.rect.height()), QPointF(c.width, head.rect.height()), thick));
        parts.push_back(std::move(head));
    }

    const std::vector<DocumentLine> lines = documentItemLines(c.layout.data.document);
    const std::vector<PrintedLineFigures> columns = printedLineColumns(c.layout.data);
    for (std::size_t r = 0; r < lines.size(); ++r) {
        const DocumentLine& l = lines[r];
        const std::string idx = std::to_string(r);
        std::vector<Element> entry;
        {
            std::vector<Element> cells;
            double used = 0;
            if (t.getOptionBool("show_line_no")) {
                Element no = blocks::fittedText(std::to_string(r + 1), bold, c.width / 4);
                no.name = "stacked:no:" + idx;
                // The 6 matches the gap of the title row below; a smaller value would let the name
                // run past the right or left edge.
                used = no.rect.width() + 6;
                cells.push_back(std::move(no));
            }
            Element name = textElement(l.item_name, bold, std::max(0.0, c.width - used), TextFlow::wrap);
            name.name = "stacked:name:" + idx;
            cells.push_back(std::move(name));
            entry.push_back(blocks::startRow("stacked:title:" + idx, std::move(cells), c.width, 6));
        }
        for (const LineExtraText& extra : lineExtraTexts(c, l)) {
            Element e = textElement(extra.text, extra.style, c.width, TextFlow::wrap);
            e.name = "stacked:extra:" + idx;
            entry.push_back(std::move(e));
        }
        // Decides how the line's price is read. With details the price stays the template's unit
        // price; without them it becomes the charged one and a discount may be added below, so
        // this test must come before that addition.
        const bool explained = !stackedLineDetails(c.layout, l, columns[r]).empty();
        {
            std::vector<Element> cells;
            double used = 0;
            Element total;
            if (showTotal) {
                // At most half the width, so that a long amount shrinks and still leaves room for
                // quantity and price.
                total = blocks::fittedText(formatAmount(columns[r].total), bold, c.width / 2);
                total.name = "stacked:total:" + idx;
                used = total.rect.width() + 8;
            }
            TextStyle figures = c.defaultStyle().withSize(base - 0.5);
            figures.color = QColor(Qt::black);
            // Without the discount, taxable and VAT lines under it to explain the step from price to total,
            // the price shown is the one the line charged with its taxes, as the total holds them.
            Element qp = textElement(
                stackedQtyPriceText(c.layout, l, showTotal && !explained ? std::optional(columns[r].total) : std::nullopt),
                figures, std::max(0.0, c.width - used), TextFlow::shrinkToFit);
            qp.name = "stacked:figures:" + idx;
            cells.push_back(std::move(qp));
            if (showTotal) cells.push_back(std::move(total));
            entry.push_back(blocks::startRow("stacked:figures_row:" + idx, std::move(cells), c.width, 8));
        }
        // Uses the same figures as the test above, so this list is empty exactly when explained is
        // false, and a discount added next cannot repeat one already listed.
        std::vector<std::string> details = stackedLineDetails(c.layout, l, columns[r]);
        // A line discounted and printed at the price it charged says the discount, with the taxes it saved, so
        // that quantity × price less it is the total beside it.
        if (showTotal && !explained)
            if (const std::optional<double> discount = stackedChargedDiscount(l, columns[r]))
                details.push_back(bilingualLabel(t, "الخصم") + " " + formatAmount(*discount));
        if (!details.empty()) {
            std::string joined;
            for (const std::string& d : details) joined += (joined.empty() ? "" : "   ·   ") + d;
            TextStyle s = c.defaultStyle().withSize(base - 2);
            s.color = QColor(Qt::black);
            Element e = textElement(joined, s, c.width, TextFlow::wrap);
            e.name = "stacked:details:" + idx;
            entry.push_back(std::move(e));
        }
        Element body = stackColumn("stacked:body:" + idx, std::move(entry), c.width);
        Element box = groupElement("stacked:" + idx, c.width, body.rect.height() + 2 * pad);
        box.keepTogether = true;  // a receipt line is never split between two pages
        body.rect.moveTo(0, pad);
        box.children.push_back(std::move(body));
        // The rule lies on the bottom edge of the box. The last line gets the thick one, which
        // closes the list as the header's rules opened it.
        Element rule = ruleElement(QPointF(0, box.rect.height()), QPointF(c.width, box.rect.height()),
                                   r + 1 == lines.size() ? thick : thin);
        rule.name = "stacked:rule:" + idx;
        box.children.push_back(std::move(rule));
        parts.push_back(std::move(box));
    }
    // Must be read before the parts are moved into the column, which leaves the vector without
    // them.
    const double headerHeight = parts.front().rect.height();
    Element list = stackColumn("table", std::move(parts), c.width);
    // A list without lines keeps the default, since there is nothing for a repeated header to
    // stand above.
    if (!lines.empty()) list.repeatHeaderHeight = headerHeight;
    return list;
}

std::optional<Element> buildLineTable(const BlockContext& c) {
    const PrintTemplate& t = c.layout.printTemplate;
    // The stacked list is the default on thermal paper, and any other value of the option gives
    // columns there too. Page paper does not consult the option. Both builders name their element
    // "table", so it carries the same name in either layout.
    if (thermal(t) && t.getOptionText("thermal_lines", "stacked") == "stacked") return buildStackedLineList(c);
    return lineTable(c);
}

}  // namespace tesvar
