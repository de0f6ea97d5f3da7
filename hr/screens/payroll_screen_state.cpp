/*
 * Holds what the payroll screen shows and turns it into labels, buttons, table rows and printouts.
 * load() fills the run list, the lookups, the selected run and its employees, and the other
 * readers format those fields without going back to the service, except absenceApprovalQuestion(),
 * which queries it on each call. Changes enter through runPayrollAction(), which runs the caller's
 * function and then calls load(), so the fields are read again after it. employees_ belongs to
 * selected_: the two are cleared together and filled for the same run id, which is what lets the
 * totals and the run sheet be built from both.
 */
#include "hr/screens/payroll_screen_state.h"

#include <algorithm>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/text/translation.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

PayrollScreenState::PayrollScreenState(HrContext context) : context_(std::move(context)) {}

void PayrollScreenState::load(std::optional<std::int64_t> runId) {
    // Without the right the fields keep what they held; only the loading flag drops, so the screen
    // does not wait for data.
    if (!maySee()) {
        loading_ = false;
        return;
    }
    const PayrollService payroll = service();
    runs_ = payroll.listRuns();
    lookups_ = loadHrLookups(context_);
    // Must be worked out before selected_ is reset, because the fallback reads its id. With run 7
    // selected, load() wants 7 and load(9) wants 9; with neither there is no selection afterwards.
    const std::optional<std::int64_t> wanted = runId ? runId : selected_ ? std::optional<std::int64_t>(selected_->id) : std::nullopt;
    // Emptied before the reads, so a run that is no longer found leaves none of its employees
    // behind.
    selected_.reset();
    employees_.clear();
    if (wanted) {
        selected_ = payroll.getRun(*wanted);
        if (selected_) employees_ = payroll.listRunEmployees(*wanted);
    }
    loading_ = false;
}

void PayrollScreenState::clearSelection() {
    selected_.reset();
    employees_.clear();
}

std::string PayrollScreenState::branchName(const std::optional<std::int64_t>& branchId) const {
    if (!branchId) return "كل الفروع";
    for (const auto& [id, name] : lookups_.branches)
        if (id == *branchId) return name.empty() ? std::string("—") : name;
    return "كل الفروع";
}

std::string PayrollScreenState::runTitle(const PayrollRun& run) { return run.doc_no + " · " + run.period; }

std::optional<std::string> PayrollScreenState::absenceApprovalQuestion() const {
    // No selection, a run past draft and a draft without warnings all give the same empty answer:
    // there is nothing to ask.
    if (!selected_ || !payrollRunIsDraft(selected_->status)) return std::nullopt;
    const std::vector<PayrollCheckIssue> warnings = service().absenceDeductionWarnings(selected_->id);
    if (warnings.empty()) return std::nullopt;
    constexpr std::size_t kNamed = 8;
    // Translated piece by piece: the names stay as they are written.
    std::string text = tr("يخصم المسير أيام غياب:");
    for (std::size_t i = 0; i < warnings.size() && i < kNamed; ++i) text += "\n" + warnings[i].employee + ": " + tr(warnings[i].message);
    // With 11 warnings, eight lines are listed and this one counts 11 - 8 = 3 more. With exactly 8
    // it is left out.
    if (warnings.size() > kNamed) text += "\n" + tr("و" + std::to_string(warnings.size() - kNamed) + " غيرهم");
    return text + "\n\n" + tr("اعتماد المسير بهذا الخصم؟");
}

std::string PayrollScreenState::runSubtitle(const PayrollRun& run) const {
    return branchName(run.branch_id) + " · " + std::to_string(run.n) + " · " + formatAmount(run.net_sum);
}

std::string PayrollScreenState::header() const {
    if (!selected_) return {};
    const PayrollRun& r = *selected_;
    // The number, month and dates keep their own order between the Arabic words ("2026-12" and not "12-2026").
    const auto inLine = [](const std::string& value) { return isolateInSentence(value, true); };
    return "مسير " + inLine(r.doc_no) + " — " + inLine(r.period) + " (" + inLine(r.from_date) + " … " + inLine(r.to_date) + ") — " +
           payrollRunStatusLabel(r.status);
}

std::vector<PayrollRunButton> PayrollScreenState::buttons() const {
    std::vector<PayrollRunButton> out;
    if (!selected_) return out;
    const std::string& status = selected_->status;
    // The busy flag is folded into both rights here, so a running action disables steps of either
    // kind.
    const bool run = mayCreate() && !busy_;
    const bool post = mayPost() && !busy_;
    // The status alone decides which steps are offered; the right a step names only decides
    // whether it is enabled. A user with mayCreate() but not mayPost() still sees a posting step,
    // disabled. A step that names neither right needs only an idle screen.
    for (const PayrollRunStep& step : payrollRunSteps(status))
        out.push_back({step.label, step.right == PayrollStepRight::prepare ? run
                                   : step.right == PayrollStepRight::post  ? post
                                                                           : !busy_});
    out.push_back({"المسير", !busy_});
    out.push_back({"الكشوف", !busy_ && !employees_.empty()});
    out.push_back({"ملف مدد", !busy_ && !payrollRunIsDraft(status)});
    return out;
}

const std::vector<std::string>& PayrollScreenState::columns() {
    static const std::vector<std::string> columns = {"الرمز", "الموظف", "الأيام", "الإجمالي", "الاستقطاعات", "الصافي", "تأمينات العامل", "حصة المنشأة"};
    return columns;
}

std::vector<std::vector<std::string>> PayrollScreenState::rows() const {
    std::vector<std::vector<std::string>> out;
    // The cell order must match columns(), as nothing else ties a value to its heading.
    for (const PayrollEmployee& e : employees_)
        out.push_back({e.code, e.name, formatNumberTrimmed(e.days), formatAmount(e.gross), formatAmount(e.deductions), formatAmount(e.net),
                       formatAmount(e.gosi_ee), formatAmount(e.gosi_er)});
    return out;
}

std::vector<std::string> PayrollScreenState::totalsRow() const {
    // Amounts are added in halalas and converted back once at the end. A halala is a hundredth of
    // a riyal, so 10.10 and 20.20 add up as 1010 + 2020 = 3030, shown as 30.30.
    Halalas gross = 0, deductions = 0, net = 0, ee = 0, er = 0;
    for (const PayrollEmployee& e : employees_) {
        gross += toHalalas(e.gross);
        deductions += toHalalas(e.deductions);
        net += toHalalas(e.net);
        ee += toHalalas(e.gosi_ee);
        er += toHalalas(e.gosi_er);
    }
    // Eight cells again: the number of employees stands under the name, and the code and days
    // cells stay blank.
    return {"", std::to_string(employees_.size()), "", formatAmount(fromHalalas(gross)), formatAmount(fromHalalas(deductions)),
            formatAmount(fromHalalas(net)), formatAmount(fromHalalas(ee)), formatAmount(fromHalalas(er))};
}

PayrollActionOutcome PayrollScreenState::runPayrollAction(const std::function<std::optional<std::int64_t>(const PayrollService&)>& action,
                                                          const std::optional<std::string>& successText) {
    PayrollActionOutcome outcome;
    std::optional<std::int64_t> select;
    busy_ = true;
    try {
        // The returned id picks the run to show next. An empty one, or an exception, leaves
        // `select` empty, and load() then keeps the current run.
        select = action(service());
        outcome.ok = true;
        outcome.text = successText;
    } catch (const std::exception& e) {
        outcome.text = errorMessageText(e);
    }
    busy_ = false;
    try {
        // The reload follows a failed action too. If it fails after a successful action, the
        // outcome becomes an error although the action itself went through; after a failed action
        // the first error text is kept.
        load(select);
    } catch (const std::exception& e) {
        if (outcome.ok) outcome = {false, errorMessageText(e)};
    }
    return outcome;
}

PrintableReport PayrollScreenState::runSheet() const {
    PrintableReport report;
    if (!selected_) return report;
    const PayrollRun& r = *selected_;
    report.title = "مسير رواتب " + r.period;
    report.subtitle = r.doc_no;
    // A run without a branch prints a dash here, where branchName() alone would answer with the
    // text for all branches.
    report.facts = {{"الفترة", r.from_date + " — " + r.to_date},
                    {"الفرع", r.branch_id ? branchName(r.branch_id) : std::string("—")},
                    {"الحالة", payrollRunStatusLabel(r.status)}};
    report.columns = columns();
    report.rows = rows();
    report.totalsRow = totalsRow();
    report.signatures = {"أعدّه", "المحاسب", "المدير العام"};
    return report;
}

PrintableReport PayrollScreenState::payslip(const PayrollEmployee& e) const {
    PrintableReport report;
    const std::string period = selected_ ? selected_->period : std::string();
    report.title = "كشف راتب " + period;
    report.facts = {{"الموظف", e.code + " — " + e.name},
                    {"المسير", selected_ ? selected_->doc_no : std::string()},
                    {"رقم الهوية", e.id_number && !e.id_number->empty() ? *e.id_number : std::string("—")},
                    {"الأيام", formatNumberTrimmed(e.days)}};
    // A missing IBAN drops its line altogether, unlike the identity number, which keeps its line
    // with a dash.
    if (e.iban && !e.iban->empty()) report.facts.emplace_back("الآيبان", *e.iban);
    // "الاستحقاق" reads "Earnings" here, not the due date it is elsewhere; pay line names are shown in the
    // interface's language.
    report.columns = {tr("payslip", "الاستحقاق"), "المبلغ", "الاستقطاع", "المبلغ"};
    const auto text = [](const PayrollLine& l) {
        const std::string name = tr(l.name);
        return l.qty != 0 ? name + " (" + formatNumberTrimmed(l.qty) + ")" : name;
    };
    // These point into e.lines, so no line is copied; they are used only within this call.
    std::vector<const PayrollLine*> earnings, deductions;
    for (const PayrollLine& l : e.lines) {
        const PayLineSide side = payLineSide(l.kind);
        if (side == PayLineSide::earning) earnings.push_back(&l);
        if (side == PayLineSide::deduction) deductions.push_back(&l);
    }
    // The longer side sets the number of rows. Three earnings and one deduction give three rows,
    // the last two with an empty right-hand pair.
    for (std::size_t i = 0; i < std::max(earnings.size(), deductions.size()); ++i) {
        std::vector<std::string> row(4);
        if (i < earnings.size()) row[0] = text(*earnings[i]), row[1] = formatAmount(earnings[i]->amount);
        if (i < deductions.size()) row[2] = text(*deductions[i]), row[3] = formatAmount(deductions[i]->amount);
        report.rows.push_back(std::move(row));
    }
    // Taken from the employee's stored totals, not added up from the lines above.
    report.totalsRow = {"إجمالي الاستحقاق", formatAmount(e.gross), "إجمالي الاستقطاع", formatAmount(e.deductions)};
    const std::string currency = shownCurrency(context_.settingOr("company.currency"));
    report.note = tr("صافي الراتب: " + formatAmount(e.net) + " " + currency);
    if (toHalalas(e.net) > 0) report.amountInWords = roundToHalalas(e.net);
    report.signatures = {"توقيع المستلم", "المحاسب", "المدير"};
    return report;
}


std::string PayrollScreenState::lineKindLabel(const PayrollLine& line) {
    return payLineSideLabel(payLineSide(line.kind));
}

}  // namespace tesvar
