#include <gtest/gtest.h>

#include "access/users/password_digest.h"

namespace tesvar {
namespace {

TEST(PasswordDigest, IsTheHexSha256OfThePrefixAndThePasswordAsTyped) {
    struct Case {
        const char* password;
        const char* digest;
    };
    const Case cases[] = {
        {"", "1b6d631d252bf2cd98a33dc0089b1a7e7649260093f5d055d744ad9ef7144c7c"},
        // Arabic letters count by their UTF-8 bytes.
        {"كلمة123", "e71418ea27491482af33ea3f9bf034aeb425f034b563cb09675917eb7763582d"},
        // Blanks are part of the password: nothing is trimmed.
        {" secret ", "bdb06d2b7758f6928c89df9d89dc89dbdbcdb3680169391b40c54d3586bce2bc"},
    };
    for (const Case& c : cases) EXPECT_EQ(passwordDigest(c.password), c.digest) << c.password;
    EXPECT_NE(passwordDigest("secret"), passwordDigest(" secret "));
}

}  // namespace
}  // namespace tesvar
