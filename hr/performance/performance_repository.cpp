/*
 * Builds the repository from a full context or from a bare gateway, and passes plain row saves on
 * to saveHrTableRow.
 */
#include "hr/performance/performance_repository.h"

#include "core/errors/errors.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

// The result of db() is dropped; calling it here makes a missing connection fail at construction
// instead of at the first query.
PerformanceRepository::PerformanceRepository(HrContext context) : context_(std::move(context)) { context_.db(); }

namespace {

HrContext onGateway(std::shared_ptr<DataGateway> gateway) {
    HrContext context;
    context.gateway = std::move(gateway);
    return context;
}

}  // namespace

PerformanceRepository::PerformanceRepository(std::shared_ptr<DataGateway> gateway)
    : PerformanceRepository(onGateway(std::move(gateway))) {}

std::int64_t PerformanceRepository::saveRow(HrTable table, const ValueMap& columns, std::optional<std::int64_t> id) {
    return saveHrTableRow(db(), table, columns, id);
}

}  // namespace tesvar
