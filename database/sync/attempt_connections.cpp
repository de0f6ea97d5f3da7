/*
 * Lends out connections with a generation number that the borrower hands back: drop raises the
 * number, so a connection still on loan at that moment no longer matches when it returns.
 */
#include "database/sync/attempt_connections.h"

#include "database/gateway/local_database.h"

namespace tesvar {

// Defined here because destroying the idle list needs the complete LocalDatabase, which the header
// only declares.
AttemptConnections::AttemptConnections() = default;
AttemptConnections::~AttemptConnections() = default;

std::unique_ptr<LocalDatabase> AttemptConnections::take(const std::filesystem::path& path, std::uint64_t& generation) {
    {
        std::lock_guard lock(mutex_);
        // Read before the open below, so a drop during a slow open still counts: taken at 0,
        // returned at 1, closed.
        generation = generation_;
        if (!idle_.empty()) {
            std::unique_ptr<LocalDatabase> kept = std::move(idle_.back());
            idle_.pop_back();
            return kept;
        }
    }
    auto local = std::make_unique<LocalDatabase>(path.string(), LocalDatabase::Options{.separateConnection = true});
    local->open();
    return local;
}

void AttemptConnections::giveBack(std::unique_ptr<LocalDatabase> connection, std::uint64_t generation) {
    if (!connection) return;
    {
        std::lock_guard lock(mutex_);
        if (generation == generation_) {
            idle_.push_back(std::move(connection));
            return;
        }
    }
    try {
        connection->close();
    } catch (...) {
    }
}

void AttemptConnections::drop() {
    std::vector<std::unique_ptr<LocalDatabase>> idle;
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        idle.swap(idle_);
    }
    for (auto& c : idle) {
        try {
            c->close();
        } catch (...) {
        }
    }
}

}  // namespace tesvar
