// The restaurant's menu: the tile filter per keystroke over a 2 000-item menu (all items, then inside a
// chosen group; the goal is well under one frame, 16 ms), and the add-on look-up of a whole 1 000-item menu
// on a company file (items in a three-level group tree, groups linked to items and to item groups). Then a
// 30-line table order on a local company file holding 20 000 sales: its send to the kitchen (number, order
// row, lines and table link in one transaction, the lines written again for what printed) and its checkout
// into a committed invoice with the order closed and the table freed, beside the cashier's pay key of
// tesvar-bench-checkout.
//
//   tesvar-bench-restaurant --benchmark_filter='Order'

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "pos/addons/addon_service.h"
#include "pos/groups/item_group_tree.h"
#include "restaurant/order/order_operations.h"
#include "trade/documents/einvoice_handover.h"

namespace tesvar {
namespace {

const char* const kMenuWords[] = {"برجر", "شاورما", "بيتزا", "سلطة", "عصير", "قهوة", "شاي", "كنافة", "فلافل", "مشاوي"};

std::vector<Item> menuItems(int n) {
    std::vector<Item> items;
    for (int i = 1; i <= n; ++i) {
        Item item;
        item.id = i;
        item.code = "M" + std::to_string(1000 + i);
        item.name = std::string(kMenuWords[i % 10]) + " " + kMenuWords[(i / 10) % 10] + " " + std::to_string(i);
        item.name_lat = "Menu item " + std::to_string(i);
        item.barcode1 = "628" + std::to_string(1000000000 + i * 7919);
        item.group_id = 1 + i % 40;
        item.show_in_pos = true;
        items.push_back(std::move(item));
    }
    return items;
}

ItemGroupTree menuTree() {
    ItemGroupTree tree;
    // Four top groups, each with nine sub-groups.
    for (int g = 1; g <= 40; ++g) {
        const int parent = g <= 4 ? 0 : 1 + (g - 5) % 4;
        if (parent) tree.childrenByParent[parent].push_back(g);
    }
    return tree;
}

void BM_FilterMenuPerKeystroke(benchmark::State& state) {
    const std::vector<Item> items = menuItems(2000);
    ItemGroupTree tree = menuTree();
    if (state.range(0)) tree.selectedGroup = 2;
    // The texts a cashier types one key at a time.
    const std::vector<std::string> typed = {"ب", "بر", "برج", "برجر", "برجر ش", "1", "12", "628"};
    std::size_t at = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto out = filterGridItems(tree, items, typed[at++ % typed.size()]);
        shown += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["items"] = 2000;
    state.counters["shown_per_key"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FilterMenuPerKeystroke)->Arg(0)->Arg(1)->ArgName("in_group")->Unit(benchmark::kMillisecond);

struct AddonMenuFile {
    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;
    std::vector<std::int64_t> ids;
    AddonMenuFile() {
        db = std::make_unique<LocalDatabase>(folder.file("menu.db"));
        db->open();
        ensureSchema(*db);
        db->transaction([&] {
            // 40 item groups in three levels: 4 top, 12 under them, 24 under those.
            for (int g = 1; g <= 40; ++g) {
                const Value parent = g <= 4 ? Value() : Value(static_cast<std::int64_t>(g <= 16 ? 1 + (g - 5) % 4 : 5 + (g - 17) % 12));
                db->execute("INSERT INTO item_groups (id, code, name, parent_id) VALUES (?, ?, ?, ?)",
                            {g, "G" + std::to_string(g), "مجموعة " + std::to_string(g), parent});
            }
            for (int i = 1; i <= 1000; ++i)
                ids.push_back(db->execute("INSERT INTO items (code, name, group_id) VALUES (?, ?, ?)",
                                          {"M" + std::to_string(i), "صنف " + std::to_string(i), 1 + i % 40}));
            // 30 add-on groups of 6 add-ons; 10 linked to item groups, 20 to 10 items each.
            for (int g = 1; g <= 30; ++g) {
                const auto id = db->execute("INSERT INTO addon_groups (name, is_required) VALUES (?, ?)",
                                            {"إضافات " + std::to_string(g), g % 7 == 0 ? 1 : 0});
                for (int a = 1; a <= 6; ++a)
                    db->execute("INSERT INTO addons (group_id, name, price) VALUES (?, ?, ?)", {id, "إضافة " + std::to_string(a), a * 0.5});
                if (g <= 10) {
                    db->execute("INSERT INTO addon_links (group_id, item_group_id) VALUES (?, ?)", {id, 1 + (g * 3) % 40});
                } else {
                    for (int k = 0; k < 10; ++k)
                        db->execute("INSERT INTO addon_links (group_id, item_id) VALUES (?, ?)", {id, ids[(g * 37 + k * 101) % ids.size()]});
                }
            }
        });
        db->execute("ANALYZE");
    }
};

void BM_AddonGroupsForMenu(benchmark::State& state) {
    AddonMenuFile file;
    AddonService service(file.db.get());
    std::size_t groups = 0;
    for (auto _ : state) {
        const auto byItem = service.addonGroupsForItems(file.ids);
        groups = 0;
        for (const auto& [id, list] : byItem) groups += list.size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["items"] = 1000;
    state.counters["groups_found"] = static_cast<double>(groups);
}
BENCHMARK(BM_AddonGroupsForMenu)->Unit(benchmark::kMillisecond);

// The same menu one item at a time, as a screen that looked each item up on its own would.
void BM_AddonGroupsItemByItem(benchmark::State& state) {
    AddonMenuFile file;
    AddonService service(file.db.get());
    for (auto _ : state) {
        std::size_t groups = 0;
        for (std::size_t i = 0; i < file.ids.size(); ++i)
            groups += service.addonGroupsForItem(file.ids[i], static_cast<std::int64_t>(1 + (i + 1) % 40)).size();
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_AddonGroupsItemByItem)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- A table's order: send and checkout ----

struct OrderFile {
    testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
    std::vector<std::int64_t> items;
    OrderFile() {
        const std::string path = (folder.path() / "company.db").string();
        {
            LocalDatabase setup(path, {.separateConnection = true});
            setup.open();
            ensureSchema(setup);
            for (const char* code : {"1232", "1311", "1321", "124", "224", "411", "42", "508", "61", "62", "73"})
                setup.execute("INSERT INTO accounts (code, name, level) VALUES (?, ?, 1)", {code, code});
            setup.execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'main')");
            setup.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                "INSERT INTO items (code, name, item_type, avg_cost) SELECT 'I' || i, 'item ' || i, 'stock', 5 FROM n");
            setup.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 1e9, 5 FROM items");
            setup.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                "INSERT INTO invoices (doc_no, kind, doc_date, net_total, paid_amount, is_posted, status) "
                "SELECT 'H' || i, 'sale', printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), 115, 115, 1, 'open' FROM n");
            setup.execute("INSERT INTO rest_tables (id, code, name) VALUES (3, '3', 'طاولة 3')");
            for (const Row& r : setup.query("SELECT id FROM items ORDER BY id")) items.push_back(r["id"].intValue());
            setup.close();
        }
        db = std::make_shared<LocalDatabase>(path);
        db->open();
    }
};

struct OrderDesk {
    OrderFile file;
    RestaurantOrderScreenState state{LedgerSettings{{"rest.print_kitchen", "1"}}, [] { return true; }};
    RestaurantOrderScreenData data;
    RestaurantCart cart;
    RecordingEInvoiceQueue queue;
    std::unique_ptr<RestaurantOrderOperations> ops;
    int checkouts = 0;
    OrderDesk() {
        data.warehouseId = 1;
        data.tables = loadRestaurantTables(file.db.get(), true);
        RestaurantOrderServices s;
        s.gateway = file.db;
        s.context.ledger.hasPermission = [](std::string_view) { return true; };
        s.terminal = "T1";
        s.einvoiceQueue = &queue;
        // Every ticket prints: the send writes its lines again as sent.
        s.printTickets = [](const KitchenTicketHeader&, bool, const KitchenLines& lines) {
            KitchenPrintResult r;
            KitchenTicketResult t;
            t.printed = true;
            for (std::size_t i = 0; i < lines.size(); ++i) t.lineIndexes.push_back(i);
            r.tickets.push_back(t);
            return r;
        };
        ops = std::make_unique<RestaurantOrderOperations>(cart, state, data, std::move(s), RestaurantOrderDialogs{});
        ops->setCheckoutDone([this](const OrderCheckoutOutcome& o) {
            if (!o.saved) std::abort();
            ++checkouts;
        });
    }
    void fill() {
        (void)cart.openTable(3, std::nullopt, {}, SentCuts::allow);
        for (int i = 0; i < 30; ++i) {
            Item item;
            item.id = file.items[static_cast<std::size_t>(i)];
            item.name = "item " + std::to_string(i);
            item.levelPrices[1] = 10 + i;
            item.tax_rate = 15;
            state.addMenuItemToOrder(cart, item, std::nullopt, [](const Item&) { return 0.0; });
        }
    }
};

void BM_SendThirtyLineOrder(benchmark::State& state) {
    OrderDesk desk;
    for (auto _ : state) {
        state.PauseTiming();
        desk.cart.resetAfterCheckout("dine_in");
        desk.fill();
        state.ResumeTiming();
        desk.ops->sendOrderToKitchen();
        if (!desk.cart.openOrderId()) std::abort();
    }
}
BENCHMARK(BM_SendThirtyLineOrder)->Unit(benchmark::kMillisecond);

void BM_CheckoutThirtyLineOrder(benchmark::State& state) {
    OrderDesk desk;
    for (auto _ : state) {
        state.PauseTiming();
        desk.fill();
        desk.ops->sendOrderToKitchen();
        const int before = desk.checkouts;
        state.ResumeTiming();
        desk.ops->payOrder("cash");
        if (desk.checkouts != before + 1) std::abort();
    }
}
BENCHMARK(BM_CheckoutThirtyLineOrder)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
