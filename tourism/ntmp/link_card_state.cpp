/*
 * Runs the link check for one branch and keeps its steps for readers on other threads. load()
 * holds running_ from start to end but takes mutex_ only to copy values in and out, so readers do
 * not wait for linkCheck. Where both locks are needed, running_ comes first.
 */
#include "tourism/ntmp/link_card_state.h"

#include "tourism/ntmp/ntmp_client.h"

namespace tesvar {

NtmpLinkCardState::NtmpLinkCardState(ClientMaker makeClient, std::int64_t branchId, bool moduleOn)
    : makeClient_(std::move(makeClient)), moduleOn_(moduleOn), branchId_(branchId) {}

NtmpLinkCardState::~NtmpLinkCardState() = default;

std::int64_t NtmpLinkCardState::branchId() const {
    std::lock_guard lock(mutex_);
    return branchId_;
}

void NtmpLinkCardState::setBranchId(std::int64_t branchId) {
    std::lock_guard lock(mutex_);
    if (branchId == branchId_) return;
    branchId_ = branchId;
    steps_.clear();
}

bool NtmpLinkCardState::load(bool probe) {
    std::unique_lock running(running_, std::try_to_lock);
    if (!running.owns_lock()) return false;
    std::int64_t branch = 0;
    {
        std::lock_guard lock(mutex_);
        branch = branchId_;
        if (probe) checking_ = true;
    }
    struct Done {
        NtmpLinkCardState* self;
        // Clears the flag even when makeClient_ or linkCheck throws. The lock at the end of load
        // is released before this runs, so mutex_ is not locked twice.
        ~Done() {
            std::lock_guard lock(self->mutex_);
            self->checking_ = false;
        }
    } done{this};
    if (!client_) client_ = makeClient_();
    std::vector<NtmpStep> steps = linkCheck(*client_, branch, moduleOn_, probe);
    std::lock_guard lock(mutex_);
    // setBranchId may have run meanwhile: steps checked for branch 3 are dropped once 4 is set.
    if (branch == branchId_) steps_ = std::move(steps);
    return true;
}

std::vector<NtmpStep> NtmpLinkCardState::steps() const {
    std::lock_guard lock(mutex_);
    return steps_;
}

bool NtmpLinkCardState::checking() const {
    std::lock_guard lock(mutex_);
    return checking_;
}

std::optional<std::string> NtmpLinkCardState::hint() const {
    const auto failed = firstFailedStage(steps());
    if (!failed) return std::nullopt;
    return ntmpStageHint(*failed);
}

}  // namespace tesvar
