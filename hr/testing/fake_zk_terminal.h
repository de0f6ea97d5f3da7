#pragma once
// A ZKTeco terminal on 127.0.0.1 for the device tests: TCP and UDP on one ephemeral port, speaking the
// community-documented standalone protocol (frames, sessions, comm-key answer, options, clock, counts, buffered
// reads of the user and attendance buffers, enable and disable). Switches make it fail the ways real terminals
// and wrong peers do. It serves on its own thread; the test reads what it saw through the accessors.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hr/attendance/attendance_records.h"

namespace tesvar::testing {

class FakeZkTerminal {
public:
    struct Switches {
        std::optional<std::uint32_t> commKey;  // none: no key is asked for
        bool listenTcp = true;                 // false: TCP is refused, UDP answers
        bool notZk = false;                    // TCP answers with bytes that are no ZKTeco frame
        std::set<std::uint16_t> silent;        // commands never answered
        bool inlineBuffer = false;             // a prepared buffer comes back at once in 1501
        bool hugeBuffer = false;               // announces a 2 GiB buffer
        int dropChunks = 0;                    // the next n chunk reads come back short
        bool sizesUnknown = false;             // 50 answers without the counts
        bool oversizedChunk = false;           // a chunk announced larger than asked
    };

    FakeZkTerminal();
    explicit FakeZkTerminal(Switches switches);
    ~FakeZkTerminal();
    FakeZkTerminal(const FakeZkTerminal&) = delete;
    FakeZkTerminal& operator=(const FakeZkTerminal&) = delete;

    int port() const { return port_; }

    // Data (set before the client talks to it).
    std::string serial = "ABC123";
    std::string model = "MB460";
    std::string firmware = "Ver 6.60 Apr 28 2024";
    std::uint32_t clock = 0;
    std::int64_t reportedUsers = -1;    // −1: the number of user records
    std::int64_t reportedRecords = -1;  // −1: the number of attendance records
    void addUser28(std::uint16_t uid, std::uint32_t pin, const std::string& name);
    void addUser72(std::uint16_t uid, const std::string& pin, const std::string& name);
    void addRecord8(std::uint16_t uid, std::uint32_t clockCode, std::uint8_t state = 0);
    void addRecord16(std::uint32_t pin, std::uint32_t clockCode, std::uint8_t state = 0);
    void addRecord40(std::uint16_t uid, const std::string& pin, std::uint32_t clockCode, std::uint8_t state = 0);
    // n 40-byte records of PINs 1..500 a minute apart from 2024-03-01 07:00.
    void addManyRecords(std::int64_t n);
    void setSwitches(const Switches& switches);

    bool enabled() const { return enabled_.load(); }
    // Every command received, in order.
    std::vector<std::uint16_t> commands() const;
    int count(std::uint16_t command) const;
    // The payloads of authentication answers received.
    std::vector<std::string> authAnswers() const;

private:
    std::vector<std::string> handle(const std::string& packet, bool tcp);
    void serve();
    std::string buffer(std::uint16_t command) const;

    mutable std::mutex mutex_;
    Switches switches_;
    std::vector<std::string> users_;
    std::size_t userLength_ = 72;
    std::vector<std::string> records_;
    std::size_t recordLength_ = 40;
    std::string prepared_;
    std::uint16_t session_ = 0x1234;
    std::atomic<bool> enabled_{true};
    std::vector<std::uint16_t> commands_;
    std::vector<std::string> authAnswers_;
    int tcpListen_ = -1, udp_ = -1, wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace tesvar::testing
