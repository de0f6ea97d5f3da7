// The readers of the inventory and cost method settings, and the layer reset of a switch to FIFO.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory/stock/cost_method_save.h"
#include "inventory/stock/stock_settings.h"
#include "inventory/tests/stock_fixture.h"

namespace tesvar::testing {
namespace {

LedgerSettings settingsOf(std::initializer_list<std::pair<const std::string, std::string>> values) {
    LedgerSettings s;
    for (const auto& [k, v] : values) s[k] = v;
    return s;
}

TEST(StockSettings, ReadersTakeTheExactStoredText) {
    EXPECT_TRUE(isPerpetualInventoryOf(settingsOf({{"system.inventory_method", "perpetual"}})));
    for (const char* v : {"Perpetual", "", "periodic"}) EXPECT_FALSE(isPerpetualInventoryOf(settingsOf({{"system.inventory_method", v}})));
    EXPECT_FALSE(isPerpetualInventoryOf({}));

    EXPECT_TRUE(isTailorFabricMode(settingsOf({{"tailor.fabric", "TRUE"}})));
    EXPECT_TRUE(isTailorFabricMode(settingsOf({{"tailor.fabric", "1"}})));
    EXPECT_FALSE(isTailorFabricMode(settingsOf({{"tailor.fabric", "yes"}})));
    EXPECT_FALSE(isTailorFabricMode({}));

    EXPECT_FALSE(allowsNegativeStock(settingsOf({{"system.negative_stock", "true"}})));
    EXPECT_TRUE(allowsNegativeStock(settingsOf({{"sales.allow_oversell", "1"}})));
    EXPECT_TRUE(allowsNegativeStock(settingsOf({{"system.negative_stock", "1"}, {"sales.allow_oversell", "0"}})));
}

TEST(StockSettings, CostMethodAndItsLabel) {
    struct Case {
        std::optional<std::string> stored;
        const char* effective;
        const char* label;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "weighted", "وسطي موزون"}, {"", "weighted", "وسطي موزون"},  {"weighted", "weighted", "وسطي موزون"},
        {"fifo", "fifo", "الوارد أولاً صادر أولاً"},                 {"last", "last", "آخر شراء"},     {"max", "max", "أعظمي"},
        {"real", "weighted", "حقيقي"},            {"FIFO", "weighted", "وسطي موزون"},
    };
    for (const auto& c : cases) {
        LedgerSettings s;
        if (c.stored) s["company.cost_method"] = *c.stored;
        const std::string stored = costMethodOf(s);
        EXPECT_EQ(effectiveCostMethod(stored), c.effective) << stored;
        EXPECT_EQ(costMethodLabel(stored), c.label) << stored;
    }
    EXPECT_TRUE(isSwitchToFifo("weighted", "fifo"));
    EXPECT_FALSE(isSwitchToFifo("fifo", "fifo"));
    EXPECT_FALSE(isSwitchToFifo("fifo", "weighted"));
}

// Issued under the weighted average, layers still hold everything received; the switch cuts them down to
// the stock, newest first, and FIFO then issues each piece once.
TEST(StockSettings, SwitchToFifoResetsLayersToTheStock) {
    StockBook book;
    const auto a = book.addItem("A");
    const auto b = book.addItem("B");
    book.save(document("purchase", {line(a, 10, 5)}, 1, std::nullopt, "2026-01-01"), book.newDocumentId());
    book.save(document("purchase", {line(a, 10, 8)}, 1, std::nullopt, "2026-01-02"), book.newDocumentId());
    book.save(document("sale", {line(a, 14, 20)}), book.newDocumentId());
    book.save(document("purchase", {line(b, 4, 3)}, 2), book.newDocumentId());
    // Stock without any layer (entered by a count): covered by a layer at its average.
    book.file().db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, 3, 2, 9)", {b});
    book.file().db().execute("UPDATE stock SET qty = 0 WHERE item_id = ? AND warehouse_id = 2", {b});

    EXPECT_EQ(resetCostLayersToStock(book.file().db()), 4);
    const Rows layers = book.rows("SELECT item_id, warehouse_id, qty_left, unit_cost FROM cost_layers ORDER BY id");
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(toDoubleOrZero(layers[0]["qty_left"]), 0);  // a's older layer
    EXPECT_EQ(toDoubleOrZero(layers[1]["qty_left"]), 6);  // a's newest layer keeps the stock of 6
    EXPECT_EQ(toDoubleOrZero(layers[2]["qty_left"]), 0);  // b in warehouse 2: no stock left
    EXPECT_EQ(toDoubleOrZero(layers[3]["qty_left"]), 2);
    EXPECT_EQ(toDoubleOrZero(layers[3]["unit_cost"]), 9);
    for (std::int64_t item : {a, b})
        for (std::int64_t wh : {1, 2, 3}) EXPECT_NEAR(book.layersLeft(item, wh), book.stock(item, wh).qty, 1e-12);
    EXPECT_EQ(resetCostLayersToStock(book.file().db()), 0);  // a second run finds nothing to do

    book.setSetting("company.cost_method", "fifo");
    const auto costing = book.save(document("sale", {line(a, 6, 20)}), book.newDocumentId());
    EXPECT_NEAR(costing.costTotal, 48, 1e-12);
}

}  // namespace
}  // namespace tesvar::testing

namespace tesvar::testing {
namespace {

// The settings screen's save: a switch to FIFO resets the layers with the setting, in one transaction.
TEST(StockSettings, SavingASwitchToFifoResetsTheLayersWithTheSetting) {
    StockBook book;
    const auto a = book.addItem("A");
    book.save(document("purchase", {line(a, 10, 5)}, 1, std::nullopt, "2026-01-01"), book.newDocumentId());
    book.save(document("sale", {line(a, 4, 20)}), book.newDocumentId());
    SettingsStore store(book.file().shared(), "DEV1");

    EXPECT_FALSE(isPendingSwitchToFifo(store, "weighted"));
    EXPECT_TRUE(isPendingSwitchToFifo(store, "fifo"));
    const auto kept = saveSettingsWithCostLayers(store, SettingsMap{{"company.cost_method", "last"}});
    EXPECT_EQ(kept.message.text, "تم حفظ 1 إعداداً");
    EXPECT_EQ(book.layersLeft(a, 1), 10);  // other methods leave the layers alone

    const auto saved = saveSettingsWithCostLayers(store, SettingsMap{{"company.cost_method", "fifo"}});
    EXPECT_EQ(saved.message.text, std::string("تم حفظ 1 إعداداً") + kFifoSwitchDone);
    EXPECT_EQ(getSetting(store, "company.cost_method"), "fifo");
    EXPECT_EQ(book.layersLeft(a, 1), 6);
    EXPECT_FALSE(isPendingSwitchToFifo(store, "fifo"));

    // A refused save changes neither the layers nor the setting.
    book.file().db().execute("UPDATE cost_layers SET qty_left = 10");
    saveSettingsWithCostLayers(store, SettingsMap{{"company.cost_method", "weighted"}});
    EXPECT_THROW(saveSettingsWithCostLayers(store, SettingsMap{{"company.cost_method", "fifo"}, {"no.such.key", "1"}}),
                 ValidationError);
    EXPECT_EQ(book.layersLeft(a, 1), 10);
    EXPECT_EQ(getSetting(store, "company.cost_method"), "weighted");
}

}  // namespace
}  // namespace tesvar::testing
