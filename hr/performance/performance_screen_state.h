#pragma once
// The state of the screen «الأداء والمهام» (its tabs «السلم الوظيفي», «تقييم الأداء» and «المهام») over one
// load: the grades, the ladder, the cycles with the selected one kept by id, the selected cycle's summary,
// the tasks (open ones only while the switch is on) and their reminders, and the HR lookups of the task
// dialogs. A load carries a generation number: one overtaken by a later load is dropped when it ends; a
// failed load leaves what was shown.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/performance/performance_repository.h"
#include "hr/repository/hr_repository.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

struct PerformanceScreenLoad {
    std::vector<JobGrade> grades;
    std::vector<GradeLadderRow> ladder;
    std::vector<PerformanceCycle> cycles;
    std::optional<std::int64_t> selectedCycle;
    std::vector<CycleEmployeeSummary> summary;
    std::vector<HrTask> tasks;
    std::vector<HrTaskReminder> reminders;
    HrLookups lookups;
};

class PerformanceScreenState {
public:
    explicit PerformanceScreenState(HrContext context);

    // The reads in their order: grades, ladder, cycles, the selected cycle (the one of that id, else the
    // newest, else none), its summary, the tasks, the reminders, the lookups.
    static PerformanceScreenLoad fetch(const HrContext& context, std::optional<std::int64_t> selectedCycle, bool openOnly);
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool finishLoad(LatestLoad::Ticket generation, PerformanceScreenLoad load);
    bool failLoad(LatestLoad::Ticket generation, std::string error);
    // beginLoad, fetch and finishLoad on this thread.
    void reload();

    bool loading() const { return loading_; }
    const std::optional<std::string>& loadError() const { return error_; }
    const PerformanceScreenLoad& data() const { return data_; }
    std::optional<std::int64_t> selectedCycle() const { return data_.selectedCycle; }
    void selectCycle(std::int64_t id) { data_.selectedCycle = id; }
    bool openOnly() const { return openOnly_; }
    void setOpenOnly(bool on) { openOnly_ = on; }

    // The ladder's ticked employees; they survive reloads and are cleared after an assignment.
    const std::set<std::int64_t>& selectedEmployees() const { return selectedEmployees_; }
    void toggleEmployee(std::int64_t id);
    void clearSelection() { selectedEmployees_.clear(); }

    // "المهام", with " (n)" when there are reminders.
    std::string tasksTabLabel() const;
    bool mayEdit() const { return context_.allowed("hr.employees"); }
    bool maySeePay() const { return context_.allowed("hr.salary"); }

private:
    HrContext context_;
    PerformanceScreenLoad data_;
    std::set<std::int64_t> selectedEmployees_;
    bool openOnly_ = true;
    bool loading_ = true;
    std::optional<std::string> error_;
    LatestLoad loads_;
};

}  // namespace tesvar
