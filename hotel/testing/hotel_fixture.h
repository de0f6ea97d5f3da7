#pragma once
// A hotel company for tests and benchmarks: a real company file made from the full schema, a context whose
// clock and rights the test sets, and builders for rooms, types, plans, seasons, codes, guests, companies,
// groups, stays and the business date. The worked examples the hotel services are checked against (the
// routing example and the night audit example with the check-out after it) are built here once, so every
// hotel test starts from the same rows.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "hotel/common/hotel_context.h"

namespace tesvar::testing {

struct StayFields {
    std::string guest;  // a guest of this name is made unless guestId is given
    std::optional<std::int64_t> guestId;
    std::string status = "confirmed";
    std::int64_t typeId = 0;
    std::optional<std::int64_t> roomId;
    std::optional<std::int64_t> ratePlanId;
    double rate = 0;
    bool rateFixed = false;
    std::string arrival;
    std::string departure;
    std::int64_t adults = 1;
    std::optional<std::int64_t> partnerId;
    std::optional<std::int64_t> groupId;
    std::optional<std::int64_t> shareOf;
    // Window 1 for the guest, as every saved stay has.
    bool guestWindow = true;
};

struct RoomFields {
    std::string floor = "1";
    std::string oos;
    std::optional<std::string> oosFrom;
    std::optional<std::string> oosTo;
    bool active = true;
    std::string hkStatus = "clean";
    std::int64_t sort = 0;
};

struct GuestFields {
    std::string nationality = "SA";
    std::optional<std::string> mobile;
    std::optional<std::string> idNo;
    bool blacklisted = false;
};

class HotelFixture {
public:
    HotelFixture();
    ~HotelFixture();

    LocalDatabase& db() { return *db_; }
    const std::string& path() const { return path_; }
    std::shared_ptr<DataGateway> gateway();

    // A context over this file: the clock at `today` (business date with no closed day) and `now`, the given
    // rights (every hotel right by default), user 1, the settings set so far.
    HotelContext context();
    HotelContext contextWith(std::set<std::string> rights);
    // Over another gateway of the same company (a second desk, a counting wrapper).
    HotelContext contextOn(std::shared_ptr<DataGateway> gateway);

    void setSetting(const std::string& key, const std::string& value) { (*settings_)[key] = value; }
    std::string today = "2024-03-05";
    std::string now = "2024-03-05T10:00:00";

    // The business date becomes this day: the day before it is closed.
    void setBusinessDate(const std::string& date);

    std::int64_t addRoomType(const std::string& code, double baseRate, std::int64_t sort = 0, bool active = true);
    std::int64_t addRoom(const std::string& roomNo, std::int64_t typeId, const RoomFields& fields = {});
    std::int64_t addPlan(const std::string& code, std::int64_t minNights = 1);
    std::int64_t addSeason(const std::string& name, const std::string& from, const std::string& to);
    std::int64_t addPrice(std::int64_t planId, std::int64_t typeId, std::optional<std::int64_t> seasonId, double price,
                          double weekendPrice = 0);
    std::int64_t addGuest(const std::string& name, const GuestFields& fields = {});
    std::int64_t addCompany(const std::string& name, const std::string& kind = "customer");
    std::int64_t addGroup(const std::string& name, const std::string& arrival, const std::string& departure,
                          std::optional<std::string> cutoff = std::nullopt, const std::string& status = "open");
    std::int64_t addBlock(std::int64_t groupId, std::int64_t typeId, std::int64_t rooms);
    // A stay written straight into the tables (no checks), with its confirmation number and window 1.
    std::int64_t addStay(const StayFields& fields);
    std::int64_t codeId(const std::string& code);
    std::int64_t addRoutingRule(std::int64_t reservationId, std::optional<std::int64_t> codeId, std::int64_t toWin,
                                std::optional<std::int64_t> toReservationId = std::nullopt,
                                std::optional<std::string> from = std::nullopt,
                                std::optional<std::string> to = std::nullopt);

private:
    TempFolder folder_;
    std::string path_;
    std::unique_ptr<LocalDatabase> db_;
    std::shared_ptr<HotelSettings> settings_ = std::make_shared<HotelSettings>();
};

// The routing example: business date 2024-03-05, VAT-inclusive rates with a 5 % fee, company 50 «شركة النور»;
// A (10, R10) in house in 204 with that company and windows 1 and 2, B (11, R11) in house in 301, C (12, R12)
// cancelled, and A's five routing rules in their order.
struct RoutingExample {
    std::int64_t company = 0, stayA = 0, stayB = 0, stayC = 0;
    std::int64_t room204 = 0, room301 = 0;
    std::int64_t rules[5] = {};
};
RoutingExample buildRoutingExample(HotelFixture& hotel);

// The night audit example: business date 2024-03-07 (a Thursday), rooms 101–105 in service, 106 out of
// order, 107 inactive, all STD at 300; plan RACK at 400, weekend 500; stays R1–R6 as the audit expects them.
struct NightAuditExample {
    std::int64_t std = 0, rack = 0;
    std::int64_t rooms[7] = {};  // 101 … 107
    std::int64_t r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r6 = 0;
};
NightAuditExample buildNightAuditExample(HotelFixture& hotel);

// The check-out example: the night audit example after its run, written as the audit leaves it (R1's night
// at the weekend price and its breakfast, R2's night, R5 and R6 no-shows with R5's fee taken from its
// deposit, the audit row of the 7th, rooms 101–103 dirty), and R2's 350 paid in cash. The business date is
// 2024-03-08. The no-show fee's invoice and the payment's voucher are not part of it.
NightAuditExample buildCheckOutExample(HotelFixture& hotel);

}  // namespace tesvar::testing
