/*
 * Holds two fixed tables that pair stored codes with Arabic labels, and two linear lookups over
 * them in opposite directions: from a piece of a label to codes, and from a code to its label. The
 * lookups take the table as an argument because a code can stand in both: "settings" reads تغيير
 * إعداد as an action but إعداد as an entity, and "hr_leave_type" differs in the same way. The
 * tables are not changed once built, so an answer depends on the arguments alone.
 */
#include "reports/general/audit_labels.h"

namespace tesvar {

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// wording of a label decides what a search finds: ترحيل مخالصة is also part of إلغاء ترحيل مخالصة
// نهائية, so it returns both hr_settlement_post and hr_settlement_unpost. Rewording a label
// therefore changes search results as well as what is displayed.
const std::vector<CodeLabel>& auditActionLabels() {
    static const std::vector<CodeLabel> labels = {
        {"login", "دخول"},
        {"logout", "خروج"},
        {"create", "إنشاء"},
        {"update", "تعديل"},
        {"save", "حفظ"},
        {"delete", "حذف"},
        {"import", "استيراد"},
        {"settings", "تغيير إعداد"},
        {"rate", "سعر صرف"},
        {"backup", "نسخة احتياطية"},
        {"production", "أمر تصنيع"},
        {"save_invoice", "حفظ فاتورة"},
        {"delete_invoice", "حذف فاتورة"},
        {"save_journal", "حفظ قيد"},
        {"edit_journal", "تعديل قيد"},
        {"fix_dates", "تصحيح صيغة التواريخ"},
        {"save_voucher", "حفظ سند"},
        {"save_account", "حفظ حساب"},
        {"cost_adjust", "تعديل تكلفة"},
        {"recovery_code_issued", "إصدار رمز استرداد"},
        {"recovered_by_code", "استعادة كلمة المرور برمز الاسترداد"},
        {"recovered_by_vendor", "استعادة كلمة المرور من المورّد"},
        {"print_failed", "تعذّرت الطباعة"},
        {"print_slow", "طباعة بطيئة"},
        {"pos_delete_line", "حذف سطر من السلة"},
        {"pos_price", "تعديل سعر"},
        {"pos_discount", "خصم سطر"},
        {"ntmp_test", "تجربة الربط مع الرصد السياحي"},
        {"ntmp_submit", "إرسال للرصد السياحي"},
        {"ntmp_reject", "رفض من الرصد السياحي"},
        {"ntmp_changed", "تعديل مستند مُرسل للرصد السياحي"},
        {"ntmp_facility", "تغيير منشأة الرصد السياحي"},
        {"activate", "تفعيل عقد"},
        {"attach", "إرفاق مستند"},
        {"end", "إنهاء عقد"},
        {"hr_pay", "تعديل بند راتب"},
        {"hr_adjust", "إضافة أو خصم على الراتب"},
        {"hr_attendance_edit", "تعديل حضور"},
        {"hr_branch_move", "نقل موظف بين الفروع"},
        {"hr_gov_sync", "مطابقة مع الجهات الحكومية"},
        {"hr_grade_set", "تحديد درجة موظف"},
        {"hr_leave_adjust", "تعديل إجازة"},
        {"hr_leave_approve", "اعتماد إجازة"},
        {"hr_leave_cancel", "إلغاء إجازة"},
        {"hr_leave_reject", "رفض إجازة"},
        {"hr_loan_postpone", "تأجيل قسط سلفة"},
        {"hr_ot_approve", "اعتماد عمل إضافي"},
        {"hr_perf_review", "تقييم أداء"},
        {"hr_pin_link", "ربط رقم البصمة"},
        {"hr_punch_ignore", "تجاهل بصمة"},
        {"hr_punch_manual", "بصمة يدوية"},
        {"hr_run_approve", "اعتماد مسير رواتب"},
        {"hr_run_pay", "صرف مسير رواتب"},
        {"hr_run_post", "ترحيل مسير رواتب"},
        {"hr_run_unpay", "إلغاء صرف مسير رواتب"},
        {"hr_run_unpost", "إلغاء ترحيل مسير رواتب"},
        {"hr_schedule_assign", "تعيين جدول دوام"},
        {"hr_settlement_new", "مخالصة نهائية جديدة"},
        {"hr_settlement_delete", "حذف مخالصة نهائية"},
        {"hr_settlement_post", "ترحيل مخالصة نهائية"},
        {"hr_settlement_unpost", "إلغاء ترحيل مخالصة نهائية"},
        {"hr_settlement_pay", "صرف مخالصة نهائية"},
        {"hr_settlement_unpay", "إلغاء صرف مخالصة نهائية"},
        {"hr_provision_post", "ترحيل مخصصات نهاية الخدمة والإجازات"},
        {"hr_provision_cancel", "إلغاء مخصصات نهاية الخدمة والإجازات"},
        {"hr_attendance_unlock", "إلغاء تصحيح حضور"},
        {"hr_leave_type", "حفظ نوع إجازة"},
        {"hr_leave_adjust_delete", "حذف تسوية إجازة"},
    };
    return labels;
}

// Built once in the same way as the action table. Shared words group entities for the search:
// مستند returns ntmp_docs, hr_document and hr_company_doc, in that order.
const std::vector<CodeLabel>& auditEntityLabels() {
    static const std::vector<CodeLabel> labels = {
        {"items", "مادة"},
        {"partners", "جهة"},
        {"invoices", "فاتورة"},
        {"journals", "قيد"},
        {"accounts", "حساب"},
        {"settings", "إعداد"},
        {"currencies", "عملة"},
        {"users", "مستخدم"},
        {"warehouses", "مستودع"},
        {"prod_orders", "أمر تشغيل"},
        {"ntmp_docs", "مستند رصد سياحي"},
        {"ntmp_facilities", "منشأة رصد سياحي"},
        {"hr_employee", "موظف"},
        {"hr_contract", "عقد"},
        {"hr_leave", "إجازة"},
        {"hr_loan", "سلفة"},
        {"hr_punch", "بصمة"},
        {"hr_run", "مسير رواتب"},
        {"hr_settlement", "مخالصة نهائية"},
        {"hr_provision", "مخصصات شهرية"},
        {"hr_schedule", "جدول دوام"},
        {"hr_shift", "وردية"},
        {"hr_holiday", "عطلة رسمية"},
        {"hr_task", "مهمة"},
        {"hr_device", "جهاز بصمة"},
        {"hr_document", "مستند موظف"},
        {"hr_company_doc", "مستند منشأة"},
        {"hr_custody", "عهدة"},
        {"hr_grade", "درجة وظيفية"},
        {"hr_leave_type", "نوع إجازة"},
        {"hr_attendance", "يوم حضور"},
    };
    return labels;
}

// The match is on bytes, with no folding of letter forms: اجازة without its hamza finds nothing,
// while إجازة finds the leave entries. An empty text is contained in every label and so returns
// all the codes of the table; a text found nowhere gives an empty list, which a caller building a
// condition from it has to handle.
std::vector<std::string> codesWithLabelContaining(const std::vector<CodeLabel>& table, std::string_view text) {
    std::vector<std::string> out;
    for (const CodeLabel& entry : table)
        if (entry.label.find(text) != std::string::npos) out.push_back(entry.code);
    return out;
}

// Compares the whole code, case included, so "save" does not stop at "save_invoice". The first
// entry wins if a code is ever listed twice. The label is returned as a copy.
std::string labelOfCode(const std::vector<CodeLabel>& table, std::string_view code) {
    for (const CodeLabel& entry : table)
        if (entry.code == code) return entry.label;
    // A code added by a writer before it has a label here still shows up in readable form instead
    // of as a blank.
    return std::string(code);
}

}  // namespace tesvar
