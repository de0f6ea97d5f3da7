/*
 * Builds the Arabic refusal sentences that carry a name, a serial or a quantity. The functions
 * hold no state and check nothing: the caller has already decided to refuse and passes the values
 * to show.
 */
#include "inventory/stock/stock_texts.h"

#include "core/format/numbers.h"

namespace tesvar {

namespace {
// The marks set a name or serial apart from the sentence around it; the text inside goes in
// unchanged.
std::string quotedName(std::string_view s) { return "«" + std::string(s) + "»"; }
}  // namespace

std::string notEnoughStockText(std::string_view lineName, double available) {
    return "الرصيد لا يكفي للمادة " + quotedName(lineName) + " — المتاح " + formatNumberTrimmed(available);
}

// Takes two names: the cloth that is short, then the line that needs it. Swapping them still
// compiles, but blames the wrong item.
std::string notEnoughClothText(std::string_view clothName, std::string_view lineName, double available, double required) {
    return "القماش " + quotedName(clothName) + " لا يكفي لـ" + quotedName(lineName) + " — المتاح " +
           formatNumberTrimmed(available) + " والمطلوب " + formatNumberTrimmed(required);
}

// Both figures are counts of pieces, so they print as whole numbers without formatNumberTrimmed.
std::string serialCountText(std::string_view lineName, long long required, std::size_t entered) {
    return "المادة " + quotedName(lineName) + " تتطلّب رقماً تسلسلياً لكل قطعة — المطلوب " + std::to_string(required) +
           " والمُدخل " + std::to_string(entered);
}

std::string repeatedSerialText(std::string_view lineName) { return "يوجد رقم تسلسلي مكرّر في سطر " + quotedName(lineName); }

std::string serialNotRegisteredText(std::string_view serial, std::string_view lineName) {
    return "الرقم التسلسلي " + quotedName(serial) + " غير مسجّل للمادة " + quotedName(lineName);
}

std::string serialAlreadyIssuedText(std::string_view serial) { return "الرقم التسلسلي " + quotedName(serial) + " مصروف مسبقاً"; }

std::string serialInStockText(std::string_view serial) { return "الرقم التسلسلي " + quotedName(serial) + " موجود في المخزون"; }

std::string serialNotInWarehouseText(std::string_view serial) {
    return "الرقم التسلسلي " + quotedName(serial) + " ليس في هذا المستودع";
}

std::string serialIssuedLaterText(std::string_view serial) {
    return "الرقم التسلسلي " + quotedName(serial) + " صُرف بمستند لاحق — اعكس ذلك المستند أولاً";
}

// The 500 is part of the sentence, so a changed limit must be changed here too.
std::string tooManySerialsText(std::string_view lineName) {
    return "الحد 500 قطعة للسطر ذي الأرقام التسلسلية — قسّم سطر " + quotedName(lineName);
}

}  // namespace tesvar
