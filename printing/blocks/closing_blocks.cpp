/*
 * Builds what stands below the totals of a printed document and decides, from template options,
 * settings and the e-invoice data, whether each part appears. The optional builders return none
 * for a part that is switched off or has nothing to show, so the caller can leave it out without a
 * gap. The QR functions share one rule: a stored e-invoice QR wins over anything computed here,
 * and a payload is made from the document's own figures when there is none. The footer's notice
 * depends on the same stored QR, through the tags found in it.
 */
#include "printing/blocks/closing_blocks.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "accounting/posting/document_figures.h"
#include "core/dates/moments.h"
#include "core/files/base64.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "printing/blocks/block_support.h"
#include "printing/blocks/totals_block.h"
#include "printing/freeform/codes.h"

namespace tesvar {

using blocks::blackAt;
using blocks::trim;

Element buildTitledTextBox(const BlockContext& c, const std::string& title, const std::string& body, std::string name) {
    const bool thermal = isThermalPaper(c.layout.printTemplate.paper);
    // The 16 taken off here is twice the inset of 8 passed to paddedBox below; change both
    // together, or the text no longer fits its box evenly.
    const double inner = std::max(0.0, c.width - 16);
    Element head = textElement(title, c.strongStyle(), inner, TextFlow::wrap);
    head.name = name + ":title";
    Element text = textElement(body, c.smallStyle(), inner, TextFlow::wrap);
    text.name = name + ":body";
    std::vector<Element> parts;
    parts.push_back(std::move(head));
    parts.push_back(std::move(text));
    return blocks::paddedBox(std::move(name), stackColumn("content", std::move(parts), inner, 3), c.width, 8, QColor(0, 0, 0, 0),
                             BoxBorder::all(blocks::line(1, thermal ? QColor(Qt::black) : blackAt(0.26))));
}

// The template's own terms win over the company setting. Both are trimmed, so an option holding
// nothing but blanks falls through to the setting, and an empty result makes buildTermsBlock drop
// the block.
std::string termsText(const DocumentLayout& layout) {
    const std::string own = trim(layout.printTemplate.getOptionText("terms_text"));
    if (!own.empty()) return own;
    return trim(layout.data.setting("print.terms"));
}

std::optional<Element> buildNotesBlock(const BlockContext& c) {
    const DocumentLayout& l = c.layout;
    const std::string notes = trim(l.data.document.notes.value_or(""));
    // Notes print unless the option turns them off; a document with an order_type gets no notes
    // box here whatever the option says.
    if (!l.printTemplate.getOptionBool("show_doc_note", true) || l.data.document.order_type || notes.empty()) return std::nullopt;
    return buildTitledTextBox(c, bilingualLabel(l.printTemplate, "ملاحظات"), notes, "notes");
}

std::optional<Element> buildWarrantyBlock(const BlockContext& c) {
    const DocumentLayout& l = c.layout;
    if (!l.printTemplate.getOptionBool("show_warranty") || l.data.warrantyTerms.empty()) return std::nullopt;
    std::string body;
    // The terms are joined with line breaks and laid out as one body text, so a long term wraps
    // like any other paragraph.
    for (const std::string& term : l.data.warrantyTerms) body += (body.empty() ? "" : "\n") + term;
    return buildTitledTextBox(c, bilingualLabel(l.printTemplate, "شروط الضمان"), body, "warranty");
}

std::optional<Element> buildTermsBlock(const BlockContext& c) {
    const std::string terms = termsText(c.layout);
    if (terms.empty()) return std::nullopt;
    return buildTitledTextBox(c, bilingualLabel(c.layout.printTemplate, "الشروط والأحكام"), terms, "terms");
}

std::optional<Element> buildBankBlock(const BlockContext& c) {
    const PrintTemplate& t = c.layout.printTemplate;
    const std::string bank = t.getOptionText("bank_text");
    if (!t.getOptionBool("show_bank") || bank.empty()) return std::nullopt;
    return buildTitledTextBox(c, bilingualLabel(t, "بيانات التحويل البنكي"), bank, "bank");
}

// Phase 2 brings the code even when show_qr is off, but neither switch helps an untaxed document
// or a kind other than the two sales kinds.
bool showsQrCode(const DocumentLayout& layout) {
    const std::string& kind = layout.data.document.kind;
    return (layout.printTemplate.getOptionBool("show_qr") || isEInvoicingPhase2(layout.data)) &&
           isTaxEnabledForPrint(layout.data) && (kind == "sale" || kind == "sale_return");
}

namespace {

// One tag-length-value entry; none when the value does not fit its one length byte (a cut seller name or
// VAT number would be a wrong tax document, so the code is left out instead).
bool appendEntry(std::string& out, int tag, const std::string& value) {
    // The limit counts bytes, not letters: Arabic letters take two bytes each in UTF-8, so a name
    // of 128 of them makes 256 and is refused. Nothing has been appended at that point, so out is
    // unchanged.
    if (value.size() > 255) return false;
    out += static_cast<char>(tag);
    out += static_cast<char>(value.size());
    out += value;
    return true;
}

std::string amountText(double amount) {
    const Halalas h = toHalalas(amount);
    const bool negative = h < 0;
    // Adding one before the negation and again after it keeps even the lowest integer from
    // overflowing: -1250 goes through 1249 to 1250. The sign is printed apart from the digits, so
    // -50 gives "-0.50" and does not lose its minus in the division.
    const unsigned long long magnitude = negative ? static_cast<unsigned long long>(-(h + 1)) + 1 : static_cast<unsigned long long>(h);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", negative ? "-" : "", magnitude / 100, magnitude % 100);
    return buffer;
}

}  // namespace

namespace {

// The text of a TLV entry of the QR, none when the QR cannot be read or lacks it.
std::optional<std::string> qrEntry(std::string_view qrText, int wanted) {
    const std::optional<std::vector<std::uint8_t>> bytes = decodeBase64(qrText);
    if (!bytes) return std::nullopt;
    std::size_t i = 0;
    // Both the tag and the length byte must be there before they are read; the value's end is then
    // checked before any of it is used.
    while (i + 2 <= bytes->size()) {
        const int tag = (*bytes)[i];
        const std::size_t length = (*bytes)[i + 1];
        if (i + 2 + length > bytes->size()) return std::nullopt;
        // The first entry with the wanted tag is returned at once, so entries behind it are not
        // examined.
        if (tag == wanted) return std::string(reinterpret_cast<const char*>(bytes->data()) + i + 2, length);
        i += 2 + length;
    }
    return std::nullopt;
}

RiyalTotals computedRiyalTotals(const DocumentPrintData& data) {
    // The authority's amounts are in riyals: a document in another currency is turned into them with its
    // rate before rounding, as its e-invoice is.
    // The riyals the save stored (those its journal posts); a document not saved, those its save would store.
    if (data.figures) return {data.figures->payableRiyals(), data.figures->riyals.vat};
    DocumentFigures made = makeDocumentFigures(data.document);
    // Without a currency code the document's own amounts already count as riyals; with one, the
    // converted figures are used.
    if (data.documentCurrencyCode.empty()) return {made.payable(), made.own.vat};
    return {made.payableRiyals(), made.riyals.vat};
}

}  // namespace

RiyalTotals documentRiyalTotals(const DocumentPrintData& data) {
    // The computed totals are the starting point and each QR amount replaces its own field. A QR
    // whose tag 4 reads well but whose tag 5 does not thus gives the stored total with the
    // computed VAT.
    RiyalTotals out = computedRiyalTotals(data);
    if (data.zatcaQr.empty()) return out;
    const auto amount = [&](int tag) -> std::optional<Halalas> {
        const std::optional<std::string> text = qrEntry(data.zatcaQr, tag);
        if (!text) return std::nullopt;
        const std::optional<double> value = parseAmountText(*text);
        // Text that parses to infinity or not-a-number is dropped here, before the conversion to
        // whole halalas, which has no value for it.
        if (!value || !std::isfinite(*value)) return std::nullopt;
        return toHalalas(*value);
    };
    if (const auto withVat = amount(4)) out.withVat = *withVat;
    if (const auto vat = amount(5)) out.vat = *vat;
    return out;
}

std::string printedQrText(const DocumentPrintData& data) {
    if (!data.zatcaQr.empty()) return data.zatcaQr;
    const RiyalTotals riyals = computedRiyalTotals(data);
    const std::string seller = data.setting("company.name");
    // The presence of the key decides, not its content: a "zatca.tax_number" that is stored but
    // empty is still used in place of "tax.number1".
    const bool hasOwn = data.settings && data.settings->count("zatca.tax_number");
    const std::string vat = data.setting(hasOwn ? "zatca.tax_number" : "tax.number1");
    // The moment of the sale, as the e-invoice reads it: the document's day at the time it was saved (a time
    // stored with a zone as the same instant here), else the document's date as it is.
    DateTime m = localNow();
    const std::string& date = data.document.doc_date;
    if (const std::optional<DateTime> dated = parseIsoMoment(date)) m = *dated;
    // A document dated 2024-03-05 and saved on 2024-03-07 at 14:20:10 is stamped
    // 2024-03-05T14:20:10. If the day cannot be read, the whole saved moment is taken; if neither
    // text can be read, the current time stays.
    if (const std::optional<DateTime> created = parseIsoMoment(data.document.created_at.value_or(""))) {
        if (const std::optional<DateTime> day = parseIsoDateTime(date.substr(0, std::min<std::size_t>(date.size(), 10)))) {
            m = *day;
            m.hour = created->hour;
            m.minute = created->minute;
            m.second = created->second;
        } else {
            m = *created;
        }
    }
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", m.year, m.month, m.day, m.hour, m.minute, m.second);
    std::string tlv;
    // The entries go out in tag order 1 to 5, and the first that does not fit ends the chain, so a
    // half-filled payload is never encoded. An amount of 115.00 becomes the byte 4, the byte 6 and
    // the six characters "115.00".
    if (!appendEntry(tlv, 1, seller) || !appendEntry(tlv, 2, vat) || !appendEntry(tlv, 3, stamp) ||
        !appendEntry(tlv, 4, amountText(fromHalalas(riyals.withVat))) ||
        !appendEntry(tlv, 5, amountText(fromHalalas(riyals.vat))))
        return {};
    return encodeBase64(tlv);
}

std::string placedQrText(const DocumentLayout& layout) {
    // A stored QR is returned before the tax and kind checks, so those limit just the payload
    // computed here.
    if (!layout.data.zatcaQr.empty()) return layout.data.zatcaQr;
    const std::string& kind = layout.data.document.kind;
    if (!isTaxEnabledForPrint(layout.data) || (kind != "sale" && kind != "sale_return")) return {};
    return printedQrText(layout.data);
}

bool qrTextHasSignatureTags(std::string_view qrText) {
    if (qrText.empty()) return false;
    const std::optional<std::vector<std::uint8_t>> bytes = decodeBase64(qrText);
    if (!bytes) return false;
    // Ten slots let tags 1 to 9 index the array directly; other tags are stepped over without
    // being recorded. Presence alone is noted, not what the values hold.
    bool seen[10] = {};
    std::size_t i = 0;
    while (i + 2 <= bytes->size()) {
        const int tag = (*bytes)[i];
        const std::size_t length = (*bytes)[i + 1];
        if (i + 2 + length > bytes->size()) return false;  // a cut entry: unreadable
        if (tag >= 1 && tag <= 9) seen[tag] = true;
        i += 2 + length;
    }
    // A single byte left at the end is not a full entry header, so the whole text counts as
    // unreadable, even if the three tags were seen.
    if (i != bytes->size()) return false;
    return seen[6] && seen[7] && seen[8];
}

double qrCodeSide(const PrintTemplate& t) {
    // On thermal paper the code grows with the font scale up to 80% of the paper's width: at scale
    // 1 a width of 300 gives 200, while a width of 220 gives 176.
    if (isThermalPaper(t.paper)) return std::clamp(200 * templateFontScale(t), 0.0, 0.8 * previewWidthPx(t));
    return std::max(0.0, 120 * templateFontScale(t));
}

namespace {

// The code drawn crisp at several pixels a module, black on a transparent ground; null when the text
// cannot be encoded. The system's one QR encoder (level L, 8-bit).
std::shared_ptr<const QImage> qrImage(const std::string& text) {
    const std::optional<CodeModules> m = encodeCode(text, CodeSymbology::qr);
    if (!m) return nullptr;
    constexpr int kPixelsPerModule = 8;
    // The pixel size sets just the sharpness of the picture; the printed size comes from the
    // rectangle buildQrBlock gives it.
    return std::make_shared<QImage>(codeModulesImage(*m, kPixelsPerModule));
}

}  // namespace

// Neither showsQrCode nor the document kind is asked here; that decision belongs to the caller.
std::optional<Element> buildQrBlock(const BlockContext& c, bool beside) {
    const PrintTemplate& t = c.layout.printTemplate;
    const double side = qrCodeSide(t);
    std::shared_ptr<const QImage> image = qrImage(printedQrText(c.layout.data));
    if (!image || side <= 0) return std::nullopt;
    TextStyle s = c.defaultStyle().withSize(baseFontSize(t) - 2.5);
    s.color = isThermalPaper(t.paper) ? QColor(Qt::black) : blackAt(0.45);
    Element caption = blocks::fittedText(bilingualLabel(t, "رمز الفاتورة الإلكترونية"), s, c.width);
    caption.name = "qr:caption";
    // The wider of code and caption sets the block's width and the other is centred in it: a side
    // of 120 under a caption 150 wide puts the code at x 15 and the caption at x 0, y 123.
    const double w = std::max(side, caption.rect.width());
    Element code = imageElement("qr:code", std::move(image), QRectF((w - side) / 2, 0, side, side));
    code.text = printedQrText(c.layout.data);
    caption.rect.moveTo((w - caption.rect.width()) / 2, side + 3);
    Element block = groupElement("qr", w, side + 3 + caption.rect.height());
    block.children.push_back(std::move(code));
    block.children.push_back(std::move(caption));
    // Beside other content the block keeps its own width, so the caller can place it in a row;
    // otherwise it is centred over the full width.
    if (beside) return block;
    return blocks::centred("qr", std::move(block), c.width);
}

std::optional<Element> buildSignaturesRow(const BlockContext& c) {
    const PrintTemplate& t = c.layout.printTemplate;
    if (!t.getOptionBool("show_signature") || isThermalPaper(t.paper)) return std::nullopt;
    // The 30 must equal the gap given to startRow, so that the two columns fill the row exactly: a
    // width of 530 gives 250 + 30 + 250.
    const double col = std::max(0.0, (c.width - 30) / 2);
    auto column = [&](const std::string& label, std::string name) {
        Element g = groupElement(name, col, 0);
        g.children.push_back(ruleElement(QPointF(0, 0.5), QPointF(col, 0.5), blocks::line(1, QColor(Qt::black))));
        Element text = textElement(bilingualLabel(t, label), c.smallStyle(), col, TextFlow::wrap, TextAlign::center);
        text.name = name + ":label";
        text.rect.moveTo(0, 5);
        g.rect.setHeight(5 + text.rect.height());
        g.children.push_back(std::move(text));
        return g;
    };
    std::vector<Element> cols;
    // startRow fills from the right, so the column added first is the one on the right.
    cols.push_back(column(t.getOptionText("signature_right", "توقيع المفوّض"), "signature:right"));
    cols.push_back(column(t.getOptionText("signature_left", "توقيع المستلم"), "signature:left"));
    return blocks::startRow("signatures", std::move(cols), c.width, 30);
}

std::string footerText(const DocumentLayout& layout) {
    const std::string own = layout.printTemplate.getOptionText("footer_text");
    if (!own.empty()) return own;
    return trim(layout.data.setting("print.footer"));
}

std::optional<std::string> eInvoicePrintNotice(const DocumentLayout& layout) {
    const DocumentPrintData& data = layout.data;
    if (!isEInvoicingPhase2(data) || !isTaxEnabledForPrint(data)) return std::nullopt;
    // Only sales and sales returns become e-invoices; a purchase or a quotation has nothing to wait for.
    const std::string& kind = data.document.kind;
    if (kind != "sale" && kind != "sale_return") return std::nullopt;
    // The order of the checks matters: without the signature tags there is no finished e-invoice
    // whose status could count, so this notice comes first. Once the tags are there, just a
    // standard invoice still waits for one of the three statuses below.
    if (!qrTextHasSignatureTags(data.zatcaQr)) return std::string("طُبعت بقواعد المرحلة الأولى — لم يُجهَّز المستند الإلكتروني بعد");
    const std::string& s = data.zatcaStatus;
    if (isStandardInvoiceForPrint(data) && s != "accepted" && s != "reported_with_warnings" && s != "cleared")
        return std::string("نسخة قبل اعتماد الهيئة — تُعاد طباعتها بعد الاعتماد");
    return std::nullopt;
}

Element buildNoticeBox(const BlockContext& c, const std::string& notice) {
    const PrintTemplate& t = c.layout.printTemplate;
    TextStyle s = c.defaultStyle().withSize(baseFontSize(t) - 1.5).withWeight(600);
    Element text = textElement(bilingualLabel(t, notice), s, std::max(0.0, c.width - 12), TextFlow::wrap, TextAlign::center);
    text.name = "footer:notice:text";
    Element box = blocks::paddedBox("footer:notice", std::move(text), c.width, 6, QColor(0, 0, 0, 0),
                                    BoxBorder::all(blocks::line(1, blackAt(0.45))));
    // The group is 6 higher than the box, which leaves free space between the notice and the
    // footer text under it.
    Element g = groupElement("footer:notice_area", c.width, box.rect.height() + 6);
    g.children.push_back(std::move(box));
    return g;
}

std::optional<Element> buildFooterBlock(const BlockContext& c) {
    const DocumentLayout& l = c.layout;
    const PrintTemplate& t = l.printTemplate;
    const bool thermal = isThermalPaper(t.paper);
    std::vector<Element> parts;
    if (const std::optional<std::string> notice = eInvoicePrintNotice(l)) parts.push_back(buildNoticeBox(c, *notice));
    const double reserve = mmToPageUnits(t, footerReserveMm(t));
    // footer_mode "none" drops the text on page paper but has no effect on thermal paper. The
    // notice above and the reserve below do not depend on it.
    if (!(thermal == false && t.getOptionText("footer_mode") == "none")) {
        TextStyle s = c.defaultStyle().withSize(baseFontSize(t) - 1);
        s.color = thermal ? QColor(Qt::black) : blackAt(0.54);
        Element text = textElement(footerText(l), s, c.width, TextFlow::wrap, TextAlign::center);
        text.name = "footer:text";
        parts.push_back(std::move(text));
    }
    if (reserve > 0) {
        Element space = spaceElement(c.width, reserve);
        space.name = "footer:reserve";
        parts.push_back(std::move(space));
    }
    return stackColumn("footer", std::move(parts), c.width);
}

}  // namespace tesvar
