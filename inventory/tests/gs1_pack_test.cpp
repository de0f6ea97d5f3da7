// Medicine pack barcodes: the raw and bracketed GS1 forms, symbology prefixes, the check digit, expiry days,
// and the drug-code map with its leading-zero rule, over a real company file.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "inventory/catalogue/gs1_pack.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

// Made a string so that it can be joined with the other pieces of a code by plus.
const std::string GS = std::string(1, kGs1GroupSeparator);
// 0628123456789 with its check digit 5.
const std::string kGtin = "06281234567895";

// An expected value without a pack means the text must be refused as a whole; label names the case
// when it fails.
struct PackCase {
    const char* label;
    std::string text;
    std::optional<DrugPack> expected;
};

// Mind the order: serial comes before batch, although many of the codes carry the batch first. The
// GTIN is last because nearly all cases share the default.
DrugPack pack(std::optional<std::string> serial, std::optional<std::string> batch, std::optional<std::string> expiry,
              std::string gtin = kGtin) {
    return DrugPack{std::move(gtin), std::move(serial), std::move(batch), std::move(expiry)};
}

// The two forms treat long values differently. In the raw form a value stops at 20 characters: of
// 25 letters A, 20 become the serial and the remaining five are no known AI, which ends the
// reading. In the bracketed form 21 characters make the whole code unreadable. Blanks at the end
// count towards the limit of 512: 01, the GTIN, 21 and S take 19 characters, so 493 blanks reach
// it exactly.
TEST(Gs1Pack, ScannedTextsReadIntoTheirPacks) {
    // The first case step by step: the prefix ]d2 is dropped, 01 takes 14 digits, 17 takes the six
    // digits 261200 and day 00 becomes 2026-12-31. 10 then reads LOT7 up to the separator and 21
    // reads ABC to the end. The fixed lengths of 01 and 17 are why no separator follows them.
    const std::vector<PackCase> cases = {
        {"symbology ]d2, raw with a separator, day 00", "]d201" + kGtin + "17261200" + "10LOT7" + GS + "21ABC",
         pack("ABC", "LOT7", "2026-12-31")},
        {"]C1 prefix, serial last without separator", "]C101" + kGtin + "21SN-99", pack("SN-99", std::nullopt, std::nullopt)},
        {"]Q3 prefix", "]Q301" + kGtin + "1725063010B1", pack(std::nullopt, "B1", "2025-06-30")},
        {"tilde stands for the separator", "01" + kGtin + "10L1~21S1", pack("S1", "L1", std::nullopt)},
        {"bar stands for the separator", "01" + kGtin + "21S1|10L1", pack("S1", "L1", std::nullopt)},
        {"production and best-before dates are read past", "01" + kGtin + "11240101" + "15250101" + "21X",
         pack("X", std::nullopt, std::nullopt)},
        {"variable value stops at 20 characters", "01" + kGtin + "21" + std::string(25, 'A'),
         pack(std::string(20, 'A'), std::nullopt, std::nullopt)},
        {"an unknown AI ends the reading, what came before stays", "01" + kGtin + "21S" + GS + "99ZZZ",
         pack("S", std::nullopt, std::nullopt)},
        {"bracketed form", "(01)" + kGtin + "(17)240229(10)LOT-9 (21)77", pack("77", "LOT-9", "2024-02-29")},
        {"bracketed batch of 20 is read", "(01)" + kGtin + "(10)" + std::string(20, 'B'), pack(std::nullopt, std::string(20, 'B'), std::nullopt)},
        {"bracketed February 00 of a leap year", "(01)" + kGtin + "(17)240200", pack(std::nullopt, std::nullopt, "2024-02-29")},
        {"bracketed February 00 of a common year", "(01)" + kGtin + "(17)250200", pack(std::nullopt, std::nullopt, "2025-02-28")},
        {"bracketed repeated AI keeps the last", "(01)" + kGtin + "(21)A(21)B", pack("B", std::nullopt, std::nullopt)},
        // A damaged expiry makes the code unreadable, so an expired pack never passes as one without expiry.
        {"month 13 is unreadable", "01" + kGtin + "17251301", std::nullopt},
        {"a day the month lacks is unreadable", "(01)" + kGtin + "(17)250231", std::nullopt},
        {"a bracketed expiry of four digits is unreadable", "(01)" + kGtin + "(17)2612", std::nullopt},
        {"bracketed serial over 20 is unreadable", "(01)" + kGtin + "(21)" + std::string(21, 'S'), std::nullopt},
        {"bracketed batch over 20 is unreadable", "(01)" + kGtin + "(10)" + std::string(21, 'B'), std::nullopt},
        {"a space in a batch is outside set 82", "(01)" + kGtin + "(10)LOT 9", std::nullopt},
        {"a control character in a serial is outside set 82", "01" + kGtin + "21A\x01" "B", std::nullopt},
        {"Arabic letters in a serial are outside set 82", "(01)" + kGtin + "(21)علبة", std::nullopt},
        {"set 82 punctuation is kept (brackets would make it the bracketed form)", "01" + kGtin + "21!\"%&'*+,-./:;<=>?_", pack("!\"%&'*+,-./:;<=>?_", std::nullopt, std::nullopt)},
        {"over 512 characters is unreadable", "01" + kGtin + "21S" + GS + std::string(500, ' '), std::nullopt},
        {"512 characters with trailing blanks still reads", "01" + kGtin + "21S" + std::string(512 - 19, ' '), pack("S", std::nullopt, std::nullopt)},
        {"wrong check digit", "01" + std::string("06281234567890") + "21A", std::nullopt},
        {"GTIN cut short", "01062812345", std::nullopt},
        {"fixed expiry cut short rejects the whole code", "01" + kGtin + "1725", std::nullopt},
        {"no GTIN", "21ABC", std::nullopt},
        {"empty", "   ", std::nullopt},
        {"an ordinary EAN-13 is no pack", "6281234567895", std::nullopt},
    };
    for (const auto& c : cases) {
        // All cases share one expectation, so the label is attached to tell which of them failed.
        SCOPED_TRACE(c.label);
        // Compares the whole optional, so a field that should be absent but was filled in fails as
        // well.
        EXPECT_EQ(parseGs1Barcode(c.text), c.expected);
    }
}

TEST(Gs1Pack, CheckDigitsAndExpiryDates) {
    // From the right, the digits before the last are weighted 3, 1, 3 and so on. For 0628123456789
    // the sum is 115, and 5 brings it to 120, the next multiple of ten.
    EXPECT_TRUE(isValidGtin("06281234567895"));
    EXPECT_TRUE(isValidGtin("96385074"));  // GTIN-8
    // The same number with 0 in place of the right check digit 5.
    EXPECT_FALSE(isValidGtin("06281234567890"));
    EXPECT_FALSE(isValidGtin("1234567"));           // too short
    EXPECT_FALSE(isValidGtin("123456789012345"));   // too long
    EXPECT_FALSE(isValidGtin("0628123456789a"));
    // Takes the digits without their check digit. The weighted sum is 47, so 3 is needed to reach
    // 50. The weights start at the right, so the length does not shift them.
    EXPECT_EQ(gs1CheckDigit("212345001250"), 3);
    // A character that is not a digit gives -1, which cannot be confused with a check digit from 0
    // to 9.
    EXPECT_EQ(gs1CheckDigit("12a"), -1);

    // Day 00 stands for the last day of the month, so the result depends on the month and, for
    // February, on the year.
    EXPECT_EQ(gs1ExpiryToDate("261200"), "2026-12-31");
    EXPECT_EQ(gs1ExpiryToDate("260400"), "2026-04-30");
    // A year divisible by 100 is normally no leap year, but one divisible by 400 is.
    EXPECT_EQ(gs1ExpiryToDate("000200"), "2000-02-29");  // 2000 is a leap year
    // A day the month does not have is no date.
    EXPECT_EQ(gs1ExpiryToDate("260231"), std::nullopt);
    EXPECT_EQ(gs1ExpiryToDate("250231"), std::nullopt);
    EXPECT_EQ(gs1ExpiryToDate("240229"), "2024-02-29");
    // The day exists in 2024 but not in 2023, so the year takes part in the check and the date is
    // not moved to a nearby day.
    EXPECT_EQ(gs1ExpiryToDate("230229"), std::nullopt);
    EXPECT_EQ(gs1ExpiryToDate("230200"), "2023-02-28");
    EXPECT_EQ(gs1ExpiryToDate("260432"), std::nullopt);
    // The century is always this one: "99" is 2099, not 1999.
    EXPECT_EQ(gs1ExpiryToDate("991231"), "2099-12-31");
    EXPECT_EQ(gs1ExpiryToDate("261300"), std::nullopt);
    // Year, month and day are all needed; four digits are not read as the end of that month.
    EXPECT_EQ(gs1ExpiryToDate("2612"), std::nullopt);
    // No expiry in gives no date out, without an exception.
    EXPECT_EQ(gs1ExpiryToDate(std::nullopt), std::nullopt);
}

TEST(Gs1Pack, SamePackMeansSameGtinAndSerial) {
    // Batch and expiry differ here and the packs still count as the same one.
    EXPECT_TRUE(sameDrugPack(pack("A", "L1", "2026-01-01"), pack("A", "L2", std::nullopt)));
    EXPECT_FALSE(sameDrugPack(pack("A", std::nullopt, std::nullopt), pack("B", std::nullopt, std::nullopt)));
    // The serial is equal but the GTIN is not: a serial identifies a pack only together with its
    // product.
    EXPECT_FALSE(sameDrugPack(pack("A", std::nullopt, std::nullopt), pack("A", std::nullopt, std::nullopt, "06281234567888")));
}

TEST(Gs1Pack, DrugCodesMapGtinsWithoutTheirLeadingZeros) {
    testing::CatalogueFile file;
    const auto drug = file.addItem("D1", "بنادول");
    const auto other = file.addItem("D2", "فيتامين");
    // Stored with 13 digits, while a scanned pack carries 14 with a zero in front.
    file.db().execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, ?)", {drug, "6281234567895"});
    // A code of blanks must not become a key, which is why the map below holds one entry and not
    // two.
    file.db().execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, ?)", {other, "  "});
    const auto map = gtinToItemMap(&file.db());
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("6281234567895"), drug);
    // The scanned 06281234567895 loses its leading zero and is found as 6281234567895.
    EXPECT_EQ(itemIdForGtin(&file.db(), kGtin), drug);
    // An unknown GTIN gives no item and does not throw, so the caller can tell it from a failure.
    EXPECT_EQ(itemIdForGtin(&file.db(), "00000000000017"), std::nullopt);
    // A missing database is an error and not an empty map, which would look like a file without
    // drug codes.
    EXPECT_THROW(gtinToItemMap(nullptr), DbException);
}

}  // namespace
}  // namespace tesvar
