// The fixed-asset register on real company files with the first-run chart: the four methods and the schedule
// as tables, depreciation runs (one journal, the period already charged, assets bought later, the cap at what
// is left), disposals (the gain or loss line, a second disposal refused, the cash accounts a user may use),
// the edit that leaves depreciation alone, and a failure injected at each write that leaves the file as it was
// with its journal number unused.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/schema.h"
#include "reports/assets/fixed_assets.h"
#include "reports/tests/closing_ledger.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

struct AssetCompany : CompanyFile {
    AssetCompany() { testing::insertFirstRunChart(db()); }

    FixedAssetService service(LedgerContext context) { return FixedAssetService(&db(), std::move(context)); }
    FixedAssetService service() { return service(context()); }

    // On the machines account (116), one of the fixed assets' own accounts.
    std::int64_t addAsset(const std::string& code, const std::string& name, double cost, double salvage, double life,
                          const std::string& bought, const std::string& method = "straight", double accum = 0) {
        return db().execute("INSERT INTO assets (code, name, purchase_date, cost, salvage, life_years, method, accum_depr, account_id) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, (SELECT id FROM accounts WHERE code = '116'))",
                            {code, name, bought, cost, salvage, life, method, accum});
    }
    double accum(std::int64_t id) { return queryDouble(db(), "SELECT accum_depr FROM assets WHERE id = ?", {id}); }
    std::int64_t journals() { return queryInt(db(), "SELECT COUNT(*) FROM journals"); }
    std::string nextJournalNumber() {
        auto v = queryScalar(db(), "SELECT next_no FROM sequences WHERE name = 'journal'");
        return v ? v->toText() : "none";
    }
    // The balance (debit − credit) of an account in halalas over its lines dated up to `asOf`.
    Halalas balance(const std::string& code, const std::string& asOf = "9999-12-31") {
        return toHalalas(queryDouble(db(), "SELECT COALESCE(SUM(debit - credit), 0) FROM journal_lines WHERE account_id = ? AND doc_date <= ?",
                                     {id(code), asOf}));
    }
    // Lines of a journal as "Dr 507 2,400.00 text" joined by " | ".
    std::string lines(std::int64_t journalId) {
        std::string out;
        for (const Row& r : db().query("SELECT a.code, jl.debit, jl.credit, jl.description FROM journal_lines jl JOIN accounts a "
                                       "ON a.id = jl.account_id WHERE jl.journal_id = ? ORDER BY jl.line_no",
                                       {journalId})) {
            if (!out.empty()) out += " | ";
            const double d = valueToDoubleOrZero(r["debit"]), c = valueToDoubleOrZero(r["credit"]);
            char amount[32];
            std::snprintf(amount, sizeof amount, "%.2f", d > 0 || c == 0 ? d : c);
            out += std::string(d > 0 || c == 0 ? "Dr " : "Cr ") + r.text("code") + " " + amount + " " + r.text("description");
        }
        return out;
    }
};

TEST(FixedAssetMethods, YearlyChargesAndScheduleFollowEachMethod) {
    struct Case {
        const char* method;
        double cost, salvage, life;
        std::vector<double> amounts;
        double lastBook;
    };
    const Case cases[] = {
        {"straight", 10000, 1000, 5, {1800, 1800, 1800, 1800, 1800}, 1000},
        {"declining", 10000, 1000, 5, {3000, 2400, 1800, 1200, 600}, 1000},
        {"increasing", 10000, 1000, 5, {600, 1200, 1800, 2400, 3000}, 1000},
        // A fifth of cost less the running total each year, and the life's last year what is left.
        {"revaluation", 10000, 1000, 5, {2000, 1600, 1280, 1024, 3096}, 1000},
        {"straight", 10000, 1000, 2.5, {3600, 3600, 1800}, 1000},
        {"declining", 10000, 0, 2.5, {5714.29, 3428.57, 857.14}, 0},  // each row to the halala, the last what is left
        // 500.005 a year is charged 500.01, and the last year what is left.
        {"straight", 1000.01, 0, 2, {500.01, 500.00}, 0},
        {"unknown", 10000, 1000, 5, {1800, 1800, 1800, 1800, 1800}, 1000},
        // Under a year of life every method uses the asset up in its first year.
        {"increasing", 1200, 0, 0.5, {1200}, 0},
        {"straight", 1200, 0, 0.5, {1200}, 0},
        {"straight", 1000, 1000, 5, {0, 0, 0, 0, 0}, 1000},
        {"straight", 1000, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        FixedAsset a = newFixedAsset("2025-01-01");
        a.method = c.method;
        a.cost = c.cost;
        a.salvage = c.salvage;
        a.life_years = c.life;
        const auto schedule = depreciationSchedule(a);
        ASSERT_EQ(schedule.size(), c.amounts.size()) << c.method << " " << c.life;
        for (std::size_t i = 0; i < schedule.size(); ++i)
            EXPECT_EQ(toHalalas(schedule[i].amount), toHalalas(c.amounts[i])) << c.method << " year " << i + 1;
        // Every row is a whole number of halalas, as the run posts it.
        for (const DepreciationScheduleRow& r : schedule) EXPECT_EQ(r.amount, roundToHalalas(r.amount)) << c.method;
        if (!schedule.empty()) EXPECT_NEAR(schedule.back().bookValue, c.lastBook, 0.001) << c.method;
    }
    EXPECT_EQ(depreciationMethodLabel("declining"), "القسط المتناقص");
    EXPECT_EQ(depreciationMethodLabel("other"), "القسط الثابت");
}

TEST(FixedAssetSchedule, APartYearOfPurchaseIsProjectedAsTheRunsChargeIt) {
    struct Case {
        const char* method;
        const char* bought;
        double life;
        std::vector<double> amounts;
    };
    const Case cases[] = {
        {"straight", "2025-07-01", 5, {1200, 2400, 2400, 2400, 2400, 1200}},
        {"straight", "2025-12-15", 5, {200, 2400, 2400, 2400, 2400, 2200}},
        {"declining", "2025-07-01", 5, {2000, 3600, 2800, 2000, 1200, 400}},
        {"straight", "2025-01-01", 5, {2400, 2400, 2400, 2400, 2400}},
        // A date the form could not read projects whole years, as the runs charge them.
        {"straight", "", 5, {2400, 2400, 2400, 2400, 2400}},
        // Half a year of life is six months, all in the year of an April purchase.
        {"straight", "2025-04-01", 0.5, {12000}},
        {"declining", "2025-10-01", 0.5, {6000, 6000}},
    };
    for (const Case& c : cases) {
        FixedAsset a = newFixedAsset("2025-01-01");
        a.method = c.method;
        a.cost = 12000;
        a.life_years = c.life;
        a.purchase_date = c.bought;
        std::vector<double> amounts;
        for (const DepreciationScheduleRow& r : depreciationSchedule(a)) amounts.push_back(r.amount);
        EXPECT_EQ(amounts, c.amounts) << c.method << " " << c.bought;
    }
    // The runs charge what the projection shows: the first year of a July purchase, then a full year.
    AssetCompany c;
    const auto id = c.addAsset("1", "خادم", 12000, 0, 5, "2025-07-01");
    auto s = c.service();
    EXPECT_DOUBLE_EQ(s.runDepreciation("2025-12-31", false, 1).total, 1200);
    EXPECT_DOUBLE_EQ(s.runDepreciation("2026-12-31", false, 1).total, 2400);
    EXPECT_DOUBLE_EQ(c.accum(id), 3600);
}

// A charge is worked on the exact values and rounded once: a monthly charge of exactly 1 479.275 (increasing
// method, cost 249 518.20, salvage 1 000, 7 years, in its second year) is charged 1 479.28, not the 1 479.27 a
// double's 1 479.2749999… rounds to; the same under every method, monthly and yearly.
TEST(FixedAssetRuns, ChargesAreRoundedOnceFromTheirExactValue) {
    struct Case {
        const char* method;
        double cost, salvage, life;
        const char* bought;
        const char* run;
        bool monthly;
        double charge;
    };
    const Case cases[] = {
        {"increasing", 249518.20, 1000, 7, "2024-01-01", "2025-01-31", true, 1479.28},
        {"straight", 1006.02, 0, 3, "2025-01-01", "2025-01-31", true, 27.95},
        {"declining", 13105.56, 0, 3, "2025-01-01", "2025-01-31", true, 546.07},
        {"revaluation", 13209.30, 0, 3, "2025-01-01", "2025-01-31", true, 366.93},
        {"straight", 1000.01, 0, 2, "2025-01-01", "2025-12-31", false, 500.01},
        {"increasing", 249518.20, 1000, 7, "2024-01-01", "2025-12-31", false, 17751.30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.run);
        AssetCompany company;
        const auto id = company.addAsset("1", "آلة", c.cost, c.salvage, c.life, c.bought, c.method);
        const DepreciationRunResult run = company.service().runDepreciation(c.run, c.monthly, 1);
        EXPECT_EQ(toHalalas(run.total), toHalalas(c.charge));
        EXPECT_EQ(toHalalas(company.accum(id)), toHalalas(c.charge));
        EXPECT_EQ(toHalalas(queryDouble(company.db(), "SELECT amount FROM asset_depr WHERE asset_id = ?", {id})), toHalalas(c.charge));
    }
}

// What is accumulated is the sum of the halalas charged. A revaluation asset whose older row carries a sum
// that drifted in binary (3 966.6400000000003) is charged (10 000 − 3 966.64) / 4 / 12 = 125.695, that is
// 125.70, not 125.69; and 24 monthly runs leave the asset carrying exactly the sum of their rows.
TEST(FixedAssetRuns, WhatIsAccumulatedIsTheSumOfTheHalalasCharged) {
    {
        AssetCompany c;
        const auto id = c.addAsset("1", "آلة", 10000, 0, 4, "2022-12-18", "revaluation", 3966.6400000000003);
        const DepreciationRunResult run = c.service().runDepreciation("2025-10-31", true, 1);
        EXPECT_EQ(toHalalas(run.total), 12570);
        EXPECT_EQ(c.accum(id), fromHalalas(409234));
    }
    AssetCompany c;
    const auto id = c.addAsset("1", "آلة", 10000, 0, 4, "2020-12-18", "revaluation");
    auto s = c.service();
    for (int n = 0; n < 24; ++n) {
        const int year = 2021 + n / 12, month = 1 + n % 12;
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-28", year, month);
        s.runDepreciation(date, true, 1);
    }
    Halalas charged = 0;
    for (const Row& r : c.db().query("SELECT amount FROM asset_depr WHERE asset_id = ?", {id})) charged += toHalalas(r.number("amount"));
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM asset_depr WHERE asset_id = ?", {id}), 24);
    EXPECT_EQ(c.accum(id), fromHalalas(charged)) << "exactly, not within a rounding";
    EXPECT_EQ(toHalalas(queryDouble(c.db(), "SELECT SUM(credit) FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                                            "WHERE a.code = '223'")),
              charged);
}

TEST(FixedAssetRuns, OneJournalForTheRunInCodeOrderWithTheDepreciationRowsOnIt) {
    AssetCompany c;
    const auto a = c.addAsset("1", "حاسوب", 12000, 0, 5, "2025-01-01");
    const auto b = c.addAsset("2", "سيارة", 15000, 0, 5, "2024-06-01", "declining");
    auto s = c.service();
    const DepreciationRunResult r = s.runDepreciation("2025-12-31", false, 1);
    ASSERT_EQ(r.count, 2);
    EXPECT_DOUBLE_EQ(r.total, 6816.67);  // 2,400 + 5/12 of 5,000 and 7/12 of 4,000
    const Row j = c.db().query("SELECT * FROM journals WHERE id = ?", {*r.journalId}).front();
    EXPECT_EQ(j.text("description"), "قيد اهتلاك سنوي — 2 أصل");
    EXPECT_EQ(j.text("source_type"), "depreciation");
    EXPECT_EQ(valueToIntOrZero(j["is_auto"]), 1);
    EXPECT_DOUBLE_EQ(valueToDoubleOrZero(j["total_debit"]), 6816.67);
    EXPECT_EQ(c.lines(*r.journalId), "Dr 507 2400.00 اهتلاك حاسوب | Cr 223 2400.00 مجمع اهتلاك حاسوب | "
                                     "Dr 507 4416.67 اهتلاك سيارة | Cr 223 4416.67 مجمع اهتلاك سيارة");
    EXPECT_DOUBLE_EQ(c.accum(a), 2400);
    EXPECT_DOUBLE_EQ(c.accum(b), 4416.67);
    const Rows depr = c.db().query("SELECT * FROM asset_depr ORDER BY id");
    ASSERT_EQ(depr.size(), 2u);
    for (const Row& d : depr) {
        EXPECT_EQ(valueToIntOrZero(d["journal_id"]), *r.journalId);
        EXPECT_EQ(d.text("period"), "سنوي");
    }
    EXPECT_DOUBLE_EQ(valueToDoubleOrZero(depr[0]["accum_after"]), 2400);
    EXPECT_EQ(depreciationRunToast(r), "اهتلاك 2 أصل بقيمة 6,816.67 — وُلّد سند القيد رقم " + r.docNo);
    EXPECT_EQ(j.text("doc_no"), r.docNo);
}

TEST(FixedAssetRuns, APeriodIsChargedOnceAndAYearlyRunAfterMonthlyOnesChargesTheRest) {
    AssetCompany c;
    const auto a = c.addAsset("1", "حاسوب", 12000, 0, 5, "2025-01-01");
    auto s = c.service();
    // An older row without a journal (imported history) must never be claimed by a run.
    c.db().execute("INSERT INTO asset_depr (asset_id, doc_date, period, amount, accum_after) VALUES (?, '2020-12-31', 'سنوي', 0, 0)", {a});

    EXPECT_DOUBLE_EQ(s.runDepreciation("2025-01-31", true, 1).total, 200);
    const std::string number = c.nextJournalNumber();
    const DepreciationRunResult again = s.runDepreciation("2025-01-31", true, 1);
    EXPECT_EQ(again.count, 0);
    EXPECT_EQ(again.alreadyCharged, 1);
    EXPECT_FALSE(again.journalId);
    EXPECT_EQ(c.nextJournalNumber(), number) << "a run that charges nothing draws no number";
    EXPECT_EQ(depreciationRunToast(again), "لا توجد أصول قابلة للاهتلاك · 1 أصل اهتُلك مسبقاً لهذه الفترة");

    EXPECT_DOUBLE_EQ(s.runDepreciation("2025-02-28", true, 1).total, 200);
    const DepreciationRunResult year = s.runDepreciation("2025-12-31", false, 1);
    EXPECT_DOUBLE_EQ(year.total, 2000) << "the year's 2,400 less the two months already charged";
    EXPECT_DOUBLE_EQ(c.accum(a), 2400);
    EXPECT_EQ(s.runDepreciation("2025-12-31", false, 1).alreadyCharged, 1);
    EXPECT_EQ(s.runDepreciation("2025-11-30", true, 1).alreadyCharged, 1) << "a charged year takes no monthly charge";
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM asset_depr WHERE journal_id IS NULL"), 1);
    EXPECT_DOUBLE_EQ(s.runDepreciation("2026-12-31", false, 1).total, 2400) << "the next year is a new period";
}

TEST(FixedAssetRuns, TheYearOfPurchaseIsChargedForItsMonthsInService) {
    {
        AssetCompany c;
        const auto july = c.addAsset("1", "حاسوب", 12000, 0, 5, "2025-07-01");
        const auto car = c.addAsset("2", "سيارة", 15000, 0, 5, "2025-10-15", "declining");
        auto s = c.service();
        EXPECT_DOUBLE_EQ(s.runDepreciation("2025-12-31", false, 1).total, 1200 + 1250);  // 6 and 3 twelfths
        EXPECT_DOUBLE_EQ(c.accum(july), 1200);
        EXPECT_DOUBLE_EQ(c.accum(car), 1250);
        EXPECT_DOUBLE_EQ(s.runDepreciation("2026-12-31", false, 1).total, 2400 + 4750);  // 9/12 of 5,000 and 3/12 of 4,000
        for (const char* year : {"2027-12-31", "2028-12-31", "2029-12-31"}) s.runDepreciation(year, false, 1);
        EXPECT_DOUBLE_EQ(c.accum(july), 10800);
        s.runDepreciation("2030-12-31", false, 1);
        EXPECT_DOUBLE_EQ(c.accum(july), 12000) << "the half year the first year left";
    }
    {
        // Monthly runs charge the months they meet; the year's run then charges what the part year has left.
        AssetCompany c;
        const auto july = c.addAsset("1", "حاسوب", 12000, 0, 5, "2025-07-01");
        auto s = c.service();
        EXPECT_EQ(s.runDepreciation("2025-06-30", true, 1).notYetBought, 1);
        EXPECT_DOUBLE_EQ(s.runDepreciation("2025-07-31", true, 1).total, 200);
        EXPECT_DOUBLE_EQ(s.runDepreciation("2025-12-31", false, 1).total, 1000);
        EXPECT_DOUBLE_EQ(c.accum(july), 1200);
    }
}

// A year of life runs from the month of purchase, so under a method whose rate changes from year to year a
// calendar year is charged for the months it meets of each year of life at that year's rate, and the life is
// used up, to the salvage, in the calendar year its last month falls in; yearly and monthly runs agree.
TEST(FixedAssetRuns, APartYearOfPurchaseKeepsEachYearOfLifeAtItsMethodsRate) {
    struct Case {
        const char* method;
        double salvage;
        std::vector<double> years;  // 2025 … 2030, each run on 31 December
    };
    // Weights over 15 for a life of 5 years: 5 4 3 2 1 (declining), 1 2 3 4 5 (increasing).
    const Case cases[] = {
        {"declining", 0, {2000, 3600, 2800, 2000, 1200, 400}},
        {"increasing", 0, {400, 1200, 2000, 2800, 3600, 2000}},
        {"declining", 1500, {1750, 3150, 2450, 1750, 1050, 350}},
        {"straight", 0, {1200, 2400, 2400, 2400, 2400, 1200}},
    };
    for (const Case& k : cases) {
        AssetCompany c;
        const auto id = c.addAsset("1", "خادم", 12000, k.salvage, 5, "2025-07-01", k.method);
        FixedAsset projected = *c.service().findAsset(id);
        std::vector<double> schedule;
        for (const DepreciationScheduleRow& r : depreciationSchedule(projected)) schedule.push_back(r.amount);
        EXPECT_EQ(schedule, k.years) << k.method << " " << k.salvage;
        auto s = c.service();
        std::vector<double> charged;
        for (int year = 2025; year <= 2031; ++year) charged.push_back(s.runDepreciation(std::to_string(year) + "-12-31", false, 1).total);
        std::vector<double> expected = k.years;
        expected.push_back(0);
        EXPECT_EQ(charged, expected) << k.method << " " << k.salvage;
        EXPECT_DOUBLE_EQ(c.accum(id), 12000 - k.salvage) << k.method;
    }
    // Monthly runs take each month at the rate of its year of life: declining, June 2026 is still the first
    // year (4,000 a year), July 2026 the second (3,200 a year).
    AssetCompany c;
    const auto id = c.addAsset("1", "خادم", 12000, 0, 5, "2025-07-01", "declining");
    auto s = c.service();
    EXPECT_NEAR(s.runDepreciation("2026-06-30", true, 1).total, 333.33, 0.001);
    EXPECT_NEAR(s.runDepreciation("2026-07-31", true, 1).total, 266.67, 0.001);
    EXPECT_NEAR(s.runDepreciation("2026-12-31", false, 1).total, 3600 - 333.33 - 266.67, 0.001);
    EXPECT_NEAR(c.accum(id), 3600, 0.001);
}

TEST(FixedAssetRuns, LaterPurchasesAreLeftOutAndTheChargeStopsAtWhatIsLeft) {
    AssetCompany c;
    const auto later = c.addAsset("1", "آلة", 12000, 0, 5, "2026-02-01");
    const auto nearlyDone = c.addAsset("2", "أثاث", 12000, 0, 5, "2021-01-01", "straight", 11850);
    const auto undated = c.addAsset("3", "رف", 1200, 0, 4, "غير معروف");
    const auto noLife = c.addAsset("4", "أداة", 500, 0, 0, "2025-01-01");
    auto s = c.service();
    const DepreciationRunResult r = s.runDepreciation("2025-12-31", false, 1);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.notYetBought, 1);
    EXPECT_DOUBLE_EQ(c.accum(later), 0);
    EXPECT_DOUBLE_EQ(c.accum(nearlyDone), 12000) << "capped at the remaining 150";
    EXPECT_DOUBLE_EQ(c.accum(undated), 300) << "an unreadable purchase date counts as year 1";
    EXPECT_DOUBLE_EQ(c.accum(noLife), 0);
    EXPECT_NE(depreciationRunToast(r).find("1 أصل مشترى بعد تاريخ التشغيل"), std::string::npos);
    EXPECT_EQ(s.runDepreciation("2026-12-31", false, 1).count, 2) << "the fully depreciated asset is skipped";
}

// Thirds of 10 000 leave a halala: the last year of the life takes it, in the schedule and in the run, and the
// year after the life charges nothing — bought on 1 January or mid-year.
TEST(FixedAssetRuns, TheLastYearOfTheLifeTakesWhatTheHalalasLeft) {
    struct Case {
        const char* bought;
        std::vector<double> charges;  // 2024 on
    };
    const Case cases[] = {{"2024-01-01", {3333.33, 3333.33, 3333.34, 0}},
                          {"2024-07-01", {1666.67, 3333.33, 3333.33, 1666.67, 0}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bought);
        AssetCompany c;
        const auto id = c.addAsset("1", "حاسوب", 10000, 0, 3, k.bought);
        auto s = c.service();
        std::vector<double> charged, projected;
        for (std::size_t i = 0; i < k.charges.size(); ++i)
            charged.push_back(s.runDepreciation(std::to_string(2024 + i) + "-12-31", false, 1).total);
        for (const DepreciationScheduleRow& r : depreciationSchedule(*s.findAsset(id))) projected.push_back(r.amount);
        projected.push_back(0);
        EXPECT_EQ(charged, k.charges);
        EXPECT_EQ(projected, k.charges);
        EXPECT_DOUBLE_EQ(c.accum(id), 10000);
    }
}

TEST(FixedAssetRuns, MissingAccountsOrARefusedRightWriteNothing) {
    AssetCompany c;
    c.addAsset("1", "حاسوب", 12000, 0, 5, "2025-01-01");
    const std::string before = c.dump();
    auto missing = c.service(c.context({{"acc.depreciation", "9999"}}));
    try {
        missing.runDepreciation("2025-12-31", false, 1);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), kNoDepreciationAccounts);
    }
    LedgerContext noRight = c.context();
    noRight.hasPermission = [](std::string_view key) { return key != "journals.edit"; };
    auto refused = c.service(noRight);
    EXPECT_THROW(refused.runDepreciation("2025-12-31", false, 1), ValidationError);
    EXPECT_THROW(refused.disposeAsset(1, "2025-12-31", 1, 100), ValidationError);
    FixedAsset asset = *refused.findAsset(1);
    EXPECT_THROW(refused.saveAsset(asset), ValidationError);
    EXPECT_EQ(c.dump(), before);
}

// A trigger that aborts one write of the unit: the run or the disposal fails whole.
struct Injection {
    const char* name;
    const char* trigger;
};
const Injection kInjections[] = {
    {"journal header", "BEFORE INSERT ON journals"},
    {"journal lines", "BEFORE INSERT ON journal_lines"},
    {"asset rows", "BEFORE UPDATE ON assets"},
    {"depreciation rows", "BEFORE INSERT ON asset_depr"},
};

TEST(FixedAssetRuns, AFailureAtAnyWriteLeavesTheFileAndTheNumberingAsTheyWere) {
    for (const Injection& inject : kInjections) {
        AssetCompany c;
        c.addAsset("1", "حاسوب", 12000, 0, 5, "2025-01-01");
        c.addAsset("2", "سيارة", 6000, 0, 5, "2025-01-01");
        c.service().runDepreciation("2025-06-30", true, 1);  // the numbering has a stored counter from here on
        const std::string before = c.dump();
        c.db().execute(std::string("CREATE TEMP TRIGGER fail_write ") + inject.trigger +
                       " BEGIN SELECT RAISE(ABORT, 'injected'); END");
        auto s = c.service();
        EXPECT_ANY_THROW(s.runDepreciation("2025-12-31", false, 1)) << inject.name;
        EXPECT_EQ(c.dump(), before) << inject.name;
        c.db().execute("DROP TRIGGER temp.fail_write");
        if (std::string(inject.name) == "depreciation rows") continue;
        // The disposal writes no depreciation rows; every other step of it is tried the same way.
        c.db().execute(std::string("CREATE TEMP TRIGGER fail_write ") + inject.trigger +
                       " BEGIN SELECT RAISE(ABORT, 'injected'); END");
        EXPECT_ANY_THROW(s.disposeAsset(1, "2025-12-31", 1, 5000)) << inject.name;
        EXPECT_EQ(c.dump(), before) << inject.name;
        c.db().execute("DROP TRIGGER temp.fail_write");
    }
}

TEST(FixedAssetDisposals, TheClosingJournalCarriesTheGainOrTheLoss) {
    struct Case {
        double price;
        const char* lines;
    };
    const Case cases[] = {
        {5000, "Dr 1311 5000.00 بيع سيارة | Dr 223 6000.00 إقفال مجمع اهتلاك سيارة | Cr 116 10000.00 استبعاد سيارة | "
               "Cr 44 1000.00 ربح رأسمالي"},
        {3000, "Dr 1311 3000.00 بيع سيارة | Dr 223 6000.00 إقفال مجمع اهتلاك سيارة | Cr 116 10000.00 استبعاد سيارة | "
               "Dr 509 1000.00 خسارة رأسمالية"},
        {4000, "Dr 1311 4000.00 بيع سيارة | Dr 223 6000.00 إقفال مجمع اهتلاك سيارة | Cr 116 10000.00 استبعاد سيارة"},
        // A scrapped asset brings no money: the journal writer keeps no line that is zero on both sides.
        {0, "Dr 223 6000.00 إقفال مجمع اهتلاك سيارة | Cr 116 10000.00 استبعاد سيارة | "
            "Dr 509 4000.00 خسارة رأسمالية"},
    };
    for (const Case& k : cases) {
        AssetCompany c;
        // Three years charged, the year of the disposal by its own yearly run: nothing is left to charge first.
        const auto id = c.addAsset("1", "سيارة", 10000, 0, 5, "2023-01-01", "straight", 6000);
        c.db().execute("INSERT INTO asset_depr (asset_id, doc_date, period, amount, accum_after) VALUES (?, '2025-12-31', 'سنوي', 2000, 6000)",
                       {id});
        auto s = c.service();
        const WrittenJournal w = s.disposeAsset(id, "2025-12-31", 1, k.price);
        EXPECT_EQ(c.lines(w.id), k.lines) << k.price;
        const Row j = c.db().query("SELECT * FROM journals WHERE id = ?", {w.id}).front();
        EXPECT_EQ(j.text("description"), "استبعاد الأصل سيارة");
        EXPECT_EQ(j.text("source_type"), "asset_disposal");
        EXPECT_EQ(valueToIntOrZero(j["source_id"]), id);
        EXPECT_TRUE(s.findAsset(id)->is_disposed);
    }
}

// A disposal between runs charges the part period up to its date first, as the monthly runs charge it, then
// books the gain or loss on the carrying amount after it (cost 12 000, five years straight, bought on
// 1 January 2024, a yearly run at the end of 2024, sold on 30 June 2025 at 9 000: 1 200 for January to June
// and a gain of 600, not a loss of 600); the dialog's preview says the same before anything is written.
TEST(FixedAssetDisposals, APartPeriodIsChargedFirstThenTheGainOnTheCarryingAmount) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> runs;  // date, monthly
        double part;
        const char* lines;
        std::vector<std::string> preview;
    };
    const Case cases[] = {
        {"a yearly run the year before",
         {{"2024-12-31", false}},
         1200,
         "Dr 507 1200.00 اهتلاك حتى الاستبعاد آلة | Cr 223 1200.00 مجمع اهتلاك آلة | Dr 1311 9000.00 بيع آلة | "
         "Dr 223 3600.00 إقفال مجمع اهتلاك آلة | Cr 116 12000.00 استبعاد آلة | Cr 44 600.00 ربح رأسمالي",
         {"اهتلاك الفترة حتى تاريخ الاستبعاد 1,200.00", "القيمة الدفترية بعده 8,400.00", "ربح رأسمالي 600.00"}},
        {"monthly runs to March",
         {{"2024-12-31", false}, {"2025-01-31", true}, {"2025-02-28", true}, {"2025-03-31", true}},
         600,
         "Dr 507 600.00 اهتلاك حتى الاستبعاد آلة | Cr 223 600.00 مجمع اهتلاك آلة | Dr 1311 9000.00 بيع آلة | "
         "Dr 223 3600.00 إقفال مجمع اهتلاك آلة | Cr 116 12000.00 استبعاد آلة | Cr 44 600.00 ربح رأسمالي",
         {"اهتلاك الفترة حتى تاريخ الاستبعاد 600.00", "القيمة الدفترية بعده 8,400.00", "ربح رأسمالي 600.00"}},
        {"the year's own yearly run",
         {{"2024-12-31", false}, {"2025-06-30", false}},
         0,
         "Dr 1311 9000.00 بيع آلة | Dr 223 4800.00 إقفال مجمع اهتلاك آلة | Cr 116 12000.00 استبعاد آلة | "
         "Cr 44 1800.00 ربح رأسمالي",
         {"القيمة الدفترية بعده 7,200.00", "ربح رأسمالي 1,800.00"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AssetCompany c;
        const auto id = c.addAsset("1", "آلة", 12000, 0, 5, "2024-01-01");
        auto s = c.service();
        for (const auto& [date, monthly] : k.runs) s.runDepreciation(date, monthly, 1);
        const DisposalPreview preview = s.disposalPreview(id, "2025-06-30", 9000);
        EXPECT_EQ(toHalalas(preview.partCharge), toHalalas(k.part));
        EXPECT_EQ(disposalPreviewLines(preview), k.preview);
        const WrittenJournal w = s.disposeAsset(id, "2025-06-30", 1, 9000);
        EXPECT_EQ(c.lines(w.id), k.lines);
        EXPECT_EQ(toHalalas(c.accum(id)), toHalalas(preview.accumulated));
        EXPECT_EQ(toHalalas(queryDouble(c.db(), "SELECT COALESCE(SUM(amount), 0) FROM asset_depr WHERE asset_id = ?", {id})),
                  toHalalas(preview.accumulated))
            << "the register's rows add up to what is accumulated";
        EXPECT_EQ(toHalalas(queryDouble(c.db(), "SELECT COALESCE(SUM(debit - credit), 0) FROM journal_lines")), 0);
    }
}

// A revaluation asset's charge falls as it accumulates, so the part period of a disposal after monthly runs is
// charged for the months the runs left, each at its own month's rate: cost 10 000 over four years, 3 000
// accumulated, monthly runs January to May 2025 (145.83, 142.80, 139.82, 136.91, 134.06), sold on 30 June at
// 5 000: June is (10 000 − 3 699.42) / 48 = 131.26 and the loss 1 169.32. With runs January to October, a
// disposal on 15 November charges November, not nothing. The depreciation row names the months charged.
TEST(FixedAssetDisposals, ThePartPeriodChargesTheMonthsNoRunChargedEachAtItsRate) {
    struct Case {
        const char* name;
        const char* method;
        double cost, life, accumulated;
        const char* bought;
        int monthlyRuns;  // 2025, from January; below 0: that month's run alone
        const char* disposal;
        double price;
        std::vector<double> runs;
        double part;
        double loss;
        const char* period;
    };
    const Case cases[] = {
        {"revaluation, runs to May", "revaluation", 10000, 4, 3000, "2023-01-01", 5, "2025-06-30", 5000,
         {145.83, 142.80, 139.82, 136.91, 134.06}, 131.26, 1169.32, "2025-06"},
        {"revaluation, runs to October", "revaluation", 10000, 4, 3966.64, "2022-12-18", 10, "2025-11-15", 4000,
         {125.70, 123.08, 120.51, 118.00, 115.54, 113.14, 110.78, 108.47, 106.21, 104.00}, 101.83, 786.10, "2025-11"},
        // Each month at what the months before it accumulated, rounded once: 145.83 + 142.80 + 139.82 exactly.
        {"revaluation, no run this year", "revaluation", 10000, 4, 3000, "2023-01-01", 0, "2025-03-31", 5000, {}, 428.45,
         1571.55, "2025-01 … 2025-03"},
        {"straight line, runs to March", "straight", 12000, 5, 2400, "2024-01-01", 3, "2025-06-30", 9000, {200, 200, 200}, 600,
         -600, "2025-04 … 2025-06"},
        // February's run only: January and March to June are left, named apart.
        {"straight line, February's run only", "straight", 12000, 5, 2400, "2024-01-01", -2, "2025-06-30", 9000, {200}, 1000,
         -600, "2025-01، 2025-03 … 2025-06"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AssetCompany c;
        const auto id = c.addAsset("1", "آلة", k.cost, 0, k.life, k.bought, k.method, k.accumulated);
        auto s = c.service();
        std::vector<double> charged;
        for (int m = k.monthlyRuns < 0 ? -k.monthlyRuns : 1; m <= std::abs(k.monthlyRuns); ++m) {
            char date[16];
            std::snprintf(date, sizeof date, "2025-%02d-28", m);
            charged.push_back(s.runDepreciation(date, true, 1).total);
        }
        EXPECT_EQ(charged, k.runs);
        const DisposalPreview preview = s.disposalPreview(id, k.disposal, k.price);
        EXPECT_EQ(toHalalas(preview.partCharge), toHalalas(k.part));
        EXPECT_EQ(toHalalas(preview.gain), toHalalas(-k.loss));
        const WrittenJournal w = s.disposeAsset(id, k.disposal, 1, k.price);
        EXPECT_EQ(toHalalas(queryDouble(c.db(), "SELECT debit FROM journal_lines WHERE journal_id = ? AND line_no = 1", {w.id})),
                  toHalalas(k.part));
        const Row row = c.db().query("SELECT period, amount FROM asset_depr WHERE journal_id = ?", {w.id}).at(0);
        EXPECT_EQ(row.text("period"), k.period);
        EXPECT_EQ(toHalalas(row.number("amount")), toHalalas(k.part));
        EXPECT_EQ(toHalalas(c.accum(id)), toHalalas(preview.accumulated));
        EXPECT_EQ(c.balance("116") + toHalalas(k.cost), 0) << "the asset's cost left its account";
    }
}

TEST(FixedAssetDisposals, ASecondDisposalIsRefusedAndLaterRunsLeaveTheAssetAlone) {
    AssetCompany c;
    const auto id = c.addAsset("1", "سيارة", 10000, 0, 5, "2022-01-01", "straight", 6000);
    auto s = c.service();
    s.disposeAsset(id, "2025-12-31", 1, 5000);
    const std::string before = c.dump();
    // The same asset from a second connection, as another device or a double click would.
    auto other = c.service();
    try {
        other.disposeAsset(id, "2025-12-31", 1, 5000);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), kAssetAlreadyDisposed);
    }
    EXPECT_EQ(s.runDepreciation("2025-12-31", false, 1).count, 0);
    EXPECT_EQ(c.dump(), before);
    EXPECT_THROW(s.disposeAsset(999, "2025-12-31", 1, 1), ValidationError);
}

TEST(FixedAssetDisposals, MissingAccountsAreNamedBeforeAnythingIsWritten) {
    AssetCompany c;
    const auto id = c.addAsset("1", "سيارة", 10000, 0, 5, "2022-01-01", "straight", 6000);
    const std::string before = c.dump();
    auto s = c.service(c.context({{"acc.capital_gain", "4999"}}));
    try {
        s.disposeAsset(id, "2025-12-31", 1, 5000);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), kNoDisposalAccounts);
    }
    EXPECT_EQ(c.dump(), before);
}

TEST(FixedAssetDisposals, TheSalePriceGoesOnlyToACashAccountTheUserMayUse) {
    AssetCompany c;
    const auto id = c.addAsset("1", "سيارة", 10000, 0, 5, "2022-01-01", "straight", 6000);
    const std::int64_t main = c.id("1311");
    const Rows all = c.service().disposalCashAccounts();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().text("code"), "1311") << "acc.cash first";

    // A user limited to another cash box is not offered 1311 and cannot book onto it.
    const auto other = queryInt(c.db(), "SELECT id FROM accounts WHERE code LIKE '131_%' AND code <> '1311' ORDER BY code LIMIT 1");
    ASSERT_GT(other, 0);
    LedgerContext limited = c.context();
    limited.scopes.allowedCashBoxes = std::set<std::int64_t>{other};
    auto s = c.service(limited);
    const Rows offered = s.disposalCashAccounts();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(valueToIntOrZero(offered.front()["id"]), other);
    const std::string before = c.dump();
    EXPECT_THROW(s.disposeAsset(id, "2025-12-31", 1, 5000, main), ValidationError);
    EXPECT_THROW(s.disposeAsset(id, "2025-12-31", 1, 5000), ValidationError) << "acc.cash is not his";
    EXPECT_EQ(c.dump(), before);
    const WrittenJournal w = s.disposeAsset(id, "2025-12-31", 1, 5000, other);
    EXPECT_EQ(queryInt(c.db(), "SELECT account_id FROM journal_lines WHERE journal_id = ? AND description = 'بيع سيارة'", {w.id}),
              other);
}

TEST(FixedAssetEdits, SavingAStaleFormKeepsTheDepreciationAndTheDisposal) {
    AssetCompany c;
    const auto id = c.addAsset("1", "حاسوب", 12000, 0, 5, "2025-01-01");
    auto s = c.service();
    FixedAsset stale = *s.findAsset(id);
    s.runDepreciation("2025-12-31", false, 1);
    s.disposeAsset(id, "2025-12-31", 1, 9600);
    stale.name = "حاسوب محمول";
    // The cost of an asset that has left the books is no longer corrected: its disposal closed that cost.
    stale.cost = 12500;
    const std::string disposed = c.dump();
    try {
        s.saveAsset(stale);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), kDisposedAssetCost);
    }
    EXPECT_EQ(c.dump(), disposed);
    stale.cost = 12000;
    s.saveAsset(stale);
    const FixedAsset stored = *s.findAsset(id);
    EXPECT_EQ(stored.name, "حاسوب محمول");
    EXPECT_DOUBLE_EQ(stored.cost, 12000);
    EXPECT_DOUBLE_EQ(stored.accum_depr, 2400);
    EXPECT_TRUE(stored.is_disposed);

    FixedAsset blank = newFixedAsset("2025-01-01");
    blank.name = "  ";
    EXPECT_THROW(s.saveAsset(blank), ValidationError);
    FixedAsset fresh = newFixedAsset("2025-01-01");
    fresh.code = s.nextAssetCode();
    fresh.name = "طابعة";
    fresh.account_id = c.id("115");
    s.saveAsset(fresh);
    ASSERT_TRUE(fresh.id);
    EXPECT_EQ(s.findAsset(*fresh.id)->code, "2");
}

// The cost on the card is the purchase's: an edited cost posts the difference in the same unit, so the asset's
// account and the register agree at every date. An asset of 12 000 on 111 bought from the cash box on
// 1 January 2024, charged 2 400 for 2024, then edited to 18 000: 111 holds 18 000 from the purchase on, 2024 is
// brought to 3 600, the disposal of 30 June 2025 at 15 000 charges 1 800 (the new cost over five years, six
// months) and leaves 111 at 0, not at −6 000.
TEST(FixedAssetEdits, AnEditedCostIsPostedAsACorrectionOfThePurchase) {
    AssetCompany c;
    auto s = c.service();
    FixedAsset land = newFixedAsset("2024-01-01");
    land.code = "1";
    land.name = "أرض";
    land.cost = 12000;
    land.account_id = c.id("111");
    const std::int64_t id = s.saveAsset(land, c.id("1311"), 1);
    EXPECT_DOUBLE_EQ(s.runDepreciation("2024-12-31", false, 1).total, 2400);

    FixedAsset edited = *s.findAsset(id);
    edited.cost = 18000;
    s.saveAsset(edited, std::nullopt, 1);
    EXPECT_DOUBLE_EQ(s.findAsset(id)->cost, 18000);
    for (const char* day : {"2024-01-01", "2024-12-31", "2025-06-29"}) {
        EXPECT_EQ(c.balance("111", day), 1800000) << day << ": the register's cost";
        EXPECT_EQ(c.balance("1311", day), -1800000) << day;
    }
    const std::int64_t correction =
        queryInt(c.db(), "SELECT id FROM journals WHERE source_type = 'asset_purchase' AND description = 'تصحيح تكلفة الأصل أرض'");
    EXPECT_EQ(c.lines(correction), "Dr 111 6000.00 تصحيح تكلفة أرض | Cr 1311 6000.00 تصحيح شراء أرض");
    EXPECT_EQ(queryScalar(c.db(), "SELECT doc_date FROM journals WHERE id = ?", {correction})->toText(), "2024-01-01");

    const WrittenJournal sold = s.disposeAsset(id, "2025-06-30", 1, 15000);
    EXPECT_EQ(c.lines(sold.id),
              "Dr 507 1800.00 اهتلاك حتى الاستبعاد أرض | Cr 223 1800.00 مجمع اهتلاك أرض | Dr 1311 15000.00 بيع أرض | "
              "Dr 223 5400.00 إقفال مجمع اهتلاك أرض | Cr 111 18000.00 استبعاد أرض | Cr 44 2400.00 ربح رأسمالي");
    EXPECT_EQ(c.balance("111"), 0) << "nothing is left on the asset's account once it is gone";
    EXPECT_EQ(c.balance("223"), 0);
}

// A corrected cost is retrospective: each year already charged is brought, in that year, to what the corrected
// cost charges it, and the runs to come follow the register's schedule, which they then agree with year by
// year, ending with the life — never a year past it, never a year charged twice.
TEST(FixedAssetEdits, ACorrectedCostIsDepreciatedWithinItsLifeAsTheScheduleSays) {
    struct Run {
        const char* date;
        bool monthly;
    };
    struct Case {
        const char* name;
        const char* method;
        const char* bought;
        double cost;
        std::vector<Run> before;
        std::vector<double> corrections;  // each saved in turn, with `between` run after all but the last
        std::vector<Run> between;
        std::vector<Run> after;
        const char* firstCatchUp;  // the first catch-up journal's lines and date
    };
    std::vector<Run> yearsFrom2025{{"2025-12-31", false}, {"2026-12-31", false}, {"2027-12-31", false},
                                   {"2028-12-31", false}, {"2029-12-31", false}, {"2030-12-31", false},
                                   {"2031-12-31", false}};
    const std::vector<Run> yearsFrom2026(yearsFrom2025.begin() + 1, yearsFrom2025.end());
    // The monthly runs of 2025, on the 28th of each month.
    std::vector<std::string> monthDays;
    for (int m = 1; m <= 12; ++m) monthDays.push_back("2025-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-28");
    std::vector<Run> monthsToJune, monthsFromJuly;
    for (int m = 0; m < 12; ++m) (m < 6 ? monthsToJune : monthsFromJuly).push_back({monthDays[m].c_str(), true});
    std::vector<Run> monthlyThenYearly = monthsFromJuly;
    monthlyThenYearly.insert(monthlyThenYearly.end(), yearsFrom2026.begin(), yearsFrom2026.end());

    const Case cases[] = {
        {"straight line, raised after the first year", "straight", "2024-01-01", 12000, {{"2024-12-31", false}}, {18000}, {},
         yearsFrom2025, "2024-12-31: Dr 507 1200.00 تصحيح اهتلاك آلة | Cr 223 1200.00 مجمع اهتلاك آلة"},
        {"declining, raised after two years", "declining", "2024-01-01", 12000, {{"2024-12-31", false}, {"2025-12-31", false}},
         {18000}, {}, yearsFrom2026, "2024-12-31: Dr 507 2000.00 تصحيح اهتلاك آلة | Cr 223 2000.00 مجمع اهتلاك آلة"},
        {"bought mid-year", "straight", "2024-07-01", 12000, {{"2024-12-31", false}}, {18000}, {}, yearsFrom2025,
         "2024-12-31: Dr 507 600.00 تصحيح اهتلاك آلة | Cr 223 600.00 مجمع اهتلاك آلة"},
        {"declining, bought mid-year", "declining", "2024-04-01", 12000, {{"2024-12-31", false}, {"2025-12-31", false}},
         {18000}, {}, yearsFrom2026, "2024-12-31: Dr 507 1500.00 تصحيح اهتلاك آلة | Cr 223 1500.00 مجمع اهتلاك آلة"},
        {"a cost lowered", "straight", "2024-01-01", 12000, {{"2024-12-31", false}, {"2025-12-31", false}}, {9000}, {},
         yearsFrom2026, "2024-12-31: Cr 507 600.00 تصحيح اهتلاك آلة | Dr 223 600.00 مجمع اهتلاك آلة"},
        {"after monthly runs", "straight", "2025-01-01", 12000, monthsToJune, {18000}, {}, monthlyThenYearly,
         "2025-06-28: Dr 507 600.00 تصحيح اهتلاك آلة | Cr 223 600.00 مجمع اهتلاك آلة"},
        {"corrected twice", "straight", "2024-01-01", 12000, {{"2024-12-31", false}}, {18000, 15000},
         {{"2025-12-31", false}}, yearsFrom2026, "2024-12-31: Dr 507 1200.00 تصحيح اهتلاك آلة | Cr 223 1200.00 مجمع اهتلاك آلة"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AssetCompany c;
        auto s = c.service();
        FixedAsset machine = newFixedAsset(k.bought);
        machine.code = "1";
        machine.name = "آلة";
        machine.cost = k.cost;
        machine.method = k.method;
        machine.account_id = c.id("116");
        const std::int64_t id = s.saveAsset(machine, c.id("1311"), 1);
        const auto run = [&](const std::vector<Run>& runs) {
            for (const Run& r : runs) s.runDepreciation(r.date, r.monthly, 1);
        };
        run(k.before);
        for (std::size_t i = 0; i < k.corrections.size(); ++i) {
            FixedAsset edited = *s.findAsset(id);
            edited.cost = k.corrections[i];
            s.saveAsset(edited, std::nullopt, 1);
            if (i + 1 < k.corrections.size()) run(k.between);
        }
        const std::int64_t firstCatchUp =
            queryInt(c.db(), "SELECT MIN(id) FROM journals WHERE description LIKE 'تصحيح اهتلاك الأصل آلة%'");
        EXPECT_EQ(queryScalar(c.db(), "SELECT doc_date FROM journals WHERE id = ?", {firstCatchUp})->toText() + ": " +
                      c.lines(firstCatchUp),
                  k.firstCatchUp);
        run(k.after);

        const FixedAsset stored = *s.findAsset(id);
        const int boughtYear = std::stoi(std::string(k.bought).substr(0, 4));
        std::map<int, Halalas> charged;
        for (const Row& r : c.db().query("SELECT doc_date, amount FROM asset_depr WHERE asset_id = ?", {id}))
            charged[std::stoi(r.text("doc_date").substr(0, 4))] += toHalalas(r.number("amount"));
        std::map<int, Halalas> projected;
        for (const DepreciationScheduleRow& r : depreciationSchedule(stored))
            if (toHalalas(r.amount) != 0) projected[boughtYear + r.year - 1] = toHalalas(r.amount);
        for (auto it = charged.begin(); it != charged.end();)
            it = it->second == 0 ? charged.erase(it) : std::next(it);
        EXPECT_EQ(charged, projected) << "each year charged as the schedule says, none past the life";
        EXPECT_EQ(toHalalas(stored.accum_depr), toHalalas(stored.cost)) << "used up at the end of its life";
        EXPECT_EQ(-c.balance("223"), toHalalas(stored.accum_depr)) << "the ledger holds what the register does";
        EXPECT_EQ(c.balance("507"), toHalalas(stored.cost));
    }
    // The form says so before it saves.
    EXPECT_EQ(fixedAssetCostQuestion(12000, 18000, true),
              "تعديل التكلفة من 12,000.00 إلى 18,000.00 يُرحِّل قيد تصحيح لشراء الأصل بالفرق 6,000.00 ويُصحِّح اهتلاك ما مضى على "
              "التكلفة الجديدة — أتابع؟");
}

// Which account a correction is taken against, and on which date; and what refuses it, leaving the file as it
// was with no number drawn.
TEST(FixedAssetEdits, ACostCorrectionTakesThePurchasesAccountAndAnOpenDate) {
    struct Case {
        const char* name;
        bool paidFromBox;  // else brought with the opening balances, nothing posted
        std::map<std::string, std::string> settings;
        double newCost;
        const char* lines;
        const char* date;
        const char* refusal;  // none: posted
    };
    const Case cases[] = {
        {"a lower cost", true, {}, 9000, "Cr 116 3000.00 تصحيح تكلفة آلة | Dr 1311 3000.00 تصحيح شراء آلة", "2024-03-01", nullptr},
        {"brought with the opening balances", false, {}, 12500,
         "Dr 116 500.00 تصحيح تكلفة آلة | Cr 213 500.00 تصحيح شراء آلة", "2024-03-01", nullptr},
        {"a purchase in a locked period", true, {{"system.lock_date", "2024-12-31"}}, 13000,
         "Dr 116 1000.00 تصحيح تكلفة آلة | Cr 1311 1000.00 تصحيح شراء آلة", "2025-01-01", nullptr},
        {"below what is accumulated", true, {}, 2000, "", "", kCostBelowAccumulated},
        {"no account to correct against", false, {}, 12500, "", "", kNoCostCorrectionAccount},
        {"paid from a box the user may not use", true, {}, 12500, "", "", kCostCorrectionBoxNotAllowed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AssetCompany c;
        if (k.refusal == kNoCostCorrectionAccount)
            c.db().execute("UPDATE accounts SET code = code || 'x' WHERE code IN ('213', '211', '21')");
        auto opening = c.service();
        FixedAsset machine = newFixedAsset("2024-03-01");
        machine.code = "1";
        machine.name = "آلة";
        machine.cost = 12000;
        machine.account_id = c.id("116");
        const std::int64_t id = k.paidFromBox ? opening.saveAsset(machine, c.id("1311"), 1) : opening.saveAsset(machine);
        c.db().execute("UPDATE assets SET accum_depr = 2400 WHERE id = ?", {id});
        LedgerContext context = c.context(k.settings);
        if (k.refusal == kCostCorrectionBoxNotAllowed) context.scopes.allowedCashBoxes = std::set<std::int64_t>{};
        auto s = c.service(context);
        FixedAsset edited = *s.findAsset(id);
        edited.cost = k.newCost;
        const std::string before = c.dump();
        const std::string number = c.nextJournalNumber();
        if (k.refusal) {
            try {
                s.saveAsset(edited, std::nullopt, 1);
                ADD_FAILURE();
            } catch (const ValidationError& e) {
                EXPECT_STREQ(e.what(), k.refusal);
            }
            EXPECT_EQ(c.dump(), before);
            EXPECT_EQ(c.nextJournalNumber(), number);
            continue;
        }
        s.saveAsset(edited, std::nullopt, 1);
        const std::int64_t correction = queryInt(c.db(), "SELECT id FROM journals WHERE description = 'تصحيح تكلفة الأصل آلة'");
        EXPECT_EQ(c.lines(correction), k.lines);
        EXPECT_EQ(queryScalar(c.db(), "SELECT doc_date FROM journals WHERE id = ?", {correction})->toText(), k.date);
        if (k.paidFromBox) EXPECT_EQ(c.balance("116"), toHalalas(k.newCost)) << "the register's cost";
        // Saving it again with the same cost posts nothing more.
        const std::int64_t journals = c.journals();
        FixedAsset same = *s.findAsset(id);
        same.name = "آلة تعبئة";
        s.saveAsset(same, std::nullopt, 1);
        EXPECT_EQ(c.journals(), journals);
    }
}

// A second correction of an asset brought with the opening balances is taken against them too, never against
// the asset's own account, which the first correction (a lower cost) credited.
TEST(FixedAssetEdits, ASecondCorrectionIsTakenAgainstWhatTheFirstWasTakenAgainst) {
    AssetCompany c;
    auto s = c.service();
    FixedAsset machine = newFixedAsset("2024-03-01");
    machine.code = "1";
    machine.name = "آلة";
    machine.cost = 12000;
    machine.account_id = c.id("116");
    const std::int64_t id = s.saveAsset(machine);
    const auto lastCorrection = [&] {
        return c.lines(queryInt(c.db(), "SELECT MAX(id) FROM journals WHERE description = 'تصحيح تكلفة الأصل آلة'"));
    };
    FixedAsset edited = *s.findAsset(id);
    edited.cost = 11000;
    s.saveAsset(edited, std::nullopt, 1);
    EXPECT_EQ(lastCorrection(), "Cr 116 1000.00 تصحيح تكلفة آلة | Dr 213 1000.00 تصحيح شراء آلة");
    edited = *s.findAsset(id);
    edited.cost = 11500;
    s.saveAsset(edited, std::nullopt, 1);
    EXPECT_EQ(lastCorrection(), "Dr 116 500.00 تصحيح تكلفة آلة | Cr 213 500.00 تصحيح شراء آلة");
}

// A new asset paid from a box or bank posts its cost with it; the accounts are checked before anything is
// written, and a failure of any write leaves neither the asset nor the journal nor a drawn number behind.
TEST(FixedAssetEdits, ANewAssetPaidFromABoxPostsItsCostWithIt) {
    AssetCompany c;
    auto s = c.service();
    const std::int64_t cash = queryInt(c.db(), "SELECT id FROM accounts WHERE code = '1311'");
    const std::int64_t sales = queryInt(c.db(), "SELECT id FROM accounts WHERE code = '411'");
    const std::int64_t id115 = c.id("115");
    const auto computer = [id115] {
        FixedAsset a = newFixedAsset("2025-07-01");
        a.code = "1";
        a.name = "حاسوب";
        a.cost = 12000;
        a.account_id = id115;
        return a;
    };
    const std::string before = c.dump();
    FixedAsset wrongAccount = computer();
    try {
        s.saveAsset(wrongAccount, sales, 1);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), kNoAssetPurchaseAccounts);
    }
    FixedAsset noFixedAssets = computer();
    EXPECT_THROW(c.service(c.context({{"acc.fixed_assets", "999"}})).saveAsset(noFixedAssets, cash, 1), ValidationError);
    c.db().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON journal_lines BEGIN SELECT RAISE(ABORT, 'refused'); END");
    FixedAsset failing = computer();
    EXPECT_ANY_THROW(s.saveAsset(failing, cash, 1));
    c.db().execute("DROP TRIGGER refuse");
    EXPECT_EQ(c.dump(), before) << "nothing written, no number drawn";

    FixedAsset bought = computer();
    const std::int64_t id = s.saveAsset(bought, cash, 1);
    const Row journal = c.db().query("SELECT * FROM journals WHERE source_type = 'asset_purchase'").at(0);
    EXPECT_EQ(valueToIntOrZero(journal["source_id"]), id);
    EXPECT_EQ(journal.text("doc_date"), "2025-07-01");
    EXPECT_EQ(c.lines(valueToIntOrZero(journal["id"])), "Dr 115 12000.00 تكلفة حاسوب | Cr 1311 12000.00 شراء حاسوب");

    // Without an account, or at no cost, the asset is saved alone (its cost is already in the ledger).
    FixedAsset brought = computer();
    brought.code = "2";
    s.saveAsset(brought);
    FixedAsset free = computer();
    free.code = "3";
    free.cost = 0;
    s.saveAsset(free, cash, 1);
    EXPECT_EQ(c.journals(), 1);
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM assets"), 3);
}

// The cost of an asset stands on one of the fixed assets' own accounts (111-116 in the first-run chart),
// never on their group 11 nor on the accumulated depreciation under it; no generated journal may name a group.
TEST(FixedAssetAccounts, TheCostStandsOnASubAccountNeverOnTheGroup) {
    AssetCompany c;
    auto s = c.service();
    std::vector<std::string> codes;
    for (const Row& r : s.assetCostAccounts()) codes.push_back(r.text("code"));
    EXPECT_EQ(codes, (std::vector<std::string>{"111", "112", "113", "114", "115", "116"}));
    EXPECT_EQ(s.defaultAssetCostAccount(), std::nullopt) << "six to choose from";
    const std::int64_t cash = c.id("1311");
    const auto car = [](std::optional<std::int64_t> account) {
        FixedAsset a = newFixedAsset("2025-03-01");
        a.code = "1";
        a.name = "سيارة";
        a.cost = 80000;
        a.account_id = account;
        return a;
    };
    const std::string before = c.dump();
    for (const std::optional<std::int64_t> account : {std::optional<std::int64_t>{}, std::optional(c.id("11")),
                                                      std::optional(c.id("223")), std::optional(c.id("1311"))}) {
        FixedAsset refused = car(account);
        try {
            s.saveAsset(refused, cash, 1);
            ADD_FAILURE() << account.value_or(0);
        } catch (const ValidationError& e) {
            EXPECT_STREQ(e.what(), kAssetAccountRequired);
        }
        FixedAsset brought = car(account);
        EXPECT_THROW(s.saveAsset(brought), ValidationError) << "an opening asset needs its account too";
    }
    EXPECT_EQ(c.dump(), before);

    FixedAsset bought = car(c.id("114"));
    const std::int64_t id = s.saveAsset(bought, cash, 1);
    const std::int64_t purchase = queryInt(c.db(), "SELECT id FROM journals WHERE source_type = 'asset_purchase'");
    EXPECT_EQ(c.lines(purchase), "Dr 114 80000.00 تكلفة سيارة | Cr 1311 80000.00 شراء سيارة");
    EXPECT_EQ(s.findAsset(id)->account_id, c.id("114"));

    // A run whose expense setting names a group is refused whole, nothing written, no number drawn.
    const std::string beforeRun = c.dump();
    try {
        c.service(c.context({{"acc.depreciation", "5"}})).runDepreciation("2025-12-31", false, 1);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_NE(std::string(e.what()).find("حساب رئيسي"), std::string::npos) << e.what();
    }
    EXPECT_EQ(c.dump(), beforeRun);

    const WrittenJournal sold = s.disposeAsset(id, "2025-12-31", 1, 70000);
    EXPECT_NE(c.lines(sold.id).find("Cr 114 80000.00 استبعاد سيارة"), std::string::npos) << c.lines(sold.id);
}

// An asset an older file holds: its purchase posted on the group 11 and no account of its own. The upgrade
// gives an asset its account where its purchase stood on one; this one is refused at its disposal until its
// card names the account, whose save moves the purchase's line off the group.
TEST(FixedAssetAccounts, AnOlderAssetOnTheGroupIsMendedWhenItsAccountIsChosen) {
    AssetCompany c;
    DataGateway& db = c.db();
    const auto older = [&](const std::string& code, const std::string& debited) {
        const std::int64_t asset =
            db.execute("INSERT INTO assets (code, name, purchase_date, cost, life_years) VALUES (?, 'مكتب', '2024-02-01', 5000, 5)", {code});
        const std::int64_t journal = db.execute(
            "INSERT INTO journals (doc_no, doc_date, description, source_type, source_id, is_auto, total_debit, total_credit) "
            "VALUES (?, '2024-02-01', 'شراء الأصل مكتب', 'asset_purchase', ?, 1, 5000, 5000)",
            {"J" + code, asset});
        db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) VALUES (?, 1, ?, 5000, 0, "
                   "'2024-02-01'), (?, 2, ?, 0, 5000, '2024-02-01')",
                   {journal, c.id(debited), journal, c.id("1311")});
        return asset;
    };
    const std::int64_t onGroup = older("1", "11");
    const std::int64_t onLeaf = older("2", "113");
    runSchemaMigrations(db, 119);  // the file as it was before assets had an account of their own
    auto s = c.service();
    EXPECT_EQ(s.findAsset(onLeaf)->account_id, c.id("113"));
    EXPECT_EQ(s.findAsset(onGroup)->account_id, std::nullopt);

    const std::string before = c.dump();
    try {
        s.disposeAsset(onGroup, "2025-12-31", 1, 4000);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_NE(std::string(e.what()).find(kAssetAccountRequired), std::string::npos);
    }
    EXPECT_EQ(c.dump(), before);

    FixedAsset card = *s.findAsset(onGroup);
    card.account_id = c.id("113");
    s.saveAsset(card);
    const std::int64_t purchase = queryInt(db, "SELECT id FROM journals WHERE source_id = ? AND source_type = 'asset_purchase'", {onGroup});
    EXPECT_EQ(c.lines(purchase), "Dr 113 5000.00  | Cr 1311 5000.00 ");
    // The ledger's kept totals (in halalas) follow the line: nothing is left on the group.
    EXPECT_EQ(queryDouble(db, "SELECT COALESCE(SUM(debit - credit), 0) FROM _ledger_totals WHERE account_id = ?", {c.id("11")}), 0.0);
    EXPECT_DOUBLE_EQ(queryDouble(db, "SELECT SUM(debit - credit) FROM _ledger_totals WHERE account_id = ?", {c.id("113")}), 1000000.0);
    const WrittenJournal w = s.disposeAsset(onGroup, "2025-12-31", 1, 4000);
    EXPECT_NE(c.lines(w.id).find("Cr 113 5000.00"), std::string::npos) << c.lines(w.id);
}

TEST(FixedAssetRegister, NextCodeTotalsAndHistory) {
    AssetCompany c;
    c.addAsset("7", "أ", 1000, 0, 5, "2025-01-01");
    c.addAsset("A12", "ب", 2000, 0, 5, "2025-01-01", "straight", 500);
    const auto gone = c.addAsset("10", "ج", 4000, 0, 5, "2025-01-01");
    c.db().execute("UPDATE assets SET is_disposed = 1 WHERE id = ?", {gone});
    auto s = c.service();
    EXPECT_EQ(s.nextAssetCode(), "11");
    const FixedAssetTotals t = s.fixedAssetTotals();
    EXPECT_DOUBLE_EQ(t.cost, 3000);
    EXPECT_DOUBLE_EQ(t.accumulated, 500);
    EXPECT_DOUBLE_EQ(t.bookValue, 2500);
    EXPECT_EQ(s.listFixedAssets(true).size(), 3u);
    EXPECT_EQ(s.listFixedAssets().size(), 2u);
    AssetCompany empty;
    EXPECT_EQ(empty.service().nextAssetCode(), "1");
}

}  // namespace

// A change of life, salvage or method after runs takes effect from the first month they did not charge: what
// the asset carries then (less the salvage) is spread over the life that remains, the last run of the life
// takes what the runs before it left, and no run after the life charges anything. 12 000 over 5 years from
// January 2024, straight line, changed after 18 monthly runs or after the yearly run of 2024; the runs go on
// to 2031. The schedule, read with what was recorded, shows each year as the runs charged it.
TEST(FixedAssetTermsChange, TheCarryingAmountAtTheChangeIsSpreadOverTheLifeLeft) {
    struct Case {
        const char* what;
        bool monthly;
        double life, salvage;
        const char* method;
        double firstAfter;  // the first charge after the change
    };
    const Case cases[] = {
        {"life shortened to 3", true, 3, 0, "straight", 466.67},     // 8 400 over the 18 months left
        {"life shortened to 2", true, 2, 0, "straight", 1400},       // 8 400 over 6 months
        {"life lengthened to 7", true, 7, 0, "straight", 127.27},    // 8 400 over 66 months
        {"salvage raised to 1 200", true, 5, 1200, "straight", 171.43},  // 7 200 over 42 months
        {"method changed to declining", true, 5, 0, "declining", 350},   // 8 400 × 4 / 96 (weights 4 3 2 1 by year)
        {"life shortened to 3", false, 3, 0, "straight", 4800},      // 9 600 over 2 years
        {"life shortened to 2", false, 2, 0, "straight", 9600},
        {"life lengthened to 7", false, 7, 0, "straight", 1600},
        {"salvage raised to 1 200", false, 5, 1200, "straight", 2100},
        {"method changed to declining", false, 5, 0, "declining", 3840},  // 9 600 × 4 / 10
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.what) + (k.monthly ? ", monthly runs" : ", yearly runs"));
        AssetCompany c;
        const auto id = c.addAsset("1", "خادم", 12000, 0, 5, "2024-01-01");
        auto s = c.service();
        const auto run = [&](int year, int month) {
            char date[16];
            std::snprintf(date, sizeof date, "%04d-%02d-28", year, month);
            return s.runDepreciation(date, k.monthly, 1);
        };
        std::vector<std::pair<int, int>> periods;
        for (int year = 2024; year <= 2031; ++year)
            for (int month = 1; month <= (k.monthly ? 12 : 1); ++month) periods.emplace_back(year, k.monthly ? month : 12);
        const std::size_t before = k.monthly ? 18 : 1;
        for (std::size_t i = 0; i < before; ++i) run(periods[i].first, periods[i].second);

        FixedAsset changed = *s.findAsset(id);
        changed.life_years = k.life;
        changed.salvage = k.salvage;
        changed.method = k.method;
        s.saveAsset(changed);
        const std::vector<DepreciationScheduleRow> projected = depreciationSchedule(*s.findAsset(id), s.listAssetDepreciations(id));

        std::map<int, Halalas> byYear;
        for (std::size_t i = 0; i < periods.size(); ++i) {
            const Halalas charged = i < before ? 0 : toHalalas(run(periods[i].first, periods[i].second).total);
            if (i == before) EXPECT_EQ(charged, toHalalas(k.firstAfter)) << "the first charge after the change";
        }
        // Nothing after the last month of the new life.
        const int endMonth = 2024 * 12 + static_cast<int>(k.life * 12) - 1;
        char end[16];
        std::snprintf(end, sizeof end, "%04d-%02d-99", endMonth / 12, endMonth % 12 + 1);
        EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM asset_depr WHERE asset_id = ? AND amount <> 0 AND doc_date > ?",
                           {id, std::string(end)}),
                  0);
        Halalas total = 0;
        for (const Row& r : s.listAssetDepreciations(id)) {
            total += toHalalas(r.number("amount"));
            byYear[std::stoi(r.text("doc_date").substr(0, 4))] += toHalalas(r.number("amount"));
        }
        EXPECT_EQ(total, toHalalas(12000 - k.salvage)) << "cost less salvage, exactly";
        EXPECT_EQ(toHalalas(c.accum(id)), total);
        // The schedule, read with the records, is the runs year by year, and before the runs after the change
        // it projected what the yearly runs then charged.
        const std::vector<DepreciationScheduleRow> schedule = depreciationSchedule(*s.findAsset(id), s.listAssetDepreciations(id));
        ASSERT_EQ(schedule.size(), static_cast<std::size_t>(endMonth / 12 - 2024 + 1));
        for (const DepreciationScheduleRow& r : schedule) EXPECT_EQ(toHalalas(r.amount), byYear[2023 + r.year]) << "year " << r.year;
        EXPECT_EQ(toHalalas(schedule.back().bookValue), toHalalas(k.salvage));
        if (!k.monthly) {
            ASSERT_EQ(projected.size(), schedule.size());
            for (std::size_t i = 0; i < schedule.size(); ++i) EXPECT_EQ(toHalalas(projected[i].amount), toHalalas(schedule[i].amount));
        }
    }
}

// Monthly runs end with the life: 11 111.11 over 3 years is 308.64 a month and 308.71 in the 36th, which
// takes what the months before it left; a 37th month finds nothing to charge.
TEST(FixedAssetTermsChange, TheLastMonthlyRunOfTheLifeTakesTheHalalasLeft) {
    AssetCompany c;
    const auto id = c.addAsset("1", "آلة", 11111.11, 0, 3, "2024-01-01");
    auto s = c.service();
    std::vector<Halalas> charged;
    for (int n = 0; n < 37; ++n) {
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-28", 2024 + n / 12, 1 + n % 12);
        charged.push_back(toHalalas(s.runDepreciation(date, true, 1).total));
    }
    EXPECT_EQ(charged[0], 30864);
    EXPECT_EQ(charged[34], 30864);
    EXPECT_EQ(charged[35], 30871);
    EXPECT_EQ(charged[36], 0) << "no 37th month";
    EXPECT_EQ(toHalalas(c.accum(id)), 1111111);
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM asset_depr WHERE asset_id = ?", {id}), 36);
    const std::vector<DepreciationScheduleRow> schedule = depreciationSchedule(*s.findAsset(id), s.listAssetDepreciations(id));
    ASSERT_EQ(schedule.size(), 3u);
    EXPECT_EQ(toHalalas(schedule[0].amount), 12 * 30864);
    EXPECT_EQ(toHalalas(schedule[2].amount), 11 * 30864 + 30871);
}

// A cost correction after a change of life charges each period under the terms in force then: 12 000 straight
// over 5 years from January 2024, 2024 run, the life changed to 3 years (from 2025), then the cost corrected.
// 2024 is brought to the corrected cost over 5 years; what it carries after it is spread over 2025 and 2026.
TEST(FixedAssetTermsChange, ACostCorrectionReplaysEachPeriodUnderTheTermsThenInForce) {
    struct Case {
        const char* name;
        bool monthly;
        double corrected;
        bool runOf2025First;                  // 2025 charged before the correction
        std::vector<Halalas> catchUps;        // the correction's journals, in order (below 0: a credit of expense)
        std::map<int, Halalas> byYear;        // what each year holds once the runs to 2029 are made
        double life = 3;                      // the terms from 2025
        const char* method = "straight";
    };
    const Case cases[] = {
        {"raised, yearly runs", false, 13200, false, {24000}, {{2024, 264000}, {2025, 528000}, {2026, 528000}}},
        {"raised, monthly runs", true, 13200, false, {24000}, {{2024, 264000}, {2025, 528000}, {2026, 528000}}},
        {"lowered, yearly runs", false, 9600, false, {-48000}, {{2024, 192000}, {2025, 384000}, {2026, 384000}}},
        {"lowered, monthly runs", true, 9600, false, {-48000}, {{2024, 192000}, {2025, 384000}, {2026, 384000}}},
        // 2025 charged 4 800 on the old cost under the new life: brought to 5 280, and 2024 to 2 640.
        {"raised after 2025 was charged", false, 13200, true, {24000, 48000}, {{2024, 264000}, {2025, 528000}, {2026, 528000}}},
        {"lowered after 2025 was charged", false, 9600, true, {-48000, -96000}, {{2024, 192000}, {2025, 384000}, {2026, 384000}}},
        // The method changed instead: 2024 straight line on 13 200, the 10 560 left by the declining weights 4 3 2 1.
        {"raised after a change of method", false, 13200, false, {24000},
         {{2024, 264000}, {2025, 422400}, {2026, 316800}, {2027, 211200}, {2028, 105600}}, 5, "declining"},
        {"raised after a change of method, monthly runs", true, 13200, false, {24000},
         {{2024, 264000}, {2025, 422400}, {2026, 316800}, {2027, 211200}, {2028, 105600}}, 5, "declining"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AssetCompany c;
        auto s = c.service();
        FixedAsset machine = newFixedAsset("2024-01-01");
        machine.code = "1";
        machine.name = "آلة";
        machine.cost = 12000;
        machine.account_id = c.id("116");
        const std::int64_t id = s.saveAsset(machine, c.id("1311"), 1);
        const auto runYear = [&](int year) {
            if (!k.monthly) return s.runDepreciation(std::to_string(year) + "-12-31", false, 1);
            DepreciationRunResult last;
            for (int m = 1; m <= 12; ++m) {
                char date[16];
                std::snprintf(date, sizeof date, "%04d-%02d-28", year, m);
                last = s.runDepreciation(date, true, 1);
            }
            return last;
        };
        runYear(2024);
        FixedAsset changed = *s.findAsset(id);
        changed.life_years = k.life;
        changed.method = k.method;
        s.saveAsset(changed, std::nullopt, 1);
        if (k.runOf2025First) runYear(2025);
        FixedAsset corrected = *s.findAsset(id);
        corrected.cost = k.corrected;
        s.saveAsset(corrected, std::nullopt, 1);

        std::vector<Halalas> catchUps;
        std::vector<std::string> dates;
        for (const Row& r : c.db().query("SELECT doc_date, amount FROM asset_depr WHERE asset_id = ? AND period = 'تصحيح التكلفة' "
                                         "ORDER BY doc_date, id",
                                         {id})) {
            catchUps.push_back(toHalalas(r.number("amount")));
            dates.push_back(r.text("doc_date"));
        }
        EXPECT_EQ(catchUps, k.catchUps);
        ASSERT_FALSE(dates.empty());
        EXPECT_EQ(dates.front().substr(0, 4), "2024") << "dated in the year it corrects";
        // The ledger's expense of 2024 is the year's charge under the five-year life on the corrected cost.
        EXPECT_EQ(c.balance("507", "2024-12-31"), k.byYear.at(2024));

        for (int year = k.runOf2025First ? 2026 : 2025; year <= 2029; ++year) runYear(year);
        std::map<int, Halalas> byYear;
        for (const Row& r : s.listAssetDepreciations(id))
            if (toHalalas(r.number("amount")) != 0) byYear[std::stoi(r.text("doc_date").substr(0, 4))] += toHalalas(r.number("amount"));
        EXPECT_EQ(byYear, k.byYear);
        EXPECT_EQ(toHalalas(c.accum(id)), toHalalas(k.corrected));
        EXPECT_EQ(c.balance("507"), toHalalas(k.corrected));
        EXPECT_EQ(-c.balance("223"), toHalalas(k.corrected));
        if (k.monthly) {
            // The months after the change take an equal share of the carrying amount.
            const Halalas month = toHalalas(queryDouble(c.db(), "SELECT amount FROM asset_depr WHERE asset_id = ? AND doc_date = '2025-03-28'", {id}));
            EXPECT_EQ(month, k.byYear.at(2025) / 12);
        }
        // The schedule, read with what was recorded, shows the same years.
        std::map<int, Halalas> projected;
        for (const DepreciationScheduleRow& r : depreciationSchedule(*s.findAsset(id), s.listAssetDepreciations(id)))
            if (toHalalas(r.amount) != 0) projected[2023 + r.year] = toHalalas(r.amount);
        EXPECT_EQ(projected, k.byYear);
    }
}

// A change row kept the terms it replaced; a row written before changes kept them replays under the terms
// that followed it, as it did.
TEST(FixedAssetTermsChange, AChangeRowKeepsTheTermsItReplaced) {
    AssetCompany c;
    const auto id = c.addAsset("1", "آلة", 12000, 500, 5, "2024-01-01", "declining");
    auto s = c.service();
    s.runDepreciation("2024-12-31", false, 1);
    FixedAsset changed = *s.findAsset(id);
    changed.life_years = 2.5;
    changed.salvage = 0;
    changed.method = "straight";
    s.saveAsset(changed);
    EXPECT_EQ(queryScalar(c.db(), "SELECT notes FROM asset_depr WHERE asset_id = ? AND period = 'تعديل شروط الاهتلاك'", {id})->toText(),
              "life_years=5;salvage=500;method=declining");
}

// Whatever its length and method, a life ends with its last month: 10 000 bought on 11 July 2025 over half a
// year or a year and a half, run monthly or yearly to 2028. The cost is charged by the life's last month (the
// year holding it, for yearly runs), nothing after; half a year is six months at a sixth each under straight
// line, and the schedule shows the years the life meets.
TEST(FixedAssetLifeEnd, ALifeOfPartYearsEndsWithItsLastMonthUnderEachMethod) {
    struct Case {
        double life;
        const char* lastMonth;  // the life's last month
        std::size_t scheduleRows;
    };
    const Case lives[] = {{0.5, "2025-12", 1}, {1.5, "2026-12", 2}};
    for (const Case& life : lives) {
        for (const std::string& method : depreciationMethods()) {
            for (const bool monthly : {true, false}) {
                SCOPED_TRACE(method + " over " + std::to_string(life.life) + (monthly ? ", monthly" : ", yearly"));
                AssetCompany c;
                const auto id = c.addAsset("1", "جهاز", 10000, 0, life.life, "2025-07-11", method);
                auto s = c.service();
                const std::vector<DepreciationScheduleRow> schedule = depreciationSchedule(*s.findAsset(id));
                ASSERT_EQ(schedule.size(), life.scheduleRows);
                EXPECT_EQ(toHalalas(schedule.back().accumulated), 1000000);
                EXPECT_EQ(toHalalas(schedule.back().bookValue), 0);
                std::map<int, Halalas> byYear;
                for (int year = 2025; year <= 2028; ++year) {
                    for (int m = monthly ? 1 : 12; m <= 12; ++m) {
                        char date[16];
                        std::snprintf(date, sizeof date, "%04d-%02d-28", year, m);
                        byYear[year] += toHalalas(s.runDepreciation(date, monthly, 1).total);
                    }
                }
                EXPECT_EQ(toHalalas(c.accum(id)), 1000000) << "the cost charged";
                EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM asset_depr WHERE asset_id = ? AND amount <> 0 AND substr(doc_date, 1, 7) > ?",
                                   {id, std::string(life.lastMonth)}),
                          0)
                    << "nothing after the life";
                EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM asset_depr WHERE asset_id = ? AND substr(doc_date, 1, 7) = ?",
                                   {id, std::string(life.lastMonth).substr(0, monthly ? 7 : 4) + (monthly ? "" : "-12")}),
                          1)
                    << "the life's last period charged";
                // The yearly runs charge what the schedule projected.
                if (!monthly)
                    for (const DepreciationScheduleRow& r : schedule) EXPECT_EQ(byYear[2024 + r.year], toHalalas(r.amount)) << r.year;
                if (monthly && method == "straight" && life.life == 0.5)
                    EXPECT_EQ(toHalalas(queryDouble(c.db(), "SELECT amount FROM asset_depr WHERE asset_id = ? AND doc_date = '2025-07-28'", {id})),
                              166667)
                        << "a sixth of the cost a month";
            }
        }
    }
}

// A disposal in the life's last month or after it charges what is left, under every method.
TEST(FixedAssetLifeEnd, ADisposalAtTheLifesEndChargesWhatIsLeft) {
    for (const std::string& method : depreciationMethods()) {
        SCOPED_TRACE(method);
        AssetCompany c;
        const auto id = c.addAsset("1", "جهاز", 10000, 0, 0.5, "2025-07-11", method);
        auto s = c.service();
        for (int m = 7; m <= 10; ++m) s.runDepreciation("2025-" + std::to_string(m).insert(0, m < 10 ? "0" : "") + "-28", true, 1);
        EXPECT_EQ(toHalalas(s.disposalPreview(id, "2025-12-15", 0).carrying), 0);
        EXPECT_EQ(toHalalas(s.disposalPreview(id, "2026-03-15", 0).carrying), 0);
        EXPECT_GT(toHalalas(s.disposalPreview(id, "2025-11-15", 0).carrying), 0);
    }
}

}  // namespace tesvar
