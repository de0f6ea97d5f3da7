#pragma once
// The states behind the employee file's tabs «الأجر» and «العقود» and the contract editor: what each shows,
// which buttons are enabled, the defaults of a new contract, what the editor may change, and the one save per
// press. No widgets; the views read these and run the services on a worker.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/contracts/employment_contract.h"
#include "hr/organisation/hr_settings_state.h"
#include "hr/pay/pay_lines.h"

namespace tesvar {

struct PayTabData {
    std::vector<EmployeePayLine> today;  // the pay in force today
    std::vector<EmployeePayLine> lines;  // every line, newest first
    std::vector<PayItem> activeItems;
};

class PayTabState {
public:
    PayTabState(HrContext context, std::int64_t employeeId);
    static PayTabData fetch(const HrContext& context, std::int64_t employeeId);
    void apply(PayTabData data) { data_ = std::move(data); }
    const PayTabData& data() const { return data_; }
    const HrContext& context() const { return context_; }
    std::int64_t employeeId() const { return employeeId_; }

    // hr.salary and hr.employees.
    bool mayEdit() const;
    // Today's earnings of active items; deductions and retired items left out.
    double todaysPay() const;
    static const std::vector<std::string>& lineHeaders();
    // "يسري من", "البند", "المبلغ", "السبب".
    std::vector<HrCellRow> lineRows(bool english) const;
    // "حذف سطر «item» الساري من date؟"
    static std::string deleteQuestion(const EmployeePayLine& line);

    // The writes of the tab, run on a worker over a copy of the context; the service tests the rights again. A
    // reason left blank is stored as none.
    static void addPayLine(const HrContext& context, std::int64_t employeeId, std::int64_t itemId, std::string_view dateText,
                           std::string_view reason, std::string_view amountText);
    static void deletePayLine(const HrContext& context, std::int64_t id);

private:
    HrContext context_;
    std::int64_t employeeId_;
    PayTabData data_;
};

inline constexpr const char* kContractGreen = "#1B6E4B";
inline constexpr const char* kContractAmber = "#8A6A1F";
inline constexpr const char* kContractRed = "#9A3B2E";
inline constexpr const char* kContractGrey = "#5B6672";

class ContractsTabState {
public:
    ContractsTabState(HrContext context, std::int64_t employeeId);

    // The reads and writes of the tab, run on a worker over a copy of the context; the service tests the rights
    // again.
    static std::vector<EmploymentContract> contractsOf(const HrContext& context, std::int64_t employeeId);
    static void activate(const HrContext& context, std::int64_t id);
    static EmploymentContract renew(const HrContext& context, std::int64_t id, std::string_view startText);
    static void end(const HrContext& context, std::int64_t id, std::string_view endText);
    static void deleteDraft(const HrContext& context, std::int64_t id);

    const HrContext& context() const { return context_; }
    std::int64_t employeeId() const { return employeeId_; }
    // Keeps the list and selects the given id, else the one selected before, else the newest.
    void apply(std::vector<EmploymentContract> contracts, std::optional<std::int64_t> select = std::nullopt);
    void select(int row);
    const std::vector<EmploymentContract>& contracts() const { return contracts_; }
    const EmploymentContract* selected() const;

    bool mayChange() const { return context_.allowed("hr.contracts"); }
    bool maySeePay() const { return context_.allowed("hr.salary"); }
    bool canCreate() const { return mayChange(); }
    bool canOpen() const { return selected() != nullptr; }
    bool canActivate() const;
    bool canRenew() const;
    bool canEnd() const;
    bool canDelete() const;
    bool canPrint() const { return selected() != nullptr; }

    std::vector<std::string> headers() const;
    std::vector<HrCellRow> rows(bool english) const;
    std::string activateQuestion() const;
    // The day after the selected contract's end, or today.
    std::string renewalProposal() const;
    // The selected contract's end, or today.
    std::string endProposal() const;

private:
    HrContext context_;
    std::int64_t employeeId_;
    std::vector<EmploymentContract> contracts_;
    std::optional<std::int64_t> selectedId_;
};

class ContractEditorState {
public:
    // Saves the contract (its id set on a new one), on a worker over a copy of the context.
    static std::int64_t save(const HrContext& context, EmploymentContract& contract);
    // The Qiwa status the editor's choice shows: none for a contract not yet in Qiwa.
    static std::string qiwaStatusChoice(const EmploymentContract& contract);
    // A new contract when none is given: starts on the join date (or today), probation from
    // hr.probation_days clamped to 0..180.
    ContractEditorState(HrContext context, const Employee& employee, std::optional<EmploymentContract> contract);

    EmploymentContract& contract() { return contract_; }
    const EmploymentContract& contract() const { return contract_; }
    bool isNew() const { return !contract_.id; }
    bool isDraft() const { return contract_.status == "draft"; }
    // The terms: a draft by a holder of hr.contracts. The Qiwa data and notes: any holder of hr.contracts.
    bool termsEditable() const { return isDraft() && context_.allowed("hr.contracts"); }
    bool qiwaEditable() const { return context_.allowed("hr.contracts"); }
    bool showsPay() const { return context_.allowed("hr.salary"); }
    bool showsSave() const { return context_.allowed("hr.contracts"); }
    std::string title() const;
    std::string totalText() const;

    // The typed texts of a draft's numbers, read as the editor's save reads them.
    struct Typed {
        std::string start, end, probation, leave, noticeEmp, noticeEr, hours, location, terms;
        std::string basic, housing, transport, other;
        std::string qiwaNo, signedAt, notes;
    };
    Typed typed;
    // The field text of an amount: empty for 0, no decimals for a whole number.
    static std::string amountFieldText(double amount);

    // False while a save runs: a second press is ignored.
    bool beginSave();
    void finishSave() { busy_ = false; }
    bool busy() const { return busy_; }
    // The working contract with the typed fields taken in.
    EmploymentContract contractToSave() const;

private:
    HrContext context_;
    EmploymentContract contract_;
    bool busy_ = false;
};

}  // namespace tesvar

namespace tesvar {
// The date prompt's reading of what was typed: "yyyy-MM-dd", or none for a text that is no date of the
// civil calendar (a Hijri 1446/5/3 is refused).
std::optional<std::string> readPromptedDate(std::string_view typed);
}  // namespace tesvar
