/*
 * Exercises warranty policies, payment terms with their discount tiers, the cash discount
 * suggested on open sales, and two row helpers. The service and screen tests each build their own
 * TradeCompany and check both what a call returns and what the tables hold afterwards.
 * TermsCompany extends that fixture with one partner on a tiered term and one partner without a
 * term, and the later tests lean on that contrast. Rights are tested by building a service on
 * contextWith({}), which must throw where the normal context succeeds.
 */
#include <gtest/gtest.h>

#include "accounting/vouchers/early_payment.h"
#include "core/errors/errors.h"
#include "trade/common/row_mappers.h"
#include "trade/terms/payment_terms_state.h"
#include "trade/tests/trade_fixture.h"
#include "trade/warranty/warranty_policies.h"

namespace tesvar {
namespace {

using testing::TradeCompany;

// A label switches to years only for a non-zero multiple of 12: 12 and 24 do, 18 and 30 stay in
// months. Zero must stay in months too, although 0 % 12 is 0. A single year has its own wording,
// apart from 2 and above.
TEST(WarrantyPolicyLabel, MonthsBelowAYearOrOffAWholeYearStayMonths) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "ضمان (0 شهراً)"},  {6, "ضمان (6 شهراً)"},  {11, "ضمان (11 شهراً)"}, {12, "ضمان (1 سنة)"},
        {18, "ضمان (18 شهراً)"}, {24, "ضمان (2 سنوات)"}, {30, "ضمان (30 شهراً)"}, {36, "ضمان (3 سنوات)"},
        {120, "ضمان (10 سنوات)"},
    };
    for (const auto& [months, label] : cases) {
        WarrantyPolicy p;
        p.name = "ضمان";
        p.months = months;
        EXPECT_EQ(warrantyPolicyLabel(p), label) << months;
    }
}

TEST(WarrantyPolicies, OneDefaultMonthsAndTermsAsTypedDeleteRules) {
    TradeCompany c;
    WarrantyPoliciesState state(&c.db(), c.context());
    state.loadWarrantyPolicies();
    EXPECT_FALSE(state.loading());
    WarrantyPolicyForm first;
    first.name = " ضمان الوكيل ";
    first.isDefault = true;
    EXPECT_TRUE(state.saveFromEditor(first));
    WarrantyPolicyForm second;
    second.name = "ضمان المحل";
    // Not a whole number, so the save falls back to 12 months instead of failing; the check on
    // policies()[0].months relies on it.
    second.months = "6.5";
    second.terms = "  ";
    second.isDefault = true;
    EXPECT_TRUE(state.saveFromEditor(second));
    WarrantyPolicyForm third;
    third.name = "موقوف";
    third.months = "24";
    third.isActive = false;
    EXPECT_TRUE(state.saveFromEditor(third));
    // A default form has a blank name, so this returns false before anything is written and the
    // list stays at three.
    EXPECT_FALSE(state.saveFromEditor(WarrantyPolicyForm{}));
    ASSERT_EQ(state.policies().size(), 3u);
    // The default policy sorts first and the rest follow by id, so the order is second, first,
    // third. Saving the second one as default also took the flag from the first.
    EXPECT_EQ(state.policies()[0].name, "ضمان المحل");
    EXPECT_EQ(state.policies()[0].months, 12);
    EXPECT_FALSE(state.policies()[0].terms);
    EXPECT_EQ(WarrantyPoliciesState::subtitle(state.policies()[0]), "بلا شروط مكتوبة");
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM warranty_policies WHERE is_default = 1"), 1);
    EXPECT_EQ(state.policies()[2].name, "موقوف");
    // Called without an argument the service lists active policies only, which drops the third;
    // the screen's own list keeps it.
    EXPECT_EQ(WarrantyPolicyService(&c.db(), c.context()).listWarrantyPolicies().size(), 2u);

    // Both ids are taken before the deletes, because each delete reloads policies() and may shift
    // its indexes.
    const std::int64_t used = *state.policies()[1].id;
    const std::int64_t onItems = *state.policies()[0].id;
    c.db().execute("INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('S-1', 'sale', '2025-01-01')");
    const auto item = c.file.addItem("I1");
    // One policy is tied to an invoice line and the other only to an item. The first link must
    // block a delete, the second must merely be cleared. The literal invoice id 1 relies on the
    // sale above being the first invoice in this database.
    c.db().execute("INSERT INTO invoice_lines (invoice_id, item_id, warranty_policy_id) VALUES (1, ?, ?)", {item, used});
    c.db().execute("UPDATE items SET warranty_policy_id = ? WHERE id = ?", {onItems, item});
    state.deletePolicy(used);
    EXPECT_EQ(state.toast()->text, kPolicyInUse);
    EXPECT_EQ(state.policies().size(), 3u);
    // A successful delete leaves an earlier toast in place, so without this call the old refusal
    // would still be there for the next check.
    state.clearToast();
    state.deletePolicy(onItems);
    EXPECT_FALSE(state.toast());
    EXPECT_EQ(state.policies().size(), 2u);
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM items WHERE warranty_policy_id IS NOT NULL"), 0);

    WarrantyPolicyService viewer(&c.db(), c.contextWith({}));
    WarrantyPolicy p;
    p.name = "x";
    EXPECT_THROW(viewer.saveWarrantyPolicy(p), ValidationError);
    // This policy is still on an invoice line, yet the call must throw rather than return the
    // in-use text: the right is checked before the usage.
    EXPECT_THROW(viewer.deleteWarrantyPolicy(used), ValidationError);
}

PaymentTerm term(std::vector<PaymentTermTier> tiers, double ownRate, std::int64_t ownDays) {
    PaymentTerm t;
    t.tiers = std::move(tiers);
    t.discount_rate = ownRate;
    t.discount_days = ownDays;
    return t;
}

// Limits are inclusive: with tiers of 10 days at 2 and 30 days at 1, day 10 gives 2, day 11 gives
// 1 and day 31 gives 0. The term's own rate applies when there are no tiers or their rates are
// zero, so the last row gives 3 up to day 15 and 0 on day 20.
TEST(CashDiscountRate, TheBestOpenTierThenTheTermsOwnRate) {
    const PaymentTerm tiered = term({{10, 2, ""}, {30, 1, ""}}, 0, 0);
    const PaymentTerm seeded = term({}, 2, 10);
    const PaymentTerm zeroTiers = term({{10, 0, ""}, {20, 0, ""}}, 3, 15);
    const std::int64_t days[] = {5, 10, 11, 20, 30, 31};
    const std::pair<const PaymentTerm*, std::vector<double>> rows[] = {
        {&tiered, {2, 2, 1, 1, 1, 0}},
        {&seeded, {2, 2, 0, 0, 0, 0}},
        {&zeroTiers, {3, 3, 3, 0, 0, 0}},
    };
    for (const auto& [t, rates] : rows)
        for (std::size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(cashDiscountRate(*t, days[i]), rates[i]) << days[i];
}

struct TermsCompany : TradeCompany {
    std::int64_t customer = 0, plain = 0, termId = 0;
    TermsCompany() {
        file.addAccount("121001", "زبون", "121");
        file.addAccount("121002", "زبون بلا شرط", "121");
        customer = file.addPartner("121001", "customer", "121001");
        plain = file.addPartner("121002", "customer", "121002");
        PaymentTermService s(&db(), context());
        // The tiers are passed with the longer one first, so that a test can tell whether they
        // come back ordered by days.
        PaymentTerm t = term({{30, 1, ""}, {10, 2, ""}}, 0, 0);
        t.name = "شرائح";
        t.days = 30;
        termId = s.savePaymentTerm(t);
        // Only customer gets the term; plain keeps none, for the no-discount case.
        db().execute("UPDATE partners SET payment_term_id = ? WHERE id IN (?)", {termId, customer});
    }
};

TEST(PaymentTerms, TiersComeBackInOrderUsedTermsStayAndBadTiersAreRefused) {
    TermsCompany c;
    PaymentTermService s(&c.db(), c.context());
    std::optional<PaymentTerm> saved;
    for (auto& t : s.loadPaymentTerms())
        if (t.id == c.termId) saved = t;
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->tiers.size(), 2u);
    EXPECT_EQ(saved->tiers[0].within_days, 10);
    EXPECT_EQ(s.deletePaymentTerm(c.termId), std::string(kTermInUse));

    // The dump taken here is compared after all the refused calls, proving that none of them left
    // a partial write behind.
    const std::string before = c.file.dump();
    const std::pair<PaymentTermTier, std::string_view> bad[] = {
        {{10, 150, ""}, kTierRateOutOfRange}, {{10, -1, ""}, kTierRateOutOfRange}, {{-3, 2, ""}, kTierDaysNegative}};
    for (const auto& [tier, refusal] : bad) {
        // The copy keeps the saved id, so each attempt edits the existing term and a wrongly
        // accepted tier would change the dump.
        PaymentTerm t = *saved;
        t.tiers = {tier};
        try {
            s.savePaymentTerm(t);
            // Reached only if the save did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE();
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
    PaymentTerm nameless;
    EXPECT_THROW(s.savePaymentTerm(nameless), ValidationError);
    EXPECT_THROW(PaymentTermService(&c.db(), c.contextWith({})).savePaymentTerm(*saved), ValidationError);
    EXPECT_THROW(PaymentTermService(&c.db(), c.contextWith({})).deletePaymentTerm(c.termId), ValidationError);
    EXPECT_EQ(c.file.dump(), before);

    // With no partner pointing at it, the same term can be deleted, and its tiers must go with it.
    c.db().execute("UPDATE partners SET payment_term_id = NULL");
    EXPECT_EQ(s.deletePaymentTerm(c.termId), std::nullopt);
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM payment_term_tiers WHERE term_id = ?", {c.termId}), 0);
}

TEST(SuggestCashDiscount, OldestOpenSaleAndNeverMoreThanItOwes) {
    TermsCompany c;
    PaymentTermService s(&c.db(), c.context());
    auto none = s.suggestCashDiscount(c.customer, 1000, "2025-03-08");
    EXPECT_EQ(none.discount, 0);
    EXPECT_FALSE(none.invoiceNo);
    c.file.addCreditInvoice({.docNo = "S-2", .date = "2025-03-05", .partnerId = c.customer, .net = 2000});
    c.file.addCreditInvoice({.docNo = "S-1", .date = "2025-03-01", .partnerId = c.customer, .net = 1500, .paid = 1000});
    // S-0 is the oldest sale but is fully paid, so it must be skipped. S-1 comes next by date,
    // although S-2 was added before it.
    c.file.addCreditInvoice({.docNo = "S-0", .date = "2025-02-01", .partnerId = c.customer, .net = 100, .paid = 100});
    struct Case {
        double amount;
        const char* today;
        double discount, rate;
        std::int64_t days;
    };
    // The elapsed days run from S-1's date, 2025-03-01, and choose the tier: 20 days falls in the
    // 30-day tier, so 300 at 1 % gives 3, while 45 days is past both tiers and gives 0.
    const Case cases[] = {
        {300, "2025-03-08", 6, 2, 7},   // 7 days: 2 %
        {1000, "2025-03-08", 10, 2, 7}, // the invoice still owes 500: the discount is on 500
        {300, "2025-03-21", 3, 1, 20},
        {300, "2025-04-15", 0, 0, 45},
    };
    for (const Case& k : cases) {
        const auto r = s.suggestCashDiscount(c.customer, k.amount, k.today);
        EXPECT_EQ(r.invoiceNo, "S-1");
        EXPECT_DOUBLE_EQ(r.discount, k.discount) << k.amount << " " << k.today;
        EXPECT_DOUBLE_EQ(r.rate, k.rate);
        EXPECT_EQ(r.elapsedDays, k.days);
    }
    c.file.addCreditInvoice({.docNo = "S-9", .date = "2025-03-01", .partnerId = c.plain, .net = 100});
    const auto noTerm = s.suggestCashDiscount(c.plain, 100, "2025-03-02");
    EXPECT_EQ(noTerm.invoiceNo, "S-9");
    EXPECT_EQ(noTerm.discount, 0);
    // One day has passed since S-9, but without a term the invoice is still named while the
    // elapsed days stay 0.
    EXPECT_EQ(noTerm.elapsedDays, 0);
}

TEST(PaymentTermsScreenState, NewTermTiersSaveAndDelete) {
    TermsCompany c;
    PaymentTermsState state(&c.db(), c.context());
    state.reloadPaymentTerms();
    EXPECT_FALSE(state.canSave());
    state.newTerm();
    EXPECT_EQ(state.daysField, "30");
    EXPECT_FALSE(state.canDelete());
    state.save();
    EXPECT_EQ(state.toast()->text, kTermNameRequired);
    state.nameField = " خلال 45 يوم ";
    state.daysField = "45";
    state.addTier("30", "1");
    state.addTier("10", "2");
    // Before saving, tiers keep the order they were added in, so the 10-day tier is at index 1;
    // after the save below it is at index 0.
    EXPECT_EQ(PaymentTermsState::tierText(state.selected()->tiers[1]), "خلال 10 يوم ⇒ حسم 2%");
    state.save();
    EXPECT_EQ(state.toast()->text, "حُفظ شرط الدفع وشرائحه");
    ASSERT_TRUE(state.selected());
    EXPECT_EQ(state.selected()->name, "خلال 45 يوم");
    EXPECT_EQ(state.selected()->tiers[0].within_days, 10);
    EXPECT_EQ(PaymentTermsState::subtitle(*state.selected()), "مهلة 45 يوم · 2 شريحة حسم");
    state.removeTier(0);
    state.save();
    EXPECT_EQ(state.selected()->tiers.size(), 1u);
    EXPECT_EQ(state.deleteQuestion(), "حذف شرط الدفع «خلال 45 يوم»؟");
    state.deleteSelected();
    EXPECT_FALSE(state.selected());
    // The term created by the fixture is still assigned to customer, so this second delete must be
    // refused, unlike the one above.
    for (std::size_t i = 0; i < state.terms().size(); ++i)
        if (state.terms()[i].id == c.termId) state.selectTerm(i);
    state.deleteSelected();
    EXPECT_EQ(state.toast()->text, kTermInUse);
}

TEST(RowMappers, AWarehouseWithoutTypeIsNormalAndTheCodeSeriesFollowsItsFlag) {
    TradeCompany c;
    c.db().execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الرئيسي')");
    // Selecting NULL under the name wh_type gives the mapper a row without a type, whatever the
    // table itself stores.
    const Row row = c.db().query("SELECT id, code, name, NULL AS wh_type, is_active FROM warehouses WHERE code = '1'").front();
    const Warehouse w = warehouseFromRow(row);
    EXPECT_EQ(w.wh_type, "normal");
    EXPECT_EQ(w.name, "الرئيسي");
    EXPECT_EQ(rowNameText(row), "الرئيسي");
    // The flag works in reverse: a missing setting or "0" means codes per group, while "1" or
    // "true" turns that off.
    EXPECT_TRUE(itemCodesPerGroup({}));
    EXPECT_TRUE(itemCodesPerGroup({{"product.code_single_series", "0"}}));
    EXPECT_FALSE(itemCodesPerGroup({{"product.code_single_series", "1"}}));
    EXPECT_FALSE(itemCodesPerGroup({{"product.code_single_series", "true"}}));
}

}  // namespace
}  // namespace tesvar
