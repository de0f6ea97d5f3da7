/*
 * Holds the form of a grouped voucher and turns it into a saved journal. Work on the database is
 * handed to the runner as a callable that returns a continuation, and the continuation alone
 * changes the state, after testing that the state still exists. A save checks the form, copies
 * what it needs, then lets the worker plan the settlements and write the voucher with them;
 * success empties the lines for the next voucher, failure leaves them as typed. start() has to run
 * first, since the form has no lines until then.
 */
#include "accounting/vouchers/grouped_voucher_state.h"

#include "accounting/common/amounts.h"
#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "accounting/journals/journal_service.h"
#include "accounting/ledger/account_service.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

double amountOf(const std::string& text) { return toDoubleOrZero(Value(text)); }

std::string accountCaption(const Account& account) { return account.code + " - " + tr(account.name); }

}  // namespace

// Tests whole halalas, the same test saveGroupedVoucher filters by, so a line accepted here is not
// dropped there. An amount of 0.004 does not count.
bool isGroupedValidLine(const GroupedVoucherLine& line) { return line.account && toHalalas(amountOf(line.amount)) > 0; }

// A line with only a note, a rate or a cost centre is neither valid nor half filled: it does not
// block a save and is left out of the voucher.
bool isGroupedHalfFilledLine(const GroupedVoucherLine& line) {
    return !isGroupedValidLine(line) && (line.account || toHalalas(amountOf(line.amount)) > 0);
}

double groupedLineIncludedTax(const GroupedVoucherLine& line) {
    return includedTax(amountOf(line.amount), amountOf(line.taxRate));
}

GroupedVoucherState::GroupedVoucherState(DataGateway* gateway, LedgerContext context, bool isReceipt,
                                         std::optional<std::int64_t> userId, BackgroundRunner runner, Toast toast,
                                         std::function<void()> changed)
    : gateway_(gateway),
      context_(std::move(context)),
      isReceipt_(isReceipt),
      userId_(userId),
      runner_(std::move(runner)),
      toast_(std::move(toast)),
      changed_(std::move(changed)) {
    dateText = todayIsoDate();
}

GroupedVoucherState::~GroupedVoucherState() { *alive_ = false; }

void GroupedVoucherState::notify() {
    if (changed_) changed_();
}

// For changes that both alter the form's content and need a redraw. The amount and rate setters
// raise the counter without notifying.
void GroupedVoucherState::bump() {
    ++changeCounter_;
    notify();
}

void GroupedVoucherState::loadPreviews() {
    // Only alive_ owns the flag and the jobs hold weak pointers, so expired() turns true once the
    // state is destroyed.
    std::weak_ptr<bool> alive = alive_;
    DataGateway* gateway = gateway_;
    const bool receipt = isReceipt_;
    // Sharing ownership keeps the settings alive while the worker uses them, even if the state
    // goes first.
    const std::shared_ptr<const LedgerSettings> settings = context_.settings;
    runner_([this, alive, gateway, receipt, settings]() -> UiContinuation {
        try {
            DocumentNumbering numbering(requireGateway(gateway), *settings);
            // A preview is for display; the voucher's own number is taken inside
            // saveGroupedVoucher and may differ if another voucher is saved in between.
            std::string voucher = numbering.previewDocumentNumber(receipt ? "receipt" : "payment");
            std::string entry = numbering.previewDocumentNumber("journal");
            return [this, alive, voucher, entry] {
                if (alive.expired()) return;
                nextVoucherNo_ = voucher;
                nextEntryNo_ = entry;
                notify();
            };
        } catch (...) {
            return {};  // the previews stay empty
        }
    });
}

void GroupedVoucherState::start() {
    loadPreviews();
    resetLines();
    notify();
    std::weak_ptr<bool> alive = alive_;
    DataGateway* gateway = gateway_;
    LedgerContext context = context_;
    // Cost centres and the cash account load as separate jobs, so a failure in one does not hold
    // back the other.
    runner_([this, alive, gateway, context]() -> UiContinuation {
        try {
            auto centres = CostCenterService(gateway, context).listCostCenters();
            return [this, alive, centres = std::move(centres)]() mutable {
                if (alive.expired()) return;
                costCenters_ = std::move(centres);
                notify();
            };
        } catch (...) {
            return {};
        }
    });
    runner_([this, alive, gateway, context]() -> UiContinuation {
        try {
            AccountService accounts(gateway, context);
            auto account = accounts.defaultCashAccount();
            // Without a default cash account, the one whose code stands in the acc.cash setting is
            // offered; if that is not found either, the form starts with none and a save is
            // refused until one is picked.
            if (!account) account = accounts.findAccountByCode(context.settingOr("acc.cash", "1311"));
            return [this, alive, account = std::move(account)]() mutable {
                if (alive.expired()) return;
                cashAccount_ = std::move(account);
                notify();
            };
        } catch (...) {
            return {};
        }
    });
}

void GroupedVoucherState::setCashAccount(std::optional<Account> account) {
    cashAccount_ = std::move(account);
    notify();
}

std::string GroupedVoucherState::cashAccountText() const {
    return cashAccount_ ? accountCaption(*cashAccount_) : tr("غير محدّد");
}

void GroupedVoucherState::setLineAmount(std::size_t index, std::string text) {
    // An index past the end, such as one left over from a removed line, is ignored; the other line
    // setters and removeLine do the same.
    if (index >= lines_.size()) return;
    lines_[index].amount = std::move(text);
    ++changeCounter_;
}

void GroupedVoucherState::setLineTaxRate(std::size_t index, std::string text) {
    if (index >= lines_.size()) return;
    lines_[index].taxRate = std::move(text);
    ++changeCounter_;
}

// The note enters neither the totals nor the allocation plan, so the change counter stays as it
// is.
void GroupedVoucherState::setLineNote(std::size_t index, std::string text) {
    if (index >= lines_.size()) return;
    lines_[index].note = std::move(text);
}

void GroupedVoucherState::setLineAccount(std::size_t index, Account account) {
    if (index >= lines_.size()) return;
    lines_[index].account = std::move(account);
    if (index + 1 == lines_.size()) lines_.emplace_back();
    bump();
}

void GroupedVoucherState::setLineCostCenter(std::size_t index, std::optional<std::int64_t> costCenterId) {
    if (index >= lines_.size()) return;
    lines_[index].costCenterId = costCenterId;
}

void GroupedVoucherState::removeLine(std::size_t index) {
    if (index >= lines_.size()) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    // Keeps at least one line on the form to type into.
    if (lines_.empty()) lines_.emplace_back();
    bump();
}

void GroupedVoucherState::addLine() {
    lines_.emplace_back();
    notify();
}

void GroupedVoucherState::resetLines() { lines_.assign(5, GroupedVoucherLine{}); }

// Returns copies in screen order, so the result stays usable when lines_ changes afterwards. The
// totals, the printed sheet and the save all start from it.
std::vector<GroupedVoucherLine> GroupedVoucherState::validLines() const {
    std::vector<GroupedVoucherLine> out;
    for (const auto& l : lines_)
        if (isGroupedValidLine(l)) out.push_back(l);
    return out;
}

std::string GroupedVoucherState::lineAccountText(const GroupedVoucherLine& line) {
    return line.account ? accountCaption(*line.account) : tr("يرجى الاختيار");
}

std::string GroupedVoucherState::costCenterCaption(const CostCenter& centre) { return centre.code + " · " + centre.name; }

std::string GroupedVoucherState::lineCountText() const {
    return tr("عدد الأسطر") + ": " + std::to_string(validLines().size());
}

std::string GroupedVoucherState::totalText() const {
    double total = 0;
    for (const auto& l : validLines()) total += amountOf(l.amount);
    return tr("المجموع") + ": " + formatAmount(total);
}

std::optional<std::string> GroupedVoucherState::taxText() const {
    double tax = 0;
    for (const auto& l : validLines()) tax += groupedLineIncludedTax(l);
    // The sum of unrounded taxes is tested in halalas, so a tax too small to show yields no text.
    if (toHalalas(tax) <= 0) return std::nullopt;
    return tr("منها ضريبة") + ": " + formatAmount(tax);
}

std::string GroupedVoucherState::entryText() const {
    return tr(isReceipt_ ? "القيد: من حـ/ الصندوق بالمجموع  إلى حـ/ كل سطر بمبلغه"
                         : "القيد: من حـ/ كل سطر بمبلغه  إلى حـ/ الصندوق بالمجموع");
}

// A line counts as soon as it holds anything, even when it could not be saved; a description of
// blanks does not count. After a successful save both are empty again and this returns false.
bool GroupedVoucherState::hasUnsavedChanges() const {
    if (!trimmed(description).empty()) return true;
    for (const auto& l : lines_)
        if (!l.blank()) return true;
    return false;
}

std::vector<GroupedVoucherLineInput> GroupedVoucherState::inputsOf(const std::vector<GroupedVoucherLine>& valid) const {
    std::vector<GroupedVoucherLineInput> inputs;
    for (const auto& l : valid)
        inputs.push_back({.accountId = l.account && l.account->id ? *l.account->id : 0,
                          .amount = amountOf(l.amount),
                          .note = l.note,
                          .taxRate = amountOf(l.taxRate),
                          .costCenterId = l.costCenterId});
    return inputs;
}

// Runs the checks in order and stops at the first that fails, with nothing written and saving_
// untouched. A true result means only that the job was handed to the runner; whether the voucher
// was saved comes later through the toast.
bool GroupedVoucherState::saveGroupedVoucherForm() {
    if (saving_) return false;
    auto refuse = [this](const std::string& text) {
        if (toast_) toast_(text, true);
        return false;
    };
    // The menu only hides the screen; the right is tested again where the voucher is written.
    if (!context_.allowed("vouchers.edit")) return refuse(std::string(kNoVouchersEditRight));
    if (!cashAccount_ || !cashAccount_->id) return refuse("حدّد حساب الصندوق أو المصرف");
    const auto valid = validLines();
    if (valid.empty()) return refuse("أدخل سطراً واحداً على الأقل بحسابه ومبلغه");
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (isGroupedHalfFilledLine(lines_[i]))
            return refuse(fillPlaceholders("السطر {} ناقص — الحساب والمبلغ معاً، أو احذفه", {std::to_string(i + 1)}));
    auto normalised = normalizeDateText(dateText);
    if (!normalised) return refuse(invalidDateMessage(dateText));
    // The normalised date goes back into the form before the lock test, so the test, the journal
    // and the screen use the same text.
    dateText = *normalised;
    if (isDateLocked(context_.settingOr("system.lock_date"), dateText)) return refuse(std::string(kLockedPeriodSave));

    // Set until one of the continuations clears it; meanwhile a second call returns false at the
    // top.
    saving_ = true;
    notify();
    std::weak_ptr<bool> alive = alive_;
    // The job works on copies taken now, so edits made while it runs do not reach the voucher
    // being written.
    const auto inputs = inputsOf(valid);
    const bool receipt = isReceipt_;
    bool anyRate = false;
    for (const auto& in : inputs) anyRate = anyRate || in.taxRate > kNoVatRateAtOrBelow;
    runner_([this, alive, gateway = gateway_, context = context_, inputs, receipt, anyRate,
             cashId = *cashAccount_->id, date = dateText, descriptionText = description, userId = userId_]() -> UiContinuation {
        try {
            DataGateway& db = requireGateway(gateway);
            AccountService accounts(gateway, context);
            std::optional<std::int64_t> vatAccountId;
            // The VAT account is looked up only when some line has a rate. If it is not found,
            // vatAccountId stays empty and saveGroupedVoucher refuses with its own message, which
            // reaches the toast below.
            if (anyRate) {
                auto vat = accounts.findAccountByCode(receipt ? context.settingOr("acc.vat_sales", "224")
                                                              : context.settingOr("acc.vat_purchase", "124"));
                if (vat) vatAccountId = vat->id;
            }
            const auto shiftId = openShiftId(db, context.settingOr("device.code"));
            // Planned from the same inputs that are posted, so each account's settlements are
            // drawn from the net it receives.
            const InvoiceAllocation plan = groupedVoucherAllocationPlan(db, receipt, inputs);
            JournalService journals(gateway, context);
            // One transaction spans both writes, since the collections carry the id of the journal
            // just created and belong with it.
            const std::int64_t journalId = db.transaction([&] {
                auto id = saveGroupedVoucher(journals, db, cashId, date, descriptionText, receipt, inputs, shiftId,
                                             vatAccountId, userId);
                recordInvoiceCollections(db, id, plan, date);
                return id;
            });
            std::string docNo, entryNo;
            // The save returns only the id, so the numbers for the message are read back from the
            // journal row.
            auto numbers = db.query("SELECT doc_no, entry_no FROM journals WHERE id = ?", {journalId});
            if (!numbers.empty()) {
                docNo = numbers.front().text("doc_no");
                entryNo = numbers.front().text("entry_no");
            }
            context.writeAudit("save_voucher", "journals", journalId, "");
            return [this, alive, docNo, entryNo, journalId] {
                if (alive.expired()) return;
                // From here the state points at the saved journal, so the form can be emptied
                // without losing what there is to print.
                lastSavedJournalId_ = journalId;
                std::string text = entryNo.empty()
                                       ? fillPlaceholders("تم حفظ السند رقم {}", {docNo})
                                       : fillPlaceholders("تم حفظ السند رقم {} — قيده رقم {}", {docNo, entryNo});
                if (toast_) toast_(text, false);
                // The form is made ready for the next one; printing now prints the saved journal.
                loadPreviews();
                // The date and the cash account stay as they are for the next voucher; only the
                // lines and the description are emptied.
                resetLines();
                description.clear();
                // Cleared before bump(), so a listener that redraws on the notification finds the
                // form ready for input.
                saving_ = false;
                bump();
            };
        } catch (const std::exception& e) {
            std::string text = errorText(e);
            // The lines and the description are not touched, so the user can correct them and save
            // again.
            return [this, alive, text] {
                if (alive.expired()) return;
                if (toast_) toast_(text, true);
                saving_ = false;
                notify();
            };
        }
    });
    return true;
}

// Builds the sheet from the form alone, without the database. Tax gets no line of its own: 115 at
// 15 appears as 115 on its account, whereas the saved journal splits it into 100 and 15.
JournalEntrySheet GroupedVoucherState::formSheet() const {
    JournalEntrySheet sheet;
    sheet.title = isReceipt_ ? "سند قبض" : "سند صرف";
    sheet.date = dateText;
    sheet.description = description;
    sheet.type = title();
    double total = 0;
    std::vector<JournalSheetLine> counter;
    for (const GroupedVoucherLine& line : validLines()) {
        // Each amount is rounded before it is added, so the cash total equals the sum of the
        // printed lines.
        const double amount = roundToCents(parseAmountText(line.amount).value_or(0));
        total += amount;
        // Dereferencing the account relies on validLines(), which lets no line through without
        // one.
        JournalSheetLine l{line.account->code, line.account->name, line.note, 0, 0};
        (isReceipt_ ? l.credit : l.debit) = amount;
        counter.push_back(std::move(l));
    }
    // With no cash account chosen the sheet still gets its balancing line, with an empty code and
    // name.
    JournalSheetLine cash{cashAccount_ ? cashAccount_->code : std::string(), cashAccount_ ? cashAccount_->name : std::string(),
                          description, 0, 0};
    (isReceipt_ ? cash.debit : cash.credit) = total;
    if (isReceipt_) sheet.lines.push_back(cash);
    sheet.lines.insert(sheet.lines.end(), counter.begin(), counter.end());
    if (!isReceipt_) sheet.lines.push_back(cash);
    sheet.signatures = isReceipt_ ? std::vector<std::string>{"المحاسب", "المستلم", "المدير"}
                                  : std::vector<std::string>{"المحاسب", "اسم المستلم", "المدير"};
    return sheet;
}

// Goes through validInputs(), so the plan follows the lines a save would post and ignores
// half-filled ones.
InvoiceAllocation groupedVoucherAllocationPlan(const GroupedVoucherState& state) {
    return groupedVoucherAllocationPlan(requireGateway(state.gateway()), state.isReceipt(), state.validInputs());
}

// Queries directly on the calling thread, not through the runner, so the caller waits for the
// result.
std::vector<Account> GroupedVoucherState::searchLeafAccounts(const std::string& text) const {
    return AccountService(gateway_, context_).searchAccounts(text, true);
}

}  // namespace tesvar
