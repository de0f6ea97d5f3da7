/*
 * Holds the fixed code lists of the CRM and the small rules built on them: which codes count as
 * open or outgoing, which table names a contact, and how many hours a complaint may wait. The
 * accessors hand out views of constant tables, and crmLabel looks a code up in whichever one it is
 * given. The contact table serves both the conversion between codes and enum values and the
 * generated SQL, so the two cannot drift apart. CrmTask adds no state of its own and reads its
 * answers from the row it wraps.
 */
#include "crm/store/crm_records.h"

#include <array>

#include "core/format/numbers.h"
#include "crm/store/crm_settings.h"

namespace tesvar {

namespace {

// These labels are kept apart from kContactTables below, which holds the same five codes with
// their tables. A new kind needs an entry in both, plus an enumerator.
constexpr std::array<CrmCode, 5> kContactKinds{{
    {"patient", "مريض"}, {"customer", "عميل"}, {"guest", "نزيل"}, {"tenant", "مستأجر"}, {"pilgrim", "معتمر"}}};
constexpr std::array<CrmCode, 5> kLeadModules{{{"sales", "المبيعات"},
                                                {"clinic", "العيادات"},
                                                {"hotel", "الفندق"},
                                                {"property", "الأملاك"},
                                                {"umrah", "العمرة والحج"}}};
// The first three stages are the open ones in isOpenLeadStage. A stage added here counts as not
// open until it is named there too.
constexpr std::array<CrmCode, 6> kLeadStages{{{"new", "جديد"},
                                               {"contacted", "تم التواصل"},
                                               {"interested", "مهتم"},
                                               {"booked", "حُجز موعد"},
                                               {"visited", "حضر"},
                                               {"lost", "خسارة"}}};
// Code and label are the same text here, so crmLabel gives back the code itself for this
// vocabulary.
constexpr std::array<CrmCode, 6> kWebLeadStatuses{{{"new", "new"},
                                                    {"contacted", "contacted"},
                                                    {"no_answer", "no_answer"},
                                                    {"booked", "booked"},
                                                    {"not_interested", "not_interested"},
                                                    {"duplicate", "duplicate"}}};
constexpr std::array<CrmCode, 9> kLostReasons{{{"price", "السعر"},
                                                {"no_answer", "لا يرد"},
                                                {"not_interested", "غير مهتم"},
                                                {"competitor", "اختار منافساً"},
                                                {"location", "الموقع بعيد"},
                                                {"insurance", "التأمين لا يغطي"},
                                                {"timing", "لا يناسبه الوقت"},
                                                {"duplicate", "مكرر"},
                                                {"other", "أخرى"}}};
// The automatic overdue task of the complaint store uses the code "complaint" from this list.
// Renaming a code here would leave rows already stored showing the bare code instead of a label.
constexpr std::array<CrmCode, 12> kTaskKinds{{{"call", "اتصال"},
                                               {"lead", "متابعة محتمل"},
                                               {"recall", "استدعاء مراجعة"},
                                               {"birthday", "عيد ميلاد"},
                                               {"feedback", "استرضاء بعد تقييم"},
                                               {"complaint", "متابعة شكوى"},
                                               {"no_show", "لم يحضر"},
                                               {"inactive", "منقطع"},
                                               {"renewal", "تجديد عقد"},
                                               {"stay", "بعد الإقامة"},
                                               {"trip", "بعد الرحلة"},
                                               {"custom", "مهمة"}}};
constexpr std::array<CrmCode, 3> kTaskStatuses{{{"open", "مفتوحة"}, {"done", "منجزة"}, {"cancelled", "ملغاة"}}};
// The codes are digits as text, while CrmTask::priority() gives a number, so it has to be turned
// into text before a label lookup. 1 is the most urgent.
constexpr std::array<CrmCode, 3> kTaskPriorities{{{"1", "عالية"}, {"2", "عادية"}, {"3", "منخفضة"}}};
constexpr std::array<CrmCode, 9> kActivityKinds{{{"call", "اتصال"},
                                                  {"whatsapp", "واتساب"},
                                                  {"sms", "رسالة نصية"},
                                                  {"note", "ملاحظة"},
                                                  {"visit", "زيارة"},
                                                  {"campaign", "حملة"},
                                                  {"email", "بريد"},
                                                  {"meeting", "مقابلة"},
                                                  {"stage", "تغيير مرحلة"}}};
// Some codes also occur in other vocabularies with another label: "no_answer" reads differently
// here than among the lost reasons. A lookup therefore needs the right list, not just the code.
constexpr std::array<CrmCode, 7> kOutcomes{{{"reached", "تم الرد"},
                                             {"no_answer", "لم يرد"},
                                             {"busy", "مشغول"},
                                             {"wrong_number", "رقم خاطئ"},
                                             {"call_back", "طلب معاودة الاتصال"},
                                             {"booked", "حجز موعداً"},
                                             {"refused", "رفض"}}};
// The overdue run moves "open" and "in_progress" to "escalated". These codes also stand as
// literals in its SQL and in isOpenComplaintStatus, so a change must reach all of them.
constexpr std::array<CrmCode, 5> kComplaintStatuses{{{"open", "مفتوحة"},
                                                      {"in_progress", "قيد المعالجة"},
                                                      {"escalated", "مُصعّدة"},
                                                      {"resolved", "محلولة"},
                                                      {"closed", "مغلقة"}}};
// Each code is also the ending of a settings key, as in "crm.sla_high". A severity added here
// without a branch in complaintSlaHours gets 72 hours and its setting is not read.
constexpr std::array<CrmCode, 4> kSeverities{
    {{"low", "منخفضة"}, {"medium", "متوسطة"}, {"high", "عالية"}, {"critical", "حرجة"}}};
constexpr std::array<CrmCode, 9> kCategories{{{"wait", "طول الانتظار"},
                                               {"staff", "تعامل الموظفين"},
                                               {"doctor", "الطبيب والعلاج"},
                                               {"billing", "الفوترة والأسعار"},
                                               {"insurance", "التأمين"},
                                               {"appointment", "المواعيد"},
                                               {"cleanliness", "النظافة"},
                                               {"facility", "المرافق والمواقف"},
                                               {"other", "أخرى"}}};
constexpr std::array<CrmCode, 5> kChannels{{{"whatsapp", "واتساب"},
                                             {"sms", "رسالة"},
                                             {"call", "اتصال"},
                                             {"desk", "الاستقبال"},
                                             {"kiosk", "جهاز التقييم"}}};
constexpr std::array<CrmCode, 6> kLoyaltyReasons{{{"invoice", "فاتورة"},
                                                   {"referral", "إحالة"},
                                                   {"redeem", "استبدال"},
                                                   {"adjust", "تعديل"},
                                                   {"expire", "انتهاء صلاحية"},
                                                   {"welcome", "ترحيب"}}};
constexpr std::array<CrmCode, 9> kSourceKinds{{{"ads", "إعلانات مدفوعة"},
                                                {"social", "تواصل اجتماعي"},
                                                {"search", "محركات البحث"},
                                                {"website", "الموقع"},
                                                {"referral", "إحالة"},
                                                {"walk_in", "زيارة مباشرة"},
                                                {"whatsapp", "واتساب"},
                                                {"sms", "رسائل"},
                                                {"other", "أخرى"}}};

// Ties an enum value to its stored code, the table that holds such contacts and the SQL expression
// for their mobile. The texts go into SQL unescaped, so they must stay constants. Customer and
// tenant share the partners table and differ only in code.
struct ContactTable {
    ContactKind kind;
    std::string_view code, table, mobile;
};
// The mobile of a customer or tenant falls back on the partner's phone; a guest's phone is never used.
constexpr std::array<ContactTable, 5> kContactTables{{
    {ContactKind::customer, "customer", "partners", "COALESCE(NULLIF(mobile, ''), phone)"},
    {ContactKind::tenant, "tenant", "partners", "COALESCE(NULLIF(mobile, ''), phone)"},
    {ContactKind::guest, "guest", "htl_guests", "mobile"},
    {ContactKind::pilgrim, "pilgrim", "umr_pilgrims", "mobile"},
    {ContactKind::patient, "patient", "patients", "mobile"},
}};

// Builds one CASE with a branch per kind, for example WHEN 'guest' THEN (SELECT name FROM
// htl_guests WHERE id = t.contact_id). The surrounding query must give its table the alias t for
// tasks or a for activities, or the columns do not resolve. There is no ELSE, so an unknown or
// NULL kind gives NULL, as does an id that is not found.
std::string contactCase(ContactColumns columns, bool mobile) {
    const std::string_view kindColumn = columns == ContactColumns::tasks ? "t.contact_type" : "a.contact_type";
    const std::string_view idColumn = columns == ContactColumns::tasks ? "t.contact_id" : "a.contact_id";
    std::string sql = "(CASE ";
    sql.append(kindColumn);
    for (const auto& t : kContactTables) {
        sql.append(" WHEN '").append(t.code).append("' THEN (SELECT ").append(mobile ? t.mobile : "name");
        sql.append(" FROM ").append(t.table).append(" WHERE id = ").append(idColumn).append(")");
    }
    sql.append(" END)");
    return sql;
}

}  // namespace

// The match is exact, including case, so an empty or unknown code gives nullopt and the caller
// must handle it.
std::optional<ContactKind> contactKindFromCode(std::string_view code) {
    for (const auto& t : kContactTables)
        if (t.code == code) return t.kind;
    return std::nullopt;
}

// The empty result is reached only by a value without a row in the table; all five present
// enumerators have one. The view points at constant text and stays valid for the whole run.
std::string_view contactKindCode(ContactKind kind) {
    for (const auto& t : kContactTables)
        if (t.kind == kind) return t.code;
    return {};
}

// The spans refer to constant arrays that live as long as the program, so callers may keep them
// without copying. The order of entries is the order a caller sees when it walks the list.
std::span<const CrmCode> contactKindLabels() { return kContactKinds; }
std::span<const CrmCode> leadModuleLabels() { return kLeadModules; }
std::span<const CrmCode> leadStageLabels() { return kLeadStages; }
std::span<const CrmCode> webLeadStatusCodes() { return kWebLeadStatuses; }
std::span<const CrmCode> lostReasonLabels() { return kLostReasons; }
std::span<const CrmCode> taskKindLabels() { return kTaskKinds; }
std::span<const CrmCode> taskStatusLabels() { return kTaskStatuses; }
std::span<const CrmCode> taskPriorityLabels() { return kTaskPriorities; }
std::span<const CrmCode> activityKindLabels() { return kActivityKinds; }
std::span<const CrmCode> outcomeLabels() { return kOutcomes; }
std::span<const CrmCode> complaintStatusLabels() { return kComplaintStatuses; }
std::span<const CrmCode> complaintSeverityLabels() { return kSeverities; }
std::span<const CrmCode> complaintCategoryLabels() { return kCategories; }
std::span<const CrmCode> channelLabels() { return kChannels; }
std::span<const CrmCode> loyaltyReasonLabels() { return kLoyaltyReasons; }
std::span<const CrmCode> sourceKindLabels() { return kSourceKinds; }

// Takes the first match from the front, which is enough for lists of at most twelve entries.
// "closed" in the complaint statuses gives "مغلقة"; a code that is not listed comes back
// unchanged, so old or foreign data still shows something.
std::string crmLabel(std::span<const CrmCode> vocabulary, std::string_view code) {
    for (const auto& [c, label] : vocabulary)
        if (c == code) return std::string(label);
    return std::string(code);
}

// Notes, visits, campaigns and stage changes are left out, as is any unknown kind.
bool isOutgoingContactKind(std::string_view kind) {
    return kind == "call" || kind == "whatsapp" || kind == "sms" || kind == "email" || kind == "meeting";
}

// Booked, visited and lost are not open, and neither is an empty or unknown stage.
bool isOpenLeadStage(std::string_view stage) { return stage == "new" || stage == "contacted" || stage == "interested"; }

// An escalated complaint still counts as open: escalation marks it late, not settled. The overdue
// run leaves such complaints out, so they are not escalated a second time.
bool isOpenComplaintStatus(std::string_view status) {
    return status == "open" || status == "in_progress" || status == "escalated";
}

// Answers of 7 and 8 enter neither count but still enlarge the divisor, pulling the score towards
// 0. For 10, 9, 8 and 6 there are two promoters and one detractor: (2 - 1) * 100 / 4 = 25. The
// range is not checked, so callers must pass 0 to 10.
double npsScore(std::span<const int> answers) {
    if (answers.empty()) return 0;
    int promoters = 0, detractors = 0;
    for (const int a : answers) {
        if (a >= 9) ++promoters;
        else if (a <= 6) ++detractors;
    }
    return roundTo(static_cast<double>(promoters - detractors) * 100.0 / static_cast<double>(answers.size()), 1);
}

// A part larger than the whole gives more than 100, and a negative part a negative percentage;
// nothing is clamped.
double percentOf(double part, double whole) { return whole == 0 ? 0 : part * 100.0 / whole; }

// The severity is checked before its key is built, so an unknown one returns 72 without touching
// the settings. For "high", a stored "48" gives 48, while a missing value or "2 days" gives 24.
int complaintSlaHours(const LedgerSettings& settings, std::string_view severity) {
    int fallback = 72;
    if (severity == "low") fallback = 168;
    else if (severity == "high") fallback = 24;
    else if (severity == "critical") fallback = 4;
    else if (severity != "medium") return 72;
    // crmIntSetting does not consult the table of CRM defaults, so the fallback must be passed
    // here. The four numbers repeat the "crm.sla_" entries of that table and have to change
    // together with them.
    return static_cast<int>(crmIntSetting(settings, "crm.sla_" + std::string(severity), fallback));
}

std::string sqlContactNameExpr(ContactColumns columns) { return contactCase(columns, false); }
std::string sqlContactMobileExpr(ContactColumns columns) { return contactCase(columns, true); }

std::int64_t CrmTask::id() const { return row.integer("id"); }
int CrmTask::priority() const { return static_cast<int>(row.integer("priority")); }
std::optional<std::int64_t> CrmTask::patientId() const { return row.optionalInteger("patient_id"); }
std::optional<std::int64_t> CrmTask::leadId() const { return row.optionalInteger("lead_id"); }
std::optional<std::int64_t> CrmTask::contactId() const { return row.optionalInteger("contact_id"); }
std::optional<std::int64_t> CrmTask::assignedTo() const { return row.optionalInteger("assigned_to"); }

// An empty text moves the search on to the next column, so a patient without a name falls through
// to the lead. The result is empty when all three are.
std::string CrmTask::displayName() const {
    for (const char* column : {"patient_name", "lead_name", "contact_name"})
        if (auto text = row.text(column); !text.empty()) return text;
    return {};
}

// The mobile is searched independently of the name, so the two can come from different columns: a
// patient's name with the lead's number when the patient has none.
std::string CrmTask::displayMobile() const {
    for (const char* column : {"patient_mobile", "lead_mobile", "contact_mobile"})
        if (auto text = row.text(column); !text.empty()) return text;
    return {};
}

// Dates are compared as text, which matches calendar order because the year comes first and months
// and days are zero-padded. A task due today is not overdue yet, and a done or cancelled one never
// is.
bool CrmTask::isOverdue(std::string_view today) const { return status() == "open" && dueDate() < today; }

}  // namespace tesvar
