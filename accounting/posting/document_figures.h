#pragma once
// A trading document's figures, made once at its save and stored: every reader (the journal, the e-invoice,
// the printout, the QR, the VAT return, the reports, the returns) writes out these whole halalas and works
// none of its own.
//
// Levels, each the sum of the one below, in the document's currency and in riyals alike:
//   line      net (after its own discount), its share of the document discount, excise, VAT
//   group     the lines of one rate and exemption reason: the sums of their figures
//   document  the sums of its groups, and its untaxed added charges
// taxable = net − discount + excise, total = taxable + VAT, payable = document total + extras.
//
// How a sale's figures are made: each line's net is its exact net rounded once; the document discount,
// rounded once, is shared over the lines by their nets (largest remainder, so the shares add up to it);
// a line's excise is its discounted net at its excise rate and its VAT its taxable at its VAT rate (or the
// VAT it was already charged, under the discount), each rounded once. A zero-rated line's VAT is zero.
// Riyals, by one rule (riyalsOf: halalas of the document's currency at its rate, rounded once): the
// document's payable, discount, excise, VAT and extras are each that rule of the same figure of its
// currency, its net what the payable leaves of them; each figure of the groups is its share of the
// document's (largest remainder by the groups' own figures) and each of the lines its share of its
// group's, so every level sums to the one above and a zero-rated group's VAT is zero in riyals too. A rated
// group whose riyal VAT so shared lies further from its taxable riyals at its rate than the authority allows
// (a halala a line) has its VAT moved to that bound and its net the other way, its total unchanged. At a
// rate of 1 the riyals are the document's own figures. A return's figures are not made this way: they are
// its share of its source's stored figures (see trade/documents/return_source.h), so the returns of a
// document add up to it in every figure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "core/format/money.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;
struct SqlStatement;
struct DocumentLineSums;

// One level's figures in one currency.
struct FigureSet {
    Halalas net = 0;       // the lines' nets after their own discounts, before the document discount
    Halalas discount = 0;  // the document discount that falls here
    Halalas excise = 0;
    Halalas vat = 0;
    Halalas taxable() const { return net - discount + excise; }
    Halalas total() const { return taxable() + vat; }
    FigureSet& operator+=(const FigureSet& o);
    FigureSet& operator-=(const FigureSet& o);
    bool operator==(const FigureSet&) const = default;
};
FigureSet operator+(FigureSet a, const FigureSet& b);
FigureSet operator-(FigureSet a, const FigureSet& b);

struct DocumentLineFigures {
    std::int64_t line_no = 0;  // invoice_lines.line_no: 1 for the first item line, in the document's order
    int group = 0;             // the place of its group in DocumentFigures::groups
    FigureSet own;             // in the document's currency
    FigureSet riyals;
};

struct RateGroupFigures {
    // "S" for a rate above zero; of a 0 % group, "E" for the exempt reasons (VATEX-SA-29, 29-7, 30), "O" for
    // out of scope (VATEX-SA-OOS), else "Z". A 0 % group without a reason of its lines or its document
    // stores "Z" and an empty code: the company's own reason and category apply when it is written out.
    std::string category;
    double rate = 0;           // percent
    std::string exemptCode;    // the lines' own reason, else the document's; "" for a rated group
    FigureSet own, riyals;     // the sums of its lines
};

struct DocumentFigures {
    double rate = 1;  // the document's exchange rate to riyals
    std::vector<DocumentLineFigures> lines;        // in line order
    std::vector<RateGroupFigures> groups;  // in order of first appearance among the lines
    FigureSet own, riyals;                 // the sums of the groups
    Halalas extras = 0, extrasRiyals = 0;  // the untaxed added charges (the invoice's extra_value)
    Halalas payable() const { return own.total() + extras; }
    Halalas payableRiyals() const { return riyals.total() + extrasRiyals; }
    // The line of that number, none when there is none.
    const DocumentLineFigures* line(std::int64_t lineNo) const;
    // Sums the lines into their groups and the groups into the document (the line and group keys kept).
    void sumUp();
};

// The category of a group of that rate and exemption reason, as stored.
std::string rateGroupCategory(double rate, const std::string& exemptCode);

// An amount in halalas of the document's currency at its rate, rounded once: the one rule of every riyal
// figure (the same amount at a rate of 1 or below 0).
Halalas riyalsOf(Halalas own, double rate);
// The riyals of a document whose own figures are made (lines, groups and sums), by the rule above.
void makeRiyals(DocumentFigures& figures);
// The document's riyals (figures.riyals) shared down onto its groups and lines, as makeRiyals shares them.
void shareRiyalsDown(DocumentFigures& figures);
// `total` shared by `weights` so that the shares add up to it: largest remainder when the weights share one
// sign, else the rounded proportion with what is left on the largest weight.
std::vector<Halalas> shareByWeights(Halalas total, const std::vector<Halalas>& weights);

// The figures of a document from its own lines (a sale, a purchase, or a return typed apart from any source).
// The item lines are those of documentItemLines, numbered 1, 2, … as the save numbers them.
DocumentFigures makeDocumentFigures(const TradeDocument& document);
// The same from each line's share as documentLineShare gives it, one for every line of the document in its
// order (a screen keeps them as its lines change): the same figures without reading each line's exact
// amounts again. Shares of another count than the lines are not used.
DocumentFigures makeDocumentFigures(const TradeDocument& document, const std::vector<DocumentLineSums>& lineShares);

// The statements that store `figures` as the document `invoiceId`'s: its lines' figure columns (by line_no)
// and its rate groups in place of those it had. The save writes the lines' columns with its own insert and
// needs only rateGroupStatements.
std::vector<SqlStatement> storeDocumentFiguresStatements(std::int64_t invoiceId, const DocumentFigures& figures);
std::vector<SqlStatement> rateGroupStatements(std::int64_t invoiceId, const DocumentFigures& figures);
// The values of invoice_lines' figure columns for one line, in the order of kLineFigureColumns.
inline constexpr const char* kLineFigureColumns =
    "fig_group, fig_net, fig_discount, fig_excise, fig_vat, fig_total, fig_net_sar, fig_discount_sar, "
    "fig_excise_sar, fig_vat_sar, fig_total_sar";
inline constexpr int kLineFigureColumnCount = 11;
std::vector<Value> lineFigureValues(const DocumentLineFigures& line);

// The stored figures of a document at every level; none when the document has none stored (no rate group).
std::optional<DocumentFigures> loadDocumentFigures(DataGateway& gateway, std::int64_t invoiceId);

}  // namespace tesvar
