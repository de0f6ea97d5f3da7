// The overlay designer dialog driven as a user would: a drag on a box, a drag on its edge handle, a double
// click on a cell, the keys, the status line and the overlap badge; cancelling asks first when anything
// changed and then restores the options exactly.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "printing/overlay/overlay_grid.h"
#include "printing/overlay/screens/overlay_designer_dialog.h"
#include "printing/templates/overlay_positions.h"

namespace tesvar {
namespace {

class OverlayDesignerDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUiLanguage("ar");
        QApplication::setLayoutDirection(Qt::RightToLeft);
        t = makePrintTemplate("book", "invoice", PaperSize::custom);
        t.setOption("paper_w_mm", 241);
        t.setOption("paper_h_mm", 140);
        t.setOption("pre_printed", true);
        seedOverlayPositions(t);
    }
    QPoint centreOf(OverlayDesignerDialog& d, const std::string& key) {
        return d.canvas()->boxOf(*d.state().field(key)).center().toPoint();
    }
    PrintTemplate t;
};

TEST_F(OverlayDesignerDialogTest, DragsHandleAndDoubleClickOnTheCanvas) {
    OverlayDesignerDialog d(t);
    d.resize(1400, 800);
    d.show();
    OverlayGridCanvas* canvas = d.canvas();
    const double cw = d.state().cellWidthPx(), ch = d.state().cellHeightPx();

    const QPoint from = centreOf(d, "doc_no");
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, from + QPoint(static_cast<int>(3 * cw), static_cast<int>(2 * ch)));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(static_cast<int>(3 * cw), static_cast<int>(2 * ch)));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_doc_no"), gridMm(62 * 2.54));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_y_doc_no"), gridMm(11 * 25.4 / 6));
    EXPECT_EQ(d.statusLabel()->text().toStdString(), "رقم الفاتورة — BK12 · من اليسار 157.5 مم · من الأعلى 46.6 مم · العرض 40.0 مم");
    EXPECT_TRUE(d.undoButton()->isEnabled());

    // The right-edge handle widens the box by whole cells.
    const QRectF box = canvas->boxOf(*d.state().field("doc_no"));
    const QPoint edge(static_cast<int>(box.right()) - 1, static_cast<int>(box.center().y()));
    QTest::mousePress(canvas, Qt::LeftButton, {}, edge);
    QTest::mouseMove(canvas, edge + QPoint(static_cast<int>(2 * cw), 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, edge + QPoint(static_cast<int>(2 * cw), 0));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_w_doc_no"), gridMm(18 * 2.54));

    // Select a hidden field in the list, double-click its cell.
    d.printedBox("doc_time")->click();  // shown and selected
    d.printedBox("doc_time")->click();  // hidden again, still selected
    EXPECT_FALSE(t.getOptionBool("ovl_on_doc_time"));
    const QPoint cell(static_cast<int>(OverlayDesignerState::kGridLeftPx + 4.5 * cw), static_cast<int>(OverlayDesignerState::kGridTopPx + 3.5 * ch));
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, cell);
    EXPECT_TRUE(t.getOptionBool("ovl_on_doc_time"));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_doc_time"), gridMm(4 * 2.54));

    // A press outside every box clears the selection.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() - 5, canvas->height() - 5));
    EXPECT_FALSE(d.state().selectedKey().has_value());
}

TEST_F(OverlayDesignerDialogTest, KeysBadgeAndCancel) {
    const std::string original = t.options.dump();
    OverlayDesignerDialog d(t);
    d.show();
    EXPECT_EQ(d.overlapBadge()->text().toStdString(), "لا تراكب بين الخانات");
    d.state().select("doc_no");
    QTest::keyClick(&d, Qt::Key_Down);
    QTest::keyClick(&d, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_y_doc_no"), gridMm(10 * 25.4 / 6));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_w_doc_no"), gridMm(17 * 2.54));
    // Onto partner_name's line and place: the badge counts the pair.
    t.setOption("ovl_x_doc_no", 140);
    t.setOption("ovl_y_doc_no", 44);
    d.refresh();
    EXPECT_EQ(d.overlapBadge()->text().toStdString(), "1 خانة متراكبة");
    QTest::keyClick(&d, Qt::Key_Z, Qt::ControlModifier);  // back to before the wider width: the move down stays
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_y_doc_no"), gridMm(10 * 25.4 / 6));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_w_doc_no"), 40);

    // Cancelling with changes asks first; "no" keeps the dialog and the changes.
    int asked = 0;
    bool answer = false;
    d.askDiscard = [&] {
        ++asked;
        return answer;
    };
    d.cancelButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(t.options.dump(), original);
    answer = true;
    d.cancelButton()->click();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(t.options.dump(), original);
}

TEST_F(OverlayDesignerDialogTest, CancelWithoutChangesAsksNothingAndDoneKeeps) {
    {
        OverlayDesignerDialog d(t);
        int asked = 0;
        d.askDiscard = [&] { return ++asked, true; };
        d.show();
        d.cancelButton()->click();
        EXPECT_EQ(asked, 0);
    }
    OverlayDesignerDialog d(t);
    d.show();
    d.state().select("total");
    QTest::keyClick(&d, Qt::Key_Delete);
    d.doneButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(t.getOptionBool("ovl_on_total", true));
}

TEST_F(OverlayDesignerDialogTest, TheBookImageSwitchIsThereOnlyWithAnImage) {
    {
        OverlayDesignerDialog d(t);
        d.show();
        EXPECT_FALSE(d.bookImageSwitch()->isVisible());
    }
    t.setOption("ovl_bg_path", "bg_1.png");
    OverlayDesignerDialog d(t);
    d.show();
    d.setBookImage("/no/such/file.png");  // gone: nothing shown, no error
    EXPECT_TRUE(d.bookImageSwitch()->isVisible());
    d.bookImageSwitch()->click();
    EXPECT_FALSE(d.state().showBookImage);
    EXPECT_FALSE(d.state().canUndo());  // not an undo step
}

TEST_F(OverlayDesignerDialogTest, TheFieldPanelOfTheSelection) {
    OverlayDesignerDialog d(t);
    d.show();
    auto buttonNamed = [&](const std::string& text) -> QPushButton* {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->isVisible() && b->text().toStdString() == text) return b;
        return nullptr;
    };
    EXPECT_EQ(buttonNamed("وسط"), nullptr);  // no selection, no panel
    d.state().select("total");
    d.refresh();
    ASSERT_TRUE(buttonNamed("وسط"));
    buttonNamed("وسط")->click();
    EXPECT_EQ(t.getOptionText("ovl_a_total"), "center");
    buttonNamed("+")->click();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_w_total"), gridMm(10 * 2.54));
    // The code has no alignment choice.
    d.state().select("qr");
    d.refresh();
    QApplication::processEvents();
    EXPECT_EQ(buttonNamed("وسط"), nullptr);
    EXPECT_TRUE(buttonNamed("+"));
}

// A picture for a reviewer: the designer with two overlapping fields (only with TESVAR_SHOT_DIR set).
TEST_F(OverlayDesignerDialogTest, Shot) {
    const QString folder = qEnvironmentVariable("TESVAR_SHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "TESVAR_SHOT_DIR not set";
    t.setOption("ovl_x_doc_no", 140);
    t.setOption("ovl_y_doc_no", 44);
    t.setOption("ovl_qr", true);
    OverlayDesignerDialog d(t);
    d.resize(1500, 900);
    d.show();
    d.state().select("doc_no");
    d.refresh();
    QApplication::processEvents();
    d.grab().save(folder + "/overlay-designer-overlap.png");
}

}  // namespace
}  // namespace tesvar
