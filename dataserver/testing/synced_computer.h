#pragma once
// One computer of a company on the test data server, for tests of two or more: its own device code (so the
// server grants it its own id block), its own device copy folder, the test's clock, no background thread and
// no real pauses. The id block is loaded before it is handed back.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"

namespace tesvar::testing {

inline std::shared_ptr<SyncedDatabase> openSyncedComputer(const TestDataServer& server, const TempFolder& folder,
                                                          ManualClock& clock, const std::string& code) {
    SyncedDatabase::Options options{.clock = clock.clock(), .scheduler = false};
    options.deviceCode = [code] { return code; };
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    auto gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    gateway->open();
    gateway->waitForBackgroundWork();
    return gateway;
}

}  // namespace tesvar::testing
