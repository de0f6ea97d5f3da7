// The night audit's run: it closes the business date in one write transaction.
#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/folio/folio_service.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/business_date.h"
#include "hotel/records/hotel_records.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/statistics/tourism_statistics.h"

namespace tesvar {

namespace {

constexpr const char* kAuditRunRight = "hotel.night_audit";

double auditNightRate(HotelSetupService& setup, const Reservation& stay, const std::string& night) {
    return stay.rate_fixed ? stay.rate : setup.nightlyRate(night, stay.rate_plan_id, stay.type_id);
}

bool auditCountsAsRoom(const std::string& codeKind) { return codeKind == "room" || codeKind == "discount"; }

}  // namespace

std::string auditStayName(const Reservation& stay) {
    return stay.room_no && !stay.room_no->empty() ? *stay.room_no : stay.conf_no;
}

std::string auditDoneMessage(const std::string& date) { return "نهاية يوم " + date + " أُجريت"; }

std::string auditDeparturesDueMessage(const std::vector<Reservation>& departures) {
    std::string names;
    for (const Reservation& stay : departures) names += (names.empty() ? "" : "، ") + auditStayName(stay);
    return "مغادرون لم يُغادَروا: " + names + " — سجّل مغادرتهم أو مدّد إقامتهم";
}

NightAuditService::NightAuditService(HotelContext context, std::shared_ptr<HotelGuestReporting> reporting,
                                     EInvoiceQueue* einvoiceQueue)
    : context_(std::move(context)), db_(requireHotelGateway(context_)), reporting_(std::move(reporting)),
      einvoiceQueue_(einvoiceQueue) {}

HotelGuestReporting& NightAuditService::reporting() {
    if (!reporting_) reporting_ = hotelGuestReportingFor(context_);
    if (!reporting_) throw std::logic_error("night audit without the government reporting queue");
    return *reporting_;
}

NightAuditResult NightAuditService::runNightAudit(const std::optional<std::string>& dayShown) {
    context_.requireRight(kAuditRunRight);
    // The day the user means to close. Tested again inside the run: when another desk closed it (or a later
    // day) meanwhile, the run refuses instead of closing the next day as well.
    const std::string d = dayShown && !dayShown->empty() ? *dayShown : hotelBusinessDate(context_);
    HotelGuestReporting& report = reporting();
    const bool firstNightFee = context_.settingOr("hotel.no_show_charge", "none") == "first_night";

    // The fees' invoices sell the codes' items: made (and committed) before the run, whose own reads on the
    // data server would not see an item it made.
    // The same for the guest accounts partner the fees are sold to.
    if (firstNightFee) {
        HotelSetupService(context_).ensureTransactionCodeItems(HotelActor::system);
        FolioService(context_, einvoiceQueue_).guestAccountsPartner();
    }

    NightAuditResult result;
    std::vector<std::int64_t> feeInvoices;
    bool readsSeeWrites = true;
    db_.transaction([&] {
        // The body runs again after a conflict on the data server: everything it gathers starts afresh.
        result = NightAuditResult{};
        result.date = d;
        feeInvoices.clear();
        readsSeeWrites = db_.readsSeeOwnWrites();

        // A night is audited once: the closed days are the run's condition, so a second desk auditing the
        // same night is refused whole (its night charges, no-shows and day row), online and offline.
        if (!queryCondition(db_, "SELECT biz_date FROM htl_audit_days WHERE biz_date >= ? ORDER BY biz_date", {d},
                            {"htl_audit_days", Value(d), "تدقيق ليلة " + d + " جرى مرتين"})
                 .empty())
            throw ValidationError(auditDoneMessage(d));
        ReservationService reservations(context_);
        // The whole lists, not the screens' first 500: a stay left out would lose its night for good.
        const std::vector<Reservation> departures =
            reservations.listReservations(ReservationList::auditDeparturesDue, {d});
        if (!departures.empty()) throw ValidationError(auditDeparturesDueMessage(departures));
        HotelSetupService setup(context_);
        const TransactionCode room = setup.transactionCodeByCode("ROOM");

        // The no-shows' fees are worked out before anything changes, so a missing NOSHOW code refuses the run
        // before a stay is touched. The fee takes only what the guest paid and has not used yet.
        const std::vector<Reservation> arrivals = reservations.listReservations(ReservationList::auditArrivalsDue, {d});
        std::vector<double> fees(arrivals.size(), 0.0);
        bool feeDue = false;
        if (firstNightFee) {
            for (std::size_t i = 0; i < arrivals.size(); ++i) {
                const Reservation& stay = arrivals[i];
                const double rate = auditNightRate(setup, stay, stay.arrival.substr(0, 10));
                const Halalas payments = toHalalas(queryDouble(
                    db_, "SELECT COALESCE(SUM(" + sqlRoundedAmount("total") + "), 0) FROM htl_folio_lines WHERE res_id = ? AND kind = 'payment'",
                    {*stay.id}));
                const Halalas charges = toHalalas(queryDouble(
                    db_, "SELECT COALESCE(SUM(" + sqlRoundedAmount("total") + "), 0) FROM htl_folio_lines WHERE res_id = ? AND kind = 'charge'",
                    {*stay.id}));
                const Halalas unused = std::max<Halalas>(0, payments - charges);
                const Halalas fee = std::min(toHalalas(std::max(0.0, rate)), unused);
                if (fee > 0) {
                    fees[i] = fromHalalas(fee);
                    feeDue = true;
                }
            }
        }
        std::optional<TransactionCode> noShowCode;
        if (feeDue) noShowCode = setup.transactionCodeByCode("NOSHOW");

        // The day's figures as they stand before this run, plus what the run posts: the same on a file and on
        // the data server, whose reads inside a transaction do not see its writes.
        const std::vector<DailyHotelStats> days = HotelStatisticsRepository(db_).dailyHotelStatistics(d, d);
        const DailyHotelStats day = days.empty() ? DailyHotelStats{} : days.front();
        Halalas roomRevenue = toHalalas(day.roomRevenue);
        Halalas totalRevenue = toHalalas(day.totalRevenue);
        const auto count = [&](const PostedCharge& line) {
            totalRevenue += toHalalas(line.split.net);
            if (auditCountsAsRoom(line.codeKind)) roomRevenue += toHalalas(line.split.net);
        };

        // The stays whose own night is already posted, here or routed elsewhere (a line routed away names its
        // stay in from_res_id; a night another stay routed here is not its): read once from the day's lines,
        // not once per stay over all of them, which the run itself adds to.
        std::set<std::int64_t> nightPosted;
        for (const Row& r : db_.query("SELECT DISTINCT COALESCE(from_res_id, res_id) AS stay FROM htl_folio_lines "
                                      "WHERE biz_date = ? AND code_id = ? AND voided = 0 AND void_of IS NULL "
                                      "AND COALESCE(from_res_id, res_id) IS NOT NULL",
                                      {d, room.id}))
            nightPosted.insert(r.integer("stay"));

        FolioService folio(context_, einvoiceQueue_);
        for (const Reservation& stay : reservations.listReservations(ReservationList::auditInHouseOfNight, {d, d})) {
            if (isMainStay(stay)) {
                const bool charged = nightPosted.count(*stay.id) > 0;
                if (!charged) {
                    const double rate = auditNightRate(setup, stay, d);
                    if (rate > 0) {
                        count(folio.postChargeLine(room, *stay.id, rate,
                                                   {.description = "إقامة ليلة " + d, .byAudit = true,
                                                    .businessDate = d, .actor = HotelActor::system}));
                        nightPosted.insert(*stay.id);
                        ++result.nights;
                    } else {
                        result.zeroRateStays.push_back({*stay.id, auditStayName(stay)});
                    }
                }
            }
            FixedChargeRun fixed = folio.postFixedCharges(*stay.id, d, HotelActor::system);
            for (const PostedCharge& line : fixed.lines) count(line);
            for (SkippedFixedCharge& skipped : fixed.skipped) result.skippedFixedCharges.push_back(std::move(skipped));
        }

        const std::string now = context_.clock.nowSeconds();
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            const std::int64_t id = *arrivals[i].id;
            db_.execute("UPDATE htl_reservations SET status = 'no_show' WHERE id = ?", {id});
            db_.execute("INSERT INTO htl_changes (res_id, action, detail, at, user_id) VALUES (?, 'no_show', NULL, ?, ?)",
                        {id, now, context_.userId});
            if (!(fees[i] > 0)) continue;
            const FolioWindow window = folio.ensureFolioWindow(id, 1);
            const PostedCharge fee = folio.postChargeLine(*noShowCode, id, fees[i],
                                                          {.window = window.win, .byAudit = true, .businessDate = d,
                                                           .actor = HotelActor::system});
            count(fee);
            const std::optional<WindowInvoice> invoice = folio.invoiceFolioWindow(
                window.id, WindowInvoiceOptions{.actor = HotelActor::system, .handOver = false, .postedLines = {fee}, .ensureItems = false});
            if (invoice) feeInvoices.push_back(invoice->invoiceId);
        }

        const std::int64_t sold = day.roomsSold;
        const std::int64_t available = day.roomsAvailable;
        result.roomRevenue = fromHalalas(roomRevenue);
        result.occupancy = available > 0 ? std::round(static_cast<double>(sold) * 1000.0 / available) / 10.0 : 0.0;
        db_.execute(
            "INSERT INTO htl_audit_days (biz_date, run_at, user_id, rooms_sold, rooms_available, room_revenue, "
            "total_revenue, no_shows) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {d, now, context_.userId, sold, available, result.roomRevenue, fromHalalas(totalRevenue),
             static_cast<std::int64_t>(arrivals.size())});
        report.queueTourismDailyReport(db_, d);
        db_.execute("UPDATE htl_rooms SET hk_status = 'dirty' WHERE id IN (SELECT room_id FROM htl_reservations "
                    "WHERE status = 'in_house' AND room_id IS NOT NULL)");
    }, [] {});

    // After the commit: the fees' invoices to the e-invoice queue; a failed hand-over is a warning.
    FolioService folio(context_, einvoiceQueue_);
    for (std::int64_t invoiceId : feeInvoices)
        if (const std::optional<std::string> failure = folio.handOverInvoice(invoiceId))
            result.einvoiceWarnings.push_back(*failure);
    // A report queued where the run's reads could not see its own postings is written again from the
    // committed day, while it is not sent.
    if (!readsSeeWrites) db_.transaction([&] { report.queueTourismDailyReport(db_, d); });
    return result;
}

}  // namespace tesvar
