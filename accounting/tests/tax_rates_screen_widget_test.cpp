/*
 * Runs the tax rates screen and its edit dialog as live Qt widgets over a company database and
 * reads back the texts and buttons a user would see. Building the screen starts a read on another
 * thread, and busy() stays true until its result arrives, so the tests wait on busy() before they
 * look at the table or the buttons. Rows are put in with plain SQL before the screen that must
 * show them is built. The dialog is tested without the screen: its inputs are filled, then
 * result() and build() turn them into a rate.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest/QtTest>

#include <thread>

#include "access/settings/settings_store.h"
#include "accounting/screens/tax_rates_screen.h"
#include "accounting/tests/admin_widget_test_util.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/thread_recording_gateway.h"
#include "ui/widgets/form_controls.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

QStringList taxRatesTexts(QWidget& root) { return testing::shownTexts(root); }

QList<QAbstractButton*> taxRatesPressable(QWidget& root) { return testing::pressableButtons(root); }

using TaxRatesCompany = testing::AdminCompany;

TEST(TaxRatesScreenWidget, ShowsTheEmptyTextThenTheRatesWithTheirKindAndState) {
    TaxRatesCompany c;
    {
        // The inner scope ends this screen before the rows go in; the second screen below then has
        // to read them itself.
        TaxRatesScreen screen(c.store, c.file.context());
        QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
        const QStringList shown = taxRatesTexts(screen);
        EXPECT_TRUE(shown.contains(QString::fromStdString(std::string(TaxRatesScreenState::kEmptyText))));
        EXPECT_TRUE(shown.contains(QString::fromStdString(std::string(TaxRatesScreenState::kNote))));
        EXPECT_TRUE(shown.contains(QStringLiteral("معدل جديد")));
    }
    c.file.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_default) VALUES ('VAT', 'ضريبة القيمة المضافة', 15, 'vat', 1)");
    // This row leaves out is_default and the one above leaves out is_active, so the table's own
    // defaults decide those two flags.
    c.file.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_active) VALUES ('TOB', 'ضريبة التبغ', 100, 'excise', 0)");
    TaxRatesScreen screen(c.store, c.file.context());
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    auto tables = screen.findChildren<QTableWidget*>();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]->rowCount(), 2);
    EXPECT_EQ(tables[0]->horizontalHeaderItem(2)->text(), QStringLiteral("النسبة %"));
    const QStringList shown = taxRatesTexts(screen);
    for (const char* text : {"قيمة مضافة · افتراضي", "انتقائية", "مفعّل", "موقوف", "15", "100"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
}

TEST(TaxRatesScreenWidget, TheListIsReadOffTheUiThreadWhileTheButtonsWait) {
    TaxRatesCompany c;
    c.file.db().execute("INSERT INTO tax_rates (code, name, rate, kind) VALUES ('VAT', 'ضريبة القيمة المضافة', 15, 'vat')");
    testing::ThreadRecordingGateway recorder(c.file.db());
    SettingsStore store(testing::unowned(recorder));
    // Drops what was recorded up to here, so the count and the thread check below concern only the
    // screen's statements.
    recorder.forget();
    TaxRatesScreen screen(store, c.file.context());
    EXPECT_TRUE(screen.busy());
    EXPECT_TRUE(screen.state().loading());
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    ASSERT_EQ(screen.state().rates().size(), 1u);
    EXPECT_GT(recorder.statements(), 0u);
    EXPECT_FALSE(recorder.ranOn(std::this_thread::get_id()));
    screen.reload();
    // Widgets given to deleteLater live on until this event is delivered; without it the search
    // could still find buttons from the earlier drawing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto buttons = taxRatesPressable(screen);
    ASSERT_FALSE(buttons.isEmpty());
    for (auto* b : buttons) EXPECT_FALSE(b->isEnabled()) << b->metaObject()->className() << " " << b->text().toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 60000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto* b : taxRatesPressable(screen)) EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
}

TEST(TaxRatesScreenWidget, TheDialogStartsANewRateAsAnActiveExciseRateAndHandsBackWhatWasTyped) {
    TaxRateDialog dialog(TaxRateEditorState{});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("معدل ضريبة جديد"));
    EXPECT_EQ(dialog.kindInput()->currentText(), QStringLiteral("انتقائية"));
    EXPECT_FALSE(dialog.defaultInput()->value());
    EXPECT_TRUE(dialog.activeInput()->value());
    dialog.codeInput()->setText(QStringLiteral("SUG"));
    dialog.nameInput()->setText(QStringLiteral("المشروبات المحلاة"));
    dialog.rateInput()->setText(QStringLiteral("50"));
    const TaxRateEditorState typed = dialog.result();
    const TaxRate rate = typed.build();
    EXPECT_EQ(rate.code, "SUG");
    EXPECT_DOUBLE_EQ(rate.rate, 50);
    EXPECT_EQ(rate.kind, "excise");
    EXPECT_TRUE(rate.isActive);
    // No id means a rate that has not been stored yet.
    EXPECT_FALSE(rate.id);
}

}  // namespace
}  // namespace tesvar
