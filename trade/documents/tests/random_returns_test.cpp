// An outside check of what returns give back: a seeded random run of credit sales (one item on several lines,
// line and document discounts, 0, 5 and 15 %, fractional quantities) and of returns against them in any
// proportion and order, through the picker and typed, each saved for real. A small model of its own, in whole
// numbers and exact fractions, says for every return whether it is saved and what it gives back to the
// halala; every return that differs from it is a fault.
//
// The rule the model holds: a line the picker took, or one typed at the price of the first of its item's lines
// that still holds its quantity, gives back that line at the sale's own stored figures: of the line's net, its
// share of the document discount and its VAT, what the returns naming the line up to and including it come to,
// rounded once, less what those before it gave back (all that is left once the line is back whole), its net
// never above its own quantity at its price rounded once short of that, no figure beyond what the returns of
// the item left of it, and all of that once the item is back whole; it is never refused, and it is written
// with no discount below nothing. Whatever the mix, a sale never gives back more than it stored as charged. A
// line typed at another price is held to its item's lines
// together (what earlier returns of the item left, never above the dearest line per unit unless it takes the
// rest of the item).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <sstream>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/exact_document_figures.h"
#include "core/format/money.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// An exact fraction of whole numbers.
__extension__ typedef __int128 Wide;
Wide gcdOf(Wide a, Wide b) {
    if (a < 0) a = -a;
    while (b != 0) {
        const Wide t = a % b;
        a = b;
        b = t;
    }
    return a == 0 ? 1 : a;
}
struct Fraction {
    Wide n = 0, d = 1;
    Fraction() = default;
    Fraction(Wide num, Wide den = 1) {
        if (den < 0) num = -num, den = -den;
        const Wide g = gcdOf(num, den);
        n = num / g;
        d = den / g;
    }
};
Fraction operator+(Fraction a, Fraction b) { return {a.n * b.d + b.n * a.d, a.d * b.d}; }
Fraction operator-(Fraction a, Fraction b) { return {a.n * b.d - b.n * a.d, a.d * b.d}; }
Fraction operator*(Fraction a, Fraction b) { return {a.n * b.n, a.d * b.d}; }
Fraction operator/(Fraction a, Fraction b) { return {a.n * b.d, a.d * b.n}; }
bool operator<(Fraction a, Fraction b) { return a.n * b.d < b.n * a.d; }
// A fraction of halalas to whole halalas, half away from zero.
Halalas whole(Fraction f) {
    Wide q = f.n / f.d, r = f.n % f.d;
    if (2 * (r < 0 ? -r : r) >= f.d) q += f.n < 0 ? -1 : 1;
    return static_cast<Halalas>(q);
}
// The least whole number of halalas not below the fraction.
Halalas upTo(Fraction f) {
    const Halalas h = whole(f);
    return Fraction(h) < f ? h + 1 : h;
}

// A sale's line as the model holds it: quantities in thousandths, amounts in halalas.
struct ModelLine {
    int item = 0;  // index into the book's items
    std::int64_t qty = 0, price = 0, taxRate = 0;
    Fraction before;             // net after the line's own discount
    Fraction charged, vat;       // net after every discount, and its VAT
    Halalas storedNet = 0, storedDiscount = 0, storedVat = 0;  // the figures the sale's save stored for the line
    std::int64_t namedQty = 0;   // what returns naming the line took
    Halalas namedNet = 0, namedVat = 0;
    Halalas backNet = 0, backDiscount = 0, backVat = 0;  // of the stored figures, what the returns naming it took
    int namedCount = 0;
    Fraction perUnit() const { return charged / Fraction(qty); }
    Fraction vatPerUnit() const { return vat / Fraction(qty); }
};
struct ModelSale {
    std::int64_t id = 0;
    Fraction subtotal, discount;  // the lines' nets, and the document discount on them
    std::vector<ModelLine> lines;
    std::map<int, std::int64_t> takenQty;  // per item, every return
    std::map<int, Halalas> takenNet, takenVat;
    std::map<int, std::int64_t> typedQty;  // per item, the returns naming no line
    Halalas charged = 0, chargedVat = 0;   // what the sale stored as owed, and its VAT
    Halalas givenTotal = 0, givenVat = 0;  // what every return stored as given back, and its VAT
    // Per item, the stored figures of its lines and what every return of it stored (net, discount, VAT).
    std::map<int, std::array<Halalas, 3>> itemSold, itemTaken;
};


// What the picker should offer of each line: its quantity less what the returns naming it took, and what the
// typed returns took of the item shared over its lines in order.
std::vector<std::int64_t> modelRemaining(const ModelSale& s) {
    std::map<int, std::int64_t> typed = s.typedQty;
    std::vector<std::int64_t> out;
    for (const ModelLine& l : s.lines) {
        const std::int64_t open = std::max<std::int64_t>(0, l.qty - l.namedQty);
        const std::int64_t used = std::min(std::max<std::int64_t>(typed[l.item], 0), open);
        typed[l.item] -= used;
        out.push_back(open - used);
    }
    return out;
}

// The caps of a return of `qty` of an item, naming the line `named` (none: -1).
struct ModelCaps {
    Halalas net = 0, vat = 0;
};
ModelCaps modelCaps(const ModelSale& s, int item, int named, std::int64_t qty) {
    std::int64_t itemQty = 0;
    Halalas itemNet = 0, itemVat = 0;
    Fraction dearest, dearestVat;
    for (const ModelLine& l : s.lines) {
        if (l.item != item) continue;
        itemQty += l.qty;
        itemNet += whole(l.charged);
        itemVat += whole(l.vat);
        if (dearest < l.perUnit()) dearest = l.perUnit();
        if (dearestVat < l.vatPerUnit()) dearestVat = l.vatPerUnit();
    }
    const auto at = [](const std::map<int, Halalas>& m, int k) { return m.count(k) ? m.at(k) : 0; };
    const Halalas itemLeftNet = itemNet - at(s.takenNet, item), itemLeftVat = itemVat - at(s.takenVat, item);
    const std::int64_t itemTaken = s.takenQty.count(item) ? s.takenQty.at(item) : 0;
    ModelCaps c;
    if (named >= 0) {
        const ModelLine& l = s.lines[static_cast<std::size_t>(named)];
        const Halalas leftNet = whole(l.charged) - l.namedNet, leftVat = whole(l.vat) - l.namedVat;
        if (qty < l.qty - l.namedQty) {
            c.net = std::min(upTo(l.charged * Fraction(qty, l.qty)), leftNet);
            c.vat = std::min(upTo(l.vat * Fraction(qty, l.qty)), leftVat);
        } else {
            c.net = leftNet;
            c.vat = leftVat;
        }
        c.net = std::min(c.net, itemLeftNet);
        c.vat = std::min(c.vat, itemLeftVat);
    } else if (qty < itemQty - itemTaken) {
        c.net = std::min(upTo(dearest * Fraction(qty)), itemLeftNet);
        c.vat = std::min(upTo(dearestVat * Fraction(qty)), itemLeftVat);
    } else {
        c.net = itemLeftNet;
        c.vat = itemLeftVat;
    }
    return c;
}

// What a return of `qty` of line `i` that gives it back at the sale's stored figures takes of them.
struct ModelShare {
    Halalas net = 0, discount = 0, vat = 0;
};
ModelShare modelGivenBack(const ModelSale& s, std::size_t i, std::int64_t qty) {
    const ModelLine& l = s.lines[i];
    const std::int64_t after = l.namedQty + qty;
    const bool all = after >= l.qty;
    auto part = [&](Halalas figure, Halalas taken) { return (all ? figure : whole(Fraction(figure) * Fraction(after, l.qty))) - taken; };
    ModelShare m{part(l.storedNet, l.backNet), part(l.storedDiscount, l.backDiscount), part(l.storedVat, l.backVat)};
    if (!all) m.net = std::min(m.net, std::max<Halalas>(whole(Fraction(qty * l.price, 1000)), 0));
    // Never beyond what the returns of the item left of it (one naming no line may have taken more than its
    // line's share).
    const auto sold = s.itemSold.count(l.item) ? s.itemSold.at(l.item) : std::array<Halalas, 3>{};
    const auto gone = s.itemTaken.count(l.item) ? s.itemTaken.at(l.item) : std::array<Halalas, 3>{};
    Halalas* figures[3] = {&m.net, &m.discount, &m.vat};
    for (int k = 0; k < 3; ++k)
        if (*figures[k] > 0 && *figures[k] > sold[k] - gone[k]) *figures[k] = std::max<Halalas>(sold[k] - gone[k], 0);
    // The last of the item back takes all it has left.
    std::int64_t itemQty = 0;
    for (const ModelLine& x : s.lines)
        if (x.item == l.item) itemQty += x.qty;
    if ((s.takenQty.count(l.item) ? s.takenQty.at(l.item) : 0) + qty >= itemQty)
        for (int k = 0; k < 3; ++k) *figures[k] = sold[k] - gone[k];
    return m;
}

void takeBack(ModelSale& s, int item, int named, std::int64_t qty, Halalas net, Halalas vat, const ModelShare* back) {
    s.takenQty[item] += qty;
    s.takenNet[item] += net;
    s.takenVat[item] += vat;
    if (named < 0) {
        s.typedQty[item] += qty;
        return;
    }
    ModelLine& l = s.lines[static_cast<std::size_t>(named)];
    l.namedQty += qty;
    l.namedNet += net;
    l.namedVat += vat;
    ++l.namedCount;
    if (back) {
        l.backNet += back->net;
        l.backDiscount += back->discount;
        l.backVat += back->vat;
    }
}

TEST(RandomReturns, EveryReturnIsSavedOrRefusedAndGivesBackWhatTheModelSays) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    std::vector<std::int64_t> items;
    for (int i = 0; i < 3; ++i) items.push_back(book.addItem("R" + std::to_string(i)));
    auto service = book.service();
    std::mt19937 rng(20270101u);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int kSales = 500, kSteps = 5000;
    std::vector<ModelSale> sales;
    int returns = 0, typedReturns = 0, refused = 0, pickedRefused = 0, faults = 0;
    std::ostringstream firstFaults;
    std::map<std::string, int> faultsOfKind;
    auto fault = [&](const std::string& kind, const std::string& what) {
        ++faultsOfKind[kind];
        if (++faults <= 5) firstFaults << what << "\n";
    };
    // One transaction for the whole run: each save is its own savepoint inside it, a refused one rolled back
    // alone, and the file is written once.
    book.db().transaction([&] {
        for (int step = 0; step < kSteps; ++step) {
            if (static_cast<int>(sales.size()) < kSales && (sales.empty() || pick(6) == 0)) {
                // A credit sale of 1 to 4 lines over two of the items, so one item often stands on two lines.
                ModelSale s;
                TradeDocument d = doc("sale", {});
                d.payment_method = "credit";
                d.partner_id = book.customer();
                const int first = pick(3);
                Fraction subtotal;
                std::vector<Fraction> before;
                for (int k = 0, n = 1 + pick(4); k < n; ++k) {
                    ModelLine l;
                    l.item = pick(2) ? first : (first + 1) % 3;
                    const std::int64_t unit = pick(3) == 0 ? 250 : pick(2) ? 500 : 1000;
                    l.qty = unit * (1 + pick(12));
                    l.price = 1 + pick(30000);
                    l.taxRate = std::vector<std::int64_t>{0, 5, 15, 15}[static_cast<std::size_t>(pick(4))];
                    DocumentLine line = itemLine(items[static_cast<std::size_t>(l.item)], static_cast<double>(l.qty) / 1000,
                                                 static_cast<double>(l.price) / 100, static_cast<double>(l.taxRate));
                    Fraction gross = Fraction(l.qty * l.price, 1000);
                    if (const int kind = pick(6); kind == 0) {
                        const std::int64_t rate = 5 * (1 + pick(3));
                        line.discount_rate = static_cast<double>(rate);
                        gross = gross * Fraction(100 - rate, 100);
                    } else if (kind == 1 && whole(gross) > 1) {
                        const std::int64_t value = 1 + pick(static_cast<int>(whole(gross) / 2));
                        line.discount_value = static_cast<double>(value) / 100;
                        gross = gross - Fraction(value);
                    }
                    before.push_back(gross);
                    subtotal = subtotal + gross;
                    s.lines.push_back(l);
                    d.lines.push_back(line);
                }
                Fraction discount;
                if (const int kind = pick(6); kind == 0) {
                    const std::int64_t rate = 5 * (1 + pick(2));
                    d.discount_rate = static_cast<double>(rate);
                    discount = subtotal * Fraction(rate, 100);
                } else if (kind == 1 && whole(subtotal) > 10) {
                    const std::int64_t value = 1 + pick(static_cast<int>(whole(subtotal) / 10));
                    d.discount_value = static_cast<double>(value) / 100;
                    discount = Fraction(value);
                }
                s.subtotal = subtotal;
                s.discount = discount;
                const Fraction factor = (subtotal - discount) / subtotal;
                for (std::size_t k = 0; k < s.lines.size(); ++k) {
                    s.lines[k].before = before[k];
                    s.lines[k].charged = before[k] * factor;
                    s.lines[k].vat = s.lines[k].charged * Fraction(s.lines[k].taxRate, 100);
                }
                s.id = service->saveTradeDocument(d, std::nullopt);
                const DocumentFigures figures = loadDocumentFigures(book.db(), s.id).value_or(DocumentFigures{});
                for (std::size_t k = 0; k < s.lines.size(); ++k)
                    if (const DocumentLineFigures* f = figures.line(static_cast<std::int64_t>(k + 1))) {
                        s.lines[k].storedNet = f->own.net;
                        s.lines[k].storedDiscount = f->own.discount;
                        s.lines[k].storedVat = f->own.vat;
                        auto& item = s.itemSold[s.lines[k].item];
                        item[0] += f->own.net;
                        item[1] += f->own.discount;
                        item[2] += f->own.vat;
                    }
                s.charged = figures.payable();
                s.chargedVat = figures.own.vat;
                sales.push_back(std::move(s));
                continue;
            }
            ModelSale& s = sales[static_cast<std::size_t>(pick(static_cast<int>(sales.size())))];
            const std::vector<std::int64_t> remaining = modelRemaining(s);
            TradeDocument ret;
            bool givesBack = false;
            int item = 0, named = -1;
            std::int64_t qty = 0;
            ModelCaps own;
            ModelShare back;
            if (pick(4) != 0) {
                // Through the picker: one line, all that is left of it or a part.
                ReturnSourcePicker picker(book.db(), {"sale"});
                picker.openSourceInvoice(s.id);
                const auto i = static_cast<std::size_t>(pick(static_cast<int>(s.lines.size())));
                const std::int64_t offered = std::llround(picker.returnableQty().at(i) * 1000);
                if (offered != remaining[i]) fault("offered", "the picker offers " + std::to_string(offered) + " of a line where " +
                                                   std::to_string(remaining[i]) + " is left");
                if (remaining[i] <= 0) continue;
                qty = remaining[i];
                if (pick(5) < 3) {
                    const std::int64_t unit = pick(2) ? 250 : 500;
                    if (remaining[i] > unit) qty = unit * (1 + pick(static_cast<int>((remaining[i] - 1) / unit)));
                }
                std::vector<double> quantities(s.lines.size(), 0.0);
                quantities[i] = static_cast<double>(qty) / 1000;
                ret = returnDocumentFromChoice(book.db(), picker.choose(quantities), "sale_return");
                item = s.lines[i].item;
                named = static_cast<int>(i);
                back = modelGivenBack(s, i, qty);
                own = {back.net - back.discount, back.vat};
                givesBack = true;
            } else {
                // Typed, naming no line: at the price of one of the item's lines, or a halala above it.
                const auto i = static_cast<std::size_t>(pick(static_cast<int>(s.lines.size())));
                const ModelLine& l = s.lines[i];
                item = l.item;
                std::int64_t left = 0;
                for (std::size_t k = 0; k < s.lines.size(); ++k)
                    if (s.lines[k].item == item) left += remaining[k];
                if (left <= 0) continue;
                qty = std::min<std::int64_t>(left, 250 * (1 + pick(8)));
                const std::int64_t price = l.price + (pick(3) == 0 ? 1 : 0);
                ret = doc("sale_return", {itemLine(items[static_cast<std::size_t>(item)], static_cast<double>(qty) / 1000,
                                                   static_cast<double>(price) / 100, static_cast<double>(l.taxRate))});
                ret.source_doc_id = s.id;
                ret.payment_method = "credit";
                ret.partner_id = book.customer();
                const Fraction net = Fraction(qty * price, 1000);
                own = {whole(net), whole(net * Fraction(l.taxRate, 100))};
                // At a line's price: the first of the item's lines at that price that holds the quantity.
                for (std::size_t k = 0; k < s.lines.size() && price == l.price; ++k)
                    if (s.lines[k].item == item && s.lines[k].price == price && remaining[k] >= qty) {
                        named = static_cast<int>(k);
                        back = modelGivenBack(s, k, qty);
                        own = {back.net - back.discount, back.vat};
                        givesBack = true;
                        break;
                    }
                ++typedReturns;
            }
            ++returns;
            const ModelCaps caps = modelCaps(s, item, named, qty);
            const bool expectSaved = givesBack || (own.net <= caps.net && own.vat <= caps.vat);
            const std::string refusal = refusalMessage([&] { service->saveTradeDocument(ret, std::nullopt); });
            const std::string what = std::string(named >= 0 ? "picked" : "typed") + " return of " + std::to_string(qty) +
                                     " thousandths on sale " + std::to_string(s.id) + ": ";
            if (refusal.empty() != expectSaved) {
                fault(expectSaved ? "refused" : "saved", what + (expectSaved ? "refused «" + refusal + "»" : "saved beyond " + std::to_string(caps.net) + " / " +
                                                                            std::to_string(caps.vat)));
                if (!refusal.empty()) continue;
            }
            if (!refusal.empty()) {
                ++refused;
                // A return in the sale's own proportion is refused only when a typed return of the item already
                // gave back what the line would.
                if (givesBack) fault("refused in proportion", what + "given back at the sale's figures and refused «" + refusal + "»");
                if (named >= 0) ++pickedRefused;
                continue;
            }
            // What the return stored: the figures its journal posts and its credit note declares.
            // A line given back at the sale's figures is held to what the save stored; any other keeps the
            // figures of its own arithmetic.
            const DocumentFigures stored = loadDocumentFigures(book.db(), *ret.id).value_or(DocumentFigures{});
            const ExactAmount ownNet = exactDocumentSubtotal(ret) - exactDocumentDiscount(ret), ownVat = exactDocumentVat(ret);
            const Halalas net = givesBack ? stored.own.taxable() : ownNet.halalas().value_or(-1);
            const Halalas vat = givesBack ? stored.own.vat : ownVat.halalas().value_or(-1);
            if (net != own.net || vat != own.vat)
                fault("figures", what + "gave back " + std::to_string(net) + " + " + std::to_string(vat) + " VAT, where " +
                      std::to_string(own.net) + " + " + std::to_string(own.vat));
            for (const Row& l : book.rows("SELECT discount_rate, discount_value FROM invoice_lines WHERE invoice_id = ?", {*ret.id}))
                if (l.number("discount_rate") < 0 || l.number("discount_value") < 0)
                    fault("negative discount", what + "written with a line discount of " + l.text("discount_value") + " / " +
                          l.text("discount_rate") + " %");
            // What the value caps of later returns count of it: its own arithmetic, as the save's check reads it.
            takeBack(s, item, named, qty, ownNet.halalas().value_or(toHalalas(ownNet.toDouble())),
                     ownVat.halalas().value_or(toHalalas(ownVat.toDouble())), givesBack ? &back : nullptr);
            auto& gone = s.itemTaken[item];
            gone[0] += stored.own.net;
            gone[1] += stored.own.discount;
            gone[2] += stored.own.vat;
            s.givenTotal += stored.payable();
            s.givenVat += stored.own.vat;
        }
        return 0;
    });
    // What the returns of each sale gave back never passes what it charged.
    for (const ModelSale& s : sales)
        if (s.givenTotal > s.charged || s.givenVat > s.chargedVat) fault("beyond the sale", "a sale gave back more than it charged");
    std::string kinds;
    for (const auto& [kind, n] : faultsOfKind) kinds += " " + kind + " " + std::to_string(n) + ";";
    EXPECT_EQ(faults, 0) << faults << " (" << kinds << " ) of " << returns << " returns (" << typedReturns << " typed, " << refused
                         << " refused, " << pickedRefused << " of them picked) differ from the model, the first:\n"
                         << firstFaults.str();
    // The run reaches every kind of case: returns saved and refused, picked and typed.
    EXPECT_GT(returns, 2000);
    EXPECT_GT(refused, 20);
    EXPECT_GT(typedReturns, 200);
}

}  // namespace
}  // namespace tesvar::testing
