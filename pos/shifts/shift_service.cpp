/*
 * Opens, closes and looks up the shifts of a terminal through one gateway. The manual and the
 * automatic close differ only in what they test first, a right or a schedule; both then run
 * closeUnchecked, which reloads the row, works out the expected cash from the summary and writes
 * the close in one transaction. Moments are taken from the ShiftTime handed in. The gateway is
 * held by reference and must outlive the service.
 */
#include "pos/shifts/shift_service.h"

#include "core/format/money.h"

#include "core/errors/errors.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {
// Runs while the constructor binds the reference member, so a null pointer ends in an exception
// there and the methods need no test of their own.
DataGateway& gatewayOrThrow(DataGateway* gateway) {
    if (!gateway) throw DbException(std::string(kNoDatabase));
    return *gateway;
}
}  // namespace

ShiftService::ShiftService(DataGateway* gateway, ShiftTime time, std::function<bool(std::string_view)> hasPermission)
    : gateway_(gatewayOrThrow(gateway)), time_(std::move(time)), hasPermission_(std::move(hasPermission)) {}

std::optional<PosShift> ShiftService::getOpenShift(const std::string& terminal) {
    return tesvar::getOpenShift(gateway_, terminal);
}

std::optional<PosShift> ShiftService::getLastClosedShift(const std::string& terminal) {
    // The last closed shift is the one with the highest id, which is the order of opening, not of
    // closing.
    const Rows rows = gateway_.query(
        "SELECT * FROM pos_shifts WHERE status = 'closed' AND terminal = ? ORDER BY id DESC LIMIT 1", {terminal});
    if (rows.empty()) return std::nullopt;
    return posShiftFromRow(rows.front());
}

PosShift ShiftService::openShift(const std::string& terminal, std::optional<std::int64_t> userId,
                                 const std::string& userName, double openingCash) {
    // Read and insert in one (immediate) transaction: a second screen of the same terminal waits, then finds
    // the shift this one opened.
    return gateway_.transaction([&] {
        if (auto open = tesvar::getOpenShift(gateway_, terminal)) return *open;
        PosShift s;
        s.terminal = terminal;
        s.userId = userId;
        s.userName = userName;
        s.openedAt = shiftMomentText(time_.localNow());
        s.openingCash = openingCash;
        s.status = "open";
        s.id = gateway_.execute(
            "INSERT INTO pos_shifts (terminal, user_id, user_name, opened_at, opening_cash, status) VALUES (?, ?, ?, ?, ?, 'open')",
            {terminal, userId ? Value(*userId) : Value(), userName, s.openedAt, openingCash});
        return s;
    });
}

PosShift ShiftService::closeShift(const PosShift& shift, const std::string& note, double countedCash) {
    // The emptiness test comes first because calling an empty std::function throws an error of its
    // own instead of the business error.
    if (!hasPermission_ || !hasPermission_("pos.shift_close")) throw BusinessRuleError(std::string(kNoShiftCloseRight));
    return closeUnchecked(shift, note, countedCash);
}

PosShift ShiftService::closeUnchecked(const PosShift& shift, const std::string& note, double countedCash) {
    return gateway_.transaction([&] {
        const Rows rows = gateway_.query("SELECT * FROM pos_shifts WHERE id = ?", {shift.id});
        if (rows.empty()) throw DbException("الوردية غير موجودة");
        // The caller's copy may be old, so state and opening cash come from the row just read; the
        // copy supplies the id.
        const PosShift stored = posShiftFromRow(rows.front());
        if (!stored.isOpen()) throw ShiftAlreadyClosed(stored);
        // The shift still open is what the close rests on: a close saved apart from the server while another
        // device closed the shift is refused whole when it meets the server, and listed under the shift.
        (void)queryCondition(gateway_, "SELECT status FROM pos_shifts WHERE id = ?", {shift.id},
                             {"pos_shifts", Value(shift.id), "وردية " + stored.terminal + " المفتوحة في " + stored.openedAt + " أُقفلت مرتين"});
        // Computed inside the transaction, so the expected cash belongs to the same state of the
        // data as the close that records it.
        const ShiftSummary summary = tesvar::shiftSalesSummary(gateway_, SummaryScope{shift.id, {}});
        // Money is rounded once, here: the drawer's figures are stored and shown as halalas (−3.64, never
        // −3.6399999999999864).
        const double expected = roundToHalalas(stored.openingCash + summary.drawerMovement);
        const double counted = roundToHalalas(countedCash);
        // Rounded once more because the difference of two rounded doubles can again leave a tail.
        // Opening cash 200 and a drawer movement of 145.5 make 345.5 expected; 340 counted gives
        // −5.5, which the report words as a shortage.
        const double variance = roundToHalalas(counted - expected);
        const std::string closedAt = shiftMomentText(time_.localNow());
        const std::int64_t changed = gateway_.execute(
            "UPDATE pos_shifts SET closed_at = ?, counted_cash = ?, expected_cash = ?, variance = ?, status = 'closed', "
            "notes = ? WHERE id = ? AND status = 'open'",
            {closedAt, counted, expected, variance, note, shift.id});
        // No row changed means the status was no longer 'open' when the update ran. The row is
        // read again so that the exception carries the close that stands.
        if (changed == 0) throw ShiftAlreadyClosed(posShiftFromRow(gateway_.query("SELECT * FROM pos_shifts WHERE id = ?", {shift.id}).front()));
        // The result is the caller's shift with the fields of the close laid over it; the row is
        // not read back after the update.
        PosShift closed = shift;
        closed.closedAt = closedAt;
        closed.countedCash = counted;
        closed.expectedCash = expected;
        closed.variance = variance;
        closed.status = "closed";
        closed.notes = note;
        return closed;
    });
}

std::optional<PosShift> ShiftService::autoCloseShiftIfDue(const std::string& terminal, const ShiftSchedule& schedule) {
    if (!schedule.enabled) return std::nullopt;
    const auto shift = getOpenShift(terminal);
    if (!shift) return std::nullopt;
    const auto opened = parseIsoDateTime(shift->openedAt);
    // An opening moment that cannot be parsed gives no window to measure, so such a shift is left
    // for a manual close.
    if (!opened) return std::nullopt;
    if (!isShiftCloseDue(schedule, time_.localNow(), *opened)) return std::nullopt;
    try {
        // This bypasses the right that closeShift demands. The count of 0 stores the whole
        // expected cash as a negative variance, for example −345.5, and the note is the mark by
        // which reports know not to show it as a shortage.
        return closeUnchecked(*shift, std::string(kAutoCloseNote), 0);
    } catch (const ShiftAlreadyClosed&) {
        return std::nullopt;  // the cashier (or another screen) closed it first: their close stands
    }
}

ShiftSummary ShiftService::shiftSalesSummary(const SummaryScope& scope) { return tesvar::shiftSalesSummary(gateway_, scope); }

// The note is the only mark of an automatic close, compared as a whole. If the text of
// kAutoCloseNote changes, rows stored with the old text are no longer recognised.
bool isAutoClosedShift(const PosShift& shift) { return shift.notes && *shift.notes == kAutoCloseNote; }

}  // namespace tesvar
