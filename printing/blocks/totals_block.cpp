#include "printing/blocks/totals_block.h"

#include <algorithm>

#include "access/settings/settings_catalogue.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/format/utf8.h"
#include "core/words/amount_in_words.h"
#include "trade/documents/zero_rate.h"
#include "printing/blocks/block_support.h"
#include "printing/blocks/closing_blocks.h"
#include "printing/blocks/label_table.h"
#include "printing/blocks/line_table.h"
#include "trade/documents/invoice_figures.h"

namespace tesvar {

using blocks::blackAt;

bool hasDisplayCurrency(const DocumentPrintData& data) {
    return !data.displayCurrencyCode.empty() && data.displayCurrencyRate > 0;
}

bool qrBesideTotals(const DocumentLayout& layout) {
    const PrintTemplate& t = layout.printTemplate;
    if (isThermalPaper(t.paper) || templateLayoutPreset(t) == DesignLayout::compact) return false;
    return showsQrCode(layout) && t.getOptionText("qr_position", "beside") == "beside";
}

PrintedTotals printedTotals(const DocumentPrintData& data) {
    const InvoiceFigures figures = documentInvoiceFigures(data.document, data.figures.get());
    Halalas lineDiscounts = 0;
    for (const DocumentLine& l : documentItemLines(data.document)) lineDiscounts += toHalalas(lineDiscountAmount(l));
    PrintedTotals out;
    out.gross = figures.lineTotal + lineDiscounts;
    out.discount = figures.allowanceTotal + lineDiscounts;
    out.excise = figures.excise;
    out.vat = figures.vatTotal;
    out.due = figures.payableTarget;
    return out;
}

std::vector<TotalsLine> totalsRows(const DocumentLayout& layout) {
    const PrintTemplate& t = layout.printTemplate;
    const DocumentPrintData& data = layout.data;
    const TradeDocument& d = data.document;
    const bool tax = isTaxEnabledForPrint(data);
    // The figures the rows above print and the e-invoice declares, in halalas: each line's amount after its own
    // discount and that discount as its row prints them, the document's discount shared over the VAT groups,
    // the VAT rounded once. The gross is the rows before their own discounts and the discount is theirs with
    // the document's, so gross less discount is what the rows add up to less the document's discount; the
    // taxable amount is what the amount due leaves of its VAT and charges, so the block adds up to the amount
    // due that the journal posts.
    // Every figure is the document's stored one: the rows' amounts, the discount shares of its rate groups, its
    // excise and VAT and the amount due, with the rows' discounts as the rows print them.
    const PrintedTotals totals = printedTotals(data);
    const Halalas due = totals.due;
    const double net = fromHalalas(due);
    std::vector<TotalsLine> rows;
    auto add = [&](std::string label, double amount, bool emphasis = false) { rows.push_back({std::move(label), amount, emphasis}); };
    add(tax ? bilingualLabel(t, "المجموع قبل الضريبة", "Subtotal") : bilingualLabel(t, "المجموع", "Total"),
        fromHalalas(totals.gross));
    const Halalas discount = totals.discount;
    // The marked part of the added value is the payable's rounding (the halala a tax-inclusive price leaves),
    // not a charge: it prints as the rounding it is and the rest as added charges.
    const Halalas added = std::max<Halalas>(toHalalas(d.extra_value), 0);
    const Halalas rounding = std::clamp<Halalas>(toHalalas(d.rounding_value), 0, added);
    const Halalas excise = totals.excise;
    const Halalas vat = totals.vat;
    if (discount != 0) add(bilingualLabel(t, "الخصم"), fromHalalas(discount));
    if (discount != 0 && tax)
        add(bilingualLabel(t, "المبلغ الخاضع للضريبة"), fromHalalas(due - vat - excise - added));
    if (added - rounding > 0) add(bilingualLabel(t, "إضافات"), fromHalalas(added - rounding));
    if (rounding > 0) add(bilingualLabel(t, "التقريب", "Rounding"), fromHalalas(rounding));
    if (excise > 0) add(bilingualLabel(t, secondTaxName(data), "Excise tax"), fromHalalas(excise));
    if (t.getOptionBool("show_tax_row") && tax) add(bilingualLabel(t, "ضريبة القيمة المضافة"), fromHalalas(vat));
    rows.push_back({"", 0, false, true});
    if (isOrderKind(d.kind)) add(bilingualLabel(t, "الإجمالي", "Total"), net, true);
    else add(bilingualLabel(t, "الإجمالي المستحق", "Amount Due"), net, true);
    if (hasDisplayCurrency(data)) {
        const std::string code = " (" + data.displayCurrencyCode + ")";
        add(bilingualLabel(t, "الإجمالي", "Total") + code, net / data.displayCurrencyRate, true);
        add(bilingualLabel(t, "سعر الصرف", "Rate") + code, data.displayCurrencyRate);
    }
    // A document in another currency prints its own figures in it and, beside them, the riyal amounts the
    // tax authority receives (the VAT and the total with VAT, as its e-invoice and QR carry them).
    if (!data.documentCurrencyCode.empty()) {
        const std::string code = " (" + data.documentCurrencyCode + ")";
        for (TotalsLine& row : rows)
            if (!row.rule && row.valueText.empty()) row.label += code;
        const RiyalTotals riyals = documentRiyalTotals(data);
        if (tax) add(bilingualLabel(t, "ضريبة القيمة المضافة بالريال", "VAT in SAR") + " (SAR)", fromHalalas(riyals.vat));
        add(bilingualLabel(t, "الإجمالي شامل الضريبة بالريال", "Total with VAT in SAR") + " (SAR)", fromHalalas(riyals.withVat), true);
    }
    if (t.getOptionBool("show_paid")) add(bilingualLabel(t, "المدفوع"), d.paid_amount);
    if (t.getOptionBool("show_payments"))
        for (const DocumentPayment& p : d.payments) {
            if (toHalalas(p.amount) == 0) continue;
            std::string label = "  " + paymentMethodTitle(p.method);
            if (isBilingualLayout(t))
                if (auto en = bilingualEnglishFor(paymentMethodTitle(p.method))) label += " / " + *en;
            if (p.reference && !p.reference->empty()) label += " (" + *p.reference + ")";
            add(label, p.amount);
        }
    // The card approval that paid the sale at the cashier, so the buyer can match the terminal's slip.
    const auto approval = [&](const char* arabic, const char* english, const std::string& value) {
        const std::string shown(utf8::trim(value));
        if (!shown.empty()) rows.push_back({bilingualLabel(t, arabic, english), 0, false, false, shown});
    };
    approval("رمز الموافقة", "Approval code", data.cardAuthCode);
    approval("الرقم المرجعي للعملية", "RRN", data.cardRrn);
    approval("رقم البطاقة", "Card number", data.cardMaskedPan);
    if (t.getOptionBool("show_balance") && toHalalas(net - d.paid_amount) > 0) add(bilingualLabel(t, "المتبقي"), net - d.paid_amount, true);
    return rows;
}

namespace {

// The Arabic name the settings give a choice of a zero-rate setting: its label without a leading "code — ".
std::string zeroRateChoiceName(std::string_view key, std::string_view value) {
    const SettingField* field = findSettingField(key);
    if (!field) return {};
    for (const SettingOption& option : field->options) {
        if (option.value != value) continue;
        const std::string prefix = std::string(value) + " — ";
        return option.caption.rfind(prefix, 0) == 0 ? option.caption.substr(prefix.size()) : option.caption;
    }
    return {};
}

}  // namespace

std::vector<std::string> zeroRateGroupTexts(const DocumentLayout& layout) {
    const DocumentPrintData& data = layout.data;
    const TradeDocument& d = data.document;
    const PrintTemplate& t = layout.printTemplate;
    if (!isTaxEnabledForPrint(data) || (d.kind != "sale" && d.kind != "sale_return")) return {};
    const InvoiceFigures figures = documentInvoiceFigures(d, data.figures.get());
    const LedgerSettings none;
    const LedgerSettings& settings = data.settings ? *data.settings : none;
    std::vector<std::string> out;
    for (const InvoiceGroupFigures& g : figures.groups) {
        if (!g.zeroRated) continue;
        const ZeroRateDeclaration declared = declaredZeroRate(settings, d.vat_exempt_code.value_or(""), g.exemptCode);
        std::string category = zeroRateChoiceName("zatca.zero_category", declared.category);
        if (category.empty()) category = declared.category;
        std::string reason = declared.reasonCode;
        const std::string arabic = zeroRateChoiceName("zatca.zero_reason_code", declared.reasonCode);
        if (!arabic.empty()) reason += " — " + arabic;
        out.push_back(bilingualLabel(t, "فئة الضريبة", "VAT category") + ": " + category + " · " +
                      bilingualLabel(t, "سبب الإعفاء", "Exemption reason") + ": " + reason + " · " +
                      bilingualLabel(t, "المبلغ الخاضع للضريبة") + " " + formatAmount(fromHalalas(g.taxable)) + " · " +
                      bilingualLabel(t, "الضريبة") + " 0% " + formatAmount(fromHalalas(g.vat)));
        if (!declared.reason.empty() && declared.reason != arabic) out.push_back(declared.reasonCode + ": " + declared.reason);
    }
    return out;
}

namespace {
Element labelledRow(const BlockContext& c, const std::string& label, Element value, bool emphasis, double width) {
    TextStyle labelStyle = emphasis ? c.strongStyle() : c.smallStyle();
    Element text = textElement(label, labelStyle, std::max(0.0, width - value.rect.width() - 8), TextFlow::wrap);
    text.name = "totals:label";
    Element row = blocks::startRow("totals:row", {}, width);
    const double h = std::max(text.rect.height(), value.rect.height());
    row.rect.setHeight(h + 3);
    text.rect.moveTo(width - text.rect.width(), 1.5);
    value.rect.moveTo(0, 1.5);
    row.children.push_back(std::move(text));
    row.children.push_back(std::move(value));
    return row;
}
}  // namespace

Element totalsRow(const BlockContext& c, const std::string& label, double amount, bool emphasis, double width) {
    const PrintTemplate& t = c.layout.printTemplate;
    TextStyle amountStyle = emphasis ? c.strongStyle() : c.defaultStyle().withWeight(600);
    if (emphasis) amountStyle.color = titleColor(t);
    else amountStyle.color = QColor(Qt::black);
    Element value = blocks::fittedText(formatAmount(amount), amountStyle, width / 2, false);
    value.name = "totals:amount";
    return labelledRow(c, label, std::move(value), emphasis, width);
}

Element totalsTextRow(const BlockContext& c, const std::string& label, const std::string& text, double width) {
    TextStyle style = c.defaultStyle().withWeight(600);
    style.color = QColor(Qt::black);
    Element value = blocks::fittedText(text, style, width / 2, false);
    value.name = "totals:value";
    return labelledRow(c, label, std::move(value), false, width);
}

std::optional<Element> buildTotalsBlock(const BlockContext& c) {
    const DocumentLayout& layout = c.layout;
    const PrintTemplate& t = layout.printTemplate;
    const bool thermal = isThermalPaper(t.paper);
    const double boxWidth = thermal || templateLayoutPreset(t) == DesignLayout::compact
                                ? c.width
                                : std::min(c.width, 270 * templateFontScale(t));
    const double inner = std::max(0.0, boxWidth - 12);
    std::vector<Element> rows;
    std::size_t n = 0;
    for (const TotalsLine& r : totalsRows(layout)) {
        if (r.rule) {
            Element g = groupElement("totals:rule", inner, 8);
            QColor color = thermal ? QColor(Qt::black) : accentColor(t);
            if (!thermal) color.setAlphaF(0.5f);
            g.children.push_back(ruleElement(QPointF(0, 4), QPointF(inner, 4), blocks::line(1, color)));
            rows.push_back(std::move(g));
            continue;
        }
        Element row = r.valueText.empty() ? totalsRow(c, r.label, r.amount, r.emphasis, inner)
                                          : totalsTextRow(c, r.label, r.valueText, inner);
        row.name = "totals:" + std::to_string(n++);
        row.text = r.label;
        rows.push_back(std::move(row));
    }
    QColor border = thermal ? QColor(Qt::black) : accentColor(t);
    if (!thermal) border.setAlphaF(0.5f);
    Element box = blocks::paddedBox("totals_box", stackColumn("totals_rows", std::move(rows), inner), boxWidth, 6,
                                    QColor(0, 0, 0, 0), BoxBorder::all(blocks::line(1, border)));
    // The 0 % groups' category and exemption reason, the width of the page under the summary.
    std::vector<Element> zeroRates;
    TextStyle noteStyle = c.smallStyle();
    noteStyle.color = QColor(Qt::black);
    for (const std::string& text : zeroRateGroupTexts(layout)) {
        // The authority's English words read left to right.
        Element line = textElement(text, noteStyle, c.width, TextFlow::wrap,
                                   hasRightToLeftLetter(text) ? TextAlign::start : TextAlign::end, hasRightToLeftLetter(text));
        line.name = "totals:zero_rate";
        line.text = text;
        zeroRates.push_back(std::move(line));
    }
    if (thermal) {
        if (zeroRates.empty()) return box;
        zeroRates.insert(zeroRates.begin(), std::move(box));
        return stackColumn("totals", std::move(zeroRates), c.width, 3);
    }
    Element block = groupElement("totals", c.width, box.rect.height());
    box.rect.moveTo(0, 0);  // the end side (left) of an Arabic page
    if (qrBesideTotals(layout)) {
        if (std::optional<Element> qr = buildQrBlock(c, true)) {
            qr->rect.moveTo(c.width - qr->rect.width(), 0);
            block.rect.setHeight(std::max(block.rect.height(), qr->rect.height()));
            block.children.push_back(std::move(*qr));
        }
    }
    block.children.push_back(std::move(box));
    for (Element& line : zeroRates) {
        line.rect.moveTo(0, block.rect.height() + 4);
        block.rect.setHeight(line.rect.bottom());
        block.children.push_back(std::move(line));
    }
    return block;
}

std::string amountInWordsText(const DocumentLayout& layout, double amount) {
    // The amount due is in the document's own currency, and says so.
    const std::string currency =
        layout.data.documentCurrencyCode.empty() ? layout.data.setting("company.currency") : layout.data.documentCurrencyCode;
    std::string words = amountInWordsArabic(currency, amount);
    if (isBilingualLayout(layout.printTemplate)) words += " / " + amountInWordsEnglish(currency, amount);
    return bilingualLabel(layout.printTemplate, "المبلغ كتابةً") + ": " + words;
}

std::optional<Element> buildAmountInWordsBlock(const BlockContext& c, double amount) {
    const PrintTemplate& t = c.layout.printTemplate;
    TextStyle s = c.defaultStyle().withSize(baseFontSize(t) - 0.5).withWeight(600);
    s.color = QColor(Qt::black);
    Element text = textElement(amountInWordsText(c.layout, amount), s, std::max(0.0, c.width - 12), TextFlow::wrap);
    text.name = "words:text";
    return blocks::paddedBox("words", std::move(text), c.width, 6, accentTint(t, 0.05));
}

}  // namespace tesvar
