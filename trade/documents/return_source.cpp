#include "trade/documents/return_source.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "accounting/common/amounts.h"
#include "accounting/posting/exact_document_figures.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "trade/documents/document_service.h"
#include "trade/documents/refund_method.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

namespace {

bool below(const ExactAmount& a, const ExactAmount& b) { return (a - b).isNegative(); }
ExactAmount exactHalalas(Halalas h) { return ExactAmount::whole(h) / ExactAmount::whole(100); }
Halalas halalasOf(const ExactAmount& a) {
    if (const auto h = a.halalas()) return *h;
    return toHalalas(a.toDouble());
}
// The least whole number of halalas not below the amount: a share of a line is held to the halala it
// reaches, so a return whose own figures were rounded once (its discount to the halala, then its net) is
// never refused for the fraction of a halala the two roundings leave.
Halalas halalasUpTo(const ExactAmount& a) {
    const Halalas h = halalasOf(a);
    return below(exactHalalas(h), a) ? h + 1 : h;
}

// A line's base quantity, its net after the document's discount and its VAT, exactly.
struct LineCharge {
    ExactAmount qty, net, vat;
};
LineCharge chargeOf(const DocumentLine& l, const ExactAmount& factor) {
    const DocumentLineSums share = documentLineShare(l);
    LineCharge c;
    c.qty = ExactAmount::of(lineBaseQuantity(l));
    c.net = share.subtotal * factor;
    c.vat = share.vat * factor / ExactAmount::whole(10000);
    return c;
}
bool isReturnableLine(const DocumentLine& l) { return l.item_id && l.qty != 0; }

const char* kSourceColumns =
    "i.id, i.doc_no, i.doc_date, i.net_total, i.partner_id, i.payment_method, "
    "COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name) AS partner_name";
}

Halalas SourceLineAllowance::netHalalas() const { return halalasOf(net); }
Halalas SourceLineAllowance::vatHalalas() const { return halalasOf(vat); }

const SourceLineAllowance* ReturnAllowances::line(std::int64_t lineNo) const {
    for (const SourceLineAllowance& l : lines)
        if (l.line_no == lineNo) return &l;
    return nullptr;
}

ReturnAllowances returnAllowances(const TradeDocument& source, const std::vector<TradeDocument>& earlierReturns) {
    ReturnAllowances out;
    const ExactAmount sourceFactor = exactDocumentDiscountFactor(source);
    out.factor = sourceFactor;
    std::int64_t place = 0;
    for (const DocumentLine& l : source.lines) {
        // A line is named by its place among the source's lines as stored (the save numbers them 1, 2, … in
        // their order), the place the picker shows it at.
        ++place;
        if (!isReturnableLine(l) || l.qty < 0) continue;
        const LineCharge c = chargeOf(l, sourceFactor);
        SourceLineAllowance a;
        a.line_no = place;
        a.item_id = *l.item_id;
        a.qty = c.qty;
        a.net = c.net;
        a.vat = c.vat;
        out.lines.push_back(a);
    }
    for (const TradeDocument& r : earlierReturns) {
        const ExactAmount factor = exactDocumentDiscountFactor(r);
        for (const DocumentLine& l : r.lines) {
            if (!isReturnableLine(l)) continue;
            const LineCharge c = chargeOf(l, factor);
            const Halalas net = halalasOf(c.net), vat = halalasOf(c.vat);
            ItemAllowanceTaken& item = out.taken[*l.item_id];
            item.qty += c.qty;
            item.net += net;
            item.vat += vat;
            if (!l.source_line_no) continue;
            for (SourceLineAllowance& a : out.lines)
                if (a.line_no == *l.source_line_no && a.item_id == *l.item_id) {
                    a.takenQty += c.qty;
                    a.takenNet += net;
                    a.takenVat += vat;
                    ++a.takenCount;
                }
        }
    }
    return out;
}

std::optional<ReturnAllowances> loadReturnAllowances(DataGateway& gateway, std::int64_t sourceId, std::int64_t excludeId) {
    auto load = [&](const Row& header) {
        TradeDocument d = tradeDocumentFromRow(header);
        for (const Row& r : gateway.query("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no, id",
                                          {header.integer("id")}))
            d.lines.push_back(documentLineFromRow(r));
        return d;
    };
    const Rows source = gateway.query("SELECT * FROM invoices WHERE id = ?", {sourceId});
    if (source.empty()) return std::nullopt;
    std::vector<TradeDocument> earlier;
    for (const Row& r : gateway.query("SELECT * FROM invoices WHERE source_doc_id = ? AND id <> ? AND "
                                      "COALESCE(status, '') <> 'draft' ORDER BY id",
                                      {sourceId, excludeId}))
        earlier.push_back(load(r));
    return returnAllowances(load(source.front()), earlier);
}

std::optional<ReturnValueRefusal> refuseReturnValues(const ReturnAllowances& allowances, const TradeDocument& ret) {
    const ExactAmount factor = exactDocumentDiscountFactor(ret);
    // The return's lines summed per source line they name, and per item for those naming none.
    struct Asked {
        std::int64_t item = 0;
        const SourceLineAllowance* line = nullptr;
        std::string name;
        ExactAmount qty, net, vat;
    };
    std::vector<Asked> asked;
    for (const DocumentLine& l : ret.lines) {
        if (!isReturnableLine(l)) continue;
        const SourceLineAllowance* line = l.source_line_no ? allowances.line(*l.source_line_no) : nullptr;
        if (line && line->item_id != *l.item_id) line = nullptr;
        auto it = std::find_if(asked.begin(), asked.end(),
                               [&](const Asked& a) { return a.item == *l.item_id && a.line == line; });
        if (it == asked.end()) {
            asked.push_back({*l.item_id, line, l.item_name, {}, {}, {}});
            it = asked.end() - 1;
        }
        const LineCharge c = chargeOf(l, factor);
        it->qty += c.qty;
        it->net += c.net;
        it->vat += c.vat;
    }
    for (const Asked& a : asked) {
        // The item's lines together, less what every earlier return of the item gave back.
        ExactAmount itemQty, dearestNet, dearestVat;
        Halalas itemNet = 0, itemVat = 0;
        bool sold = false;
        for (const SourceLineAllowance& l : allowances.lines) {
            if (l.item_id != a.item || !(ExactAmount() - l.qty).isNegative()) continue;
            sold = true;
            itemQty += l.qty;
            itemNet += l.netHalalas();
            itemVat += l.vatHalalas();
            if (below(dearestNet, l.net / l.qty)) dearestNet = l.net / l.qty;
            if (below(dearestVat, l.vat / l.qty)) dearestVat = l.vat / l.qty;
        }
        if (!sold) continue;  // the quantity check refuses an item the source does not hold
        const auto takenIt = allowances.taken.find(a.item);
        const ItemAllowanceTaken taken = takenIt == allowances.taken.end() ? ItemAllowanceTaken{} : takenIt->second;
        const Halalas itemLeftNet = itemNet - taken.net, itemLeftVat = itemVat - taken.vat;
        Halalas mostNet = 0, mostVat = 0;
        if (a.line) {
            const SourceLineAllowance& l = *a.line;
            const Halalas leftNet = l.netHalalas() - l.takenNet, leftVat = l.vatHalalas() - l.takenVat;
            if (below(a.qty, l.qty - l.takenQty)) {
                mostNet = std::min(halalasUpTo(l.net * a.qty / l.qty), leftNet);
                mostVat = std::min(halalasUpTo(l.vat * a.qty / l.qty), leftVat);
            } else {
                mostNet = leftNet;
                mostVat = leftVat;
            }
            mostNet = std::min(mostNet, itemLeftNet);
            mostVat = std::min(mostVat, itemLeftVat);
        } else if (below(a.qty, itemQty - taken.qty)) {
            mostNet = std::min(halalasUpTo(dearestNet * a.qty), itemLeftNet);
            mostVat = std::min(halalasUpTo(dearestVat * a.qty), itemLeftVat);
        } else {
            mostNet = itemLeftNet;
            mostVat = itemLeftVat;
        }
        const Halalas askedNet = halalasOf(a.net), askedVat = halalasOf(a.vat);
        if (askedNet > mostNet) return ReturnValueRefusal{a.item, a.name, false, askedNet, mostNet};
        if (askedVat > mostVat) return ReturnValueRefusal{a.item, a.name, true, askedVat, mostVat};
    }
    return std::nullopt;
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
    allowances_ = loadReturnAllowances(gateway_, id, 0);
    // A line keeps what the returns naming it took; what returns naming no line took of the item is shared
    // over its lines in line order, each line up to what is left of it.
    std::map<std::int64_t, double> left = takenQty_;
    std::vector<double> named(lines_.size(), 0.0);
    if (allowances_)
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (const SourceLineAllowance* a = allowances_->line(static_cast<std::int64_t>(i + 1));
                a && lines_[i].item_id && a->item_id == *lines_[i].item_id) {
                named[i] = a->takenQty.toDouble();
                left[a->item_id] -= named[i];
            }
    returnable_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const DocumentLine& l = lines_[i];
        const double factor = l.unit_factor > 0 ? l.unit_factor : 1;
        const double open = std::max(0.0, onStockScale(l.qty * factor - named[i]));
        double& taken = left[l.item_id.value_or(0)];
        const double usedHere = std::min(std::max(taken, 0.0), open);
        taken -= usedHere;
        returnable_.push_back(std::max(0.0, onStockScale(open - usedHere) / factor));
    }
    chosen_ = source;
    loading_ = false;
}

namespace {
// A line that takes the rest of a source line gives back what earlier returns left of its net and VAT: the
// halalas each return rounded up or down, and the one its own discount to the halala moved, are settled on
// the last, so the returns of a line add up to what the line charged (three returns of 2 of 6 at a VAT of
// 180.14 give back 60.05, 60.05 and 60.04). Only what rounding left is settled (a halala for each return at
// most), and the net never above the line's price.
// `F` is the return's own document discount factor (its share of the source's discount, to the halala).
void giveBackWhatIsLeft(DocumentLine& l, const ReturnAllowances& allowances, const ExactAmount& F) {
    const SourceLineAllowance* a = l.source_line_no ? allowances.line(*l.source_line_no) : nullptr;
    if (!a || !l.item_id || a->item_id != *l.item_id) return;
    if (below(ExactAmount::of(lineBaseQuantity(l)), a->qty - a->takenQty)) return;
    if (!F.valid() || F.isZero() || F.isNegative()) return;
    const Halalas leftNet = a->netHalalas() - a->takenNet, leftVat = a->vatHalalas() - a->takenVat;
    auto settles = [&](Halalas has, Halalas left) {
        return has != left && left >= 0 && std::llabs(left - has) <= a->takenCount + 1;
    };
    if (settles(halalasOf(chargeOf(l, F).net), leftNet)) {
        const ExactAmount discount = ExactAmount::of(l.qty) * ExactAmount::of(l.price) - exactHalalas(leftNet) / F;
        if (discount.valid() && !discount.isNegative()) l.discount_value = discount.toDouble();
    }
    if (settles(halalasOf(chargeOf(l, F).vat), leftVat)) {
        const ExactAmount declared = exactHalalas(leftVat) / F;
        if (declared.valid()) l.declared_vat = declared.toDouble();
    }
}
}  // namespace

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
        const ExactAmount share = l.qty != 0 ? ExactAmount::of(quantities[i]) / ExactAmount::of(l.qty) : ExactAmount();
        // The line's own discount as an amount, in proportion to what is returned.
        const ExactAmount discount = exactLineDiscount(l) * share;
        l.discount_value = discount.valid() ? discount.toDouble() : 0;
        l.discount_rate = 0;
        // A VAT the line carried as charged elsewhere (a stay's night) goes back in the same proportion.
        if (l.declared_vat)
            l.declared_vat = l.qty != 0 ? fromHalalas(mulDivHalalas(toHalalas(*l.declared_vat), quantities[i], l.qty)) : 0.0;
        l.qty = quantities[i];
        l.cost = 0;
        l.source_line_no = static_cast<std::int64_t>(i + 1);
        if (allowances_) giveBackWhatIsLeft(l, *allowances_, allowances_->factor);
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
        // The source's document discount in proportion to the returned subtotal, to the halala: the discount
        // of a document is an amount the editor shows and saves as typed.
        const double sourceSubtotal = readNumberCell(s["total_before"]);
        const double sourceDiscount = readNumberCell(s["discount_value"]);
        if (sourceSubtotal > 0 && sourceDiscount > 0)
            d.discount_value = fromHalalas(amountTimes(sourceDiscount, documentSubtotal(d), sourceSubtotal));
        // A line that takes the rest of its source line gives back what earlier returns left under the
        // return's own discount; its net moves the factor a little, so it is settled again until it holds.
        if (const auto allowances = loadReturnAllowances(gateway, choice.source_id, 0))
            for (int round = 0; round < 3; ++round) {
                const ExactAmount factor = exactDocumentDiscountFactor(d);
                for (DocumentLine& l : d.lines) giveBackWhatIsLeft(l, *allowances, factor);
            }
    }
    d.notes = "مرتجع من فاتورة " + choice.doc_no;
    if (d.payment_method == "credit") d.paid_amount = 0;
    return d;
}

}  // namespace tesvar
