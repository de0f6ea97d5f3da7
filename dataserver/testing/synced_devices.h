#pragma once
// Devices of one company for tests of acts that must happen once: each device is its own synced gateway with
// its own device copy and device code, and reaches the test data server through a fault proxy, so a test can
// let both save at once (online), cut one or both off (offline) and link them back over a link that loses
// replies. Nothing waits on wall time: a resend goes at once, and saves "at once" start from one latch.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"

namespace tesvar::testing {

class SyncedDevices {
public:
    // The company file becomes the server's company database (it must be closed).
    explicit SyncedDevices(const std::filesystem::path& companyFile) {
        std::filesystem::copy_file(companyFile, server.companyFile());
        direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    }
    // An empty company database on the server, to be filled through `direct`.
    SyncedDevices() { direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany); }

    // Device n: its copy is downloaded before it is handed back. `throughProxy` false: it reaches the server
    // straight, so that it can work while the proxy holds or cuts the others (a proxy rule may run its saves).
    // `clock`: the gateway's clock, when the test moves it (its copy grows stale only as the test says);
    // `pause`: the wait before a resend (none: it goes at once), when the test moves that clock by it;
    // `timeLimit`: every request's limit, for a test whose link answers nothing.
    std::shared_ptr<SyncedDatabase> device(int n, bool throughProxy = true, SyncClock clock = {},
                                           std::function<void(std::chrono::milliseconds)> pause = {},
                                           std::optional<std::chrono::milliseconds> timeLimit = {}) {
        SyncedDatabase::Options options{.scheduler = false};
        if (clock) options.clock = std::move(clock);
        const std::string code = std::string(16, "ABCDEF0123456789"[n % 16]) + "000" + std::to_string(n % 10);
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / ("device" + std::to_string(n));
        options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        options.pause = pause ? std::move(pause) : [](std::chrono::milliseconds) {};
        ServerDatabase::Options link;
        link.timeLimit = timeLimit;
        auto db = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(throughProxy ? proxy.url() : server.url(), TestDataServer::kKey, TestDataServer::kCompany, link),
            options);
        db->open();
        db->waitForBackgroundWork();
        return db;
    }

    // From now on one request in `oneIn` on the save and link-back paths, drawn from `seed`, loses its reply
    // after the server ran it or its connection before; a request id loses its reply once at most.
    void loseReplies(std::uint32_t seed, int oneIn) {
        struct Draw {
            std::mt19937 random;
            std::set<std::string> idsLost;
        };
        auto draw = std::make_shared<Draw>(Draw{std::mt19937(seed), {}});
        auto count = lost;
        proxy.rule([draw, count, oneIn](const FaultProxy::Request& r, std::size_t) {
            static const std::set<std::string> paths = {"/api/commit", "/api/batch", "/api/exec", "/api/pull", "/api/sync"};
            if (!paths.count(r.path.substr(0, r.path.find('?')))) return FaultProxy::Action::forward;
            const std::uint32_t n = draw->random();
            if (n % static_cast<std::uint32_t>(oneIn) != 0) return FaultProxy::Action::forward;
            const std::string id = r.header("x-request-id");
            if (!id.empty() && !draw->idsLost.insert(id).second) return FaultProxy::Action::forward;
            ++*count;
            return (n >> 16) % 2 ? FaultProxy::Action::dropAfterForwarding : FaultProxy::Action::dropBeforeForwarding;
        });
    }
    void mend() { proxy.rule({}); }
    // The open conflicts as text, for a failure message.
    std::string conflicts() {
        std::string out;
        for (const Row& r : direct->query("SELECT tbl, pk, col, kind, local, server FROM _sync_conflicts WHERE status = 'open'"))
            out += "\n" + r.text("tbl") + " " + r.text("pk") + " " + r.text("col") + " " + r.text("kind") + " " +
                   r.text("local").substr(0, 80) + " | " + r.text("server").substr(0, 80);
        return out;
    }

    TestDataServer server;
    FaultProxy proxy{server.port()};
    TempFolder folder;
    std::unique_ptr<ServerDatabase> direct;
    std::shared_ptr<std::atomic<int>> lost = std::make_shared<std::atomic<int>>(0);
};

// The rows of a company database whose parent record is not there, as text ("" when none): a column
// <name>_id of any table pointing to an id that no row of the table <name>s holds (0 and NULL point nowhere).
inline std::string orphanRows(const std::filesystem::path& file) {
    LocalDatabase db(file.string(), LocalDatabase::Options{.separateConnection = true});
    db.open();
    // Every table's columns in one read of the schema, in the order each table declares them.
    std::map<std::string, std::vector<std::string>> columns;
    std::set<std::string> idKeyed;  // tables whose key is their column id
    for (const Row& c : db.query("SELECT m.name AS tbl, p.name AS col, p.pk AS pk FROM sqlite_master m, pragma_table_info(m.name) p "
                                 "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' AND m.name NOT LIKE '\\_%' ESCAPE '\\' "
                                 "ORDER BY m.name, p.cid")) {
        columns[c.text("tbl")].push_back(c.text("col"));
        if (c.text("col") == "id" && c["pk"].intValue() == 1) idKeyed.insert(c.text("tbl"));
    }
    std::string out;
    for (const auto& [table, names] : columns) {
        for (const std::string& column : names) {
            if (column.size() <= 3 || column.compare(column.size() - 3, 3, "_id") != 0) continue;
            const std::string parent = column.substr(0, column.size() - 3) + "s";
            if (!columns.count(parent) || parent == table || !idKeyed.count(parent)) continue;
            const std::int64_t n = queryInt(db, "SELECT COUNT(*) FROM \"" + table + "\" WHERE \"" + column + "\" IS NOT NULL AND \"" + column +
                                                    "\" <> 0 AND \"" + column + "\" NOT IN (SELECT id FROM \"" + parent + "\")");
            if (n > 0) out += table + "." + column + " → " + parent + ": " + std::to_string(n) + "\n";
        }
    }
    db.close();
    return out;
}

// Links a device back over a lossy link, trying again as its own schedule would.
inline bool linkBack(SyncedDatabase& device) {
    for (int attempt = 0; attempt < 20; ++attempt)
        if (device.reconnectAndReplay()) return true;
    return false;
}

// Brings a device's copy up to the server; a pull whose reply was lost is asked again.
inline bool catchUp(SyncedDatabase& device) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            if (device.pullFeed()) return true;
        } catch (const ServerUnreachableException&) {
        }
    }
    return false;
}

// Runs act(i) for every i below n on threads let go together; the first failure text of each, "" when none.
inline std::vector<std::string> atOnce(std::size_t n, const std::function<void(std::size_t)>& act) {
    std::vector<std::string> failures(n);
    std::vector<std::thread> threads;
    std::latch start(static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                act(i);
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    for (auto& t : threads) t.join();
    return failures;
}

// How two devices meet over one act: both online at the same moment, the second cut off, or both cut off.
enum class Link { bothOnline, secondOffline, bothOffline };

// Both devices do act(i): at once while online; else with the second (or both) cut off, the first device
// first, then `meanwhile` (more work of the second device while it is cut off), then both link back in turn
// over a link that loses replies. How many acts went through on their own device.
inline int bothDo(SyncedDevices& devices, const std::shared_ptr<SyncedDatabase> (&gateways)[2], Link link,
                  const std::function<void(std::size_t)>& act, const std::function<void()>& meanwhile = {}) {
    int done = 0;
    if (link == Link::bothOnline) {
        for (const std::string& failure : atOnce(2, act)) done += failure.empty() ? 1 : 0;
        return done;
    }
    devices.loseReplies(17, 5);
    if (!gateways[1]->switchToDeviceCopy()) throw std::runtime_error("the second device did not go offline");
    if (link == Link::bothOffline && !gateways[0]->switchToDeviceCopy()) throw std::runtime_error("the first device did not go offline");
    for (std::size_t i = 0; i < 2; ++i) {
        act(i);
        ++done;
    }
    if (meanwhile) meanwhile();
    for (const auto& g : gateways)
        if (!linkBack(*g)) throw std::runtime_error("a device did not link back");
    devices.mend();
    return done;
}

// Devices 1 and 2 with a service context each: the context reads through its device, user 1 holds every right.
template <class Context>
void twoDevices(SyncedDevices& devices, std::shared_ptr<SyncedDatabase> (&gateways)[2], Context (&contexts)[2]) {
    for (int n = 0; n < 2; ++n) {
        gateways[n] = devices.device(n + 1);
        contexts[n].gateway = gateways[n];
        contexts[n].hasPermission = [](std::string_view) { return true; };
        contexts[n].userId = 1;
    }
}

}  // namespace tesvar::testing
