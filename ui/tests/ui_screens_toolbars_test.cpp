/*
 * Checks the colours, placeholders, action strip, cards, tables and layout clearing that the
 * screens share, mostly by building real widgets and measuring what Qt made of them. The colour
 * and placeholder rules are called directly and compared with worked values. The widget tests
 * follow one order: build, show, let events run, then read geometry, scroll ranges or a grabbed
 * picture, because layouts and scroll bars settle during event handling. Several tests first
 * assert that the awkward situation really exists, such as an overflowing row, so that the checks
 * after it mean something. The interface language is state shared by the whole process, so a test
 * that changes it sets it back.
 */
#include <QAbstractAnimation>
#include <QGraphicsOpacityEffect>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QFontMetrics>
#include <QLabel>
#include <QImage>
#include <QStyle>

#include <algorithm>
#include <cstdlib>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "ui/tests/ui_screens_test_util.h"

#include <cmath>

#include "core/text/translation.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/state/placeholder_rules.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

TEST(Colors, TintColorLaysTheColourOverWhiteOrTheDarkSurface) {
    // On a dark theme the opacity is raised and then capped: 0.12 becomes 0.288, a factor of 2.4,
    // and by that factor 0.5 would reach 1.2 but stops at 1.0. On a light theme it passes
    // unchanged, and a negative value becomes 0.
    EXPECT_DOUBLE_EQ(tintOpacity(0.5, true), 1.0);
    EXPECT_NEAR(tintOpacity(0.12, true), 0.288, 1e-12);
    EXPECT_DOUBLE_EQ(tintOpacity(0.12, false), 0.12);
    EXPECT_DOUBLE_EQ(tintOpacity(-1, false), 0.0);
    const QColor red(255, 0, 0);
    // Dark opacity 0.5 is already capped at 1.0, so none of the surface shows through and the
    // colour comes back as it went in.
    EXPECT_EQ(tintColor(red, 0.5, true), red);
    // 0.288 of red over #1B2027.
    EXPECT_EQ(tintColor(red, 0.12, true), QColor(static_cast<int>(std::lround(255 * 0.288 + 0x1B * 0.712)),
                                                 static_cast<int>(std::lround(0x20 * 0.712)),
                                                 static_cast<int>(std::lround(0x27 * 0.712))));
    // Without the dark argument the ground is white: green and blue are 255 × 0.9 = 229.5, rounded
    // up to 230.
    EXPECT_EQ(tintColor(red, 0.1), QColor(255, 230, 230));
    EXPECT_EQ(tintColor(red, 0.0), QColor(255, 255, 255));
    EXPECT_EQ(tintColor(red, 0.3).alpha(), 255);  // always opaque
}

TEST(Colors, ThemedTintFollowsTheThemeOfTheWindow) {
    QWidget dark;
    setDarkTheme(&dark, true);
    // The theme is set on the parent alone, so the tint of this child has to be found through its
    // window.
    auto* inner = new QWidget(&dark);
    QWidget light;
    // The two results must differ for this to prove anything: opacity 0.5 gives pure red on the
    // dark theme but a half-white red on the light one.
    EXPECT_EQ(themedTint(inner, QColor(255, 0, 0), 0.5), tintColor(QColor(255, 0, 0), 0.5, true));
    EXPECT_EQ(themedTint(&light, QColor(255, 0, 0), 0.5), tintColor(QColor(255, 0, 0), 0.5, false));
    // The colour goes in with upper-case digits and is looked for in lower case, the form in which
    // QColor writes its name.
    EXPECT_TRUE(filledButtonStyle(QColor("#1B6E4B")).contains("#1b6e4b"));
}

TEST(Colors, StatusColoursAreComparedExactly) {
    struct Case {
        const char* code;
        QRgb color;
    };
    // The last two cases pin the fallback: a code in another letter case and an empty code both
    // get the same grey, so "Paid" is not taken for "paid".
    const std::vector<Case> cases = {
        {"pending", 0xFFEF6C00}, {"queued", 0xFF1976D2},   {"arrived", 0xFF3F51B5}, {"paid", 0xFF388E3C},
        {"partial", 0xFF009688}, {"no_show", 0xFFD32F2F},  {"Paid", 0xFF607D8B},    {"", 0xFF607D8B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(statusQColor(c.code).rgba(), c.color);
    }
    EXPECT_EQ(arabicWeekdayName("2024-03-04"), "الاثنين");
    // A time after the date does not disturb the weekday, and a text that is no date gives an
    // empty name rather than an error.
    EXPECT_EQ(arabicWeekdayName("2024-03-10 09:00"), "الأحد");
    EXPECT_EQ(arabicWeekdayName("tomorrow"), "");
}

TEST(Placeholders, WidthFactorsRowCountsAndSerialCounts) {
    EXPECT_DOUBLE_EQ(skeletonWidthFactor(0, 0), 0.75);
    EXPECT_DOUBLE_EQ(skeletonWidthFactor(1, 5), 0.75);
    EXPECT_DOUBLE_EQ(skeletonWidthFactor(0, 2), 0.85);
    // The row count follows the height between limits: 300 gives 6, while 5000 gives 40 and not
    // the 100 that the same rate would reach. With no height known it is 8.
    EXPECT_EQ(pageSkeletonRows(300.0), 6);
    EXPECT_EQ(pageSkeletonRows(50.0), 1);
    EXPECT_EQ(pageSkeletonRows(5000.0), 40);
    EXPECT_EQ(pageSkeletonRows(std::nullopt), 8);

    struct Case {
        double qty, factor;
        std::size_t serials;
        bool complete;
        long long required;
    };
    // Required is quantity times factor, so 2 × 12 needs 24 serials and 23 are not enough. A zero
    // quantity requires none and is still not complete, with or without serials. A factor of 0
    // counts as 1, so 3 × 0 needs 3, and a fractional 1.5 needs 2.
    const std::vector<Case> cases = {
        {2, 12, 24, true, 24}, {2, 12, 23, false, 24}, {0, 1, 0, false, 0}, {0, 12, 5, false, 0},
        {3, 0, 3, true, 3},    {1.5, 1, 2, true, 2},
    };
    for (const Case& c : cases) {
        const SerialCount s = serialCount(c.qty, c.factor, c.serials);
        EXPECT_EQ(s.complete, c.complete) << c.qty << "×" << c.factor << " " << c.serials;
        EXPECT_EQ(s.required, c.required);
    }
    // The chip has to agree with serialCount for the same numbers, and its text ends with the
    // serials present over those required.
    EXPECT_TRUE(SerialCountChip(2, 12, 24, {}).complete());
    EXPECT_TRUE(SerialCountChip(2, 12, 24, {}).text().endsWith("24/24"));
}

TEST(Placeholders, PageSkeletonFillsItsHeightAndPulses) {
    PageSkeleton page;
    EXPECT_EQ(page.objectName(), "page-skeleton");
    // Qt holds back the resize event of a hidden widget until it is shown; the later resize of the
    // visible page takes effect at once, so no event loop is needed between the steps.
    page.resize(600, 300);
    page.show();
    EXPECT_EQ(page.rows(), 6);
    page.resize(600, 5000);
    EXPECT_EQ(page.rows(), 40);
    EXPECT_NE(page.findChild<SkeletonRows*>("skeleton-rows"), nullptr);
    auto* group = qobject_cast<QSequentialAnimationGroup*>(page.pulseAnimation());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->state(), QAbstractAnimation::Running);
    // A loop count of -1 repeats without end, so the pulse stops when something stops it and not
    // by itself.
    EXPECT_EQ(group->loopCount(), -1);
    ASSERT_EQ(group->animationCount(), 2);
    // The first half of the pulse brightens from 0.45 to full opacity in 900 ms.
    auto* in = qobject_cast<QPropertyAnimation*>(group->animationAt(0));
    EXPECT_DOUBLE_EQ(in->startValue().toDouble(), 0.45);
    EXPECT_DOUBLE_EQ(in->endValue().toDouble(), 1.0);
    EXPECT_EQ(in->duration(), 900);
    EXPECT_EQ(in->easingCurve().type(), QEasingCurve::InOutQuad);
    // Hiding must stop the endless group, or it would keep ticking for a page nobody sees.
    page.hide();
    EXPECT_EQ(group->state(), QAbstractAnimation::Stopped);
}

TEST(Placeholders, SkeletonBarsSitAtTheStartEdgeOfTheirColumn) {
    SkeletonRows rows(2, {1, 3}, 3, 34, false);
    // The weights 1 and 3 share 412 pixels, which gives column 0 its 103. The height is three rows
    // of 34, and a bar 10 high sits (34 − 10) / 2 = 12 below the top of its row.
    const QSize size(412, 102);
    // Column 0 is 103 wide: a bar of 0.75 × (103 − 12), 6 px in from the cell's start.
    EXPECT_EQ(rows.barRect(0, 0, size), QRect(6, 12, 68, 10));
    rows.setLayoutDirection(Qt::RightToLeft);
    const QRect rtl = rows.barRect(0, 0, size);
    // QRect::right() is the last pixel inside the rectangle. The widget's last pixel is 411, so
    // the mirrored bar ends at 405, the same 6 pixels from its start edge, now on the right.
    EXPECT_EQ(rtl.right(), 412 - 1 - 6);
    EXPECT_EQ(rtl.width(), 68);
}

TEST(ActionBar, ANarrowStripScrollsAndSpacersBecomeFixedGaps) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* bar = new ActionBar();
    auto* search = new QLineEdit();
    // An expanding field would normally take whatever room its row has. Its hint is read before
    // the strip takes it, to show later that the strip held it to that width.
    search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int searchWidth = search->sizeHint().width();
    bar->addWidget(new ActionBarButton(QIcon(), "جديد", [] {}));
    bar->addStretch();
    bar->addWidget(search);
    for (int i = 0; i < 6; ++i) bar->addWidget(new ActionBarButton(QIcon(), "تصدير إلى إكسل", [] {}));
    layout->addWidget(bar);
    // Far too narrow for eight widgets, so the row must overflow and its scroll bar must appear.
    window.resize(220, 60);
    window.show();
    QApplication::processEvents();
    EXPECT_GT(bar->scrollArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(bar->scrollArea()->horizontalScrollBar()->isVisible()) << "the overflowing row shows its bar";
    EXPECT_EQ(bar->scrollArea()->horizontalScrollBar()->height(), 4);
    EXPECT_EQ(search->width(), searchWidth);
    EXPECT_LT(bar->height(), 60);  // one row of buttons, not more
    // Item 0 is the first button, item 1 the stretch and item 2 the search field. In a scrolling
    // row a stretch has no spare room to share out, so it has to keep a width of its own.
    QSpacerItem* gap = bar->row()->itemAt(1)->spacerItem();
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->geometry().width(), 14);
}

// A strip too narrow for its row shows the row's start whole, in either direction: when shown, after its
// window is resized, and after a button's text grows (a printer's name read once the screen is up).
TEST(ActionBar, AnOverflowingStripShowsItsStartWhole) {
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        QWidget window;
        window.setLayoutDirection(direction);
        auto* layout = new QHBoxLayout(&window);
        auto* bar = new ActionBar();
        auto* first = new ActionBarButton(QIcon(), "إضافة مادة", [] {});
        bar->addWidget(first);
        std::vector<ActionBarButton*> more;
        for (int i = 0; i < 8; ++i) {
            more.push_back(new ActionBarButton(QIcon(), "طباعة على ورق A4", [] {}));
            bar->addWidget(more.back());
        }
        layout->addWidget(bar);
        // Judged by where the first button lands in the viewport and not by the scroll value, so
        // one check serves both directions. A button cut by even one pixel fails it.
        const auto startWhole = [&] {
            QWidget* viewport = bar->scrollArea()->viewport();
            const QRect shown(first->mapTo(viewport, QPoint(0, 0)), first->size());
            return viewport->rect().contains(shown);
        };
        window.resize(500, 60);
        window.show();
        QApplication::processEvents();
        // If the row fitted, its start would be whole anyway and the checks below would pass
        // without testing anything.
        ASSERT_GT(bar->scrollArea()->horizontalScrollBar()->maximum(), 0);
        EXPECT_TRUE(startWhole()) << "shown, " << direction;
        // Widened and then narrowed, with events run after each step, so that the strip is laid
        // out at both sizes; two resizes in a row could be handled as one.
        window.resize(700, 60);
        QApplication::processEvents();
        window.resize(450, 60);
        QApplication::processEvents();
        EXPECT_TRUE(startWhole()) << "resized, " << direction;
        // A button in the middle grows, so the row gets wider while the viewport stays as it was.
        // The scroll range changes with no resize of the window to set the position right again.
        more[2]->setText(QStringLiteral("طابعة الملصقات: Zebra ZD420 — مكتب المستودع الرئيسي"));
        QApplication::processEvents();
        EXPECT_TRUE(startWhole()) << "a text grown, " << direction;
    }
}

TEST(ActionBar, AnOrdinaryVerticalWheelScrollsTheStripSideways) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* bar = new ActionBar();
    for (int i = 0; i < 8; ++i) bar->addWidget(new ActionBarButton(QIcon(), "تصدير إلى إكسل", [] {}));
    layout->addWidget(bar);
    window.resize(200, 60);
    window.show();
    QApplication::processEvents();
    QScrollBar* h = bar->scrollArea()->horizontalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    const int before = h->value();
    // A plain mouse notch: the angle is vertical only, −120 being one step down, and there is no
    // pixel delta. It goes to the viewport, where Qt delivers wheel events for a scroll area.
    QWheelEvent wheel(QPointF(10, 10), bar->scrollArea()->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar->scrollArea()->viewport(), &wheel);
    EXPECT_NE(h->value(), before);
    // Never past the end of the range.
    for (int i = 0; i < 50; ++i) {
        // Fifty more notches are meant to overrun the range; each gets its own event, since an
        // event carries its accepted state with it.
        QWheelEvent more(QPointF(10, 10), bar->scrollArea()->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar->scrollArea()->viewport(), &more);
    }
    EXPECT_EQ(h->value(), h->maximum());
}

TEST(ActionBar, ADisabledButtonIgnoresClicks) {
    // Both buttons raise the same counter, so a click let through by the disabled one would show
    // as 1 at the first check.
    int pressed = 0;
    ActionBarButton off(QIcon(), "حذف", [&] { ++pressed; }, QColor("#9A3B2E"), false);
    ActionBarButton on(QIcon(), "حفظ", [&] { ++pressed; });
    off.show();
    on.show();
    QTest::mouseClick(&off, Qt::LeftButton);
    EXPECT_EQ(pressed, 0);
    QTest::mouseClick(&on, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

// The placeholder: its text through tr (an Arabic text without an English form stays as it is), a 45-pixel
// kit icon at half opacity, and both in the middle of a band taller than they are.
TEST(Cards, EmptyStateCentresIconAndTranslatedText) {
    // Both views are built while English is on, and the language goes back to Arabic before the
    // checks. The English text is still there afterwards, so a view takes its text when it is
    // built and does not follow a later switch.
    setUiLanguage("en");
    EmptyStateView english("اختر موظفاً لعرض بطاقته");
    EmptyStateView untranslated("نص لا ترجمة له في الجداول");
    setUiLanguage("ar");
    EXPECT_EQ(english.textLabel()->text().toStdString(), "Choose an employee to show their card");
    EXPECT_EQ(untranslated.textLabel()->text().toStdString(), "نص لا ترجمة له في الجداول");

    EmptyStateView band("لا موظفين", "search");
    EXPECT_EQ(band.iconView()->iconSize(), QSize(45, 45));
    EXPECT_FALSE(band.iconView()->icon().isNull());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(band.iconView()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
    band.resize(400, 600);
    band.show();
    QCoreApplication::processEvents();
    const int top = band.iconView()->geometry().top();
    const int bottom = band.textLabel()->geometry().bottom();
    // bottom() is the last row inside the label, so height − 1 − bottom counts the free rows below
    // it, the counterpart of top above the icon.
    EXPECT_NEAR(top, band.height() - 1 - bottom, 2);  // as much room above as below
    EXPECT_GT(top, 200);
    // The 1 is taken off because bottom() lies inside the icon: a label at 110 under an icon
    // ending at 99 leaves 10 free rows.
    EXPECT_EQ(band.textLabel()->geometry().top() - band.iconView()->geometry().bottom() - 1, 10);
    EXPECT_NEAR(band.iconView()->geometry().center().x(), band.width() / 2, 2);
    // An unknown icon name falls back to the inbox rather than drawing nothing.
    EmptyStateView unknown("x", "no-such-icon");
    EXPECT_FALSE(unknown.iconView()->icon().isNull());
}

TEST(Cards, SectionCardHeaderChipAndEmptyState) {
    SectionCard card("بيانات الشركة", new QWidget(), QColor("#1B6E4B"), {new QLineEdit()});
    EXPECT_EQ(card.header()->height(), 38);
    EXPECT_EQ(card.titleLabel()->text(), "بيانات الشركة");
    StatusChip chip("مدفوع", statusQColor("paid"), false);
    EXPECT_EQ(chip.text(), "مدفوع");
    EmptyStateView empty("لا توجد مواد — أضف مادة جديدة");
    EXPECT_EQ(empty.textLabel()->text(), "لا توجد مواد — أضف مادة جديدة");
    PageHeaderBar header("المختبر", {}, QColor("#3F51B5"));
    EXPECT_EQ(header.titleLabel()->text(), "المختبر");
    std::vector<int> taps;
    SimpleTable table({"الاسم", "الكمية"}, {{new QLabel("أ"), new QLabel("1")}, {new QLabel("ب"), new QLabel("2")}},
                      QColor("#4A4A4A"), [&](int r) { taps.push_back(r); });
    EXPECT_EQ(table.rowCount(), 2);
    // The signal is emitted directly, so no mouse position is needed. Row 1 is the second row, and
    // the callback gets that zero-based index.
    emit table.cellClicked(1, 0);
    // The callback may come after the signal has returned, hence the wait. The exact list then
    // also shows that one click gave one call.
    ASSERT_TRUE(testing::waitUntil([&] { return !taps.empty(); }));  // after the table handled the click
    EXPECT_EQ(taps, std::vector<int>{1});
}

// A screen names a chip to find it again; the chip keeps its look (its tint, border and bold 12-point text).
TEST(Cards, ARenamedStatusChipLooksAsEveryChip) {
    StatusChip plain("تاريخ العمل 2026-12-18", QColor("#8D6E2F"), false);
    StatusChip renamed("تاريخ العمل 2026-12-18", QColor("#8D6E2F"), false);
    // A style rule tied to the object name would stop matching here, and the chip would lose its
    // look.
    renamed.setObjectName(QStringLiteral("dateChip"));
    // An unstyled label with the same text is the baseline: without it, two chips that had both
    // lost their style would still be equal.
    QLabel bare(QStringLiteral("تاريخ العمل 2026-12-18"));
    for (QWidget* w : std::initializer_list<QWidget*>{&plain, &renamed, &bare}) {
        // Style sheets are applied when a widget is polished, so a size hint read earlier could
        // miss the chip's font and padding.
        w->ensurePolished();
        w->resize(w->sizeHint());
    }
    EXPECT_NE(plain.sizeHint(), bare.sizeHint()) << "the chip has no look of its own";
    EXPECT_EQ(renamed.sizeHint(), plain.sizeHint());
    // Equal hints prove equal sizes; comparing the pictures also catches a lost tint or border.
    EXPECT_EQ(renamed.grab().toImage(), plain.grab().toImage());
}

// In an Arabic table a date or a number starts at the column's right edge as the Arabic words do (Qt put it at
// the left, against the next column), with room on both sides; a cell its screen aligned keeps its alignment.
TEST(SimpleTable, LabelCellsReadFromTheInterfacesEdgeWithRoomAround) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto* centred = new QLabel(QStringLiteral("3"));
    // Set before the table takes the label, which is how the table can tell a cell whose alignment
    // was chosen.
    centred->setAlignment(Qt::AlignCenter);
    auto* date = new QLabel(QStringLiteral("2025-06-01"));
    auto* word = new QLabel(QStringLiteral("جدول"));
    auto* table = new SimpleTable({"التاريخ", "الجدول", "العدد"}, {{date, word, centred}}, QColor("#4A4A4A"), {}, {}, &window);
    table->resize(600, 120);
    window.resize(600, 120);
    window.show();
    QApplication::processEvents();
    // Where the drawn text starts and ends inside the cell, read from its picture: at its right edge, with
    // room before the border, not against the left one.
    const auto inkSpan = [](QLabel* label) {
        const QImage picture = label->grab().toImage();
        // The ground colour is taken from the left edge at mid-height, where no text is expected.
        const QColor ground = picture.pixelColor(0, picture.height() / 2);
        int first = picture.width(), last = -1;
        // Ink is a pixel whose lightness is more than 60 away from the ground on a scale of 255,
        // so the faint edges of smoothed glyphs do not widen the span.
        for (int x = 0; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y)
                if (std::abs(picture.pixelColor(x, y).lightness() - ground.lightness()) > 60) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return std::pair<int, int>{first, last};
    };
    for (QLabel* label : {date, word}) {
        const auto [first, last] = inkSpan(label);
        // Text laid from the left would start near 0, well before a third of the width.
        EXPECT_GT(first, label->width() / 3) << label->text().toStdString();
        // A last inked column of width − 5 leaves four clear columns, since the final one is width
        // − 1.
        EXPECT_LE(last, label->width() - 5) << label->text().toStdString() << ": room before the edge";
    }
    // AlignAbsolute tells Qt not to swap left and right with the direction, so the date and the
    // word end at the same edge.
    EXPECT_EQ(date->alignment() & Qt::AlignAbsolute, Qt::AlignAbsolute) << "kept whatever the script of its text";
    EXPECT_EQ(centred->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(ClearLayout, WidgetsInNestedRowsAndGridsGoWithTheirLayouts) {
    QWidget screen;
    auto* outer = new QVBoxLayout(&screen);
    auto* top = new QLabel(QStringLiteral("top"));
    outer->addWidget(top);
    auto* row = new QHBoxLayout;
    auto* inRow = new QLabel(QStringLiteral("row"));
    row->addWidget(inRow);
    auto* grid = new QGridLayout;
    auto* inGrid = new QPushButton(QStringLiteral("grid"));
    grid->addWidget(inGrid, 0, 0);
    row->addLayout(grid);
    row->addStretch();
    outer->addLayout(row);
    screen.show();
    // A QPointer becomes null when its object is destroyed, so the widgets can be asked about
    // after their deletion.
    const QList<QPointer<QWidget>> widgets{top, inRow, inGrid};
    // They must be visible first, or finding them hidden later would prove nothing.
    for (const QPointer<QWidget>& w : widgets) ASSERT_TRUE(w->isVisible());

    clearLayout(outer);
    EXPECT_EQ(outer->count(), 0);
    for (const QPointer<QWidget>& w : widgets) EXPECT_FALSE(w->isVisible());  // hidden at once
    // Deferred deletions wait for an event loop to take them up, and none is running here, so they
    // are sent by hand. The widgets are alive up to this point, which is why the line above may
    // still call them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget>& w : widgets) EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(screen.findChildren<QWidget*>().isEmpty());
    // The nested row and grid are child objects of the outer layout and have to go too, not just
    // the widgets in them.
    EXPECT_TRUE(outer->findChildren<QLayout*>().isEmpty());
}

// A weighted table with many light columns and more rows than it shows (the hotel's transaction codes): every
// column stays inside the table once the vertical scroll bar takes its room; the last one was cut off.
TEST(WeightedTableView, EveryColumnStaysInsideTheTableWithItsScrollBar) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(&window);
    std::vector<std::vector<QWidget*>> rows;
    for (int r = 0; r < 30; ++r) {
        std::vector<QWidget*> cells;
        for (int c = 0; c < 8; ++c) cells.push_back(new QLabel(QStringLiteral("خدمة %1").arg(r)));
        rows.push_back(std::move(cells));
    }
    // The weights add up to 16, so a column of weight 1 gets a sixteenth of the viewport, under 70
    // pixels in this window.
    auto* table = new WeightedTable({"الكود", "الاسم", "النوع", "السعر (شامل الضريبة)", "الضريبة %", "بلدية", "صنف تسفار", "فعّال"},
                                    std::move(rows), QColor(0x1D, 0x5F, 0xA8), {}, {2, 3, 2, 3, 2, 1, 2, 1});
    // With the horizontal bar off, a column pushed outside could not be scrolled into view.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // In a font whose widest glyph is wider than a light column's share (the program's Arabic font).
    QFont wide = table->horizontalHeader()->font();
    wide.setPointSize(40);
    table->horizontalHeader()->setFont(wide);
    column->addWidget(table);
    window.resize(1100, 1400);  // every row shows: no scroll bar yet
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    window.resize(1100, 400);  // the scroll bar comes and the viewport narrows
    QCoreApplication::processEvents();
    ASSERT_TRUE(table->verticalScrollBar()->isVisible()) << "the rows are more than the table shows";
    const QHeaderView* header = table->horizontalHeader();
    int sum = 0;
    for (int c = 0; c < 8; ++c) sum += header->sectionSize(c);
    EXPECT_LE(sum, table->viewport()->width());
    // Eight widths rounded down can each lose less than a pixel, so up to 8 may be missing from
    // the sum.
    EXPECT_GE(sum, table->viewport()->width() - 8) << "and they fill it";
    // From right to left the last column lies at the left end, so columns that are too wide would
    // push its position below 0.
    EXPECT_GE(header->sectionViewportPosition(7), 0) << "the last column begins inside the table";
    EXPECT_LE(header->sectionViewportPosition(7) + header->sectionSize(7), table->viewport()->width());
}

// A table of equal columns (the hotel's arrivals) shows each title whole while the others have room: «سعر الليلة
// (شامل الضريبة)» and «الشركة / المجموعة» ran past both edges of their columns.
TEST(WeightedTableView, EqualColumnsShowTheirWholeTitles) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1380, 400);
    auto* column = new QVBoxLayout(&window);
    const std::vector<std::string> titles = {"الحجز", "النزيل", "الغرفة", "النوع", "الوصول", "المغادرة", "سعر الليلة (شامل الضريبة)",
                                             "الشركة / المجموعة", "الحالة", ""};
    std::vector<std::vector<QWidget*>> rows;
    for (int r = 0; r < 3; ++r) {
        std::vector<QWidget*> cells;
        // The cells hold two characters, so it is the titles that decide how wide a column must
        // be.
        for (std::size_t c = 0; c < titles.size(); ++c) cells.push_back(new QLabel(QStringLiteral("R%1").arg(r)));
        rows.push_back(std::move(cells));
    }
    auto* table = new SimpleTable(titles, std::move(rows), QColor(0x1D, 0x5F, 0xA8));
    column->addWidget(table);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QHeaderView* header = table->horizontalHeader();
    // The titles are measured in bold at the table's own point size, not in whatever font the
    // header reports.
    QFont bold = header->font();
    bold.setPointSizeF(tableFontPointSize());
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int sum = 0;
    for (int c = 0; c < static_cast<int>(titles.size()); ++c) {
        sum += header->sectionSize(c);
        const QString title = QString::fromStdString(titles[static_cast<std::size_t>(c)]);
        // Ten equal shares of about 138 pixels would be too narrow for the longest title; each
        // column needs its title plus 8 pixels. The empty last title needs just the 8.
        EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(title) + 8) << titles[static_cast<std::size_t>(c)];
    }
    // What the long titles gain must come from the other columns: the sum matches the viewport to
    // the pixel, with no gap and no overflow.
    EXPECT_EQ(sum, table->viewport()->width());
}

}  // namespace
}  // namespace tesvar
