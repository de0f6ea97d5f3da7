#include "trade/documents/return_source.h"

#include <stdexcept>

#include "accounting/common/amounts.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "trade/documents/document_service.h"
#include "trade/documents/refund_method.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

namespace {
const char* kSourceColumns =
    "i.id, i.doc_no, i.doc_date, i.net_total, i.partner_id, i.payment_method, "
    "COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name) AS partner_name";
}

ReturnSourcePicker::ReturnSourcePicker(DataGateway& gateway, std::vector<std::string> sourceKinds,
                                       std::optional<std::int64_t> partnerId)
    : gateway_(gateway), kinds_(std::move(sourceKinds)), partnerId_(partnerId) {}

const std::string& ReturnSourcePicker::sourceKind() {
    if (!kind_) {
        if (kinds_.empty()) throw std::out_of_range("return source picker without a source kind");
        kind_ = kinds_.front();
    }
    return *kind_;
}

void ReturnSourcePicker::loadSourceInvoices() {
    loading_ = true;
    std::string sql = std::string("SELECT ") + kSourceColumns +
                      " FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id WHERE i.kind = ? AND i.status <> 'draft'";
    Args args{sourceKind()};
    if (partnerId_) {
        sql += " AND i.partner_id = ?";
        args.push_back(*partnerId_);
    }
    const std::string text = trimmed(searchText);
    if (!text.empty()) {
        const std::string pattern = "%" + text + "%";
        sql += " AND (i.doc_no LIKE ? OR COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name) LIKE ? "
               "OR COALESCE(NULLIF(i.buyer_phone, ''), p.mobile) LIKE ?)";
        args.insert(args.end(), {pattern, pattern, pattern});
    }
    sql += " ORDER BY i.doc_date DESC, i.id DESC LIMIT " + std::to_string(kMaxSourceRows);
    invoices_ = gateway_.query(sql, args);
    loading_ = false;
}

void ReturnSourcePicker::findSourceInvoiceByNumber(const std::string& typed) {
    const std::string text = trimmed(typed);
    if (text.empty()) return;
    const Rows rows = gateway_.query(std::string("SELECT ") + kSourceColumns +
                                         " FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id "
                                         "WHERE i.kind = ? AND i.doc_no = ? AND i.status <> 'draft' LIMIT 1",
                                     {sourceKind(), text});
    if (!rows.empty()) return loadSourceInvoiceLines(rows.front());
    searchText = text;
    loadSourceInvoices();
}

void ReturnSourcePicker::openSourceInvoice(std::int64_t id) {
    const Rows rows = gateway_.query(std::string("SELECT ") + kSourceColumns +
                                         ", i.kind FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id "
                                         "WHERE i.id = ? AND i.status <> 'draft'",
                                     {id});
    if (rows.empty()) return loadSourceInvoices();
    loadSourceInvoiceLines(rows.front());
}

void ReturnSourcePicker::loadSourceInvoiceLines(const Row& source) {
    loading_ = true;
    const std::int64_t id = source.integer("id");
    lines_.clear();
    for (const Row& r : gateway_.query("SELECT l.*, it.code AS item_code, it.name AS item_name FROM invoice_lines l "
                                       "LEFT JOIN items it ON it.id = l.item_id WHERE l.invoice_id = ? ORDER BY l.line_no",
                                       {id}))
        lines_.push_back(documentLineFromRow(r));
    // The save's rule: base units, saved returns only. The picker has no return of its own yet.
    takenQty_.clear();
    for (const auto& [item, q] : returnedBaseQuantities(gateway_, id, 0)) takenQty_[item] = q;
    // Shared over the item's lines in line order, each line up to its own base quantity.
    std::map<std::int64_t, double> left = takenQty_;
    returnable_.clear();
    for (const DocumentLine& l : lines_) {
        const double factor = l.unit_factor > 0 ? l.unit_factor : 1;
        const double base = l.qty * factor;
        double& taken = left[l.item_id.value_or(0)];
        const double usedHere = std::min(std::max(taken, 0.0), std::max(base, 0.0));
        taken -= usedHere;
        returnable_.push_back(std::max(0.0, (base - usedHere) / factor));
    }
    chosen_ = source;
    loading_ = false;
}

ReturnSourceChoice ReturnSourcePicker::choose(const std::vector<double>& quantities) const {
    ReturnSourceChoice c;
    if (!chosen_) return c;
    c.source_id = chosen_->integer("id");
    c.doc_no = chosen_->text("doc_no");
    if (!(*chosen_)["partner_id"].isNull()) c.partner_id = chosen_->integer("partner_id");
    c.partner_name = chosen_->text("partner_name");
    const std::string method = chosen_->text("payment_method");
    c.payment_method = method.empty() ? "cash" : method;
    for (std::size_t i = 0; i < lines_.size() && i < quantities.size(); ++i) {
        if (quantities[i] <= 0) continue;
        DocumentLine l = lines_[i];
        // The line's own discount as an amount, in proportion to what is returned.
        const double discount = lineDiscountAmount(l);
        l.discount_value = l.qty != 0 ? discount * quantities[i] / l.qty : 0;
        l.discount_rate = 0;
        // A VAT the line carried as charged elsewhere (a stay's night) goes back in the same proportion.
        if (l.declared_vat) l.declared_vat = l.qty != 0 ? roundToHalalas(*l.declared_vat * quantities[i] / l.qty) : 0.0;
        l.qty = quantities[i];
        l.cost = 0;
        c.lines.push_back(l);
    }
    // The refund goes back the way the sale took it: of a sale paid in several ways (stored as "cash" with
    // a row per way), cash only while the cash it took covers what comes back.
    TradeDocument back;
    back.lines = c.lines;
    c.payment_method = refundMethodOfSale(gateway_, c.source_id, c.payment_method, toHalalas(documentNetTotal(back)));
    return c;
}

TradeDocument returnDocumentFromChoice(DataGateway& gateway, const ReturnSourceChoice& choice, std::string_view returnKind) {
    TradeDocument d = newTradeDocument(returnKind);
    d.source_doc_id = choice.source_id;
    d.partner_id = choice.partner_id;
    d.payment_method = choice.payment_method;
    d.lines = choice.lines;
    const Rows src = gateway.query(
        "SELECT warehouse_id, currency_id, rate, total_before, discount_value, buyer_name, buyer_phone, cost_center_id "
        "FROM invoices WHERE id = ?",
        {choice.source_id});
    if (!src.empty()) {
        const Row& s = src.front();
        if (!s["warehouse_id"].isNull()) d.warehouse_id = s.integer("warehouse_id");
        if (!s["currency_id"].isNull()) d.currency_id = s.integer("currency_id");
        if (!s["cost_center_id"].isNull()) d.cost_center_id = s.integer("cost_center_id");
        d.rate = readNumberCell(s["rate"]);
        d.buyer_name = s.text("buyer_name");
        d.buyer_phone = s.text("buyer_phone");
        // The source's document discount, in proportion to the returned subtotal.
        const double sourceSubtotal = readNumberCell(s["total_before"]);
        const double sourceDiscount = readNumberCell(s["discount_value"]);
        if (sourceSubtotal > 0 && sourceDiscount > 0) d.discount_value = sourceDiscount * documentSubtotal(d) / sourceSubtotal;
    }
    d.notes = "مرتجع من فاتورة " + choice.doc_no;
    if (d.payment_method == "credit") d.paid_amount = 0;
    return d;
}

}  // namespace tesvar
