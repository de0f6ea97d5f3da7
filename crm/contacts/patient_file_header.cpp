/*
 * Turns the row built by CrmStore::patient360Facts into display texts and flags, and narrows a
 * timeline to one kind. The functions keep no state and touch neither database nor widgets, so the
 * dialog can call them at each redraw.
 */
#include "crm/contacts/patient_file_header.h"

#include <cmath>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {

// Null facts become a dash or an empty second text, never a 0. The second text of the visits tile
// must stay one word, a space, then the date: the dialog splits it at the first space to translate
// the word alone.
std::vector<PatientFileTile> patientFileTiles(const Row& facts) {
    const double outstanding = facts.number("outstanding");
    const std::int64_t noShows = facts.integer("no_shows");
    return {
        {"الزيارات", facts.text("visits"), facts["last_visit"].isNull() ? std::string() : "آخرها " + facts.text("last_visit"), false},
        {"إجمالي الإنفاق", formatAmount(facts["spend"]), {}, false},
        {"المتبقي عليه", formatAmount(facts["outstanding"]), {}, exceedsAmount(outstanding, 0)},
        {"نقاط الولاء", std::to_string(std::llround(facts.number("points"))), {}, false},
        {"أحال", facts.text("referrals"), {}, false},
        {"لم يحضر", std::to_string(noShows), {}, noShows >= 2},
        {"آخر تقييم", facts["last_nps"].isNull() ? std::string("—") : facts.text("last_nps") + "/10", {}, false},
        {"الموعد القادم", facts["next_appt"].isNull() ? std::string("—") : facts.text("next_appt"), {}, false},
    };
}

PatientFileChips patientFileChips(const Row& facts) {
    PatientFileChips chips;
    chips.source = "المصدر: " + (facts.text("source_name").empty() ? std::string("غير محدد") : facts.text("source_name"));
    if (!facts.text("referrer_name").empty()) chips.source += " · أحاله " + facts.text("referrer_name");
    // A consent never recorded counts as given; only a stored 0 means refusal.
    chips.consents = facts["marketing_consent"].isNull() || facts.integer("marketing_consent") != 0;
    const std::string tags = facts.text("tags");
    std::size_t start = 0;
    // The bound includes the end so that an empty last piece is a valid pass; empty pieces are
    // dropped. "a, ,b," gives "a" and "b".
    while (start <= tags.size()) {
        const std::size_t comma = tags.find(',', start);
        const std::string_view tag =
            utf8::trim(std::string_view(tags).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!tag.empty()) chips.tags.emplace_back(tag);
        // Leaving here matters: npos + 1 wraps to 0 and the scan would start over.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    chips.openTasks = static_cast<int>(facts.integer("open_tasks"));
    chips.openComplaints = static_cast<int>(facts.integer("open_complaints"));
    return chips;
}

std::vector<std::pair<std::string, std::string>> patientTimelineFilters() {
    return {{"all", "كل الأحداث"},   {"visit", "الزيارات"},   {"appointment", "المواعيد"}, {"bill", "الفواتير"},
            {"activity", "التواصل"}, {"feedback", "التقييمات"}, {"complaint", "الشكاوى"},   {"loyalty", "النقاط"},
            {"campaign", "الحملات"}};
}

// An empty filter acts as "all". The kept entries are copies in their given order, so the newest
// stays first.
std::vector<TimelineEntry> filterPatientTimeline(const std::vector<TimelineEntry>& entries, std::string_view filter) {
    if (filter == "all" || filter.empty()) return entries;
    std::vector<TimelineEntry> out;
    for (const TimelineEntry& e : entries)
        if (e.kind == filter) out.push_back(e);
    return out;
}

}  // namespace tesvar
