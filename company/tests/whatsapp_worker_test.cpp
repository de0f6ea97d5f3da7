// The send plan and the outbox worker on a real outbox file with a fake sender: the plan's bounds, the
// delays, a row sent only when the send returned, failures and the stop after three, the daily cap by
// local date, a row found in the chat and not sent twice, the interruptible sleep, the files folder's limit,
// the daily report's schedule and queueing, and one more run for a trigger while draining.
#include <gtest/gtest.h>

#include "company/tests/whatsapp_test_support.h"
#include "core/files/file_io.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Each case pairs settings, stored as text, with the plan they must give, in the order minGap,
// jitter, batchSize, batchPause, dailyCap. Text that is not a whole number, such as "abc" or
// "150.5", gives the default, while a number out of range moves to the nearest bound.
TEST(SendPlan, DefaultsAndBounds) {
    struct Case {
        WaSettings settings;
        SendPlan expected;
    };
    // The fourth case meets three bounds at once: jitter 900 comes down to 600, batch size 0 goes
    // up to 1 and a pause of -3 goes up to 0. In the last case the blanks round 30 are dropped and
    // a cap of 0 becomes 1.
    const Case cases[] = {
        {{}, {20, 15, 25, 10, 200}},
        {{{"wa.min_gap", "5"}}, {15, 15, 25, 10, 200}},
        {{{"wa.min_gap", "abc"}}, {20, 15, 25, 10, 200}},
        {{{"wa.jitter", "900"}, {"wa.batch_size", "0"}, {"wa.batch_pause", "-3"}}, {20, 600, 1, 0, 200}},
        {{{"wa.daily_cap", "150.5"}, {"wa.batch_pause", "999"}}, {20, 15, 25, 240, 200}},
        {{{"wa.min_gap", " 30 "}, {"wa.daily_cap", "0"}}, {30, 15, 25, 10, 1}},
    };
    for (const auto& c : cases) {
        const SendPlan p = readWhatsAppSendPlan(c.settings);
        // The five fields are compared as tuples. A field added to SendPlan goes unchecked here
        // until it is listed on both sides.
        EXPECT_EQ(std::tie(p.minGap, p.jitter, p.batchSize, p.batchPause, p.dailyCap),
                  std::tie(c.expected.minGap, c.expected.jitter, c.expected.batchSize, c.expected.batchPause,
                           c.expected.dailyCap));
    }
}

TEST(SendPlan, DelayIsTwentyToThirtyFiveSecondsAndTenMinutesMoreAfterEachBatch) {
    const SendPlan plan;
    // The two fake draws return the ends of the range the code asks for: 0, and h itself, which is
    // 15 with the default jitter.
    const WaRandom low = [](int) { return 0; };
    const WaRandom high = [](int h) { return h; };
    EXPECT_EQ(outboxSendDelay(plan, 1, low), 20s);
    EXPECT_EQ(outboxSendDelay(plan, 24, high), 35s);
    // The second argument is the number of rows sent so far. 25 completes a batch of 25, so ten
    // minutes are added: 600 + 20 = 620 s. At 50 with the highest draw it is 600 + 20 + 15 = 635
    // s.
    EXPECT_EQ(outboxSendDelay(plan, 25, low), 620s);
    EXPECT_EQ(outboxSendDelay(plan, 50, high), 635s);
    // Zero is a multiple of 25 as well, but no batch has gone out yet, so the long pause must not
    // apply.
    EXPECT_EQ(outboxSendDelay(plan, 0, low), 20s);
    SendPlan still = plan;
    still.jitter = 0;
    // The draw throws, so the test fails if a random number is asked for when there is no jitter
    // to add.
    EXPECT_EQ(outboxSendDelay(still, 3, [](int) -> int { throw std::logic_error("no draw with jitter 0"); }), 20s);
}

// The scanner asks for the shape only: one or two digits, a colon, two digits. isValidReportTime
// also wants a real time of day, so 24:00 and 7:75 pass the first check and fail the second.
TEST(ReportTime, ScannerAndEditorForms) {
    struct Case {
        const char* text;
        bool scanned;
        bool valid;
    };
    const Case cases[] = {{"7:05", true, true},   {"07:05", true, true},  {"22:00", true, true}, {"24:00", true, false},
                          {"7:75", true, false},  {"7:5", false, false},  {"7.05", false, false}, {"", false, false},
                          {"123:00", false, false}, {":00", false, false}, {"٧:٠٥", false, false}, {"7:05 ", false, false}};
    // Arabic-Indic digits and a trailing blank fail even the scan, because the text is not trimmed
    // or converted first. The streamed text names the failing case.
    for (const auto& c : cases) {
        EXPECT_EQ(scanReportTime(c.text).has_value(), c.scanned) << c.text;
        EXPECT_EQ(isValidReportTime(c.text), c.valid) << c.text;
    }
    // The scanner returns the numbers as written. Turning 75 minutes into an hour and a quarter
    // happens later, when the due time is worked out.
    EXPECT_EQ(scanReportTime("7:75"), (std::pair{7, 75}));
}

TEST(DailyReportDue, OnceADayAtOrAfterTheTime) {
    const auto now = Clock::now();
    // The moments are built from a local hour and minute on today's date, because the report time
    // is a local time as well.
    const auto at = [&](int h, int m) { return localDueTime(now, h, m); };
    const std::string today = localIsoDate(at(12, 0));
    const WaSettings set{{"wa.report_to", "999500000001"}, {"wa.report_time", "22:00"}};
    // The last argument is the day of the last report. With nullopt only the time decides, and
    // 21:59 is one minute early.
    EXPECT_FALSE(isDailyReportDue(set, at(21, 59), std::nullopt));
    EXPECT_TRUE(isDailyReportDue(set, at(22, 0), std::nullopt));
    // An old date does not hold the report back, while today's date does so even though the time
    // has passed.
    EXPECT_TRUE(isDailyReportDue(set, at(23, 30), "2000-01-01"));
    EXPECT_FALSE(isDailyReportDue(set, at(22, 1), today));
    EXPECT_FALSE(isDailyReportDue({{"wa.report_to", " "}, {"wa.report_time", "22:00"}}, at(23, 0), std::nullopt));
    // "9:5" does not scan, so no due time exists and the report is not due even at 23:00.
    EXPECT_FALSE(isDailyReportDue({{"wa.report_to", "999500000001"}, {"wa.report_time", "9:5"}}, at(23, 0), std::nullopt));
    // A stored 7:75 is kept as the calendar reads it: 08:15.
    const WaSettings rolled{{"wa.report_to", "999500000001"}, {"wa.report_time", "7:75"}};
    // 7 hours and 75 minutes are 8:15, so 8:14 is one minute early.
    EXPECT_FALSE(isDailyReportDue(rolled, at(8, 14), std::nullopt));
    EXPECT_TRUE(isDailyReportDue(rolled, at(8, 15), std::nullopt));
    // 24:00 is the next midnight: never due today.
    EXPECT_FALSE(isDailyReportDue({{"wa.report_to", "999500000001"}, {"wa.report_time", "24:00"}}, at(23, 59), std::nullopt));
}

TEST(CutCodePoints, NeverSplitsACharacter) {
    std::string text;
    // The letter takes two bytes in UTF-8, so the text is 800 bytes long and its first 300
    // characters are 600 bytes. Cutting at 300 bytes would leave 150 letters.
    for (int i = 0; i < 400; ++i) text += "ع";
    const std::string cut = cutCodePoints(text, 300);
    EXPECT_EQ(cut.size(), 600u);
    EXPECT_EQ(cutCodePoints("abc", 300), "abc");
}

// Supplies the outbox, a fake sender and a record of the pauses asked for. Tests drain through a
// run from makeRun or through a whole OutboxWorker, then read the rows back with plain SQL to
// check what was stored.
class OutboxWorkerTest : public ::testing::Test {
protected:
    testing::WhatsAppTestHome home;
    std::shared_ptr<testing::FakeSender> sender = std::make_shared<testing::FakeSender>();
    std::vector<std::chrono::seconds> sleeps;

    WhatsAppOutbox& store() { return openWhatsAppOutbox(); }
    LocalDatabase& db() { return store().database(); }

    std::int64_t queue(const std::string& number, const std::string& body = "مرحبا",
                       std::optional<std::string> file = std::nullopt) {
        WhatsAppMessage m;
        // Numbers are queued with a leading 00, while the rows and the sent messages show them
        // without it, so these tests also cover the number's clean-up on the way in.
        m.number = "00" + number;
        m.body = body;
        m.kind = "manual";
        m.filePath = file;
        if (file) m.fileName = std::filesystem::path(*file).filename().string();
        return store().enqueue(m);
    }
    // Writes an 8-byte file into the outbox's own files folder, where a row's file has to lie to
    // be sent.
    std::string filesFile(const std::string& name) {
        const auto file = whatsAppFilesFolder() / name;
        writeFileAtomically(file, std::string_view("%PDF-1.4"), 0600);
        return file.string();
    }
    std::unique_ptr<OutboxRun> makeRun(SendPlan plan = {}) {
        auto run = std::make_unique<OutboxRun>(store(), sender, plan);
        // The pause is recorded instead of waited for. Returning true says it ran to its end;
        // false would end the run as stopped.
        run->sleep = [this](std::chrono::seconds d) {
            sleeps.push_back(d);
            return true;
        };
        // A draw of 0 makes the delay exactly the 20 s gap of the default plan, so tests can
        // compare pauses by value.
        run->random = [](int) { return 0; };
        return run;
    }
    Row row(std::int64_t id) { return db().query("SELECT * FROM wa_outbox WHERE id = ?", {id}).front(); }
};

TEST_F(OutboxWorkerTest, RowsGoOutInOrderAndAreMarkedSentOnlyAfterTheSend) {
    const auto a = queue("999500000001", "أول");
    const auto b = queue("999500000002", "ثان", filesFile("r.pdf"));
    auto run = makeRun();
    std::vector<std::pair<std::string, bool>> seen;
    const auto [stop, sent] = drainWhatsAppOutbox(*run, [&](const OutboxRow& r, bool ok) { seen.emplace_back(r.text("to_no"), ok); });
    EXPECT_EQ(stop, WaRunStop::empty);
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(sender->client->sent, (std::vector<std::string>{"text:999500000001:أول",
                                                              "file:999500000002:r.pdf:application/pdf:ثان:pdf:8"}));
    for (const auto id : {a, b}) {
        const Row r = row(id);
        EXPECT_EQ(r.text("status"), "sent");
        EXPECT_FALSE(r.text("sent_at").empty());
        EXPECT_TRUE(r["error"].isNull());
    }
    EXPECT_EQ(seen.size(), 2u);
    // Two rows give two pauses: one follows the last row too, before the outbox is found empty.
    EXPECT_EQ(sleeps, (std::vector<std::chrono::seconds>{20s, 20s}));
}

TEST_F(OutboxWorkerTest, ThreeFailuresInARowEndTheRunAndASecondFailureMarksARowFailed) {
    for (const char* n : {"999500000001", "999500000002", "999500000003", "999500000004"}) queue(n);
    // Only the fourth number can be reached, so the order in which rows are retried decides how
    // each run ends.
    sender->client->failFor = [](const std::string& to) {
        if (to != "999500000004") throw std::runtime_error("Phone not connected");
    };
    auto run = makeRun();
    // Joins status and attempts into one word per row, so "failed2" is a failed row with two
    // tries.
    const auto states = [&] {
        std::vector<std::string> out;
        for (const Row& r : db().query("SELECT attempts, status FROM wa_outbox ORDER BY id"))
            out.push_back(r.text("status") + std::to_string(r["attempts"].intValue()));
        return out;
    };
    // The oldest pending row comes back at once after its first failure, so the first row fails twice.
    auto [stop, sent] = drainWhatsAppOutbox(*run);
    EXPECT_EQ(stop, WaRunStop::tooManyFails);
    EXPECT_EQ(sent, 0);
    // The three failures are two of row 1 and one of row 2. Row 2 therefore stays pending with one
    // try behind it, and rows 3 and 4 are untouched.
    EXPECT_EQ(states(), (std::vector<std::string>{"failed2", "pending1", "pending0", "pending0"}));
    EXPECT_EQ(row(1).text("error"), "Phone not connected");
    // A row with an earlier attempt is looked for in the chat (not there) before it is sent again.
    std::tie(stop, sent) = drainWhatsAppOutbox(*run);
    EXPECT_EQ(stop, WaRunStop::tooManyFails);
    EXPECT_EQ(sender->confirms, 3);  // every second try of a row, in both runs
    // The second run takes row 2's second try and both tries of row 3, which makes three failures
    // again. Only row 4 is left for the last run.
    EXPECT_EQ(states(), (std::vector<std::string>{"failed2", "failed2", "failed2", "pending0"}));
    std::tie(stop, sent) = drainWhatsAppOutbox(*run);
    EXPECT_EQ(stop, WaRunStop::empty);
    EXPECT_EQ(sent, 1);
}

TEST_F(OutboxWorkerTest, ARowFoundInTheChatIsMarkedSentAndNotSentAgain) {
    const auto id = queue("999500000001", "مرحبا");
    // Sets up a row whose first try ended in a timeout, so it is unknown whether the message left.
    // Such a row must be looked for in the chat before another send.
    db().execute("UPDATE wa_outbox SET attempts = 1, error = 'Timeout' WHERE id = ?", {id});
    sender->confirm = [] { return std::optional<bool>(true); };
    auto run = makeRun();
    const auto [stop, sent] = drainWhatsAppOutbox(*run);
    EXPECT_EQ(stop, WaRunStop::empty);
    EXPECT_EQ(sent, 1);
    // A row found in the chat counts towards the sent total, but nothing goes out and no pause is
    // spent on it.
    EXPECT_TRUE(sender->client->sent.empty());
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(row(id).text("status"), "sent");
    // The old error is kept behind the note, so the row still tells why its first try was in
    // doubt.
    EXPECT_EQ(row(id).text("error"), "خرجت في المحاولة الأولى ولم تُعَد — Timeout");

    // Unknown (no answer) sends it.
    const auto other = queue("999500000002", "ثان");
    db().execute("UPDATE wa_outbox SET attempts = 1 WHERE id = ?", {other});
    // An empty optional means the chat gave no answer. The row is then sent, unlike with true.
    sender->confirm = [] { return std::optional<bool>(); };
    drainWhatsAppOutbox(*run);
    EXPECT_EQ(sender->client->sent, (std::vector<std::string>{"text:999500000002:ثان"}));
}

TEST_F(OutboxWorkerTest, TheDailyCapCountsTodaysSentRowsByLocalDate) {
    const std::string today = localIsoDate(Clock::now());
    // The 200 rows of today match the default daily cap exactly. One transaction spares a commit
    // for each insert.
    db().rawTransaction([&](TransactionGateway& t) {
        for (int i = 0; i < 200; ++i)
            t.execute("INSERT INTO wa_outbox (to_no, body, status, created_at, sent_at) VALUES ('999500000001', 'x', "
                      "'sent', ?, ?)",
                      {today + "T08:00:00.000", today + "T08:00:00.000"});
        // A row sent on another day must stay out of the count: 201 rows are sent, 200 of them
        // today.
        t.execute("INSERT INTO wa_outbox (to_no, body, status, created_at, sent_at) VALUES ('999500000001', 'x', 'sent', "
                  "'2000-01-01T08:00:00.000', '2000-01-01T08:00:00.000')");
        return 0;
    });
    queue("999500000009");
    EXPECT_EQ(countSentOn(store(), today), 200);
    // Checks countSentOn against a plain query on the first ten characters of sent_at, which are
    // the date.
    EXPECT_EQ(countSentOn(store(), today),
              queryInt(db(), "SELECT COUNT(*) FROM wa_outbox WHERE status = 'sent' AND substr(sent_at, 1, 10) = ?", {today}));
    auto run = makeRun();
    auto [stop, sent] = drainWhatsAppOutbox(*run);
    EXPECT_EQ(stop, WaRunStop::dailyCap);
    EXPECT_TRUE(sender->client->sent.empty());
    // After local midnight the count starts again.
    run->clock = [] { return Clock::now() + 24h; };
    std::tie(stop, sent) = drainWhatsAppOutbox(*run);
    EXPECT_EQ(stop, WaRunStop::empty);
    EXPECT_EQ(sent, 1);
}

TEST_F(OutboxWorkerTest, LosingTheSessionOrAStopEndsTheRunBeforeTheNextRow) {
    for (const char* n : {"999500000001", "999500000002", "999500000003"}) queue(n);
    auto run = makeRun();
    // The callback runs once the row is dealt with, so the lost session has to be noticed before
    // the second row is taken.
    auto [stop, sent] = drainWhatsAppOutbox(*run, [&](const OutboxRow&, bool) { sender->isReady = false; });
    EXPECT_EQ(stop, WaRunStop::notReady);
    EXPECT_EQ(sent, 1);
    sender->isReady = true;
    // The same run is drained again, and the count it returns covers this drain alone: 1, not 2.
    std::tie(stop, sent) = drainWhatsAppOutbox(*run, [&](const OutboxRow&, bool) { run->requestStop(); });
    EXPECT_EQ(stop, WaRunStop::stopped);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(store().countPending(), 1);
}

TEST_F(OutboxWorkerTest, TheDefaultRandomStaysWithinTheJitter) {
    // Built without makeRun, so the run keeps its own random source and sleeper.
    OutboxRun run(store(), sender, SendPlan{});
    for (int i = 0; i < 500; ++i) {
        // Three rows do not complete a batch of 25, so the bounds are the bare gap of 20 s and 20
        // + 15 = 35 s.
        const auto d = outboxSendDelay(run.plan, 3, run.random);
        EXPECT_GE(d, 20s);
        EXPECT_LE(d, 35s);
    }
}

TEST_F(OutboxWorkerTest, TheDefaultSleepEndsAtOnceOnAStop) {
    queue("999500000001");
    queue("999500000002");
    OutboxRun run(store(), sender, SendPlan{});  // real sleeper: 20 s or more
    std::thread stopper;
    // The stop comes from another thread, because the drain holds this one during the pause. It
    // may arrive before the pause starts or in the middle of it, and must end the run in both
    // cases.
    const auto [stop, sent] = drainWhatsAppOutbox(run, [&](const OutboxRow&, bool) {
        stopper = std::thread([&] { run.requestStop(); });
    });
    // The thread refers to run, so it is joined before run goes away. Destroying a thread that is
    // still joinable would also terminate the program.
    stopper.join();
    EXPECT_EQ(stop, WaRunStop::stopped);
    EXPECT_EQ(sent, 1);
}

TEST_F(OutboxWorkerTest, FilesOutsideTheFilesFolderOrMissingFailTheRow) {
    // The row is inserted by SQL, past enqueue, with a path in the test home but outside the files
    // folder.
    const auto planted = db().execute(
        "INSERT INTO wa_outbox (to_no, body, file_path, file_name, created_at) VALUES ('999500000001', '', ?, 'k', ?)",
        {home.home().file("secret.key"), outboxTimeText(Clock::now())});
    writeFileAtomically(home.home().file("secret.key"), std::string_view("KEY"), 0600);
    const std::string gone = filesFile("gone.pdf");
    const auto missing = queue("999500000002", "x", gone);
    std::filesystem::remove(gone);
    auto run = makeRun();
    drainWhatsAppOutbox(*run);
    EXPECT_TRUE(sender->client->sent.empty());
    // This file does exist, yet the row gets the same message as the missing one: a file outside
    // the folder counts as not there.
    EXPECT_EQ(row(planted).text("error"), "الملف غير موجود: " + home.home().file("secret.key"));
    EXPECT_EQ(row(missing).text("error"), "الملف غير موجود: " + gone);
}

TEST_F(OutboxWorkerTest, StoredErrorsAreCutToThreeHundredCharacters) {
    const auto id = queue("999500000001");
    std::string longError;
    for (int i = 0; i < 400; ++i) longError += "خ";
    // The error is 400 two-byte letters, so the 300 that are stored take 600 bytes.
    sender->client->failFor = [&](const std::string&) { throw std::runtime_error(longError); };
    auto run = makeRun();
    drainWhatsAppOutbox(*run);
    EXPECT_EQ(row(id).text("error"), cutCodePoints(longError, 300));
    EXPECT_EQ(row(id).text("error").size(), 600u);
}

TEST_F(OutboxWorkerTest, ATriggerWhileDrainingGivesExactlyOneMoreRun) {
    OutboxWorker worker([]() -> WhatsAppOutbox& { return openWhatsAppOutbox(); }, sender);
    queue("999500000001");
    queue("999500000002");
    int runs = 0;
    int sleepsSeen = 0;
    worker.setRunSetup([&](OutboxRun& run) {
        ++runs;
        run.random = [](int) { return 0; };
        run.sleep = [&](std::chrono::seconds) {
            // Only the first pause, which falls in the first run, sends the triggers. Later pauses
            // simply report that they ended.
            if (++sleepsSeen > 1) return true;
            // Two triggers arrive while the first run drains: both return at once and ask for one rerun.
            worker.trigger([](const std::string&) { return std::string("r"); }, {});
            worker.trigger([](const std::string&) { return std::string("r"); }, {});
            // Both calls came from inside the drain on the same thread, so a trigger that drained
            // or waited here would recurse or hang.
            EXPECT_TRUE(worker.rerunRequested());
            return false;  // the first run is stopped with one row left
        };
    });
    std::vector<std::string> lines;
    worker.addStatusListener([&](const std::string& l) { lines.push_back(l); });
    worker.trigger([](const std::string&) { return std::string("r"); }, {});
    // Two triggers during one drain add a single rerun: 1 + 1 = 2 runs, not 3.
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(store().countPending(), 0);
    // Each run gives three lines: the start, the row sent, and the reason it ended with its count.
    // The first ends as stopped, the second with an empty outbox, both with one sent.
    EXPECT_EQ(lines, (std::vector<std::string>{"جارٍ الإرسال…", "أُرسلت: 999500000001", "أُوقف — أُرسل 1",
                                               "جارٍ الإرسال…", "أُرسلت: 999500000002", "لا رسائل بالانتظار — أُرسل 1"}));
}

TEST_F(OutboxWorkerTest, TheAlertIsOnlyForTooManyFailures) {
    OutboxWorker worker([]() -> WhatsAppOutbox& { return openWhatsAppOutbox(); }, sender);
    worker.setRunSetup([](OutboxRun& run) { run.sleep = [](std::chrono::seconds) { return true; }; });
    std::vector<std::string> alerts;
    const auto alert = [&](const std::string& t) { alerts.push_back(t); };
    queue("999500000001");
    worker.trigger([](const std::string&) { return std::string(); }, {}, alert);
    EXPECT_TRUE(alerts.empty());
    // Three rows are enough for the stop: the first of them fails twice and the next once. The run
    // that emptied the outbox raised no alert.
    for (const char* n : {"999500000002", "999500000003", "999500000004"}) queue(n);
    sender->client->failFor = [](const std::string&) { throw std::runtime_error("x"); };
    worker.trigger([](const std::string&) { return std::string(); }, {}, alert);
    EXPECT_EQ(alerts, (std::vector<std::string>{"توقّف بعد فشلٍ متتابع — تحقّق من الجلسة ثم استأنف — أُرسل 0"}));
    // Not ready: nothing is drained and the status line stays.
    sender->isReady = false;
    worker.trigger([](const std::string&) { return std::string(); }, {}, alert);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(OutboxWorkerTest, TheDailyReportIsQueuedOnceWithItsPdf) {
    OutboxWorker worker([]() -> WhatsAppOutbox& { return openWhatsAppOutbox(); }, sender);
    // The clock stands at 22:30, half an hour past the report time, so the first trigger finds the
    // report due.
    const auto now = localDueTime(Clock::now(), 22, 30);
    worker.setClock([now] { return now; });
    sender->isReady = true;
    // Only the queued report is looked at here: sends fail and each run stops after its first row.
    worker.setRunSetup([](OutboxRun& run) { run.sleep = [](std::chrono::seconds) { return false; }; });
    sender->client->failFor = [](const std::string&) { throw std::runtime_error("held"); };
    std::vector<std::string> days;
    const auto text = [&](const std::string& day) {
        days.push_back(day);
        return std::string("📊 تقرير");
    };
    worker.setReportPdfBuilder([](const std::string&) { return std::optional<std::string>("%PDF-report"); });
    // The Arabic comma and the semicolon both separate recipients, and the leading 00 is dropped
    // from each number.
    const WaSettings settings{{"wa.report_to", "00999500000001، bad; 00999500000002"}, {"wa.report_time", "22:00"}};
    worker.trigger(text, settings);
    const std::string day = localIsoDate(now);
    // The text is built once for its local day, although two people receive it.
    EXPECT_EQ(days, (std::vector<std::string>{day}));
    EXPECT_EQ(store().readReportSentOn(), day);
    const Rows rows = db().query("SELECT to_no, kind, body, file_name, file_path FROM wa_outbox ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);  // the invalid "bad" is skipped
    EXPECT_EQ(rows[0].text("to_no"), "999500000001");
    EXPECT_EQ(rows[1].text("to_no"), "999500000002");
    for (const auto& r : rows) {
        EXPECT_EQ(r.text("kind"), "report");
        EXPECT_EQ(r.text("body"), "📊 تقرير");
        EXPECT_EQ(r.text("file_name"), "daily-report-" + day + ".pdf");
        const auto name = std::filesystem::path(r.text("file_path")).filename().string();
        // The stored file's name starts with the clock's milliseconds, while file_name, checked
        // above, stays plain.
        EXPECT_EQ(name, std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()) +
                            "-daily-report-" + day + ".pdf");
        EXPECT_EQ(std::filesystem::path(r.text("file_path")).parent_path(), whatsAppFilesFolder());
    }
    // Once a day.
    worker.trigger(text, settings);
    // The saved day ends the check early: the second trigger does not even ask for the report's
    // text.
    EXPECT_EQ(days.size(), 1u);
    // With the PDF off the next day's report goes as text.
    const auto tomorrow = now + 24h;
    worker.setClock([tomorrow] { return tomorrow; });
    WaSettings off = settings;
    off["wa.report_pdf"] = "0";
    worker.trigger(text, off);
    // The first day's two rows have a file path, so the 2 counted here are the next day's rows
    // alone.
    EXPECT_EQ(queryInt(db(), "SELECT COUNT(*) FROM wa_outbox WHERE file_path IS NULL AND kind = 'report'"), 2);
}

TEST_F(OutboxWorkerTest, EachStartRemovesFilesOfFinishedRowsOlderThanThirtyDays) {
    const std::string old = filesFile("old.pdf");
    const std::string recent = filesFile("recent.pdf");
    const std::string waiting = filesFile("waiting.pdf");
    // Age is set through created_at; these rows have no sent_at.
    const auto insert = [&](const std::string& file, const char* status, Clock::time_point created) {
        db().execute("INSERT INTO wa_outbox (to_no, body, file_path, status, created_at) VALUES ('999500000001', '', ?, ?, ?)",
                     {file, status, outboxTimeText(created)});
    };
    insert(old, "sent", Clock::now() - 31 * 24h);
    insert(recent, "cancelled", Clock::now() - 2 * 24h);
    // At 40 days this file is old enough to go, but a failed row does not count as finished, so
    // its file must stay.
    insert(waiting, "failed", Clock::now() - 40 * 24h);
    // With the sender not ready nothing is drained, which shows that the clean-up does not depend
    // on a session.
    sender->isReady = false;
    OutboxWorker worker([]() -> WhatsAppOutbox& { return openWhatsAppOutbox(); }, sender);
    worker.trigger([](const std::string&) { return std::string(); }, {});
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(recent));
    EXPECT_TRUE(std::filesystem::exists(waiting));
}

}  // namespace
}  // namespace tesvar
