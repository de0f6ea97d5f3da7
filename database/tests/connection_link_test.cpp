/*
 * Checks that the text form of a server link survives both directions: parsing gives address, key,
 * company and branch or nothing at all, and building gives text that parses back to the same
 * values. The name derived for a link's secret key is checked apart from that, by its shape and
 * against one fixed digest.
 */
#include <gtest/gtest.h>

#include "database/gateway/connection_link.h"

namespace tesvar {
namespace {

TEST(ConnectionLink, ReadsCompleteLinksAndRefusesIncompleteOnes) {
    struct Case {
        const char* text;
        // Empty means the link is refused as a whole, never half filled. Of the four fields only
        // the branch may be missing, and it then reads as "".
        std::optional<ServerLink> expected;
    } cases[] = {
        {"  https://data.example.com/data/#company=acme&key=K1&branch=north  ",
         ServerLink{"https://data.example.com/data", "K1", "acme", "north"}},
        {"https://data.example.com/data///?company=acme&key=K1", ServerLink{"https://data.example.com/data", "K1", "acme", ""}},
        {"https://h.example#key=%20K1%20&company=acme&branch=%D8%A7+b", ServerLink{"https://h.example", "K1", "acme", "ا b"}},
        {"https://h.example#key=K1", std::nullopt},                 // no company
        {"https://h.example#company=acme&key=", std::nullopt},      // empty key
        {"#company=acme&key=K1", std::nullopt},                     // starts with the separator
        {"data.example.com#company=acme&key=K1", std::nullopt},     // no scheme
        {"https://h.example/data", std::nullopt},                   // no parameters at all
        {"https://h.example#company=acme&key=K%zz", std::nullopt},  // broken escape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseConnectionLink(c.text), c.expected);
    }
}

TEST(ConnectionLink, BuiltLinkReadsBackUnchanged) {
    // The values hold "&", "=", "+", spaces and Arabic letters on purpose: written unescaped, the
    // "&" in "k&y=+/" would end the key after "k".
    const ServerLink link{"https://data.example.com/data", "k&y=+/", "شركة 1", "الفرع الرئيسي"};
    EXPECT_EQ(parseConnectionLink(buildConnectionLink(link)), link);
    const ServerLink noBranch{"https://data.example.com", "K", "acme", ""};
    EXPECT_EQ(buildConnectionLink(noBranch), "https://data.example.com#company=acme&key=K");
}

TEST(ConnectionLink, SecretKeyNameDependsOnAddressAndCompanyOnly) {
    const std::string name = secretKeyName("conn", "https://h.example", "acme");
    // Five characters for "conn." and 32 hex digits, half of the 64 in a full SHA-256.
    ASSERT_EQ(name.size(), 5u + 32u);
    EXPECT_EQ(name.substr(0, 5), "conn.");
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 5), std::string::npos);
    // The first 32 hex characters of SHA-256("a|b").
    EXPECT_EQ(secretKeyName("link", "a", "b"), "link.0eab8a0a3380abf4c7d1fb0b43b66aaf");
    EXPECT_NE(secretKeyName("conn", "https://h.example", "acme2"), name);
    EXPECT_NE(secretKeyName("conn", "https://h.example/", "acme"), name) << "the address is used as given";
}

}  // namespace
}  // namespace tesvar
