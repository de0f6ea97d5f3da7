// The identifier rules, the date readers and day counts (under two time zones, one with summer time), the
// expiry colours, the two-decimal rounding and the error texts, as tables of cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "hr/repository/hr_repository.h"
#include "hr/records/hr_rules.h"

namespace tesvar {
namespace {

// Stored numbers are compared in this one normalised form, so the same number typed with Arabic
// digits, hyphens or spaces must come out identical.
TEST(HrIdentifiers, NormalisedFormDropsMarksAndUpperCases) {
    // The leading character is an invisible right-to-left mark, which pasted Arabic text can
    // carry. It goes along with the hyphen and the space, leaving ten plain digits.
    EXPECT_EQ(normalizeHrIdentifier("\u200F١٠٢٣-٤٥٦ ٧٨٩"), "1023456789");
    // Persian digits are separate Unicode characters from the Arabic ones above, so they need
    // their own mapping.
    EXPECT_EQ(normalizeHrIdentifier("۱۲۳"), "123");
    EXPECT_EQ(normalizeHrIdentifier("sa03 8000 0000 6080 1016 7519"), "SA0380000000608010167519");
    // Dot, slash and underscore stay, unlike the hyphen and space. An ID number with a dot in it
    // therefore still fails the digit rule below.
    EXPECT_EQ(normalizeHrIdentifier("a.b/c_d"), "A.B/C_D");
    EXPECT_EQ(normalizeHrIdentifier(""), "");
}

// The order of the rules shows in the message: emptiness first, then ten digits, then the leading
// digit of the kind, then the check digit. So 1000000008 as an iqama is refused for its first
// digit although its check digit is right.
TEST(HrIdentifiers, IdNumberRulesInOrder) {
    struct Case {
        const char* number;
        const char* kind;
        std::optional<std::string> message;
    };
    // The check is Luhn's: from the left, every other digit is doubled, starting with the first.
    // 1000000008 gives 2 + 8 = 10, a multiple of ten, and passes; 1000000001 gives 2 + 1 = 3 and
    // fails. The border number 3000000000 would give 6 and is still accepted, so that kind skips
    // this check.
    const std::string luhn = "رقم الهوية لا يجتاز فحص الخانة الأخيرة";
    const Case cases[] = {
        {"", "national", "رقم الهوية فارغ"},
        {"  -  ", "national", "رقم الهوية فارغ"},
        {"123456789", "national", "رقم الهوية عشرة أرقام"},
        {"2000000006", "national", "الهوية الوطنية تبدأ بالرقم 1"},
        {"1000000008", "national", std::nullopt},
        {"1234567897", "national", std::nullopt},
        {"1010101010", "national", std::nullopt},
        {"١٠٠٠٠٠٠٠٠٨", "national", std::nullopt},
        {"1000000001", "national", luhn},
        {"1111111111", "national", luhn},
        {"2000000006", "iqama", std::nullopt},
        {"2000000008", "iqama", luhn},
        {"1000000008", "iqama", "الإقامة تبدأ بالرقم 2"},
        {"2000000006", "border", "رقم الحدود عشرة أرقام"},
        {"3000000000", "border", std::nullopt},
        {"AB1", "passport", std::nullopt},
        {"X", "gcc", std::nullopt},
        {"1000000008", "xyz", std::nullopt},
        {"1000.000008", "national", "رقم الهوية عشرة أرقام"},
    };
    // An empty optional means the number is accepted, so this comparison covers acceptance and the
    // exact refusal text alike.
    for (const Case& c : cases) EXPECT_EQ(validateIdNumber(c.number, c.kind), c.message) << c.number << " " << c.kind;
}

// Validity and bank are separate questions. The bank code is the two digits after SA and the check
// digits, and it is read even when the IBAN is too short or its check fails.
TEST(HrIdentifiers, SaudiIbanAndItsBank) {
    struct Case {
        const char* iban;
        bool valid;
        std::optional<std::string> code;
        std::optional<std::string> bank;
    };
    // The third case alters only the last digit. The IBAN check moves SA03 to the end as 281003,
    // so one less there lowers the number by 1,000,000, which is 27 modulo 97, and the remainder
    // falls from the required 1 to 71. Code 99 shows a valid IBAN whose bank has no name in the
    // list.
    const Case cases[] = {
        {"SA0380000000608010167519", true, "80", "مصرف الراجحي"},
        {"sa03 8000 0000 6080 1016 7519", true, "80", "مصرف الراجحي"},
        {"SA0380000000608010167518", false, "80", "مصرف الراجحي"},
        {"SA03800000006080101675", false, "80", "مصرف الراجحي"},
        {"SA4420000001234567891234", true, "20", "بنك الرياض"},
        {"SA3399000000608010167519", true, "99", std::nullopt},
        {"GB29NWBK60161331926819", false, std::nullopt, std::nullopt},
        {"SA", false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidSaudiIban(c.iban), c.valid) << c.iban;
        EXPECT_EQ(ibanBankCode(c.iban), c.code) << c.iban;
        EXPECT_EQ(ibanBankName(c.iban), c.bank) << c.iban;
    }
}

TEST(HrDisplay, LabelsDashesAndDevicePin) {
    EXPECT_EQ(codeLabel(employeeStatusLabels(), "ended"), "انتهت خدمته");
    // A code without a label is shown as it is, so an unexpected stored status stays visible on
    // screen.
    EXPECT_EQ(codeLabel(employeeStatusLabels(), "x"), "x");
    EXPECT_EQ(textOrDash(std::string("  ")), "—");
    EXPECT_EQ(textOrDash(std::nullopt), "—");
    EXPECT_EQ(textOrDash(std::string(" ب ")), "ب");
    Employee e;
    e.code = "12";
    // A device PIN of only spaces counts as missing, and the employee code takes its place. A real
    // PIN is trimmed and wins over the code.
    e.device_pin = "  ";
    EXPECT_EQ(employeeDevicePin(e), "12");
    e.device_pin = " 77 ";
    EXPECT_EQ(employeeDevicePin(e), "77");
    // The nationality code is matched without regard to case.
    e.nationality = "sa";
    EXPECT_TRUE(isSaudiEmployee(e));
}

TEST(HrDates, ReadersKeepTheDateAndRefuseWithTheLabel) {
    EXPECT_EQ(isoDateOrNone(std::string("  ")), std::nullopt);
    // Slashed dates are read day first: 5/1/2025 is 5 January, not 1 May.
    EXPECT_EQ(isoDateOrNone(std::string("5/1/2025")), std::optional<std::string>("2025-01-05"));
    EXPECT_EQ(isoDateOrNone(std::string("2025-01-05 10:30")), std::optional<std::string>("2025-01-05"));
    // isoDateOrNone answers an impossible month with nothing, while parseRequiredDate throws on
    // the same text.
    EXPECT_EQ(isoDateOrNone(std::string("2025-13-01")), std::nullopt);
    // A missing value passes through without an exception; the label is only used when there is
    // text that cannot be read.
    EXPECT_EQ(parseRequiredDate(std::nullopt, "x"), std::nullopt);
    // The exception is caught by hand because its wording is checked too: the caller's label, then
    // the rejected text. FAIL leaves the test if nothing is thrown.
    try {
        parseRequiredDate(std::string("2025-13-01"), "تاريخ الإصدار");
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "تاريخ الإصدار غير صحيح: 2025-13-01");
    }
    // A year such as 1446 is refused rather than stored as a date of the Gregorian calendar.
    EXPECT_THROW(parseHrDate(std::string("1446/5/3")), ValidationError);
}

// Day counts and colours under a zone with summer time and one without: the counts are calendar days.
class HrDayCounts : public ::testing::TestWithParam<const char*> {
protected:
    // TZ belongs to the whole process, so the old value is kept for TearDown. The C library picks
    // up the new zone at tzset.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        // The text is copied before setenv, which may invalidate the pointer getenv returned. An
        // empty optional records that TZ was not set at all, which differs from an empty TZ.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    // Puts the zone back so that later tests in the same process do not run under the parameter's
    // zone.
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_P(HrDayCounts, WholeCalendarDaysAndExpiryColours) {
    // The count is the second date minus the first, so an earlier second date gives a negative
    // number, across a year's end as well.
    EXPECT_EQ(daysBetweenDates("2025-01-01", "2024-12-31"), -1);
    EXPECT_EQ(daysBetweenDates("2025-03-01", "2025-02-28"), -1);
    // 2024 is a leap year, so 29 February lies between the two dates and the count is 2.
    EXPECT_EQ(daysBetweenDates("2024-02-28", "2024-03-01"), 2);
    // Across the spring and autumn clock changes of central Europe.
    EXPECT_EQ(daysBetweenDates("2025-03-29", "2025-03-31"), 2);
    // In Berlin these two midnights are 49 hours apart, and the March pair above only 47. Dividing
    // elapsed local hours by 24 and dropping the remainder would turn 47 hours into 1 day instead
    // of 2.
    EXPECT_EQ(daysBetweenDates("2025-10-25", "2025-10-27"), 2);
    // The time of day is ignored: one hour before midnight is still a full calendar day before the
    // next date.
    EXPECT_EQ(daysBetweenDates("2025-03-30T23:00:00", "2025-03-31"), 1);
    // A text that does not begin with a date gives no count and no colour.
    EXPECT_EQ(daysBetweenDates("2025-02-30", "2025-03-01"), std::nullopt);
    EXPECT_EQ(daysBetweenDates("not a date", "2025-03-01"), std::nullopt);

    // Today is passed in, so the colours do not depend on the day the test runs.
    const std::string today = "2025-06-10";
    EXPECT_EQ(expiryColor(std::string("2025-06-09"), today), std::optional<std::string>("#9A3B2E"));
    // The expiry day itself, at 0 days, already has the warning colour and not yet the expired
    // one, which starts at -1.
    EXPECT_EQ(expiryColor(std::string("2025-06-10"), today), std::optional<std::string>("#8A6A1F"));
    // 10 July is 30 days after 10 June, the last day that is coloured; 11 July, at 31, gets none.
    EXPECT_EQ(expiryColor(std::string("2025-07-10"), today), std::optional<std::string>("#8A6A1F"));
    EXPECT_EQ(expiryColor(std::string("2025-07-11"), today), std::nullopt);
    EXPECT_EQ(expiryColor(std::string("2025-06"), today), std::nullopt);
    EXPECT_EQ(expiryColor(std::string("soon, maybe"), today), std::nullopt);
    EXPECT_EQ(expiryColor(std::nullopt, today), std::nullopt);
    // The day before a clock change, counted from the change's day.
    EXPECT_EQ(expiryColor(std::string("2025-03-29"), "2025-03-30"), std::optional<std::string>("#9A3B2E"));
}

INSTANTIATE_TEST_SUITE_P(Zones, HrDayCounts, ::testing::Values("Asia/Riyadh", "Europe/Berlin"));

TEST(HrErrors, MessageTextOfEachKind) {
    EXPECT_EQ(errorMessageText(ValidationError("اسم الموظف مطلوب")), "اسم الموظف مطلوب");
    EXPECT_EQ(errorMessageText(DbException("لا يوجد اتصال بقاعدة البيانات")), "لا يوجد اتصال بقاعدة البيانات");
    // The technical detail, when the exception has one, follows the message in brackets.
    EXPECT_EQ(errorMessageText(DbException("تعذّر الحفظ", std::string("disk I/O error"))), "تعذّر الحفظ (disk I/O error)");
    // Repeated leading "Exception: " prefixes are all stripped, not just the first.
    EXPECT_EQ(errorMessageText(std::runtime_error("Exception: Exception: x")), "x");
    // A stored exception pointer gives the same text as the exception it holds.
    EXPECT_EQ(errorMessageText(std::make_exception_ptr(ValidationError("y"))), "y");
}

// The English forms of the HR refusals with their values, and the HR reading of words other areas translate
// otherwise.
TEST(HrTexts, EnglishFormsOfRefusalsAndHrWords) {
    // The language is a global setting, so the test switches back to Arabic before it ends.
    setUiLanguage("en");
    EXPECT_EQ(tr("رمز الموظف مستعمل: 12"), "The employee code is in use: 12");
    // The name and number are carried over from the Arabic text into the English sentence, and the
    // quotation marks change with the language.
    EXPECT_EQ(tr("رقم الهوية مسجَّل للموظف «سالم» (7)"), "The ID number is registered to the employee “سالم” (7)");
    EXPECT_EQ(tr("hr", "العقود"), "Contracts");
    EXPECT_EQ(tr("hr", "التأمينات"), "Social insurance");
    EXPECT_EQ(tr("hr", "الوثائق"), tr("الوثائق"));  // no HR row: the common reading
    // Looking up the constant itself ties the translation to the refusal's exact wording: changing
    // one without the other fails here.
    EXPECT_EQ(tr(kHasPayRecords), "The employee has payroll, loan, leave or attendance records — end his service instead of deleting him");
    setUiLanguage("ar");
    EXPECT_EQ(tr("hr", "العقود"), "العقود");
}

}  // namespace
}  // namespace tesvar
