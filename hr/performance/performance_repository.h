#pragma once
// The data service of grades, performance and HR tasks over the open company's gateway. Its generic save is
// the HR row save, and its date reader is parseHrDate. Every writing call tests hr.employees first and
// refuses with ValidationError before anything is written; a failing statement passes the gateway's
// DbException up, its transaction rolled back.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hr/common/hr_context.h"
#include "hr/records/hr_tables.h"
#include "hr/tasks/hr_tasks.h"

namespace tesvar {

class DataGateway;

class PerformanceRepository {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit PerformanceRepository(HrContext context);
    // A service on the gateway alone: its user holds no right, so it only reads and saves plain rows.
    explicit PerformanceRepository(std::shared_ptr<DataGateway> gateway);

    std::int64_t saveRow(HrTable table, const ValueMap& columns, std::optional<std::int64_t> id);

    // Tasks with their steps (read with one steps query): live ones first, then by due date with undated
    // ones last, then by id. An employee id keeps his tasks only; openOnly keeps the live ones.
    std::vector<HrTask> listHrTasks(std::optional<std::int64_t> employeeId = std::nullopt, bool openOnly = false);
    std::optional<HrTask> getHrTask(std::int64_t id);
    // Checks, applies the step rule and writes the task with its steps in one transaction, then the audit
    // row. The task takes its id, its steps their ids, task id and position; on a refusal or a failed write
    // the task comes back as it was given. Returns the task id.
    std::int64_t saveHrTask(HrTask& task, std::optional<std::int64_t> userId = std::nullopt);
    // Re-reads the task, ticks or unticks the one step and saves it, all in one transaction. Refuses
    // "المهمّة غير موجودة" for a task gone and "المرحلة غير موجودة — أعد فتح المهمة" for a step the task no
    // longer has, writing nothing.
    HrTask setHrTaskStepDone(std::int64_t taskId, std::int64_t stepId, bool done);
    // Sets the status (done also ticks every step) and saves the task.
    void setHrTaskStatus(HrTask& task, std::string_view status);
    // The task and its steps in one batch, then the audit row.
    void deleteHrTask(std::int64_t id);
    // The reminder lines of every live task as of today.
    std::vector<HrTaskReminder> listHrTaskReminders();

    const HrContext& context() const { return context_; }

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
