#pragma once
// The state of one booking's working view, without any window: the booking, its pilgrims, payments and
// readiness notes as last loaded (only the newest load shows), the buttons its status and the user's rights
// offer, the texts and colours of its lines, the payment and the rooms-and-bus input read and checked, and
// the actions, plain functions of a context that the view runs on a worker.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "ui/widgets/state/latest_load.h"
#include "umrah/bookings/booking_rows.h"
#include "umrah/bookings/umrah_booking_service.h"

namespace tesvar {

class EInvoiceQueue;

// The amount, method and reference of a payment.
struct UmrahPaymentEntry {
    double amount = 0;
    std::string method = "cash";
    std::string reference;
};

struct UmrahBookingView {
    std::optional<Row> booking;
    Rows pilgrims;
    Rows payments;
    std::vector<UmrahReadinessNote> notes;
};

// A label on a coloured chip.
struct UmrahChipView {
    std::string label;
    std::uint32_t colour = 0;
};

// One booking pilgrim as its row shows it.
struct UmrahBookingPilgrimView {
    std::string title;
    std::string subtitle;
    UmrahChipView visa;
};

// One payment: its amount and its moment as "yyyy-MM-dd HH:mm:ss".
struct UmrahPaymentView {
    std::string amount;
    std::string at;
};

// The rooms and bus of one booking pilgrim, as typed.
struct UmrahRoomsAndBus {
    std::string makkah, madinah, bus, seat;
};

class UmrahBookingDetailState {
public:
    using ContextSource = std::function<UmrahContext()>;
    UmrahBookingDetailState(ContextSource contextFor, std::int64_t bookingId);

    static constexpr std::string_view kConfirmed = "أُكّد الحجز وصدرت فاتورته";
    static constexpr std::string_view kPaid = "قُبضت الدفعة";
    static constexpr std::string_view kCancelled = "أُلغي الحجز";
    static constexpr std::string_view kEnterAmount = "أدخل المبلغ";

    std::int64_t bookingId() const { return bookingId_; }

    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    static UmrahBookingView load(const UmrahContext& context, std::int64_t bookingId);
    // False when a newer load overtook this one; a failed load (none) keeps the view as it was.
    bool applyLoad(LatestLoad::Ticket ticket, std::optional<UmrahBookingView> got);
    int loadsShown() const { return loadsShown_; }
    const UmrahBookingView& data() const { return data_; }
    bool shown() const { return data_.booking.has_value(); }

    // What the last load shows; call only when shown().
    BookingActions actions() const;
    UmrahChipView statusChip() const;
    std::optional<std::int64_t> partnerId() const;
    std::string title() const;
    std::string tripLine() const;
    std::string moneyLine() const;
    // "سبب الإلغاء: …", or none.
    std::optional<std::string> cancelLine() const;
    // A cancelled booking that was paid for: what was paid stays the customer's credit and how it goes back to
    // him; none otherwise.
    std::optional<std::string> cancelledCreditLine() const;
    // "قبض دفعة (المتبقي x)".
    std::string payButtonText() const;
    // The readiness warnings, only while the status shows them.
    std::vector<std::string> readinessWarnings() const;
    std::vector<UmrahBookingPilgrimView> pilgrimViews() const;
    std::vector<UmrahPaymentView> paymentViews() const;
    // The booking as printed (see bookingPrintout); call only when shown().
    PrintableReport printout() const;
    // The receipt voucher (journal id) of the payment row, none when it has none.
    std::optional<std::int64_t> paymentVoucherAt(std::size_t index) const;

    // The question to ask before confirming, none when every pilgrim is ready.
    std::optional<std::string> confirmQuestion() const;
    static UmrahHandOver confirm(const UmrahContext& context, std::int64_t bookingId, EInvoiceQueue* queue);

    // The payment dialog: its title, the amount it proposes (the remaining with two decimals when above 0),
    // and the typed entry read: the amount parsed, the reference trimmed; ValidationError "أدخل المبلغ" for an
    // amount of 0 or less, or one that is no number.
    std::string paymentTitle() const;
    double remaining() const;
    static std::string proposedAmountText(double proposed);
    static UmrahPaymentEntry readPayment(const std::string& amountText, const UmrahPaymentEntry& typed);
    static void takePayment(const UmrahContext& context, std::int64_t bookingId, const UmrahPaymentEntry& entry);

    static UmrahHandOver cancel(const UmrahContext& context, std::int64_t bookingId, const std::string& reason,
                                EInvoiceQueue* queue);

    // The rooms-and-bus dialog of a pilgrim row: its title, the booking pilgrim and the fields as stored.
    std::optional<std::int64_t> bookingPilgrimAt(std::size_t index) const;
    std::string roomsAndBusTitle(std::size_t index) const;
    UmrahRoomsAndBus roomsAndBus(std::size_t index) const;
    static void saveRoomsAndBus(const UmrahContext& context, std::int64_t bookingPilgrimId, const UmrahRoomsAndBus& fields);

    UmrahContext context() const { return contextFor_(); }
    const ContextSource& contextSource() const { return contextFor_; }

private:
    ContextSource contextFor_;
    std::int64_t bookingId_;
    UmrahBookingView data_;
    LatestLoad loads_;
    int loadsShown_ = 0;
};

}  // namespace tesvar
