#include "company/linking/sync_conflicts.h"

#include <algorithm>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "access/auth/signed_in_user.h"
#include "access/permissions/permission_check.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/row_dependencies.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"

namespace tesvar {

namespace {

using OrderedJson = nlohmann::ordered_json;

bool plainName(std::string_view name) {
    if (name.empty()) return false;
    const auto first = static_cast<unsigned char>(name.front());
    if (!(std::isalpha(first) || first == '_') || first >= 0x80) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || !(std::isalnum(c) || c == '_')) return false;
    }
    return true;
}

Value valueOf(const OrderedJson& v) {
    if (v.is_null()) return Value();
    if (v.is_boolean()) return Value(static_cast<std::int64_t>(v.get<bool>()));
    if (v.is_number_integer()) return Value(v.get<std::int64_t>());
    if (v.is_number()) return Value(v.get<double>());
    if (v.is_string()) return Value(v.get<std::string>());
    return Value(v.dump());
}

// The conflict's own value as the branch had it: decoded JSON, or the raw text when it is not JSON.
std::optional<OrderedJson> branchValue(const Row& conflict) {
    const auto local = conflict.optionalText("local");
    if (!local) return std::nullopt;
    OrderedJson v = OrderedJson::parse(*local, nullptr, false);
    if (v.is_discarded()) return OrderedJson(*local);
    return v;
}

// The guard every statement of a resolution carries: the conflict is still open.
constexpr const char* kStillOpen = "EXISTS (SELECT 1 FROM _sync_conflicts WHERE id = ? AND status = 'open')";

// The other rows of the conflict's act and the records they hang on, as the server kept them; an object,
// empty for a conflict that stands alone (or a list made before acts were kept).
OrderedJson actOf(const Row& conflict) {
    const Value* act = conflict.find("act");
    if (!act || act->isNull()) return OrderedJson::object();
    OrderedJson v = OrderedJson::parse(act->toText(), nullptr, false);
    return v.is_object() ? v : OrderedJson::object();
}

bool missingTable(const DbException& e) {
    const std::string words = e.message() + " " + e.cause().value_or("");
    return words.find("no such table") != std::string::npos || words.find("no such column") != std::string::npos;
}

// How deep a table hangs in rowDependencies: a parent is made before the rows that hang on it and deleted
// after them. Worked out once for every table; a ring of tables that point at each other (a table and its
// current order) is cut where it closes.
int dependencyDepth(std::string_view table) {
    static const std::map<std::string, int, std::less<>> depths = [] {
        std::map<std::string, std::vector<std::string>> parents;
        for (const RowDependency& d : rowDependencies())
            if (d.child != d.parent) parents[std::string(d.child)].emplace_back(d.parent);
        std::map<std::string, int, std::less<>> out;
        std::set<std::string> onPath;
        std::function<int(const std::string&)> depthOf = [&](const std::string& t) {
            if (const auto known = out.find(t); known != out.end()) return known->second;
            if (!onPath.insert(t).second) return 0;
            int depth = 0;
            if (const auto it = parents.find(t); it != parents.end())
                for (const std::string& p : it->second) depth = std::max(depth, 1 + depthOf(p));
            onPath.erase(t);
            out[t] = depth;
            return depth;
        };
        for (const auto& [t, list] : parents) depthOf(t);
        return out;
    }();
    const auto it = depths.find(table);
    return it == depths.end() ? 0 : it->second;
}

// One row a settlement touches: its table, its key and (to make it again) its columns.
struct SettledRow {
    std::string table;
    OrderedJson pk;
    OrderedJson row;  // null for a row that is deleted
};

// The conflict's own row and the rows of its act, in the order they are made (parents first).
std::vector<SettledRow> settledRows(const Row& conflict, const std::optional<OrderedJson>& local) {
    std::vector<SettledRow> out;
    OrderedJson pk = OrderedJson::parse(conflict.text("pk"), nullptr, false);
    out.push_back({conflict.text("tbl"), pk.is_object() ? pk : OrderedJson::object(),
                   local && local->is_object() ? *local : OrderedJson(nullptr)});
    const OrderedJson act = actOf(conflict);
    if (const auto with = act.find("with"); with != act.end() && with->is_array())
        for (const OrderedJson& w : *with) {
            if (!w.is_object() || !w.contains("t") || !w["t"].is_string() || !w.contains("pk") || !w["pk"].is_object()) continue;
            out.push_back({w["t"].get<std::string>(), w["pk"], w.contains("row") && w["row"].is_object() ? w["row"] : OrderedJson(nullptr)});
        }
    std::stable_sort(out.begin(), out.end(),
                     [](const SettledRow& a, const SettledRow& b) { return dependencyDepth(a.table) < dependencyDepth(b.table); });
    return out;
}

bool plainKey(const OrderedJson& pk) {
    if (!pk.is_object() || pk.empty()) return false;
    for (auto it = pk.begin(); it != pk.end(); ++it)
        if (!plainName(it.key())) return false;
    return true;
}

// "k1 = ? AND k2 = ?" with its arguments.
std::string keyConditions(const OrderedJson& pk, Args& args) {
    std::string out;
    for (auto it = pk.begin(); it != pk.end(); ++it) {
        if (!out.empty()) out += " AND ";
        out += it.key() + " = ?";
        args.push_back(valueOf(it.value()));
    }
    return out;
}

}  // namespace

ConflictKindTexts conflictKindTexts(std::string_view kind) {
    if (kind == "deleted_here") return {"حُذف في الفرع وعُدّل على الخادم", "احذفه", "أبقِه"};
    if (kind == "deleted_there") return {"عُدّل في الفرع وحُذف على الخادم", "أعِده كما في الفرع", "اتركه محذوفاً"};
    if (kind == "error") return {"لم يُقبل من الفرع", std::nullopt, "تمّ"};
    return {"اختلفا في الحقل نفسِه", "اعتمد قيمة الفرع", "أبقِ قيمة الخادم"};
}

std::string conflictTableLabel(std::string_view table) {
    // Every table of the dependency list (a card can be of any of them, or of a record they hang on), and
    // the few other tables a card is written for.
    static const std::map<std::string, std::string, std::less<>> labels = {
        {"accounts", "حساب"}, {"addon_groups", "مجموعة إضافات"}, {"addon_links", "ربط إضافات"}, {"addons", "إضافة صنف"},
        {"admissions", "تنويم"}, {"appointments", "موعد"}, {"asset_depr", "إهلاك أصل"}, {"assets", "أصل ثابت"},
        {"bed_moves", "نقل سرير"}, {"beds", "سرير"}, {"bnpl_payments", "دفعة تقسيط"}, {"bnpl_refunds", "استرداد تقسيط"},
        {"bom_lines", "سطر قائمة مواد"}, {"boms", "قائمة مواد"}, {"branches", "فرع"}, {"claim_attachments", "مرفق مطالبة"},
        {"claim_diagnoses", "تشخيص مطالبة"}, {"claim_items", "بند مطالبة"}, {"claims", "مطالبة تأمين"},
        {"clinic_bill_lines", "سطر فاتورة عيادة"}, {"clinic_bills", "فاتورة عيادة"}, {"clinics", "عيادة"},
        {"cost_centers", "مركز تكلفة"}, {"cost_layer_uses", "استهلاك طبقة تكلفة"}, {"cost_layers", "طبقة تكلفة"},
        {"crm_activities", "نشاط علاقات عملاء"}, {"crm_campaign_recipients", "مستلم حملة"},
        {"crm_campaigns", "حملة تسويقية"}, {"crm_complaints", "شكوى"}, {"crm_feedback", "تقييم زيارة"},
        {"crm_loyalty", "نقاط ولاء"}, {"crm_recall_rules", "قاعدة استدعاء"}, {"crm_segments", "شريحة عملاء"},
        {"crm_sources", "مصدر عملاء"}, {"crm_tasks", "مهمة متابعة"}, {"crm_templates", "قالب رسالة"}, {"currencies", "عملة"},
        {"currency_rates", "سعر صرف"}, {"doc_cost_centers", "توزيع مراكز التكلفة"}, {"doctor_leaves", "إجازة طبيب"},
        {"doctor_schedules", "جدول طبيب"}, {"doctors", "طبيب"}, {"drug_codes", "رمز دواء"},
        {"eligibility_checks", "تحقق أهلية"}, {"er_visits", "زيارة طوارئ"}, {"ext_prescriptions", "وصفة خارجية"},
        {"held_order_lines", "سطر طلب معلّق"}, {"held_orders", "طلب معلّق"}, {"hr_adjust", "تعديل راتب"},
        {"hr_attendance", "سجل حضور"}, {"hr_company_docs", "وثيقة منشأة"}, {"hr_contacts", "جهة اتصال موظف"},
        {"hr_contracts", "عقد عمل"}, {"hr_custody", "عهدة"}, {"hr_departments", "إدارة"}, {"hr_dependents", "مرافق موظف"},
        {"hr_devices", "جهاز بصمة"}, {"hr_documents", "وثيقة موظف"}, {"hr_emp_pay", "بند راتب موظف"},
        {"hr_emp_schedule", "جدول دوام موظف"}, {"hr_employees", "موظف"}, {"hr_grades", "درجة وظيفية"}, {"hr_jobs", "وظيفة"},
        {"hr_leave_adjust", "تعديل رصيد إجازة"}, {"hr_leave_types", "نوع إجازة"}, {"hr_leaves", "إجازة"},
        {"hr_loan_plan", "قسط سلفة"}, {"hr_loans", "سلفة"}, {"hr_pay_items", "بند رواتب"}, {"hr_perf_cycles", "دورة تقييم"},
        {"hr_perf_goals", "هدف أداء"}, {"hr_perf_reviews", "تقييم أداء"}, {"hr_probation_reviews", "تقييم فترة تجربة"},
        {"hr_provisions", "مخصص نهاية خدمة"}, {"hr_punches", "بصمة"}, {"hr_roster", "مناوبة"},
        {"hr_run_emps", "موظف في مسير"}, {"hr_run_lines", "سطر مسير رواتب"}, {"hr_runs", "مسير رواتب"},
        {"hr_schedule_days", "يوم جدول دوام"}, {"hr_schedules", "جدول دوام"}, {"hr_settlements", "مخالصة"},
        {"hr_shifts", "فترة دوام"}, {"hr_task_steps", "خطوة مهمة"}, {"hr_tasks", "مهمة موظف"}, {"htl_changes", "تغيير حجز"},
        {"htl_fixed_charges", "رسم ثابت"}, {"htl_folio_lines", "سطر حساب نزيل"}, {"htl_folios", "حساب نزيل"},
        {"htl_gov_queue", "إبلاغ نزلاء"}, {"htl_group_blocks", "حجز غرف مجموعة"}, {"htl_groups", "مجموعة نزلاء"},
        {"htl_guests", "نزيل"}, {"htl_hk_tasks", "مهمة تنظيف"}, {"htl_lost_found", "مفقودات"}, {"htl_notes", "ملاحظة نزيل"},
        {"htl_rate_plans", "خطة أسعار"}, {"htl_rate_prices", "سعر غرفة"}, {"htl_res_guests", "نزيل في حجز"},
        {"htl_reservations", "حجز فندقي"}, {"htl_room_moves", "نقل غرفة"}, {"htl_room_types", "نوع غرفة"},
        {"htl_rooms", "غرفة"}, {"htl_routing", "توجيه رسوم"}, {"htl_seasons", "موسم"}, {"htl_staff", "عامل تنظيف"},
        {"htl_trx_codes", "رمز حركة فندقية"}, {"install_plans", "خطة تقسيط"}, {"installments", "قسط"},
        {"insurance_policies", "وثيقة تأمين"}, {"invoice_collections", "تحصيل فاتورة"}, {"invoice_lines", "سطر فاتورة"},
        {"invoice_payments", "دفعة فاتورة"}, {"invoice_vat_groups", "ضريبة فاتورة بنسبتها"}, {"invoices", "فاتورة"}, {"item_groups", "مجموعة أصناف"},
        {"item_prices", "سعر الصنف"}, {"item_serials", "رقم تسلسلي"}, {"item_unit_costs", "تكلفة وحدة الصنف"},
        {"item_unit_prices", "سعر وحدة الصنف"}, {"items", "صنف"}, {"journal_lines", "سطر قيد"}, {"journals", "قيد"},
        {"lab_result_history", "تعديل نتيجة مختبر"}, {"lab_results", "نتيجة مختبر"}, {"lab_samples", "عينة مختبر"},
        {"lab_tests", "فحص مختبر"}, {"leads", "عميل محتمل"}, {"med_admin", "إعطاء دواء"}, {"med_orders", "أمر دوائي"},
        {"medical_docs", "تقرير طبي"}, {"ntmp_docs", "مستند منصة السياحة"}, {"ntmp_facilities", "منشأة منصة السياحة"},
        {"ntmp_map", "ربط منصة السياحة"}, {"nursing_notes", "ملاحظة تمريض"}, {"partners", "عميل/مورد"},
        {"patient_coverages", "تغطية تأمينية"}, {"patient_docs", "وثيقة مريض"}, {"patients", "مريض"},
        {"payer_prices", "سعر جهة دافعة"}, {"payers", "جهة دافعة"}, {"payment_links", "رابط دفع"},
        {"payment_recon_lines", "سطر تسوية دفعة"}, {"payment_reconciliations", "تسوية دفعة تأمين"},
        {"payment_term_tiers", "شريحة شرط دفع"}, {"payment_terms", "شرط دفع"}, {"pharmacy_dispense_lines", "سطر صرف دواء"},
        {"pharmacy_dispenses", "صرف دواء"}, {"physio_plans", "خطة علاج طبيعي"}, {"physio_sessions", "جلسة علاج طبيعي"},
        {"policy_classes", "فئة وثيقة تأمين"}, {"portal_requests", "طلب من البوابة"}, {"pos_card_charges", "دفعة بطاقة"},
        {"pos_cart_commits", "بيع من نقطة البيع"}, {"pos_shifts", "وردية"}, {"prescription_lines", "سطر وصفة"},
        {"prescriptions", "وصفة طبية"}, {"prior_auth_items", "بند موافقة مسبقة"}, {"prior_auths", "موافقة مسبقة"},
        {"prod_orders", "أمر إنتاج"}, {"prop_assoc_charges", "رسم اتحاد ملاك"}, {"prop_buildings", "مبنى"},
        {"prop_leases", "عقد إيجار"}, {"prop_maint_plans", "خطة صيانة"}, {"prop_maint_requests", "طلب صيانة"},
        {"prop_meters", "عداد"}, {"prop_owner_payouts", "دفعة مالك"}, {"prop_owners", "مالك"},
        {"prop_payments", "دفعة إيجار"}, {"prop_rent_schedule", "قسط إيجار"}, {"prop_technicians", "فني صيانة"},
        {"prop_unit_owners", "حصة مالك في وحدة"}, {"prop_units", "وحدة عقارية"}, {"prop_utility_bills", "فاتورة خدمات"},
        {"queue_calls", "نداء دور"}, {"rad_images", "صورة أشعة"}, {"rad_reports", "تقرير أشعة"}, {"rasd_events", "حركة رصد"},
        {"report_templates", "قالب تقرير"}, {"rest_order_lines", "سطر طلب مطعم"}, {"rest_orders", "طلب مطعم"},
        {"rest_tables", "طاولة"}, {"role_perms", "صلاحية دور"}, {"roles", "دور مستخدمين"}, {"service_catalog", "خدمة"},
        {"stock", "رصيد مخزون"}, {"stock_moves", "حركة مخزون"}, {"stock_take_lines", "سطر جرد"}, {"stock_takes", "جرد"},
        {"surgeries", "عملية جراحية"}, {"tax_rates", "نسبة ضريبة"}, {"umr_agents", "وكيل عمرة"},
        {"umr_booking_pilgrims", "معتمر في حجز"}, {"umr_bookings", "حجز عمرة"}, {"umr_costs", "تكلفة رحلة"},
        {"umr_departures", "رحلة عمرة"}, {"umr_documents", "وثيقة معتمر"}, {"umr_journey", "مرحلة رحلة معتمر"},
        {"umr_packages", "باقة عمرة"}, {"umr_payments", "دفعة حجز عمرة"}, {"umr_pilgrims", "معتمر"},
        {"umr_requests", "طلب معتمر"}, {"umr_visa_log", "حالة تأشيرة"}, {"users", "مستخدم"},
        {"visit_diagnoses", "تشخيص زيارة"}, {"visit_orders", "طلب زيارة"}, {"visit_vitals", "علامات حيوية"},
        {"visits", "زيارة"}, {"wards", "جناح"}, {"warehouses", "مستودع"}, {"warranty_policies", "سياسة ضمان"},
        {"zatca_doc_versions", "نسخة فاتورة إلكترونية"}, {"zatca_docs", "فاتورة إلكترونية"},
        {"settings", "إعداد"}, {"item_barcodes", "باركود صنف"}, {"htl_audit_days", "تدقيق ليلي"}, {"units", "وحدة"},
        {"sequences", "ترقيم المستندات"}, {"employees", "موظف"},
    };
    const auto it = labels.find(table);
    return it == labels.end() ? std::string(table) : it->second;
}

ConflictKey conflictKeyFromRow(const Row& row) {
    const OrderedJson pk = OrderedJson::parse(row.text("pk"), nullptr, false);
    ConflictKey key;
    if (!pk.is_object()) return key;
    for (auto it = pk.begin(); it != pk.end(); ++it) key.emplace_back(it.key(), valueOf(it.value()));
    return key;
}

namespace {

// The words a record is known by: the name or number of the row of `table` with that id; none when the
// table has none or the row is gone. The tables and columns are fixed names, never outside text.
std::optional<std::string> recordWords(DataGateway& gateway, std::string_view table, const Value& id) {
    static const std::map<std::string, std::string, std::less<>> named = {
        {"items", "SELECT name FROM items WHERE id = ?"},           {"partners", "SELECT name FROM partners WHERE id = ?"},
        {"accounts", "SELECT name FROM accounts WHERE id = ?"},     {"warehouses", "SELECT name FROM warehouses WHERE id = ?"},
        {"users", "SELECT full_name FROM users WHERE id = ?"},      {"invoices", "SELECT doc_no FROM invoices WHERE id = ?"},
        {"journals", "SELECT doc_no FROM journals WHERE id = ?"},   {"branches", "SELECT name FROM branches WHERE id = ?"},
        {"cost_centers", "SELECT name FROM cost_centers WHERE id = ?"},
        {"hr_runs", "SELECT doc_no FROM hr_runs WHERE id = ?"},     {"htl_rooms", "SELECT room_no FROM htl_rooms WHERE id = ?"},
        {"htl_room_types", "SELECT name FROM htl_room_types WHERE id = ?"},
        {"htl_reservations", "SELECT conf_no FROM htl_reservations WHERE id = ?"},
        // An instalment by its lease as well: "L-2024-9 — القسط 3".
        {"prop_rent_schedule", "SELECT COALESCE((SELECT lease_no FROM prop_leases l WHERE l.id = s.lease_id) || ' — ', '') || "
                               "'القسط ' || s.no FROM prop_rent_schedule s WHERE s.id = ?"},
        {"rest_orders", "SELECT order_no FROM rest_orders WHERE id = ?"},
        {"prop_leases", "SELECT lease_no FROM prop_leases WHERE id = ?"}};
    const auto sql = named.find(table);
    if (sql == named.end()) return std::nullopt;
    try {
        if (const auto v = queryScalar(gateway, sql->second, {id}); v && !v->isNull() && !v->toText().empty()) return v->toText();
    } catch (const DbException&) {
    }
    return std::nullopt;
}

// The table a key column such as item_id points to.
std::optional<std::string_view> referencedTable(std::string_view column) {
    static const std::map<std::string, std::string, std::less<>> tables = {
        {"item_id", "items"},       {"partner_id", "partners"}, {"account_id", "accounts"}, {"warehouse_id", "warehouses"},
        {"user_id", "users"},       {"invoice_id", "invoices"}, {"journal_id", "journals"}, {"branch_id", "branches"},
        {"cost_center_id", "cost_centers"}};
    const auto it = tables.find(column);
    if (it == tables.end()) return std::nullopt;
    return std::string_view(it->second);
}

// The row of a table of the dependency list with that id, as the server holds it; none when it is gone.
// Only a table of the list is read: a card's table came from a device.
std::optional<OrderedJson> listedRow(DataGateway& gateway, std::string_view table, const Value& id) {
    static const std::set<std::string, std::less<>> listed = [] {
        std::set<std::string, std::less<>> out;
        for (const RowDependency& d : rowDependencies()) {
            out.emplace(d.child);
            out.emplace(d.parent);
        }
        return out;
    }();
    if (!listed.count(table)) return std::nullopt;
    try {
        const Rows rows = gateway.query("SELECT * FROM " + std::string(table) + " WHERE id = ?", {id});
        if (rows.empty()) return std::nullopt;
        OrderedJson out = OrderedJson::object();
        const Row& r = rows.front();
        for (std::size_t i = 0; i < r.size(); ++i) {
            const Value& v = r[i];
            out[r.columns()[i]] = v.isNull() ? OrderedJson(nullptr) : v.isInt() ? OrderedJson(v.intValue()) : OrderedJson(v.toText());
        }
        return out;
    } catch (const DbException&) {
        return std::nullopt;
    }
}

}  // namespace

std::string conflictRowLabel(DataGateway& gateway, std::string_view table, const ConflictKey& key) {
    return conflictRowLabel(gateway, table, key, std::nullopt);
}

std::string conflictRowLabel(DataGateway& gateway, std::string_view table, const ConflictKey& key,
                             const std::optional<std::string>& deviceRow) {
    return conflictRowLabel(gateway, table, key, deviceRow, std::nullopt);
}

std::string conflictRowLabel(DataGateway& gateway, std::string_view table, const ConflictKey& key,
                             const std::optional<std::string>& deviceRow, const std::optional<std::string>& act) {
    // Each part of the key in words: a row's own id by the row's name or number, a column that points
    // to an item, a warehouse or a partner by that record's name ("سكر · المستودع الرئيسي", not "70 · 1"),
    // a price level as one ("المستوى 1"). A record the server no longer holds is named from the device's
    // own row, which the conflict keeps: its name (and code) rather than its id.
    std::optional<OrderedJson> own;
    if (deviceRow) {
        OrderedJson v = OrderedJson::parse(*deviceRow, nullptr, false);
        if (v.is_object()) own = std::move(v);
    }
    auto wordsOf = [](const OrderedJson& row) -> std::optional<std::string> {
        auto textOf = [&](const char* column) -> std::string {
            const auto it = row.find(column);
            if (it == row.end() || it->is_null()) return {};
            return it->is_string() ? it->get<std::string>() : it->dump();
        };
        for (const char* column : {"name", "full_name", "doc_no", "lease_no", "order_no", "conf_no", "room_no"}) {
            const std::string words = textOf(column);
            if (words.empty()) continue;
            const std::string code = textOf("code");
            return code.empty() || code == words ? words : words + " (" + code + ")";
        }
        return std::nullopt;
    };
    auto fromOwnRow = [&]() -> std::optional<std::string> { return own ? wordsOf(*own) : std::nullopt; };
    // A record the device's row hangs on, gone from the server: by the device's own row of it.
    OrderedJson parents = OrderedJson::array();
    if (act) {
        const OrderedJson a = OrderedJson::parse(*act, nullptr, false);
        if (a.is_object() && a.contains("parents") && a["parents"].is_array()) parents = a["parents"];
    }
    auto fromDevice = [&](std::string_view target, const Value& id) -> std::optional<std::string> {
        for (const OrderedJson& p : parents) {
            if (!p.is_object() || p.value("t", std::string()) != target || !p.contains("row") || !p["row"].is_object()) continue;
            const auto pid = p["row"].find("id");
            if (pid != p["row"].end() && valueOf(*pid).toText() == id.toText()) return wordsOf(p["row"]);
        }
        return std::nullopt;
    };
    // A record's words wherever they are: the server's row, or the device's row of a record gone here.
    auto recordNamed = [&](std::string_view target, const Value& id) -> std::optional<std::string> {
        if (auto words = recordWords(gateway, target, id)) return words;
        if (const auto row = listedRow(gateway, target, id))
            if (auto words = wordsOf(*row)) return words;
        return fromDevice(target, id);
    };
    // A row with no name of its own (a line, a stock move, a till's shift): by the records it belongs to,
    // as its screen shows it under them ("0002-1 · سكر"); a shift by its till and the moment it opened.
    auto withoutName = [&](const Value& id) -> std::optional<std::string> {
        std::optional<OrderedJson> row = listedRow(gateway, table, id);
        if (!row) row = own;
        if (!row) return std::nullopt;
        if (auto words = wordsOf(*row)) return words;
        std::string out;
        int named = 0;
        for (const RowDependency& d : rowDependencies()) {
            if (d.child != table || named == 2) continue;
            const auto v = row->find(std::string(d.column));
            if (v == row->end() || !v->is_number_integer() || v->get<std::int64_t>() == 0) continue;
            const auto words = recordNamed(d.parent, valueOf(*v));
            if (!words || out.find(*words) != std::string::npos) continue;
            out += (out.empty() ? "" : " · ") + *words;
            ++named;
        }
        if (!out.empty()) return out;
        const auto terminal = row->find("terminal");
        const auto opened = row->find("opened_at");
        if (terminal != row->end() && terminal->is_string() && opened != row->end() && opened->is_string()) {
            std::string at = opened->get<std::string>().substr(0, 16);
            std::replace(at.begin(), at.end(), 'T', ' ');
            return terminal->get<std::string>() + " — " + at;
        }
        return std::nullopt;
    };
    std::string out;
    for (const auto& [name, value] : key) {
        std::optional<std::string> words;
        if (name == "id") {
            words = recordWords(gateway, table, value);
            if (!words) words = fromOwnRow();
            if (!words) words = withoutName(value);
        } else if (const auto target = referencedTable(name)) {
            words = recordWords(gateway, *target, value);
            if (!words) words = fromDevice(*target, value);
        } else if (name == "level") {
            words = tr("المستوى") + " " + value.toText();
        }
        if (!out.empty()) out += name == "level" ? " — " : " · ";
        out += words ? *words : value.toText();
    }
    return out;
}

std::string conflictColumnLabel(std::string_view column) {
    static const std::map<std::string, std::string, std::less<>> labels = {
        {"price", "السعر"},          {"credit_limit", "حدّ الائتمان"}, {"name", "الاسم"},       {"name_lat", "الاسم اللاتيني"},
        {"code", "الرمز"},           {"qty", "الكمية"},             {"phone", "الهاتف"},      {"mobile", "الجوال"},
        {"email", "البريد"},         {"address", "العنوان"},         {"notes", "ملاحظات"},     {"status", "الحالة"},
        {"tax_rate", "نسبة الضريبة"}, {"vat_no", "الرقم الضريبي"},   {"barcode1", "الباركود"}, {"unit1", "الوحدة"},
        {"avg_cost", "متوسط التكلفة"}, {"last_cost", "آخر تكلفة"},   {"is_active", "نشط"},     {"discount", "الخصم"},
        {"amount", "المبلغ"},         {"doc_date", "التاريخ"},       {"due_date", "تاريخ الاستحقاق"},
        {"group_id", "المجموعة"},     {"account_id", "الحساب"},      {"full_name", "الاسم"},
    };
    const auto it = labels.find(column);
    return it == labels.end() ? std::string(column) : it->second;
}

std::string conflictHeading(const Row& conflict, const std::string& recordLabel) {
    std::string head = tr(conflictTableLabel(conflict.text("tbl"))) + ": " + recordLabel;
    if (conflict.text("col") != "*") head += "  ·  " + tr(conflictColumnLabel(conflict.text("col")));
    return head;
}

std::string conflictValueText(const std::optional<std::string>& value) {
    if (!value) return "—";
    const OrderedJson v = OrderedJson::parse(*value, nullptr, false);
    if (v.is_discarded()) return *value;
    if (v.is_null()) return "—";
    if (v.is_object()) return tr("السجلّ كاملاً");
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

bool canResolveConflicts(DataGateway* gateway) {
    if (!gateway) throw DbException(kNoGateway);
    if (auto* synced = dynamic_cast<SyncedDatabase*>(gateway)) return synced->online();
    return true;
}

namespace {

// The statements that settle one conflict, its status change last; none for a name outside the rules (the
// outcome then says why, or nothing).
std::optional<std::vector<SqlStatement>> settlingStatements(const Row& conflict, bool branchSide, const std::string& by,
                                                            const std::string& now, ResolveOutcome& refusal) {
    const std::string table = conflict.text("tbl");
    if (!plainName(table)) return std::nullopt;
    const ConflictKey key = conflictKeyFromRow(conflict);
    for (const auto& [name, value] : key)
        if (!plainName(name)) return std::nullopt;
    const Value id = conflict["id"];
    const std::string kind = conflict.text("kind");

    std::string conditions;
    Args keyArgs;
    for (const auto& [name, value] : key) {
        if (!conditions.empty()) conditions += " AND ";
        conditions += name + " = ?";
        keyArgs.push_back(value);
    }
    std::vector<SqlStatement> statements;
    if (branchSide) {
        const auto local = branchValue(conflict);
        if (kind == "both" || kind == "deleted_here") {
            // Without a key the statement would touch every row of the table.
            if (key.empty()) {
                refusal = {false, std::string(kResolveFailed) + tr("لا مفتاح لهذا السجلّ"), true};
                return std::nullopt;
            }
        }
        if (kind == "both") {
            const std::string col = conflict.text("col");
            if (!plainName(col)) return std::nullopt;
            Args args{local ? valueOf(*local) : Value()};
            args.insert(args.end(), keyArgs.begin(), keyArgs.end());
            args.push_back(id);
            statements.push_back({"UPDATE " + table + " SET " + col + " = ? WHERE " + conditions + " AND " + kStillOpen, args});
        } else if (kind == "deleted_here") {
            // The record and the rows of its act go together, the rows that hang on another first.
            std::vector<SettledRow> rows = settledRows(conflict, std::nullopt);
            for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
                if (!plainName(r->table) || !plainKey(r->pk)) continue;
                Args args;
                const std::string where = keyConditions(r->pk, args);
                args.push_back(id);
                statements.push_back({"DELETE FROM " + r->table + " WHERE " + where + " AND " + kStillOpen, args});
            }
        } else if (kind == "deleted_there" && local && local->is_object()) {
            // The record comes back with the rows of its act, each parent before the rows that hang on it.
            for (const SettledRow& r : settledRows(conflict, local)) {
                if (!plainName(r.table) || !r.row.is_object()) continue;
                std::string names, marks;
                Args args;
                for (auto it = r.row.begin(); it != r.row.end(); ++it) {
                    if (!plainName(it.key())) continue;
                    if (!names.empty()) {
                        names += ", ";
                        marks += ", ";
                    }
                    names += it.key();
                    marks += "?";
                    args.push_back(valueOf(it.value()));
                }
                if (!names.empty()) {
                    args.push_back(id);
                    statements.push_back({"INSERT INTO " + r.table + " (" + names + ") SELECT " + marks + " WHERE " + kStillOpen, args});
                }
            }
        }
    }
    statements.push_back({"UPDATE _sync_conflicts SET status = 'resolved', resolved_by = ?, resolved_at = ? WHERE id = ? "
                          "AND status = 'open'",
                          {by, now, id}});
    return statements;
}

}  // namespace

std::optional<std::string> branchSideRefusal(DataGateway& gateway, const Row& conflict) {
    const std::string kind = conflict.text("kind");
    if (kind != "deleted_here" && kind != "deleted_there") return std::nullopt;
    const std::optional<OrderedJson> local = branchValue(conflict);
    const std::vector<SettledRow> rows = settledRows(conflict, local);
    auto idOf = [](const OrderedJson& obj) -> std::optional<std::int64_t> {
        if (!obj.is_object()) return std::nullopt;
        const auto it = obj.find("id");
        if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
        return it->get<std::int64_t>();
    };
    // A count over a table or column this file does not hold (a module not set up here) finds nothing; any other
    // failure leaves the side untaken.
    auto count = [&](const std::string& sql, const Args& args) -> std::int64_t {
        try {
            return queryInt(gateway, sql, args);
        } catch (const DbException& e) {
            if (!missingTable(e)) throw;
            return 0;
        }
    };
    if (kind == "deleted_here") {
        // Rows here that hang on a record the settlement deletes and are not its act's own.
        for (const SettledRow& r : rows) {
            const auto id = idOf(r.pk);
            if (!id) continue;
            for (const RowDependency& d : rowDependencies()) {
                if (d.parent != r.table) continue;
                const std::string child(d.child), column(d.column);
                Args args{*id};
                std::string sql = "SELECT COUNT(*) FROM " + child + " WHERE " + column + " = ?";
                for (const SettledRow& own : rows)
                    if (own.table == child && plainKey(own.pk)) sql += " AND NOT (" + keyConditions(own.pk, args) + ")";
                if (count(sql, args) > 0) return std::string(kDeleteLeavesDependents);
            }
        }
        return std::nullopt;
    }
    // Every record a restored row hangs on must be here, or come back with it.
    for (const SettledRow& r : rows) {
        if (!r.row.is_object()) continue;
        for (const RowDependency& d : rowDependencies()) {
            if (d.child != r.table) continue;
            const auto v = r.row.find(std::string(d.column));
            if (v == r.row.end() || !v->is_number_integer() || v->get<std::int64_t>() == 0) continue;
            const std::int64_t parentId = v->get<std::int64_t>();
            bool comesBack = false;
            for (const SettledRow& other : rows) comesBack |= other.table == d.parent && idOf(other.row) == parentId;
            if (comesBack) continue;
            if (count("SELECT COUNT(*) FROM " + std::string(d.parent) + " WHERE id = ?", {parentId}) == 0)
                return std::string(kRestoreWithoutParent);
        }
    }
    return std::nullopt;
}

ResolveOutcome resolveConflict(DataGateway* gateway, const SignedInUser* user, const Row& conflict, bool branchSide,
                               const std::string& now) {
    return resolveConflict(gateway, user, conflict, branchSide, now, {});
}

ResolveOutcome resolveConflict(DataGateway* gateway, const SignedInUser* user, const Row& conflict, bool branchSide,
                               const std::string& now, const Rows& twins) {
    if (!hasPermission(user, "tools.maintenance")) return {false, kNoResolveRight, true};
    try {
        if (!canResolveConflicts(gateway)) return {false, kResolveOffline, true};
    } catch (const DbException& e) {
        return {false, std::string(kResolveFailed) + e.message(), true};
    }
    const Value id = conflict["id"];
    const std::string by = (user ? user->username : std::string()) + " · " + (branchSide ? "الفرع" : "الخادم");
    ResolveOutcome refusal;
    std::optional<std::vector<SqlStatement>> statements = settlingStatements(conflict, branchSide, by, now, refusal);
    if (!statements) return refusal;
    // The same edit listed under another record (a customer's credit limit and its ledger account's) is
    // settled with it, the same way, in the same batch.
    for (const Row& twin : twins) {
        ResolveOutcome ignored;
        if (const auto more = settlingStatements(twin, branchSide, by, now, ignored))
            statements->insert(statements->end(), more->begin(), more->end());
    }
    try {
        // Settled already (another user, another screen): nothing is written.
        const auto status = queryScalar(*gateway, "SELECT status FROM _sync_conflicts WHERE id = ?", {id});
        if (!status || status->toText() != "open") return {false, kAlreadySettled, true};
        // A side that would leave a row pointing at nothing is not taken, whatever the screen offered.
        if (branchSide)
            if (const auto why = branchSideRefusal(*gateway, conflict)) return {false, *why, true};
        gateway->batch(*statements);
        const Rows after = gateway->query("SELECT resolved_by, resolved_at FROM _sync_conflicts WHERE id = ?", {id});
        if (after.empty() || after.front().text("resolved_by") != by || after.front().text("resolved_at") != now)
            return {false, kAlreadySettled, true};
    } catch (const DbException& e) {
        return {false, std::string(kResolveFailed) + e.message(), true};
    }
    return {true, kResolved, false};
}

SyncConflictsState::SyncConflictsState(std::function<std::shared_ptr<DataGateway>()> gateway,
                                       std::function<const SignedInUser*()> user)
    : gateway_(std::move(gateway)), user_(std::move(user)) {}

void SyncConflictsState::loadOpenConflicts() { apply(fetchOpenConflicts()); }

SyncConflictsState::Fetched SyncConflictsState::fetchOpenConflicts() const {
    Fetched out;
    const std::shared_ptr<DataGateway> gateway = gateway_ ? gateway_() : nullptr;
    if (!gateway) return out;
    try {
        out.rows = gateway->query("SELECT * FROM _sync_conflicts WHERE status = 'open' ORDER BY id DESC LIMIT 500");
    } catch (const DbException&) {
        out.rows.clear();
    }
    // One edit the program writes to two records at once (a customer's credit limit, and its ledger
    // account's) conflicts on both: it is listed once, under the customer, and settled as one.
    Rows shown;
    std::vector<bool> twin(out.rows.size(), false);
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        const Row& r = out.rows[i];
        if (r.text("tbl") != "partners" || r.text("col") == "*") continue;
        const ConflictKey key = conflictKeyFromRow(r);
        if (key.size() != 1 || key.front().first != "id") continue;
        std::optional<Value> account;
        try {
            account = queryScalar(*gateway, "SELECT account_id FROM partners WHERE id = ?", {key.front().second});
        } catch (const DbException&) {
        }
        if (!account || account->isNull()) continue;
        for (std::size_t j = 0; j < out.rows.size(); ++j) {
            const Row& a = out.rows[j];
            if (twin[j] || a.text("tbl") != "accounts" || a.text("col") != r.text("col") || a.text("kind") != r.text("kind") ||
                a.optionalText("local") != r.optionalText("local") || a.optionalText("server") != r.optionalText("server") ||
                a.optionalText("device") != r.optionalText("device"))
                continue;
            const ConflictKey accountKey = conflictKeyFromRow(a);
            if (accountKey.size() != 1 || accountKey.front().first != "id" || accountKey.front().second.toText() != account->toText()) continue;
            twin[j] = true;
            out.twins[r.text("id")].push_back(a);
        }
    }
    for (std::size_t i = 0; i < out.rows.size(); ++i)
        if (!twin[i]) shown.push_back(out.rows[i]);
    out.rows = std::move(shown);
    for (const Row& r : out.rows) {
        const std::string cacheKey = r.text("tbl") + ":" + r.text("pk");
        if (labels_.count(cacheKey) || out.newLabels.count(cacheKey)) continue;
        out.newLabels[cacheKey] =
            conflictRowLabel(*gateway, r.text("tbl"), conflictKeyFromRow(r), r.optionalText("local"), r.optionalText("act"));
    }
    for (const Row& r : out.rows) {
        try {
            if (const auto why = branchSideRefusal(*gateway, r)) out.blocked[r.text("id")] = *why;
        } catch (const DbException&) {
        }
    }
    return out;
}

void SyncConflictsState::apply(Fetched fetched) {
    for (auto& [k, v] : fetched.newLabels) labels_.emplace(k, std::move(v));
    conflicts_ = std::move(fetched.rows);
    twins_ = std::move(fetched.twins);
    blocked_ = std::move(fetched.blocked);
    loading_ = false;
}

std::optional<std::string> SyncConflictsState::branchBlocked(const Row& conflict) const {
    const auto it = blocked_.find(conflict.text("id"));
    if (it == blocked_.end()) return std::nullopt;
    return it->second;
}

std::string SyncConflictsState::recordLabel(const Row& conflict) const {
    const auto it = labels_.find(conflict.text("tbl") + ":" + conflict.text("pk"));
    return it == labels_.end() ? std::string() : it->second;
}

ResolveOutcome SyncConflictsState::resolveOnly(const Row& conflict, bool branchSide) const {
    const std::shared_ptr<DataGateway> gateway = gateway_ ? gateway_() : nullptr;
    const auto twins = twins_.find(conflict.text("id"));
    return resolveConflict(gateway.get(), user_ ? user_() : nullptr, conflict, branchSide, nowIsoText(),
                           twins == twins_.end() ? Rows{} : twins->second);
}

ResolveOutcome SyncConflictsState::resolve(const Row& conflict, bool branchSide) {
    ResolveOutcome outcome = resolveOnly(conflict, branchSide);
    if (outcome.resolved) loadOpenConflicts();
    return outcome;
}

}  // namespace tesvar
