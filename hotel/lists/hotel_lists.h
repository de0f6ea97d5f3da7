#pragma once
// The listing queries of the front desk, the folios, housekeeping, the night audit and the hotel staff, each
// with its fixed selection, order and limit. The screens read their data through these and nothing else.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/folio/folio_service.h"
#include "hotel/rack/room_rack.h"
#include "hotel/records/hotel_records.h"
#include "hotel/reservations/reservation_service.h"

namespace tesvar {

class EInvoiceQueue;
class HotelGuestReporting;

// What a check-out issued: its window invoices in window order, and what the companies still owe.
struct CheckOutResult {
    std::vector<std::int64_t> invoiceIds;
    double companyBalance = 0;  // the balances of the company windows, receivables of the companies
    // Why an invoice's e-invoice hand-over failed; the invoice and the check-out stand.
    std::vector<std::string> einvoiceWarnings;
};

// The front desk's lists, on the business date read afresh for each, and the changes of a stay after its
// check-in. Each change needs hotel.frontdesk, tests its refusals before it writes, and writes the stay, its
// change-log row and its guests' report in one transaction.
class FrontDeskService {
public:
    explicit FrontDeskService(HotelContext context);
    // The guests' reports go to `reporting` (none: the one app lent); window invoices to `einvoiceQueue`
    // (none: the company's).
    FrontDeskService(HotelContext context, std::shared_ptr<HotelGuestReporting> reporting,
                     EInvoiceQueue* einvoiceQueue = nullptr);

    std::vector<Reservation> listArrivalsDue();
    std::vector<Reservation> listInHouse();
    std::vector<Reservation> listDeparturesDue();
    // Arriving after the business date, 300 at most.
    std::vector<Reservation> listUpcoming();

    // hotel.require_id and hotel.require_clean: on exactly when the text is "1", and on when the key is missing.
    bool requireGuestId() const;
    bool requireCleanRoom() const;

    ReservationService& reservations() { return reservations_; }
    // The room rack of every active room (roomRack).
    std::vector<RoomRackEntry> roomRack() { return tesvar::roomRack(context_); }

    // A guest without a booking: saved arriving on the business date (leaving the day after at the earliest)
    // and checked in. A refused check-in leaves the stay cancelled «تعذّر التسكين» and raises its refusal.
    // Needs hotel.frontdesk and hotel.reserve. The record takes the saved stay's id, dates and status.
    std::int64_t checkInWalkIn(Reservation& reservation);

    // ----- stay changes
    // An in-house stay back to confirmed, while it has no charge of its own.
    void undoCheckIn(std::int64_t reservationId);
    // Extends or shortens an active stay; its sharers follow.
    void changeDeparture(std::int64_t reservationId, const std::string& newDeparture);
    // An in-house stay and its sharers to another room; the room left is dirty.
    void moveRoom(std::int64_t reservationId, std::int64_t roomId, std::optional<std::string> reason = std::nullopt);
    // Posts the missing nights, refuses an unsettled guest window, invoices every window and closes the stay
    // with its sharers. Nights and invoices made before a refusal stay; a second attempt makes them once.
    CheckOutResult checkOut(std::int64_t reservationId, bool early);
    // The nights from the arrival up to the business date (or the departure, when it is earlier) not charged
    // yet; a stay that arrived on the business date gets its one night. Returns the nights posted.
    int postRemainingRoomNights(std::int64_t reservationId);

private:
    bool policyOn(std::string_view key) const;
    HotelGuestReporting& reporting();
    int postMissingNights(const Reservation& stay, const std::string& businessDate);

    HotelContext context_;
    ReservationService reservations_;
    std::shared_ptr<HotelGuestReporting> reporting_;
    EInvoiceQueue* einvoiceQueue_ = nullptr;
};

inline constexpr const char* kWalkInRefused = "تعذّر التسكين";

inline constexpr const char* kUnknownHousekeepingStatus = "حالة غير معروفة";
inline constexpr const char* kUnknownKind = "نوع غير معروف";
inline constexpr const char* kOutOfOrderReasonRequired = "اكتب السبب";
inline constexpr const char* kOutOfOrderGuestInHouse = "في الغرفة نزيلٌ مقيم — انقله أولاً";
inline constexpr const char* kLostItemRequired = "اكتب وصف الغرض";
inline constexpr const char* kServiceRoomRequired = "اختر الغرفة";
inline constexpr const char* kNoHousekeepingStaff = "لا موظفين في التدبير الفندقي — أضفهم من «الموظفون»";
inline constexpr const char* kStaffNotFound = "الموظف غير موجود";
inline constexpr const char* kStaffStopped = "الموظف موقوف";
inline constexpr const char* kStaffNameRequired = "اسم الموظف مطلوب";
inline constexpr const char* kUnknownDepartment = "قسم غير معروف";
// "للموظف n مهمة مفتوحة — أسندها لغيره أولاً".
std::string staffHasOpenTasksMessage(std::int64_t openTasks);

class HousekeepingService {
public:
    explicit HousekeepingService(HotelContext context);

    // Open tasks with their room's room_no, floor and hk_status; by floor, room number.
    Rows listOpenHousekeepingTasks();
    // With the room's number; the latest 300.
    Rows listLostAndFound();
    // The rooms of the stays in house.
    std::set<std::int64_t> inHouseRoomIds();

    // ----- the board's writes; each needs hotel.housekeeping and is one write
    // "clean", "dirty" or "inspected" ("حالة غير معروفة"); clean and inspected close the room's open
    // cleaning tasks, other kinds stay open.
    void setHousekeepingStatus(std::int64_t roomId, const std::string& status);
    // Back in service and dirty.
    void returnRoomToService(std::int64_t roomId);
    // "ooo" (out of order) or "oos" (out of sale): "نوع غير معروف", "اكتب السبب", and for out of order a room
    // with a guest in house "في الغرفة نزيلٌ مقيم — انقله أولاً". Out of order opens the room's repair request
    // unless one is still open, in the same transaction as the room, recorded for the user.
    void setRoomOutOfService(std::int64_t roomId, const std::string& from, const std::string& kind,
                             const std::string& reason, const std::string& to);
    // Closes a task still open; a done one stays as it was.
    void markTaskDone(std::int64_t taskId);
    // A "clean" task on the date for every active dirty room in order that has none open. Returns how many.
    int createCleaningTasks(const std::string& bizDate);
    // "اكتب وصف الغرض" for an empty item; dated with the calendar day. Returns the item's id.
    std::int64_t addLostItem(const std::optional<std::string>& foundBy, const std::string& item,
                             std::optional<std::int64_t> roomId);
    void setLostItemStatus(std::int64_t itemId, const std::string& status);
    // A guest's request as an open task on the business date, like the cleaning tasks: "نوع غير معروف",
    // then "اختر الغرفة". Returns the task's id.
    std::int64_t createServiceRequest(const std::string& kind, const std::string& details,
                                      std::optional<std::int64_t> roomId, std::optional<std::int64_t> staffId);

private:
    HotelContext context_;
    DataGateway& db_;
};

struct AuditPendingSummary {
    std::vector<Reservation> arrivalsDue;
    std::vector<Reservation> departuresDue;  // by arrival, then room
    std::int64_t dirtyOccupiedRooms = 0;
};

// A stay the run did not charge because its rate came to 0: its room number, else its confirmation number.
struct ZeroRateStay {
    std::int64_t reservationId = 0;
    std::string name;
};

struct NightAuditResult {
    std::string date;  // the closed business date
    int nights = 0;    // room nights posted
    double roomRevenue = 0;
    double occupancy = 0;  // percent, one decimal; 0 without rooms available
    std::vector<ZeroRateStay> zeroRateStays;
    std::vector<SkippedFixedCharge> skippedFixedCharges;
    std::vector<std::string> einvoiceWarnings;  // of the no-show fees' invoices
};

// The night audit. Its run is one write transaction: every night, fixed charge, no-show with its fee and
// invoice, the day's row, the tourism report and the dirty marks are committed together or not at all, so
// two desks starting it at once close the day once, and a failure leaves the day open as it was.
class NightAuditService {
public:
    explicit NightAuditService(HotelContext context);
    // The tourism report goes through `reporting` (none: the one app lent); the fees' invoices to
    // `einvoiceQueue` (none: the company's).
    NightAuditService(HotelContext context, std::shared_ptr<HotelGuestReporting> reporting,
                      EInvoiceQueue* einvoiceQueue = nullptr);

    // The latest 60 closed days.
    Rows listAuditDays();
    AuditPendingSummary auditPendingSummary();
    // Needs hotel.night_audit. Closes the business date; `dayShown` is the date the desk showed the user, so a
    // run started after another desk closed that day is refused instead of closing the next day unseen.
    NightAuditResult runNightAudit(const std::optional<std::string>& dayShown = std::nullopt);

private:
    HotelGuestReporting& reporting();

    HotelContext context_;
    DataGateway& db_;
    std::shared_ptr<HotelGuestReporting> reporting_;
    EInvoiceQueue* einvoiceQueue_ = nullptr;
};

// The name of a stay in the audit's messages: its room number, else its confirmation number.
std::string auditStayName(const Reservation& stay);
std::string auditDoneMessage(const std::string& date);
std::string auditDeparturesDueMessage(const std::vector<Reservation>& departures);

inline constexpr const char* kUndoNotInHouse = "الحجز غير مقيم";
inline constexpr const char* kUndoHasCharges = "على الحساب رسوم — صحّحها أولاً";
inline constexpr const char* kDepartureNotActive = "الحجز غير قائم";
inline constexpr const char* kDepartureBeforeBusinessDate = "المغادرة لا تكون قبل تاريخ العمل";
inline constexpr const char* kDepartureNotAfterArrival = "المغادرة بعد الوصول";
inline constexpr const char* kMoveNotInHouse = "النقل للمقيمين فقط";
inline constexpr const char* kMoveSameRoom = "النزيل في هذه الغرفة";
inline constexpr const char* kMoveRoomNotFound = "الغرفة غير موجودة";
inline constexpr const char* kCheckOutNotInHouse = "المغادرة للمقيمين فقط";
inline constexpr const char* kCheckOutRoutedHere =
    "حساباتُ غرفٍ مقيمةٍ موجَّهةٌ إلى هذه الغرفة — غادرها أولاً أو ألغِ التوجيه";

class HotelStaffService {
public:
    explicit HotelStaffService(HotelContext context);

    // Staff with open_tasks and done_tasks; active first, then by department and name.
    Rows listHotelStaff(bool activeOnly, std::optional<std::string> department = std::nullopt);

    // hotel.setup. "اسم الموظف مطلوب", "قسم غير معروف"; the row, the name on the member's open tasks and the
    // technician mirror in one transaction. Returns the id.
    std::int64_t saveHotelStaff(const Row& fields);
    // The property technician of a maintenance member: made once, kept in step, inactive once the member
    // leaves maintenance or stops; never deleted.
    void syncStaffTechnician(std::int64_t staffId);
    // hotel.setup. Stopping a member with open tasks: "للموظف n مهمة مفتوحة — أسندها لغيره أولاً".
    void setHotelStaffActive(std::int64_t staffId, bool active);
    // hotel.housekeeping. The task to the member ("الموظف غير موجود", "الموظف موقوف"), or to nobody.
    void assignTask(std::int64_t taskId, std::optional<std::int64_t> staffId);
    // hotel.housekeeping. The unassigned open housekeeping tasks, in floor order, in consecutive blocks to
    // the active housekeeping staff by id; a task another supervisor assigned meanwhile is left to them.
    // "لا موظفين في التدبير الفندقي — أضفهم من «الموظفون»" without staff. Returns the tasks assigned.
    int distributeOpenTasks();

private:
    HotelContext context_;
    DataGateway& db_;
};

}  // namespace tesvar
