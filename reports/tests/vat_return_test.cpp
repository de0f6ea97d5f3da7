// The VAT return on a company file whose sales carry their e-invoices: the quarter's figures against the sums
// of the stored invoice texts to the halala, the period presets and labels, the summary and the sections, the
// VAT accounts' voucher and manual lines, a user bound to a branch, and the workbook.

#include <gtest/gtest.h>

#include <map>

#include "core/secrets/secret_store.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "reports/general/document_tax_totals.h"
#include "reports/vat/vat_return.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

struct Line {
    double qty, price, discountRate, discountValue, taxRate, tax, excise;
};

struct Doc {
    std::string kind, date, status = "posted";
    double rate = 1, discount = 0, extra = 0;
    std::vector<Line> lines;
    std::int64_t branch = 0;
};

// Writes the document as a save stores it: the line total holds its VAT and excise, the document's total
// before discount is the sum of the line nets, its VAT and excise the lines' sums.
std::int64_t write(DataGateway& db, const Doc& d, int n) {
    double before = 0, tax = 0, excise = 0;
    for (const Line& l : d.lines) {
        before += l.qty * l.price - l.discountValue;
        tax += l.tax;
        excise += l.excise;
    }
    const double net = before - d.discount + tax + excise + d.extra;
    const std::int64_t id = db.execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, status, payment_method, rate, total_before, discount_value, "
        "extra_value, tax_value, tax2_value, net_total, paid_amount, is_posted, created_at, branch_id) "
        "VALUES (?, ?, ?, ?, 'cash', ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
        {"D-" + std::to_string(n), d.kind, d.date, d.status, d.rate, before, d.discount, d.extra, tax, excise, net, net,
         d.date + "T10:00:00", d.branch});
    const std::int64_t item = queryInt(db, "SELECT id FROM items ORDER BY id LIMIT 1");
    int no = 0;
    for (const Line& l : d.lines)
        db.execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, discount_rate, discount_value, "
                   "tax_rate, tax_value, tax2_value, total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {id, ++no, item, l.qty, l.price, l.discountRate, l.discountValue, l.taxRate, l.tax, l.excise,
                    l.qty * l.price - l.discountValue + l.tax + l.excise});
    return id;
}

// The amounts of one element of an invoice text, in order ("324.00" → 32400 halalas).
std::vector<Halalas> amountsOf(const std::string& xml, const std::string& tag) {
    std::vector<Halalas> out;
    const std::string open = "<" + tag;
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::size_t start = xml.find('>', at) + 1;
        out.push_back(toHalalas(std::stod(xml.substr(start, xml.find('<', start) - start))));
    }
    return out;
}

// Per invoice text: its tax-exclusive total, its VAT, and per rate (percent text) the taxable amount and VAT.
struct Stated {
    Halalas taxExclusive = 0, vat = 0;
    std::map<std::string, std::pair<Halalas, Halalas>> perRate;
};
Stated stated(const std::string& xml) {
    Stated s;
    s.taxExclusive = amountsOf(xml, "cbc:TaxExclusiveAmount").at(0);
    for (std::size_t at = xml.find("<cac:TaxSubtotal>"); at != std::string::npos; at = xml.find("<cac:TaxSubtotal>", at + 1)) {
        const std::string block = xml.substr(at, xml.find("</cac:TaxSubtotal>", at) - at);
        const std::size_t p = block.find("<cbc:Percent>") + 13;
        const std::string percent = block.substr(p, block.find('<', p) - p);
        auto& [taxable, vat] = s.perRate[percent];
        taxable += amountsOf(block, "cbc:TaxableAmount").at(0);
        vat += amountsOf(block, "cbc:TaxAmount").at(0);
        s.vat += amountsOf(block, "cbc:TaxAmount").at(0);
    }
    return s;
}

struct VatQuarter : ::testing::Test {
    CompanyFile file;
    MemorySecretStore store;
    ZatcaChainLocks locks;
    std::vector<std::int64_t> sales, returns;

    void SetUp() override {
        DataGateway& db = *file.db();
        int n = 0;
        // 15 % and 0 % lines, a line discount by value and one by percent (stored as its value), a 10 %
        // document discount (the VAT already after it) and a delivery charge.
        sales.push_back(write(db, {"sale", "2026-01-10", "posted", 1, 41, 10,
                                   {{2, 100, 0, 20, 15, 24.30, 0}, {1, 200, 10, 20, 15, 24.30, 0}, {1, 50, 0, 0, 0, 0, 0}}},
                              ++n));
        // An excise line: 100 with 50 excise, VAT on both.
        sales.push_back(write(db, {"sale", "2026-02-05", "posted", 1, 0, 0, {{1, 100, 0, 0, 15, 22.50, 50}}}, ++n));
        // A sale in dollars at 3.75.
        sales.push_back(write(db, {"sale", "2026-02-20", "posted", 3.75, 0, 0, {{1, 100, 0, 0, 15, 15, 0}}}, ++n));
        returns.push_back(write(db, {"sale_return", "2026-03-01", "posted", 1, 0, 0, {{1, 100, 0, 0, 15, 15, 0}}}, ++n));
        // Neither a draft nor a sale of the next quarter counts.
        write(db, {"sale", "2026-03-05", "draft", 1, 0, 0, {{1, 1000, 0, 0, 15, 150, 0}}}, ++n);
        write(db, {"sale", "2026-04-02", "posted", 1, 0, 0, {{1, 1000, 0, 0, 15, 150, 0}}}, ++n);
        write(db, {"purchase", "2026-01-20", "posted", 1, 0, 0, {{10, 40, 0, 20, 15, 57, 0}}}, ++n);
        write(db, {"purchase_return", "2026-02-15", "posted", 1, 0, 0, {{1, 40, 0, 0, 15, 6, 0}}}, ++n);
        db.execute("UPDATE invoices SET source_doc_id = ? WHERE id = ?", {sales[0], returns[0]});
        ZatcaService zatca(file.db(), testing::sellerSettings(), {.secretStore = &store, .chainLocks = &locks});
        for (auto id : sales) zatca.generateZatcaDocument(id);
        for (auto id : returns) zatca.generateZatcaDocument(id);
    }

    VatReturn compute(DataScopes scopes = {}, LedgerSettings settings = {}) {
        VatReturnService service(file.db(), std::make_shared<LedgerSettings>(std::move(settings)), scopes);
        return service.computeVatReturn("2026-01-01", "2026-03-31", "الربع الأول 2026");
    }
    std::string xmlOf(std::int64_t id) {
        return queryScalar(*file.db(), "SELECT xml FROM zatca_docs WHERE invoice_id = ?", {id})->toText();
    }
};

TEST_F(VatQuarter, TheSalesSideEqualsTheInvoiceTextsSentToTheHalala) {
    const VatReturn r = compute();
    Stated invoices, credits;
    for (auto* list : {&sales, &returns}) {
        Stated& into = list == &sales ? invoices : credits;
        for (auto id : *list) {
            const Stated s = stated(xmlOf(id));
            into.taxExclusive += s.taxExclusive;
            into.vat += s.vat;
            for (const auto& [rate, sums] : s.perRate) {
                into.perRate[rate].first += sums.first;
                into.perRate[rate].second += sums.second;
            }
        }
    }
    EXPECT_EQ(r.salesTotal, invoices.taxExclusive);
    EXPECT_EQ(r.salesVat, invoices.vat);
    EXPECT_EQ(r.saleReturnsTotal, credits.taxExclusive);
    EXPECT_EQ(r.outputTax(), invoices.vat - credits.vat);
    std::map<std::string, std::pair<Halalas, Halalas>> sold, returned;
    for (const auto* rows : {&r.taxedRows, &r.zeroRateRows})
        for (const VatRateRow& row : *rows) {
            char key[16];
            std::snprintf(key, sizeof key, "%.2f", row.rate);
            if (row.title == "مبيعات") sold[key] = {row.taxable, row.tax};
            if (row.title == "مرتجع مبيعات") returned[key] = {row.taxable, row.tax};
        }
    EXPECT_EQ(sold, invoices.perRate);
    EXPECT_EQ(returned, credits.perRate);

    // And the figures themselves: 379 + 150 + 375 without VAT, VAT 48.60 + 22.50 + 56.25, less the return's 15.
    EXPECT_EQ(r.salesTotal, 90400);
    EXPECT_EQ(r.salesCount, 3);
    EXPECT_EQ(r.saleReturnCount, 1);
    EXPECT_EQ(r.outputTax(), 11235);
    EXPECT_EQ(r.purchasesTotal, 38000);
    EXPECT_EQ(r.inputTax(), 5100);
    ASSERT_EQ(r.taxedRows.size(), 4u);
    EXPECT_EQ(r.taxedRows[0], (VatRateRow{"مبيعات", 15, 84900, 12735, 3}));
    EXPECT_EQ(r.taxedRows[2], (VatRateRow{"مشتريات", 15, 38000, 5700, 1}));
    ASSERT_EQ(r.zeroRateRows.size(), 1u);
    EXPECT_EQ(r.zeroRateRows[0], (VatRateRow{"مبيعات", 0, 5500, 0, 1})) << "the 0 % line less its discount, and the delivery";
}

// The summary's totals are the invoices' before their returns while the tax beside them is after: each total
// whose period holds returns names them and their amount, and what it shows less them is what the bases below
// it add up to.
TEST_F(VatQuarter, ASummaryTotalBeforeItsReturnsSaysSoBesideTheTaxAfterThem) {
    const VatReturn r = compute();
    const std::vector<VatSummaryRow> rows = vatSummaryRows(r);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "إجمالي المبيعات");
    EXPECT_EQ(toHalalas(rows[0].amount), 90400);
    EXPECT_EQ(rows[0].note, "عدد الفواتير: 3 · مرتجعات: 1 بقيمة 100.00 — المبلغ قبل خصمها");
    EXPECT_EQ(toHalalas(rows[1].amount), r.salesVat - r.saleReturnsVat) << "the tax after the return";
    EXPECT_EQ(rows[2].note, "عدد الفواتير: 1 · مرتجعات: 1 بقيمة 40.00 — المبلغ قبل خصمها");
    Halalas soldBases = 0, returnedBases = 0;
    for (const auto* list : {&r.taxedRows, &r.zeroRateRows})
        for (const VatRateRow& row : *list) {
            if (row.title == "مبيعات") soldBases += row.taxable;
            if (row.title == "مرتجع مبيعات") returnedBases += row.taxable;
        }
    EXPECT_EQ(toHalalas(rows[0].amount) - r.saleReturnsTotal, soldBases - returnedBases);
    EXPECT_EQ(translateToEnglish(rows[0].note), "Invoices: 3 · Returns: 1 worth 100.00 — the amount is before them");

    // A period without returns reads as before.
    VatReturnService service(file.db(), std::make_shared<LedgerSettings>(), {});
    const std::vector<VatSummaryRow> plain = vatSummaryRows(service.computeVatReturn("2026-01-01", "2026-02-28", "شهران"));
    EXPECT_EQ(plain[0].note, "عدد الفواتير: 3 · مرتجعات: 0");
    EXPECT_EQ(plain[2].note, "عدد الفواتير: 1 · مرتجعات: 1 بقيمة 40.00 — المبلغ قبل خصمها");
}

// The return reads its documents a slice of ids at a time: however the ids are cut, every document of the
// period comes once with its own lines and the same figures as when read whole, and the draft and the next
// quarter's sale between them never come.
TEST_F(VatQuarter, DocumentsReadSliceBySliceAreThoseReadWhole) {
    ReportFilter filter;
    filter.from = "2026-01-01";
    filter.to = "2026-03-31";
    const std::vector<std::string> kinds = {"sale", "sale_return", "purchase", "purchase_return"};
    const TaxDocuments whole = readTaxDocuments(*file.db(), filter, kinds);
    ASSERT_EQ(whole.invoices.size(), 6u);
    std::map<std::int64_t, std::pair<Halalas, Halalas>> expected;
    for (std::size_t d = 0; d < whole.invoices.size(); ++d) {
        const InvoiceFigures f = taxDocumentFigures(whole, d);
        expected[valueToIntOrZero(whole.invoices[d]["id"])] = {f.taxExclusive, f.vatTotal};
    }
    for (const std::int64_t idsPerSlice : {1, 2, 3, 5, 4096}) {
        SCOPED_TRACE(idsPerSlice);
        std::map<std::int64_t, std::pair<Halalas, Halalas>> read;
        std::size_t slices = 0;
        forEachTaxDocumentSlice(*file.db(), filter, kinds, false, [&](const TaxDocuments& slice) {
            ++slices;
            ASSERT_FALSE(slice.invoices.empty()) << "a slice without a document of the period is passed over";
            const std::int64_t first = valueToIntOrZero(slice.invoices.front()["id"]);
            const std::int64_t last = valueToIntOrZero(slice.invoices.back()["id"]);
            EXPECT_LT(last - first, idsPerSlice);
            for (std::size_t d = 0; d < slice.invoices.size(); ++d) {
                const InvoiceFigures f = taxDocumentFigures(slice, d);
                EXPECT_TRUE(read.emplace(valueToIntOrZero(slice.invoices[d]["id"]), std::pair{f.taxExclusive, f.vatTotal}).second)
                    << "each document once";
            }
        }, idsPerSlice);
        EXPECT_EQ(read, expected);
        EXPECT_GE(slices, idsPerSlice == 1 ? expected.size() : 1u);
    }
    // An empty period reads nothing at all.
    filter.from = "2030-01-01";
    filter.to = "2030-12-31";
    std::size_t calls = 0;
    forEachTaxDocumentSlice(*file.db(), filter, kinds, false, [&](const TaxDocuments&) { ++calls; }, 1);
    EXPECT_EQ(calls, 0u);
}

TEST_F(VatQuarter, ABranchBoundUserDeclaresHisBranch) {
    file.db()->execute("UPDATE invoices SET branch_id = 2 WHERE id = ?", {sales[2]});
    file.db()->execute("INSERT INTO branches (id, code, name, is_active) VALUES (1, '1', 'الرئيسي', 1), (2, '2', 'جدة', 1)");
    DataScopes bound;
    bound.branchId = 2;
    const VatReturn r = compute(bound);
    EXPECT_EQ(r.salesCount, 1);
    EXPECT_EQ(r.salesTotal, 37500);
}

// A mixed-rate document whose two rates have the same claim to the halala their split leaves (966.4535 at 5 %
// and 2 145.6435 at 15 %, both 0.35 of a halala over): the earlier rate takes it, in the e-invoice of a sale
// and in the VAT return's rows of a sale and of a purchase alike, never by the binary error of the doubles.
TEST_F(VatQuarter, EachRateRowIsTheSplitTheInvoiceMakes) {
    DataGateway& db = *file.db();
    const std::vector<Line> lines{{1, 19329.07, 0, 0, 5, 966.4535, 0}, {1, 14304.29, 0, 0, 15, 2145.6435, 0}};
    const std::int64_t sale = write(db, {"sale", "2026-07-05", "posted", 1, 0, 0, lines}, 101);
    write(db, {"purchase", "2026-07-06", "posted", 1, 0, 0, lines}, 102);
    ZatcaService zatca(file.db(), testing::sellerSettings(), {.secretStore = &store, .chainLocks = &locks});
    zatca.generateZatcaDocument(sale);
    const Stated sent = stated(xmlOf(sale));
    EXPECT_EQ(sent.perRate.at("5.00").second, 96646);
    EXPECT_EQ(sent.perRate.at("15.00").second, 214564);
    VatReturnService service(file.db(), std::make_shared<LedgerSettings>(), {});
    const VatReturn r = service.computeVatReturn("2026-07-01", "2026-09-30", "الربع الثالث 2026");
    std::map<std::string, Halalas> rows;
    for (const VatRateRow& row : r.taxedRows) rows[row.title + " " + std::to_string(static_cast<int>(row.rate))] = row.tax;
    const std::map<std::string, Halalas> expected{
        {"مبيعات 15", 214564}, {"مبيعات 5", 96646}, {"مشتريات 15", 214564}, {"مشتريات 5", 96646}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(r.salesVat, 311210);
    EXPECT_EQ(r.inputTax(), 311210);
}

// A purchase less 27.96 whose two lines each end in half a halala (5 × 794.751 = 3 973.755 at 15 % and
// 5 × 278.561 = 1 392.805 at 5 %): each line rounds up, and the halala the discount leaves goes to the rate
// whose row lies furthest behind its exact amount (3 953.0516 and 1 385.5484 after the discount), so the
// rows are 3 953.05 and 1 385.55, within half a halala of their exact amounts. Read as total less tax in
// doubles, both nets fell just below their half halala and the rows came out a halala apart from that.
TEST_F(VatQuarter, APurchasesRateRowsAreRoundedFromTheLinesAsWritten) {
    DataGateway& db = *file.db();
    const double discount = 27.96, before = 5 * 794.751 + 5 * 278.561;
    const double factor = (before - discount) / before;
    const std::vector<Line> lines{{5, 794.751, 0, 0, 15, 5 * 794.751 * factor * 0.15, 0},
                                  {5, 278.561, 0, 0, 5, 5 * 278.561 * factor * 0.05, 0}};
    write(db, {"purchase", "2026-07-06", "posted", 1, discount, 0, lines}, 103);
    VatReturnService service(file.db(), std::make_shared<LedgerSettings>(), {});
    const VatReturn r = service.computeVatReturn("2026-07-01", "2026-09-30", "الربع الثالث 2026");
    std::map<int, Halalas> taxable;
    for (const VatRateRow& row : r.taxedRows) taxable[static_cast<int>(row.rate)] = row.taxable;
    EXPECT_EQ(taxable, (std::map<int, Halalas>{{5, 138555}, {15, 395305}}));
}

struct VatLedger : ::testing::Test {
    CompanyFile file;
    std::int64_t account(const std::string& code) {
        return file.db()->execute("INSERT INTO accounts (code, name) VALUES (?, ?)", {code, "حساب " + code});
    }
    void journal(const std::string& date, const std::string& source, std::int64_t accountId, double debit, double credit,
                 const std::string& text) {
        const auto j = file.db()->execute(
            "INSERT INTO journals (doc_no, doc_date, description, source_type) VALUES (?, ?, ?, ?)",
            {"J" + date, date, text, source});
        file.db()->execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) VALUES (?, 1, ?, ?, ?, ?)",
                           {j, accountId, debit, credit, date});
    }
};

TEST_F(VatLedger, VoucherAndManualLinesOnTheExactVatAccountsAndTheNet) {
    const auto purchaseVat = account("124"), salesVat = account("224"), child = account("2241");
    journal("2025-03-10", "payment", purchaseVat, 15, 0, "ضريبة مدخلات على السند");
    journal("2025-03-20", "manual", salesVat, 5, 0, "تسوية");
    journal("2025-03-21", "manual", child, 0, 99, "على حساب فرعي");
    journal("2025-03-22", "sale", salesVat, 0, 60, "قيد فاتورة");
    VatReturnService service(file.db(), std::make_shared<LedgerSettings>(LedgerSettings{{"acc.vat_sales", ""}}));
    const VatReturn r = service.computeVatReturn("2025-01-01", "2025-03-31", "الربع الأول 2025");
    EXPECT_DOUBLE_EQ(r.voucherTax, 15);
    EXPECT_DOUBLE_EQ(r.manualDebit, 5);
    EXPECT_DOUBLE_EQ(r.manualCredit, 0);
    EXPECT_DOUBLE_EQ(r.net(), -20);
    EXPECT_FALSE(isVatDue(r));
    const auto sections = vatReturnSections(r);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].rows.back(), (std::vector<std::string>{"صافي ضريبة القيمة المضافة المستحقة", "20.00", "مستردّة من الهيئة", ""}));
    EXPECT_EQ(sections[2].rows[0], (std::vector<std::string>{"2025-03-10", "J2025-03-10", "سند صرف", "ضريبة مدخلات على السند", "15.00", ""}));
    EXPECT_EQ(sections[2].rows.size(), 2u);
    EXPECT_EQ(sections[1].rows.size(), 0u);

    const VatReturn empty = service.computeVatReturn("2024-01-01", "2024-03-31", "x");
    EXPECT_TRUE(isVatDue(empty));
    EXPECT_EQ(vatReturnSections(empty).size(), 2u);
    EXPECT_EQ(vatReturnSections(empty)[0].rows.back()[1], "0.00");
}

TEST(VatPeriods, PresetsLabelsAndShifts) {
    EXPECT_EQ(periodPresetRange(VatPeriodKind::quarter, "2025-05-17"), std::make_pair(std::string("2025-04-01"), std::string("2025-06-30")));
    EXPECT_EQ(periodPresetRange(VatPeriodKind::month, "2024-02-10"), std::make_pair(std::string("2024-02-01"), std::string("2024-02-29")));
    EXPECT_EQ(periodPresetRange(VatPeriodKind::year, "2025-05-17"), std::make_pair(std::string("2025-01-01"), std::string("2025-12-31")));
    EXPECT_EQ(periodLabel(VatPeriodKind::month, "2025-05-14"), "مايو 2025");
    EXPECT_EQ(periodLabel(VatPeriodKind::quarter, "2025-05-14"), "الربع الثاني 2025");
    EXPECT_EQ(periodLabel(VatPeriodKind::year, "2025-05-14"), "السنة 2025");
    EXPECT_EQ(shiftedVatAnchor(VatPeriodKind::month, "2025-01-31", 1), "2025-02-01");
    EXPECT_EQ(shiftedVatAnchor(VatPeriodKind::quarter, "2025-02-15", -1), "2024-11-01");
    EXPECT_EQ(periodPresetRange(VatPeriodKind::quarter, "2024-11-01").first, "2024-10-01");
    VatPeriodState period("2025-05-17");
    EXPECT_EQ(period.from(), "2025-04-01");
    period.pick(true, "2025-04-10");
    EXPECT_EQ(period.kind(), VatPeriodKind::custom);
    EXPECT_EQ(period.to(), "2025-06-30");
    period.shift(1);
    EXPECT_EQ(period.from(), "2025-04-10") << "a custom period has no next one";
    period.setKind(VatPeriodKind::month);
    EXPECT_EQ(period.from(), "2025-05-01") << "the anchor stayed";
    period.shift(-1);
    EXPECT_EQ(period.title(), "أبريل 2025");
    EXPECT_EQ(customVatPeriodTitle("2025-01-05", "2025-02-10"), "من \u2066" "2025-01-05\u2069 إلى \u2066" "2025-02-10\u2069");
}

TEST(VatWorkbook, FactsSectionsAndAmountsAsNumbers) {
    VatReturn r;
    r.from = "2025-04-01";
    r.to = "2025-06-30";
    r.title = "الربع الثاني 2025";
    r.salesTotal = 123450;
    const auto facts = vatReturnFacts(r, LedgerSettings{});
    ASSERT_EQ(facts.size(), 4u) << "no VAT number line without zatca.tax_number";
    EXPECT_EQ(facts[0].second, "منشأتي");
    const ExcelWorkbook book = vatReturnWorkbook(facts, vatReturnSections(r));
    ASSERT_EQ(book.sheets().size(), 1u);
    const ExcelSheet& sheet = book.sheets().front();
    EXPECT_TRUE(sheet.rightToLeft);
    EXPECT_EQ(sheet.rows[0][0].text, kVatReturnTitle);
    // The summary's first figure, "1,234.50", is a number cell.
    bool found = false;
    for (const auto& row : sheet.rows)
        if (row.size() > 1 && row[1].isNumber && row[1].number == 1234.5) found = true;
    EXPECT_TRUE(found);
    EXPECT_EQ(sheet.rows.back()[0].text, kVatReturnNote);
    EXPECT_EQ(vatReturnFacts(r, LedgerSettings{{"zatca.tax_number", "300000000000003"}}).size(), 5u);
}

}  // namespace
}  // namespace tesvar
