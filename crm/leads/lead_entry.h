#pragma once
// The web leads screen's writing actions that go through the feed's store: a lead entered by hand and the
// pull of the sheet's new rows. Both re-test "clinic.leads" here, whatever screen calls them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crm/leads/lead_store.h"

namespace tesvar {

struct ManualLeadEntry {
    std::string name, mobile, service, source, note;
    std::optional<std::string> preferredDate;
    std::string module = "clinic";
};

inline constexpr std::string_view kManualLeadRefused = "لم يُضف: الاسم والجوال مطلوبان، أو سُجّل اليوم من قبل";
inline constexpr std::string_view kNothingNewInSheet = "لا جديد في الجدول";

// The lead through insertWebLead with the origin "manual" and the time of entry: the texts trimmed (blank ones
// empty), the id of the new lead or none when it was refused (no name, a short mobile, registered today for
// the same service). Needs "clinic.leads".
std::optional<std::int64_t> addManualWebLead(LeadStore& store, const CrmContext& context, const ManualLeadEntry& entry);
// The sheet's new rows now; the number stored. Needs "clinic.leads".
int pullWebLeadsNow(LeadStore& store, const CrmContext& context);
// The same with the rows refused and their reasons, for the screen to say. Needs "clinic.leads".
LeadImportSummary pullWebLeadsWithReasons(LeadStore& store, const CrmContext& context);
struct SheetLinkEntry {
    std::string address, token, minutes;
};
// The minutes as typed: a whole number (trimmed) or 15.
int sheetLinkMinutes(std::string_view text);
// Stores the link through saveLeadSheetLink (an empty token keeps the stored one); the minutes stored.
// Needs "clinic.setup".
int saveWebLeadSheetLink(LeadStore& store, const CrmContext& context, const SheetLinkEntry& entry);

// "جُلب n مسجل جديد", or "لا جديد في الجدول" for none.
std::string webLeadsPulledText(int count);
// The same, followed by the refused rows (leadRefusalsText) when there are any.
std::string webLeadsPulledText(const LeadImportSummary& summary);

}  // namespace tesvar
