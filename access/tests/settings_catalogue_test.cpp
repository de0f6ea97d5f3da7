/*
 * Pins the catalogue behind the settings screen and checks that the parts which depend on it agree
 * with it. The first tests walk the sections and look fields up by key, comparing order, counts,
 * kinds, widths, defaults and choices. The next feeds a new company's default settings through the
 * screen's own acceptance rule. The last covers which values are hidden when a change is
 * described, and requires that no catalogue key is among those treated as secret.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "access/settings/default_company_settings.h"
#include "access/settings/settings_catalogue.h"
#include "access/settings/settings_screen_state.h"
#include "access/settings/settings_store.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

TEST(SettingsCatalogue, HasFifteenSectionsWithTheirFieldCountsAndEveryKeyOnce) {
    struct Expected {
        const char* title;
        std::size_t fields;
        std::optional<std::string> module;
        std::optional<std::string> special;
    };
    // Matched by position, so moving a section fails the test as surely as renaming it. The two
    // sections without fields have a special key instead; the electronic invoicing one has both.
    const std::vector<Expected> expected = {
        {"الوحدات", 0, std::nullopt, "modules"},
        {"النشاط", 12, std::nullopt, std::nullopt},
        {"المنتج", 12, std::nullopt, std::nullopt},
        {"المبيعات", 9, std::nullopt, std::nullopt},
        {"التقسيط: تابي وتمارا", 0, std::nullopt, "bnpl"},
        {"نقطة البيع", 98, std::nullopt, std::nullopt},
        {"الفوترة الإلكترونية", 22, std::nullopt, "zatca"},
        {"الرصد السياحي", 5, "tourism", std::nullopt},
        {"الموارد البشرية", 13, "hr", std::nullopt},
        {"نقطة بيع المطاعم", 9, std::nullopt, std::nullopt},
        {"المشتريات", 3, std::nullopt, std::nullopt},
        {"النظام والمخزون", 13, std::nullopt, std::nullopt},
        {"الحسابات الافتراضية", 19, std::nullopt, std::nullopt},
        {"الطباعة", 9, std::nullopt, std::nullopt},
        {"الملصقات", 9, std::nullopt, std::nullopt},
    };
    const auto& catalogue = settingsCatalogue();
    // Stops the test on a mismatch, because the loop indexes expected with the catalogue's
    // positions and could run past its end.
    ASSERT_EQ(catalogue.size(), expected.size());
    std::size_t total = 0;
    std::set<std::string> keys;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(catalogue[i].title, expected[i].title);
        EXPECT_EQ(catalogue[i].fields.size(), expected[i].fields);
        EXPECT_EQ(catalogue[i].module, expected[i].module);
        EXPECT_EQ(catalogue[i].specialKey, expected[i].special);
        EXPECT_FALSE(catalogue[i].icon.empty());
        for (const SettingField& field : catalogue[i].fields) {
            // The set spans all sections, so the same key in two different sections is caught too.
            EXPECT_TRUE(keys.insert(field.key).second) << field.key << " appears twice";
            EXPECT_FALSE(field.label.empty()) << field.key;
            EXPECT_GE(field.width, 160) << field.key;
            EXPECT_LE(field.width, 640) << field.key;
            // Compares two booleans: a drop-down must have choices, and a field of any other kind
            // must have none.
            EXPECT_EQ(field.options.empty(), field.kind != SettingKind::select) << field.key;
            // Compares addresses: the lookup must return the catalogue's own field, not a copy,
            // and each call to settingsCatalogue() must refer to the same objects.
            EXPECT_EQ(findSettingField(field.key), &field);
        }
        total += catalogue[i].fields.size();
    }
    // The sum of the counts in the table above. Adding a field means raising both its section's
    // count and this total.
    EXPECT_EQ(total, 233u);
    EXPECT_EQ(findSettingField("no.such.key"), nullptr);
}

TEST(SettingsCatalogue, FieldsCarryTheirKindWidthDefaultAndChoicesInOrder) {
    // Keeps the catalogue's order, since that is the order the comparisons below expect. The
    // lookup is dereferenced directly, so the key must exist.
    const auto options = [](const char* key) {
        std::vector<std::string> values;
        for (const SettingOption& option : findSettingField(key)->options) values.push_back(option.value);
        return values;
    };
    EXPECT_EQ(options("print.report_paper"), (std::vector<std::string>{"a4", "a5", "thermal80", "thermal58"}));
    EXPECT_EQ(options("print.shift_paper"), (std::vector<std::string>{"auto", "a4", "a5", "thermal80", "thermal58"}));
    EXPECT_EQ(options("label.barcode_type"), (std::vector<std::string>{"code128", "ean13"}));
    EXPECT_EQ(options("company.cost_method"), (std::vector<std::string>{"weighted", "fifo", "last", "max", "real"}));
    // Choices are also reached by index here: inserting one before the third would break this
    // line.
    EXPECT_EQ(findSettingField("zatca.phase")->options[2].caption, "المرحلة الثانية (الربط والتكامل)");

    EXPECT_EQ(findSettingField("terminal.kind")->defaultValue, "network");
    EXPECT_EQ(findSettingField("system.menu_style")->defaultValue, "menus");
    EXPECT_EQ(findSettingField("rest.quick_notes")->defaultValue,
              "مخلل، كتشب، مايونيز، ثوم، بصل، طماطم، خس، بطاطا، جبنة، صوص، حار، ثلج، سكر");
    EXPECT_EQ(findSettingField("rest.quick_notes")->width, 640);
    EXPECT_EQ(findSettingField("company.logo")->kind, SettingKind::image);
    EXPECT_EQ(findSettingField("company.logo")->width, 560);
    EXPECT_EQ(findSettingField("currency.display_id")->kind, SettingKind::currency);
    EXPECT_EQ(findSettingField("pos.shift1_start")->kind, SettingKind::time);
    EXPECT_EQ(findSettingField("pos.shift1_start")->width, 180);
    EXPECT_EQ(findSettingField("pos.day_start")->width, 200);
    EXPECT_EQ(findSettingField("hr.day_hours")->width, 160);
    EXPECT_EQ(findSettingField(kReceiptPrinterAction)->kind, SettingKind::action);
    EXPECT_EQ(findSettingField(kTerminalTestAction)->kind, SettingKind::action);
    EXPECT_EQ(findSettingField("pos.shift3_end")->help, "تصحّ بعد منتصف الليل: 16:00 إلى 01:00");
    EXPECT_EQ(findSettingField("company.name")->help, std::nullopt);

    std::size_t actions = 0;
    for (const SettingsSection& section : settingsCatalogue()) {
        // The comparison adds 1 or 0, so this counts the action fields; one more than the two
        // named above fails the test.
        for (const SettingField& field : section.fields) actions += field.kind == SettingKind::action;
    }
    EXPECT_EQ(actions, 2u);
}

// A new company must open the settings screen on values the screen accepts and shows as they are: a choice
// among the drop-down's options, a check box "0" or "1", a number that is a number, the same default.
TEST(SettingsCatalogue, EveryDefaultOfANewCompanyThatTheScreenShowsIsAcceptedAndAgrees) {
    std::size_t shown = 0;
    for (const auto& [key, value] : defaultCompanySettings("شركة", "SAR")) {
        const SettingField* field = findSettingField(key);
        // A new company also gets settings that may have no field on the screen; those are left
        // out of the comparison.
        if (!field) continue;
        ++shown;
        SCOPED_TRACE(key + " = " + value);
        // An empty default on the field declares nothing, so there is nothing to agree with.
        if (!field->defaultValue.empty()) {
            EXPECT_EQ(value, field->defaultValue);
        }
        // Accepting is not enough: the value must come back unchanged. A value that was trimmed or
        // rewritten would differ from what is stored. A throw is reported under the traced key and
        // the loop goes on.
        EXPECT_NO_THROW({ EXPECT_EQ(acceptedSettingValue(*field, value), value); });
    }
    // Keeps the loop from passing on nothing: if the keys stopped matching the catalogue, every
    // entry would be skipped.
    EXPECT_GT(shown, 150u);
}

TEST(SettingsSecrets, OnlyCredentialsAreRedactedNeverAShortcutOrACatalogueKey) {
    // The last entry shows that letter case does not matter.
    for (const char* key : {"portal.token", "leads.sheet_token", "hotel.shomoos_secret", "cloud.api_key",
                            "gdrive.client_secret", "gdrive.refresh_token", "gdrive.backup_password", "sms.auth_header",
                            "wasfaty.auth_header", "intermediary.auth_header", "ntmp.secret", "tabby.api_key_live",
                            "smtp.password", "wa.session_token", "Portal.Token"}) {
        EXPECT_TRUE(isSecretSettingKey(key)) << key;
        EXPECT_EQ(settingChangeDetails(key, std::string("old"), "new"), std::string(key) + ": (قيمة محمية) ← (قيمة محمية)");
    }
    // Near misses that must stay readable: shortcuts and accounts with "key" in the name, and
    // longer words such as "tokens" and "secretary" that merely begin like a secret one.
    for (const char* key : {"key.pos", "key.exchange_rate", "pos.key_pay", "acc.key_balance", "terminal.key_amount",
                            "terminal.key_code", "terminal.key_approved", "zatca.tax_number", "tokens.count",
                            "hotel.secretary_name"}) {
        EXPECT_FALSE(isSecretSettingKey(key)) << key;
    }
    for (const SettingsSection& section : settingsCatalogue()) {
        // A field added under a key that looks like a credential fails here, because its changes
        // would be described with both values hidden.
        for (const SettingField& field : section.fields) EXPECT_FALSE(isSecretSettingKey(field.key)) << field.key;
    }
    // A value the vault sealed is hidden whatever its key, on both sides of the change.
    EXPECT_EQ(settingChangeDetails("zatca.csid", std::nullopt, "KVV2.0a1b2c3d.bm9uY2U.Y2lwaGVy"),
              "zatca.csid: — ← (قيمة محمية)");
    // One sealed side is enough to hide both: the new value is plain text, yet it is not shown.
    EXPECT_EQ(settingChangeDetails("zatca.csid", std::string("KVV1.abc"), "clear"), "zatca.csid: (قيمة محمية) ← (قيمة محمية)");
    EXPECT_EQ(settingChangeDetails("key.pos", std::string("ctrl+1"), "ctrl+2"), "key.pos: ctrl+1 ← ctrl+2");
}

}  // namespace
}  // namespace tesvar
