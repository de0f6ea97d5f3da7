/*
 * Runs each input through the error, yes-or-no and normalizing functions together, so the three
 * must agree on what counts as a valid number.
 */
#include <gtest/gtest.h>

#include "core/format/vat_number.h"

namespace tesvar {
namespace {

TEST(SaudiVatNumber, FifteenDigitsBeginningAndEndingWithThree) {
    struct Case {
        const char* text;
        std::optional<std::string_view> error;
        const char* stored;
    };
    // Spaces, hyphens, a trailing ".00" and Arabic digits are normalized before the check. A
    // letter gives the length error, and the shape error appears only for fifteen digits with a
    // wrong first or last one.
    const Case cases[] = {
        {"300000000000003", std::nullopt, "300000000000003"},
        {" 310122393500003 ", std::nullopt, "310122393500003"},
        {"٣١٠١٢٢٣٩٣٥٠٠٠٠٣", std::nullopt, "310122393500003"},
        {"٣١٠ ١٢٢ ٣٩٣ ٥٠٠ ٠٠٣", std::nullopt, "310122393500003"},
        {"310-122-393-500-003.00", std::nullopt, "310122393500003"},
        {"30000000000003", kVatNumberLengthError, "30000000000003"},
        {"3000000000000003", kVatNumberLengthError, "3000000000000003"},
        {"3000000000000a3", kVatNumberLengthError, "3000000000000a3"},
        {"", kVatNumberLengthError, ""},
        {"300000000000004", kVatNumberShapeError, "300000000000004"},
        {"200000000000003", kVatNumberShapeError, "200000000000003"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saudiVatNumberError(c.text), c.error) << c.text;
        EXPECT_EQ(isSaudiVatNumber(c.text), !c.error) << c.text;
        // Rejected input is still normalized and returned, so a stored value is no proof of
        // validity.
        EXPECT_EQ(normalizedVatNumber(c.text), c.stored) << c.text;
    }
}

}  // namespace
}  // namespace tesvar
