/*
 * Turns the loaded records of one reservation into the labels, rows, buttons and totals of a folio
 * page, and wraps the page's operations as callables to be run later. Data enters through
 * finishLoad, which drops outdated results, and apply then replaces the whole snapshot that the
 * display methods read. Each work captures by value what it needs, so a later load does not change
 * a work already built. Several forms open with defaults, take typed text through a request copy,
 * and hand the result to a service in post, record or add. Typed amounts stay text until they are
 * needed as numbers, and unreadable ones then count as zero.
 */
#include "hotel/folio/reservation_folio_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/folio/folio_service.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "pos/checkout/checkout_figures.h"

namespace tesvar {

namespace {

// Rounds before formatting, so a printed figure has whole-halala precision, like the comparisons
// made in halalas further down.
std::string pageMoney(double amount) { return formatAmount(roundToHalalas(amount)); }

// Returns the label held in the table itself, whereas pageCodeLabel asks hotelCodeLabel for it.
// Callers that pass the stored code as the fallback get an unknown code shown as it is stored.
std::string pageLabelOr(HotelCodeTable table, std::string_view code, std::string fallback) {
    const HotelCode* found = findHotelCode(table, code);
    return found ? std::string(found->label) : std::move(fallback);
}

// A code's label in the interface language; the stored value when the table does not know it.
std::string pageCodeLabel(HotelCodeTable table, std::string_view code, std::string fallback) {
    return findHotelCode(table, code) ? hotelCodeLabel(table, code) : std::move(fallback);
}

// These three statuses count as a stay that is still ahead or running. Anything else, including
// no_show and cancelled, gives false; folioOpen adds no_show for itself.
bool pageActiveStay(std::string_view status) {
    return status == "tentative" || status == "confirmed" || status == "in_house";
}

}  // namespace

// The values are matched to the members of FolioRights by position, in the order frontdesk,
// reserve, cashier, rates, voids. Reordering the members there without reordering this list would
// swap rights.
FolioRights FolioRights::of(const HotelContext& context) {
    return {context.allowed("hotel.frontdesk"), context.allowed("hotel.reserve"), context.allowed("hotel.cashier"),
            context.allowed("hotel.rates"), context.allowed("hotel.void")};
}

// Replaces the reservation, its windows and its lines together, so no display method mixes records
// of two loads. The selected window also comes from the load, which therefore has the last word on
// the selection. Pointers obtained earlier from selected() or line() must not be used after this
// call, because the vectors they point into are replaced.
void ReservationFolioState::apply(ReservationFolioLoad load) {
    businessDate = std::move(load.businessDate);
    ratesIncludeVat = load.ratesIncludeVat;
    reservation = std::move(load.reservation);
    guest = std::move(load.guest);
    windows = std::move(load.windows);
    selectedWindow = load.selectedWindow;
    lines = std::move(load.lines);
    companions = std::move(load.companions);
    notes = std::move(load.notes);
}

std::string ReservationFolioState::title() const {
    // The same text is the refusal thrown by the works that need a loaded stay, so a user who acts
    // too soon reads the message already shown as the title.
    if (!reservation) return kFolioLoadingTitle;
    return "حجز " + reservation->conf_no + " — " + reservation->guest_name;
}

// An empty result means that nothing is loaded yet. A status the table does not know still gives a
// label, namely the stored status.
std::optional<std::string> ReservationFolioState::statusLabel() const {
    if (!reservation) return std::nullopt;
    return pageLabelOr(HotelCodeTable::reservationStatus, reservation->status, reservation->status);
}

bool ReservationFolioState::activeStay() const { return reservation && pageActiveStay(reservation->status); }

// A no-show keeps its folio open although the stay is no longer active, so new windows and
// payments remain on offer to the cashier. A cancelled reservation does not; its deposit is
// handled by showDepositRefund.
bool ReservationFolioState::folioOpen() const {
    return reservation && (pageActiveStay(reservation->status) || reservation->status == "no_show");
}

bool ReservationFolioState::earlyDeparture() const {
    // Cutting to ten characters drops any time of day, and dates written year-month-day sort as
    // text in calendar order. With the business date on the 10th, a departure on the 12th of that
    // month is early, while one on the 10th is not.
    return reservation && reservation->departure.substr(0, 10) > businessDate;
}

// The status chooses the groups of buttons and the rights thin them out. An in_house stay seen
// with the frontdesk right alone gets seven: departure, moveRoom, changeDeparture, undoCheckIn,
// companion, note and record.
std::vector<FolioActionButton> ReservationFolioState::actionButtons(const FolioRights& rights) const {
    std::vector<FolioActionButton> buttons;
    if (!reservation) return buttons;
    const std::string& status = reservation->status;
    using S = FolioButtonStyle;
    const bool booked = status == "confirmed" || status == "tentative";
    if (booked && rights.frontdesk) buttons.push_back({FolioAction::checkIn, "تسكين", S::filled});
    if (booked && rights.reserve) {
        buttons.push_back({FolioAction::edit, "تعديل", S::outlined});
        buttons.push_back({FolioAction::cancel, "إلغاء الحجز", S::outlined});
    }
    if (status == "in_house" && rights.frontdesk) {
        // Both labels carry the same action, so code that receives FolioAction::departure cannot
        // tell an early departure from the button and has to ask earlyDeparture again.
        buttons.push_back({FolioAction::departure, earlyDeparture() ? "مغادرة مبكرة" : "مغادرة", S::filled});
        buttons.push_back({FolioAction::moveRoom, "نقل غرفة", S::outlined});
        buttons.push_back({FolioAction::changeDeparture, "تمديد / تقصير", S::outlined});
        buttons.push_back({FolioAction::undoCheckIn, "تراجع عن التسكين", S::text});
    }
    if ((status == "cancelled" || status == "no_show") && rights.reserve)
        buttons.push_back({FolioAction::reinstate, "إعادة الحجز", S::filled});
    if (pageActiveStay(status)) {
        // Who links a person to a stay reports them to the guest register; who routes or fixes charges moves
        // money between payers: the desk's and the cashier's keys.
        if (rights.frontdesk) buttons.push_back({FolioAction::companion, "مرافق", S::outlined});
        // No right is tested here: an active stay is enough for this button.
        buttons.push_back({FolioAction::note, "تنبيه / تتبّع", S::outlined});
        if (rights.cashier) {
            buttons.push_back({FolioAction::routing, "التوجيه", S::outlined});
            buttons.push_back({FolioAction::fixedCharges, "رسوم ثابتة", S::outlined});
        }
    }
    // Added for any status and any rights, so a loaded reservation has at least this one button.
    buttons.push_back({FolioAction::record, "السجل", S::outlined});
    return buttons;
}

// Company, group, notes and cancel reason get a row only when they hold text, so the number of
// rows varies. The source row is always present and shows a dash when empty.
std::vector<FolioDetailRow> ReservationFolioState::stayRows() const {
    std::vector<FolioDetailRow> rows;
    if (!reservation) return rows;
    const Reservation& r = *reservation;
    rows.push_back({"الغرفة", (r.room_no ? *r.room_no : tr("لم تُسند")) + " — " + r.type_name});
    // The date is isolated as left-to-right text, because its digits and hyphens could otherwise
    // be reordered when displayed inside Arabic.
    rows.push_back({"الوصول", isolateLeftToRight(r.arrival.substr(0, 10))});
    rows.push_back({"المغادرة", isolateLeftToRight(r.departure.substr(0, 10))});
    rows.push_back({"الليالي", std::to_string(stayNights(r.arrival, r.departure))});
    // The caption depends on ratesIncludeVat and the figure is the stored rate unchanged, so the
    // caption alone tells the reader which basis the number has.
    rows.push_back({nightlyRateCaption(ratesIncludeVat), pageMoney(r.rate) + (r.rate_fixed ? " (" + tr("ثابت") + ")" : std::string())});
    // The count is joined to the word before tr is called, so the translation receives a finished
    // phrase such as "2 بالغ" and has to cope with numbers in its input.
    std::string guests = tr(std::to_string(r.adults) + " بالغ");
    if (r.children > 0) guests += " · " + tr(std::to_string(r.children) + " طفل");
    rows.push_back({"الضيوف", guests});
    if (r.partner_name && !r.partner_name->empty()) rows.push_back({"الشركة", *r.partner_name});
    if (r.group_name && !r.group_name->empty()) rows.push_back({"المجموعة", *r.group_name});
    // The stored source is passed both as the code and as the fallback, so a source missing from
    // the table is still shown as stored.
    rows.push_back({"المصدر", r.source && !r.source->empty()
                                  ? pageCodeLabel(HotelCodeTable::bookingSource, *r.source, *r.source)
                                  : std::string("—")});
    if (r.notes && !r.notes->empty()) rows.push_back({"ملاحظات", *r.notes});
    if (r.cancel_reason && !r.cancel_reason->empty()) rows.push_back({"سبب الإلغاء", *r.cancel_reason});
    return rows;
}

std::vector<FolioDetailRow> ReservationFolioState::guestRows() const {
    std::vector<FolioDetailRow> rows;
    if (!guest) return rows;
    rows.push_back({"الاسم", guest->name + (guest->vip ? " ★" : "")});
    // The row's caption is the guest's identity type, with a general word for an unknown type.
    // When no number is stored, the value becomes a notice that one is required, so the gap stands
    // out.
    rows.push_back({pageLabelOr(HotelCodeTable::identityType, guest->id_type, "الهوية"),
                    guest->id_no && !guest->id_no->empty() ? *guest->id_no : tr("— مطلوبة لشموس —")});
    rows.push_back({"الجنسية", pageCodeLabel(HotelCodeTable::nationality, guest->nationality, guest->nationality)});
    rows.push_back({"الجوال", guest->mobile && !guest->mobile->empty() ? *guest->mobile : std::string("—")});
    for (const HotelGuest& companion : companions)
        rows.push_back({"مرافق", companion.name + " · " + companion.id_no.value_or("")});
    return rows;
}

// Finished notes stay in the list and differ from open ones by colour and by the done flag. The
// icon depends on the kind alone: a trace gets the route icon and any other kind the bell.
std::vector<FolioNoteRow> ReservationFolioState::noteRows() const {
    std::vector<FolioNoteRow> rows;
    for (const Row& note : notes) {
        FolioNoteRow row;
        row.id = note.integer("id");
        row.trace = note.text("kind") == "trace";
        row.done = note.integer("done") == 1;
        row.text = note.text("body");
        if (!note.text("dept").empty()) row.text += " — " + note.text("dept");
        row.icon = row.trace ? "route" : "bell-ringing";
        row.iconColour = row.done ? kFolioMutedColour : kFolioOpenNoteColour;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The result points into windows and lasts only until the next apply. It is null when no window
// bears the selected number, for instance before the first load, so callers test it before use.
const FolioWindow* ReservationFolioState::selected() const {
    for (const FolioWindow& window : windows)
        if (window.win == selectedWindow) return &window;
    return nullptr;
}

std::vector<FolioWindowChip> ReservationFolioState::chips() const {
    std::vector<FolioWindowChip> chips;
    for (const FolioWindow& window : windows) {
        // Any payer value other than "company" is shown as the guest. A company window without a
        // stored name gets the general word for a company, so the chip never has an empty payer.
        const std::string payer = window.payer == "company"
                                      ? (window.name && !window.name->empty() ? *window.name : tr("شركة"))
                                      : tr("النزيل");
        chips.push_back({window.win, "نافذة " + std::to_string(window.win) + " · " + payer + " · " +
                                         pageMoney(windowBalance(window)),
                         window.win == selectedWindow});
    }
    return chips;
}

bool ReservationFolioState::showNewWindow(const FolioRights& rights) const { return folioOpen() && rights.cashier; }

// A selected window is required on top of the open folio and the right, because paymentForm opens
// its form on that window and gives nothing without one.
bool ReservationFolioState::showMoneyButtons(const FolioRights& rights) const {
    return folioOpen() && rights.cashier && selected() != nullptr;
}

// Covers the cancelled reservation, which folioOpen excludes, so this and showMoneyButtons are
// never both true. Payments of 500.00 against charges of 150.00 compare as 50000 > 15000 halalas
// and offer the refund; equal amounts do not.
bool ReservationFolioState::showDepositRefund(const FolioRights& rights) const {
    const FolioWindow* window = selected();
    return reservation && reservation->status == "cancelled" && rights.cashier && window &&
           toHalalas(window->payments) > toHalalas(window->charges);
}

// Goes one past the highest number instead of counting windows, so a gap cannot lead to a number
// already in use: windows 1 and 3 give 4, and no windows give 1. The work built by addWindowWork
// does not take this number; it returns the one the service reports.
std::int64_t ReservationFolioState::newWindowNumber() const {
    std::int64_t top = 0;
    for (const FolioWindow& window : windows) top = std::max(top, window.win);
    return top + 1;
}

std::vector<FolioLineRow> ReservationFolioState::lineRows() const {
    std::vector<FolioLineRow> rows;
    for (const FolioLine& line : lines) {
        FolioLineRow row;
        row.lineId = line.id;
        // This flag decides which columns are filled. A payment has no quantity, net, VAT or
        // municipal figure, so those stay at the row's defaults.
        row.payment = line.kind == "payment";
        row.date = line.biz_date.empty() ? std::string() : isolateLeftToRight(line.biz_date);
        row.description = line.description;
        row.struck = line.voided;
        if (!row.payment) {
            row.qty = formatNumberTrimmed(line.qty);
            row.net = pageMoney(line.amount);
            row.vat = pageMoney(line.vat);
            // A zero amount leaves the column at its default instead of printing a zero.
            if (!isZeroAmount(line.muni)) row.muni = pageMoney(line.muni);
        }
        // Payments are stored positive when money comes in, so their sign is turned for display: a
        // receipt of 200.00 reads as -200.00 and a refund stored as -50.00 reads as 50.00. The
        // column then follows the balance, in which payments reduce what is owed.
        row.total = pageMoney(row.payment ? -line.total : line.total);
        row.invoiced = line.invoice_id.has_value();
        // Both sides of a correction are marked: the voided line and the line that refers to it
        // through void_of. Only the voided one is struck out.
        row.corrected = line.voided || line.void_of.has_value();
        row.routedIn = line.from_res_id.has_value();
        if (row.payment) row.totalColour = kFolioPaidColour;
        // The words list each mark that applies, but there is room for one icon, chosen in the
        // order invoiced, corrected, routed. A line that is both invoiced and corrected reads with
        // both words and shows the receipt icon.
        if (row.invoiced) row.marks += tr("مفوتر");
        if (row.corrected) row.marks += (row.marks.empty() ? "" : " · ") + tr("مصحَّح");
        if (row.routedIn) row.marks += (row.marks.empty() ? "" : " · ") + tr("موجَّه من غرفة أخرى");
        if (row.invoiced) row.markIcon = "receipt";
        else if (row.corrected) row.markIcon = "x", row.markIconColour = kFolioMutedColour;
        else if (row.routedIn) row.markIcon = "route";
        rows.push_back(std::move(row));
    }
    return rows;
}

// Gives nothing when no window is selected. The red flag is worked out from the same balance that
// is printed, and an exact zero or a credit leaves it off.
std::optional<FolioTotals> ReservationFolioState::totals() const {
    const FolioWindow* window = selected();
    if (!window) return std::nullopt;
    const double balance = windowBalance(*window);
    // Red when the balance shown is owed, as check-out refuses it: a halala is owed.
    return FolioTotals{"الرسوم: " + pageMoney(window->charges), "المدفوع: " + pageMoney(window->payments),
                       "الرصيد: " + pageMoney(balance), toHalalas(balance) > 0};
}

// Returns a pointer into lines, valid until the next apply, or null when the id is not in the
// current load. An id kept from before a reload therefore has to be looked up again.
const FolioLine* ReservationFolioState::line(std::int64_t lineId) const {
    for (const FolioLine& l : lines)
        if (l.id == lineId) return &l;
    return nullptr;
}

// A line that is voided, that reverses another or that is already on an invoice is closed to
// changes. It is static, so the question can be asked without building the entries.
bool ReservationFolioState::lineSheetOpens(const FolioLine& line) {
    return !line.voided && !line.void_of && !line.invoice_id;
}

// The list can be empty even when lineSheetOpens is true, since each entry depends on a right.
// Payments can be corrected but are not offered another window. With windows 1, 2 and 3 and number
// 2 selected, a charge can move to 1 or 3.
std::vector<FolioSheetEntry> ReservationFolioState::lineSheet(const FolioLine& line, const FolioRights& rights) const {
    std::vector<FolioSheetEntry> entries;
    if (!lineSheetOpens(line)) return entries;
    // The zero only fills the place of the window number, which has no meaning for a correction;
    // the leading true tells the two kinds of entry apart.
    if (rights.voids) entries.push_back({true, 0, "تصحيح بقيد عكسي"});
    if (line.kind != "payment" && rights.cashier)
        for (const FolioWindow& window : windows)
            if (window.win != selectedWindow)
                entries.push_back({false, window.win, "نقل إلى النافذة " + std::to_string(window.win)});
    return entries;
}

// The total keeps its stored sign here, so a received payment reads positive in the heading
// although its row in lineRows shows it negative.
std::string ReservationFolioState::lineSheetHeading(const FolioLine& line) const {
    return line.description + "\n" + isolateLeftToRight(line.biz_date) + " · " + pageMoney(line.total);
}

std::string ReservationFolioState::departureTitle() const {
    return "مغادرة غرفة " + (reservation && reservation->room_no ? *reservation->room_no : std::string("—"));
}

// Builds the text in Arabic, untranslated, with one sentence to a line. departureQuestion splits
// it at the line breaks, so they are part of the agreement between the two methods: a phrase must
// not run over a break.
std::string ReservationFolioState::departureMessage(bool early, double totalBalance,
                                                    const std::vector<std::string>& alerts) const {
    std::string text;
    // The reservation is tested as well as the flag because this sentence quotes the planned date;
    // without a loaded stay it is left out.
    if (early && reservation)
        text += "المغادرة المقرّرة " + reservation->departure.substr(0, 10) + " — ستُسجَّل مغادرةً مبكرة اليوم.\n";
    text += "الرصيد الكلي: " + pageMoney(totalBalance) + " (نوافذ الشركات تبقى ذمة عليها).";
    for (const std::string& alert : alerts) text += "\n⚠ " + alert;
    text += "\nتُصدر فاتورة لكل نافذة وتُرسل للهيئة.";
    return text;
}

// Translates each line on its own, so tr is given one sentence at a time and not the whole
// message, whose alerts vary from stay to stay.
std::string ReservationFolioState::departureQuestion(bool early, const FolioDepartureRead& read) const {
    std::string message;
    const std::string arabic = departureMessage(early, read.total, read.alerts);
    // When no further break is found, find returns a huge value that min cuts to the text's
    // length, and the next start then passes the end. For "ab\ncd" the pieces are 0 to 2 and 3 to
    // 5, and start 6 ends the loop. An alert containing a break is translated in separate pieces.
    for (std::size_t start = 0; start <= arabic.size();) {
        const std::size_t end = std::min(arabic.find('\n', start), arabic.size());
        message += (message.empty() ? "" : "\n") + tr(arabic.substr(start, end - start));
        start = end + 1;
    }
    return message;
}

std::string ReservationFolioState::moveTitle() const {
    return "نقل من غرفة " + (reservation ? reservation->room_no.value_or("—") : std::string("—"));
}

// The move leaves the nightly rate as it is, so the note tells the user to change it through the
// edit action if the new room is of another type. It is empty until a reservation is loaded.
std::string ReservationFolioState::moveRateNote() const {
    if (!reservation) return {};
    return "يبقى سعر الليلة " + formatAmount(reservation->rate) +
           " بعد النقل — إن تغيّر نوع الغرفة فعدّل السعر من «تعديل»";
}

// Takes the later of the planned departure and the business date, so an overdue stay does not open
// the picker on a past day. With nothing loaded the departure is empty text, which sorts before
// any date, and the business date is used.
std::string ReservationFolioState::departurePickerDay() const {
    const std::string departure = reservation ? reservation->departure.substr(0, 10) : std::string();
    return departure < businessDate ? businessDate : departure;
}

// No result means there is nothing to show, which spares the caller a test for empty text.
// Otherwise the alerts are joined on one line in the order given.
std::optional<std::string> ReservationFolioState::checkInAlertsText(const std::vector<std::string>& alerts) {
    if (alerts.empty()) return std::nullopt;
    std::string joined;
    for (const std::string& a : alerts) joined += (joined.empty() ? "" : " · ") + a;
    return joined;
}

std::string ReservationFolioState::invoiceChoiceLabel(const Row& invoice) {
    return tr("فاتورة ") + invoice.text("doc_no") + tr(" · نافذة ") + invoice.text("win");
}

// ----- over the source of contexts

ReservationFolioState::ReservationFolioState(HotelContextSource contextFor, std::int64_t reservationId,
                                             std::shared_ptr<HotelGuestReporting> reporting)
    : reservationId(reservationId), contextFor_(std::move(contextFor)), reporting_(std::move(reporting)) {}

// Without a source the works run on an empty context, whose gateway refuses them when they run.
HotelContext ReservationFolioState::contextNow() const { return contextFor_ ? contextFor_() : HotelContext{}; }

// The source is asked again at each call and nothing is kept here, so a change in what it returns
// takes effect without a reload. Without a source the result is a default FolioRights.
FolioRights ReservationFolioState::rights() const { return contextFor_ ? FolioRights::of(contextFor_()) : FolioRights{}; }

bool ReservationFolioState::allowed(const std::string& right) const { return contextFor_ && contextFor_().allowed(right); }

// The context, id and window are captured when the work is built, not when it runs, and the
// function holds no pointer to this object. The works below follow the same pattern, so they may
// run after the page's state has changed or gone.
std::function<ReservationFolioLoad()> ReservationFolioState::loadWork() const {
    return [context = contextNow(), id = reservationId, selected = selectedWindow] {
        return loadReservationFolio(context, id, selected);
    };
}

// A slow older load can end after a newer one; its ticket is then no longer the latest and its
// result is dropped, so it cannot overwrite fresher data. An empty load leaves the present state
// untouched too. True tells the caller that the displayed data has changed.
bool ReservationFolioState::finishLoad(LatestLoad::Ticket ticket, std::optional<ReservationFolioLoad> load) {
    if (!loads_.isLatest(ticket) || !load) return false;
    apply(std::move(*load));
    return true;
}

// The work holds its own share of the reporting object, which therefore lives at least as long as
// the work does.
std::function<std::vector<std::string>()> ReservationFolioState::checkInWork() const {
    return [context = contextNow(), reporting = reporting_, id = reservationId] {
        return FolioScreenActions::checkIn(context, reporting, id);
    };
}

std::function<void()> ReservationFolioState::undoCheckInWork() const {
    return [context = contextNow(), reporting = reporting_, id = reservationId] {
        FolioScreenActions::undoCheckIn(context, reporting, id);
    };
}

std::function<void()> ReservationFolioState::reinstateWork() const {
    return [context = contextNow(), id = reservationId] { FolioScreenActions::reinstate(context, id); };
}

// The number returned is the folio balance after the cancellation, in the form
// cancelBalanceWarning expects: negative when money is held for the guest.
std::function<double()> ReservationFolioState::cancelWork(std::string reason) const {
    return [context = contextNow(), id = reservationId, reason = std::move(reason)] {
        return FolioScreenActions::cancel(context, id, reason);
    };
}

std::function<FolioDepartureRead()> ReservationFolioState::departureReadWork() const {
    return [context = contextNow(), id = reservationId] { return FolioScreenActions::departure(context, id); };
}

// The early flag is fixed when the work is built, so the check-out runs with the answer the caller
// had then and does not compare the dates again.
std::function<CheckOutResult()> ReservationFolioState::checkOutWork(bool early) const {
    return [context = contextNow(), reporting = reporting_, id = reservationId, early] {
        return FolioScreenActions::checkOut(context, reporting, id, early);
    };
}

std::function<std::vector<MoveCandidate>()> ReservationFolioState::moveCandidatesWork() const {
    return [context = contextNow(), stay = reservation, date = businessDate] {
        // The missing stay is refused inside the work and not while building it, so the caller
        // meets this error in the same place as any failure of the operation itself. recordWork,
        // fixedChargesWork and interimInvoiceWork do the same.
        if (!stay) throw ValidationError(kFolioLoadingTitle);
        return moveCandidates(context, *stay, date);
    };
}

std::function<void()> ReservationFolioState::moveRoomWork(std::int64_t roomId, std::string reason) const {
    // The trimmed reason is copied into a string of its own, because the parameter no longer
    // exists by the time the work runs.
    return [context = contextNow(), reporting = reporting_, id = reservationId, roomId, why = std::string(utf8::trim(reason))] {
        FolioScreenActions::moveRoom(context, reporting, id, roomId, why);
    };
}

std::function<void()> ReservationFolioState::changeDepartureWork(std::string day) const {
    return [context = contextNow(), reporting = reporting_, id = reservationId, day = std::move(day)] {
        FolioScreenActions::changeDeparture(context, reporting, id, day);
    };
}

std::function<void()> ReservationFolioState::companionWork(std::int64_t guestId) const {
    // Whether the guest is in house is read from the loaded state now and travels with the work.
    // It decides in folioAddCompanion whether the new companion is also logged and queued for
    // reporting.
    return [context = contextNow(), reporting = reporting_, id = reservationId, guestId, stayInHouse = inHouse()] {
        folioAddCompanion(context, reporting, id, guestId, stayInHouse);
    };
}

std::function<void()> ReservationFolioState::noteDoneWork(std::int64_t noteId) const {
    return [context = contextNow(), noteId] { FolioScreenActions::markNoteDone(context, noteId); };
}

std::function<void()> ReservationFolioState::noteWork(NoteForm note) const {
    return [context = contextNow(), id = reservationId, note = std::move(note)] { note.save(context, id); };
}

std::function<Rows()> ReservationFolioState::stayInvoicesWork() const {
    return [context = contextNow(), id = reservationId] { return FolioScreenActions::stayInvoices(context, id); };
}

std::function<FolioRecord()> ReservationFolioState::recordWork() const {
    return [context = contextNow(), id = reservationId, stay = reservation] {
        if (!stay) throw ValidationError(kFolioLoadingTitle);
        return folioRecord(*stay, FolioScreenActions::stayInvoices(context, id), FolioScreenActions::changes(context, id));
    };
}

std::function<RoutingForm()> ReservationFolioState::routingWork() const {
    // The windows are copied as currently loaded, because RoutingForm::open takes its default
    // target window from them. Codes, rules and in-house stays are read when the work runs.
    return [context = contextNow(), id = reservationId, shown = windows] {
        FolioRoutingRead routing = FolioScreenActions::routing(context, id);
        return RoutingForm::open(std::move(routing.codes), std::move(routing.inHouse), id, std::move(routing.rules), shown);
    };
}

// Reads the rules again after adding, so the caller gets the complete current list and need not
// insert the new rule itself. If the add throws, nothing is read.
std::function<Rows()> ReservationFolioState::addRoutingRuleWork(RoutingForm request) const {
    return [context = contextNow(), id = reservationId, request = std::move(request)] {
        request.add(context, id);
        return FolioScreenActions::routingRules(context, id);
    };
}

// Runs at once in the calling thread, unlike the works around it, and returns rows the caller can
// show in place of the old list. deleteFixedCharge behaves the same way.
Rows ReservationFolioState::deleteRoutingRule(std::int64_t ruleId) const {
    return FolioScreenActions::deleteRoutingRule(contextNow(), ruleId, reservationId);
}

std::function<std::optional<FixedChargeForm>()> ReservationFolioState::fixedChargesWork() const {
    return [context = contextNow(), id = reservationId, stay = reservation, date = businessDate] {
        if (!stay) throw ValidationError(kFolioLoadingTitle);
        return FixedChargeForm::open(FolioScreenActions::transactionCodes(context), *stay, date,
                                     FolioScreenActions::fixedCharges(context, id));
    };
}

// Follows addRoutingRuleWork: the add comes first, then a fresh read whose rows already contain
// the new charge.
std::function<Rows()> ReservationFolioState::addFixedChargeWork(FixedChargeForm request) const {
    return [context = contextNow(), id = reservationId, request = std::move(request)] {
        request.add(context, id);
        return FolioScreenActions::fixedCharges(context, id);
    };
}

Rows ReservationFolioState::deleteFixedCharge(std::int64_t chargeId) const {
    return FolioScreenActions::deleteFixedCharge(contextNow(), chargeId, reservationId);
}

std::function<std::int64_t()> ReservationFolioState::addWindowWork() const {
    return [context = contextNow(), id = reservationId] { return folioAddWindow(context, id); };
}

std::function<std::optional<PostChargeForm>()> ReservationFolioState::postChargeFormWork() const {
    return [context = contextNow(), window = selectedWindow, vatIn = ratesIncludeVat] {
        std::optional<PostChargeForm> form =
            PostChargeForm::open(FolioScreenActions::transactionCodes(context), context.allowed("hotel.rates"), window);
        // The VAT basis is not a parameter of open, so it is set afterwards, and only when a form
        // exists, since open gives none when no code is available to the user.
        if (form) form->ratesIncludeVat = vatIn;
        return form;
    };
}

std::function<void()> ReservationFolioState::postChargeWork(PostChargeForm request) const {
    return [context = contextNow(), id = reservationId, request = std::move(request)] { request.post(context, id); };
}

std::optional<PaymentForm> ReservationFolioState::paymentForm(bool refund) const {
    const FolioWindow* window = selected();
    if (!window) return std::nullopt;
    PaymentForm form = PaymentForm::open(refund, *window);
    if (refund) {
        // Money goes back the way the guest paid it: the window's latest payment received gives the method
        // (a stay paid by card is refunded to the card), cash when nothing was received.
        const FolioLine* latest = nullptr;
        for (const FolioLine& line : lines)
            if (line.folio_id == window->id && line.kind == "payment" && !line.voided && line.total > 0 && line.method &&
                (!latest || line.id > latest->id))
                latest = &line;
        const auto& known = PaymentForm::methods();
        // The stored method is used only when the form offers it, so a line with some other method
        // value cannot put an unlisted choice into the form. The null test must come first,
        // because the comparison reads through latest.
        if (latest && std::any_of(known.begin(), known.end(), [&](const FolioChoice& c) { return c.value == *latest->method; }))
            form.method = *latest->method;
    }
    return form;
}

std::function<void()> ReservationFolioState::paymentWork(PaymentForm request) const {
    return [context = contextNow(), id = reservationId, request = std::move(request)] { request.record(context, id); };
}

std::function<void()> ReservationFolioState::interimInvoiceWork() const {
    const FolioWindow* window = selected();
    // Captures the window's id and not the pointer, which would dangle once a new load replaced
    // the windows.
    return [context = contextNow(), windowId = window ? std::optional(window->id) : std::nullopt] {
        if (!windowId) throw ValidationError(kFolioNoUninvoiced);
        folioInterimInvoice(context, *windowId);
    };
}

// The companies list is not filled here; payerCompaniesWork reads it separately. currentName keeps
// the window's present payer readable when that list does not contain it.
std::optional<PayerForm> ReservationFolioState::payerForm() const {
    const FolioWindow* window = selected();
    if (!window) return std::nullopt;
    PayerForm form;
    form.windowId = window->id;
    form.win = window->win;
    form.chosen = window->partner_id;
    form.currentName = window->name.value_or(tr("شركة"));
    return form;
}

std::function<Rows()> ReservationFolioState::payerCompaniesWork() const {
    return [context = contextNow()] { return FolioScreenActions::stayCompanies(context); };
}

// Takes the window's id, as PayerForm carries it, and not the number shown on its chip. An empty
// partnerId stands for the guest, matching the first entry of PayerForm::choices.
std::function<void()> ReservationFolioState::setPayerWork(std::int64_t windowId, std::optional<std::int64_t> partnerId) const {
    return [context = contextNow(), windowId, partnerId] { FolioScreenActions::setWindowPayer(context, windowId, partnerId); };
}

std::function<void()> ReservationFolioState::moveLineWork(std::int64_t lineId, std::int64_t window) const {
    return [context = contextNow(), lineId, window] { FolioScreenActions::moveLineToWindow(context, lineId, window); };
}

std::function<void()> ReservationFolioState::correctLineWork(std::int64_t lineId, std::string reason) const {
    return [context = contextNow(), lineId, reason = std::move(reason)] { FolioScreenActions::correctLine(context, lineId, reason); };
}

// The company's part is added only when its balance is above zero, so a stay settled by the guest
// alone reads as departed with a count of invoices.
std::string checkOutToast(const CheckOutResult& result) {
    std::string text = "غادر — " + arabicCount(static_cast<std::int64_t>(result.invoiceIds.size()), kInvoicesNoun);
    if (exceedsAmount(result.companyBalance, 0)) text += " · على الشركة " + pageMoney(result.companyBalance);
    return text;
}

// A balance of -250.00 gives a warning that names 250.00, with the sign turned for reading. Zero
// or a positive balance gives no text.
std::optional<std::string> cancelBalanceWarning(double folioBalance) {
    // The cancellation gives back the balance as charges − payments: money held for the guest is negative.
    // What the guest still owes is no deposit and is left to the folio.
    if (toHalalas(folioBalance) >= 0) return std::nullopt;
    return "على الحجز عربون " + pageMoney(-folioBalance) + " — ردّه أو حوّله رسماً";
}

std::string plainAmountText(double amount) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", roundToHalalas(amount));
    return text;
}

// Text that is not a number, or gives an infinite or undefined value, becomes 0.0. Callers
// therefore cannot tell a typed zero from unreadable text, and what happens to a zero amount is
// left to the service.
double amountFromField(const std::string& text) {
    const std::optional<double> value = parseAmountText(text);
    return value && std::isfinite(*value) ? *value : 0.0;
}

// ----- post a charge

std::optional<PostChargeForm> PostChargeForm::open(const std::vector<TransactionCode>& activeCodes, bool rates,
                                                   std::int64_t window) {
    PostChargeForm form;
    form.window = window;
    // Room nights by hand and discounts change what the stay pays: both are offered with hotel.rates only,
    // as the posting itself demands.
    for (const TransactionCode& code : activeCodes)
        if ((code.kind != "room" && code.kind != "discount") || rates) form.codes.push_back(code);
    // Must come before the first use of code(), which needs at least one entry.
    if (form.codes.empty()) return std::nullopt;
    // Preselects the first code that is not a room night, so an ordinary charge is ready even when
    // room codes head the list: with the kinds room, room and another, index 2 is chosen. If there
    // are only room codes, the first one stays.
    form.chosen = 0;
    for (std::size_t i = 0; i < form.codes.size(); ++i)
        if (form.codes[i].kind != "room") {
            form.chosen = i;
            break;
        }
    if (form.code().price > 0) form.priceText = plainAmountText(form.code().price);
    return form;
}

// An index beyond the list is ignored and the earlier choice stands. The new code's price replaces
// the field only when it is above zero, so a code without a price leaves the field as it is.
void PostChargeForm::choose(std::size_t index) {
    if (index >= codes.size()) return;
    chosen = index;
    if (code().price > 0) priceText = plainAmountText(code().price);
}

std::string PostChargeForm::priceLabel() const {
    return vatBasisCaption(code().kind == "discount" ? "مبلغ الخصم" : "السعر", ratesIncludeVat);
}

std::string PostChargeForm::checkboxLabel() const {
    return tr("على النافذة المفتوحة (") + std::to_string(window) + tr(") لا حسب التوجيه");
}

std::string PostChargeForm::codeLabel(std::size_t index) const {
    // at throws for an index outside the list, unlike choose, which ignores one.
    const TransactionCode& c = codes.at(index);
    return c.code + " — " + c.name;
}

// Works on a copy, so the open form keeps its own values and the returned one can be moved into a
// work. Codes, choice and window come along unchanged.
PostChargeForm PostChargeForm::request(std::string price, std::string qty, std::string typedDescription, bool onWindow) const {
    PostChargeForm form = *this;
    form.priceText = std::move(price);
    form.qtyText = std::move(qty);
    form.description = std::move(typedDescription);
    form.onOpenWindow = onWindow;
    return form;
}

std::int64_t PostChargeForm::post(const HotelContext& context, std::int64_t reservationId) const {
    const std::optional<double> qty = parseAmountText(qtyText);
    ChargeOptions options;
    // The window is set only when the user asked for the open one. Left unset, the charge follows
    // the routing, which is the alternative the checkbox label names.
    if (onOpenWindow) options.window = window;
    options.description = description;
    // An unreadable quantity counts as one, not as zero like an unreadable price, so leaving it
    // out still posts a single unit.
    options.qty = qty && std::isfinite(*qty) ? *qty : 1.0;
    return FolioService(context).postCharge(code(), reservationId, amountFromField(priceText), options);
}

// ----- receive or refund

PaymentForm PaymentForm::open(bool refund, const FolioWindow& window) {
    // An amount is suggested only when the balance matches the direction. A balance of 320.50
    // prefills "320.50" for receiving, and -100.00 prefills "100.00" for refunding; otherwise the
    // field keeps its default. The text is positive both ways, because signedAmount adds the sign.
    PaymentForm form;
    form.refund = refund;
    form.window = window.win;
    const double balance = windowBalance(window);
    if (!refund && balance > 0) form.amountText = plainAmountText(balance);
    if (refund && balance < 0) form.amountText = plainAmountText(-balance);
    return form;
}

std::string PaymentForm::title() const {
    return refund ? std::string("ردّ مبلغ للنزيل") : "قبض على النافذة " + std::to_string(window);
}

std::string PaymentForm::buttonLabel() const { return refund ? "ردّ" : "قبض"; }
std::string PaymentForm::successText() const {
    // A refund returns before any change is worked out, so the text about change can appear only
    // after money was received.
    if (refund) return "تم الرد";
    if (const std::optional<std::string> change = changeText()) return "تم القبض — " + *change;
    return "تم القبض";
}

namespace {
// The tendered amount against the amount asked, by the till's own reckoning.
std::optional<TenderFigures> tenderOf(const PaymentForm& form) {
    // A blank field means the user did not enter what was handed over. That is allowed, and it
    // yields no figures rather than a shortage of the full amount.
    if (!form.takesTender() || utf8::trim(form.tenderedText).empty()) return std::nullopt;
    CartFigures due;
    // The sign is removed because the till's reckoning compares the tendered money with a positive
    // sum due. Only this figure of the cart is filled in.
    due.netDueHalalas = toHalalas(std::abs(form.signedAmount()));
    return tenderFigures(form.tenderedText, due);
}
}  // namespace

std::optional<std::string> PaymentForm::changeText() const {
    // shown() is read here as change and in tenderRefusal as a shortfall, so the refusal has to be
    // ruled out first. For 85.00 due, 100 tendered gives 15.00 in change, while 80 is refused and
    // gives no text here.
    if (tenderRefusal()) return std::nullopt;
    const std::optional<TenderFigures> tender = tenderOf(*this);
    if (!tender) return std::nullopt;
    return "الباقي للنزيل: " + formatAmount(fromHalalas(tender->shown()));
}

// The tests go from blank, which passes, to unreadable, to too little. Readability comes before
// the figures, so text that is not a number gets its own message instead of being reported as a
// shortage. For 85.00 due and 80 tendered, the message names 5.00.
std::optional<std::string> PaymentForm::tenderRefusal() const {
    if (!takesTender() || utf8::trim(tenderedText).empty()) return std::nullopt;
    if (!parseTypedAmount(tenderedText)) return std::string("المبلغ المستلم ليس رقماً");
    const std::optional<TenderFigures> tender = tenderOf(*this);
    if (tender && !tender->changeDue())
        return "المبلغ المستلم أقل من المطلوب بـ " + formatAmount(fromHalalas(tender->shown()));
    return std::nullopt;
}

// This is where the direction becomes a sign: 50 typed in a refund form gives -50. record passes
// the result on, so the typed text should stay positive.
double PaymentForm::signedAmount() const {
    const double amount = amountFromField(amountText);
    return refund ? -amount : amount;
}

// The list is built once and returned by reference. Its values are compared with the methods
// stored on payment lines and sent to the service, so changing one breaks that match; the labels
// are only for display.
const std::vector<FolioChoice>& PaymentForm::methods() {
    static const std::vector<FolioChoice> choices{{"cash", "نقداً"}, {"card", "شبكة / بطاقة"}, {"bank", "تحويل بنكي"}};
    return choices;
}

PaymentForm PaymentForm::request(std::string amount, std::string chosenMethod, std::string typedReference,
                                 std::string tendered) const {
    PaymentForm form = *this;
    form.amountText = std::move(amount);
    form.method = chosenMethod.empty() ? std::string("cash") : std::move(chosenMethod);
    form.reference = std::move(typedReference);
    form.tenderedText = std::move(tendered);
    return form;
}

std::int64_t PaymentForm::record(const HotelContext& context, std::int64_t reservationId) const {
    // The tender is checked again before anything is recorded, so a short or unreadable one throws
    // and no payment is made. The tendered sum itself is not passed on; only the signed amount is.
    if (const std::optional<std::string> refusal = tenderRefusal()) throw ValidationError(*refusal);
    PaymentOptions options;
    options.window = window;
    const std::string ref(utf8::trim(reference));
    // A reference of blanks alone is left unset, so it is not stored as if one had been given.
    if (!ref.empty()) options.reference = ref;
    return FolioService(context).recordFolioPayment(reservationId, method.empty() ? "cash" : method, signedAmount(),
                                                    options);
}

std::string PayerForm::title() const { return "دافع النافذة " + std::to_string(win); }

// The guest comes first, with no id, and then the companies in the order read. With payer 12
// chosen and companies 3 and 7 listed, the result is guest, 3, 7, 12, the last under currentName.
std::vector<PayerForm::Choice> PayerForm::choices() const {
    std::vector<Choice> list{{std::nullopt, "النزيل", true}};
    bool listed = false;
    for (const Row& c : companies) {
        list.push_back({c.integer("id"), c.text("name"), false});
        listed = listed || (chosen && c.integer("id") == *chosen);
    }
    // A payer no longer among the listed companies (inactive, or beyond the first 500) stays chosen under
    // its window's name, so saving without a change never hands the window to the guest.
    if (chosen && !listed) list.push_back({*chosen, currentName, false});
    return list;
}

// ----- fixed charges

namespace {
// The words are Arabic and untranslated; chargeLines passes them through tr. A frequency not known
// here is shown as stored.
std::string pageFrequencyLabel(std::string_view code) {
    if (code == "once") return "مرة واحدة";
    if (code == "daily") return "يومياً";
    if (code == "weekly") return "أسبوعياً";
    return std::string(code);
}
}  // namespace

// Room and discount codes are left out whatever the user's rights, unlike in PostChargeForm::open.
// With no other code there is nothing to charge, and no form is returned.
std::optional<FixedChargeForm> FixedChargeForm::open(const std::vector<TransactionCode>& activeCodes,
                                                     const Reservation& stay, const std::string& businessDate,
                                                     Rows charges) {
    FixedChargeForm form;
    for (const TransactionCode& code : activeCodes)
        if (code.kind != "room" && code.kind != "discount") form.codes.push_back(code);
    if (form.codes.empty()) return std::nullopt;
    const std::string arrival = stay.arrival.substr(0, 10);
    // Starts at the later of arrival and business date: a guest already in house is not charged
    // for past days, and a future stay is not charged before it begins.
    form.from = arrival > businessDate ? arrival : businessDate;
    // The last charge day is the last night, not the departure day. A stay from the 10th to the
    // 13th ends its charges on the 12th, which makes three daily charges for three nights.
    form.to = addDaysIso(stay.departure.substr(0, 10), -1);
    form.charges = std::move(charges);
    return form;
}

std::vector<std::string> FixedChargeForm::chargeLines() const {
    std::vector<std::string> lines;
    for (const Row& row : charges) {
        const std::string to = row.text("to_date");
        lines.push_back(row.text("code_name") + " · " + pageMoney(row.number("amount")) + " · " +
                        tr(pageFrequencyLabel(row.text("freq"))) + " · " + row.text("from_date") + " ← " +
                        (to.empty() ? std::string("…") : to));
    }
    return lines;
}

// The labels come from pageFrequencyLabel, so the picker and the listed charges use the same words
// for the same stored value.
const std::vector<FolioChoice>& FixedChargeForm::frequencies() {
    static const std::vector<FolioChoice> choices{{"once", pageFrequencyLabel("once")},
                                                  {"daily", pageFrequencyLabel("daily")},
                                                  {"weekly", pageFrequencyLabel("weekly")}};
    return choices;
}

FixedChargeForm FixedChargeForm::request(int codeIndex, std::string amount, std::string chosenFrequency) const {
    FixedChargeForm form = *this;
    // A negative index, such as a list with no selection may give, becomes 0; cast directly it
    // would turn into a huge unsigned number. An index past the end is not changed here and makes
    // at throw in add.
    form.chosen = static_cast<std::size_t>(std::max(0, codeIndex));
    form.amountText = std::move(amount);
    form.frequency = std::move(chosenFrequency);
    return form;
}

std::int64_t FixedChargeForm::add(const HotelContext& context, std::int64_t reservationId) const {
    // An empty code list is refused with a message for the user before the lookup, which would
    // otherwise throw a bare range error.
    if (codes.empty()) throw ValidationError(kFolioAmountRefusal);
    return FolioService(context).addFixedCharge(reservationId, codes.at(chosen).id.value_or(0), amountFromField(amountText),
                                                frequency, from, to);
}

// ----- routing

RoutingForm RoutingForm::open(std::vector<TransactionCode> activeCodes, std::vector<Reservation> inHouse,
                              std::int64_t reservationId, Rows rules, const std::vector<FolioWindow>& windows) {
    RoutingForm form;
    form.codes = std::move(activeCodes);
    // The stay itself is skipped, since a rule that sends charges to another room needs a
    // different receiver. The others are moved out of the list, which was passed by value.
    for (Reservation& stay : inHouse)
        if (stay.id != reservationId) form.candidates.push_back(std::move(stay));
    form.rules = std::move(rules);
    // Uses the number of the second window by position, so windows 1 and 3 give 3. With fewer than
    // two windows the default is number 2, even though no such window is there yet.
    form.window = windows.size() >= 2 ? windows[1].win : 2;
    return form;
}

std::vector<std::string> RoutingForm::ruleLines() const {
    std::vector<std::string> lines;
    for (const Row& rule : rules) {
        // A rule without a code applies to all codes, and is worded that way instead of showing an
        // empty name.
        const std::string code = rule["code_id"].isNull() ? tr("كل الأكواد") : rule.text("code_name");
        std::string target;
        // A rule without a receiving reservation stays on the same folio and names a window.
        // Otherwise it names the other stay by its room, or by its confirmation number while no
        // room is known.
        if (rule["to_res_id"].isNull()) target = tr("النافذة ") + rule.text("to_win");
        else target = tr("غرفة ") + (rule.text("to_room").empty() ? rule.text("to_conf") : rule.text("to_room"));
        lines.push_back(code + " ⇐ " + target);
    }
    return lines;
}

// request turns the chosen value into the toRoom flag by comparing it with "room" in isRoomTarget,
// so the value here and the one tested there must stay the same.
const std::vector<FolioChoice>& RoutingForm::targets() {
    static const std::vector<FolioChoice> choices{{"win", "إلى نافذة"}, {"room", "إلى غرفة"}};
    return choices;
}

bool RoutingForm::isRoomTarget(const std::string& target) { return target == "room"; }

std::string RoutingForm::candidateLabel(const Reservation& stay) {
    return stay.room_no.value_or(stay.conf_no) + " — " + stay.guest_name;
}

RoutingForm RoutingForm::request(std::optional<std::int64_t> chosenCode, const std::string& target,
                                 std::optional<std::int64_t> chosenWindow, std::optional<std::int64_t> chosenReceiver) const {
    RoutingForm form = *this;
    form.codeId = chosenCode;
    form.toRoom = isRoomTarget(target);
    // Number 2 is the fallback here as well, in line with the default in open.
    form.window = chosenWindow.value_or(2);
    form.receiver = chosenReceiver;
    return form;
}

std::int64_t RoutingForm::add(const HotelContext& context, std::int64_t reservationId) const {
    // The receiver is passed on only for a room target, so one left over from an earlier choice
    // cannot turn a window rule into a room rule. An empty codeId makes the rule cover all codes.
    return FolioService(context).addRoutingRule(reservationId, codeId, toRoom ? receiver : std::nullopt, window);
}

const std::vector<FolioChoice>& NoteForm::kinds() {
    static const std::vector<FolioChoice> choices{{"alert", "تنبيه"}, {"trace", "تتبّع لقسم"}, {"message", "رسالة للنزيل"}};
    return choices;
}

const std::vector<FolioChoice>& NoteForm::showOnChoices() {
    // The empty value is a real choice and means the note is shown at all times, so it must not be
    // treated as nothing selected.
    static const std::vector<FolioChoice> choices{{"checkin", "عند التسكين"}, {"checkout", "عند المغادرة"}, {"", "دائماً"}};
    return choices;
}

std::int64_t NoteForm::save(const HotelContext& context, std::int64_t reservationId) const {
    // The moment of display applies to alerts only. For the other kinds an empty value is sent,
    // even if showOn still holds a choice made while the kind was alert.
    return ReservationService(context).addReservationNote(reservationId, kind, department, body,
                                                          kind == "alert" ? showOn : std::string(), context.userId);
}

// Invoices and changes keep the order in which they were read; nothing is sorted or filtered here.
FolioRecord folioRecord(const Reservation& stay, const Rows& invoices, const Rows& changes) {
    FolioRecord record;
    record.title = tr("سجل الحجز ") + stay.conf_no;
    for (const Row& invoice : invoices)
        record.invoiceLines.push_back(tr("🧾 فاتورة ") + invoice.text("doc_no") + " · " + invoice.text("doc_date") + " · " +
                                      pageMoney(invoice.number("total")) + tr(" · نافذة ") + invoice.text("win"));
    for (const Row& change : changes) {
        // A moment reads "yyyy-MM-dd HH:mm", as every date and time the program shows (no ISO «T»).
        std::string line = shortDateTime(change["at"]) + " · " +
                           pageCodeLabel(HotelCodeTable::changeAction, change.text("action"), change.text("action"));
        if (!change.text("detail").empty()) line += " — " + change.text("detail");
        line += " · " + change.text("user_name");
        record.changeLines.push_back(std::move(line));
    }
    return record;
}

std::vector<MoveCandidate> moveCandidates(const HotelContext& context, const Reservation& stay,
                                          const std::string& businessDate) {
    std::vector<MoveCandidate> candidates;
    ReservationService reservations(context);
    for (const HotelRoom& room : HotelSetupService(context).listHotelRooms(true)) {
        // Leaves out rooms that have no id yet and the room the stay already occupies. A stay
        // without a room excludes none, and room_id is read only once it is known to be set.
        if (!room.id || (stay.room_id && *room.id == *stay.room_id)) continue;
        // Freedom is checked from the business date to the departure day and not from arrival,
        // because nights already spent do not matter for a move.
        if (!reservations.isRoomFree(*room.id, businessDate, stay.departure.substr(0, 10), stay.id)) continue;
        // Rooms that are not clean stay on the list with a remark, so the choice is left to the
        // user.
        candidates.push_back({*room.id, room.room_no + " — " + room.type_name + (isCleanRoom(room) ? "" : " (متسخة)")});
    }
    return candidates;
}

// Links the companion and, for a guest already in house, also logs the change and queues the
// report. Before check-in only the link is made.
void folioAddCompanion(const HotelContext& context, std::shared_ptr<HotelGuestReporting> reporting,
                       std::int64_t reservationId, std::int64_t guestId, bool inHouse) {
    ReservationService reservations(context);
    DataGateway& db = requireHotelGateway(context);
    // The fallback is looked up before the transaction starts. It may still yield nothing, which
    // is why the pointer is tested again before the report is queued.
    if (!reporting) reporting = hotelGuestReportingFor(context);
    // The link, the log entry and the queued report share one transaction, so a failure in a later
    // step does not leave a companion who is linked but neither logged nor reported.
    db.transaction([&] {
        reservations.addCompanion(reservationId, guestId);
        // This return leaves only the lambda and not through an error, so the transaction still
        // completes with the companion added.
        if (!inHouse) return;
        reservations.logReservationChange(reservationId, "companion", std::nullopt, context.userId);
        if (reporting) reporting->queueShomoosGuests(db, "companion", reservationId);
    });
}

// The right is checked before the service is called. The result is the window's number as shown on
// the chips, not its id.
std::int64_t folioAddWindow(const HotelContext& context, std::int64_t reservationId) {
    context.requireRight("hotel.cashier");
    return FolioService(context).addFolioWindow(reservationId).win;
}

std::int64_t folioInterimInvoice(const HotelContext& context, std::int64_t windowId) {
    const std::optional<WindowInvoice> invoice = FolioService(context).invoiceFolioWindow(windowId);
    // An empty result means the window has nothing to invoice. The refusal is the same text
    // interimInvoiceWork uses when no window is selected.
    if (!invoice) throw ValidationError(kFolioNoUninvoiced);
    return invoice->invoiceId;
}

}  // namespace tesvar
