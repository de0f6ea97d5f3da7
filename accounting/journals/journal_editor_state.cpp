/*
 * Holds a journal voucher while it is typed, loaded, balanced and saved. The setters write each
 * typed text to fields_ and its parsed value to voucher_.lines, two vectors paired by index.
 * Loading, resetting and rebalancing rewrite the lines and then the fields. A fingerprint of the
 * form, stored at each clean point, is compared with a fresh one to detect unsaved changes. Saving
 * runs beginSave, writeVoucher, then finishSave or failSave, with saving_ refusing a second start
 * in between. Outcomes reach the user through a single toast slot, so a later message replaces an
 * earlier one.
 */
#include "accounting/journals/journal_editor_state.h"

#include <cmath>
#include <cstdio>

#include "core/text/translation.h"
#include "accounting/common/amounts.h"
#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "accounting/journals/journal_service.h"
#include "accounting/journals/opening_balances.h"
#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

constexpr int kBlankLinesOfNewJournal = 5;
// Spare rows on top of the stored ones: a journal with 3 lines opens with 5 rows.
constexpr int kBlankLinesAfterLoad = 2;

// Equality of fingerprints only: a fixed, exact form of the amount.
std::string fingerprintAmount(double value) {
    char buffer[64];
    // Six decimals give the same amount the same text each time, so 1.5 is "1.500000" whether it
    // was typed as 1.5 or 1.50.
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

// Zero becomes an empty field, so the unused side of a line stays blank after a load or a
// rebalance.
std::string fieldAmount(double value) { return value == 0 ? std::string() : formatAmount(value); }

}  // namespace

// The fingerprint is taken last because it reads dateText, which is filled here from the fresh
// voucher. An empty source type counts as "manual".
JournalEditorState::JournalEditorState(DataGateway* gateway, LedgerContext context, Options options)
    : gateway_(gateway), context_(std::move(context)), options_(std::move(options)), voucher_(initJournalVoucher()) {
    if (options_.sourceType.empty()) options_.sourceType = "manual";
    voucher_.source_type = options_.sourceType;
    dateText = voucher_.doc_date;
    storeFingerprint();
}

// Defined here because the header only forward-declares the services, and destroying their
// unique_ptrs needs the complete types.
JournalEditorState::~JournalEditorState() = default;

// Created on first use and kept for the life of the editor. The service is unsynchronised shared
// state, which is why writeVoucher builds its own.
JournalService& JournalEditorState::journals() {
    if (!journals_) journals_ = std::make_unique<JournalService>(gateway_, context_);
    return *journals_;
}

AccountService& JournalEditorState::accounts() {
    if (!accounts_) accounts_ = std::make_unique<AccountService>(gateway_, context_);
    return *accounts_;
}

CostCenterService& JournalEditorState::costCenterService() {
    if (!costCenterService_) costCenterService_ = std::make_unique<CostCenterService>(gateway_, context_);
    return *costCenterService_;
}

// Three separate try blocks: a failed journal load shows a toast, while failed cost centres or
// branches just leave an empty list, which hides their controls. None of them stops the next.
void JournalEditorState::start() {
    try {
        if (options_.journalId) {
            loadJournal(*options_.journalId);
        } else {
            appendBlankLines(kBlankLinesOfNewJournal);
            storeFingerprint();
            if (openingMode()) {
                // Taken before the query and compared after it, so the latest opening journal
                // replaces the form only if nothing was entered meanwhile and no stored journal is
                // shown.
                const std::string before = fingerprint_;
                auto latest = journals().findAdjacentJournal(std::string(kOpeningSourceType), true);
                if (latest && !hasId() && journalFingerprint() == before) loadJournal(*latest);
            }
        }
    } catch (...) {
        setToast(currentErrorText(), true);
    }
    try {
        costCenters_ = costCenterService().listCostCenters();
    } catch (...) {
        costCenters_.clear();
    }
    try {
        branches_ = accounts().listBranches();
    } catch (...) {
        branches_.clear();
    }
}

std::string JournalEditorState::effectiveSourceType() const {
    return hasId() ? voucher_.source_type : options_.sourceType;
}

bool JournalEditorState::canEdit() const { return context_.allowed("journals.edit"); }

bool JournalEditorState::newShown() const {
    return hasId() && (options_.sourceType == "manual" || options_.sourceType == "opening");
}

std::optional<ShortcutActivator> JournalEditorState::balanceKey() const {
    if (!canEdit()) return std::nullopt;
    return parseShortcut(context_.settingOr("acc.key_balance"), "ctrl+=");
}

bool JournalEditorState::balanced() const { return journalImbalanceHalalas(voucher_) == 0; }

// Balanced alone is not enough for complete: an amount lacking its account, or no valid line at
// all, replaces the label and leaves complete false. The missing account is tested first, so its
// label wins when both hold.
JournalBalanceStatus JournalEditorState::balanceStatus() const {
    JournalBalanceStatus s;
    s.balanced = balanced();
    s.label = s.balanced ? "موازن" : "غير موازن";
    if (s.balanced) {
        bool amountWithoutAccount = false;
        for (const JournalVoucherLine& l : voucher_.lines)
            if (!l.account_id && (toHalalas(l.debit) != 0 || toHalalas(l.credit) != 0)) amountWithoutAccount = true;
        if (amountWithoutAccount) s.label = "سطر بمبلغ بلا حساب";
        else if (journalValidLines(voucher_).empty()) s.label = "لا مبالغ بعد";
        s.complete = !amountWithoutAccount && !journalValidLines(voucher_).empty();
    }
    s.totalDebit = journalTotalDebit(voucher_);
    s.totalCredit = journalTotalCredit(voucher_);
    if (!s.balanced) {
        const Halalas imbalance = journalImbalanceHalalas(voucher_);
        // The sign picks the side that is short and the amount is shown without it. Debits of
        // 100.00 against credits of 80.00 ask for a credit, with a difference of 20.00.
        s.differenceLabel = imbalance > 0 ? "الفرق (يُكمَّل دائناً)" : "الفرق (يُكمَّل مديناً)";
        s.difference = fromHalalas(imbalance < 0 ? -imbalance : imbalance);
    }
    return s;
}

std::optional<OpeningBanner> JournalEditorState::openingBanner() const {
    if (!openingMode()) return std::nullopt;
    // The voucher's own type is checked besides the id, so the "current" banner needs a stored
    // journal that really is an opening one.
    if (hasId() && voucher_.source_type == kOpeningSourceType) return OpeningBanner{true, std::string(kOpeningBannerCurrent)};
    return OpeningBanner{false, std::string(kOpeningBannerNew)};
}

// ---- Lines ----

void JournalEditorState::setLineDebitText(std::size_t index, const std::string& text) {
    if (index >= voucher_.lines.size()) return;
    auto& line = voucher_.lines[index];
    fields_[index].debit = text;
    line.debit = toDoubleOrZero(text);
    // A line carries one side only. Typing 50 as debit on a line with credit 200 sets the credit
    // to 0 and empties its field. Text that parses to 0, such as a cleared field, leaves the other
    // side alone.
    if (line.debit != 0) {
        line.credit = 0;
        fields_[index].credit.clear();
    }
    ++changeCounter_;
}

void JournalEditorState::setLineCreditText(std::size_t index, const std::string& text) {
    if (index >= voucher_.lines.size()) return;
    auto& line = voucher_.lines[index];
    fields_[index].credit = text;
    line.credit = toDoubleOrZero(text);
    if (line.credit != 0) {
        line.debit = 0;
        fields_[index].debit.clear();
    }
    ++changeCounter_;
}

void JournalEditorState::setLineNote(std::size_t index, const std::string& text) {
    if (index >= voucher_.lines.size()) return;
    fields_[index].note = text;
    // The description goes into the voucher too, since the fingerprint, the save and the printout
    // read it from there and not from fields_.
    voucher_.lines[index].description = text;
}

void JournalEditorState::setLineAccount(std::size_t index, const Account& account) {
    if (index >= voucher_.lines.size() || !canEdit()) return;
    auto& line = voucher_.lines[index];
    line.account_id = account.id;
    // Code and name are copied along with the id, so the cell text and the printout need no
    // account lookup.
    line.account_code = account.code;
    line.account_name = account.name;
    ++changeCounter_;
}

void JournalEditorState::setLineBranch(std::size_t index, std::optional<std::int64_t> branchId) {
    if (index >= voucher_.lines.size()) return;
    voucher_.lines[index].branch_id = branchId;
}

void JournalEditorState::setLineCostCenter(std::size_t index, std::optional<std::int64_t> costCenterId) {
    if (index >= voucher_.lines.size() || !canEdit()) return;
    voucher_.lines[index].cost_center_id = costCenterId;
}

// Only the first line is read, so lines with differing cost centres still show the first one's
// here.
std::optional<std::int64_t> JournalEditorState::headerCostCenter() const {
    if (voucher_.lines.empty()) return std::nullopt;
    return voucher_.lines.front().cost_center_id;
}

void JournalEditorState::setHeaderCostCenter(std::optional<std::int64_t> costCenterId) {
    // Overwrites the choice made on each existing line, blank ones included. Lines added
    // afterwards do not receive it.
    for (auto& line : voucher_.lines) line.cost_center_id = costCenterId;
}

void JournalEditorState::addLine() {
    if (!canEdit()) return;
    appendBlankLines(1);
}

void JournalEditorState::removeLine(std::size_t index) {
    // The last remaining line cannot be removed, because deleteLineEnabled() needs more than one.
    if (index >= voucher_.lines.size() || !deleteLineEnabled()) return;
    voucher_.lines.erase(voucher_.lines.begin() + static_cast<std::ptrdiff_t>(index));
    // The same index must go from both vectors. Otherwise every later line would show the texts of
    // its neighbour.
    fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(index));
    ++changeCounter_;
}

std::string JournalEditorState::accountCellText(std::size_t index) const {
    if (index >= voucher_.lines.size()) return {};
    const auto& line = voucher_.lines[index];
    // An id of 0 counts as no account, the same as an empty optional.
    if (!line.account_id || *line.account_id == 0) return std::string(kAccountPrompt);
    return line.account_code + " - " + line.account_name;
}

std::vector<Account> JournalEditorState::searchAccounts(const std::string& text) {
    return accounts().searchAccounts(text, true);
}

// New lines go to the end, so existing lines keep their index and their typed text.
void JournalEditorState::appendBlankLines(int count) {
    for (int i = 0; i < count; ++i) voucher_.lines.emplace_back();
    syncFieldsToLines();
}

void JournalEditorState::syncFieldsToLines() {
    // As many field sets as lines: missing ones come empty, surplus ones go from the end.
    fields_.resize(voucher_.lines.size());
}

// Replaces the typed texts with formatted amounts. Needed whenever lines change other than through
// the setters, as after a load or a rebalance.
void JournalEditorState::rebuildFieldsFromLines() {
    fields_.clear();
    for (const auto& line : voucher_.lines) fields_.push_back({fieldAmount(line.debit), fieldAmount(line.credit), line.description});
    ++changeCounter_;
}

// ---- Unsaved changes ----

std::string JournalEditorState::fingerprintOf(const std::string& date, const std::string& ref, const std::string& note,
                                              const JournalVoucher& voucher) const {
    std::string out = date + "\n" + trimmed(ref) + "\n" + trimmed(note);
    // Only valid lines count, so adding or removing blank rows is no unsaved change. The id is
    // dereferenced unchecked, which relies on journalValidLines returning only lines with an
    // account.
    for (const auto& line : journalValidLines(voucher))
        out += "\n" + std::to_string(*line.account_id) + "|" + fingerprintAmount(line.debit) + "|" +
               fingerprintAmount(line.credit) + "|" + line.description;
    return out;
}

std::string JournalEditorState::journalFingerprint() const {
    return fingerprintOf(dateText, referenceText, noteText, voucher_);
}

bool JournalEditorState::confirmDiscardJournalChanges(const ConfirmDiscard& confirm) const {
    if (!hasUnsavedChanges()) return true;
    // An empty callback counts as a refusal, so changes are never dropped without an explicit yes.
    return confirm && confirm();
}

// ---- Navigation ----

bool JournalEditorState::loadJournal(std::int64_t id) {
    auto loaded = journals().loadJournalVoucher(id);
    if (!loaded) {
        appendBlankLines(kBlankLinesOfNewJournal);
        return false;
    }
    voucher_ = std::move(*loaded);
    rebuildFieldsFromLines();
    appendBlankLines(kBlankLinesAfterLoad);
    referenceText = voucher_.ref_no.value_or("");
    dateText = voucher_.doc_date;
    noteText = voucher_.description;
    gotoText = voucher_.doc_no;
    // Must follow the header texts and the lines, or the journal just loaded would at once count
    // as changed.
    storeFingerprint();
    return true;
}

void JournalEditorState::goToNumber(const ConfirmDiscard& confirm) {
    const std::string number = trimmed(gotoText);
    if (number.empty()) return;
    try {
        // The lookup comes before the discard question, so a number that does not exist gives a
        // message and leaves the form as it is. The search stays within the type of the journal
        // shown.
        std::optional<std::int64_t> id = journals().findJournalIdByNumber(effectiveSourceType(), number);
        if (!id) {
            setToast(fillPlaceholders("لا قيدَ برقم {}", {number}), false);
            return;
        }
        if (confirmDiscardJournalChanges(confirm)) loadJournal(*id);
    } catch (...) {
        setToast(currentErrorText(), true);
    }
}

void JournalEditorState::navigate(bool previous, const ConfirmDiscard& confirm) {
    try {
        // An unsaved form passes no id. Going back from it then asks for the same journal that
        // start() looks up as the latest of its type.
        auto id = journals().findAdjacentJournal(effectiveSourceType(), previous,
                                                 hasId() ? voucher_.id : std::optional<std::int64_t>());
        if (!id) {
            setToast(previous ? "لا قيدَ قبله" : "لا قيدَ بعده", false);
            return;
        }
        if (confirmDiscardJournalChanges(confirm)) loadJournal(*id);
    } catch (...) {
        setToast(currentErrorText(), true);
    }
}

void JournalEditorState::goPrevious(const ConfirmDiscard& confirm) { navigate(true, confirm); }

void JournalEditorState::goNext(const ConfirmDiscard& confirm) {
    if (!nextEnabled()) return;
    navigate(false, confirm);
}

// Turns the form into an unsaved voucher of the screen's type. With keepDate the date stays, so
// after a save the next entry continues on the same day; otherwise it becomes today.
void JournalEditorState::resetToNew(bool keepDate) {
    voucher_.id.reset();
    voucher_.doc_no.clear();
    voucher_.ref_no.reset();
    voucher_.entry_no.reset();
    voucher_.description.clear();
    voucher_.source_type = options_.sourceType;
    voucher_.branch_id.reset();
    voucher_.shift_id.reset();
    voucher_.currency_id.reset();
    voucher_.rate = 1.0;
    voucher_.lines.clear();
    fields_.clear();
    referenceText.clear();
    noteText.clear();
    gotoText.clear();
    if (!keepDate) dateText = todayIsoDate();
    voucher_.doc_date = dateText;
    appendBlankLines(kBlankLinesOfNewJournal);
    ++changeCounter_;
    // Last, so the empty form becomes the new clean point and leaving it raises no discard
    // question.
    storeFingerprint();
}

void JournalEditorState::newJournal(const ConfirmDiscard& confirm) {
    if (!newShown()) return;
    if (!confirmDiscardJournalChanges(confirm)) return;
    resetToNew(false);
}

// ---- Opening balances ----

bool JournalEditorState::rebalance(bool withToast) {
    std::optional<std::int64_t> account;
    try {
        account = findOpeningBalanceAccount(accounts(), context_);
    } catch (...) {
        setToast(currentErrorText(), true);
        return false;
    }
    if (!account) {
        setToast(missingOpeningAccountMessage(context_), true);
        return false;
    }
    rebalanceOnOpeningAccount(voucher_.lines, *account);
    // The new line shows its account like a picked one.
    try {
        if (auto a = accounts().findAccountById(*account)) {
            // Takes the last line as the balancing one. A failed lookup is swallowed because the
            // amounts are already balanced and only the displayed code and name would be lacking.
            voucher_.lines.back().account_code = a->code;
            voucher_.lines.back().account_name = a->name;
        }
    } catch (...) {
    }
    rebuildFieldsFromLines();
    if (withToast) setToast(std::string(kOpeningBalancedToast), false);
    return true;
}

bool JournalEditorState::balanceOpeningJournal() {
    if (!canEdit()) return false;
    if (balanced()) return false;
    return rebalance(true);
}

// ---- Save ----

std::optional<JournalVoucher> JournalEditorState::beginSave() {
    if (saving_) return std::nullopt;
    if (!canEdit()) {
        setToast(std::string(kNoJournalsEditRight), true);
        return std::nullopt;
    }
    const auto valid = journalValidLines(voucher_);
    if (valid.empty()) {
        setToast(std::string(kNoValidLines), true);
        return std::nullopt;
    }
    if (openingMode()) {
        // Checked before rebalancing, so a journal whose amounts are all zero is refused and gets
        // no balancing line.
        if (isZeroAmount(journalTotalDebit(voucher_) + journalTotalCredit(voucher_))) {
            setToast(std::string(kOpeningAmountsMissing), true);
            return std::nullopt;
        }
        // The balancing line is added to the form itself and stays there even if a later check,
        // such as the lock date, refuses the save. A failed rebalance has already set its toast.
        if (!balanced() && !rebalance(false)) return std::nullopt;
    }
    if (!balanced()) {
        setToast(fillPlaceholders("القيد غير متوازن — الفرق {}", {formatHalalas(journalImbalanceHalalas(voucher_))}), true);
        return std::nullopt;
    }
    auto date = normalizeDateText(dateText);
    if (!date) {
        setToast(invalidDateMessage(dateText), true);
        return std::nullopt;
    }
    // The normalized date goes back into the field, so the form, the fingerprint and the stored
    // voucher agree on one text.
    dateText = *date;
    if (isDateLocked(context_.settingOr("system.lock_date"), *date)) {
        setToast(std::string(kLockedPeriodSave), true);
        return std::nullopt;
    }
    saving_ = true;
    voucher_.doc_date = dateText;
    const std::string ref = trimmed(referenceText);
    voucher_.ref_no = ref.empty() ? std::nullopt : std::optional<std::string>(ref);
    if (!hasId()) voucher_.source_type = options_.sourceType;
    // A note of spaces only gets the default text for the mode. The default goes into the voucher
    // alone and noteText stays as typed.
    voucher_.description = !trimmed(noteText).empty() ? noteText : (openingMode() ? "قيد افتتاحي" : "قيد يومية");
    // Remembers the form as it is sent. Edits made while the write runs differ from it and so
    // still count as unsaved afterwards.
    savingFingerprint_ = journalFingerprint();
    // The journal goes to the ledger in the halalas it was tested and balanced in: each typed amount is
    // rounded once, so whatever balances here (the balancing line included) balances there.
    JournalVoucher prepared = voucher_;
    // Only the copy is rounded: a typed 10.006 is sent as 10.01 while voucher_ keeps 10.006.
    for (auto& line : prepared.lines) {
        line.debit = roundToHalalas(line.debit);
        line.credit = roundToHalalas(line.credit);
    }
    return prepared;
}

std::int64_t JournalEditorState::writeVoucher(DataGateway* gateway, const LedgerContext& context, JournalVoucher& voucher,
                                              std::optional<std::int64_t> userId) {
    // A service of its own keeps this independent of the editor's lazily created one. The voucher
    // is passed by reference, and finishSave then reads the numbers from that same object.
    return JournalService(gateway, context).saveJournalVoucher(voucher, userId);
}

void JournalEditorState::finishSave(const JournalVoucher& saved) {
    // Asked of the form's own voucher, of which the write received only a copy, so a first save
    // still has no id here.
    const bool existing = hasId();
    const std::string docNo = saved.doc_no;
    const auto id = saved.id;
    // The journal is stored whatever the caller's refresh does: a failing callback is reported, but the form
    // still moves on as after any save, so a second press cannot store the same journal twice.
    std::optional<std::string> callbackError;
    try {
        if (options_.onSaved) options_.onSaved();
    } catch (...) {
        callbackError = currentErrorText();
    }
    if (callbackError) {
        setToast(*callbackError, true);
    } else if (existing) {
        setToast(fillPlaceholders("حُفظ تعديل القيد رقم {}", {docNo}), false);
    } else {
        setToast(fillPlaceholders(openingMode() ? "تم حفظ قيد افتتاحي رقم {}" : "تم حفظ قيد يومية رقم {}", {docNo}), false);
    }
    context_.writeAudit(existing ? "edit_journal" : "save_journal", "journals", id, "");
    if (existing) {
        // The stored journal as written: its numbers, date and the lines the service kept.
        voucher_.doc_no = saved.doc_no;
        voucher_.entry_no = saved.entry_no;
        voucher_.doc_date = saved.doc_date;
        voucher_.branch_id = saved.branch_id;
        voucher_.rate = saved.rate;
        // The fingerprint from beginSave and not a fresh one, which would mark edits typed during
        // the write as saved.
        fingerprint_ = savingFingerprint_;
    } else {
        // A new journal leaves the form after saving, so the next save creates another one. The
        // date is kept for it.
        resetToNew(true);
    }
    saving_ = false;
}

// Clearing the flag allows another attempt, with lines and header texts untouched.
void JournalEditorState::failSave(const std::string& errorText) {
    saving_ = false;
    setToast(errorText, true);
}

bool JournalEditorState::saveJournalEntry() {
    auto prepared = beginSave();
    if (!prepared) return false;
    try {
        writeVoucher(gateway_, context_, *prepared, options_.userId);
    } catch (...) {
        failSave(currentErrorText());
        return false;
    }
    // Outside the try, so an error after the journal is stored is not reported as a failed write.
    finishSave(*prepared);
    return true;
}

// ---- Printing ----

JournalEntrySheet JournalEditorState::printJournalEntry() const {
    JournalEntrySheet sheet;
    sheet.title = "سند قيد";
    sheet.number = voucher_.doc_no;
    sheet.date = dateText;
    sheet.type = "قيد اليومية";
    sheet.reference = trimmed(referenceText);
    sheet.description = trimmed(noteText);
    for (const auto& l : journalValidLines(voucher_))
        sheet.lines.push_back({l.account_code, l.account_name, l.description, l.debit, l.credit});
    sheet.signatures = {"المحاسب", "المدير المالي", "المدير العام"};
    return sheet;
}

std::optional<JournalEditorToast> JournalEditorState::takeToast() {
    auto t = std::move(toast_);
    // A moved-from optional still holds a value, so without the reset the toast would be delivered
    // again with unspecified text.
    toast_.reset();
    return t;
}

}  // namespace tesvar
