#pragma once
// A property company for tests and benchmarks: a real company file (CompanyFile) with the standard chart, a
// context whose clock and rights the test sets, and builders for buildings, units, owners and their
// shares, tenants, leases with their schedules, and technicians. The later property parts start from here.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounting/tests/company_fixture.h"
#include "property/common/property_context.h"
#include "property/leases/lease_service.h"

namespace tesvar::testing {

struct UnitFields {
    std::string kind = "apartment";
    std::string floor = "1";
    double area = 0;
    double rent = 0;
    std::string status = "vacant";
    bool active = true;
};

class PropertyFixture {
public:
    PropertyFixture();

    CompanyFile& company() { return company_; }
    LocalDatabase& db() { return company_.db(); }
    std::shared_ptr<DataGateway> gateway();

    // Every property right and partners.edit, user 1, the clock at `today` / `now`.
    PropertyContext context();
    PropertyContext contextWith(std::set<std::string> rights);
    PropertyContext contextOn(std::shared_ptr<DataGateway> gateway);

    std::string today = "2025-06-15";
    std::string now = "2025-06-15T10:00:00";

    std::int64_t addBuilding(const std::string& name, const std::string& code, bool active = true);
    std::int64_t addUnit(std::int64_t buildingId, const std::string& unitNo, const UnitFields& fields = {});
    std::int64_t addOwner(const std::string& name, double feeRate = 0);
    void addShare(std::int64_t unitId, std::int64_t ownerId, double share);
    // A customer partner with the code given (TEN-… by default numbered from the partners held).
    std::int64_t addTenant(const std::string& name, std::optional<std::string> code = std::nullopt);
    std::int64_t addTechnician(const std::string& name, const std::string& specialty = "كهرباء",
                               std::optional<std::int64_t> partnerId = std::nullopt);
    // A lease through the lease service (its checks, number and schedule), tenant made when none is given.
    std::int64_t addLease(NewLease lease);
    // A lease written straight into the tables with the given status and its schedule rows as computed.
    std::int64_t addLeaseRow(std::int64_t unitId, std::int64_t tenantId, const std::string& start, const std::string& end,
                             double rent, const std::string& status = "active", const std::string& frequency = "monthly");
    // A room type of the hotel.
    std::int64_t addRoomType(const std::string& code, const std::string& name);

    std::int64_t count(const std::string& table);
    // The warehouse every property invoice names (the lowest id).
    std::int64_t addWarehouse(const std::string& code = "W1");
    // A file the same as the one now: the number of rows of every table that rent invoicing writes.
    std::string invoicingFootprint();

private:
    CompanyFile company_;
    std::int64_t tenants_ = 0;
};

}  // namespace tesvar::testing
