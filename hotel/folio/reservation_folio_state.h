#pragma once
// The reservation folio page: one stay, everything the desk does on it. ReservationFolioState holds what the
// page last loaded and decides what it offers (the action bar by status and rights, the details rows, the
// window chips, the lines table with its marks and colours, the line sheet); the dialog forms hold what is
// typed, the choices they offer and turn them into the service call. Its loads and acts are works on a context
// taken when they start, run by the page on a worker; after each act, failed or not, the page loads the stay
// again, so it never shows what the file does not hold.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/folio/folio_screen_actions.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/loads/screen_loads.h"
#include "hotel/records/hotel_records.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

class HotelGuestReporting;
using HotelContextSource = std::function<HotelContext()>;

// The colours the page draws its marks in.
inline constexpr const char* kFolioPaidColour = "#2E7D32";      // a payment's total, the payments' sum
inline constexpr const char* kFolioOwedColour = "#D32F2F";      // a balance still owed
inline constexpr const char* kFolioOpenNoteColour = "#FF5252";  // an alert or trace not done yet
inline constexpr const char* kFolioMutedColour = "#A0A0A4";     // what is done or corrected

// One entry of a dialog's drop-down: the stored value and its Arabic label.
struct FolioChoice {
    std::string value;
    std::string label;
    bool operator==(const FolioChoice&) const = default;
};

// The keys the page asks for, read once per draw.
struct FolioRights {
    bool frontdesk = false;
    bool reserve = false;
    bool cashier = false;
    bool rates = false;
    bool voids = false;
    static FolioRights of(const HotelContext& context);
};

enum class FolioAction {
    checkIn,
    edit,
    cancel,
    departure,
    moveRoom,
    changeDeparture,
    undoCheckIn,
    reinstate,
    companion,
    note,
    routing,
    fixedCharges,
    record,
};

enum class FolioButtonStyle { filled, outlined, text };

struct FolioActionButton {
    FolioAction action;
    std::string label;
    FolioButtonStyle style = FolioButtonStyle::outlined;
    bool operator==(const FolioActionButton&) const = default;
};

// A muted label and its value.
struct FolioDetailRow {
    std::string label;
    std::string value;
};

struct FolioNoteRow {
    std::int64_t id = 0;
    bool trace = false;
    bool done = false;
    std::string text;
    std::string icon;        // a trace's route, an alert's bell
    std::string iconColour;  // muted once done
};

struct FolioWindowChip {
    std::int64_t win = 0;
    std::string label;
    bool selected = false;
};

// One row of the lines table, its cells already formatted.
struct FolioLineRow {
    std::int64_t lineId = 0;
    std::string date, description, qty, net, vat, muni, total;
    bool payment = false;
    bool struck = false;
    bool invoiced = false, corrected = false, routedIn = false;
    std::string totalColour;  // a payment's is green, else none
    // The last cell: "مفوتر · مصحَّح · موجَّه من غرفة أخرى" as they apply (in the interface language), and
    // the icon of the first that applies with its colour (none: the kit's).
    std::string marks;
    std::string markIcon, markIconColour;
};

struct FolioTotals {
    std::string charges, payments, balance;
    bool balanceOwed = false;  // a halala or more owed: drawn red
    std::string paymentsColour = kFolioPaidColour;
    // Red when owed, else none.
    std::string balanceColour() const { return balanceOwed ? kFolioOwedColour : ""; }
};

// One entry of the line sheet.
struct FolioSheetEntry {
    bool correct = false;         // else a move to `window`
    std::int64_t window = 0;
    std::string label;
};

inline constexpr const char* kFolioLoadingTitle = "…";
inline constexpr const char* kFolioAccountTitle = "الحساب";
inline constexpr const char* kFolioNoLines = "لا حركات على هذه النافذة";
inline constexpr const char* kFolioNoUninvoiced = "لا رسوم غير مفوترة في هذه النافذة";

struct PostChargeForm;
struct PaymentForm;
struct PayerForm;
struct FixedChargeForm;
struct RoutingForm;
struct NoteForm;
struct FolioRecord;
struct MoveCandidate;

class ReservationFolioState {
public:
    explicit ReservationFolioState(std::int64_t reservationId) : reservationId(reservationId) {}
    // The page's state over a source of fresh contexts: its loads and acts run on a context taken when they
    // start, the check-in and the stay's changes telling `reporting` (else the company's own) of the guests.
    ReservationFolioState(HotelContextSource contextFor, std::int64_t reservationId,
                          std::shared_ptr<HotelGuestReporting> reporting = nullptr);

    std::int64_t reservationId;
    std::optional<Reservation> reservation;
    std::optional<HotelGuest> guest;
    std::vector<FolioWindow> windows;
    std::vector<FolioLine> lines;
    std::vector<HotelGuest> companions;
    Rows notes;
    std::int64_t selectedWindow = 1;
    std::string businessDate;
    bool ratesIncludeVat = true;

    void apply(ReservationFolioLoad load);
    bool loaded() const { return reservation.has_value(); }

    // "حجز R1 — name", or "…" before the stay is loaded.
    std::string title() const;
    // The status label in Arabic; none before the load.
    std::optional<std::string> statusLabel() const;

    bool activeStay() const;
    // The stay as last loaded is in house / checked out (false before the load).
    bool inHouse() const { return reservation && reservation->status == "in_house"; }
    bool checkedOut() const { return reservation && reservation->status == "checked_out"; }
    bool folioOpen() const;
    bool earlyDeparture() const;

    // The action bar, in its order.
    std::vector<FolioActionButton> actionButtons(const FolioRights& rights) const;

    std::vector<FolioDetailRow> stayRows() const;
    std::vector<FolioDetailRow> guestRows() const;
    std::vector<FolioNoteRow> noteRows() const;

    // The windows panel.
    const FolioWindow* selected() const;
    std::vector<FolioWindowChip> chips() const;
    bool showNewWindow(const FolioRights& rights) const;
    bool showMoneyButtons(const FolioRights& rights) const;
    // A cancelled stay whose selected window still holds the guest's money: "ردّ العربون" gives it back.
    bool showDepositRefund(const FolioRights& rights) const;
    std::int64_t newWindowNumber() const;
    std::vector<FolioLineRow> lineRows() const;
    std::optional<FolioTotals> totals() const;
    const FolioLine* line(std::int64_t lineId) const;
    // Only a line not corrected, not a reversing line and not invoiced opens a sheet.
    static bool lineSheetOpens(const FolioLine& line);
    // The sheet of a line that opens one: the correction with hotel.void, the moves with hotel.cashier (a
    // payment never moves).
    std::vector<FolioSheetEntry> lineSheet(const FolioLine& line, const FolioRights& rights) const;
    std::string lineSheetHeading(const FolioLine& line) const;

    // The check-out's confirmation.
    std::string departureTitle() const;
    std::string departureMessage(bool early, double totalBalance, const std::vector<std::string>& alerts) const;
    // The confirmation in the interface language, line by line (each line is its own sentence).
    std::string departureQuestion(bool early, const FolioDepartureRead& read) const;
    // The room move's title, and the day the departure's calendar opens on (not before the business date).
    std::string moveTitle() const;
    // What the move does to the price, said before the move: the nights ahead keep the stay's rate (a fixed
    // one as it is), so a move to another type is repriced from «تعديل».
    std::string moveRateNote() const;
    std::string departurePickerDay() const;
    // The check-in's alerts on one line, none without any.
    static std::optional<std::string> checkInAlertsText(const std::vector<std::string>& alerts);
    // A departed stay's invoice among several: "فاتورة F1 · نافذة 2" (in the interface language).
    static std::string invoiceChoiceLabel(const Row& invoice);

    // ----- over the source of contexts

    // The rights of a context taken now; none without a source.
    FolioRights rights() const;
    bool allowed(const std::string& right) const;

    // The stay's load, only the newest shown; a failed one keeps what was shown. True when it was applied.
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool isLatestLoad(LatestLoad::Ticket ticket) const { return loads_.isLatest(ticket); }
    std::function<ReservationFolioLoad()> loadWork() const;
    bool finishLoad(LatestLoad::Ticket ticket, std::optional<ReservationFolioLoad> load);

    // The acts, each a work on a context taken now; each throws, when it runs, what the service refuses with
    // (and a work that needs the stay or a window before the page has one, the text of what is missing).
    std::function<std::vector<std::string>()> checkInWork() const;
    std::function<void()> undoCheckInWork() const;
    std::function<void()> reinstateWork() const;
    // What the cancelled stay's window still holds.
    std::function<double()> cancelWork(std::string reason) const;
    std::function<FolioDepartureRead()> departureReadWork() const;
    std::function<CheckOutResult()> checkOutWork(bool early) const;
    std::function<std::vector<MoveCandidate>()> moveCandidatesWork() const;
    // A reason of spaces only is none.
    std::function<void()> moveRoomWork(std::int64_t roomId, std::string reason) const;
    std::function<void()> changeDepartureWork(std::string day) const;
    std::function<void()> companionWork(std::int64_t guestId) const;
    std::function<void()> noteDoneWork(std::int64_t noteId) const;
    std::function<void()> noteWork(NoteForm note) const;
    std::function<Rows()> stayInvoicesWork() const;
    std::function<FolioRecord()> recordWork() const;
    std::function<RoutingForm()> routingWork() const;
    // The rule added; the stay's rules as they are after it.
    std::function<Rows()> addRoutingRuleWork(RoutingForm request) const;
    // At once; the stay's rules as they are after it.
    Rows deleteRoutingRule(std::int64_t ruleId) const;
    // None when no code can be charged every day.
    std::function<std::optional<FixedChargeForm>()> fixedChargesWork() const;
    std::function<Rows()> addFixedChargeWork(FixedChargeForm request) const;
    Rows deleteFixedCharge(std::int64_t chargeId) const;
    // The number of the window made.
    std::function<std::int64_t()> addWindowWork() const;
    // The charge dialog for the selected window; none when no code is offered.
    std::function<std::optional<PostChargeForm>()> postChargeFormWork() const;
    std::function<void()> postChargeWork(PostChargeForm request) const;
    // The payment dialog and the payer dialog of the selected window; none without one.
    std::optional<PaymentForm> paymentForm(bool refund) const;
    std::function<void()> paymentWork(PaymentForm request) const;
    // The selected window's interim invoice.
    std::function<void()> interimInvoiceWork() const;
    std::optional<PayerForm> payerForm() const;
    std::function<Rows()> payerCompaniesWork() const;
    std::function<void()> setPayerWork(std::int64_t windowId, std::optional<std::int64_t> partnerId) const;
    std::function<void()> moveLineWork(std::int64_t lineId, std::int64_t window) const;
    std::function<void()> correctLineWork(std::int64_t lineId, std::string reason) const;

private:
    HotelContext contextNow() const;

    HotelContextSource contextFor_;
    std::shared_ptr<HotelGuestReporting> reporting_;
    LatestLoad loads_;
};

// "غادر — 2 فاتورة · على الشركة 350.00".
std::string checkOutToast(const CheckOutResult& result);
// After a cancellation: the deposit still held for the guest (a negative folio balance), else none.
std::optional<std::string> cancelBalanceWarning(double folioBalance);
// The text of an amount in a field: "120.00", no grouping.
std::string plainAmountText(double amount);
// What an amount field holds: Arabic-Indic digits made ASCII as typed, commas dropped; empty or not a
// number is 0.
double amountFromField(const std::string& text);

// ----- the dialogs

struct PostChargeForm {
    std::vector<TransactionCode> codes;
    std::size_t chosen = 0;
    std::string priceText;
    std::string qtyText = "1";
    std::string description;
    bool onOpenWindow = true;
    std::int64_t window = 1;
    bool ratesIncludeVat = true;  // whether the typed price holds its VAT, said beside it

    // Active codes; room and discount codes only with hotel.rates. None when nothing is offered.
    static std::optional<PostChargeForm> open(const std::vector<TransactionCode>& activeCodes, bool rates,
                                              std::int64_t window);
    void choose(std::size_t index);
    const TransactionCode& code() const { return codes.at(chosen); }
    // "السعر (شامل الضريبة)" / "مبلغ الخصم (قبل الضريبة)": the basis the amount is read on.
    std::string priceLabel() const;
    std::string checkboxLabel() const;
    // "RM — غرفة": a code's entry in the drop-down.
    std::string codeLabel(std::size_t index) const;
    // The form with what was typed.
    PostChargeForm request(std::string price, std::string qty, std::string description, bool onWindow) const;
    std::int64_t post(const HotelContext& context, std::int64_t reservationId) const;
};

struct PaymentForm {
    bool refund = false;
    std::string amountText;
    std::string method = "cash";
    std::string reference;
    std::int64_t window = 1;
    std::string tenderedText;  // the cash the guest hands over; empty when not given

    static PaymentForm open(bool refund, const FolioWindow& window);
    std::string title() const;
    std::string buttonLabel() const;
    std::string successText() const;
    double signedAmount() const;
    // Cash, card, bank transfer.
    static const std::vector<FolioChoice>& methods();
    // Cash taken from the guest may say what was handed over, as at the till; a refund or another method not.
    bool takesTender() const { return !refund && (method.empty() || method == "cash"); }
    // "الباقي للنزيل: 50.00" while a tendered amount covers the amount; none otherwise.
    std::optional<std::string> changeText() const;
    // A tendered amount that is no number or below the amount; none when it is empty or covers it.
    std::optional<std::string> tenderRefusal() const;
    // The form with what was typed; no method chosen is cash.
    PaymentForm request(std::string amount, std::string chosenMethod, std::string typedReference,
                        std::string tendered = {}) const;
    std::int64_t record(const HotelContext& context, std::int64_t reservationId) const;
};

struct PayerForm {
    Rows companies;
    std::optional<std::int64_t> chosen;
    std::string currentName;  // the window's name, shown for a payer no longer listed
    std::int64_t windowId = 0;
    std::int64_t win = 1;
    std::string title() const;

    // The guest (no id), the companies listed, then a payer no longer listed under its window's name.
    struct Choice {
        std::optional<std::int64_t> partnerId;
        std::string label;
        bool translate = false;  // the guest's entry; the names stay as typed
    };
    std::vector<Choice> choices() const;
};

struct FixedChargeForm {
    std::vector<TransactionCode> codes;  // neither room nor discount
    std::size_t chosen = 0;
    std::string amountText;
    std::string frequency = "daily";
    std::string from, to;
    Rows charges;

    static std::optional<FixedChargeForm> open(const std::vector<TransactionCode>& activeCodes, const Reservation& stay,
                                               const std::string& businessDate, Rows charges);
    std::vector<std::string> chargeLines() const;
    static const std::vector<FolioChoice>& frequencies();
    // The form with the code at `codeIndex` (the first for none), the amount typed and the frequency.
    FixedChargeForm request(int codeIndex, std::string amount, std::string chosenFrequency) const;
    std::int64_t add(const HotelContext& context, std::int64_t reservationId) const;
};

struct RoutingForm {
    std::vector<TransactionCode> codes;
    std::vector<Reservation> candidates;  // in house, without the stay itself
    Rows rules;
    std::optional<std::int64_t> codeId;   // none: every code
    bool toRoom = false;
    std::int64_t window = 2;
    std::optional<std::int64_t> receiver;

    static RoutingForm open(std::vector<TransactionCode> activeCodes, std::vector<Reservation> inHouse,
                            std::int64_t reservationId, Rows rules, const std::vector<FolioWindow>& windows);
    std::vector<std::string> ruleLines() const;
    // To a window or to another room.
    static const std::vector<FolioChoice>& targets();
    static bool isRoomTarget(const std::string& target);
    // "101 — name": an in-house stay the rule can route to (its confirmation number without a room).
    static std::string candidateLabel(const Reservation& stay);
    // The form with what was chosen; no window chosen is window 2.
    RoutingForm request(std::optional<std::int64_t> chosenCode, const std::string& target,
                        std::optional<std::int64_t> chosenWindow, std::optional<std::int64_t> chosenReceiver) const;
    std::int64_t add(const HotelContext& context, std::int64_t reservationId) const;
};

struct NoteForm {
    std::string kind = "alert";
    std::string showOn = "checkin";
    std::string department;
    std::string body;
    static const std::vector<FolioChoice>& kinds();
    // When an alert shows: at check-in, at check-out, always.
    static const std::vector<FolioChoice>& showOnChoices();
    // An alert asks when it shows; a trace asks for its department.
    static bool asksShowOn(const std::string& kind) { return kind == "alert"; }
    static bool asksDepartment(const std::string& kind) { return kind == "trace"; }
    std::int64_t save(const HotelContext& context, std::int64_t reservationId) const;
};

// The record dialog's lines: the invoices, then (after a divider, drawn by the view) the changes newest first.
struct FolioRecord {
    std::string title;
    std::vector<std::string> invoiceLines;
    std::vector<std::string> changeLines;
};
FolioRecord folioRecord(const Reservation& stay, const Rows& invoices, const Rows& changes);

// Rooms a stay can move to: active, not its own, free from the business date to its departure.
struct MoveCandidate {
    std::int64_t roomId = 0;
    std::string label;
};
std::vector<MoveCandidate> moveCandidates(const HotelContext& context, const Reservation& stay,
                                          const std::string& businessDate);

// ----- the actions, on a fresh context; each throws what the service refuses with

// The companion linked; for a stay in house its change-log row and the guests' report, in one transaction.
void folioAddCompanion(const HotelContext& context, std::shared_ptr<HotelGuestReporting> reporting,
                       std::int64_t reservationId, std::int64_t guestId, bool inHouse);
// A new window after the stay's others; its number.
std::int64_t folioAddWindow(const HotelContext& context, std::int64_t reservationId);
// The selected window's interim invoice; "لا رسوم غير مفوترة في هذه النافذة" when nothing is left.
std::int64_t folioInterimInvoice(const HotelContext& context, std::int64_t windowId);

}  // namespace tesvar
