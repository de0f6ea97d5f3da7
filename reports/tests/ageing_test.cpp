// The receivables and payables ageing on real company files: the oldest-first settlement with unapplied
// credit, the bucket limits counted in calendar days under two time zones (one of them with summer time
// across its change), the open documents with their age and overdue days, partners sharing one account
// counted once, an account that is both a customer's and a vendor's, the bound user's branch, and the
// report's and the open documents' prints.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "core/format/money.h"
#include "reports/cashflow/cash_flow.h"
#include "reports/ledger/ageing.h"
#include "reports/ledger/ageing_report_state.h"
#include "reports/ledger/statement_query_service.h"
#include "reports/tests/ledger_file_fixture.h"

namespace tesvar {
namespace {

using testing::LedgerFile;

double bucket(const LedgerRow& row, std::string_view key) { return toDoubleOrZero(ledgerRowValue(row, key)); }

// Customers on 1211 and 1212, vendors on 2211; every journal balances against the cash account 1311.
class AgeingFile : public ::testing::Test {
protected:
    void SetUp() override {
        file.account("1", "", 1, "asset");
        file.account("12", "1", 2, "asset");
        file.account("1211", "12", 3, "asset");
        file.account("1212", "12", 3, "asset");
        file.account("13", "1", 2, "asset");
        file.account("1311", "13", 3, "asset");
        file.account("2", "", 1, "liability");
        file.account("2211", "2", 2, "liability");
    }

    std::int64_t partner(const std::string& code, const std::string& kind, const std::string& account, int termDays = 0,
                         double creditLimit = 0) {
        const std::int64_t id = file.addPartner(code, kind, account);
        if (termDays > 0) {
            const std::int64_t term = file.db().execute("INSERT INTO payment_terms (name, days) VALUES (?, ?)",
                                                        {"مهلة " + std::to_string(termDays), std::int64_t{termDays}});
            file.db().execute("UPDATE partners SET payment_term_id = ? WHERE id = ?", {term, id});
        }
        file.db().execute("UPDATE partners SET credit_limit = ? WHERE id = ?", {creditLimit, id});
        return id;
    }
    // A debit (positive) or a credit (negative) on the account, against cash.
    std::int64_t post(const std::string& date, const std::string& account, double amount,
                      std::optional<std::int64_t> branch = std::nullopt) {
        if (amount >= 0) return file.journal(date, {{account, amount, 0}, {"1311", 0, amount}}, branch);
        return file.journal(date, {{account, 0, -amount}, {"1311", -amount, 0}}, branch);
    }
    StatementQueryService service(DataScopes scopes = {}) { return StatementQueryService(file.gateway(), scopes); }

    LedgerFile file;
};

// Lines with three decimals (an imported or migrated file) count as the ledger counts them, each rounded once
// to the halala, and every sum is of halalas: two charges of 0.125 are 0.26 in the ageing, the cash flow, the
// account statement's opening balance and the trial balance alike (not 0.25 from their summed binary values).
TEST_F(AgeingFile, ThreeDecimalLinesAreSummedInHalalasAsTheTrialBalanceSumsThem) {
    struct Case {
        const char* name;
        std::vector<double> charges;  // each its own journal against cash, on one day
        Halalas sum;
    };
    const Case cases[] = {
        {"two charges of 0.125", {0.125, 0.125}, 26},
        {"three of 10.125 and one of 5", {10.125, 10.125, 10.125, 5}, 3539},
        {"1.004 twice", {1.004, 1.004}, 200},
        {"100.005 twice", {100.005, 100.005}, 20002},
        {"two charges and a settlement of 0.125", {0.125, 0.125, -0.125}, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file.db().execute("DELETE FROM journal_lines");
        file.db().execute("DELETE FROM journals");
        file.db().execute("DELETE FROM partners");
        partner("C1", "customer", "1211");
        for (double amount : c.charges) post("2025-03-01", "1211", amount);
        auto s = service();
        Halalas trialCustomer = 0, trialCash = 0;
        for (const LedgerRow& r : s.loadTrialBalanceRows(std::nullopt, "", "")) {
            const std::string code = ledgerRowValue(r, "code").toText();
            const Halalas net = toHalalas(toDoubleOrZero(ledgerRowValue(r, "per_d"))) -
                                toHalalas(toDoubleOrZero(ledgerRowValue(r, "per_c")));
            if (code == "1211") trialCustomer = net;
            if (code == "1311") trialCash = net;
        }
        EXPECT_EQ(trialCustomer, c.sum) << "the trial balance";
        const auto rows = s.ageingByPartner("customer", "2025-03-01");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(toHalalas(bucket(rows[0], "total")), c.sum) << "the ageing";
        EXPECT_EQ(toHalalas(bucket(rows[0], "current")), c.sum);
        const auto items =
            s.listPartnerOpenItems(queryInt(file.db(), "SELECT id FROM accounts WHERE code = '1211'"), "2025-03-01", "customer");
        Halalas open = 0;
        for (const PartnerOpenItem& item : items) open += toHalalas(item.remaining);
        EXPECT_EQ(open, c.sum) << "the open documents";
        const auto [opening, fx] = s.accountOpeningBalance(queryInt(file.db(), "SELECT id FROM accounts WHERE code = '1211'"),
                                                           "2025-04-01", std::nullopt, std::nullopt);
        EXPECT_EQ(toHalalas(opening), c.sum) << "the account statement's opening balance";
        const auto cash = queryCashMovements(file.db(), {}, "", "");
        Halalas net = 0;
        for (const CashMovementRow& r : cash) net += toHalalas(r.net);
        EXPECT_EQ(net, trialCash) << "the cash flow's rows";
        EXPECT_EQ(toHalalas(queryCashTotals(file.db(), {}, "", "").net), trialCash) << "the cash flow's totals";
        EXPECT_EQ(trialCash, -c.sum);
    }
}

TEST_F(AgeingFile, SettlementPaysTheOldestChargesFirst) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, double>> moves;  // date, debit (+) or credit (−) on the customer
        std::string asOf;
        std::vector<std::pair<double, double>> open;  // base, remaining of each open document
    };
    const Case cases[] = {
        {"a receipt part-pays the invoice", {{"2025-03-01", 1000}, {"2025-03-10", -400}}, "2025-04-15", {{1000, 600}}},
        {"a receipt before any invoice waits for it", {{"2025-03-01", -500}, {"2025-03-05", 800}}, "2025-04-15", {{800, 300}}},
        {"the first invoice settles, the second keeps the rest",
         {{"2025-03-01", 100}, {"2025-03-02", 200}, {"2025-03-03", -250}}, "2025-04-15", {{200, 50}}},
        {"a shortfall below the tolerance settles completely", {{"2025-03-01", 100}, {"2025-03-02", -99.99995}}, "2025-04-15", {}},
        {"an overpaid customer owes nothing", {{"2025-03-01", 100}, {"2025-03-02", -150}}, "2025-04-15", {}},
        {"journals after the as-of date are left out", {{"2025-03-01", 100}, {"2025-05-02", -100}}, "2025-04-15", {{100, 100}}},
        {"same-day journals in their order", {{"2025-03-01", 100}, {"2025-03-01", -100}, {"2025-03-01", 70}}, "2025-04-15",
         {{70, 70}}},
    };
    for (const Case& c : cases) {
        file.db().execute("DELETE FROM journal_lines");
        file.db().execute("DELETE FROM journals");
        file.db().execute("DELETE FROM partners");
        const std::int64_t account = file.id("1211");
        partner("C1", "customer", "1211");
        for (const auto& [date, amount] : c.moves) post(date, "1211", amount);
        auto svc = service();
        const auto items = svc.listPartnerOpenItems(account, c.asOf, "customer");
        ASSERT_EQ(items.size(), c.open.size()) << c.name;
        double remaining = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_NEAR(items[i].base, c.open[i].first, 1e-9) << c.name;
            EXPECT_NEAR(items[i].remaining, c.open[i].second, 1e-9) << c.name;
            remaining += items[i].remaining;
        }
        const auto rows = svc.ageingByPartner("customer", c.asOf);
        ASSERT_EQ(rows.size(), c.open.empty() ? 0u : 1u) << c.name;
        if (!rows.empty()) EXPECT_NEAR(bucket(rows[0], "total"), remaining, 1e-9) << c.name;
        EXPECT_EQ(svc.partnerAgeingForAccount(account, c.asOf).has_value(), !c.open.empty()) << c.name;
    }
}

TEST_F(AgeingFile, TheFirstExampleAgesFromTheDueDate) {
    const std::int64_t account = file.id("1211");
    partner("C1", "customer", "1211", 30, 5000);
    post("2025-03-01", "1211", 1000);
    post("2025-03-10", "1211", -400);
    auto svc = service();
    const auto rows = svc.ageingByPartner("customer", "2025-04-15");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(bucket(rows[0], "d30"), 600);
    EXPECT_DOUBLE_EQ(bucket(rows[0], "current") + bucket(rows[0], "d60") + bucket(rows[0], "d90") + bucket(rows[0], "over90"), 0);
    EXPECT_DOUBLE_EQ(bucket(rows[0], "total"), 600);
    EXPECT_DOUBLE_EQ(bucket(rows[0], "credit_limit"), 5000);
    EXPECT_EQ(ledgerRowValue(rows[0], "name").toText(), "جهة C1");
    const auto items = svc.listPartnerOpenItems(account, "2025-04-15", "customer");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].ageDays, 45);
    EXPECT_EQ(items[0].overdueDays, 15);
    EXPECT_EQ(items[0].termDays, 30);
    EXPECT_EQ(items[0].docDate, "2025-03-01");
    EXPECT_EQ(items[0].source, "manual");
    EXPECT_EQ(items[0].party, "جهة C1");
}

// The limits of every bucket, counted in calendar days, under Riyadh's zone and under one with summer time
// whose change falls inside the counted days: a 23-hour day must still count as one.
TEST_F(AgeingFile, BucketLimitsHoldAcrossAClockChange) {
    const std::int64_t account = file.id("1211");
    partner("C1", "customer", "1211");
    struct Case {
        std::string date;
        const char* bucket;
    };
    // As of 2025-04-30; Europe/Berlin moved its clocks on 2025-03-30, inside every count from 31 days up.
    const std::string asOf = "2025-04-30";
    const Case cases[] = {{"2025-04-30", "current"}, {"2025-04-29", "d30"},
                          {"2025-03-31", "d30"},     {"2025-03-30", "d60"},     {"2025-03-01", "d60"},
                          {"2025-02-28", "d90"},     {"2025-01-30", "d90"},     {"2025-01-29", "over90"}};
    const char* saved = std::getenv("TZ");
    const std::string savedZone = saved ? saved : "";
    for (const char* zone : {"Asia/Riyadh", "Europe/Berlin"}) {
        setenv("TZ", zone, 1);
        tzset();
        for (const Case& c : cases) {
            file.db().execute("DELETE FROM journal_lines");
            file.db().execute("DELETE FROM journals");
            post(c.date, "1211", 100);
            auto svc = service();
            const auto rows = svc.ageingByPartner("customer", asOf);
            ASSERT_EQ(rows.size(), 1u) << zone << " " << c.date;
            EXPECT_DOUBLE_EQ(bucket(rows[0], c.bucket), 100) << zone << " " << c.date;
            EXPECT_DOUBLE_EQ(bucket(rows[0], "total"), 100) << zone << " " << c.date;
            const auto items = svc.listPartnerOpenItems(account, asOf, "customer");
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].overdueDays, wholeDaysBetween(*ageingDate(c.date), *ageingDate(asOf)));
        }
        // As of now: a document dated today is current, one of yesterday a day overdue.
        file.db().execute("DELETE FROM journal_lines");
        file.db().execute("DELETE FROM journals");
        post(todayIsoDate(), "1211", 10);
        post(addDaysIso(todayIsoDate(), -1), "1211", 20);
        const auto rows = service().ageingByPartner("customer");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_DOUBLE_EQ(bucket(rows[0], "current"), 10) << zone;
        EXPECT_DOUBLE_EQ(bucket(rows[0], "d30"), 20) << zone;
    }
    if (saved) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    // The exact limits, in days overdue.
    const std::pair<int, const char*> limits[] = {{-5, "current"}, {0, "current"}, {1, "d30"},  {30, "d30"},
                                                  {31, "d60"},     {60, "d60"},     {61, "d90"}, {90, "d90"},
                                                  {91, "over90"}};
    for (const auto& [days, key] : limits) EXPECT_EQ(ageingBucketKey(ageingBucketFor(days)), key) << days;
}

TEST_F(AgeingFile, AVendorIsOwedItsCredits) {
    partner("V1", "vendor", "2211", 0, 0);
    post("2025-06-01", "2211", -2000);
    const auto rows = service().ageingByPartner("vendor", "2025-06-01");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(bucket(rows[0], "current"), 2000);
    EXPECT_TRUE(service().ageingByPartner("customer", "2025-06-01").empty());
    EXPECT_THROW(service().ageingByPartner("employee"), ValidationError);
}

// Partners sharing one ledger account are one row under the partner of lowest id, and its total is the
// account's balance; an account that is both a customer's and a vendor's shows the customer on the strip.
TEST_F(AgeingFile, ASharedAccountCountsOnce) {
    const std::int64_t first = partner("C1", "customer", "1211", 0, 300);
    partner("C2", "customer", "1211", 0, 900);
    post("2025-01-10", "1211", 500);
    post("2025-02-10", "1211", 700);
    post("2025-02-20", "1211", -200);
    partner("C3", "customer", "1212");
    post("2025-02-01", "1212", 50);
    const auto rows = service().ageingByPartner("customer", "2025-03-01");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(toIntOrZero(ledgerRowValue(rows[0], "id")), first);
    EXPECT_EQ(toIntOrZero(ledgerRowValue(rows[0], "account_id")), file.id("1211"));
    EXPECT_EQ(ledgerRowValue(rows[0], "name").toText(), "جهة C1");
    EXPECT_DOUBLE_EQ(bucket(rows[0], "credit_limit"), 300);
    const double balance = queryDouble(file.db(), "SELECT SUM(debit - credit) FROM journal_lines WHERE account_id = ?",
                                       {file.id("1211")});
    EXPECT_DOUBLE_EQ(bucket(rows[0], "total"), balance);
    EXPECT_DOUBLE_EQ(balance, 1000);
    EXPECT_EQ(service().listPartnerOpenItems(file.id("1211"), "2025-03-01", "customer").size(), 2u);

    // The same account also a vendor's, with amounts open either way: the strip shows the customer.
    partner("V1", "vendor", "1211");
    auto strip = service().partnerAgeingForAccount(file.id("1211"), "2025-03-01");
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->isVendor);
    EXPECT_DOUBLE_EQ(bucket(strip->row, "total"), 1000);
    // Only the vendor owes on its own account: the vendor's strip.
    partner("V2", "vendor", "2211");
    post("2025-02-01", "2211", -80);
    strip = service().partnerAgeingForAccount(file.id("2211"), "2025-03-01");
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->isVendor);
    EXPECT_DOUBLE_EQ(bucket(strip->row, "total"), 80);
    EXPECT_FALSE(service().partnerAgeingForAccount(file.id("1311"), "2025-03-01"));
}

// Every partner's ageing is read from the lines alone, journal by journal: a journal with several lines on one
// account counts as its net, customers come in account order for equal totals, and the read walks one index
// in its own order, never the journals, a sort or a grouping.
TEST_F(AgeingFile, EveryPartnersLinesAreReadFromOneIndexJournalByJournal) {
    partner("C1", "customer", "1211");
    partner("C2", "customer", "1212");
    // An invoice of 500 with a 120 credit note on the same journal, and a receipt of 100 later.
    file.journal("2025-01-10", {{"1211", 500, 0}, {"1211", 0, 120}, {"1311", 0, 380}});
    post("2025-02-01", "1211", -100);
    post("2025-01-15", "1212", 280);
    post("2025-03-05", "1212", 999);  // after the as-of date
    const auto rows = service().ageingByPartner("customer", "2025-02-28");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(toIntOrZero(ledgerRowValue(rows[0], "account_id")), file.id("1211")) << "equal totals in account order";
    EXPECT_DOUBLE_EQ(bucket(rows[0], "total"), 280);
    EXPECT_DOUBLE_EQ(bucket(rows[1], "total"), 280);
    const auto items = service().listPartnerOpenItems(file.id("1211"), "2025-02-28", "customer");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_DOUBLE_EQ(items[0].base, 380) << "the journal's net is one charge";
    EXPECT_DOUBLE_EQ(items[0].remaining, 280);

    for (const bool one : {false, true}) {
        SCOPED_TRACE(one ? "one account" : "every partner");
        const auto [sql, args] = StatementQueryService::ageingLinesQuery(
            "customer", one ? std::optional<std::int64_t>(file.id("1211")) : std::nullopt, "2025-02-28", 2);
        std::string plan;
        for (const Row& r : file.db().query("EXPLAIN QUERY PLAN " + sql, args)) plan += r.text("detail") + "\n";
        EXPECT_NE(plan.find("COVERING INDEX ix_jl_account_date_journal"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("journals"), std::string::npos) << plan;
    }
}

// A user bound to a branch ages his branch's lines only; everyone else every line.
TEST_F(AgeingFile, ABoundUserAgesHisBranchOnly) {
    file.branch(1, true);
    file.branch(2, true);
    partner("C1", "customer", "1211");
    post("2025-01-10", "1211", 500, 1);
    post("2025-01-11", "1211", 300, 2);
    post("2025-01-12", "1211", -100, 2);
    EXPECT_DOUBLE_EQ(bucket(service().ageingByPartner("customer", "2025-01-31").at(0), "total"), 700);
    DataScopes bound;
    bound.branchId = 2;
    EXPECT_DOUBLE_EQ(bucket(service(bound).ageingByPartner("customer", "2025-01-31").at(0), "total"), 200);
    EXPECT_EQ(service(bound).listPartnerOpenItems(file.id("1211"), "2025-01-31", "customer").size(), 1u);
    bound.branchId = 1;
    EXPECT_DOUBLE_EQ(bucket(service(bound).ageingByPartner("customer", "2025-01-31").at(0), "total"), 500);
    // Bound to the company's only active branch: every line counts.
    file.branch(2, false);
    EXPECT_DOUBLE_EQ(bucket(service(bound).ageingByPartner("customer", "2025-01-31").at(0), "total"), 700);
}

// The worked example: the payment settles the oldest debt, the rest ages from its due date; the print rows,
// facts and totals of the report and of the open documents.
TEST_F(AgeingFile, TheWorkedExampleWithItsPrints) {
    const std::int64_t account = file.id("1211");
    partner("C1", "customer", "1211", 30);
    file.db().execute("UPDATE partners SET name = 'زبون أ'");
    post("2025-03-01", "1211", 1000);
    post("2025-04-15", "1211", -300);
    post("2025-05-20", "1211", 500);
    post("2025-06-25", "1211", 200);
    auto svc = service();
    auto rows = svc.ageingByPartner("customer", "2025-06-30");
    ASSERT_EQ(rows.size(), 1u);
    const std::pair<const char*, double> expected[] = {{"current", 200}, {"d30", 500}, {"d60", 0},
                                                       {"d90", 0},       {"over90", 700}, {"total", 1400}};
    for (const auto& [key, amount] : expected) EXPECT_DOUBLE_EQ(bucket(rows[0], key), amount) << key;

    AgeingReportState state("customer");
    EXPECT_TRUE(state.loading());
    state.setRows(rows);
    EXPECT_FALSE(state.loading());
    const PrintableReport printed = state.printout("2025-06-30");
    EXPECT_EQ(printed.title, "أعمار ذمم الزبائن");
    EXPECT_EQ(printed.subtitle, std::optional<std::string>("حتى تاريخ 2025-06-30"));
    EXPECT_EQ(printed.columns, (std::vector<std::string>{"الجهة", "غير مستحق", "1–30 يوم", "31–60 يوم", "61–90 يوم",
                                                         "أكثر من 90", "الإجمالي"}));
    ASSERT_EQ(printed.rows.size(), 1u);
    EXPECT_EQ(printed.rows[0], (std::vector<std::string>{"زبون أ", "200.00", "500.00", "—", "—", "700.00", "1,400.00"}));
    EXPECT_EQ(printed.totalsRow,
              (std::vector<std::string>{"المجموع", "200.00", "500.00", "0.00", "0.00", "700.00", "1,400.00"}));
    EXPECT_EQ(printed.facts, (std::vector<std::pair<std::string, std::string>>{
                                 {"عدد الجهات", "1"}, {"الإجمالي المستحق", "1,400.00"}, {"متأخّر أكثر من 90 يوماً", "700.00"}}));
    EXPECT_EQ(printed.signatures, (std::vector<std::string>{"المحاسب", "المدير المالي"}));
    EXPECT_EQ(state.totalDueText(), "الإجمالي المستحق: 1,400.00");
    EXPECT_EQ(AgeingReportState::tableCells(rows[0]).back(), "—");  // no credit limit
    // The vendors' print differs in its title only.
    AgeingReportState vendors("vendor");
    vendors.setRows(rows);
    PrintableReport vendorPrint = vendors.printout("2025-06-30");
    EXPECT_EQ(vendorPrint.title, "أعمار ذمم الموردين");
    vendorPrint.title = printed.title;
    EXPECT_EQ(vendorPrint.rows, printed.rows);
    EXPECT_EQ(vendorPrint.facts, printed.facts);
    EXPECT_EQ(AgeingReportState("customer").tabTitle(), "أعمار ذمم العملاء");

    const auto items = svc.listPartnerOpenItems(account, "2025-06-30", "customer");
    ASSERT_EQ(items.size(), 3u);
    const PrintableReport open = partnerOpenItemsPrintout(items, false, "1211", "زبون أ", "2025-06-30");
    EXPECT_EQ(open.title, "أعمار الذمم المدينة");
    EXPECT_EQ(open.subtitle, std::optional<std::string>("1211 - زبون أ  ·  إلى تاريخ 2025-06-30"));
    ASSERT_EQ(open.rows.size(), 3u);
    const char* ages[] = {"121 ⚠", "41 ⚠", "5"};
    const char* bases[] = {"1,000.00", "500.00", "200.00"};
    const char* left[] = {"700.00", "500.00", "200.00"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(open.rows[i][0], std::to_string(i + 1));
        EXPECT_EQ(open.rows[i][1], "زبون أ");
        EXPECT_EQ(open.rows[i][3], bases[i]);
        EXPECT_EQ(open.rows[i][5], left[i]);
        EXPECT_EQ(open.rows[i][6], ages[i]);
        EXPECT_EQ(open.rows[i][7], "J" + std::to_string(i == 0 ? 1 : i + 2) + "-" + journalSourceTitle("manual"));
    }
    EXPECT_EQ(open.facts,
              (std::vector<std::pair<std::string, std::string>>{{"عدد الذمم", "3"}, {"المتأخّر منها", "1,200.00"}}));
    EXPECT_EQ(open.totalsRow, (std::vector<std::string>{"", "المجموع", "", "1,700.00", "", "1,400.00", "", ""}));
    EXPECT_EQ(open.note, std::optional<std::string>("العلامة ⚠ تعني تجاوز المهلة المتّفق عليها — لا مجرّد قِدَم الدين."));
    EXPECT_EQ(open.signatures, (std::vector<std::string>{"المحصِّل", "المحاسب"}));
    EXPECT_EQ(partnerOpenItemsPrintout(items, true, "1211", "زبون أ", "2025-06-30").title, "أعمار الذمم الدائنة");
}

// Invoices posted as a real save leaves them: a sale on credit charges the customer's account, a sales
// return credits it, and the return settles the oldest invoice.
TEST_F(AgeingFile, PostedInvoicesAndReturns) {
    const std::int64_t customer = partner("C1", "customer", "1211");
    file.addCreditInvoice({.kind = "sale", .docNo = "S1", .date = "2025-05-01", .partnerId = customer, .net = 400});
    file.addCreditInvoice({.kind = "sale", .docNo = "S2", .date = "2025-06-01", .partnerId = customer, .net = 250});
    file.addCreditInvoice({.kind = "sale_return", .docNo = "R1", .date = "2025-06-10", .partnerId = customer, .net = 100});
    const auto items = service().listPartnerOpenItems(file.id("1211"), "2025-06-30", "customer");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_DOUBLE_EQ(items[0].remaining, 300);
    EXPECT_DOUBLE_EQ(items[1].remaining, 250);
    EXPECT_EQ(items[0].ageDays, 60);
    const auto rows = service().ageingByPartner("customer", "2025-06-30");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(bucket(rows[0], "d60"), 300);
    EXPECT_DOUBLE_EQ(bucket(rows[0], "d30"), 250);
}

}  // namespace
}  // namespace tesvar
