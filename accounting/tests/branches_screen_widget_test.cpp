/*
 * Drives the branches screen and its editor dialog as real Qt widgets over a company file. Loading
 * and saving run on worker threads and their results come back through the event loop, so a test
 * waits until busy() or saving() turns false before it reads widgets or the database. Some tests
 * look at what is shown or offered for a given right, others at the timing: which thread runs the
 * statements, which buttons wait, and what happens when the screen is gone before its result. The
 * final test covers the English texts of the administration screens.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest/QtTest>

#include <thread>

#include "access/settings/settings_store.h"
#include "accounting/screens/branches_screen.h"
#include "accounting/tests/admin_widget_test_util.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/thread_recording_gateway.h"
#include "core/text/translation.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

QStringList texts(QWidget& root) { return testing::shownTexts(root); }

QList<QAbstractButton*> pressable(QWidget& root) { return testing::pressableButtons(root); }

// The device code matters because the choice of a branch is stored per device.
struct Company : testing::AdminCompany {
    Company() : AdminCompany("A1B2C3D4") {}
};

TEST(BranchesScreenWidget, AnEmptyListShowsTheStripTheEmptyTextAndTheNote) {
    Company c;
    BranchesScreen screen(c.store, c.file.context());
    // The constructor starts the load. The macro keeps the event loop turning while it waits,
    // which a plain sleep would not do, and 60000 ms is just the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    const QStringList shown = texts(screen);
    EXPECT_TRUE(shown.contains(QStringLiteral("فرع جديد")));
    EXPECT_TRUE(shown.contains(QStringLiteral("تحديث")));
    EXPECT_TRUE(shown.contains(QStringLiteral("0 فرع")));
    EXPECT_TRUE(shown.contains(QString::fromStdString(std::string(BranchesScreenState::kEmptyText))));
    // The note is looked for inside the joined text, because QStringList::contains matches whole
    // entries and the label may hold more than this phrase.
    EXPECT_TRUE(shown.join('\n').contains(QStringLiteral("ترقيم مستقل لكل فرع")));
    EXPECT_TRUE(screen.findChildren<QTableWidget*>().isEmpty());
}

// Choosing the branch this device works in needs no settings.edit right, while adding, editing,
// stopping and restarting do. A stopped branch stays listed with its state, but its radio is
// disabled so that the device cannot be set to it.
TEST(BranchesScreenWidget, WithoutTheRightOnlyTheDeviceChoiceIsOfferedAndOnlyOnActiveBranches) {
    Company c;
    c.file.db().execute("INSERT INTO branches (code, name, is_active) VALUES ('JED', 'جدة', 0)");
    const std::int64_t ryd = c.file.db().execute("INSERT INTO branches (code, name, city) VALUES ('RYD', 'الرياض', 'الرياض')");
    LedgerContext context = c.file.context();
    // Grants every right except settings.edit.
    context.hasPermission = [](std::string_view key) { return key != "settings.edit"; };
    BranchesScreen screen(c.store, context);
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    const QStringList shown = texts(screen);
    for (const char* hidden : {"فرع جديد", "تعديل", "إيقاف", "تشغيل"}) EXPECT_FALSE(shown.contains(QString::fromUtf8(hidden))) << hidden;
    EXPECT_TRUE(shown.contains(QStringLiteral("موقوف")));
    EXPECT_TRUE(shown.contains(QStringLiteral("—")));  // the stopped branch has no city
    auto radios = screen.findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_FALSE(radios[0]->isEnabled());  // JED, stopped
    ASSERT_TRUE(radios[1]->isEnabled());
    radios[1]->click();
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    // The click stores both the id, as text, and the code of the chosen branch.
    EXPECT_EQ(getSetting(c.store, "branch.id"), std::to_string(ryd));
    EXPECT_EQ(getSetting(c.store, "branch.code"), "RYD");
}

TEST(BranchesScreenWidget, TheEditorKeepsTheDialogOpenWithTheErrorUntilTheFieldsAreValid) {
    Company c;
    BranchesScreenState state(c.store, c.file.context());
    state.loadBranchesList();
    BranchEditorDialog dialog(state.editorFor(std::nullopt));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("فرع جديد"));
    ASSERT_EQ(dialog.inputs().size(), 9u);
    // Not blank as typed, but nothing is left of " - " once the code is reduced to letters and
    // digits, so it is refused as missing.
    dialog.inputs()[0]->setText(QStringLiteral(" - "));
    dialog.inputs()[1]->setText(QStringLiteral("الرياض"));
    dialog.save();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.saving(), 60000);
    // Rejected is also the value a QDialog starts with, so this shows that the dialog has not been
    // accepted, not that it was closed.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.errorLabel()->text(), QStringLiteral("الرمز والاسم مطلوبان — والرمز حروفٌ وأرقامٌ بلا فراغ"));
    EXPECT_EQ(dialog.inputs()[1]->text(), QStringLiteral("الرياض"));
    // The second attempt uses the same dialog and needs just the code corrected, as the name typed
    // before is still there. "ryd" is stored as RYD.
    dialog.inputs()[0]->setText(QStringLiteral("ryd"));
    dialog.save();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.saving(), 60000);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(queryInt(c.file.db(), "SELECT COUNT(*) FROM branches WHERE code = 'RYD'"), 1);
}

// Escape with a text typed asks before it is lost and keeps the card when the user stays; untouched, the card
// closes at once.
TEST(BranchesScreenWidget, EscapeWithTypedTextAsksFirst) {
    Company c;
    BranchesScreenState state(c.store, c.file.context());
    state.loadBranchesList();
    for (const bool typed : {false, true}) {
        BranchEditorDialog dialog(state.editorFor(std::nullopt));
        dialog.show();
        std::vector<std::string> asked;
        bool leave = false;
        // Answers in place of the real question, so no message box blocks the test. It captures
        // leave by reference, which lets the later change to true alter the answer of the same
        // callback.
        dialog.askLeave = [&](const std::string& message) {
            asked.push_back(message);
            return leave;
        };
        if (typed) QTest::keyClicks(dialog.inputs()[1], QStringLiteral("Jeddah"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        if (!typed) {
            EXPECT_TRUE(asked.empty());
            EXPECT_FALSE(dialog.isVisible());
            continue;
        }
        EXPECT_EQ(asked, std::vector<std::string>{BranchEditorDialog::kLeaveQuestion});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.inputs()[1]->text(), QStringLiteral("Jeddah"));
        // Saves a picture of the card when TESVAR_SHOT_DIR names a folder; the checks do not
        // depend on it. Pending events are handled first so that the picture shows the typed text.
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
            QCoreApplication::processEvents();
            dialog.grab().save(QString::fromUtf8(dir) + "/branch-card-typed.png");
        }
        leave = true;
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

TEST(BranchesScreenWidget, ReadsAndWritesRunOffTheUiThreadAndTheButtonsWaitForThem) {
    Company c;
    c.file.db().execute("INSERT INTO branches (code, name) VALUES ('RYD', 'الرياض')");
    // Sits between the store and the real gateway and notes the thread of each statement. The
    // screen must be built on this second store, since statements sent through c.store would
    // bypass the recorder.
    testing::ThreadRecordingGateway recorder(c.file.db());
    SettingsStore store(testing::unowned(recorder), "A1B2C3D4");
    // Drops whatever building the store ran on this thread; otherwise it would count against the
    // screen.
    recorder.forget();
    BranchesScreen screen(store, c.file.context());
    EXPECT_TRUE(screen.busy());
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    EXPECT_EQ(screen.state().rows().size(), 1u);
    // Without this check the next one would also pass if nothing had been recorded at all.
    EXPECT_GT(recorder.statements(), 0u);
    EXPECT_FALSE(recorder.ranOn(std::this_thread::get_id()));

    screen.reload();
    // Widgets handed to deleteLater remain children until their deletion event is handled, and
    // findChildren would still return them. Sending that one event type removes them without
    // delivering the load's result, so the screen is still busy when its buttons are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto buttons = pressable(screen);
    ASSERT_GE(buttons.size(), 4);  // new, refresh, the row's radio, edit and stop
    for (auto* b : buttons) EXPECT_FALSE(b->isEnabled()) << b->metaObject()->className() << " " << b->text().toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);

    // Starts a new recording, so that the write behind the radio button is judged apart from the
    // loads before it.
    recorder.forget();
    screen.findChildren<QRadioButton*>().front()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    EXPECT_GT(recorder.statements(), 0u);
    EXPECT_FALSE(recorder.ranOn(std::this_thread::get_id()));
}

// Passes by not crashing. The order matters: the screen is deleted with its load under way, the
// pool then finishes the work, and the last wait runs the event loop until no delivery is pending,
// so a late result has had its chance to reach the deleted screen.
TEST(BranchesScreenWidget, AScreenClosedWhileItLoadsIgnoresTheResult) {
    Company c;
    auto* screen = new BranchesScreen(c.store, c.file.context());
    delete screen;
    WorkerPool::shared().waitIdle();
    QTRY_COMPARE_WITH_TIMEOUT(UiDelivery::pending(), std::size_t{0}, 60000);
}

// Several cases are filled messages with a number or code inside, such as 3 or RYD, which must
// come out unchanged in the English sentence.
TEST(AdminScreensTranslations, TextsAndFilledMessagesHaveTheirEnglishRows) {
    const std::pair<std::string, std::string> cases[] = {
        {"فروع المنشأة", "Company branches"},
        {"3 فرع", "3 branches"},
        {"الرمز «RYD» مستعمل في فرع آخر", "The code «RYD» is used by another branch"},
        {"ترقيم مستقل لكل جهاز", "Separate numbering per device"},
        {"الرقم 50 مستعمل سلفاً — اختر رقماً أكبر من 120", "The number 50 is already used — choose a number larger than 120"},
        {"رُقّم 3 قيدَ سند: من 57 إلى 59", "Numbered 3 voucher entries: from 57 to 59"},
        {"المعدل مستعمل على 1 صنفاً — عطّله بدل حذفه", "The rate is used on 1 items — stop it instead of deleting it"},
        {"نسبة غير معقولة", "Unreasonable rate"},
    };
    setUiLanguage("en");
    for (const auto& [arabic, english] : cases) EXPECT_EQ(tr(arabic), english) << arabic;
    // The language outlives this test, so it is set back for those that follow. The loop uses
    // EXPECT rather than ASSERT, which would return at the first mismatch and skip this line.
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
