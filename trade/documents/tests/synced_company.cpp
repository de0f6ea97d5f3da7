/*
 * Builds a company in a local book, copies its closed file to the test server, then hands out
 * devices that reach that server through the proxy. The stock readers go through `direct`, so
 * replies lost on the proxy never touch what a test checks. The two retry helpers drive a device
 * by hand over the lossy link.
 */
#include "trade/documents/tests/synced_company.h"

#include <filesystem>

#include "core/errors/errors.h"

namespace tesvar::testing {

namespace fs = std::filesystem;

SyncedCompany::SyncedCompany(std::map<std::string, std::string> settings, const std::function<void(TradeBook&)>& prepare)
    : book(std::move(settings)) {
    for (int i = 1; i <= 3; ++i) items.push_back(book.addItem("P" + std::to_string(i)));
    book.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('sequences.per_terminal', '1')");
    // Accounts a journal can post to.
    cash = queryInt(book.db(), "SELECT id FROM accounts WHERE code = '1311'");
    bank = queryInt(book.db(), "SELECT id FROM accounts WHERE code = '1321'");
    if (prepare) prepare(book);
    // The company travels as a plain file copy, so every write, those of `prepare` included, has
    // to be done and the book closed first.
    book.db().close();
    fs::copy_file(book.file().path(), server.companyFile());
    direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
}

SyncedCompany::Device SyncedCompany::device(int n, ServerDatabase::Options link) {
    Device d;
    // The letter repeats every 16 devices and the last digit every 10: n = 11 gives sixteen 5s and
    // then 0001, while n = 1 gives sixteen Bs and 0001.
    d.code = std::string(16, "ABCDEF0123456789"[n % 16]) + "000" + std::to_string(n % 10);
    SyncedDatabase::Options options{.scheduler = false};
    options.deviceCode = [code = d.code] { return code; };
    const fs::path where = folder.path() / ("device" + std::to_string(n));
    options.branchFolder = [where] { return where; };
    options.pendingFile = (where / "pending.json").string();
    d.db = std::make_unique<SyncedDatabase>(
        std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany, std::move(link)), options);
    d.db->open();
    d.db->waitForBackgroundWork();  // its first copy
    d.context = book.context();
    // The settings are behind a shared pointer, so each device changes its own copy; writing
    // through the book's would give every device the last code.
    auto deviceSettings = std::make_shared<LedgerSettings>(*d.context.ledger.settings);
    (*deviceSettings)["device.code"] = d.code;
    d.context.ledger.settings = deviceSettings;
    // The services hold the gateway's raw pointer, which stays valid when the Device is moved
    // because the gateway itself is on the heap.
    d.documents = std::make_unique<DocumentService>(d.db.get(), d.context, nullptr);
    d.journals = std::make_unique<JournalService>(d.db.get(), d.context.ledger);
    return d;
}

double SyncedCompany::serverQty(std::int64_t item) {
    return queryDouble(*direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item});
}

double SyncedCompany::serverMovesQty(std::int64_t item) {
    return queryDouble(*direct, "SELECT COALESCE(SUM(qty_in - qty_out), 0) FROM stock_moves WHERE item_id = ? AND warehouse_id = 1",
                       {item});
}

bool linkBack(SyncedCompany::Device& device) {
    for (int attempt = 0; attempt < 20; ++attempt)
        if (device.db->reconnectAndReplay()) return true;
    return false;
}

bool catchUp(SyncedCompany::Device& device) {
    // A false result and an unreachable server each use up one of the 20 attempts; any other
    // exception reaches the test.
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            if (device.db->pullFeed()) return true;
        } catch (const ServerUnreachableException&) {
        }
    }
    return false;
}

}  // namespace tesvar::testing
