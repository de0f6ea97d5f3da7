#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/text/translation.h"
#include "pos/checkout/screens/totals_panel.h"
#include "ui/widgets/feedback.h"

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

TEST(TotalsPanel, QuotationButtonAndProfitTileFollowTheView) {
    TotalsPanel panel(QColor("#1D5FA8"));
    int quotes = 0, profits = 0;
    panel.onQuote = [&] { ++quotes; };
    panel.onProfit = [&] { ++profits; };
    TotalsPanelView v;
    v.figures = computeCartFigures({line(2, 50, 15)}, false, 0, 0);
    v.methods = {"cash"};
    struct Case {
        bool mayQuote;
        std::optional<double> profit;
        bool tileShown;
        QString tileText;
    } const cases[] = {
        {false, std::nullopt, false, {}},  // empty cart, no profit display
        {true, std::nullopt, false, {}},   // lines, but no right or the display off
        {true, 12.5, true, "12.50"},
        {true, -3.25, true, "-3.25"},      // sold under cost: shown as a loss
    };
    for (const Case& c : cases) {
        v.mayQuote = c.mayQuote;
        v.profit = c.profit;
        panel.display(v);
        QPushButton* quote = panel.quoteButton();
        ASSERT_TRUE(quote);
        EXPECT_EQ(quote->text(), trq("عرض سعر"));
        EXPECT_EQ(quote->isEnabled(), c.mayQuote);
        EXPECT_EQ(panel.profitTile()->isVisibleTo(&panel), c.tileShown);
        if (c.tileShown) EXPECT_EQ(panel.findChild<QLabel*>("pos-totals-profit")->text(), c.tileText);
    }
    panel.show();
    QTest::mouseClick(panel.quoteButton(), Qt::LeftButton);
    QTest::mouseClick(panel.profitTile(), Qt::LeftButton);
    EXPECT_EQ(quotes, 1);
    EXPECT_EQ(profits, 1);
    v.mayQuote = false;
    panel.display(v);
    QTest::mouseClick(panel.quoteButton(), Qt::LeftButton);  // a disabled button runs nothing
    EXPECT_EQ(quotes, 1);
}

// The panel folds into the one-line strip only while the on-screen keyboard covers more than 80 logical
// pixels and the focus is outside it; focus entering it unfolds it at once.
TEST(TotalsPanel, FoldsWhileTheKeyboardCoversTheWindow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* outside = new QLineEdit(&window);
    auto* panel = new TotalsPanel(QColor("#1D5FA8"), &window);
    layout->addWidget(outside);
    layout->addWidget(panel);
    TotalsPanelView v;
    v.figures = computeCartFigures({line(1, 100, 15)}, false, 10, 0);
    v.taxEnabled = true;
    v.methods = {"cash"};
    v.displayCode = "USD";
    v.displaySymbol = "$";
    v.displayRate = 3.75;
    panel->display(v);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    outside->setFocus();
    ASSERT_TRUE(outside->hasFocus());

    struct Case {
        double physical, ratio;
        bool folded;
    } const cases[] = {
        {0, 1, false}, {80, 1, false}, {81, 1, true}, {160, 2, false}, {162, 2, true}, {300, 1.5, true}, {0, 2, false},
    };
    auto* strip = panel->findChild<QPushButton*>("pos-folded-total");
    auto* full = panel->findChild<QWidget*>("pos-totals-full");
    ASSERT_TRUE(strip && full);
    for (const Case& c : cases) {
        panel->setKeyboardInset(c.physical, c.ratio);
        EXPECT_EQ(panel->folded(), c.folded) << c.physical << "/" << c.ratio;
        EXPECT_EQ(strip->isVisible(), c.folded);
        EXPECT_EQ(full->isVisible(), !c.folded);
    }
    panel->setKeyboardInset(200, 1);
    ASSERT_TRUE(panel->folded());
    EXPECT_EQ(panel->findChild<QLabel*>("pos-folded-net-due")->text(), "103.50");
    EXPECT_EQ(panel->findChild<QLabel*>("pos-folded-converted")->text(), "27.60 $");
    // The strip follows the cart while folded.
    v.figures = computeCartFigures({line(2, 100, 15)}, false, 10, 0);
    panel->display(v);
    EXPECT_EQ(panel->findChild<QLabel*>("pos-folded-net-due")->text(), "207.00");

    // Pressing the strip takes the focus into the panel: it unfolds and the keyboard stays up.
    QTest::mouseClick(strip, Qt::LeftButton);
    EXPECT_FALSE(panel->folded());
    EXPECT_TRUE(panel->paidField()->hasFocus());
    panel->setKeyboardInset(220, 1);  // the keyboard moving while typing in the panel does not fold it
    EXPECT_FALSE(panel->folded());
    outside->setFocus();  // back to the item entry
    EXPECT_TRUE(panel->folded());
    panel->paidField()->setFocus();  // focus coming in by itself (a tab) unfolds it too
    EXPECT_FALSE(panel->folded());
    outside->setFocus();
    panel->setKeyboardInset(0, 1);  // keyboard gone
    EXPECT_FALSE(panel->folded());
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

        // With the profit tile and the quotation button, then folded under an on-screen keyboard.
        TotalsPanel more(QColor("#1D5FA8"));
        more.resize(1100, 230);
        TotalsPanelView v;
        v.figures = f;
        v.taxEnabled = true;
        v.paidText = "200";
        v.methods = {"cash", "card", "credit"};
        v.keyCaptions = {{"cash", "F9"}, {"card", "F10"}, {"credit", "F6"}};
        v.mayPay = v.mayQuote = v.offerSplit = true;
        v.profit = 41.75;
        more.display(v);
        more.show();
        QCoreApplication::processEvents();
        more.grab().save(QString::fromStdString(std::string(dir) + "/totals-rest-panel-" + lang + ".png"));
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();  // the item entry has it
        more.setKeyboardInset(300, 1);
        more.resize(1100, 60);
        QCoreApplication::processEvents();
        more.grab().save(QString::fromStdString(std::string(dir) + "/totals-rest-folded-" + lang + ".png"));
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
