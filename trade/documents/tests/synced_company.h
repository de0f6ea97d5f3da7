#pragma once
// A company on the data server on loopback and devices as separate synced gateways over it: each device has
// its own device copy, device code and services, and reaches the server through a proxy that a test may make
// lose replies. The trading documents' tests of several devices, and the editor's, share it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accounting/journals/journal_service.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"
#include "inventory/catalogue/inventory_context.h"
#include "trade/documents/document_service.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {

// The company every device works on: three items, per-terminal numbering switched on as linking a device
// does, and the file put on the server as its company database. `prepare` adds to the book before the file
// goes to the server.
class SyncedCompany {
public:
    explicit SyncedCompany(std::map<std::string, std::string> settings = {},
                           const std::function<void(TradeBook&)>& prepare = {});

    struct Device {
        std::string code;
        std::unique_ptr<SyncedDatabase> db;
        // The book's context with the device's code in its settings.
        InventoryContext context;
        std::unique_ptr<DocumentService> documents;
        std::unique_ptr<JournalService> journals;
    };

    // Device n: its own gateway (`link` its options, such as the device's own clock), copy folder and device
    // code, and services with that code in their settings.
    Device device(int n, ServerDatabase::Options link = {});

    double serverQty(std::int64_t item);
    double serverMovesQty(std::int64_t item);

    TestDataServer server;
    // Every device reaches the server through it; `direct` does not.
    FaultProxy proxy{server.port()};
    TradeBook book;
    std::vector<std::int64_t> items;
    std::int64_t cash = 0, bank = 0;
    std::unique_ptr<ServerDatabase> direct;
    TempFolder folder;
};

// Links a device back over a lossy link: a link-back whose reply was lost is tried again, as the device's
// own schedule would.
bool linkBack(SyncedCompany::Device& device);

// Brings a device's copy up to the server over a lossy link: a pull whose reply was lost is asked again.
bool catchUp(SyncedCompany::Device& device);

}  // namespace tesvar::testing
