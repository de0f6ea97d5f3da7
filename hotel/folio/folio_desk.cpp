// The front desk's hand on a folio beyond posting and paying: a line corrected by its reversing line, a charge
// moved to another window, a window's payer, the stay's routing rules and fixed charges. None of these touches
// a closed window or a stay whose folio is closed, and each leaves an audit_log row, so a riyal moved between
// payers or taken off a bill can always be traced to who moved it and why.

#include <cmath>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "hotel/folio/folio_service.h"
#include "hotel/records/business_date.h"

namespace tesvar {

namespace {

// Asked for by the line move, the window payer, fixed charges and routing rules. A correction asks
// for the right below instead, so holding one of the two does not give the other's actions.
constexpr std::string_view kCashier = "hotel.cashier";
constexpr std::string_view kVoid = "hotel.void";

// A no-show still counts as open here, so its lines can be moved or corrected and its window's
// payer changed. Any status outside this list is refused.
bool deskFolioOpen(std::string_view status) {
    return status == "tentative" || status == "confirmed" || status == "in_house" || status == "no_show";
}

// Narrower than deskFolioOpen by the no-show: a stay in that status takes no new fixed charge or
// routing rule, and cannot be the receiver of one.
bool deskActiveStay(std::string_view status) {
    return status == "tentative" || status == "confirmed" || status == "in_house";
}

// Rounds to halalas before formatting. It serves the audit texts only; the stored amounts never
// pass through it.
std::string deskMoney(double amount) { return formatAmount(roundToHalalas(amount)); }

}  // namespace

// An unknown id is refused rather than returned as an empty line, so callers can use the result
// without testing it.
FolioLine FolioService::loadFolioLine(std::int64_t lineId) {
    const Rows rows = db_.query("SELECT * FROM htl_folio_lines WHERE id = ?", {lineId});
    if (rows.empty()) throw ValidationError(kFolioLineNotFound);
    return folioLineFromRow(rows.front());
}

namespace {

// The window of a line and its stay's number and status, read together.
struct LinePlace {
    std::int64_t win = 0;
    std::string windowStatus;
    std::string stayStatus;
    std::string confNo;
};

// Both tables have a status column, so the query names the two apart. The LEFT JOIN keeps a window
// whose stay is not found; kFolioNoWindow is thrown only when the window itself is missing.
LinePlace placeOf(DataGateway& db, std::int64_t folioId) {
    const Rows rows = db.query(
        "SELECT f.win, f.status AS window_status, r.status AS stay_status, r.conf_no FROM htl_folios f "
        "LEFT JOIN htl_reservations r ON r.id = f.res_id WHERE f.id = ?",
        {folioId});
    if (rows.empty()) throw ValidationError(kFolioNoWindow);
    const Row& row = rows.front();
    // The values fill LinePlace by position. The window's and the stay's status are both strings,
    // so swapping them would compile and test each against the other's rule.
    return {row.integer("win"), row.text("window_status"), row.text("stay_status"), row.text("conf_no")};
}

// A closed window or a closed stay takes no change of its lines.
void requireOpenPlace(const LinePlace& place) {
    // The window is tested first: a closed window of a closed stay is refused with the window's
    // message.
    if (place.windowStatus == "closed") throw ValidationError(kFolioClosedWindow);
    if (!deskFolioOpen(place.stayStatus)) throw ValidationError(kFolioClosedStay);
}

}  // namespace

// Only the line's folio_id changes; its amounts, its date and its stay stay as they were. Lines
// already on an invoice and payments are refused before anything is written, and both the window
// left and the window reached must not be closed.
void FolioService::moveLineToWindow(std::int64_t lineId, std::int64_t window) {
    context_.requireRight(kCashier);
    const FolioLine line = loadFolioLine(lineId);
    if (line.invoice_id) throw ValidationError(kFolioLineInvoiced);
    if (line.kind == "payment") throw ValidationError(kFolioPaymentNotMoved);
    const LinePlace from = placeOf(db_, line.folio_id);
    requireOpenPlace(from);
    db_.transaction([&] {
        // The window number asked for is turned into a window of the line's own stay. The line
        // stores that window's id, not its number.
        const FolioWindow target = ensureFolioWindow(line.res_id, window);
        if (target.status == "closed") throw ValidationError(kFolioClosedWindow);
        db_.execute("UPDATE htl_folio_lines SET folio_id = ? WHERE id = ?", {target.id, lineId});
    });
    // The window left was read before the update; reading it now would give the new one, and the
    // audit row would show the same window on both sides.
    context_.writeAudit("folio_move", "htl_folio_lines", lineId,
                        "stay " + from.confNo + " · window " + std::to_string(from.win) + " → " +
                            std::to_string(window) + " · amount " + deskMoney(line.total));
}

// Nothing is erased: a second line with the opposite amounts is added and the first is marked
// voided. A charge of 100 with VAT 15 and total 115 gets a line of -100, -15 and -115, so the pair
// comes to 0. The new line carries the hotel's current business date, not the date of the line it
// reverses, and its id is returned.
std::int64_t FolioService::correctFolioLine(std::int64_t lineId, const std::string& reasonText) {
    const std::string reason(utf8::trim(reasonText));
    if (reason.empty()) throw ValidationError(kFolioCorrectionReason);
    context_.requireRight(kVoid);
    const std::string businessDate = hotelBusinessDate(context_);
    // Declared outside the write because the audit text after it needs the line and its place.
    FolioLine line;
    LinePlace place;
    // The line is read and tested inside the write: two desks correcting one line reverse it once.
    const std::int64_t reversing = db_.transaction([&] {
        line = loadFolioLine(lineId);
        // A line is reversed once: it still standing is the condition of the correction, so a second desk
        // correcting it (online or offline) is refused whole, its voucher with it.
        (void)queryCondition(db_, "SELECT voided, void_of, invoice_id FROM htl_folio_lines WHERE id = ?", {lineId},
                             {"htl_reservations", Value(line.res_id), "تصحيح «" + line.description + "» جرى مرتين"});
        // Both halves of an earlier correction are refused: the line already reversed and the line
        // that reverses it. A correction therefore cannot be corrected in turn.
        if (line.voided || line.void_of) throw ValidationError(kFolioAlreadyCorrected);
        if (line.invoice_id) throw ValidationError(kFolioInvoicedCorrection);
        place = placeOf(db_, line.folio_id);
        requireOpenPlace(place);
        std::optional<std::int64_t> journal;
        // Only a payment that has a journal entry gets a voucher; any other line is reversed with
        // a NULL journal_id. The sign of the total picks the direction and the voucher takes the
        // bare amount: a receipt of 200 passes false and 200, a refund of -50 passes true and 50.
        // A payment without a method is treated as cash.
        if (line.kind == "payment" && line.journal_id) {
            // A reversed receipt is money paid out again; a reversed refund is money received again.
            journal = postFolioVoucher("تصحيح دفعة — " + reason, line.folio_id, line.method.value_or("cash"),
                                       line.total < 0, std::fabs(line.total), HotelActor::system);
        }
        // The kind, code, quantity and VAT rate are copied as they are and only the money columns
        // change sign. The user and the time are those of the correction, and void_of points back
        // to the line reversed.
        const std::int64_t id = db_.execute(
            "INSERT INTO htl_folio_lines (folio_id, res_id, from_res_id, biz_date, kind, code_id, description, qty, "
            "amount, vat_rate, vat, muni, total, method, reference, journal_id, void_of, shift_id, user_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?)",
            {line.folio_id, line.res_id, line.from_res_id ? Value(*line.from_res_id) : Value(), businessDate, line.kind,
             line.code_id ? Value(*line.code_id) : Value(), "تصحيح: " + line.description + " — " + reason, line.qty,
             -line.amount, line.vat_rate, -line.vat, -line.muni, -line.total,
             line.method ? Value(*line.method) : Value(), line.reference ? Value(*line.reference) : Value(),
             journal ? Value(*journal) : Value(), lineId, context_.userId, context_.clock.nowSeconds()});
        // This mark and void_of on the new line let checkWindowInvoice leave out both halves of
        // the pair.
        db_.execute("UPDATE htl_folio_lines SET voided = 1 WHERE id = ?", {lineId});
        // A reversed receipt no longer pays an invoice; what the window still holds pays it instead.
        if (line.kind == "payment" && line.journal_id && line.total > 0) {
            // The collections are found by the journal entry of the original receipt, not by that
            // of the new voucher. They must go before the settling below, which would otherwise
            // still find the invoice paid by the reversed money.
            db_.execute("DELETE FROM invoice_collections WHERE journal_id = ?", {*line.journal_id});
            settleWindowInvoices(line.folio_id);
        }
        return id;
    }, [] {});
    // The row is filed under the corrected line, not the new one, and gives the original total
    // with its own sign.
    context_.writeAudit("folio_correct", "htl_folio_lines", lineId,
                        "stay " + place.confNo + " · window " + std::to_string(place.win) + " · amount " +
                            deskMoney(line.total) + " · reason " + reason);
    return reversing;
}

// Without a partner the payer goes back to the guest. Once the window holds an invoiced line or a
// payment its payer is fixed; a payment corrected later still counts, since the query does not
// look at voided.
void FolioService::setWindowPayer(std::int64_t windowId, std::optional<std::int64_t> partnerId) {
    context_.requireRight(kCashier);
    const LinePlace place = placeOf(db_, windowId);
    requireOpenPlace(place);
    std::optional<std::string> name;
    db_.transaction([&] {
        // Counted inside the write: a payment taken meanwhile on another desk keeps the payer.
        if (queryInt(db_,
                     "SELECT COUNT(*) FROM htl_folio_lines WHERE folio_id = ? AND (invoice_id IS NOT NULL OR kind = 'payment')",
                     {windowId}) > 0)
            throw ValidationError(kFolioPayerLocked);
        // The partner's name is written on the window's own row, where listStayInvoices reads it
        // without a join to partners.
        if (partnerId) {
            const std::optional<Value> found = queryScalar(db_, "SELECT name FROM partners WHERE id = ?", {*partnerId});
            if (found && !found->isNull()) name = found->toText();
        }
        // The three columns are written together, so a return to the guest also clears the old
        // partner and name.
        db_.execute("UPDATE htl_folios SET payer = ?, partner_id = ?, name = ? WHERE id = ?",
                    {partnerId ? "company" : "guest", partnerId ? Value(*partnerId) : Value(),
                     name ? Value(*name) : Value(), windowId});
    });
    context_.writeAudit("folio_payer", "htl_folios", windowId,
                        "stay " + place.confNo + " · window " + std::to_string(place.win) + " · payer " +
                            (partnerId ? "partner " + std::to_string(*partnerId) : std::string("guest")));
}

// DISTINCT folds the lines into one row for each invoice and window: five lines of one invoice in
// window 1 give one row. Lines without an invoice drop out through the inner join.
Rows FolioService::listStayInvoices(std::int64_t reservationId) {
    return db_.query(
        "SELECT DISTINCT i.id, i.doc_no, i.doc_date, i.net_total AS total, f.win, f.name FROM htl_folio_lines l "
        "JOIN htl_folios f ON f.id = l.folio_id JOIN invoices i ON i.id = l.invoice_id WHERE f.res_id = ? "
        "ORDER BY i.id, f.win",
        {reservationId});
}

namespace {

// Gives the confirmation number for the audit text and guards the callers at the same time: an
// unknown stay and one no longer active are refused with different messages.
std::string stayNumber(DataGateway& db, std::int64_t reservationId) {
    const std::optional<Value> status = queryScalar(db, "SELECT status FROM htl_reservations WHERE id = ?", {reservationId});
    if (!status) throw ValidationError(kFolioNoReservation);
    if (!deskActiveStay(status->toText())) throw ValidationError(kFolioClosedStay);
    return queryScalar(db, "SELECT conf_no FROM htl_reservations WHERE id = ?", {reservationId}).value_or(Value()).toText();
}

}  // namespace

std::int64_t FolioService::addFixedCharge(std::int64_t reservationId, std::int64_t codeId, double amount,
                                          const std::string& frequency, const std::string& from, const std::string& to) {
    context_.requireRight(kCashier);
    // Written as a negation so that NaN, which fails every comparison, is refused along with zero
    // and negative amounts. Infinity passes the first test and is caught by the second.
    if (!(amount > 0) || !std::isfinite(amount)) throw ValidationError(kFolioAmountRefusal);
    if (frequency != "once" && frequency != "daily" && frequency != "weekly") throw ValidationError(kFixedChargeFrequency);
    const std::string confNo = stayNumber(db_, reservationId);
    // The quantity is fixed at 1, and an empty end date is stored as NULL rather than as empty
    // text.
    const std::int64_t id = db_.execute(
        "INSERT INTO htl_fixed_charges (res_id, code_id, amount, qty, freq, from_date, to_date) VALUES (?, ?, ?, 1, ?, ?, ?)",
        {reservationId, codeId, amount, frequency, from, to.empty() ? Value() : Value(to)});
    context_.writeAudit("fixed_charge_add", "htl_fixed_charges", id,
                        "stay " + confNo + " · code " + std::to_string(codeId) + " · amount " + deskMoney(amount) + " · " +
                            frequency + " " + from + " → " + to);
    return id;
}

void FolioService::deleteFixedCharge(std::int64_t fixedChargeId) {
    context_.requireRight(kCashier);
    const Rows rows = db_.query(
        "SELECT x.amount, x.code_id, r.conf_no FROM htl_fixed_charges x LEFT JOIN htl_reservations r ON r.id = x.res_id "
        "WHERE x.id = ?",
        {fixedChargeId});
    // An id already gone ends quietly, with no audit row. The values are read before the delete
    // because the audit text needs them.
    if (rows.empty()) return;
    db_.execute("DELETE FROM htl_fixed_charges WHERE id = ?", {fixedChargeId});
    context_.writeAudit("fixed_charge_delete", "htl_fixed_charges", fixedChargeId,
                        "stay " + rows.front().text("conf_no") + " · code " + rows.front().text("code_id") +
                            " · amount " + deskMoney(rows.front().number("amount")));
}

// The LEFT JOINs keep rules without a code or without a receiving stay; their joined columns are
// then NULL. The room shown is the receiving stay's.
Rows FolioService::listRoutingRules(std::int64_t reservationId) {
    return db_.query(
        "SELECT x.*, c.code, c.name AS code_name, t.conf_no AS to_conf, rm.room_no AS to_room FROM htl_routing x "
        "LEFT JOIN htl_trx_codes c ON c.id = x.code_id LEFT JOIN htl_reservations t ON t.id = x.to_res_id "
        "LEFT JOIN htl_rooms rm ON rm.id = t.room_id WHERE x.res_id = ? ORDER BY x.id",
        {reservationId});
}

// A rule without a code is recorded as "all" codes. The charges go either to a window of the same
// stay or to another active stay, never back to the stay itself as receiver.
std::int64_t FolioService::addRoutingRule(std::int64_t reservationId, std::optional<std::int64_t> codeId,
                                          std::optional<std::int64_t> toReservationId, std::int64_t window) {
    context_.requireRight(kCashier);
    if (toReservationId && *toReservationId == reservationId) throw ValidationError(kRoutingToItself);
    const std::string confNo = stayNumber(db_, reservationId);
    if (toReservationId) {
        const std::optional<Value> status =
            queryScalar(db_, "SELECT status FROM htl_reservations WHERE id = ?", {*toReservationId});
        if (!status || !deskActiveStay(status->toText())) throw ValidationError(kRoutingReceiverInactive);
    }
    // A receiving stay always takes the charges in its window 1, whatever window was passed: stay
    // 42 with window 3 stores to_win 1 and to_res_id 42. Without a receiver, window 3 is kept and
    // to_res_id is NULL.
    std::int64_t toWin = toReservationId ? 1 : window;
    const std::int64_t id = db_.transaction([&] {
        // A desk cut off gives a missing window a number of its own: the rule routes to the window made.
        const FolioWindow made = ensureFolioWindow(toReservationId.value_or(reservationId), toWin);
        // toWin is captured by reference, so the insert and the audit text after the write both
        // use the number of the window really made.
        if (!toReservationId) toWin = made.win;
        return db_.execute(
            "INSERT INTO htl_routing (res_id, code_id, to_win, to_res_id, from_date, to_date) VALUES (?, ?, ?, ?, NULL, NULL)",
            {reservationId, codeId ? Value(*codeId) : Value(), toWin,
             toReservationId ? Value(*toReservationId) : Value()});
    });
    context_.writeAudit("routing_add", "htl_routing", id,
                        "stay " + confNo + " · code " + (codeId ? std::to_string(*codeId) : std::string("all")) +
                            " · window " + std::to_string(toWin) +
                            (toReservationId ? " · to stay " + std::to_string(*toReservationId) : std::string()));
    return id;
}

void FolioService::deleteRoutingRule(std::int64_t ruleId) {
    context_.requireRight(kCashier);
    const Rows rows = db_.query(
        "SELECT x.to_win, x.to_res_id, x.code_id, r.conf_no FROM htl_routing x "
        "LEFT JOIN htl_reservations r ON r.id = x.res_id WHERE x.id = ?",
        {ruleId});
    if (rows.empty()) return;
    db_.execute("DELETE FROM htl_routing WHERE id = ?", {ruleId});
    const Row& rule = rows.front();
    // NULL columns are worded as addRoutingRule words them: no code reads "all", and no receiver
    // adds nothing.
    context_.writeAudit("routing_delete", "htl_routing", ruleId,
                        "stay " + rule.text("conf_no") + " · code " +
                            (rule["code_id"].isNull() ? std::string("all") : rule.text("code_id")) + " · window " +
                            rule.text("to_win") +
                            (rule["to_res_id"].isNull() ? std::string() : " · to stay " + rule.text("to_res_id")));
}

// Writes nothing: it returns when the window's charges can bear its discounts and throws when they
// cannot. The test runs for each VAT rate apart. With charges of 300 at 15 and 100 at 0, a
// discount of 120 at 0 is refused, although the window as a whole stays positive.
void FolioService::checkWindowInvoice(std::int64_t windowId) {
    // Corrected pairs are left out on both sides; otherwise the negative reversing line would be
    // counted as a discount.
    const Rows rows = db_.query(
        "SELECT amount, vat_rate FROM htl_folio_lines WHERE folio_id = ? AND kind = 'charge' AND invoice_id IS NULL "
        "AND voided = 0 AND void_of IS NULL",
        {windowId});
    // Kept as lists searched with a tolerance, since rates held as doubles may differ slightly and
    // an exact key would split one rate in two.
    std::vector<std::pair<double, Halalas>> charges, discounts;  // by VAT rate
    auto add = [](std::vector<std::pair<double, Halalas>>& sums, double rate, Halalas value) {
        for (auto& [r, sum] : sums)
            if (std::fabs(r - rate) < kSameVatRate) {
                sum += value;
                return;
            }
        sums.emplace_back(rate, value);
    };
    for (const Row& row : rows) {
        const double amount = row.number("amount");
        const double rate = row.number("vat_rate");
        // Discounts are turned positive to compare with the charges. A line of 0 enters neither
        // list.
        if (amount > 0) add(charges, rate, toHalalas(amount));
        else if (amount < 0) add(discounts, rate, toHalalas(-amount));
    }
    // A window with neither charges nor discounts passes quietly.
    if (charges.empty()) {
        if (!discounts.empty()) throw ValidationError(kFolioDiscountsOnly);
        return;
    }
    for (const auto& [rate, total] : discounts) {
        // Stays 0 when no charge has the discount's rate, so such a discount is refused. A
        // discount equal to its charges is accepted.
        Halalas base = 0;
        for (const auto& [r, sum] : charges)
            if (std::fabs(r - rate) < kSameVatRate) base += sum;
        if (total > base) throw ValidationError(kFolioDiscountAboveCharges);
    }
}

}  // namespace tesvar
