#pragma once
// A company file for the trading document tests: the catalogue file with three warehouses, the accounts the
// journals post to, one customer and one vendor with their accounts, and a document service over it with
// the settings and scopes a test gives. `FailingGateway` passes everything to the file and fails the n-th
// statement, so a test can break a save at each of its steps in turn.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/testing/forwarding_gateway.h"
#include "inventory/tests/catalogue_fixture.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/trading_document.h"

namespace tesvar::testing {

class FailingGateway : public ForwardingGateway {
public:
    using ForwardingGateway::ForwardingGateway;
};

using TradeSettings = std::map<std::string, std::string>;

class TradeBook {
public:
    explicit TradeBook(std::map<std::string, std::string> settings = {});

    CatalogueFile& file() { return file_; }
    LocalDatabase& db() { return file_.db(); }
    void setSetting(const std::string& key, const std::string& value) { settings_[key] = value; }
    InventoryContext context() const;
    // A service over the file (or another gateway over it) with the current settings.
    std::unique_ptr<DocumentService> service(DataGateway* gateway = nullptr, EInvoiceQueue* queue = nullptr,
                                             std::optional<InventoryContext> context = std::nullopt);

    std::int64_t addItem(const std::string& code, const ValueMap& columns = {});
    // Receives qty of the item into warehouse 1 at the unit cost with a posted purchase.
    void receive(std::int64_t item, double qty, double unitCost, std::int64_t warehouse = 1);

    std::int64_t customer() const { return customer_; }
    std::int64_t vendor() const { return vendor_; }

    std::int64_t count(const std::string& sql, const Args& args = {}) { return file_.count(sql, args); }
    Rows rows(const std::string& sql, const Args& args = {}) { return db().query(sql, args); }
    double stockQty(std::int64_t item, std::int64_t warehouse = 1);
    // Σ debit − Σ credit over every journal line.
    double trialDifference();

private:
    CatalogueFile file_;
    std::map<std::string, std::string> settings_;
    std::int64_t customer_ = 0, vendor_ = 0;
};

// What a refused call tells the user: a PostingError's message, any other error's text; empty when it ran.
std::string refusalMessage(const std::function<void()>& call);

// A document of one kind with lines (item, qty, price) in warehouse 1, dated 2026-01-10.
DocumentLine itemLine(std::int64_t item, double qty, double price, double taxRate = 0, std::string name = "مادة");
TradeDocument doc(const std::string& kind, std::vector<DocumentLine> lines, std::int64_t warehouse = 1);

}  // namespace tesvar::testing
