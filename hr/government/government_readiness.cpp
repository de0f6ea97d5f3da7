/*
 * Works out, from one employee record and the Qiwa number and status of the contract, how four
 * government bodies stand: registration, status, reference and missing data. The ID checks are
 * made once at the top and shared, so one bad number appears in the missing list of each body.
 * Registration and missing data are set independently, so an unregistered entry can still list
 * gaps. The label and colour functions read only a finished entry, and the label depends on its
 * key.
 */
#include "hr/government/government_readiness.h"

#include "core/format/numbers.h"
#include "hr/records/hr_rules.h"

namespace tesvar {
namespace {

// Absent and empty text both count as not filled in.
bool govTextEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

const CodeTable& governmentBodyLabels() {
    static const CodeTable table{{"gosi", "التأمينات الاجتماعية"}, {"qiwa", "قوى"}, {"mudad", "مدد (حماية الأجور)"}, {"muqeem", "مقيم"}};
    return table;
}

std::vector<GovernmentReadiness> governmentReadiness(const Employee& e, const std::optional<std::string>& contractQiwaNo,
                                                     const std::optional<std::string>& contractQiwaStatus) {
    const std::string idNumber = normalizeIdentifier(e.id_number.value_or(""));
    // validateIdNumber yields a value when the number fails its check, hence the negation. An
    // empty number is ruled out first.
    const bool idValid = !idNumber.empty() && !validateIdNumber(idNumber, e.id_type);
    const bool residentIdValid = idValid && (e.id_type == "iqama" || e.id_type == "border");
    const bool saudi = isSaudiEmployee(e);
    // Created at its full size: the references taken into it below would dangle if the vector
    // grew.
    std::vector<GovernmentReadiness> out(4);

    GovernmentReadiness& gosi = out[0];
    gosi.key = "gosi";
    // A scheme of "none" outweighs the in_gosi flag.
    gosi.registered = e.in_gosi && e.gosi_scheme != "none";
    gosi.status = e.gosi_status.value_or("");
    if (!govTextEmpty(e.gosi_no)) gosi.reference = e.gosi_no;
    if (!idValid) gosi.missing.push_back("رقم هوية أو إقامة صحيح");
    // The first registration date is asked of Saudi employees only.
    if (govTextEmpty(e.gosi_first_reg) && saudi) gosi.missing.push_back("تاريخ أول تسجيل في التأمينات");
    if (e.gosi_wage <= 0) gosi.missing.push_back("الأجر المسجل في التأمينات");
    if (govTextEmpty(e.join_date)) gosi.missing.push_back("تاريخ المباشرة");

    GovernmentReadiness& qiwa = out[1];
    qiwa.key = "qiwa";
    qiwa.registered = e.in_qiwa;
    // A contract status that is given wins even when it is empty. The employee's own status is
    // used only when none was passed.
    qiwa.status = contractQiwaStatus ? *contractQiwaStatus : e.qiwa_status.value_or("");
    if (!govTextEmpty(contractQiwaNo)) qiwa.reference = contractQiwaNo;
    if (!idValid) qiwa.missing.push_back("رقم هوية أو إقامة صحيح");
    if (!e.job_id) qiwa.missing.push_back("الوظيفة (مهنة قوى)");
    if (govTextEmpty(contractQiwaNo)) qiwa.missing.push_back("رقم عقد قوى في العقد الساري");

    GovernmentReadiness& mudad = out[2];
    mudad.key = "mudad";
    mudad.registered = e.in_mudad;
    const bool ibanValid = isValidSaudiIban(e.iban.value_or(""));
    mudad.status = ibanValid ? "iban" : "";
    if (ibanValid) mudad.reference = ibanBankName(e.iban.value_or(""));
    if (!idValid) mudad.missing.push_back("رقم هوية أو إقامة صحيح");
    // At most one of these two lines appears: an employee not paid through a bank is asked to
    // change the pay method and not for an IBAN.
    if (e.pay_method == "bank" && !ibanValid) mudad.missing.push_back("آيبان صحيح");
    if (e.pay_method != "bank") mudad.missing.push_back("طريقة الصرف تحويل بنكي");

    GovernmentReadiness& muqeem = out[3];
    muqeem.key = "muqeem";
    // A Saudi employee is never shown as registered here whatever the flag says, though the
    // missing list below is filled all the same.
    muqeem.registered = !saudi && e.in_muqeem;
    muqeem.status = e.muqeem_status.value_or("");
    if (residentIdValid) muqeem.reference = idNumber;
    if (!residentIdValid) muqeem.missing.push_back("رقم إقامة صحيح");
    if (govTextEmpty(e.id_expiry)) muqeem.missing.push_back("تاريخ انتهاء الإقامة");
    if (govTextEmpty(e.passport_no)) muqeem.missing.push_back("رقم الجواز");
    if (govTextEmpty(e.passport_expiry)) muqeem.missing.push_back("تاريخ انتهاء الجواز");
    return out;
}

std::string governmentStatusLabel(const GovernmentReadiness& entry) {
    if (entry.key == "gosi") return codeLabel(gosiStatusLabels(), entry.status);
    if (entry.key == "qiwa") return codeLabel(qiwaStatusLabels(), entry.status);
    // The Mudad status is no stored code but the outcome of the IBAN check, so it has no label
    // table.
    if (entry.key == "mudad") return entry.status == "iban" ? "آيبان صحيح" : "لا آيبان صحيح";
    return entry.status == "registered" ? "مسجَّل" : "غير محدد";
}

std::string governmentReadinessColor(const GovernmentReadiness& entry) {
    if (!entry.registered) return "#E0E0E0";
    return entry.missing.empty() ? "#1B6E4B" : "#8A6A1F";
}

}  // namespace tesvar
