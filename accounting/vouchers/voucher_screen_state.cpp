/*
 * Holds the state of one voucher form for a receipt, payment or expense and carries it from entry
 * to a posted journal. Picking a counter account loads its partner and open invoices, and the
 * amount, discount, VAT and selection then drive the settlement plan shown on screen. Loading and
 * saving are split: one method gathers input, one works on the database from its arguments alone,
 * and one puts the answer back into the form. For a save this order is beginSave, executeSave,
 * then finishSave or failSave, with saving_ blocking a second save in between.
 */
#include "accounting/vouchers/voucher_screen_state.h"

#include <cstdio>
#include <utility>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "accounting/journals/journal_service.h"
#include "accounting/ledger/account_service.h"
#include "accounting/vouchers/early_payment.h"
#include "accounting/vouchers/grouped_voucher.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "core/format/money.h"

namespace tesvar {
namespace {

constexpr const char* kUnset = "غير محدّد";

std::string accountText(const std::optional<Account>& account) {
    if (!account) return kUnset;
    return account->code + " - " + account->name;
}

// "{}" placeholders filled in order.
std::string fill(std::string pattern, const std::vector<std::string>& values) {
    return fillPlaceholders(pattern, values);  // values isolated where their direction needs it
}

// Null and blank text both come out empty, so callers need a single check.
std::string trimmedText(const Value& value) { return value.isNull() ? std::string() : trimmed(value.toText()); }

}  // namespace

// Stores the gateway without using it, which lets loadStart build an instance with a null one. The
// fingerprint is taken at the end, so an untouched form reports no unsaved changes.
VoucherScreenState::VoucherScreenState(DataGateway* gateway, LedgerContext context, VoucherKind kind, VoucherSession session)
    : gateway_(gateway), context_(std::move(context)), kind_(kind), session_(std::move(session)) {
    dateText = todayIsoDate();
    cleanFingerprint_ = fingerprint();
}

std::string VoucherScreenState::sectionTitle() const {
    switch (kind_) {
    case VoucherKind::receipt: return "سند قبض";
    case VoucherKind::payment: return "سند دفع";
    case VoucherKind::expense: return "سند مصروف";
    }
    return {};
}

std::string VoucherScreenState::counterLabel() const { return isExpense() ? "حساب المصروف" : "الطرف الآخر"; }
std::string VoucherScreenState::counterPickerTitle() const { return isExpense() ? "حساب المصروف" : "حساب الجهة"; }
// Expenses share the payment sequence, so the two kinds draw from one run of numbers. executeSave
// makes the same choice for its previews and must stay in step.
std::string VoucherScreenState::numberSequence() const { return isReceipt() ? "receipt" : "payment"; }

std::string VoucherScreenState::journalInWords() const {
    switch (kind_) {
    case VoucherKind::receipt: return "القيد: من حـ/ الصندوق  إلى حـ/ الطرف الآخر";
    case VoucherKind::payment: return std::string("القيد: من حـ/ ") + "الطرف الآخر" + "  إلى حـ/ الصندوق";
    case VoucherKind::expense: return std::string("القيد: من حـ/ ") + "المصروف" + "  إلى حـ/ الصندوق";
    }
    return {};
}

// These four getters pick the setting key and the account code used when that setting is missing.
// A receipt uses the given discount and the sales VAT; the other kinds use the earned discount and
// the purchase VAT.
std::string VoucherScreenState::discountSetting() const { return isReceipt() ? "acc.discount_given" : "acc.discount_earned"; }
std::string VoucherScreenState::discountDefaultCode() const { return isReceipt() ? "508" : "43"; }
std::string VoucherScreenState::vatSetting() const { return isReceipt() ? "acc.vat_sales" : "acc.vat_purchase"; }
std::string VoucherScreenState::vatDefaultCode() const { return isReceipt() ? "224" : "124"; }

// ---- start ---------------------------------------------------------------------------------------------

void VoucherScreenState::start() { applyStart(loadStart(gateway_, context_, kind_)); }

// Reads everything the form needs at opening without changing any screen state; applyStart stores
// the result. Each group has its own try block, so failing number previews do not cost the user
// the cost centers or the accounts.
VoucherStartData VoucherScreenState::loadStart(DataGateway* gateway, const LedgerContext& context, VoucherKind kind) {
    // A kind-only state answers the kind's settings and sequences without touching the file.
    const VoucherScreenState rules(nullptr, context, kind);
    VoucherStartData data;
    try {
        DocumentNumbering numbering(requireGateway(gateway), *context.settings);
        data.nextVoucherNo = numbering.previewDocumentNumber(rules.numberSequence());
        data.nextEntryNo = numbering.previewDocumentNumber("journal");
    } catch (const std::exception&) {
        // Both numbers are emptied together, so a failure on the second does not leave the first
        // standing alone.
        data.nextVoucherNo.clear();
        data.nextEntryNo.clear();
    }
    try {
        data.costCenters = CostCenterService(gateway, context).listCostCenters();
    } catch (const std::exception&) {
        data.costCenters.clear();
    }
    try {
        AccountService accounts(gateway, context);
        data.cashAccount = accounts.defaultCashAccount();
        // Without a default cash account, the one named by the acc.cash setting is used, or code
        // 1311 if that setting is missing.
        if (!data.cashAccount) data.cashAccount = accounts.findAccountByCode(context.settingOr("acc.cash", "1311"));
        data.hasVatAccount = accounts.findAccountByCode(context.settingOr(rules.vatSetting(), rules.vatDefaultCode())).has_value();
        // The account is looked up only for kinds that show a discount; for the others the flag is
        // false.
        data.hasDiscountAccount =
            rules.showsDiscount() &&
            accounts.findAccountByCode(context.settingOr(rules.discountSetting(), rules.discountDefaultCode())).has_value();
    } catch (const std::exception&) {
    }
    return data;
}

void VoucherScreenState::applyStart(const VoucherStartData& data) {
    nextVoucherNo_ = data.nextVoucherNo;
    nextEntryNo_ = data.nextEntryNo;
    costCenters_ = data.costCenters;
    // A cash account already chosen is kept, so start data that arrives later does not replace the
    // user's choice.
    if (data.cashAccount && !cashAccount_) cashAccount_ = data.cashAccount;
    hasVatAccount_ = data.hasVatAccount;
    hasDiscountAccount_ = data.hasDiscountAccount;
}

void VoucherScreenState::loadNumberPreviews() {
    try {
        DocumentNumbering numbering(requireGateway(gateway_), *context_.settings);
        // Both previews are read into locals first. If either read throws, the numbers already on
        // screen stay as they were.
        auto voucher = numbering.previewDocumentNumber(numberSequence());
        auto entry = numbering.previewDocumentNumber("journal");
        nextVoucherNo_ = std::move(voucher);
        nextEntryNo_ = std::move(entry);
    } catch (const std::exception&) {
    }
}

// ---- accounts ------------------------------------------------------------------------------------------

std::string VoucherScreenState::cashAccountText() const { return accountText(cashAccount_); }
std::string VoucherScreenState::counterAccountText() const { return accountText(counterAccount_); }

void VoucherScreenState::chooseCashAccount(const Account& account) { cashAccount_ = account; }

void VoucherScreenState::chooseCounterAccount(const Account& account) {
    // The counter side goes in first because the offer look-up needs the new partner id. Passing
    // false shows the offer as a hint and leaves the discount field alone.
    applyCounterSide(account, loadCounterSide(gateway_, kind_, account));
    refreshEarlyPaymentDiscount(false);
}

// An account without an id gives empty data. The partner is stored before the invoices are read,
// so if listing them fails the partner id is still returned, with no open invoices.
VoucherCounterData VoucherScreenState::loadCounterSide(DataGateway* gateway, VoucherKind kind, const Account& account) {
    VoucherCounterData data;
    if (!account.id) return data;
    try {
        DataGateway& db = requireGateway(gateway);
        auto rows = db.query("SELECT id FROM partners WHERE account_id = ? LIMIT 1", {*account.id});
        if (!rows.empty()) data.partnerId = rows.front().integer("id");
        // Receipts settle sale invoices, payments purchase invoices; an expense settles none.
        if (kind != VoucherKind::expense) data.openInvoices = listCreditInvoices(db, kind == VoucherKind::payment, *account.id);
    } catch (const std::exception&) {
    }
    return data;
}

void VoucherScreenState::applyCounterSide(const Account& account, VoucherCounterData data) {
    counterAccount_ = account;
    partnerId_ = data.partnerId;
    openInvoices_ = isExpense() ? Rows{} : std::move(data.openInvoices);
    // The selected ids belong to the previous account's invoices. Left in place they would make
    // the selection non-empty while matching no row, and nothing would be allocated.
    selected_.clear();
}

void VoucherScreenState::setAmountText(const std::string& text) {
    amountText = text;
    refreshEarlyPaymentDiscount(false);
}

// ---- VAT -----------------------------------------------------------------------------------------------

double VoucherScreenState::vatAmount() const {
    // The amount already includes the tax, so it is divided out: 115 at 15 percent gives 115 - 115
    // / 1.15 = 15. A rate at or below the no-VAT limit gives 0.
    const double rate = toDoubleOrZero(vatRateText);
    if (rate <= kNoVatRateAtOrBelow) return 0;
    const double amount = toDoubleOrZero(amountText);
    return amount - amount / (1 + rate / 100);
}

std::string VoucherScreenState::vatText() const {
    const double vat = vatAmount();
    // VAT that comes to less than a halala shows no text, so the line never reads as a tax of
    // zero.
    if (toHalalas(vat) <= 0) return {};
    return fill("منها ضريبة {} · والصافي {}", {formatAmount(vat), formatAmount(toDoubleOrZero(amountText) - vat)});
}

void VoucherScreenState::useCompanyVatRate() {
    // A missing setting counts as 15 percent. A rate such as 7.5 already has its decimal point and
    // is kept as it is.
    const double rate = toDoubleOrZero(context_.settingOr("tax.rate", "15"));
    std::string text = formatNumberTrimmed(rate);
    // At least one decimal place: 15 becomes 15.0; the grouping commas of the format are dropped.
    std::string plain;
    for (char c : text)
        if (c != ',') plain += c;
    if (plain.find('.') == std::string::npos) plain += ".0";
    vatRateText = plain;
}

std::string VoucherScreenState::vatHelpText() {
    return "المبلغ أعلاه **شامل** الضريبة، فتُستخرج منه ولا تُضاف إليه. تُقيَّد مستحقّةً على الهيئة في القبض، وقابلةً للخصم "
           "في الصرف. اتركها صفراً إن لم يكن السند خاضعاً.";
}

// ---- open invoices -------------------------------------------------------------------------------------

void VoucherScreenState::loadOpenInvoices() {
    // The list is filled only if the query succeeds. After a failure, for an expense or without a
    // counter account the form shows no invoices, not those of an earlier account.
    Rows rows;
    if (!isExpense() && counterAccount_ && counterAccount_->id) {
        try {
            // Expenses were ruled out above, so whatever is not a receipt here is a payment and
            // needs purchase invoices.
            rows = listCreditInvoices(requireGateway(gateway_), !isReceipt(), *counterAccount_->id);
        } catch (const std::exception&) {
        }
    }
    openInvoices_ = std::move(rows);
    selected_.clear();
}

void VoucherScreenState::toggleInvoice(std::int64_t invoiceId) {
    // erase returns how many ids it removed; zero means the invoice was not selected, so it is
    // added.
    if (!selected_.erase(invoiceId)) selected_.insert(invoiceId);
}

std::string VoucherScreenState::openInvoicesHint() const {
    // A single invoice with a buyer's name or phone is enough to switch the hint to asking for a
    // selection.
    for (const auto& r : openInvoices_)
        if (isWalkInInvoiceRow(r)) return "حسابٌ مجمَّع لعملاء نقطة البيع — اختر فاتورة صاحب الدفعة ليُسدَّد منها";
    return "يُوزَّع المبلغ على الأقدم أوّلاً، أو على ما تختاره";
}

// Previews the split that executeSave works out again when saving, so both must follow the same
// rules. The discount and the VAT count only if their accounts exist: with 115 at 15 percent, 100
// is spread when the VAT account is there and the full 115 when it is not.
InvoiceAllocation VoucherScreenState::allocationPlan() const {
    if (openInvoices_.empty()) return {};
    // An account that gathers walk-in buyers gets no automatic split, because oldest first could
    // put one buyer's money on another's invoice. Selecting an invoice lifts this.
    if (selected_.empty())
        for (const auto& r : openInvoices_)
            if (isWalkInInvoiceRow(r)) return {};
    const double discount = showsDiscount() ? toDoubleOrZero(discountText) : 0;
    const double postedDiscount = hasDiscountAccount_ ? postedCashDiscount(discount) : 0;
    const double postedRate = hasVatAccount_ ? toDoubleOrZero(vatRateText) : 0;
    return allocateToInvoices(openInvoices_, voucherSettlementAmount(toDoubleOrZero(amountText), postedDiscount, postedRate),
                              selected_);
}

std::vector<VoucherInvoiceLine> VoucherScreenState::openInvoiceLines() const {
    const auto plan = allocationPlan();
    std::vector<VoucherInvoiceLine> lines;
    for (const auto& r : openInvoices_) {
        VoucherInvoiceLine line;
        line.id = r.integer("id");
        line.caption = r.text("doc_no") + " · " + r.text("doc_date");
        std::vector<std::string> buyer;
        // The name comes before the phone. Blank values are skipped, so a buyer with only a phone
        // still gets a caption without an empty gap.
        for (const char* column : {"buyer_name", "buyer_phone"}) {
            auto v = trimmedText(r[column]);
            if (!v.empty()) buyer.push_back(v);
        }
        if (!buyer.empty()) {
            line.caption += " · " + buyer.front();
            if (buyer.size() > 1) line.caption += " · " + buyer[1];
        }
        line.remainingText = formatAmount(r.number("remaining"));
        line.settledText = "—";
        // The plan holds only invoices that receive money, so it is matched by id, not by
        // position. Invoices without a share keep the dash.
        for (const auto& [id, amount] : plan)
            if (id == line.id) {
                line.settled = true;
                line.settledText = formatAmount(amount);
            }
        line.selected = selected_.count(line.id) > 0;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string VoucherScreenState::planTotalText() const {
    // Shares are added as whole halalas, so the total does not pick up floating-point drift.
    Halalas total = 0;
    for (const auto& [id, amount] : allocationPlan()) total += toHalalas(amount);
    if (total <= 0) return {};
    return fill("يُسدَّد من الفواتير {}", {formatAmount(fromHalalas(total))});
}

// ---- early-payment offer -------------------------------------------------------------------------------

void VoucherScreenState::refreshEarlyPaymentDiscount(bool apply) {
    // Runs the three offer steps in a row. When there is nothing to ask, offerQuery has already
    // cleared the old text, so returning here leaves no outdated offer behind.
    auto query = offerQuery();
    if (!query) return;
    EarlyPaymentDiscount found;
    try {
        found = lookUpOffer(gateway_, *query);
    } catch (const std::exception&) {
        return;  // a failed lookup changes nothing and says nothing
    }
    applyOffer(*query, found, apply);
}

std::optional<VoucherOfferQuery> VoucherScreenState::offerQuery() {
    // The ticket moves on before the checks, so a form that no longer qualifies also cancels an
    // earlier look-up. If look-up 4 is pending and the amount is cleared, the ticket becomes 5 and
    // answer 4 is dropped by applyOffer.
    ++offerTicket_;
    const double amount = toDoubleOrZero(amountText);
    if (!showsDiscount() || !partnerId_ || amount <= 0) {
        offerText_.clear();
        return std::nullopt;
    }
    return VoucherOfferQuery{offerTicket_, *partnerId_, amount, !isReceipt()};
}

EarlyPaymentDiscount VoucherScreenState::lookUpOffer(DataGateway* gateway, const VoucherOfferQuery& query) {
    return PaymentTermService(gateway).findEarlyPaymentDiscount(query.partnerId, query.amount, query.purchase);
}

void VoucherScreenState::applyOffer(const VoucherOfferQuery& query, const EarlyPaymentDiscount& found, bool apply) {
    if (query.ticket != offerTicket_) return;  // the amount or the partner changed since
    // Only an explicit request writes the discount field, and a found discount below a halala
    // empties it. Otherwise a discount typed by the user stays as it is.
    if (apply) discountText = toHalalas(found.discount) > 0 ? formatAmount(found.discount) : "";
    const std::string invoice = found.invoiceNo.value_or("");
    // A rate of zero or less means no discount tier applies. The user is told so only after asking
    // for the calculation.
    if (found.rate <= 0) {
        offerText_ = apply ? "لا تنطبق شريحة حسم على هذا السداد" : "";
    } else if (apply) {
        offerText_ = fill("شريحة {}% للسداد خلال {} يوماً من {}",
                          {formatNumberTrimmed(found.rate), std::to_string(found.elapsedDays), invoice});
    } else {
        offerText_ = fill("يحقّ حسمٌ نقديٌّ {} (شريحة {}% للسداد خلال {} يوماً من {}) — اضغط «احتساب» لاعتماده",
                          {formatAmount(found.discount), formatNumberTrimmed(found.rate), std::to_string(found.elapsedDays),
                           invoice});
    }
}

// ---- save ----------------------------------------------------------------------------------------------

std::optional<VoucherSaveRequest> VoucherScreenState::beginSave() {
    toast_.reset();
    // A save already under way ends the call with no message; the other refusals below leave a
    // toast that says why.
    if (saving_) return std::nullopt;
    const double amount = toDoubleOrZero(amountText);
    if (amount <= 0 || !cashAccount_ || !counterAccount_ || !cashAccount_->id || !counterAccount_->id) {
        toast_ = VoucherToast{"حدّد الحسابين والمبلغ", true};
        return std::nullopt;
    }
    // The menu hides the screen from users without the right; the save itself must not rely on that.
    if (!context_.allowed("vouchers.edit")) {
        toast_ = VoucherToast{std::string(kNoVouchersEditRight), true};
        return std::nullopt;
    }
    const auto date = normalizeDateText(std::optional<std::string_view>(dateText));
    if (!date) {
        toast_ = VoucherToast{invalidDateMessage(dateText), true};
        return std::nullopt;
    }
    // The normalized date goes back into the field, so the form, the journal and the collection
    // rows show the same text.
    dateText = *date;
    // From here on an early return must go through failSave, which lowers the flag again.
    // Otherwise every later save would be refused.
    saving_ = true;

    VoucherSaveRequest request;
    // The request copies what the save needs, including the invoice rows and the selection, so
    // later edits on the form do not reach a save in progress.
    request.receipt = isReceipt();
    request.cashAccountId = *cashAccount_->id;
    request.counterAccountId = *counterAccount_->id;
    request.partnerId = partnerId_;
    request.date = dateText;
    request.description = descriptionText;
    request.amount = amount;
    request.discount = showsDiscount() ? toDoubleOrZero(discountText) : 0;
    request.vatRate = toDoubleOrZero(vatRateText);
    request.vatAccountSetting = vatSetting();
    request.vatAccountDefault = vatDefaultCode();
    request.costCenterId = costCenterId;
    request.userId = session_.userId;
    request.deviceCode = session_.deviceCode;

    if (request.discount > 0) {
        std::optional<Account> account;
        const std::string code = context_.settingOr(discountSetting(), discountDefaultCode());
        try {
            account = AccountService(gateway_, context_).findAccountByCode(code);
        } catch (const std::exception& e) {
            failSave(errorText(e));
            return std::nullopt;
        }
        // The account is resolved before posting. A discount that rounds to nothing, such as
        // 0.001, passes without an account because it has no halala to post.
        if (account) {
            request.discountAccountId = account->id;
        } else if (toHalalas(request.discount) > 0) {
            // Without its account the discount would post no line while the invoices were still settled by
            // it: money the ledger never received would vanish from the partner's invoices.
            failSave(fill("لا يوجد حساب الحسم النقدي {} في الدليل — أضفه أو اجعل الحسم صفراً", {code}));
            return std::nullopt;
        }
    }

    // An expense, or an account without open invoices, still posts its journal but writes no
    // collections.
    request.settlesInvoices = !isExpense() && !openInvoices_.empty();
    request.openInvoices = openInvoices_;
    request.selectedInvoices = selected_;
    // Marks the case in which allocationPlan shows no split. The voucher is still posted, and its
    // money stays unassigned to any invoice.
    if (request.settlesInvoices && selected_.empty())
        for (const auto& r : openInvoices_)
            if (isWalkInInvoiceRow(r)) request.walkInWithoutSelection = true;
    return request;
}

VoucherSaveOutcome VoucherScreenState::executeSave(DataGateway* gateway, const LedgerContext& context,
                                                   const VoucherSaveRequest& request) {
    // Works from the arguments alone and touches no form field; finishSave brings the outcome back
    // to the screen.
    DataGateway& db = requireGateway(gateway);
    JournalService journals(gateway, context);
    AccountService accounts(gateway, context);
    VoucherSaveOutcome outcome;

    // The journal and its collections share one transaction, so a failure while settling does not
    // leave a voucher behind without its collection rows.
    outcome.journalId = db.transaction([&] {
        const auto vatAccount = accounts.findAccountByCode(context.settingOr(request.vatAccountSetting, request.vatAccountDefault));
        const std::optional<std::int64_t> shiftId = openShiftId(db, request.deviceCode);

        CashVoucherOptions options;
        options.shiftId = shiftId;
        options.costCenterId = request.costCenterId;
        options.discountAccountId = request.discountAccountId;
        options.vatRate = request.vatRate;
        // Without a VAT account the option stays empty, and the settlement below then uses a rate
        // of 0.
        options.vatAccountId = vatAccount ? vatAccount->id : std::nullopt;
        options.discount = request.discount;
        const std::int64_t journalId =
            journals.postCashVoucher(request.cashAccountId, request.date, request.description, request.receipt,
                                     request.partnerId, request.amount, request.counterAccountId, request.userId, options);

        if (request.settlesInvoices && !request.walkInWithoutSelection) {
            // Exactly what the counter line received: the discount and the VAT only when their lines were posted.
            const double postedDiscount = request.discountAccountId ? postedCashDiscount(request.discount) : 0;
            const double postedRate = options.vatAccountId ? request.vatRate : 0;
            // The plan is based on invoice rows read when the account was chosen.
            // recordInvoiceCollections compares each share with what is owed now, so
            // outcome.settled can hold less than the plan.
            const auto plan = allocateToInvoices(
                request.openInvoices, voucherSettlementAmount(request.amount, postedDiscount, postedRate), request.selectedInvoices);
            outcome.settled = recordInvoiceCollections(db, journalId, plan, request.date);
        }
        return journalId;
    });

    // The numbers shown to the user are read from the stored journal, because the previews may
    // have been taken by another voucher in the meantime.
    auto numbers = db.query("SELECT doc_no, entry_no FROM journals WHERE id = ?", {outcome.journalId});
    if (!numbers.empty()) {
        outcome.voucherNo = numbers.front()["doc_no"].isNull() ? "" : numbers.front().text("doc_no");
        outcome.entryNo = numbers.front()["entry_no"].isNull() ? "" : numbers.front().text("entry_no");
    }
    context.writeAudit("save_voucher", "journals", outcome.journalId, "");
    // The voucher is already stored, so a failing preview must not be reported as a failed save.
    // Empty numbers tell finishSave to keep the ones on screen.
    try {
        DocumentNumbering numbering(db, *context.settings);
        outcome.nextVoucherNo = numbering.previewDocumentNumber(request.receipt ? "receipt" : "payment");
        outcome.nextEntryNo = numbering.previewDocumentNumber("journal");
    } catch (const std::exception&) {
    }
    return outcome;
}

// Takes the current fields, so it must run before finishSave clears them. An amount or discount
// that cannot be parsed prints as 0.
CashVoucherPrintData VoucherScreenState::formPrint() const {
    CashVoucherPrintData data;
    data.receipt = isReceipt();
    data.date = dateText;
    data.amount = parseAmountText(amountText).value_or(0);
    data.counterAccount = counterAccountText();
    data.cashAccount = cashAccountText();
    data.description = descriptionText;
    data.discount = showsDiscount() ? parseAmountText(discountText).value_or(0) : 0;
    data.userName = session_.userFullName;
    return data;
}

void VoucherScreenState::finishSave(const VoucherSaveOutcome& outcome) {
    lastSavedNo_ = outcome.voucherNo;
    // This id is not reset by clearForNextVoucher, so the journal just saved can still be found
    // after the form is emptied.
    if (outcome.journalId > 0) lastSavedJournalId_ = outcome.journalId;
    std::string text = outcome.entryNo.empty()
                           ? fillPlaceholders("تم حفظ السند رقم {}", {outcome.voucherNo})
                           : fillPlaceholders("تم حفظ السند رقم {} — قيده رقم {}", {outcome.voucherNo, outcome.entryNo});
    toast_ = VoucherToast{text, false};
    // With both previews empty the old numbers stay; if at least one was read, both are replaced.
    if (!outcome.nextVoucherNo.empty() || !outcome.nextEntryNo.empty()) {
        nextVoucherNo_ = outcome.nextVoucherNo;
        nextEntryNo_ = outcome.nextEntryNo;
    }
    clearForNextVoucher();
    saving_ = false;
}

// The fields keep their contents, so the user can correct the voucher and save again.
void VoucherScreenState::failSave(const std::string& errorText) {
    toast_ = VoucherToast{errorText, true};
    saving_ = false;
}

// Runs the whole save in one call and returns true only when the voucher was posted and the form
// reset. When beginSave refuses, it has already handled the message, so nothing is added here.
bool VoucherScreenState::save() {
    auto request = beginSave();
    if (!request) return false;
    try {
        finishSave(executeSave(gateway_, context_, *request));
        return true;
    } catch (const std::exception& e) {
        failSave(errorText(e));
        return false;
    }
}

// The date, the cash account and the cost center are kept, so a run of similar vouchers needs less
// typing.
void VoucherScreenState::clearForNextVoucher() {
    lastSavedNo_.clear();
    amountText.clear();
    descriptionText.clear();
    offerText_.clear();
    ++offerTicket_;  // an answer still on its way belongs to the voucher just saved
    discountText = "0";
    vatRateText = "0";
    counterAccount_.reset();
    partnerId_.reset();
    openInvoices_.clear();
    selected_.clear();
    // Must come after the resets above. Taken earlier, it would describe the old contents and the
    // emptied form would count as unsaved work.
    cleanFingerprint_ = fingerprint();
}

// ---- unsaved work --------------------------------------------------------------------------------------

std::string VoucherScreenState::fingerprint() const {
    // The separator keeps neighbouring fields apart, so amount 1 with description 23 differs from
    // amount 12 with description 3. The date, the cash account and the cost center are not
    // included, so changing just those does not count as unsaved work.
    std::string f = amountText + '\x1f' + descriptionText + '\x1f' + discountText + '\x1f' + vatRateText + '\x1f';
    f += counterAccount_ && counterAccount_->id ? std::to_string(*counterAccount_->id) : "-";
    // The ids come out of a set in ascending order, so the order in which invoices were ticked
    // makes no difference.
    for (auto id : selected_) f += ',' + std::to_string(id);
    return f;
}

bool VoucherScreenState::hasUnsavedChanges() const { return fingerprint() != cleanFingerprint_; }

}  // namespace tesvar
