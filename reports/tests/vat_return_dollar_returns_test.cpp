// Dollar sales returned whole in parts, saved through the document service on a company file: the VAT
// return declares for each credit note the riyals its e-invoice and its journal do, so once every sale came
// back its sales and their returns net to nothing in taxable amount and in VAT, as the VAT account does.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/format/money.h"
#include "reports/general/document_tax_totals.h"
#include "reports/vat/vat_return.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

TEST(VatReturnOfDollarReturns, SalesReturnedWholeInPartsNetToNothingAsTheLedgerDoes) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال سعودي', 1, 1)");
    const std::int64_t dollar =
        book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.7499, 0)");
    std::vector<std::int64_t> items;
    for (int i = 0; i < 3; ++i) items.push_back(book.addItem("D" + std::to_string(i)));
    auto service = book.service();
    std::mt19937 rng(20270103u);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    // The sales: the one a customer met (12 × $3.32 at 5 % and $966.18 at 0 % less 38.65, less 2.5 %), then
    // random ones at 15, 5 and 0 % with line and document discounts.
    std::vector<TradeDocument> sales;
    {
        TradeDocument d = doc("sale", {itemLine(items[0], 12, 3.32, 5), itemLine(items[1], 1, 966.18, 0)});
        d.lines[1].discount_value = 38.65;
        d.discount_rate = 2.5;
        sales.push_back(d);
    }
    for (int n = 0; n < 30; ++n) {
        std::vector<DocumentLine> lines;
        const double rates[] = {15, 5, 0};
        for (int k = 0, count = 1 + pick(3); k < count; ++k) {
            DocumentLine l = itemLine(items[static_cast<std::size_t>(k)], 2 + pick(9), (1 + pick(40000)) / 100.0, rates[pick(3)]);
            if (pick(3) == 0) l.discount_value = (1 + pick(100)) / 100.0;
            lines.push_back(l);
        }
        TradeDocument d = doc("sale", lines);
        if (pick(2) == 0) d.discount_value = (1 + pick(500)) / 100.0;
        sales.push_back(d);
    }

    int parts = 0;
    for (TradeDocument& sale : sales) {
        sale.payment_method = "credit";
        sale.partner_id = book.customer();
        sale.currency_id = dollar;
        sale.rate = 3.7499;
        const std::int64_t saleId = service->saveTradeDocument(sale, std::nullopt);
        // Each line's units shared over two or three returns, every one picked; the last takes what is left.
        const int count = 2 + pick(2);
        std::vector<std::vector<double>> share(static_cast<std::size_t>(count), std::vector<double>(sale.lines.size(), 0));
        for (std::size_t k = 0; k < sale.lines.size(); ++k)
            for (int u = 0; u < static_cast<int>(sale.lines[k].qty); ++u) share[static_cast<std::size_t>(pick(count))][k] += 1;
        for (const auto& quantities : share) {
            bool any = false;
            for (double q : quantities) any = any || q > 0;
            if (!any) continue;
            ReturnSourcePicker picker(book.db(), {"sale"});
            picker.openSourceInvoice(saleId);
            TradeDocument ret = returnDocumentFromChoice(book.db(), picker.choose(quantities), "sale_return");
            ret.payment_method = "credit";
            ret.doc_date = sale.doc_date;
            const std::string refusal = refusalMessage([&] { service->saveTradeDocument(ret, std::nullopt); });
            ASSERT_EQ(refusal, "") << "a part of sale " << saleId;
            ++parts;
        }
    }
    ASSERT_GT(parts, static_cast<int>(sales.size()));

    // The ledger: the VAT account is back where it was.
    const Halalas ledgerVat = toHalalas(queryDouble(book.db(),
                                                    "SELECT COALESCE(SUM(jl.credit - jl.debit), 0) FROM journal_lines jl "
                                                    "JOIN accounts a ON a.id = jl.account_id WHERE a.code = '224'"));
    EXPECT_EQ(ledgerVat, 0);

    // Each document, the sale and each of its credit notes, declares the VAT its journal posts.
    ReportFilter filter;
    filter.from = "2026-01-01";
    filter.to = "2026-12-31";
    const TaxDocuments documents = readTaxDocuments(book.db(), filter, {"sale", "sale_return"});
    int declaredOtherwise = 0;
    std::string first;
    for (std::size_t d = 0; d < documents.invoices.size(); ++d) {
        const Row& row = documents.invoices[d];
        const bool back = row.text("kind") == "sale_return";
        const Halalas posted = toHalalas(queryDouble(
            book.db(), "SELECT COALESCE(SUM(jl.credit - jl.debit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                       "JOIN accounts a ON a.id = jl.account_id WHERE a.code = '224' AND j.source_id = ? AND j.source_type = ?",
            {row["id"], row.text("kind")}));
        const Halalas declared = taxDocumentFigures(documents, d).vatTotal;
        if (declared != (back ? -posted : posted) && ++declaredOtherwise == 1)
            first = row.text("kind") + " " + row.text("id") + " declares " + formatHalalas(declared) + ", posts " + formatHalalas(posted);
    }
    EXPECT_EQ(declaredOtherwise, 0) << first;

    VatReturnService vat(std::shared_ptr<DataGateway>(&book.db(), [](DataGateway*) {}), std::make_shared<LedgerSettings>());
    const VatReturn r = vat.computeVatReturn("2026-01-01", "2026-12-31", "2026");
    EXPECT_EQ(r.salesCount, static_cast<std::int64_t>(sales.size()));
    EXPECT_EQ(r.saleReturnCount, parts);
    EXPECT_EQ(r.salesTotal - r.saleReturnsTotal, 0) << "sales " << formatHalalas(r.salesTotal) << ", returns "
                                                    << formatHalalas(r.saleReturnsTotal);
    EXPECT_EQ(r.outputTax(), ledgerVat) << "sales VAT " << formatHalalas(r.salesVat) << ", returns "
                                        << formatHalalas(r.saleReturnsVat);
    // Every rate row nets to nothing: at each rate the sales' taxable amount and VAT are their returns', and a
    // zero-rated row carries no VAT.
    std::map<double, std::pair<Halalas, Halalas>> byRate;
    for (const VatRateRow& row : r.taxedRows) {
        const Halalas sign = row.title == "مرتجع مبيعات" ? -1 : 1;
        byRate[row.rate].first += sign * row.taxable;
        byRate[row.rate].second += sign * row.tax;
    }
    EXPECT_GE(byRate.size(), 2u);
    for (const auto& [rate, sums] : byRate) {
        EXPECT_EQ(sums.first, 0) << "taxable at " << rate << " %";
        EXPECT_EQ(sums.second, 0) << "VAT at " << rate << " %";
    }
    for (const VatRateRow& row : r.zeroRateRows) EXPECT_EQ(row.tax, 0) << row.title;
}

TEST(VatReturnOfDollarReturns, StoredFiguresAtOddsWithTheirSaleAreDeclaredAsTheRowAndLedgerHaveThem) {
    // A sale's rate group edited by hand (its VAT raised by 1.00), and another's lines stripped of their
    // figures: the return declares the VAT the rows and the VAT account hold; a sale whose rows cannot give
    // its figures again stops the return, naming it.
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    const std::int64_t item = book.addItem("V1");
    auto service = book.service();
    std::vector<std::int64_t> sales;
    for (double price : {100.0, 45.71}) {
        TradeDocument d = doc("sale", {itemLine(item, 3, price, 15)});
        d.payment_method = "credit";
        d.partner_id = book.customer();
        d.doc_date = "2026-05-10";
        sales.push_back(service->saveTradeDocument(d, std::nullopt));
    }
    VatReturnService vat(std::shared_ptr<DataGateway>(&book.db(), [](DataGateway*) {}), std::make_shared<LedgerSettings>());
    const VatReturn before = vat.computeVatReturn("2026-01-01", "2026-12-31", "2026");
    book.db().execute("UPDATE invoice_vat_groups SET vat = vat + 100, vat_sar = vat_sar + 100 WHERE invoice_id = ?", {sales[0]});
    book.db().execute("UPDATE invoice_lines SET fig_net = NULL, fig_vat = NULL WHERE invoice_id = ?", {sales[1]});
    const VatReturn after = vat.computeVatReturn("2026-01-01", "2026-12-31", "2026");
    EXPECT_EQ(after.salesVat, before.salesVat);
    EXPECT_EQ(after.salesTotal, before.salesTotal);
    const Halalas ledgerVat = toHalalas(queryDouble(book.db(),
                                                    "SELECT COALESCE(SUM(jl.credit - jl.debit), 0) FROM journal_lines jl "
                                                    "JOIN accounts a ON a.id = jl.account_id WHERE a.code = '224'"));
    EXPECT_EQ(after.outputTax(), ledgerVat);

    book.db().execute("UPDATE invoice_vat_groups SET net = net + 5000, net_sar = net_sar + 5000 WHERE invoice_id = ?", {sales[1]});
    book.db().execute("UPDATE invoices SET net_total = net_total + 50 WHERE id = ?", {sales[1]});
    const std::string docNo = book.rows("SELECT doc_no FROM invoices WHERE id = ?", {sales[1]}).front().text("doc_no");
    const std::string refused = refusalMessage([&] { vat.computeVatReturn("2026-01-01", "2026-12-31", "2026"); });
    EXPECT_NE(refused.find(docNo), std::string::npos) << refused;
}

}  // namespace
}  // namespace tesvar::testing
