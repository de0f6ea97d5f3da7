#pragma once
// The states of the leases list, the lease card, the rent dues and the maintenance screens, without any
// window: which of the card's buttons a lease and the user's rights offer, the day the dues run up to with
// its check, the dues' total and overdue rows, the maintenance status chips and which requests still take
// actions, and every read and write those screens start, as plain functions of a context that the screens
// run on a worker.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "property/boards/rent_forms.h"
#include "property/common/property_context.h"
#include "property/leases/lease_service.h"

namespace tesvar {

// Every amount these screens show says whether its VAT is in it: the rent and an instalment's amount are
// before VAT (the VAT has its own column), what is still owed is with it.
inline constexpr const char* kAnnualRentCaption = "الإيجار السنوي (قبل الضريبة)";
inline constexpr const char* kInstalmentAmountCaption = "المبلغ (قبل الضريبة)";
inline constexpr const char* kOwedCaption = "المتبقي (شامل الضريبة)";

// The buttons of the lease card.
struct LeaseCardButtons {
    bool collect = false;         // «تحصيل», proposing what the instalments still lack
    bool receiveDeposit = false;  // «استلام التأمين», proposing the deposit still owed
    bool refundDeposit = false;
    bool renew = false;
    bool terminate = false;
    bool maintenance = false;
    double owedDeposit = 0;
    std::int64_t unitId = 0;
};
LeaseCardButtons leaseCardButtons(const LeaseCardData& card, const PropertyContext& context);

// The choices of the maintenance request dialog.
struct MaintenanceRequestChoices {
    Rows units, buildings, technicians;
};

// The lease's term as its card and list show it: its last day is the day its tenant vacated when it was ended
// before its term (ended_at), else its end date.
std::string leaseLastDay(const Row& lease);
// A renewal whose tenancy ended before its first day never ran: it reads over its planned term, as
// "cancelled" («أُلغي قبل بدئه»), never from its start back to the earlier vacating day.
// Its status code for the shown word: "terminated" («منتهٍ بالإخلاء») for a lease vacated before its term,
// else its stored status.
std::string leaseShownStatus(const Row& lease);

// The writes and reads the rent screens and their dialogs start.
struct RentScreenActions {
    static std::vector<Rows> loadLeases(const PropertyContext& context);
    // «تحصيل إيجار» or «استلام التأمين»: the payment or voucher id.
    static std::int64_t takePayment(const PropertyContext& context, std::int64_t leaseId, bool deposit, const std::string& method,
                                    const std::string& reference, double amount);
    // Who pays and what: "عقد L-7 — سالم · الدفعة 2 المستحقة 2026-02-01 (الباقي 1,200.00)", the instalment the
    // first that is not paid in full; without one, the lease and the tenant alone. Empty for an unknown lease.
    static std::string paymentHeading(const PropertyContext& context, std::int64_t leaseId, bool deposit);
    static void terminateLease(const PropertyContext& context, std::int64_t leaseId, const std::string& date,
                               const std::string& reason);
    static void refundDeposit(const PropertyContext& context, std::int64_t leaseId, const std::string& method,
                              const std::string& reason, double deduction);
    // The new lease's id; an empty Ejar number is none.
    static std::int64_t renewLease(const PropertyContext& context, std::int64_t leaseId, const std::string& ejar,
                                   const std::string& end, double rent);
    static MaintenanceRequestChoices requestChoices(const PropertyContext& context);
    static std::int64_t createRequest(const PropertyContext& context, const NewMaintenanceRequest& request);
    static void closeRequest(const PropertyContext& context, std::int64_t requestId, const MaintenanceClosing& closing, double cost);
    static std::int64_t addPlan(const PropertyContext& context, const std::string& title, std::optional<std::int64_t> building,
                                std::int64_t everyDays, const std::string& first, std::optional<std::int64_t> technician);
};

// The collector's list: the day the dues run up to (today at first).
class RentDuesState {
public:
    explicit RentDuesState(std::string today) : upToDate_(std::move(today)) {}

    static constexpr std::string_view kInvalidDay = "تاريخ غير صالح";

    const std::string& upToDate() const { return upToDate_; }
    // A typed day: false (the day kept) when it is not a date.
    bool chooseUpToDate(const std::string& text);
    static Rows load(const PropertyContext& context, const std::string& upToDate);
    static double total(const Rows& dues);
    static bool overdue(const Row& due, const std::string& today) { return due.text("due_date") < today; }
    // «فوترة كل المستحق»: the number of invoices issued, and the toast that says so.
    static int invoiceAllDue(const PropertyContext& context, const std::string& upToDate);
    static std::string invoicedText(int count);

private:
    std::string upToDate_;
};

// One status chip of the maintenance requests.
struct MaintenanceChip {
    std::string code;  // "" for every request
    std::string label;
    bool chosen = false;
};

class MaintenanceScreenState {
public:
    // None: every request; the screen opens on the open ones.
    const std::optional<std::string>& status() const { return status_; }
    void chooseStatus(std::optional<std::string> status) { status_ = std::move(status); }
    std::vector<MaintenanceChip> chips() const;

    // The requests of the status, the plans, the active technicians and the buildings, in that order.
    static std::vector<Rows> load(const PropertyContext& context, const std::optional<std::string>& status);
    // Only an open or assigned request is assigned, closed or cancelled.
    static bool takesActions(const Row& request);
    static bool done(const Row& request) { return request.text("status") == "done"; }

    static void assign(const PropertyContext& context, std::int64_t requestId, std::int64_t technicianId);
    static void cancel(const PropertyContext& context, std::int64_t requestId);
    // The requests the due plans opened today, and the toast that says so.
    static int runDuePlans(const PropertyContext& context);
    static std::string plansRunText(int opened);
    static void deactivatePlan(const PropertyContext& context, std::int64_t planId);

private:
    std::optional<std::string> status_ = "open";
};

}  // namespace tesvar
