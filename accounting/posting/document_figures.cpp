#include "accounting/posting/document_figures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "accounting/common/amounts.h"
#include "accounting/posting/exact_document_figures.h"
#include "core/format/exact_amount.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_statement.h"

namespace tesvar {

FigureSet& FigureSet::operator+=(const FigureSet& o) {
    net += o.net;
    discount += o.discount;
    excise += o.excise;
    vat += o.vat;
    return *this;
}
FigureSet& FigureSet::operator-=(const FigureSet& o) {
    net -= o.net;
    discount -= o.discount;
    excise -= o.excise;
    vat -= o.vat;
    return *this;
}
FigureSet operator+(FigureSet a, const FigureSet& b) { return a += b; }
FigureSet operator-(FigureSet a, const FigureSet& b) { return a -= b; }

const DocumentLineFigures* DocumentFigures::line(std::int64_t lineNo) const {
    for (const auto& l : lines)
        if (l.line_no == lineNo) return &l;
    return nullptr;
}

void DocumentFigures::sumUp() {
    for (auto& g : groups) g.own = g.riyals = FigureSet{};
    for (const auto& l : lines) {
        if (l.group < 0 || static_cast<std::size_t>(l.group) >= groups.size()) continue;
        groups[static_cast<std::size_t>(l.group)].own += l.own;
        groups[static_cast<std::size_t>(l.group)].riyals += l.riyals;
    }
    own = riyals = FigureSet{};
    for (const auto& g : groups) {
        own += g.own;
        riyals += g.riyals;
    }
}

std::string rateGroupCategory(double rate, const std::string& exemptCode) {
    if (rate > 0.004) return "S";
    if (exemptCode == "VATEX-SA-29" || exemptCode == "VATEX-SA-29-7" || exemptCode == "VATEX-SA-30") return "E";
    if (exemptCode == "VATEX-SA-OOS") return "O";
    return "Z";
}

Halalas riyalsOf(Halalas own, double rate) {
    if (rate == 1.0 || !(rate > 0) || !std::isfinite(rate)) return own;
    return mulDivHalalas(own, rate, 1.0);
}

std::vector<Halalas> shareByWeights(Halalas total, const std::vector<Halalas>& weights) {
    std::vector<Halalas> shares(weights.size(), 0);
    if (weights.empty()) return shares;
    bool positive = true, negative = true;
    Halalas sum = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        positive = positive && weights[i] >= 0;
        negative = negative && weights[i] <= 0;
        sum += weights[i];
        if (std::llabs(weights[i]) > std::llabs(weights[largest])) largest = i;
    }
    if (total == 0) return shares;
    if (sum != 0 && positive) return prorateHalalas(total, weights);
    if (sum != 0 && negative) {
        std::vector<Halalas> flipped;
        for (Halalas w : weights) flipped.push_back(-w);
        return prorateHalalas(total, flipped);
    }
    Halalas given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        shares[i] = sum == 0 ? 0 : mulDivHalalas(weights[i], total, sum);
        given += shares[i];
    }
    shares[largest] += total - given;
    return shares;
}

void makeRiyals(DocumentFigures& f) {
    if (f.rate == 1.0 || !(f.rate > 0)) {
        for (auto& l : f.lines) l.riyals = l.own;
        for (auto& g : f.groups) g.riyals = g.own;
        f.riyals = f.own;
        f.extrasRiyals = f.extras;
        return;
    }
    FigureSet doc;
    doc.discount = riyalsOf(f.own.discount, f.rate);
    doc.excise = riyalsOf(f.own.excise, f.rate);
    doc.vat = riyalsOf(f.own.vat, f.rate);
    f.extrasRiyals = riyalsOf(f.extras, f.rate);
    const Halalas total = riyalsOf(f.payable(), f.rate) - f.extrasRiyals;
    doc.net = total - doc.vat - doc.excise + doc.discount;
    f.riyals = doc;
    shareRiyalsDown(f);
}

void shareRiyalsDown(DocumentFigures& f) {
    // Each figure of the level above shared by the same figure of the level below in the document's currency.
    auto share = [](Halalas FigureSet::*field, const FigureSet& whole, const std::vector<const FigureSet*>& parts,
                    const std::vector<FigureSet*>& out) {
        std::vector<Halalas> weights;
        for (const FigureSet* p : parts) weights.push_back(p->*field);
        const std::vector<Halalas> shares = shareByWeights(whole.*field, weights);
        for (std::size_t i = 0; i < out.size(); ++i) out[i]->*field = shares[i];
    };
    std::vector<const FigureSet*> groupOwn;
    std::vector<FigureSet*> groupRiyals;
    for (auto& g : f.groups) {
        groupOwn.push_back(&g.own);
        groupRiyals.push_back(&g.riyals);
    }
    for (auto field : {&FigureSet::net, &FigureSet::discount, &FigureSet::excise, &FigureSet::vat})
        share(field, f.riyals, groupOwn, groupRiyals);
    for (std::size_t g = 0; g < f.groups.size(); ++g) {
        std::vector<const FigureSet*> lineOwn;
        std::vector<FigureSet*> lineRiyals;
        for (auto& l : f.lines)
            if (l.group == static_cast<int>(g)) {
                lineOwn.push_back(&l.own);
                lineRiyals.push_back(&l.riyals);
            }
        for (auto field : {&FigureSet::net, &FigureSet::discount, &FigureSet::excise, &FigureSet::vat})
            share(field, f.groups[g].riyals, lineOwn, lineRiyals);
    }
}

namespace {

std::string trimmedCode(const std::optional<std::string>& code) { return code ? trimmed(*code) : std::string(); }

// The rate as the groups tell rates apart: to the hundredth of a percent.
Halalas rateKey(double rate) { return toHalalas(rate); }

// An amount past the largest the system takes is refused when the document is saved; until then (an editor's
// totals as the clerk types) it is held just past that largest, so the sums made of it stay in the range of a
// halala count instead of adding to a value already at its end.
Halalas heldInRange(Halalas h) { return std::clamp(h, -(kLargestAmountHalalas + 1), kLargestAmountHalalas + 1); }

// The authority holds each rated group's VAT in riyals to its taxable riyals at its rate, within a halala for
// each line of the invoice. Riyals shared from the document's own VAT can fall outside that (a dollar
// line's VAT and its taxable amount are each rounded, then each turned into riyals): such a group's VAT
// moves towards its rate, a halala at a time, and its net the other way, so its total stays its share.
// A rounding the rule's arithmetic may take either way (an exact half halala) counts both ways.
void holdRiyalVatToItsRate(DocumentFigures& f, std::size_t lineCount) {
    const Halalas tolerance = static_cast<Halalas>(std::max<std::size_t>(lineCount, 1));
    const ExactAmount hundred = ExactAmount::whole(100), half = ExactAmount::of(0.005);
    for (std::size_t g = 0; g < f.groups.size(); ++g) {
        RateGroupFigures& group = f.groups[g];
        if (!(group.rate > 0.004)) continue;
        const ExactAmount rate = ExactAmount::of(group.rate) / hundred;
        // -1 when the VAT lies above what the rule allows, 1 below, 0 within.
        auto outside = [&](Halalas vat, Halalas taxable) -> int {
            const ExactAmount exact = ExactAmount::whole(taxable) / hundred * rate;
            const auto rounded = exact.halalas();
            if (!rounded) return 0;
            Halalas lo = *rounded, hi = *rounded;
            const ExactAmount pull = exact - ExactAmount::whole(*rounded) / hundred;
            if (pull.valid() && (pull - half).isZero()) hi = *rounded + 1;
            if (pull.valid() && (pull + half).isZero()) lo = *rounded - 1;
            if (vat - lo > tolerance) return -1;
            if (hi - vat > tolerance) return 1;
            return 0;
        };
        Halalas vat = group.riyals.vat, net = group.riyals.net;
        for (int step = 0; step < 64; ++step) {
            const int way = outside(vat, net - group.riyals.discount + group.riyals.excise);
            if (way == 0) break;
            vat += way;
            net -= way;
        }
        if (vat == group.riyals.vat) continue;
        group.riyals.vat = vat;
        group.riyals.net = net;
        // Its lines share its riyals again by their own figures.
        std::vector<DocumentLineFigures*> members;
        std::vector<Halalas> nets, vats;
        for (auto& l : f.lines)
            if (l.group == static_cast<int>(g)) {
                members.push_back(&l);
                nets.push_back(l.own.net);
                vats.push_back(l.own.vat);
            }
        const std::vector<Halalas> netShares = shareByWeights(net, nets), vatShares = shareByWeights(vat, vats);
        for (std::size_t k = 0; k < members.size(); ++k) {
            members[k]->riyals.net = netShares[k];
            members[k]->riyals.vat = vatShares[k];
        }
    }
    f.riyals = FigureSet{};
    for (const auto& g : f.groups) f.riyals += g.riyals;
}

}  // namespace

namespace {

DocumentFigures documentFigures(const TradeDocument& d, const std::vector<DocumentLineSums>* lineShares) {
    DocumentFigures f;
    f.rate = d.rate > 0 && std::isfinite(d.rate) ? d.rate : 1.0;
    // The item lines of documentItemLines, read in place: the editor makes these figures at every change of a
    // document of thousands of lines, where copying each line cost more than the rest of its figures.
    std::vector<std::reference_wrapper<const DocumentLine>> items;
    std::vector<std::size_t> itemAt;  // each item line's place among the document's lines
    items.reserve(d.lines.size());
    itemAt.reserve(d.lines.size());
    for (std::size_t i = 0; i < d.lines.size(); ++i)
        if (isDocumentItemLine(d.lines[i])) {
            items.emplace_back(d.lines[i]);
            itemAt.push_back(i);
        }
    if (lineShares && lineShares->size() != d.lines.size()) lineShares = nullptr;
    const ExactAmount hundred = ExactAmount::whole(100);
    std::vector<Halalas> nets;
    std::vector<double> pulls;  // how far each line's exact net lies from its rounded one (exact − rounded)
    nets.reserve(items.size());
    Halalas subtotal = 0;
    // Each line's exact amounts are read once, here: the discount, the factor, the VAT and the exact total
    // below all start from them, as their own functions would read them again from every line.
    std::vector<ExactAmount> exactNets;
    exactNets.reserve(items.size());
    DocumentLineSums sums;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const DocumentLine& l = items[k];
        const DocumentLineSums share = lineShares ? (*lineShares)[itemAt[k]] : documentLineShare(l);
        sums.subtotal += share.subtotal;
        sums.excise += share.excise;
        sums.vat += share.vat;
        exactNets.push_back(share.subtotal);
        const ExactAmount& exact = exactNets.back();
        const auto rounded = exact.halalas();
        nets.push_back(heldInRange(rounded ? *rounded : toHalalas(lineNet(l))));
        const ExactAmount pull = exact - ExactAmount::whole(nets.back()) / hundred;
        pulls.push_back(rounded && pull.valid() ? pull.toDouble() : 0.0);
        subtotal += nets.back();
    }
    const auto exactDiscount = exactDocumentDiscount(d, sums.subtotal).halalas();
    const Halalas discount = heldInRange(exactDiscount ? *exactDiscount : toHalalas(documentDiscountAmount(d)));
    const std::vector<Halalas> shares = shareByWeights(discount, nets);
    const std::string documentCode = trimmedCode(d.vat_exempt_code);

    f.lines.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DocumentLine& l = items[i];
        DocumentLineFigures lf;
        lf.line_no = static_cast<std::int64_t>(i + 1);
        lf.own.net = nets[i];
        lf.own.discount = shares[i];
        const Halalas discounted = nets[i] - shares[i];
        lf.own.excise = l.tax2_rate != 0 ? mulDivHalalas(discounted, l.tax2_rate, 100.0) : 0;
        const bool zeroRated = !(l.tax_rate > 0.004);
        std::string code = zeroRated ? trimmedCode(l.vat_exempt_code) : std::string();
        if (zeroRated && code.empty()) code = documentCode;
        const double rate = zeroRated ? 0.0 : l.tax_rate;
        int group = -1;
        for (std::size_t g = 0; g < f.groups.size(); ++g)
            if (rateKey(f.groups[g].rate) == rateKey(rate) && f.groups[g].exemptCode == code) group = static_cast<int>(g);
        if (group < 0) {
            f.groups.push_back({rateGroupCategory(rate, code), rate, code, {}, {}});
            group = static_cast<int>(f.groups.size() - 1);
        }
        lf.group = group;
        f.lines.push_back(lf);
    }
    // Each group's VAT is its exact VAT rounded once: its lines' exact taxable amounts (after the document
    // discount, with their excise) at its rate, or the VAT a line was already charged under the discount;
    // shared over its lines by their taxable amounts. A zero-rated group has none.
    const ExactAmount factor = exactDocumentDiscountFactor(d, sums.subtotal);
    for (std::size_t g = 0; g < f.groups.size(); ++g) {
        if (!(f.groups[g].rate > 0.004)) continue;
        ExactAmount exactVat;
        Halalas plainVat = 0;
        std::vector<std::size_t> members;
        std::vector<Halalas> weights;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (f.lines[i].group != static_cast<int>(g)) continue;
            const DocumentLine& l = items[i];
            members.push_back(i);
            weights.push_back(f.lines[i].own.taxable());
            if (l.declared_vat) {
                exactVat += ExactAmount::of(*l.declared_vat) * factor;
                const Halalas declared = heldInRange(toHalalas(*l.declared_vat));
                plainVat += subtotal == 0 ? declared : mulDivHalalas(declared, subtotal - discount, subtotal);
            } else {
                const ExactAmount taxed = exactNets[i] * factor * (ExactAmount::whole(1) + ExactAmount::of(l.tax2_rate) / hundred);
                exactVat += taxed * ExactAmount::of(l.tax_rate) / hundred;
                plainVat += mulDivHalalas(f.lines[i].own.taxable(), l.tax_rate, 100.0);
            }
        }
        const auto rounded = exactVat.halalas();
        const std::vector<Halalas> vats = shareByWeights(heldInRange(rounded ? *rounded : plainVat), weights);
        for (std::size_t k = 0; k < members.size(); ++k) f.lines[members[k]].own.vat = vats[k];
    }
    // What the document charges is its exact total rounded once. What the rounding of its parts leaves of it
    // is taken up, a halala each and never beyond their other rounding, by the nets of lines whose exact net
    // ends in a fraction of a halala (those lying furthest that way first), then by the document discount when
    // its exact amount does. A figure in whole halalas never moves; what they cannot take up stays a
    // difference of the sums.
    if (const auto exactTotal = exactDocumentNet(d, sums).halalas(); exactTotal && !items.empty()) {
        const Halalas target = heldInRange(*exactTotal) - heldInRange(toHalalas(d.extra_value));
        Halalas made = 0;
        for (const auto& l : f.lines) made += l.own.total();
        if (target != made) {
            const Halalas step = target > made ? 1 : -1;
            std::vector<std::size_t> order;
            for (std::size_t i = 0; i < pulls.size(); ++i)
                if (pulls[i] * static_cast<double>(step) > 1e-9) order.push_back(i);
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t x, std::size_t y) { return std::abs(pulls[x]) > std::abs(pulls[y]) + 1e-9; });
            for (std::size_t k = 0; k < order.size() && made != target; ++k) {
                f.lines[order[k]].own.net += step;
                made += step;
            }
            const ExactAmount exactDiscount = exactDocumentDiscount(d, sums.subtotal);
            const ExactAmount discountPull = exactDiscount - ExactAmount::whole(discount) / hundred;
            // A discount rounded up gives back a halala to a total below its target, and the other way round.
            if (made != target && discountPull.valid() && !discountPull.isZero() && discountPull.isNegative() == (step > 0)) {
                std::size_t largest = 0;
                for (std::size_t i = 0; i < f.lines.size(); ++i)
                    if (std::llabs(f.lines[i].own.discount) > std::llabs(f.lines[largest].own.discount)) largest = i;
                f.lines[largest].own.discount -= step;
                made += step;
            }
        }
    }
    f.extras = heldInRange(toHalalas(d.extra_value));
    f.sumUp();
    makeRiyals(f);
    if (f.rate != 1.0) holdRiyalVatToItsRate(f, items.size());
    return f;
}

}  // namespace

DocumentFigures makeDocumentFigures(const TradeDocument& d) { return documentFigures(d, nullptr); }

DocumentFigures makeDocumentFigures(const TradeDocument& d, const std::vector<DocumentLineSums>& lineShares) {
    return documentFigures(d, &lineShares);
}

std::vector<Value> lineFigureValues(const DocumentLineFigures& l) {
    return {Value(static_cast<std::int64_t>(l.group)), Value(l.own.net),       Value(l.own.discount),
            Value(l.own.excise),                       Value(l.own.vat),       Value(l.own.total()),
            Value(l.riyals.net),                       Value(l.riyals.discount), Value(l.riyals.excise),
            Value(l.riyals.vat),                       Value(l.riyals.total())};
}

std::vector<SqlStatement> rateGroupStatements(std::int64_t invoiceId, const DocumentFigures& figures) {
    std::vector<SqlStatement> out{{"DELETE FROM invoice_vat_groups WHERE invoice_id = ?", {invoiceId}}};
    for (std::size_t g = 0; g < figures.groups.size(); ++g) {
        const RateGroupFigures& r = figures.groups[g];
        out.push_back({"INSERT INTO invoice_vat_groups (invoice_id, group_no, category, rate, exempt_code, net, discount, "
                       "excise, taxable, vat, total, net_sar, discount_sar, excise_sar, taxable_sar, vat_sar, total_sar) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {invoiceId, static_cast<std::int64_t>(g), r.category, r.rate, r.exemptCode, r.own.net, r.own.discount,
                        r.own.excise, r.own.taxable(), r.own.vat, r.own.total(), r.riyals.net, r.riyals.discount,
                        r.riyals.excise, r.riyals.taxable(), r.riyals.vat, r.riyals.total()}});
    }
    return out;
}

std::vector<SqlStatement> storeDocumentFiguresStatements(std::int64_t invoiceId, const DocumentFigures& figures) {
    std::vector<SqlStatement> out;
    const std::string update =
        "UPDATE invoice_lines SET fig_group = ?, fig_net = ?, fig_discount = ?, fig_excise = ?, fig_vat = ?, fig_total = ?, "
        "fig_net_sar = ?, fig_discount_sar = ?, fig_excise_sar = ?, fig_vat_sar = ?, fig_total_sar = ? "
        "WHERE invoice_id = ? AND line_no = ?";
    for (const DocumentLineFigures& l : figures.lines) {
        Args args = lineFigureValues(l);
        args.emplace_back(invoiceId);
        args.emplace_back(l.line_no);
        out.push_back({update, std::move(args)});
    }
    for (auto& s : rateGroupStatements(invoiceId, figures)) out.push_back(std::move(s));
    return out;
}

std::optional<DocumentFigures> loadDocumentFigures(DataGateway& gateway, std::int64_t invoiceId) {
    const Rows head = gateway.query("SELECT rate, extra_value FROM invoices WHERE id = ?", {invoiceId});
    if (head.empty()) return std::nullopt;
    const Rows groups = gateway.query(
        "SELECT category, rate, exempt_code, net, discount, excise, vat, net_sar, discount_sar, excise_sar, vat_sar "
        "FROM invoice_vat_groups WHERE invoice_id = ? ORDER BY group_no",
        {invoiceId});
    if (groups.empty()) return std::nullopt;
    DocumentFigures f;
    const double rate = head.front().number("rate");
    f.rate = rate > 0 ? rate : 1.0;
    for (const Row& g : groups)
        f.groups.push_back({g.text("category"), g.number("rate"), g.text("exempt_code"),
                            {g.integer("net"), g.integer("discount"), g.integer("excise"), g.integer("vat")},
                            {g.integer("net_sar"), g.integer("discount_sar"), g.integer("excise_sar"), g.integer("vat_sar")}});
    const Rows lines = gateway.query(
        "SELECT line_no, fig_group, fig_net, fig_discount, fig_excise, fig_vat, fig_net_sar, fig_discount_sar, "
        "fig_excise_sar, fig_vat_sar FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no, id",
        {invoiceId});
    for (const Row& l : lines)
        f.lines.push_back({l.integer("line_no"), static_cast<int>(l.integer("fig_group")),
                           {l.integer("fig_net"), l.integer("fig_discount"), l.integer("fig_excise"), l.integer("fig_vat")},
                           {l.integer("fig_net_sar"), l.integer("fig_discount_sar"), l.integer("fig_excise_sar"),
                            l.integer("fig_vat_sar")}});
    for (const auto& g : f.groups) {
        f.own += g.own;
        f.riyals += g.riyals;
    }
    f.extras = toHalalas(head.front().number("extra_value"));
    f.extrasRiyals = riyalsOf(f.extras, f.rate);
    return f;
}

}  // namespace tesvar
