#include "trade/documents/stored_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <pugixml.hpp>

#include "accounting/common/amounts.h"
#include "accounting/posting/return_riyals.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_statement.h"
#include "accounting/posting/posting_error.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

namespace {

// The line whose figure is largest in magnitude (of those `eligible` allows); none when there is none.
template <class Pick, class Eligible>
DocumentLineFigures* largestLine(DocumentFigures& f, Pick pick, Eligible eligible) {
    DocumentLineFigures* best = nullptr;
    for (auto& l : f.lines)
        if (eligible(l) && (!best || std::llabs(pick(l)) > std::llabs(pick(*best)))) best = &l;
    return best;
}

bool isRatedLine(const DocumentFigures& f, const DocumentLineFigures& l) {
    return l.group >= 0 && static_cast<std::size_t>(l.group) < f.groups.size() &&
           f.groups[static_cast<std::size_t>(l.group)].category == "S";
}

// The element's children of that local name (the prefix left out), in order.
std::vector<pugi::xml_node> childrenNamed(const pugi::xml_node& node, const char* local) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c : node.children()) {
        const char* name = c.name();
        const char* colon = std::strchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0) out.push_back(c);
    }
    return out;
}
pugi::xml_node childNamed(const pugi::xml_node& node, const char* local) {
    const auto all = childrenNamed(node, local);
    return all.empty() ? pugi::xml_node() : all.front();
}
Halalas amountOf(const pugi::xml_node& node) { return toHalalas(node.text().as_double()); }

// A tax category as the text declares it; empty pieces where it says nothing.
struct DeclaredCategory {
    std::string id, reasonCode;
    std::optional<Halalas> percent;
};
DeclaredCategory categoryOf(const pugi::xml_node& category) {
    DeclaredCategory out;
    if (!category) return out;
    out.id = trimmed(childNamed(category, "ID").text().as_string());
    out.reasonCode = trimmed(childNamed(category, "TaxExemptionReasonCode").text().as_string());
    if (const pugi::xml_node p = childNamed(category, "Percent")) out.percent = toHalalas(p.text().as_double());
    return out;
}

struct SentSubtotal {
    DeclaredCategory category;
    Halalas taxable = 0, vat = 0;
    std::vector<std::size_t> groups;  // the document's groups it declares
    Halalas lineSum = 0, discount = 0;
};

// The riyals a sent e-invoice declared, taken as the document's: each line's amount and VAT, each breakdown's
// allowance and VAT, shared over the lines of the groups it declares (by their own discounts and their
// declared VATs). A breakdown is found for a group by what it writes out: its rate, its category and its
// exemption reason (a group without a reason of its own declared the company's, the category its lines
// carry). Left as made when the text does not hold the document's lines one for one, or a group or an
// allowance has no breakdown of its own.
// What a sent text declared of a document: each breakdown with the document's groups it declares, each line's
// amount and VAT. None when the text does not hold the document's lines one for one, or a group or an
// allowance has no breakdown of its own.
struct SentText {
    std::vector<SentSubtotal> subtotals;
    std::vector<int> subtotalOf;  // of each group of the document
    std::vector<Halalas> lineAmount, lineVat;
};

std::optional<SentText> readSentText(const DocumentFigures& f, const std::string& xml) {
    pugi::xml_document parsed;
    if (!parsed.load_string(xml.c_str())) return std::nullopt;
    const pugi::xml_node root = parsed.document_element();
    const auto lines = childrenNamed(root, "InvoiceLine");
    if (lines.size() != f.lines.size() || lines.empty()) return std::nullopt;
    SentText t;
    std::vector<SentSubtotal>& subtotals = t.subtotals;
    for (const pugi::xml_node& total : childrenNamed(root, "TaxTotal"))
        for (const pugi::xml_node& sub : childrenNamed(total, "TaxSubtotal"))
            subtotals.push_back({categoryOf(childNamed(sub, "TaxCategory")), amountOf(childNamed(sub, "TaxableAmount")),
                                 amountOf(childNamed(sub, "TaxAmount")), {}, 0, 0});
    if (subtotals.empty()) return std::nullopt;
    // The category each group's lines were declared in.
    std::vector<std::string> lineCategory(f.groups.size());
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const auto g = static_cast<std::size_t>(f.lines[j].group);
        if (g < f.groups.size() && lineCategory[g].empty())
            lineCategory[g] = categoryOf(childNamed(childNamed(lines[j], "Item"), "ClassifiedTaxCategory")).id;
    }
    // How well a breakdown declares a group: its rate and category or nothing; then its own reason, then a
    // breakdown no group has taken yet.
    auto fit = [&](const SentSubtotal& s, std::size_t g) -> int {
        const RateGroupFigures& group = f.groups[g];
        if (s.category.percent && *s.category.percent != toHalalas(group.rate)) return 0;
        const std::string category = group.exemptCode.empty() && group.category != "S" ? lineCategory[g] : group.category;
        if (!s.category.id.empty() && !category.empty() && s.category.id != category) return 0;
        const bool reason = group.exemptCode.empty() || s.category.reasonCode.empty() || s.category.reasonCode == group.exemptCode;
        return 1 + (reason ? 2 : 0) + (s.groups.empty() ? 1 : 0);
    };
    // The groups with a reason of their own first, each to the breakdown that declares it best (the first of
    // those); a group that finds only taken ones was declared with them.
    t.subtotalOf.assign(f.groups.size(), -1);
    for (const bool coded : {true, false})
        for (std::size_t g = 0; g < f.groups.size(); ++g) {
            if (f.groups[g].exemptCode.empty() == coded) continue;
            int best = 0;
            for (std::size_t s = 0; s < subtotals.size(); ++s)
                if (const int score = fit(subtotals[s], g); score > best) {
                    best = score;
                    t.subtotalOf[g] = static_cast<int>(s);
                }
            if (t.subtotalOf[g] < 0) return std::nullopt;
            subtotals[static_cast<std::size_t>(t.subtotalOf[g])].groups.push_back(g);
        }
    for (const SentSubtotal& s : subtotals)
        if (s.groups.empty()) return std::nullopt;
    for (std::size_t j = 0; j < lines.size(); ++j) {
        t.lineAmount.push_back(amountOf(childNamed(lines[j], "LineExtensionAmount")));
        t.lineVat.push_back(amountOf(childNamed(childNamed(lines[j], "TaxTotal"), "TaxAmount")));
        const auto g = static_cast<std::size_t>(f.lines[j].group);
        if (g < f.groups.size()) subtotals[static_cast<std::size_t>(t.subtotalOf[g])].lineSum += t.lineAmount.back();
    }
    // Each allowance to the breakdown of its category and rate; of two such, the one whose lines it brings
    // down to its taxable amount, else the first that has none yet.
    for (const pugi::xml_node& a : childrenNamed(root, "AllowanceCharge")) {
        if (std::string(trimmed(childNamed(a, "ChargeIndicator").text().as_string())) != "false") continue;
        const DeclaredCategory category = categoryOf(childNamed(a, "TaxCategory"));
        const Halalas amount = amountOf(childNamed(a, "Amount"));
        int chosen = -1, free = -1;
        for (std::size_t s = 0; s < subtotals.size(); ++s) {
            const SentSubtotal& u = subtotals[s];
            if (category.percent && u.category.percent && *category.percent != *u.category.percent) continue;
            if (!category.id.empty() && !u.category.id.empty() && category.id != u.category.id) continue;
            if (chosen < 0 && u.discount == 0 && u.lineSum - u.taxable == amount) chosen = static_cast<int>(s);
            if (free < 0 && u.discount == 0) free = static_cast<int>(s);
        }
        if (chosen < 0) chosen = free;
        if (chosen < 0) return std::nullopt;
        subtotals[static_cast<std::size_t>(chosen)].discount += amount;
    }
    return t;
}

// The riyals a sent e-invoice declared, taken as the document's: each line's amount and VAT, each breakdown's
// allowance and VAT, shared over the lines of the groups it declares (by their own discounts and their
// declared VATs). A breakdown is found for a group by what it writes out: its rate, its category and its
// exemption reason (a group without a reason of its own declared the company's, the category its lines
// carry). Left as made when the text does not declare the document's lines and groups (readSentText).
void takeSentFigures(DocumentFigures& f, const std::string& xml) {
    const std::optional<SentText> t = readSentText(f, xml);
    if (!t) return;
    for (std::size_t j = 0; j < f.lines.size(); ++j) {
        f.lines[j].riyals.net = t->lineAmount[j];
        f.lines[j].riyals.vat = t->lineVat[j];
    }
    for (const SentSubtotal& s : t->subtotals) {
        std::vector<std::size_t> members;
        std::vector<Halalas> discounts, vats;
        for (std::size_t j = 0; j < f.lines.size(); ++j)
            if (std::find(s.groups.begin(), s.groups.end(), static_cast<std::size_t>(f.lines[j].group)) != s.groups.end()) {
                members.push_back(j);
                discounts.push_back(f.lines[j].own.discount);
                vats.push_back(f.lines[j].riyals.vat);
            }
        const auto d = shareByWeights(s.discount, discounts), v = shareByWeights(s.vat, vats);
        for (std::size_t k = 0; k < members.size(); ++k) {
            f.lines[members[k]].riyals.discount = d[k];
            f.lines[members[k]].riyals.vat = v[k];
        }
    }
    if (f.rate == 1.0)
        for (auto& l : f.lines) l.own = l.riyals;
    f.sumUp();
}

// True when stored figures do not hold, breakdown by breakdown, the taxable amount and allowance their sent
// text declared (an earlier fill read an allowance by its rate alone, onto the first group of that rate).
bool heldOtherwiseThanSent(const DocumentFigures& f, const std::string& xml) {
    const std::optional<SentText> t = readSentText(f, xml);
    if (!t) return false;
    for (const SentSubtotal& s : t->subtotals) {
        Halalas taxable = 0, discount = 0;
        for (std::size_t g : s.groups) {
            taxable += f.groups[g].riyals.taxable();
            discount += f.groups[g].riyals.discount;
        }
        if (taxable != s.taxable || discount != s.discount) return true;
    }
    return false;
}

}  // namespace

DocumentFigures figuresAsDeclared(DataGateway& gateway, const TradeDocument& d) {
    DocumentFigures f = makeDocumentFigures(d);
    if (f.lines.empty()) return f;
    auto any = [](const DocumentLineFigures&) { return true; };
    // What the row declared, each figure in halalas as it was stored.
    const Rows row = d.id ? gateway.query("SELECT net_total, tax_value, tax2_value, discount_value FROM invoices WHERE id = ?",
                                          {*d.id})
                          : Rows{};
    if (!row.empty()) {
        const Row& r = row.front();
        const Halalas declaredDiscount = toHalalas(r.number("discount_value"));
        const Halalas declaredExcise = toHalalas(r.number("tax2_value"));
        const Halalas declaredVat = toHalalas(r.number("tax_value"));
        const Halalas declaredTotal = toHalalas(r.number("net_total")) - f.extras;
        if (Halalas left = declaredDiscount - f.own.discount; left != 0)
            if (auto* l = largestLine(f, [](const DocumentLineFigures& x) { return x.own.net; }, any)) l->own.discount += left;
        if (Halalas left = declaredExcise - f.own.excise; left != 0)
            if (auto* l = largestLine(f, [](const DocumentLineFigures& x) { return x.own.excise; },
                                      [](const DocumentLineFigures& x) { return x.own.excise != 0; }))
                l->own.excise += left;
        if (Halalas left = declaredVat - f.own.vat; left != 0)
            if (auto* l = largestLine(f, [](const DocumentLineFigures& x) { return x.own.vat; },
                                      [&](const DocumentLineFigures& x) { return isRatedLine(f, x); }))
                l->own.vat += left;
        f.sumUp();
        if (Halalas left = declaredTotal - f.own.total(); left != 0)
            if (auto* l = largestLine(f, [](const DocumentLineFigures& x) { return x.own.net; }, any)) l->own.net += left;
        f.sumUp();
    }
    makeRiyals(f);
    // A return in another currency posted, of each of its totals, its share of its source's riyals counted
    // after the source's returns saved before it.
    if (isReturnKind(d.kind) && d.source_doc_id && d.id && f.rate != 1.0) {
        const auto riyals = returnRiyals(gateway, *d.source_doc_id, d.kind, *d.id, f.rate,
                                         {fromHalalas(f.payable()), fromHalalas(f.own.vat), fromHalalas(f.own.excise),
                                          fromHalalas(f.own.discount)});
        if (riyals) {
            f.riyals.vat = riyals->vat;
            f.riyals.excise = riyals->excise;
            f.riyals.discount = riyals->discount;
            f.riyals.net = riyals->total - f.extrasRiyals - riyals->vat - riyals->excise + riyals->discount;
            shareRiyalsDown(f);
        }
    }
    // A sales document sent to the authority keeps what its e-invoice declared.
    if (d.id && (d.kind == "sale" || d.kind == "sale_return")) {
        const Rows sent = gateway.query(
            "SELECT COALESCE(NULLIF(cleared_xml, ''), xml) AS x FROM zatca_docs WHERE invoice_id = ? AND status <> 'draft' AND "
            "COALESCE(NULLIF(cleared_xml, ''), xml, '') <> ''",
            {*d.id});
        if (!sent.empty()) takeSentFigures(f, sent.front().text("x"));
    }
    return f;
}

void fillDocumentFigures(DataGateway& gateway) {
    const Rows missing = gateway.query(
        "SELECT i.* FROM invoices i WHERE EXISTS (SELECT 1 FROM invoice_lines l WHERE l.invoice_id = i.id) AND NOT EXISTS "
        "(SELECT 1 FROM invoice_vat_groups g WHERE g.invoice_id = i.id) ORDER BY i.id");
    std::vector<SqlStatement> batch;
    for (const Row& r : missing) {
        TradeDocument d = tradeDocumentFromRow(r);
        for (const Row& l : gateway.query("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no, id", {r["id"]}))
            d.lines.push_back(documentLineFromRow(l));
        for (auto& s : storeDocumentFiguresStatements(*d.id, figuresAsDeclared(gateway, d))) batch.push_back(std::move(s));
        if (batch.size() > 2000) {
            gateway.transaction([&] { gateway.batch(batch); });
            batch.clear();
        }
    }
    gateway.transaction([&] { gateway.batch(batch); });
    batch.clear();
    // Sent sales documents of two 0 % groups or more whose stored groups do not hold, breakdown by breakdown,
    // what their e-invoice declared (an earlier fill gave an allowance to the first group of its rate): read
    // again by the breakdowns' keys. (A document with added charges declares them in a 0 % breakdown beside
    // its groups and is left as it is.)
    const Rows sent = gateway.query(
        "SELECT i.*, COALESCE(NULLIF(z.cleared_xml, ''), z.xml) AS sent_xml FROM invoices i JOIN zatca_docs z ON "
        "z.invoice_id = i.id WHERE i.kind IN ('sale', 'sale_return') AND z.status <> 'draft' AND "
        "COALESCE(NULLIF(z.cleared_xml, ''), z.xml, '') <> '' AND COALESCE(i.extra_value, 0) = 0 AND "
        "(SELECT COUNT(*) FROM invoice_vat_groups g WHERE g.invoice_id = i.id AND g.rate <= 0.004) >= 2 ORDER BY i.id");
    for (const Row& r : sent) {
        const std::optional<DocumentFigures> stored = loadDocumentFigures(gateway, r.integer("id"));
        const std::string xml = r.text("sent_xml");
        if (!stored || !heldOtherwiseThanSent(*stored, xml)) continue;
        TradeDocument d = tradeDocumentFromRow(r);
        for (const Row& l : gateway.query("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no, id", {r["id"]}))
            d.lines.push_back(documentLineFromRow(l));
        const DocumentFigures declared = figuresAsDeclared(gateway, d);
        if (declared.lines.size() != stored->lines.size() || heldOtherwiseThanSent(declared, xml)) continue;
        for (auto& s : storeDocumentFiguresStatements(*d.id, declared)) batch.push_back(std::move(s));
    }
    batch.push_back({"DELETE FROM app_meta WHERE k = 'document_figures_pending'"});
    gateway.transaction([&] { gateway.batch(batch); });
}

namespace {

TradeDocument storedDocument(DataGateway& gateway, const Row& row) {
    TradeDocument d = tradeDocumentFromRow(row);
    for (const Row& l : gateway.query("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no, id", {row["id"]}))
        d.lines.push_back(documentLineFromRow(l));
    return d;
}

bool sameFigures(const DocumentFigures& a, const DocumentFigures& b) {
    if (a.lines.size() != b.lines.size() || a.groups.size() != b.groups.size()) return false;
    for (std::size_t i = 0; i < a.lines.size(); ++i)
        if (a.lines[i].group != b.lines[i].group || !(a.lines[i].own == b.lines[i].own) || !(a.lines[i].riyals == b.lines[i].riyals))
            return false;
    for (std::size_t g = 0; g < a.groups.size(); ++g)
        if (!(a.groups[g].own == b.groups[g].own) || !(a.groups[g].riyals == b.groups[g].riyals)) return false;
    return true;
}

std::string documentName(const Row& row) {
    const std::string no = row.text("doc_no");
    return documentKindTitle(row.text("kind")) + " «" + (no.empty() ? std::to_string(row.integer("id")) : no) + "»";
}

// The disagreement of the figures with the row's own totals alone ("" when none).
std::string rowDisagreement(const Row& row, const DocumentFigures& f) {
    if (f.payable() != toHalalas(row.number("net_total")))
        return "مجموع مجموعات الضريبة " + formatHalalas(f.payable()) + " لا يساوي صافي المستند " +
               formatHalalas(toHalalas(row.number("net_total")));
    if (f.own.vat != toHalalas(row.number("tax_value")))
        return "ضريبة مجموعات الضريبة " + formatHalalas(f.own.vat) + " لا تساوي ضريبة المستند " +
               formatHalalas(toHalalas(row.number("tax_value")));
    return "";
}

// The disagreement of the stored lines with their groups, and of the lines with the document's item lines.
std::string structureDisagreement(DataGateway& gateway, std::int64_t invoiceId, const DocumentFigures& f) {
    const Rows lines = gateway.query(
        "SELECT line_no, item_id, qty, fig_group, fig_net, fig_discount, fig_excise, fig_vat, fig_net_sar, fig_discount_sar, "
        "fig_excise_sar, fig_vat_sar FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no, id",
        {invoiceId});
    std::vector<FigureSet> own(f.groups.size()), riyals(f.groups.size());
    for (const Row& l : lines) {
        if (l["item_id"].isNull() || l.number("qty") == 0) continue;
        for (const char* c : {"fig_group", "fig_net", "fig_discount", "fig_excise", "fig_vat", "fig_net_sar", "fig_discount_sar",
                              "fig_excise_sar", "fig_vat_sar"})
            if (l[c].isNull()) return "السطر " + std::to_string(l.integer("line_no")) + " بلا أرقام محفوظة";
        const std::int64_t g = l.integer("fig_group");
        if (g < 0 || static_cast<std::size_t>(g) >= f.groups.size())
            return "السطر " + std::to_string(l.integer("line_no")) + " في مجموعة ضريبة غير موجودة";
        own[static_cast<std::size_t>(g)] += {l.integer("fig_net"), l.integer("fig_discount"), l.integer("fig_excise"), l.integer("fig_vat")};
        riyals[static_cast<std::size_t>(g)] +=
            {l.integer("fig_net_sar"), l.integer("fig_discount_sar"), l.integer("fig_excise_sar"), l.integer("fig_vat_sar")};
    }
    for (std::size_t g = 0; g < f.groups.size(); ++g)
        if (!(own[g] == f.groups[g].own) || !(riyals[g] == f.groups[g].riyals))
            return "أسطر مجموعة الضريبة " + std::to_string(g + 1) + " لا تساوي أرقامها";
    return "";
}

// The groups of `stored` given to `made` when they are the same groups (category, rate and reason), each of
// their figures shared over made's lines of the group by those lines' own figures.
void keepGroups(DocumentFigures& made, const DocumentFigures& stored) {
    if (made.groups.size() != stored.groups.size()) return;
    for (std::size_t g = 0; g < made.groups.size(); ++g)
        if (made.groups[g].category != stored.groups[g].category || toHalalas(made.groups[g].rate) != toHalalas(stored.groups[g].rate) ||
            made.groups[g].exemptCode != stored.groups[g].exemptCode)
            return;
    std::vector<std::vector<DocumentLineFigures*>> members(made.groups.size());
    for (auto& l : made.lines)
        if (l.group >= 0 && static_cast<std::size_t>(l.group) < members.size()) members[static_cast<std::size_t>(l.group)].push_back(&l);
    for (const auto& m : members)
        if (m.empty()) return;
    for (std::size_t g = 0; g < made.groups.size(); ++g)
        for (auto field : {&FigureSet::net, &FigureSet::discount, &FigureSet::excise, &FigureSet::vat})
            for (auto level : {&DocumentLineFigures::own, &DocumentLineFigures::riyals}) {
                std::vector<Halalas> weights;
                for (const DocumentLineFigures* l : members[g]) weights.push_back(l->own.*field);
                const FigureSet& whole = level == &DocumentLineFigures::own ? stored.groups[g].own : stored.groups[g].riyals;
                const std::vector<Halalas> shares = shareByWeights(whole.*field, weights);
                for (std::size_t k = 0; k < members[g].size(); ++k) (members[g][k]->*level).*field = shares[k];
            }
    made.sumUp();
}

}  // namespace

std::string storedFiguresDisagreement(DataGateway& gateway, std::int64_t invoiceId, const DocumentFigures& stored) {
    const Rows row = gateway.query("SELECT id, kind, doc_no, net_total, tax_value FROM invoices WHERE id = ?", {invoiceId});
    if (row.empty()) return "";
    if (std::string problem = structureDisagreement(gateway, invoiceId, stored); !problem.empty()) return problem;
    return rowDisagreement(row.front(), stored);
}

std::optional<DocumentFigures> checkedDocumentFigures(DataGateway& gateway, std::int64_t invoiceId) {
    std::optional<DocumentFigures> stored = loadDocumentFigures(gateway, invoiceId);
    if (!stored) return stored;
    const std::string structure = structureDisagreement(gateway, invoiceId, *stored);
    const Rows rows = gateway.query("SELECT * FROM invoices WHERE id = ?", {invoiceId});
    if (rows.empty()) return stored;
    const Row& row = rows.front();
    const std::string atRow = structure.empty() ? rowDisagreement(row, *stored) : structure;
    if (atRow.empty()) return stored;
    // Made again from the rows, as the document declared them.
    const TradeDocument document = storedDocument(gateway, row);
    const auto refuse = [&] {
        return PostingError("الأرقام المحفوظة لـ" + documentName(row) + " لا توافق أسطره (" + atRow +
                            ") ولا تُصلَح منها — راجع المستند قبل أن تكمل");
    };
    // Lines that make other totals than their row's, beyond what rounding each line leaves, are no rows to
    // make figures from.
    const DocumentFigures plain = makeDocumentFigures(document);
    const Halalas slack = static_cast<Halalas>(plain.lines.size()) + 1;
    if (plain.lines.empty() || std::llabs(plain.payable() - toHalalas(row.number("net_total"))) > slack ||
        std::llabs(plain.own.vat - toHalalas(row.number("tax_value"))) > slack)
        throw refuse();
    DocumentFigures made = figuresAsDeclared(gateway, document);
    // An earlier document's figures that are what it declared (its sent e-invoice over its row) stay.
    if (structure.empty() && sameFigures(made, *stored)) return stored;
    // Lines that lost their figures beside groups that still hold what the row, the e-invoice and the journal
    // say: the groups stay, each shared over its lines as made.
    if (!structure.empty() && rowDisagreement(row, *stored).empty()) keepGroups(made, *stored);
    const bool sent = !gateway.query("SELECT 1 FROM zatca_docs WHERE invoice_id = ? AND status <> 'draft' AND "
                                     "COALESCE(NULLIF(cleared_xml, ''), xml, '') <> '' LIMIT 1",
                                     {invoiceId})
                           .empty();
    if (made.lines.empty() || (!rowDisagreement(row, made).empty() && !sent)) throw refuse();
    gateway.transaction([&] { gateway.batch(storeDocumentFiguresStatements(invoiceId, made)); });
    return made;
}

void repairDisagreeingFigures(DataGateway& gateway, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    const std::int64_t firstId = ids.front(), lastId = ids.back();
    // Each document's groups beside its item lines' figures and its row's totals; what disagrees is looked at
    // one document at a time.
    const Rows odd = gateway.query(
        "WITH g AS (SELECT invoice_id, SUM(net) n, SUM(discount) d, SUM(excise) e, SUM(vat) v, SUM(net_sar) ns, "
        "SUM(discount_sar) ds, SUM(excise_sar) es, SUM(vat_sar) vs FROM invoice_vat_groups WHERE invoice_id BETWEEN ? AND ? "
        "GROUP BY invoice_id), "
        "l AS (SELECT invoice_id, SUM(fig_net) n, SUM(fig_discount) d, SUM(fig_excise) e, SUM(fig_vat) v, SUM(fig_net_sar) ns, "
        "SUM(fig_discount_sar) ds, SUM(fig_excise_sar) es, SUM(fig_vat_sar) vs, "
        "SUM(fig_group IS NULL OR fig_net IS NULL OR fig_discount IS NULL OR fig_excise IS NULL OR fig_vat IS NULL OR "
        "fig_net_sar IS NULL OR fig_discount_sar IS NULL OR fig_excise_sar IS NULL OR fig_vat_sar IS NULL) missing "
        "FROM invoice_lines WHERE invoice_id BETWEEN ? AND ? AND item_id IS NOT NULL AND qty <> 0 GROUP BY invoice_id) "
        "SELECT g.invoice_id AS id FROM g JOIN invoices i ON i.id = g.invoice_id LEFT JOIN l ON l.invoice_id = g.invoice_id "
        "WHERE l.invoice_id IS NULL OR l.missing > 0 OR l.n <> g.n OR l.d <> g.d OR l.e <> g.e OR l.v <> g.v OR l.ns <> g.ns OR "
        "l.ds <> g.ds OR l.es <> g.es OR l.vs <> g.vs OR "
        "g.n - g.d + g.e + g.v + CAST(ROUND(COALESCE(i.extra_value, 0) * 100) AS INTEGER) <> "
        "CAST(ROUND(COALESCE(i.net_total, 0) * 100) AS INTEGER) OR g.v <> CAST(ROUND(COALESCE(i.tax_value, 0) * 100) AS INTEGER) "
        "ORDER BY g.invoice_id",
        {firstId, lastId, firstId, lastId});
    for (const Row& r : odd)
        if (std::binary_search(ids.begin(), ids.end(), r.integer("id"))) checkedDocumentFigures(gateway, r.integer("id"));
}

std::optional<DocumentFigures> keptDocumentFigures(DataGateway& gateway, const TradeDocument& d) {
    if (!d.id || *d.id == 0) return std::nullopt;
    const Rows rows = gateway.query("SELECT * FROM invoices WHERE id = ?", {*d.id});
    if (rows.empty() || rows.front().text("kind") != d.kind) return std::nullopt;
    const TradeDocument was = storedDocument(gateway, rows.front());
    auto same = [](double a, double b) { return a == b || std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a)); };
    auto code = [](const std::optional<std::string>& c) { return c ? trimmed(*c) : std::string(); };
    const double rate = d.rate > 0 ? d.rate : 1.0, wasRate = was.rate > 0 ? was.rate : 1.0;
    if (!same(rate, wasRate) || !same(d.discount_rate, was.discount_rate) || !same(d.discount_value, was.discount_value) ||
        !same(d.extra_value, was.extra_value) || !same(d.rounding_value, was.rounding_value) ||
        code(d.vat_exempt_code) != code(was.vat_exempt_code) || d.source_doc_id != was.source_doc_id)
        return std::nullopt;
    const std::vector<DocumentLine> now = documentItemLines(d), before = documentItemLines(was);
    if (now.size() != before.size() || now.empty()) return std::nullopt;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const DocumentLine &a = now[i], &b = before[i];
        const double factorA = a.unit_factor > 0 ? a.unit_factor : 1.0, factorB = b.unit_factor > 0 ? b.unit_factor : 1.0;
        if (a.item_id != b.item_id || !same(a.qty, b.qty) || !same(factorA, factorB) || !same(a.price, b.price) ||
            !same(a.discount_rate, b.discount_rate) || !same(a.discount_value, b.discount_value) || !same(a.tax_rate, b.tax_rate) ||
            !same(a.tax2_rate, b.tax2_rate) || code(a.vat_exempt_code) != code(b.vat_exempt_code) ||
            a.declared_vat.has_value() != b.declared_vat.has_value() || (a.declared_vat && !same(*a.declared_vat, *b.declared_vat)))
            return std::nullopt;
    }
    std::optional<DocumentFigures> stored = loadDocumentFigures(gateway, *d.id);
    if (!stored || stored->lines.size() != now.size()) return std::nullopt;
    if (!structureDisagreement(gateway, *d.id, *stored).empty()) return std::nullopt;
    if (!rowDisagreement(rows.front(), *stored).empty() && !sameFigures(figuresAsDeclared(gateway, was), *stored)) return std::nullopt;
    return stored;
}

}  // namespace tesvar
