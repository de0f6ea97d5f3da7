// The classifier over a real company file: the golden proposal, its writes, its undo and silent matching.
#include <gtest/gtest.h>

#include "database/testing/counting_gateway.h"
#include "tourism/tests/mapping_fixture.h"

namespace tesvar {
namespace {

using testing::MappingCompany;

// Turns each change into one line, so that a failed comparison prints readable text. A change that
// removes a mapping shows "(none)" as its number. The order of the changes is kept, and so is part
// of what gets compared.
std::vector<std::string> describe(const MappingProposal& p, const MappingCompany& c) {
    std::vector<std::string> out;
    for (const auto& ch : p.changes)
        out.push_back(c.codeOf.at(ch.accountId) + " → " + (ch.newNumber.empty() ? "(none)" : ch.newNumber) + " was " +
                      ch.oldNumber + (ch.oldManual ? " manual" : "") + " · " + ch.reason);
    return out;
}

TEST(MappingRun, FullMatchOfTheGoldenChartsGivesTheHandWrittenProposalAndWritesNothing) {
    MappingCompany c;
    const auto before = c.mapping();
    MinistryMatcher matcher(c.db);
    const MappingProposal p = matcher.proposeMappings();
    ASSERT_FALSE(p.message);
    std::vector<std::string> expected;
    // Must build its text exactly as describe does. The golden lines also have to stand in the
    // order in which the matcher proposes them, because the two lists are compared element by
    // element.
    for (const auto& g : c.golden.changes)
        expected.push_back(g.code + " → " + (g.newNumber.empty() ? "(none)" : g.newNumber) + " was " + g.oldNumber +
                           (g.oldManual ? " manual" : "") + " · " + g.reason);
    EXPECT_EQ(describe(p, c), expected);
    EXPECT_EQ(p.coverageBefore, c.golden.before);
    EXPECT_EQ(p.coverageAfter, c.golden.after);
    for (const auto& ch : p.changes) {
        EXPECT_EQ(ch.code, c.codeOf.at(ch.accountId));
        // The reason means "from its name"; a match made on the name alone must score at least
        // 0.55.
        if (ch.reason == "من اسمه") EXPECT_GE(ch.score, 0.55) << ch.code;
        if (!ch.newNumber.empty()) EXPECT_FALSE(ch.newName.empty()) << ch.code;
    }
    // Proposing only reads; rows change when the proposal is applied.
    EXPECT_EQ(c.mapping(), before);
}

TEST(MappingRun, ApplyWritesOneBatchWithOneTimeAndUndoRestoresNumbersAndSources) {
    MappingCompany c;
    const auto before = c.mapping();
    testing::CountingGateway recording(*c.db);
    // The matcher works through the recording gateway while the checks read c.db directly, so
    // their queries don't add to the recorded statements.
    MinistryMatcher matcher(std::shared_ptr<DataGateway>(&recording, [](DataGateway*) {}));
    const MappingProposal p = matcher.proposeMappings();
    // Forgets the reads made by the proposal, leaving only what applying it sends.
    recording.reset();
    matcher.applyProposal(p);
    ASSERT_EQ(recording.batches().size(), 1u);
    // Each change is one statement, whether it writes a row or deletes one.
    EXPECT_EQ(recording.batches()[0].size(), p.changes.size());
    EXPECT_EQ(recording.statements(), p.changes.size());  // nothing but the batch

    auto after = c.mapping();
    EXPECT_EQ(after.at("1101"), (std::pair<std::string, std::string>{"1102", "manual"}));  // hand choice kept
    EXPECT_EQ(after.at("2101"), (std::pair<std::string, std::string>{"2101", "auto"}));    // replaced, now auto
    EXPECT_EQ(after.count("51"), 0u);                                                     // the apply deleted it
    EXPECT_EQ(after.at("9"), before.at("9"));                                             // closing untouched
    // An automatic row left over from the fixture would still carry its 2025 time and make this
    // two. One distinct time means that a single run wrote them all.
    EXPECT_EQ(queryInt(*c.db, "SELECT COUNT(DISTINCT updated_at) FROM ntmp_map WHERE source = 'auto'"), 1);
    // The hand-made row for 1101 still has the time the fixture gave it, so it was not even
    // rewritten with the same values.
    EXPECT_EQ(queryInt(*c.db, "SELECT COUNT(*) FROM ntmp_map WHERE account_id = ? AND updated_at = '2025-01-01T00:00:00.000'",
                       {c.idOf.at("1101")}),
              1);
    // A second full run finds nothing to change.
    EXPECT_TRUE(matcher.proposeMappings().changes.empty());

    // The proposal carries the old numbers and sources, so it must be kept for as long as the undo
    // should be possible.
    matcher.undoProposal(p);
    EXPECT_EQ(c.mapping(), before);  // 51 back, rows the apply made gone, sources as they were
}

TEST(MappingRun, SilentMatchingFillsNewAccountsOnlyAndKeepsEveryFittingStoredRow) {
    MappingCompany c;
    MinistryMatcher matcher(c.db);
    matcher.applyProposal(matcher.proposeMappings());
    // A stored automatic row that still fits but is not what a full run would choose.
    c.db->execute("UPDATE ntmp_map SET account_number = '6501' WHERE account_id = ?", {c.idOf.at("6104")});
    c.addAccount("6110", "رسوم حكومية", "61", "expense", "debit");      // a new leaf: gets its own number
    c.addAccount("4103", "إيرادات غرف إضافية", "41", "revenue", "credit");  // inherits an admissible number
    // Taken after the two accounts are added, so the only difference the silent run may make is
    // the row for 6110.
    const auto before = c.mapping();

    // Only 6110 counts. 4103 is already served by the number of its parent 41 and gets no row of
    // its own.
    EXPECT_EQ(matcher.autoMatchNewAccounts(), 1);
    auto after = c.mapping();
    EXPECT_EQ(after.at("6104").first, "6501");
    EXPECT_EQ(after.count("4103"), 0u);
    ASSERT_EQ(after.count("6110"), 1u);
    EXPECT_EQ(after.at("6110").second, "auto");
    after.erase("6110");
    EXPECT_EQ(after, before);
    // A repeated run finds 6110 filled and 4103 still inheriting, so it has nothing to do.
    EXPECT_EQ(matcher.autoMatchNewAccounts(), 0);
}

TEST(MappingRun, SilentMatchingReplacesAMappingToADroppedAccount) {
    MappingCompany c;
    MinistryMatcher matcher(c.db);
    matcher.applyProposal(matcher.proposeMappings());
    // The full match had put 6104 on 6502. With that number inactive, the stored row no longer
    // fits, which is the one case where silent matching may replace it.
    c.db->execute("UPDATE ntmp_accounts SET is_active = 0 WHERE account_number = '6502'");
    const MappingProposal p = matcher.proposeMappings(false);
    ASSERT_EQ(p.changes.size(), 1u);
    EXPECT_EQ(p.changes[0].accountId, c.idOf.at("6104"));
    EXPECT_EQ(p.changes[0].reason, "كان على 6502 — عنوانٌ أو حسابٌ لا يُرحَّل إليه");
}

TEST(MappingRun, AnEmptyChartExplainsItselfAndWritesNothing) {
    MappingCompany c;
    c.db->execute("DELETE FROM ntmp_accounts");
    // A chart that holds only headings counts as missing: the row exists, but the matcher has
    // nothing to choose from and gives the same message as for an empty table.
    c.loadChart({{"9100", "Heading", "عنوان", ""}});  // headings are never indexed
    const auto before = c.mapping();
    MinistryMatcher matcher(c.db);
    const MappingProposal p = matcher.proposeMappings();
    EXPECT_EQ(p.message, std::optional<std::string>(kChartMissingForMatch));
    EXPECT_TRUE(p.changes.empty());
    EXPECT_EQ(p.coverageAfter, (Coverage{0, 0}));
    EXPECT_EQ(matcher.autoMatchNewAccounts(), 0);
    // The stored mappings survive although their numbers have left the chart; without a chart,
    // nothing is proposed for removal.
    EXPECT_EQ(c.mapping(), before);
}

TEST(MappingWrites, ManualMappingTrimsAndAnEmptyNumberRemovesTheRow) {
    MappingCompany c;
    const auto id = c.idOf.at("6104");
    // 6104 has no row in the golden data, so this call inserts one, and the blank number below,
    // empty once trimmed, deletes it again.
    setManualMapping(*c.db, id, "  6502 ");
    EXPECT_EQ(c.mapping().at("6104"), (std::pair<std::string, std::string>{"6502", "manual"}));
    setManualMapping(*c.db, id, "   ");
    EXPECT_EQ(c.mapping().count("6104"), 0u);
    MinistryMatcher(c.db).applyMappingWrites({});  // nothing to write is no statement at all
}

TEST(MappingCoverage, TheScreenAndTheDialogCountTheSameLeaves) {
    MappingCompany c;
    MinistryMatcher matcher(c.db);
    const MappingProposal p = matcher.proposeMappings();
    // leafCoverage counts from the stored rows, while the proposal works out its figures before
    // anything is written. They must agree both before and after the proposal is applied.
    EXPECT_EQ(leafCoverage(*c.db), p.coverageBefore);
    matcher.applyProposal(p);
    EXPECT_EQ(leafCoverage(*c.db), p.coverageAfter);
    // A number that left the chart stops counting, for both.
    c.db->execute("UPDATE ntmp_accounts SET is_active = 0 WHERE account_number = '6502'");
    // Only 6104 is mapped to 6502, so exactly one leaf is lost from the covered count.
    EXPECT_EQ(leafCoverage(*c.db).covered, p.coverageAfter.covered - 1);
}

}  // namespace
}  // namespace tesvar
