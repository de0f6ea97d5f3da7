#pragma once
// The figures of a sales document's e-invoice, in whole halalas. Only the inputs are floating-point; every
// amount the invoice text carries is one of the integers below, so the authority's sums hold exactly:
//   line extension total   = sum of the line amounts
//   tax-exclusive total    = line extension + charges − allowances
//   tax-inclusive total    = tax-exclusive + VAT total, VAT total = sum of the group VATs
//   each line's rounding   = line amount + line VAT
//   payable                = tax-inclusive + the declared rounding
// Document amounts are turned into riyals with the document's rate before any rounding. Every figure is
// worked exactly from the decimals as written (a line's net from its quantity, price and discount, its VAT
// from its net and rate, whenever the stored doubles are those figures) and rounded once, half away from
// zero; the document's discount is shared over the VAT groups so that the shares add up to it, and when the
// stored net total is the one its parts make the line amounts take up every halala their rounding leaves,
// so the payable is that total with no rounding declared.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/trade_document.h"
#include "core/format/money.h"
#include "trade/documents/invoice_document.h"

namespace tesvar {

// h / 100 with two decimals and no grouping: 1234.50, -0.25.
std::string halalasText(Halalas halalas);
// A rate in percent with two decimals (15.00, 0.00), rounded as amounts are.
std::string percentText(double rate);
// A rate that is not above 0.004 is zero-rated.
bool isZeroRate(double rate);

// The unit price in halalas that makes quantity × price a whole number of halalas not below the line
// amount, searched upwards over at most 100 halalas; the rounded price when none fits.
Halalas lineUnitPriceHalalas(double price, double qty, Halalas lineAmount, bool hasDiscount);

// Moves line amounts by at most one halala each towards a sum of `target`, the lines whose exact net lies
// furthest in that direction first. Pulls are compared to a millionth of a halala, so binary error never
// decides between two nets that end in the same fraction (two half halalas pull alike). Equal pulls go first
// to the line whose `rowLags` entry (how far, in halalas, the row the line belongs to lies below its exact
// amount; none: 0) is largest in the step's direction, then in line order. What cannot be moved stays
// unmoved. `exactNets` are the lines' nets in riyals, `amounts` their rounded halalas (changed in place).
void balanceLineHalalas(const std::vector<double>& exactNets, std::vector<Halalas>& amounts, Halalas target,
                        const std::vector<double>& rowLags = {});

struct InvoiceLineFigures {
    Halalas amount = 0;       // LineExtensionAmount, after balancing
    Halalas price = 0;        // PriceAmount
    Halalas allowance = 0;    // line allowance; written only when above 0
    bool hasDiscount = false; // the line's own discount is a halala or more
    Halalas vat = 0;          // the line's TaxAmount
    Halalas withVat = 0;      // the line's RoundingAmount: amount + vat
    double rate = 0;
    bool zeroRated = false;
    int group = -1;           // the place of its rate group in InvoiceFigures::groups
};

struct InvoiceGroupFigures {
    std::string key;          // the rate as percentText
    std::string exemptCode;   // of a 0 % group: its lines' own exemption code ("" the document's or company's)
    double rate = 0;
    bool zeroRated = false;
    Halalas lineSum = 0;      // sum of the group's balanced line amounts
    Halalas discount = 0;     // the document discount that falls on the group (0: none written)
    Halalas excise = 0;       // the excise of the group's own lines (its share of the excise charge)
    Halalas charges = 0;      // excise and added charges booked to the group
    Halalas vat = 0;          // the group's VAT, from the stored VAT of its lines
    Halalas taxable = 0;      // lineSum + charges − discount
};

struct InvoiceFigures {
    std::vector<InvoiceLineFigures> lines;
    std::vector<InvoiceGroupFigures> groups;  // in order of first appearance
    Halalas excise = 0;          // the excise charge (0: none written), one charge per group that has any
    int exciseGroup = -1;        // the first group with excise
    Halalas extras = 0;          // the added charges (delivery, service), untaxed; the marked rounding left out
    int extrasGroup = -1;        // the zero-rated group that carries them
    Halalas allowanceTotal = 0;  // sum of the group discounts
    Halalas chargeTotal = 0;     // excise + extras
    Halalas vatTotal = 0;
    Halalas lineTotal = 0;
    Halalas taxExclusive = 0;
    Halalas taxInclusive = 0;
    Halalas payableTarget = 0;          // the stored net total in halalas
    std::optional<Halalas> rounding;    // declared only for 0.01 to 1.00 riyal
    Halalas payable = 0;
};

InvoiceFigures computeInvoiceFigures(const EInvoiceDocument& document, const std::vector<EInvoiceLine>& lines);

struct DocumentFigures;
// The figures of a document as its save made them, written out: in riyals for the e-invoice and its QR, in the
// document's own currency for the printout. `lines` are its item lines in line order (each line's quantity,
// price and rate, which the invoice states beside its amounts). Every amount is a stored one: nothing is
// shared or balanced again; only the unit price is chosen so that quantity × price is whole halalas, and the
// part of the added amount marked as a tax-inclusive price's rounding (`markedRounding`, in the document's
// currency) is declared as the payable's rounding rather than as a charge.
InvoiceFigures storedInvoiceFigures(const DocumentFigures& stored, const std::vector<EInvoiceLine>& lines,
                                    double markedRounding, bool inRiyals);

// The figures of a trading document in its own currency: those its save stored when given, else those its
// save would store (a sale, a purchase or a return typed apart from a source; a return against a source is
// given its stored figures). The printout states these, so its rows, its totals and the e-invoice are one
// set of figures.
InvoiceFigures documentInvoiceFigures(const TradeDocument& document, const DocumentFigures* stored = nullptr);
// The same in riyals for the e-invoice of `document` (its marked rounding read from it).
InvoiceFigures invoiceFiguresFromStored(const DocumentFigures& figures, const EInvoiceDocument& document,
                                        const std::vector<EInvoiceLine>& lines);

}  // namespace tesvar
