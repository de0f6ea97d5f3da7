/*
 * Checks the text exchanged with the card terminal without opening a socket: how an amount and a
 * currency become one request line, and how reply bytes become a result and its caption. Both
 * directions use a TerminalProtocol, which carries the member names and the unit of the amount.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pos/checkout/card_terminal_wire.h"

namespace tesvar {
namespace {

TEST(CardTerminalWire, TheRequestLineHasThreeMembersInOrder) {
    const TerminalProtocol plain;
    EXPECT_EQ(buildTerminalRequest(plain, toHalalas(34.50), "SAR"), "{\"type\":\"SALE\",\"amount\":3450,\"currency\":\"SAR\"}\n");
    // Half a halala rounds up, so 0.005 is sent as 1 and not as 0.
    EXPECT_EQ(buildTerminalRequest(plain, toHalalas(0.005), " usd "), "{\"type\":\"SALE\",\"amount\":1,\"currency\":\"USD\"}\n");
    const TerminalProtocol major = TerminalProtocol::fromSettings(
        {{"terminal.amount_minor", "0"}, {"terminal.key_amount", "total"}});
    // In major units 3450 halalas are written as 34.5, without a trailing zero.
    EXPECT_EQ(buildTerminalRequest(major, 3450, "ريال"), "{\"type\":\"SALE\",\"total\":34.5,\"currency\":\"SAR\"}\n");
    // Three Latin letters are accepted after trimming and are put in upper case; the other inputs
    // fall back to SAR.
    for (const auto& [typed, code] : std::vector<std::pair<std::string, std::string>>{
             {"sar", "SAR"}, {"", "SAR"}, {"EURO", "SAR"}, {"E1R", "SAR"}, {" aed", "AED"}})
        EXPECT_EQ(normalizeCurrencyCode(typed), code) << typed;
}

TEST(CardTerminalWire, RepliesAreReadByTheirMembers) {
    struct Case {
        std::string bytes;
        bool approved;
        std::string code, message;
        std::optional<std::string> pan;
        std::string caption;
    };
    const TerminalProtocol p;
    // An explicit approved of false refuses even beside a responseCode of "approved", and that
    // code is kept as received. A full card number is cut to its last four digits.
    const std::vector<Case> cases{
        {"{\"approved\":true,\"authCode\":\"A1\",\"maskedPan\":\"****1234\"}\n", true, "", "تمّت الموافقة", "****1234", "A1 · ****1234"},
        {"\r\n{\"responseCode\":\"00\",\"rrn\":\"998\"}\r\n", true, "00", "تمّت الموافقة", std::nullopt, "998"},
        {"{\"responseCode\":\"approved\",\"approved\":false}\n", false, "approved", "رُفضت العملية", std::nullopt, ""},
        {"{\"responseCode\":\"05\",\"responseMessage\":\"Do not honour\"}\n", false, "05", "Do not honour", std::nullopt, ""},
        {"{\"approved\":true,\"maskedPan\":\"4111 1111 1111 1234\"}\n", true, "", "تمّت الموافقة", "****1234", "****1234"},
        {"not json\n", false, "PARSE", "ردٌّ غير مفهوم من الجهاز", std::nullopt, ""},
        {"[1,2]\n", false, "PARSE", "ردٌّ غير مفهوم من الجهاز", std::nullopt, ""},
        {"", false, "PARSE", "ردٌّ غير مفهوم من الجهاز", std::nullopt, ""},
        // Whatever answers at the terminal's address cannot nest a reply deep enough to matter.
        {"{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}\n", false, "PARSE",
         "ردٌّ غير مفهوم من الجهاز", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const CardTerminalResult r = parseTerminalReply(p, c.bytes);
        EXPECT_EQ(r.approved, c.approved);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.maskedPan, c.pan);
        // The caption joins the authorization code and the masked number with a dot; a reply with
        // just an rrn shows that.
        EXPECT_EQ(cardTerminalResultCaption(r), c.caption);
    }
    // Two digits are too few to mask, so there is no value at all.
    EXPECT_EQ(maskCardNumber("12"), std::nullopt);
}

}  // namespace
}  // namespace tesvar
