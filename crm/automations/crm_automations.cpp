#include "crm/automations/crm_automations.h"

#include <chrono>

#include "company/messaging/mobile_optouts.h"
#include "company/messaging/sms_gateway.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "crm/campaigns/audience_store.h"
#include "crm/campaigns/campaign_store.h"
#include "crm/loyalty/loyalty_programme.h"
#include "crm/setup/campaign_sms.h"
#include "crm/store/care_stores.h"
#include "crm/store/crm_settings.h"
#include "crm/store/crm_store.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// One pass: its start time, the stores and the counters every step adds to.
class AutomationPass {
public:
    AutomationPass(const CrmContext& context, const CrmAutomationServices& services)
        : context_(context), services_(services), store_(context), campaigns_(context) {
        start_ = context.now();
        startIso_ = context.nowIso();
        today_ = context.today();
        country_ = crmPhoneCountry(context);
        companyName_ = std::string(utf8::trim(context.setting("company.name")));
    }

    bool on(std::string_view module) const { return services_.moduleOn && services_.moduleOn(module); }
    bool flag(std::string_view key) const { return context_.setting(key) == "1"; }
    std::int64_t number(std::string_view key, std::int64_t fallback) const {
        return crmIntSetting(context_.settings ? *context_.settings : LedgerSettings{}, key, fallback);
    }
    DataGateway& db() { return context_.db(); }
    CrmStore& store() { return store_; }
    const std::string& today() const { return today_; }
    // The start time less some hours, as ISO text to the second.
    std::string hoursBefore(std::int64_t hours) const { return localIsoSeconds(start_ - std::chrono::hours(hours)); }

    std::optional<std::int64_t> addTask(NewCrmTask task) {
        task.automatic = true;
        if (task.dueDate.empty()) task.dueDate = today_;
        const auto id = store_.addCrmTask(task);
        if (id) result.tasksByKind[task.kind] += 1;
        return id;
    }

    bool autoActivityExists(std::string_view refType, std::int64_t refId, const std::optional<std::string>& since = {}) {
        if (since)
            return queryInt(db(), "SELECT COUNT(*) FROM crm_activities WHERE ref_type = ? AND ref_id = ? AND at >= ?",
                            {std::string(refType), refId, *since}) > 0;
        return queryInt(db(), "SELECT COUNT(*) FROM crm_activities WHERE ref_type = ? AND ref_id = ?",
                        {std::string(refType), refId}) > 0;
    }

    // Whether the patient may get a marketing message at this number: consent (none counts as yes) and the
    // number not on the opt-out list.
    bool reachable(std::int64_t patientId, const std::string& mobile) {
        if (utf8::trim(mobile).empty()) return false;
        if (queryInt(db(), "SELECT COALESCE(marketing_consent, 1) FROM patients WHERE id = ?", {patientId}) != 1) return false;
        return !isMobileOptedOut(db(), mobile, country_);
    }

    // Hands the text over on the channel; logs the contact and counts the message when it went.
    bool deliver(const std::string& channel, const std::string& kind, std::int64_t patientId, const std::string& mobile,
                 const std::string& text, const std::string& refType, std::int64_t refId) {
        bool ok = false;
        try {
            if (channel == "sms") {
                ok = services_.sms && services_.sms(mobile, text, refId);
            } else {
                ok = services_.whatsApp && services_.whatsApp(text, "crm:auto:" + kind, mobile);
                if (ok) result.whatsAppHandedOver += 1;
            }
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) return false;
        store_.logCrmContact({.kind = channel == "sms" ? "sms" : "whatsapp",
                              .note = text,
                              .outcome = "auto",
                              .refId = refId,
                              .refType = refType,
                              .patientId = patientId,
                              .at = startIso_});
        result.messagesSent += 1;
        return true;
    }

    bool sendAutoMessage(const std::string& kind, std::int64_t patientId, const std::string& mobile, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& extras, const std::string& refType,
                         std::int64_t refId) {
        if (!reachable(patientId, mobile)) return false;
        const auto body = campaigns_.activeTemplateBody(kind);
        if (!body) return false;
        std::vector<std::pair<std::string, std::string>> values = {{"name", firstWord(name)}, {"clinic", companyName_}};
        values.insert(values.end(), extras.begin(), extras.end());
        std::string channel = context_.setting("crm.auto_channel");
        if (channel.empty()) channel = "whatsapp";
        return deliver(channel, kind, patientId, std::string(utf8::trim(mobile)), fillMessageTemplate(*body, values), refType, refId);
    }

    // A recall rule's own template always goes on WhatsApp.
    void sendRecallTemplate(const std::string& body, std::int64_t patientId, const std::string& mobile,
                            const std::string& name, const std::string& last, std::int64_t taskId) {
        if (!reachable(patientId, mobile)) return;
        const std::string text =
            fillMessageTemplate(body, {{"name", firstWord(name)}, {"clinic", companyName_}, {"last_visit", last}});
        deliver("whatsapp", "recall", patientId, std::string(utf8::trim(mobile)), text, "auto_recall", taskId);
    }

    void recalls();
    void birthdays();
    void noShows();
    void lapsed();
    void feedback();
    void leads();

    AutomationRunResult result;

private:
    const CrmContext& context_;
    const CrmAutomationServices& services_;
    CrmStore store_;
    CampaignStore campaigns_;
    std::chrono::system_clock::time_point start_;
    std::string startIso_, today_, country_, companyName_;
};

void AutomationPass::recalls() {
    const std::int64_t window = number("crm.recall_window_days", 30);
    const std::string coming = "NOT EXISTS (SELECT 1 FROM appointments a WHERE a.patient_id = p.id AND a.appt_date >= ? "
                               "AND a.status IN ('booked', 'confirmed'))";
    for (const Row& rule : db().query("SELECT * FROM crm_recall_rules WHERE is_active = 1")) {
        const std::int64_t days = rule.integer("days");
        if (days < 1) continue;
        std::string lastVisits;
        Args args;
        if (!rule["service_id"].isNull()) {
            lastVisits = "SELECT v.patient_id, MAX(v.visit_date) AS last FROM visits v WHERE v.status <> 'cancelled' AND EXISTS "
                         "(SELECT 1 FROM visit_orders o WHERE o.visit_id = v.id AND o.status <> 'cancelled' AND o.service_id = ?) "
                         "GROUP BY v.patient_id";
            args.push_back(rule["service_id"]);
        } else if (!utf8::trim(rule.text("specialty")).empty()) {
            lastVisits = "SELECT v.patient_id, MAX(v.visit_date) AS last FROM visits v JOIN clinics c ON c.id = v.clinic_id "
                         "WHERE v.status <> 'cancelled' AND c.specialty = ? GROUP BY v.patient_id";
            args.emplace_back(rule.text("specialty"));
        } else {
            continue;
        }
        args.emplace_back(addDaysIso(today(), -(window + days)));
        args.emplace_back(addDaysIso(today(), -days));
        args.emplace_back(today());
        const Rows due = db().query(
            "SELECT p.id, p.name, p.mobile, lv.last FROM patients p JOIN (" + lastVisits +
                ") lv ON lv.patient_id = p.id WHERE p.is_active = 1 AND lv.last BETWEEN ? AND ? AND NOT EXISTS "
                "(SELECT 1 FROM visits v2 WHERE v2.patient_id = p.id AND v2.status <> 'cancelled' AND v2.visit_date > lv.last) AND " +
                coming + " ORDER BY p.id",
            args);
        const std::int64_t ruleId = rule.integer("id");
        std::optional<std::string> templateBody;
        if (!rule["template_id"].isNull()) {
            const Rows t = db().query("SELECT body FROM crm_templates WHERE id = ?", {rule["template_id"]});
            if (!t.empty()) templateBody = t.front().text("body");
        }
        for (const Row& p : due) {
            const std::int64_t pid = p.integer("id");
            const std::string last = p.text("last");
            const auto task = addTask({.dueDate = addDaysIso(last, days),
                                       .kind = "recall",
                                       .title = rule.text("name") + " — آخر مرة " + last,
                                       .patientId = pid,
                                       .refType = "recall_rule",
                                       .refId = ruleId,
                                       .priority = 2,
                                       .dedupeKey = "recall:" + std::to_string(ruleId) + ":" + std::to_string(pid) + ":" + last});
            if (!task || rule.integer("auto_send") != 1) continue;
            if (templateBody)
                sendRecallTemplate(*templateBody, pid, p.text("mobile"), p.text("name"), last, *task);
            else
                sendAutoMessage("recall", pid, p.text("mobile"), p.text("name"), {{"last_visit", last}}, "auto_recall", *task);
        }
    }
}

void AutomationPass::birthdays() {
    const std::string yearStart = today().substr(0, 4) + "-01-01";
    const Rows rows = db().query(
        "SELECT id, name, mobile FROM patients WHERE is_active = 1 AND substr(birth_date, 6, 5) = ? ORDER BY id",
        {today().substr(5, 5)});
    for (const Row& p : rows) {
        const std::int64_t pid = p.integer("id");
        if (autoActivityExists("auto_birthday", pid, yearStart)) continue;
        if (flag("crm.send_birthday") &&
            sendAutoMessage("birthday", pid, p.text("mobile"), p.text("name"), {}, "auto_birthday", pid)) {
            result.tasksByKind["birthday"] += 1;
            continue;
        }
        addTask({.kind = "birthday",
                 .title = "تهنئة بعيد الميلاد",
                 .patientId = pid,
                 .priority = 3,
                 .dedupeKey = "birthday:" + std::to_string(pid) + ":" + today().substr(0, 4)});
    }
}

void AutomationPass::noShows() {
    const Rows rows = db().query(
        "SELECT a.id, a.appt_date, a.patient_id, p.name, p.mobile, d.name AS doctor FROM appointments a "
        "JOIN patients p ON p.id = a.patient_id LEFT JOIN doctors d ON d.id = a.doctor_id "
        "WHERE a.status = 'no_show' AND a.appt_date BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM appointments b "
        "WHERE b.patient_id = a.patient_id AND b.id <> a.id AND COALESCE(b.created_at, '') > COALESCE(a.created_at, '') "
        "AND b.status NOT IN ('cancelled', 'no_show')) ORDER BY a.id",
        {addDaysIso(today(), -7), today()});
    for (const Row& a : rows) {
        const std::int64_t pid = a.integer("patient_id");
        const auto task = addTask({.kind = "no_show",
                                   .title = "لم يحضر موعد " + a.text("appt_date") + " — إعادة الحجز",
                                   .patientId = pid,
                                   .refType = "appointment",
                                   .refId = a.integer("id"),
                                   .priority = 1,
                                   .dedupeKey = "no_show:" + a.text("id")});
        if (task && flag("crm.send_noshow"))
            sendAutoMessage("no_show", pid, a.text("mobile"), a.text("name"), {{"doctor", a.text("doctor")}}, "auto_no_show", *task);
    }
}

void AutomationPass::lapsed() {
    const std::int64_t n = number("crm.inactive_days", 180);
    const Rows rows = db().query(
        "SELECT p.id, p.name, p.mobile, lv.last FROM patients p JOIN (SELECT patient_id, MAX(visit_date) AS last FROM visits "
        "WHERE status <> 'cancelled' GROUP BY patient_id) lv ON lv.patient_id = p.id WHERE p.is_active = 1 "
        "AND lv.last BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM appointments a WHERE a.patient_id = p.id "
        "AND a.appt_date >= ? AND a.status IN ('booked', 'confirmed')) ORDER BY p.id",
        {addDaysIso(today(), -(n + 14)), addDaysIso(today(), -n), today()});
    for (const Row& p : rows) {
        const std::int64_t pid = p.integer("id");
        const std::string last = p.text("last");
        const auto task = addTask({.kind = "inactive",
                                   .title = "منقطع منذ " + last,
                                   .patientId = pid,
                                   .priority = 3,
                                   .dedupeKey = "inactive:" + std::to_string(pid) + ":" + last});
        if (task && flag("crm.send_inactive"))
            sendAutoMessage("inactive", pid, p.text("mobile"), p.text("name"), {{"last_visit", last}}, "auto_inactive", *task);
    }
}

void AutomationPass::feedback() {
    const std::string cutoff = hoursBefore(number("crm.feedback_delay_hours", 2));
    const Rows rows = db().query(
        "SELECT v.id, v.patient_id, p.name, p.mobile, d.name AS doctor FROM visits v JOIN patients p ON p.id = v.patient_id "
        "LEFT JOIN doctors d ON d.id = v.doctor_id WHERE v.status IN ('done', 'billed') AND v.visit_date >= ? "
        "AND COALESCE(v.ended_at, '') <> '' AND v.ended_at <= ? AND NOT EXISTS (SELECT 1 FROM crm_feedback f WHERE f.visit_id = v.id) "
        "ORDER BY v.id",
        {addDaysIso(today(), -1), cutoff});
    for (const Row& v : rows) {
        const std::int64_t visitId = v.integer("id");
        if (autoActivityExists("auto_feedback", visitId)) continue;
        sendAutoMessage("feedback", v.integer("patient_id"), v.text("mobile"), v.text("name"), {{"doctor", v.text("doctor")}},
                        "auto_feedback", visitId);
    }
}

void AutomationPass::leads() {
    const std::string cutoff = hoursBefore(number("crm.lead_sla_hours", 2));
    const Rows rows = db().query(
        "SELECT id, name, assigned_to FROM leads WHERE stage = 'new' AND COALESCE(first_contact_at, '') = '' "
        "AND received_at <= ? AND received_at >= ? ORDER BY id",
        {cutoff, addDaysIso(today(), -14)});
    for (const Row& l : rows) {
        addTask({.kind = "lead",
                 .title = "تواصل مع " + l.text("name") + " — لم يُتواصل معه بعد",
                 .leadId = l.integer("id"),
                 .assignee = l.optionalInteger("assigned_to"),
                 .priority = 1,
                 .dedupeKey = "lead:" + l.text("id")});
    }
}

}  // namespace

std::map<std::string, int> runContactAutomations(const CrmContext& context, CrmStore& store,
                                                 const std::function<bool(std::string_view)>& moduleOn) {
    std::map<std::string, int> made;
    DataGateway& db = context.db();
    const std::string today = context.today();
    const LedgerSettings settings = context.settings ? *context.settings : LedgerSettings{};
    const auto on = [&moduleOn](std::string_view m) { return moduleOn && moduleOn(m); };
    const auto flag = [&context](std::string_view key) { return context.setting(key) == "1"; };
    const auto add = [&](NewCrmTask task) {
        task.automatic = true;
        task.dueDate = today;
        if (store.addCrmTask(task)) made[task.kind] += 1;
    };
    if (on("property") && flag("crm.auto_renewal")) {
        const Rows rows = db.query(
            "SELECT l.id, l.lease_no, l.end_date, l.tenant_partner_id FROM prop_leases l WHERE l.status = 'active' "
            "AND l.end_date BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM prop_leases n WHERE n.renew_of = l.id) ORDER BY l.id",
            {today, addDaysIso(today, crmIntSetting(settings, "crm.renewal_days", 60))});
        for (const Row& r : rows)
            add({.kind = "renewal",
                 .title = "تجديد عقد " + r.text("lease_no") + " — ينتهي " + r.text("end_date"),
                 .contactType = "tenant",
                 .contactId = r.integer("tenant_partner_id"),
                 .refType = "lease",
                 .refId = r.integer("id"),
                 .priority = 1,
                 .dedupeKey = "renewal:" + r.text("id")});
    }
    if (flag("crm.auto_customer_inactive")) {
        const std::int64_t n = crmIntSetting(settings, "crm.customer_inactive_days", 90);
        const Rows rows = db.query(
            "SELECT p.id, ls.last FROM partners p JOIN (SELECT partner_id, MAX(doc_date) AS last FROM invoices WHERE kind = 'sale' "
            "AND status <> 'cancelled' AND is_posted = 1 GROUP BY partner_id) ls ON ls.partner_id = p.id WHERE p.is_active = 1 "
            "AND p.kind IN ('customer', 'both') AND COALESCE(p.is_retail, 0) = 0 AND COALESCE(NULLIF(p.mobile, ''), p.phone, '') <> '' "
            "AND ls.last BETWEEN ? AND ? ORDER BY p.id",
            {addDaysIso(today, -(n + 14)), addDaysIso(today, -n)});
        for (const Row& r : rows)
            add({.kind = "inactive",
                 .title = "لم يشترِ منذ " + r.text("last"),
                 .contactType = "customer",
                 .contactId = r.integer("id"),
                 .priority = 3,
                 .dedupeKey = "customer_inactive:" + r.text("id") + ":" + r.text("last")});
    }
    if (on("hotel") && flag("crm.auto_stay")) {
        const Rows rows = db.query(
            "SELECT r.id, r.conf_no, r.guest_id FROM htl_reservations r JOIN htl_guests g ON g.id = r.guest_id "
            "WHERE r.status = 'checked_out' AND substr(COALESCE(NULLIF(r.checked_out_at, ''), r.departure), 1, 10) BETWEEN ? AND ? "
            "AND COALESCE(g.blacklisted, 0) = 0 AND COALESCE(g.mobile, '') <> '' ORDER BY r.id",
            {addDaysIso(today, -3), today});
        for (const Row& r : rows)
            add({.kind = "stay",
                 .title = "شكر بعد الإقامة واستطلاع رضا — حجز " + r.text("conf_no"),
                 .contactType = "guest",
                 .contactId = r.integer("guest_id"),
                 .refType = "reservation",
                 .refId = r.integer("id"),
                 .priority = 3,
                 .dedupeKey = "stay:" + r.text("id")});
    }
    if (on("umrah") && flag("crm.auto_trip")) {
        const Rows rows = db.query(
            "SELECT b.id, b.booking_no, (SELECT MIN(bp.pilgrim_id) FROM umr_booking_pilgrims bp WHERE bp.booking_id = b.id) AS pilgrim "
            "FROM umr_bookings b JOIN umr_departures d ON d.id = b.departure_id WHERE b.status IN ('confirmed', 'completed') "
            "AND d.return_date BETWEEN ? AND ? ORDER BY b.id",
            {addDaysIso(today, -3), addDaysIso(today, -1)});
        for (const Row& r : rows) {
            if (r["pilgrim"].isNull()) continue;
            add({.kind = "trip",
                 .title = "متابعة بعد العودة — حجز " + r.text("booking_no"),
                 .contactType = "pilgrim",
                 .contactId = r.integer("pilgrim"),
                 .refType = "umr_booking",
                 .refId = r.integer("id"),
                 .priority = 3,
                 .dedupeKey = "trip:" + r.text("id")});
        }
    }
    return made;
}

AutomationRunResult runFollowUpAutomations(const CrmContext& context, const CrmAutomationServices& services) {
    AutomationPass pass(context, services);
    const std::int64_t before = queryInt(pass.db(), "SELECT COUNT(*) FROM crm_tasks");
    if (pass.on("clinic")) {
        if (pass.flag("crm.auto_recall")) pass.recalls();
        if (pass.flag("crm.auto_birthday")) pass.birthdays();
        if (pass.flag("crm.auto_noshow")) pass.noShows();
        if (pass.flag("crm.auto_inactive")) pass.lapsed();
        if (pass.flag("crm.auto_feedback")) pass.feedback();
    }
    if (pass.flag("crm.auto_lead_sla")) pass.leads();
    for (const auto& [kind, n] : runContactAutomations(context, pass.store(), services.moduleOn))
        pass.result.tasksByKind[kind] += n;
    pass.result.tasksCreated = queryInt(pass.db(), "SELECT COUNT(*) FROM crm_tasks") - before;
    return pass.result;
}

CrmAutomationServices standardCrmAutomationServices(const CrmContext& context,
                                                    std::function<bool(std::string_view module)> moduleOn,
                                                    const SmsTransport& transport) {
    CrmAutomationServices s;
    s.moduleOn = std::move(moduleOn);
    const auto sender = std::make_shared<CampaignSmsSender>(CampaignSmsSender::forContext(context, transport));
    s.sms = [sender](const std::string& mobile, const std::string& text, std::int64_t refId) {
        return sendCampaignSms(*sender, mobile, text, refId);
    };
    const std::string country = crmPhoneCountry(context);
    s.whatsApp = [country](const std::string& text, const std::string& kind, const std::string& mobile) {
        return enqueueCrmWhatsApp(text, kind, mobile, country);
    };
    s.loyaltyRun = [](const CrmContext& c) { LoyaltyProgramme(c).runLoyaltyUpkeep(); };
    s.escalateComplaints = [](const CrmContext& c) { ComplaintStore(c).overdueComplaints(); };
    return s;
}

std::optional<AutomationRunResult> runCrmAutomations(const CrmContext& context, const CrmAutomationServices& services) {
    if (!context.gateway || !services.moduleOn || !services.moduleOn("crm")) return std::nullopt;
    std::optional<AutomationRunResult> result;
    try {
        result = runFollowUpAutomations(context, services);
        if (result->whatsAppHandedOver > 0 && services.triggerOutboxWorker) services.triggerOutboxWorker();
        if (context.setting("crm.loyalty") == "1" && services.loyaltyRun) services.loyaltyRun(context);
        CampaignStore(context).runCampaignAttribution();
        if (services.escalateComplaints) services.escalateComplaints(context);
    } catch (...) {
        // The run is quiet: the later steps wait for the next hour.
        return std::nullopt;
    }
    return result;
}

}  // namespace tesvar
