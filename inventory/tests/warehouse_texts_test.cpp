// Every text the warehouse screens and services show has its English form, the texts built with names and
// numbers included.
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "inventory/warehouses/cost_adjustment.h"
#include "inventory/warehouses/item_movement.h"
#include "inventory/warehouses/warehouse.h"
#include "inventory/warehouses/warehouse_service.h"
#include "inventory/warehouses/warehouse_stock_panel.h"
#include "inventory/warehouses/warehouses_state.h"

namespace tesvar {
namespace {

// A text counts as translated when translateToEnglish returns something other than its input. The
// test therefore catches a missing entry, but not a poor wording. A new text on these screens has
// to be added to the list by hand unless it comes from warehouseTypes().
TEST(WarehouseTexts, EveryTextShownHasAnEnglishForm) {
    Item item;
    item.id = 1;
    item.name = "أرز";
    item.unit1 = "كيس";
    // One dialog is perpetual and the other is not, so both branches of note() end up in the list.
    const CostAdjustDialogState dialog(item, 4, true);
    CostAdjustDialogState withText(item, 4, false);
    // differenceText() returns nothing for unreadable text or a quantity of 0 or less. The typed 7
    // and the quantity of 4 give it a value, which the dereference in the list below relies on.
    withText.text = "7";
    // Constants are taken from the classes, so a changed wording is checked without touching this
    // test. Literals such as the delete question or the line of opening, in, out and balance
    // figures hold sample names and numbers, to show that a text is still recognised once values
    // are filled in.
    std::vector<std::string> texts = {
        std::string(kNoWarehousesEditRight), std::string(kWarehouseHasChildren), std::string(kWarehouseHasMoves),
        std::string(kWarehouseHasStockOrDocuments), std::string(kWarehouseAssigned), std::string(kWarehouseOutOfScope),
        std::string(WarehousesScreenState::kTitle), std::string(WarehousesScreenState::kCardTitle),
        std::string(WarehousesScreenState::kValueTitle), std::string(WarehousesScreenState::kPlaceholder),
        std::string(WarehousesScreenState::kNoAccount), std::string(WarehousesScreenState::kAccountPickerTitle),
        std::string(WarehousesScreenState::kNeedCodeAndName), std::string(WarehousesScreenState::kSaved),
        "حذف المستودع «مخزن المواد الأولية»؟", "مستودع", "مستودع فرعي", "حفظ", "حذف", "تحديث", "الرمز", "نوع المستودع",
        "الاسم", "الاسم اللاتيني", "الحساب", "العنوان", "أمين المستودع", "ملاحظات",
        std::string(WarehouseStockPanelState::kTitle), std::string(WarehouseStockPanelState::kTotalLabel),
        std::string(WarehouseStockPanelState::kEmpty), std::string(WarehouseStockPanelState::kDocumentWarehouse),
        std::string(WarehouseBalancesState::kTitle), std::string(WarehouseBalancesState::kHint),
        std::string(WarehouseBalancesState::kPriceLabel), std::string(ItemStockCardState::kTableTitle),
        std::string(ItemStockCardState::kNotFound), std::string(ItemStockCardState::kOpeningRow),
        std::string(ItemStockCardState::kTotalsRow), std::string(ItemStockCardState::kPrintTitle),
        std::string(ItemMovementScreenState::kItemLabel), std::string(ItemMovementScreenState::kAnotherItem),
        std::string(ItemMovementScreenState::kEmpty), "أول المدة: 7  ·  وارد: 5  ·  صادر: 4  ·  الرصيد: 8",
        "من ", "إلى ", "عرض", "طباعة", "الباركود", "سعر البيع", "آخر شراء", "الوسطي", "المخزون الحالي", "الوحدة",
        "الفترة", "رصيد أول المدة", "الوارد", "الصادر", "الرصيد", "اكتب اسم المادة أو رمزها أو امسح باركودها",
        std::string(kNegativeCost), std::string(kItemMissing), std::string(kStockAccountsMissing),
        std::string(ItemCostRow::kLabel), std::string(ItemCostRow::kButton), std::string(CostAdjustDialogState::kCancel),
        std::string(CostAdjustDialogState::kApply), "تعديل سعر التكلفة", "التكلفة الجديدة", dialog.stockLine(), dialog.note(),
        withText.note(), *withText.differenceText(), dialog.doneText(7), "تعديل تكلفة أرز: من 5.00 إلى 7.00",
    };
    // The labels are read from the type list itself, so a warehouse type added later is checked
    // without a change here.
    for (const auto& [value, label] : warehouseTypes()) texts.emplace_back(label);
    for (const char* title : {"التاريخ", "اليوم", "المستند", "الرقم", "الاسم", "المستودع", "وارد", "صادر", "السعر الإفرادي",
                              "العملة", "السعر المحلي", "كلفة القطعة", "الرصيد"})
        texts.emplace_back(title);
    // EXPECT lets the loop go on after a failure, so one run reports every missing translation,
    // each with its own text.
    for (const std::string& text : texts) EXPECT_NE(translateToEnglish(text), text) << text;
}

}  // namespace
}  // namespace tesvar
