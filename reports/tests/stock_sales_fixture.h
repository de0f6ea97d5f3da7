#pragma once
// A company file for the stock and sales reports: items, warehouses, stock rows and issues, and sales
// documents with their lines, partner, branch, cost centre and writer, written as the trade screens store them.

#include <cstdint>
#include <optional>
#include <string>

#include "inventory/tests/warehouse_fixture.h"

namespace tesvar::testing {

struct SaleDoc {
    std::string kind = "sale";
    std::string date = "2025-03-01";
    double totalBefore = 100;
    double discount = 0;
    std::string status = "posted";
    std::optional<std::int64_t> partner = std::nullopt;
    std::optional<std::int64_t> branch = std::nullopt;
    std::optional<std::int64_t> costCenter = std::nullopt;
    std::optional<std::int64_t> user = std::nullopt;
};

class StockSalesFile : public CatalogueFile {
public:
    std::int64_t invoice(const SaleDoc& doc);
    // A line of `total` with `tax`, `baseQty` base units and its stored cost.
    void line(std::int64_t invoice, std::int64_t item, double total, double tax, double baseQty, double cost);
    std::int64_t partner(const std::string& name);
    std::int64_t branch(const std::string& name);
    std::int64_t costCenter(const std::string& name);
    std::int64_t user(const std::string& username, const std::string& fullName);

private:
    int next_ = 0;
};

}  // namespace tesvar::testing
