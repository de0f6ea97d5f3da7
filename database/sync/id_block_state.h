#pragma once
// IdBlocks: the id blocks this device holds and what it takes ids from. While online a device holds two
// blocks: the one it takes ids from and a spare it goes on with when that one is used up, so that work
// offline has both (a day of it fits).
//
// Thread safety: none of its own. The gateway's state mutex guards it, because a take and the online state
// it depends on are read in one step under that lock.

#include <cstdint>
#include <future>
#include <optional>

namespace tesvar {

struct IdBlock {
    std::int64_t next = 0;
    std::int64_t start = 0;
    std::int64_t end = -1;  // -1: none held
    std::int64_t spareStart = 0;
    std::int64_t spareEnd = -1;  // -1: no spare held
};

class IdBlocks {
public:
    const IdBlock& held() const { return block_; }
    bool holdsBlock() const { return block_.end >= 0; }
    bool holdsSpare() const { return block_.spareEnd >= 0; }
    // A block is held and not used up.
    bool hasIdsLeft() const { return block_.end >= 0 && block_.next <= block_.end; }

    // False once it is known that this device gets no blocks (no device code, or a server without them).
    bool on() const { return on_; }
    void switchOff() { on_ = false; }

    // The next id of the held block while a spare is held, or while more than `reserve` ids are left in it
    // besides this one; none otherwise (the caller goes on to the spare or loads a block).
    std::optional<std::int64_t> takeAboveReserve(std::int64_t reserve) {
        if (block_.next <= block_.end && (block_.spareEnd >= 0 || block_.next <= block_.end - reserve)) return block_.next++;
        return std::nullopt;
    }
    // The next id of the held block, going on into the spare when the block is used up (promoted is set
    // then); none when neither has one.
    std::optional<std::int64_t> take(bool& promoted) {
        if (block_.next > block_.end && block_.spareEnd >= 0) {
            block_.next = block_.spareStart;
            block_.start = block_.spareStart;
            block_.end = block_.spareEnd;
            block_.spareStart = 0;
            block_.spareEnd = -1;
            promoted = true;
        }
        if (block_.end < 0 || block_.next > block_.end) return std::nullopt;
        return block_.next++;
    }
    // Whether an online save must load a block first (none held, or no spare).
    bool loadDue() const {
        if (!on_) return false;
        if (block_.end < 0 || block_.spareEnd < 0) return true;
        return false;
    }

    // A new block to take ids from, with no spare.
    void holdBlock(std::int64_t next, std::int64_t start, std::int64_t end) { block_ = {next, start, end, 0, -1}; }
    void holdSpare(std::int64_t start, std::int64_t end) {
        block_.spareStart = start;
        block_.spareEnd = end;
    }
    void hold(const IdBlock& block) { block_ = block; }

    // The running load, shared by every caller; empty when none runs.
    std::shared_future<void>& runningLoad() { return load_; }

private:
    IdBlock block_;
    bool on_ = true;
    std::shared_future<void> load_;
};

}  // namespace tesvar
