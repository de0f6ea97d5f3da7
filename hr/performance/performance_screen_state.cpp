/*
 * Loads all the screen's data in one pass and shows it only if no later load has begun. fetch is
 * static and touches no member; it builds a complete PerformanceScreenLoad, which finishLoad puts
 * in place as a whole. The ticket from beginLoad must be handed to finishLoad or failLoad, which
 * both ignore an overtaken one.
 */
#include "hr/performance/performance_screen_state.h"

#include "hr/records/hr_rules.h"

namespace tesvar {

PerformanceScreenState::PerformanceScreenState(HrContext context) : context_(std::move(context)) {}

PerformanceScreenLoad PerformanceScreenState::fetch(const HrContext& context, std::optional<std::int64_t> selectedCycle, bool openOnly) {
    PerformanceRepository repository(context);
    PerformanceScreenLoad load;
    load.grades = repository.listGrades();
    load.ladder = repository.listGradeLadder();
    load.cycles = repository.listPerformanceCycles();
    // The wanted id is kept only if it is still among the cycles just read; otherwise the first,
    // latest one is taken.
    for (const PerformanceCycle& c : load.cycles)
        if (selectedCycle && c.id == selectedCycle) load.selectedCycle = c.id;
    if (!load.selectedCycle && !load.cycles.empty()) load.selectedCycle = load.cycles.front().id;
    if (load.selectedCycle) load.summary = repository.loadCycleEmployeeSummary(*load.selectedCycle);
    load.tasks = repository.listHrTasksWithStepCounts(openOnly);
    load.reminders = repository.listHrTaskReminders();
    load.lookups = loadHrLookups(context);
    return load;
}

bool PerformanceScreenState::finishLoad(LatestLoad::Ticket generation, PerformanceScreenLoad load) {
    if (!loads_.isLatest(generation)) return false;
    data_ = std::move(load);
    loading_ = false;
    error_.reset();
    return true;
}

bool PerformanceScreenState::failLoad(LatestLoad::Ticket generation, std::string error) {
    // An overtaken load's error is dropped too, so it can't appear over newer data.
    if (!loads_.isLatest(generation)) return false;
    error_ = std::move(error);
    return true;
}

void PerformanceScreenState::reload() {
    const std::uint64_t generation = beginLoad();
    try {
        finishLoad(generation, fetch(context_, data_.selectedCycle, openOnly_));
    } catch (const std::exception& error) {
        failLoad(generation, errorMessageText(error));
    }
}

void PerformanceScreenState::toggleEmployee(std::int64_t id) {
    // erase returns 0 when the id wasn't ticked, and only then is it added.
    if (!selectedEmployees_.erase(id)) selectedEmployees_.insert(id);
}

std::string PerformanceScreenState::tasksTabLabel() const {
    if (data_.reminders.empty()) return "المهام";
    return "المهام (" + std::to_string(data_.reminders.size()) + ")";
}

}  // namespace tesvar
