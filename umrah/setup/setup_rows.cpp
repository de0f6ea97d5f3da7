/*
 * Turns database rows into the texts of the package, departure and agent lists and into the
 * choices of the status menu and the departure dropdown. The functions keep no state;
 * departurePickerIndex works on the entries that departurePickerEntries built.
 */
#include "umrah/setup/setup_rows.h"

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {


std::string packageRowSubtitle(const Row& p) {
    return umrahShownLabel(umrahPackageKinds(), p.text("kind")) + " · " + std::to_string(p.integer("nights_makkah")) +
           tr(" مكة + ") + std::to_string(p.integer("nights_madinah")) + tr(" المدينة · ") +
           umrahShownLabel(umrahBoards(), p.text("meals")) + tr(" · رباعية ") + formatAmount(p.number("price_quad")) +
           tr(" (قبل الضريبة)");  // a package's prices are entered before VAT
}

std::string departureRowTitle(const Row& d) { return d.text("code") + " — " + d.text("package_name"); }

std::string departureRowSubtitle(const Row& d) {
    std::string text = d.text("depart_date") + " ← " + d.text("return_date") + tr(" · المحجوز ") +
                       std::to_string(d.integer("booked"));
    const std::int64_t capacity = d.integer("capacity");
    // A capacity of 0 or less adds nothing, so 12 booked shows as 12 alone and not as 12 of 0.
    if (capacity >= 1) text += tr(" من ") + std::to_string(capacity);
    return text;
}

std::string agentRowSubtitle(const Row& a) {
    return tr("العمولة ") + formatCompactNumber(a.number("commission_rate")) + "% · " + a.text("city") + " · " +
           a.text("mobile");
}

// A current code that is not in the table excludes nothing, so the whole table is offered.
std::vector<std::string_view> departureMenuStatuses(std::string_view current) {
    std::vector<std::string_view> out;
    for (const UmrahCode& s : umrahDepartureStatuses())
        if (s.code != current) out.push_back(s.code);
    return out;
}

std::vector<DeparturePickerEntry> departurePickerEntries(const Rows& departures, bool allowAll) {
    std::vector<DeparturePickerEntry> out;
    if (allowAll) out.push_back({std::nullopt, tr("كل الرحلات")});
    for (const Row& d : departures) {
        // Skipped here, a cancelled departure has no index in departurePickerIndex either.
        if (d.text("status") == "cancelled") continue;
        out.push_back({d.integer("id"), d.text("code") + " — " + d.text("package_name") + " — " + d.text("depart_date")});
    }
    return out;
}

std::optional<std::size_t> departurePickerIndex(const std::vector<DeparturePickerEntry>& entries,
                                                std::optional<std::int64_t> selected) {
    // An empty selection equals the entry without an id. With entries none, 5 and 8, selecting 8
    // gives 2 and selecting none gives 0; without the all-departures entry, none finds no index.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == selected) return i;
    return std::nullopt;
}

}  // namespace tesvar
