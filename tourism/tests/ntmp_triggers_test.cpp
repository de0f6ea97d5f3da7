// The automatic upload, the daily check and its question, the waiting summary, and the texts of a run's
// outcome, over a real company file and the fake ministry.

#include <gtest/gtest.h>

#include <map>

#include "tourism/ntmp/ntmp_triggers.h"
#include "tourism/tests/upload_fixture.h"

namespace tesvar {
namespace {

using testing::FakeRoute;
using testing::UploadCompany;

// Each row but "uploads" breaks one condition and leaves the rest in order, so a failure points at
// the condition named in the row. Every row gets its own company, since the setups change
// settings, tables and the fake ministry's reachability.
TEST(NtmpTick, EachConditionStopsTheTickInItsOrder) {
    struct Case {
        const char* name;
        std::function<void(UploadCompany&)> setup;
        bool guard;
        int notified;  // -1: never called
    };
    const std::vector<Case> cases = {
        {"off", [](UploadCompany& c) { c.settings["ntmp.enabled"] = "0"; }, true, -1},
        {"manual only", [](UploadCompany& c) { c.settings["ntmp.auto"] = "0"; }, true, -1},
        {"module off", [](UploadCompany&) {}, false, -1},
        {"nothing waits", [](UploadCompany& c) { c.db->execute("DELETE FROM journal_lines"); }, true, -1},
        {"no gateway", [](UploadCompany& c) { c.reachable = false; }, true, -1},
        {"uploads", [](UploadCompany&) {}, true, 2},
        {"a broken file", [](UploadCompany& c) { c.db->execute("DROP TABLE ntmp_docs"); }, true, -1},
    };
    for (const Case& k : cases) {
        UploadCompany c;
        c.sale("2025-03-10", 100);
        c.sale("2025-03-11", 200);
        // Runs after the two sales, so it can delete their lines, and before service(), so that
        // changed settings are in place when the service is built.
        k.setup(c);
        auto service = c.service();
        // Starts at -1 so that a callback that never came can be told from one that came with 0.
        int notified = -1;
        // With ntmp_docs dropped the tick still has to return normally: nothing here catches an
        // exception, so one that escaped would fail the test.
        autoUploadTick(*service, [&] { return k.guard; }, [&](int n) { notified = n; });
        EXPECT_EQ(notified, k.notified) << k.name;
        // A stopped tick must not have sent even a test batch, hence the check on the requests
        // themselves and not just on the callback.
        if (k.notified < 0) EXPECT_TRUE(c.ministry.requests(FakeRoute::submit).empty()) << k.name;
    }
    EXPECT_EQ(ntmpUploadedToast(2), "رُفعت قيود 2 يوم إلى وزارة السياحة");
}

TEST(NtmpSummary, TheEarliestDayAndWhyItWaits) {
    // Two branches, each its own facility; the day 03-10 waits in both and counts once.
    UploadCompany c;
    c.db->execute("INSERT INTO branches (id, code, name, is_active) VALUES (2, 'B2', 'المطعم', 1)");
    c.ministry.addFacility("F-2", "S2");
    c.card(2, "F-2", "S2");
    const auto a = c.journal("2025-03-10", "A", "", "", 1);
    c.line(a, 1, 7, 10, 0, "", 1);
    c.line(a, 2, 40, 0, 10, "", 2);
    const auto b = c.journal("2025-03-10", "B", "", "", 2);
    c.line(b, 3, 7, 10, 0, "", 1);
    c.line(b, 4, 40, 0, 10, "", 2);
    const auto d = c.journal("2025-03-12", "D", "", "", 2);
    c.line(d, 5, 7, 10, 0, "", 1);
    c.line(d, 6, 40, 0, 10, "", 2);
    // Three journals in two branches give two distinct dates, 03-10 and 03-12. No ntmp_docs row
    // exists yet, so the reason is the general one for automatic mode.
    EXPECT_EQ(ntmpWaitingSummary(*c.service()), (NtmpWaitingSummary{2, "2025-03-10", "ينتظر الجولة القادمة"}));
    c.settings["ntmp.auto"] = "0";
    // The count and the first day do not depend on the mode; turning automatic upload off changes
    // the reason.
    EXPECT_EQ(ntmpWaitingSummary(*c.service()).reason, "الرفع التلقائي مطفأ — يُرفع بزرّ «إرسال»");
    c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status, hold_reason) VALUES (1, '2025-03-10', 'held', ' سبب ')");
    // A reason stored for the earliest day goes before the general one, even with automatic upload
    // still off, and it is shown trimmed.
    EXPECT_EQ(ntmpWaitingSummary(*c.service()), (NtmpWaitingSummary{2, "2025-03-10", "سبب"}));
    // A changed day waits too, whatever its lines.
    c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status, hold_reason) VALUES (2, '2025-03-01', 'changed', 'عُدّل')");
    // 03-01 has no journal lines at all, yet its changed row adds a third day. Being the earliest,
    // it also supplies the reason.
    EXPECT_EQ(ntmpWaitingSummary(*c.service()), (NtmpWaitingSummary{3, "2025-03-01", "عُدّل"}));
    c.settings["ntmp.enabled"] = "0";
    // Switched off, the summary is the default value, although the rows and lines of the steps
    // above are still there.
    EXPECT_EQ(ntmpWaitingSummary(*c.service()), NtmpWaitingSummary{});

    // Without a card: the days of every line, and why the branch cannot upload.
    UploadCompany none(false);
    none.sale("2025-03-10", 100);
    none.sale("2025-03-11", 200);
    none.sale("2025-03-20", 300);  // today
    // Three days have lines, but 03-20 has not ended, so two are counted.
    EXPECT_EQ(ntmpWaitingSummary(*none.service()), (NtmpWaitingSummary{2, "2025-03-10", kNtmpNoFacility}));
}

TEST(NtmpQuestionTexts, TheQuestionNamesCountFirstDayAndReason) {
    const NtmpQuestion q = ntmpQuestion({3, "2025-03-10", "ينتظر الجولة القادمة"});
    EXPECT_EQ(q.title, "لم يُرسل إلى وزارة السياحة");
    EXPECT_EQ(q.text, "لم يُرسل 3 يوماً — أقدمها 2025-03-10\nالسبب: ينتظر الجولة القادمة");
    EXPECT_EQ(q.later, "لاحقاً");
    EXPECT_EQ(q.open, "افتح رفع القيود");
    // The translator wraps what it is given in angle brackets, which shows where the text is cut:
    // the sentence, the word for the reason and the reason itself are translated separately, while
    // the line break and the colon stay outside.
    const NtmpQuestion en = ntmpQuestion({1, "2025-03-10", "x"}, [](const std::string& t) { return "<" + t + ">"; });
    EXPECT_EQ(en.text, "<لم يُرسل 1 يوماً — أقدمها 2025-03-10>\n<السبب>: <x>");
}

// The daily check with its hooks inline, the preferences in a map.
struct DailyCheck {
    // The company is held by reference and the preferences live in this struct, so calling run()
    // several times acts like several starts of the program over the same file.
    UploadCompany& c;
    std::map<std::string, std::string> prefs;
    bool shown = true, ready = true;
    int asked = 0, opened = 0, toasted = 0;
    bool answer = false;
    std::string today = "2025-03-20";
    std::string identity = "/files/a.db";
    std::string companyName = "فندق";
    int done = 0;

    void run() {
        // The hooks are rebuilt for each run. The date and both marker keys are taken at that
        // moment, so a test changes today or identity first and then calls run().
        NtmpDailyCheckHooks h;
        h.shown = [this] { return shown; };
        h.ready = [this] { return ready; };
        h.service = [this] { return std::shared_ptr<NtmpService>(c.service()); };
        h.readPreference = [this](const std::string& key) -> std::optional<std::string> {
            // A key that was not written gives nullopt and not an empty string, so "no marker"
            // stays distinct from a stored value.
            const auto it = prefs.find(key);
            return it == prefs.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        h.writePreference = [this](const std::string& key, const std::string& value) { prefs[key] = value; };
        h.today = today;
        // The marker is keyed by the file's identity, so two companies with the same name do not
        // silence each other.
        h.markerKey = ntmpAlertKey("ntmp.alerted_on:", identity);
        h.legacyMarkerKey = std::string("ntmp.alerted_on:") + companyName;
        h.toastSent = [this](int) { ++toasted; };
        h.ask = [this](const NtmpWaitingSummary&) {
            ++asked;
            return answer;
        };
        h.openUploadedDays = [this] { ++opened; };
        // done counts finished checks, whether or not a question was asked.
        runNtmpDailyCheck(std::move(h), [this] { ++done; });
    }
};

TEST(NtmpDailyCheckRun, AsksOncePerCompanyFileAndDay) {
    UploadCompany c;
    c.settings["ntmp.auto"] = "0";  // nothing uploads, so the days keep waiting
    c.sale("2025-03-10", 100);
    DailyCheck check{c};
    check.run();
    EXPECT_EQ(check.asked, 1);
    EXPECT_EQ(check.done, 1);
    // The marker is written although the answer was "later", which is why the next run on the same
    // day stays silent.
    EXPECT_EQ(check.prefs.at(ntmpAlertKey("ntmp.alerted_on:", "/files/a.db")), "2025-03-20");
    check.run();  // «لاحقاً» holds for the rest of the day
    EXPECT_EQ(check.asked, 1);
    // Another file of the same name has its own day.
    check.identity = "/files/b.db";
    // The new identity leads to a key with no value yet, so the question comes again on the same
    // date.
    check.run();
    EXPECT_EQ(check.asked, 2);
    // The next day asks again; «افتح رفع القيود» opens the uploaded days.
    check.today = "2025-03-21";
    check.answer = true;
    check.run();
    EXPECT_EQ(check.asked, 3);
    EXPECT_EQ(check.opened, 1);
    // Four runs, four completions: the silent second run reports its end as well.
    EXPECT_EQ(check.done, 4);
    EXPECT_TRUE(c.ministry.requests(FakeRoute::submit).empty());
}

TEST(NtmpDailyCheckRun, TheOldMarkerUnderTheCompanyNameIsReadOnce) {
    UploadCompany c;
    c.settings["ntmp.auto"] = "0";
    c.sale("2025-03-10", 100);
    DailyCheck check{c};
    // The key is the prefix followed by companyName, the form that legacyMarkerKey takes in run().
    check.prefs["ntmp.alerted_on:فندق"] = "2025-03-20";
    check.run();
    EXPECT_EQ(check.asked, 0);
    // A match on the old key is copied to the file's own key, so later runs no longer depend on
    // the name.
    EXPECT_EQ(check.prefs.at(ntmpAlertKey("ntmp.alerted_on:", "/files/a.db")), "2025-03-20");
    check.identity = "/files/b.db";  // the old marker holds for each file of the name until it has its own
    check.run();
    EXPECT_EQ(check.asked, 0);
    check.today = "2025-03-21";
    check.run();
    // The old marker still says 03-20, which no longer equals today, so it does not hold the
    // question back.
    EXPECT_EQ(check.asked, 1);
}

TEST(NtmpDailyCheckRun, NothingIsAskedWithoutTheRightOrWhenNothingWaits) {
    UploadCompany c;
    c.sale("2025-03-10", 100);
    DailyCheck check{c};
    check.ready = false;  // no ntmp.send, or the module off
    check.run();
    EXPECT_EQ(check.asked, 0);
    // A check that was not ready leaves no marker; otherwise the day would count as asked and the
    // user would hear nothing once the right is there.
    EXPECT_TRUE(check.prefs.empty());
    EXPECT_EQ(check.done, 1);
    // Automatic upload sends the day; nothing is left to ask about and the preference stays untouched.
    check.ready = true;
    check.run();
    EXPECT_EQ(check.toasted, 1);
    EXPECT_EQ(check.asked, 0);
    EXPECT_TRUE(check.prefs.empty());
    EXPECT_EQ(c.status("2025-03-10"), "sent");
    // A shell gone from the screen is never asked.
    c.sale("2025-03-11", 200);
    c.settings["ntmp.auto"] = "0";
    // A day waits and no marker is stored, so the missing shell is the one thing that stops the
    // question; the check still reports its end.
    check.shown = false;
    check.run();
    EXPECT_EQ(check.asked, 0);
    EXPECT_EQ(check.done, 3);
}

// ---- Texts ----

TEST(NtmpOutcomeTexts, HeadlinesAndToastsFollowTheRun) {
    struct Case {
        NtmpRunResult r;
        std::string headline;
        bool green;
        std::string toast;
        bool error;
    };
    // Builds a result from its counters, in the order sent, held, failed, changed; the cut flag
    // defaults to false.
    const auto run = [](int sent, int held, int failed, int changed, bool cut = false) {
        NtmpRunResult r;
        r.sent = sent;
        r.held = held;
        r.failed = failed;
        r.changed = changed;
        r.networkCut = cut;
        return r;
    };
    NtmpRunResult message;
    message.message = kNtmpNotEnabled;
    // The headline is green when days were sent and nothing else happened. A held day takes the
    // green away but does not make the toast an error, while a failed one does. A network cut
    // replaces the list of counters: with 2 sent and 1 failed, the text names the 2 and says that
    // the rest waits. A message replaces the counters entirely.
    const std::vector<Case> cases = {
        {run(3, 0, 0, 0), "أُرسل 3 يوماً", true, "رُفع 3 يوماً", false},
        {run(3, 1, 0, 0), "أُرسل 3 يوماً · حُجز 1", false, "رُفع 3 يوماً · حُجز 1", false},
        {run(2, 0, 1, 0), "أُرسل 2 يوماً · تعذّر 1", false, "رُفع 2 يوماً · تعذّر 1", true},
        {run(0, 1, 1, 1), "أُرسل 0 يوماً · حُجز 1 · تعذّر 1 · عُدِّل بعد الرفع 1", false,
         "رُفع 0 يوماً · حُجز 1 · تعذّر 1 · عُدِّل بعد الرفع 1", true},
        {run(2, 0, 1, 0, true), "انقطعت الشبكة أثناء الإرسال — أُرسل 2، والباقي ينتظر", false,
         "انقطعت الشبكة أثناء الرفع — رُفع 2، والباقي ينتظر", true},
        {message, kNtmpNotEnabled, false, kNtmpNotEnabled, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ntmpSendHeadline(k.r), k.headline);
        EXPECT_EQ(ntmpSendHeadlineGreen(k.r), k.green) << k.headline;
        EXPECT_EQ(ntmpRunToast(k.r), k.toast);
        EXPECT_EQ(ntmpRunToastIsError(k.r), k.error) << k.toast;
    }
    // A resend concerns one day, so its toast names the date instead of a count, and the third
    // argument is the status the day ended with.
    EXPECT_EQ(ntmpResendToast(run(1, 0, 0, 0), "2025-03-10", "sent"), "رُفع 2025-03-10");
    EXPECT_FALSE(ntmpResendToastIsError(run(1, 0, 0, 0), "sent"));
    EXPECT_EQ(ntmpResendToast(run(0, 1, 0, 0), "2025-03-10", "held"), "لم يُرفع — راجع السبب");
    EXPECT_TRUE(ntmpResendToastIsError(run(0, 1, 0, 0), "held"));
    // The run's message wins over the status of the day.
    EXPECT_EQ(ntmpResendToast(message, "2025-03-10", "pending"), kNtmpNotEnabled);
    // With nothing waiting, the missing connection is not mentioned; it matters from the first
    // waiting day on.
    EXPECT_EQ(ntmpWaitingText(0, false), "لا أيام تنتظر الرفع");
    EXPECT_EQ(ntmpWaitingText(4, true), "4 يوماً ينتظر");
    EXPECT_EQ(ntmpWaitingText(4, false), "4 يوماً ينتظر — لا وصول إلى الوزارة");
}

TEST(NtmpOutcomeTexts, OneLabelPerStatusOnBothScreens) {
    // A day with no status reads like a pending one, so a screen can pass an empty string for a
    // day without a row.
    const std::vector<std::tuple<const char*, const char*, NtmpTone>> cases = {
        {"sent", "مرفوع", NtmpTone::green},         {"held", "محجوز", NtmpTone::amber},
        {"rejected", "مرفوض", NtmpTone::red},       {"failed", "تعذّر", NtmpTone::red},
        {"empty", "بلا قيود", NtmpTone::grey},      {"changed", "عُدِّل بعد الرفع", NtmpTone::red},
        {"pending", "ينتظر", NtmpTone::grey},       {"", "ينتظر", NtmpTone::grey},
    };
    for (const auto& [status, label, tone] : cases) {
        EXPECT_EQ(ntmpStatusLabel(status), label) << status;
        EXPECT_EQ(ntmpStatusTone(status), tone) << status;
    }
}

}  // namespace
}  // namespace tesvar
