#pragma once
// The vocabularies of service requests: kinds in the order of the form's list, priorities (a lower number
// is more urgent) and statuses, of which done and cancelled are closed.

#include "umrah/common/umrah_codes.h"

namespace tesvar {

const UmrahVocabulary& umrahRequestKinds();
const UmrahVocabulary& umrahRequestStatuses();
// "1" "عاجل", "2" "عادي", "3" "منخفض".
const UmrahVocabulary& umrahRequestPriorities();

}  // namespace tesvar
