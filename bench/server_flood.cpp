// A bounded hostile-load run against one data server on 127.0.0.1, with its figures:
// 1. company A gets 36 slow selects (about 2 s each) at once while company B pings every 50 ms: B's ping
//    latency, and how A's requests ended (served, or told at once that the server is busy);
// 2. 40 connections send a request head one header line a second while B pings: B's ping latency, and
//    when the server cut the slow heads;
// 3. a select of a 20 MB blob: its answer and how much the server's memory peak grew.
//
//   tesvar-load-flood [slow-selects] [slow-connections]

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "dataserver/testing/test_server.h"

using namespace tesvar;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;
using testing::TestDataServer;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

httplib::Headers headersFor(const char* key, const char* company) { return {{"x-api-key", key}, {"x-company", company}}; }

int select(int port, const std::string& sql) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(120, 0);
    auto r = c.Post("/api/select", headersFor(TestDataServer::kKey, TestDataServer::kCompany),
                    Json({{"sql", sql}, {"args", Json::array()}}).dump(), "application/json");
    return r ? r->status : 0;
}

// Pings company B every 50 ms until stop; returns the latencies (a failed ping counts as its full wait).
std::vector<double> pingWhile(int port, const std::atomic<bool>& stop, std::atomic<int>& failed) {
    std::vector<double> out;
    while (!stop) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        const auto t = Clock::now();
        auto r = c.Get("/api/ping", headersFor(TestDataServer::kOtherKey, TestDataServer::kOtherCompany));
        out.push_back(ms(Clock::now() - t));
        if (!r || r->status != 200) ++failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out;
}

void report(const char* what, std::vector<double> v, int failed) {
    std::sort(v.begin(), v.end());
    const auto pct = [&](double p) { return v.empty() ? 0.0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))]; };
    std::printf("%s: %zu pings, %d failed; latency ms p50 %.2f  p99 %.2f  max %.2f\n", what, v.size(), failed, pct(0.5), pct(0.99),
                pct(1.0));
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const int selects = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 200) : 36;
    const int slowConnections = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 60) : 40;
    TestDataServer server;
    const int port = server.port();

    // A select of about 2 s on this machine.
    std::int64_t rows = 1000000;
    {
        const auto t = Clock::now();
        select(port, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(rows) + ") SELECT COUNT(*) FROM c");
        rows = std::max<std::int64_t>(1000, static_cast<std::int64_t>(static_cast<double>(rows) * 2000.0 / std::max(1.0, ms(Clock::now() - t))));
    }
    const std::string slow = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(rows) + ") SELECT COUNT(*) FROM c";

    {
        std::atomic<bool> stop{false};
        std::atomic<int> failed{0};
        std::vector<double> latencies;
        std::thread pinger([&] { latencies = pingWhile(port, stop, failed); });
        std::mutex m;
        std::vector<std::pair<int, double>> ends;
        std::vector<std::thread> flood;
        const auto start = Clock::now();
        for (int i = 0; i < selects; ++i) {
            flood.emplace_back([&] {
                const int status = select(port, slow);
                std::lock_guard lock(m);
                ends.emplace_back(status, ms(Clock::now() - start));
            });
        }
        for (auto& t : flood) t.join();
        stop = true;
        pinger.join();
        int served = 0, busy = 0, other = 0;
        double busyLatest = 0, servedLatest = 0;
        for (const auto& [status, at] : ends) {
            if (status == 200) {
                ++served;
                servedLatest = std::max(servedLatest, at);
            } else if (status == 503) {
                ++busy;
                busyLatest = std::max(busyLatest, at);
            } else {
                ++other;
            }
        }
        std::printf("flood: %d slow selects (%lld rows each) to A: %d served (last after %.0f ms), %d busy (last answered after %.0f ms), %d other\n",
                    selects, static_cast<long long>(rows), served, servedLatest, busy, busyLatest, other);
        report("  B's ping during the flood", latencies, failed);
    }

    {
        std::atomic<bool> stop{false};
        std::atomic<int> failed{0};
        std::vector<double> latencies;
        std::thread pinger([&] { latencies = pingWhile(port, stop, failed); });
        std::vector<int> fds;
        for (int i = 0; i < slowConnections; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) fds.push_back(fd);
            else ::close(fd);
        }
        const auto start = Clock::now();
        std::vector<double> cutAfter(fds.size(), -1);
        const std::string first = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (int fd : fds) ::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
        for (int second = 0; second < 10; ++second) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const std::string line = "x-line-" + std::to_string(second) + ": 1\r\n";
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (cutAfter[i] >= 0) continue;
                char b[512];
                const ssize_t n = ::recv(fds[i], b, sizeof b, MSG_DONTWAIT);
                if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ||
                    ::send(fds[i], line.data(), line.size(), MSG_NOSIGNAL) < 0)
                    cutAfter[i] = ms(Clock::now() - start);
            }
        }
        stop = true;
        pinger.join();
        int cut = 0;
        double latest = 0;
        for (double c : cutAfter)
            if (c >= 0) {
                ++cut;
                latest = std::max(latest, c);
            }
        std::printf("slow heads: %zu connections sending one header line a second: %d cut by the server (the last seen after %.0f ms)\n",
                    fds.size(), cut, latest);
        report("  B's ping meanwhile", latencies, failed);
        for (int fd : fds) ::close(fd);
    }

    {
        const long before = peakKb();
        const auto t = Clock::now();
        const int status = select(port, "SELECT randomblob(20000000) AS b");
        std::printf("select of a 20 MB blob: status %d after %.0f ms; the process's memory peak grew by %ld MB (64 MiB reply limit)\n",
                    status, ms(Clock::now() - t), (peakKb() - before) / 1024);
    }
    return 0;
}
