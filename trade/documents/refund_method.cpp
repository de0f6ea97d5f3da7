/*
 * Adds up a sale's payment rows per method, then settles on one method by elimination: none, a
 * single one, cash, the largest.
 */
#include "trade/documents/refund_method.h"

#include <map>
#include <vector>

#include "database/gateway/data_gateway.h"

namespace tesvar {

std::string refundMethodOfSale(DataGateway& gateway, std::int64_t saleId, const std::string& saleMethod, Halalas refund) {
    const std::string fallback = saleMethod.empty() ? std::string("cash") : saleMethod;
    // The ways in the order the sale took them, each with what it took.
    std::vector<std::string> order;
    std::map<std::string, Halalas> took;
    for (const Row& r : gateway.query("SELECT method, amount FROM invoice_payments WHERE invoice_id = ? ORDER BY id", {saleId})) {
        const std::string method = r.text("method");
        if (method.empty() || method == "credit") continue;
        if (!took.count(method)) order.push_back(method);
        took[method] += toHalalas(r.number("amount"));
    }
    if (order.empty()) return fallback;
    if (order.size() == 1) return order.front();
    // Example: cash 30.00 and card 70.00 refund 30.00 as cash, but 50.00 as card.
    if (took.count("cash") && took["cash"] >= refund) return "cash";
    std::string most = order.front();
    // Walks `order`, not the map, and compares strictly, so on a tie the method taken first stays.
    for (const std::string& m : order)
        if (took[m] > took[most]) most = m;
    return most;
}

}  // namespace tesvar
