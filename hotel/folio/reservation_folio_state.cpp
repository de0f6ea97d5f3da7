#include "hotel/folio/reservation_folio_state.h"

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

namespace tesvar {

namespace {

std::string pageMoney(double amount) { return formatAmount(roundToHalalas(amount)); }

std::string pageLabelOr(HotelCodeTable table, std::string_view code, std::string fallback) {
    const HotelCode* found = findHotelCode(table, code);
    return found ? std::string(found->label) : std::move(fallback);
}

// A code's label in the interface language; the stored value when the table does not know it.
std::string pageCodeLabel(HotelCodeTable table, std::string_view code, std::string fallback) {
    return findHotelCode(table, code) ? hotelCodeLabel(table, code) : std::move(fallback);
}

bool pageActiveStay(std::string_view status) {
    return status == "tentative" || status == "confirmed" || status == "in_house";
}

}  // namespace

FolioRights FolioRights::of(const HotelContext& context) {
    return {context.allowed("hotel.frontdesk"), context.allowed("hotel.reserve"), context.allowed("hotel.cashier"),
            context.allowed("hotel.rates"), context.allowed("hotel.void")};
}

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
    if (!reservation) return kFolioLoadingTitle;
    return "حجز " + reservation->conf_no + " — " + reservation->guest_name;
}

std::optional<std::string> ReservationFolioState::statusLabel() const {
    if (!reservation) return std::nullopt;
    return pageLabelOr(HotelCodeTable::reservationStatus, reservation->status, reservation->status);
}

bool ReservationFolioState::activeStay() const { return reservation && pageActiveStay(reservation->status); }

bool ReservationFolioState::folioOpen() const {
    return reservation && (pageActiveStay(reservation->status) || reservation->status == "no_show");
}

bool ReservationFolioState::earlyDeparture() const {
    return reservation && reservation->departure.substr(0, 10) > businessDate;
}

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
        buttons.push_back({FolioAction::note, "تنبيه / تتبّع", S::outlined});
        if (rights.cashier) {
            buttons.push_back({FolioAction::routing, "التوجيه", S::outlined});
            buttons.push_back({FolioAction::fixedCharges, "رسوم ثابتة", S::outlined});
        }
    }
    buttons.push_back({FolioAction::record, "السجل", S::outlined});
    return buttons;
}

std::vector<FolioDetailRow> ReservationFolioState::stayRows() const {
    std::vector<FolioDetailRow> rows;
    if (!reservation) return rows;
    const Reservation& r = *reservation;
    rows.push_back({"الغرفة", (r.room_no ? *r.room_no : tr("لم تُسند")) + " — " + r.type_name});
    rows.push_back({"الوصول", isolateLeftToRight(r.arrival.substr(0, 10))});
    rows.push_back({"المغادرة", isolateLeftToRight(r.departure.substr(0, 10))});
    rows.push_back({"الليالي", std::to_string(stayNights(r.arrival, r.departure))});
    rows.push_back({nightlyRateCaption(ratesIncludeVat), pageMoney(r.rate) + (r.rate_fixed ? " (" + tr("ثابت") + ")" : std::string())});
    std::string guests = tr(std::to_string(r.adults) + " بالغ");
    if (r.children > 0) guests += " · " + tr(std::to_string(r.children) + " طفل");
    rows.push_back({"الضيوف", guests});
    if (r.partner_name && !r.partner_name->empty()) rows.push_back({"الشركة", *r.partner_name});
    if (r.group_name && !r.group_name->empty()) rows.push_back({"المجموعة", *r.group_name});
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
    rows.push_back({pageLabelOr(HotelCodeTable::identityType, guest->id_type, "الهوية"),
                    guest->id_no && !guest->id_no->empty() ? *guest->id_no : tr("— مطلوبة لشموس —")});
    rows.push_back({"الجنسية", pageCodeLabel(HotelCodeTable::nationality, guest->nationality, guest->nationality)});
    rows.push_back({"الجوال", guest->mobile && !guest->mobile->empty() ? *guest->mobile : std::string("—")});
    for (const HotelGuest& companion : companions)
        rows.push_back({"مرافق", companion.name + " · " + companion.id_no.value_or("")});
    return rows;
}

std::vector<FolioNoteRow> ReservationFolioState::noteRows() const {
    std::vector<FolioNoteRow> rows;
    for (const Row& note : notes) {
        FolioNoteRow row;
        row.id = note.integer("id");
        row.trace = note.text("kind") == "trace";
        row.done = note.integer("done") == 1;
        row.text = note.text("body");
        if (!note.text("dept").empty()) row.text += " — " + note.text("dept");
        rows.push_back(std::move(row));
    }
    return rows;
}

const FolioWindow* ReservationFolioState::selected() const {
    for (const FolioWindow& window : windows)
        if (window.win == selectedWindow) return &window;
    return nullptr;
}

std::vector<FolioWindowChip> ReservationFolioState::chips() const {
    std::vector<FolioWindowChip> chips;
    for (const FolioWindow& window : windows) {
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

bool ReservationFolioState::showMoneyButtons(const FolioRights& rights) const {
    return folioOpen() && rights.cashier && selected() != nullptr;
}

bool ReservationFolioState::showDepositRefund(const FolioRights& rights) const {
    const FolioWindow* window = selected();
    return reservation && reservation->status == "cancelled" && rights.cashier && window &&
           toHalalas(window->payments) > toHalalas(window->charges);
}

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
        row.payment = line.kind == "payment";
        row.date = line.biz_date.empty() ? std::string() : isolateLeftToRight(line.biz_date);
        row.description = line.description;
        row.struck = line.voided;
        if (!row.payment) {
            row.qty = formatNumberTrimmed(line.qty);
            row.net = pageMoney(line.amount);
            row.vat = pageMoney(line.vat);
            if (!isZeroAmount(line.muni)) row.muni = pageMoney(line.muni);
        }
        row.total = pageMoney(row.payment ? -line.total : line.total);
        row.invoiced = line.invoice_id.has_value();
        row.corrected = line.voided || line.void_of.has_value();
        row.routedIn = line.from_res_id.has_value();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<FolioTotals> ReservationFolioState::totals() const {
    const FolioWindow* window = selected();
    if (!window) return std::nullopt;
    const double balance = windowBalance(*window);
    // Red when the balance shown is owed, as check-out refuses it: a halala is owed.
    return FolioTotals{"الرسوم: " + pageMoney(window->charges), "المدفوع: " + pageMoney(window->payments),
                       "الرصيد: " + pageMoney(balance), toHalalas(balance) > 0};
}

const FolioLine* ReservationFolioState::line(std::int64_t lineId) const {
    for (const FolioLine& l : lines)
        if (l.id == lineId) return &l;
    return nullptr;
}

bool ReservationFolioState::lineSheetOpens(const FolioLine& line) {
    return !line.voided && !line.void_of && !line.invoice_id;
}

std::vector<FolioSheetEntry> ReservationFolioState::lineSheet(const FolioLine& line, const FolioRights& rights) const {
    std::vector<FolioSheetEntry> entries;
    if (!lineSheetOpens(line)) return entries;
    if (rights.voids) entries.push_back({true, 0, "تصحيح بقيد عكسي"});
    if (line.kind != "payment" && rights.cashier)
        for (const FolioWindow& window : windows)
            if (window.win != selectedWindow)
                entries.push_back({false, window.win, "نقل إلى النافذة " + std::to_string(window.win)});
    return entries;
}

std::string ReservationFolioState::lineSheetHeading(const FolioLine& line) const {
    return line.description + "\n" + isolateLeftToRight(line.biz_date) + " · " + pageMoney(line.total);
}

std::string ReservationFolioState::departureTitle() const {
    return "مغادرة غرفة " + (reservation && reservation->room_no ? *reservation->room_no : std::string("—"));
}

std::string ReservationFolioState::departureMessage(bool early, double totalBalance,
                                                    const std::vector<std::string>& alerts) const {
    std::string text;
    if (early && reservation)
        text += "المغادرة المقرّرة " + reservation->departure.substr(0, 10) + " — ستُسجَّل مغادرةً مبكرة اليوم.\n";
    text += "الرصيد الكلي: " + pageMoney(totalBalance) + " (نوافذ الشركات تبقى ذمة عليها).";
    for (const std::string& alert : alerts) text += "\n⚠ " + alert;
    text += "\nتُصدر فاتورة لكل نافذة وتُرسل للهيئة.";
    return text;
}

std::string checkOutToast(const CheckOutResult& result) {
    std::string text = "غادر — " + arabicCount(static_cast<std::int64_t>(result.invoiceIds.size()), kInvoicesNoun);
    if (exceedsAmount(result.companyBalance, 0)) text += " · على الشركة " + pageMoney(result.companyBalance);
    return text;
}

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
    if (form.codes.empty()) return std::nullopt;
    form.chosen = 0;
    for (std::size_t i = 0; i < form.codes.size(); ++i)
        if (form.codes[i].kind != "room") {
            form.chosen = i;
            break;
        }
    if (form.code().price > 0) form.priceText = plainAmountText(form.code().price);
    return form;
}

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

std::int64_t PostChargeForm::post(const HotelContext& context, std::int64_t reservationId) const {
    const std::optional<double> qty = parseAmountText(qtyText);
    ChargeOptions options;
    if (onOpenWindow) options.window = window;
    options.description = description;
    options.qty = qty && std::isfinite(*qty) ? *qty : 1.0;
    return FolioService(context).postCharge(code(), reservationId, amountFromField(priceText), options);
}

// ----- receive or refund

PaymentForm PaymentForm::open(bool refund, const FolioWindow& window) {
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
std::string PaymentForm::successText() const { return refund ? "تم الرد" : "تم القبض"; }

double PaymentForm::signedAmount() const {
    const double amount = amountFromField(amountText);
    return refund ? -amount : amount;
}

std::int64_t PaymentForm::record(const HotelContext& context, std::int64_t reservationId) const {
    PaymentOptions options;
    options.window = window;
    const std::string ref(utf8::trim(reference));
    if (!ref.empty()) options.reference = ref;
    return FolioService(context).recordFolioPayment(reservationId, method.empty() ? "cash" : method, signedAmount(),
                                                    options);
}

std::string PayerForm::title() const { return "دافع النافذة " + std::to_string(win); }

// ----- fixed charges

namespace {
std::string pageFrequencyLabel(std::string_view code) {
    if (code == "once") return "مرة واحدة";
    if (code == "daily") return "يومياً";
    if (code == "weekly") return "أسبوعياً";
    return std::string(code);
}
}  // namespace

std::optional<FixedChargeForm> FixedChargeForm::open(const std::vector<TransactionCode>& activeCodes,
                                                     const Reservation& stay, const std::string& businessDate,
                                                     Rows charges) {
    FixedChargeForm form;
    for (const TransactionCode& code : activeCodes)
        if (code.kind != "room" && code.kind != "discount") form.codes.push_back(code);
    if (form.codes.empty()) return std::nullopt;
    const std::string arrival = stay.arrival.substr(0, 10);
    form.from = arrival > businessDate ? arrival : businessDate;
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

std::int64_t FixedChargeForm::add(const HotelContext& context, std::int64_t reservationId) const {
    if (codes.empty()) throw ValidationError(kFolioAmountRefusal);
    return FolioService(context).addFixedCharge(reservationId, codes.at(chosen).id.value_or(0), amountFromField(amountText),
                                                frequency, from, to);
}

// ----- routing

RoutingForm RoutingForm::open(std::vector<TransactionCode> activeCodes, std::vector<Reservation> inHouse,
                              std::int64_t reservationId, Rows rules, const std::vector<FolioWindow>& windows) {
    RoutingForm form;
    form.codes = std::move(activeCodes);
    for (Reservation& stay : inHouse)
        if (stay.id != reservationId) form.candidates.push_back(std::move(stay));
    form.rules = std::move(rules);
    form.window = windows.size() >= 2 ? windows[1].win : 2;
    return form;
}

std::vector<std::string> RoutingForm::ruleLines() const {
    std::vector<std::string> lines;
    for (const Row& rule : rules) {
        const std::string code = rule["code_id"].isNull() ? tr("كل الأكواد") : rule.text("code_name");
        std::string target;
        if (rule["to_res_id"].isNull()) target = tr("النافذة ") + rule.text("to_win");
        else target = tr("غرفة ") + (rule.text("to_room").empty() ? rule.text("to_conf") : rule.text("to_room"));
        lines.push_back(code + " ⇐ " + target);
    }
    return lines;
}

std::int64_t RoutingForm::add(const HotelContext& context, std::int64_t reservationId) const {
    return FolioService(context).addRoutingRule(reservationId, codeId, toRoom ? receiver : std::nullopt, window);
}

std::int64_t NoteForm::save(const HotelContext& context, std::int64_t reservationId) const {
    return ReservationService(context).addReservationNote(reservationId, kind, department, body,
                                                          kind == "alert" ? showOn : std::string(), context.userId);
}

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
        if (!room.id || (stay.room_id && *room.id == *stay.room_id)) continue;
        if (!reservations.isRoomFree(*room.id, businessDate, stay.departure.substr(0, 10), stay.id)) continue;
        candidates.push_back({*room.id, room.room_no + " — " + room.type_name + (isCleanRoom(room) ? "" : " (متسخة)")});
    }
    return candidates;
}

void folioAddCompanion(const HotelContext& context, std::shared_ptr<HotelGuestReporting> reporting,
                       std::int64_t reservationId, std::int64_t guestId, bool inHouse) {
    ReservationService reservations(context);
    DataGateway& db = requireHotelGateway(context);
    if (!reporting) reporting = hotelGuestReportingFor(context);
    db.transaction([&] {
        reservations.addCompanion(reservationId, guestId);
        if (!inHouse) return;
        reservations.logReservationChange(reservationId, "companion", std::nullopt, context.userId);
        if (reporting) reporting->queueShomoosGuests(db, "companion", reservationId);
    });
}

std::int64_t folioAddWindow(const HotelContext& context, std::int64_t reservationId) {
    context.requireRight("hotel.cashier");
    return FolioService(context).addFolioWindow(reservationId).win;
}

std::int64_t folioInterimInvoice(const HotelContext& context, std::int64_t windowId) {
    const std::optional<WindowInvoice> invoice = FolioService(context).invoiceFolioWindow(windowId);
    if (!invoice) throw ValidationError(kFolioNoUninvoiced);
    return invoice->invoiceId;
}

}  // namespace tesvar
