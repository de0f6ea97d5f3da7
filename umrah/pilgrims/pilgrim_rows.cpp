/*
 * Turns database rows into the texts shown in lists, joining columns with fixed separators and
 * translating labels on the way. Each function depends on its argument alone and changes nothing.
 * The rows must already carry the joined columns, such as mahram_name and agent_name from
 * searchPilgrims.
 */
#include "umrah/pilgrims/pilgrim_rows.h"

#include <algorithm>

#include "core/text/translation.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {

namespace {


// Skips empty parts, so callers can pass unset columns without leaving stray separators: "A", ""
// and "B" give "A · B". Only empty parts give an empty text.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        out += (out.empty() ? "" : " · ") + p;
    }
    return out;
}

}  // namespace

std::string pilgrimRowTitle(const Row& p) {
    std::string title = p.text("file_no") + " — " + p.text("name");
    if (!p.text("name_en").empty()) title += " · " + p.text("name_en");
    return title;
}

std::string pilgrimRowSubtitle(const Row& p) {
    std::vector<std::string> parts;
    if (!p.text("passport_no").empty()) {
        // A passport without an expiry shows a dash after the word for "expires", so the gap stays
        // visible.
        const std::string expiry = p.text("passport_expiry");
        parts.push_back(tr("جواز ") + p.text("passport_no") + tr(" ينتهي ") + (expiry.empty() ? "—" : expiry));
    }
    // Added without a test because joined() drops it when it is empty.
    parts.push_back(p.text("mobile"));
    if (!p.text("mahram_name").empty())
        parts.push_back(tr("المحرم: ") + p.text("mahram_name") + " (" +
                        umrahShownLabel(umrahMahramRelations(), p.text("mahram_relation")) + ")");
    if (!p.text("agent_name").empty()) parts.push_back(tr("الوكيل: ") + p.text("agent_name"));
    return joined(parts);
}

std::string pilgrimPickerTitle(const Row& p) { return p.text("file_no") + " — " + p.text("name"); }

std::string pilgrimPickerSubtitle(const Row& p) { return joined({p.text("passport_no"), p.text("mobile")}); }

// Scans the whole list once for each status, so the rows inside a section keep the order of the
// query. The indexes hold only as long as the caller keeps the same list in the same order.
std::vector<VisaSection> visaSections(const Rows& rows) {
    std::vector<VisaSection> out;
    for (const UmrahCode& s : umrahVisaStatuses()) {
        VisaSection section{s.code, {}, {}};
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].text("visa_status") == s.code) section.rows.push_back(i);
        // Tested before the heading is built, so a status without rows gives no section and a
        // count of 0 is never shown.
        if (section.rows.empty()) continue;
        section.heading = tr(s.label) + " (" + std::to_string(section.rows.size()) + ")";
        out.push_back(std::move(section));
    }
    return out;
}

std::string visaRowTitle(const Row& r) {
    const std::string passport = r.text("passport_no");
    return r.text("name") + " — " + (passport.empty() ? tr("بلا جواز") : passport);
}

std::string visaRowSubtitle(const Row& r) {
    std::string text = r.text("booking_no") + " · " + r.text("departure_code") + " · " + r.text("depart_date");
    if (!r.text("visa_no").empty()) text += " · " + r.text("visa_no");
    return text;
}

// A first change has no earlier status, which gives an empty label and so a dash. The new status
// has no such fallback.
std::string visaLogTitle(const Row& l) {
    const std::string from = umrahShownLabel(umrahVisaStatuses(), l.text("from_status"));
    return (from.empty() ? "—" : from) + " ← " + umrahShownLabel(umrahVisaStatuses(), l.text("to_status"));
}

std::string visaLogSubtitle(const Row& l) {
    std::string at = l.text("at");
    // Makes the ISO time readable: 2025-03-01T09:30 becomes 2025-03-01 09:30.
    std::replace(at.begin(), at.end(), 'T', ' ');
    std::string text = at + " · " + l.text("user_name");
    if (!l.text("note").empty()) text += " · " + l.text("note");
    return text;
}

}  // namespace tesvar
