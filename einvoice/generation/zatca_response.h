#pragma once
// The authority's answers to a submission: what status they give the document, the form in which an answer
// is stored, and the readable text the documents list and the rejection-reason dialog show.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tesvar {

// True when the lower-cased body says the invoice reached the authority before ("previously submitted",
// "already submitted", "duplicate invoice").
bool isDuplicateSubmissionText(std::string_view body);

// The document status an answer gives. Accepted: 200, or any answer that says the invoice was submitted
// before; "reported_with_warnings": 202. An outage (5xx), throttling (429) or a credential problem (401,
// 403) is no verdict on the invoice: "failed", sent again later as it is and never regenerated for it. Only
// a refusal of the request itself (400 and the other 4xx) is "rejected".
std::string zatcaAnswerStatus(int httpStatus, std::string_view body);

// The body as stored: a JSON object without its clearedInvoice member (encoded again), anything else as it
// is; at most 4000 characters.
std::string storableZatcaResponse(std::string_view body);

// "• message", or "• [code] message" with a code in brackets and a following "-", "–", "—" or ":" already
// at the start of the message removed.
std::string formatZatcaMessage(std::string_view code, std::string_view message);
// One line per element of errorMessages, then warningMessages, of every object, nested ones included.
void collectZatcaMessages(const nlohmann::ordered_json& value, std::vector<std::string>& lines);
// The same lines found by a pattern search in a text that does not decode: a quoted code member followed,
// within the same object, by a quoted message member.
std::vector<std::string> scanZatcaMessages(std::string_view text);
// The raw text between the quotes of a JSON string, decoded and trimmed; the input trimmed when it does
// not decode.
std::string unescapeJsonText(std::string_view raw);

// The readable headline of an HTTP status and body, followed by the body.
std::string zatcaStatusHeadline(int httpStatus, std::string_view body);
// The hint for the rules the buyer's card can satisfy; empty when none applies.
std::string zatcaRuleHints(std::string_view body);
// The readable text of a stored answer: the headline, the authority's messages one a line (each once), and
// the hints.
std::string describeZatcaResponse(std::string_view code, std::string_view body);

}  // namespace tesvar

namespace tesvar {

// The QR text the cleared invoice carries (what a cleared standard invoice prints); empty when the text has
// none or does not read. Namespace prefixes may be any: the authority writes its own.
std::string clearedQrText(std::string_view clearedXml);

}  // namespace tesvar
