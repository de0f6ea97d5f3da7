// The pre-printed section: switching a template to an overlay seeds its positions, the rows show what
// printing uses, the code's rows come and go with their switch, and the number boxes store only numbers and
// are never rewritten while they have the focus.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "printing/overlay/screens/pre_printed_section.h"

namespace tesvar {
namespace {

class PrePrintedSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUiLanguage("ar");
        t = makePrintTemplate("a4", "invoice", PaperSize::custom);
        t.setOption("paper_w_mm", 241);
        t.setOption("paper_h_mm", 140);
    }
    static std::string textOf(OptionNumberBox* box) { return box->text().toStdString(); }
    PrintTemplate t;
};

TEST_F(PrePrintedSectionTest, SwitchingOnSeedsAndTheRowsShowThePositions) {
    PrePrintedSection s(t);
    s.show();
    EXPECT_TRUE(s.boxesFor("ovl_x_doc_no").empty());  // nothing below the switch while it is off
    s.prePrintedSwitch()->box()->click();
    QApplication::processEvents();  // the switch reports once the click is handled
    EXPECT_TRUE(t.getOptionBool("pre_printed"));
    EXPECT_TRUE(t.hasOption("ovl_x_doc_no"));
    ASSERT_EQ(s.boxesFor("ovl_x_doc_no").size(), 1u);
    EXPECT_EQ(textOf(s.boxesFor("ovl_x_doc_no")[0]), "150");
    EXPECT_EQ(textOf(s.boxesFor("ovl_y_doc_no")[0]), "36");
    EXPECT_EQ(textOf(s.boxesFor("ovl_w_doc_no")[0]), "40");
    EXPECT_EQ(textOf(s.boxesFor("ovl_font_mm")[0]), "3.2");
    EXPECT_EQ(s.boxesFor("ovl_x_row_qty").size(), 1u);
    EXPECT_TRUE(s.boxesFor("ovl_y_row_qty").empty());  // row columns have no Y box
    // Off keeps every position.
    s.prePrintedSwitch()->box()->click();
    QApplication::processEvents();
    EXPECT_FALSE(t.getOptionBool("pre_printed"));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_doc_no"), 150);
}

TEST_F(PrePrintedSectionTest, TheCodeRowsComeWithTheirSwitchAndTwoBoxesShareTheSide) {
    t.setOption("pre_printed", true);
    PrePrintedSection s(t);
    s.show();
    EXPECT_TRUE(s.boxesFor("ovl_qr_mm").empty());
    s.qrSwitch()->box()->click();
    QApplication::processEvents();
    ASSERT_EQ(s.boxesFor("ovl_qr_mm").size(), 2u);
    EXPECT_EQ(textOf(s.boxesFor("ovl_x_qr")[0]), "200");
    EXPECT_EQ(textOf(s.boxesFor("ovl_y_qr")[0]), "100");
    EXPECT_FALSE(t.hasOption("ovl_qr_mm"));  // the defaults shown, nothing stored yet
    OptionNumberBox* side = s.boxesFor("ovl_qr_mm")[0];
    side->setFocus();
    QTest::keyClicks(side, "5");  // "225"
    side->clear();
    QTest::keyClicks(side, "30");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_qr_mm"), 30);
    EXPECT_EQ(textOf(s.boxesFor("ovl_qr_mm")[1]), "30");  // the other box follows
    // Unticking the code's own row switches it off and hides the rows again.
    s.printedBox("qr")->click();
    QApplication::processEvents();
    EXPECT_FALSE(t.getOptionBool("ovl_qr"));
    EXPECT_TRUE(s.boxesFor("ovl_qr_mm").empty());
}

TEST_F(PrePrintedSectionTest, NumberBoxesStoreOnlyNumbersAndKeepTheirTextWhileFocused) {
    t.setOption("pre_printed", true);
    PrePrintedSection s(t);
    s.show();
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    OptionNumberBox* width = s.boxesFor("ovl_w_total")[0];
    width->setFocus();
    width->selectAll();
    QTest::keyClick(width, Qt::Key_Backspace);  // empty: nothing stored, no 0
    EXPECT_EQ(textOf(width), "");
    EXPECT_FALSE(t.hasOption("ovl_w_total"));
    QTest::keyClicks(width, "2.");  // half typed: "2" stored, the box keeps "2."
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_w_total"), 2);
    t.setOption("ovl_w_total", 99);  // changed elsewhere while the box has the focus
    s.syncBoxes();
    EXPECT_EQ(textOf(width), "2.");
    QTest::keyClicks(width, "5");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_w_total"), 2.5);
    width->clear();
    width->clearFocus();  // leaving an empty box shows the stored value again
    EXPECT_EQ(textOf(width), "2.5");
    t.setOption("ovl_w_total", 12);
    s.syncBoxes();
    EXPECT_EQ(textOf(width), "12");
    EXPECT_EQ(optionNumberText(66), "66");
    EXPECT_EQ(optionNumberText(1.05), "1.05");
}

TEST_F(PrePrintedSectionTest, TheBookImageRowAndTheDesignerButton) {
    t.setOption("pre_printed", true);
    t.setOption("ovl_bg_path", "bg_1234.png");
    PrePrintedSection s(t);
    int designed = 0;
    s.openDesigner = [&] {
        ++designed;
        t.setOption("ovl_x_doc_no", 20);  // what the designer changed
    };
    s.show();
    EXPECT_EQ(s.bookImageText()->text().toStdString(), "صورة الدفتر مضبوطة");
    EXPECT_EQ(s.bookImageButton()->text().toStdString(), "تغيير");
    s.bookImageRemove()->click();
    QApplication::processEvents();
    EXPECT_EQ(t.getOptionText("ovl_bg_path"), "");
    EXPECT_EQ(s.bookImageText()->text().toStdString(), "صورة الدفتر الفارغ (للمعاينة فقط — لا تُطبع)");
    EXPECT_EQ(s.bookImageButton()->text().toStdString(), "اختيار");
    EXPECT_EQ(s.bookImageRemove(), nullptr);

    ASSERT_TRUE(s.designerButton());
    EXPECT_EQ(s.designerButton()->text().toStdString(), "صمّم على الشبكة — كورقة إكسل");
    s.designerButton()->click();
    EXPECT_EQ(designed, 1);
    EXPECT_EQ(textOf(s.boxesFor("ovl_x_doc_no")[0]), "20");  // redrawn after the designer
}

}  // namespace
}  // namespace tesvar
