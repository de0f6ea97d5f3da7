#pragma once
// The government reporting queue: one row of htl_gov_queue per report, a Shomoos guest event or a tourism
// daily statistic. The service fills it (the front desk's guests, the night audit's day), drains it through
// the senders of each body's mode, counts, lists and requeues its rows. Nothing here deletes a row, and no
// payload ever reaches the program log: the rows carry identity numbers.
//
// A run is one per open company file at a time: a second run that finds the file's run lock held returns at
// once with nothing done, so no row is sent twice or has its attempts counted twice.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/common/hotel_context.h"
#include "tourism/queue/gov_senders.h"

namespace tesvar {

class DataGateway;

struct GovDrainResult {
    int failed = 0;
    int sent = 0;  // accepted by a live link
    int demo = 0;  // checked and accepted locally by a demo sender: not sent
    bool busy = false;  // another run of the file held the run lock: nothing was done
    bool operator==(const GovDrainResult&) const = default;
};

// Target → "pending", "failed", "sent", "demo", "late" → count.
using GovQueueCounts = std::map<std::string, std::map<std::string, std::int64_t>>;

inline constexpr int kGovRunRows = 50;
inline constexpr int kGovMaxAttempts = 5;

class GovReportingService : public HotelGuestReporting {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    GovReportingService(std::shared_ptr<DataGateway> gateway, HotelSettings settings, HotelClock clock = {},
                        GovEpochMillis epochMillis = {});

    bool isShomoosEnabled() const;
    bool isTourismEnabled() const;

    // One row per person of the stay, main guest first, one time stamp for all.
    void enqueueShomoosEvent(std::string_view event, std::int64_t reservationId);
    void queueShomoosGuests(DataGateway& db, std::string_view event, std::int64_t reservationId) override;
    // Queues the day's statistic, or refreshes its row while not sent; lookup and write hold the write lock.
    void queueTourismDaily(const std::string& businessDate);
    void queueTourismDailyReport(DataGateway& db, const std::string& businessDate) override {
        queueTourismDailyOn(db, businessDate);
    }
    // Sends up to 50 waiting rows, one after the other.
    GovDrainResult drainGovQueue();
    // The newest 300 rows, with guest_name and the stay's conf_no.
    Rows listGovQueue(std::optional<std::string> status = std::nullopt, std::optional<std::string> target = std::nullopt);
    GovQueueCounts govQueueCounts();
    // ValidationError "السطر غير موجود" for an unknown row.
    void retryGovQueueRow(std::int64_t rowId);

private:
    void enqueueOn(DataGateway& db, std::string_view event, std::int64_t reservationId);
    void queueTourismDailyOn(DataGateway& db, const std::string& businessDate);

    std::shared_ptr<DataGateway> gateway_;
    HotelSettings settings_;
    HotelClock clock_;
    GovEpochMillis epochMillis_;
};

// The label of a row's state: a row a demo sender accepted reads «فُحص تجريبياً — لم يُرسل», never «أُرسل».
std::string govQueueStatusLabel(std::string_view status, std::string_view ref);
bool isDemoAcceptedRow(std::string_view status, std::string_view ref);

// The guest report of one person: 15 keys in a fixed order, null for a NULL column, primary a boolean.
GovPayload shomoosGuestPayload(std::string_view event, const Row& stay, const Row& person, bool primary);

inline constexpr const char* kGovRowNotFound = "السطر غير موجود";
inline constexpr const char* kGovDemoAcceptedLabel = "فُحص تجريبياً — لم يُرسل";

}  // namespace tesvar
