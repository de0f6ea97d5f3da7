#pragma once
// A company file for the stock tests: the catalogue file with three warehouses and the accounts the
// document journal posts to, a document writer in miniature that runs the engine inside one transaction
// (and, when asked, posts the document's journal as the real writer does), and readers of the stock tables.
// `HeldWritesGateway` is the gateway of the data-server mode: inside a transaction its writes wait for the
// commit and its reads do not see them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/format/numbers.h"
#include "inventory/stock/stock_engine.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar::testing {

class HeldWritesGateway : public ForwardingGateway {
public:
    explicit HeldWritesGateway(DataGateway& inner) : ForwardingGateway(inner, "held writes") {}
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        if (depth_ > 0) {
            held_.emplace_back(std::string(sql), args);
            return 0;
        }
        return ForwardingGateway::execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        if (depth_ > 0) held_.insert(held_.end(), statements.begin(), statements.end());
        else ForwardingGateway::batch(statements);
    }
    bool isRemote() const override { return true; }
    bool readsSeeOwnWrites() const override { return depth_ == 0; }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>&) override {
        if (depth_ > 0) return body();
        ++depth_;
        try {
            body();
        } catch (...) {
            --depth_;
            held_.clear();
            throw;
        }
        --depth_;
        std::vector<SqlStatement> writes;
        writes.swap(held_);
        if (!writes.empty()) inner().batch(writes);
    }

private:
    int depth_ = 0;
    std::vector<SqlStatement> held_;
};

using Settings = std::map<std::string, std::string>;

struct StockRow {
    double qty = 0;
    double avg = 0;
    bool exists = false;
};

class StockBook {
public:
    // Warehouses 1, 2 and 3 exist; the settings are the engine's (cost method, negative stock, tailoring…).
    explicit StockBook(std::map<std::string, std::string> settings = {}, bool heldWrites = false);

    CatalogueFile& file() { return file_; }
    DataGateway& gateway() { return held_ ? static_cast<DataGateway&>(*held_) : file_.db(); }
    LedgerContext context() const;
    void setSetting(const std::string& key, const std::string& value);

    std::int64_t addItem(const std::string& code, const ValueMap& columns = {});

    // A new document id for each new document.
    std::int64_t newDocumentId() { return ++lastDocId_; }
    // Saves the document's stock (a fresh engine per save, as a screen's document service would) and, with
    // `post`, its journal in the same transaction, as the writer does. Returns the costing.
    DocumentCosting save(const StockDocument& document, std::int64_t docId, bool existing = false, bool post = false);
    void remove(std::int64_t docId);

    StockRow stock(std::int64_t item, std::int64_t warehouse);
    double movesSum(std::int64_t item, std::int64_t warehouse);
    double layersLeft(std::int64_t item, std::int64_t warehouse);
    double layersValue(std::int64_t item, std::int64_t warehouse);
    double itemCost(std::int64_t item, const std::string& column);
    std::int64_t count(const std::string& sql, const Args& args = {}) { return file_.count(sql, args); }
    Rows rows(const std::string& sql, const Args& args = {}) { return file_.db().query(sql, args); }
    // The balance of account 1232 (inventory) from the journals.
    double inventoryBalance();

private:
    CatalogueFile file_;
    std::map<std::string, std::string> settings_;
    std::unique_ptr<HeldWritesGateway> held_;
    std::int64_t lastDocId_ = 1000;
    std::int64_t partnerId_ = 0;
};

// Shorthands for documents of one line.
StockLine line(std::int64_t item, double qty, double price = 0, std::string serial = {});
StockDocument document(std::string kind, std::vector<StockLine> lines, std::int64_t warehouse = 1,
                       std::optional<std::int64_t> warehouseTo = std::nullopt, std::string date = "2026-01-10");

}  // namespace tesvar::testing
