/*
 * Drives the numbering settings screen and its two dialogs as real Qt widgets over a small company
 * file. The screen loads and switches in the background, so the tests start an action, wait until
 * busy() or counting() clears, and only then read widgets or state. A recording gateway shows
 * which thread ran the SQL. The dialog tests load a screen state themselves and hand it, or an
 * editor made from it, to the dialog.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QtTest>

#include <thread>

#include "access/settings/settings_store.h"
#include "accounting/screens/numbering_settings_screen.h"
#include "accounting/tests/admin_widget_test_util.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/thread_recording_gateway.h"
#include "ui/tests/ui_screens_test_util.h"
#include "core/dates/dates.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

QStringList numberingSettingsTexts(QWidget& root) { return testing::shownTexts(root); }

// Both vouchers are stored without an entry number, which makes them the two that the screen
// counts as unnumbered. Their dates, 1 and 3 May, are what the dialog test filters on. Settings
// are loaded last, before a screen reads the store.
struct NumberingSettingsCompany : testing::AdminCompany {
    NumberingSettingsCompany() : AdminCompany("A1B2C3D4") {
        file.db().execute("INSERT INTO journals (doc_no, doc_date, source_type) VALUES ('R-1', '2025-05-01', 'receipt')");
        file.db().execute("INSERT INTO journals (doc_no, doc_date, source_type) VALUES ('P-1', '2025-05-03', 'payment')");
        loadSettings(store);
    }
};

TEST(NumberingSettingsScreenWidget, ShowsTheSwitchesEveryKindAndTheRenumberingAction) {
    NumberingSettingsCompany c;
    NumberingSettingsScreen screen(c.store, c.file.context(), 1);
    // The constructor only starts the load, so texts and table rows are complete only once busy()
    // is false.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    const QStringList shown = numberingSettingsTexts(screen);
    for (const char* text : {"أرقام المستندات", "ترقيم مستقل لكل جهاز", "ترقيم مستقل لكل فرع", "ترقيم قيود السندات السابقة (2)",
                             "تحديث", "قيد يومية وقيود سندات القبض والصرف", "طلب مطعم"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(shown.join('\n').contains(QStringLiteral("الترقيم مشترك بين كل الأجهزة")));
    auto tables = screen.findChildren<QTableWidget*>();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]->rowCount(), 17);
    EXPECT_EQ(tables[0]->horizontalHeaderItem(2)->text(), QStringLiteral("الرقم التالي"));
}

TEST(NumberingSettingsScreenWidget, ReadsAndSwitchesRunOffTheUiThreadWhileTheControlsWait) {
    testing::RecordedSounds sounds;  // the switch's toast plays no real sound in tests
    NumberingSettingsCompany c;
    // The screen gets its own store on the recorder, so that its statements pass through it.
    testing::ThreadRecordingGateway recorder(c.file.db());
    SettingsStore store(testing::unowned(recorder), "A1B2C3D4");
    loadSettings(store);
    // Loading the settings ran on this thread. Those statements are dropped, or the thread check
    // below would fail because of the test's own work.
    recorder.forget();
    NumberingSettingsScreen screen(store, c.file.context(), 1);
    EXPECT_TRUE(screen.busy());
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    EXPECT_EQ(screen.state().unnumberedVouchers(), 2);
    EXPECT_GT(recorder.statements(), 0u);
    EXPECT_FALSE(recorder.ranOn(std::this_thread::get_id()));

    // Starting again from zero makes the later checks speak for the switch alone and not for the
    // first load.
    recorder.forget();
    // Widgets replaced by the finished load may still await deferred deletion. Deleting them now
    // keeps findChildren from returning old check boxes beside the two current ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto boxes = screen.findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 2);
    boxes[1]->click();  // separate numbering per branch; the row reports it on the next turn of the loop
    // Delivers the row's queued call by hand, so the screen turns busy here without running the
    // whole event loop, which might let the work finish before it can be observed.
    QCoreApplication::sendPostedEvents(boxes[1]->parent(), QEvent::MetaCall);
    ASSERT_TRUE(screen.busy());
    // Clears replaced widgets again, so the loop checks the boxes shown during the work.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto* box : screen.findChildren<QCheckBox*>()) EXPECT_FALSE(box->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    EXPECT_TRUE(screen.state().perBranch());
    EXPECT_EQ(sounds.played(), std::vector<FeedbackSound>{FeedbackSound::success});  // its toast came back
    EXPECT_GT(recorder.statements(), 0u);
    EXPECT_FALSE(recorder.ranOn(std::this_thread::get_id()));
}

TEST(NumberingSettingsScreenWidget, TheRenumberingDialogFollowsTheTypedDate) {
    NumberingSettingsCompany c;
    NumberingSettingsScreenState state(c.store, c.file.context(), 1);
    state.loadNumberingRows();
    RenumberVouchersDialog dialog(state, state.renumberDialog());
    // Before a date is typed the dialog can already run. The bold 1 is the first number to be
    // given, as no journal counter has been stored yet.
    EXPECT_TRUE(dialog.runButton()->isEnabled());
    EXPECT_TRUE(dialog.statusLabel()->text().contains(QStringLiteral("<b>1</b>")));
    dialog.setDateText(QStringLiteral("2024/13/40"));
    EXPECT_FALSE(dialog.runButton()->isEnabled());  // while counting
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.counting(), 60000);
    EXPECT_FALSE(dialog.runButton()->isEnabled());
    EXPECT_TRUE(dialog.statusLabel()->text().contains(QString::fromStdString(invalidDateMessage("2024/13/40"))));
    // Both vouchers are older than 4 May, so the count is zero and the button stays off. From 2
    // May on, one voucher is left and the button returns.
    dialog.setDateText(QStringLiteral("2025-05-04"));
    EXPECT_FALSE(dialog.runButton()->isEnabled());  // while counting
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.counting(), 60000);
    EXPECT_FALSE(dialog.runButton()->isEnabled());
    EXPECT_EQ(dialog.statusLabel()->text(), QStringLiteral("لا قيودَ سنداتٍ بلا رقمٍ منذ هذا التاريخ"));
    dialog.setDateText(QStringLiteral("2025-05-02"));
    EXPECT_FALSE(dialog.runButton()->isEnabled());  // while counting
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.counting(), 60000);
    EXPECT_TRUE(dialog.runButton()->isEnabled());
    EXPECT_EQ(dialog.state().count, 1);
}

TEST(NumberingSettingsScreenWidget, TheEditDialogHandsBackWhatWasTyped) {
    NumberingSettingsCompany c;
    NumberingSettingsScreenState state(c.store, c.file.context(), 1);
    state.loadNumberingRows();
    NumberingEditDialog dialog(state.editorFor(state.rows()[0]));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ترقيم فاتورة مبيعات"));
    EXPECT_EQ(dialog.nextInput()->text(), QStringLiteral("1"));
    dialog.nextInput()->setText(QStringLiteral("200"));
    dialog.prefixInput()->setText(QStringLiteral("INV-"));
    // The result carries the typed texts; the number is still a string here and becomes the
    // integer 200 when the state saves it and its rows are read back.
    const NumberingEditorState typed = dialog.result();
    EXPECT_EQ(typed.nextText, "200");
    EXPECT_EQ(typed.prefix, "INV-");
    ASSERT_TRUE(state.saveEditor(typed));
    EXPECT_EQ(state.rows()[0].prefix, "INV-");
    EXPECT_EQ(state.rows()[0].next_no, 200);
}

}  // namespace
}  // namespace tesvar
