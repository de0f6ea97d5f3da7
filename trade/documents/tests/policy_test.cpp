#include <gtest/gtest.h>

#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

TEST(EInvoicingPolicy, PhaseFromTheSettings) {
    TradeBook book;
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
    const LedgerSettings off, allowed{{"sales.allow_edit_posted", "1"}},
        phase1{{"zatca.phase", "phase1"}, {"sales.allow_edit_posted", "1"}};
    EXPECT_FALSE(EInvoicingPolicy(&book.db(), phase1).postedInvoiceEditBlockMessage("purchase"));
    EXPECT_FALSE(EInvoicingPolicy(&book.db(), allowed).postedInvoiceEditBlockMessage("sale"));
    EXPECT_NE(EInvoicingPolicy(&book.db(), off).postedInvoiceEditBlockMessage("sale")->find("والمسودّة وحدها تُعدَّل"),
              std::string::npos);
    EXPECT_EQ(*EInvoicingPolicy(&book.db(), phase1).postedInvoiceEditBlockMessage("sale_return"),
              "الفوترة الإلكترونية مفعّلة (المرحلة الأولى (الإصدار والحفظ)) — الفاتورة مستند ضريبي لا يجوز تعديله أو "
              "حذفه. صحّح بإشعار دائن (مرتجع مبيعات).");
    EXPECT_THROW(EInvoicingPolicy(nullptr, off), DbException);
}

TEST(EInvoicingPolicy, RejectedRateMessage) {
    EXPECT_EQ(vatRateRejectedMessage({{"أ", 15.0}, {"ب", 7.12345}, {"ج", 12.5}}),
              "نسبة الضريبة في «أ» 15%، «ب» 7.123%، «ج» 12.5% لا تقبلها هيئة الزكاة — الخاضع للضريبة 15% أو 5%، وغير "
              "الخاضع صفر. صحّح النسبة في بطاقة الصنف");
    for (auto [rate, rejected] : std::vector<std::pair<double, bool>>{
             {0, false}, {0.004, false}, {5.004, false}, {14.997, false}, {15, false}, {14.99, true}, {10, true}})
        EXPECT_EQ(isRejectedVatRate(rate), rejected) << rate;
}

}  // namespace
}  // namespace tesvar::testing
