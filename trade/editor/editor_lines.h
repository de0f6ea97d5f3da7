#pragma once
// EditorLines: what the document editor keeps beside the document's lines: the texts shown beside each line,
// the item cards and unit costs read for them, and the partner's last prices. The caches live as long as the
// editor, except the last prices, which belong to one partner and are forgotten when it changes.

#include <cstdint>
#include <functional>
#include <map>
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
    // Every line's texts again from the document.
    void syncEditors(const TradeDocument& document);
    void clearEditors() { editors_.clear(); }
    static LineEditors editorsOf(const DocumentLine& line);

    std::map<std::int64_t, Item>& itemCache() { return items_; }
    const std::map<std::int64_t, Item>& itemCache() const { return items_; }
    const std::map<std::int64_t, double>& costs() const { return costs_; }
    // The unit costs of the document's items not read yet, in one read; an item the read leaves out costs 0.
    void loadMissingCosts(const TradeDocument& document, const FigureRead& read);
    // The last-price cell of a line: "—" without an item or a price, else the amount. Without a partner the
    // item card's last cost; with one, the partner's last price, read in one go for every line still unknown.
    std::string lastPriceTextOf(const DocumentLine& line, const TradeDocument& document, const FigureRead& readLastPrices);
    void forgetLastPrices() { lastPrices_.clear(); }

private:
    std::vector<LineEditors> editors_;
    std::map<std::int64_t, Item> items_;
    std::map<std::int64_t, double> costs_;
    std::map<std::int64_t, double> lastPrices_;
};

}  // namespace tesvar
