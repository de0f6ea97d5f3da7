#pragma once
// The state of the link-check card, without any window: the steps of the last check, whether a probing
// check runs, and the hint of the first failed step. Loads run on a worker; one load runs at a time (a
// second one while a load runs does nothing), and a load for a branch that is no longer shown is dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tourism/ntmp/ntmp_link_check.h"

namespace tesvar {

class NtmpClient;

class NtmpLinkCardState {
public:
    // makeClient builds the card's client on first use (DbException without a company database).
    using ClientMaker = std::function<std::unique_ptr<NtmpClient>()>;
    NtmpLinkCardState(ClientMaker makeClient, std::int64_t branchId, bool moduleOn);
    ~NtmpLinkCardState();

    std::int64_t branchId() const;
    // A new branch clears the steps; the view then loads without probe.
    void setBranchId(std::int64_t branchId);

    // Runs the check (on the caller's thread). False when another load was running (nothing done). A
    // database error reaches the caller and the previous steps stay.
    bool load(bool probe);

    std::vector<NtmpStep> steps() const;
    bool checking() const;
    bool visible() const { return !steps().empty(); }
    std::optional<std::string> hint() const;

private:
    ClientMaker makeClient_;
    bool moduleOn_;
    std::mutex running_;       // held for the whole of a load
    mutable std::mutex mutex_;  // guards the fields below
    std::unique_ptr<NtmpClient> client_;
    std::int64_t branchId_;
    std::vector<NtmpStep> steps_;
    bool checking_ = false;
};

}  // namespace tesvar
