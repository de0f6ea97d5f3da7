#include "inventory/manufacturing/production_stock.h"

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

double ProductionStock::issue(std::int64_t, std::int64_t, double, std::int64_t, const std::string&, const std::string&) {
    throw DbException("محرك المخزون غير متاح بعد");
}

void ProductionStock::receive(std::int64_t, std::int64_t, double, double, double, std::int64_t, const std::string&,
                              const std::string&) {
    throw DbException("محرك المخزون غير متاح بعد");
}

}  // namespace tesvar
