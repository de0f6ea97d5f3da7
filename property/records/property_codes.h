#pragma once
// The fixed code tables of property management: the codes stored in the tables and the Arabic labels the
// screens show for them (English through the translation tables).

#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

struct PropertyCode {
    std::string_view code;
    std::string_view label;
};

// apartment "شقة", shop "محل", office "مكتب", warehouse "مستودع", villa "فيلا", room "غرفة".
const std::vector<PropertyCode>& unitKinds();
// residential "سكني", commercial "تجاري", mixed "سكني تجاري", hotel "فندقي".
const std::vector<PropertyCode>& buildingKinds();
// vacant "شاغرة", leased "مؤجرة", hotel "مفروشة (فندق)", maintenance "صيانة".
const std::vector<PropertyCode>& unitStatuses();
// The nine specialties of a technician, stored as the word itself.
const std::vector<std::string_view>& technicianSpecialties();

// The label of a code in a table; empty for a code outside it.
std::string codeLabel(const std::vector<PropertyCode>& table, std::string_view code);

// A unit of this kind starts a new lease as commercial: any kind but apartment and villa.
bool unitKindIsCommercial(std::string_view kind);

// The colour of a unit status ("#2E7D32" vacant, "#1565C0" leased, "#546E7A" maintenance, "#7A4B1E" hotel,
// "#9E9E9E" for any other).
std::string_view unitStatusColor(std::string_view status);

}  // namespace tesvar
