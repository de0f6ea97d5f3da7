/*
 * Builds the JSON line sent to a network terminal and reads the line that comes back.
 * TerminalProtocol carries the member names and the amount unit from the settings, and the same
 * protocol must serve both the request and its reply. Card numbers are cut to their last four
 * digits while the reply is parsed, before a result reaches the caller.
 */
#include "pos/checkout/card_terminal_wire.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "accounting/common/amounts.h"
#include "core/format/utf8.h"
#include "core/format/outside_json.h"

namespace tesvar {

namespace {
// A blank value counts as missing, so a cleared setting falls back to its default and a member
// name is never empty.
std::string setting(const LedgerSettings& s, std::string_view key, std::string_view fallback) {
    auto it = s.find(key);
    if (it == s.end() || trimmed(it->second).empty()) return std::string(fallback);
    return trimmed(it->second);
}

// Null counts as absent. A number is given as its JSON text, so a code sent as 0 reads "0", which
// isApprovedCode does not accept.
std::optional<std::string> textMember(const nlohmann::json& o, const std::string& key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

bool isApprovedCode(std::string code) {
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    return code == "00" || code == "000" || code == "APPROVED" || code == "SUCCESS";
}
}  // namespace

TerminalProtocol TerminalProtocol::fromSettings(const LedgerSettings& s) {
    TerminalProtocol p;
    p.amountKey = setting(s, "terminal.key_amount", "amount");
    const std::string minor = setting(s, "terminal.amount_minor", "1");
    p.amountMinor = minor == "1" || minor == "true";
    p.approvedKey = setting(s, "terminal.key_approved", "approved");
    p.codeKey = setting(s, "terminal.key_code", "responseCode");
    return p;
}

// Falls back to SAR unless exactly three Latin letters remain: "usd" gives "USD", "US" gives
// "SAR".
std::string normalizeCurrencyCode(std::string_view currency) {
    std::string code = trimmed(currency);
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    const bool letters = code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return letters ? code : std::string("SAR");
}

std::string buildTerminalRequest(const TerminalProtocol& protocol, Halalas amount, std::string_view currency) {
    nlohmann::ordered_json request;
    request["type"] = "SALE";
    if (protocol.amountMinor) request[protocol.amountKey] = amount;
    else request[protocol.amountKey] = fromHalalas(amount);
    request["currency"] = normalizeCurrencyCode(currency);
    // dump without indentation writes no line breaks and escapes those inside strings, so the one
    // added here is the sole end of the request.
    return request.dump() + "\n";
}

// Digits are gathered across spaces and other signs: "1234 5678 9012 3456" gives "****3456".
std::optional<std::string> maskCardNumber(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.size() < 4) return std::nullopt;
    return "****" + digits.substr(digits.size() - 4);
}

CardTerminalResult parseTerminalReply(const TerminalProtocol& protocol, std::string_view bytes) {
    CardTerminalResult r;
    std::string text(bytes);
    std::string line;
    // Takes the first line that is not blank and ignores what follows it. For empty input the loop
    // runs once and leaves line empty.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string candidate(utf8::trim(std::string_view(text).substr(start, end - start)));
        if (!candidate.empty()) {
            line = candidate;
            break;
        }
        start = end + 1;
    }
    const std::optional<nlohmann::json> parsed = parseOutsideJson(line);
    if (!parsed || !parsed->is_object()) {
        r.code = "PARSE";
        r.message = "ردٌّ غير مفهوم من الجهاز";
        return r;
    }
    const nlohmann::json& reply = *parsed;
    r.code = trimmed(textMember(reply, protocol.codeKey).value_or(""));
    auto approved = reply.find(protocol.approvedKey);
    // A boolean flag beats the code: false with "00" is declined. If the flag is missing or is not
    // a boolean, such as the text "true", the code decides.
    r.approved = approved != reply.end() && approved->is_boolean() ? approved->get<bool>() : isApprovedCode(r.code);
    r.message = textMember(reply, "responseMessage").value_or(r.approved ? "تمّت الموافقة" : "رُفضت العملية");
    r.authCode = textMember(reply, "authCode");
    r.rrn = textMember(reply, "rrn");
    if (auto pan = textMember(reply, "maskedPan")) {
        // A terminal that sends more than the last four digits must not put them in the file or on paper.
        std::size_t shown = std::count_if(pan->begin(), pan->end(), [](char c) { return c >= '0' && c <= '9'; });
        // Four digits or fewer are kept as sent, so a number the terminal has already masked keeps
        // its own form.
        r.maskedPan = shown > 4 ? maskCardNumber(*pan) : pan;
    }
    return r;
}

// Joins the approval code and masked number, as in "A1 · ****3456"; the RRN is used when both are
// blank.
std::string cardTerminalResultCaption(const CardTerminalResult& r) {
    std::string joined;
    for (const auto& part : {r.authCode, r.maskedPan}) {
        if (!part || trimmed(*part).empty()) continue;
        if (!joined.empty()) joined += " · ";
        joined += *part;
    }
    if (!joined.empty()) return joined;
    return r.rrn ? trimmed(*r.rrn) : std::string();
}

}  // namespace tesvar
