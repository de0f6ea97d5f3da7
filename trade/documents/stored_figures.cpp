#include "trade/documents/stored_figures.h"

#include <cstdlib>
#include <cstring>

#include <pugixml.hpp>

#include "accounting/posting/return_riyals.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_statement.h"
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

// The riyals a sent e-invoice declared, taken as the document's: each line's amount and VAT, each group's
// allowance (shared over its lines by their own discounts) and VAT (over its lines by their declared VATs).
// Left as made when the text does not hold the document's lines and groups one for one.
void takeSentFigures(DocumentFigures& f, const std::string& xml) {
    pugi::xml_document parsed;
    if (!parsed.load_string(xml.c_str())) return;
    const pugi::xml_node root = parsed.document_element();
    const auto lines = childrenNamed(root, "InvoiceLine");
    if (lines.size() != f.lines.size() || lines.empty()) return;
    std::vector<Halalas> groupVat, groupDiscount(f.groups.size(), 0);
    for (const pugi::xml_node& total : childrenNamed(root, "TaxTotal"))
        for (const pugi::xml_node& sub : childrenNamed(total, "TaxSubtotal")) groupVat.push_back(amountOf(childNamed(sub, "TaxAmount")));
    if (groupVat.size() != f.groups.size()) return;
    std::vector<pugi::xml_node> allowances;
    for (const pugi::xml_node& a : childrenNamed(root, "AllowanceCharge"))
        if (std::string(childNamed(a, "ChargeIndicator").text().as_string()) == "false") allowances.push_back(a);
    for (const pugi::xml_node& a : allowances) {
        const double percent = childNamed(childNamed(a, "TaxCategory"), "Percent").text().as_double();
        for (std::size_t g = 0; g < f.groups.size(); ++g)
            if (toHalalas(f.groups[g].rate) == toHalalas(percent) && groupDiscount[g] == 0) {
                groupDiscount[g] = amountOf(childNamed(a, "Amount"));
                break;
            }
    }
    for (std::size_t j = 0; j < lines.size(); ++j) {
        f.lines[j].riyals.net = amountOf(childNamed(lines[j], "LineExtensionAmount"));
        f.lines[j].riyals.vat = amountOf(childNamed(childNamed(lines[j], "TaxTotal"), "TaxAmount"));
    }
    for (std::size_t g = 0; g < f.groups.size(); ++g) {
        std::vector<std::size_t> members;
        std::vector<Halalas> discounts, vats;
        for (std::size_t j = 0; j < f.lines.size(); ++j)
            if (f.lines[j].group == static_cast<int>(g)) {
                members.push_back(j);
                discounts.push_back(f.lines[j].own.discount);
                vats.push_back(f.lines[j].riyals.vat);
            }
        const auto d = shareByWeights(groupDiscount[g], discounts), v = shareByWeights(groupVat[g], vats);
        for (std::size_t k = 0; k < members.size(); ++k) {
            f.lines[members[k]].riyals.discount = d[k];
            f.lines[members[k]].riyals.vat = v[k];
        }
    }
    if (f.rate == 1.0)
        for (auto& l : f.lines) l.own = l.riyals;
    f.sumUp();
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
    batch.push_back({"DELETE FROM app_meta WHERE k = 'document_figures_pending'"});
    gateway.transaction([&] { gateway.batch(batch); });
}

}  // namespace tesvar
