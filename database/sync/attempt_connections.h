#pragma once
// AttemptConnections: the idle connections to the device copy that checked saves rehearse their writes on.
// Opening one reads the whole schema, so they are kept between saves. Each belongs to the copy it was taken
// for: dropping them (before the copy is replaced or closed) starts a new generation, and a connection given
// back from an older one is closed instead of kept.
//
// Thread safety: one mutex guards the idle list and the generation; no other lock is taken inside it, and
// no connection is opened or closed under it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace tesvar {

class LocalDatabase;

class AttemptConnections {
public:
    AttemptConnections();
    ~AttemptConnections();
    AttemptConnections(const AttemptConnections&) = delete;
    AttemptConnections& operator=(const AttemptConnections&) = delete;

    // An idle connection, else a new one to the file at path; generation is set to the one it belongs to.
    std::unique_ptr<LocalDatabase> take(const std::filesystem::path& path, std::uint64_t& generation);
    // Kept when its generation is still the current one, else closed.
    void giveBack(std::unique_ptr<LocalDatabase> connection, std::uint64_t generation);
    // Closes every idle connection and starts a new generation.
    void drop();

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<LocalDatabase>> idle_;
    std::uint64_t generation_ = 0;
};

}  // namespace tesvar
