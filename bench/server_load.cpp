// A bounded load run: N clients (default 16), each with its own ServerDatabase, against one data server on
// 127.0.0.1 for a fixed time (default 30 s). Every client inserts rows it numbers itself, runs small batches
// and reads back; at the end every acknowledged row must be on the server exactly once.
//
//   tesvar-load-server [clients] [seconds]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "database/gateway/server_database.h"
#include "dataserver/testing/test_server.h"
#include "core/errors/errors.h"

using namespace tesvar;
using Clock = std::chrono::steady_clock;

// Creates one table on the server and lets the client threads work on it until a shared deadline,
// each counting in n the rows whose insert returned without an error. After the joins a new
// ServerDatabase compares those counts with the table; the exit code is 0 only if no request
// failed and the counts agree. Each thread writes its own slot of acknowledged, so that vector
// needs no lock, while the latency list does.
int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
    const int seconds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 600) : 30;

    testing::TestDataServer server;
    {
        ServerDatabase setup(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
        // UNIQUE (client, n) turns a number sent twice into a failed request instead of a silent
        // duplicate.
        setup.execute("CREATE TABLE load (id INTEGER PRIMARY KEY AUTOINCREMENT, client INTEGER NOT NULL, n INTEGER NOT NULL, UNIQUE (client, n))");
    }

    std::atomic<long> requests{0}, failures{0};
    std::vector<long> acknowledged(static_cast<std::size_t>(clients), 0);
    std::mutex latencyMutex;
    std::vector<double> latencies;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);

    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            ServerDatabase db(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
            std::vector<double> mine;
            long n = 0;
            for (int round = 0; Clock::now() < deadline; ++round) {
                const auto start = Clock::now();
                try {
                    // Ten rounds make a cycle: five single inserts (0, 2, 4, 6, 8), four reads (1,
                    // 3, 5, 7) and one batch of 20, so 25 rows when nothing fails. The batch test
                    // has to come first, because 9 is odd and would otherwise be a read.
                    if (round % 10 == 9) {
                        std::vector<SqlStatement> batch;
                        for (int i = 0; i < 20; ++i) batch.push_back({"INSERT INTO load (client, n) VALUES (?, ?)", {c, n + i}});
                        db.batch(batch);
                        n += 20;
                    } else if (round % 2 == 0) {
                        db.execute("INSERT INTO load (client, n) VALUES (?, ?)", {c, n});
                        // n moves only after execute returns; if it throws, the next insert uses
                        // the same number again.
                        ++n;
                    } else {
                        const auto rows = db.query("SELECT COUNT(*) AS k FROM load WHERE client = ?", {c});
                        if (rows.empty() || rows[0]["k"].intValue() != n) {
                            std::fprintf(stderr, "client %d reads %lld rows, expected %ld\n", c,
                                         rows.empty() ? -1LL : static_cast<long long>(rows[0]["k"].intValue()), n);
                            ++failures;
                        }
                    }
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "client %d: %s\n", c, e.what());
                    ++failures;
                }
                ++requests;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
            acknowledged[static_cast<std::size_t>(c)] = n;
            // Each thread merges its own list once, after its last request, so no measured time
            // includes waiting for this lock.
            std::lock_guard lock(latencyMutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();

    ServerDatabase check(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    long lost = 0;
    for (int c = 0; c < clients; ++c) {
        const auto rows = check.query("SELECT COUNT(*) AS k, COUNT(DISTINCT n) AS d, MAX(n) AS m FROM load WHERE client = ?", {c});
        const long k = static_cast<long>(rows[0]["k"].intValue());
        const long expected = acknowledged[static_cast<std::size_t>(c)];
        // With 100 rows acknowledged, 98 stored count as 2 lost; a surplus counts too, since the
        // difference is taken without its sign.
        if (k != expected || rows[0]["d"].intValue() != k) lost += std::labs(expected - k) + (k - static_cast<long>(rows[0]["d"].intValue()));
    }
    std::sort(latencies.begin(), latencies.end());
    // The index is cut to a whole number: with 1000 latencies p99 is element 989 (0.99 * 999 =
    // 989.01), and p = 1 gives the last.
    const auto pct = [&](double p) { return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(p * (latencies.size() - 1))]; };
    long rows = 0;
    for (long a : acknowledged) rows += a;
    std::printf("clients %d, %d s: %ld requests (%.0f/s), %ld rows written, failed requests %ld, lost rows %ld\n", clients,
                seconds, requests.load(), requests.load() / static_cast<double>(seconds), rows, failures.load(), lost);
    std::printf("latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", pct(0.5), pct(0.9), pct(0.99), pct(1.0));
    return failures.load() == 0 && lost == 0 ? 0 : 1;
}
