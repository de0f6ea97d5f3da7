// The designer's window driven by mouse and keys, offscreen: a drag and a handle, Delete inside a focused
// input, inputs that are not rewritten while typed into, the questions before leaving and saving, the three
// outcomes, and a damaged stored design.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "printing/freeform/designer/screens/free_designer_dialog.h"
#include "printing/freeform/page_spec.h"
#include "ui/testing/qt_application.h"

namespace tesvar {
namespace {

// Acts on the widgets of a shown dialog and then reads the design state behind them, so it covers
// what the window adds to that state. Each test builds a template and passes it to open(), which
// answers the modal questions from a script; the test then finds widgets by object name and sends
// them events. Questions are recorded in `asked` and replies are taken from `answers`. Both belong
// to the fixture and carry over between dialogs in one test, so a reply must be queued before the
// click that needs it. What a save wrote is read back from the template.
class FreeDesignerDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::qtApplication();
        data_ = samplePrintData(PrintContext{}, "");
    }

    // The sample sale as the templates manager hands it over.
    FreeDataSource sampleSource(const PrintTemplate& tmpl) {
        // Works on a copy, because turning the free design on in the caller's template would spoil
        // the later checks that nothing was written to it.
        layoutTemplate_ = tmpl;
        layoutTemplate_.setOption("free_design", true);
        view_ = buildDocumentPageSpec(DocumentLayout{data_, layoutTemplate_});
        return view_->data();
    }

    std::unique_ptr<FreeDesignerDialog> open(PrintTemplate& tmpl) {
        auto dialog = std::make_unique<FreeDesignerDialog>(tmpl, sampleSource(tmpl));
        // Replies are used in order. When none is queued the question counts as dismissed, so an
        // unexpected one shows up in `asked` instead of blocking the run in a modal window.
        dialog->setAsker([this](DesignerQuestion q) {
            asked.push_back(q);
            if (answers.empty()) return DesignerAnswer::dismissed;
            const DesignerAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
        dialog->show();
        dialog->activateWindow();
        // Qt gives keyboard focus only within the active window, so the setFocus() calls in the
        // tests depend on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    template <class W>
    static W* find(QWidget& root, const char* name) {
        W* w = root.findChild<W*>(QString::fromUtf8(name));
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. The name
        // is printed to show which widget was missing.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Presses, moves in four equal parts and releases at the end point. For a 40 px drag the moves
    // arrive at 10, 20, 30 and 40 px, so the canvas sees several updates that must still make one
    // undo step.
    static void drag(QWidget* canvas, QPointF from, QPointF to) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= 4; ++i) {
            const QPointF at = from + (to - from) * (i / 4.0);
            // A move changes no button, hence NoButton, but the left one must be reported as held
            // for the event to be a drag.
            QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to.toPoint());
    }

    DocumentPrintData data_;
    PrintTemplate layoutTemplate_;
    std::unique_ptr<FreeDesignView> view_;
    std::vector<DesignerQuestion> asked;
    std::vector<DesignerAnswer> answers;
};

PrintTemplate emptyA4() {
    PrintTemplate t = makePrintTemplate("فاتورة A4", "invoice", PaperSize::a4);
    // Stores a design without elements, 120 high. With no stored design the window would open on
    // the ready one, and index 0 would not be the test's own element.
    t.setOption("free_layout", freeDesignToJson(initFreeDesign({}, 120)));
    return t;
}

TEST_F(FreeDesignerDialogTest, ADragMovesTheElementByWholeStepsInOneUndoStep) {
    PrintTemplate t = emptyA4();
    auto dialog = open(t);
    auto& state = dialog->state();
    find<QPushButton>(*dialog, "free-add-box")->click();
    ASSERT_EQ(state.design().elements.size(), 1u);
    const double x0 = state.design().elements[0].x, y0 = state.design().elements[0].y;
    const double s = *state.scale();
    const std::size_t steps = state.undoStack().size();
    auto* canvas = dialog->canvas();
    // Rounded to a whole pixel so that the press and the end point differ by exactly the distance
    // asked for.
    const QPointF centre = canvas->elementBoxPx(0).center().toPoint();
    // The targets, 10.2 and 5.2 mm away, lie off the grid on purpose: the box must land 10 and 5
    // mm from its start.
    drag(canvas, centre, centre + QPoint(std::lround(10.2 * s), std::lround(5.2 * s)));
    EXPECT_DOUBLE_EQ(state.design().elements[0].x, x0 + 10);
    EXPECT_DOUBLE_EQ(state.design().elements[0].y, y0 + 5);
    EXPECT_EQ(state.undoStack().size(), steps + 1);
    EXPECT_EQ(find<QLineEdit>(*dialog, "free-num-x")->text(), QString::number(x0 + 10)) << "unfocused inputs follow";

    // The right handle stretches it; the left edge stays.
    const QPointF handle = canvas->handleCentrePx("r").toPoint();
    drag(canvas, handle, handle + QPoint(std::lround(6 * s), 0));
    EXPECT_DOUBLE_EQ(state.design().elements[0].x, x0 + 10);
    // The new box is 40 mm wide, and pulling the handle by 6 mm makes it 46.
    EXPECT_DOUBLE_EQ(state.design().elements[0].w, 46);
    EXPECT_EQ(state.undoStack().size(), steps + 2);

    // A tap on the empty page clears the selection and records nothing.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(30, canvas->height() - 10));
    // The click at x = 30 is just right of the 22 px ruler and near the bottom, far below the box,
    // so it hits neither.
    EXPECT_FALSE(state.selectedIndex().has_value());
    EXPECT_EQ(state.undoStack().size(), steps + 2);
}

TEST_F(FreeDesignerDialogTest, DeleteInAFocusedInputEditsTheTextAndKeepsTheElement) {
    PrintTemplate t = emptyA4();
    auto dialog = open(t);
    find<QPushButton>(*dialog, "free-add-text")->click();
    auto* text = find<QLineEdit>(*dialog, "free-text-text");
    ASSERT_NE(text, nullptr);
    text->setFocus();
    text->setCursorPosition(0);
    QTest::keyClick(text, Qt::Key_Delete);
    ASSERT_EQ(dialog->state().design().elements.size(), 1u);
    // With the cursor at 0, Delete takes the first letter of the default text. Had the key reached
    // the canvas as well, the element would be gone.
    EXPECT_EQ(dialog->state().design().elements[0].text, "صّ");
    // On the canvas the same key deletes the element.
    dialog->canvas()->setFocus();
    QTest::keyClick(dialog->canvas(), Qt::Key_Delete);
    EXPECT_TRUE(dialog->state().design().elements.empty());
}

TEST_F(FreeDesignerDialogTest, AFocusedInputKeepsWhatIsTypedAndShowsTheLimitOnLeaving) {
    PrintTemplate t = emptyA4();
    auto dialog = open(t);
    find<QPushButton>(*dialog, "free-add-text")->click();
    auto* size = find<QLineEdit>(*dialog, "free-num-size");
    size->setFocus();
    size->selectAll();
    QTest::keyClicks(size, "12");
    // The smallest size is 3, so after the first key the design holds 3 while the input still
    // shows 1. Writing that back at once would have turned the second key into 32.
    EXPECT_EQ(size->text(), "12") << "the 1 was not turned into 3 while typing";
    EXPECT_EQ(dialog->state().design().elements[0].size, 12);

    auto* w = find<QLineEdit>(*dialog, "free-num-w");
    w->setFocus();
    w->selectAll();
    QTest::keyClicks(w, "0");
    EXPECT_EQ(w->text(), "0");
    // The design takes the limit at once, while the input goes on showing the 0 until Return is
    // pressed.
    EXPECT_EQ(dialog->state().design().elements[0].w, 1);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(w->text(), "1");
    EXPECT_EQ(size->text(), "12");
}

TEST_F(FreeDesignerDialogTest, LeavingAChangedDesignAsksAndAnUnchangedOneClosesAtOnce) {
    PrintTemplate t = emptyA4();
    {
        auto dialog = open(t);
        dialog->cancelDesign();
        EXPECT_TRUE(asked.empty());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), FreeDesignerResult::cancelled);
    }
    auto dialog = open(t);
    find<QPushButton>(*dialog, "free-add-box")->click();
    answers = {DesignerAnswer::no};
    find<QPushButton>(*dialog, "free-cancel")->click();
    // The first dialog asked nothing, so this list holds just the question from the second one.
    EXPECT_EQ(asked, std::vector<DesignerQuestion>{DesignerQuestion::discardChanges});
    EXPECT_TRUE(dialog->isVisible()) << "kept designing";
    // Dismissing the question counts as staying, the same as answering no.
    answers = {DesignerAnswer::dismissed};
    // QDialog turns a close event into reject(), which the dialog overrides, so this route reaches
    // the same question as the cancel button.
    dialog->close();
    EXPECT_TRUE(dialog->isVisible()) << "the window's close button asks too";
    answers = {DesignerAnswer::yes};
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), FreeDesignerResult::cancelled);
    EXPECT_EQ(t.getOptionText("free_layout"), freeDesignToJson(initFreeDesign({}, 120))) << "nothing written";
}

TEST_F(FreeDesignerDialogTest, SavingWithoutAQrAsksAndSaveAsNewIsItsOwnOutcome) {
    PrintTemplate t = emptyA4();
    auto dialog = open(t);
    find<QPushButton>(*dialog, "free-add-box")->click();
    answers = {DesignerAnswer::yes};
    find<QPushButton>(*dialog, "free-save")->click();
    // Answering yes adds the code but does not finish the save. The user has to press a save
    // button again after seeing where it landed.
    EXPECT_TRUE(dialog->isVisible()) << "the code is added for the user to see";
    ASSERT_EQ(dialog->state().design().elements.size(), 2u);
    EXPECT_EQ(dialog->state().design().elements[1].kind, FreeKind::qr);
    find<QPushButton>(*dialog, "free-save-new")->click();
    EXPECT_EQ(asked.size(), 1u) << "with the code there, no second question";
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), FreeDesignerResult::savedAsNew);
    // The dialog object outlives its closed window, so its result and its design can still be
    // compared with what was written.
    EXPECT_EQ(t.getOptionText("free_layout"), freeDesignToJson(dialog->state().design()));
    EXPECT_TRUE(t.getOptionBool("free_design"));

    PrintTemplate quote = makePrintTemplate("عرض", "quote", PaperSize::a4);
    // The record is shared by both dialogs, so the invoice's question must be cleared before the
    // quote is checked.
    asked.clear();
    auto second = open(quote);
    find<QPushButton>(*second, "free-save")->click();
    EXPECT_TRUE(asked.empty()) << "quotes are not asked about the code";
    EXPECT_EQ(second->result(), FreeDesignerResult::saved);
}

TEST_F(FreeDesignerDialogTest, ADamagedStoredDesignShowsTheReason) {
    PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4);
    // This is well-formed JSON, but nested arrays are not a design.
    t.setOption("free_layout", "[[[[[[[[[[1]]]]]]]]]]");
    auto dialog = open(t);
    // A Qt widget is visible only when its parents are, so this check relies on open() having
    // shown the window.
    EXPECT_TRUE(find<QLabel>(*dialog, "free-damaged")->isVisible());
    PrintTemplate fine = emptyA4();
    auto other = open(fine);
    // The label exists for a readable design too; it is just hidden.
    EXPECT_FALSE(find<QLabel>(*other, "free-damaged")->isVisible());
}

// As a new user on an A4 invoice: add a field, drag it, type a size, undo twice, redo, cancel (asked, kept
// designing), save without a QR (asked, code added), save as a new template.
TEST_F(FreeDesignerDialogTest, ANewUserOnAnA4Invoice) {
    PrintTemplate t = makePrintTemplate("فاتورة A4", "invoice", PaperSize::a4);
    auto dialog = open(t);
    auto& state = dialog->state();
    const std::size_t ready = state.design().elements.size();
    ASSERT_GT(ready, 0u);
    const bool hadQr = state.designHasQr();
    // The ready design carries a code; take it out so the save asks.
    if (hadQr) {
        // Selects a code by its index, as the Delete key below removes the selected element. The
        // ASSERT after it confirms that no other code is left.
        for (std::size_t i = 0; i < state.design().elements.size(); ++i)
            if (state.design().elements[i].kind == FreeKind::qr) state.selectElement(static_cast<int>(i));
        dialog->canvas()->setFocus();
        QTest::keyClick(dialog->canvas(), Qt::Key_Delete);
        ASSERT_FALSE(state.designHasQr());
    }
    auto* addField = find<QPushButton>(*dialog, "free-add-field");
    QAction* docNo = addField->menu()->findChild<QAction*>("free-field-doc_no");
    ASSERT_NE(docNo, nullptr);
    // Triggering the action runs the menu choice without opening the popup.
    docNo->trigger();
    const int index = *state.selectedIndex();
    ASSERT_EQ(state.design().elements.back().field, "doc_no");
    const double x0 = state.design().elements.back().x;

    const double s = *state.scale();
    auto* canvas = dialog->canvas();
    // The added field is last in the list and so lies on top, which makes a press at its centre
    // pick it even if a ready element is beneath.
    const QPointF centre = canvas->elementBoxPx(index).center().toPoint();
    drag(canvas, centre, centre + QPoint(std::lround(8 * s), 0));
    EXPECT_DOUBLE_EQ(state.design().elements[static_cast<std::size_t>(index)].x, x0 + 8);

    auto* size = find<QLineEdit>(*dialog, "free-num-size");
    size->setFocus();
    size->selectAll();
    QTest::keyClicks(size, "14");
    EXPECT_EQ(state.design().elements[static_cast<std::size_t>(index)].size, 14);

    // Moving the focus away from the size input matters twice: Ctrl+Z goes to the design instead
    // of the text, and the input may be rewritten with the restored value.
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state.design().elements[static_cast<std::size_t>(index)].size, 10) << "the typing was one step";
    EXPECT_EQ(size->text(), "10") << "an unfocused input shows the restored value";
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(state.design().elements[static_cast<std::size_t>(index)].x, x0) << "the drag was one step";
    EXPECT_EQ(find<QLineEdit>(*dialog, "free-num-x")->text(), QString::number(x0));
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(state.design().elements[static_cast<std::size_t>(index)].x, x0 + 8);
    // Two undos and one redo leave the typed size as the single step still to be redone.
    EXPECT_EQ(state.redoStack().size(), 1u);

    answers = {DesignerAnswer::no};
    find<QPushButton>(*dialog, "free-cancel")->click();
    EXPECT_TRUE(dialog->isVisible());

    answers = {DesignerAnswer::yes};
    find<QPushButton>(*dialog, "free-save")->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(state.designHasQr());
    // The template started without a stored design, so an empty option proves the first press on
    // save wrote nothing.
    EXPECT_EQ(t.getOptionText("free_layout"), "") << "not saved while the code is shown";

    find<QPushButton>(*dialog, "free-save-new")->click();
    // The full list, in order, also shows that the second save did not ask about the code again.
    EXPECT_EQ(asked, (std::vector<DesignerQuestion>{DesignerQuestion::discardChanges, DesignerQuestion::addMissingQr}));
    EXPECT_EQ(dialog->result(), FreeDesignerResult::savedAsNew);
    EXPECT_EQ(t.getOptionText("free_layout"), freeDesignToJson(state.design()));
    EXPECT_TRUE(t.getOptionBool("free_design"));
}

TEST_F(FreeDesignerDialogTest, TheReadyDesignReplacesOnlyAfterTheConfirmation) {
    PrintTemplate t = emptyA4();
    auto dialog = open(t);
    answers = {DesignerAnswer::dismissed};
    find<QPushButton>(*dialog, "free-starter")->click();
    // A dismissed question must leave the design alone, just as a no would.
    EXPECT_TRUE(dialog->state().design().elements.empty());
    answers = {DesignerAnswer::yes};
    find<QPushButton>(*dialog, "free-starter")->click();
    EXPECT_EQ(freeDesignToJson(dialog->state().design()), freeDesignToJson(defaultFreeDesign(t)));
    EXPECT_EQ(asked.size(), 2u);
    dialog->canvas()->setFocus();
    QTest::keyClick(dialog->canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(dialog->state().design().elements.empty()) << "the replacement is undone";
}

TEST_F(FreeDesignerDialogTest, TheLabelPaletteHasNeitherTableNorQr) {
    PrintTemplate t = makePrintTemplate("ملصق", "label", PaperSize::label);
    auto dialog = open(t);
    // Uses findChild directly, because find() would report a missing widget as a failure.
    EXPECT_EQ(dialog->findChild<QPushButton*>("free-add-table"), nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>("free-add-qr"), nullptr);
    EXPECT_NE(dialog->findChild<QPushButton*>("free-add-barcode"), nullptr);
}

}  // namespace
}  // namespace tesvar
