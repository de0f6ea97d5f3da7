#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/text/translation.h"
#include "pos/checkout/screens/totals_panel.h"

namespace tesvar {
namespace {

DocumentLine line(double qty, double price, double vat) {
    DocumentLine l;
    l.item_id = 1;
    l.qty = qty;
    l.price = price;
    l.tax_rate = vat;
    return l;
}

TEST(TotalsPanel, ShowsTheNetDueTenderAndPayButtons) {
    TotalsPanel panel(QColor("#1D5FA8"));
    std::string paid;
    std::string pressed;
    panel.onPaidEdited = [&](const std::string& t) { paid = t; };
    panel.onPay = [&](const std::string& m) { pressed = m; };
    const CartFigures f = computeCartFigures({line(1, 100, 15)}, false, 10, 0);
    panel.display(f, true, "200", {"cash", "card", "credit"}, true);
    EXPECT_EQ(panel.findChild<QLabel*>("pos-totals-net-due")->text(), "103.50");
    EXPECT_EQ(panel.findChild<QLabel*>("pos-paid-remainder")->text(), "96.50");
    QTest::mouseClick(panel.findChild<QPushButton*>("pos-pay-card"), Qt::LeftButton);
    EXPECT_EQ(pressed, "card");
    panel.display(f, true, "50", {"cash"}, false);
    EXPECT_EQ(panel.findChild<QLabel*>("pos-paid-remainder")->text(), "53.50");
    EXPECT_FALSE(panel.findChild<QPushButton*>("pos-pay-cash")->isEnabled());
    EXPECT_FALSE(panel.findChild<QPushButton*>("pos-pay-card"));
    QTest::keyClicks(panel.paidField(), "1");
    EXPECT_EQ(paid, "501");
}

// Screenshots of the totals panel, Arabic and English (when TESVAR_SHOTS_DIR is set).
TEST(TotalsPanel, Screenshots) {
    const char* dir = std::getenv("TESVAR_SHOTS_DIR");
    if (!dir) GTEST_SKIP();
    for (const std::string lang : {"ar", "en"}) {
        setUiLanguage(lang);
        QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        TotalsPanel panel(QColor("#1D5FA8"));
        panel.resize(900, 230);
        const CartFigures f = computeCartFigures({line(1, 100, 15), line(2, 37.5, 15)}, false, 10, 0.05);
        panel.display(f, true, "200", {"cash", "card", "check", "transfer", "credit", "tabby"}, true);
        panel.show();
        QCoreApplication::processEvents();
        panel.grab().save(QString::fromStdString(std::string(dir) + "/checkout-totals-" + lang + ".png"));
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
