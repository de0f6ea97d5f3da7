/*
 * Turns the stored settings text into the choices that stock costing and stock checks act on, and
 * prepares the cost layers for FIFO. The readers share one lookup that yields empty text for an
 * absent key, then compare exact strings, so a missing or odd value falls to a fixed answer. The
 * layer reset is the part that uses the database: it reads stock and open layers into maps keyed
 * by item and warehouse, works out the differences in memory and writes them in one batch.
 * isSwitchToFifo tells a caller when that reset is due.
 */
#include "inventory/stock/stock_settings.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {
std::string settingText(const LedgerSettings& settings, std::string_view key) {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}
}  // namespace

// Hands back the stored text unchecked, so an unknown word passes through. Run it through
// effectiveCostMethod before choosing how to cost an issue.
std::string costMethodOf(const LedgerSettings& settings) {
    const std::string v = settingText(settings, kCostMethodKey);
    return v.empty() ? "weighted" : v;
}

// The match is case-sensitive: "FIFO" in capitals is costed as weighted.
std::string effectiveCostMethod(std::string_view storedMethod) {
    if (storedMethod == "fifo" || storedMethod == "last" || storedMethod == "max") return std::string(storedMethod);
    return "weighted";
}

std::string costMethodLabel(std::string_view method) {
    if (method == "fifo") return "الوارد أولاً صادر أولاً";
    if (method == "last") return "آخر شراء";
    if (method == "max") return "أعظمي";
    if (method == "real") return "حقيقي";
    return "وسطي موزون";
}

bool isPerpetualInventoryOf(const LedgerSettings& settings) {
    return settingText(settings, kInventoryMethodKey) == "perpetual";
}

bool allowsNegativeStock(const LedgerSettings& settings) {
    return settingText(settings, "sales.allow_oversell") == "1" || settingText(settings, "system.negative_stock") == "1";
}

bool isTailorFabricMode(const LedgerSettings& settings) {
    std::string v = settingText(settings, "tailor.fabric");
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F give where char is signed.
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return v == "1" || v == "true";
}

// Saving "fifo" over "fifo" answers false, so the layers of a running FIFO are left alone.
bool isSwitchToFifo(std::string_view oldMethod, std::string_view newMethod) {
    return newMethod == "fifo" && oldMethod != "fifo";
}

std::int64_t resetCostLayersToStock(DataGateway& gateway) {
    return gateway.transaction([&]() -> std::int64_t {
        using Key = std::pair<std::int64_t, std::int64_t>;
        std::map<Key, std::pair<double, double>> stock;  // (qty, avg_cost)
        for (const Row& r : gateway.query("SELECT item_id, warehouse_id, qty, avg_cost FROM stock"))
            stock[{r.integer("item_id"), r.integer("warehouse_id")}] = {r.number("qty"),
                                                                                    r.number("avg_cost")};
        struct Layer {
            std::int64_t id;
            double left;
        };
        std::map<Key, std::vector<Layer>> layers;  // newest first
        for (const Row& r : gateway.query("SELECT id, item_id, warehouse_id, qty_left FROM cost_layers WHERE qty_left > 0 "
                                          "ORDER BY doc_date DESC, id DESC"))
            layers[{r.integer("item_id"), r.integer("warehouse_id")}].push_back(
                {r.integer("id"), r.number("qty_left")});

        std::vector<SqlStatement> out;
        for (const auto& [key, list] : layers) {
            const auto s = stock.find(key);
            // Negative stock, or layers with no stock row, count as nothing in stock, so the loop
            // below closes every open layer of that pair.
            double remaining = s == stock.end() ? 0.0 : std::max(0.0, s->second.first);
            for (const Layer& l : list) {
                // With 10 in stock and layers of 6, 3 and 5, newest first, the keeps are 6, 3 and
                // 1, and one update is written.
                const double keep = std::min(l.left, remaining);
                remaining -= keep;
                // The exact comparison is sound because std::min returns l.left itself for a layer
                // kept whole.
                if (keep != l.left) out.emplace_back("UPDATE cost_layers SET qty_left = ? WHERE id = ?", Args{keep, l.id});
            }
        }
        for (const auto& [key, s] : stock) {
            // Sums the layers as they were read, before any cut. Stock 10 against layers of 14
            // gives -4 and no insert; against 7 it gives 3, and then no layer was cut. A pair is
            // therefore never both cut and topped up.
            double covered = 0;
            if (const auto it = layers.find(key); it != layers.end())
                for (const Layer& l : it->second) covered += l.left;
            const double missing = s.first - covered;
            // The tolerance keeps rounding in the sums from creating a sliver of a layer.
            if (missing > 1e-6)
                // Stock that no layer holds (an issue beyond the layers, a count) enters at its average.
                out.emplace_back("INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, "
                                 "doc_type, doc_id) VALUES (?, ?, '0000-00-00', ?, ?, ?, 'opening', 0)",
                                 Args{key.first, key.second, missing, missing, s.second});
        }
        if (!out.empty()) gateway.batch(out);
        // Each statement touches one layer, so their number is the count of layers changed or
        // added.
        return static_cast<std::int64_t>(out.size());
    });
}

}  // namespace tesvar
