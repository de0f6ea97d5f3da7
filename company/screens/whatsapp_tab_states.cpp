/*
 * Builds the two settings tabs' form states from the stored settings and turns them back into a
 * map of values to save. Each load() fills gaps with defaults, and each save() checks the form and
 * returns either the map or a message, writing nothing to a store itself. The lists of plan fields
 * and payment methods drive both directions, so their keys stay the same in load and save.
 */
#include "company/screens/whatsapp_tab_states.h"

#include "company/messaging/whatsapp_worker.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

// The fallback stands in only for a missing key. A key stored with an empty value comes back
// empty.
std::string stored(const SettingsMap& settings, std::string_view key, std::string_view fallback) {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string(fallback) : it->second;
}

std::string trimmed(std::string_view text) { return std::string(utf8::trim(text)); }

}  // namespace

// A key here is also the end of a settings key: "cash" is read and written as "wa.pay.cash".
// Renaming one orphans the stored choice.
const std::vector<WaPayMethod>& whatsAppPayMethods() {
    static const std::vector<WaPayMethod> methods{{"cash", "نقداً"},
                                                  {"card", "بطاقة"},
                                                  {"transfer", "تحويل مصرفي"},
                                                  {"check", "شيك مصرفي"},
                                                  {"credit", "آجل"}};
    return methods;
}

// The order matters: WaLinkForm::save() takes plan[0] to be the minimum gap.
const std::vector<WaPlanField>& whatsAppPlanFields() {
    static const std::vector<WaPlanField> fields{{"wa.min_gap", "أقل فاصل بين رسالتين (ثانية ≥ 15)", "20"},
                                                 {"wa.jitter", "زيادة عشوائية حتى (ثانية)", "15"},
                                                 {"wa.batch_size", "استراحة بعد كل (رسالة)", "25"},
                                                 {"wa.batch_pause", "مدة الاستراحة (دقيقة)", "10"},
                                                 {"wa.daily_cap", "السقف اليومي (رسالة)", "200"}};
    return fields;
}

WaLinkForm WaLinkForm::load(const SettingsMap& settings) {
    WaLinkForm form;
    for (const auto& f : whatsAppPlanFields()) {
        std::string value = stored(settings, f.key, "");
        // An emptied plan field returns to its default on the next load: a jitter saved as ""
        // shows "15" again.
        if (value.empty()) value = std::string(f.fallback);
        form.plan.push_back(std::move(value));
    }
    form.countryCode = stored(settings, "company.phone_country", "966");
    form.autoConnect = stored(settings, "wa.auto_connect", "") == "1";
    form.iconMode = stored(settings, "wa.invoice_send", "") == "icon";
    for (const auto& m : whatsAppPayMethods())
        if (stored(settings, "wa.pay." + std::string(m.key), "") == "1") form.payMethods.insert(std::string(m.key));
    return form;
}

// Expects a plan with an entry for every plan field, as load() fills it, because the entries are
// read by index.
WaLinkForm::Outcome WaLinkForm::save() {
    std::string digits;
    for (const char c : countryCode)
        if (c >= '0' && c <= '9') digits += c;
    // Only the digits count, so "+966" is kept as "966", while "00966" has five digits and is
    // refused.
    if (digits.empty() || digits.size() > 4) return {std::nullopt, "اكتب رمز الدولة أرقاماً: 966 أو 963"};
    const std::string gap = trimmed(plan[0]);
    int gapValue = 0;
    // At most nine digits keeps std::stoi within int range. Empty text, "20s" or a longer number
    // leaves gapValue at 0 and is refused below like a gap that is too small.
    bool whole = !gap.empty() && gap.size() <= 9;
    for (const char c : gap) whole = whole && c >= '0' && c <= '9';
    if (whole) gapValue = std::stoi(gap);
    if (gapValue < 15) {
        plan[0] = "15";
        return {std::nullopt, "أقل فاصل مسموح 15 ثانية"};
    }
    // Every switch is written as "1" or "0", so a payment method that was unticked replaces its
    // earlier "1".
    SettingsMap values;
    for (std::size_t i = 0; i < whatsAppPlanFields().size(); ++i)
        values[std::string(whatsAppPlanFields()[i].key)] = trimmed(plan[i]);
    values["company.phone_country"] = digits;
    values["wa.auto_connect"] = autoConnect ? "1" : "0";
    for (const auto& m : whatsAppPayMethods())
        values["wa.pay." + std::string(m.key)] = payMethods.contains(std::string(m.key)) ? "1" : "0";
    values["wa.invoice_send"] = iconMode ? "icon" : "pay";
    return {std::move(values), {}};
}

// The values follow the field order of WaLinkCardRow: text, green dot, link button shown, link
// button enabled, disconnect buttons. While downloading or starting, the link button is shown but
// disabled.
WaLinkCardRow whatsAppLinkCardRow(WaState state) {
    switch (state) {
    case WaState::off: return {"غير مربوط", false, true, true, false};
    case WaState::downloading: return {"تنزيل المتصفح لأول مرة…", false, true, false, false};
    case WaState::starting: return {"جارٍ الاتصال…", false, true, false, false};
    case WaState::scanQr: return {"امسح الرمز من جوالك: واتساب ← الأجهزة المرتبطة ← ربط جهاز", false, true, true, false};
    case WaState::connected: return {"مربوط ✓", true, false, false, true};
    case WaState::error: return {"تعذّر الربط", false, true, true, false};
    }
    // Reached only by a value outside the listed states; the row then has no text and an enabled
    // link button.
    return {};
}

WaReportForm WaReportForm::load(const SettingsMap& settings) {
    WaReportForm form;
    form.recipients = stored(settings, "wa.report_to", "");
    form.time = stored(settings, "wa.report_time", "22:00");
    // On unless "0" is stored, so a missing key means on. The shift switch below works the other
    // way round and needs a stored "1".
    form.pdf = stored(settings, "wa.report_pdf", "") != "0";
    form.shiftClose = stored(settings, "wa.shift_close", "") == "1";
    form.shiftRecipients = stored(settings, "wa.shift_to", "");
    return form;
}

WaReportForm::Outcome WaReportForm::save() const {
    const std::string t = trimmed(time);
    // An empty time is accepted and stored as empty. It also loads as empty, since "22:00"
    // replaces only a missing key.
    if (!t.empty() && !isValidReportTime(t)) return {std::nullopt, "اكتب الوقت بصيغة 22:00"};
    SettingsMap values;
    values["wa.report_to"] = trimmed(recipients);
    values["wa.report_time"] = t;
    values["wa.report_pdf"] = pdf ? "1" : "0";
    values["wa.shift_close"] = shiftClose ? "1" : "0";
    values["wa.shift_to"] = trimmed(shiftRecipients);
    return {std::move(values), {}};
}

}  // namespace tesvar
