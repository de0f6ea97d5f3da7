#pragma once
// What an outgoing request lacks before it may leave: every message is read as the exchange will read it
// (identifiers, licences, the patient's details, item codes, the oral request's chief complaint, no empty
// text anywhere) and each gap is named in Arabic, so the person sending knows what to fill in. A request
// with any gap is refused before it is logged or sent.

#include <string>
#include <vector>

#include "health/insurance/nphies/fhir_message_builder.h"

namespace tesvar {

// The gaps of one message Bundle, each once, in the order found; empty when it may be sent.
std::vector<std::string> outgoingRequestProblems(const FhirJson& bundle);

// BusinessRuleError «لم يُرسل الطلب — <gaps joined by " · ">» when the Bundle has any gap.
void requireSendableRequest(const FhirJson& bundle);

inline constexpr const char* kRequestNotSent = "لم يُرسل الطلب — ";

}  // namespace tesvar
