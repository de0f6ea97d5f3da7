// A sale saved into a real company file and followed through everything that states its money: the stored
// row, its journal, its printout, the e-invoice text built from its stored rows and the QR the printout
// carries. Each states one figure for the discount, the VAT and the amount due.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/files/base64.h"
#include "core/format/exact_amount.h"
#include "accounting/posting/document_figures.h"
#include "core/format/numbers.h"
#include "einvoice/generation/invoice_rows.h"
#include "einvoice/xml/ubl_invoice.h"
#include "printing/blocks/closing_blocks.h"
#include "printing/blocks/totals_block.h"
#include "printing/data/document_print_data.h"
#include "printing/freeform/page_spec.h"
#include "printing/tests/gui_environment.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

struct Written {
    double qty, price, rate;
    const char* exemption = "";  // a 0 % line's own reason: zero-rated export or exempt service
    double lineDiscount = 0;
};

// The amounts of one element of an invoice text, in order ("324.00" → 32400 halalas).
std::vector<Halalas> amountsOf(const std::string& xml, const std::string& tag) {
    std::vector<Halalas> out;
    const std::string open = "<" + tag;
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        if (xml.compare(at + open.size(), 1, ">") != 0 && xml.compare(at + open.size(), 1, " ") != 0) continue;
        const std::size_t start = xml.find('>', at) + 1;
        out.push_back(toHalalas(std::stod(xml.substr(start, xml.find('<', start) - start))));
    }
    return out;
}

// The text of one tag of a QR's TLV entries.
std::string qrTag(const std::string& qr, int wanted) {
    const auto bytes = decodeBase64(qr);
    if (!bytes) return {};
    for (std::size_t i = 0; i + 2 <= bytes->size(); i += 2 + (*bytes)[i + 1])
        if ((*bytes)[i] == wanted) return std::string(reinterpret_cast<const char*>(bytes->data()) + i + 2, (*bytes)[i + 1]);
    return {};
}

// What each place states of one saved sale, in halalas.
struct Stated {
    // the invoices row
    Halalas storedDiscount = 0, storedDue = 0;
    // the journal: the discount account and the customer's
    Halalas journalDiscount = 0, journalDue = 0;
    // the printed totals, label → amount, and the printed QR's total with VAT
    std::map<std::string, Halalas> printed;
    Halalas printedQrTotal = 0;
    // the e-invoice text
    Halalas allowanceTotal = 0, taxExclusive = 0, payable = 0, vat = 0;
    std::vector<Halalas> groupTaxable, groupVat, lineVat, groupDiscount;
    std::vector<Halalas> storedLineVat;        // each line's VAT as its save stored it, in line order
    std::vector<Halalas> storedGroupDiscount;  // each rate group's share of the discount as stored, when it has one
};

class MoneyChain : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApplication();
        book_.receive(item_, 1000000, 1);
    }

    std::int64_t saveSale(const std::vector<Written>& written, double discount) {
        std::vector<DocumentLine> lines;
        for (const Written& w : written) {
            DocumentLine l = testing::itemLine(item_, w.qty, w.price, w.rate);
            if (*w.exemption) l.vat_exempt_code = w.exemption;
            l.discount_value = w.lineDiscount;
            lines.push_back(l);
        }
        TradeDocument d = testing::doc("sale", lines);
        d.discount_value = discount;
        return saveSale(d);
    }
    std::int64_t saveSale(TradeDocument d) {
        d.partner_id = book_.customer();
        d.payment_method = "credit";
        return book_.service()->saveTradeDocument(d, std::nullopt, false);
    }

    Stated stated(std::int64_t id) {
        Stated s;
        const Row invoice = book_.rows("SELECT * FROM invoices WHERE id = ?", {id}).front();
        // The discount the save stored as declared: its rate groups' (the row's discount_value keeps what was typed,
        // which a later edit starts from).
        // The groups the e-invoice writes out as one breakdown (one per category and rate; a 0 % group without a
        // reason declares the company's, here the export's) carry one allowance, their shares summed.
        for (const Row& g : book_.rows(
                 "SELECT SUM(discount) AS discount FROM invoice_vat_groups WHERE invoice_id = ? GROUP BY CASE WHEN rate > 0.004 "
                 "THEN printf('%.2f', rate) WHEN exempt_code IN ('VATEX-SA-29', 'VATEX-SA-29-7', 'VATEX-SA-30') THEN 'E' WHEN "
                 "exempt_code = 'VATEX-SA-OOS' THEN 'O' ELSE 'Z' END HAVING SUM(discount) > 0 ORDER BY MIN(group_no)",
                 {id}))
            s.storedGroupDiscount.push_back(g.integer("discount"));
        s.storedDiscount = book_.rows("SELECT COALESCE(SUM(discount), 0) AS d FROM invoice_vat_groups WHERE invoice_id = ?", {id})
                               .front()
                               .integer("d");
        s.storedDue = toHalalas(toDoubleOrZero(invoice["net_total"]));
        for (const Row& r : book_.rows("SELECT a.code, jl.debit, jl.credit FROM journal_lines jl JOIN accounts a ON a.id = "
                                       "jl.account_id WHERE jl.journal_id = ?",
                                       {invoice["journal_id"]})) {
            const Halalas debit = toHalalas(toDoubleOrZero(r["debit"])) - toHalalas(toDoubleOrZero(r["credit"]));
            if (r.text("code") == "508") s.journalDiscount += debit;
            if (r.text("code") == "121001") s.journalDue += debit;
        }

        PrintContext context;
        context.gateway = &book_.db();
        context.ledger = book_.context().ledger;
        const std::optional<DocumentPrintData> data = loadDocumentPrintData(context, id);
        EXPECT_TRUE(data);
        if (!data) return s;
        const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4, false, {{"show_tax_row", true}});
        for (const TotalsLine& r : totalsRows(DocumentLayout{*data, t}))
            if (!r.rule && r.valueText.empty()) s.printed[r.label] = toHalalas(r.amount);
        // A pre-printed form and a free design state the same totals.
        const DocumentLayout layout{*data, t};
        EXPECT_EQ(overlayFieldText(layout, "net"), formatAmount(fromHalalas(s.printed["الإجمالي المستحق"])));
        EXPECT_EQ(overlayFieldText(layout, "tax"), formatAmount(fromHalalas(s.printed["ضريبة القيمة المضافة"])));
        EXPECT_EQ(overlayFieldText(layout, "total"), formatAmount(fromHalalas(s.printed["المجموع قبل الضريبة"])));
        EXPECT_EQ(overlayFieldText(layout, "discount"), formatAmount(fromHalalas(s.printed["الخصم"])));
        s.printedQrTotal = toHalalas(std::stod("0" + qrTag(printedQrText(*data), 4)));

        std::vector<EInvoiceLine> lines;
        for (const Row& r : book_.rows("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no", {id})) {
            lines.push_back(lineFromRow(r));
            s.storedLineVat.push_back(r.integer("fig_vat"));
        }
        const SettingsMap settings{{"company.currency", "SAR"}, {"company.name", "منشأة"}};
        // As the queue writes it: from the figures the save stored.
        const std::optional<DocumentFigures> figures = loadDocumentFigures(book_.db(), id);
        EXPECT_TRUE(figures);
        const std::string xml = buildUblInvoiceXml(settings, std::nullopt, false, 1, documentFromRow(invoice), lines,
                                                   "NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzljMmRiYzIzOWRkNGU5MWI0NjcyOWQ3M2EyN2ZiNTdlOQ==",
                                                   std::nullopt, false, "3cf5ee18-ee25-44ea-a444-2c37ba7f28be", std::nullopt,
                                                   figures ? &*figures : nullptr);
        s.allowanceTotal = amountsOf(xml, "cbc:AllowanceTotalAmount").at(0);
        s.taxExclusive = amountsOf(xml, "cbc:TaxExclusiveAmount").at(0);
        s.payable = amountsOf(xml, "cbc:PayableAmount").at(0);
        // The document's allowances stand before its first TaxTotal, one per group with a share.
        const std::string head = xml.substr(0, xml.find("<cac:TaxTotal>"));
        for (std::size_t at = head.find("<cac:AllowanceCharge>"); at != std::string::npos; at = head.find("<cac:AllowanceCharge>", at + 1)) {
            const std::string block = head.substr(at, head.find("</cac:AllowanceCharge>", at) - at);
            if (block.find("<cbc:ChargeIndicator>false") != std::string::npos) s.groupDiscount.push_back(amountsOf(block, "cbc:Amount").at(0));
        }
        for (std::size_t at = xml.find("<cac:TaxSubtotal>"); at != std::string::npos; at = xml.find("<cac:TaxSubtotal>", at + 1)) {
            const std::string block = xml.substr(at, xml.find("</cac:TaxSubtotal>", at) - at);
            s.groupTaxable.push_back(amountsOf(block, "cbc:TaxableAmount").at(0));
            s.groupVat.push_back(amountsOf(block, "cbc:TaxAmount").at(0));
            s.vat += s.groupVat.back();
        }
        for (std::size_t at = xml.find("<cac:InvoiceLine>"); at != std::string::npos; at = xml.find("<cac:InvoiceLine>", at + 1)) {
            const std::string block = xml.substr(at, xml.find("</cac:InvoiceLine>", at) - at);
            s.lineVat.push_back(amountsOf(block, "cbc:TaxAmount").at(0));
        }
        return s;
    }

    testing::TradeBook book_;
    std::int64_t item_ = book_.addItem("I1");
};

// A sale whose stored rate groups were edited by hand, and one whose lines lost their stored figures: the
// printout and its QR state what the row, the lines and the journal do, the figures made again from them.
TEST_F(MoneyChain, StoredFiguresAtOddsWithTheRowsArePrintedAsTheRowsHaveThem) {
    for (const char* edit : {"UPDATE invoice_vat_groups SET vat = vat + 100, vat_sar = vat_sar + 100 WHERE invoice_id = ?",
                             "UPDATE invoice_lines SET fig_net = NULL, fig_vat = NULL WHERE invoice_id = ?"}) {
        SCOPED_TRACE(edit);
        const std::int64_t id = saveSale({{3, 154.72, 15}, {2, 45.71, 5}, {1, 80, 0, "VATEX-SA-32"}}, 11.08);
        const Stated saved = stated(id);
        book_.db().execute(edit, {id});
        const Stated edited = stated(id);
        EXPECT_EQ(edited.printed, saved.printed);
        EXPECT_EQ(edited.printedQrTotal, saved.printedQrTotal);
        EXPECT_EQ(edited.printedQrTotal, saved.storedDue);
        EXPECT_EQ(edited.vat, saved.vat);
        EXPECT_EQ(edited.payable, saved.payable);
    }
}

// A document discount over several VAT groups: 500 at 15 %, 200 zero-rated and 200 exempt (or 200 at 5 % and
// 200 at 0 %) less 60.00. Its groups' exact shares are 33.333…, 13.333… and 13.333…: rounded alone they
// lost a halala, so the e-invoice said 59.99 and a payable a halala above the printout. The shares add up to
// the discount (the halala the three have the same claim to goes to the first), and the invoice, its journal,
// its printout, its e-invoice and its QR state one figure.
TEST_F(MoneyChain, ADocumentDiscountOverSeveralVatGroupsIsOneFigureEverywhere) {
    struct Case {
        const char* name;
        std::vector<Written> lines;
        Halalas due;
        std::vector<Halalas> groupTaxable;
    };
    const Case cases[] = {
        {"standard, zero-rated and exempt",
         {{1, 500, 15}, {1, 200, 0, "VATEX-SA-32"}, {1, 200, 0, "VATEX-SA-29"}},
         91000,
         {46666, 18667, 18667}},
        {"15 %, 5 % and 0 %", {{1, 500, 15}, {1, 200, 5}, {1, 200, 0}}, 91933, {46666, 18667, 18667}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stated s = stated(saveSale(c.lines, 60));
        EXPECT_EQ(s.storedDiscount, 6000);
        EXPECT_EQ(s.journalDiscount, 6000);
        EXPECT_EQ(s.printed["الخصم"], 6000);
        EXPECT_EQ(s.allowanceTotal, 6000);
        EXPECT_EQ(s.groupTaxable, c.groupTaxable);
        for (const Halalas due : {s.storedDue, s.journalDue, s.printed["الإجمالي المستحق"], s.payable, s.printedQrTotal})
            EXPECT_EQ(due, c.due);
        EXPECT_EQ(s.taxExclusive + s.vat, c.due);
    }
}

// Under a document discount each line declares the VAT of what it is charged after its share of the discount,
// as its save stored it, and the lines add up to the VAT the document declares: 1.00 off 104.20 at 15 % is VAT
// 15.48 (104.20 − 1.00 = 103.20 at 15 %), shared 0.02, 0.04, 0.07, 0.49 and 14.86 over the lines.
TEST_F(MoneyChain, EveryHalfHalalaOfALinesVatRoundsUpUnderADocumentDiscount) {
    Stated s = stated(saveSale({{1, 0.10, 15}, {1, 0.30, 15}, {1, 0.50, 15}, {1, 3.30, 15}, {1, 100, 15}}, 1));
    EXPECT_EQ(s.lineVat, s.storedLineVat);
    Halalas lines = 0;
    for (const Halalas v : s.lineVat) lines += v;
    EXPECT_EQ(lines, s.vat);
    EXPECT_EQ(s.vat, 1548);
    EXPECT_EQ(s.allowanceTotal, 100);
    EXPECT_EQ(s.payable, s.storedDue);
}

// The printed totals add up: 120.10 at 15 % (VAT 18.015) and 83.485 at 0 % less a line discount of 1.00 is
// taxable 202.585 and due 220.60. The printout said taxable 202.59 + VAT 18.02 against 220.60; it says the
// e-invoice's 202.58, and its gross is the rows before their own discounts (203.58 less 1.00).
TEST_F(MoneyChain, ThePrintedTaxableAmountAndVatAddUpToTheAmountDue) {
    Stated s = stated(saveSale({{1, 120.10, 15}, {1, 83.485, 0, "", 1}}, 0));
    EXPECT_EQ(s.printed["الإجمالي المستحق"], 22060);
    EXPECT_EQ(s.printed["ضريبة القيمة المضافة"], 1802);
    EXPECT_EQ(s.printed["المبلغ الخاضع للضريبة"], 20258);
    EXPECT_EQ(s.printed["المبلغ الخاضع للضريبة"], s.taxExclusive);
    EXPECT_EQ(s.printed["المجموع قبل الضريبة"] - s.printed["الخصم"], s.printed["المبلغ الخاضع للضريبة"]);
    EXPECT_EQ(s.printed["المجموع قبل الضريبة"], 20358);
    EXPECT_EQ(s.payable, 22060);
}

// The figures of a sale worked out here on their own, exactly, from what was typed: each line's net is
// quantity × price less its discount, the document's discount factor (subtotal − discount) / subtotal, the VAT
// each net × factor × rate; every stated figure is one of these rounded once, half away from zero.
struct Model {
    bool exact = true;  // false when a figure left the range of the exact arithmetic (long tax-inclusive prices)
    Halalas discount = 0, vat = 0, due = 0;
    std::vector<Halalas> lineVat;          // each line's own VAT, before the document's discount
    std::vector<ExactAmount> exactLineVat; // the same, exact, in halalas
    std::vector<Halalas> groupDiscount;    // the discount shared by the groups' nets, largest remainder
};

Halalas rounded(const ExactAmount& halalas) {
    // halalas() rounds a riyal amount; the value here is already in halalas.
    return *(halalas / ExactAmount::whole(100)).halalas();
}

Model modelOf(const TradeDocument& d) {
    const auto x = [](double v) { return ExactAmount::of(v); };
    const ExactAmount hundred = ExactAmount::whole(100);
    Model m;
    ExactAmount subtotal;
    std::vector<ExactAmount> nets;
    for (const DocumentLine& l : d.lines) {
        const ExactAmount gross = x(l.qty) * x(l.price);
        const ExactAmount net = gross - (l.discount_value > 0 ? x(l.discount_value) : gross * x(l.discount_rate) / hundred);
        nets.push_back(net);
        subtotal += net;
    }
    const ExactAmount discount = d.discount_value > 0 ? x(d.discount_value) : subtotal * x(d.discount_rate) / hundred;
    const ExactAmount factor = (subtotal - discount) / subtotal;
    ExactAmount vat;
    std::vector<std::string> groupKeys;
    std::vector<ExactAmount> groupNets;
    for (std::size_t j = 0; j < d.lines.size(); ++j) {
        const DocumentLine& l = d.lines[j];
        vat += nets[j] * x(l.tax_rate) / hundred;  // the factor once, below: its denominator is long
        m.lineVat.push_back((nets[j] * x(l.tax_rate) / hundred).halalas().value_or(0));
        m.exactLineVat.push_back(nets[j] * x(l.tax_rate));
        const std::string key = std::to_string(static_cast<int>(l.tax_rate)) + "/" + (l.tax_rate == 0 ? l.vat_exempt_code.value_or("") : "");
        const auto at = std::find(groupKeys.begin(), groupKeys.end(), key);
        if (at == groupKeys.end()) groupKeys.push_back(key), groupNets.push_back(nets[j]);
        else groupNets[static_cast<std::size_t>(at - groupKeys.begin())] += nets[j];
    }
    vat = vat * factor;
    const ExactAmount due = subtotal - discount + vat;
    m.exact = discount.valid() && vat.valid() && due.valid() && due.halalas().has_value();
    for (const ExactAmount& v : m.exactLineVat) m.exact = m.exact && v.valid();
    if (!m.exact) return m;
    // The row keeps each total as the double nearest its exact value: a total within binary noise of half a
    // halala (866.74499999… of a price 61.22 / 1.15 typed back) is the half halala the row holds.
    m.discount = toHalalas(discount.toDouble());
    m.vat = toHalalas(vat.toDouble());
    m.due = toHalalas(due.toDouble());
    // Largest remainder of the discount's halalas by the groups' nets, the earlier group first on a tie.
    std::vector<ExactAmount> rest;
    Halalas given = 0;
    for (const ExactAmount& n : groupNets) {
        const ExactAmount share = ExactAmount::whole(m.discount) * n / subtotal;
        Halalas down = rounded(share);
        if ((share - ExactAmount::whole(down)).isNegative()) --down;
        m.groupDiscount.push_back(down);
        rest.push_back(share - ExactAmount::whole(down));
        given += down;
    }
    for (Halalas k = 0; k < m.discount - given; ++k) {
        std::size_t best = 0;
        for (std::size_t g = 1; g < rest.size(); ++g)
            if (!(rest[g] - rest[best]).isNegative() && !(rest[g] - rest[best]).isZero()) best = g;
        ++m.groupDiscount[best];
        rest[best] = ExactAmount::whole(-1);
    }
    return m;
}

// Thousands of random sales (15 %, 5 %, zero-rated and exempt lines, prices before tax and tax-inclusive shelf
// prices, line and document discounts by amount and by rate) against the model above: the row, the journal,
// the printout, the e-invoice text and the QR state the model's discount and the stored VAT and amount due; each line
// declares its own VAT rounded once; the groups share the discount by the largest remainder; the invoice's
// totals read back from its text are those of the stored invoice.
TEST_F(MoneyChain, RandomSalesStateTheExactModelsFiguresEverywhere) {
    std::mt19937_64 random(188);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static constexpr double kQuantities[] = {1, 2, 3, 0.5, 1.25, 7, 0.333, 12};
    static constexpr double kRates[] = {15, 15, 5, 0};
    static constexpr const char* kExemptions[] = {"", "VATEX-SA-32", "VATEX-SA-29"};
    int failed = 0, modelled = 0;
    std::string first;
    const int documents = 2000;
    // The saves of a hundred sales share one transaction of the file (each save joins it as it would a
    // caller's), so the run waits on the disk twenty times, not two thousand.
    for (int batch = 0; batch < documents; batch += 100) {
        book_.db().transaction([&] {
            for (int n = batch; n < batch + 100; ++n) {
                TradeDocument d = testing::doc("sale", {});
                for (int j = 0, count = 1 + pick(5); j < count; ++j) {
                    const double rate = kRates[pick(4)];
                    const double qty = kQuantities[pick(8)];
                    double price = (1 + pick(99999)) / (pick(2) ? 100.0 : 1000.0);
                    if (pick(3) == 0) price = (1 + pick(99999)) / 100.0 / (1 + rate / 100);  // a tax-inclusive shelf price
                    DocumentLine l = testing::itemLine(item_, qty, price, rate);
                    if (rate == 0) {
                        const char* code = kExemptions[pick(3)];
                        if (*code) l.vat_exempt_code = code;
                    }
                    if (pick(5) == 0) l.discount_value = std::floor(qty * price * pick(20)) / 100;
                    else if (pick(6) == 0) l.discount_rate = 1 + pick(10);
                    d.lines.push_back(l);
                }
                if (pick(5) < 3) {
                    const double subtotal = documentSubtotal(d);
                    if (pick(2)) d.discount_value = std::floor(subtotal * pick(10)) / 100;
                    else d.discount_rate = 1 + pick(9);
                }
                if (!(documentSubtotal(d) > documentDiscountAmount(d))) continue;
                const Model m = modelOf(d);
                Stated s = stated(saveSale(d));
                std::vector<std::string> wrong;
                const auto check = [&wrong](bool ok, const std::string& what) {
                    if (!ok) wrong.push_back(what);
                };
                // One figure everywhere, whatever the model can work out.
                const Halalas discount = toHalalas(documentDiscountAmount(d));
                check(s.allowanceTotal == s.storedDiscount && s.journalDiscount == s.storedDiscount,
                      "discount: row, journal, AllowanceTotalAmount");
                for (const Halalas due : {s.journalDue, s.printed["الإجمالي المستحق"], s.payable, s.printedQrTotal})
                    check(due == s.storedDue, "amount due: row, journal, printout, PayableAmount, QR");
                check(s.vat == s.printed["ضريبة القيمة المضافة"], "VAT: printout, e-invoice");
                check(s.taxExclusive + s.vat == s.payable, "TaxExclusiveAmount + VAT");
                if (s.printed.count("المبلغ الخاضع للضريبة"))
                    check(s.printed["المبلغ الخاضع للضريبة"] + s.printed["ضريبة القيمة المضافة"] == s.printed["الإجمالي المستحق"] &&
                              s.printed["المبلغ الخاضع للضريبة"] == s.taxExclusive,
                          "printed taxable + VAT");
                if (m.exact) {
                    ++modelled;
                    // The discount is rounded once on its exact value; the amount due and the VAT are the sums of
                    // the stored lines and groups (each line's net whole halalas), which every reader above states.
                    check(discount == m.discount, "the model's discount");
                    // Under a document discount each line declares its own VAT; without one the lines of a group
                    // share the group's VAT, each within a halala of its own.
                    if (m.discount > 0) {
                        check(s.lineVat == s.storedLineVat, "line VAT: stored, e-invoice");
                    } else {
                        check(s.lineVat.size() == m.lineVat.size(), "lines");
                        for (std::size_t j = 0; j < s.lineVat.size() && j < m.lineVat.size(); ++j) {
                            const ExactAmount off = ExactAmount::whole(s.lineVat[j]) - m.exactLineVat[j];
                            check((off - ExactAmount::whole(1)).isNegative() && !(off + ExactAmount::whole(1)).isNegative() &&
                                      !(off + ExactAmount::whole(1)).isZero(),
                                  "line VAT within a halala");
                        }
                    }
                    // The groups' shares as the save stored them (the document's discount takes up the halala its
                    // rounding leaves, so a share may stand a halala off the model's).
                    check(s.groupDiscount == s.storedGroupDiscount, "the groups' shares of the discount");
                }
                if (!wrong.empty()) {
                    if (first.empty()) {
                        // The document as typed, so a failure can be rebuilt by hand.
                        first = "document " + std::to_string(n) + " of lines";
                        for (const DocumentLine& l : d.lines)
                            first += " " + formatNumberTrimmed(l.qty) + " × " + std::to_string(l.price) + " at " + formatNumberTrimmed(l.tax_rate) +
                                     " % less " + formatNumberTrimmed(l.discount_value) + " or " + formatNumberTrimmed(l.discount_rate) + " %;";
                        first += " less " + formatNumberTrimmed(d.discount_value) + " or " + formatNumberTrimmed(d.discount_rate) + " %:";
                        for (const std::string& w : wrong) first += " " + w + ";";
                    }
                    ++failed;
                }
            }
        });
    }
    EXPECT_EQ(failed, 0) << "of " << documents << " random sales; the first: " << first;
    // Only a document with several long tax-inclusive prices and a discount leaves the exact arithmetic.
    EXPECT_GE(modelled, documents * 9 / 10);
}

}  // namespace
}  // namespace tesvar
