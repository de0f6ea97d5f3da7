/*
 * Holds the last loaded snapshot of one booking and derives from it the texts, chips and buttons a
 * view shows. A load runs in three steps: beginLoad gives a ticket, the static load reads through
 * the service, and applyLoad stores the result if its ticket is still the latest. The static
 * functions touch no member, so they can run away from the object while it keeps serving the old
 * snapshot. Methods that dereference the booking need a load that found one; the payment title and
 * the remaining amount also work without it.
 */
#include "umrah/bookings/booking_detail_state.h"

#include <cstdio>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {

UmrahBookingDetailState::UmrahBookingDetailState(ContextSource contextFor, std::int64_t bookingId)
    : contextFor_(std::move(contextFor)), bookingId_(bookingId) {}

UmrahBookingView UmrahBookingDetailState::load(const UmrahContext& context, std::int64_t bookingId) {
    UmrahBookingService bookings(context);
    UmrahBookingView view;
    view.booking = bookings.getUmrahBooking(bookingId);
    // An unknown id leaves the booking empty and the three lists with it, so the result still
    // counts as a successful load and shown() turns false once it is applied.
    if (view.booking) {
        view.pilgrims = bookings.listBookingPilgrims(bookingId);
        view.payments = bookings.listBookingPayments(bookingId);
        view.notes = bookings.bookingReadinessNotes(bookingId);
    }
    return view;
}

bool UmrahBookingDetailState::applyLoad(LatestLoad::Ticket ticket, std::optional<UmrahBookingView> got) {
    // The ticket is checked before anything changes, so a slow older load cannot overwrite what a
    // newer one has brought or will bring.
    if (!loads_.isLatest(ticket)) return false;
    if (got) data_ = std::move(*got);
    // Counts failed loads too: with the latest ticket and no result, data_ stays as it was, yet
    // the counter rises and the caller gets true.
    ++loadsShown_;
    return true;
}

BookingActions UmrahBookingDetailState::actions() const {
    // The context is fetched anew at each call, so the rights are those of the moment and not
    // those of the last load.
    const UmrahContext context = contextFor_();
    return bookingActions(*data_.booking, context.allowed("umrah.book"), context.allowed("umrah.collect"),
                          context.allowed("umrah.ops"), context.allowed("umrah.visa"));
}

UmrahChipView UmrahBookingDetailState::statusChip() const {
    const std::string status = data_.booking->text("status");
    return {bookingStatusLabel(status, true), statusColor(status)};
}

std::optional<std::int64_t> UmrahBookingDetailState::partnerId() const { return data_.booking->optionalInteger("partner_id"); }

std::string UmrahBookingDetailState::title() const { return bookingDetailTitle(*data_.booking); }
std::string UmrahBookingDetailState::tripLine() const { return bookingTripLine(*data_.booking); }
std::string UmrahBookingDetailState::moneyLine() const { return bookingMoneyLine(*data_.booking); }

std::optional<std::string> UmrahBookingDetailState::cancelLine() const {
    const std::string reason = data_.booking->text("cancel_reason");
    if (reason.empty()) return std::nullopt;
    return tr("سبب الإلغاء: ") + reason;
}

std::optional<std::string> UmrahBookingDetailState::cancelledCreditLine() const {
    const Row& b = *data_.booking;
    // The cancellation returns the invoice, not the payments: their receipts stand, so the money stays on the
    // customer's account until it is paid back.
    if (b.text("status") != "cancelled" || !exceedsAmount(b.number("paid"), 0)) return std::nullopt;
    return tr("المدفوع ") + formatAmount(b.number("paid")) +
           tr(" يبقى رصيداً للعميل بعد الإلغاء — يُردّ إليه بسند صرف على حسابه");
}

std::string UmrahBookingDetailState::payButtonText() const {
    return tr("قبض دفعة (المتبقي ") + formatAmount(remaining()) + ")";
}

std::vector<std::string> UmrahBookingDetailState::readinessWarnings() const {
    // Only a cancelled booking has readiness off; its notes were loaded all the same, but are not
    // shown.
    if (!actions().readiness) return {};
    return readinessLines(data_.notes);
}

std::vector<UmrahBookingPilgrimView> UmrahBookingDetailState::pilgrimViews() const {
    std::vector<UmrahBookingPilgrimView> out;
    // One view per row in the same order, so the index of a shown row can be passed to
    // bookingPilgrimAt, roomsAndBusTitle and roomsAndBus. Sorting or skipping here would make
    // those address another pilgrim.
    for (const Row& p : data_.pilgrims) {
        const std::string visa = p.text("visa_status");
        out.push_back({bookingPilgrimTitle(p), bookingPilgrimSubtitle(p),
                       {umrahShownLabel(umrahVisaStatuses(), visa), statusColor(visa)}});
    }
    return out;
}

std::vector<UmrahPaymentView> UmrahBookingDetailState::paymentViews() const {
    std::vector<UmrahPaymentView> out;
    for (const Row& pay : data_.payments) {
        // Works on a copy, so the stored row keeps its form: "2024-05-01T10:20:30" is shown as
        // "2024-05-01 10:20:30".
        std::string at = pay.text("at");
        for (char& c : at)
            if (c == 'T') c = ' ';
        out.push_back({formatAmount(pay.number("amount")), at});
    }
    return out;
}

PrintableReport UmrahBookingDetailState::printout() const { return bookingPrintout(*data_.booking, data_.pilgrims); }

std::optional<std::int64_t> UmrahBookingDetailState::paymentVoucherAt(std::size_t index) const {
    if (index >= data_.payments.size()) return std::nullopt;
    const std::optional<std::int64_t> voucher = data_.payments[index].optionalInteger("voucher_id");
    // A voucher id of 0 or below counts as no voucher, just like a null column.
    return voucher && *voucher > 0 ? voucher : std::nullopt;
}

std::optional<std::string> UmrahBookingDetailState::confirmQuestion() const {
    // Looks at the notes alone and not at the status, unlike readinessWarnings.
    if (data_.notes.empty()) return std::nullopt;
    return readinessQuestion(data_.notes);
}

UmrahHandOver UmrahBookingDetailState::confirm(const UmrahContext& context, std::int64_t bookingId, EInvoiceQueue* queue) {
    return UmrahBookingService(context, queue).confirmUmrahBooking(bookingId);
}

std::string UmrahBookingDetailState::paymentTitle() const {
    return tr("دفعة على الحجز ") + (data_.booking ? data_.booking->text("booking_no") : std::string());
}

double UmrahBookingDetailState::remaining() const { return data_.booking ? bookingRemaining(*data_.booking) : 0; }

std::string UmrahBookingDetailState::proposedAmountText(double proposed) {
    // Written as a negation so that NaN, like 0 and negative amounts, leaves the field empty.
    // 1234.5 becomes "1234.50" in the C locale, without the grouping a display format might add.
    if (!(proposed > 0)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", proposed);
    return text;
}

UmrahPaymentEntry UmrahBookingDetailState::readPayment(const std::string& amountText, const UmrahPaymentEntry& typed) {
    // Text that cannot be parsed becomes 0, so one test refuses it together with a typed 0, a
    // negative amount and NaN. The amount already in the typed entry is not looked at; the parsed
    // one replaces it.
    const double amount = parseAmountText(amountText).value_or(0);
    if (!(amount > 0)) throw ValidationError(std::string(kEnterAmount));
    UmrahPaymentEntry out = typed;
    out.amount = amount;
    out.reference = std::string(utf8::trim(out.reference));
    return out;
}

void UmrahBookingDetailState::takePayment(const UmrahContext& context, std::int64_t bookingId, const UmrahPaymentEntry& entry) {
    UmrahBookingService(context).takeUmrahPayment(bookingId, entry.method, entry.amount);
}

UmrahHandOver UmrahBookingDetailState::cancel(const UmrahContext& context, std::int64_t bookingId, const std::string& reason,
                                              EInvoiceQueue* queue) {
    return UmrahBookingService(context, queue).cancelUmrahBooking(bookingId, reason);
}

std::optional<std::int64_t> UmrahBookingDetailState::bookingPilgrimAt(std::size_t index) const {
    if (index >= data_.pilgrims.size()) return std::nullopt;
    return data_.pilgrims[index].integer("id");
}

std::string UmrahBookingDetailState::roomsAndBusTitle(std::size_t index) const {
    // An index past the end gives the title without a name, matching the empty fields roomsAndBus
    // returns for it.
    return tr("التسكين والنقل — ") + (index < data_.pilgrims.size() ? data_.pilgrims[index].text("name") : std::string());
}

UmrahRoomsAndBus UmrahBookingDetailState::roomsAndBus(std::size_t index) const {
    if (index >= data_.pilgrims.size()) return {};
    const Row& p = data_.pilgrims[index];
    return {p.text("room_makkah"), p.text("room_madinah"), p.text("bus_no"), p.text("seat_no")};
}

void UmrahBookingDetailState::saveRoomsAndBus(const UmrahContext& context, std::int64_t bookingPilgrimId, const UmrahRoomsAndBus& f) {
    // The id is that of the pilgrim's row within the booking, as bookingPilgrimAt returns it, not
    // the booking's own id.
    UmrahBookingService(context).saveRoomsAndBus(bookingPilgrimId, f.makkah, f.madinah, f.bus, f.seat);
}

}  // namespace tesvar
