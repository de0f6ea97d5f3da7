/*
 * Pins down the settings a new company starts with: how many there are, their order, their values
 * and which keys are left out. The full list takes the company name and currency from the caller
 * and the start date from today's local date. Single lookups and flag reads fall back on the same
 * defaults when a key is not stored, so a changed default also changes how existing files without
 * that key read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "access/settings/default_company_settings.h"

namespace tesvar {
namespace {

// Gives the local date as text of the form 2026-03-07. tm_year counts from 1900 and tm_mon from 0,
// so 126 and 2 become 2026 and 03. The 48 bytes would hold even three ints of full length, which
// need 36 with dashes and terminator.
std::string localToday() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

TEST(DefaultCompanySettings, HasTheFixedEntriesInTheirOrderWithNoKeyTwice) {
    const OrderedSettings settings = defaultCompanySettings("Acme", "SAR");
    // Stops the test on a wrong size, because the positions checked below, up to 204, would
    // otherwise reach past the end of a shorter list.
    ASSERT_EQ(settings.size(), 218u);
    std::set<std::string> keys;
    // insert reports false for a key already seen. The map built in the other tests would hide a
    // repeated key by keeping its first value.
    for (const auto& [key, value] : settings) EXPECT_TRUE(keys.insert(key).second) << "twice: " << key;
    EXPECT_EQ(settings.front().first, "company.name");
    EXPECT_EQ(settings.back().first, "clinic.citizen_vat_exempt");

    // Where each group starts: the order the seeding writes them in.
    const std::map<std::size_t, std::string> groupStarts = {
        {0, "company.name"},        {11, "tax.enabled"},         {20, "product.code_prefix"},
        {33, "sales.default_discount"}, {41, "pos.disable_multi_pay"}, {51, "terminal.enabled"},
        {60, "company.phone_country"}, {61, "pos.key_quick"},    {99, "rest.enable_hold"},
        {107, "pos.pay.cash"},       {116, "pos.show_profit"},    {124, "purchase.edit_price"},
        {127, "acc.cash"},          {158, "system.inventory_method"}, {168, "costcenter.enabled"},
        {171, "print.default_layout"}, {179, "label.width_mm"},  {188, "zatca.enabled"},
        {204, "hr.month_basis"},
    };
    // Positions count from 0, so the tax group fills 11 to 19. One entry added or removed shifts
    // the start of the groups after it.
    for (const auto& [index, key] : groupStarts) EXPECT_EQ(settings[index].first, key) << index;
    EXPECT_EQ(settings[96].first, "key.exchange_rate");  // among the cashier keys, before pos.key_pay_cash
    EXPECT_EQ(settings[97].first, "pos.key_pay_cash");
}

TEST(DefaultCompanySettings, ValuesAreThoseANewCompanyReads) {
    const OrderedSettings list = defaultCompanySettings("Acme", "SAR");
    // Copied into a map to look values up by key; order does not matter here. at() throws on a
    // missing key, which fails the test as well.
    const std::map<std::string, std::string> settings(list.begin(), list.end());
    const std::map<std::string, std::string> expected = {
        {"company.timezone", "Asia/Riyadh"}, {"company.fiscal_start", "يناير"}, {"company.cost_method", "weighted"},
        {"tax.enabled", "1"},                {"tax.rate", "15"},                {"tax.price_includes", "0"},
        {"tax.name1", "ض.القيمة المضافة"},   {"product.default_unit", "قطعة"},  {"pos.disable_draft", "1"},
        {"terminal.key_code", "responseCode"}, {"pos.key_delete_line", "alt+delete"},
        {"key.exchange_rate", "ctrl+shift+4"}, {"pos.pay.cash_account", "1311"}, {"pos.scale_qty_len", "6"},
        {"acc.cash", "1311"},                {"acc.customers", "121"},          {"acc.stock_out", "44"},
        {"acc.closing_stock", "72"},         {"system.decimals", "2"},          {"system.menu_style", "menus"},
        {"print.footer", "شكراً لتعاملكم معنا"}, {"label.barcode_type", "code128"}, {"zatca.phase", "off"},
        {"zatca.invoice_type", "simplified_tax"}, {"hr.weekend", "5"},           {"acc.salaries", "501"},
        {"company.phone_country", "966"}, {"clinic.citizen_vat_exempt", "1"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(settings.at(key), value) << key;
    // Stored as empty texts, not left out.
    for (const char* key : {"system.lock_date", "costcenter.default", "tax.number1", "zatca.street", "zatca.city",
                            "zatca.postal_code", "pos.scale_prefix", "acc.hr_penalties"}) {
        // Checked before at(), which would throw. Empty and absent are different answers: a stored
        // empty flag reads as off, while an absent one takes the default.
        ASSERT_TRUE(settings.count(key)) << key;
        EXPECT_EQ(settings.at(key), "") << key;
    }
    // Absent on a new company: their readers apply their own defaults.
    for (const char* key : {"company.logo", "system.sound", "currency.display_id", "ntmp.enabled"}) {
        EXPECT_EQ(settings.count(key), 0u) << key;
    }
}

TEST(DefaultCompanySettings, NameCurrencyAndStartDateComeFromTheCall) {
    // Today is read on both sides of the call, so a run across midnight passes: with 2026-03-07
    // before and 2026-03-08 after, either date is accepted.
    const std::string before = localToday();
    const OrderedSettings list = defaultCompanySettings("  مؤسسة النور  ", "usd");
    const std::string after = localToday();
    const std::map<std::string, std::string> settings(list.begin(), list.end());
    // Name and currency are kept exactly as passed: the spaces are not trimmed and "usd" is not
    // put in capitals.
    EXPECT_EQ(settings.at("company.name"), "  مؤسسة النور  ");
    EXPECT_EQ(settings.at("zatca.org_name"), "  مؤسسة النور  ");
    EXPECT_EQ(settings.at("company.currency"), "usd");
    const std::string start = settings.at("company.start_date");
    EXPECT_TRUE(start == before || start == after) << start;
    // The length has to hold before positions 4 and 7 are read.
    ASSERT_EQ(start.size(), 10u);
    EXPECT_EQ(start[4], '-');
    EXPECT_EQ(start[7], '-');
}

// A file without the key reads as a new company: the cost centres and the print after paying are on
// there, whoever reads them; a stored value always wins.
TEST(DefaultCompanySettings, AFlagWithoutItsKeyReadsAsANewCompany) {
    EXPECT_EQ(defaultCompanySetting("pos.print_after_pay"), "1");
    EXPECT_EQ(defaultCompanySetting("costcenter.enabled"), "1");
    EXPECT_EQ(defaultCompanySetting("no.such.key"), std::nullopt);
    // The name has no fixed default, since it comes from the caller, so it answers like an unknown
    // key.
    EXPECT_EQ(defaultCompanySetting("company.name"), std::nullopt);
    struct Case {
        std::map<std::string, std::string, std::less<>> settings;
        std::string key;
        bool on;
    };
    // A stored "0" beats the default "1", and a stored empty text is off rather than a reason to
    // fall back. "TRUE" counts as on, so capitals are accepted. A key found neither in the file
    // nor among the defaults is off.
    const std::vector<Case> cases = {
        {{}, "pos.print_after_pay", true},
        {{}, "costcenter.enabled", true},
        {{{"costcenter.enabled", "0"}}, "costcenter.enabled", false},
        {{{"pos.print_after_pay", ""}}, "pos.print_after_pay", false},
        {{{"pos.print_after_pay", "TRUE"}}, "pos.print_after_pay", true},
        {{}, "pos.disable_discount", false},
        {{}, "no.such.key", false},
    };
    for (const Case& c : cases) EXPECT_EQ(companyFlagOn(c.settings, c.key), c.on) << c.key;
}

}  // namespace
}  // namespace tesvar
