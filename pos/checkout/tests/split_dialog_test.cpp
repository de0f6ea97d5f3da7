/*
 * Drives the split payment dialog with mouse clicks and typed text, then reads its visible labels
 * and its result. Some tests change the dialog's form directly, and then rebuild() must run to
 * bring the widgets in line with it. The result stays empty until a confirm is accepted. The
 * screenshot test changes the application-wide language and direction and sets both to Arabic at
 * the end.
 */
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/text/translation.h"
#include "pos/checkout/screens/split_payment_dialog.h"

namespace tesvar {
namespace {

// Collects the text of the labels not hidden within w, so a label that exists but is hidden does
// not count as shown.
QStringList texts(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w)) out << l->text();
    return out;
}

TEST(SplitPaymentDialog, TypedAmountsRedrawTheFiguresAndConfirmReturnsThePayments) {
    SplitPaymentDialog dialog(100, {"cash", "card", "credit"}, std::nullopt, 0, QColor("#1D5FA8"));
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("split-add-row"), Qt::LeftButton);
    QCoreApplication::processEvents();
    // These pointers are used for the rest of the test, so typing an amount must refresh the
    // labels without recreating the edits.
    QList<QLineEdit*> amounts = dialog.findChildren<QLineEdit*>("split-amount");
    ASSERT_EQ(amounts.size(), 2);
    amounts[0]->selectAll();
    // Arabic-Indic digits as an Arabic keyboard commits them.
    QInputMethodEvent arabic;
    arabic.setCommitString(QString::fromUtf8("٧٠"));
    QCoreApplication::sendEvent(amounts[0], &arabic);
    // 70 of 100 is paid, so 30 stays on credit. No customer was given, which is why the note
    // asking for one appears.
    EXPECT_TRUE(texts(&dialog).contains("المتبقي (آجل)"));
    EXPECT_TRUE(texts(&dialog).contains("الفاتورة: آجلة جزئياً"));
    EXPECT_TRUE(texts(&dialog).contains("المتبقي سيُسجَّل ذمة — اختر العميل أولاً وإلا فلا يمكن قيده."));
    amounts[1]->selectAll();
    QTest::keyClicks(amounts[1], "50");
    EXPECT_TRUE(texts(&dialog).contains("الباقي للعميل"));
    // 70 + 50 = 120 against 100 due, so 20.00 goes back to the customer.
    EXPECT_TRUE(texts(&dialog).contains("20.00"));
    EXPECT_TRUE(texts(&dialog).contains("الفاتورة: فورية"));
    QTest::mouseClick(dialog.findChild<QPushButton*>("split-confirm"), Qt::LeftButton);
    ASSERT_TRUE(dialog.result());
    ASSERT_EQ(dialog.result()->size(), 2u);
    EXPECT_EQ((*dialog.result())[1].method, "card");
}

TEST(SplitPaymentDialog, ANegativeRowIsRefusedInTheDialog) {
    SplitPaymentDialog dialog(100, {"cash", "card"}, std::string("زبون"), 0, QColor("#1D5FA8"));
    dialog.show();
    dialog.form().addRow();
    // 105 - 5 equals the 100 due, so a check of the sum alone would accept it; the refusal has to
    // look at each row.
    dialog.form().row(0).amountText = "105";
    dialog.form().row(1).amountText = "-5";
    dialog.rebuild();
    QTest::mouseClick(dialog.findChild<QPushButton*>("split-confirm"), Qt::LeftButton);
    EXPECT_FALSE(dialog.result());
    EXPECT_TRUE(dialog.findChild<QLabel*>("split-error")->isVisible());
}

// Screenshots of the split dialog, Arabic and English (when TESVAR_SHOTS_DIR is set).
TEST(SplitPaymentDialog, Screenshots) {
    const char* dir = std::getenv("TESVAR_SHOTS_DIR");
    if (!dir) GTEST_SKIP();
    for (const std::string lang : {"ar", "en"}) {
        setUiLanguage(lang);
        QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        SplitPaymentDialog dialog(230, {"cash", "card", "check", "transfer", "credit"}, std::nullopt, 45.5,
                                  QColor("#1D5FA8"));
        dialog.form().row(0).amountText = "100";
        dialog.form().addRow();
        dialog.form().row(1).amountText = "80";
        dialog.form().row(1).reference = "4821";
        dialog.rebuild();
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(QString::fromStdString(std::string(dir) + "/checkout-split-" + lang + ".png"));
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
