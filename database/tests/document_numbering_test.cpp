/*
 * Checks how document numbers are drawn from the sequences table: which row a kind, branch and
 * device use, what prefix the number carries, where a new counter begins and when a number can be
 * given back. The table-driven tests run twice, once for each way of advancing a counter, and
 * compare both the numbers and the rows left behind. A thin gateway over the same file selects the
 * read-then-write way and can pose as a device working apart. The last tests race two threads and
 * then two processes on one file and require every number exactly once.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <latch>
#include <set>
#include <thread>

#include "database/gateway/local_database.h"
#include "database/schema/document_numbering.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "database/tests/schema_test_support.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

// A file gateway that asks for the read-then-write path, as a device copy does while it works offline.
class ReadThenWriteGateway : public testing::ForwardingGateway, public ReadThenWriteNumbering {
public:
    // Only keeps a reference, so the inner gateway must outlive this one.
    explicit ReadThenWriteGateway(DataGateway& inner) : ForwardingGateway(inner) {}
    // Both answers come from public fields, so a test can change the path or the apart code
    // between cases without building a new gateway.
    bool numbersByReadThenWrite() const override { return readThenWriteNumbers; }
    std::string offlineTerminalCode() const override { return apartCode; }
    Rows query(std::string_view sql, const Args& args = {}) override {
        // Counts statements that advance a counter and read it back in one step; the
        // read-then-write path must manage without them.
        if (sql.find("RETURNING") != std::string_view::npos) ++returningStatements;
        return ForwardingGateway::query(sql, args);
    }
    std::string describe() const override { return innerView().describe(); }
    int returningStatements = 0;
    std::string apartCode;  // set: the gateway works apart from the other devices
    bool readThenWriteNumbers = true;

protected:
    // Runs the body as it stands: this method opens no transaction and leaves the second callback
    // uncalled. That is enough for a single taker; the tests with two takers use LocalDatabase
    // itself.
    void runTransaction(const std::function<void()>& body, const std::function<void()>&) override { body(); }
};

// The members depend on each other in the order they are declared: the path comes from the folder,
// the file from the path, and the wrapper refers to the file. The test parameter decides whether
// numbering sees the file directly or through the wrapper; setup and checks go to the file in both
// cases.
class DocumentNumberingTest : public ::testing::TestWithParam<NumberingPath> {
protected:
    testing::TempFolder folder;
    std::string path = folder.file("company.db");
    LocalDatabase file{path, {.separateConnection = true}};
    std::unique_ptr<ReadThenWriteGateway> readThenWrite;

    void SetUp() override {
        testing::openForTest(file);
        ensureSchema(file);
        readThenWrite = std::make_unique<ReadThenWriteGateway>(file);
    }
    DataGateway& gateway() {
        // The cast gives both branches the type DataGateway&, since the two classes have no other
        // common type for the conditional to settle on.
        return GetParam() == NumberingPath::readThenWrite ? static_cast<DataGateway&>(*readThenWrite) : file;
    }
    // One "name|prefix|next_no;" per row. next_no is the number still to be given, so after INV-17
    // and INV-18 the row reads "sale|INV-|19;". Names sort by byte, which puts "sale#B2" before
    // "sale@7F3A91C2" and both before "sales".
    std::string sequences() {
        std::string out;
        for (const Row& r : file.query("SELECT name, prefix, next_no FROM sequences ORDER BY name")) {
            out += r.text("name") + "|" + r.text("prefix") + "|" + r.text("next_no") + ";";
        }
        return out;
    }
};

// This device's codes as the settings carry them.
SettingsMap codes(const std::string& terminal, const std::string& branch) {
    // An empty code leaves its key out, as on a device where the setting was never made.
    SettingsMap out;
    if (!terminal.empty()) out["device.code"] = terminal;
    if (!branch.empty()) out["branch.code"] = branch;
    return out;
}

// One case: the rows present at the start, the device's codes, the numbers expected in turn and
// the whole table at the end, so that a changed neighbouring row is noticed too.
struct NumberingCase {
    const char* name;
    std::vector<const char*> setup;  // rows written before the numbering starts
    const char* terminal;
    const char* branch;
    const char* kind;
    std::vector<const char*> numbers;  // what consecutive nextDocumentNumber calls give
    const char* rowsAfter;             // the sequences table afterwards
};

// A sequence is named after its kind, then "#" and the branch code when per-branch numbering is
// on, then "@" and the terminal code when per-terminal numbering is on: "sale#B2@7F3A91C2". The
// prefix follows its own rule: as soon as one setting is on, the branch code joins it, so with
// per-terminal alone the row is "sale@7F3A91C2" but the number is "B2-91C2-1".
TEST_P(DocumentNumberingTest, NumbersAndSequenceRows) {
    // A new counter that shares the kind's prefix must start beyond every number given under it.
    // With sale at 40 and sale#B1 at 55 the device starts at INV-55; sales at 90 is another kind
    // and does not count. Once a different device has a row under the kind's prefix, two counters
    // could meet, so the newcomer adds its own part and counts from 1: INV-91C2-1. A counter with
    // no prefix at all, as for the code "--::", likewise goes on from the kind's 12.
    const NumberingCase cases[] = {
        {"first number of a kind", {}, "", "", "receipt", {"1", "2"}, "receipt||3;"},
        {"prefix of an existing sequence",
         {"INSERT INTO sequences VALUES ('sale', 'INV-', 17)"}, "", "", "sale", {"INV-17", "INV-18"}, "sale|INV-|19;"},
        {"codes without the settings add no suffix",
         {"INSERT INTO sequences VALUES ('sale', 'INV-', 17)"}, "7F3A91C2", "B2", "sale", {"INV-17"}, "sale|INV-|18;"},
        {"per-terminal sequence takes over the kind's prefix",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')", "INSERT INTO sequences VALUES ('sale', 'INV-', 40)"},
         "7F3A91C2", "", "sale", {"INV-40", "INV-41"}, "sale|INV-|40;sale@7F3A91C2|INV-|42;"},
        {"a device counter under the prefix begins after the highest of the kind's counters",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')", "INSERT INTO sequences VALUES ('sale', 'INV-', 40)",
          "INSERT INTO sequences VALUES ('sale#B1', 'INV-', 55)", "INSERT INTO sequences VALUES ('sales', 'INV-', 90)"},
         "7F3A91C2", "", "sale", {"INV-55"}, "sale|INV-|40;sale#B1|INV-|55;sale@7F3A91C2|INV-|56;sales|INV-|90;"},
        {"a branch counter under the kind's prefix begins after its numbers",
         {"INSERT INTO settings VALUES ('sequences.per_branch', '1')", "INSERT INTO sequences VALUES ('sale', 'INV-', 17)"},
         "", "B2", "sale", {"INV-17", "INV-18"}, "sale|INV-|17;sale#B2|INV-|19;"},
        {"a counter without a prefix begins after the kind's own",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')", "INSERT INTO sequences VALUES ('sale', '', 12)"},
         "--::", "", "sale", {"12"}, "sale||12;sale@--::||13;"},
        {"a second device under the kind's prefix carries its own part after it",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')", "INSERT INTO sequences VALUES ('sale', 'INV-', 40)",
          "INSERT INTO sequences VALUES ('sale@AAAA1111', 'INV-', 5)"},
         "7F3A91C2", "", "sale", {"INV-91C2-1", "INV-91C2-2"}, "sale|INV-|40;sale@7F3A91C2|INV-91C2-|3;sale@AAAA1111|INV-|5;"},
        {"another kind's device row is no reason",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')", "INSERT INTO sequences VALUES ('sale', 'INV-', 40)",
          "INSERT INTO sequences VALUES ('sales@AAAA1111', 'INV-', 5)"},
         "7F3A91C2", "", "sale", {"INV-40"}, "sale|INV-|40;sale@7F3A91C2|INV-|41;sales@AAAA1111|INV-|5;"},
        {"per-terminal sequence without a kind row gets the device prefix",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')"}, "7F3A91C2", "", "sale", {"91C2-1"},
         "sale@7F3A91C2|91C2-|2;"},
        {"per-branch and per-terminal together",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1'), ('sequences.per_branch', '1')"}, "7F3A91C2", "B2",
         "sale", {"B2-91C2-1"}, "sale#B2@7F3A91C2|B2-91C2-|2;"},
        {"branch part even when only per-terminal is on",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')"}, "7F3A91C2", "B2", "sale", {"B2-91C2-1"},
         "sale@7F3A91C2|B2-91C2-|2;"},
        {"per-branch only",
         {"INSERT INTO settings VALUES ('sequences.per_branch', '1')"}, "7F3A91C2", "B2", "journal", {"B2-1"},
         "journal#B2|B2-|2;"},
        {"a suffixed row with an empty prefix gets the default prefix",
         {"INSERT INTO settings VALUES ('sequences.per_branch', '1')", "INSERT INTO sequences VALUES ('sale#B2', '', 5)"},
         "", "B2", "sale", {"B2-5"}, "sale#B2|B2-|6;"},
        {"a terminal code of punctuation gives no device part",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')"}, "--::", "", "sale", {"1"}, "sale@--::||2;"},
        {"a short terminal code is used whole",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')"}, "a-b1", "", "sale", {"ab1-1"}, "sale@a-b1|ab1-|2;"},
        {"only the value 1 switches a setting on",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', 'true'), ('sequences.per_branch', '0')"}, "7F3A91C2", "B2",
         "sale", {"1"}, "sale||2;"},
    };
    for (const NumberingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied because the cases share one file; a setting left from the case
        // before would change the sequence names.
        file.execute("DELETE FROM sequences");
        file.execute("DELETE FROM settings");
        for (const char* sql : c.setup) file.execute(sql);
        // Built after the setup rows are in place, since an instance keeps the settings it has
        // read.
        DocumentNumbering numbering(gateway(), codes(c.terminal, c.branch));
        const std::string preview = numbering.previewDocumentNumber(c.kind);
        const std::string before = sequences();
        EXPECT_EQ(preview, c.numbers.front());
        EXPECT_EQ(sequences(), before);  // a preview changes nothing
        // The first number drawn must be the one previewed, so a preview that used up a number
        // would fail here.
        for (const char* expected : c.numbers) EXPECT_EQ(numbering.nextDocumentNumber(c.kind), expected);
        EXPECT_EQ(sequences(), c.rowsAfter);
    }
    // On the other path the wrapper is not in use and its count would say nothing.
    if (GetParam() == NumberingPath::readThenWrite) {
        EXPECT_EQ(readThenWrite->returningStatements, 0);
    }
}

// Giving back lowers next_no by one, and only if the text equals the prefix and next_no - 1. At
// next_no 19 that is "INV-18": "INV-17" is refused because taking it back would hand out 18 a
// second time, and "18" because it lacks the prefix. A kind without a row is ignored and gets
// none.
TEST_P(DocumentNumberingTest, GivenBackNumberIsReusedOnlyWhileItIsTheLastOne) {
    file.execute("INSERT INTO sequences VALUES ('sale', 'INV-', 17)");
    DocumentNumbering numbering(gateway(), {});
    EXPECT_EQ(numbering.nextDocumentNumber("sale"), "INV-17");
    numbering.giveBackDocumentNumber("sale", "INV-17");
    EXPECT_EQ(sequences(), "sale|INV-|17;");
    EXPECT_EQ(numbering.nextDocumentNumber("sale"), "INV-17");

    EXPECT_EQ(numbering.nextDocumentNumber("sale"), "INV-18");
    numbering.giveBackDocumentNumber("sale", "INV-17");  // not the last one any more
    EXPECT_EQ(sequences(), "sale|INV-|19;");
    numbering.giveBackDocumentNumber("sale", "18");  // the number with its prefix is what counts
    EXPECT_EQ(sequences(), "sale|INV-|19;");
    numbering.giveBackDocumentNumber("receipt", "1");  // no such sequence
    EXPECT_EQ(sequences(), "sale|INV-|19;");
    numbering.giveBackDocumentNumber("sale", "INV-18");
    EXPECT_EQ(sequences(), "sale|INV-|18;");
}

TEST_P(DocumentNumberingTest, EachInstanceReadsTheSettingsOnce) {
    DocumentNumbering before(gateway(), codes("", "B2"));
    EXPECT_EQ(before.sequenceNameFor("sale"), "sale");
    file.execute("INSERT INTO settings VALUES ('sequences.per_branch', '1')");
    // The setting is now in the table, but this instance goes on with what it read before. A
    // change of the numbering settings takes effect only in an instance made afterwards.
    EXPECT_EQ(before.sequenceNameFor("sale"), "sale");
    EXPECT_EQ(before.nextDocumentNumber("sale"), "1");
    DocumentNumbering after(gateway(), codes("", "B2"));
    EXPECT_EQ(after.sequenceNameFor("sale"), "sale#B2");
    // Starts at 1 although sale has already given its 1: the prefix "B2-" keeps the two series
    // apart, so there is nothing to step over.
    EXPECT_EQ(after.nextDocumentNumber("sale"), "B2-1");
}

// A gateway working apart (a device copy offline): its numbers carry the device, whatever the settings say,
// and never repeat the kind's own numbers or another device's under the kind's prefix.
TEST_P(DocumentNumberingTest, NumbersDrawnApartCarryTheDevice) {
    // The device part is the last four letters and digits of the code, "91C2" from "KV-7F3A-91C2".
    // It goes after the kind's prefix: journal at "JV-" and 20 gives JV-91C2-1 from a new row, and
    // the kind's row stays at 20. In the last case a device that is online would continue with
    // INV-40; working apart it cannot know whether another device is giving out that number, so it
    // draws INV-91C2-1.
    const NumberingCase cases[] = {
        {"no settings: the gateway's code, after the kind's prefix",
         {"INSERT INTO sequences VALUES ('journal', 'JV-', 20)"}, "", "", "journal", {"JV-91C2-1", "JV-91C2-2"},
         "journal|JV-|20;journal@KV-7F3A-91C2|JV-91C2-|3;"},
        {"the settings' code names the sequence", {}, "KV-7F3A-91C2", "", "hr_run", {"91C2-1"}, "hr_run@KV-7F3A-91C2|91C2-|2;"},
        {"the branch as well", {"INSERT INTO settings VALUES ('sequences.per_branch', '1')"}, "", "B2", "sale", {"B2-91C2-1"},
         "sale#B2@KV-7F3A-91C2|B2-91C2-|2;"},
        {"per-terminal numbering on: as it is online",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')", "INSERT INTO sequences VALUES ('sale@KV-7F3A-91C2', '91C2-', 8)"},
         "KV-7F3A-91C2", "", "sale", {"91C2-8"}, "sale@KV-7F3A-91C2|91C2-|9;"},
        {"per-terminal numbering on and the kind's own prefix: a counter begun apart carries the device",
         {"INSERT INTO settings VALUES ('sequences.per_terminal', '1')", "INSERT INTO sequences VALUES ('sale', 'INV-', 40)"},
         "KV-7F3A-91C2", "", "sale", {"INV-91C2-1"}, "sale|INV-|40;sale@KV-7F3A-91C2|INV-91C2-|2;"},
    };
    // Both paths go through the wrapper here, because it supplies the apart code. The flag set
    // below, not the choice of gateway, then selects the path.
    readThenWrite->apartCode = "KV-7F3A-91C2";
    readThenWrite->readThenWriteNumbers = GetParam() == NumberingPath::readThenWrite;
    for (const NumberingCase& c : cases) {
        SCOPED_TRACE(c.name);
        file.execute("DELETE FROM sequences");
        file.execute("DELETE FROM settings");
        for (const char* sql : c.setup) file.execute(sql);
        DocumentNumbering numbering(*readThenWrite, codes(c.terminal, c.branch));
        EXPECT_EQ(numbering.previewDocumentNumber(c.kind), c.numbers.front());
        for (const char* expected : c.numbers) EXPECT_EQ(numbering.nextDocumentNumber(c.kind), expected);
        EXPECT_EQ(sequences(), c.rowsAfter);
        // Succeeds only if giving back works out the same row and prefix as drawing did. For
        // journal, JV-91C2-2 takes the device's row from 3 back to 2, and the preview names it
        // again.
        numbering.giveBackDocumentNumber(c.kind, c.numbers.back());
        EXPECT_EQ(numbering.previewDocumentNumber(c.kind), c.numbers.back()) << "given back to the same sequence";
    }
}

// A series that must step over numbers written without it (typed by hand, or from before it existed): the
// kind's own series never gives a number below the lowest asked for and goes on after the one it gave; a
// series drawn apart counts on its own.
TEST_P(DocumentNumberingTest, TheKindsOwnSeriesStepsOverNumbersAlreadyWritten) {
    // Here each draw names the lowest number it will accept, and the pairs run one after another
    // on the same series.
    struct AtLeastCase {
        const char* name;
        std::vector<const char*> setup;
        const char* apart;                                     // the gateway's code while it works apart
        std::vector<std::pair<std::int64_t, const char*>> draws;  // lowest asked for, number given
        const char* rowsAfter;
    };
    // The number given is the larger of next_no and the lowest asked for, and next_no moves to one
    // past it. From 5, asking for at least 3 gives 5, at least 2501 gives 2501, and the same
    // request again gives 2502, leaving 2503. The lowest is compared with the bare number, so "F-"
    // at 7 and a lowest of 10 give F-10. Apart, the device's part already rules out a clash, and
    // the lowest is ignored.
    const AtLeastCase cases[] = {
        {"a new series starts at the lowest", {}, "", {{1001, "1001"}, {1001, "1002"}}, "patient_file||1003;"},
        {"a new series below the lowest asked for nothing", {}, "", {{1, "1"}, {0, "2"}}, "patient_file||3;"},
        {"numbers typed meanwhile are stepped over", {"INSERT INTO sequences VALUES ('patient_file', '', 5)"}, "",
         {{3, "5"}, {2501, "2501"}, {2501, "2502"}}, "patient_file||2503;"},
        {"the kind's prefix stays", {"INSERT INTO sequences VALUES ('patient_file', 'F-', 7)"}, "", {{10, "F-10"}}, "patient_file|F-|11;"},
        {"apart: the device's own series, whatever the lowest",
         {"INSERT INTO sequences VALUES ('patient_file', '', 40)"}, "KV-7F3A-91C2", {{2501, "91C2-1"}, {2501, "91C2-2"}},
         "patient_file||40;patient_file@KV-7F3A-91C2|91C2-|3;"},
    };
    readThenWrite->readThenWriteNumbers = GetParam() == NumberingPath::readThenWrite;
    for (const AtLeastCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No case here writes settings, so only the sequences need emptying.
        file.execute("DELETE FROM sequences");
        for (const char* sql : c.setup) file.execute(sql);
        // An empty code means the gateway is not working apart; it is set for every case so that
        // none inherits the one before.
        readThenWrite->apartCode = c.apart;
        DocumentNumbering numbering(*readThenWrite, SettingsMap{});
        for (const auto& [lowest, expected] : c.draws) EXPECT_EQ(numbering.nextDocumentNumberAtLeast("patient_file", lowest), expected);
        EXPECT_EQ(sequences(), c.rowsAfter);
    }
}

// Runs every parameterised test above once for each path, which holds both to the same numbers and
// the same rows.
INSTANTIATE_TEST_SUITE_P(BothPaths, DocumentNumberingTest,
                         ::testing::Values(NumberingPath::counterUpdate, NumberingPath::readThenWrite),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names.
                             return info.param == NumberingPath::counterUpdate ? std::string("CounterUpdate")
                                                                               : std::string("ReadThenWrite");
                         });

// Everything but ASCII letters and digits is dropped before the last four are taken: "12-34-56"
// becomes 123456 and then "3456-", and Arabic letters fall away too. If nothing is left the prefix
// is empty, without a lone dash.
TEST(DocumentNumberingPrefixTest, DevicePrefixKeepsTheLastFourLettersAndDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"7F3A91C2", "91C2-"}, {"ab1", "ab1-"}, {"--::", ""}, {"", ""}, {"12-34-56", "3456-"}, {"ع1ب2", "12-"}};
    for (const auto& [code, prefix] : cases) EXPECT_EQ(deviceNumberPrefix(code), prefix) << code;
}

TEST(DocumentNumberingPrefixTest, NumberingForTheSettingsNeedsAnOpenDatabase) {
    // Written out instead of using EXPECT_THROW because the message itself is checked, as well as
    // the type.
    try {
        documentNumberingFor(nullptr, {});
        ADD_FAILURE() << "no error";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
    testing::TempFolder folder;
    LocalDatabase db(folder.file("c.db"));
    db.open();
    const DocumentNumbering numbering =
        documentNumberingFor(&db, {{"device.code", "7F3A91C2"}, {"branch.code", "B2"}, {"company.name", "x"}});
    EXPECT_EQ(numbering.terminalCode(), "7F3A91C2");
    EXPECT_EQ(numbering.branchCode(), "B2");
    EXPECT_EQ(numbering.branchNumberPrefix(), "B2-");
}

TEST(DocumentNumberingPrefixTest, PerTerminalNumberingIsSwitchedOnOnce) {
    // A store in memory that counts its saves. It reads back what was saved, so the second call
    // finds the setting on and must not write again.
    struct Store : NumberingSettingsStore {
        std::map<std::string, std::string> values;
        int saves = 0;
        bool getFlagSetting(std::string_view key) override {
            auto it = values.find(std::string(key));
            return it != values.end() && (it->second == "1" || it->second == "true");
        }
        void saveSetting(std::string_view key, std::string_view value) override {
            values[std::string(key)] = value;
            ++saves;
        }
    } store;
    ensurePerTerminalNumbering(store);
    ensurePerTerminalNumbering(store);
    EXPECT_EQ(store.values["sequences.per_terminal"], "1");
    EXPECT_EQ(store.saves, 1);
}

// --- two takers on one file never receive the same number --------------------------------------------

std::vector<std::int64_t> numbersTaken(const std::string& path, bool sharedFolder, const char* kind, int count,
                                       std::latch* start = nullptr) {
    // Each taker takes its numbers back to back, as fast as it can: the other must still get its turns.
    // Test files need no disk syncs.
    LocalDatabase db(path, {.sharedFolder = sharedFolder, .onConnect = [](sqlite3* h) {
                                sqlite3_exec(h, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
                            }});
    db.open();
    DocumentNumbering numbering(db, {});
    // Waits until the other taker has opened its connection too, so that the draws really overlap.
    // The latch is optional because it works between threads and not between separate processes.
    if (start) start->arrive_and_wait();
    std::vector<std::int64_t> out;
    out.reserve(static_cast<std::size_t>(count));
    // The numbers parse as integers because the kind has no row yet and no settings are on, which
    // gives it an empty prefix.
    for (int i = 0; i < count; ++i) out.push_back(std::stoll(numbering.nextDocumentNumber(kind)));
    return out;
}

// Takes a copy, since it sorts. With n entries, all distinct, the smallest 1 and the largest n,
// the list is exactly 1 to n: nothing repeated and nothing left out.
void expectOneToN(std::vector<std::int64_t> all, std::int64_t n) {
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(n));
    const std::size_t distinct = static_cast<std::size_t>(std::unique(all.begin(), all.end()) - all.begin());
    // Has to stop here on a mismatch: when duplicates were removed, the tail of the vector is
    // unspecified and back() below would mean nothing.
    ASSERT_EQ(distinct, static_cast<std::size_t>(n)) << "numbers were handed out twice";
    EXPECT_EQ(all.front(), 1);
    EXPECT_EQ(all.back(), n);
}

// Two threads: through one gateway shared by both (each thread's numbering transaction holds the connection,
// the other's waits for it), and each through its own connection to the same file (the two wait for each
// other's write lock).
TEST(DocumentNumberingConcurrencyTest, TwoThreads) {
    for (const bool ownConnections : {false, true}) {
        SCOPED_TRACE(ownConnections ? "own connections" : "one shared gateway");
        testing::TempFolder folder;
        const std::string path = folder.file("company.db");
        LocalDatabase shared(path, {.separateConnection = true});
        testing::openForTest(shared);
        ensureSchema(shared);
        std::latch start(2);
        std::vector<std::int64_t> taken[2];
        std::exception_ptr errors[2];
        // Each thread writes only to its own slot of both arrays, and they are read after the
        // joins, so no lock is needed. Exceptions are kept for the main thread because one that
        // leaves a thread's function ends the whole process.
        auto taker = [&](int i) {
            try {
                if (ownConnections) {
                    taken[i] = numbersTaken(path, false, "receipt", 1000, &start);
                    return;
                }
                DocumentNumbering numbering(shared, {});
                start.arrive_and_wait();
                for (int k = 0; k < 1000; ++k) taken[i].push_back(std::stoll(numbering.nextDocumentNumber("receipt")));
            } catch (...) {
                errors[i] = std::current_exception();
            }
        };
        std::thread ta(taker, 0);
        std::thread tb(taker, 1);
        ta.join();
        tb.join();
        for (const std::exception_ptr& error : errors) {
            if (!error) continue;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                FAIL() << e.what();
            }
        }
        taken[0].insert(taken[0].end(), taken[1].begin(), taken[1].end());
        expectOneToN(taken[0], 2000);
        // 2000 numbers were drawn from 1 upwards, so the next one is 2001; the row agrees with
        // what the threads received.
        EXPECT_EQ(queryInt(shared, "SELECT next_no FROM sequences WHERE name = 'receipt'"), 2001);
    }
}

TEST(DocumentNumberingConcurrencyTest, TwoProcessesOnASharedFolderFile) {
    testing::TempFolder folder;
    const std::string path = folder.file("company.db");
    {
        // This object lives only inside the block and is gone before the forks: an SQLite
        // connection must not be carried into a child process.
        LocalDatabase db(path, {.separateConnection = true});
        testing::openForTest(db);
        ensureSchema(db);
    }
    constexpr int kEach = 300;
    // What the parent keeps of a child: its process id and the end of the pipe its numbers are
    // read from.
    struct Child {
        pid_t pid;
        int out;
    };
    std::vector<Child> children;
    for (int i = 0; i < 2; ++i) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child ends with _exit on every way through this block. Returning instead would run
        // the rest of the test, and the parent's exit handlers, a second time.
        if (pid == 0) {
            ::close(fds[0]);
            int status = 0;
            try {
                std::string text;
                for (std::int64_t n : numbersTaken(path, true, "sale", kEach)) text += std::to_string(n) + "\n";
                // write may accept only part of the text, so the loop goes on from where it
                // stopped. Status 2 marks a failed write, and status 1 an exception while taking
                // numbers.
                for (std::size_t done = 0; done < text.size();) {
                    const ssize_t w = ::write(fds[1], text.data() + done, text.size() - done);
                    if (w <= 0) { status = 2; break; }
                    done += static_cast<std::size_t>(w);
                }
            } catch (...) {
                status = 1;
            }
            ::close(fds[1]);
            ::_exit(status);
        }
        ::close(fds[1]);
        // Only the reading end is kept. The parent's writing end is already closed, as a read
        // reaches the end of the data only when no process holds that end open.
        children.push_back({pid, fds[0]});
    }
    std::vector<std::int64_t> all;
    for (const Child& c : children) {
        std::string text;
        char buffer[4096];
        // Reads to the end before waiting for the child: a child blocked on a full pipe would
        // never exit, and the two would wait for each other.
        for (ssize_t r; (r = ::read(c.out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(r));
        ::close(c.out);
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        // A failed child does not stop the loop, so the other one is still read and waited for.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a taker failed";
        for (const std::string& line : testing::splitText(text, '\n')) all.push_back(std::stoll(line));
    }
    // The two lists are checked together: each taker's own numbers have gaps where the other had
    // its turn, and only their union is 1 to 600.
    expectOneToN(all, 2 * kEach);
}

}  // namespace
}  // namespace tesvar
