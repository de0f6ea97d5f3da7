// The stock adjustment dialog of one item in one warehouse: a refused quantity keeps the dialog open with its
// reason and changes nothing, a new quantity saves and closes it with true, and the cost field is offered only
// to a user who may see costs.
#include <gtest/gtest.h>

#include <QLabel>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/screens/item_stock_adjust_dialog.h"
#include "inventory/tests/warehouse_fixture.h"
#include "ui/widgets/form_controls.h"

namespace tesvar {
namespace {

using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

// Both tests start from one item with 30 units at cost 2 in one warehouse. The two contexts differ
// just in cost.view, so the missing cost field can be put down to that right.
struct AdjustFile {
    AdjustFile() {
        w1 = addWarehouse(file, {.code = "W1", .name = "الرئيسي"});
        item = file.addItem("P1", "عصير", {{"item_type", "stock"}});
        addStock(file, item, w1, 30, 2);
        // One settings object serves both contexts through the shared pointer; a change made
        // through it would be seen by both.
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["system.inventory_method"] = "periodic";
        full = contextWith(file, Rights{{"stock.take", "stock.take.close", "cost.view", "items.view"}});
        full.ledger.settings = settings;
        noCost = contextWith(file, Rights{{"stock.take", "stock.take.close", "items.view"}});
        noCost.ledger.settings = settings;
    }
    // The state is loaded before it is returned, so the dialog is built on the stored quantity and
    // can show 30 at once.
    ItemStockAdjustState state(const InventoryContext& context) {
        ItemStockAdjustState s(file.shared(), context, 1, item, "عصير", w1, "الرئيسي");
        s.load();
        return s;
    }
    double quantity() { return queryDouble(file.db(), "SELECT qty FROM stock WHERE item_id = ?", {item}); }
    CatalogueFile file;
    InventoryContext full, noCost;
    std::int64_t w1 = 0, item = 0;
};

TEST(ItemStockAdjustDialog, ARefusedQuantityStaysOpenAndANewOneSaves) {
    AdjustFile f;
    ItemStockAdjustDialog dialog(f.state(f.full));
    ASSERT_NE(dialog.costField(), nullptr);
    EXPECT_EQ(dialog.quantityField()->text().toStdString(), "30");
    // The whole dump is compared after the refusal, which also catches a write that leaves the
    // quantity itself at 30.
    const std::string before = f.file.dump();
    dialog.quantityField()->setText(QStringLiteral("abc"));
    dialog.state().quantityText = "abc";
    EXPECT_FALSE(dialog.save());
    // The dialog is never shown, so isVisible() would be false for the label in any case;
    // isHidden() tells whether it was hidden itself.
    EXPECT_FALSE(dialog.errorLabel()->isHidden());
    EXPECT_EQ(dialog.errorLabel()->text().toStdString(), std::string(ItemStockAdjustState::kBadQuantity));
    EXPECT_EQ(f.file.dump(), before);
    // Just the state gets the new text, and the 27.5 found in the stock row afterwards shows that
    // save() goes by the state.
    dialog.state().quantityText = "27.5";
    EXPECT_TRUE(dialog.save());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(f.quantity(), 27.5);
}

TEST(ItemStockAdjustDialog, NoCostFieldWithoutCostViewAndNothingChangedClosesWithFalse) {
    AdjustFile f;
    ItemStockAdjustDialog dialog(f.state(f.noCost));
    EXPECT_EQ(dialog.costField(), nullptr);
    // Nothing was edited, so save() has nothing to write: it returns false and the stock row keeps
    // its 30.
    EXPECT_FALSE(dialog.save());
    EXPECT_FALSE(dialog.changed());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_DOUBLE_EQ(f.quantity(), 30);
}

}  // namespace
}  // namespace tesvar
