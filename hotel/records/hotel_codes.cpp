/*
 * Holds the hotel's fixed code lists as constant arrays and looks codes up in them. A caller names
 * a list by its enum value, hotelCodes turns that into a span over the array, and findHotelCode
 * scans it; the label and colour functions build on that scan. The arrays live as long as the
 * program, so the spans and row pointers handed out stay valid and nobody frees them. Unknown
 * codes are never an error here: they come back as themselves, or without a colour.
 */
#include "hotel/records/hotel_codes.h"

#include <array>

#include "core/text/translation.h"

namespace tesvar {

namespace {

// The colour of "in_house" equals that of "occupied" among the room states, and "confirmed" equals
// "arrival". Change such pairs together to keep the two lists matching.
constexpr HotelCode kHotelReservationStatuses[] = {
    {"tentative", "مبدئي", "#8D6E63"},  {"confirmed", "مؤكد", "#1565C0"}, {"in_house", "مقيم", "#C62828"},
    {"checked_out", "غادر", "#616161"}, {"cancelled", "ملغى", "#9E9E9E"}, {"no_show", "لم يحضر", "#EF6C00"},
};

constexpr HotelCode kHotelHousekeepingStatuses[] = {
    {"clean", "نظيفة", "#2E7D32"},
    {"dirty", "متسخة", "#B8860B"},
    {"inspected", "مفحوصة", "#00838F"},
};

constexpr HotelCode kHotelServiceStates[] = {
    {"ooo", "خارج الخدمة", ""},
    {"oos", "خارج البيع", ""},
};

// These codes are camel case, unlike the snake case of the other tables, and matching is exact:
// "vacant_clean" would not be found.
constexpr HotelCode kHotelRoomStates[] = {
    {"vacantClean", "شاغرة نظيفة", "#2E7D32"}, {"vacantDirty", "شاغرة متسخة", "#B8860B"},
    {"occupied", "مشغولة", "#C62828"},         {"arrival", "وصول اليوم", "#1565C0"},
    {"departure", "مغادرة اليوم", "#6A1B9A"},  {"outOfOrder", "خارج الخدمة", "#546E7A"},
};

constexpr HotelCode kHotelPayers[] = {
    {"guest", "النزيل", ""},
    {"company", "الشركة", ""},
};

constexpr HotelCode kHotelTransactionKinds[] = {
    {"room", "إقامة", ""},
    {"service", "خدمة", ""},
    {"discount", "خصم", ""},
};

// "iqama" carries the same Arabic label as the "room" transaction kind, so a label alone does not
// identify a code.
constexpr HotelCode kHotelIdentityTypes[] = {
    {"national", "هوية وطنية", ""},
    {"iqama", "إقامة", ""},
    {"passport", "جواز سفر", ""},
    {"gcc", "هوية خليجية", ""},
};

// "XX" closes the list as the choice for other nationalities. "SA" comes first and is also the
// value guestFromRow falls back on.
constexpr HotelCode kHotelNationalities[] = {
    {"SA", "السعودية", ""}, {"EG", "مصر", ""},       {"JO", "الأردن", ""},    {"SY", "سوريا", ""},
    {"YE", "اليمن", ""},    {"SD", "السودان", ""},   {"PK", "باكستان", ""},   {"IN", "الهند", ""},
    {"BD", "بنغلاديش", ""}, {"PH", "الفلبين", ""},   {"ID", "إندونيسيا", ""}, {"AE", "الإمارات", ""},
    {"KW", "الكويت", ""},   {"BH", "البحرين", ""},   {"QA", "قطر", ""},       {"OM", "عُمان", ""},
    {"LB", "لبنان", ""},    {"IQ", "العراق", ""},    {"MA", "المغرب", ""},    {"TN", "تونس", ""},
    {"DZ", "الجزائر", ""},  {"TR", "تركيا", ""},     {"GB", "بريطانيا", ""},  {"US", "أمريكا", ""},
    {"XX", "أخرى", ""},
};

constexpr HotelCode kHotelBookingSources[] = {
    {"direct", "مباشر", ""},        {"phone", "هاتف", ""},    {"website", "الموقع", ""},
    {"ota", "منصات الحجز", ""},     {"agent", "وكيل سفر", ""}, {"company", "شركة", ""},
    {"walk_in", "حضور مباشر", ""},
};

constexpr HotelCode kHotelPaymentMethods[] = {
    {"cash", "نقداً", ""},
    {"card", "شبكة / بطاقة", ""},
    {"bank", "تحويل بنكي", ""},
};

// Keep these codes equal to those of kHotelPaymentMethods: a method added only there would show as
// its bare code wherever the short names are used.
constexpr HotelCode kHotelPaymentMethodsShort[] = {
    {"cash", "نقدي", ""},
    {"card", "شبكة", ""},
    {"bank", "تحويل", ""},
};

constexpr HotelCode kHotelChangeActions[] = {
    {"create", "إنشاء", ""},     {"edit", "تعديل", ""},         {"cancel", "إلغاء", ""},
    {"reinstate", "إعادة", ""},  {"checkin", "تسكين", ""},      {"undo_checkin", "تراجع عن التسكين", ""},
    {"move", "نقل", ""},         {"extend", "تعديل المغادرة", ""}, {"checkout", "مغادرة", ""},
    {"no_show", "لم يحضر", ""},  {"companion", "إضافة مرافق", ""},
};

constexpr HotelCode kHotelGovTargets[] = {
    {"shomoos", "شموس", ""},
    {"tourism", "الرصد السياحي", ""},
};

// Several codes also occur among the change actions, but "extend" is labelled differently there,
// so look a code up in the table it belongs to.
constexpr HotelCode kHotelGovEvents[] = {
    {"checkin", "تسكين", ""},         {"move", "نقل غرفة", ""}, {"extend", "تمديد", ""},
    {"checkout", "مغادرة", ""},       {"companion", "إضافة مرافق", ""}, {"daily", "إحصاء يومي", ""},
};

}  // namespace

// The switch has no default, which lets a compiler warn when a new enum value has no array yet.
std::span<const HotelCode> hotelCodes(HotelCodeTable table) {
    switch (table) {
        case HotelCodeTable::reservationStatus: return kHotelReservationStatuses;
        case HotelCodeTable::housekeepingStatus: return kHotelHousekeepingStatuses;
        case HotelCodeTable::serviceState: return kHotelServiceStates;
        case HotelCodeTable::roomState: return kHotelRoomStates;
        case HotelCodeTable::payer: return kHotelPayers;
        case HotelCodeTable::transactionKind: return kHotelTransactionKinds;
        case HotelCodeTable::identityType: return kHotelIdentityTypes;
        case HotelCodeTable::nationality: return kHotelNationalities;
        case HotelCodeTable::bookingSource: return kHotelBookingSources;
        case HotelCodeTable::paymentMethod: return kHotelPaymentMethods;
        case HotelCodeTable::paymentMethodShort: return kHotelPaymentMethodsShort;
        case HotelCodeTable::changeAction: return kHotelChangeActions;
        case HotelCodeTable::govTarget: return kHotelGovTargets;
        case HotelCodeTable::govEvent: return kHotelGovEvents;
    }
    // Reached only by a value outside the enum; the empty span then makes each lookup report the
    // code as unknown.
    return {};
}

// A linear scan is enough for lists this short. The comparison is case-sensitive, and the first
// match wins if a code is repeated.
const HotelCode* findHotelCode(HotelCodeTable table, std::string_view code) {
    for (const HotelCode& c : hotelCodes(table))
        if (c.code == code) return &c;
    return nullptr;
}

std::string hotelCodeArabic(HotelCodeTable table, std::string_view code) {
    const HotelCode* c = findHotelCode(table, code);
    return std::string(c ? c->label : code);
}

// Only a known label goes through translation; an unknown code is returned untouched, so it stays
// recognisable on screen.
std::string hotelCodeLabel(HotelCodeTable table, std::string_view code) {
    const HotelCode* c = findHotelCode(table, code);
    return c ? tr(c->label) : std::string(code);
}

// An unknown code and a row without a colour both give an empty string, so the result cannot tell
// them apart.
std::string hotelCodeColour(HotelCodeTable table, std::string_view code) {
    const HotelCode* c = findHotelCode(table, code);
    return std::string(c ? c->colour : std::string_view{});
}

std::string nightlyRateCaption(bool ratesIncludeVat) {
    return ratesIncludeVat ? "سعر الليلة (شامل الضريبة)" : "سعر الليلة (قبل الضريبة)";
}

// The basis is appended with a leading space, so pass the label without a trailing one.
std::string vatBasisCaption(std::string_view label, bool ratesIncludeVat) {
    return std::string(label) + (ratesIncludeVat ? " (شامل الضريبة)" : " (قبل الضريبة)");
}

}  // namespace tesvar
