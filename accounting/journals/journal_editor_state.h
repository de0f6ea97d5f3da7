#pragma once
// The journal entry editor as plain state: the voucher being edited, the text of every field, the rules
// that enable the controls, navigation among journals of one type, the opening-balances mode and the save.
// The screen draws this state and forwards input; questions to the user (discard unsaved changes?) come
// back through a callback, so tests answer them directly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/costcenters/cost_center.h"
#include "accounting/journals/journal_voucher.h"
#include "accounting/ledger/account.h"
#include "database/gateway/sql_value.h"
#include "core/state/shortcuts.h"

namespace tesvar {

class DataGateway;
class JournalService;
class AccountService;
class CostCenterService;

inline constexpr std::string_view kDiscardJournalTitle = "تنبيه";
inline constexpr std::string_view kDiscardJournalMessage = "في القيد تعديلٌ لم يُحفظ — أتتركه؟";
inline constexpr std::string_view kDiscardJournalConfirm = "اتركه";
inline constexpr std::string_view kNoValidLines = "أضف أسطراً للسند";
inline constexpr std::string_view kAccountPrompt = "يرجى الاختيار";
inline constexpr std::string_view kAccountPickerTitle = "اختيار حساب";

// The three text fields of one line.
struct JournalLineFields {
    std::string debit;
    std::string credit;
    std::string note;
};

struct JournalEditorToast {
    std::string text;
    bool error = false;
};

// The balance status above the lines.
struct JournalBalanceStatus {
    bool balanced = true;
    // Balanced over lines that all have their account, with at least one amount: only then is it shown as
    // "موازن" (an amount typed without its account is "سطر بمبلغ بلا حساب", an empty journal "لا مبالغ بعد").
    bool complete = true;
    std::string label;  // "موازن" / "غير موازن"
    double totalDebit = 0;
    double totalCredit = 0;
    // Only when not balanced: "الفرق (يُكمَّل دائناً)" or "الفرق (يُكمَّل مديناً)", and the absolute imbalance.
    std::string differenceLabel;
    double difference = 0;
};

// What the printout shows of the form, saved or not.
struct JournalSheetLine {
    std::string accountCode;
    std::string accountName;
    std::string description;
    double debit = 0;
    double credit = 0;
};

struct JournalEntrySheet {
    std::string title;
    std::string number;
    std::string entryNumber;
    std::string date;
    std::string type;
    std::string reference;
    std::string description;
    std::string commercialRegistration;
    std::string createdBy;
    std::vector<JournalSheetLine> lines;
    std::vector<std::string> signatures;
};

// The banner of the opening mode.
struct OpeningBanner {
    bool current = false;  // the saved opening journal is shown ("opening-current")
    std::string text;
};

class JournalEditorState {
public:
    struct Options {
        std::string sourceType = "manual";
        std::optional<std::int64_t> journalId;
        std::function<void()> onSaved;
        std::optional<std::int64_t> userId;  // the signed-in user; none when nobody is signed in
    };
    // Asked before unsaved changes are dropped; true lets them go.
    using ConfirmDiscard = std::function<bool()>;

    JournalEditorState(DataGateway* gateway, LedgerContext context, Options options);
    ~JournalEditorState();
    JournalEditorState(const JournalEditorState&) = delete;
    JournalEditorState& operator=(const JournalEditorState&) = delete;

    // The start of the editor: the journal to load, or five blank lines (and, in opening mode, the latest
    // opening journal while the form is still untouched); then the cost centres and branches.
    void start();

    const std::string& sourceType() const { return options_.sourceType; }
    bool openingMode() const { return options_.sourceType == "opening"; }
    // The voucher's own type while it is stored, else the screen's.
    std::string effectiveSourceType() const;

    const JournalVoucher& voucher() const { return voucher_; }
    const std::vector<JournalLineFields>& lineFields() const { return fields_; }
    std::size_t lineCount() const { return voucher_.lines.size(); }

    // Header fields, owned here; the screen writes what is typed.
    std::string referenceText;
    std::string dateText;
    std::string noteText;
    std::string gotoText;

    const std::vector<CostCenter>& costCenters() const { return costCenters_; }
    const Rows& branches() const { return branches_; }
    bool saving() const { return saving_; }
    int changeCounter() const { return changeCounter_; }

    // ---- Rules of the controls ----
    bool canEdit() const;
    bool saveEnabled() const { return canEdit() && !saving_; }
    bool addLineEnabled() const { return canEdit(); }
    bool printEnabled() const { return !journalValidLines(voucher_).empty(); }
    bool nextEnabled() const { return hasId(); }
    bool newShown() const;
    bool deleteLineEnabled() const { return voucher_.lines.size() > 1; }
    bool branchColumnShown() const { return branches_.size() > 1; }
    bool costCenterShown() const { return !costCenters_.empty(); }
    bool balanceButtonShown() const { return openingMode(); }
    bool balanceEnabled() const { return canEdit() && !balanced(); }
    // The lines balance in the halalas the ledger stores: each amount rounded to halalas once, as the
    // balancing line and the save take it (a debit of 1.005 is balanced by a credit of 1.01).
    bool balanced() const;
    // The balance key (acc.key_balance, default ctrl+=); none without journals.edit or when the setting
    // cannot be read.
    std::optional<ShortcutActivator> balanceKey() const;
    std::string headerTitle() const { return openingMode() ? "قيد افتتاحي" : "قيد يومية"; }
    JournalBalanceStatus balanceStatus() const;
    std::optional<OpeningBanner> openingBanner() const;

    // ---- Lines ----
    void setLineDebitText(std::size_t index, const std::string& text);
    void setLineCreditText(std::size_t index, const std::string& text);
    void setLineNote(std::size_t index, const std::string& text);
    // Does nothing without journals.edit.
    void setLineAccount(std::size_t index, const Account& account);
    void setLineBranch(std::size_t index, std::optional<std::int64_t> branchId);
    void setLineCostCenter(std::size_t index, std::optional<std::int64_t> costCenterId);
    // The header's cost centre: the first line's; choosing one sets it on every line.
    std::optional<std::int64_t> headerCostCenter() const;
    void setHeaderCostCenter(std::optional<std::int64_t> costCenterId);
    void addLine();
    void removeLine(std::size_t index);
    // "code - name", or the prompt when the line has no account.
    std::string accountCellText(std::size_t index) const;
    // The picker's search: leaf accounts only.
    std::vector<Account> searchAccounts(const std::string& text);

    // ---- Unsaved changes ----
    std::string journalFingerprint() const;
    bool hasUnsavedChanges() const { return journalFingerprint() != fingerprint_; }
    bool confirmDiscardJournalChanges(const ConfirmDiscard& confirm) const;

    // ---- Navigation ----
    void goToNumber(const ConfirmDiscard& confirm);
    void goPrevious(const ConfirmDiscard& confirm);
    void goNext(const ConfirmDiscard& confirm);
    void newJournal(const ConfirmDiscard& confirm);

    // ---- Opening balances ----
    // True when the journal was balanced by a new balancing line.
    bool balanceOpeningJournal();

    // ---- Save, in three steps so the screen can write on a worker ----
    // The checks and the voucher to write, its amounts rounded to halalas, or none after a refusal (toast
    // set). Sets the saving flag.
    std::optional<JournalVoucher> beginSave();
    // Writes the voucher; runs on any thread and touches nothing of this state.
    static std::int64_t writeVoucher(DataGateway* gateway, const LedgerContext& context, JournalVoucher& voucher,
                                     std::optional<std::int64_t> userId);
    // After a successful write: the callback, the toast, the audit row and the form for the next journal.
    void finishSave(const JournalVoucher& saved);
    // After a failed write: the error toast; the form keeps what was entered.
    void failSave(const std::string& errorText);
    // All three at once (on the calling thread). True when saved.
    bool saveJournalEntry();

    DataGateway* gateway() const { return gateway_; }
    const LedgerContext& context() const { return context_; }
    std::optional<std::int64_t> userId() const { return options_.userId; }

    // ---- Printing ----
    JournalEntrySheet printJournalEntry() const;

    // The last message for the user; taking it clears it.
    std::optional<JournalEditorToast> takeToast();
    const std::optional<JournalEditorToast>& toast() const { return toast_; }

private:
    bool hasId() const { return voucher_.id && *voucher_.id != 0; }
    JournalService& journals();
    AccountService& accounts();
    CostCenterService& costCenterService();
    void appendBlankLines(int count);
    void syncFieldsToLines();
    void rebuildFieldsFromLines();
    bool loadJournal(std::int64_t id);
    void resetToNew(bool keepDate);
    void storeFingerprint() { fingerprint_ = journalFingerprint(); }
    void navigate(bool previous, const ConfirmDiscard& confirm);
    bool rebalance(bool withToast);
    void setToast(std::string text, bool error) { toast_ = JournalEditorToast{std::move(text), error}; }
    std::string fingerprintOf(const std::string& date, const std::string& ref, const std::string& note,
                              const JournalVoucher& voucher) const;

    DataGateway* gateway_;
    LedgerContext context_;
    Options options_;
    JournalVoucher voucher_;
    std::vector<JournalLineFields> fields_;
    std::vector<CostCenter> costCenters_;
    Rows branches_;
    bool saving_ = false;
    int changeCounter_ = 0;
    std::string fingerprint_;
    std::string savingFingerprint_;
    std::optional<JournalEditorToast> toast_;
    std::unique_ptr<JournalService> journals_;
    std::unique_ptr<AccountService> accounts_;
    std::unique_ptr<CostCenterService> costCenterService_;
};

}  // namespace tesvar
