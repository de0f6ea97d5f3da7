#pragma once
// The reservation folio page: one stay, everything the desk does on it. ReservationFolioState holds what the
// page last loaded and decides what it offers (the action bar by status and rights, the details rows, the
// window chips, the lines table, the line sheet); the dialog forms hold what is typed and turn it into the
// service call. The actions themselves (folioDo…) are plain calls on a fresh context, run by the page on a
// worker; after each one, failed or not, the page loads the stay again, so it never shows what the file does
// not hold.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/loads/screen_loads.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

class HotelGuestReporting;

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
};

struct FolioTotals {
    std::string charges, payments, balance;
    bool balanceOwed = false;  // a halala or more owed: drawn red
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

class ReservationFolioState {
public:
    explicit ReservationFolioState(std::int64_t reservationId) : reservationId(reservationId) {}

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
    std::int64_t post(const HotelContext& context, std::int64_t reservationId) const;
};

struct PaymentForm {
    bool refund = false;
    std::string amountText;
    std::string method = "cash";
    std::string reference;
    std::int64_t window = 1;

    static PaymentForm open(bool refund, const FolioWindow& window);
    std::string title() const;
    std::string buttonLabel() const;
    std::string successText() const;
    double signedAmount() const;
    std::int64_t record(const HotelContext& context, std::int64_t reservationId) const;
};

struct PayerForm {
    Rows companies;
    std::optional<std::int64_t> chosen;
    std::string currentName;  // the window's name, shown for a payer no longer listed
    std::int64_t windowId = 0;
    std::int64_t win = 1;
    std::string title() const;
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
    std::int64_t add(const HotelContext& context, std::int64_t reservationId) const;
};

struct NoteForm {
    std::string kind = "alert";
    std::string showOn = "checkin";
    std::string department;
    std::string body;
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
