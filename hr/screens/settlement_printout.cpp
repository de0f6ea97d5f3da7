/*
 * Turns one settlement into the data of its printed final clearance, and words the short
 * explanation that stands beside some of its lines. The report is filled from the settlement, the
 * optional employee record, the checklist and the job name passed in. Each line of
 * settlementItemLines goes through settlementLineDetail on its way into a row, so paper and screen
 * explain a figure in the same words.
 */
#include "hr/screens/settlement_printout.h"

#include <cmath>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "hr/records/hr_rules.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

std::string settlementPrintYears(double years) { return formatAmount(years); }

}  // namespace

// Lines are recognised by their exact Arabic label, before translation. If a label changes in
// settlementItemLines and not here, its detail silently becomes empty.
std::string settlementLineDetail(const Settlement& s, const std::string& label) {
    if (label == "مكافأة نهاية الخدمة")
        return tesvar::tr(settlementReasonLabel(s.reason)) + " · " + settlementPrintYears(s.years) + " " + tesvar::tr("سنة") + " × " +
               formatAmount(s.eos_wage);
    if (label == "بدل رصيد الإجازة") return formatNumberTrimmed(s.leave_days) + " " + tesvar::tr("يوم") + " × " + formatAmount(s.leave_daily);
    if (label == "بدل الإشعار" || label == "بدل الإشعار على المستقيل") return std::to_string(s.notice_days) + " " + tesvar::tr("يوم");
    return {};
}

PrintableReport settlementClearancePrintout(const Settlement& s, const std::optional<Employee>& employee,
                                            const std::vector<ClearanceItem>& checklist, const std::optional<std::string>& jobName) {
    PrintableReport report;
    report.title = "مخالصة نهائية";
    if (!s.doc_no.empty()) report.subtitle = s.doc_no;
    // The employee record wins; without one the code and name kept on the settlement are printed,
    // and the facts that only the record holds go through textOrDash as absent.
    const std::string code = employee ? employee->code : s.employee_code;
    const std::string name = employee ? employee->name : s.employee_name;
    report.facts = {
        {"الموظف", code + " — " + name},
        {"رقم الهوية", textOrDash(employee ? employee->id_number : std::nullopt)},
        {"الوظيفة", textOrDash(jobName)},
        {"تاريخ المباشرة", textOrDash(employee ? employee->join_date : std::nullopt)},
        {"تاريخ انتهاء الخدمة", s.end_date},
        {"سبب الانتهاء", settlementReasonLabel(s.reason)},
        {"مدة الخدمة", settlementPrintYears(s.years) + " " + tesvar::tr("سنة")},
        {"آخر أجر شهري", formatAmount(s.full_wage)},
        {"آخر موعد للدفع (المادة 88)", settlementPayDeadline(s.end_date, s.reason)},
    };
    report.columns = {"البند", "التفصيل", "المبلغ"};
    for (const auto& [label, amount] : settlementItemLines(s)) report.rows.push_back({label, settlementLineDetail(s, label), formatAmount(amount)});
    // The sign is dropped: a net of -250 prints as 250, so the label chosen by settlementNetLabel
    // has to tell who pays.
    report.totalsRow = {settlementNetLabel(s), "", formatAmount(std::abs(s.net))};
    // The amount in words is set for a positive net alone.
    if (exceedsAmount(s.net, 0)) report.amountInWords = s.net;

    // The closing text is not translated by the frame: it is put together here in the interface language.
    std::string note = tesvar::tr("أقرّ أنا الموظف المذكور أعلاه بأنني استلمت كامل مستحقاتي لدى المنشأة عن مدة خدمتي، ولا يحق لي المطالبة بأي مبلغ بعد ذلك.");
    if (exceedsAmount(s.prior_due, 0))
        note += "\n" + tesvar::tr("رواتب مرحّلة لم تُصرف بعد: ") + formatAmount(s.prior_due) + tesvar::tr(" — تُصرف من مسيرها.");
    std::string entries;
    for (const ClearanceItem& item : checklist) {
        // The separator goes before every entry but the first, with the comma of the interface
        // language.
        if (!entries.empty()) entries += uiLanguage() == "en" ? ";  " : "،  ";
        entries += tesvar::tr(item.label) + ": " + tesvar::tr(clearanceItemDone(item, s) ? "تم" : "لم يتم");
    }
    note += "\n" + tesvar::tr("قائمة الإخلاء: ") + entries;
    report.note = note;
    report.signatures = {"الموظف", "المحاسب", "المدير العام"};
    return report;
}

}  // namespace tesvar
