#pragma once
// What the e-invoice builder reads of one sales document: the `invoices` row with the columns its loader joins
// in (buyer name, the partner's VAT number and national address, the source document of a return), and its
// `invoice_lines` rows in line order. Plain values, named after the columns, so that the trading document
// record fills them field by field and the builder stays a pure function that no database reaches.
//
// Every amount is in the document's currency, as stored; `rate` turns it into riyals (the e-invoice is
// always written in riyals).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesvar {

// One `invoice_lines` row as the builder reads it.
struct EInvoiceLine {
    double total = 0;           // line total with excise and VAT
    double tax_value = 0;       // the line's VAT, as stored
    double tax2_value = 0;      // the line's excise, as stored
    double tax_rate = 0;        // VAT rate in percent
    double qty = 0;
    double price = 0;           // unit price before tax
    double discount_value = 0;  // the line's own discount amount
    std::string item_name;      // `line_name`, else the item's name
    // A 0 % line's own exemption reason code (VATEX-SA-32 for an export, VATEX-SA-29 for a financial service);
    // empty: the document's, else the company's.
    std::string vat_exempt_code;
};

// One `invoices` row with the caller's joined columns.
struct EInvoiceDocument {
    std::string doc_no;
    std::string doc_date;
    std::string created_at;
    std::string kind;  // "sale" or "sale_return"
    std::string notes;
    std::string payment_method;
    std::string vat_exempt_code;
    std::string buyer_id_type;
    std::string buyer_id_no;
    double rate = 1.0;  // exchange rate of the document currency to riyals; 0 or less counts as 1
    double total_before = 0;
    double discount_value = 0;
    double extra_value = 0;
    double rounding_value = 0;  // the part of extra_value that is the payable's rounding, not a charge
    double tax_value = 0;
    double tax2_value = 0;
    double net_total = 0;
    // Joined: buyer name, else buyer phone, else the partner's name (empty: a walk-in buyer).
    std::string partner_name;
    std::string partner_vat;  // the partner's `tax_number`
    std::string street;
    std::string building_no;
    std::string district;
    std::string city;
    std::string postal_code;
    std::string source_doc_no;  // number and date of the document `source_doc_id` names
    std::string source_doc_date;
    // A return of a document in another currency: its totals in halalas of riyals as its journal posts them
    // (what the returns up to it come to at the rate, less what those before it did); none: each total at
    // the rate.
    struct Riyals {
        std::int64_t total = 0, vat = 0, excise = 0, discount = 0;
    };
    std::optional<Riyals> riyals;
};

}  // namespace tesvar
