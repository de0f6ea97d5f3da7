/*
 * Gives the manufacturing tests a file to put rows into, with contexts and services that work on
 * it under chosen rights and settings. The row helpers write plain SQL and so bypass the service
 * and its checks, which lets a test set up stock or orders without running anything. A context is
 * built afresh on each call, so one file can be used under different rights in the same test. The
 * free functions make bill lines to hand to saveBom.
 */
#pragma once
// A company file for the manufacturing tests: the catalogue file with warehouses, stock, accounts and the
// rights and settings a test gives.

#include <map>
#include <set>
#include <string>

#include "inventory/manufacturing/manufacturing_service.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar::testing {

struct ManufacturingRights {
    bool itemsEdit = true;
    bool production = true;
};

class ManufacturingFile : public CatalogueFile {
public:
    InventoryContext context(const ManufacturingRights& rights = {}, std::map<std::string, std::string> settings = {},
                             IdScope warehouses = std::nullopt) {
        InventoryContext c = CatalogueFile::context({.warehouses = warehouses});
        // The rights are captured by value because the callback outlives this call. A key other
        // than these two is granted, so a test takes away just the right it names.
        c.ledger.hasPermission = [rights](std::string_view key) {
            if (key == "items.edit") return rights.itemsEdit;
            if (key == "inv.transfer") return rights.production;
            return true;
        };
        c.ledger.settings = std::make_shared<LedgerSettings>(settings.begin(), settings.end());
        return c;
    }
    ManufacturingService service(const ManufacturingRights& rights = {}, std::map<std::string, std::string> settings = {}) {
        return ManufacturingService(&db(), context(rights, std::move(settings)));
    }
    std::int64_t addWarehouse(const std::string& code, const std::string& name, bool active = true) {
        return db().execute("INSERT INTO warehouses (code, name, is_active) VALUES (?, ?, ?)", {code, name, active ? 1 : 0});
    }
    void setStock(std::int64_t item, std::int64_t warehouse, double qty, double avg) {
        db().execute("INSERT OR REPLACE INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, ?, ?)",
                     {item, warehouse, qty, avg});
    }
    std::int64_t addAccount(const std::string& code, const std::string& name) {
        return db().execute("INSERT INTO accounts (code, name) VALUES (?, ?)", {code, name});
    }
    // Inserts a finished order without running production: no stock moves, and the quantity and
    // cost columns keep what the table gives them until a test updates them.
    std::int64_t addOrder(std::int64_t bomId, const std::string& docNo, const std::string& date) {
        return db().execute("INSERT INTO prod_orders (doc_no, doc_date, bom_id, status) VALUES (?, ?, ?, 'done')",
                            {docNo, date, bomId});
    }
};

// A material line and an expense line as the card makes them.
inline BomLine materialLine(std::int64_t item, double qty, const std::string& name = {}) {
    BomLine l;
    l.itemId = item;
    l.itemName = name;
    l.qty = qty;
    return l;
}
inline BomLine expenseLine(std::string_view kind, double cost, const std::string& note) {
    BomLine l;
    l.kind = std::string(kind);
    // With a quantity of 1 the line amounts to its cost.
    l.qty = 1;
    l.cost = cost;
    l.note = note;
    return l;
}

}  // namespace tesvar::testing
