// The NPHIES connection settings as an exchange reads them: the identifier base, the facility's identity,
// practice codes, the problem lists of a direct and an intermediary connection, and the key header that must
// never carry a line break into the request.
#include <gtest/gtest.h>

#include "health/insurance/nphies/nphies_settings.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using Strings = std::vector<std::string>;

TEST(NphiesSettings, IdentifierBaseAndIdentity) {
    struct Case {
        NphiesSettingsMap values;
        std::string base, name;
    } cases[] = {
        {{{"nphies.base_url", "  https://h.example//fhir///  "}, {"nphies.provider_id", "10000"}},
         "https://h.example//fhir", "10000"},
        {{{"nphies.base_url", ""}, {"nphies.provider_id", "10000"}, {"nphies.provider_name", "Dar Clinic"}},
         std::string(kDefaultIdentifierBase) + "10000", "Dar Clinic"},
        {{}, kDefaultIdentifierBase, ""},
        // A name of blanks counts as set.
        {{{"nphies.provider_id", "7"}, {"nphies.provider_name", "  "}}, std::string(kDefaultIdentifierBase) + "7", "  "},
    };
    for (const Case& c : cases) {
        const NphiesSettings settings(c.values);
        EXPECT_EQ(settings.identifierBase(), c.base);
        const NphiesProviderIdentity identity = settings.providerIdentity();
        EXPECT_EQ(identity.name, c.name);
        // The licence number is compared with providerId() itself, so the case without one is
        // covered too.
        EXPECT_EQ(identity.licenseId, settings.providerId());
        EXPECT_EQ(identity.identifierBase, c.base);
    }
}

// Three steps of precedence: the specialty's own key, then nphies.practice_code, then "". What
// decides is whether the own key is present, not whether it has text, so "eye" gives "" although
// the default is 08.00.
TEST(NphiesSettings, PracticeCodePrecedence) {
    const NphiesSettings settings({{"nphies.practice_code", "08.00"}, {"nphies.practice.dental", "22.00"},
                                   {"nphies.practice.eye", ""}});
    EXPECT_EQ(settings.practiceCodeFor("dental"), "22.00");
    EXPECT_EQ(settings.practiceCodeFor("eye"), "") << "an own key set to empty wins over the default";
    EXPECT_EQ(settings.practiceCodeFor("skin"), "08.00");
    EXPECT_EQ(settings.practiceCodeFor(std::nullopt), "08.00");
    // No specialty is looked up like an empty one: the prefix "nphies.practice." with nothing
    // after it is a key of its own, and its 01.00 is found.
    EXPECT_EQ(NphiesSettings(NphiesSettingsMap{{"nphies.practice.", "01.00"}}).practiceCodeFor(std::nullopt), "01.00");
    EXPECT_EQ(NphiesSettings().practiceCodeFor("dental"), "");
}

TEST(NphiesSettings, DirectProblemsInOrderAndPlainHttpRefused) {
    const NphiesSettingsMap full = {{"nphies.endpoint", "https://hsb.nphies.sa/$process-message"},
                                    {"nphies.provider_id", "10000"},
                                    {"nphies.cert_path", "/etc/tesvar/cert.pem"},
                                    {"nphies.key_path", "/etc/tesvar/key.pem"}};
    // Takes the complete settings and replaces one key, so each expectation below shows the
    // problem of that key alone.
    auto with = [&](std::string key, std::string value) {
        NphiesSettingsMap m = full;
        m[key] = value;
        return NphiesSettings(m).directSetupProblems();
    };
    EXPECT_EQ(NphiesSettings(full).directSetupProblems(), Strings{});
    // A path made of blanks counts as missing.
    EXPECT_EQ(with("nphies.key_path", "  "), Strings{kNphiesKeyMissing});
    EXPECT_EQ(with("nphies.endpoint", "http://hsb.nphies.sa/x"), Strings{kNphiesEndpointNotHttps});
    // The scheme is compared with its case, so a capital HTTPS is refused like plain http.
    EXPECT_EQ(with("nphies.endpoint", "HTTPS://hsb.nphies.sa/x"), Strings{kNphiesEndpointNotHttps});
    EXPECT_EQ(with("nphies.endpoint", " "), Strings{kNphiesEndpointMissing}) << "blank is missing, not plain";
    // The order is part of the contract: endpoint, licence, certificate, key. With no endpoint at
    // all, the "not https" problem is not added to the "missing" one.
    EXPECT_EQ(NphiesSettings().directSetupProblems(),
              (Strings{kNphiesEndpointMissing, kNphiesLicenceMissing, kNphiesCertificateMissing, kNphiesKeyMissing}));
}

TEST(IntermediarySettings, HeaderAndProblems) {
    // The key is handed over in a map that plays the environment, so the test does not depend on
    // the variables of the process.
    const EnvironmentMap key = {{kIntermediaryKeyVariable, "s3cr3t"}};
    // Adds a licence number so that its problem stays out of the expected lists. emplace leaves a
    // number that the caller already gave.
    auto problems = [](NphiesSettingsMap values, EnvironmentMap env) {
        values.emplace("nphies.provider_id", "10000");
        return IntermediarySettings(values, env).intermediarySetupProblems();
    };
    const NphiesSettingsMap good = {{"intermediary.endpoint", " https://relay.example/nphies "},
                                    {"intermediary.auth_header", "x-api-key: {key}"}};
    const IntermediarySettings settings(good, key);
    EXPECT_EQ(settings.intermediaryEndpoint(), "https://relay.example/nphies");
    // The line is split into name and value at the colon, the blank after it is dropped, and {key}
    // is replaced by the key from the environment.
    EXPECT_EQ(settings.intermediaryAuthHeader(), (HeaderLine{"x-api-key", "s3cr3t"}));
    // {key} may stand anywhere in the value; the text around it is kept, here the word Bearer.
    EXPECT_EQ(IntermediarySettings({{"intermediary.auth_header", "Authorization: Bearer {key}"}}, key).intermediaryAuthHeader(),
              (HeaderLine{"Authorization", "Bearer s3cr3t"}));
    // Without a key the placeholder becomes empty text; the literal {key} must not reach the
    // header.
    EXPECT_EQ(IntermediarySettings({{"intermediary.auth_header", "x-api-key: {key}"}}, {}).intermediaryAuthHeader(),
              (HeaderLine{"x-api-key", ""}));
    EXPECT_EQ(problems(good, key), Strings{});

    // Each case swaps the header or the environment and names the one problem expected. No colon,
    // or nothing before it, counts as a missing header. The key is required even when the header
    // is a fixed text without {key}. Blanks in the name, and line breaks or a NUL in name or
    // value, make the header invalid, also when they arrive through the key. The NUL case passes
    // the length 3, since std::string would otherwise stop at "k".
    struct Case {
        std::string header;
        EnvironmentMap env;
        Strings expected;
    } cases[] = {
        {"x-api-key {key}", key, {kIntermediaryHeaderMissing}},
        {": {key}", key, {kIntermediaryHeaderMissing}},
        {"x-api-key: fixed", {}, {kIntermediaryKeyMissing}},
        {"x-api-key: fixed", {{kIntermediaryKeyVariable, ""}}, {kIntermediaryKeyMissing}},
        {"x api key: {key}", key, {kIntermediaryHeaderInvalid}},
        {"x-api-key\r\nHost: evil: {key}", key, {kIntermediaryHeaderInvalid}},
        {"x-api-key: a\rb", key, {kIntermediaryHeaderInvalid}},
        {"x-api-key: {key}", {{kIntermediaryKeyVariable, "k\r\nX-Evil: 1"}}, {kIntermediaryHeaderInvalid}},
        {"x-api-key: {key}", {{kIntermediaryKeyVariable, std::string("k\0x", 3)}}, {kIntermediaryHeaderInvalid}},
    };
    for (const Case& c : cases) {
        NphiesSettingsMap values = good;
        values["intermediary.auth_header"] = c.header;
        EXPECT_EQ(problems(values, c.env), c.expected) << c.header;
    }
    // The same rule as for the direct connection: the scheme must be written in small letters.
    NphiesSettingsMap capitals = good;
    capitals["intermediary.endpoint"] = "HTTPS://relay.example";
    EXPECT_EQ(problems(capitals, key), Strings{kIntermediaryEndpointNotHttps});
    // Built without the helper, so the missing licence shows, and it comes before the
    // intermediary's own problems.
    EXPECT_EQ(IntermediarySettings({}, {}).intermediarySetupProblems(),
              (Strings{kNphiesLicenceMissing, kIntermediaryEndpointMissing, kIntermediaryHeaderMissing, kIntermediaryKeyMissing}));
}

TEST(NphiesSettings, ReadFromTheCompanyFileWithKeysFromTheEnvironmentMap) {
    testing::HealthCompany company;
    company.setSetting("nphies.endpoint", "https://hsb.nphies.sa/$process-message");
    company.setSetting("nphies.provider_id", "10000");
    company.setSetting("nphies.practice.dental", "22.00");
    company.setSetting("intermediary.endpoint", "https://relay.example");
    company.setSetting("intermediary.auth_header", "x-api-key: {key}");
    // A key typed into the settings is never read as the key.
    company.setSetting("intermediary.key", "from-settings");
    // The settings come from the company's file, while the password of the key comes from the map
    // given as the second argument.
    const NphiesSettings direct = loadNphiesSettings(company.db(), {{kNphiesKeyPasswordVariable, "pw"}});
    EXPECT_EQ(direct.endpoint(), "https://hsb.nphies.sa/$process-message");
    EXPECT_EQ(direct.practiceCodeFor("dental"), "22.00");
    EXPECT_EQ(direct.keyPassword(), "pw");
    // No password is nullopt, which keeps it apart from a password that is empty.
    EXPECT_EQ(NphiesSettings().keyPassword(), std::nullopt);
    const IntermediarySettings relay = loadIntermediarySettings(company.db(), {});
    EXPECT_EQ(relay.intermediaryAuthHeader(), (HeaderLine{"x-api-key", ""}));
    // Licence, endpoint and header were all read from the file, so the key is the one problem
    // left.
    EXPECT_EQ(relay.intermediarySetupProblems(), Strings{kIntermediaryKeyMissing});
}

}  // namespace
}  // namespace tesvar
