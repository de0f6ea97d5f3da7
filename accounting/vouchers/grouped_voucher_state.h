#pragma once
// The grouped receipt or payment voucher screen as plain state: one cash or bank account, one line per
// counter account, the totals box, the form checks and the save. The Qt screen draws it and forwards input;
// everything that reads or writes the file goes through the runner, on a worker.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/costcenters/cost_center.h"
#include "accounting/journals/journal_book_async.h"
#include "accounting/ledger/account.h"
#include "accounting/vouchers/grouped_voucher.h"
#include "accounting/journals/journal_editor_state.h"

namespace tesvar {

class DataGateway;

struct GroupedVoucherLine {
    std::optional<Account> account;
    std::optional<std::int64_t> costCenterId;
    std::string amount;   // as typed, VAT included
    std::string taxRate;  // percentage as typed
    std::string note;

    bool blank() const { return !account && amount.empty() && taxRate.empty() && note.empty() && !costCenterId; }
};

// Has an account and an amount of a halala or more.
bool isGroupedValidLine(const GroupedVoucherLine& line);
// Not valid, but has an account or an amount of a halala or more.
bool isGroupedHalfFilledLine(const GroupedVoucherLine& line);
// The VAT contained in the line's amount.
double groupedLineIncludedTax(const GroupedVoucherLine& line);

inline constexpr std::string_view kGroupedVoucherHint =
    "المبلغ في كل سطر شامل ضريبته إن كتبت نسبتها، فتُستخرج منه إلى حساب الضريبة. وحسابُ عميلٍ أو مورّد تُسدَّد "
    "به فواتيره الأقدم أولاً كما في السند المفرد.";
// Asked before a changed, unsaved voucher is left.
inline constexpr std::string_view kGroupedVoucherLeaveQuestion = "في السند تعديلٌ لم يُحفظ — أتتركه؟";
inline constexpr std::string_view kGroupedVoucherLeaveButton = "اتركه";
inline constexpr std::string_view kGroupedVoucherLeaveTitle = "تنبيه";

class GroupedVoucherState {
public:
    using Toast = std::function<void(const std::string& text, bool error)>;

    // userId and userFullName are the signed-in user's (none and empty when nobody is signed in).
    GroupedVoucherState(DataGateway* gateway, LedgerContext context, bool isReceipt, std::optional<std::int64_t> userId,
                        BackgroundRunner runner, Toast toast = {}, std::function<void()> changed = {});
    ~GroupedVoucherState();

    bool isReceipt() const { return isReceipt_; }
    std::string title() const { return groupedVoucherTitle(isReceipt_); }
    std::string accountColumnTitle() const { return isReceipt_ ? "الحساب (المقبوض منه)" : "الحساب (المدفوع له)"; }

    // The number previews, five blank lines, the cost centres and the default cash account.
    void start();

    // --- form -----------------------------------------------------------------------------------------
    const std::optional<Account>& cashAccount() const { return cashAccount_; }
    void setCashAccount(std::optional<Account> account);
    std::string cashAccountText() const;  // "code - name" or "غير محدّد"
    std::string dateText;
    std::string description;
    const std::vector<GroupedVoucherLine>& lines() const { return lines_; }
    const std::vector<CostCenter>& costCenters() const { return costCenters_; }
    const std::string& nextVoucherNumber() const { return nextVoucherNo_; }
    const std::string& nextEntryNumber() const { return nextEntryNo_; }
    bool saving() const { return saving_; }
    int changeCounter() const { return changeCounter_; }

    void setLineAmount(std::size_t index, std::string text);
    void setLineTaxRate(std::size_t index, std::string text);
    void setLineNote(std::size_t index, std::string text);
    // Picking an account on the last line appends a blank line.
    void setLineAccount(std::size_t index, Account account);
    void setLineCostCenter(std::size_t index, std::optional<std::int64_t> costCenterId);
    // Removing the only line leaves one blank line.
    void removeLine(std::size_t index);
    void addLine();

    std::vector<GroupedVoucherLine> validLines() const;
    // The save's inputs made from the valid lines (amounts and rates read as numbers).
    std::vector<GroupedVoucherLineInput> validInputs() const { return inputsOf(validLines()); }
    DataGateway* gateway() const { return gateway_; }
    // "code - name" of a line's account, or "يرجى الاختيار".
    static std::string lineAccountText(const GroupedVoucherLine& line);
    static std::string costCenterCaption(const CostCenter& centre);

    // --- totals box ------------------------------------------------------------------------------------
    std::string lineCountText() const;
    std::string totalText() const;
    std::optional<std::string> taxText() const;  // only when the included VAT is a halala or more
    std::string entryText() const;

    // The journal of the last voucher saved on this screen; none before the first save.
    std::optional<std::int64_t> lastSavedJournalId() const { return lastSavedJournalId_; }
    // The form as it stands, as a sheet without a number: each valid line's account and amount (VAT
    // included, as typed) against the cash account's total.
    JournalEntrySheet formSheet() const;

    // True when the form holds something a user typed or picked that no save has written yet.
    bool hasUnsavedChanges() const;

    // Checks the form and, when it passes, saves on the worker. False when a check refused (the toast says
    // why) or a save is already running.
    bool saveGroupedVoucherForm();

    // The leaf accounts whose code or name holds the text (cash and bank accounts within the user's scope).
    std::vector<Account> searchLeafAccounts(const std::string& text) const;

private:
    void notify();
    void bump();
    void loadPreviews();
    void resetLines();
    std::vector<GroupedVoucherLineInput> inputsOf(const std::vector<GroupedVoucherLine>& valid) const;

    DataGateway* gateway_;
    LedgerContext context_;
    bool isReceipt_;
    std::optional<std::int64_t> userId_;
    std::optional<std::int64_t> lastSavedJournalId_;
    BackgroundRunner runner_;
    Toast toast_;
    std::function<void()> changed_;
    std::optional<Account> cashAccount_;
    std::vector<GroupedVoucherLine> lines_;
    std::vector<CostCenter> costCenters_;
    std::string nextVoucherNo_;
    std::string nextEntryNo_;
    bool saving_ = false;
    int changeCounter_ = 0;
    // Work that finishes after the state is gone shows nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The valid lines of the form, in screen order.
inline std::vector<GroupedVoucherLine> groupedValidLines(const GroupedVoucherState& state) { return state.validLines(); }
// What a save of the form would settle now: invoice id → amount. Reads the file (run it on a worker).
InvoiceAllocation groupedVoucherAllocationPlan(const GroupedVoucherState& state);

}  // namespace tesvar
