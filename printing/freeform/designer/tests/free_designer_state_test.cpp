// The designer's working state: history (200 snapshots, typing runs, redo), drags with their limits and
// snapping, handles, the keyboard, zoom, the receipt length, the palette's defaults and cascade, duplicate,
// delete and order, every input limit, the columns of the items table, and saving (the QR question, the
// size refusal, a damaged stored design written over).
#include <gtest/gtest.h>

#include "printing/freeform/designer/free_designer_state.h"
#include "printing/freeform/page_spec.h"
#include "printing/tests/gui_environment.h"

namespace tesvar {
namespace {

// Exercises the editing rules without a window: tests call the state's methods with pixel points,
// key presses and typed strings, then compare the design, the selection and the undo stack. Most
// start from an empty stored design and place elements with putElement(), which adds a snapshot
// and selects the new element, so step counts are taken relative to a baseline read after it.
// Pointer tests first call layoutScale() to fix the pixels per millimetre. Nothing reaches the
// template until saveInto(), and the saving tests read it back from there.
class FreeDesignerStateTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApplication(); }
};

// No design is stored here, so a state opened on this template starts from the ready design, not
// an empty page.
PrintTemplate templateOf(std::string kind, PaperSize paper) { return makePrintTemplate("t", std::move(kind), paper); }

// A template whose design is empty, so every element index is the test's own.
PrintTemplate emptyDesignTemplate(std::string kind = "invoice", PaperSize paper = PaperSize::a4) {
    PrintTemplate t = templateOf(std::move(kind), paper);
    // The 120 is the design's height, which the receipt test expects to get back after each undo.
    t.setOption("free_layout", freeDesignToJson(initFreeDesign({}, 120)));
    return t;
}

DesignElement boxAt(double x, double y, double w, double h, FreeKind kind = FreeKind::box) {
    // The constructor helper takes only kind and size and fills in the other defaults, so the
    // position is set afterwards.
    DesignElement e = initDesignElement(kind, w, h);
    e.x = x;
    e.y = y;
    return e;
}

// One element placed at a known spot (bypassing the cascade) and selected.
int putElement(FreeDesignerState& s, DesignElement e) {
    // Goes through applyChange() so that the addition counts as one undo step, like an edit made
    // by the user.
    s.applyChange([&](FreeDesign& d) { d.elements.push_back(e); });
    const int index = static_cast<int>(s.design().elements.size()) - 1;
    // Typing, keys and handles act on the selected element, so the tests depend on this selection.
    s.selectElement(index);
    return index;
}

TEST_F(FreeDesignerStateTest, UndoKeepsAtMostTwoHundredSnapshotsDroppingTheOldest) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    const int index = putElement(s, boxAt(0, 0, 10, 10));
    for (int i = 1; i <= 201; ++i)
        s.applyChange([&](FreeDesign& d) { d.elements[static_cast<std::size_t>(index)].x = i; });
    // The box gives one snapshot and the loop 201, together 202, which is two over the limit of
    // 200.
    ASSERT_EQ(s.undoStack().size(), kMaxUndoSnapshots);
    // The snapshot before the box was added and the one with x = 0 fell off; the oldest kept has x = 1.
    EXPECT_EQ(parseFreeDesign(s.undoStack().front())->elements.at(0).x, 1);
    // undoDesign() returns false once the stack is empty. It then stops at x = 1, since the two
    // older states can no longer be reached.
    while (s.undoDesign()) {
    }
    EXPECT_EQ(s.design().elements.at(0).x, 1);
}

TEST_F(FreeDesignerStateTest, RedoSurvivesRedoAndANewChangeEmptiesIt) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    putElement(s, boxAt(0, 0, 10, 10));
    s.applyChange([](FreeDesign& d) { d.elements[0].x = 5; });
    s.applyChange([](FreeDesign& d) { d.elements[0].x = 9; });
    ASSERT_TRUE(s.undoDesign());
    // The design went from x = 0 to 5 to 9. Two undos bring back 0 and leave two states to redo.
    ASSERT_TRUE(s.undoDesign());
    EXPECT_EQ(s.design().elements[0].x, 0);
    EXPECT_EQ(s.redoStack().size(), 2u);
    ASSERT_TRUE(s.redoDesign());
    EXPECT_EQ(s.design().elements[0].x, 5);
    EXPECT_EQ(s.redoStack().size(), 1u) << "a redo leaves the rest of the redo stack";
    s.applyChange([](FreeDesign& d) { d.elements[0].y = 3; });
    // The undone x = 9 belonged to a line of edits that the new change has left, so it must not be
    // offered any more.
    EXPECT_TRUE(s.redoStack().empty());
    EXPECT_FALSE(s.redoDesign());
}

TEST_F(FreeDesignerStateTest, TypingRunsAreOneUndoStepEach) {
    struct Case {
        const char* name;
        std::function<void(FreeDesignerState&)> run;
        std::size_t steps;
    };
    // A run lasts while the same input is typed into. Another input starts a new one, and a drag
    // in between ends it: typing, drag and typing make 3 steps. Selecting another element and
    // coming back does not end it, so that case stays at 1.
    const std::vector<Case> cases = {
        {"two characters into x", [](FreeDesignerState& s) { s.typeNumber("x", "1"); s.typeNumber("x", "12"); }, 1},
        {"x then y", [](FreeDesignerState& s) { s.typeNumber("x", "1"); s.typeNumber("y", "2"); }, 2},
        {"x, a drag, x",
         [](FreeDesignerState& s) {
             s.typeNumber("x", "1");
             // The pointer goes 8 px, about 1.8 mm at this scale, which is enough to move the
             // element and record a step.
             s.beginMove(0, {0, 0});
             s.updateMove({8, 0});
             s.endDrag();
             s.typeNumber("x", "14");
         },
         3},
        {"x, another element and back, x",
         [](FreeDesignerState& s) {
             s.typeNumber("x", "1");
             s.selectElement(1);
             s.selectElement(0);
             s.typeNumber("x", "15");
         },
         1},
        {"a text typed in two keystrokes", [](FreeDesignerState& s) { s.typeText("text", "a"); s.typeText("text", "ab"); }, 1},
    };
    for (const Case& c : cases) {
        PrintTemplate t = emptyDesignTemplate();
        FreeDesignerState s(t);
        // The width gives (1000 - 70) / 210, about 4.43 px a millimetre, where 70 is the room kept
        // around the page.
        s.layoutScale(1000);
        putElement(s, boxAt(0, 0, 10, 10, FreeKind::text));
        putElement(s, boxAt(20, 20, 10, 10));
        s.selectElement(0);
        // Read after both elements are placed, so their own snapshots do not count towards the
        // case.
        const std::size_t before = s.undoStack().size();
        c.run(s);
        EXPECT_EQ(s.undoStack().size() - before, c.steps) << c.name;
    }
}

TEST_F(FreeDesignerStateTest, UndoBeyondTheRestoredElementsClearsTheSelection) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    putElement(s, boxAt(0, 0, 10, 10));
    ASSERT_EQ(s.selectedIndex(), 0);
    s.undoDesign();
    // Undoing the addition leaves index 0 without an element, so the selection has to go with it.
    EXPECT_FALSE(s.selectedIndex().has_value());
    EXPECT_TRUE(s.design().elements.empty());
}

TEST_F(FreeDesignerStateTest, DragsStopWithPartOfTheElementOnThePage) {
    struct Case {
        const char* name;
        DesignerPoint to;
        double x, y;
    };
    // A4: 210 × 297 mm; a 40 × 20 box at (50, 50); snapping off.
    const std::vector<Case> cases = {
        {"far left", {-100000, 0}, 2 - 40, 50},
        {"far up", {0, -100000}, 50, 1 - 20},
        {"far right", {100000, 0}, 210 - 2, 50},
        {"far down", {0, 100000}, 50, 297 - 1},
        {"a little, to 0.1 mm", {4 * 3.33, 4 * -1.04}, 53.3, 49},
    };
    // At least 2 mm of the width and 1 mm of the height stay on the page, so x runs from 2 - 40 =
    // -38 to 208 and y from 1 - 20 = -19 to 296. Without snapping the result is rounded to 0.1 mm:
    // 50 + 3.33 gives 53.3 and 50 - 1.04 gives 49.
    for (const Case& c : cases) {
        PrintTemplate t = emptyDesignTemplate();
        FreeDesignerState s(t);
        s.snapToGrid = false;
        // The 22 px ruler and 48 px of margin are taken off the width, and the remaining 840 px
        // over 210 mm give a scale of exactly 4.
        s.layoutScale(22 + 48 + 4 * 210);  // 4 px a millimetre
        ASSERT_EQ(s.scale(), 4);
        putElement(s, boxAt(50, 50, 40, 20));
        const std::size_t before = s.undoStack().size();
        s.beginMove(0, {0, 0});
        // A stop halfway shows that the position is measured from where the drag began. If the
        // updates added up, the 3.33 mm case would move about 5 mm.
        s.updateMove({c.to.x / 2, c.to.y / 2});
        s.updateMove(c.to);
        s.endDrag();
        EXPECT_NEAR(s.design().elements[0].x, c.x, 1e-9) << c.name;
        EXPECT_NEAR(s.design().elements[0].y, c.y, 1e-9) << c.name;
        EXPECT_EQ(s.undoStack().size() - before, 1u) << c.name << ": a drag is one step";
        EXPECT_FALSE(s.dragging());
    }
}

TEST_F(FreeDesignerStateTest, HandlesKeepTheOppositeEdgeAndTheQrSquare) {
    struct Case {
        const char* name;
        FreeKind kind;
        std::string handle;
        DesignerPoint by;
        bool snap;
        double step;
        double x, y, w, h;
    };
    // Element at (50, 50), 40 × 20; 4 px a millimetre.
    const std::vector<Case> cases = {
        {"left past the right edge", FreeKind::box, "l", {4 * 200, 0}, false, 1, 89, 50, 1, 20},
        {"left past the right edge, coarse snap", FreeKind::box, "l", {4 * 200, 0}, true, 5, 89, 50, 1, 20},
        {"top past the bottom edge", FreeKind::box, "t", {0, 4 * 200}, true, 2, 50, 69, 40, 1},
        {"right far left", FreeKind::box, "r", {-4 * 200, 0}, true, 1, 50, 50, 1, 20},
        {"bottom-right grows", FreeKind::box, "br", {4 * 10, 4 * 5}, true, 1, 50, 50, 50, 25},
        {"qr by its right handle", FreeKind::qr, "r", {4 * 10, 0}, true, 1, 50, 50, 50, 50},
        {"qr by its bottom handle", FreeKind::qr, "b", {0, 4 * 30}, true, 1, 50, 50, 50, 50},
    };
    // A horizontal rule stretched by its right handle keeps its zero height.
    {
        PrintTemplate t = emptyDesignTemplate();
        FreeDesignerState s(t);
        s.layoutScale(22 + 48 + 4 * 210);
        putElement(s, boxAt(50, 50, 40, 0, FreeKind::hline));
        // The 1 mm minimum for a side must not apply across a rule, or its height would grow from
        // 0 to 1.
        s.beginResize("r", {0, 0});
        s.updateResize({4 * 10, 0});
        s.endDrag();
        EXPECT_EQ(s.design().elements[0].w, 50);
        EXPECT_EQ(s.design().elements[0].h, 0);
    }
    // The box spans 50 to 90 across and 50 to 70 down. A left handle pulled past 90 stops at x =
    // 89 with a width of 1, even with a 5 mm snap, because the minimum is applied without moving
    // the right edge. A code takes the dragged side for both: 40 + 10 gives 50 × 50, and so does
    // 20 + 30 from below.
    for (const Case& c : cases) {
        PrintTemplate t = emptyDesignTemplate();
        FreeDesignerState s(t);
        s.layoutScale(22 + 48 + 4 * 210);
        // Both settings must be in place before the drag, since they decide how its result is
        // rounded.
        s.snapToGrid = c.snap;
        s.setMoveStepMm(c.step);
        putElement(s, boxAt(50, 50, 40, 20, c.kind));
        s.beginResize(c.handle, {0, 0});
        s.updateResize(c.by);
        s.endDrag();
        const DesignElement& e = s.design().elements[0];
        EXPECT_NEAR(e.x, c.x, 1e-9) << c.name;
        EXPECT_NEAR(e.y, c.y, 1e-9) << c.name;
        EXPECT_NEAR(e.w, c.w, 1e-9) << c.name;
        EXPECT_NEAR(e.h, c.h, 1e-9) << c.name;
    }
    // A rule can be stretched only along its length, so it offers just the two end handles.
    EXPECT_EQ(FreeDesignerState::handlesFor(FreeKind::hline), (std::vector<std::string>{"l", "r"}));
    EXPECT_EQ(FreeDesignerState::handlesFor(FreeKind::vline), (std::vector<std::string>{"t", "b"}));
    EXPECT_EQ(FreeDesignerState::handlesFor(FreeKind::box).size(), 8u);
}

TEST_F(FreeDesignerStateTest, ArrowKeysMoveAndStretchBySnappedSteps) {
    struct Case {
        const char* name;
        FreeKind kind;
        DesignerKeyPress press;
        bool snap;
        double step;
        double x, y, w, h;
    };
    // Element at (12.3, 7.2), 10 × 6.
    const std::vector<Case> cases = {
        {"right, snap 5", FreeKind::box, {DesignerKey::right}, true, 5, 15, 5, 10, 6},
        {"right, no snap", FreeKind::box, {DesignerKey::right}, false, 5, 17.3, 7.2, 10, 6},
        {"up, step 1", FreeKind::box, {DesignerKey::up}, true, 1, 12, 6, 10, 6},
        {"shift left narrows", FreeKind::box, {DesignerKey::left, true}, true, 2, 12.3, 7.2, 8, 6},
        {"shift left by a coarse step", FreeKind::box, {DesignerKey::left, true}, true, 5, 12.3, 7.2, 5, 6},
        {"shift up on a horizontal rule keeps its height", FreeKind::hline, {DesignerKey::up, true}, true, 1, 12.3, 7.2, 10, 6},
        {"shift right on a vertical rule keeps its width", FreeKind::vline, {DesignerKey::right, true}, true, 1, 12.3, 7.2, 10, 6},
        {"shift down squares a qr", FreeKind::qr, {DesignerKey::down, true}, true, 1, 12.3, 7.2, 10, 10},
    };
    // A move snaps both coordinates, not only the one that changes: with a step of 5, x goes 12.3
    // + 5 = 17.3 to 15 and y goes 7.2 to 5. Shift changes the size and leaves the position
    // unsnapped. For a code the larger side wins, so 6 + 1 = 7 against 10 gives 10 × 10.
    for (const Case& c : cases) {
        PrintTemplate t = emptyDesignTemplate();
        FreeDesignerState s(t);
        s.snapToGrid = c.snap;
        s.setMoveStepMm(c.step);
        putElement(s, boxAt(12.3, 7.2, 10, 6, c.kind));
        const std::size_t before = s.undoStack().size();
        EXPECT_TRUE(s.handleCanvasKey(c.press, true)) << c.name;
        const DesignElement& e = s.design().elements[0];
        EXPECT_NEAR(e.x, c.x, 1e-9) << c.name;
        EXPECT_NEAR(e.y, c.y, 1e-9) << c.name;
        EXPECT_NEAR(e.w, c.w, 1e-9) << c.name;
        EXPECT_NEAR(e.h, c.h, 1e-9) << c.name;
        // One key press is one step, including the two rule cases in which the size comes out the
        // same.
        EXPECT_EQ(s.undoStack().size() - before, 1u) << c.name;
    }
}

TEST_F(FreeDesignerStateTest, KeysNeedTheCanvasFocusAndASelection) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    // The return value tells whether the key was used. False lets the caller pass it on to other
    // handlers.
    EXPECT_FALSE(s.handleCanvasKey({DesignerKey::left}, true)) << "nothing selected: left to others";
    EXPECT_TRUE(s.handleCanvasKey({DesignerKey::escape}, true)) << "escape is always consumed";
    putElement(s, boxAt(10, 10, 10, 10));
    // The second argument says whether the canvas has the focus. Without it even a key with a
    // selected element is refused.
    EXPECT_FALSE(s.handleCanvasKey({DesignerKey::remove}, false)) << "Delete in a focused input edits the input";
    EXPECT_EQ(s.design().elements.size(), 1u);
    EXPECT_FALSE(s.handleCanvasKey({DesignerKey::other}, true));
    EXPECT_TRUE(s.handleCanvasKey({DesignerKey::escape}, true));
    EXPECT_FALSE(s.selectedIndex().has_value());
    s.selectElement(0);
    EXPECT_TRUE(s.handleCanvasKey({DesignerKey::remove}, true));
    EXPECT_TRUE(s.design().elements.empty());
    // The design is empty here, so undo has to work without a selection, unlike the arrows.
    EXPECT_TRUE(s.handleCanvasKey({DesignerKey::undo}, true));
    EXPECT_EQ(s.design().elements.size(), 1u);
    EXPECT_TRUE(s.handleCanvasKey({DesignerKey::undo, true}, true)) << "Ctrl+Shift+Z redoes";
    EXPECT_TRUE(s.design().elements.empty());
}

TEST_F(FreeDesignerStateTest, DuplicateDeleteAndOrder) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    putElement(s, boxAt(10, 10, 10, 10));
    s.duplicateSelected();
    ASSERT_EQ(s.design().elements.size(), 2u);
    EXPECT_EQ(s.selectedIndex(), 1);
    // A copy is placed 3 mm right of and 3 mm below its original.
    EXPECT_EQ(s.design().elements[1].x, 13);
    EXPECT_EQ(s.design().elements[1].y, 13);
    putElement(s, boxAt(209, 296.5, 10, 10));
    s.duplicateSelected();
    // 209 + 3 = 212 is held at 210 - 1, and 296.5 + 3 = 299.5 at 297 - 1.
    EXPECT_EQ(s.design().elements.back().x, 209) << "kept 1 mm inside the page";
    EXPECT_EQ(s.design().elements.back().y, 296);

    s.addTableElement();
    const std::size_t count = s.design().elements.size();
    // The key is reported as used although nothing is added, so it does not go on to another
    // handler.
    EXPECT_TRUE(s.handleCanvasKey({DesignerKey::duplicate}, true));
    EXPECT_EQ(s.design().elements.size(), count) << "one items table at most";

    s.selectElement(0);
    s.moveSelectedInOrder(-1);
    EXPECT_EQ(s.selectedIndex(), 0) << "already at the back";
    const std::size_t steps = s.undoStack().size();
    // The element swaps places with the next one and the selection follows it, which is why index
    // 1 now holds the box with x = 10.
    s.moveSelectedInOrder(+1);
    EXPECT_EQ(s.selectedIndex(), 1);
    EXPECT_EQ(s.design().elements[1].x, 10);
    EXPECT_EQ(s.undoStack().size(), steps + 1);
}

TEST_F(FreeDesignerStateTest, ZoomAndFirstScaleStayWithinTheirLimits) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    s.zoomIn();
    // Each zoom step is 0.5 px a millimetre, added here to the assumed 4.
    EXPECT_EQ(s.scale(), 4.5) << "no scale yet counts as 4";
    s.layoutScale(100000);
    EXPECT_EQ(s.scale(), 4.5) << "the first scale is never replaced";
    // Forty steps are more than either direction needs: 19 from 4.5 up to 14, and 25 from there
    // down to 1.5.
    for (int i = 0; i < 40; ++i) s.zoomIn();
    EXPECT_EQ(s.scale(), 14);
    // The percentages fit a full size of about 3.78 px a millimetre: 14 / 3.78 is about 370% and
    // 1.5 / 3.78 about 40%.
    EXPECT_EQ(s.zoomPercent(), 370);
    for (int i = 0; i < 40; ++i) s.zoomOut();
    EXPECT_EQ(s.scale(), 1.5);
    EXPECT_EQ(s.zoomPercent(), 40);

    struct Case {
        const char* name;
        PrintTemplate tmpl;
        double width;
        double scale;
    };
    // The first scale has tighter limits than zooming. On A4, (5000 - 70) / 210 is about 23.5 and
    // is cut to 7, and (100 - 70) / 210 is about 0.14 and is raised to 2. A label may start at up
    // to 10.
    const std::vector<Case> cases = {
        {"a4 wide window", emptyDesignTemplate(), 5000, 7},
        {"a4 narrow window", emptyDesignTemplate(), 100, 2},
        {"label wide window", templateOf("label", PaperSize::label), 5000, 10},
        {"a4 fitting", emptyDesignTemplate(), 70 + 5 * 210, 5},
    };
    // Each case is copied because the list is const, while a state is opened on a template it can
    // later save into.
    for (Case c : cases) {
        FreeDesignerState v(c.tmpl);
        v.layoutScale(c.width);
        EXPECT_DOUBLE_EQ(*v.scale(), c.scale) << c.name;
    }
}

TEST_F(FreeDesignerStateTest, ReceiptLengthDragsAndTypesWithinItsLimits) {
    PrintTemplate t = emptyDesignTemplate("invoice", PaperSize::thermal80);
    FreeDesignerState s(t);
    ASSERT_TRUE(s.isReceiptTemplate());
    // No width at all falls back to the smallest first scale, so 2 px of pointer travel is 1 mm of
    // paper.
    s.layoutScale(0);  // 2 px a millimetre
    struct Case {
        double pointerY;
        double height;
    };
    // From a length of 120, pulling far down stops at 2000 and far up at 30. The last case moves
    // 10.4 mm, and 130.4 is rounded to 130.
    for (const Case c : {Case{100000, 2000}, Case{-100000, 30}, Case{2 * 10.4, 130}}) {
        s.beginRollDrag({0, 0});
        s.updateRollDrag({0, c.pointerY});
        s.endDrag();
        EXPECT_EQ(s.design().height, c.height);
        // Each drag is undone so that the next one starts from 120 again, which also shows that a
        // drag makes a single step.
        s.undoDesign();
        EXPECT_EQ(s.design().height, 120);
    }
    s.typeNumber("page-h", "5000");
    EXPECT_EQ(s.design().height, 2000);
    s.typeNumber("page-h", "1");
    EXPECT_EQ(s.design().height, 30);
    // The three drags were undone above, so the one snapshot left is that of the typing, even
    // though both typed values hit a limit.
    EXPECT_EQ(s.undoStack().size(), 1u) << "typing into one input is one step";
}

TEST_F(FreeDesignerStateTest, PaletteDefaultsFollowTheTemplateClass) {
    PrintTemplate label = templateOf("label", PaperSize::label);
    FreeDesignerState l(label);
    const auto kinds = l.paletteKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), FreeKind::table), 0);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), FreeKind::qr), 0);
    EXPECT_EQ(l.offeredFields().size(), 8u);
    // newElement() only builds the element with its defaults, and the design stays as it is until
    // something adds it.
    const DesignElement barcode = l.newElement(FreeKind::barcode);
    EXPECT_EQ(barcode.h, 9);
    EXPECT_EQ(barcode.field, "item_barcode");
    EXPECT_EQ(l.barcodeSources().size(), 2u);
    EXPECT_FALSE(l.asksQrBeforeSave());

    PrintTemplate receipt = emptyDesignTemplate("invoice", PaperSize::thermal80);
    FreeDesignerState r(receipt);
    const DesignElement field = r.newFieldElement("doc_no");
    // On a receipt a field spans the whole page width and uses size 8, while on A4 below it is 60
    // mm wide.
    EXPECT_EQ(field.w, r.pageW());
    EXPECT_EQ(field.size, 8);
    ASSERT_TRUE(r.addTableElement());
    const DesignElement& table = r.design().elements.back();
    EXPECT_EQ(table.w, r.pageW());
    EXPECT_EQ(table.h, 20);
    EXPECT_EQ(table.rowH, 5);
    EXPECT_EQ(table.columns.size(), 4u);

    PrintTemplate page = emptyDesignTemplate();
    FreeDesignerState p(page);
    EXPECT_EQ(p.offeredFields().size(), 31u);
    EXPECT_EQ(p.newFieldElement("doc_no").w, 60);
    EXPECT_EQ(p.newElement(FreeKind::barcode).field, "doc_no");
    struct FieldCase {
        const char* key;
        bool wrap;
        const char* pages;
    };
    // Wrapping and page choice depend on the field: the total and the amount in words belong on
    // the last page, the address and the number on all of them. Only the address and the words may
    // wrap.
    for (const FieldCase c : {FieldCase{"total", false, "last"}, FieldCase{"company_addr", true, "all"},
                              FieldCase{"words", true, "last"}, FieldCase{"doc_no", false, "all"}}) {
        const DesignElement e = p.newFieldElement(c.key);
        EXPECT_EQ(e.wrap, c.wrap) << c.key;
        EXPECT_EQ(e.pages, c.pages) << c.key;
    }
}

TEST_F(FreeDesignerStateTest, AdditionsCascadeAndRepeatAfterEight) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    // Each addition shifts 3 mm right and down from the one before, and after eight the shift
    // starts again, so the ninth box lies exactly on the first.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(s.addElementOfKind(FreeKind::box));
    const auto& e = s.design().elements;
    EXPECT_EQ(e[0].x, 85) << "centred: (210 - 40) / 2";
    EXPECT_EQ(e[0].y, 12);
    EXPECT_EQ(e[1].x, 88);
    EXPECT_EQ(e[1].y, 15);
    EXPECT_EQ(e[8].x, e[0].x);
    EXPECT_EQ(e[8].y, e[0].y);
    EXPECT_EQ(s.selectedIndex(), 8);

    ASSERT_TRUE(s.addDesignElement(boxAt(0, 0, 500, 10)));
    // Centring would give (210 - 500) / 2 = -145, so the left edge is held at 0.
    EXPECT_EQ(s.design().elements.back().x, 0) << "wider than the page";

    ASSERT_TRUE(s.addTableElement());
    const int table = *s.selectedIndex();
    // The table ignores the cascade and starts at 30% of the page height: 0.3 × 297 = 89.1,
    // rounded to 89.
    EXPECT_EQ(s.design().elements.back().y, std::round(0.3 * 297));
    s.selectElement(0);
    const std::size_t count = s.design().elements.size();
    // A second table is refused, but the call still selects the existing one. The selection is
    // moved to element 0 first to make that visible.
    EXPECT_FALSE(s.addTableElement());
    EXPECT_EQ(s.design().elements.size(), count);
    EXPECT_EQ(s.selectedIndex(), table);
}

TEST_F(FreeDesignerStateTest, AdditionsStopAtTheDesignLimit) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    // Fills the design to one short of the limit in a single change, so exactly one more addition
    // can succeed.
    s.applyChange([](FreeDesign& d) { d.elements.assign(kMaxFreeDesignElements - 1, boxAt(1, 1, 5, 5)); });
    EXPECT_TRUE(s.addElementOfKind(FreeKind::text));
    EXPECT_FALSE(s.addElementOfKind(FreeKind::text));
    s.selectElement(0);
    // Duplicating must respect the same limit as the palette.
    s.duplicateSelected();
    EXPECT_EQ(s.design().elements.size(), kMaxFreeDesignElements);
    // And what it holds still reads back.
    ASSERT_FALSE(s.saveInto().has_value());
    EXPECT_TRUE(parseFreeDesign(t.getOptionText("free_layout")).has_value());
}

TEST_F(FreeDesignerStateTest, InputsApplyTheirLimits) {
    struct Case {
        FreeKind kind;
        const char* key;
        const char* typed;
        double value;
    };
    // Values outside the limits are moved to the nearest one, not rejected. Text that is no number
    // ends at the minimum, as "abc" does for a width. Limits can depend on the kind: a rule keeps
    // a stroke of at least 0.05 to stay visible, while a box may have 0 and so no frame. Positions
    // may be negative, within the same bound on both sides.
    const std::vector<Case> cases = {
        {FreeKind::box, "w", "0", 1},
        {FreeKind::box, "h", "-4", 1},
        {FreeKind::box, "w", "abc", 1},
        {FreeKind::text, "size", "200", 96},
        {FreeKind::text, "size", "1", 3},
        {FreeKind::text, "size", "12", 12},
        {FreeKind::hline, "stroke", "0", 0.05},
        {FreeKind::box, "stroke", "0", 0},
        {FreeKind::box, "stroke", "11", 10},
        {FreeKind::box, "radius", "70", 50},
        {FreeKind::table, "rowH", "1", 2},
        {FreeKind::table, "headH", "99", 60},
        {FreeKind::table, "gridV", "9", 5},
        {FreeKind::box, "x", "-12.5", -12.5},
        {FreeKind::box, "x", "1e9", kMaxDesignerPositionMm},
        {FreeKind::box, "y", "-1e9", -kMaxDesignerPositionMm},
        {FreeKind::box, "w", "123456", kMaxDesignerPositionMm},
    };
    for (const Case& c : cases) {
        PrintTemplate t = emptyDesignTemplate();
        FreeDesignerState s(t);
        putElement(s, boxAt(10, 10, 20, 20, c.kind));
        s.typeNumber(c.key, c.typed);
        EXPECT_DOUBLE_EQ(*s.numberValue(c.key), c.value) << c.key << " typed " << c.typed;
    }

    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    DesignElement rule = boxAt(10, 10, 20, 0, FreeKind::hline);
    rule.stroke = 0.05;
    putElement(s, rule);
    // A step of the stroke is 0.1, so going down from 0.05 would pass zero and is held at the
    // minimum.
    s.stepNumber("stroke", -1);
    EXPECT_DOUBLE_EQ(s.design().elements[0].stroke, 0.05);
    s.stepNumber("stroke", +1);
    EXPECT_DOUBLE_EQ(s.design().elements[0].stroke, 0.15);
    // Positions step by 0.5 mm, whatever the grid used for dragging.
    s.stepNumber("x", +1);
    EXPECT_DOUBLE_EQ(s.design().elements[0].x, 10.5);
}

TEST_F(FreeDesignerStateTest, TextInputsStoreWhatWasTypedWithinTheReaderLimit) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    putElement(s, boxAt(10, 10, 20, 20, FreeKind::text));
    // An unfinished colour has to be kept, because the value passes through such states while it
    // is typed.
    s.typeText("color-hex", "#12ab");
    EXPECT_EQ(s.design().elements[0].color, "#12ab") << "stored as typed";
    s.typeText("font", "  Tahoma ");
    EXPECT_EQ(s.design().elements[0].font, "Tahoma");
    std::string longText;
    // Each of these letters takes two bytes in UTF-8, so the test can tell a limit on characters
    // from one on bytes: 4000 letters are 8000 bytes.
    for (int i = 0; i < 5000; ++i) longText += "ب";
    s.typeText("text", longText);
    EXPECT_EQ(s.design().elements[0].text.size(), kMaxFreeDesignTextChars * 2) << "4000 letters of two bytes each";
    ASSERT_FALSE(s.saveInto().has_value());
    // The reader accepts the shortened text unchanged, so a long text cannot make a saved design
    // unreadable.
    EXPECT_EQ(parseFreeDesign(t.getOptionText("free_layout"))->elements.at(0).text, s.design().elements[0].text);
}

TEST_F(FreeDesignerStateTest, TableColumnsKeepAtLeastOneAndOfferTheMissingOnes) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    ASSERT_TRUE(s.addTableElement());
    EXPECT_EQ(s.missingColumns().size(), 7u);
    // The list is fetched once, before the first addition, so adding columns does not disturb the
    // loop. The 4 default columns and these 7 make 11.
    for (const std::string& key : s.missingColumns()) s.addColumn(key);
    EXPECT_TRUE(s.missingColumns().empty());
    EXPECT_EQ(s.design().elements[0].columns.size(), 11u);
    EXPECT_EQ(s.design().elements[0].columns.back().w, 20);
    s.moveColumn(0, -1);
    EXPECT_EQ(s.design().elements[0].columns[0].key, "name") << "the first cannot go further right";
    // Swaps the first column with its neighbour, so "name" moves to index 1.
    s.moveColumn(0, +1);
    EXPECT_EQ(s.design().elements[0].columns[1].key, "name");
    while (s.design().elements[0].columns.size() > 1) s.removeColumn(0);
    const std::size_t steps = s.undoStack().size();
    s.removeColumn(0);
    EXPECT_EQ(s.design().elements[0].columns.size(), 1u);
    // A refused removal leaves no undo step, or the next undo would seem to do nothing.
    EXPECT_EQ(s.undoStack().size(), steps);
    // The input's key carries the column's own key, not its position, so it still names the same
    // column after the order changes.
    s.typeNumber("col-w-" + s.design().elements[0].columns[0].key, "0");
    EXPECT_EQ(s.design().elements[0].columns[0].w, 1);
}

TEST_F(FreeDesignerStateTest, ElementListTitles) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    DesignElement unknown = initDesignElement(FreeKind::field, 10, 5);
    unknown.field = "no_such_key";
    DesignElement text = initDesignElement(FreeKind::text, 10, 5);
    text.text = "  سطر أول \nثانٍ";
    DesignElement blank = initDesignElement(FreeKind::text, 10, 5);
    blank.text = "  ";
    // The label takes an element directly, so none of these has to be in the design. A field key
    // that is not known is shown as it stands.
    EXPECT_EQ(s.kindLabel(unknown), "no_such_key");
    // Only the first line is used, with the spaces around it removed.
    EXPECT_EQ(s.kindLabel(text), "سطر أول");
    // A text of spaces alone would give an empty title, so the name of the kind takes its place.
    EXPECT_EQ(s.kindLabel(blank), "نصّ");
    EXPECT_EQ(s.kindLabel(initDesignElement(FreeKind::qr, 26, 26)), "رمز الفوترة الإلكترونية");
}

TEST_F(FreeDesignerStateTest, SavingAsksAboutTheQrOnlyForInvoices) {
    struct Case {
        const char* kind;
        PaperSize paper;
        bool asks;
    };
    // These designs are all empty, so the answer depends on the kind of document and not on its
    // contents: an invoice asks on both papers, a quote or a label does not.
    for (const Case c : {Case{"invoice", PaperSize::a4, true}, Case{"invoice", PaperSize::thermal80, true},
                         Case{"quote", PaperSize::a4, false}, Case{"label", PaperSize::label, false}}) {
        PrintTemplate t = emptyDesignTemplate(c.kind, c.paper);
        FreeDesignerState s(t);
        EXPECT_EQ(s.asksQrBeforeSave(), c.asks) << c.kind;
    }
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    s.addQrForSave();
    ASSERT_EQ(s.design().elements.size(), 1u);
    const DesignElement& qr = s.design().elements[0];
    EXPECT_EQ(qr.kind, FreeKind::qr);
    EXPECT_EQ(qr.w, 26);
    EXPECT_EQ(qr.h, 26);
    // The code is set to print on the last page only.
    EXPECT_EQ(qr.pages, "last");
    EXPECT_EQ(s.selectedIndex(), 0);
    EXPECT_FALSE(s.asksQrBeforeSave());
    EXPECT_EQ(t.getOptionText("free_layout"), freeDesignToJson(initFreeDesign({}, 120))) << "not saved yet";
    // saveInto() returns a message when it refuses and nothing when it has written, so no value
    // means success.
    ASSERT_FALSE(s.saveInto().has_value());
    EXPECT_EQ(t.getOptionText("free_layout"), freeDesignToJson(s.design()));
    EXPECT_TRUE(t.getOptionBool("free_design"));
}

TEST_F(FreeDesignerStateTest, ADesignPastTheSizeLimitIsRefusedAndNothingWritten) {
    PrintTemplate t = templateOf("invoice", PaperSize::a4);
    FreeDesignerState s(t);
    std::string text(kMaxFreeDesignTextChars, 'x');
    DesignElement e = initDesignElement(FreeKind::text, 10, 5);
    e.text = text;
    // Each text is within its own limit, but 300 of them make 1.2 million characters. The change
    // itself is accepted, and the total size is checked on saving.
    s.applyChange([&](FreeDesign& d) { d.elements.assign(300, e); });
    EXPECT_EQ(s.saveInto(), std::string(kDesignTooLargeMessage));
    EXPECT_EQ(t.getOptionText("free_layout"), "");
    // The switch stays off as well, so a refused save cannot leave a template set to print a
    // design it does not hold.
    EXPECT_FALSE(t.getOptionBool("free_design"));
}

TEST_F(FreeDesignerStateTest, OpeningAndCancellingNeverTouchTheTemplate) {
    PrintTemplate fresh = templateOf("invoice", PaperSize::a4);
    {
        FreeDesignerState s(fresh);
        EXPECT_FALSE(s.openedDamaged());
        EXPECT_EQ(freeDesignToJson(s.design()), freeDesignToJson(defaultFreeDesign(fresh)));
        EXPECT_FALSE(s.isModified());
        s.addElementOfKind(FreeKind::box);
        EXPECT_TRUE(s.isModified());
        s.undoDesign();
        // The state is compared with the design it opened with, so an edit that has been undone
        // does not count as a change.
        EXPECT_FALSE(s.isModified()) << "back to what it opened with";
        // Leaves an unsaved change behind when the state goes out of scope. The template checked
        // afterwards must not contain it.
        s.addElementOfKind(FreeKind::box);
    }
    EXPECT_EQ(fresh.getOptionText("free_layout"), "");
    EXPECT_FALSE(fresh.getOptionBool("free_design"));

    PrintTemplate damaged = templateOf("invoice", PaperSize::a4);
    // The JSON breaks off inside the element list. The state then opens on the ready design and
    // reports the damage, instead of showing an empty page.
    damaged.setOption("free_layout", "{\"v\":1,\"elements\":[");
    FreeDesignerState s(damaged);
    EXPECT_TRUE(s.openedDamaged());
    EXPECT_EQ(freeDesignToJson(s.design()), freeDesignToJson(defaultFreeDesign(damaged)));
    ASSERT_FALSE(s.saveInto().has_value());
    // An ordinary save replaces the damaged text, so the next opening no longer reports it.
    EXPECT_FALSE(readFreeDesign(damaged.getOptionText("free_layout")).damaged);
    EXPECT_EQ(damaged.getOptionText("free_layout"), freeDesignToJson(s.design()));
}

TEST_F(FreeDesignerStateTest, ReadyDesignReplacesEverythingAndCanBeUndone) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    putElement(s, boxAt(1, 1, 5, 5));
    s.replaceWithReadyDesign();
    EXPECT_EQ(freeDesignToJson(s.design()), freeDesignToJson(defaultFreeDesign(t)));
    // The old index would point at an unrelated element of the new design, so the selection is
    // dropped.
    EXPECT_FALSE(s.selectedIndex().has_value());
    s.undoDesign();
    // The whole replacement is one step, and a single undo brings the box back.
    EXPECT_EQ(s.design().elements.size(), 1u);
}

TEST_F(FreeDesignerStateTest, ChoicesFallBackOnEmpty) {
    PrintTemplate t = emptyDesignTemplate();
    FreeDesignerState s(t);
    DesignElement f = initDesignElement(FreeKind::field, 10, 5);
    f.field = "doc_no";
    f.pages = "first";
    putElement(s, f);
    s.setChoice("field", "");
    // An empty choice keeps the previous field, since a field element without a key would have
    // nothing to show. The page and code choices below have a default to return to instead.
    EXPECT_EQ(s.design().elements[0].field, "doc_no");
    s.setChoice("pages", "");
    EXPECT_EQ(s.design().elements[0].pages, "all");
    s.setChoice("code", "");
    EXPECT_EQ(s.design().elements[0].code, "code128");
    s.setFlag("bold", true);
    EXPECT_TRUE(s.design().elements[0].bold);
    EXPECT_EQ(formatMmValue(12), "12");
    // At most two decimals are shown and trailing zeros are dropped, so 12 stays "12" and 0.1 does
    // not become "0.10".
    EXPECT_EQ(formatMmValue(12.345), "12.35");
    EXPECT_EQ(formatMmValue(0.1), "0.1");
    EXPECT_EQ(designerFontChoices().size(), 9u);
    EXPECT_EQ(colourSwatches().size(), 12u);
}

}  // namespace
}  // namespace tesvar
