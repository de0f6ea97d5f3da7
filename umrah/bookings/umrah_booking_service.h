#pragma once
// The agency's sales: a priced quote for one departure and its pilgrims, its confirmation into a booking that
// holds seats and issues a credit sales invoice, payments with a receipt voucher each, and the cancellation
// with a sale return of that invoice.
//
// Each write is one gateway transaction; the document, partner, voucher and visa services it calls join it,
// so a refused or failed step leaves no booking change, invoice, partner, item, account, voucher or payment,
// and a document number drawn in the attempt is given back. Every write re-tests its right (umrah.book for
// quotes, confirmation and cancellation, umrah.collect for payments, umrah.ops for rooms and bus).
//
// The sales invoice and the sale return reach the e-invoice queue after the booking's commit, never inside
// it: the queue may talk to the tax authority, and a hand-over that fails is a warning, not a lost booking.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_context.h"

namespace tesvar {

class EInvoiceQueue;

struct UmrahQuoteInput {
    std::optional<std::int64_t> bookingId;
    std::int64_t departureId = 0;
    std::optional<std::int64_t> partnerId;
    std::optional<std::int64_t> agentId;
    std::string contactName;
    std::string contactMobile;
    std::optional<std::string> validUntil;
    double discount = 0;
    std::string notes;
    // (pilgrim id, room type code), in the order of the form.
    std::vector<std::pair<std::int64_t, std::string>> pilgrims;
};

// What a write that hands a document to the e-invoice queue gives back: the document and, when the hand-over
// failed, the warning to show (the booking itself is saved).
struct UmrahHandOver {
    std::optional<std::int64_t> documentId;
    std::optional<std::string> warning;
};

// The readiness issues of one booking pilgrim. The label is the pilgrim's name, with the file number when
// another pilgrim of the booking has the same name, so a second «محمد» never hides the first one's issues.
struct UmrahReadinessNote {
    std::int64_t bookingPilgrimId = 0;
    std::string label;
    std::vector<std::string> issues;
};

// The warning of a hand-over to the e-invoice queue that failed.
inline constexpr std::string_view kUmrahEInvoiceWarning =
    "حُفظ الحجز، ولم يُسلَّم المستند لطابور الفوترة الإلكترونية — أعد الإرسال من شاشة الفواتير الإلكترونية";

// The issues of one row of listBookingPilgrims, in order: at most one passport issue (the expiry must reach
// 180 days after the return date, or after today when the return date is not a date), a minor without a
// mahram, then the passport copy and the photo among the received document kinds.
std::vector<std::string> pilgrimReadinessIssues(const Row& pilgrim, const std::set<std::string>& documentKinds,
                                                std::string_view returnDate, std::string_view today);

// "لا مقاعد كافية — المتاح n من c", n never below 0 (a capacity lowered under the booked seats).
std::string umrahSeatsMessage(std::int64_t capacity, std::int64_t booked);

class UmrahBookingService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. The queue, when given, receives the
    // confirmation's sales invoice and the cancellation's sale return after their commit.
    explicit UmrahBookingService(UmrahContext context, EInvoiceQueue* einvoiceQueue = nullptr);

    // Newest first, at most 500, with departure_code, depart_date, return_date, package_name, agent_name and
    // pilgrims; the search looks in the number, contact name and contact mobile.
    Rows listUmrahBookings(std::optional<std::int64_t> departureId = std::nullopt, std::string_view search = {},
                           std::optional<std::string> status = std::nullopt);
    // The same columns plus departure_status, without the pilgrim count.
    std::optional<Row> getUmrahBooking(std::int64_t bookingId);
    // The booking pilgrims with the pilgrim's name, name_en, file_no, passport_no, passport_expiry, mobile,
    // gender, birth_date, mahram_id and docs (the received document kinds, comma-joined).
    Rows listBookingPilgrims(std::int64_t bookingId);
    Rows listBookingPayments(std::int64_t bookingId);
    // The pilgrims with issues, in booking-pilgrim order; empty when the booking does not exist.
    std::vector<UmrahReadinessNote> bookingReadinessNotes(std::int64_t bookingId);

    std::int64_t saveUmrahQuote(const UmrahQuoteInput& input);
    // The sales invoice's id, and the hand-over warning when the queue refused it.
    UmrahHandOver confirmUmrahBooking(std::int64_t bookingId);
    // The receipt voucher's id; method "cash", "card" or "bank".
    std::int64_t takeUmrahPayment(std::int64_t bookingId, std::string_view method, double amount);
    // The sale return's id when one was saved.
    UmrahHandOver cancelUmrahBooking(std::int64_t bookingId, std::string_view reason);
    // The four texts trimmed, empty ones stored as none.
    void saveRoomsAndBus(std::int64_t bookingPilgrimId, std::string_view roomMakkah, std::string_view roomMadinah,
                         std::string_view busNo, std::string_view seatNo);

private:
    std::int64_t invoicePartner(const Row& booking, bool& billedToAgent);
    UmrahHandOver handOver(std::int64_t documentId, std::string_view kind);

    UmrahContext context_;
    DataGateway& db_;
    EInvoiceQueue* queue_;
};

}  // namespace tesvar
