/*
 * Pairs the request codes with Arabic captions in static tables, each built on the first call and
 * returned by reference, so callers share one copy.
 */
#include "umrah/requests/request_codes.h"

namespace tesvar {

const UmrahVocabulary& umrahRequestKinds() {
    static const UmrahVocabulary kinds = {{"medical", "طبي"},   {"room", "الغرفة"},    {"transport", "النقل"},
                                          {"lost", "مفقودات"}, {"guidance", "إرشاد"}, {"food", "الإعاشة"},
                                          {"other", "أخرى"}};
    return kinds;
}

const UmrahVocabulary& umrahRequestStatuses() {
    // The request service writes and compares these codes as literals in its SQL and conditions,
    // so renaming one means changing it there too.
    static const UmrahVocabulary statuses = {{"open", "جديد"},
                                             {"assigned", "مُسند"},
                                             {"in_progress", "قيد التنفيذ"},
                                             {"done", "مُنجز"},
                                             {"cancelled", "ملغى"}};
    return statuses;
}

const UmrahVocabulary& umrahRequestPriorities() {
    static const UmrahVocabulary priorities = {{"1", "عاجل"}, {"2", "عادي"}, {"3", "منخفض"}};
    return priorities;
}

}  // namespace tesvar
