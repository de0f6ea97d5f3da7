#pragma once
// The card terminal's line protocol: the one request line of a sale and the reading of the terminal's reply
// line. No sockets here; the client sends the line and hands the reply bytes over.

#include <optional>
#include <string>

#include "accounting/common/ledger_context.h"
#include "core/format/money.h"

namespace tesvar {

struct TerminalProtocol {
    std::string amountKey = "amount";
    bool amountMinor = true;  // the amount in halalas as an integer
    std::string approvedKey = "approved";
    std::string codeKey = "responseCode";
    static TerminalProtocol fromSettings(const LedgerSettings& settings);
};

struct CardTerminalResult {
    bool approved = false;
    std::string code;
    std::string message;
    std::optional<std::string> authCode, rrn, maskedPan;
};

// company.currency trimmed and upper-cased when it is three letters A to Z, else "SAR".
std::string normalizeCurrencyCode(std::string_view currency);
// {"type":"SALE","<amount key>":<amount>,"currency":"<code>"} and one line feed.
std::string buildTerminalRequest(const TerminalProtocol& protocol, Halalas amount, std::string_view currency);
// The first non-blank line as a JSON object; "PARSE" when it is not one. A masked card number that shows
// more than its last four digits is kept as "****" and those four.
CardTerminalResult parseTerminalReply(const TerminalProtocol& protocol, std::string_view bytes);
// "****" and the last four digits; none with fewer than four digits.
std::optional<std::string> maskCardNumber(std::string_view text);
// The approval's caption: authCode and maskedPan joined by " · ", else the rrn; empty when none is known.
std::string cardTerminalResultCaption(const CardTerminalResult& result);

}  // namespace tesvar
