/*
 * Lays out the block of a printed document that states its number, dates, partner and seller. The
 * row builders turn the template's options and the print data into label and value pairs, leaving
 * out what is switched off or empty; the layout functions then measure those pairs and place them.
 * The paper and the meta style pick one of three shapes: a single list on thermal paper, a strip
 * of cells above titled party boxes, or two lists side by side in one frame. Nothing is kept
 * between calls: each result depends on the layout and width passed in, and on today's date when
 * an offer's own date cannot be read.
 */
#include "printing/blocks/meta_block.h"

#include <algorithm>
#include <cmath>

#include <QDate>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "printing/blocks/block_support.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

using blocks::blackAt;
using blocks::trim;

namespace {

// A setting holding only spaces counts as unset, because callers test the trimmed text for
// emptiness.
std::string settingTrim(const DocumentPrintData& d, std::string_view key) { return trim(d.setting(key)); }

// Dot matrix templates get a thicker line in full black; others get a thinner, fainter one. Party
// boxes, strip rules and the outer frame all take their edge from here, so they match.
Edge partyBoxBorder(const PrintTemplate& t) {
    return t.getOptionBool("dot_matrix") ? blocks::line(0.8, QColor(Qt::black)) : blocks::line(0.6, blackAt(0.26));
}

}  // namespace

// The kinds are tested from the specific to the general. Whatever matches none of them, an unknown
// kind included, is labelled as an invoice number.
std::string documentNumberLabel(std::string_view kind) {
    if (kind == "stock_in") return "رقم مذكرة الإدخال";
    if (kind == "stock_out") return "رقم مذكرة الإخراج";
    if (kind == "transfer") return "رقم المناقلة";
    if (isOrderKind(kind)) return "رقم العرض";
    return "رقم الفاتورة";
}

// Returns empty text when the creation time is absent, blank or not parseable; metaRows then drops
// the time row instead of printing a label without a value.
std::string documentTimeText(const TradeDocument& d) {
    if (!d.created_at || d.created_at->empty()) return {};
    const std::optional<DateTime> m = parseIsoDateTime(*d.created_at);
    if (!m) return {};
    return formatTime12h(m);
}

// The plot setting wins; zatca.extra_no is read only when the plot is blank. Both may be blank,
// and the caller then omits the row.
std::string sellerSubNumber(const DocumentPrintData& data) {
    const std::string plot = settingTrim(data, "zatca.plot");
    return plot.empty() ? settingTrim(data, "zatca.extra_no") : plot;
}

// Joins the address parts in the fixed order of the key list. The separator goes in only once
// something has been written, so blank parts leave no stray comma: with just a building number 12
// and a city, the result is "12، " followed by the city.
std::string sellerAddressLine(const DocumentPrintData& data) {
    std::string out;
    for (const char* key : {"zatca.building_no", "zatca.street", "zatca.district", "zatca.city", "zatca.postal_code"}) {
        const std::string part = settingTrim(data, key);
        if (part.empty()) continue;
        out += (out.empty() ? "" : "، ") + part;
    }
    return out;
}

// The order of the calls is the printed order. The strip layout also cuts this list into lines by
// position, so adding or moving a row can shift cells from one line to the next.
std::vector<LabelValuePair> metaRows(const DocumentLayout& layout) {
    const PrintTemplate& t = layout.printTemplate;
    const DocumentPrintData& data = layout.data;
    const TradeDocument& d = data.document;
    std::vector<LabelValuePair> rows;
    auto add = [&](std::string_view label, std::string value) { rows.push_back({bilingualLabel(t, label), std::move(value)}); };
    if (t.getOptionBool("show_doc_no", true)) add(documentNumberLabel(d.kind), d.doc_no);
    if (t.getOptionBool("show_doc_date", true)) add("التاريخ", d.doc_date);
    const std::string time = documentTimeText(d);
    if (t.getOptionBool("show_doc_time", true) && !time.empty()) add("الوقت", time);
    // The original invoice's number and date are tested separately, so a return that knows just
    // one of them still prints that one.
    if (isReturnKind(d.kind) && t.getOptionBool("show_ref_doc", true)) {
        if (!data.sourceDocNo.empty()) add("الفاتورة الأصلية", data.sourceDocNo);
        if (!data.sourceDocDate.empty()) add("تاريخ الفاتورة الأصلية", data.sourceDocDate);
    }
    if (t.getOptionBool("show_warehouse") && !data.warehouseName.empty()) add("المستودع", data.warehouseName);
    if (t.getOptionBool("show_salesman") && !data.userName.empty()) add("المندوب", data.userName);
    // Orders carry neither a payment method nor a sale type row, whatever the template's options
    // say.
    if (t.getOptionBool("show_payment_method") && !isOrderKind(d.kind))
        add("طريقة الدفع", bilingualLabel(t, documentPaymentTitle(d)));
    if (t.getOptionBool("show_sale_type") && !isOrderKind(d.kind)) add("نوع الفاتورة", saleTypeText(d));
    // No template option governs this row; a recognised order type is enough. The table name is
    // appended to that row's value, so a table name without an order type is not printed.
    if (const std::optional<std::string> type = orderTypeLabel(d.order_type.value_or(""))) {
        std::string value = *type;
        if (d.table_name && !d.table_name->empty()) value += " — " + *d.table_name;
        add("نوع الطلب", value);
    }
    const std::int64_t days = t.getOptionInt("validity_days", 0);
    if (isOrderKind(d.kind) && days > 0) {
        // Validity counts from the document's date, or from today if that date cannot be parsed.
        // An offer dated 30 January with 5 days is valid until 4 February.
        std::optional<DateTime> start = parseIsoDateTime(d.doc_date);
        if (!start) start = localNow();
        QDate date(start->year, start->month, start->day);
        // The cap of 100000 days, about 273 years, bounds an absurd option value before it reaches
        // the date arithmetic and the four-digit year format.
        date = date.addDays(std::min<std::int64_t>(days, 100000));
        add("صالح حتى", date.toString("yyyy-MM-dd").toStdString());
    }
    return rows;
}

// With `plain` set the name row is labelled just "name", as the strip layout puts these rows in a
// box whose title already says which party it is. Otherwise the label itself must tell a customer
// from a general party.
std::vector<LabelValuePair> partnerRows(const DocumentLayout& layout, bool plain) {
    const PrintTemplate& t = layout.printTemplate;
    const DocumentPrintData& data = layout.data;
    std::vector<LabelValuePair> rows;
    auto add = [&](std::string_view label, std::string value) { rows.push_back({bilingualLabel(t, label), std::move(value)}); };
    if (t.getOptionBool("show_partner_name", true))
        add(plain ? "الاسم" : isOrderKind(data.document.kind) ? "العميل" : "الجهة", partnerNameOrRetail(data));
    if (t.getOptionBool("show_customer_vat") && isTaxEnabledForPrint(data) && !partnerVatNumber(data).empty())
        add("الرقم الضريبي", partnerVatNumber(data));
    if (t.getOptionBool("show_partner_cr", true) && !partnerCommercialReg(data).empty()) add("السجل التجاري", partnerCommercialReg(data));
    const std::string mobile = trim(data.partyText("mobile"));
    if (t.getOptionBool("show_partner_mobile", true) && !mobile.empty()) add("الجوال", mobile);
    if (t.getOptionBool("show_customer_address") && !partnerAddressLine(data).empty()) add("العنوان", partnerAddressLine(data));
    // The test is made in halalas, so a balance of 0.004 counts as zero and prints no row. A
    // negative balance does print.
    if (t.getOptionBool("show_prev_balance") && toHalalas(data.partnerBalance) != 0) add("الرصيد السابق", formatAmount(data.partnerBalance));
    return rows;
}

// The rows come from the company's own settings, not from the document, so on a purchase they
// describe the buyer.
std::vector<LabelValuePair> sellerRows(const DocumentLayout& layout) {
    const PrintTemplate& t = layout.printTemplate;
    const DocumentPrintData& data = layout.data;
    std::vector<LabelValuePair> rows;
    // Unlike the `add` of the other row builders, this one takes the label as it will be printed.
    // Callers wrap it in bilingualLabel themselves, which lets the sub-number and short address
    // labels stay in Arabic alone.
    auto add = [&](std::string label, std::string value) { rows.push_back({std::move(label), std::move(value)}); };
    const bool taxNo = t.getOptionBool("show_tax_number");
    if (t.getOptionBool("show_company_name", true) && !settingTrim(data, "company.name").empty())
        add(bilingualLabel(t, "الاسم"), settingTrim(data, "company.name"));
    if (taxNo && isTaxEnabledForPrint(data) && !settingTrim(data, "zatca.tax_number").empty())
        add(bilingualLabel(t, "الرقم الضريبي"), settingTrim(data, "zatca.tax_number"));
    // The second tax number follows the show_tax_number option and its own setting; it does not
    // depend on isTaxEnabledForPrint as the row above does.
    if (taxNo && !settingTrim(data, "tax.number2").empty()) add(bilingualLabel(t, secondTaxName(data)), settingTrim(data, "tax.number2"));
    if (taxNo && !sellerSubNumber(data).empty()) add("الرقم الفرعي", sellerSubNumber(data));
    if (t.getOptionBool("show_company_cr", true) && !settingTrim(data, "zatca.reg_number").empty())
        add(bilingualLabel(t, "السجل التجاري"), settingTrim(data, "zatca.reg_number"));
    if (t.getOptionBool("show_company_address")) {
        if (!sellerAddressLine(data).empty()) add(bilingualLabel(t, "العنوان"), sellerAddressLine(data));
        if (!settingTrim(data, "zatca.short_address").empty()) add("العنوان المختصر", settingTrim(data, "zatca.short_address"));
    }
    return rows;
}

// Stock notes and transfers show a partner only when one is linked. Other kinds show the block
// even without one, where partnerNameOrRetail supplies the name.
bool showsPartnerBlock(const DocumentLayout& layout) {
    const TradeDocument& d = layout.data.document;
    if (d.partner_id) return true;
    return d.kind != "stock_in" && d.kind != "stock_out" && d.kind != "transfer";
}

// The strip is the default: a template that sets no meta_style gets it, except on thermal paper.
bool isStripMetaStyle(const PrintTemplate& t) {
    return !isThermalPaper(t.paper) && t.getOptionText("meta_style", "strip") == "strip";
}

bool showsSellerBox(const DocumentLayout& layout) {
    const std::string& k = layout.data.document.kind;
    return isStripMetaStyle(layout.printTemplate) && layout.printTemplate.getOptionBool("show_seller_box", true) &&
           k != "stock_in" && k != "stock_out" && k != "transfer";
}

// The first title is for the partner's box, the second for the company's own. On the purchase side
// the partner is the supplier and the company the buyer, so the second title changes although
// sellerRows fills that box in both cases.
std::pair<std::string, std::string> partyBoxTitles(const DocumentLayout& layout) {
    const PrintTemplate& t = layout.printTemplate;
    const std::string& k = layout.data.document.kind;
    if (isSalesSideKind(k)) return {bilingualLabel(t, "بيانات العميل"), bilingualLabel(t, "بيانات البائع")};
    if (k == "purchase" || k == "purchase_return" || k == "purchase_order")
        return {bilingualLabel(t, "بيانات المورد"), bilingualLabel(t, "بيانات المشتري")};
    return {bilingualLabel(t, "الجهة"), bilingualLabel(t, "بيانات المنشأة")};
}

// Returns the number of lines and the cells per line, both rounded up, with at most five cells on
// a line. For 7 rows: (7 + 4) / 5 = 2 lines and (7 + 1) / 2 = 4 cells, filled as 4 and 3. No line
// comes out empty, and the early return for zero rows avoids dividing by zero.
std::pair<int, int> metaStripShape(int n) {
    if (n <= 0) return {0, 0};
    const int lines = (n + 4) / 5;
    return {lines, (n + lines - 1) / lines};
}

Element buildLabelValueTable(const BlockContext& c, const std::vector<LabelValuePair>& rows, double width, std::string name) {
    const TextStyle labelStyle = c.smallStyle();
    TextStyle valueStyle = c.defaultStyle().withWeight(600);
    // The label column is as wide as its widest label, at most half the table.
    double widest = 0;
    // Each label is laid out once on one line just to read its natural width; these elements are
    // discarded. The colon is included because it is printed too.
    for (const LabelValuePair& r : rows)
        widest = std::max(widest, textElement(r.label + ":", labelStyle, width, TextFlow::oneLine).naturalWidth);
    // Rounding up and adding 1 leaves the widest label some slack. In a width of 200, a widest
    // label of 63.2 gives a label column of 65 and, after the gap of 6, a value column of 129. A
    // label cut off by the half-width limit is shrunk below.
    const double labelWidth = std::min(width / 2, std::ceil(widest) + 1);
    const double valueWidth = std::max(0.0, width - labelWidth - 6);
    std::vector<Element> lines;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Element label = textElement(rows[i].label + ":", labelStyle, labelWidth, TextFlow::shrinkToFit);
        label.name = name + ":label:" + std::to_string(i);
        // A value without inner spaces, such as a number or a date, is shrunk to stay on one line,
        // since wrapping would have to break it mid-word. Values of several words wrap at full
        // size.
        const bool oneWord = trim(rows[i].value).find(' ') == std::string::npos;
        Element value = textElement(rows[i].value, valueStyle, valueWidth, oneWord ? TextFlow::shrinkToFit : TextFlow::wrap);
        value.name = name + ":value:" + std::to_string(i);
        std::vector<Element> cells;
        cells.push_back(std::move(label));
        cells.push_back(std::move(value));
        lines.push_back(blocks::startRow(name + ":row:" + std::to_string(i), std::move(cells), width, 6));
    }
    return stackColumn(std::move(name), std::move(lines), width, 2);
}

namespace {

// The 16 taken off the width here is the padding of 8 on the left and right of both the title bar
// and the body, so the two line up.
Element titledBox(const BlockContext& c, const std::string& title, const std::vector<LabelValuePair>& rows, double width,
                  std::string name) {
    const PrintTemplate& t = c.layout.printTemplate;
    const bool dot = t.getOptionBool("dot_matrix");
    const Edge border = partyBoxBorder(t);
    TextStyle s = c.defaultStyle().withSize(baseFontSize(t) - 0.5).withWeight(700);
    s.color = dot ? QColor(Qt::black) : titleColor(t);
    Element head = textElement(title, s, std::max(0.0, width - 16), TextFlow::wrap);
    head.name = name + ":title";
    Element bar = blocks::paddedBox(name + ":bar", std::move(head), width, 8, dot ? QColor(0, 0, 0, 0) : accentTint(t, 0.08),
                                    BoxBorder{{}, {}, border, {}}, 4);
    Element table = buildLabelValueTable(c, rows, std::max(0.0, width - 16), name + ":rows");
    Element body = blocks::paddedBox(name + ":body", std::move(table), width, 8, QColor(0, 0, 0, 0));
    std::vector<Element> parts;
    parts.push_back(std::move(bar));
    parts.push_back(std::move(body));
    Element column = stackColumn(name + ":column", std::move(parts), width);
    // The frame takes its height from the finished column, so this must come before the column is
    // moved into the children. The name is likewise moved only after the parts have built their
    // own names from it.
    Element box = boxElement(QRectF(0, 0, width, column.rect.height()), QColor(0, 0, 0, 0), BoxBorder::all(border));
    box.name = std::move(name);
    box.children.push_back(std::move(column));
    return box;
}

// Either part may be missing: without document rows there are zero strip lines, and without
// partner and seller rows the boxes are skipped.
Element metaStrip(const BlockContext& c, const std::vector<LabelValuePair>& docRows, const std::vector<LabelValuePair>& partner) {
    const DocumentLayout& layout = c.layout;
    const PrintTemplate& t = layout.printTemplate;
    const bool dot = t.getOptionBool("dot_matrix");
    const Edge border = partyBoxBorder(t);
    std::vector<Element> parts;
    const auto [lines, perLine] = metaStripShape(static_cast<int>(docRows.size()));
    TextStyle labelStyle = c.defaultStyle().withSize(baseFontSize(t) - 2.5);
    labelStyle.color = dot ? QColor(Qt::black) : blackAt(0.54);
    TextStyle valueStyle = c.defaultStyle().withWeight(700);
    valueStyle.color = QColor(Qt::black);
    for (int line = 0; line < lines; ++line) {
        const std::size_t from = static_cast<std::size_t>(line * perLine);
        const std::size_t to = std::min(docRows.size(), from + static_cast<std::size_t>(perLine));
        blocks::CellTable table;
        // Widths are shared out per line, so a shorter last line has wider cells: at a width of
        // 400, 7 rows give four columns of 100 and then three of about 133.
        table.widths = proportionalWidths(std::vector<double>(to - from, 1.0), c.width);
        std::vector<Element> cells;
        for (std::size_t i = from; i < to; ++i) {
            const double w = std::max(0.0, table.widths[i - from] - 6);
            Element label = textElement(docRows[i].label, labelStyle, w, TextFlow::shrinkToFit, TextAlign::center);
            label.name = "meta:strip:label:" + std::to_string(i);
            Element value = textElement(docRows[i].value, valueStyle, w, TextFlow::shrinkToFit, TextAlign::center);
            value.name = "meta:strip:value:" + std::to_string(i);
            std::vector<Element> pair;
            pair.push_back(std::move(label));
            pair.push_back(std::move(value));
            Element cell = stackColumn("meta:strip:cell:" + std::to_string(i), std::move(pair), w);
            cells.push_back(std::move(cell));
        }
        table.rows.push_back(std::move(cells));
        // Dot matrix output gets no fill at all, leaving the text on bare paper.
        table.fills.push_back(dot ? std::optional<QColor>() : std::optional<QColor>(accentTint(t, 0.035)));
        table.paddings.push_back(4);
        table.rules = tableRulesForStyle("grid", border);
        // Only the first line draws a top rule. The strips are stacked without a gap, so a top
        // rule on later lines would fall on the previous line's lower edge.
        table.rules.top = line == 0;
        table.rules.frame = false;
        table.rules.sides = false;
        Element strip = blocks::cellTableElement("meta:strip:" + std::to_string(line), std::move(table), c.width);
        // The sides are drawn here: the frame flag above also draws the top line.
        strip.children.push_back(ruleElement(QPointF(0, 0), QPointF(0, strip.rect.height()), border));
        strip.children.push_back(ruleElement(QPointF(c.width, 0), QPointF(c.width, strip.rect.height()), border));
        parts.push_back(std::move(strip));
    }
    const std::vector<LabelValuePair> seller = showsSellerBox(layout) ? sellerRows(layout) : std::vector<LabelValuePair>{};
    if (!partner.empty() || !seller.empty()) {
        const auto [partnerTitle, sellerTitle] = partyBoxTitles(layout);
        const bool both = !partner.empty() && !seller.empty();
        // Two boxes share the width less the gap of 8, which must equal the gap given to startRow
        // below: 500 gives 246 each. A single box takes the full width.
        const double w = both ? (c.width - 8) / 2 : c.width;
        std::vector<Element> boxes;
        if (!partner.empty()) boxes.push_back(titledBox(c, partnerTitle, partner, w, "meta:partner"));
        if (!seller.empty()) boxes.push_back(titledBox(c, sellerTitle, seller, w, "meta:seller"));
        double h = 0;
        for (const Element& b : boxes) h = std::max(h, b.rect.height());
        for (Element& b : boxes) b.rect.setHeight(h);  // a row of equal height
        Element row = blocks::startRow("meta:parties", std::move(boxes), c.width, 8);
        if (!parts.empty()) parts.push_back(spaceElement(c.width, 6));
        parts.push_back(std::move(row));
    }
    return stackColumn("meta", std::move(parts), c.width);
}

}  // namespace

// Each path returns an element, so the optional is never empty; with no rows to print the element
// just has no height. Callers therefore cannot use the optional to tell whether anything was
// printed.
std::optional<Element> buildMetaBlock(const BlockContext& c) {
    const DocumentLayout& layout = c.layout;
    const PrintTemplate& t = layout.printTemplate;
    const std::vector<LabelValuePair> docRows = metaRows(layout);
    if (isThermalPaper(t.paper)) {
        std::vector<LabelValuePair> all = docRows;
        // On a roll the partner rows continue the same list, and show_customer_block is not
        // consulted; it applies to the other papers only.
        if (showsPartnerBlock(layout))
            for (LabelValuePair& p : partnerRows(layout)) all.push_back(std::move(p));
        if (all.empty()) return groupElement("meta", c.width, 0);
        return buildLabelValueTable(c, all, c.width, "meta");
    }
    const bool strip = isStripMetaStyle(t);
    std::vector<LabelValuePair> partner;
    if (t.getOptionBool("show_customer_block") && showsPartnerBlock(layout)) partner = partnerRows(layout, strip);
    if (strip) return metaStrip(c, docRows, partner);
    if (docRows.empty() && partner.empty()) return groupElement("meta", c.width, 0);
    const double inner = std::max(0.0, c.width - 16);
    const bool both = !docRows.empty() && !partner.empty();
    // With both lists present the halves and the gap of 10 fill the inner width exactly: a block
    // 500 wide has 484 inside its padding, giving 237 + 10 + 237.
    const double half = both ? (inner - 10) / 2 : inner;
    std::vector<Element> tables;
    if (!docRows.empty()) tables.push_back(buildLabelValueTable(c, docRows, half, "meta:doc"));
    if (!partner.empty()) tables.push_back(buildLabelValueTable(c, partner, half, "meta:partner"));
    Element row = blocks::startRow("meta:columns", std::move(tables), inner, 10);
    return blocks::paddedBox("meta", std::move(row), c.width, 8, QColor(0, 0, 0, 0), BoxBorder::all(partyBoxBorder(t)));
}

}  // namespace tesvar
