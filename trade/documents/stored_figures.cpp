#include "trade/documents/stored_figures.h"

#include <cstdlib>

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
