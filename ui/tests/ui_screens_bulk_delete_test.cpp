// Bulk runs: how often progress is published, the stop between steps, the dialog that always closes (also
// after a step that throws) and the result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <mutex>
#include <numeric>

#include "core/errors/errors.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/bulk_delete.h"

namespace tesvar {
namespace {

using testing::settleBackground;
using testing::waitUntil;

// Looks among the application's top-level windows, since the tests get no pointer to the dialog
// from runWithProgress. A dialog that is closed but not yet deleted is hidden and so does not
// count; null means none is on screen.
BulkProgressDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<BulkProgressDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

TEST(BulkProgressRules, PublishingInterval) {
    struct Case {
        int count, k;
    };
    // The expected values are count / 20 rounded up: 45 / 20 = 2.25 gives 3, so 45 steps publish
    // 15 times, and 20 to 21 is where the interval first grows.
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{20, 1}, Case{21, 2}, Case{45, 3}, Case{400, 20}, Case{401, 21}})
        EXPECT_EQ(bulkPublishInterval(c.count), c.k) << c.count;
    EXPECT_EQ(bulkPercentText(0, 1), "0%");
    EXPECT_EQ(bulkPercentText(1, 1), "100%");
    EXPECT_EQ(bulkPercentText(1, 3), "33%");
    // More done than the total is capped at 100%.
    EXPECT_EQ(bulkPercentText(5, 3), "100%");
}

TEST(BulkProgressRules, FortyFiveStepsPublishEveryThirdStep) {
    BulkRunState run(45);
    std::vector<int> published;
    // Reads done() inside the notification, so the count must already be updated when the listener
    // is called.
    run.progress().onChange([&] { published.push_back(run.progress().done()); });
    while (run.canRunNext()) run.stepFinished();
    std::vector<int> expected;
    for (int i = 3; i <= 45; i += 3) expected.push_back(i);
    EXPECT_EQ(published, expected);
    EXPECT_EQ(run.result().processed, 45);
    EXPECT_FALSE(run.result().stopped);
}

TEST(BulkProgressRules, StopIsSeenBetweenStepsAndNotifiesOnce) {
    BulkRunState run(45);
    int notified = 0;
    run.progress().onChange([&] { ++notified; });
    for (int i = 0; i < 9; ++i) run.stepFinished();
    run.progress().requestStop();  // during step 10
    run.progress().requestStop();  // a second press changes nothing
    // Step 10 is no multiple of 3, so finishing it below publishes nothing, yet the result still
    // counts it: processed is 10 while the last published count is 9.
    EXPECT_EQ(notified, 3 + 1);    // published at 3, 6, 9, then the stop
    run.stepFinished();            // step 10 finishes
    EXPECT_FALSE(run.canRunNext());
    EXPECT_EQ(run.result().processed, 10);
    EXPECT_TRUE(run.result().stopped);
}

TEST(RunWithProgress, NothingToDoShowsNoDialog) {
    std::optional<BulkResult> result;
    QWidget screen;
    runWithProgress(&screen, [](int) {}, 0, [&](BulkResult r) { result = r; });
    // No wait comes before this check: with a count of 0 the callback must have run before
    // runWithProgress returns.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->processed, 0);
    EXPECT_FALSE(result->stopped);
    EXPECT_EQ(openDialog(), nullptr);
}

TEST(RunWithProgress, OneStepGoesFromZeroToAHundredPercentAndCloses) {
    QWidget screen;
    screen.show();
    std::atomic<bool> release{false};
    std::optional<BulkResult> result;
    // The only step spins on a worker until released, which keeps the dialog at 0% long enough to
    // be read while the UI thread goes on handling events.
    runWithProgress(&screen, [&](int) { while (!release) QThread::msleep(1); }, 1, [&](BulkResult r) { result = r; });
    ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }));
    BulkProgressDialog* dialog = openDialog();
    EXPECT_EQ(dialog->percentLabel()->text(), "0%");
    EXPECT_EQ(dialog->countLabel()->text(), "0 من 1");
    EXPECT_FALSE(dialog->stoppingLabel()->isVisible());
    QString lastPercent, lastCount;
    BulkProgress* seen = nullptr;
    Q_UNUSED(seen);
    // The final texts are taken while the dialog is finishing, because it is already gone from the
    // screen once the result has been seen below.
    QObject::connect(dialog, &QDialog::finished, [&] {
        lastPercent = dialog->percentLabel()->text();
        lastCount = dialog->countLabel()->text();
    });
    release = true;
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(lastPercent, "100%");
    EXPECT_EQ(lastCount, "1 من 1");
    EXPECT_EQ(result->processed, 1);
    EXPECT_FALSE(result->stopped);
    EXPECT_EQ(openDialog(), nullptr);
}

TEST(RunWithProgress, StopDuringTheTenthStepEndsAfterItInOrder) {
    QWidget screen;
    screen.show();
    std::mutex m;
    std::vector<int> ran;
    std::atomic<bool> inTenth{false}, release{false};
    std::optional<BulkResult> result;
    runWithProgress(
        &screen,
        [&](int i) {
            {
                // Steps append from a worker thread; the test reads the list only after the result
                // has arrived.
                std::lock_guard lock(m);
                ran.push_back(i);
            }
            // Indexes start at 0, so 9 is the tenth step. Holding it here fixes the published
            // count at 9, as the interval for 45 steps is 3 and the next publication would come at
            // 12.
            if (i == 9) {
                inTenth = true;
                while (!release) QThread::msleep(1);
            }
        },
        45, [&](BulkResult r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return inTenth.load(); }));
    BulkProgressDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->percentLabel()->text(), "20%") << "9 of 45 published";
    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->stoppingLabel()->isVisible()) << "shown from the moment of the press";
    EXPECT_EQ(dialog->stoppingLabel()->text(), "يُنهي الجزء الحالي…");
    EXPECT_FALSE(dialog->stopButton()->isEnabled()) << "cannot be pressed twice";
    // A QDialog normally rejects itself on Escape. The stop has been requested by now, but the
    // tenth step is still held, so the dialog has to stay.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible()) << "Escape does not end a run";
    release = true;
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->processed, 10);
    EXPECT_TRUE(result->stopped);
    // Indexes 0 to 9 in order: the step in progress at the press is completed and an eleventh
    // never starts.
    std::vector<int> expected(10);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(openDialog(), nullptr);
}

TEST(RunWithProgress, AStepThatThrowsEndsTheRunAndClosesTheDialog) {
    QWidget screen;
    screen.show();
    testing::RecordedSounds sounds;
    std::optional<BulkResult> result;
    runWithProgress(
        &screen,
        [](int i) {
            if (i == 4) throw DbException("تعذّر الحذف");
        },
        30, [&](BulkResult r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    settleBackground();
    // Indexes 0 to 3 finished and the fifth step threw, so it is not counted. A failure is
    // reported through error and leaves stopped false, which is kept for the user's own stop.
    EXPECT_EQ(result->processed, 4);
    EXPECT_FALSE(result->stopped);
    ASSERT_TRUE(result->error);
    // Searches for the message instead of comparing the whole text, since the text form of a
    // DbException puts its type name in front.
    EXPECT_NE(result->error->find("تعذّر الحذف"), std::string::npos);
    EXPECT_EQ(openDialog(), nullptr);
    ASSERT_NE(MessageArea::of(&screen)->current(), nullptr);
    EXPECT_TRUE(MessageArea::of(&screen)->current()->error);
}

TEST(RunWithProgress, AClosedScreenTakesTheDialogWithIt) {
    auto* screen = new QWidget();
    screen->show();
    std::atomic<bool> release{false};
    bool called = false;
    runWithProgress(screen, [&](int) { while (!release) QThread::msleep(1); }, 5, [&](BulkResult) { called = true; });
    ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }));
    // The screen must go before the release, so that a step is still running when its dialog loses
    // its owner.
    delete screen;
    release = true;
    // The step reads release by reference from this function's stack, so the background work has
    // to end before the test returns.
    settleBackground();
    // A callback that must not come cannot be waited for; the short wait gives a late one the
    // chance to show up before the checks.
    QTest::qWait(30);
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tesvar
