#include "company/opening/text_index_upkeep.h"

#include <cstdint>
#include <exception>
#include <mutex>

#include "database/gateway/data_gateway.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

namespace {

struct Upkeep {
    std::weak_ptr<DataGateway> gateway;
    int rows;
    std::function<void()> ended;
    std::promise<void> done;
};

void runSlice(const std::shared_ptr<Upkeep>& upkeep) {
    bool behind = false;
    if (std::shared_ptr<DataGateway> gateway = upkeep->gateway.lock()) {
        try {
            behind = catchUpTextIndexesOnce(*gateway, upkeep->rows);
        } catch (const std::exception&) {
            behind = false;  // a search still reaches the rows left on the lists
        }
    }
    // The gateway is let go before the next slice is queued: this job never holds a closed company.
    if (behind) {
        WorkerPool::shared().post([upkeep] { runSlice(upkeep); });
        return;
    }
    if (upkeep->ended) upkeep->ended();
    upkeep->done.set_value();
}

// The watched company and whether its work runs.
struct Watched {
    std::mutex mutex;  // guards everything below
    std::weak_ptr<DataGateway> gateway;
    int rows = kTextIndexSliceRows;
    bool running = false;
    std::uint64_t generation = 0;  // one more for each company watched, so an old run's end clears no new flag
};

Watched& watched() {
    static Watched* state = new Watched;  // outlives every worker's last job
    return *state;
}

}  // namespace

std::shared_future<void> catchUpTextIndexesInBackground(std::weak_ptr<DataGateway> gateway, int sliceRows,
                                                        std::function<void()> ended) {
    auto upkeep = std::make_shared<Upkeep>();
    upkeep->gateway = std::move(gateway);
    upkeep->rows = sliceRows;
    upkeep->ended = std::move(ended);
    std::shared_future<void> done = upkeep->done.get_future().share();
    WorkerPool::shared().post([upkeep] { runSlice(upkeep); });
    return done;
}

void watchTextIndexes(const std::shared_ptr<DataGateway>& gateway, int sliceRows) {
    Watched& w = watched();
    {
        std::lock_guard lock(w.mutex);
        w.gateway = gateway;
        w.rows = sliceRows;
        w.running = false;
        ++w.generation;
    }
    static std::once_flag told;
    std::call_once(told, [] {
        setTextIndexBehindNotice([](DataGateway& behind) { startTextIndexUpkeep(behind); });
        setTextIndexUpkeepCheck([](const DataGateway& gateway) { return textIndexUpkeepRuns(gateway); });
    });
}

bool textIndexUpkeepRuns(const DataGateway& which) {
    Watched& w = watched();
    std::lock_guard lock(w.mutex);
    const std::shared_ptr<DataGateway> gateway = w.gateway.lock();
    return w.running && gateway && gateway.get() == &which;
}

void startTextIndexUpkeep(const DataGateway& which) {
    Watched& w = watched();
    std::shared_ptr<DataGateway> gateway;
    int rows = 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(w.mutex);
        gateway = w.gateway.lock();
        if (!gateway || gateway.get() != &which || w.running) return;
        w.running = true;
        rows = w.rows;
        generation = w.generation;
    }
    catchUpTextIndexesInBackground(gateway, rows, [generation] {
        Watched& state = watched();
        std::lock_guard lock(state.mutex);
        if (state.generation == generation) state.running = false;
    });
}

}  // namespace tesvar
