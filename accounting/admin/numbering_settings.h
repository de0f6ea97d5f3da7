#pragma once
// The document numbering settings and their screen as plain state: the sequence every document kind uses on
// this device and branch, setting a sequence's prefix and next number without falling back onto numbers
// already used, the per-branch and per-device switches, and numbering the journals of receipt and payment
// vouchers saved before such journals were numbered.
//
// Numbers themselves are always taken through DocumentNumbering. Every write here needs settings.edit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/ledger/account_card_state.h"  // CardToast

namespace tesvar {

class DataGateway;
class SettingsStore;

struct NumberingKind {
    std::string kind;
    std::string label;
};
// The seventeen document kinds in screen order with their labels.
const std::vector<NumberingKind>& numberingKinds();

struct NumberingRow {
    std::string name;  // the sequence this device and branch resolve the kind to
    std::string label;
    std::string prefix;
    std::int64_t next_no = 1;
    bool used = false;  // a sequences row of that name exists
};

// The document kind of a sequence name: the part before the first "@" or "#".
std::string sequenceKindOf(std::string_view name);

// None for an empty trimmed text; the stored form of a valid date; else ValidationError with the
// invalid-date message.
std::optional<std::string> requireDateText(const std::optional<std::string>& text);

struct VoucherRenumbering {
    std::int64_t count = 0;
    std::string first;
    std::string last;
};

class NumberingSettingsService {
public:
    // The store gives the open company, this device's code and the working branch.
    NumberingSettingsService(SettingsStore& store, LedgerContext context);

    bool perTerminal() const;
    bool perBranch() const;
    std::vector<NumberingRow> numberingRows();

    // The highest number already used by documents of the sequence's kind whose number starts with the
    // prefix (all of them for an empty prefix), read after the prefix as an integer; 0 when none.
    std::int64_t highestUsedNumber(std::string_view sequenceName, std::string_view prefix);

    // Sets the prefix and next number of a sequence; returns the confirmation text. Refusals are
    // ValidationError and write nothing.
    std::string saveNumberingRow(const NumberingRow& row, const std::string& typedPrefix, const std::string& typedNext);

    // Return the confirmation text.
    std::string setPerBranchNumbering(bool on);
    std::string setPerTerminalNumbering(bool on);

    // Receipt and payment journals without a journal number, from the date when given.
    std::int64_t countUnnumberedVouchers(const std::optional<std::string>& fromDate = std::nullopt);
    // The number the next journal would get from the company-wide journal counter.
    std::string previewJournalNumber();
    // Gives every unnumbered receipt and payment journal (from the date when given, by date and id) the next
    // journal number, in one transaction; the numbers are given back when it fails. Audited.
    VoucherRenumbering renumberUnnumberedVouchers(const std::string& fromDate, std::optional<std::int64_t> userId);

private:
    DataGateway& gateway();
    void requireRight() const;
    SettingsStore& store_;
    LedgerContext context_;
};

// The dialog that edits one sequence.
struct NumberingEditorState {
    NumberingRow row;
    std::int64_t highest = 0;
    std::string prefix;
    std::string nextText;
    std::string title() const;
    // The grey line under the fields.
    std::string usedText() const;
};

// The dialog that numbers earlier voucher journals.
struct RenumberDialogState {
    std::string dateText;
    std::string firstNumber;
    std::optional<std::int64_t> count;  // none while not known
    std::optional<std::string> dateError;
    // The status line: the date error, nothing while counting, else the count sentence.
    std::string statusText() const;
    bool canRun() const { return !dateError && count && *count > 0; }
};

class NumberingSettingsScreenState {
public:
    NumberingSettingsScreenState(SettingsStore& store, LedgerContext context, std::optional<std::int64_t> userId);

    void loadNumberingRows();
    // Shows what another state of the same store loaded (the screen reads on a worker) as loaded here.
    void showLoaded(const NumberingSettingsScreenState& other);
    bool loading() const { return loading_; }
    const std::vector<NumberingRow>& rows() const { return rows_; }
    bool perTerminal() const { return perTerminal_; }
    bool perBranch() const { return perBranch_; }
    std::int64_t unnumberedVouchers() const { return unnumbered_; }

    std::string hintText() const;
    std::string nextColumnTitle() const { return perTerminal_ ? "الرقم التالي لهذا الجهاز" : "الرقم التالي"; }
    // The action of earlier voucher journals; none when there are none.
    std::optional<std::string> renumberButtonText() const;
    static std::string prefixCell(const NumberingRow& row) { return row.prefix.empty() ? "—" : row.prefix; }

    NumberingEditorState editorFor(const NumberingRow& row);
    // True when saved (rows reloaded, toast "ضُبط ترقيم …"); false with an error toast.
    bool saveEditor(const NumberingEditorState& editor);

    void setPerBranch(bool on);
    void setPerTerminal(bool on);

    RenumberDialogState renumberDialog();
    // Recounts for the dialog's date text (as it is typed).
    void recount(RenumberDialogState& dialog);
    // Runs the numbering for the dialog's date; true when it ran (toast with the range).
    bool runRenumber(const RenumberDialogState& dialog);

    const std::optional<CardToast>& toast() const { return toast_; }

private:
    SettingsStore& store_;
    NumberingSettingsService service_;
    std::optional<std::int64_t> userId_;
    bool loading_ = true;
    bool perTerminal_ = false;
    bool perBranch_ = false;
    std::int64_t unnumbered_ = 0;
    std::vector<NumberingRow> rows_;
    std::optional<CardToast> toast_;
};

}  // namespace tesvar
