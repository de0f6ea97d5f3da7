/*
 * Checks how a flow layout wraps its rows, how keyboard shortcuts are matched and delivered, and
 * how texts that do not fit their widget are found. The layout tests place fixed 100 by 30 boxes,
 * so the expected rectangles are plain sums of box sizes and gaps. The dispatcher is first fed
 * hand-made key events and then attached to a real widget, where focus decides who sees a key
 * first. Tests that depend on visibility show their window and let events run before looking at
 * the result.
 */
#include <QPushButton>
#include <QLabel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/state/key_dispatcher.h"

namespace tesvar {
namespace {

// The fixed size leaves the layout nothing to stretch, so the tests measure position and wrapping
// alone.
QWidget* fixedBox(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedSize(100, 30);
    return w;
}

TEST(FlowLayout, WrapsRowsAndReportsItsHeightForAWidth) {
    QWidget host;
    auto* flow = new FlowLayout(&host, 10, 12);
    std::vector<QWidget*> boxes;
    for (int i = 0; i < 5; ++i) {
        boxes.push_back(fixedBox(&host));
        flow->addWidget(boxes.back());
    }
    EXPECT_TRUE(flow->hasHeightForWidth());
    // Two boxes and a gap take 210 and a third would need 320, so five boxes make three rows: 90
    // for the boxes plus 24 for two gaps.
    EXPECT_EQ(flow->heightForWidth(300), 3 * 30 + 2 * 12);  // two boxes a row
    // 5 * 100 + 4 * 10 is exactly 540, so a row that fills the width to the last pixel must not
    // wrap.
    EXPECT_EQ(flow->heightForWidth(540), 30);               // all in one row
    EXPECT_EQ(flow->heightForWidth(100), 5 * 30 + 4 * 12);
    host.resize(300, 200);
    flow->setGeometry(QRect(0, 0, 300, 200));
    EXPECT_EQ(boxes[0]->geometry(), QRect(0, 0, 100, 30));
    EXPECT_EQ(boxes[1]->geometry(), QRect(110, 0, 100, 30));
    EXPECT_EQ(boxes[2]->geometry(), QRect(0, 42, 100, 30));
}

TEST(FlowLayout, RowsStartAtTheRightInRightToLeftLayout) {
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto* flow = new FlowLayout(&host, 10, 12);
    std::vector<QWidget*> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(fixedBox(&host));
        flow->addWidget(boxes.back());
    }
    // Positions run from the right edge: 300 - 100 is 200, then 200 - 10 - 100 is 90. The third
    // box would start at -20, so it opens the second row.
    flow->setGeometry(QRect(0, 0, 300, 200));
    EXPECT_EQ(boxes[0]->geometry(), QRect(200, 0, 100, 30));
    EXPECT_EQ(boxes[1]->geometry(), QRect(90, 0, 100, 30));
    EXPECT_EQ(boxes[2]->geometry(), QRect(200, 42, 100, 30));
}

TEST(FlowLayout, AParentLayoutGivesItTheRowsItNeeds) {
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget();
    auto* flow = new FlowLayout(body, 10, 12);
    for (int i = 0; i < 6; ++i) flow->addWidget(fixedBox(body));
    col->addWidget(body);
    // Without the stretch the body would be given the whole window height of 400, and the check
    // below would pass whatever height the flow asked for.
    col->addStretch(1);
    window.resize(330, 400);
    window.show();
    QApplication::processEvents();
    EXPECT_GE(body->height(), 2 * 30 + 12);  // three boxes a row at 330
}

QKeyEvent press(int key, Qt::KeyboardModifiers mods = {}, bool autoRepeat = false) {
    return QKeyEvent(QEvent::KeyPress, key, mods, QString(), autoRepeat);
}

TEST(KeyDispatcher, EveryMatchingBindingRunsInOrder) {
    KeyDispatcher d;
    std::vector<std::string> ran;
    d.add({Qt::Key_F5}, [&] { ran.push_back("reload"); });
    d.add({Qt::Key_F5}, [&] { ran.push_back("sale"); });
    d.add({Qt::Key_1, true}, [&] { ran.push_back("pos"); });
    auto f5 = press(Qt::Key_F5);
    EXPECT_TRUE(d.dispatch(f5));
    EXPECT_EQ(ran, (std::vector<std::string>{"reload", "sale"}));
}

TEST(KeyDispatcher, ModifiersMustMatchExactly) {
    struct Case {
        const char* name;
        KeyCombo combo;
        int key;
        Qt::KeyboardModifiers mods;
        bool autoRepeat;
        bool runs;
    };
    // A combo lists the key, then Ctrl, Shift and Alt. With Shift held the event may report the
    // shifted symbol, so $ has to match the 4 key and backtab the tab key. In the Arabic rows the
    // event carries the character instead of the Latin key: 0x062B has to match E, and 0x0662, the
    // Arabic-Indic digit two, has to match 2.
    const std::vector<Case> cases = {
        {"ctrl+1", {Qt::Key_1, true}, Qt::Key_1, Qt::ControlModifier, false, true},
        {"ctrl+shift+1 is not ctrl+1", {Qt::Key_1, true}, Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, false, false},
        {"plain 1 is not ctrl+1", {Qt::Key_1, true}, Qt::Key_1, {}, false, false},
        {"meta held", {Qt::Key_1, true}, Qt::Key_1, Qt::ControlModifier | Qt::MetaModifier, false, false},
        {"num lock ignored", {Qt::Key_1, true}, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, false, true},
        {"auto-repeat fires", {Qt::Key_F5}, Qt::Key_F5, {}, true, true},
        {"ctrl+shift+4 reports $", {Qt::Key_4, true, true}, Qt::Key_Dollar, Qt::ControlModifier | Qt::ShiftModifier, false, true},
        {"ctrl+shift+tab reports backtab", {Qt::Key_Tab, true, true}, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false, true},
        {"arabic layout letter", {Qt::Key_E, true}, 0x062B /* ث */, Qt::ControlModifier, false, true},
        {"arabic-indic digit", {Qt::Key_2, true}, 0x0662, Qt::ControlModifier, false, true},
        {"alt+x", {Qt::Key_X, false, false, true}, Qt::Key_X, Qt::AltModifier, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDispatcher d;
        int runs = 0;
        d.add(c.combo, [&] { ++runs; });
        auto e = press(c.key, c.mods, c.autoRepeat);
        EXPECT_EQ(d.dispatch(e), c.runs);
        EXPECT_EQ(runs, c.runs ? 1 : 0);
    }
    KeyDispatcher d;
    int runs = 0;
    d.add({Qt::Key_F5}, [&] { ++runs; });
    // Key and modifiers fit the binding, so the event type is the one thing that can turn this
    // event away.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, {});
    EXPECT_FALSE(d.dispatch(release));
    EXPECT_EQ(runs, 0);
}

// Keys reach the bindings only after the focused control had its chance: letters typed in a field stay in
// the field, keys the field does not use bubble up to the shell.
TEST(KeyDispatcher, TheFocusedControlHandlesAKeyFirst) {
    QWidget shell;
    auto* layout = new QVBoxLayout(&shell);
    auto* field = new QLineEdit();
    layout->addWidget(field);
    KeyDispatcher d;
    d.attachTo(&shell);
    int letters = 0, reloads = 0;
    d.add({Qt::Key_A}, [&] { ++letters; });
    d.add({Qt::Key_F5}, [&] { ++reloads; });
    shell.show();
    // A widget gets keyboard focus only in the active window, and activation can arrive late,
    // hence the wait before keys are sent.
    QApplication::setActiveWindow(&shell);
    field->setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), "a");
    EXPECT_EQ(letters, 0);
    // A line edit has no use for F5 and ignores it, so the event goes on to the parent, where the
    // dispatcher is attached.
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(reloads, 1);
    // The shell's own keys, with nothing focused inside.
    field->clearFocus();
    QTest::keyClick(&shell, Qt::Key_A);
    EXPECT_EQ(letters, 1);
}

}  // namespace
}  // namespace tesvar

#include "ui/tests/clipped_texts.h"

namespace tesvar {
namespace {

TEST(ClippedTexts, FindsEveryCutLabelAndButtonAndNothingThatFits) {
    QWidget window;
    window.resize(600, 200);
    auto* fits = new QLabel(QStringLiteral("Total"), &window);
    fits->setGeometry(0, 0, 200, 24);
    auto* cut = new QLabel(QStringLiteral("A label far too long for its room"), &window);
    cut->setObjectName(QStringLiteral("cut"));
    cut->setGeometry(0, 30, 40, 24);
    // Too narrow as well, but the text ends in an ellipsis, which marks it as already shortened,
    // so it is not reported.
    auto* elided = new QLabel(QStringLiteral("Shown on purpose…"), &window);
    elided->setGeometry(0, 60, 30, 24);
    // Wrapping lets the words fit a width of 80, but a height of 16 cannot hold several lines, so
    // the report adds "(height)".
    auto* low = new QLabel(QStringLiteral("several words that wrap onto many lines here"), &window);
    low->setObjectName(QStringLiteral("low"));
    low->setWordWrap(true);
    low->setGeometry(220, 0, 80, 16);
    // Wrapping does not break a single word, so a width of 30 cuts it however much height there
    // is.
    auto* word = new QLabel(QStringLiteral("Incomprehensibilities"), &window);
    word->setObjectName(QStringLiteral("word"));
    word->setWordWrap(true);
    word->setGeometry(220, 40, 30, 200);
    auto* wide = new QPushButton(QStringLiteral("Save"), &window);
    wide->setGeometry(320, 0, wide->sizeHint().width(), 30);
    auto* narrow = new QPushButton(QStringLiteral("Save and close the voucher"), &window);
    narrow->setObjectName(QStringLiteral("narrow"));
    narrow->setGeometry(320, 40, 50, 30);
    auto* hidden = new QLabel(QStringLiteral("A hidden label far too long"), &window);
    hidden->setGeometry(0, 90, 20, 24);
    hidden->hide();
    window.show();
    QApplication::processEvents();
    QStringList found;
    for (const auto& c : testing::clippedTexts(&window)) found << c.widget;
    found.sort();
    EXPECT_EQ(found, QStringList({QStringLiteral("QLabel#cut"), QStringLiteral("QLabel#low (height)"), QStringLiteral("QLabel#word"),
                                  QStringLiteral("QPushButton#narrow")}));
}

}  // namespace
}  // namespace tesvar
