// The report filter bar's fixed focus order and the small report controls' texts and colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimeZone>
#include <QLineEdit>

#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "core/testing/temp_folder.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/media_thumbnail.h"
#include <fstream>
#include "ui/widgets/form_controls.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

// Each widget is built directly and read through its accessors or a grab of its pixels, after the
// event loop has run where focus, painting or a background lookup needs it. The interface language
// is shared state: tests that switch it to English set it back to Arabic before they end, because
// later tests expect Arabic texts. Thumbnail lookups run in the background, so that test waits for
// them before its temporary folder goes. The last test holds a screen's load callback itself and
// so decides when, and whether, the load finishes.
TEST(ReportDateRangeBar, TabVisitsFromToShowThenTheExtrasInBothDirections) {
    for (const auto direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        QWidget window;
        window.setLayoutDirection(direction);
        auto* extraA = new QLineEdit();
        auto* extraB = new QLineEdit();
        int shown = 0;
        // The bar is a child of the stack window, so it is deleted with it at the end of each
        // round.
        auto* bar = new ReportDateRangeBar("2024-03-01", "2024-03-31", [&] { ++shown; }, QColor("#1D5FA8"), {extraA, extraB}, &window);
        window.resize(900, 80);
        bar->resize(900, 80);
        window.show();
        // Tab only moves the focus in a window that is really on screen, so a failed exposure ends
        // the test here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        bar->fromField()->setFocus();
        QApplication::processEvents();
        // The starting field counts as the first stop; four Tabs add the other four.
        std::vector<QWidget*> visited{QApplication::focusWidget()};
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(QApplication::focusWidget());
        }
        EXPECT_EQ(visited, (std::vector<QWidget*>{bar->fromField(), bar->toField(), bar->showButton(), extraA, extraB}))
            << "direction " << direction;
        EXPECT_EQ(bar->fromField()->width(), 120);
        EXPECT_EQ(bar->fromField()->text(), "2024-03-01");
        // A total of exactly one also proves that tabbing across the button did not trigger it.
        QTest::mouseClick(bar->showButton(), Qt::LeftButton);
        EXPECT_EQ(shown, 1);
    }
}

TEST(PaymentMethodBadge, LabelsAndColoursByExactCode) {
    struct Case {
        std::string code, label, color;
    };
    // The match is case-sensitive: "cash" is translated and green, while "Cash" falls through like
    // "voucher", showing its own text in grey. An empty code gives a dash.
    for (const auto& c : std::vector<Case>{{"", "—", "#5b6672"},
                                           {"cash", "نقدي", "#1b6e4b"},
                                           {"card", "شبكة", "#1d5fa8"},
                                           {"credit", "آجل", "#9a3b2e"},
                                           {"check", "شيك", "#8a6a1f"},
                                           {"transfer", "تحويل", "#9a3b2e"},
                                           {"Cash", "Cash", "#5b6672"},
                                           {"voucher", "voucher", "#5b6672"}}) {
        PaymentMethodBadge badge(c.code);
        EXPECT_EQ(badge.text().toStdString(), c.label) << c.code;
        EXPECT_EQ(badge.color().name().toStdString(), c.color) << c.code;
    }
    // The badge is constructed after the switch, so its label is looked up in English.
    setUiLanguage("en");
    EXPECT_EQ(PaymentMethodBadge("cash").text(), "Cash");
    setUiLanguage("ar");
}

TEST(AmountSummaryTile, NegativeAmountsCarryTheMinusSign) {
    // The amount itself is positive; the flag adds the sign, which is U+2212 and a space, not an
    // ASCII hyphen.
    EXPECT_EQ(amountSummaryText(1500, true), "\u2212 1,500.00");
    EXPECT_EQ(amountSummaryText(1500, false), "1,500.00");
    AmountSummaryTile tile("صافي الضريبة", "الفترة الحالية", 1500, QColor("#9A3B2E"), true);
    EXPECT_EQ(tile.amountLabel()->text(), QString::fromUtf8("\u2212 1,500.00"));
}

TEST(ReportControls, IsoDateTextIsTheMomentsOwnDayAndTheChipText) {
    const QDateTime late(QDate(2024, 3, 5), QTime(23, 30), QTimeZone("Asia/Riyadh"));
    EXPECT_EQ(isoDateText(late), "2024-03-05") << "not the UTC day";
    EXPECT_EQ(isoDateText(late.toUTC()), "2024-03-05");
    // Without a zone the moment is in the machine's local time, and the expected day is the same
    // whatever that zone is.
    const QDateTime localLate(QDate(2024, 3, 5), QTime(23, 30));
    EXPECT_EQ(isoDateText(localLate), "2024-03-05");
    DateChipButton chip("من", QDate(2024, 3, 1), {});
    EXPECT_EQ(chip.text(), QString::fromStdString("من " + isolateLeftToRight("2024-03-01")));
    setUiLanguage("en");
    // The caller still passes the Arabic label; "From" comes from translating it.
    EXPECT_EQ(DateChipButton("من", QDate(2024, 3, 1), {}).text(), QString::fromStdString("From " + isolateLeftToRight("2024-03-01")));
    setUiLanguage("ar");
    EXPECT_EQ(chip.iconSize(), QSize(18, 18));
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(MediaThumbnail, PlaceholderWhileLookingUpThenPictureOrBrokenIcon) {
    testing::TempFolder folder;
    DatabaseLocation location{folder.file("company.db"), false, false};
    MediaThumbnail unresolved("no-such-picture.png", nullptr, location, 44, 6);
    EXPECT_EQ(unresolved.look(), MediaThumbnail::Look::placeholder);
    // 19.8 is 0.45 of the 44-pixel side.
    EXPECT_DOUBLE_EQ(unresolved.iconSide(), 19.8);
    EXPECT_EQ(unresolved.size(), QSize(44, 44));
    ASSERT_TRUE(testing::waitUntil([&] { return unresolved.lookupDone(); }));
    // A failed lookup keeps the placeholder; the broken look is for a path that is known but
    // cannot be loaded.
    EXPECT_EQ(unresolved.look(), MediaThumbnail::Look::placeholder) << "a reference that does not resolve";

    QImage red(80, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::string good = folder.file("good.png");
    ASSERT_TRUE(red.save(QString::fromStdString(good)));
    const std::string damaged = folder.file("damaged.png");
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // thumbnail reads it.
    std::ofstream(damaged) << "not a picture";
    struct Case {
        std::string path;
        MediaThumbnail::Look look;
    };
    for (const auto& c : std::vector<Case>{{good, MediaThumbnail::Look::picture},
                                           {damaged, MediaThumbnail::Look::broken},
                                           {folder.file("missing.png"), MediaThumbnail::Look::broken}}) {
        MediaThumbnail t("x", nullptr, location, 44, 6);
        t.showPath(c.path);
        // Read with no wait in between, so showPath must settle the look before it returns.
        EXPECT_EQ(t.look(), c.look) << c.path;
        const QImage shown = t.grab().toImage();
        if (c.look == MediaThumbnail::Look::picture)
            EXPECT_EQ(QColor(shown.pixel(22, 22)), QColor(Qt::red)) << "the picture covers the square";
    }
    // The thumbnails in the loop were destroyed without waiting for their lookups; this drains
    // them while the folder still exists.
    testing::settleBackground();
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A list screen whose load finishes when the test says so.
struct LoadedScreen : QWidget {
    std::function<void()> pending;
    int rebuilds = 0;
    // Keeps the callback without running it. The helper reaches this local type's plain load() and
    // rebuild() by name, so both signatures must stay.
    void load(std::function<void()> done) { pending = std::move(done); }
    void rebuild() { ++rebuilds; }
};

TEST(RefreshLoadedScreen, RebuildsAfterTheLoadOnlyWhileTheScreenExists) {
    LoadedScreen shown;
    refreshLoadedScreen(&shown);
    EXPECT_EQ(shown.rebuilds, 0) << "not before the load is done";
    shown.pending();
    EXPECT_EQ(shown.rebuilds, 1);

    auto* closed = new LoadedScreen();
    refreshLoadedScreen(closed);
    // The callback is stored inside the screen, so it is moved out first; otherwise deleting the
    // screen would destroy it too.
    auto done = std::move(closed->pending);
    delete closed;
    done();  // must not touch the closed screen
    SUCCEED();
}

}  // namespace
}  // namespace tesvar
