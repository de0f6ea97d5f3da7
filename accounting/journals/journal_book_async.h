#pragma once
// How the ledger's screen states hand work to a worker without knowing about threads: the work runs on the
// worker and returns what to do next on the UI thread. The Qt screens pass a runner over the kit's worker
// pool (dropped once the screen is gone); tests pass syncBackgroundRunner, which runs both at once.

#include <functional>

namespace tesvar {

using UiContinuation = std::function<void()>;
using BackgroundRunner = std::function<void(std::function<UiContinuation()> work)>;

inline BackgroundRunner syncBackgroundRunner() {
    return [](std::function<UiContinuation()> work) {
        if (auto next = work()) next();
    };
}

}  // namespace tesvar
