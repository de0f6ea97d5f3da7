#pragma once
// EditorLines: what the document editor keeps beside the document's lines: the texts shown beside each line,
// the item cards and unit costs read for them, and the partner's last prices. The caches live as long as the
// editor, except the last prices, which belong to one partner and are forgotten when it changes.
//
// A scan into a long document changes one line: the texts of a line are written again only when a figure
// they show has changed, and the costs are looked for only for lines whose item is new at their place (a
// unit cost once read stays what it was), so a sync after a scan costs a comparison per line.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

// The five texts shown beside each line.
struct LineEditors {
    std::string qty;
    std::string price;
    std::string priceWithTax;
    std::string discountRate;
    std::string discountValue;
};

class EditorLines {
public:
    // Reads the figures of the items given, for the ones the cache does not hold.
    using FigureRead = std::function<std::map<std::int64_t, double>(const std::vector<std::int64_t>& itemIds)>;

    const std::vector<LineEditors>& editors() const { return editors_; }
    // Every line's texts as the document's lines stand now.
    void syncEditors(const TradeDocument& document);
    void clearEditors() {
        editors_.clear();
        shown_.clear();
    }
    static LineEditors editorsOf(const DocumentLine& line);

    std::map<std::int64_t, Item>& itemCache() { return items_; }
    const std::map<std::int64_t, Item>& itemCache() const { return items_; }
    const std::map<std::int64_t, double>& costs() const { return costs_; }
    // The unit cost of the line at this place, as costs() gives it for its item (0 without one or when not
    // read): taken from what loadMissingCosts kept at the place while the line still has the item it had,
    // else looked up.
    double unitCostAt(std::size_t index, const DocumentLine& line) const {
        if (!line.item_id) return 0;
        if (index < costed_.size() && costed_[index] == line.item_id) return placeCosts_[index];
        const auto it = costs_.find(*line.item_id);
        return it == costs_.end() ? 0 : it->second;
    }
    // The unit costs of the document's items not read yet, in one read; an item the read leaves out costs 0.
    void loadMissingCosts(const TradeDocument& document, const FigureRead& read);
    // The last-price cell of a line: "—" without an item or a price, else the amount. Without a partner the
    // item card's last cost; with one, the partner's last price, read in one go for every line still unknown.
    std::string lastPriceTextOf(const DocumentLine& line, const TradeDocument& document, const FigureRead& readLastPrices);
    void forgetLastPrices() { lastPrices_.clear(); }

private:
    // The figures a line's texts show (editorsOf reads nothing else).
    struct ShownFigures {
        double qty = 0, price = 0, taxRate = 0, discountRate = 0, discountValue = 0;
    };
    static ShownFigures shownFiguresOf(const DocumentLine& line);
    static bool same(const ShownFigures& a, const ShownFigures& b);

    std::vector<LineEditors> editors_;
    std::vector<ShownFigures> shown_;  // what each line's texts were written from
    // The item of each line whose cost is known, by place (none where it was not looked at yet), and that cost.
    std::vector<std::optional<std::int64_t>> costed_;
    std::vector<double> placeCosts_;
    std::map<std::int64_t, Item> items_;
    std::map<std::int64_t, double> costs_;
    std::map<std::int64_t, double> lastPrices_;
};

}  // namespace tesvar
