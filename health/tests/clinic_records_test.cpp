// The clinic's row records, clock texts, identifier form, citizen exemption, age and Latin names: pure
// functions, each checked against a table of cases.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/format/numbers.h"
#include "health/clinic/citizen_vat.h"
#include "health/clinic/clinic_records.h"
#include "health/clinic/patient_row.h"

namespace tesvar {
namespace {

// A result row with the given cells, in the given order.
Row clinicRowOf(std::vector<std::pair<std::string, Value>> cells) {
    // Names and values are pushed in step, so the value at one index belongs to the column name at
    // the same index. The name is copied while the value is moved out of the by-value parameter,
    // which leaves the caller's cells untouched.
    auto columns = std::make_shared<Row::Columns>();
    std::vector<Value> values;
    for (auto& [name, value] : cells) {
        columns->push_back(name);
        values.push_back(std::move(value));
    }
    return Row(columns, std::move(values));
}

// Each row built here holds just the cells under test, so a mapper also has to cope with all its
// other columns being missing.
TEST(ClinicRecords, MappersTakeTheirFallbackForMissingNullAndOddCells) {
    struct SlotCase {
        Value cell;
        int slot;
    };
    // The fallback of 15 is not only for null: zero, a negative number and unreadable text take it
    // too, while the text "30" is read as the number 30.
    for (const auto& c : std::vector<SlotCase>{{0, 15}, {-5, 15}, {Value(), 15}, {20, 20}, {"abc", 15}, {"30", 30}})
        EXPECT_EQ(doctorFromRow(clinicRowOf({{"slot_minutes", c.cell}})).slotMinutes, c.slot) << c.cell.toText();
    EXPECT_EQ(doctorFromRow(Row()).slotMinutes, 15) << "a missing column";
    // Built directly from a clinic id rather than from a row, a doctor has to start with the same
    // 15 minutes that the mapper falls back to.
    const Doctor made(std::optional<std::int64_t>(3));
    EXPECT_EQ(made.clinicId, 3);
    EXPECT_TRUE(made.isActive);
    EXPECT_EQ(made.slotMinutes, 15);

    struct BasisCase {
        Value cell;
        std::string basis;
    };
    // Null and empty both read as "auto"; a stored code passes through unchanged.
    for (const auto& c : std::vector<BasisCase>{{Value(), "auto"}, {"", "auto"}, {"none", "none"}, {"spouse", "spouse"}})
        EXPECT_EQ(patientFromRow(clinicRowOf({{"vat_basis", c.cell}})).vatBasis, c.basis) << c.cell.toText();
    // Null cells fall back differently by field: the id type becomes "national", the file number
    // an empty text. The id number has no column here at all and reads as no value.
    const Patient bare = patientFromRow(clinicRowOf({{"id_type", Value()}, {"file_no", Value()}, {"is_active", 1}}));
    EXPECT_EQ(bare.idType, "national");
    EXPECT_EQ(bare.fileNo, "");
    EXPECT_TRUE(bare.isActive);
    EXPECT_FALSE(bare.idNo);
    EXPECT_EQ(patientFromRow(clinicRowOf({{"id_no", ""}})).idNo, std::nullopt) << "an empty text is none";

    // Empty text is treated by kind of field: optional notes become no value, whereas the status
    // checked below replaces null only.
    const Appointment a = appointmentFromRow(clinicRowOf({{"status", Value()}, {"source", Value()}, {"notes", ""}}));
    EXPECT_EQ(a.status, "booked");
    EXPECT_EQ(a.source, "desk");
    EXPECT_FALSE(a.notes);
    EXPECT_EQ(appointmentFromRow(clinicRowOf({{"status", ""}})).status, "") << "an empty stored text stays empty";

    // The price arrives as text with a thousands separator, which has to be dropped before
    // reading: "1,250.5" gives 1250.5.
    const ServiceCatalogEntry s = serviceFromRow(clinicRowOf({{"category", Value()}, {"std_system", Value()}, {"price", "1,250.5"}}));
    EXPECT_EQ(s.category, "procedure");
    EXPECT_EQ(s.stdSystem, "sbs");
    EXPECT_DOUBLE_EQ(s.price, 1250.5);
    struct FlagCase {
        Value cell;
        bool flag;
    };
    // A flag is set by exactly one, as number or text. It is not a non-zero test, since 2 reads as
    // false.
    for (const auto& c : std::vector<FlagCase>{{"1", true}, {1, true}, {2, false}, {0, false}, {Value(), false}})
        EXPECT_EQ(serviceFromRow(clinicRowOf({{"needs_auth", c.cell}})).needsAuth, c.flag) << c.cell.toText();
}

TEST(ClinicRecords, ClockTextsAndWeekdays) {
    // Hours and minutes are padded to two digits: 545 is 9 × 60 + 5, so "09:05". The end of the
    // day, 1440, stays "24:00" and does not wrap to "00:00".
    for (const auto& [minutes, text] : std::vector<std::pair<int, std::string>>{{545, "09:05"}, {1440, "24:00"}, {0, "00:00"}, {615, "10:15"}})
        EXPECT_EQ(minutesToClock(minutes), text) << minutes;
    // Each part that is not a number counts as zero, so "09:xx" is 9 × 60 = 540 and "ab:10" is 10.
    // Seconds are ignored. A text with no colon gives 0, not 12 × 60, so a result of 0 can mean
    // midnight or unreadable text.
    for (const auto& [text, minutes] : std::vector<std::pair<std::string, int>>{
             {"8:5", 485}, {"12", 0}, {"10:15:00", 615}, {"ab:10", 10}, {"09:xx", 540}, {"", 0}})
        EXPECT_EQ(clockToMinutes(text), minutes) << text;

    // Weekdays run from Monday as 1 to Sunday as 7, so a Sunday slot is stored as 7 and not 0.
    const DoctorScheduleSlot sunday{.weekday = 7, .startTime = "09:00", .endTime = "12:00"};
    const DoctorScheduleSlot monday{.weekday = 1, .startTime = "09:00", .endTime = "12:00"};
    EXPECT_TRUE(slotAppliesOn(sunday, "2025-03-23"));  // a Sunday
    EXPECT_FALSE(slotAppliesOn(sunday, "2025-03-24"));
    EXPECT_TRUE(slotAppliesOn(monday, "2025-03-24"));
    EXPECT_FALSE(slotAppliesOn(monday, "2025-03-23"));
    EXPECT_EQ(scheduleWeekday("2024-02-29"), 4);  // a Thursday
    // Zero lies outside 1 to 7, so a date that can't be read matches no real weekday.
    EXPECT_EQ(scheduleWeekday("not a date"), 0);
}

TEST(ClinicRecords, NormalizeIdentifierDropsMarksBlanksAndDashesOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"١٠٢٣٤٥٦٧٨٩", "1023456789"},
        {"۱۰۲۳۴۵۶۷۸۹", "1023456789"},            // Eastern Arabic-Indic
        {"1-023-456-789", "1023456789"},
        {" 1023\t456789 \n", "1023456789"},
        {"\u200F1023456789\u200E", "1023456789"},  // right-to-left and left-to-right marks
        {"\u061C10\u202A23\u202E45\u206667\u206989", "1023456789"},
        {"10\u00A023\u202F456789", "1023456789"},  // no-break spaces
        {"sa12 8000-0000", "sa1280000000"},         // letters keep their case
        {"1012345678.0", "1012345678.0"},          // unlike normalizeDigits, a point is kept
        {"", ""},
    };
    for (const auto& [typed, normal] : cases) EXPECT_EQ(normalizeIdentifier(typed), normal) << typed;
    // The two normalizers are not interchangeable: this one cuts the trailing ".0" that the
    // identifier form keeps.
    EXPECT_EQ(normalizeDigits("1012345678.0"), "1012345678") << "normalizeDigits is unchanged";
}

// The texts from basis to spouseId are the input, and id, label and problem are the expected
// answers. An empty nationality, idNo, gender or spouseId stands for a missing value.
struct CitizenCase {
    const char* what;
    std::string basis, nationality, idType, idNo, gender, spouseId;
    std::optional<std::string> id;
    std::string label, problem;
};

// Under "auto" a stated nationality decides: a Saudi one, trimmed and in any letter case, accepts
// any id type, and another one rules the patient out even with a national id. With none stated, a
// national id starting with 1 qualifies. Under "spouse" the patient's own nationality and id don't
// matter; the spouse's id is returned and gender only picks the label.
TEST(CitizenVatExemption, DecisionTable) {
    const std::string n10 = "1023456789";
    const std::vector<CitizenCase> cases = {
        {"Arabic-Indic national id, no nationality", "auto", "", "national", "١٠٢٣٤٥٦٧٨٩", "", "", n10, "مواطن", ""},
        {"dashed national id", "auto", "", "national", "1-023-456-789", "", "", n10, "مواطن", ""},
        {"nationality decides, any id type", "auto", " SAUDI ", "passport", n10, "", "", n10, "مواطن", ""},
        {"nationality السعودية", "auto", "السعودية", "iqama", n10, "", "", n10, "مواطن", ""},
        {"sa", "auto", "Sa", "national", n10, "", "", n10, "مواطن", ""},
        {"a longer country name is not Saudi", "auto", "Saudi Arabia", "national", n10, "", "", std::nullopt, "", ""},
        {"nine digits", "auto", "سعودي", "national", "102345678", "", "", std::nullopt, "", std::string(kNationalIdInvalid)},
        {"basis none on a citizen", "none", "", "national", n10, "", "", std::nullopt, "", ""},
        {"spouse, female", "spouse", "مصرية", "passport", "A123", "female", "1-023-456-789", n10, "زوجة مواطن", ""},
        {"spouse, male", "spouse", "", "iqama", "2111111111", "male", n10, n10, "زوج مواطنة", ""},
        {"spouse, gender not set", "spouse", "", "iqama", "2111111111", "", n10, n10, "زوج/زوجة مواطن", ""},
        {"spouse id empty", "spouse", "", "national", "", "", " ", std::nullopt, "", std::string(kSpouseIdMissing)},
        {"spouse id eleven digits", "spouse", "", "national", "", "", "10234567890", std::nullopt, "", std::string(kSpouseIdInvalid)},
        {"iqama starting with 2", "auto", "", "iqama", "2123456789", "", "", std::nullopt, "", ""},
        {"national type but iqama-like number", "auto", "", "national", "2123456789", "", "", std::nullopt, "", ""},
    };
    for (const CitizenCase& c : cases) {
        Patient p;
        p.vatBasis = c.basis;
        // The spouse id " " in the table is not empty, so it reaches the rule as a present text,
        // and the rule itself has to count a blank as missing.
        p.nationality = c.nationality.empty() ? std::nullopt : std::optional<std::string>(c.nationality);
        p.idType = c.idType;
        p.idNo = c.idNo.empty() ? std::nullopt : std::optional<std::string>(c.idNo);
        p.gender = c.gender.empty() ? std::nullopt : std::optional<std::string>(c.gender);
        p.citizenSpouseId = c.spouseId.empty() ? std::nullopt : std::optional<std::string>(c.spouseId);
        // The three answers have to agree: a label comes only with an id, and a problem only
        // without one. No id and no problem means the patient is simply not exempt.
        EXPECT_EQ(citizenVatId(p), c.id) << c.what;
        EXPECT_EQ(citizenVatLabel(p), c.label) << c.what;
        EXPECT_EQ(citizenVatProblem(p), c.problem) << c.what;
    }
}

// The patient form asks for the citizen spouse's id only under the spouse basis.
TEST(CitizenVatExemption, OnlyTheSpouseBasisAsksForTheSpousesId) {
    // The code is compared exactly, so "Spouse" with a capital does not ask.
    for (const auto& [basis, asks] : std::vector<std::pair<std::string, bool>>{{"spouse", true}, {"auto", false}, {"none", false}, {"Spouse", false}, {"", false}})
        EXPECT_EQ(vatBasisNeedsSpouseId(basis), asks) << basis;
    // Walking the form's own list means a basis added there later is checked too, and is expected
    // not to ask.
    for (const ClinicCodeLabel& basis : vatBasisLabels())
        EXPECT_EQ(vatBasisNeedsSpouseId(basis.code), basis.code == "spouse") << "the form's choice " << basis.code;
}

TEST(CitizenVatExemption, OnlyZeroSwitchesTheRuleOff) {
    // The stored text is compared as it stands, without trimming or reading it as a boolean, so "
    // 0" and "false" both leave the rule on.
    for (const auto& [value, on] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {std::nullopt, true}, {"1", true}, {"", true}, {"0", false}, {" 0", true}, {"false", true}}) {
        LedgerSettings settings;
        // For nullopt the key is left out altogether, which tests a missing setting apart from an
        // empty one.
        if (value) settings.emplace(std::string(kCitizenVatExemptKey), *value);
        EXPECT_EQ(isCitizenVatExemptOn(settings), on) << value.value_or("<missing>");
    }
}

TEST(ClinicRecords, AgeInWholeYears) {
    struct AgeCase {
        std::string born, on;
        std::optional<int> age;
    };
    // The year difference drops by one before the birthday: 2025 − 1990 is 35, but 34 on 20 March.
    // Someone born on 29 February turns a year older on 1 March in a common year. An impossible or
    // empty date gives no age rather than 0.
    for (const auto& c : std::vector<AgeCase>{{"1990-03-21", "2025-03-20", 34},
                                              {"1990-03-21", "2025-03-21", 35},
                                              {"2000-02-29", "2025-02-28", 24},
                                              {"2000-02-29", "2025-03-01", 25},
                                              {"2000-02-29", "2024-02-29", 24},
                                              {"1990-13-01", "2025-03-20", std::nullopt},
                                              {"", "2025-03-20", std::nullopt}})
        EXPECT_EQ(ageInYears(c.born, c.on), c.age) << c.born << " on " << c.on;
}

TEST(PatientRow, TransliterationOfNames) {
    // Known names come out in their usual spelling, and others letter by letter without short
    // vowels, as in "Al-Shhry". A known name has to match as typed: with a digit attached or with
    // diacritics, محمد becomes "Mhmd" and not "Mohammed".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"محمد بن عبدالله", "Mohammed bin Abdullah"},
        {"عبد الله", "Abdul Allah"},
        {"عبدالله", "Abdullah"},
        {"خالد الشهري", "Khalid Al-Shhry"},
        {"نورة القحطاني", "Noura Al-Qhtany"},
        {"ال", "Al"},
        {"آمنة", "Aamna"},
        {"محمد2", "Mhmd2"},
        {"   سارة    بنت   فهد  ", "Sarah bint Fahad"},
        {"مُحَمَّـد", "Mhmd"},  // diacritics and tatweel dropped
        {"", ""},
    };
    for (const auto& [arabic, latin] : cases) EXPECT_EQ(transliterateArabicName(arabic), latin) << arabic;
    // A lone hamza yields nothing, and Latin letters pass through unchanged.
    EXPECT_EQ(transliterateArabicWord("ءQx"), "Qx");
}

TEST(PatientRow, ColumnsInTheirOrderWithTheBasisRules) {
    Patient p;
    p.fileNo = "1001";
    p.name = "  سارة ";
    // The spouse's id is set while the basis is still the default, so the first row has to leave
    // it out.
    p.citizenSpouseId = "١-٠٢٣٤٥٦٧٨٩";
    p.isActive = false;
    ValueMap row = patientToRow(p);
    std::vector<std::string> columns;
    for (const auto& [name, value] : row) columns.push_back(name);
    // The whole list is compared, so adding, dropping or moving a column fails here. The patient's
    // id is not among the columns.
    EXPECT_EQ(columns, (std::vector<std::string>{"file_no", "name", "name_en", "id_type", "id_no", "nationality", "gender",
                                                 "birth_date", "mobile", "email", "city", "address", "blood_type",
                                                 "allergies", "chronic", "alert_note", "partner_id", "is_active",
                                                 "vat_basis", "citizen_spouse_id"}));
    // An absent column gives a marker text instead of null, so the null checks below can't pass
    // just because a column is gone.
    auto cell = [&](const ValueMap& m, const std::string& name) {
        for (const auto& [n, v] : m)
            if (n == name) return v;
        return Value("<missing>");
    };
    EXPECT_EQ(cell(row, "name"), Value("سارة"));
    // Null survives the round trip, because patientFromRow reads a null basis back as "auto".
    EXPECT_TRUE(cell(row, "vat_basis").isNull()) << "auto is stored as null";
    EXPECT_TRUE(cell(row, "citizen_spouse_id").isNull()) << "only with the basis spouse";
    EXPECT_EQ(cell(row, "is_active"), Value(0));
    // Only the basis changes, and the same typed id is now written, normalized to plain digits
    // without the dash.
    p.vatBasis = "spouse";
    row = patientToRow(p);
    EXPECT_EQ(cell(row, "vat_basis"), Value("spouse"));
    EXPECT_EQ(cell(row, "citizen_spouse_id"), Value("1023456789"));
}

}  // namespace
}  // namespace tesvar
