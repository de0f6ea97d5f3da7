/*
 * Sits between the web leads screen and LeadStore: each writing call tests its permission first,
 * prepares what was typed, and leaves the storing to the store. The text functions then word the
 * outcome of a pull for the screen.
 */
#include "crm/leads/lead_entry.h"

#include "core/format/utf8.h"

namespace tesvar {

std::optional<std::int64_t> addManualWebLead(LeadStore& store, const CrmContext& context, const ManualLeadEntry& entry) {
    context.requirePermission("clinic.leads");
    WebLeadRow row;
    const auto put = [&row](const char* key, const std::string& text) { row[key] = Value(std::string(utf8::trim(text))); };
    put("name", entry.name);
    put("mobile", entry.mobile);
    put("service", entry.service);
    put("source", entry.source);
    put("note", entry.note);
    // A missing date is stored as null, not as empty text.
    row["preferred_date"] = entry.preferredDate ? Value(*entry.preferredDate) : Value();
    row["module"] = Value(entry.module.empty() ? std::string("clinic") : entry.module);
    row["received_at"] = Value(context.nowIso());
    return store.insertWebLead(row, "manual");
}

int pullWebLeadsNow(LeadStore& store, const CrmContext& context) {
    context.requirePermission("clinic.leads");
    return store.importLeadsFromSheet().inserted;
}

LeadImportSummary pullWebLeadsWithReasons(LeadStore& store, const CrmContext& context) {
    context.requirePermission("clinic.leads");
    return store.importLeadsFromSheet();
}

int sheetLinkMinutes(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    // At most six digits keeps the value at 999999 or below, so the multiplication cannot overflow
    // an int.
    if (t.empty() || t.size() > 6) return 15;
    int value = 0;
    for (const char c : t) {
        // A sign or a decimal point is no digit, so "-5" and "1.5" give 15, while "0" gives 0.
        if (c < '0' || c > '9') return 15;
        value = value * 10 + (c - '0');
    }
    return value;
}

int saveWebLeadSheetLink(LeadStore& store, const CrmContext& context, const SheetLinkEntry& entry) {
    context.requirePermission("clinic.setup");
    // Parsed once, so the number returned for display is the one handed to the store.
    const int minutes = sheetLinkMinutes(entry.minutes);
    store.saveLeadSheetLink(entry.address, entry.token, minutes);
    return minutes;
}

std::string webLeadsPulledText(int count) {
    if (count <= 0) return std::string(kNothingNewInSheet);
    return "جُلب " + std::to_string(count) + " مسجل جديد";
}

}  // namespace tesvar

namespace tesvar {

std::string webLeadsPulledText(const LeadImportSummary& summary) {
    std::string out = webLeadsPulledText(summary.inserted);
    // Refusals are added even when nothing was inserted, so the text can say there is nothing new
    // and still list the refused rows.
    if (!summary.refused.empty()) out += "\n" + leadRefusalsText(summary.refused);
    return out;
}

}  // namespace tesvar
