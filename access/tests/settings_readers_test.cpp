/*
 * Pins how the settings readers turn stored text into texts, flags, numbers, a branch, a fiscal
 * year and a logo key. The point that recurs is what each does with an absent key, a stored empty
 * text and text it cannot read, since the readers differ on it. Most tests read a constant map;
 * the others build small maps or a SettingsStore, whose readers must give the same kind of answers
 * from its current content.
 */
#include <gtest/gtest.h>

#include <optional>

#include "access/settings/settings_store.h"

namespace tesvar {
namespace {

// Shared by several tests and never changed. Blanks are included on purpose: the number reader
// takes " 7 " as 7, while the flag reader does not take " 1" as yes.
const SettingsMap kSettings = {
    {"acc.cash", ""},       {"tax.rate", "15"},       {"tax.bad", "abc"},     {"tax.half", "0.5"},
    {"tax.neg", "-2"},      {"tax.blank", " 7 "},     {"flag.one", "1"},      {"flag.true", "TrUe"},
    {"flag.zero", "0"},     {"flag.blank1", " 1"},    {"flag.yes", "yes"},    {"flag.empty", ""},
    {"flag.truex", "truex"}, {"company.name", "Acme"},
};

TEST(SettingsReaders, GetSettingReturnsAStoredEmptyTextWhileSettingOrFallsBack) {
    struct Case {
        const char* key;
        const char* fallback;
        const char* getSettingGives;
        const char* settingOrGives;
    };
    // Only the first row separates the two readers: acc.cash is stored empty, so getSetting gives
    // "" and settingOr gives "1311".
    const Case cases[] = {
        {"acc.cash", "1311", "", "1311"},
        {"tax.rate", "5", "15", "15"},
        {"missing.key", "x", "x", "x"},
        {"missing.key", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getSetting(kSettings, c.key, c.fallback), c.getSettingGives) << c.key;
        EXPECT_EQ(settingOr(kSettings, c.key, c.fallback), c.settingOrGives) << c.key;
    }
    EXPECT_EQ(getSetting(kSettings, "missing.key"), "");
    EXPECT_EQ(readSettingText(kSettings, "missing.key"), "");
    EXPECT_EQ(readSettingText(kSettings, "tax.rate"), "15");
}

TEST(SettingsReaders, FlagIsYesOnlyForOneOrTrueInAnyCaseAndTheDefaultOnlyWhenAbsent) {
    struct Case {
        const char* key;
        bool fallback;
        bool expected;
    };
    // For each stored key the fallback is the opposite of the expected answer, so a reader that
    // wrongly returned the fallback would fail. Text that is not a yes, even empty text, means no.
    const Case cases[] = {
        {"flag.one", false, true},    {"flag.true", false, true},   {"flag.zero", true, false},
        {"flag.blank1", true, false}, {"flag.yes", true, false},    {"flag.empty", true, false},
        {"flag.truex", true, false},  {"missing.key", true, true},  {"missing.key", false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(getFlagSetting(kSettings, c.key, c.fallback), c.expected) << c.key;
    EXPECT_FALSE(getFlagSetting(kSettings, "missing.key"));
}

TEST(SettingsReaders, NumberIsTheParsedValueOrTheDefault) {
    struct Case {
        const char* key;
        double expected;
    };
    const Case cases[] = {
        {"tax.rate", 15}, {"tax.half", 0.5}, {"tax.neg", -2}, {"tax.blank", 7},
        {"tax.bad", 99},  {"acc.cash", 99},  {"missing.key", 99},
    };
    // 99 is not a stored value, so getting it proves that the default was used, for bad, empty and
    // absent entries alike.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(getSettingNumber(kSettings, c.key, 99), c.expected) << c.key;
    // "nan" may parse as a floating-point value but must not get through, as it would spoil every
    // later sum; the default is used.
    EXPECT_DOUBLE_EQ(getSettingNumber(SettingsMap{{"tax.rate", "nan"}}, "tax.rate", 15), 15);
    EXPECT_DOUBLE_EQ(getSettingNumber(SettingsMap{{"tax.rate", "1e2"}}, "tax.rate", 15), 100);
}

TEST(SettingsReaders, CurrentBranchIsAPositiveIntegerOrNone) {
    struct Case {
        // No value leaves the key out of the map, which is a separate case from storing an empty
        // text.
        std::optional<const char*> stored;
        std::optional<std::int64_t> expected;
    };
    // The whole text must be a number: "12a" is refused, not read as 12.
    const Case cases[] = {
        {"12", 12}, {"1", 1}, {"0", std::nullopt}, {"-3", std::nullopt}, {"12a", std::nullopt},
        {"", std::nullopt}, {"1.5", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SettingsMap map;
        if (c.stored) map["branch.id"] = *c.stored;
        EXPECT_EQ(currentBranchId(map), c.expected) << c.stored.value_or("(absent)");
    }
}

TEST(SettingsReaders, CompanyNameDefaultsOnlyWhenTheKeyIsAbsent) {
    EXPECT_EQ(companyName(kSettings), "Acme");
    EXPECT_EQ(companyName(SettingsMap{}), "منشأتي");
    // A stored empty name is returned as it is, unlike with settingOr, which would fall back.
    EXPECT_EQ(companyName(SettingsMap{{"company.name", ""}}), "");
}

TEST(SettingsReaders, FiscalYearComesFromADateStartElseTheProfileYear) {
    struct Case {
        std::optional<const char*> fiscalStart;
        int profileYear;
        std::optional<int> expected;
    };
    // A valid start date wins over the profile year: 2024-07-01 with 2023 gives 2024, and a time
    // after the date does no harm. A month name or 30 February falls back to the profile year,
    // where 0 means none.
    const Case cases[] = {
        {"2024-07-01", 2023, 2024},
        {"2024-07-01 00:00", 0, 2024},
        {"يناير", 2023, 2023},
        {"يناير", 0, std::nullopt},
        {"2024-02-30", 2022, 2022},  // not a calendar day
        {"2024-02-29", 0, 2024},
        {"", 2021, 2021},
        {std::nullopt, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new store for each case, so a start date from one row cannot answer for the next.
        SettingsStore store;
        if (c.fiscalStart) store.replaceMap({{"company.fiscal_start", *c.fiscalStart}});
        store.setProfileYear(c.profileYear);
        EXPECT_EQ(currentFiscalYear(store), c.expected) << c.fiscalStart.value_or("(absent)") << " " << c.profileYear;
    }
}

TEST(SettingsReaders, LogoMediaKeyKeepsOnlyTheLastPathComponent) {
    EXPECT_EQ(companyLogoMediaKey("logo_1a2b.png"), "company.logo:logo_1a2b.png");
    // Both slashes and backslashes separate folders, so a path saved on Windows and one with
    // forward slashes lead to the same key.
    EXPECT_EQ(companyLogoMediaKey("media/a/logo_1a2b.png"), companyLogoMediaKey("C:\\old\\logo_1a2b.png"));
    EXPECT_EQ(companyLogoMediaKey(""), "company.logo:");
}

TEST(SettingsReaders, StoreReadersReadTheCurrentSnapshot) {
    SettingsStore store;
    store.replaceMap({{"company.name", "Acme"}, {"branch.id", "4"}, {"pos.edit_total", "1"}, {"tax.rate", "15"}});
    EXPECT_EQ(getSetting(store, "company.name"), "Acme");
    EXPECT_EQ(companyName(store), "Acme");
    EXPECT_EQ(currentBranchId(store), 4);
    EXPECT_TRUE(getFlagSetting(store, "pos.edit_total"));
    EXPECT_DOUBLE_EQ(getSettingNumber(store, "tax.rate", 0), 15);
    // The key is absent from this store, so the fallback is also checked through the store's
    // reader.
    EXPECT_EQ(settingOr(store, "acc.cash", "1311"), "1311");
}

}  // namespace
}  // namespace tesvar
