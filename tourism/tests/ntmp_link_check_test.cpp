// The link check over a real company file and the fake ministry: the eight steps in order with their
// details, "skip from" filling the rest, the probe (injected name resolution, a real token request), the
// accounts counted as unmapped, the hints and the tile detail, and the card state that runs one load at a
// time.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/format/utf8.h"

#include "database/gateway/data_gateway.h"
#include "tourism/ntmp/account_mapping_state.h"
#include "tourism/ntmp/link_card_state.h"
#include "tourism/ntmp/ntmp_link_check.h"
#include "tourism/tests/ntmp_fixture.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeRoute;
using testing::NtmpCompany;
using S = NtmpStage;
using T = NtmpStageState;

// Relies on kNtmpStages running in the same order as the enum's integer values, since stages are
// picked by comparing casts. Details stay empty: waitingFrom(S::test) gives two blank waiting
// steps, test and sending.
std::vector<NtmpStep> waitingFrom(S first) {
    std::vector<NtmpStep> out;
    for (S s : kNtmpStages)
        if (static_cast<int>(s) >= static_cast<int>(first)) out.push_back({"", s, T::waiting});
    return out;
}

// head is taken by value, so the caller's list is untouched. To match a full check, head has to
// end at the stage just before tail begins; nothing here checks for a gap or an overlap.
std::vector<NtmpStep> join(std::vector<NtmpStep> head, const std::vector<NtmpStep>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A ledger: accounts 9001.. with journals on days and branches as given.
struct Ledger {
    // Held by reference, so the company must be declared before the ledger and outlive it.
    NtmpCompany& c;
    explicit Ledger(NtmpCompany& company) : c(company) {
        // Clears whatever branches the new file came with, so ids 1 and 2 are the only ones and
        // the single-facility case depends on these two rows alone.
        c.db->execute("DELETE FROM branches");
        c.db->execute("INSERT INTO branches (id, code, name) VALUES (1, 'B1', 'الفندق'), (2, 'B2', 'المطعم')");
        // These two active numbers are what the chart step later reports as its count of 2.
        c.db->execute("INSERT INTO ntmp_accounts (account_number, name, is_active) VALUES ('1101', 'Cash', 1), ('4101', 'Rooms', 1)");
        // Six accounts, 9001 to 9006, exist without a number. An account enters the unmapped count
        // only once a journal line uses it, so the ones a test never posts to don't disturb its
        // totals.
        for (int id = 9001; id <= 9006; ++id)
            c.db->execute("INSERT INTO accounts (id, code, name) VALUES (?, ?, 'حساب')", {id, std::to_string(id)});
    }
    void map(int account, const char* number) {
        c.db->execute("INSERT OR REPLACE INTO ntmp_map (account_id, account_number) VALUES (?, ?)", {account, number});
    }
    // Writes a single debit line with no matching credit, which is enough because these tests
    // count accounts, not amounts. The line gets no branch of its own, so the journal's branch
    // decides where it belongs.
    void post(const char* day, int branch, int account, const char* source = "manual") {
        const auto journal = c.db->execute(
            "INSERT INTO journals (doc_no, doc_date, source_type, branch_id) VALUES ('J', ?, ?, ?)", {day, source, branch});
        c.db->execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, ?, 10, 0)",
                      {journal, account});
    }
};

// Three separate causes fail the first step: the module flag passed in, the enabled setting, and
// the base address. Each call asks for the probe, yet the later stages must stay waiting.
TEST(NtmpLinkCheck, TheModuleStepStopsTheRest) {
    NtmpCompany c;
    NtmpClient client = c.client();
    EXPECT_EQ(linkCheck(client, 0, false, true),
              join({{kNtmpModuleOffDetail, S::module, T::failed}}, waitingFrom(S::facility)));
    EXPECT_EQ(ntmpStageHint(S::module),
              "شغّل وحدة «الرصد السياحي» ثم فعّل الرفع المالي من إعدادات الشركة ← الرصد السياحي.");
    c.settings["ntmp.enabled"] = "0";
    EXPECT_EQ(c.client().checkFacilityReady(0).ok, false);
    // A new client follows each settings change, so the expectations don't depend on when a client
    // reads the map.
    NtmpClient off = c.client();
    // The module flag is true here, so the setting alone is enough to fail the step.
    EXPECT_EQ(linkCheck(off, 0, true, true).front().detail, "غير مفعّل — إعدادات الشركة ← الرصد السياحي");
    c.settings["ntmp.enabled"] = "1";
    // Host and port still point at the running fake; plain http in place of https is what makes
    // the address unacceptable.
    c.settings["ntmp.base_url"] = "http://127.0.0.1:" + std::to_string(c.ministry.port());
    NtmpClient plain = c.client();
    EXPECT_EQ(linkCheck(plain, 0, true, true),
              join({{"عنوان البوابة غير صالح", S::module, T::failed}}, waitingFrom(S::facility)));
    // Proves that none of the three failures got as far as a name lookup or a request, although
    // the probe was requested.
    EXPECT_TRUE(c.resolved.empty());
    EXPECT_TRUE(c.ministry.requests().empty());
}

TEST(NtmpLinkCheck, FacilityStep) {
    NtmpCompany c;
    // Builds a fresh client on each call, so direct edits to the card row are judged anew. It also
    // checks that eight steps come back whatever the facility step's outcome; index 1 is that
    // step.
    const auto facilityStep = [&] {
        NtmpClient client = c.client();
        const auto steps = linkCheck(client, 1, true, false);
        EXPECT_EQ(steps.size(), 8u);
        return steps[1];
    };
    EXPECT_EQ(facilityStep(), (NtmpStep{"لم تُدخل بعد", S::facility, T::failed}));
    c.card(1, "F-1", "S3cr3t");
    EXPECT_EQ(facilityStep(), (NtmpStep{"F-1", S::facility, T::done}));
    // With a licence on the card the detail shows it in place of the facility id.
    c.db->execute("UPDATE ntmp_facilities SET license_no = '12345'");
    EXPECT_EQ(facilityStep(), (NtmpStep{"رخصة 12345", S::facility, T::done}));
    c.db->execute("UPDATE ntmp_facilities SET is_active = 0");
    EXPECT_EQ(facilityStep(), (NtmpStep{"موقوفة", S::facility, T::failed}));
    // Reactivates the card in the same statement, so the foreign device is the only reason left to
    // fail.
    c.db->execute("UPDATE ntmp_facilities SET is_active = 1, device_id = 'KV-OTHER'");
    EXPECT_EQ(facilityStep(), (NtmpStep{"مربوطة بجهاز KV-OTHER", S::facility, T::failed}));
    // Puts this device back in its normalized stored form before blanking the id, again leaving
    // one fault at a time.
    c.db->execute("UPDATE ntmp_facilities SET device_id = ?, facility_id = ''", {testing::deviceA()});
    EXPECT_EQ(facilityStep(), (NtmpStep{"المعرّف أو السرّ ناقص", S::facility, T::failed}));
    NtmpClient client = c.client();
    const auto steps = linkCheck(client, 1, true, false);
    EXPECT_EQ(std::vector<NtmpStep>(steps.begin() + 2, steps.end()), waitingFrom(S::network));
}

// Skipping the probe leaves network and token waiting, not failed, and so doesn't block the chart
// and mapping steps, which depend on rows in the company file. A failed step, by contrast, turns
// everything after it to waiting.
TEST(NtmpLinkCheck, WithoutProbeTheLaterStepsAreStillRead) {
    NtmpCompany c;
    Ledger ledger(c);
    c.card(1, "F-1", "S3cr3t", "12345");
    ledger.map(9001, "1101");
    ledger.post("2025-03-14", 1, 9001);
    ledger.post("2025-03-14", 1, 9002);  // unmapped
    NtmpClient client = c.client();
    EXPECT_EQ(linkCheck(client, 1, true, false),
              join({{"127.0.0.1", S::module, T::done},
                    {"رخصة 12345", S::facility, T::done},
                    {"اضغط «افحص الاتصال»", S::network, T::waiting},
                    {"", S::token, T::waiting},
                    {"2 حساباً", S::chart, T::done},
                    {"بقي 1 بلا مطابقة", S::mapping, T::failed}},
                   waitingFrom(S::test)));
    EXPECT_TRUE(c.resolved.empty());
    EXPECT_TRUE(c.ministry.requests().empty());

    ledger.map(9002, "4101");
    NtmpClient mapped = c.client();
    auto steps = linkCheck(mapped, 1, true, false);
    // Once nothing is left over, the detail switches from accounts remaining to accounts matched:
    // 9001 and 9002 make 2.
    EXPECT_EQ(steps[5], (NtmpStep{"2 حساباً", S::mapping, T::done}));
    EXPECT_EQ(steps[6], (NtmpStep{"تُرسل مع أول رفع", S::test, T::waiting}));
    EXPECT_EQ(steps[7], (NtmpStep{"لم يُرفع يومٌ بعد", S::sending, T::waiting}));
    EXPECT_EQ(firstFailedStage(steps), std::nullopt);  // a test still to come is no failure

    c.db->execute("UPDATE ntmp_facilities SET test_passed = 1");
    // The day is glued onto "2025-03-0", which gives valid dates only while it stays a single
    // digit.
    for (int day = 1; day <= 5; ++day)
        c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status) VALUES (1, ?, 'sent')", {"2025-03-0" + std::to_string(day)});
    // A stopped day on the other branch. If it leaked into branch 1's figures, the sending step
    // below would fail instead of reporting 5 sent.
    c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status) VALUES (2, '2025-03-01', 'held')");
    // The same client is reused after the inserts, so the check has to read the rows again on each
    // call.
    steps = linkCheck(mapped, 1, true, false);
    EXPECT_EQ(steps[6], (NtmpStep{"نجحت", S::test, T::done}));
    EXPECT_EQ(steps[7], (NtmpStep{"رُفع 5 يوماً", S::sending, T::done}));
    // One changed day is enough to turn the step from done to failed, though the 5 sent days are
    // still counted beside it.
    c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status) VALUES (1, '2025-03-06', 'changed')");
    steps = linkCheck(mapped, 1, true, false);
    EXPECT_EQ(steps[7], (NtmpStep{"رُفع 5 · وقف 1", S::sending, T::failed}));
    EXPECT_EQ(ntmpStageHint(*firstFailedStage(steps)), "أيام وقفت: افتح «رفع القيود لوزارة السياحة» واقرأ سبب كل يوم.");
}

TEST(NtmpLinkCheck, ChartAndMappingNotStarted) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    NtmpClient client = c.client();
    auto steps = linkCheck(client, 0, true, false);
    EXPECT_EQ(std::vector<NtmpStep>(steps.begin() + 4, steps.end()),
              join({{"لم يُنزَّل بعد", S::chart, T::failed}}, waitingFrom(S::mapping)));
    // One number completes the chart step. Mapping then fails as not started, although no posted
    // account is waiting for a number: an empty mapping doesn't pass as zero left.
    c.db->execute("INSERT INTO ntmp_accounts (account_number, name, is_active) VALUES ('1101', 'Cash', 1)");
    steps = linkCheck(client, 0, true, false);
    EXPECT_EQ(std::vector<NtmpStep>(steps.begin() + 5, steps.end()),
              join({{"لم تبدأ بعد", S::mapping, T::failed}}, waitingFrom(S::test)));
}

// Each case builds its own client, so a token cached by the successful first case can't hide a
// later token failure.
TEST(NtmpLinkCheck, TheProbeAsksTheNetworkAndTheMinistry) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    {
        NtmpClient client = c.client();
        const auto steps = linkCheck(client, 0, true, true);
        EXPECT_EQ(steps[2], (NtmpStep{"", S::network, T::done}));
        EXPECT_EQ(steps[3], (NtmpStep{"صالح", S::token, T::done}));
        // The probe is asked for the bare host, without scheme or port.
        EXPECT_EQ(c.resolved, (std::vector<std::string>{"127.0.0.1"}));
        EXPECT_EQ(client.cachedTokenCount(), 1u);
    }
    c.reachable = false;
    {
        NtmpClient client = c.client();
        const auto steps = linkCheck(client, 0, true, true);
        EXPECT_EQ(std::vector<NtmpStep>(steps.begin() + 2, steps.end()),
                  join({{"لا وصول — راجع الشبكة", S::network, T::failed}}, waitingFrom(S::token)));
    }
    c.reachable = true;
    // Only the ministry's side changes. The card still holds the old secret, so the token request
    // is refused.
    c.ministry.rotateSecret("F-1", "rotated");
    {
        NtmpClient client = c.client();
        const auto steps = linkCheck(client, 0, true, true);
        EXPECT_EQ(steps[3].state, T::failed);
        EXPECT_EQ(steps[3].detail,
                  "رفضت الوزارة معرّف المنشأة أو سرّها (401) — invalid secret — أدخل السرّ الحالي من بوابة المطورين في «بيانات المنشأة»");
        // A token step that failed stops the chart step as well, unlike one left waiting because
        // no probe was asked for.
        EXPECT_EQ(std::vector<NtmpStep>(steps.begin() + 4, steps.end()), waitingFrom(S::chart));
        EXPECT_EQ(ntmpTileDetail(steps[3].detail), std::string(utf8::prefix(steps[3].detail, 30)) + "…");
    }
    // A 200 status isn't enough: a body without an access token still fails the step.
    c.ministry.script(FakeRoute::token, {200, "{}"});
    {
        NtmpClient client = c.client();
        EXPECT_EQ(linkCheck(client, 0, true, true)[3].detail, "ردّت الوزارة بلا رمز دخول");
    }
    {
        FakeAnswer held{200, "{}"};
        held.holdUntilReleased = true;
        c.ministry.script(FakeRoute::token, held);
        NtmpClientOptions quick = c.options();
        // Shortened from the fixture's 20 seconds so the held answer runs into the limit quickly.
        // The release has to come after the check, or the reply could arrive in time and give
        // another detail.
        quick.tokenTimeout = 300ms;
        NtmpClient client(c.db, c.settings, quick);
        EXPECT_EQ(linkCheck(client, 0, true, true)[3].detail, "انتهت المهلة دون ردّ");
        c.ministry.releaseHeld();
    }
    {
        FakeAnswer dropped;
        dropped.dropConnection = true;
        c.ministry.script(FakeRoute::token, dropped);
        NtmpClient client = c.client();
        EXPECT_EQ(linkCheck(client, 0, true, true)[3].detail, "انقطع الاتصال أثناء الطلب");
    }
    {
        NtmpClientOptions untrusting = c.options();
        // Without the CA file nothing vouches for the fake's certificate, and the step falls back
        // to its general failure text.
        untrusting.caFile.clear();
        NtmpClient client(c.db, c.settings, untrusting);
        EXPECT_EQ(linkCheck(client, 0, true, true)[3].detail, "تعذّر الطلب");
    }
}

TEST(NtmpLinkCheck, UnmappedCountsOnlyDaysTheUploadWouldSend) {
    NtmpCompany c;
    Ledger ledger(c);
    c.card(1, "F-1", "S3cr3t");
    c.card(2, "F-2", "S2");
    ledger.map(9001, "1101");
    ledger.post("2025-03-14", 1, 9001);
    ledger.post("2024-12-31", 1, 9002);              // before the start date
    ledger.post("2025-03-14", 2, 9003);              // another facility's branch
    ledger.post("2025-12-31", 1, 9004, "closing");   // a closing journal
    ledger.post("2025-12-31", 1, 9006, "year_close");
    // Written day first without padding, unlike the stored ISO dates, so it must be parsed before
    // comparing. It is set before the client is built.
    c.settings["ntmp.start_date"] = "1/1/2025";
    NtmpClient client = c.client();
    // Branch 1 has 9001 mapped, 9002 too early, and 9004 and 9006 only in closing entries, which
    // leaves 0. Branch 2 has 9003, which leaves 1.
    EXPECT_EQ(unmappedUsedAccounts(client, 1), 0);
    EXPECT_EQ(unmappedUsedAccounts(client, 2), 1);
    ledger.post("2025-03-15", 1, 9005);
    EXPECT_EQ(unmappedUsedAccounts(client, 1), 1);
    // A line's own branch wins over its journal's.
    const auto journal = c.db->execute("INSERT INTO journals (doc_no, doc_date, branch_id) VALUES ('J', '2025-02-01', 2)");
    // 9006 was ignored in the year-close journal but counts through this ordinary one, joining
    // 9005 to make 2.
    c.db->execute("INSERT INTO journal_lines (journal_id, account_id, branch_id) VALUES (?, 9006, 1)", {journal});
    EXPECT_EQ(unmappedUsedAccounts(client, 1), 2);
    // One facility for the whole company: every branch's lines count.
    c.db->execute("DELETE FROM ntmp_facilities WHERE branch_id = 2");
    c.db->execute("UPDATE branches SET is_active = 0 WHERE id = 2");
    EXPECT_TRUE(isSingleFacility(client));
    // 9003 on branch 2 now joins 9005 and 9006, making 3.
    EXPECT_EQ(unmappedUsedAccounts(client, 1), 3);
    c.settings.erase("ntmp.start_date");
    NtmpClient everything = c.client();
    // With no start date the 2024 line counts too: 9002, 9003, 9005 and 9006 make 4. 9004 stays
    // out because it appears only in a closing journal.
    EXPECT_EQ(unmappedUsedAccounts(everything, 1), 4);
}

// The mapping screen holds the link card: the two count the same accounts left without a number, those of
// the days the upload would send, and agree again once one is mapped.
TEST(NtmpLinkCheck, TheMappingScreenAndItsLinkCardShowOneCount) {
    NtmpCompany c;
    Ledger ledger(c);
    c.card(1, "F-1", "S3cr3t");
    c.card(2, "F-2", "S2");
    ledger.map(9001, "1101");
    ledger.post("2025-03-14", 1, 9001);
    ledger.post("2024-12-31", 1, 9002);  // before the start date: never sent
    ledger.post("2025-03-14", 2, 9003);  // the other facility's branch
    ledger.post("2025-03-15", 1, 9005);
    c.settings["ntmp.start_date"] = "2025-01-01";
    // A viewer: the screen's load matches nothing by itself.
    AccountMappingState screen(c.db, c.settings, [](std::string_view) { return false; }, c.options());
    // load() only returns a result; the cells read below change once apply() takes it in.
    screen.apply(screen.load());
    NtmpClient client = c.client();
    EXPECT_EQ(linkCheck(client, screen.firstFacilityBranch(), true, false)[5],
              (NtmpStep{"بقي 1 بلا مطابقة", S::mapping, T::failed}));
    EXPECT_EQ(screen.remainingCell().text, "بقي 1 حساباً بلا مطابقة");
    EXPECT_EQ(screen.remainingCell().tone, MappingTone::red);

    // 9003 still has no number, yet both views now report completion, because the count covers the
    // first facility's branch only.
    ledger.map(9005, "4101");
    screen.apply(screen.refreshCoverage());
    NtmpClient mapped = c.client();
    EXPECT_EQ(linkCheck(mapped, screen.firstFacilityBranch(), true, false)[5].state, T::done);
    EXPECT_EQ(screen.remainingCell().text, "كل الحسابات المستعملة مطابَقة");

    // Without a facility card nothing is sent: every used account without a number counts.
    c.db->execute("DELETE FROM ntmp_facilities");
    // Both the start date and the branch limit stop applying, so 9002 and 9003 are the 2 left.
    screen.apply(screen.load());
    EXPECT_EQ(screen.remainingCell().text, "بقي 2 حساباً بلا مطابقة");
}

TEST(NtmpLinkCheck, TileDetailAndHints) {
    // Exactly 30 letters is the longest text kept whole, with no ellipsis.
    EXPECT_EQ(ntmpTileDetail(std::string(30, 'a')), std::string(30, 'a'));
    const std::string arabic = "بقي ثلاثة وعشرون حساباً بلا مطابقة في الفرع";  // more than 30 letters
    // Arabic letters take two bytes each in UTF-8, so cutting at 30 bytes would keep only about
    // half as many letters.
    EXPECT_EQ(ntmpTileDetail(arabic), std::string(utf8::prefix(arabic, 30)) + "…");
    EXPECT_EQ(ntmpTileDetail(std::string(45, 'x')), std::string(30, 'x') + "…");
    std::set<std::string> hints, labels;
    for (S s : kNtmpStages) {
        hints.insert(ntmpStageHint(s));
        labels.insert(ntmpStageLabel(s));
    }
    // The set drops duplicates, so a size of 8 means no two stages share a hint.
    EXPECT_EQ(hints.size(), 8u);
    EXPECT_EQ(labels, (std::set<std::string>{"التفعيل", "بطاقة المنشأة", "الوصول للوزارة", "رمز الدخول", "دليل الوزارة",
                                             "مطابقة الحسابات", "دفعة التجربة", "الرفع"}));
}

TEST(NtmpLinkCard, OneLoadAtATimeAndABranchChangeDropsALateResult) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    FakeAnswer held{200, R"({"accessToken":"t","expiresIn":3600})"};
    // Holding the answer keeps the probing load running for as long as the test needs to look at
    // the card from outside.
    held.holdUntilReleased = true;
    c.ministry.script(FakeRoute::token, held);
    int built = 0;
    NtmpLinkCardState card([&] { ++built; return std::make_unique<NtmpClient>(c.db, c.settings, c.options()); }, 0, true);
    EXPECT_FALSE(card.visible());
    EXPECT_TRUE(card.load(false));
    EXPECT_TRUE(card.visible());
    // The company has no downloaded chart, so that is the first failed stage and the hint follows
    // it.
    EXPECT_EQ(card.hint(), ntmpStageHint(S::chart));

    // Runs on its own thread because load() doesn't return until the token request ends.
    std::thread probing([&] { EXPECT_TRUE(card.load(true)); });
    // The probe is inside the token request once the fake holds it.
    while (c.ministry.count(FakeRoute::token) == 0) std::this_thread::yield();
    EXPECT_TRUE(card.checking());
    EXPECT_FALSE(card.load(false));  // a second load while one runs does nothing
    card.setBranchId(5);             // the card now shows another branch: the running result is dropped
    c.ministry.releaseHeld();
    // Join before checking the card, so the late result has already been handled and its absence
    // is certain.
    probing.join();
    EXPECT_FALSE(card.checking());
    EXPECT_FALSE(card.visible());
    // Two completed loads and one refused one needed a single client: the factory isn't called per
    // load.
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(card.load(false));
    // Branch 5 has no card, and the one saved for branch 0 doesn't stand in for it.
    EXPECT_EQ(card.steps()[1], (NtmpStep{"لم تُدخل بعد", S::facility, T::failed}));
}

}  // namespace
}  // namespace tesvar
