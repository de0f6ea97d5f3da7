// The classifier's text rules, weights, profiles, admissibility, scores and tie-breaks, without a database.
#include <gtest/gtest.h>

#include <cmath>

#include "tourism/ntmp/ministry_matcher.h"

namespace tesvar {
namespace {

// A hyphen goes when it stands between two letters, but a letter that has served one hyphen does
// not serve the next. In "AB-CD-EF" the pairs B-C and D-E are separate, so both hyphens go; in
// "a-b-c" the first hyphen uses up the b, which leaves "ab-c". The digit in "x-1" keeps its
// hyphen.
TEST(MatcherText, NormalisesLettersHyphensAndMarks) {
    // On the Arabic side the hamza forms of alef, waw and ya fall to the bare letter, ة becomes ه
    // and ى becomes ي, while the stretching stroke and the vowel marks vanish. Spellings that
    // differ in these ways alone then meet in one keyword.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"الإيرادات", "الايرادات"}, {"مؤسسة", "موسسه"},  {"مستشفى", "مستشفي"}, {"E-Mail", "email"},
        {"a-b-c", "ab-c"},          {"حـسـابٌ", "حساب"}, {"آل ٱلبيت", "ال البيت"}, {"شاطئ", "شاطي"},
        {"x-1", "x-1"},             {"AB-CD-EF", "abcdef"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizeAccountText(in), out) << in;
}

// Latin words trade "ies" for "y" or lose a plain final "s"; Arabic words lose a leading article
// together with the particle attached to it. Arabic endings stay: "والمصروفات" gives "مصروفات",
// still a plural.
TEST(MatcherText, StemsLatinPluralsAndArabicArticles) {
    // Short words mark the limits. "ties" is too short for the "ies" rule and loses just its s,
    // "gas" and "glass" keep theirs, and "الغ" and "وال" stay whole because cutting the prefix
    // would leave one letter or none.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"salaries", "salary"}, {"fees", "fee"},      {"gas", "gas"},        {"glass", "glass"},
        {"ties", "tie"},        {"والمصروفات", "مصروفات"}, {"بالبنك", "بنك"}, {"للموظفين", "موظفين"},
        {"الصندوق", "صندوق"},   {"الغ", "الغ"},       {"وال", "وال"},        {"bank", "bank"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(stemWord(in), out) << in;
}

// Words the keyword table knows become upper-case concepts, while other words stay as normalised
// text. "Petty-Cash" loses its hyphen first and is looked up as the single word "pettycash", which
// is why it does not give CASH.
TEST(MatcherText, TokenisesIntoConceptsWithItsPostRules) {
    // Some results depend on the whole name: "مخصص اهلاك" yields ACCUMULATED beside DEPRECIATION,
    // social insurance collapses into GOSI alone, and "deposits" adds nothing next to MEDICAL and
    // INSURANCE. Filler words and single letters give no token, so a name can end with an empty
    // set.
    const std::vector<std::pair<std::string, TokenSet>> cases = {
        {"ومصاريف الصيانة", {"EXPENSE", "MAINTENANCE"}},
        {"صندوق النقدية - الاستقبال", {"CASH", "FRONT"}},
        {"Accounts Receivable", {"RECEIVABLE"}},
        {"مجمع إهلاك المباني", {"ACCUMULATED", "DEPRECIATION", "BUILDING"}},
        {"مخصص اهلاك", {"DEPRECIATION", "ACCUMULATED"}},
        {"تأمينات التأمينات الاجتماعية", {"GOSI"}},
        {"Petty-Cash", {"pettycash"}},
        {"the a حساب x", {}},
        {"وبنك", {"BANK"}},            // و that is no keyword by itself: looked up again without it
        {"وردية", {"ورديه"}},           // and stays whole when that gives no keyword
        {"غرف١٢٣فندق", {"ROOM"}},       // Arabic-Indic digits separate words
        {"Medical insurance deposits", {"MEDICAL", "INSURANCE"}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tokenizeAccountName(in), out) << in;
}

// Both totals are exact: a new concept, or a word that makes a new key, fails here until the
// number is changed too. A further spelling that reduces to a key its concept already has changes
// nothing.
TEST(MatcherText, KeywordMapHas487KeysUnder101ConceptsAndNoKeyTwice) {
    const auto& table = accountKeywordTable();
    EXPECT_EQ(table.size(), 101u);
    std::map<std::string, std::set<std::string>> conceptsOfKey;
    // Table words pass through the same normalising and stemming as the words of an account name;
    // otherwise the two would not meet in a lookup.
    for (const auto& [conceptName, words] : table)
        for (const auto& w : words) conceptsOfKey[stemWord(normalizeAccountText(w))].insert(conceptName);
    EXPECT_EQ(conceptsOfKey.size(), 487u);
    // A key under two concepts would make the concept found depend on how the map is filled.
    for (const auto& [key, conceptNames] : conceptsOfKey) EXPECT_EQ(conceptNames.size(), 1u) << key;
    EXPECT_EQ(accountKeywordMap().size(), 487u);
    EXPECT_EQ(accountKeywordMap().at("salary"), "SALARY");
    EXPECT_EQ(accountKeywordMap().at("اخري"), "OTHER");
}

// In these cases the first two digits pick the group, and revenue and expense can share one: 4101
// and 5101 are both rooms. An empty text means no group, as for 1101, 9100 and the one-digit "8".
// Leading digit 0 stands for text that is empty or does not start with a digit.
TEST(MatcherText, GroupsAndLeadingDigits) {
    const std::vector<std::pair<std::string, std::string>> groups = {
        {"5101", "rooms"}, {"4101", "rooms"}, {"4201", "fnb"}, {"5301", "other"}, {"6101", "ag"},  {"6301", "sm"},
        {"6401", "rm"},    {"7101", "fixed"}, {"7301", "depr"}, {"6201", "it"},   {"6501", "util"}, {"1201", "fixedasset"},
        {"8", ""},         {"1101", ""},      {"9100", ""}};
    for (const auto& [n, g] : groups) EXPECT_EQ(ministryGroupOf(n), g) << n;
    EXPECT_EQ(leadingDigit("7301"), 7);
    EXPECT_EQ(leadingDigit("A12"), 0);
    EXPECT_EQ(leadingDigit(""), 0);
}

MinistryChartIndex indexOf(std::vector<MinistryChartRow> rows) { return buildChartIndex(rows); }

// Seven rows go in and three stay. 9100, 0100 and A100 start outside the digits the index takes,
// and 2101 has "0" in its active column; rows that leave that column out count as active.
TEST(MatcherIndex, SkipsHeadingsForeignDigitsAndInactiveRowsAndDropsRoomFromRoomsExpenses) {
    const auto index = indexOf({{"1101", "Cash", "", "debit"},
                                {"9100", "Memo", "", ""},
                                {"0100", "Zero", "", ""},
                                {"A100", "Letter", "", ""},
                                {"2101", "Payables", "", "credit", "0"},
                                {" 5101 ", "Rooms payroll", "رواتب الغرف", "Debit"},
                                {"4101", "Room revenue", "", "credit"}});
    ASSERT_EQ(index.n(), 3);
    EXPECT_EQ(index.entries[0].number, "1101");
    // Both names of 5101 speak of rooms, yet ROOM is dropped, since the number already places the
    // entry among the rooms expenses. 4101 is revenue and keeps ROOM. The number was also trimmed,
    // so find takes the bare "5101".
    EXPECT_EQ(index.find("5101")->tokens, (TokenSet{"SALARY"}));
    EXPECT_EQ(index.find("5101")->normalBalance, "DEBIT");
    EXPECT_EQ(index.find("5101")->displayName, "رواتب الغرف");
    EXPECT_EQ(index.find("4101")->tokens, (TokenSet{"ROOM", "REVENUE"}));
    EXPECT_EQ(index.documentFrequency.at("SALARY"), 1);
    EXPECT_EQ(index.find("9100"), nullptr);
}

// A weight here is the logarithm of 1 + entries / entries holding the token. CASH is in 2 of 10,
// so log(1 + 5) = log 6. The unseen word counts as if one entry held it, log 11, and is then
// halved.
TEST(MatcherIndex, WeightsAndSimilarity) {
    std::vector<MinistryChartRow> rows;
    // Rows 2 to 9 are named "xcz" to "xjz", all different, so they bring the count to ten without
    // touching CASH or BANK. Rows 0 and 1 are renamed below, which gives both tokens frequency 2
    // and therefore equal weight.
    for (int i = 0; i < 10; ++i) rows.push_back({std::to_string(1100 + i), i < 2 ? "cash" : "x" + std::string(1, char('a' + i)) + "z"});
    rows[0].name = "cash bank";
    rows[1].name = "cash bank";
    const auto index = indexOf(rows);
    ASSERT_EQ(index.n(), 10);
    EXPECT_NEAR(tokenWeight(index, "CASH"), std::log(6.0), 1e-12);
    EXPECT_NEAR(tokenWeight(index, "never"), 0.5 * std::log(11.0), 1e-12);
    // The account's one token is matched in full, while BANK, half of the entry's weight, is not.
    // That unmatched half costs about a ninth of the score.
    EXPECT_NEAR(nameSimilarity(index, {"CASH"}, {"CASH", "BANK"}), 0.8889, 1e-4);
    EXPECT_EQ(nameSimilarity(index, {"EXPENSE"}, {"EXPENSE"}), 0);  // generic tokens never count
    EXPECT_NEAR(nameSimilarity(index, {"CASH"}, {"CASH", "OTHER"}), 1.0, 1e-12);  // OTHER left out of B
    // In numbers, 1.792 / (1.792 + 1.199): about 0.60 of the name's weight is known to the chart.
    EXPECT_NEAR(knownShare(index, {"CASH", "never"}), std::log(6.0) / (std::log(6.0) + 0.5 * std::log(11.0)), 1e-12);
    EXPECT_EQ(knownShare(index, {"ADMIN"}), 0);
}

// When two tokens name different departments one of them prevails: KITCHEN over MAINTENANCE, FRONT
// over FOOD. FIXED depends on its partner: with ASSET it is fixedasset, without it fixed.
TEST(MatcherProfile, DepartmentsAndAllowedDigits) {
    EXPECT_EQ(departmentOf({"EXPENSE", "MAINTENANCE", "KITCHEN"}), "fnb");
    EXPECT_EQ(departmentOf({"FIXED", "ASSET"}), "fixedasset");
    EXPECT_EQ(departmentOf({"FIXED", "FEES"}), "fixed");
    EXPECT_EQ(departmentOf({"ROOM"}), "rooms");
    EXPECT_EQ(departmentOf({"FRONT", "FOOD"}), "rooms");
    EXPECT_EQ(departmentOf({"GENERAL"}), "ag");
    EXPECT_EQ(departmentOf({"CASH"}), "");
    // Trading accounts are split by their words: SALES alone leads to 4, SALES with PURCHASE, or
    // RETURN, to 5, and no such word to 1. Equity stays at 3 even with TAX. An empty set means
    // that no chart number is open to the account.
    const std::vector<std::tuple<std::string, TokenSet, std::set<int>>> cases = {
        {"expense", {}, {5, 6, 7, 8}},     {"trading", {"SALES"}, {4}},
        {"trading", {"SALES", "PURCHASE"}, {5}}, {"trading", {"RETURN"}, {5}},
        {"trading", {}, {1}},              {"asset", {"TAX"}, {1, 2}},
        {"liability", {"DEPRECIATION"}, {1, 2}}, {"liability", {"TAX"}, {1, 2}},
        {"equity", {"TAX"}, {3}},          {"closing", {}, {}},
        {"memo", {"CASH"}, {}},            {"revenue", {}, {4}}};
    for (const auto& [category, tokens, digits] : cases)
        EXPECT_EQ(allowedLeadingDigits(category, tokens), digits) << category;
}

// Ancestors are passed nearest first. ELECTRICITY names no department here, so the parent's
// MAINTENANCE decides on rm before the grandparent's words could give ag.
TEST(MatcherProfile, DepartmentAndContextComeFromTheAncestors) {
    const TokenSet grand = tokenizeAccountName("مصاريف الإدارة العامة");  // EXPENSE, ADMIN, GENERAL
    const TokenSet parent = tokenizeAccountName("مصاريف الصيانة");        // EXPENSE, MAINTENANCE
    const TokenSet top = tokenizeAccountName("مصاريف الأغذية");
    OwnAccount a{.id = 9, .name = "كهرباء", .category = "expense", .nature = "debit"};
    auto p = profileAccount(a, {"ELECTRICITY"}, {&parent, &grand, &top});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->department, "rm");
    // Parent and grandparent together hold EXPENSE, MAINTENANCE, ADMIN and GENERAL; the last two
    // are taken out, and the food words of the third ancestor do not enter.
    EXPECT_EQ(p->contextTokens, (TokenSet{"EXPENSE", "MAINTENANCE"}));  // two ancestors, minus departments words
    auto util = profileAccount(a, {"UTILITIES"}, {&parent});
    EXPECT_EQ(util->department, "util");  // its own utility department stays
    OwnAccount stock{.id = 3, .name = "بضاعة", .category = "trading"};
    EXPECT_EQ(profileAccount(stock, {"INVENTORY"}, {})->contextTokens, (TokenSet{"OPERATING", "SUPPLIES"}));
    OwnAccount closing{.id = 4, .name = "ملخص", .category = "closing"};
    // Closing accounts have an empty set of allowed digits and get no profile, so a caller has to
    // test the result before using it.
    EXPECT_FALSE(profileAccount(closing, {}, {}));
}

// A small chart with one entry for each conflict the rules must settle: VAT on both sides,
// accumulated against yearly depreciation, and salaries in the groups 51, 52 and 61. Scores are
// compared with values computed from this same index, so the tests do not pin its token weights.
struct Fixture {
    MinistryChartIndex index = buildChartIndex({
        {"1101", "Cash on hand", "النقدية", "DEBIT"},
        {"1301", "Inventory", "المخزون", "DEBIT"},
        {"1501", "Accumulated depreciation", "مجمع الإهلاك", "CREDIT"},
        {"1601", "VAT input", "ضريبة المدخلات", "DEBIT"},
        {"2101", "Payables", "الدائنون", "CREDIT"},
        {"2201", "VAT output", "ضريبة المخرجات", "CREDIT"},
        {"5101", "Rooms salaries", "رواتب الغرف", "DEBIT"},
        {"5201", "F&B salaries", "رواتب الأغذية", "DEBIT"},
        {"6101", "Other admin expenses", "مصاريف إدارية أخرى", "DEBIT"},
        {"6102", "Admin salaries", "رواتب الإدارة", "DEBIT"},
        {"7301", "Depreciation expense", "مصروف الإهلاك", "DEBIT"},
    });
    // The result of profileAccount is dereferenced untested, so the category must be one that
    // yields a profile; "closing" would not.
    AccountProfile profile(const std::string& category, const std::string& name, const std::string& nature = "debit",
                           std::vector<const TokenSet*> up = {}) {
        OwnAccount a{.id = 1, .name = name, .category = category, .nature = nature};
        return *profileAccount(a, tokenizeAccountName(name), up);
    }
};

// Refused rows are chosen so that the rule named beside them is what decides. The liability "مجمع
// إهلاك" may use digits 1 and 2, so 1101 passes the digit test and falls to rule 5; the trading
// "عهدة" may use 1 and falls to rule 6.
TEST(MatcherAdmissibility, EachRuleRejectsItsCase) {
    Fixture f;
    struct Case {
        std::string category, name, nature, number;
        bool admissible;
    };
    const std::vector<Case> cases = {
        {"asset", "صندوق", "debit", "1101", true},
        {"asset", "صندوق", "debit", "9100", false},            // rule 1: not indexed
        {"asset", "صندوق", "debit", "5101", false},            // rule 1: digit
        {"asset", "ضريبة مدخلات", "debit", "2201", true},      // rule 2 with TAX
        {"asset", "صندوق", "debit", "1601", false},            // rule 3: TAX entry needs TAX
        {"asset", "مباني", "debit", "1501", false},            // rule 4
        {"liability", "مجمع إهلاك", "credit", "1501", true},   // rule 5: accumulated, credit
        {"liability", "ضريبة المخرجات", "credit", "1601", true},  // rule 5: both TAX
        {"liability", "مجمع إهلاك", "credit", "1101", false},  // rule 5 fails
        {"trading", "بضاعة", "debit", "1301", true},           // rule 6
        {"trading", "عهدة", "debit", "1101", false},           // rule 6 fails
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAdmissible(f.index, c.number, f.profile(c.category, c.name, c.nature)), c.admissible)
            << c.name << " → " << c.number;
}

TEST(MatcherScore, FactorsForGroupSideAndCatchAll) {
    Fixture f;
    // Kitchen salaries: department fnb. 5201 in its own group (×1.2), 5101 another operating group (×0.6).
    const auto kitchen = f.profile("expense", "رواتب المطبخ");
    // Own tokens contribute 0.8 of the similarity. The kitchen profile has no ancestors, so no
    // context part is added, and the group factor can be checked alone.
    auto plain = [&](const char* n) { return 0.8 * nameSimilarity(f.index, kitchen.ownTokens, f.index.find(n)->tokens); };
    // With a similarity of 0 the 5101 comparison below would hold for any factor, so the test
    // stops here instead.
    ASSERT_GT(plain("5101"), 0);
    EXPECT_NEAR(scoreCandidate(f.index, "5201", kitchen), std::min(1.0, plain("5201") * 1.2), 1e-12);
    EXPECT_NEAR(scoreCandidate(f.index, "5101", kitchen), plain("5101") * 0.6, 1e-12);
    // A credit-natured expense loses 15 % against a debit account.
    const auto creditSalary = f.profile("expense", "رواتب", "credit");
    const auto debitSalary = f.profile("expense", "رواتب", "debit");
    // Both profiles have the same tokens and differ only in nature, so the ratio of the two scores
    // is the side factor alone.
    EXPECT_NEAR(scoreCandidate(f.index, "6102", creditSalary), scoreCandidate(f.index, "6102", debitSalary) * 0.85, 1e-12);
    // The catch-all bonus only with preferCatchAll and an OTHER entry.
    const auto misc = f.profile("expense", "مصاريف إدارية متنوعة");
    EXPECT_NEAR(scoreCandidate(f.index, "6101", misc, true), std::min(1.0, scoreCandidate(f.index, "6101", misc) * 1.1), 1e-12);
    EXPECT_EQ(scoreCandidate(f.index, "1101", misc), 0);  // inadmissible scores 0
}

// Rows are listed in falling order of number, so a win by the smaller number cannot come from the
// order of insertion.
TEST(MatcherScore, TiesGoToDepartmentThenCatchAllThenSmallerNumber) {
    // Three expense entries no own token reaches: all score 0.
    const auto index = buildChartIndex({{"6103", "Stationery", "", "DEBIT"},
                                        {"6102", "Other admin", "", "DEBIT"},
                                        {"5302", "Guest supplies", "", "DEBIT"},
                                        {"5301", "Laundry", "", "DEBIT"}});
    OwnAccount a{.id = 1, .name = "zzz", .category = "expense", .nature = "debit"};
    const auto plain = *profileAccount(a, {"zzz"}, {});
    // No department: a zero score wants the catch-all, so the OTHER entry wins over smaller numbers.
    auto b = bestCandidate(index, plain, false);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->number, "6102");
    EXPECT_EQ(b->score, 0);
    // Department "other" (a 53 group) outranks the catch-all.
    auto dept = plain;
    dept.department = "other";
    EXPECT_EQ(tiePriority(index, "5301", 0, dept, false), 2);
    EXPECT_EQ(tiePriority(index, "6102", 0, dept, false), 1);
    EXPECT_EQ(bestCandidate(index, dept, false)->number, "5301");  // same priority as 5302: smaller number
}

// The inherited 5301 shares no word with LAUNDRY. The candidates' scores are typed in, so the
// thresholds are tested apart from the scoring: within group 53, 0.2 replaces the inherited number
// and 0.15 does not.
TEST(MatcherScore, AnInheritedNumberIsOverriddenOnlyByAClearlyBetterOne) {
    const auto index = buildChartIndex({{"5301", "Guest supplies", "", "DEBIT"},
                                        {"5302", "Laundry", "", "DEBIT"},
                                        {"6101", "Laundry admin", "", "DEBIT"}});
    OwnAccount a{.id = 1, .name = "laundry", .category = "expense", .nature = "debit"};
    const auto known = *profileAccount(a, {"LAUNDRY"}, {});
    // Two unseen words outweigh the known one. With three entries, two of them holding LAUNDRY, it
    // weighs log 2.5, about 0.92, and each unseen word half of log 4, about 0.69, so only about
    // 0.40 of the name is known.
    const auto vague = *profileAccount(a, {"LAUNDRY", "zzzone", "zzztwo"}, {});
    struct Case {
        const AccountProfile* profile;
        Candidate best;
        bool replace;
    };
    const std::vector<Case> cases = {
        {&known, {"", "5302", 0.2}, true},    // same two leading digits, the inherited one shares nothing
        {&known, {"", "5302", 0.15}, false},  // too weak for either rule
        {&known, {"", "6101", 0.3}, true},    // another group: margin, score and a known name
        {&vague, {"", "6101", 0.3}, false},   // … but not when most of the name is unknown to the chart
        {&known, {"", "6101", 0.0}, false},   // no margin
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayOverrideInherited(index, *c.profile, c.best, "5301"), c.replace) << c.best.number << " " << c.best.score;
}

}  // namespace
}  // namespace tesvar
