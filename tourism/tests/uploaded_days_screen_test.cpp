// The uploaded-days screen, the send result dialog and the mapping screen's «إرسال» as widgets, offscreen,
// over a real company file and the fake ministry.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <set>

#include "tourism/ntmp/ntmp_triggers.h"
#include "tourism/screens/account_mapping_screen.h"
#include "tourism/screens/ntmp_send_result_dialog.h"
#include "tourism/screens/uploaded_days_screen.h"
#include "tourism/tests/upload_fixture.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/toolbars.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::FakeRoute;
using testing::UploadCompany;

// Test company whose `rights` set decides what the signed-in user may do. Members are destroyed in
// reverse order, so `window` deletes the screens it owns before `rights` and the base's database
// go away.
struct DaysCompany : UploadCompany {
    std::set<std::string> rights{"ntmp.send"};
    QWidget window;
    std::shared_ptr<UploadedDaysState> state() {
        // The lambda looks in `rights` whenever it is called, so a test changes permissions by
        // editing the set. It holds `this`, so a state must not be asked about rights after its
        // DaysCompany is gone.
        return std::make_shared<UploadedDaysState>(
            db, settings, [this](std::string_view key) { return rights.count(std::string(key)) != 0; }, serviceOptions());
    }
    // Drains the message area and returns each toast as its text and error flag, in display order.
    // A second call therefore sees only newer toasts, and a call with its result ignored clears
    // what came before.
    std::vector<std::pair<std::string, bool>> toasts() {
        std::vector<std::pair<std::string, bool>> out;
        MessageArea* area = MessageArea::of(&window);
        // Text and flag are copied out before advance(), because the pointer from current()
        // describes only the toast now showing.
        while (const ToastMessage* t = area->current()) {
            out.emplace_back(t->text, t->error);
            area->advance();
        }
        return out;
    }
};

// Waits up to 30 seconds for the screen's background work. Call it after building a screen or
// starting an upload, before reading rows or labels.
void settle(UploadedDaysScreen& screen) { QTRY_VERIFY_WITH_TIMEOUT(!screen.working(), 30000); }

QString text(QWidget& w, const QString& name) {
    auto* l = w.findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

TEST(UploadedDaysView, ListsTheDaysWithTheirLabelsAndOffersButtonsByRightAndStatus) {
    // Covers seven statuses in one list. The sale on 10 March gets no document row here, while the
    // last inserted row belongs to branch 9.
    DaysCompany c;
    c.sale("2025-03-10", 100);
    c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status, hold_reason, request_id) VALUES "
                  "(1, '2025-03-01', 'sent', NULL, 'req-9'), (1, '2025-03-02', 'held', 'سبب', NULL), "
                  "(1, '2025-03-03', 'changed', 'عُدّل', NULL), (1, '2025-03-04', 'empty', NULL, NULL), "
                  "(1, '2025-03-05', 'failed', 'x', NULL), (1, '2025-03-06', 'rejected', 'y', NULL), "
                  "(1, '2025-03-07', 'pending', NULL, NULL), (9, '2025-03-08', 'held', NULL, NULL)");
    auto* screen = new UploadedDaysScreen(c.state(), &c.window);
    settle(*screen);
    // Eight equals the number of inserted documents: seven for branch 1 and one for branch 9.
    EXPECT_EQ(screen->state().rows.size(), 8u);
    // The default range spans 60 days: 12 left in January, 28 in February and 20 in March.
    EXPECT_EQ(screen->state().from, "2025-01-19");
    EXPECT_EQ(screen->state().to, "2025-03-20");
    EXPECT_EQ(text(*screen, "status-1-2025-03-01"), QString::fromUtf8("مرفوع"));
    EXPECT_EQ(text(*screen, "status-1-2025-03-03"), QString::fromUtf8("عُدِّل بعد الرفع"));
    EXPECT_EQ(text(*screen, "status-1-2025-03-07"), QString::fromUtf8("ينتظر"));
    // Sent, changed and empty days offer no resend button.
    for (const char* day : {"2025-03-01", "2025-03-03", "2025-03-04"})
        EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("resend-1-%1").arg(day)), nullptr) << day;
    // Held, failed, rejected and pending days do. Button names carry branch and date, so one day
    // in two branches stays distinct.
    for (const char* day : {"2025-03-02", "2025-03-05", "2025-03-06", "2025-03-07"})
        EXPECT_NE(screen->findChild<QPushButton*>(QStringLiteral("resend-1-%1").arg(day)), nullptr) << day;
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("upload")), nullptr);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("retryHeld")), nullptr);
    EXPECT_EQ(text(*screen, "waiting"), QString::fromUtf8("1 يوماً ينتظر"));
    // Five minutes in milliseconds, 300000.
    EXPECT_EQ(screen->recountTimer()->interval(), 5 * 60 * 1000);
    EXPECT_TRUE(screen->recountTimer()->isActive());
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("disabledNote")), nullptr);

    // Without ntmp.send: the list, no upload buttons.
    c.rights.clear();
    auto* readOnly = new UploadedDaysScreen(c.state(), &c.window);
    settle(*readOnly);
    EXPECT_EQ(readOnly->findChild<QWidget*>(QStringLiteral("upload")), nullptr);
    EXPECT_EQ(readOnly->findChild<QWidget*>(QStringLiteral("retryHeld")), nullptr);
    EXPECT_TRUE(readOnly->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^resend-"))).isEmpty());
    // The state refuses the upload by itself, so the rule holds even if a caller gets past the
    // hidden buttons.
    EXPECT_THROW(readOnly->state().upload(false), BusinessRuleError);
}

TEST(UploadedDaysView, UploadsTellTheirOutcomeAndAResendSendsTheChosenDay) {
    DaysCompany c;
    c.sale("2025-03-09", 100);
    c.sale("2025-03-10", 200);
    c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status, hold_reason) VALUES "
                  "(1, '2025-03-09', 'rejected', 'r'), (1, '2025-03-10', 'rejected', 'r')");
    auto* screen = new UploadedDaysScreen(c.state(), &c.window);
    settle(*screen);
    // Discards anything shown while loading, so the next comparison sees the upload's toast alone.
    c.toasts();
    // Nothing waits automatically: both days are refused ones.
    screen->uploadWaiting(false);
    settle(*screen);
    EXPECT_EQ(c.toasts(), (std::vector<std::pair<std::string, bool>>{{"رُفع 0 يوماً", false}}));
    // «أعد الرفع» of the later day sends exactly it.
    std::string asked;
    // Replaces the confirmation question, which would otherwise need a user's answer. It records
    // the day asked about and agrees.
    screen->confirmResend = [&asked](const std::string& day) {
        asked = day;
        return true;
    };
    screen->findChild<QPushButton*>(QStringLiteral("resend-1-2025-03-10"))->click();
    settle(*screen);
    EXPECT_EQ(asked, "2025-03-10");
    // U+2066 and U+2069 isolate the date as left-to-right text, so its parts keep their order
    // inside the Arabic sentence.
    EXPECT_EQ(c.toasts(), (std::vector<std::pair<std::string, bool>>{{"رُفع \u20662025-03-10\u2069", false}}));
    EXPECT_EQ(c.status("2025-03-10"), "sent");
    // The earlier day must stay refused, which shows that the resend did not sweep up other days.
    EXPECT_EQ(c.status("2025-03-09"), "rejected");
    // held() grows by three for each uploaded day in this test: 3 after the resend, 6 after the
    // retry below.
    EXPECT_EQ(c.held().size(), 3u);
    EXPECT_EQ(text(*screen, "status-1-2025-03-10"), QString::fromUtf8("مرفوع"));
    // «أعد المحجوز» takes the refused day too.
    screen->uploadWaiting(true);
    settle(*screen);
    EXPECT_EQ(c.toasts(), (std::vector<std::pair<std::string, bool>>{{"رُفع 1 يوماً", false}}));
    EXPECT_EQ(c.held().size(), 6u);
    EXPECT_EQ(text(*screen, "waiting"), QString::fromUtf8("لا أيام تنتظر الرفع"));
    // A resend that does not get through is an error toast.
    c.db->execute("INSERT INTO journals (id, doc_no, doc_date, branch_id) VALUES (900, 'U', '2025-03-11', 1)");
    // Account 600 is the one meant to have no mapping. The two lines carry 10 on opposite sides,
    // so the entry balances and the missing mapping is left as the reason for the hold.
    c.account(600, "5999", "بلا مطابقة");
    c.line(900, 901, 600, 10, 0, "", 1);
    c.line(900, 902, 40, 0, 10, "", 2);
    // Called directly rather than through a button; no document was inserted for this day
    // beforehand, yet its status is held afterwards.
    screen->resendDay(1, "2025-03-11");
    settle(*screen);
    EXPECT_EQ(c.toasts(), (std::vector<std::pair<std::string, bool>>{{"لم يُرفع — راجع السبب", true}}));
    EXPECT_EQ(c.status("2025-03-11"), "held");
}

TEST(UploadedDaysView, OffStillListsAndCountsNothing) {
    DaysCompany c;
    // The mapping test uploads this same sale, so the zero count below comes from the switch and
    // not from a lack of data.
    c.settings["ntmp.enabled"] = "0";
    c.sale("2025-03-10", 100);
    auto* screen = new UploadedDaysScreen(c.state(), &c.window);
    settle(*screen);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("disabledNote")), nullptr);
    EXPECT_NE(screen->findChild<EmptyStateView*>(QStringLiteral("emptyView")), nullptr);
    EXPECT_EQ(text(*screen, "waiting"), QString::fromUtf8("لا أيام تنتظر الرفع"));
    EXPECT_TRUE(c.resolved.empty());  // no probe without waiting days
}

// Builds the dialog from a hand-made result, without running an upload.
TEST(SendResultDialogView, HeadlineTableHintAndLog) {
    DaysCompany c;
    NtmpRunResult r;
    // Two sent days against one sent row below: the headline must take its numbers from the
    // result, not count the table.
    r.sent = 2;
    r.held = 1;
    c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status, lines, total_debit, hold_reason, request_id) VALUES "
                  "(1, '2025-03-09', 'sent', 3, 1150, NULL, 'req-7'), (1, '2025-03-10', 'held', 0, 0, 'سبب الحجز', NULL)");
    const Rows rows = c.db->query("SELECT * FROM ntmp_docs ORDER BY doc_date");
    int opened = 0;
    NtmpSendResultDialog dialog(r, rows, [&opened] { ++opened; });
    EXPECT_EQ(text(dialog, "headline"), QString::fromUtf8("أُرسل 2 يوماً · حُجز 1"));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("headline"))->styleSheet().contains(QStringLiteral("#9a3b2e")));
    EXPECT_EQ(text(dialog, "status-2025-03-09"), QString::fromUtf8("مرفوع"));
    EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("hint")), nullptr);
    auto* log = dialog.findChild<QPushButton*>(QStringLiteral("log"));
    ASSERT_NE(log, nullptr);
    log->click();
    // Polls, so the callback may also run after click() has returned.
    QTRY_COMPARE(opened, 1);

    NtmpRunResult clean;
    clean.sent = 1;
    // No held day turns the headline green. Without a callback there is no log button, and without
    // rows no table.
    NtmpSendResultDialog green(clean, {});
    EXPECT_TRUE(green.findChild<QLabel*>(QStringLiteral("headline"))->styleSheet().contains(QStringLiteral("#1b6e4b")));
    EXPECT_EQ(green.findChild<QPushButton*>(QStringLiteral("log")), nullptr);
    EXPECT_EQ(green.findChild<QWidget*>(QStringLiteral("days")), nullptr);
    // A result with no counts filled in shows no hint.
    NtmpRunResult none;
    NtmpSendResultDialog noHint(none, {});
    EXPECT_EQ(noHint.findChild<QWidget*>(QStringLiteral("hint")), nullptr);
}

TEST(MappingSendView, SendRunsTheUploadAndShowsTheDaysThatWaited) {
    DaysCompany c;
    c.sale("2025-03-10", 100);
    // Grants ntmp.send and refuses every other right.
    auto state = std::make_shared<AccountMappingState>(
        c.db, c.settings, [](std::string_view key) { return key == "ntmp.send"; }, c.options());
    auto* screen = new AccountMappingScreen(state, nullptr, true, &c.window);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->working(), 30000);
    std::optional<NtmpRunResult> shown;
    Rows shownRows;
    // Takes the place of the result dialog and copies both arguments, so they can be checked after
    // the callback ends.
    screen->showSendResult = [&](const NtmpRunResult& r, const Rows& rows, bool) {
        shown = r;
        shownRows = rows;
    };
    c.toasts();
    screen->sendFromMappingScreen();
    QTRY_VERIFY_WITH_TIMEOUT(shown.has_value(), 30000);
    EXPECT_EQ(shown->sent, 1);
    ASSERT_EQ(shownRows.size(), 1u);
    EXPECT_EQ(shownRows[0].text("status"), "sent");
    EXPECT_EQ(c.held().size(), 3u);
    // The result may arrive before the screen is idle, so idleness is awaited separately before
    // sending again.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->working(), 30000);
    // Nothing left: the explanation names the last sent day.
    shown.reset();
    screen->sendFromMappingScreen();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->working(), 30000);
    EXPECT_FALSE(shown);
    EXPECT_EQ(c.toasts(), (std::vector<std::pair<std::string, bool>>{{"كل الأيام مرفوعة — آخرها \u20662025-03-10\u2069", false}}));
}

}  // namespace
}  // namespace tesvar
