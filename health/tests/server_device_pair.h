#pragma once
// Two PCs of one company on the data server, for tests. Each has its own device code, so the
// server grants each its own id block, and its own device copy folder; the block is loaded before the
// first save and no background thread runs. Gateways made from one profile in one process would share
// the machine's device code and copy, and could both take their ids from the same block.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/synced_computer.h"
#include "dataserver/testing/test_server.h"

namespace tesvar::testing {

class ServerDevicePair {
public:
    explicit ServerDevicePair(const TestDataServer& server) {
        const char* codes[2] = {"HEALTH0001", "HEALTH0002"};
        for (int i = 0; i < 2; ++i) devices_[i] = open(server, codes[i]);
    }
    ~ServerDevicePair() {
        for (auto& device : devices_)
            if (device) device->close();
    }
    ServerDevicePair(const ServerDevicePair&) = delete;
    ServerDevicePair& operator=(const ServerDevicePair&) = delete;

    std::shared_ptr<SyncedDatabase>& operator[](int i) { return devices_[i]; }
    std::shared_ptr<SyncedDatabase>* begin() { return devices_; }
    std::shared_ptr<SyncedDatabase>* end() { return devices_ + 2; }
    // Moves the devices' clock past the time a device copy counts as current, so the next read on either
    // device sees what the other one saved meanwhile.
    void letCopiesAge() { clock_.advance(SyncedDatabase::kCopyFreshFor + std::chrono::seconds(1)); }

private:
    std::shared_ptr<SyncedDatabase> open(const TestDataServer& server, const std::string& code) {
        return openSyncedComputer(server, folder_, clock_, code);
    }

    TempFolder folder_;
    ManualClock clock_;
    std::shared_ptr<SyncedDatabase> devices_[2];
};

}  // namespace tesvar::testing
