#pragma once
// An agency's company file for tests and benchmarks: a real company file with the full schema and a
// context whose clock and rights the test sets, with builders for agents, packages, departures, pilgrims,
// documents and confirmed bookings with their pilgrims (written straight into the tables, as the booking
// service would leave them).

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "umrah/common/umrah_context.h"

namespace tesvar::testing {

struct BookingFields {
    std::string status = "confirmed";
    std::vector<std::int64_t> pilgrims;
    std::string visaStatus = "new";
    std::optional<std::string> visaNo;
    double price = 1000;
};

class UmrahFixture {
public:
    UmrahFixture();

    CompanyFile& company() { return company_; }
    LocalDatabase& db() { return company_.db(); }
    std::shared_ptr<DataGateway> gateway();

    // Every Umrah right, user 1, the fixture's clock.
    UmrahContext context();
    UmrahContext contextWith(std::set<std::string> rights);
    UmrahContext contextOn(std::shared_ptr<DataGateway> gateway);

    std::string today = "2025-03-10";
    std::string now = "2025-03-10T09:05:03";

    std::int64_t addAgent(const std::string& name, double rate = 0, bool active = true);
    std::int64_t addPackage(const std::string& name, double priceQuad = 1000, bool active = true);
    std::int64_t addDeparture(std::int64_t packageId, const std::string& departDate = "2025-04-01",
                              const std::string& returnDate = "2025-04-10", const std::string& status = "open",
                              std::int64_t capacity = 0);
    std::int64_t addPilgrim(const std::string& name, std::optional<std::string> passport = std::nullopt,
                            std::optional<std::string> mobile = std::nullopt);
    std::int64_t addDocument(std::int64_t pilgrimId, const std::string& kind);
    // A booking of the departure with one booking pilgrim per pilgrim; returns the booking id.
    std::int64_t addBooking(std::int64_t departureId, const BookingFields& fields);
    // The booking pilgrim ids of a booking, in order.
    std::vector<std::int64_t> bookingPilgrims(std::int64_t bookingId);

private:
    CompanyFile company_;
};

// Runs the write and expects the refusal message with the file exactly as it was.
template <class F>
void expectRefused(UmrahFixture& f, F write, const std::string& message) {
    const std::string before = f.company().dump();
    try {
        write();
        ADD_FAILURE() << "accepted, expected: " << message;
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), message);
    }
    EXPECT_EQ(f.company().dump(), before) << message;
}

}  // namespace tesvar::testing
