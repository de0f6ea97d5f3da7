#include "hotel/folio/folio_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "accounting/journals/journal_service.h"
#include "accounting/ledger/account_service.h"
#include "accounting/posting/trade_document.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/money_split.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"
#include "einvoice/queue/zatca_queue.h"
#include "hotel/records/business_date.h"
#include "hotel/setup/hotel_setup_service.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

namespace {

constexpr std::string_view kCashierRight = "hotel.cashier";
constexpr std::string_view kRatesRight = "hotel.rates";
constexpr std::string_view kVoidRight = "hotel.void";
constexpr std::string_view kNightAuditRight = "hotel.night_audit";
constexpr const char* kGuestPartnerMetaKey = "hotel.guest_partner";

// Stays whose folio takes charges: the active ones, and cancelled and no-show ones for their fees.
bool folioTakesCharges(std::string_view status) {
    return status == "tentative" || status == "confirmed" || status == "in_house" || status == "no_show" ||
           status == "cancelled";
}

bool isActiveStay(std::string_view status) {
    return status == "tentative" || status == "confirmed" || status == "in_house";
}

// A ledger context that grants exactly one right: the posting the hotel has already allowed.
LedgerContext ledgerGranting(const HotelContext& context, std::string_view right) {
    LedgerContext ledger;
    if (context.settings) ledger.settings = std::make_shared<LedgerSettings>(context.settings->begin(), context.settings->end());
    ledger.hasPermission = [granted = std::string(right)](std::string_view key) { return key == granted; };
    ledger.audit = context.audit;
    ledger.scopes.allowedCashBoxes = context.scopes.allowedCashBoxes;
    return ledger;
}

// The company a new window of the stay is for: the stay's company while it has one and no company window
// yet, else none (a guest window). Online that read is the save's condition: a desk that made the stay's
// company window meanwhile, or changed its company, makes the save run again, and it finds that window. A
// desk working apart cannot see the company window another desk makes meanwhile, so the window it makes
// stays the guest's (the cashier hands it to the company once the desks meet): a stay never has two.
std::optional<std::int64_t> companyOfNewWindow(DataGateway& db, std::int64_t reservationId, bool apart) {
    if (apart) return std::nullopt;
    const Rows rows = queryCondition(
        db,
        "SELECT r.partner_id AS partner_id, (SELECT COUNT(*) FROM htl_folios f WHERE f.res_id = r.id AND f.payer = 'company') "
        "AS company_windows FROM htl_reservations r WHERE r.id = ?",
        {reservationId}, OnceOnlyAct{"htl_reservations", reservationId, "نافذة الشركة فُتحت مرتين"});
    if (rows.empty() || rows.front()["partner_id"].isNull() || valueToIntOrZero(rows.front()["company_windows"]) > 0)
        return std::nullopt;
    return valueToIntOrZero(rows.front()["partner_id"]);
}

bool worksApart(const DataGateway& db) { return !offlineTerminalCodeOf(db).empty(); }

}  // namespace

std::string folioPaymentMethodLabel(std::string_view method) {
    if (method == "cash") return "نقداً";
    if (method == "card") return "شبكة / بطاقة";
    if (method == "bank") return "تحويل بنكي";
    return std::string(method);
}

FolioService::FolioService(HotelContext context, EInvoiceQueue* einvoiceQueue)
    : context_(std::move(context)), db_(requireHotelGateway(context_)), einvoiceQueue_(einvoiceQueue) {}

FolioWindow addNextFolioWindow(DataGateway& db, std::int64_t reservationId, std::string_view payer,
                               std::optional<std::int64_t> partnerId, std::optional<std::string> name) {
    return db.transaction([&] {
        const bool apart = worksApart(db);
        FolioWindow made;
        made.payer = std::string(payer);
        made.partner_id = partnerId;
        made.name = name;
        if (!apart) {
            const Rows top = queryCondition(db, "SELECT COALESCE(MAX(win), 0) AS n FROM htl_folios WHERE res_id = ? AND win < ?",
                                            {reservationId, kApartWindowBase},
                                            OnceOnlyAct{"htl_reservations", reservationId, "رقم نافذة الحساب أُعطي مرتين"});
            made.win = (top.empty() ? 0 : valueToIntOrZero(top.front()["n"])) + 1;
        } else {
            // Cut off, the desk cannot see the windows the others add meanwhile: the number is made of the
            // window's own id, after a placeholder no window keeps.
            made.win = -1;
        }
        made.id = db.execute("INSERT INTO htl_folios (res_id, win, payer, partner_id, name) VALUES (?, ?, ?, ?, ?)",
                             {reservationId, made.win, made.payer, made.partner_id, made.name});
        if (apart) {
            made.win = kApartWindowBase + made.id;
            db.execute("UPDATE htl_folios SET win = ? WHERE id = ?", {made.win, made.id});
        }
        return made;
    });
}

std::vector<FolioWindow> FolioService::listFolioWindows(std::int64_t reservationId) {
    // Each line counts as the halalas it shows, as the window's invoice bills it: the window owes what its
    // invoice asks, whatever an older file's unrounded line figures add up to.
    const std::string line = sqlRoundedAmount("l.total");
    const Rows rows = db_.query(
        "SELECT f.*, "
        "COALESCE((SELECT SUM(" + line + ") FROM htl_folio_lines l WHERE l.folio_id = f.id AND l.kind = 'charge'), 0) "
        "AS charges, "
        "COALESCE((SELECT SUM(" + line + ") FROM htl_folio_lines l WHERE l.folio_id = f.id AND l.kind = 'payment'), 0) "
        "AS payments FROM htl_folios f WHERE f.res_id = ? ORDER BY f.win",
        {reservationId});
    std::vector<FolioWindow> windows;
    for (const Row& row : rows) windows.push_back(folioWindowFromRow(row));
    return windows;
}

std::vector<FolioLine> FolioService::listFolioLines(std::int64_t windowId) {
    const Rows rows = db_.query("SELECT * FROM htl_folio_lines WHERE folio_id = ? ORDER BY biz_date, id", {windowId});
    std::vector<FolioLine> lines;
    for (const Row& row : rows) lines.push_back(folioLineFromRow(row));
    return lines;
}

// ---- Charges ----

bool FolioService::ratesIncludeVat() const {
    if (!context_.settings) return true;
    const auto it = context_.settings->find("hotel.rates_include_vat");
    return it == context_.settings->end() || it->second == "1";
}

double FolioService::municipalityRate() const {
    const std::optional<double> rate = parseAmountText(context_.settingOr("hotel.muni_rate"));
    return rate && std::isfinite(*rate) ? *rate : 0.0;
}

ChargeSplit FolioService::splitChargeAmount(bool municipalityFeeApplies, double grossAmount, double vatRatePercent) const {
    // Rates in percent, every part in halalas: the parts add up to the total exactly.
    const double m = municipalityFeeApplies ? municipalityRate() : 0.0;
    const double v = vatRatePercent;
    Halalas net = 0, muni = 0, vat = 0, total = 0;
    if (ratesIncludeVat()) {
        total = toHalalas(grossAmount);
        net = mulDivHalalas(total, 10000.0, roundTo((100 + m) * (100 + v), 9));
        muni = percentOfHalalas(net, m);
        vat = total - net - muni;
    } else {
        net = toHalalas(grossAmount);
        muni = percentOfHalalas(net, m);
        vat = percentOfHalalas(net + muni, v);
        total = net + muni + vat;
    }
    ChargeSplit split;
    split.net = fromHalalas(net);
    split.muni = fromHalalas(muni);
    split.vat = fromHalalas(vat);
    split.total = fromHalalas(total);
    return split;
}

std::string FolioService::reservationStatus(std::int64_t reservationId) {
    const std::optional<Value> status = queryScalar(db_, "SELECT status FROM htl_reservations WHERE id = ?", {reservationId});
    if (!status) throw ValidationError(kFolioNoReservation);
    const std::string text = status->toText();
    if (!folioTakesCharges(text)) throw ValidationError(kFolioClosedStay);
    return text;
}

std::int64_t FolioService::postCharge(const TransactionCode& code, std::int64_t reservationId, double amount,
                                      const ChargeOptions& options) {
    return postChargeLine(code, reservationId, amount, options).id;
}

PostedCharge FolioService::postChargeLine(const TransactionCode& code, std::int64_t reservationId, double amount,
                                          const ChargeOptions& options) {
    context_.requireRight(kCashierRight, options.actor);
    // Room nights by hand change what a stay pays for its room, discounts what it pays at all.
    if (code.kind == "room" || code.kind == "discount") context_.requireRight(kRatesRight, options.actor);
    if (!(options.qty > 0)) throw ValidationError(kFolioQtyRefusal);
    if (isZeroAmount(amount)) throw ValidationError(kFolioAmountRefusal);
    reservationStatus(reservationId);
    const std::string businessDate = options.businessDate ? *options.businessDate : hotelBusinessDate(context_);
    const double sign = code.kind == "discount" ? -1.0 : 1.0;
    const bool feeApplies = code.muni && code.kind != "discount";
    const ChargeSplit split =
        splitChargeAmount(feeApplies, fromHalalas(amountTimes(std::fabs(amount), options.qty)), code.vat_rate);

    // The window a charge makes and the charge are one save: on the data server a desk that made that window
    // meanwhile makes it run again on that window, and nothing of a refused save stays behind.
    return db_.transaction(
        [&] {
            const FolioTarget target = options.window ? FolioTarget{reservationId, *options.window}
                                                      : resolveRouting(reservationId, code.id, businessDate);
            const FolioWindow window = ensureFolioWindow(target.reservationId, target.window);
            if (code.kind == "discount") {
                // A discount is sold only against the window's uninvoiced charges of its VAT rate; one they cannot
                // carry would stop the check-out at the window's invoice after the guest has paid.
                // Each charge by its halalas, as the invoice shares a discount out.
                const double carried = queryDouble(
                    db_,
                    "SELECT COALESCE(SUM(" + sqlRoundedAmount("amount") +
                        "), 0) FROM htl_folio_lines WHERE folio_id = ? AND kind = 'charge' "
                        "AND invoice_id IS NULL AND voided = 0 AND void_of IS NULL AND ABS(vat_rate - ?) < ?",
                    {window.id, std::fabs(code.vat_rate), kSameVatRate});
                if (toHalalas(carried) < toHalalas(split.net)) throw ValidationError(kFolioDiscountWithoutCharges);
            }

            std::string description = options.description ? std::string(utf8::trim(*options.description)) : std::string();
            if (description.empty()) description = code.name;
            const bool routedAway = target.reservationId != reservationId;
            if (routedAway) {
                const std::optional<Value> room = queryScalar(
                    db_, "SELECT rm.room_no FROM htl_reservations r LEFT JOIN htl_rooms rm ON rm.id = r.room_id WHERE r.id = ?",
                    {reservationId});
                if (room && !room->isNull()) description += " — غرفة " + room->toText();
            }
            PostedCharge posted;
            posted.id = db_.execute(
                "INSERT INTO htl_folio_lines (folio_id, res_id, from_res_id, biz_date, kind, code_id, description, qty, amount, "
                "vat_rate, vat, muni, total, by_audit, shift_id, user_id, created_at) "
                "VALUES (?, ?, ?, ?, 'charge', ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?)",
                {window.id, target.reservationId, routedAway ? Value(reservationId) : Value(), businessDate, code.id, description,
                 options.qty, split.net * sign, std::fabs(code.vat_rate), split.vat * sign, split.muni * sign, split.total * sign,
                 options.byAudit ? 1 : 0, context_.userId, context_.clock.nowSeconds()});
            posted.windowId = window.id;
            posted.reservationId = target.reservationId;
            posted.codeKind = code.kind;
            posted.itemId = code.item_id;
            posted.description = description;
            posted.bizDate = businessDate;
            posted.qty = options.qty;
            posted.vatRate = std::fabs(code.vat_rate);
            posted.split = {split.net * sign, split.muni * sign, split.vat * sign, split.total * sign};
            return posted;
        },
        [] {});
}

double FolioService::stayFolioBalance(std::int64_t reservationId) {
    Halalas sum = 0;
    for (const FolioWindow& window : listFolioWindows(reservationId)) sum += toHalalas(windowBalance(window));
    return fromHalalas(sum);
}

FolioTarget FolioService::resolveRouting(std::int64_t reservationId, std::optional<std::int64_t> codeId,
                                         std::string_view businessDate) {
    const std::string date(businessDate);
    const Rows rules = db_.query(
        "SELECT * FROM htl_routing WHERE res_id = ? AND (code_id = ? OR code_id IS NULL) "
        "AND (from_date IS NULL OR from_date <= ?) AND (to_date IS NULL OR to_date >= ?) "
        "ORDER BY CASE WHEN code_id IS NULL THEN 1 ELSE 0 END, id LIMIT 1",
        {reservationId, codeId.value_or(0), date, date});
    if (rules.empty()) return {reservationId, 1};
    const Row& rule = rules.front();
    if (rule["to_res_id"].isNull()) return {reservationId, rule.integer("to_win")};
    const std::int64_t receiver = rule.integer("to_res_id");
    const std::optional<Value> status = queryScalar(db_, "SELECT status FROM htl_reservations WHERE id = ?", {receiver});
    if (status && isActiveStay(status->toText())) return {receiver, 1};
    return {reservationId, 1};
}

FolioWindow FolioService::ensureFolioWindow(std::int64_t reservationId, std::int64_t window) {
    return db_.transaction(
        [&] {
            const bool apart = worksApart(db_);
            // Online, the window of that number being missing is what the save rests on: a desk that made it
            // meanwhile makes this save read afresh and post on that window, so a stay never has it twice.
            if (!apart)
                (void)queryCondition(db_, "SELECT id FROM htl_folios WHERE res_id = ? AND win = ?", {reservationId, window},
                                     OnceOnlyAct{"htl_reservations", reservationId,
                                                 "نافذة الحساب " + std::to_string(window) + " فُتحت مرتين"});
            for (const FolioWindow& w : listFolioWindows(reservationId))
                if (w.win == window) return w;
            const std::optional<std::int64_t> company = companyOfNewWindow(db_, reservationId, apart);
            FolioWindow made;
            made.win = apart ? -1 : window;
            made.payer = company ? "company" : "guest";
            made.partner_id = company;
            // Built from the insert rather than read back: inside a transaction on the data server a read does
            // not see the transaction's own writes.
            made.id = db_.execute("INSERT INTO htl_folios (res_id, win, payer, partner_id, name) VALUES (?, ?, ?, ?, NULL)",
                                  {reservationId, made.win, made.payer, made.partner_id});
            if (apart) {
                // Cut off, the desk cannot see a window of that number another desk makes meanwhile: this one
                // is numbered by its own id, as a window added apart is, so neither it nor its charges clash.
                made.win = kApartWindowBase + made.id;
                db_.execute("UPDATE htl_folios SET win = ? WHERE id = ?", {made.win, made.id});
            }
            return made;
        },
        [] {});
}

FolioWindow FolioService::addFolioWindow(std::int64_t reservationId) {
    return db_.transaction([&] {
        const std::optional<std::int64_t> company = companyOfNewWindow(db_, reservationId, worksApart(db_));
        return addNextFolioWindow(db_, reservationId, company ? "company" : "guest", company, std::nullopt);
    });
}

Rows FolioService::listFixedCharges(std::int64_t reservationId) {
    return db_.query(
        "SELECT f.*, c.code, c.name AS code_name FROM htl_fixed_charges f JOIN htl_trx_codes c ON c.id = f.code_id "
        "WHERE f.res_id = ? ORDER BY f.id",
        {reservationId});
}

FixedChargeRun FolioService::postFixedCharges(std::int64_t reservationId, const std::string& date, HotelActor actor) {
    context_.requireRight(kNightAuditRight, actor);
    FixedChargeRun run;
    HotelSetupService setup(context_);
    for (const Row& row : listFixedCharges(reservationId)) {
        const std::string from = row.text("from_date");
        const std::optional<std::string> to = row["to_date"].isNull() ? std::nullopt : std::optional(row.text("to_date"));
        if (from > date || (to && *to < date)) continue;
        const bool neverPosted = row["last_posted"].isNull();
        const std::string lastPosted = neverPosted ? std::string() : row.text("last_posted");
        if (lastPosted == date) continue;
        const std::string freq = row.text("freq");
        if (freq == "once" && !neverPosted) continue;
        if (freq == "weekly") {
            const std::int64_t days = stayNights(from, date);
            if (((days % 7) + 7) % 7 != 0) continue;
        }
        const std::optional<TransactionCode> code = setup.transactionCodeById(row.integer("code_id"));
        if (!code) continue;
        const std::int64_t id = row.integer("id");
        try {
            // The charge and its last_posted are one write: a failure between them never posts it twice.
            PostedCharge posted;
            db_.transaction([&] {
                posted = postChargeLine(*code, reservationId, row.number("amount"),
                                        {.qty = row.number("qty"), .byAudit = true, .businessDate = date,
                                         .actor = HotelActor::system});
                db_.execute("UPDATE htl_fixed_charges SET last_posted = ? WHERE id = ?", {date, id});
            });
            ++run.posted;
            run.lines.push_back(std::move(posted));
        } catch (const ValidationError& refused) {
            // A row the posting refuses (a quantity or amount of 0 from an old or hand-edited row) must not
            // stop the audit for good: it is named and left for the desk to correct.
            run.skipped.push_back({id, code->code, refused.what()});
        }
    }
    return run;
}

// ---- Payments ----

std::int64_t FolioService::cashOrBankAccount(const std::string& method) {
    AccountService accounts(&db_, ledgerGranting(context_, ""));
    std::optional<Account> account;
    if (method == "cash") account = accounts.defaultCashAccount();
    if (!account) {
        const std::string code = method == "cash" ? context_.settingOr("acc.cash", "1311") : context_.settingOr("acc.bank", "1321");
        account = accounts.findAccountByCode(code);
    }
    if (!account || !account->id) throw ValidationError(kFolioNoCashAccount);
    return *account->id;
}

FolioService::Payer FolioService::guestPayer() {
    Payer payer{.guestAccounts = true};
    auto accountOf = [&](std::int64_t id) -> std::optional<std::int64_t> {
        const std::optional<Value> account = queryScalar(db_, "SELECT account_id FROM partners WHERE id = ?", {id});
        if (!account || account->isNull() || toIntOrZero(*account) <= 0) return std::nullopt;
        return toIntOrZero(*account);
    };
    const std::optional<Value> stored = queryScalar(db_, "SELECT v FROM app_meta WHERE k = ?", {kGuestPartnerMetaKey});
    if (stored) {
        const std::optional<std::int64_t> id = parseIntOrNull(stored->toText());
        if (id && queryInt(db_, "SELECT COUNT(*) FROM partners WHERE id = ?", {*id}) > 0) {
            payer.partner = *id;
            payer.account = accountOf(*id);
            return payer;
        }
    }
    const std::optional<Value> byCode = queryScalar(db_, "SELECT id FROM partners WHERE code = ?", {kGuestPartnerCode});
    if (byCode) {
        payer.partner = byCode->intValue();
        payer.account = accountOf(payer.partner);
    } else {
        Partner partner;
        partner.code = kGuestPartnerCode;
        partner.name = "حسابات النزلاء";
        partner.kind = "customer";
        partner.is_taxable = false;
        partner.is_retail = false;
        partner.price_level = 1;
        partner.discount_rate = 0;
        partner.credit_limit = 0;
        partner.security_level = 0;
        partner.is_active = true;
        partner.notes = "حساب وسيط لعربون النزلاء ودفعاتهم وفواتيرهم — يُصفّر عند المغادرة";
        // Its ledger account comes back on the record: a save inside a transaction on the data server does not
        // see its own writes, so nothing of it is read back.
        payer.partner = PartnerService(&db_, ledgerGranting(context_, "partners.edit")).savePartner(partner);
        payer.account = partner.account_id;
    }
    db_.transaction([&] {
        db_.execute("DELETE FROM app_meta WHERE k = ?", {kGuestPartnerMetaKey});
        db_.execute("INSERT INTO app_meta (k, v) VALUES (?, ?)", {kGuestPartnerMetaKey, std::to_string(payer.partner)});
    });
    return payer;
}

std::int64_t FolioService::guestAccountsPartner() { return guestPayer().partner; }

FolioService::Payer FolioService::payerOf(const FolioWindow& window) {
    if (window.payer == "company" && window.partner_id) {
        Payer payer{.partner = *window.partner_id};
        const std::optional<Value> account = queryScalar(db_, "SELECT account_id FROM partners WHERE id = ?", {payer.partner});
        if (account && !account->isNull() && toIntOrZero(*account) > 0) payer.account = toIntOrZero(*account);
        return payer;
    }
    return guestPayer();
}

std::optional<FolioWindow> FolioService::loadWindow(std::int64_t windowId) {
    const Rows rows = db_.query("SELECT * FROM htl_folios WHERE id = ?", {windowId});
    if (rows.empty()) return std::nullopt;
    return folioWindowFromRow(rows.front());
}

std::int64_t FolioService::payerPartnerForWindow(std::int64_t windowId) {
    const std::optional<FolioWindow> window = loadWindow(windowId);
    if (!window) throw ValidationError(kFolioNoWindow);
    return payerOf(*window).partner;
}

std::int64_t FolioService::postVoucherFor(const FolioWindow& window, const std::string& text, const std::string& method,
                                          bool receipt, double amount) {
    const Payer payer = payerOf(window);
    if (!payer.account) throw ValidationError(kFolioPayerWithoutAccount);
    const std::int64_t cash = cashOrBankAccount(method);
    // The hotel has allowed the payment; the ledger gets exactly the voucher right, and numbers the voucher
    // with this device's and branch's codes like every other voucher.
    JournalService journals(&db_, ledgerGranting(context_, "vouchers.edit"));
    return journals.postCashVoucher(cash, context_.clock.todayDate(), text, receipt, payer.partner, roundToHalalas(amount),
                                    *payer.account, context_.userId);
}

std::int64_t FolioService::postFolioVoucher(const std::string& text, std::int64_t windowId, const std::string& method,
                                            bool receipt, double amount, HotelActor actor) {
    context_.requireRight(kCashierRight, actor);
    const std::optional<FolioWindow> window = loadWindow(windowId);
    if (!window) throw ValidationError(kFolioNoWindow);
    return postVoucherFor(*window, text, method, receipt, amount);
}

std::int64_t FolioService::recordFolioPayment(std::int64_t reservationId, const std::string& method, double amount,
                                              const PaymentOptions& options) {
    context_.requireRight(kCashierRight, options.actor);
    if (isZeroAmount(amount)) throw ValidationError(kFolioAmountRefusal);
    // The stay first: no window is made for a stay that is gone or closed.
    const std::optional<Value> status = queryScalar(db_, "SELECT status FROM htl_reservations WHERE id = ?", {reservationId});
    if (!status) throw ValidationError(kFolioNoReservation);
    const std::string statusText = status->toText();
    const bool receipt = amount > 0;
    // A cancelled stay takes no more money, but the deposit it still holds can go back to the guest.
    const bool cancelledRefund = !receipt && statusText == "cancelled";
    if (!isActiveStay(statusText) && statusText != "no_show" && !cancelledRefund) throw ValidationError(kFolioClosedStay);

    const double value = roundToHalalas(std::fabs(amount));
    const std::string confNo =
        queryScalar(db_, "SELECT conf_no FROM htl_reservations WHERE id = ?", {reservationId}).value_or(Value()).toText();
    std::string text = std::string(receipt ? "قبض" : "ردّ") + " — حجز " + confNo;
    if (options.note && !utf8::trim(*options.note).empty()) text += " — " + *options.note;
    const std::string description = std::string(receipt ? "دفعة — " : "ردّ مبلغ — ") + folioPaymentMethodLabel(method);
    const double signedValue = receipt ? value : -value;
    const std::string businessDate = hotelBusinessDate(context_);
    // The window a payment makes, the guest accounts partner a first payment makes, the voucher and the line
    // are one unit: a refused payment leaves nothing behind.
    const std::int64_t lineId = db_.transaction([&] {
        // The window and its credit are read inside the unit: two desks paying back one credit never both pass.
        std::optional<FolioWindow> known;
        for (const FolioWindow& w : listFolioWindows(reservationId))
            if (w.win == options.window) known = w;
        if (known && known->status == "closed") throw ValidationError(kFolioClosedWindow);
        if (!receipt && (cancelledRefund || !context_.allowed(kVoidRight))) {
            // Money goes back only up to what the guest holds on the window; on a cancelled stay, whoever asks.
            const double credit = known ? known->payments - known->charges : 0.0;
            if (toHalalas(value) > toHalalas(credit)) throw ValidationError(kFolioRefundAboveCredit);
        }
        const FolioWindow window = known ? *known : ensureFolioWindow(reservationId, options.window);
        const std::int64_t journal = postVoucherFor(window, text, method, receipt, value);
        const std::int64_t line = db_.execute(
            "INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, description, amount, total, method, reference, "
            "journal_id, shift_id, user_id, created_at) VALUES (?, ?, ?, 'payment', ?, ?, ?, ?, ?, ?, NULL, ?, ?)",
            {window.id, reservationId, businessDate, description, signedValue, signedValue, method, options.reference,
             journal, context_.userId, context_.clock.nowSeconds()});
        // Money taken after an interim invoice pays that invoice.
        if (receipt) settleWindowInvoices(window.id);
        return line;
    });
    // Money paid out leaves a trace of who paid it, besides its voucher.
    if (!receipt)
        context_.writeAudit("folio_refund", "htl_folio_lines", lineId,
                            "stay " + confNo + " · window " + std::to_string(options.window) + " · amount " +
                                formatAmount(value) + " · method " + method);
    return lineId;
}

// ---- Invoicing ----

void FolioService::settleWindowInvoices(std::int64_t windowId) {
    db_.transaction([&] {
        // What the window holds: receipts less refunds and corrections, less what is already set against an
        // invoice. Compared in halalas.
        const Halalas credit = toHalalas(queryDouble(
            db_, "SELECT COALESCE(SUM(" + sqlRoundedAmount("total") + "), 0) FROM htl_folio_lines WHERE folio_id = ? AND kind = 'payment'",
            {windowId}));
        const Halalas linked = toHalalas(queryDouble(
            db_,
            "SELECT COALESCE(SUM(c.amount), 0) FROM invoice_collections c JOIN journals j ON j.id = c.journal_id WHERE "
            "c.journal_id IN (SELECT journal_id FROM htl_folio_lines WHERE folio_id = ? AND kind = 'payment' AND "
            "journal_id IS NOT NULL)",
            {windowId}));
        Halalas available = credit - linked;
        if (available <= 0) return;
        const Rows invoices = db_.query(
            "SELECT DISTINCT invoice_id FROM htl_folio_lines WHERE folio_id = ? AND invoice_id IS NOT NULL ORDER BY invoice_id",
            {windowId});
        if (invoices.empty()) return;
        const Rows receipts = db_.query(
            "SELECT l.journal_id, l.total - COALESCE((SELECT SUM(c.amount) FROM invoice_collections c WHERE c.journal_id = "
            "l.journal_id), 0) AS unlinked FROM htl_folio_lines l JOIN journals j ON j.id = l.journal_id WHERE l.folio_id = ? "
            "AND l.kind = 'payment' AND l.total > 0 AND l.voided = 0 ORDER BY l.id",
            {windowId});
        std::vector<Halalas> unlinked;
        for (const Row& r : receipts) unlinked.push_back(toHalalas(r.number("unlinked")));
        const std::string today = context_.clock.todayDate();
        for (const Row& invoice : invoices) {
            const std::int64_t invoiceId = invoice.integer("invoice_id");
            for (std::size_t i = 0; i < receipts.size() && available > 0; ++i) {
                const Halalas share = std::min(unlinked[i], available);
                if (share <= 0) continue;
                // Never more than what the invoice still owes.
                const Halalas taken = toHalalas(
                    linkReceiptToInvoice(db_, receipts[i].integer("journal_id"), invoiceId, fromHalalas(share), today));
                if (taken <= 0) break;  // the invoice is paid: the next one
                unlinked[i] -= taken;
                available -= taken;
                if (taken < share) break;
            }
            if (available <= 0) return;
        }
    });
}

std::optional<std::string> FolioService::handOverInvoice(std::int64_t invoiceId) { return handOverToEInvoicing(invoiceId); }

std::optional<std::string> FolioService::handOverToEInvoicing(std::int64_t invoiceId) {
    try {
        if (!einvoiceQueue_) {
            // Check-out, the audit's no-show fee and an interim invoice all reach the authority, whoever built
            // the service: the company's queue, one per hand-over as the trading documents use it.
            SettingsMap settings;
            if (context_.settings) settings.insert(context_.settings->begin(), context_.settings->end());
            return ZatcaQueue(context_.gateway, settings).queueZatcaSubmission(invoiceId, "sale").failure;
        }
        if (auto* zatca = dynamic_cast<ZatcaQueue*>(einvoiceQueue_)) return zatca->queueZatcaSubmission(invoiceId, "sale").failure;
        einvoiceQueue_->queueZatcaSubmission(invoiceId);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

namespace {

struct InvoiceLineSource {
    std::int64_t id = 0;
    double amount = 0;
    double qty = 1;
    double vatRate = 0;
    double muni = 0;
    double total = 0;
    std::string description;
    std::string bizDate;
    std::optional<std::int64_t> itemId;
};

bool sameRate(double a, double b) { return std::fabs(a - b) < kSameVatRate; }

// The invoice asks what the folio charged. Each folio line was split into net, fee and VAT to the halala, and
// the invoice taxes its lines' sum once, so its total drifts from the folio's by up to a halala a night (three
// nights of 500.00 tax-inclusive: 1 499.99; seven of 412.37 with a 5 % fee: 2 886.65 against 2 886.59). The
// charges of the largest line's rate take the fewest halalas that bring the invoice's total onto the folio's,
// spread over them a halala each, the larger first, so no night carries the whole drift; the fee lines keep
// what the folio charged. Where the rounding of the tax skips that very halala, the invoice is left the
// halala below and carries it as an added amount, marked as the rounding of the tax (no charge), so what the
// guest paid and what the invoice asks are the same figure and the e-invoice declares the halala as the
// payable's rounding.
void payFolioTotal(TradeDocument& invoice, const std::vector<InvoiceLineSource>& lines, std::size_t chargeLines) {
    Halalas folio = 0;
    for (const InvoiceLineSource& line : lines) folio += toHalalas(line.total);
    const auto gross = [](const DocumentLine& l) { return amountTimes(l.price, l.qty > 0 ? l.qty : 1); };
    std::optional<std::size_t> largest;
    for (std::size_t i = 0; i < chargeLines && i < invoice.lines.size(); ++i)
        if (!largest || gross(invoice.lines[i]) > gross(invoice.lines[*largest])) largest = i;
    if (!largest) return;
    struct Adjusted {
        std::size_t index;
        Halalas gross;
        double price;
    };
    std::vector<Adjusted> adjusted;
    for (std::size_t i = 0; i < chargeLines && i < invoice.lines.size(); ++i)
        if (sameRate(invoice.lines[i].tax_rate, invoice.lines[*largest].tax_rate))
            adjusted.push_back({i, gross(invoice.lines[i]), invoice.lines[i].price});
    std::stable_sort(adjusted.begin(), adjusted.end(), [](const Adjusted& a, const Adjusted& b) { return a.gross > b.gross; });
    const Halalas count = static_cast<Halalas>(adjusted.size());
    const auto totalWith = [&](Halalas step) -> std::optional<Halalas> {
        const Halalas each = step / count, extra = step % count;  // the first |extra| lines one halala more
        for (Halalas k = 0; k < count; ++k) {
            const Halalas share = each + (k < std::llabs(extra) ? (extra > 0 ? 1 : -1) : 0);
            if (share != 0 && adjusted[k].gross + share <= 0) return std::nullopt;
        }
        for (Halalas k = 0; k < count; ++k) {
            const Halalas share = each + (k < std::llabs(extra) ? (extra > 0 ? 1 : -1) : 0);
            DocumentLine& line = invoice.lines[adjusted[k].index];
            const double qty = line.qty > 0 ? line.qty : 1;
            line.price = share == 0 ? adjusted[k].price : roundTo(fromHalalas(adjusted[k].gross + share) / qty, 4);
        }
        return toHalalas(documentNetTotal(invoice));
    };
    Halalas best = 0;
    Halalas bestTotal = *totalWith(0);
    if (bestTotal != folio) {
        // Steps out from the lines as they are; the first that reaches the folio wins, else the closest below
        // it. A halala of net moves the total by at least one, so the drift itself bounds the walk. Each folio
        // line's own rounding leaves at most about a halala; a folio further off is no drift of the tax's
        // rounding and the invoice keeps the lines as they are.
        if (std::llabs(bestTotal - folio) > static_cast<Halalas>(lines.size()) + 4) return;
        bool reached = false;
        std::optional<Halalas> below = bestTotal < folio ? std::optional<Halalas>(0) : std::nullopt;
        std::optional<Halalas> belowTotal = below ? std::optional<Halalas>(bestTotal) : std::nullopt;
        const Halalas reach = std::llabs(bestTotal - folio) + 4;
        for (Halalas distance = 1; distance <= reach && !reached; ++distance)
            for (const Halalas step : {distance, -distance}) {
                const std::optional<Halalas> total = totalWith(step);
                if (!total) continue;
                if (*total == folio) {
                    best = step, bestTotal = *total, reached = true;
                    break;
                }
                if (*total < folio && (!belowTotal || *total > *belowTotal)) below = step, belowTotal = *total;
            }
        if (!reached && below) best = *below, bestTotal = *belowTotal;
    }
    totalWith(best);
    const Halalas residue = folio - bestTotal;
    // At most what rounding each line to the halala can leave; a folio further off is not the tax's rounding.
    if (residue > 0 && residue <= static_cast<Halalas>(invoice.lines.size()) + 1) {
        invoice.extra_value = fromHalalas(residue);
        invoice.rounding_value = invoice.extra_value;
    }
}

// Rates in the order they first appear, with their sums.
struct RateSums {
    std::vector<std::pair<double, double>> sums;
    void add(double rate, double value) {
        for (auto& [r, sum] : sums)
            if (sameRate(r, rate)) {
                sum += value;
                return;
            }
        sums.emplace_back(rate, value);
    }
};

// The invoice carries the VAT its folio charged: each folio line split its VAT to the halala, and taxing the
// invoice's lines once would round their sum again (two nights of 500.00 tax-inclusive charged 2 × 65.22, the
// invoice's one rounding gives 130.43). Each night keeps its folio line's VAT less that of its fee (the fee
// rounded alone); the fee line of a rate carries its nights' fee VAT; a discount's VAT falls on the nights
// that took the discount, in proportion to their shares of it. The invoice's VAT, lines and total are the
// folio's.
void carryFolioVat(TradeDocument& invoice, const std::vector<const InvoiceLineSource*>& charges,
                   const std::vector<InvoiceLineSource>& lines, const std::map<std::int64_t, double>& shares) {
    std::vector<std::pair<double, Halalas>> feeVat;  // per rate
    const auto addTo = [](std::vector<std::pair<double, Halalas>>& sums, double rate, Halalas value) {
        auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& c) { return sameRate(c.first, rate); });
        if (it == sums.end()) sums.emplace_back(rate, value);
        else it->second += value;
    };
    for (std::size_t i = 0; i < charges.size() && i < invoice.lines.size(); ++i) {
        const InvoiceLineSource& c = *charges[i];
        const Halalas vat = toHalalas(c.total) - toHalalas(c.amount) - toHalalas(c.muni);
        const Halalas fee = std::clamp<Halalas>(percentOfHalalas(toHalalas(c.muni), c.vatRate), std::min<Halalas>(0, vat),
                                                std::max<Halalas>(0, vat));
        invoice.lines[i].declared_vat = fromHalalas(vat - fee);
        addTo(feeVat, c.vatRate, fee);
    }
    // The discounts' VAT, rate by rate, over the nights of the rate by their shares of the discount.
    std::vector<std::pair<double, Halalas>> discountVat;
    for (const InvoiceLineSource& line : lines)
        if (line.amount < 0) addTo(discountVat, line.vatRate, toHalalas(line.total) - toHalalas(line.amount) - toHalalas(line.muni));
    for (const auto& [rate, vat] : discountVat) {
        std::vector<std::size_t> members;
        std::vector<Halalas> weights;
        for (std::size_t i = 0; i < charges.size() && i < invoice.lines.size(); ++i)
            if (sameRate(charges[i]->vatRate, rate)) {
                const auto share = shares.find(charges[i]->id);
                members.push_back(i);
                weights.push_back(share == shares.end() ? 0 : toHalalas(share->second));
            }
        if (members.empty()) continue;
        const std::vector<Halalas> parts = prorateHalalas(std::llabs(vat), weights);
        for (std::size_t k = 0; k < members.size(); ++k)
            invoice.lines[members[k]].declared_vat =
                fromHalalas(toHalalas(*invoice.lines[members[k]].declared_vat) + (vat < 0 ? -parts[k] : parts[k]));
    }
    for (std::size_t i = charges.size(); i < invoice.lines.size(); ++i)
        for (const auto& [rate, vat] : feeVat)
            if (sameRate(invoice.lines[i].tax_rate, rate)) invoice.lines[i].declared_vat = fromHalalas(vat);
}

}  // namespace

std::optional<WindowInvoice> FolioService::invoiceFolioWindow(std::int64_t windowId, HotelActor actor) {
    return invoiceFolioWindow(windowId, WindowInvoiceOptions{.actor = actor});
}

std::optional<WindowInvoice> FolioService::invoiceFolioWindow(std::int64_t windowId, const WindowInvoiceOptions& options) {
    const HotelActor actor = options.actor;
    context_.requireRight(kCashierRight, actor);
    HotelSetupService setup(context_);
    if (options.ensureItems) setup.ensureTransactionCodeItems(HotelActor::system);
    const std::optional<FolioWindow> window = loadWindow(windowId);
    if (!window) throw ValidationError(kFolioNoWindow);

    InventoryContext inventory;
    inventory.ledger = ledgerGranting(context_, "inv.sale.edit");
    DocumentService documents(&db_, inventory);

    std::string docNo;
    std::optional<std::int64_t> invoiceId;
    try {
        invoiceId = db_.transaction([&]() -> std::optional<std::int64_t> {
            const Rows lineRows = db_.query(
                "SELECT l.id, l.amount, l.qty, l.vat_rate, l.muni, l.total, l.description, l.biz_date, l.voided, "
                "l.void_of, c.item_id FROM htl_folio_lines l LEFT JOIN htl_trx_codes c ON c.id = l.code_id "
                "WHERE l.folio_id = ? AND l.kind = 'charge' AND l.invoice_id IS NULL ORDER BY l.biz_date, l.id",
                {windowId});
            // Every line read is stamped at the end; a voided line and its counter-line cancel each other and
            // are not sold.
            std::vector<std::int64_t> readIds;
            std::vector<InvoiceLineSource> lines;
            for (const Row& row : lineRows) {
                readIds.push_back(row.integer("id"));
                if (row.integer("voided") != 0 || !row["void_of"].isNull()) continue;
                InvoiceLineSource line;
                line.id = row.integer("id");
                line.amount = row.number("amount");
                line.qty = row.number("qty");
                line.vatRate = row.number("vat_rate");
                line.muni = row.number("muni");
                line.total = row.number("total");
                line.description = row.text("description");
                line.bizDate = row.text("biz_date");
                if (!row["item_id"].isNull() && row.integer("item_id") > 0) line.itemId = row.integer("item_id");
                lines.push_back(std::move(line));
            }
            for (const PostedCharge& posted : options.postedLines) {
                if (posted.windowId != windowId) continue;
                if (std::find(readIds.begin(), readIds.end(), posted.id) != readIds.end()) continue;
                readIds.push_back(posted.id);
                InvoiceLineSource line;
                line.id = posted.id;
                line.amount = posted.split.net;
                line.qty = posted.qty;
                line.vatRate = posted.vatRate;
                line.muni = posted.split.muni;
                line.total = posted.split.total;
                line.description = posted.description;
                line.bizDate = posted.bizDate;
                if (posted.itemId && *posted.itemId > 0) line.itemId = posted.itemId;
                lines.push_back(std::move(line));
            }
            if (lines.empty()) return std::nullopt;

            const Rows heads = db_.query(
                "SELECT f.win, f.payer, f.res_id, r.conf_no, rm.room_no, g.name AS guest_name, g.mobile "
                "FROM htl_folios f JOIN htl_reservations r ON r.id = f.res_id LEFT JOIN htl_rooms rm ON rm.id = r.room_id "
                "LEFT JOIN htl_guests g ON g.id = r.guest_id WHERE f.id = ?",
                {windowId});
            if (heads.empty()) throw ValidationError(kFolioNoWindow);
            const Row& head = heads.front();
            const bool guestWindow = head.text("payer") != "company";

            std::vector<const InvoiceLineSource*> charges;
            RateSums discounts;
            for (const InvoiceLineSource& line : lines) {
                if (line.amount > 0) charges.push_back(&line);
                else if (line.amount < 0) discounts.add(line.vatRate, std::fabs(line.amount));
            }
            if (charges.empty()) throw ValidationError(kFolioDiscountsOnly);

            std::map<std::int64_t, double> shares;
            for (const auto& [rate, total] : discounts.sums) {
                std::vector<const InvoiceLineSource*> eligible;
                Halalas base = 0;
                for (const InvoiceLineSource* charge : charges)
                    if (sameRate(charge->vatRate, rate)) {
                        eligible.push_back(charge);
                        base += toHalalas(charge->amount);
                    }
                // Compared in halalas: a discount a halala above its charges is refused, an equal one is not.
                if (toHalalas(total) > base) throw ValidationError(kFolioDiscountAboveCharges);
                Halalas remaining = toHalalas(total);
                for (std::size_t i = 0; i < eligible.size(); ++i) {
                    const Halalas share = i + 1 == eligible.size()
                                              ? remaining
                                              : mulDivHalalas(toHalalas(total), toHalalas(eligible[i]->amount), base);
                    shares[eligible[i]->id] = fromHalalas(share);
                    remaining -= share;
                }
            }

            TradeDocument invoice;
            invoice.kind = "sale";
            invoice.doc_date = context_.clock.todayDate();
            invoice.payment_method = "credit";
            invoice.paid_amount = 0;
            for (const InvoiceLineSource* charge : charges) {
                if (!charge->itemId) throw ValidationError(kFolioCodeWithoutItem);
                DocumentLine line;
                line.item_id = charge->itemId;
                line.item_code = "";
                line.item_name = charge->description;
                line.qty = charge->qty > 0 ? charge->qty : 1;
                line.unit_name = "خدمة";
                line.unit_factor = 1;
                line.price = roundTo(charge->amount / line.qty, 4);
                line.discount_rate = 0;
                const auto share = shares.find(charge->id);
                line.discount_value = share == shares.end() ? 0.0 : share->second;
                line.tax_rate = charge->vatRate;
                line.tax2_rate = 0;
                line.note = charge->bizDate;
                line.cost = 0;
                invoice.lines.push_back(std::move(line));
            }

            const std::size_t chargeLineCount = invoice.lines.size();
            RateSums fees;
            for (const InvoiceLineSource& line : lines)
                if (!isZeroAmount(line.muni)) fees.add(line.vatRate, line.muni);
            bool anyFee = false;
            for (const auto& [rate, total] : fees.sums) anyFee = anyFee || exceedsAmount(total, 0);
            if (anyFee) {
                std::optional<TransactionCode> muni = setup.transactionCodeByCode("MUNI");
                if (!muni->item_id) {
                    setup.ensureTransactionCodeItems(HotelActor::system);
                    muni = setup.transactionCodeByCode("MUNI");
                }
                if (!muni->item_id) throw ValidationError(kFolioCodeWithoutItem);
                for (const auto& [rate, total] : fees.sums) {
                    if (!exceedsAmount(total, 0)) continue;
                    DocumentLine line;
                    line.item_id = muni->item_id;
                    line.item_name = muni->name;
                    line.qty = 1;
                    line.unit_name = "خدمة";
                    line.unit_factor = 1;
                    line.price = roundToHalalas(total);
                    line.tax_rate = rate;
                    invoice.lines.push_back(std::move(line));
                }
            }

            carryFolioVat(invoice, charges, lines, shares);
            payFolioTotal(invoice, lines, chargeLineCount);

            const std::int64_t warehouse = queryInt(db_, "SELECT MIN(id) FROM warehouses");
            if (warehouse == 0) throw ValidationError(kFolioNoWarehouse);
            invoice.warehouse_id = warehouse;
            const Payer payer = payerOf(*window);
            invoice.partner_id = payer.partner;
            if (guestWindow) {
                invoice.buyer_name = head.text("guest_name");
                invoice.buyer_phone = head.text("mobile");
            }
            std::string notes = "حجز " + head.text("conf_no");
            if (!head["room_no"].isNull()) notes += " — غرفة " + head.text("room_no");
            notes += " — نافذة " + std::to_string(head.integer("win"));
            if (guestWindow) notes += " — " + head.text("guest_name");
            invoice.notes = notes;

            // The lines are invoiced once: that none of them was invoiced meanwhile (another desk settling the
            // same window, online or offline) is the condition of the whole invoice.
            std::string ids;
            Args unbilled{windowId};
            for (const std::int64_t read : readIds) {
                ids += ids.empty() ? "?" : ", ?";
                unbilled.push_back(read);
            }
            (void)queryCondition(db_, "SELECT id FROM htl_folio_lines WHERE folio_id = ? AND invoice_id IS NULL AND id IN (" + ids + ") ORDER BY id",
                                 unbilled,
                                 {"htl_reservations", Value(head.integer("res_id")),
                                  "حساب الحجز " + head.text("conf_no") + " (النافذة " + std::to_string(head.integer("win")) + ") فُوتر مرتين"});

            const std::int64_t id = documents.saveTradeDocumentInTransaction(invoice, context_.userId);
            docNo = invoice.doc_no;

            // Exactly the lines read: a charge another desk posts meanwhile waits for the next invoice.
            Args args{id};
            args.insert(args.end(), unbilled.begin(), unbilled.end());
            db_.execute("UPDATE htl_folio_lines SET invoice_id = ? WHERE folio_id = ? AND invoice_id IS NULL AND id IN (" +
                            ids + ")",
                        args);
            // What the payer has already paid on the window pays the new invoice, in the same unit.
            settleWindowInvoices(windowId);
            return id;
        }, [] {});
    } catch (...) {
        if (!docNo.empty()) {
            try {
                documents.numbering().giveBackDocumentNumber("sale", docNo);
            } catch (...) {
            }
        }
        throw;
    }
    if (!invoiceId) return std::nullopt;
    WindowInvoice result{*invoiceId, std::nullopt};
    // After the commit: a failed hand-over is a warning; the invoice stays and the queue's resend takes it.
    if (!options.handOver) return result;
    if (const std::optional<std::string> failure = handOverToEInvoicing(*invoiceId))
        result.einvoiceWarning = preparationWarning(docNo, *failure);
    return result;
}

}  // namespace tesvar
