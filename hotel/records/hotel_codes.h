#pragma once
// The hotel's code tables: each stored code with its Arabic label and, where the lists mark it, its colour.
// Labels are Arabic here; hotelCodeLabel gives them in the interface language.

#include <span>
#include <string>
#include <string_view>

namespace tesvar {

struct HotelCode {
    std::string_view code;
    std::string_view label;   // Arabic
    std::string_view colour;  // "#RRGGBB", or empty where the list shows no colour
};

enum class HotelCodeTable {
    reservationStatus,
    housekeepingStatus,
    serviceState,  // the oos column: out of order or out of sale
    roomState,     // the room rack's state of a room
    payer,
    transactionKind,
    identityType,
    nationality,  // in the order the guest card offers them
    bookingSource,
    paymentMethod,
    paymentMethodShort,  // the same methods as the hotel reports name them
    changeAction,
    govTarget,
    govEvent,
};

// The rows of a table, in order.
std::span<const HotelCode> hotelCodes(HotelCodeTable table);
// The row of a code, or nullptr when the table has no such code.
const HotelCode* findHotelCode(HotelCodeTable table, std::string_view code);
// The Arabic label of a code; the code itself when the table does not know it.
std::string hotelCodeArabic(HotelCodeTable table, std::string_view code);
// The caption of a nightly rate, which says whether the rate holds its VAT (hotel.rates_include_vat):
// "سعر الليلة (شامل الضريبة)" or "سعر الليلة (قبل الضريبة)".
std::string nightlyRateCaption(bool ratesIncludeVat);
// Any other price the hotel's setting governs, on the same basis: "السعر الأساسي (شامل الضريبة)",
// "السعر (قبل الضريبة)".
std::string vatBasisCaption(std::string_view label, bool ratesIncludeVat);
// The label in the interface language.
std::string hotelCodeLabel(HotelCodeTable table, std::string_view code);
// The colour of a code; empty when it has none.
std::string hotelCodeColour(HotelCodeTable table, std::string_view code);

}  // namespace tesvar
