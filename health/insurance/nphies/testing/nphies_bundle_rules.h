#pragma once
// The rules a message Bundle must meet before the platform accepts it, written from the platform's published
// profiles and business rules: entry order, GUID ids, full URLs, references that resolve, profile forms,
// destination by event, the Claim's extensions, item money and code systems, sequences, no null anywhere.
// Every test that builds or receives a Bundle runs them, and so does the fake NPHIES server on each request.

#include <string>
#include <vector>

#include "health/insurance/nphies/fhir_message_builder.h"

namespace tesvar::testing {

// Every rule an outgoing message breaks, as readable lines; empty when it meets them all.
std::vector<std::string> nphiesBundleProblems(const FhirJson& bundle);
// The rules a reply meets: a message Bundle with the MessageHeader first carrying a response, entries with
// resources, no null anywhere.
std::vector<std::string> nphiesReplyProblems(const FhirJson& bundle);
// 8-4-4-4-12 lower-case hexadecimal digits, version 4, RFC 4122 variant.
bool isGuidV4(const std::string& text);

}  // namespace tesvar::testing
