/*
 * Keeps one reservation form while workers load, quote, search and save for it. load and quote
 * work on a copy of the form; changes to dates, type or plan return a numbered ticket, and
 * applyQuote merges the answer only if no newer ticket exists. rateText_ holds the rate as text,
 * and form_.rateByHand says whether the user or the quote decides it. record and saveRequest
 * freeze the form into a request, which save carries out step by step, noting finished steps so
 * that a repeated press can resume.
 */
#include "hotel/booking/reservation_editor_state.h"

#include "core/format/counted.h"

#include <algorithm>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/sql_value.h"
#include "hotel/checkin/check_in_service.h"
#include "hotel/folio/folio_service.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/reservations/reservation_service.h"

namespace tesvar {

// An edit has no kind of its own here: that mode comes from opening an existing reservation, so
// other kinds give none.
std::optional<ReservationEditorMode> reservationEditorModeOfKind(std::string_view kind) {
    if (kind.empty() || kind == "new") return ReservationEditorMode::newReservation;
    if (kind == "walk_in") return ReservationEditorMode::walkIn;
    return std::nullopt;
}

namespace {

std::string plainDecimal(double value) { return Value(value).toText(); }

}  // namespace

// An edited stay switches walk-in off, so the two modes cannot compete. A rate fixed by hand gets
// its text here, and applyLoad then leaves that text alone; a quoted rate gets its text only in
// applyLoad.
ReservationEditorState::ReservationEditorState(std::optional<Reservation> edited, std::optional<HotelRoom> presetRoom,
                                               bool walkIn, const std::string& today, bool mayTypeRates)
    : form_(openReservationEditor(edited, presetRoom, walkIn && !edited, today)), mayTypeRates_(mayTypeRates) {
    if (form_.rateByHand) rateText_ = plainDecimal(form_.rate);
}

ReservationEditorMode ReservationEditorState::mode() const {
    if (form_.edited) return ReservationEditorMode::editReservation;
    return form_.walkIn ? ReservationEditorMode::walkIn : ReservationEditorMode::newReservation;
}

std::string ReservationEditorState::title() const {
    switch (mode()) {
        case ReservationEditorMode::editReservation: return "تعديل الحجز " + form_.edited->conf_no;
        case ReservationEditorMode::walkIn: return "حضور مباشر وتسكين";
        case ReservationEditorMode::newReservation: break;
    }
    return "حجز جديد";
}

ReservationEditorForm ReservationEditorState::load(const HotelContext& context, ReservationEditorForm form) {
    loadReservationEditor(context, form);
    return form;
}

void ReservationEditorState::applyLoad(ReservationEditorForm loaded) {
    // What the user did while the load ran (nothing can be typed before it is shown) is not kept.
    form_ = std::move(loaded);
    if (!form_.rateByHand) rateText_ = plainDecimal(form_.rate);
    loading_ = false;
}

ReservationEditorForm ReservationEditorState::quote(const HotelContext& context, ReservationEditorForm form) {
    quoteStay(context, form);
    return form;
}

ReservationEditorState::QuoteTicket ReservationEditorState::nextQuote() {
    // The room sent with this quote is remembered, so applyQuote can tell whether the user has
    // since chosen another.
    quotedRoomId_ = form_.roomId;
    return {++quoteSequence_, form_};
}

bool ReservationEditorState::applyQuote(std::uint64_t sequence, const ReservationEditorForm& quoted) {
    // Say ticket 7 was for three nights and ticket 8 for four: the answer to 7 is dropped, since
    // its rates and free rooms belong to other dates.
    if (sequence != quoteSequence_) return false;
    form_.freeCounts = quoted.freeCounts;
    form_.freeRooms = quoted.freeRooms;
    form_.nightlyRates = quoted.nightlyRates;
    form_.averageRate = quoted.averageRate;
    // The room is what the quote left of it (dropped when taken), unless the user chose another meanwhile,
    // which stays while it is free.
    if (form_.roomId == quotedRoomId_) {
        // With room 12 sent and still chosen, the quote's answer replaces it, even when that is no
        // room. With room 15 chosen meanwhile, 15 stays if the new free list has it and is cleared
        // if not.
        form_.roomId = quoted.roomId;
    } else if (!std::any_of(form_.freeRooms.begin(), form_.freeRooms.end(),
                            [&](const HotelRoom& r) { return r.id == form_.roomId; })) {
        form_.roomId.reset();
    }
    // A typed rate survives new quotes, though the average and nightly prices above are still
    // refreshed.
    if (!form_.rateByHand) {
        form_.rate = quoted.rate;
        rateText_ = plainDecimal(quoted.rate);
    }
    return true;
}

std::optional<std::string> ReservationEditorState::arrivalMinimum() const {
    if (form_.edited) return std::nullopt;
    return form_.businessDate;
}

std::string ReservationEditorState::departureMinimum() const { return addDaysIso(form_.arrival, 1); }

ReservationEditorState::QuoteTicket ReservationEditorState::setArrival(const std::string& arrival) {
    form_.arrival = arrival;
    // A departure on or before the new arrival would leave no night, so it moves to the day after,
    // and this happens before the ticket copies the form.
    if (!(arrival < form_.departure)) form_.departure = addDaysIso(arrival, 1);
    return nextQuote();
}

ReservationEditorState::QuoteTicket ReservationEditorState::setDeparture(const std::string& departure) {
    form_.departure = departure;
    return nextQuote();
}

ReservationEditorState::QuoteTicket ReservationEditorState::chooseRoomType(std::optional<std::int64_t> typeId) {
    form_.roomTypeId = typeId;
    // The room and a typed rate belong to the old type, so both go before nextQuote copies the
    // form; otherwise the quote would ask about that room and the old rate would hold.
    form_.roomId.reset();
    form_.rateByHand = false;
    return nextQuote();
}

ReservationEditorState::QuoteTicket ReservationEditorState::chooseRatePlan(std::optional<std::int64_t> planId) {
    form_.ratePlanId = planId;
    form_.rateByHand = false;
    return nextQuote();
}

std::string ReservationEditorState::nightsText() const {
    // The count agrees with its noun: «ليلة واحدة», «ليلتان», «3 ليالٍ», «11 ليلة».
    static constexpr CountNoun kNights{"ليلة واحدة", "ليلتان", "ليالٍ", "ليلة", "ليلة", "night", "nights"};
    return countText(stayNights(form_.arrival, form_.departure), kNights);
}

void ReservationEditorState::decrementAdults() {
    if (canDecrementAdults()) --form_.adults;
}

void ReservationEditorState::decrementChildren() {
    if (canDecrementChildren()) --form_.children;
}

std::string ReservationEditorState::typeEntryText(const RoomType& type) const {
    const auto found = type.id ? form_.freeCounts.find(*type.id) : form_.freeCounts.end();
    const std::int64_t free = found == form_.freeCounts.end() ? 0 : found->second;
    return type.name + "  (متاح " + std::to_string(free) + ")";
}

std::string ReservationEditorState::roomEntryText(const HotelRoom& room) {
    return isCleanRoom(room) ? room.room_no : room.room_no + " (متسخة)";
}

void ReservationEditorState::typeRate(const std::string& text) {
    // Without the right, text and flag are left as they were. With it, only the text is kept here;
    // record turns it into a number.
    if (!mayTypeRates_) return;
    rateText_ = text;
    form_.rateByHand = true;
}

std::string ReservationEditorState::summaryText(bool ratesIncludeVat) const {
    const std::int64_t nights = stayNights(form_.arrival, form_.departure);
    // The night audit charges each night at the plan's price of that night unless the rate is typed, so
    // the estimate is those nights' sum; a typed rate is charged every night.
    Halalas sum = 0;
    // Nightly prices of 300, 300 and 450 give 1050 for three nights; a typed 400 gives 1200. A
    // list of another length belongs to other dates, so until the new quote arrives the rate text
    // is multiplied by the nights, or the average when the text cannot be read.
    if (!form_.rateByHand && static_cast<std::int64_t>(form_.nightlyRates.size()) == nights) {
        for (const double night : form_.nightlyRates) sum += toHalalas(night);
    } else {
        sum = toHalalas(parseAmountText(rateText_).value_or(form_.averageRate)) * nights;
    }
    const double total = fromHalalas(sum);
    return "متوسط الليلة " + formatAmount(form_.averageRate) + " · الإجمالي التقديري " + formatAmount(total) + " " +
           (ratesIncludeVat ? "شامل الضريبة" : "قبل الضريبة");
}

std::vector<HotelGuest> ReservationEditorState::searchGuests(const HotelContext& context, const std::string& text) {
    const std::string trimmed = trimmedOrNull(text).value_or("");
    if (trimmed.empty()) return {};
    return ReservationService(context).searchGuests(trimmed);
}

ReservationEditorState::SearchTicket ReservationEditorState::setSearchText(const std::string& text) {
    searchText = text;
    return {++searchSequence_, text};
}

bool ReservationEditorState::applySearch(std::uint64_t sequence, std::vector<HotelGuest> found) {
    // Answers may come in any order, and only the one for the newest text may replace the list.
    if (sequence != searchSequence_) return false;
    results_ = std::move(found);
    return true;
}

std::vector<HotelGuest> ReservationEditorState::shownResults() const {
    // At most six are shown; taking the smaller number keeps the end iterator inside a shorter
    // list.
    return {results_.begin(), results_.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(6, results_.size()))};
}

bool ReservationEditorState::canClearGuest() const {
    if (mode() != ReservationEditorMode::editReservation) return true;
    const Reservation& stay = *form_.edited;
    // Among existing stays, only a group's stay that is still booked may lose its guest.
    // saveRefusal asks for a guest before saving, so clearing makes way for another member.
    return stay.group_id && (stay.status == "confirmed" || stay.status == "tentative");
}

void ReservationEditorState::clearGuest() {
    if (canClearGuest()) form_.guest.reset();
}

std::string ReservationEditorState::guestLine() const {
    if (!form_.guest) return {};
    const HotelGuest& g = *form_.guest;
    std::string line = g.name + " · " + g.id_no.value_or("بلا هوية");
    if (g.mobile && !g.mobile->empty()) line += " · " + *g.mobile;
    return line;
}

bool ReservationEditorState::showsSaveAndCheckIn() const {
    return mode() == ReservationEditorMode::newReservation && form_.arrival == form_.businessDate &&
           form_.roomId.has_value();
}

std::string ReservationEditorState::mainButtonText() const {
    return mode() == ReservationEditorMode::walkIn ? "تسكين" : "حفظ";
}

std::optional<std::string> ReservationEditorState::saveRefusal() const {
    // A picked guest without an id counts as none, since record can store only the id.
    if (!form_.guest || !form_.guest->id) return std::string(kEditorChooseGuest);
    if (!form_.roomTypeId) return std::string(kEditorChooseType);
    return std::nullopt;
}

Reservation ReservationEditorState::record() const {
    Reservation r;
    if (form_.edited) {
        // Starting from the stored stay keeps what the form does not set, such as its number,
        // status and group.
        r = *form_.edited;
    } else {
        r.conf_no.clear();
        r.status = "confirmed";
        r.walk_in = false;
    }
    r.guest_id = form_.guest && form_.guest->id ? *form_.guest->id : 0;
    r.type_id = form_.roomTypeId.value_or(0);
    r.room_id = form_.roomId;
    r.rate_plan_id = form_.ratePlanId;
    r.partner_id = form_.partnerId;
    r.arrival = form_.arrival;
    r.departure = form_.departure;
    r.adults = form_.adults;
    r.children = form_.children;
    r.source = form_.source.empty() ? std::nullopt : std::optional(form_.source);
    r.notes = trimmedOrNull(form_.notes);
    r.rate_fixed = form_.rateByHand;
    // The rate comes from the text whether it was typed or quoted; text that cannot be read
    // becomes 0.
    r.rate = parseAmountText(rateText_).value_or(0.0);
    return r;
}

ReservationEditorSave ReservationEditorState::saveRequest(bool checkIn) const {
    ReservationEditorSave request;
    request.record = record();
    request.walkIn = mode() == ReservationEditorMode::walkIn;
    // The wish to check in is dropped unless the form still allows it, for instance when a quote
    // has just cleared the room.
    request.checkIn = checkIn && showsSaveAndCheckIn();
    request.deposit = showsDeposit() ? parseAmountText(depositText).value_or(0.0) : 0.0;
    request.paymentMethod = paymentMethod;
    request.progress = progress_;
    return request;
}

std::string ReservationEditorState::successText(bool checkIn) const {
    return mode() == ReservationEditorMode::walkIn || checkIn ? "تم التسكين" : "تم حفظ الحجز";
}

ReservationEditorSaved ReservationEditorState::save(const HotelContext& context, const ReservationEditorSave& request,
                                                    ReservationEditorProgress& progress,
                                                    std::shared_ptr<HotelGuestReporting> reporting) {
    // The caller's progress is updated after each step, so if a later step throws, it still tells
    // what is done. Say the save and a deposit of 200 succeed and the check-in is refused: the
    // next press with that progress updates the stay, skips the deposit and tries the check-in
    // again.
    progress = request.progress;
    Reservation r = request.record;
    ReservationEditorSaved saved;
    // A stay saved by an earlier press is updated, never booked again; it keeps the number, status and
    // walk-in mark that save gave it.
    if (progress.savedId) {
        r.id = progress.savedId;
        const std::optional<Reservation> stored = ReservationService(context).loadReservation(*progress.savedId);
        if (!stored) throw ValidationError(kReservationNotFound);
        r.conf_no = stored->conf_no;
        r.status = stored->status;
        r.walk_in = stored->walk_in;
    }
    if (request.walkIn && !progress.savedId) {
        FrontDeskService desk(context, reporting);
        // A walk-in is booked and checked in by this one call, so both steps are marked. A
        // repeated press takes the other branch and only updates the stay.
        saved.id = desk.checkInWalkIn(r);
        progress.savedId = saved.id;
        progress.checkedIn = true;
    } else {
        saved.id = ReservationService(context).saveReservation(r, context.userId);
        progress.savedId = saved.id;
    }
    // The deposit is recorded against the stay's id, so it has to follow the save.
    if (request.deposit > 0 && !progress.depositBooked) {
        FolioService(context).recordFolioPayment(saved.id, request.paymentMethod, request.deposit,
                                                 {.window = 1, .note = std::string(kDepositNote)});
        progress.depositBooked = true;
    }
    if (request.checkIn && !progress.checkedIn) {
        saved.alerts = CheckInService(context, reporting).checkIn(saved.id);
        progress.checkedIn = true;
    }
    return saved;
}

}  // namespace tesvar
