// Weighing-scale labels: the settings that shape them and the reading with its verified check digit.
#include <gtest/gtest.h>

#include "pos/entry/entry_text.h"
#include "pos/entry/neighbour_steps.h"
#include "pos/entry/scale_label.h"

namespace tesvar {
namespace {

// One row of the reading table. The flag separates a label refused for its check digit from text
// that is no label at all; both have no expected reading.
struct LabelCase {
    const char* label;
    std::string text;
    std::optional<ScaleBarcode> expected;
    bool checkDigitWrong = false;
};

TEST(ScaleLabel, LabelsReadWithTheirCheckDigitVerified) {
    // The format asks for 1 prefix digit, 5 code digits and 6 quantity digits, 12 in all, with 3
    // decimals. So 2 12345 001250 reads as code 12345 and 1250 / 1000 = 1.25. A thirteenth digit
    // is the check digit; by the EAN-13 sum it is 3 here, since 14 + 3 × 11 = 47 needs 3 more to
    // reach 50.
    const ScaleLabelFormat format{"2", 5, 6, 3};
    const std::vector<LabelCase> cases = {
        {"12 digits without a check digit", "212345001250", ScaleBarcode{"12345", 1.25}},
        {"13 digits with the right check digit", "2123450012503", ScaleBarcode{"12345", 1.25}},
        {"13 digits with a wrong check digit is refused", "2123450012507", std::nullopt, true},
        {"Arabic-Indic digits read as ASCII ones", "٢١٢٣٤٥٠٠١٢٥٠٣", ScaleBarcode{"12345", 1.25}},
        {"surrounding blanks are trimmed", "  212345001250 ", ScaleBarcode{"12345", 1.25}},
        {"one digit short", "21234500125", std::nullopt},
        {"quantity 0", "212345000000", std::nullopt},
        {"a letter", "21234A001250", std::nullopt},
        {"another prefix", "312345001250", std::nullopt},
        {"two digits too long", "21234500125033", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto reading = readScaleLabel(c.text, format);
        EXPECT_EQ(reading.label, c.expected);
        // Checked for every row, because a label that is merely too short or has another prefix
        // must not be reported as a wrong check digit.
        EXPECT_EQ(reading.checkDigitWrong, c.checkDigitWrong);
    }
}

TEST(ScaleLabel, SettingsShapeTheLabelAndAnEmptyPrefixTurnsLabelsOff) {
    EXPECT_FALSE(readScaleLabel("212345001250", scaleLabelFormat({})).label);  // default prefix is empty
    // These lengths make an 11-digit label: 27, then 1234, then 00150, which with 2 decimals is
    // 1.5.
    const ScaleLabelFormat custom = scaleLabelFormat(
        {{"pos.scale_prefix", "27"}, {"pos.scale_sku_len", "4"}, {"pos.scale_qty_len", "5"}, {"pos.scale_frac_len", "2"}});
    EXPECT_EQ(custom.prefix, "27");
    EXPECT_EQ(readScaleLabel("27123400150", custom).label, (ScaleBarcode{"1234", 1.5}));
    // Letters, an empty text and a negative number are each unusable as a length, and each one
    // falls back to its own default without disturbing the prefix.
    const ScaleLabelFormat fallback =
        scaleLabelFormat({{"pos.scale_prefix", "2"}, {"pos.scale_sku_len", "x"}, {"pos.scale_qty_len", ""}, {"pos.scale_frac_len", "-1"}});
    EXPECT_EQ(fallback.codeDigits, 5);
    EXPECT_EQ(fallback.quantityDigits, 6);
    EXPECT_EQ(fallback.decimals, 3);
    // Decimals above the quantity digits read nothing.
    EXPECT_FALSE(readScaleLabel("212345001250", ScaleLabelFormat{"2", 5, 6, 7}).label);
}

TEST(EntryText, DigitsCodesAndBlanks) {
    // Arabic-Indic and Persian digits both become ASCII ones, while the letters and blanks around
    // them stay.
    EXPECT_EQ(asciiDigits("رمز ١٢٣ و۴۵"), "رمز 123 و45");
    EXPECT_TRUE(isNumericCode("0012"));
    // Being all digits is not enough: three digits are refused where four pass.
    EXPECT_FALSE(isNumericCode("012"));
    EXPECT_FALSE(isNumericCode("12a4"));
    EXPECT_TRUE(looksLikeVatNumber("12345"));
    EXPECT_FALSE(looksLikeVatNumber("1234"));
    EXPECT_EQ(collapseBlanks("  محمد   \t عبد  الله "), "محمد عبد الله");
}

TEST(NeighbourSteps, TicketPiecesAndInvoiceRows) {
    struct Case {
        std::vector<double> quantities;
        double total;
    };
    // The running total is fed back into each call, 0 to 2 to 2.5 to 3.5, and a ticket without
    // pieces stays at 0.
    for (const auto& c : std::vector<Case>{{{2, 0.5, 1}, 3.5}, {{}, 0}}) {
        double total = 0;
        for (double q : c.quantities) total = sumTicketPieces(total, TicketEntry{q});
        EXPECT_DOUBLE_EQ(total, c.total);
    }
    // Builds a one-column row in memory, so the id can be given as text, integer or null without a
    // database.
    auto row = [](Value id) { return Row(std::make_shared<Row::Columns>(Row::Columns{"id"}), {std::move(id)}); };
    EXPECT_TRUE(matchesInvoiceId(row("12"), 12));
    EXPECT_TRUE(matchesInvoiceId(row(12), 12));
    // A lenient parse would read 12 out of this text and pick the wrong invoice; the whole text
    // has to be the number.
    EXPECT_FALSE(matchesInvoiceId(row("12a"), 12));
    EXPECT_FALSE(matchesInvoiceId(row(Value()), 12));
}

}  // namespace
}  // namespace tesvar
