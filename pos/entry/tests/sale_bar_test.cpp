// The bar's pieces beside the customer: the warehouse and cost centre choices, the e-invoice phase chip, the
// row rule and the moment shown.
#include <gtest/gtest.h>

#include "pos/entry/sale_bar.h"

namespace tesvar {
namespace {

// An empty settings map and a stored "off" must give the same chip, so a company that never chose
// a phase sees the plain receipt and not a phase caption.
TEST(SaleBar, ThePhaseChipFollowsTheOnePhaseRule) {
    struct Case {
        LedgerSettings settings;
        std::string caption;
        std::string icon;
        bool on;
    };
    const std::vector<Case> cases{
        {{{"zatca.phase", "phase2"}}, "الفاتورة متوافقة مع المرحلة الثانية", "qrcode", true},
        {{{"zatca.phase", "phase1"}}, "الفاتورة متوافقة مع المرحلة الأولى", "qrcode", true},
        {{{"zatca.phase", "off"}}, "فاتورة", "receipt", false},
        {{}, "فاتورة", "receipt", false},
        // The older switch, with no phase stored, means phase 2.
        {{{"zatca.enabled", "1"}}, "الفاتورة متوافقة مع المرحلة الثانية", "qrcode", true},
    };
    for (const Case& c : cases) {
        const PhaseChip chip = einvoicePhaseChip(c.settings);
        // A caption mismatch prints both strings by itself. The two checks below it compare short
        // or plain values, so they add the expected caption to show which row failed.
        EXPECT_EQ(chip.caption, c.caption);
        EXPECT_EQ(chip.icon, c.icon) << c.caption;
        EXPECT_EQ(chip.on, c.on) << c.caption;
    }
}

TEST(SaleBar, CostCentresOnlyWhenEnabledWithTheirHint) {
    CostCenter saved;
    saved.id = 4;
    saved.code = "C4";
    saved.name = "الفرع الشمالي";
    // No id is set here, which is what marks a centre as not stored. The first case passes both
    // centres and expects one choice back.
    CostCenter unsaved;
    unsaved.name = "مسودة";
    struct Case {
        const char* label;
        LedgerSettings settings;
        std::vector<CostCenter> centres;
        bool shown;
        std::string hint;
        std::size_t count;
    };
    const std::vector<Case> cases{
        {"on with one", {{"costcenter.enabled", "1"}}, {saved, unsaved}, true, "مركز التكلفة", 1},
        {"on without any", {{"costcenter.enabled", "1"}}, {}, true, "لا مراكز تكلفة", 0},
        {"a new company has them on", {}, {saved}, true, "مركز التكلفة", 1},
        {"off", {{"costcenter.enabled", "0"}}, {saved}, false, "", 0},
    };
    for (const Case& c : cases) {
        const CostCentreChoice choice = costCentreChoice(c.settings, c.centres);
        EXPECT_EQ(choice.shown, c.shown) << c.label;
        EXPECT_EQ(choice.hint, c.hint) << c.label;
        // Turning the feature off must also empty the list: the last case passes a saved centre
        // and still expects none.
        EXPECT_EQ(choice.centres.size(), c.count) << c.label;
    }
}

TEST(SaleBar, WarehousesRowsAndTheMoment) {
    Warehouse main;
    main.id = 1;
    main.name = "الرئيسي";
    Warehouse fresh;
    fresh.name = "جديد";
    const auto choices = warehouseChoices({main, fresh});
    ASSERT_EQ(choices.size(), 1u);  // a warehouse not stored yet cannot hold a sale
    EXPECT_EQ(choices[0].id, 1);
    EXPECT_EQ(choices[0].name, "الرئيسي");

    // The limit is inclusive: at 1719 the groups break into more rows, at 1720 they fit in one.
    EXPECT_FALSE(barGroupsInOneRow(1719));
    EXPECT_TRUE(barGroupsInOneRow(1720));
    // Seconds are cut and not rounded, so 9:05:59 stays at 09:05, and a one-digit hour or minute
    // is padded with a zero.
    EXPECT_EQ(barClockText(DateTime{2026, 12, 16, 9, 5, 59, 0}), "2026-12-16 09:05");
}

}  // namespace
}  // namespace tesvar
