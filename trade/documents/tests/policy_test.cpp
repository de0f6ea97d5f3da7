/*
 * Checks the rules that tie sales documents to electronic invoicing: which phase the settings
 * select, whether a posted document may be edited, which VAT rates are refused, and whether the
 * seller's VAT number is usable. Settings are passed in as plain key and value maps, and refusals
 * come back as optional texts, where no value means the action is allowed. Several expectations
 * compare whole messages, so a change of wording in the rules has to be matched here.
 */
#include <gtest/gtest.h>

#include "access/settings/settings_catalogue.h"
#include "trade/documents/seller_vat.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

TEST(EInvoicingPolicy, PhaseFromTheSettings) {
    TradeBook book;
    // A non-empty phase decides alone, even against the enabled flag. The flag is consulted when
    // the phase is missing or empty, and then 1 means phase 2. Matching is exact: a capital letter
    // or a trailing space turns the phase off instead of falling back to the flag.
    const std::vector<std::pair<LedgerSettings, ZatcaPhase>> cases{
        {{{"zatca.phase", "phase2"}, {"zatca.enabled", "0"}}, ZatcaPhase::phase2},
        {{{"zatca.enabled", "1"}}, ZatcaPhase::phase2},
        {{{"zatca.phase", ""}, {"zatca.enabled", "1"}}, ZatcaPhase::phase2},
        {{{"zatca.phase", "Phase2"}, {"zatca.enabled", "1"}}, ZatcaPhase::off},
        {{{"zatca.phase", "phase2 "}}, ZatcaPhase::off},
        {{{"zatca.phase", "phase1"}}, ZatcaPhase::phase1},
        {{}, ZatcaPhase::off},
    };
    for (const auto& [settings, phase] : cases)
        EXPECT_EQ(EInvoicingPolicy(&book.db(), settings).currentZatcaPhase(), phase);
}

TEST(EInvoicingPolicy, PostedSalesAreLockedByPhaseOrSetting) {
    TradeBook book;
    // An empty map stands for the default, under which posted sales are locked; the edit setting
    // opens them, but an active phase overrides that setting.
    const LedgerSettings off, allowed{{"sales.allow_edit_posted", "1"}},
        phase1{{"zatca.phase", "phase1"}, {"sales.allow_edit_posted", "1"}};
    // Purchases stay editable even in phase 1, since the lock concerns sales and sales returns.
    EXPECT_FALSE(EInvoicingPolicy(&book.db(), phase1).postedInvoiceEditBlockMessage("purchase"));
    EXPECT_FALSE(EInvoicingPolicy(&book.db(), allowed).postedInvoiceEditBlockMessage("sale"));
    EXPECT_NE(EInvoicingPolicy(&book.db(), off).postedInvoiceEditBlockMessage("sale")->find("والمسودّة وحدها تُعدَّل"),
              std::string::npos);
    EXPECT_EQ(*EInvoicingPolicy(&book.db(), phase1).postedInvoiceEditBlockMessage("sale_return"),
              "الفوترة الإلكترونية مفعّلة (المرحلة الأولى (الإصدار والحفظ)) — الفاتورة مستند ضريبي لا يجوز تعديله أو "
              "حذفه. صحّح بإشعار دائن (مرتجع مبيعات).");
    // The database pointer is checked on construction, before any question is asked of the policy.
    EXPECT_THROW(EInvoicingPolicy(nullptr, off), DbException);
}

TEST(EInvoicingPolicy, RejectedRateMessage) {
    // Rates are shown with at most three decimals and no trailing zeros: 7.12345 becomes 7.123 and
    // 15.0 becomes 15.
    EXPECT_EQ(vatRateRejectedMessage({{"أ", 15.0}, {"ب", 7.12345}, {"ج", 12.5}}),
              "نسبة الضريبة في «أ» 15%، «ب» 7.123%، «ج» 12.5% لا تقبلها هيئة الزكاة — الخاضع للضريبة 15% أو 5%، وغير "
              "الخاضع صفر. صحّح النسبة في بطاقة الصنف");
    // Small deviations from 0, 5 and 15 are tolerated: 14.997 passes as 15, while 14.99, a full
    // hundredth away, is refused.
    for (auto [rate, rejected] : std::vector<std::pair<double, bool>>{
             {0, false}, {0.004, false}, {5.004, false}, {14.997, false}, {15, false}, {14.99, true}, {10, true}})
        EXPECT_EQ(isRejectedVatRate(rate), rejected) << rate;
}

// A sale or sales return under e-invoicing names its seller by the VAT number the printed QR reads; the
// refusal says where that number is entered, by the settings screen's own captions.
TEST(EInvoicingPolicy, ATaxInvoiceNeedsTheSellersVatNumberUnderEInvoicing) {
    // Finds the section that holds the field, because the place named in the refusal is made of
    // the section title and the field label. Renaming either caption fails the check below until
    // the fixed text follows.
    const SettingsSection* zatca = nullptr;
    for (const SettingsSection& section : settingsCatalogue())
        for (const SettingField& field : section.fields)
            if (field.key == "zatca.tax_number") zatca = &section;
    ASSERT_TRUE(zatca);
    const SettingField* vatField = findSettingField("zatca.tax_number");
    ASSERT_TRUE(vatField);
    const std::string place = "«" + zatca->title + "» ← «" + vatField->label + "»";
    ASSERT_NE(std::string(kSellerVatSettingsPlace).find(place), std::string::npos) << kSellerVatSettingsPlace;

    const std::string missing = "الفوترة الإلكترونية مفعّلة ولا رقم ضريبي للمنشأة — لا تصدر فاتورة ضريبية بلا الرقم "
                                "الضريبي للبائع. أدخله في الإعدادات ← «الفوترة الإلكترونية» ← «الرقم الضريبي»";
    struct Case {
        LedgerSettings settings;
        std::string kind;
        std::optional<std::string> refusal;
    };
    // Blank spaces count as no number. An empty primary key still hides the older one, which is
    // read just when the primary key is absent. A number that is present is then checked for form:
    // 14 digits fail on length, and 15 digits starting with 1 fail on the first digit.
    const std::vector<Case> cases{
        {{}, "sale", std::nullopt},
        {{{"zatca.phase", "off"}}, "sale", std::nullopt},
        {{{"zatca.phase", "phase1"}}, "sale", missing},
        {{{"zatca.phase", "phase2"}, {"zatca.tax_number", "  "}}, "sale_return", missing},
        {{{"zatca.enabled", "1"}}, "sale", missing},
        {{{"zatca.phase", "phase1"}}, "purchase", std::nullopt},
        {{{"zatca.phase", "phase1"}}, "quote", std::nullopt},
        {{{"zatca.phase", "phase1"}, {"zatca.tax_number", "300000000000003"}}, "sale", std::nullopt},
        // The older key counts only while the company has no zatca.tax_number at all, as the printed QR reads it.
        {{{"zatca.phase", "phase1"}, {"tax.number1", "300000000000003"}}, "sale", std::nullopt},
        {{{"zatca.phase", "phase1"}, {"zatca.tax_number", ""}, {"tax.number1", "300000000000003"}}, "sale", missing},
        {{{"zatca.phase", "phase2"}, {"zatca.tax_number", "30000000000003"}}, "sale",
         "الرقم الضريبي للمنشأة «30000000000003» غير صحيح (الرقم الضريبي يجب أن يكون 15 رقماً) — صحّحه في الإعدادات ← "
         "«الفوترة الإلكترونية» ← «الرقم الضريبي»"},
        {{{"zatca.phase", "phase2"}, {"zatca.tax_number", "100000000000003"}}, "sale",
         "الرقم الضريبي للمنشأة «100000000000003» غير صحيح (الرقم الضريبي السعودي يبدأ وينتهي بالرقم 3) — صحّحه في "
         "الإعدادات ← «الفوترة الإلكترونية» ← «الرقم الضريبي»"},
    };
    for (const Case& c : cases) {
        // The settings are spelled out in the failure text, since the cases carry no name of their
        // own.
        std::string shown;
        for (const auto& [k, v] : c.settings) shown += k + "=" + v + " ";
        EXPECT_EQ(sellerVatRefusal(c.settings, c.kind), c.refusal) << shown << c.kind;
    }
}

}  // namespace
}  // namespace tesvar::testing
