#pragma once
// The trading document as the ledger reads it, the predicates that sort document kinds, and the one
// arithmetic of a document's totals that showing, printing, posting and reporting all share. None of these
// functions rounds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

struct DocumentLine {
    std::optional<std::int64_t> item_id;
    double qty = 0;
    double unit_factor = 1;
    double price = 0;
    double discount_rate = 0;
    double discount_value = 0;
    double tax_rate = 0;
    double tax2_rate = 0;
    std::string serial;
    double cost = 0;  // the line's total cost in base currency, set by the costing engine
    std::optional<std::int64_t> consume_item_id;
    // What the trading documents' editor, save and printing carry besides the ledger's figures.
    std::string item_code;
    std::string item_name;  // the printed name (invoice_lines.line_name)
    std::string unit_name;
    std::optional<std::string> expiry;
    std::optional<std::int64_t> warranty_policy_id;
    std::optional<std::string> warranty_label;  // display only, never stored
    std::optional<std::string> note;            // "هدية" marks a free gift line
    std::optional<double> consume_qty;          // cloth per base unit of the line's item
    // The VAT the line was already charged, rounded, where it was charged first (a stay's folio), before the
    // document's discount: taken as the line's VAT in place of its rate's, so the invoice carries what was
    // charged. None on every other line (invoice_lines.vat_declared).
    std::optional<double> declared_vat;
    // A 0 % line's own VAT exemption reason code (VATEX-SA-32, VATEX-SA-29 …), which the e-invoice declares
    // with its category; none: the document's, else the company's (invoice_lines.vat_exempt_code).
    std::optional<std::string> vat_exempt_code;
    // On a return: the place (1 for the first) among the source document's lines, in their stored order, of the
    // line it gives back, so its value is held to that line's and not to an average of the item's lines; none
    // when the return was typed without one (invoice_lines.source_line_no).
    std::optional<std::int64_t> source_line_no;
};

struct DocumentPayment {
    std::string method;
    double amount = 0;
    std::optional<std::string> reference;
    std::optional<std::string> note;
};

struct TradeDocument {
    std::optional<std::int64_t> id;
    std::string kind;
    std::string doc_no;
    std::string doc_date;
    std::optional<std::int64_t> partner_id;
    std::optional<std::int64_t> currency_id;
    double rate = 1;
    std::string payment_method = "cash";
    std::optional<std::int64_t> cost_center_id;
    std::optional<std::int64_t> branch_id;
    std::string buyer_name;
    std::string buyer_phone;
    std::vector<DocumentPayment> payments;
    double discount_rate = 0;
    double discount_value = 0;
    double extra_value = 0;
    // The part of extra_value that is the halalas a tax-inclusive price left over once its tax was rounded
    // (the guest paid them; no charge was added): posted as extra_value is, declared by the e-invoice as the
    // payable's rounding. Never more than extra_value; 0 on every document saved before it existed.
    double rounding_value = 0;
    double paid_amount = 0;
    std::string status = "open";
    std::vector<DocumentLine> lines;
    // The invoice row's cash and bank accounts, when the caller already holds them (a document inserted in
    // the same save); otherwise the posting reads them from the invoices row.
    std::optional<std::int64_t> cash_account_id;
    std::optional<std::int64_t> bank_account_id;
    bool accountsKnown = false;
    // The remaining columns of the invoices row that the trading documents' save writes and loading reads.
    std::optional<std::string> created_at;
    std::optional<std::int64_t> warehouse_id;
    std::optional<std::int64_t> warehouse_to_id;
    std::optional<std::int64_t> payment_term_id;
    std::optional<std::int64_t> shift_id;
    std::optional<std::string> order_type;
    std::optional<std::string> table_name;
    std::optional<std::string> vat_exempt_code;
    std::optional<std::string> buyer_id_type;
    std::optional<std::string> buyer_id_no;
    std::optional<std::string> reason;
    int price_level = 1;
    std::optional<std::int64_t> source_doc_id;
    std::optional<std::string> notes;
};

bool isTradingKind(std::string_view kind);
bool isReturnKind(std::string_view kind);
bool isOrderKind(std::string_view kind);
bool isStockVoucherKind(std::string_view kind);
bool isStockInwardKind(std::string_view kind);
bool isStockOutwardKind(std::string_view kind);

// The Arabic title of a document kind; any other kind unchanged.
std::string documentKindTitle(std::string_view kind);

double lineDiscountAmount(const DocumentLine& line);
double lineNet(const DocumentLine& line);
double lineExciseAmount(const DocumentLine& line);
double lineAmountWithExcise(const DocumentLine& line);
double lineVatAmount(const DocumentLine& line);
// Stock quantities live on one fixed scale, thousandths of the base unit, so that 0.3 − 0.1 − 0.2 is 0
// and a balance compares equal to what a line asks for. The stored value stays a plain real.
inline constexpr double kStockQuantityScale = 1000;
double onStockScale(double quantity);
// qty × unit factor (a factor not above 0 counting 1), on the stock scale.
double lineBaseQuantity(const DocumentLine& line);
std::vector<std::string> lineSerialNumbers(const DocumentLine& line);

// Whether a line is one documentItemLines keeps (an item, a quantity other than zero).
bool isDocumentItemLine(const DocumentLine& line);
std::vector<DocumentLine> documentItemLines(const TradeDocument& document);
double documentSubtotal(const TradeDocument& document);
double documentDiscountAmount(const TradeDocument& document);
double documentDiscountFactor(const TradeDocument& document);
double documentExciseTotal(const TradeDocument& document);
double documentVatTotal(const TradeDocument& document);
double documentNetTotal(const TradeDocument& document);

// "bank" is read as "transfer"; every other key unchanged.
std::string normalizePaymentMethod(std::string_view method);
// The built-in short title of a method (custom labels are the payment-methods screen's and not known here).
std::string paymentMethodShortTitle(std::string_view method);

}  // namespace tesvar
