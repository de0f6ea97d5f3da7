#include "trade/documents/return_source.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "accounting/common/amounts.h"
#include "accounting/posting/exact_document_figures.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "trade/documents/document_service.h"
#include "trade/documents/refund_method.h"
#include "trade/documents/stored_figures.h"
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
ExactAmount unitFactorOf(const DocumentLine& l) { return ExactAmount::of(l.unit_factor <= 0 ? 1 : l.unit_factor); }
ExactAmount atMost(const ExactAmount& a, const ExactAmount& b) { return below(b, a) ? b : a; }
// A quantity asked back beyond what is left of a line by no more than this is binary noise of the sums of
// stored quantities, as the save's quantity check reads it.
const ExactAmount& quantitySlack() {
    static const ExactAmount s = ExactAmount::whole(1) / ExactAmount::whole(10000);
    return s;
}

// The part of a document's added amount it marks as a rounding, in halalas: never above the added amount.
Halalas markedRoundingOf(const TradeDocument& d) {
    return std::clamp<Halalas>(toHalalas(d.rounding_value), 0, std::max<Halalas>(toHalalas(d.extra_value), 0));
}
// What a sale rounded up to a whole unit of what the buyer paid: the part of its added amount it marks so,
// or else an added amount below one unit that leaves its payable a whole unit (the till's and the editor's
// rounding up both add the difference to the next unit as an untaxed added amount).
Halalas sourceRoundingOf(const TradeDocument& source) {
    if (const Halalas marked = markedRoundingOf(source); marked > 0) return marked;
    const Halalas added = toHalalas(source.extra_value);
    if (added <= 0 || added >= 100) return 0;
    return makeDocumentFigures(source).payable() % 100 == 0 ? added : 0;
}

const char* kSourceColumns =
    "i.id, i.doc_no, i.doc_date, i.net_total, i.partner_id, i.payment_method, "
    "COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name) AS partner_name";
}

Halalas SourceLineAllowance::netHalalas() const { return halalasOf(net); }
Halalas SourceLineAllowance::vatHalalas() const { return halalasOf(vat); }

const SourceLineAllowance* ReturnAllowances::line(std::int64_t lineNo) const {
    if (lineNo < 0 || lineNo >= static_cast<std::int64_t>(index.size())) return nullptr;
    const std::int64_t at = index[static_cast<std::size_t>(lineNo)];
    return at < 0 ? nullptr : &lines[static_cast<std::size_t>(at)];
}
SourceLineAllowance* ReturnAllowances::line(std::int64_t lineNo) {
    return const_cast<SourceLineAllowance*>(std::as_const(*this).line(lineNo));
}

ReturnAllowances returnAllowances(const TradeDocument& source, const std::vector<TradeDocument>& earlierReturns,
                                  std::int64_t ownId) {
    ReturnAllowances out;
    const ExactAmount sourceFactor = exactDocumentDiscountFactor(source);
    out.factor = sourceFactor;
    const ExactAmount hundred = ExactAmount::whole(100);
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
        a.price = ExactAmount::of(l.price);
        a.unitFactor = unitFactorOf(l);
        a.taxRate = l.tax_rate;
        a.exciseRate = l.tax2_rate;
        a.net = c.net;
        a.vat = c.vat;
        const ExactAmount before = exactLineNet(l);
        a.discount = before - c.net;
        a.excise = c.net * ExactAmount::of(l.tax2_rate) / hundred;
        a.total = c.net + a.excise + c.vat;
        out.lines.push_back(a);
    }
    out.index.assign(static_cast<std::size_t>(place + 1), -1);
    for (std::size_t i = 0; i < out.lines.size(); ++i)
        out.index[static_cast<std::size_t>(out.lines[i].line_no)] = static_cast<std::int64_t>(i);
    for (std::size_t k = 0; k < out.lines.size(); ++k) out.linesOfItem[out.lines[k].item_id].push_back(k);
    for (const SourceLineAllowance& l : out.lines) {
        ItemAllowanceSold& item = out.sold[l.item_id];
        item.qty += l.qty;
        item.net += l.netHalalas();
        item.vat += l.vatHalalas();
        if (below(item.dearestNet, l.net / l.qty)) item.dearestNet = l.net / l.qty;
        if (below(item.dearestVat, l.vat / l.qty)) item.dearestVat = l.vat / l.qty;
    }
    out.sourceRounding = sourceRoundingOf(source);
    std::map<std::int64_t, ExactAmount> unnamed;  // per item, what returns before this one naming no line took
    for (const TradeDocument& r : earlierReturns) {
        out.givenRounding += markedRoundingOf(r);
        const bool before = ownId <= 0 || (r.id && *r.id < ownId);
        if (before) {
            const DocumentTotals totals = documentTotals(r);
            out.givenTotal += toHalalas(totals.net);
            out.givenDiscount += toHalalas(totals.discount);
            out.givenVat += toHalalas(totals.vat);
            out.givenExcise += toHalalas(totals.excise);
        }
        const ExactAmount factor = exactDocumentDiscountFactor(r);
        for (const DocumentLine& l : r.lines) {
            if (!isReturnableLine(l)) continue;
            const LineCharge c = chargeOf(l, factor);
            const Halalas net = halalasOf(c.net), vat = halalasOf(c.vat);
            ItemAllowanceTaken& item = out.taken[*l.item_id];
            item.qty += c.qty;
            item.net += net;
            item.vat += vat;
            SourceLineAllowance* a = l.source_line_no ? out.line(*l.source_line_no) : nullptr;
            if (!a || a->item_id != *l.item_id) {
                if (before) unnamed[*l.item_id] += c.qty;
                continue;
            }
            if (before) a->returnedQty += c.qty;
            a->takenQty += c.qty;
            a->takenNet += net;
            a->takenVat += vat;
            ++a->takenCount;
        }
    }
    // What returns naming no line took of an item is counted against its lines in line order, each up to
    // what is left of it; the last line takes what is beyond them all.
    std::map<std::int64_t, SourceLineAllowance*> lastOfItem;
    for (SourceLineAllowance& a : out.lines) {
        lastOfItem[a.item_id] = &a;
        auto it = unnamed.find(a.item_id);
        if (it == unnamed.end() || !(ExactAmount() - it->second).isNegative()) continue;
        ExactAmount open = a.qty - a.returnedQty;
        if (open.isNegative()) open = ExactAmount();
        const ExactAmount used = atMost(it->second, open);
        a.returnedQty += used;
        it->second = it->second - used;
    }
    for (const auto& [item, left] : unnamed)
        if ((ExactAmount() - left).isNegative())
            if (auto it = lastOfItem.find(item); it != lastOfItem.end()) it->second->returnedQty += left;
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
    return returnAllowances(load(source.front()), earlier, excludeId);
}

bool givesBackSourceLine(const ReturnAllowances& allowances, const DocumentLine& l) {
    if (!isReturnableLine(l) || l.qty < 0 || !l.source_line_no) return false;
    const SourceLineAllowance* a = allowances.line(*l.source_line_no);
    if (!a || a->item_id != *l.item_id) return false;
    const ExactAmount price = ExactAmount::of(l.price), factor = unitFactorOf(l);
    return (price - a->price).isZero() && (factor - a->unitFactor).isZero();
}

std::optional<ReturnValueRefusal> refuseReturnValues(const ReturnAllowances& allowances, const TradeDocument& ret) {
    const ExactAmount factor = exactDocumentDiscountFactor(ret);
    // The return's lines summed per source line they name, and per item for those naming none; a line that
    // gives back its source line carries the source's own figures and is not held to a cap.
    struct Asked {
        std::int64_t item = 0;
        const SourceLineAllowance* line = nullptr;
        std::string name;
        ExactAmount qty, net, vat;
    };
    std::vector<Asked> asked;
    std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> placeOf;  // (item, source line) → asked
    // What the lines giving back each source line ask of it: within what is left of the line they carry its
    // own figures; beyond it they are held to the caps like any other line.
    std::map<std::int64_t, ExactAmount> backOf;
    for (const DocumentLine& l : ret.lines)
        if (givesBackSourceLine(allowances, l)) backOf[*l.source_line_no] += ExactAmount::of(lineBaseQuantity(l));
    auto givenBack = [&](const DocumentLine& l) {
        if (!givesBackSourceLine(allowances, l)) return false;
        const SourceLineAllowance& a = *allowances.line(*l.source_line_no);
        return !below(a.qty - a.returnedQty + quantitySlack(), backOf[*l.source_line_no]);
    };
    for (const DocumentLine& l : ret.lines) {
        if (!isReturnableLine(l) || givenBack(l)) continue;
        const SourceLineAllowance* line = l.source_line_no ? allowances.line(*l.source_line_no) : nullptr;
        if (line && line->item_id != *l.item_id) line = nullptr;
        const auto key = std::make_pair(*l.item_id, line ? line->line_no : std::int64_t{0});
        auto [it, fresh] = placeOf.try_emplace(key, asked.size());
        if (fresh) asked.push_back({*l.item_id, line, l.item_name, {}, {}, {}});
        Asked& a = asked[it->second];
        const LineCharge c = chargeOf(l, factor);
        a.qty += c.qty;
        a.net += c.net;
        a.vat += c.vat;
    }
    for (const Asked& a : asked) {
        // The item's lines together, less what every earlier return of the item gave back.
        const auto soldIt = allowances.sold.find(a.item);
        if (soldIt == allowances.sold.end()) continue;  // the quantity check refuses an item the source does not hold
        const ItemAllowanceSold& sold = soldIt->second;
        const auto takenIt = allowances.taken.find(a.item);
        const ItemAllowanceTaken taken = takenIt == allowances.taken.end() ? ItemAllowanceTaken{} : takenIt->second;
        const Halalas itemLeftNet = sold.net - taken.net, itemLeftVat = sold.vat - taken.vat;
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
        } else if (below(a.qty, sold.qty - taken.qty)) {
            mostNet = std::min(halalasUpTo(sold.dearestNet * a.qty), itemLeftNet);
            mostVat = std::min(halalasUpTo(sold.dearestVat * a.qty), itemLeftVat);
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

namespace {
// Of each cumulative figure, what the quantities after this return come to, less what the returns before
// it gave back.
struct Cumulative {
    ExactAmount after;
    Halalas given = 0;
    bool valid() const { return after.valid(); }
    Halalas difference() const { return halalasOf(after) - given; }
};
// The share of `figure` that `returned` of the line's `qty` base units come to (all of it from the whole
// line on).
ExactAmount shareOf(const ExactAmount& figure, const ExactAmount& returned, const ExactAmount& qty) {
    if (!below(returned, qty)) return figure;
    if (returned.isZero() || returned.isNegative()) return ExactAmount();
    return figure * returned / qty;
}
// A figure that is only the means to an amount in halalas (a VAT declared before the document's discount, a
// rate that lifts a net by a fraction of a halala) to ten decimals: near enough that the amount rounds as
// meant, short enough that the exact arithmetic of the document's sums stays in its range.
double shortDecimal(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 1e8) return x;
    return std::round(x * 1e10) / 1e10;
}
}  // namespace

namespace {
struct StoredShare {
    FigureSet own, riyals;
    int sourceGroup = 0;
};
std::vector<std::optional<StoredShare>> storedShares(const SourceFiguresTaken& taken, const ReturnAllowances* allowances,
                                                     const TradeDocument& ret);
}  // namespace

namespace {
// The return that brings back the last of the source's goods (with the other saved returns of it) gives back
// what of the source's rounding they left, as an added amount it marks as that rounding, so the sale
// returned whole has refunded what the buyer paid; any other return carries none. The return's own added
// charges (what its added amount holds beyond the mark) stay as they are.
void giveBackSourceRounding(const ReturnAllowances& allowances, TradeDocument& ret) {
    const Halalas marked = markedRoundingOf(ret);
    Halalas back = 0;
    if (allowances.sourceRounding > allowances.givenRounding) {
        std::map<std::int64_t, ExactAmount> here;  // base units this return brings back, per item
        for (const DocumentLine& l : ret.lines)
            if (isReturnableLine(l)) here[*l.item_id] += ExactAmount::of(lineBaseQuantity(l));
        bool last = !allowances.sold.empty();
        for (const auto& [item, sold] : allowances.sold) {
            const auto taken = allowances.taken.find(item);
            ExactAmount returned = here[item];
            if (taken != allowances.taken.end()) returned += taken->second.qty;
            if (below(returned + quantitySlack(), sold.qty)) last = false;
        }
        if (last) back = allowances.sourceRounding - allowances.givenRounding;
    }
    if (marked == 0 && back == 0) return;
    const Halalas own = std::max<Halalas>(toHalalas(ret.extra_value) - marked, 0);
    ret.extra_value = fromHalalas(own + back);
    ret.rounding_value = fromHalalas(back);
}
}  // namespace

void giveBackSourceFigures(const ReturnAllowances& allowances, TradeDocument& ret, const SourceFiguresTaken* stored) {
    giveBackSourceRounding(allowances, ret);
    // Which source line each of the return's lines gives back, and the base units returned of that line
    // before it (earlier returns, and the return's own earlier lines naming the same line).
    struct Taken {
        std::size_t line = 0;                      // in ret.lines
        const SourceLineAllowance* source = nullptr;
        ExactAmount before, after;
        Halalas total = 0, discount = 0, vat = 0, excise = 0, net = 0;
    };
    std::vector<Taken> taken;
    std::vector<ExactAmount> usedHere(allowances.lines.size());
    auto placeOf = [&](const SourceLineAllowance* a) { return static_cast<std::size_t>(a - allowances.lines.data()); };
    ExactAmount otherLines;  // the nets of the lines that keep their own figures
    for (std::size_t i = 0; i < ret.lines.size(); ++i) {
        DocumentLine& l = ret.lines[i];
        if (!isReturnableLine(l)) continue;
        const ExactAmount base = ExactAmount::of(lineBaseQuantity(l));
        auto openOf = [&](const SourceLineAllowance& a) { return a.qty - a.returnedQty - usedHere[placeOf(&a)]; };
        const SourceLineAllowance* a = nullptr;
        if (!l.source_line_no && l.qty > 0) {
            // A line typed without its source line names the first of its item's lines at its price and unit
            // that still holds its quantity.
            const ExactAmount price = ExactAmount::of(l.price), factor = unitFactorOf(l);
            if (const auto it = allowances.linesOfItem.find(*l.item_id); it != allowances.linesOfItem.end())
                for (const std::size_t k : it->second) {
                    const SourceLineAllowance& c = allowances.lines[k];
                    if ((c.price - price).isZero() && (c.unitFactor - factor).isZero() && !below(openOf(c) + quantitySlack(), base)) {
                        a = &c;
                        break;
                    }
                }
            if (a) l.source_line_no = a->line_no;
        }
        if (givesBackSourceLine(allowances, l)) a = allowances.line(*l.source_line_no);
        else a = nullptr;
        if (!a || below(openOf(*a) + quantitySlack(), base)) {
            otherLines += exactLineNet(l);
            continue;
        }
        // It reverses what the line charged, at the line's own rates.
        l.tax_rate = a->taxRate;
        l.tax2_rate = a->exciseRate;
        Taken t;
        t.line = i;
        t.source = a;
        t.before = a->returnedQty + usedHere[placeOf(a)];
        t.after = t.before + base;
        usedHere[placeOf(a)] += base;
        taken.push_back(t);
    }
    if (taken.empty()) return;

    // With the source's stored figures each line gives back its share of them, the very figures its save
    // stores; the return is then written so that its own arithmetic gives them.
    std::vector<std::optional<StoredShare>> shares;
    if (stored) {
        const std::vector<std::optional<StoredShare>> byItem = storedShares(*stored, &allowances, ret);
        std::size_t item = 0;
        shares.resize(ret.lines.size());
        for (std::size_t i = 0; i < ret.lines.size(); ++i)
            if (isReturnableLine(ret.lines[i])) {
                if (item < byItem.size()) shares[i] = byItem[item];
                ++item;
            }
        for (const Taken& t : taken)
            if (!shares[t.line]) shares.clear();
    }

    // The document's cumulative figures: what the buyer owes, the document discount, the VAT and the excise
    // over every line of the source, before and after this return.
    Cumulative total{{}, allowances.givenTotal}, discount{{}, allowances.givenDiscount}, vat{{}, allowances.givenVat},
        excise{{}, allowances.givenExcise};
    for (std::size_t k = 0; k < allowances.lines.size(); ++k) {
        const SourceLineAllowance& a = allowances.lines[k];
        const ExactAmount after = a.returnedQty + usedHere[k];
        if (after.isZero()) continue;
        total.after += shareOf(a.total, after, a.qty);
        discount.after += shareOf(a.discount, after, a.qty);
        vat.after += shareOf(a.vat, after, a.qty);
        excise.after += shareOf(a.excise, after, a.qty);
    }
    // Each line's own cumulative figures the same way; the line's net before the document discount is what
    // the buyer owes for it less its taxes, plus its share of that discount.
    Halalas lineTotal = 0, lineDiscount = 0, lineVat = 0, lineExcise = 0;
    for (Taken& t : taken) {
        if (!shares.empty()) {
            const FigureSet& f = shares[t.line]->own;
            t.net = f.net;
            t.discount = f.discount;
            t.vat = f.vat;
            t.excise = f.excise;
            t.total = f.total();
        } else {
            const SourceLineAllowance& a = *t.source;
            auto part = [&](const ExactAmount& figure) {
                return halalasOf(shareOf(figure, t.after, a.qty)) - halalasOf(shareOf(figure, t.before, a.qty));
            };
            t.total = part(a.total);
            t.discount = part(a.discount);
            t.vat = part(a.vat);
            t.excise = part(a.excise);
            t.net = t.total + t.discount - t.vat - t.excise;
        }
        lineTotal += t.total;
        lineDiscount += t.discount;
        lineVat += t.vat;
        lineExcise += t.excise;
    }
    // The stored figures of a document are the sums of its lines'; sums too large for the exact arithmetic
    // fall back to them too.
    const bool byLines = !shares.empty();
    const Halalas docTotal = total.valid() && !byLines ? total.difference() : lineTotal;
    const Halalas docDiscount = discount.valid() && !byLines ? discount.difference() : lineDiscount;
    const Halalas docVat = vat.valid() && !byLines ? vat.difference() : lineVat;
    const Halalas docExcise = excise.valid() && !byLines ? excise.difference() : lineExcise;
    const Halalas docNet = docTotal + docDiscount - docVat - docExcise;
    // What the document's single rounding leaves against the lines' goes onto the largest line (of the VAT,
    // the largest line that carries VAT).
    Halalas netLeft = docNet, vatLeft = docVat;
    for (const Taken& t : taken) {
        netLeft -= t.net;
        vatLeft -= t.vat;
    }
    auto largest = [&](bool taxed) {
        Taken* best = nullptr;
        for (Taken& t : taken) {
            if (taxed && ret.lines[t.line].tax_rate == 0 && !ret.lines[t.line].declared_vat) continue;
            const Halalas v = taxed ? std::llabs(t.vat) : std::llabs(t.net);
            if (!best || v > (taxed ? std::llabs(best->vat) : std::llabs(best->net))) best = &t;
        }
        return best;
    };
    if (netLeft != 0) largest(false)->net += netLeft;
    if (vatLeft != 0) {
        Taken* t = largest(true);
        if (!t) t = largest(false);
        t->vat += vatLeft;
    }

    // The return written so that its own arithmetic gives those figures: each line's discount makes its net,
    // the document's discount is the cumulative one (with the other lines' share at the source's factor), and
    // each line's VAT is declared before that discount.
    // A line with excise carries its excise on its net after the document discount: there the line's net
    // after that discount and its excise together are what the buyer owes for it less its VAT, so the total
    // the return owes is the cumulative one (its excise falls as the net makes it).
    bool excised = false;
    for (const Taken& t : taken) excised = excised || ret.lines[t.line].tax2_rate != 0;
    std::vector<ExactAmount> netOf;
    for (const Taken& t : taken) netOf.push_back(exactHalalas(t.net));
    if (excised && otherLines.isZero() && !byLines) {
        const ExactAmount one = ExactAmount::whole(1), hundred = ExactAmount::whole(100);
        std::vector<Halalas> owed;  // each line's net after the discount with its excise
        Halalas owedLeft = docTotal - docVat;
        for (const Taken& t : taken) {
            owed.push_back(t.total - t.vat);
            owedLeft -= owed.back();
        }
        std::size_t at = 0;
        for (std::size_t k = 1; k < taken.size(); ++k)
            if (std::llabs(owed[k]) > std::llabs(owed[at])) at = k;
        owed[at] += owedLeft;
        ExactAmount after, exciseOf;
        std::vector<ExactAmount> afterOf, rateOf;
        for (std::size_t k = 0; k < taken.size(); ++k) {
            rateOf.push_back(ExactAmount::of(ret.lines[taken[k].line].tax2_rate) / hundred);
            afterOf.push_back(exactHalalas(owed[k]) / (one + rateOf.back()));
            exciseOf += afterOf.back() * rateOf.back();
        }
        // The excise the nets make, moved onto the cumulative one between the lines of the highest and the
        // lowest excise rate, what the buyer owes kept: a line of no excise, or two rates, leave room for it.
        std::size_t high = 0, low = 0;
        for (std::size_t k = 1; k < taken.size(); ++k) {
            if (below(rateOf[high], rateOf[k])) high = k;
            if (below(rateOf[k], rateOf[low])) low = k;
        }
        const ExactAmount gap = exactHalalas(docExcise) - exciseOf;
        if (high != low && !(rateOf[high] - rateOf[low]).isZero() && gap.valid() && !gap.isZero()) {
            const ExactAmount up = gap * (one + rateOf[low]) / (rateOf[high] - rateOf[low]);
            const ExactAmount down = up * (one + rateOf[high]) / (one + rateOf[low]);
            if (up.valid() && down.valid()) {
                afterOf[high] += up;
                afterOf[low] = afterOf[low] - down;
            }
        }
        for (const ExactAmount& a : afterOf) after += a;
        const ExactAmount scale = after.isZero() || after.isNegative() ? one : (after + exactHalalas(docDiscount)) / after;
        bool valid = scale.valid();
        for (std::size_t k = 0; k < taken.size() && valid; ++k) valid = (afterOf[k] * scale).valid();
        if (valid)
            for (std::size_t k = 0; k < taken.size(); ++k) netOf[k] = afterOf[k] * scale;
    }
    ExactAmount nets = otherLines;
    for (std::size_t k = 0; k < taken.size(); ++k) {
        DocumentLine& l = ret.lines[taken[k].line];
        const ExactAmount& net = netOf[k];
        const ExactAmount gross = ExactAmount::of(l.qty) * ExactAmount::of(l.price);
        const ExactAmount off = gross - net;
        // Never a discount below nothing: a net the line's quantity at its price does not reach exactly is
        // reached by the line's own rounding once (a fraction of a halala), or is carried by the figures alone.
        l.discount_value = 0;
        l.discount_rate = 0;
        if (!off.isZero() && !off.isNegative()) l.discount_value = shortDecimal(off.toDouble());
        nets += off.isNegative() ? gross : net;
    }
    Halalas otherDiscount = 0;
    if (!otherLines.isZero()) otherDiscount = halalasOf(otherLines * (ExactAmount::whole(1) - allowances.factor));
    const Halalas documentDiscount = docDiscount + otherDiscount;
    ret.discount_rate = 0;
    ret.discount_value = fromHalalas(documentDiscount);
    const ExactAmount factor = nets.isZero() || nets.isNegative()
                                   ? ExactAmount::whole(1)
                                   : (nets - exactHalalas(documentDiscount)) / nets;
    for (const Taken& t : taken) {
        DocumentLine& l = ret.lines[t.line];
        if (t.vat == 0 && l.tax_rate == 0 && !l.declared_vat) continue;
        const ExactAmount declared = factor.isZero() ? ExactAmount() : exactHalalas(t.vat) / factor;
        l.declared_vat = declared.valid() ? shortDecimal(declared.toDouble()) : fromHalalas(t.vat);
    }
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
        // The source's document discount in proportion to the returned subtotal, to the halala, for lines
        // that do not give back a source line at its figures; those get the source's own figures.
        const double sourceSubtotal = readNumberCell(s["total_before"]);
        const double sourceDiscount = readNumberCell(s["discount_value"]);
        if (sourceSubtotal > 0 && sourceDiscount > 0)
            d.discount_value = fromHalalas(amountTimes(sourceDiscount, documentSubtotal(d), sourceSubtotal));
        if (const auto allowances = loadReturnAllowances(gateway, choice.source_id, 0)) {
            const auto stored = loadSourceFiguresTaken(gateway, choice.source_id, returnKind, 0);
            giveBackSourceFigures(*allowances, d, stored ? &*stored : nullptr);
        }
    }
    d.notes = "مرتجع من فاتورة " + choice.doc_no;
    if (d.payment_method == "credit") d.paid_amount = 0;
    return d;
}

std::optional<SourceFiguresTaken> loadSourceFiguresTaken(DataGateway& gateway, std::int64_t sourceId,
                                                         std::string_view returnKind, std::int64_t excludeId) {
    auto source = checkedDocumentFigures(gateway, sourceId);
    if (!source) return std::nullopt;
    SourceFiguresTaken out;
    out.source = std::move(*source);
    for (const Row& r : gateway.query("SELECT line_no, base_qty, item_id FROM invoice_lines WHERE invoice_id = ?", {sourceId})) {
        out.lines[r.integer("line_no")].qty = r.number("base_qty");
        if (const DocumentLineFigures* f = out.source.line(r.integer("line_no")); f && !r["item_id"].isNull()) {
            SourceFiguresTaken::Item& item = out.items[r.integer("item_id")];
            item.soldQty += r.number("base_qty");
            item.sold += f->own;
            item.soldRiyals += f->riyals;
        }
    }
    for (const Row& r : gateway.query(
             "SELECT l.item_id AS item, COALESCE(SUM(l.base_qty), 0) AS q, COALESCE(SUM(l.fig_net), 0) AS n, COALESCE(SUM(l.fig_discount), 0) AS d, "
             "COALESCE(SUM(l.fig_excise), 0) AS e, COALESCE(SUM(l.fig_vat), 0) AS v, COALESCE(SUM(l.fig_net_sar), 0) AS ns, "
             "COALESCE(SUM(l.fig_discount_sar), 0) AS ds, COALESCE(SUM(l.fig_excise_sar), 0) AS es, "
             "COALESCE(SUM(l.fig_vat_sar), 0) AS vs FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id "
             "WHERE i.source_doc_id = ? AND i.kind = ? AND i.id <> ? AND COALESCE(i.status, '') <> 'draft' AND "
             "l.item_id IS NOT NULL GROUP BY l.item_id",
             {sourceId, std::string(returnKind), excludeId}))
        if (auto it = out.items.find(r.integer("item")); it != out.items.end()) {
            it->second.takenQty = r.number("q");
            it->second.taken = {r.integer("n"), r.integer("d"), r.integer("e"), r.integer("v")};
            it->second.takenRiyals = {r.integer("ns"), r.integer("ds"), r.integer("es"), r.integer("vs")};
        }
    const Rows taken = gateway.query(
        "SELECT l.source_line_no AS no, COALESCE(SUM(l.base_qty), 0) AS q, COALESCE(SUM(l.fig_net), 0) AS n, "
        "COALESCE(SUM(l.fig_discount), 0) AS d, COALESCE(SUM(l.fig_excise), 0) AS e, COALESCE(SUM(l.fig_vat), 0) AS v, "
        "COALESCE(SUM(l.fig_net_sar), 0) AS ns, COALESCE(SUM(l.fig_discount_sar), 0) AS ds, "
        "COALESCE(SUM(l.fig_excise_sar), 0) AS es, COALESCE(SUM(l.fig_vat_sar), 0) AS vs "
        "FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id WHERE i.source_doc_id = ? AND i.kind = ? AND i.id <> ? "
        "AND COALESCE(i.status, '') <> 'draft' AND l.source_line_no IS NOT NULL GROUP BY l.source_line_no",
        {sourceId, std::string(returnKind), excludeId});
    for (const Row& r : taken) {
        auto it = out.lines.find(r.integer("no"));
        if (it == out.lines.end()) continue;
        it->second.takenQty = r.number("q");
        it->second.own = {r.integer("n"), r.integer("d"), r.integer("e"), r.integer("v")};
        it->second.riyals = {r.integer("ns"), r.integer("ds"), r.integer("es"), r.integer("vs")};
    }
    return out;
}

namespace {
// What each item line of `ret` (in documentItemLines order) gives back of its source line's stored figures:
// of each figure, in its currency and in riyals, what everything returned of the line up to and including it
// comes to, rounded once, less what was taken before (all that is left when the line is returned whole), and
// the source line's group; none for a line that keeps the figures of its own arithmetic. A piece's net is at
// most what its own quantity at its price comes to, so no return line needs a discount below nothing to
// carry it: a halala the rounding of the cumulative net would put above that stays with the pieces after it,
// and the one that returns the rest of the line takes all that is left.
std::vector<std::optional<StoredShare>> storedShares(const SourceFiguresTaken& taken, const ReturnAllowances* allowances,
                                                     const TradeDocument& ret) {
    const std::vector<DocumentLine> items = documentItemLines(ret);
    std::vector<std::optional<StoredShare>> out(items.size());
    // What this return's earlier lines took of each source line.
    std::map<std::int64_t, SourceFiguresTaken::Line> running;
    std::map<std::int64_t, SourceFiguresTaken::Item> itemsHere;  // per item, with this return's earlier lines
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DocumentLine& l = items[i];
        const DocumentLineFigures* src = l.source_line_no ? taken.source.line(*l.source_line_no) : nullptr;
        const auto known = l.source_line_no ? taken.lines.find(*l.source_line_no) : taken.lines.end();
        const bool back = src && known != taken.lines.end() && known->second.qty > 0 && l.qty > 0 &&
                          (allowances ? givesBackSourceLine(*allowances, l) : true) && src->group >= 0 &&
                          static_cast<std::size_t>(src->group) < taken.source.groups.size();
        if (!back) continue;
        const SourceFiguresTaken::Line& sold = known->second;
        SourceFiguresTaken::Line& mine = running[*l.source_line_no];
        const double before = sold.takenQty + mine.takenQty;
        const double after = before + lineBaseQuantity(l);
        const bool whole = after >= sold.qty - 0.0001;
        const FigureSet takenOwn = sold.own + mine.own, takenRiyals = sold.riyals + mine.riyals;
        auto part = [&](const FigureSet& of, const FigureSet& was) {
            auto one = [&](Halalas FigureSet::*f) {
                return (whole ? of.*f : mulDivHalalas(of.*f, after, sold.qty)) - was.*f;
            };
            return FigureSet{one(&FigureSet::net), one(&FigureSet::discount), one(&FigureSet::excise), one(&FigureSet::vat)};
        };
        StoredShare share{part(src->own, takenOwn), part(src->riyals, takenRiyals), src->group};
        // Short of the whole line, the net held to what the line's own arithmetic reaches (its quantity at its
        // price, less nothing, rounded once); in riyals the same halalas at the document's rate.
        if (!whole && l.price >= 0) {
            const ExactAmount gross = ExactAmount::of(l.qty) * ExactAmount::of(l.price);
            if (gross.valid()) {
                const Halalas most = halalasOf(gross);
                if (share.own.net > most && share.own.net > 0) {
                    const Halalas over = share.own.net - most;
                    const Halalas overRiyals = share.riyals.net > 0 ? mulDivHalalas(share.riyals.net, over, share.own.net) : 0;
                    share.own.net -= over;
                    share.riyals.net -= overRiyals;
                }
            }
        }
        // Within what the returns of the item left of it, figure by figure.
        if (const auto it = taken.items.find(*l.item_id); it != taken.items.end()) {
            SourceFiguresTaken::Item& was = itemsHere.try_emplace(*l.item_id, it->second).first->second;
            auto within = [](FigureSet& f, const FigureSet& charged, const FigureSet& gone) {
                for (Halalas FigureSet::*x : {&FigureSet::net, &FigureSet::discount, &FigureSet::excise, &FigureSet::vat}) {
                    const Halalas left = charged.*x - gone.*x;
                    if (f.*x > 0 && f.*x > left) f.*x = std::max<Halalas>(left, 0);
                }
            };
            within(share.own, was.sold, was.taken);
            within(share.riyals, was.soldRiyals, was.takenRiyals);
            was.takenQty += lineBaseQuantity(l);
            if (was.takenQty >= was.soldQty - 0.0001) {
                share.own = was.sold - was.taken;
                share.riyals = was.soldRiyals - was.takenRiyals;
            }
            was.taken += share.own;
            was.takenRiyals += share.riyals;
        }
        mine.takenQty += lineBaseQuantity(l);
        mine.own += share.own;
        mine.riyals += share.riyals;
        out[i] = share;
    }
    return out;
}
}  // namespace

DocumentFigures returnFigures(const SourceFiguresTaken& taken, const ReturnAllowances* allowances, const TradeDocument& ret) {
    const DocumentFigures own = makeDocumentFigures(ret);
    DocumentFigures out;
    out.rate = own.rate;
    out.extras = own.extras;
    out.extrasRiyals = own.extrasRiyals;
    auto groupOf = [&](const RateGroupFigures& key) {
        for (std::size_t g = 0; g < out.groups.size(); ++g)
            if (toHalalas(out.groups[g].rate) == toHalalas(key.rate) && out.groups[g].exemptCode == key.exemptCode &&
                out.groups[g].category == key.category)
                return static_cast<int>(g);
        out.groups.push_back({key.category, key.rate, key.exemptCode, {}, {}});
        return static_cast<int>(out.groups.size() - 1);
    };
    const std::vector<std::optional<StoredShare>> shares = storedShares(taken, allowances, ret);
    for (std::size_t i = 0; i < shares.size() && i < own.lines.size(); ++i) {
        DocumentLineFigures lf = own.lines[i];
        if (!shares[i]) {
            lf.group = groupOf(own.groups[static_cast<std::size_t>(own.lines[i].group)]);
        } else {
            lf.own = shares[i]->own;
            lf.riyals = shares[i]->riyals;
            lf.group = groupOf(taken.source.groups[static_cast<std::size_t>(shares[i]->sourceGroup)]);
        }
        out.lines.push_back(lf);
    }
    out.sumUp();
    return out;
}

}  // namespace tesvar
