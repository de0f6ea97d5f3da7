/*
 * Builds the invoice XML by appending finished lines to one string from top to bottom, so the
 * order of the calls in buildUblInvoiceXml is the order of the elements. It first settles the
 * date, time, type and figures, merges the tax groups that would be declared alike, and only then
 * writes the header, references, parties, charges, totals and lines. Lines and charges point to
 * their tax group by index into f.groups, so the merge has to come before anything that reads
 * those indexes. Document fields and settings are escaped where they are written, while the small
 * element helpers write their values as given.
 */
#include "einvoice/xml/ubl_invoice.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

#include "core/dates/moments.h"
#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "core/format/vat_number.h"
#include "trade/documents/invoice_figures.h"
#include "einvoice/xml/xml_text.h"

namespace tesvar {

namespace {

constexpr std::string_view kInvoiceNs = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
constexpr std::string_view kCacNs = "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
constexpr std::string_view kCbcNs = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";
constexpr std::string_view kExtNs = "urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2";

// An empty text is refused, so a missing part as in "5//2025" does not pass as a number. Only
// ASCII digits count.
bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Callers test the text with allDigits first, so the result of from_chars is not checked here. The
// -1 for a long run lies outside every range of isCalendarDate, so such a text ends as a bad date.
int toInt(std::string_view s) {
    int v = 0;
    // Whole numbers of the date layouts are short; a longer run cannot be a day, month or year anyway.
    if (s.size() > 6) return -1;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// The month is tested before daysInMonth is called, so that function is asked only about months 1
// to 12. The year 1900 itself is refused, and so is 30 February in any year.
bool isCalendarDate(int year, int month, int day) {
    return year > 1900 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

std::string dateText(int year, int month, int day) { return isoDateText(year, month, day); }

// Being noreturn, it lets invoiceIssueDate end on this call without a return value. The message
// quotes the trimmed text, so the user sees what was typed.
[[noreturn]] void badDate(std::string_view trimmed) {
    throw ValidationError("تاريخ الفاتورة «" + std::string(trimmed) + "» غير صحيح — صحّحه ثم أعد الإرسال");
}

// Every piece of the text is one line: its indent, the piece, a line feed.
void piece(std::string& out, int indent, std::string_view text) {
    // The indent must not be negative: the cast would turn it into a huge count.
    out.append(static_cast<std::size_t>(indent), ' ');
    out += text;
    out += '\n';
}

// The value goes in as it is, so a caller must escape free text first; it may also be ready
// markup. The 5 in the reserve is the brackets and the slash: one, one, two and one characters
// around the two names and the value.
std::string element(std::string_view name, std::string_view value) {
    std::string s;
    s.reserve(name.size() * 2 + value.size() + 5);
    s += '<';
    s += name;
    s += '>';
    s += value;
    s += "</";
    s += name;
    s += '>';
    return s;
}

// The currency is fixed, so the amount must already be in riyals, counted in halalas, before it
// comes here.
std::string amountElement(std::string_view name, Halalas halalas) {
    std::string s = "<";
    s += name;
    s += " currencyID=\"SAR\">";
    s += halalasText(halalas);
    s += "</";
    s += name;
    s += '>';
    return s;
}

// The floating-point quantity in its shortest form that reads back as the same value, always with a fraction.
std::string quantityText(double qty) {
    // In fixed notation a double needs up to 309 digits before the point, or a little over 320
    // characters for the tiniest fractions, so 400 is enough. Fixed notation also keeps an
    // exponent out of the text: 2 becomes "2" and then "2.0", 0.5 stays "0.5", and a million is
    // written with all its digits.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, qty, std::chars_format::fixed);
    if (ec != std::errc()) return "0.0";
    std::string s(buffer, end);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

using ZeroRate = ZeroRateDeclaration;

// Hands over both the document's exemption code and the code of the group or line;
// declaredZeroRate chooses between them. Groups, charges and lines all ask here, so they declare a
// zero rate in the same way.
ZeroRate zeroRateOf(const SettingsMap& settings, const EInvoiceDocument& document, std::string_view lineCode = {}) {
    return declaredZeroRate(settings, document.vat_exempt_code, lineCode);
}

void taxScheme(std::string& out, int indent) { piece(out, indent, "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"); }

// A tax category's inner pieces: its letter, percent, the exemption of a zero rate, the VAT scheme.
void categoryPieces(std::string& out, int indent, bool zeroRated, double rate, const ZeroRate& zero,
                    bool withExemption) {
    // The zero-rate declaration is read only for a zero-rated category; a taxed one is written as
    // "S" whatever the caller passed.
    piece(out, indent, element("cbc:ID", zeroRated ? escapeXmlText(zero.category) : std::string("S")));
    piece(out, indent, element("cbc:Percent", percentText(rate)));
    // Tax subtotals and document charges ask for the exemption reason, document discounts do not.
    // A taxed category has no reason even when one is asked for.
    if (zeroRated && withExemption) {
        piece(out, indent, element("cbc:TaxExemptionReasonCode", escapeXmlText(zero.reasonCode)));
        piece(out, indent, element("cbc:TaxExemptionReason", escapeXmlText(zero.reason)));
    }
    taxScheme(out, indent);
}

// The groups as the text declares them: one breakdown per tax category and rate written out, as the rules
// hold each breakdown of a category to every line of that category. Groups stored apart that declare the same
// (a 0 % group without a reason of its own beside one that names the company's reason) are one breakdown,
// their figures summed, declared with the first one's reason; each line and charge follows its group.
void mergeWrittenGroups(InvoiceFigures& f, const std::function<ZeroRate(const InvoiceGroupFigures&)>& zeroOf) {
    // Three parallel lists: keys[i] is the key of merged[i], and placeOf[g] is where the old group
    // g went. With a 15 % group followed by two 0 % groups of one category, merged holds two
    // groups and placeOf is 0, 1, 1.
    std::vector<InvoiceGroupFigures> merged;
    std::vector<std::string> keys;
    std::vector<int> placeOf(f.groups.size(), -1);
    for (std::size_t g = 0; g < f.groups.size(); ++g) {
        const InvoiceGroupFigures& group = f.groups[g];
        // The rate is compared as it will be written, not as a double, so two rates that print
        // alike cannot end up as two breakdowns of the same percent. For a zero rate the category
        // is added but not the reason, which is why groups with different reasons can meet under
        // one key.
        std::string key = percentText(group.rate);
        if (group.zeroRated) {
            const ZeroRate zero = zeroOf(group);
            key += "|" + zero.category;
        }
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            keys.push_back(key);
            // The whole group is copied, so its exemption code stays the one that zeroOf reads
            // later for the merged breakdown.
            merged.push_back(group);
            placeOf[g] = static_cast<int>(merged.size() - 1);
            continue;
        }
        // A later group with a known key only adds its figures. VAT is summed, not worked out
        // again from the summed taxable amount, so the groups together still give the same VAT as
        // before and the document totals need no change.
        InvoiceGroupFigures& into = merged[static_cast<std::size_t>(at - keys.begin())];
        placeOf[g] = static_cast<int>(at - keys.begin());
        into.lineSum += group.lineSum;
        into.discount += group.discount;
        into.excise += group.excise;
        into.charges += group.charges;
        into.vat += group.vat;
        into.taxable += group.taxable;
    }
    // Nothing was joined, so every group kept its place and all the indexes still hold.
    if (merged.size() == f.groups.size()) return;
    // An index that names no group, such as a negative one, is passed through unchanged; the
    // writing of the lines handles that case by itself.
    auto moved = [&](int g) { return g >= 0 && static_cast<std::size_t>(g) < placeOf.size() ? placeOf[static_cast<std::size_t>(g)] : g; };
    // Lines, excise and extras hold indexes into the old list. They must all be renumbered
    // together with the replacement of the list, or they would point to another group or past the
    // end. In the example above a line of group 2 moves to group 1.
    for (InvoiceLineFigures& l : f.lines) l.group = moved(l.group);
    f.exciseGroup = moved(f.exciseGroup);
    f.extrasGroup = moved(f.extrasGroup);
    f.groups = std::move(merged);
}

// Both texts are written as given, so callers pass them escaped. Used for the references that
// carry their content as an attachment; the invoice counter carries a number instead and is
// written separately.
void documentReference(std::string& out, std::string_view id, std::string_view attachment) {
    piece(out, 2, "<cac:AdditionalDocumentReference>");
    piece(out, 4, element("cbc:ID", id));
    piece(out, 4,
          "<cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/plain\">" + std::string(attachment) +
              "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment>");
    piece(out, 2, "</cac:AdditionalDocumentReference>");
}

}  // namespace

// The prefix is declared on the element itself, though the root element written below declares it
// too.
std::string emptyUblExtensions() {
    return "<ext:UBLExtensions xmlns:ext=\"" + std::string(kExtNs) + "\"></ext:UBLExtensions>";
}

// Tries three readings in turn: the fixed ISO date, three parts around separators, and the general
// ISO parser. Once a text has the shape of one of the first two, a wrong calendar date throws at
// once instead of being tried as something else. The result is always in the form yyyy-MM-dd.
std::string invoiceIssueDate(std::string_view docDate) {
    const std::string_view text = utf8::trim(docDate);
    if (text.empty()) badDate(text);
    // yyyy-MM-dd at the start, whatever follows (a time).
    if (text.size() >= 10 && allDigits(text.substr(0, 4)) && text[4] == '-' && allDigits(text.substr(5, 2)) &&
        text[7] == '-' && allDigits(text.substr(8, 2))) {
        const int y = toInt(text.substr(0, 4)), m = toInt(text.substr(5, 2)), d = toInt(text.substr(8, 2));
        // A text such as "2025-02-30" stops here; it has the right shape but names no real day.
        if (!isCalendarDate(y, m, d)) badDate(text);
        return dateText(y, m, d);
    }
    // d/M/yyyy or yyyy/M/d with any of the separators.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the last part is stored as well. The
    // parts are views into the text, not copies. "5/6/2025 10.30" gives "5", "6", "2025 10" and
    // "30"; the parts after the third are ignored, which is why three or more are accepted.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || text[i] == '.' || text[i] == '\\' || text[i] == '-') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() >= 3) {
        std::string_view third = parts[2];
        // Cuts a time off the last part. find gives npos when the character is absent, so min
        // takes whichever comes first, and with neither present the part stays whole: "2025 10:30"
        // becomes "2025".
        third = third.substr(0, std::min(third.find(' '), third.find('T')));
        if (allDigits(parts[0]) && allDigits(parts[1]) && allDigits(third)) {
            const int a = toInt(parts[0]), m = toInt(parts[1]), c = toInt(third);
            // The month is always the middle part, and the first part decides the rest: below 32
            // it is the day, otherwise the year. "5/6/2025" gives 2025-06-05, and "2025/6/5" gives
            // the same date. A year of two digits as in "5/6/25" is read as the year 25 and
            // refused by isCalendarDate.
            const int d = a < 32 ? a : c, y = a < 32 ? c : a;
            if (!isCalendarDate(y, m, d)) badDate(text);
            return dateText(y, m, d);
        }
    }
    // Reached only by texts that neither layout above took. The calendar check is repeated so that
    // the same range of years holds here.
    if (const auto iso = parseIsoDateTime(text); iso && isCalendarDate(iso->year, iso->month, iso->day))
        return dateText(iso->year, iso->month, iso->day);
    badDate(text);
}

std::string invoiceIssueTime(std::string_view createdAt) {
    // The local time of day of the stored moment: a time stored with a zone is the same instant as the QR's
    // time stamp and the signing time, which read it the same way.
    const std::string_view t = utf8::trim(createdAt);
    // Ten characters or fewer hold at most a date such as "2025-06-15", so there is no time to
    // read and midnight is written.
    if (t.size() <= 10) return "00:00:00";
    const std::optional<DateTime> moment = parseIsoMoment(t);
    // An unreadable time does not stop the invoice, unlike an unreadable date, which throws.
    if (!moment) return "00:00:00";
    // Large enough for any three int values: 11 characters each, two colons and the closing zero
    // make 36.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", moment->hour, moment->minute, moment->second);
    return buffer;
}

// The comparison is exact, so another spelling or case such as "Cash", and an empty method, fall
// through to the last code.
std::string paymentMeansCode(std::string_view method) {
    if (method == "cash") return "10";
    if (method == "card") return "48";
    if (method == "transfer" || method == "credit") return "30";
    if (method == "check") return "20";
    return "1";
}

std::string returnReasonText(std::string_view notes) {
    const std::string_view trimmed = utf8::trim(notes);
    if (trimmed.empty()) return "مرتجع مبيعات";
    // The text is cut before the caller escapes it. The limit therefore counts the characters of
    // the note itself, and no escape reference can be cut in half. The item names of the lines are
    // handled in the same order.
    return std::string(utf8::prefix(trimmed, 1000));
}

// Texts such as the UUID, the previous hash and the QR are passed unescaped and escaped here,
// whereas extensionBlock must be ready markup. The figures must hold one entry for each line in
// the same order, as f.lines[j] is read for lines[j] without a check.
std::string buildUblInvoiceXml(const SettingsMap& settings, const std::optional<std::string>& extensionBlock,
                               bool standard, std::int64_t icv, const EInvoiceDocument& document,
                               const std::vector<EInvoiceLine>& lines, std::string_view previousHash,
                               const std::optional<std::string>& qrText, bool signatureReference,
                               std::string_view uuid, const std::optional<std::string>& typeCode,
                               const DocumentFigures* stored) {
    // Comes first, so a date that cannot be used throws before any figure is worked out or any
    // text written.
    const std::string issueDate = invoiceIssueDate(document.doc_date);
    const std::string issueTime = invoiceIssueTime(document.created_at);
    // Without a forced type, a "sale_return" is 381 and any other kind is 388; 383 can come only
    // from typeCode. Both 381 and 383 count as notes and get the reason and the reference to the
    // source invoice.
    const std::string type = typeCode ? *typeCode : document.kind == "sale_return" ? "381" : "388";
    const bool note = type == "381" || type == "383";
    InvoiceFigures f = stored ? storedInvoiceFigures(*stored, lines, document.rounding_value, true)
                              : computeInvoiceFigures(document, lines);
    // The same function gives the category for the merge key and for the written element, so the
    // groups are joined by exactly what the text will declare.
    const auto zeroOfGroup = [&](const InvoiceGroupFigures& g) { return zeroRateOf(settings, document, g.exemptCode); };
    // Must stay ahead of the first use of f.groups, f.extrasGroup or a line's group, since it
    // renumbers all of them.
    mergeWrittenGroups(f, zeroOfGroup);
    auto esc = [](std::string_view s) { return escapeXmlText(s); };
    auto trimmed = [](std::string_view s) { return std::string(utf8::trim(s)); };

    std::string out;
    out.reserve(4096 + lines.size() * 1100);
    piece(out, 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    piece(out, 0,
          "<Invoice xmlns=\"" + std::string(kInvoiceNs) + "\" xmlns:cac=\"" + std::string(kCacNs) + "\" xmlns:cbc=\"" +
              std::string(kCbcNs) + "\" xmlns:ext=\"" + std::string(kExtNs) + "\">");
    // Written without escaping and without an indent, as the first child of the root, where UBL
    // expects the extensions. With none, no line is written at all.
    if (extensionBlock) piece(out, 0, *extensionBlock);
    piece(out, 2, element("cbc:ProfileID", "reporting:1.0"));
    piece(out, 2, element("cbc:ID", esc(document.doc_no)));
    piece(out, 2, element("cbc:UUID", esc(uuid)));
    piece(out, 2, element("cbc:IssueDate", issueDate));
    piece(out, 2, element("cbc:IssueTime", issueTime));
    piece(out, 2,
          "<cbc:InvoiceTypeCode name=\"" + std::string(standard ? "0100000" : "0200000") + "\">" + esc(type) +
              "</cbc:InvoiceTypeCode>");
    // Escaped once here and used twice, in the note and in the payment instruction, so neither
    // place may escape it again. It stays empty for a sale.
    const std::string reason = note ? esc(returnReasonText(document.notes)) : std::string();
    if (note) piece(out, 2, "<cbc:Note languageID=\"ar\">" + reason + "</cbc:Note>");
    // Every figure is in riyals (the document's own currency is turned into riyals with its rate).
    piece(out, 2, element("cbc:DocumentCurrencyCode", "SAR"));
    piece(out, 2, element("cbc:TaxCurrencyCode", "SAR"));
    // A source number of blanks only counts as none, and then the whole reference is left out; the
    // source date is optional within it.
    if (note && !trimmed(document.source_doc_no).empty()) {
        piece(out, 2, "<cac:BillingReference><cac:InvoiceDocumentReference>");
        piece(out, 4, element("cbc:ID", esc(document.source_doc_no)));
        if (!trimmed(document.source_doc_date).empty())
            piece(out, 4, element("cbc:IssueDate", esc(document.source_doc_date)));
        piece(out, 2, "</cac:InvoiceDocumentReference></cac:BillingReference>");
    }
    piece(out, 2, "<cac:AdditionalDocumentReference>");
    piece(out, 4, "<cbc:ID>ICV</cbc:ID><cbc:UUID>" + std::to_string(icv) + "</cbc:UUID>");
    piece(out, 2, "</cac:AdditionalDocumentReference>");
    documentReference(out, "PIH", esc(previousHash));
    // An empty QR text is treated like none, so the invoice never carries an empty QR attachment.
    if (qrText && !qrText->empty()) documentReference(out, "QR", esc(*qrText));
    if (signatureReference) {
        piece(out, 2, "<cac:Signature>");
        piece(out, 4, element("cbc:ID", "urn:oasis:names:specification:ubl:signature:Invoice"));
        piece(out, 4, element("cbc:SignatureMethod", "urn:oasis:names:specification:ubl:dsig:enveloped:xades"));
        piece(out, 2, "</cac:Signature>");
    }

    // Seller.
    piece(out, 2, "<cac:AccountingSupplierParty><cac:Party>");
    if (const std::string crn = settingOr(settings, "zatca.reg_number"); !crn.empty())
        piece(out, 4, "<cac:PartyIdentification><cbc:ID schemeID=\"CRN\">" + esc(crn) + "</cbc:ID></cac:PartyIdentification>");
    // The seller's address elements are written even when a setting is empty, unlike the
    // registration number above. sellerRulesProblem is the check that names such a gap before an
    // invoice is made.
    piece(out, 4, "<cac:PostalAddress>");
    piece(out, 6, element("cbc:StreetName", esc(settingOr(settings, "zatca.street"))));
    piece(out, 6, element("cbc:BuildingNumber", esc(settingOr(settings, "zatca.building_no"))));
    piece(out, 6, element("cbc:CitySubdivisionName", esc(settingOr(settings, "zatca.district"))));
    piece(out, 6, element("cbc:CityName", esc(settingOr(settings, "zatca.city"))));
    piece(out, 6, element("cbc:PostalZone", esc(settingOr(settings, "zatca.postal_code"))));
    piece(out, 6, "<cac:Country><cbc:IdentificationCode>SA</cbc:IdentificationCode></cac:Country>");
    piece(out, 4, "</cac:PostalAddress>");
    // The bill receipt reads the same two settings in the same order in deskVatNumber; a change to
    // one needs the other, or paper and invoice could name different numbers.
    const std::string sellerVat = settingOr(settings, "zatca.tax_number", settingOr(settings, "tax.number1"));
    piece(out, 4,
          "<cac:PartyTaxScheme><cbc:CompanyID>" + esc(sellerVat) +
              "</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>");
    piece(out, 4,
          "<cac:PartyLegalEntity><cbc:RegistrationName>" + esc(settingOr(settings, "company.name")) +
              "</cbc:RegistrationName></cac:PartyLegalEntity>");
    piece(out, 2, "</cac:Party></cac:AccountingSupplierParty>");

    // Buyer.
    piece(out, 2, "<cac:AccountingCustomerParty><cac:Party>");
    if (const std::string idNo = trimmed(document.buyer_id_no); !idNo.empty()) {
        std::string scheme = trimmed(document.buyer_id_type);
        // A buyer's number without a type is declared as a national id. Without a number nothing
        // is written, even if a type is set.
        if (scheme.empty()) scheme = "NAT";
        piece(out, 4,
              "<cac:PartyIdentification><cbc:ID schemeID=\"" + esc(scheme) + "\">" + esc(idNo) +
                  "</cbc:ID></cac:PartyIdentification>");
    }
    // Only a standard invoice carries the buyer's address, and only when a street or a city is
    // known; a postal code alone does not bring it in. Empty parts are skipped, unlike those of
    // the seller.
    if (standard && (!document.street.empty() || !document.city.empty())) {
        piece(out, 4, "<cac:PostalAddress>");
        // The order of this table is the order of the written elements. It holds pointers into the
        // document, so no text is copied.
        const std::pair<std::string_view, const std::string*> address[] = {
            {"cbc:StreetName", &document.street},       {"cbc:BuildingNumber", &document.building_no},
            {"cbc:CitySubdivisionName", &document.district}, {"cbc:CityName", &document.city},
            {"cbc:PostalZone", &document.postal_code}};
        for (const auto& [name, value] : address)
            if (!value->empty()) piece(out, 6, element(name, esc(*value)));
        piece(out, 6, "<cac:Country><cbc:IdentificationCode>SA</cbc:IdentificationCode></cac:Country>");
        piece(out, 4, "</cac:PostalAddress>");
    }
    // Only a Saudi VAT number (15 digits, first and last 3) is the buyer's VAT; anything else typed there is
    // left out rather than sent as one.
    if (isSaudiVatNumber(document.partner_vat))
        piece(out, 4,
              "<cac:PartyTaxScheme><cbc:CompanyID>" + esc(normalizedVatNumber(document.partner_vat)) +
                  "</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>");
    piece(out, 4,
          "<cac:PartyLegalEntity><cbc:RegistrationName>" +
              esc(document.partner_name.empty() ? std::string("عميل قطاعي") : document.partner_name) +
              "</cbc:RegistrationName></cac:PartyLegalEntity>");
    piece(out, 2, "</cac:Party></cac:AccountingCustomerParty>");

    piece(out, 2, "<cac:Delivery>" + element("cbc:ActualDeliveryDate", issueDate) + "</cac:Delivery>");
    piece(out, 2, "<cac:PaymentMeans>");
    piece(out, 4, element("cbc:PaymentMeansCode", paymentMeansCode(document.payment_method)));
    if (note) piece(out, 4, element("cbc:InstructionNote", reason));
    piece(out, 2, "</cac:PaymentMeans>");

    // Document charges and allowances: each carries the tax category of the group it is booked to.
    // The reason codes are the charge codes the authority's rules ask for: "ABK" (miscellaneous) for the
    // excise, "ADR" (other services) for added charges such as delivery or service.
    auto documentCharge = [&](std::string_view code, std::string_view why, Halalas amount, int group) {
        // The group must be a valid index into the merged groups, as it is not checked here; a
        // negative one would become a huge index. Code and reason are fixed texts from the calls
        // below and are not escaped.
        const InvoiceGroupFigures& g = f.groups[static_cast<std::size_t>(group)];
        piece(out, 2, "<cac:AllowanceCharge>");
        piece(out, 4, element("cbc:ChargeIndicator", "true"));
        piece(out, 4, element("cbc:AllowanceChargeReasonCode", code));
        piece(out, 4, element("cbc:AllowanceChargeReason", why));
        piece(out, 4, amountElement("cbc:Amount", amount));
        piece(out, 4, "<cac:TaxCategory>");
        categoryPieces(out, 6, g.zeroRated, g.rate, zeroOfGroup(g), true);
        piece(out, 4, "</cac:TaxCategory>");
        piece(out, 2, "</cac:AllowanceCharge>");
    };
    // Excise is written once for each group that has some, so each charge stands in the tax
    // category its goods belong to. The added charges are one amount booked to a single group.
    for (std::size_t g = 0; g < f.groups.size(); ++g)
        if (f.groups[g].excise > 0) documentCharge("ABK", "Excise tax", f.groups[g].excise, static_cast<int>(g));
    if (f.extras > 0) documentCharge("ADR", "Added charges", f.extras, f.extrasGroup);
    for (const InvoiceGroupFigures& g : f.groups) {
        // Discounts are split by group for the same reason, and a group without one writes
        // nothing.
        if (g.discount <= 0) continue;
        piece(out, 2, "<cac:AllowanceCharge>");
        piece(out, 4, element("cbc:ChargeIndicator", "false"));
        piece(out, 4, element("cbc:AllowanceChargeReasonCode", "95"));
        piece(out, 4, element("cbc:AllowanceChargeReason", "discount"));
        piece(out, 4, amountElement("cbc:Amount", g.discount));
        piece(out, 4, "<cac:TaxCategory>");
        categoryPieces(out, 6, g.zeroRated, g.rate, zeroOfGroup(g), false);
        piece(out, 4, "</cac:TaxCategory>");
        piece(out, 2, "</cac:AllowanceCharge>");
    }

    // The VAT total is written twice, first alone and then with its breakdown. Both read the same
    // figure and both currencies are riyals, so the two cannot differ.
    piece(out, 2, "<cac:TaxTotal>" + amountElement("cbc:TaxAmount", f.vatTotal) + "</cac:TaxTotal>");
    piece(out, 2, "<cac:TaxTotal>");
    piece(out, 4, amountElement("cbc:TaxAmount", f.vatTotal));
    // One subtotal for each merged group, so no two of them share both category and percent.
    for (const InvoiceGroupFigures& g : f.groups) {
        piece(out, 4, "<cac:TaxSubtotal>");
        piece(out, 6, amountElement("cbc:TaxableAmount", g.taxable));
        piece(out, 6, amountElement("cbc:TaxAmount", g.vat));
        piece(out, 6, "<cac:TaxCategory>");
        categoryPieces(out, 8, g.zeroRated, g.rate, zeroOfGroup(g), true);
        piece(out, 6, "</cac:TaxCategory>");
        piece(out, 4, "</cac:TaxSubtotal>");
    }
    piece(out, 2, "</cac:TaxTotal>");

    piece(out, 2, "<cac:LegalMonetaryTotal>");
    piece(out, 4, amountElement("cbc:LineExtensionAmount", f.lineTotal));
    piece(out, 4, amountElement("cbc:TaxExclusiveAmount", f.taxExclusive));
    piece(out, 4, amountElement("cbc:TaxInclusiveAmount", f.taxInclusive));
    piece(out, 4, amountElement("cbc:AllowanceTotalAmount", f.allowanceTotal));
    // A charge total of zero is left out, while the allowance total above is always written.
    if (f.chargeTotal > 0) piece(out, 4, amountElement("cbc:ChargeTotalAmount", f.chargeTotal));
    piece(out, 4, amountElement("cbc:PrepaidAmount", 0));
    // Tests whether a rounding is present, not whether it differs from zero.
    if (f.rounding) piece(out, 4, amountElement("cbc:PayableRoundingAmount", *f.rounding));
    piece(out, 4, amountElement("cbc:PayableAmount", f.payable));
    piece(out, 2, "</cac:LegalMonetaryTotal>");

    for (std::size_t j = 0; j < lines.size(); ++j) {
        const InvoiceLineFigures& lf = f.lines[j];
        piece(out, 2, "<cac:InvoiceLine>");
        // Lines are numbered from 1 by their position in the list, so reordering the lines changes
        // their ids.
        piece(out, 4, element("cbc:ID", std::to_string(j + 1)));
        piece(out, 4, "<cbc:InvoicedQuantity unitCode=\"PCE\">" + quantityText(lines[j].qty) + "</cbc:InvoicedQuantity>");
        piece(out, 4, amountElement("cbc:LineExtensionAmount", lf.amount));
        // An allowance can exist without a discount: it is then the rounding difference of the
        // line, named "rounding" and written without a reason code.
        if (lf.allowance > 0) {
            piece(out, 4, "<cac:AllowanceCharge>");
            piece(out, 6, element("cbc:ChargeIndicator", "false"));
            if (lf.hasDiscount) piece(out, 6, element("cbc:AllowanceChargeReasonCode", "95"));
            piece(out, 6, element("cbc:AllowanceChargeReason", lf.hasDiscount ? "discount" : "rounding"));
            piece(out, 6, amountElement("cbc:Amount", lf.allowance));
            piece(out, 4, "</cac:AllowanceCharge>");
        }
        piece(out, 4, "<cac:TaxTotal>");
        piece(out, 6, amountElement("cbc:TaxAmount", lf.vat));
        piece(out, 6, amountElement("cbc:RoundingAmount", lf.withVat));
        piece(out, 4, "</cac:TaxTotal>");
        // The authority takes at most 1 000 characters of an item's name.
        piece(out, 4, "<cac:Item>" + element("cbc:Name", esc(std::string(utf8::prefix(lines[j].item_name, 1000)))));
        piece(out, 6, "<cac:ClassifiedTaxCategory>");
        // A line is declared in its group's category, so its breakdown holds it whatever the line carries itself
        // (a credit note's line typed without the reason its source's group declared).
        const InvoiceGroupFigures* group =
            lf.group >= 0 && static_cast<std::size_t>(lf.group) < f.groups.size() ? &f.groups[static_cast<std::size_t>(lf.group)] : nullptr;
        // A line without a valid group falls back on its own zero-rate flag, rate and exemption
        // code. With a group, the group's values win in all three places.
        const bool zeroLine = group ? group->zeroRated : lf.zeroRated;
        // Only the category letter is written here; the reason for a zero rate stands in the tax
        // subtotal of the group.
        piece(out, 8, element("cbc:ID", !zeroLine ? std::string("S")
                                        : group   ? esc(zeroOfGroup(*group).category)
                                                  : esc(zeroRateOf(settings, document, lines[j].vat_exempt_code).category)));
        piece(out, 8, element("cbc:Percent", percentText(group ? group->rate : lf.rate)));
        taxScheme(out, 8);
        piece(out, 6, "</cac:ClassifiedTaxCategory>");
        piece(out, 4, "</cac:Item>");
        piece(out, 4, "<cac:Price>" + amountElement("cbc:PriceAmount", lf.price) + "</cac:Price>");
        piece(out, 2, "</cac:InvoiceLine>");
    }
    piece(out, 0, "</Invoice>");
    return out;
}

}  // namespace tesvar
