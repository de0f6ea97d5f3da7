#pragma once
// The one reading of a sales document's rows into what the e-invoice's arithmetic takes: the generation builds
// its invoice text from these, and the reports that must state the same figures as the invoices sent (the VAT
// return) read their rows through them too, so a column read one way here is read that way everywhere.

#include <string_view>

#include "accounting/posting/return_riyals.h"
#include "database/gateway/sql_value.h"
#include "trade/documents/invoice_document.h"

namespace tesvar {

namespace invoice_rows_detail {
inline double number(const Row& row, std::string_view column) { return valueToDoubleOrZero(row[column]); }
}  // namespace invoice_rows_detail

// An `invoices` row, with the joined columns the generation's loader adds when present (partner name, VAT
// number and address, the source document); a missing column reads as empty. A null rate counts as 1.
inline EInvoiceDocument documentFromRow(const Row& r) {
    using invoice_rows_detail::number;
    EInvoiceDocument d;
    d.doc_no = r.text("doc_no");
    d.doc_date = r.text("doc_date");
    d.created_at = r.text("created_at");
    d.kind = r.text("kind");
    d.notes = r.text("notes");
    d.payment_method = r.text("payment_method");
    d.vat_exempt_code = r.text("vat_exempt_code");
    d.buyer_id_type = r.text("buyer_id_type");
    d.buyer_id_no = r.text("buyer_id_no");
    d.rate = r["rate"].isNull() ? 1.0 : number(r, "rate");
    d.total_before = number(r, "total_before");
    d.discount_value = number(r, "discount_value");
    d.extra_value = number(r, "extra_value");
    d.rounding_value = number(r, "rounding_value");
    d.tax_value = number(r, "tax_value");
    d.tax2_value = number(r, "tax2_value");
    d.net_total = number(r, "net_total");
    d.partner_name = r.text("partner_name");
    d.partner_vat = r.text("partner_vat");
    d.street = r.text("street");
    d.building_no = r.text("building_no");
    d.district = r.text("district");
    d.city = r.text("city");
    d.postal_code = r.text("postal_code");
    d.source_doc_no = r.text("source_doc_no");
    d.source_doc_date = r.text("source_doc_date");
    return d;
}

// A sales return in another currency declares the riyals its journal posts (accounting/posting/return_riyals.h);
// `row` is its `invoices` row.
inline void takeReturnRiyals(DataGateway& gateway, const Row& row, EInvoiceDocument& d) {
    using invoice_rows_detail::number;
    if (d.kind != "sale_return" || row["source_doc_id"].isNull() || d.rate == 1.0) return;
    const auto riyals = returnRiyals(gateway, row.integer("source_doc_id"), d.kind, row.integer("id"), d.rate,
                                     {d.net_total, d.tax_value, d.tax2_value, d.discount_value});
    if (riyals) d.riyals = EInvoiceDocument::Riyals{riyals->total, riyals->vat, riyals->excise, riyals->discount};
}

// An `invoice_lines` row; `item_name` is the loader's line name, else the item's. The line's own discount is
// the stored `discount_value`, which the document save fills also for a discount given as a percent.
inline EInvoiceLine lineFromRow(const Row& r) {
    using invoice_rows_detail::number;
    EInvoiceLine l;
    l.total = number(r, "total");
    l.tax_value = number(r, "tax_value");
    l.tax2_value = number(r, "tax2_value");
    l.tax_rate = number(r, "tax_rate");
    l.qty = number(r, "qty");
    l.price = number(r, "price");
    l.discount_value = number(r, "discount_value");
    l.item_name = r.text("item_name");
    l.vat_exempt_code = r.text("vat_exempt_code");
    return l;
}

}  // namespace tesvar
