// A sale saved into a real company file and followed through everything that states its money: the stored
// row, its journal, its printout, the e-invoice text built from its stored rows and the QR the printout
// carries. Each states one figure for the discount, the VAT and the amount due.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/files/base64.h"
#include "core/format/numbers.h"
#include "einvoice/generation/invoice_rows.h"
#include "einvoice/xml/ubl_invoice.h"
#include "printing/blocks/closing_blocks.h"
#include "printing/blocks/totals_block.h"
#include "printing/data/document_print_data.h"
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
    std::vector<Halalas> groupTaxable, groupVat, lineVat;
};

class MoneyChain : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApplication();
        book_.receive(item_, 1000, 1);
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
        d.partner_id = book_.customer();
        d.payment_method = "credit";
        d.discount_value = discount;
        return book_.service()->saveTradeDocument(d, std::nullopt, false);
    }

    Stated stated(std::int64_t id) {
        Stated s;
        const Row invoice = book_.rows("SELECT * FROM invoices WHERE id = ?", {id}).front();
        s.storedDiscount = toHalalas(toDoubleOrZero(invoice["discount_value"]));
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
        s.printedQrTotal = toHalalas(std::stod("0" + qrTag(printedQrText(*data), 4)));

        std::vector<EInvoiceLine> lines;
        for (const Row& r : book_.rows("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no", {id}))
            lines.push_back(lineFromRow(r));
        const SettingsMap settings{{"company.currency", "SAR"}, {"company.name", "منشأة"}};
        const std::string xml = buildUblInvoiceXml(settings, std::nullopt, false, 1, documentFromRow(invoice), lines,
                                                   "NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzljMmRiYzIzOWRkNGU5MWI0NjcyOWQ3M2EyN2ZiNTdlOQ==",
                                                   std::nullopt, false, "3cf5ee18-ee25-44ea-a444-2c37ba7f28be");
        s.allowanceTotal = amountsOf(xml, "cbc:AllowanceTotalAmount").at(0);
        s.taxExclusive = amountsOf(xml, "cbc:TaxExclusiveAmount").at(0);
        s.payable = amountsOf(xml, "cbc:PayableAmount").at(0);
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

// Under a document discount each line's VAT is its net at its rate rounded once, half away from zero:
// 0.015, 0.045, 0.075 and 0.495 are 0.02, 0.05, 0.08 and 0.50, as 100 at 15 % is 15.00 beside them. Worked
// from the stored VAT after the discount, these came out 0.01, 0.04, 0.07 and 0.49.
TEST_F(MoneyChain, EveryHalfHalalaOfALinesVatRoundsUpUnderADocumentDiscount) {
    Stated s = stated(saveSale({{1, 0.10, 15}, {1, 0.30, 15}, {1, 0.50, 15}, {1, 3.30, 15}, {1, 100, 15}}, 1));
    EXPECT_EQ(s.lineVat, (std::vector<Halalas>{2, 5, 8, 50, 1500}));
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

}  // namespace
}  // namespace tesvar
