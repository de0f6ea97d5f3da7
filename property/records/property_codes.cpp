/*
 * Holds the property code tables and the lookups that turn a stored code into a label, a
 * commercial flag or a colour. Each table is built on its first call and lives until the program
 * ends, so callers may keep the references. The lookups match exactly and give a fallback for an
 * unknown code instead of throwing.
 */
#include "property/records/property_codes.h"

#include <algorithm>

namespace tesvar {

const std::vector<PropertyCode>& unitKinds() {
    static const std::vector<PropertyCode> table = {{"apartment", "شقة"}, {"shop", "محل"},  {"office", "مكتب"},
                                                    {"warehouse", "مستودع"}, {"villa", "فيلا"}, {"room", "غرفة"}};
    return table;
}

const std::vector<PropertyCode>& buildingKinds() {
    static const std::vector<PropertyCode> table = {
        {"residential", "سكني"}, {"commercial", "تجاري"}, {"mixed", "سكني تجاري"}, {"hotel", "فندقي"}};
    return table;
}

const std::vector<PropertyCode>& unitStatuses() {
    static const std::vector<PropertyCode> table = {
        {"vacant", "شاغرة"}, {"leased", "مؤجرة"}, {"hotel", "مفروشة (فندق)"}, {"maintenance", "صيانة"}};
    return table;
}

const std::vector<std::string_view>& technicianSpecialties() {
    static const std::vector<std::string_view> table = {"كهرباء", "سباكة", "تكييف",  "نجارة", "دهان",
                                                        "أجهزة",  "نظافة", "مصاعد", "أخرى"};
    return table;
}

std::string codeLabel(const std::vector<PropertyCode>& table, std::string_view code) {
    // A linear search that returns the first match; the tables hold only a few rows.
    const auto it = std::ranges::find(table, code, &PropertyCode::code);
    return it == table.end() ? std::string() : std::string(it->label);
}

// Defined by exclusion, so "room" and even an unknown kind count as commercial.
bool unitKindIsCommercial(std::string_view kind) { return kind != "apartment" && kind != "villa"; }

std::string_view unitStatusColor(std::string_view status) {
    if (status == "vacant") return "#2E7D32";
    if (status == "leased") return "#1565C0";
    if (status == "maintenance") return "#546E7A";
    if (status == "hotel") return "#7A4B1E";
    return "#9E9E9E";
}

}  // namespace tesvar
