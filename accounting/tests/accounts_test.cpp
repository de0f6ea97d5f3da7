/*
 * Runs AccountService and PartnerAccounts against CompanyFile databases that the tests fill
 * themselves, then checks both the returned values and the rows left in the tables. The next-code
 * tests work in three ways: fixed cases, a seeded random comparison with a plain reading of the
 * rule in nextCodeFromEveryCode, and gateways placed between service and database that count rows
 * or record query plans. The later tests cover saving accounts and partners, searching, balances,
 * the tree and chart repairs. Permissions, scopes and the audit hook reach the service through the
 * context, so a test sets them on its copy before it builds the service.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "accounting/ledger/account_service.h"
#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "database/schema/document_numbering.h"
#include "database/testing/forwarding_gateway.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// One chart and the code expected from it. A case with a parent puts its children under that
// parent, and its topCodes then stand for codes held elsewhere in the company.
struct CodeCase {
    std::string name;
    std::vector<std::string> topCodes;  // top-level accounts
    std::string parent;                 // empty: propose a top-level code
    std::vector<std::string> children;
    // Digits wanted in the suffix of a child when no existing child sets a width. EmptyChart
    // passes 2 and still expects "1", so a top-level code takes no padding from it.
    int width;
    std::string expected;
};

class NextAccountCode : public ::testing::TestWithParam<CodeCase> {};

// Each case gets its own company file, so no code from one case can occupy a candidate of another.
TEST_P(NextAccountCode, ProposesTheNextFreeCode) {
    const auto& c = GetParam();
    CompanyFile company;
    for (const auto& code : c.topCodes) company.addAccount(code, "حساب " + code);
    // Left unset when the case names no parent, which is how nextAccountCode is asked for a
    // top-level code.
    std::optional<std::int64_t> parent;
    if (!c.parent.empty()) {
        parent = company.addAccount(c.parent, "أب");
        for (const auto& child : c.children) company.addAccount(child, "فرع " + child, c.parent);
    }
    AccountService service(&company.db(), company.context());
    EXPECT_EQ(service.nextAccountCode(parent, c.width), c.expected);
}

// The cases pin where the number comes from and how wide it is written. Under 121 the children
// 121001, 121002 and 1219 have suffixes 001, 002 and 9: the widest is three digits and the largest
// value is 9, so the next is 010, giving 121010. Under 13 the suffixes 999 and 0100 give width 4
// and value 999, hence 131000. Top-level codes fill a gap, while child codes continue after the
// largest. The name generator uses the case's name as the test's suffix, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, NextAccountCode,
    ::testing::Values(CodeCase{"EmptyChart", {}, "", {}, 2, "1"},
                      CodeCase{"TopLevelFillsTheSmallestGap", {"1", "2", "3", "4", "5", "7"}, "", {}, 2, "6"},
                      CodeCase{"NextChild", {}, "131", {"1311", "1312"}, 2, "1313"},
                      CodeCase{"GapsAreNotFilled", {}, "4", {"41", "42", "44"}, 2, "45"},
                      CodeCase{"WiderNumberIsWrittenInFull", {}, "13", {"1398", "1399"}, 2, "13100"},
                      CodeCase{"FirstChildWithWidth", {}, "121", {}, 3, "121001"},
                      CodeCase{"ChildrenThatDoNotExtendTheParentKeepTheirLength", {}, "9", {"0099", "0100"}, 2, "0101"},
                      CodeCase{"NonNumericChildIsNeverProposed", {"4113"}, "41", {"411", "412A", "4112"}, 2, "4114"},
                      CodeCase{"MixedWidthsTakeTheLargestValueAtTheWidest", {}, "121", {"121001", "121002", "1219"}, 3, "121010"},
                      CodeCase{"ALeadingZeroWiderChildOutnumbersANarrowerOne", {}, "13", {"1399", "130100"}, 2, "130101"},
                      CodeCase{"AParentEndingInNine", {}, "129", {"129001", "129002", "1290"}, 3, "129003"},
                      CodeCase{"ACandidateHeldElsewhereIsPassedOver", {"121003"}, "121", {"121001", "121002"}, 3, "121004"},
                      CodeCase{"ALetteredParentCountsItsDigitSuffixes", {}, "A1", {"A101", "A1X9"}, 2, "A102"},
                      CodeCase{"ADigitChildBesideTheParentOfAnotherLength", {}, "9", {"0099", "91", "92"}, 2, "93"},
                      CodeCase{"AnEmptyCodedChildIsIgnored", {}, "4", {"41", ""}, 2, "42"},
                      CodeCase{"ANarrowerChildOutnumbersAWiderLeadingZeroOne", {}, "13", {"13999", "130100"}, 2, "131000"},
                      CodeCase{"EachWiderLengthStartsWithAZero", {}, "12", {"12099", "120005", "1200007"}, 2, "1200100"},
                      CodeCase{"OnlyAWiderLeadingZeroChild", {}, "4", {"40001"}, 2, "40002"},
                      CodeCase{"AFullWidthGrowsAndGoesOn", {}, "121", {"121998", "121999", "1211000"}, 3, "1211001"},
                      CodeCase{"ALongerDigitChildBesideTheParentIsIgnored", {}, "121", {"121001", "121002", "99999999"}, 3, "121003"},
                      CodeCase{"AShorterDigitChildBesideTheParentIsIgnored", {}, "1211", {"12", "1211001"}, 3, "1211002"},
                      CodeCase{"AHigherChildBesideTheParentOfOneLength", {"9001"}, "12", {"1201", "1202", "9000"}, 2, "9002"},
                      CodeCase{"LetteredAndDeviceChildrenLeaveTheWidth", {}, "121", {"121-0002-001", "121A", "121ZZZZZZZ"}, 3, "121001"},
                      CodeCase{"ALetteredChildLongerThanTheDigitOnes", {}, "121", {"121007", "121ZZZZZZZ"}, 3, "121008"},
                      CodeCase{"ASuffixPastSixtyFourBits", {}, "121", {"121001", "12199999999999999999999"}, 3, "121100000000000000000000"},
                      CodeCase{"ChildrenBesideTheParentPastSixtyFourBits", {}, "7",
                               {"99999999999999999999998", "99999999999999999999999"}, 2, "100000000000000000000000"},
                      CodeCase{"AWideSuffixWidthAskedFor", {}, "5", {}, 6, "5000001"}),
    [](const auto& info) { return info.param.name; });

// A gateway working apart from the other devices (a device copy offline) with this device's code.
class ApartGateway : public testing::ForwardingGateway, public ReadThenWriteNumbering {
public:
    using ForwardingGateway::ForwardingGateway;
    // Together with a non-empty offline code this puts the service on the device's own series; the
    // last case below leaves the code empty and gets the company's series although this stays
    // true.
    bool numbersByReadThenWrite() const override { return true; }
    std::string offlineTerminalCode() const override { return code; }
    // Set by the test before the service is asked; it is the whole device code, of which only the
    // last group appears in the expected account codes.
    std::string code;
};

// Working apart a device cannot see the codes the others give: its new child accounts carry its part after
// the parent's code and count among its own; the company's digits-only series ignores them.
TEST(NextAccountCodeApart, ADeviceWorkingApartCountsAmongItsOwnCodes) {
    // Children are full codes under 1211, so one case can mix the company's series with those of
    // several devices.
    struct ApartCase {
        const char* name;
        std::vector<std::string> children;  // of 1211
        const char* apart;                  // the device's code; empty: the company's series
        int width;
        const char* expected;
    };
    // With the device code KV-7F3A-91C2 the prefix becomes 1211-91C2-. In the second case its own
    // numbers are 001 and 009, so the next is 010; 1211-0002-015 has the larger number but another
    // prefix and does not push it to 016. Without a code, only 1211001 counts and the answer is
    // 1211002.
    const ApartCase cases[] = {
        {"the first of the device", {"1211001", "1211002"}, "KV-7F3A-91C2", 3, "1211-91C2-001"},
        {"after the device's own, another device's not counted",
         {"1211001", "1211-91C2-001", "1211-91C2-009", "1211-0002-015"}, "KV-7F3A-91C2", 3, "1211-91C2-010"},
        {"the width asked for", {}, "KV-7F3A-91C2", 2, "1211-91C2-01"},
        {"online the company's series passes over the devices' codes", {"1211001", "1211-91C2-001", "1211-0002-015"}, "", 3, "1211002"},
    };
    for (const ApartCase& c : cases) {
        SCOPED_TRACE(c.name);
        CompanyFile company;
        const std::int64_t parent = company.addAccount("1211", "عملاء");
        for (const std::string& child : c.children) company.addAccount(child, "فرع " + child, "1211");
        ApartGateway gateway(company.db());
        gateway.code = c.apart;
        AccountService service(&gateway, company.context());
        EXPECT_EQ(service.nextAccountCode(parent, c.width), c.expected);
    }
}

// Counts the rows every read gives, conditions included.
class RowCountingGateway : public testing::ForwardingGateway {
public:
    using ForwardingGateway::ForwardingGateway;
    // The local result hides the member of the same name, so the total has to be reached through
    // this->rows.
    Rows query(std::string_view sql, const Args& args = {}) override {
        Rows rows = ForwardingGateway::query(sql, args);
        this->rows += rows.size();
        return rows;
    }
    Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) override {
        Rows rows = ForwardingGateway::queryCondition(sql, args, act);
        this->rows += rows.size();
        return rows;
    }
    // Grows over the gateway's whole life and is not reset, so a test must build a new gateway for
    // each call it measures.
    std::size_t rows = 0;
};

// The next customer's code in a chart of many customers reads a handful of rows, not every code of the
// company nor every sibling: an import of ten thousand customers would otherwise grow with their square.
TEST(NextAccountCodeReads, AParentOfManyChildrenIsReadByIndexNotWhole) {
    // The limit of ten rows is far below the 600 siblings, so reading all of them, or even a
    // tenth, would fail the test. The expected 121601 also shows that the short reading still
    // finds the true largest child.
    CompanyFile company;
    const std::int64_t parent = company.addAccount("121", "العملاء");
    std::vector<SqlStatement> inserts;
    for (int i = 1; i <= 600; ++i) {
        // Pads the number to three digits: 7 becomes 121007, 42 becomes 121042 and 600 becomes
        // 121600. With one width throughout, the largest text is also the largest number.
        const std::string code = "121" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
        inserts.push_back({"INSERT INTO accounts (code, name, parent_id, level, nature, category) VALUES (?, ?, ?, 2, 'debit', 'asset')",
                           {code, "عميل " + code, parent}});
    }
    // The rows are written straight to the company's database, before the counting gateway exists,
    // so that its total covers nextAccountCode alone.
    company.db().batch(inserts);
    RowCountingGateway counting(company.db());
    AccountService service(&counting, company.context());
    EXPECT_EQ(service.nextAccountCode(parent, 3), "121601");
    EXPECT_LE(counting.rows, 10u);
}

// The rule read straight from every child and every code of the company: what the indexed reading must give.
std::string plusOne(std::string digits) {
    // Adds one to a decimal string of any length, carrying from the right: "1399" becomes "1400".
    // When every digit is a nine the loop runs out and a leading one is added, so "999" becomes
    // "1000". Working on text keeps numbers past 64 bits exact, and leading zeros stay, as in
    // "0099" to "0100".
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

// Works out the expected code by looking at every child, with no database, so that it shares
// nothing with the service's queries. It first tries the series of digit codes that stand beside
// the parent's code, and otherwise numbers the suffixes that follow the parent's code. The set all
// must hold every code of the company, the parent's and those under other parents included,
// because a candidate found in it is passed over.
std::string nextCodeFromEveryCode(const std::string& parent, const std::vector<std::string>& children,
                                  const std::set<std::string>& all, int suffixWidth) {
    // An empty string counts as no digits, which keeps a child with an empty code out of both
    // series.
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    // The length test makes the suffix non-empty, so the parent's own code never counts as
    // extending itself.
    const auto extends = [&](const std::string& c) { return c.size() > parent.size() && c.starts_with(parent); };
    std::vector<std::string> numeric;
    for (const auto& c : children)
        if (digits(c)) numeric.push_back(c);
    // For an empty list all_of is true without calling the lambda, so numeric[0] is not read; the
    // test for emptiness below then keeps that case out of the first series.
    const bool oneLength = std::all_of(numeric.begin(), numeric.end(), [&](auto& c) { return c.size() == numeric[0].size(); });
    // Taken only when all the all-digit children have one length and at least one of them does not
    // extend the parent. Under 9 the children 0099 and 0100 lead to 0101. Adding children of
    // another length, as with 0099, 91 and 92, turns it off, and the suffixes 1 and 2 then give
    // 93.
    if (!numeric.empty() && oneLength && !std::all_of(numeric.begin(), numeric.end(), extends)) {
        // Comparing as text finds the largest number only because all these codes have the same
        // length.
        std::string candidate = plusOne(*std::max_element(numeric.begin(), numeric.end()));
        // Steps past codes held anywhere in the company: under 12 the children 1201, 1202 and 9000
        // propose 9001, and when a top-level account holds that, the answer is 9002. The bound
        // ends the search in a crowded chart.
        for (int i = 0; i < 99999 && all.count(candidate); ++i) candidate = plusOne(candidate);
        return candidate;
    }
    std::size_t width = 0;
    std::string largest;
    for (const auto& c : children) {
        // The order matters: extends is tested first, so substr is not asked to start past the end
        // of a shorter code. Only the suffix must be digits, so A101 counts under A1 although the
        // whole code is not a number.
        if (!extends(c) || !digits(c.substr(parent.size()))) continue;
        const std::string suffix = c.substr(parent.size());
        // Width is taken from the suffix as written, zeros included, while the value below drops
        // them. The two may come from different children.
        width = std::max(width, suffix.size());
        // For a suffix of zeros alone find_first_not_of gives npos, and min turns that into the
        // length, so the value is empty. Such a child still sets the width but leaves the largest
        // value as it was.
        const std::string value = suffix.substr(std::min(suffix.find_first_not_of('0'), suffix.size()));
        // Length is compared before text, which orders numbers without leading zeros correctly:
        // 999 comes before 1000, though as text it would come after. No conversion to an integer
        // is involved, so twenty digits and more compare exactly.
        if (std::pair(value.size(), value) > std::pair(largest.size(), largest)) largest = value;
    }
    // The width asked for applies only when no child has a digit suffix; existing children
    // otherwise decide it, whatever the caller passes.
    if (width == 0) width = static_cast<std::size_t>(suffixWidth);
    std::string number = plusOne(largest.empty() ? "0" : largest);
    // Pads up to the width and never cuts. With width 3, number 10 is written 010, while 1000
    // after 999 is written in full, so 121999 is followed by 1211000. The size check also keeps
    // the unsigned subtraction from wrapping round.
    const auto withParent = [&] { return parent + std::string(width > number.size() ? width - number.size() : 0, '0') + number; };
    for (int i = 0; i < 99999 && all.count(withParent()); ++i) number = plusOne(number);
    return withParent();
}

// Sibling codes of every shape, drawn at random from a fixed seed: one width or many, numbers with and without
// leading zeros, gaps, digit codes beside the parent's, lettered and device codes, numbers past 64 bits, and
// the next candidates held by accounts elsewhere. The proposal is the rule's, whatever the shape.
TEST(NextAccountCode, EveryShapeOfSiblingsGivesTheRulesCode) {
    // One company file and one service serve all 600 charts, so this also shows that the service
    // does not answer from an earlier chart after the accounts have been replaced.
    CompanyFile company;
    company.db().execute("PRAGMA synchronous = OFF");  // hundreds of charts written in turn; none must last
    AccountService service(&company.db(), company.context());
    // The standard fixes the numbers this engine gives for a seed, and the helpers reduce them
    // with a plain remainder instead of a library distribution, whose results may differ between
    // platforms. Adding, removing or reordering a draw changes every chart after it.
    std::mt19937 random(20261231);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto digitsOf = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>('0' + below(10));
        return s;
    };
    // A value with more digits than the width is kept whole, so a width of 2 can still yield 345
    // and the children's widths then differ.
    const auto padded = [](int value, int width) {
        std::string s = std::to_string(value);
        return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
    };
    const char* parents[] = {"121", "9", "129", "4", "1211", "13", "0"};
    for (int trial = 0; trial < 600; ++trial) {
        // The bound 7 is the number of entries in parents; the two must change together.
        const std::string parent = parents[below(7)];
        const int width = 1 + below(3);
        std::set<std::string> all{parent};
        std::vector<std::string> children;
        const int siblingWidth = 1 + below(4);  // most children share one width, as a real chart's do
        for (int i = below(10); i-- > 0;) {
            // About one child in three draws its own width from 1 to 5, which gives charts of
            // mixed widths; the rest keep siblingWidth.
            const int w = below(3) == 0 ? 1 + below(5) : siblingWidth;
            std::string code;
            switch (below(10)) {
            case 0: code = digitsOf(1 + below(7)); break;                              // beside the parent, or not
            case 1: code = digitsOf(static_cast<int>(parent.size()) + w); break;       // of the children's length
            case 2: code = parent + "A" + digitsOf(1 + below(3)); break;               // lettered
            case 3: code = parent + "-0002-" + padded(below(20), 3); break;            // given on a device apart
            case 4: code = parent + digitsOf(20 + below(6)); break;                    // past 64 bits
            default: code = parent + padded(below(4) == 0 ? below(1000) : below(12), w);  // the usual, with gaps
            }
            // A code already drawn, or equal to the parent's, is dropped, so children lists
            // exactly the rows to be inserted and fewer siblings than drawn may remain.
            if (all.insert(code).second) children.push_back(code);
        }
        std::vector<std::string> elsewhere;  // accounts under another parent that hold likely candidates
        for (int i = below(3); i-- > 0;) {
            // Small numbers at the usual width are likely to be the very code proposed next, which
            // makes both readings step over taken candidates.
            const std::string code = parent + padded(below(14), siblingWidth);
            if (all.insert(code).second) elsewhere.push_back(code);
        }
        // The ids are fixed so that inserts can name their parents without reading ids back; they
        // are free again in each trial because the batch begins by deleting all accounts.
        const std::int64_t other = 1, parentId = 2;
        const std::string insert = "INSERT INTO accounts (code, name, parent_id, level, nature, category) VALUES (?, ?, ?, 2, 'debit', 'asset')";
        std::vector<SqlStatement> inserts{{"DELETE FROM accounts", {}},
                                          {"INSERT INTO accounts (id, code, name, level, nature, category) VALUES (1, 'X', 'أخرى', 1, 'debit', 'asset')", {}},
                                          {"INSERT INTO accounts (id, code, name, level, nature, category) VALUES (2, ?, 'أب', 1, 'debit', 'asset')", {parent}}};
        for (const auto& c : children) inserts.push_back({insert, {c, "فرع " + c, parentId}});
        for (const auto& c : elsewhere) inserts.push_back({insert, {c, "غيره " + c, other}});
        company.db().batch(inserts);
        std::string shape = "under " + parent + ", width " + std::to_string(width) + ":";
        for (const auto& c : children) shape += " " + c;
        shape += " | elsewhere:";
        for (const auto& c : elsewhere) shape += " " + c;
        SCOPED_TRACE(shape);
        // The account that holds the codes elsewhere has the code X, so it joins the set to keep
        // it equal to what the table holds.
        all.insert("X");
        // ASSERT stops at the first chart that differs, and the trace set above prints its codes,
        // which is enough to turn it into a fixed case.
        ASSERT_EQ(service.nextAccountCode(parentId, width), nextCodeFromEveryCode(parent, children, all, width));
    }
}

// Records every read with the plan SQLite makes for it.
class PlanGateway : public testing::ForwardingGateway {
public:
    using ForwardingGateway::ForwardingGateway;
    // The plan is asked through the base class by name, so it neither raises reads nor calls this
    // method again. Only the service's own query is counted, and its result is passed on
    // unchanged.
    Rows query(std::string_view sql, const Args& args = {}) override {
        ++reads;
        for (const Row& step : ForwardingGateway::query("EXPLAIN QUERY PLAN " + std::string(sql), args))
            plans.push_back(step.text("detail"));
        return ForwardingGateway::query(sql, args);
    }
    // Sent through query above so that a condition is counted and has its plan recorded like any
    // other read; the act itself is not used.
    Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct&) override { return query(sql, args); }
    int reads = 0;
    std::vector<std::string> plans;
};

// However many and however long the children's codes, the next code takes the same few reads, each a search
// of an index: children of ten widths, lettered ones, and thousands a device gave apart (longer than any
// digit code) cost what a parent of ten children costs. A child whose number starts with a zero sends the
// reading down one length, not through every child.
TEST(NextAccountCodeReads, TheReadsDoNotGrowWithTheChildrenOrTheirLengths) {
    struct ReadsCase {
        const char* name;
        // With 10 the numbers run from 3 to 12 digits, fifty children at each width.
        int widths;        // the children's numbers have 3, 4, ... digits
        bool leadingZero;  // the widest children's numbers start with a zero
        std::string expected;
        // The most reads allowed, not the exact number; the leading-zero case is granted one more
        // for looking at the next shorter length.
        int reads;
    };
    // In the first case the largest number is 100000000050, so 51 ends the next code. In the
    // second the 12-digit children hold only 000000000001 to 000000000050, so the largest value is
    // the 11-digit 10000000050; its successor is written at the widest width, 12, as 010000000051.
    const ReadsCase cases[] = {
        {"ten widths", 10, false, "121100000000051", 3},
        {"the widest starting with a zero", 10, true, "121010000000051", 4},
    };
    for (const ReadsCase& c : cases) {
        SCOPED_TRACE(c.name);
        CompanyFile company;
        const std::int64_t parent = company.addAccount("121", "العملاء");
        std::vector<SqlStatement> inserts;
        const std::string insert = "INSERT INTO accounts (code, name, parent_id, level, nature, category) VALUES (?, ?, ?, 2, 'debit', 'asset')";
        const auto add = [&](const std::string& code) { inserts.push_back({insert, {code, "عميل " + code, parent}}); };
        for (int w = 3; w < 3 + c.widths; ++w) {
            const bool widest = w == 2 + c.widths;
            for (int i = 1; i <= 50; ++i) {
                std::string number = "1" + std::string(static_cast<std::size_t>(w - 1), '0');
                // Overwrites the tail of 1 followed by zeros with i, keeping the length: at width
                // 3, 7 gives 107 and 50 gives 150.
                number = number.substr(0, number.size() - std::to_string(i).size()) + std::to_string(i);
                if (widest && c.leadingZero) number = "0" + number.substr(1);  // 0…0i under the widest
                add("121" + number);
            }
        }
        // These codes and the lettered ones below have no digits-only suffix, so they must change
        // neither the answer nor the number of reads.
        for (int i = 1; i <= 3000; ++i) add("121-0002-" + std::to_string(i));
        for (int i = 1; i <= 200; ++i) add("121A" + std::to_string(i));
        company.db().batch(inserts);
        PlanGateway plans(company.db());
        AccountService service(&plans, company.context());
        EXPECT_EQ(service.nextAccountCode(parent, 3), c.expected);
        EXPECT_LE(plans.reads, c.reads);
        // SQLite's plan says SCAN when it walks through a table and SEARCH when it looks rows up
        // by a key or index, so the text of each recorded step shows which was used.
        for (const std::string& step : plans.plans) EXPECT_EQ(step.find("SCAN accounts"), std::string::npos) << step;
    }
}

// Saves directly under 221 and expects a vendor partner with the account's code and name. The
// second save passes the same object without setting an id here, so saveAccount must have left the
// new id in it; otherwise the rename would not reach the same partner.
TEST(AccountSave, ChildOfTheVendorsParentKeepsAVendorInStep) {
    CompanyFile company;
    company.addStandardChart();
    AccountService service(&company.db(), company.context());
    Account a;
    a.code = "221005";
    a.name = "مورد جديد";
    a.parent_id = company.id("221");
    auto id = service.saveAccount(a);
    auto partner = company.db().query("SELECT * FROM partners WHERE account_id = ?", {id});
    ASSERT_EQ(partner.size(), 1u);
    EXPECT_EQ(partner[0].text("kind"), "vendor");
    EXPECT_EQ(partner[0].text("code"), "221005");
    a.name = "مورد معدّل";
    service.saveAccount(a);
    EXPECT_EQ(queryScalar(company.db(), "SELECT name FROM partners WHERE account_id = ?", {id})->toText(), "مورد معدّل");
    // An account one level further down, under the vendor's own account, makes no partner of its
    // own: the count stays at 1.
    Account deeper;
    deeper.code = "2210051";
    deeper.name = "فرع";
    deeper.parent_id = id;
    service.saveAccount(deeper);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM partners"), 1);
}

// The two calls refuse differently: saveAccount throws with the message, while tryDeleteAccount
// returns it. The final count of 1 shows both that account 9 was not written and that account 8,
// added through the fixture, was not deleted.
TEST(AccountSave, NeedsTheAccountsRight) {
    CompanyFile company;
    auto context = company.context();
    context.hasPermission = [](std::string_view key) { return key != "accounts.edit"; };
    AccountService service(&company.db(), context);
    Account a;
    a.code = "9";
    a.name = "x";
    try {
        service.saveAccount(a);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "لا تملك صلاحية تعديل دليل الحسابات");
    }
    auto id = company.addAccount("8", "y");
    EXPECT_EQ(service.tryDeleteAccount(id), "لا تملك صلاحية تعديل دليل الحسابات");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM accounts"), 1);
}

// The code C-5 does not continue 121, so the account takes the next free code, 121001. A partner
// whose code already has the parent's form, 121007, gives that same code to its account.
TEST(PartnerSave, CreatesTheLedgerAccountInOneTransaction) {
    CompanyFile company;
    company.addStandardChart();
    std::vector<std::string> audit;
    auto context = company.context();
    // Keeps action, entity and details in order and leaves the id out, so that the list can be
    // compared as plain text.
    context.audit = [&](std::string_view action, std::string_view entity, std::optional<std::int64_t>, std::string_view details) {
        audit.push_back(std::string(action) + " " + std::string(entity) + " " + std::string(details));
    };
    PartnerAccounts partners(&company.db(), context);
    Partner p;
    p.code = "C-5";
    p.name = "زبون";
    p.credit_limit = 500;
    p.security_level = 2;
    partners.savePartner(p);
    auto account = company.db().query("SELECT * FROM accounts WHERE id = ?", {*p.account_id}).front();
    EXPECT_EQ(account.text("code"), "121001");
    EXPECT_EQ(account["level"].intValue(), 6);
    EXPECT_EQ(account.text("party_kind"), "customer");
    EXPECT_EQ(account["credit_limit"].realValue(), 500.0);
    EXPECT_EQ(account["security_level"].intValue(), 2);

    Partner own;
    own.code = "121007";
    own.name = "زبون برمزه";
    partners.savePartner(own);
    EXPECT_EQ(queryScalar(company.db(), "SELECT code FROM accounts WHERE id = ?", {*own.account_id})->toText(), "121007");

    // The first save filled in the ids of p, so this one updates the same partner and carries the
    // new name and limit to its account.
    p.name = "زبون معدّل";
    p.credit_limit = 900;
    partners.savePartner(p);
    account = company.db().query("SELECT * FROM accounts WHERE id = ?", {*p.account_id}).front();
    EXPECT_EQ(account.text("name"), "زبون معدّل");
    EXPECT_EQ(account["credit_limit"].realValue(), 900.0);
    EXPECT_EQ(audit, (std::vector<std::string>{"create partners زبون", "create partners زبون برمزه", "update partners زبون معدّل"}));

    // A failing save keeps nothing and gives the record back its ids.
    company.db().execute("CREATE TRIGGER refuse BEFORE INSERT ON partners BEGIN SELECT RAISE(ABORT, 'no'); END");
    // The trigger aborts the insert into partners, so if an account row has already been written
    // it must be rolled back too. Comparing whole dumps would show it, as well as any other
    // leftover.
    auto before = company.dump();
    Partner failing;
    failing.code = "V";
    failing.kind = "vendor";
    failing.name = "مورد";
    EXPECT_THROW(partners.savePartner(failing), DbException);
    EXPECT_EQ(company.dump(), before);
    // An id left in the record would name a row that was rolled back, and a later save of the same
    // object would be taken for a change to an existing partner.
    EXPECT_FALSE(failing.id);
    EXPECT_FALSE(failing.account_id);
}

// The chart is empty, so there is no customers' parent to open an account under. The save still
// succeeds and returns an id, and account_id stays unset.
TEST(PartnerSave, WithoutTheParentAccountThePartnerHasNoAccount) {
    CompanyFile company;
    PartnerAccounts partners(&company.db(), company.context());
    Partner p;
    p.code = "C";
    p.name = "زبون";
    EXPECT_GT(partners.savePartner(p), 0);
    EXPECT_FALSE(p.account_id);
}

TEST(AccountSearch, ActiveOnlyLimitedAndScopedToTheUsersCashBoxes) {
    CompanyFile company;
    company.addStandardChart();
    company.db().execute("UPDATE accounts SET is_active = 0 WHERE code = '44'");
    auto context = company.context();
    // Only 1311 is allowed, so the other cash box 1312 and the bank account 1321 disappear from
    // the search, while their group 131 remains visible.
    context.scopes.allowedCashBoxes = std::set<std::int64_t>{company.id("1311")};
    AccountService service(&company.db(), context);
    std::vector<std::string> codes;
    for (auto& a : service.searchAccounts("")) codes.push_back(a.code);
    EXPECT_TRUE(std::count(codes.begin(), codes.end(), "1311"));
    EXPECT_FALSE(std::count(codes.begin(), codes.end(), "1312"));
    EXPECT_FALSE(std::count(codes.begin(), codes.end(), "1321"));
    EXPECT_TRUE(std::count(codes.begin(), codes.end(), "131"));
    EXPECT_FALSE(std::count(codes.begin(), codes.end(), "44"));
    // With the second argument true, 131, which has accounts under it, is left out of the results.
    for (auto& a : service.searchAccounts("13", true)) EXPECT_NE(a.code, "131");
    // The single allowed box becomes the default. No bank account is allowed, so there is no
    // default bank, and without a scope the chart alone yields no default cash account.
    EXPECT_EQ(service.defaultCashAccount()->code, "1311");
    EXPECT_FALSE(service.defaultBankAccount());
    EXPECT_FALSE(AccountService(&company.db(), company.context()).defaultCashAccount());
    // Adds 320 accounts with one name, more than the search returns at once, so the result stops
    // at 300.
    for (int i = 0; i < 320; ++i) company.addAccount("9" + std::to_string(1000 + i), "كثير");
    EXPECT_EQ(service.searchAccounts("كثير").size(), 300u);
}

struct BalanceWorld {
    CompanyFile company;
    BalanceWorld() { company.addStandardChart(); }
    // Writes one line under a journal of its own, using the id that execute returns for the
    // insert. Without a journal the line points at id 999, which no journal has in these small
    // files. Debit and credit are not balanced against each other, so a test can post one side
    // alone.
    void post(const std::string& code, double debit, double credit, bool withJournal = true) {
        std::int64_t journal = withJournal ? company.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('x', '2025-01-01')") : 999;
        company.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, ?, ?, ?)",
                             {journal, company.id(code), debit, credit});
    }
};

TEST(AccountBalances, RollUpThroughTheTreeOfLinesWithAJournal) {
    BalanceWorld w;
    w.post("1311", 100, 0);
    w.post("1312", 0, 30);
    w.post("1311", 500, 0, false);  // its journal is gone: counts nowhere
    AccountService service(&w.company.db(), w.company.context());
    auto rolled = service.accountBalancesRolledUp();
    // 100 debit less 30 credit on the two boxes gives 70 on each account above them; the 500
    // without a journal would make it 570.
    for (const char* code : {"1", "13", "131"}) EXPECT_EQ(rolled[w.company.id(code)], 70) << code;
    EXPECT_EQ(rolled[w.company.id("1311")], 100);
    EXPECT_EQ(rolled[w.company.id("411")], 0);
    // Takes one account and adds up everything below it: 13 has no line of its own, yet shows the
    // debit of 1311 and the credit of 1312.
    auto totals = service.accountBalancesByIds(w.company.id("13"));
    EXPECT_EQ(totals.debit, 100);
    EXPECT_EQ(totals.credit, 30);
    EXPECT_EQ(totals.balance, 70);
    auto untouched = service.accountBalancesByIds(w.company.id("411"));
    EXPECT_EQ(untouched.balance, 0);
    EXPECT_EQ(untouched.debit, 0);
}

TEST(AccountBalances, DeepChainsStopAfterTwentyAncestorsAndLoopsEnd) {
    CompanyFile company;
    std::string code = "1";
    company.addAccount(code, "0");
    // Builds a chain of 25 accounts whose codes are 1 to 25 ones, so the length of a code is its
    // level and code ends as the leaf's.
    for (int i = 1; i < 25; ++i) {
        std::string child = code + "1";
        company.addAccount(child, std::to_string(i), code);
        code = child;
    }
    auto j = company.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('x', '2025-01-01')");
    company.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit) VALUES (?, ?, 10)", {j, company.id(code)});
    AccountService service(&company.db(), company.context());
    auto rolled = service.accountBalancesRolledUp();
    EXPECT_EQ(rolled[company.id(code.substr(0, 5))], 10);  // 20 levels above the leaf
    EXPECT_EQ(rolled[company.id(code.substr(0, 4))], 0);   // 21 levels above
    // A loop in the parent links (left by an import) ends the walk instead of hanging it.
    company.db().execute("UPDATE accounts SET parent_id = ? WHERE code = '1'", {company.id("11")});
    // Account 1 now hangs under its own child 11, and each of the 25 accounts must still be listed
    // once. The debit of 10 is found 24 levels down, so this sum does not stop at twenty levels as
    // the rolled-up balances do, and the loop does not count it twice.
    EXPECT_EQ(service.accountSubtreeIds(company.id("1")).size(), 25u);
    EXPECT_EQ(service.accountBalancesByIds(company.id("1")).debit, 10);
}

TEST(AccountTree, SecrecyAndCashBoxesHideAccounts) {
    CompanyFile company;
    company.addStandardChart();
    company.db().execute("UPDATE accounts SET security_level = 4 WHERE code = '12'");
    company.addAccount("10", "عشرة", "1");
    company.addAccount("9", "تسعة");
    auto context = company.context();
    context.scopes.allowedCashBoxes = std::set<std::int64_t>{company.id("1311")};
    AccountService service(&company.db(), context);
    // Asked for at level 3, so account 12 at level 4 is left out.
    auto roots = service.accountTreeNodes(3);
    std::vector<std::string> rootCodes;
    for (auto& r : roots) rootCodes.push_back(r.code);
    // 12 is secret: its visible children become roots; siblings sort as text.
    EXPECT_TRUE(std::count(rootCodes.begin(), rootCodes.end(), "121"));
    EXPECT_FALSE(std::count(rootCodes.begin(), rootCodes.end(), "12"));
    const TreeNode& one = *std::find_if(roots.begin(), roots.end(), [](auto& n) { return n.code == "1"; });
    EXPECT_EQ(one.children.front().code, "10");
    const TreeNode& cash = *std::find_if(one.children.begin(), one.children.end(), [](auto& n) { return n.code == "13"; });
    // Collects the accounts two levels below 13, those under 131 and 132 alike. Only the allowed
    // 1311 may appear, so a group can be shown with nothing in it.
    std::vector<std::string> boxes;
    for (auto& group : cash.children)
        for (auto& leaf : group.children) boxes.push_back(leaf.code);
    EXPECT_EQ(boxes, std::vector<std::string>{"1311"});
    EXPECT_EQ(cash.children.size(), 2u);  // 131 and 132 stay visible
}

// The ids and the codes run in opposite order, so A coming first shows that the list is sorted by
// code. Bound to branch 1, the user gets B alone.
TEST(AccountTree, BranchListFollowsTheUsersBranch) {
    CompanyFile company;
    company.db().execute("INSERT INTO branches (id, code, name) VALUES (1, 'B', 'ب'), (2, 'A', 'أ')");
    AccountService all(&company.db(), company.context());
    EXPECT_EQ(all.listBranches().front().text("code"), "A");
    auto context = company.context();
    context.scopes.scopedBranchId = 1;
    auto bound = AccountService(&company.db(), context).listBranches();
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].text("code"), "B");
}

TEST(ChartMaintenance, DeletionRefusalsInOrder) {
    BalanceWorld w;
    // Account 13 has both a journal line and accounts under it, so the message about sub-accounts
    // shows that this check comes before the one on movements.
    w.post("13", 5, 0);
    w.company.addAccount("121001", "زبون", "121");
    w.company.addPartner("C", "customer", "121001");
    AccountService service(&w.company.db(), w.company.context());
    EXPECT_EQ(service.tryDeleteAccount(w.company.id("13")), "لا يمكن الحذف: للحساب حسابات فرعية");
    w.post("1311", 5, 0);
    EXPECT_EQ(service.tryDeleteAccount(w.company.id("1311")), "لا يمكن الحذف: على الحساب حركة في سندات القيد");
    EXPECT_EQ(service.tryDeleteAccount(w.company.id("121001")), "لا يمكن الحذف: الحساب مرتبط بجهة (زبون/مورّد)");
    // An empty result means the account was deleted, which the count below confirms in the table.
    EXPECT_EQ(service.tryDeleteAccount(w.company.id("1312")), std::nullopt);
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM accounts WHERE code = '1312'"), 0);
}

// Both 4 and 41 are prefixes of 411, and the longer one wins. Account 5 has no prefix in the chart
// and stays a root. Linking 11 under its prefix 1 would close a loop, so the count is 2, and 411
// reaches level 3 only if the new level of 41 is taken into account.
TEST(ChartMaintenance, OrphansAreLinkedToTheirLongestPrefix) {
    CompanyFile company;
    company.addAccount("4", "إيرادات");
    company.addAccount("41", "مبيعات");
    company.addAccount("411", "مبيعات بضاعة");
    company.addAccount("5", "مصاريف");
    company.addAccount("11", "أحد عشر");
    company.addAccount("1", "واحد", "11");
    AccountService service(&company.db(), company.context());
    EXPECT_EQ(service.linkOrphanAccountsByCode(), 2);
    auto row = [&](const char* code) { return company.db().query("SELECT * FROM accounts WHERE code = ?", {code}).front(); };
    EXPECT_EQ(row("41")["parent_id"].intValue(), company.id("4"));
    EXPECT_EQ(row("411")["parent_id"].intValue(), company.id("41"));
    EXPECT_EQ(row("41")["level"].intValue(), 2);
    EXPECT_EQ(row("411")["level"].intValue(), 3);
    EXPECT_TRUE(row("5")["parent_id"].isNull());
    EXPECT_TRUE(row("11")["parent_id"].isNull());  // 1 already hangs under 11
}

TEST(ChartMaintenance, PartnerRepairs) {
    CompanyFile company;
    company.addStandardChart();
    company.addAccount("121005", "زبون بلا جهة", "121");
    company.addAccount("221005", "مورد بلا جهة", "221", "liability");
    company.addAccount("121006", "رمزه لجهة", "121");
    company.db().execute("INSERT INTO partners (code, name, kind) VALUES ('121006', 'جهة قائمة', 'customer')");
    company.db().execute("INSERT INTO partners (code, name, kind, is_retail) VALUES ('W', 'نقدي', 'customer', 1)");
    company.db().execute("INSERT INTO partners (code, name, kind) VALUES ('V', 'مورد', 'vendor')");
    AccountService service(&company.db(), company.context());
    // Partners are made for 121005 and 221005, their kind following the parent account. 121006 is
    // passed over because a partner already has that code, so the count is 2 and not 3.
    EXPECT_EQ(service.createPartnersForOrphanAccounts(), 2);
    EXPECT_EQ(queryScalar(company.db(), "SELECT kind FROM partners WHERE code = '221005'")->toText(), "vendor");
    PartnerAccounts partners(&company.db(), company.context());
    // The existing customer 121006 and vendor V get accounts; the walk-in customer never does.
    EXPECT_EQ(partners.createMissingPartnerAccounts(), 2);
    EXPECT_TRUE(queryScalar(company.db(), "SELECT account_id FROM partners WHERE code = 'W'")->isNull());
}

}  // namespace
}  // namespace tesvar
