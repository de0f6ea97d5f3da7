// The customer bar's matching over a company file with its chart: the exact mobile first, the name with its
// blanks collapsed, the picker for a shared name, and the customer created (with its ledger account) only
// by the add-customer button.
#include <gtest/gtest.h>

#include "pos/entry/customer_match.h"
#include "trade/partners/partner_service.h"
#include "trade/tests/trade_fixture.h"

namespace tesvar {
namespace {

struct CustomerFixture {
    testing::TradeCompany company;
    std::unique_ptr<PartnerService> partners;
    std::vector<std::string> pickerTitles;
    std::optional<std::size_t> pickerAnswer;
    std::unique_ptr<CustomerMatcher> matcher;
    CustomerFixture() {
        partners = std::make_unique<PartnerService>(&company.db(), company.context());
        matcher = std::make_unique<CustomerMatcher>(
            *partners, [this](const std::string& title, const std::vector<Partner>&) {
                pickerTitles.push_back(title);
                return pickerAnswer;
            });
    }
    std::int64_t customer(const std::string& code, const std::string& name, std::optional<std::string> mobile, int level = 1) {
        Partner p;
        p.code = code;
        p.name = name;
        p.mobile = std::move(mobile);
        p.price_level = level;
        return partners->savePartner(p, false);
    }
    std::int64_t customers() { return company.count("SELECT COUNT(*) FROM partners"); }
};

TEST(CustomerMatch, TheMobileDecidesBeforeTheName) {
    CustomerFixture f;
    const auto ali = f.customer("C1", "علي", std::string("0551234567"), 3);
    f.customer("C2", "سالم", std::string("0551234568"));
    CustomerBar bar;
    bar.name = "سالم";
    bar.mobile = "٠٥٥١٢٣٤٥٦٧";  // Arabic-Indic digits
    f.matcher->matchTypedCustomer(bar);
    ASSERT_TRUE(bar.customer);
    EXPECT_EQ(bar.customer->id, ali);
    EXPECT_EQ(bar.priceLevelOverride, 3);
    EXPECT_EQ(bar.name, "علي");

    CustomerBar oneOff;
    oneOff.mobile = "0551234569";  // one digit off matches nobody, and leaving the field creates nothing
    const auto before = f.customers();
    f.matcher->matchTypedCustomer(oneOff);
    EXPECT_FALSE(oneOff.customer);
    EXPECT_EQ(f.customers(), before);
}

TEST(CustomerMatch, NamesMatchWithBlanksCollapsedAndSharedNamesAsk) {
    CustomerFixture f;
    const auto one = f.customer("C1", "محمد عبد الله", std::nullopt);
    CustomerBar bar;
    bar.name = "  محمد   عبد  الله ";
    f.matcher->matchTypedCustomer(bar);
    ASSERT_TRUE(bar.customer);
    EXPECT_EQ(bar.customer->id, one);

    f.customer("C2", "محمد  عبد الله", std::string("0500000000"));
    CustomerBar twice;
    twice.name = "محمد عبد الله";
    f.pickerAnswer = 1;
    f.matcher->matchTypedCustomer(twice);
    ASSERT_EQ(f.pickerTitles.size(), 1u);
    EXPECT_EQ(f.pickerTitles[0], "يوجد أكثر من بطاقة باسم «محمد عبد الله» — اختر المقصود");
    ASSERT_TRUE(twice.customer);
    EXPECT_EQ(twice.customer->code, "C2");

    // Closing the picker without a choice and pressing add creates a third customer of that name.
    CustomerBar third;
    third.name = "محمد عبد الله";
    f.pickerAnswer.reset();
    const auto before = f.customers();
    const auto toast = f.matcher->addCustomerFromEntry(third);
    EXPECT_EQ(f.customers(), before + 1);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->rfind("أُضيف العميل «محمد عبد الله» (", 0), 0u);
    EXPECT_FALSE(third.customer->is_retail);
    EXPECT_TRUE(third.customer->account_id);  // its ledger account was opened with it
    EXPECT_EQ(third.customer->price_level, 1);
}

TEST(CustomerMatch, AddFindsAKnownCustomerAndRegisteredCustomersAreLeftAlone) {
    CustomerFixture f;
    f.customer("C1", "خالد", std::string("0509999999"));
    CustomerBar bar;
    bar.mobile = "0509999999";
    EXPECT_EQ(f.matcher->addCustomerFromEntry(bar), "العميل «خالد» مسجَّلٌ من قبل (C1) — اختير");
    // With a registered customer chosen the add button opens the quick dialog instead.
    bar.name = "اسم آخر";
    EXPECT_EQ(f.matcher->addCustomerFromEntry(bar), std::nullopt);
    EXPECT_FALSE(f.matcher->resolveTypedCustomer(bar));
    EXPECT_EQ(bar.customer->code, "C1");
    // A mobile alone names the new customer.
    CustomerBar mobileOnly;
    mobileOnly.mobile = "0501111111";
    EXPECT_TRUE(f.matcher->resolveTypedCustomer(mobileOnly, true));
    EXPECT_EQ(mobileOnly.customer->name, "0501111111");
    EXPECT_EQ(mobileOnly.customer->mobile, "0501111111");
}

TEST(CustomerMatch, WalkInBuyerAndPickerLabels) {
    CustomerBar bar;
    EXPECT_FALSE(walkInBuyer(bar));
    bar.name = " سعد ";
    EXPECT_EQ(walkInBuyer(bar), std::make_pair(std::string("سعد"), std::string()));
    Partner walkIn;
    walkIn.is_retail = true;
    bar.customer = walkIn;
    EXPECT_TRUE(isWalkIn(bar));
    Partner p;
    p.code = "C9";
    p.mobile = "050";
    p.city = "الرياض";
    EXPECT_EQ(customerPickerLabel(p), "C9 · 050 · الرياض");
    bar.priceLevelOverride = 3;
    backToWalkIn(bar);
    EXPECT_FALSE(bar.customer);
    EXPECT_EQ(bar.priceLevelOverride, 3);
}

TEST(CustomerMatch, CreatingWithoutThePartnersRightChangesNothing) {
    CustomerFixture f;
    PartnerService limited(&f.company.db(), f.company.contextWith({"partners.view"}));
    CustomerMatcher matcher(limited, {});
    CustomerBar bar;
    bar.name = "جديد";
    const auto before = f.customers();
    EXPECT_ANY_THROW(matcher.addCustomerFromEntry(bar));
    EXPECT_EQ(f.customers(), before);
    EXPECT_FALSE(bar.customer);
}

}  // namespace
}  // namespace tesvar
