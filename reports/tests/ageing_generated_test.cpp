// The ageing of every partner on a generated company, against the read and the matching as they were
// written first: the lines of every partner account in one query ordered by account and journal, each
// account's journals sorted as texts and settled with every amount rounded to halalas. Customers and
// vendors, shared accounts, several lines of one journal on one account, dates out of journal order and
// with a time, amounts on and around the halala, two branches and a bound user, with and without an as-of
// date. And the read keeps to its covering index on a file whose statistics favour the accounts' date index.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <unordered_map>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "reports/ledger/ageing.h"
#include "reports/ledger/branch_scope.h"
#include "reports/ledger/statement_query_service.h"
#include "reports/tests/ledger_file_fixture.h"

namespace tesvar {
namespace {

using testing::LedgerFile;

// The matching as first written: every comparison rounds both amounts to halalas.
std::vector<OpenCharge> matchAsItWas(const std::vector<AgeingMovement>& movements) {
    std::deque<OpenCharge> open;
    double unapplied = 0;
    for (std::size_t i = 0; i < movements.size(); ++i) {
        const double net = movements[i].net;
        if (exceedsAmount(net, 0)) {
            double rest = net;
            if (exceedsAmount(unapplied, 0)) {
                const double taken = std::min(rest, unapplied);
                rest -= taken;
                unapplied -= taken;
            }
            if (exceedsAmount(rest, 0)) open.push_back({i, net, rest});
        } else if (exceedsAmount(0, net)) {
            double paid = -net;
            while (exceedsAmount(paid, 0) && !open.empty()) {
                OpenCharge& oldest = open.front();
                if (exceedsAmount(oldest.remaining, paid)) {
                    oldest.remaining -= paid;
                    paid = 0;
                } else {
                    paid -= oldest.remaining;
                    open.pop_front();
                }
            }
            if (paid > 0) unapplied += paid;
        }
    }
    return {open.begin(), open.end()};
}

void sortAsItWas(std::vector<AgeingMovement>& movements) {
    std::stable_sort(movements.begin(), movements.end(), [](const AgeingMovement& a, const AgeingMovement& b) {
        return a.date != b.date ? a.date < b.date : a.journalId < b.journalId;
    });
}

// A stored line in halalas as the ledger's totals count it: its binary value × 100, rounded half away from zero.
Halalas ledgerHalalas(double v) {
    return static_cast<Halalas>(v >= 0 ? std::trunc(v * 100 + 0.5) : -std::trunc(-v * 100 + 0.5));
}

// The ageing of every partner (or of one account) as the screen first read it, each line counted in halalas
// as the ledger counts it and every sum in halalas.
std::vector<LedgerRow> ageingAsItWas(DataGateway& db, const std::string& kind, const std::string& asOf,
                                     std::optional<std::int64_t> branch, std::optional<std::int64_t> accountId) {
    const bool vendor = kind == "vendor";
    struct Partner {
        std::int64_t id;
        std::string name;
        double limit;
        std::int64_t days;
    };
    std::unordered_map<std::int64_t, Partner> partners;
    for (const Row& r : db.query("SELECT p.id, p.account_id, p.name, p.credit_limit, pt.days FROM partners p LEFT JOIN "
                                 "payment_terms pt ON pt.id = p.payment_term_id WHERE p.kind = ? AND p.account_id IS "
                                 "NOT NULL ORDER BY p.id",
                                 {kind}))
        partners.try_emplace(r.integer("account_id"),
                             Partner{r.integer("id"), r.text("name"), r.number("credit_limit"), r.integer("days")});
    std::string sql = "SELECT jl.account_id, jl.journal_id, jl.doc_date, jl.debit, jl.credit FROM journal_lines jl WHERE ";
    Args args;
    if (accountId) {
        sql += "jl.account_id = ?";
        args.emplace_back(*accountId);
    } else {
        sql += "jl.account_id IN (SELECT account_id FROM partners WHERE kind = ? AND account_id IS NOT NULL)";
        args.emplace_back(kind);
    }
    sql += " AND jl.doc_date IS NOT NULL";
    if (!asOf.empty()) {
        sql += " AND jl.doc_date <= ?";
        args.emplace_back(asOf);
    }
    if (branch) {
        sql += " AND jl.branch_id = ?";
        args.emplace_back(*branch);
    }
    sql += " ORDER BY jl.account_id, jl.journal_id";
    // Each account's journals, netted: debits and credits summed apart in the order read.
    std::map<std::int64_t, std::vector<AgeingMovement>> byAccount;
    std::map<std::int64_t, std::vector<std::pair<Halalas, Halalas>>> sums;
    std::int64_t lastAccount = 0, lastJournal = 0;
    bool any = false;
    for (const Row& r : db.query(sql, args)) {
        const std::vector<Value>& v = r.values();
        const std::int64_t a = toIntOrZero(v[0]), j = toIntOrZero(v[1]);
        if (!any || a != lastAccount || j != lastJournal) {
            AgeingMovement m;
            m.date = v[2].toText();
            m.journalId = j;
            byAccount[a].push_back(m);
            sums[a].emplace_back(0, 0);
        }
        any = true;
        lastAccount = a;
        lastJournal = j;
        sums[a].back().first += ledgerHalalas(toDoubleOrZero(v[3]));
        sums[a].back().second += ledgerHalalas(toDoubleOrZero(v[4]));
    }
    const auto asOfDay = ageingAsOf(asOf);
    std::vector<LedgerRow> rows;
    for (auto& [account, movements] : byAccount) {
        for (std::size_t i = 0; i < movements.size(); ++i) {
            const auto [d, c] = sums[account][i];
            movements[i].net = fromHalalas(vendor ? c - d : d - c);
        }
        auto p = partners.find(account);
        if (p == partners.end()) continue;
        sortAsItWas(movements);
        const auto open = matchAsItWas(movements);
        if (open.empty()) continue;
        Halalas buckets[5] = {0, 0, 0, 0, 0}, total = 0;
        for (const OpenCharge& c : open) {
            const auto date = ageingDate(movements[c.movement].date);
            const auto due = (date ? *date : asOfDay) + std::chrono::days{p->second.days};
            buckets[static_cast<int>(ageingBucketFor(wholeDaysBetween(due, asOfDay)))] += toHalalas(c.remaining);
            total += toHalalas(c.remaining);
        }
        LedgerRow row{{"id", Value(p->second.id)},
                      {"account_id", Value(account)},
                      {"name", Value(p->second.name)},
                      {"credit_limit", Value(p->second.limit)}};
        for (AgeingBucket b : kAgeingBuckets)
            row.emplace_back(std::string(ageingBucketKey(b)), Value(fromHalalas(buckets[static_cast<int>(b)])));
        row.emplace_back("total", Value(fromHalalas(total)));
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LedgerRow& a, const LedgerRow& b) {
        return toDoubleOrZero(ledgerRowValue(a, "total")) > toDoubleOrZero(ledgerRowValue(b, "total"));
    });
    return rows;
}

// Amounts that sit on, just under and just over the halala, equal and nearly equal pairs, and plain ones.
constexpr double kAmounts[] = {0.004,  0.005,   0.0049999, 0.0051,   0.01,    0.014,  0.015,   0.0149,
                               0.02,   0.025,   0.03,      57.5,     100,     100.004, 100.005, 100.001,
                               115,    299.995, 300,       1000.015, 1e6 + 0.005, 12.345, 0.1 + 0.2, 0.3};

class AgeingGenerated : public ::testing::Test {
protected:
    void SetUp() override {
        file.branch(1, true);
        file.branch(2, true);
        file.account("1", "", 1, "asset");
        file.account("12", "1", 2, "asset");
        file.account("1311", "1", 2, "asset");
        file.account("2", "", 1, "liability");
        file.account("22", "2", 2, "liability");
        std::mt19937 random(149);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const std::int64_t term30 = file.db().execute("INSERT INTO payment_terms (name, days) VALUES ('30', 30)");
        const std::int64_t term45 = file.db().execute("INSERT INTO payment_terms (name, days) VALUES ('45', 45)");
        std::vector<std::string> accounts;
        for (int i = 0; i < 90; ++i) {
            const bool vendor = i % 3 == 2;
            const std::string code = (vendor ? "22" : "12") + std::to_string(1000 + i);
            file.account(code, vendor ? "22" : "12", 3, vendor ? "liability" : "asset");
            accounts.push_back(code);
            // Every tenth account has no partner; every seventh is shared by two, the later one not counted.
            if (i % 10 == 9) continue;
            for (int copy = 0; copy < (i % 7 == 0 ? 2 : 1); ++copy) {
                const std::int64_t p = file.addPartner(code + "-" + std::to_string(copy), vendor ? "vendor" : "customer", code);
                const Value term = i % 4 == 1 ? Value(term30) : i % 4 == 2 ? Value(term45) : Value();
                file.db().execute("UPDATE partners SET payment_term_id = ?, credit_limit = ? WHERE id = ?",
                                  {term, double(pick(5) * 250), p});
            }
        }
        // One account both a customer's and a vendor's.
        file.addPartner("both", "vendor", accounts[0]);
        file.db().transaction([&] { journals(pick, accounts); });
    }

    template <class Pick>
    void journals(Pick& pick, const std::vector<std::string>& accounts) {
        for (int n = 0; n < 1400; ++n) {
            const std::string& code = accounts[static_cast<std::size_t>(pick(static_cast<int>(accounts.size())))];
            char date[32];
            std::snprintf(date, sizeof date, "202%d-%02d-%02d", 4 + pick(2), 1 + pick(12), 1 + pick(28));
            std::string day = date;
            if (pick(15) == 0) day += " 10:1" + std::to_string(pick(10));
            const double amount = kAmounts[pick(std::size(kAmounts))];
            // Charges twice as often as settlements; now and then a charge and a credit note in one journal.
            const bool debit = pick(3) != 0;
            const std::optional<std::int64_t> branch = pick(3) == 0 ? std::nullopt : std::optional<std::int64_t>(1 + pick(2));
            std::vector<testing::LedgerLine> lines{{code, debit ? amount : 0, debit ? 0 : amount}};
            double cash = debit ? -amount : amount;
            if (pick(6) == 0) {
                const double note = kAmounts[pick(std::size(kAmounts))];
                lines.push_back({code, 0, note});
                cash += note;
            }
            lines.push_back({"1311", cash > 0 ? cash : 0, cash > 0 ? 0 : -cash});
            file.journal(day, lines, branch);
        }
    }

    LedgerFile file;
};

TEST_F(AgeingGenerated, EveryPartnersRowsAreThoseOfTheReadAndMatchingAsTheyWere) {
    std::size_t compared = 0;
    for (const char* kind : {"customer", "vendor"})
        for (const char* asOf : {"", "2024-06-30", "2025-03-04", "2025-03-04 10:15", "2025-06-30", "2025-12-31"})
            for (const std::optional<std::int64_t> bound : {std::optional<std::int64_t>(), std::optional<std::int64_t>(2)}) {
                SCOPED_TRACE(std::string(kind) + " as of '" + asOf + "'" + (bound ? " bound to branch 2" : ""));
                DataScopes scopes;
                scopes.branchId = bound;
                StatementQueryService service(file.gateway(), scopes);
                const auto branch = effectiveBranchFilter(file.db(), bound);
                const auto expected = ageingAsItWas(file.db(), kind, asOf, branch, std::nullopt);
                const auto rows = service.ageingByPartner(kind, asOf);
                ASSERT_EQ(rows.size(), expected.size());
                for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;
                compared += rows.size();
                // One account at a time, as the statement's strip asks.
                for (const LedgerRow& row : expected) {
                    const std::int64_t account = toIntOrZero(ledgerRowValue(row, "account_id"));
                    if (account % 5 != 0) continue;
                    const auto one = service.ageingByPartner(kind, asOf, account);
                    ASSERT_EQ(one.size(), 1u);
                    EXPECT_EQ(one[0], ageingAsItWas(file.db(), kind, asOf, branch, account).at(0));
                }
            }
    EXPECT_GT(compared, 300u) << "the company must leave many partners owing";
}

// Journals whose dates are no plain days (empty, another notation, a day the calendar lacks, a compact day)
// and lines left without their journal: the partners' rows stay those of the journal-by-journal matching,
// also where such a journal sorts among years-old ones but counts as not yet due, and where a settlement
// leaves a charge half paid across the buckets' limits.
TEST_F(AgeingGenerated, OddDatesAndLinesWithoutTheirJournalAgeAsTheyWere) {
    const char* odd[] = {"", "2024/05/01", "2024-02-30", "20250105", "غير معروف", "2024-1-5", "0000-00-00"};
    std::size_t at = 0;
    for (const Row& r : file.db().query("SELECT id FROM journals WHERE id % 23 = 0 ORDER BY id"))
        file.db().execute("UPDATE journals SET doc_date = ? WHERE id = ?", {std::string(odd[at++ % std::size(odd)]), r.integer("id")});
    file.db().execute("DELETE FROM journals WHERE id % 41 = 0");
    ASSERT_GT(queryInt(file.db(), "SELECT COUNT(*) FROM journal_lines WHERE doc_date = '2024/05/01'"), 0);
    ASSERT_GT(queryInt(file.db(), "SELECT COUNT(*) FROM journal_lines l WHERE NOT EXISTS (SELECT 1 FROM journals j WHERE "
                                  "j.id = l.journal_id)"), 0);
    std::size_t compared = 0;
    for (const char* kind : {"customer", "vendor"})
        for (const char* asOf : {"", "2025-03-04", "2025-12-31"}) {
            SCOPED_TRACE(std::string(kind) + " as of '" + asOf + "'");
            StatementQueryService service(file.gateway());
            const auto expected = ageingAsItWas(file.db(), kind, asOf, std::nullopt, std::nullopt);
            const auto rows = service.ageingByPartner(kind, asOf);
            ASSERT_EQ(rows.size(), expected.size());
            for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;
            compared += rows.size();
        }
    EXPECT_GT(compared, 100u);
}

// One customer's invoices over half a year and a receipt that pays the oldest of them and part of the next:
// the half-paid invoice stays in its own bucket, the later ones whole in theirs, the oldest gone.
TEST_F(AgeingGenerated, APartPaidInvoiceStaysInItsBucketAmongTheLaterOnes) {
    file.account("129999", "12", 3, "asset");
    file.addPartner("part", "customer", "129999");
    const auto owed = [&](const char* day, double debit, double credit) {
        file.journal(day, {{"129999", debit, credit}, {"1311", credit, debit}});
    };
    owed("2025-01-10", 100, 0);   // over 90 on 2025-06-30, paid
    owed("2025-03-15", 200, 0);   // 107 days: over 90, 50 left
    owed("2025-04-20", 300, 0);   // 71 days: 61-90
    owed("2025-05-20", 400, 0);   // 41 days: 31-60
    owed("2025-06-10", 500, 0);   // 20 days: 1-30
    owed("2025-06-30", 600, 0);   // today: current
    owed("2025-06-25", 0, 250);   // pays the first and 150 of the second
    StatementQueryService service(file.gateway());
    const auto rows = service.ageingByPartner("customer", "2025-06-30", file.id("129999"));
    ASSERT_EQ(rows.size(), 1u);
    for (const bool everyone : {false, true}) {
        SCOPED_TRACE(everyone ? "every customer" : "one account");
        LedgerRow row = rows[0];
        if (everyone) {
            bool found = false;
            for (const LedgerRow& r : service.ageingByPartner("customer", "2025-06-30"))
                if (toIntOrZero(ledgerRowValue(r, "account_id")) == file.id("129999")) row = r, found = true;
            ASSERT_TRUE(found);
        }
        EXPECT_DOUBLE_EQ(toDoubleOrZero(ledgerRowValue(row, "over90")), 50);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(ledgerRowValue(row, "d90")), 300);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(ledgerRowValue(row, "d60")), 400);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(ledgerRowValue(row, "d30")), 500);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(ledgerRowValue(row, "current")), 600);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(ledgerRowValue(row, "total")), 1850);
    }
}

// Runs of movements drawn from the amounts around the halala: the same charges stay open, with the same
// amounts left, as when every comparison rounds.
TEST(AgeingMatching, OpenChargesAreThoseOfTheMatchingThatRoundsEveryComparison) {
    std::mt19937 random(7);
    for (int run = 0; run < 3000; ++run) {
        std::vector<AgeingMovement> movements(1 + random() % 12);
        for (AgeingMovement& m : movements) {
            const double amount = kAmounts[random() % std::size(kAmounts)] * (random() % 5 == 0 ? 1e7 : 1);
            m.net = random() % 3 == 0 ? -amount : amount;
        }
        const auto open = matchOpenCharges(movements), expected = matchAsItWas(movements);
        ASSERT_EQ(open.size(), expected.size()) << "run " << run;
        for (std::size_t i = 0; i < open.size(); ++i) {
            EXPECT_EQ(open[i].movement, expected[i].movement);
            EXPECT_EQ(open[i].base, expected[i].base);
            EXPECT_EQ(open[i].remaining, expected[i].remaining);
        }
    }
}

// Dates of every length sort as texts, ties by journal, equal keys in their order.
TEST(AgeingMatching, MovementsSortAsTheirDateTextsThenJournals) {
    const char* dates[] = {"2025-01-02", "2025-01-02 09:00", "2025-01-1",  "2025-01-02",     "",
                           "2024-12-31", "2025-01-02 08:59:59.999999", "2025-01-02", "9", "2025-01-02 09:00"};
    std::vector<AgeingMovement> movements;
    std::int64_t journal = 40;
    for (const char* d : dates) {
        AgeingMovement m;
        m.date = d;
        m.journalId = journal;
        journal = journal == 40 ? 3 : journal + 7 - (journal % 3) * 5;
        m.note = std::to_string(movements.size());
        movements.push_back(m);
    }
    movements.push_back(movements[0]);  // a tie on date and journal: kept in its order
    movements.back().note = "last";
    auto expected = movements;
    sortAsItWas(expected);
    sortAgeingMovements(movements);
    ASSERT_EQ(movements.size(), expected.size());
    for (std::size_t i = 0; i < movements.size(); ++i) {
        EXPECT_EQ(movements[i].date, expected[i].date) << i;
        EXPECT_EQ(movements[i].journalId, expected[i].journalId) << i;
        EXPECT_EQ(movements[i].note, expected[i].note) << i;
    }
}

// On a file whose statistics make the accounts' date index look cheap, the many-partner read (a slice of
// listed accounts or every partner's) and the one-account read still walk the covering index in its order.
TEST_F(AgeingGenerated, TheReadKeepsToItsCoveringIndexWhateverTheStatistics) {
    file.db().execute("ANALYZE");
    // The statistics of a busy ledger: a million lines, a hundred per account, one per journal.
    file.db().execute("DELETE FROM sqlite_stat1 WHERE tbl = 'journal_lines'");
    file.db().execute(
        "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES ('journal_lines', 'ix_jl_account_date_journal', '1000000 100 2 1 1 1 1'), "
        "('journal_lines', 'ix_jl_account_date_amounts', '1000000 100 2 2 2 2'), ('journal_lines', 'ix_jl_account_amounts', "
        "'1000000 100 1 1 1'), ('journal_lines', 'ix_jl_account', '1000000 100'), ('journal_lines', 'ix_jl_journal', '1000000 2')");
    file.db().execute("ANALYZE sqlite_schema");
    const std::vector<std::int64_t> slice{file.id("121000"), file.id("121001"), file.id("121003")};
    for (const char* asOf : {"", "2025-06-30"})
        for (const std::optional<std::int64_t> branch : {std::optional<std::int64_t>(), std::optional<std::int64_t>(2)})
            for (int shape = 0; shape < 3; ++shape) {
                SCOPED_TRACE(std::to_string(shape) + " as of '" + asOf + "'");
                const auto [sql, args] = StatementQueryService::ageingLinesQuery(
                    "customer", shape == 1 ? std::optional<std::int64_t>(file.id("121000")) : std::nullopt, asOf, branch,
                    shape == 2 ? &slice : nullptr);
                std::string plan;
                for (const Row& r : file.db().query("EXPLAIN QUERY PLAN " + sql, args)) plan += r.text("detail") + "\n";
                EXPECT_NE(plan.find("COVERING INDEX ix_jl_account_date_journal"), std::string::npos) << plan;
                EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
            }
}

}  // namespace
}  // namespace tesvar
