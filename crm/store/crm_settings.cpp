/*
 * Looks CRM settings up in a settings snapshot and supplies a value when a key is not stored. The
 * text lookup falls back on the table of defaults, whereas the number and flag lookups use only
 * the fallback their caller passes.
 */
#include "crm/store/crm_settings.h"

#include <array>
#include <charconv>


namespace tesvar {

namespace {

// The array size is part of the type: an extra entry fails to compile, but a missing one leaves an
// empty pair at the end, so adjust the number with the list.
constexpr std::array<CrmSettingDefault, 34> kDefaults{{
    {"crm.auto_channel", "whatsapp"},
    {"crm.auto_lead_sla", "1"},
    {"crm.lead_sla_hours", "2"},
    {"crm.auto_customer_inactive", "1"},
    {"crm.customer_inactive_days", "90"},
    {"crm.auto_renewal", "1"},
    {"crm.renewal_days", "60"},
    {"crm.auto_stay", "1"},
    {"crm.auto_trip", "1"},
    {"crm.auto_recall", "1"},
    {"crm.recall_window_days", "30"},
    {"crm.auto_noshow", "1"},
    {"crm.send_noshow", "0"},
    {"crm.auto_inactive", "1"},
    {"crm.send_inactive", "0"},
    {"crm.inactive_days", "180"},
    {"crm.auto_birthday", "1"},
    {"crm.send_birthday", "0"},
    {"crm.auto_feedback", "0"},
    {"crm.feedback_delay_hours", "2"},
    {"crm.loyalty", "0"},
    {"crm.points_per_sar", "1"},
    {"crm.point_value", "0.05"},
    {"crm.min_redeem", "100"},
    {"crm.referral_points", "100"},
    {"crm.points_expiry_days", "365"},
    {"crm.sla_low", "168"},
    {"crm.sla_medium", "72"},
    {"crm.sla_high", "24"},
    {"crm.sla_critical", "4"},
    {"leads.sheet_url", ""},
    {"leads.sync_minutes", "15"},
    {"leads.last_row", "1"},
    {"leads.synced_at", ""},
}};

std::string_view trimmedView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::span<const CrmSettingDefault> crmSettingDefaults() { return kDefaults; }

// A stored empty text wins over the default; only an absent key falls through to the table.
std::string crmSetting(const LedgerSettings& settings, std::string_view key) {
    if (const auto it = settings.find(key); it != settings.end()) return it->second;
    for (const auto& d : kDefaults)
        if (d.key == key) return std::string(d.value);
    return {};
}

std::int64_t crmIntSetting(const LedgerSettings& settings, std::string_view key, std::int64_t fallback) {
    const auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    const std::string_view text = trimmedView(it->second);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: " 48 " gives 48, while "48h", "1.5", an empty text or a
    // value too large for 64 bits gives the fallback.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return fallback;
    return value;
}

bool crmFlagSetting(const LedgerSettings& settings, std::string_view key, bool fallback) {
    const auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    // Only exactly "1" is on; "true" or " 1" reads as off, even when the fallback is true.
    return it->second == "1";
}

}  // namespace tesvar
