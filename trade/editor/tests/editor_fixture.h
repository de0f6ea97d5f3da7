/*
 * Runs a DocumentEditor without a screen: EditorBook supplies the database, items and context, and
 * RecordingHost replies where dialogs would open. A test adds its items and sets the host's
 * answers before the editor acts, since each question is answered at once from the host's fields.
 * Editors made by one book share its host, so their toasts and questions pile up in the same
 * lists. They also hold a pointer to the book's database, so the book has to outlive them.
 */
#pragma once
// A document editor on a real company file: the trading documents' book (warehouses, accounts, a customer
// and a vendor), items with barcodes and prices, and a host that records the toasts and answers the
// questions and dialogs as the test says.

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/catalogue/item_service.h"
#include "trade/documents/tests/trade_fixture.h"
#include "trade/editor/document_editor.h"
#include "trade/partners/partner_service.h"

namespace tesvar::testing {

class RecordingHost : public EditorHost {
public:
    bool confirm(const std::string& title, const std::string& message, const std::string&) override {
        questions.push_back(title + " | " + message);
        return answer;
    }
    void toast(const std::string& text, bool error) override { toasts.push_back({text, error}); }
    std::optional<double> askLineValue(const std::string& title, double, const ItemStockInfo& info) override {
        valueTitles.push_back(title);
        lastInfo = info;
        // An empty queue and a queued nullopt both answer with no value: with values {5, nullopt}
        // the first question gets 5, the second and all later ones nothing.
        if (values.empty()) return std::nullopt;
        auto v = values.front();
        values.pop_front();
        return v;
    }
    std::optional<std::vector<std::string>> askSerials(const std::string&, const std::vector<std::string>&, int count,
                                                       bool) override {
        serialCounts.push_back(count);
        // Not used up as values is: every call gets the same list, whatever count was asked, and
        // nullopt while the test has set none.
        return serials;
    }

    struct Toast {
        std::string text;
        bool error = false;
    };
    std::string lastToast() const { return toasts.empty() ? std::string() : toasts.back().text; }
    bool lastWasError() const { return !toasts.empty() && toasts.back().error; }

    bool answer = true;
    std::vector<std::string> questions;
    std::vector<Toast> toasts;
    std::deque<std::optional<double>> values;
    std::vector<std::string> valueTitles;
    ItemStockInfo lastInfo;
    std::optional<std::vector<std::string>> serials;
    std::vector<int> serialCounts;
};

class EditorBook : public TradeBook {
public:
    // A map passed in replaces the default whole, so a test with its own settings repeats
    // tax.enabled to keep it.
    explicit EditorBook(std::map<std::string, std::string> settings = {{"tax.enabled", "1"}}) : TradeBook(std::move(settings)) {
        db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال سعودي', 1, 1)");
    }
    // An item with a barcode, a sale price (level 1) and a VAT rate.
    std::int64_t item(const std::string& code, const std::string& barcode, double price, double vat = 15,
                      const ValueMap& more = {}) {
        ValueMap columns = more;
        columns.emplace_back("barcode1", barcode);
        columns.emplace_back("tax_rate", vat);
        const auto id = addItem(code, columns);
        db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, ?)", {id, price});
        return id;
    }
    std::unique_ptr<DocumentEditor> editor(EditorOpening opening, EditorSession session = {},
                                           std::optional<InventoryContext> ctx = std::nullopt) {
        auto e = std::make_unique<DocumentEditor>(&db(), ctx ? *ctx : context(), session, std::move(opening), host);
        // Loaded here, so callers don't call load() themselves.
        e->load();
        return e;
    }
    std::unique_ptr<DocumentEditor> editor(const std::string& kind) { return editor(EditorOpening{kind}); }
    // A context whose user holds only the given rights.
    InventoryContext contextWith(std::vector<std::string> rights) const {
        InventoryContext c = context();
        // Holds its own copy of the list, since the function outlives the parameter; an empty list
        // refuses every right.
        c.ledger.hasPermission = [rights](std::string_view key) {
            return std::find(rights.begin(), rights.end(), key) != rights.end();
        };
        return c;
    }

    RecordingHost host;
};

}  // namespace tesvar::testing
