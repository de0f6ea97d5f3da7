/*
 * Turns stored rows and typed text into trading document records and derives the small facts that
 * lists, permission checks and printouts need. In the row readers, amounts, rates and quantities
 * go from readNumberCell to readOptionalNumberCell, which hands text to readTypedNumber, and that
 * parses what asciiNumberText has normalised. A document, its lines and its payments are read
 * separately, and joining them is left to the caller. The functions share no state.
 */
#include "trade/documents/trading_document.h"

#include <charconv>
#include <cmath>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "accounting/common/amounts.h"
#include "trade/documents/invoice_figures.h"

namespace tesvar {

TradeDocument newTradeDocument(std::string_view kind) {
    TradeDocument d;
    d.kind = std::string(kind);
    d.doc_date = todayIsoDate();
    d.status = "open";
    return d;
}

bool isSalesSideKind(std::string_view k) { return k == "sale" || k == "sale_return" || k == "quote" || k == "sale_order"; }

bool dropExemptionOffZeroRate(DocumentLine& line) {
    if (!line.vat_exempt_code || isZeroRate(line.tax_rate)) return false;
    line.vat_exempt_code.reset();
    return true;
}

std::string documentEditPermission(std::string_view k) {
    if (k == "sale" || k == "quote" || k == "sale_order") return "inv.sale.edit";
    if (k == "purchase" || k == "purchase_order") return "inv.purchase.edit";
    if (k == "sale_return") return "inv.sale_return";
    if (k == "purchase_return") return "inv.return";
    // Any kind not matched above lands here, an unknown or misspelled one included, so a new kind
    // needs its own branch if it is to require another right.
    return "inv.transfer";
}

namespace {

// The ASCII form of a typed number: Arabic-Indic (U+0660…) and Persian (U+06F0…) digits, the Arabic
// decimal separator U+066B as "."; thousands separators "," and U+066C, blanks and direction marks dropped.
std::string asciiNumberText(std::string_view s) {
    // The result holds ASCII only. A character that has no place in a number becomes the byte 1,
    // which from_chars cannot read, so the whole text is refused; dropping it silently would turn
    // a wrong entry into a plausible number. For example "١٢٬٣٤٥٫٥" becomes "12345.5".
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            // A comma is dropped wherever it stands, so "1,250" becomes 1250. Other ASCII, letters
            // included, passes through and is left for the parser to judge.
            if (c != ',' && c != ' ' && c != '\t') out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Each digit block lies in order in UTF-8, so the distance from its zero is the digit: D9
        // A3 gives '3'. The length test keeps a cut-off text from being read past its end.
        if (i + 1 < s.size() && (c == 0xD9 || c == 0xDB)) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (c == 0xD9 && d >= 0xA0 && d <= 0xA9) out.push_back(static_cast<char>('0' + (d - 0xA0)));
            else if (c == 0xDB && d >= 0xB0 && d <= 0xB9) out.push_back(static_cast<char>('0' + (d - 0xB0)));
            else if (c == 0xD9 && d == 0xAB) out.push_back('.');
            else if (c == 0xD9 && d == 0xAC) {}  // Arabic thousands separator
            else out.append("\x01");            // anything else spoils the number
            i += 2;
            continue;
        }
        // Three-byte marks: no-break and thin spaces, the direction marks.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) { i += 2; continue; }
        if (c == 0xE2 && i + 2 < s.size()) {
            const unsigned char b = static_cast<unsigned char>(s[i + 1]), d = static_cast<unsigned char>(s[i + 2]);
            if (b == 0x80 && (d == 0x8E || d == 0x8F || d == 0xAF || d == 0x89 || d == 0xAA || d == 0xAB || d == 0xAC)) {
                i += 3;
                continue;
            }
        }
        out.append("\x01");
        ++i;
    }
    return out;
}

}  // namespace

std::optional<double> readTypedNumber(std::string_view typed) {
    const std::string text = asciiNumberText(typed);
    // Text made only of blanks, separators or marks is empty by now; it gives none, and the
    // pointer below may be dereferenced.
    if (text.empty()) return std::nullopt;
    double out = 0;
    const char* first = text.data();
    // from_chars takes a leading minus but not a leading plus.
    if (*first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), out);
    // Three ways to fail: no number or one out of range such as 1e999, text left over as in
    // "12kg", and the words inf and nan, which from_chars accepts as doubles.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

// None stands for a null cell only. Text that cannot be read gives 0, so callers that must tell a
// bad entry from a zero need readTypedNumber.
std::optional<double> readOptionalNumberCell(const Value& v) {
    if (v.isNull()) return std::nullopt;
    if (v.isInt()) return static_cast<double>(v.intValue());
    if (v.isReal()) return v.realValue();
    return readTypedNumber(v.toText()).value_or(0.0);
}

double readNumberCell(const Value& v) { return readOptionalNumberCell(v).value_or(0.0); }

namespace {
std::optional<std::string> optionalText(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return v.toText();
}
std::optional<std::int64_t> optionalId(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return toIntOrZero(v);
}
}  // namespace

DocumentPayment documentPaymentFromRow(const Row& row) {
    DocumentPayment p;
    p.method = row.text("method");
    p.amount = readNumberCell(row["amount"]);
    p.reference = optionalText(row["reference"]);
    p.note = optionalText(row["note"]);
    return p;
}

DocumentLine documentLineFromRow(const Row& row) {
    DocumentLine l;
    // A null item_id becomes 0 and not none, unlike the other ids here, so a line read from a row
    // has item_id set in either case.
    l.item_id = row["item_id"].isNull() ? std::optional<std::int64_t>(0) : std::optional<std::int64_t>(row.integer("item_id"));
    l.item_code = row.text("item_code");
    const std::string own = row.text("line_name");
    l.item_name = own.empty() ? row.text("item_name") : own;
    l.unit_name = row.text("unit_name");
    l.qty = readNumberCell(row["qty"]);
    l.unit_factor = readNumberCell(row["unit_factor"]);
    l.price = readNumberCell(row["price"]);
    l.discount_rate = readNumberCell(row["discount_rate"]);
    l.discount_value = readNumberCell(row["discount_value"]);
    l.tax_rate = readNumberCell(row["tax_rate"]);
    l.tax2_rate = readNumberCell(row["tax2_rate"]);
    l.cost = readNumberCell(row["cost"]);
    if (!row["serial"].isNull()) l.serial = row.text("serial");
    l.expiry = optionalText(row["expiry"]);
    l.note = optionalText(row["note"]);
    l.warranty_policy_id = optionalId(row["warranty_policy_id"]);
    l.consume_item_id = optionalId(row["consume_item_id"]);
    // Null stays none here and for the declared VAT, where readNumberCell would turn a missing
    // figure into a stated 0.
    l.consume_qty = readOptionalNumberCell(row["consume_qty"]);
    l.declared_vat = readOptionalNumberCell(row["vat_declared"]);
    l.vat_exempt_code = optionalText(row["vat_exempt_code"]);
    l.source_line_no = optionalId(row["source_line_no"]);
    return l;
}

TradeDocument tradeDocumentFromRow(const Row& row) {
    TradeDocument d;
    d.id = row.integer("id");
    d.kind = row.text("kind");
    d.doc_no = row.text("doc_no");
    d.doc_date = row.text("doc_date");
    d.created_at = optionalText(row["created_at"]);
    d.partner_id = optionalId(row["partner_id"]);
    d.warehouse_id = optionalId(row["warehouse_id"]);
    d.warehouse_to_id = optionalId(row["warehouse_to_id"]);
    d.currency_id = optionalId(row["currency_id"]);
    d.rate = readNumberCell(row["rate"]);
    d.payment_method = row.text("payment_method");
    // Read back so that a re-save keeps the stored payment term instead of erasing it.
    d.payment_term_id = optionalId(row["payment_term_id"]);
    d.cost_center_id = optionalId(row["cost_center_id"]);
    d.branch_id = optionalId(row["branch_id"]);
    d.shift_id = optionalId(row["shift_id"]);
    d.order_type = optionalText(row["order_type"]);
    d.table_name = optionalText(row["table_name"]);
    d.buyer_name = row.text("buyer_name");
    d.buyer_phone = row.text("buyer_phone");
    d.vat_exempt_code = optionalText(row["vat_exempt_code"]);
    d.buyer_id_type = optionalText(row["buyer_id_type"]);
    d.buyer_id_no = optionalText(row["buyer_id_no"]);
    d.reason = optionalText(row["reason"]);
    d.price_level = static_cast<int>(row.integer("price_level"));
    // Read first because discount_value depends on it: rate 5 with a stored value of 12.34 gives 0
    // as the value, rate 0 gives 12.34.
    d.discount_rate = readNumberCell(row["discount_rate"]);
    // A document discounted by a rate is read by its rate: the amount stored beside it is the discount its
    // figures declared, in halalas, and read as the amount it would discount the lines by a fraction less.
    d.discount_value = d.discount_rate > 0 ? 0.0 : readNumberCell(row["discount_value"]);
    d.extra_value = readNumberCell(row["extra_value"]);
    d.rounding_value = readNumberCell(row["rounding_value"]);
    d.paid_amount = readNumberCell(row["paid_amount"]);
    d.status = row["status"].isNull() || row.text("status").empty() ? "open" : row.text("status");
    d.source_doc_id = optionalId(row["source_doc_id"]);
    d.notes = optionalText(row["notes"]);
    return d;
}

bool applyWalkInBuyer(PartyBlock& party, const TradeDocument& d) {
    const std::string name = trimmed(d.buyer_name), phone = trimmed(d.buyer_phone);
    if (name.empty() && phone.empty()) return false;
    // The partner's identity must go before the buyer is written, else his tax number or address
    // would print beside another person's name. Keys outside the list stay as they are.
    for (const char* key : {"tax_number", "commercial_reg", "building_no", "street", "district", "city", "postal_code",
                            "address", "phone"})
        party.erase(key);
    party["name"] = name.empty() ? phone : name;
    // Written even when empty, so the partner's own mobile does not remain. With only a phone
    // given, it serves as both name and mobile.
    party["mobile"] = phone;
    return true;
}

// Not cut off at zero: 1150 less 500 paid, 300 collected and 400 returned gives -50.
double invoiceOutstanding(const Row& row) {
    return row.number("net_total") - row.number("paid_amount") - row.number("collected") -
           row.number("returned");
}

// The method "credit" decides alone, even when the document is fully paid. Otherwise a cash
// document of 115.00 with 100.00 paid counts as credit, and one paid in full or above does not.
// Comparing halalas keeps tiny floating-point differences from making a paid document look short.
bool isCreditDocument(const TradeDocument& d) {
    return d.payment_method == "credit" || toHalalas(d.paid_amount) < toHalalas(documentNetTotal(d));
}

std::string saleTypeText(const TradeDocument& d) { return isCreditDocument(d) ? "آجلة" : "فورية"; }

double documentRemainingAmount(const TradeDocument& d) { return documentNetTotal(d) - d.paid_amount; }

std::optional<std::string> orderTypeLabel(std::string_view t) {
    if (t == "takeaway") return std::string("سفري");
    if (t == "delivery") return std::string("توصيل");
    if (t == "dine_in" || t == "dinein") return std::string("صالة");
    return std::nullopt;
}

}  // namespace tesvar
