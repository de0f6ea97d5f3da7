// The kit's one look, checked on rendered pixels: disabled controls are dimmer than enabled ones in both
// themes, the three button roles keep their colours (a destructive button is never green), a theme switch
// restyles widgets already on screen, the focus ring is drawn in one colour, and every icon the kit names is
// bundled.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

// Themes are judged by rendered pixels: a test applies a theme, shows a window, lets events run so
// that layout and styling are done, then grabs a widget into an image. The helpers reduce that
// image to a luminance spread, a count of pixels near a colour, or one background sample, which is
// compared with the colours of the theme in force. The weights here add up to 1, so luminance
// stays between 0 and 255. Theme, palette and layout direction belong to the whole application, so
// the fixtures restore the look and ThemeTest resets the direction.
double luminance(QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); }

// The spread of luminance inside the control (its border left out): text on its background.
double contrastOf(QWidget* w) {
    const QImage image = w->grab().toImage();
    // Reversed extremes let the first pixel set both. A control 8 pixels or less in width or
    // height has no inner pixels, and the result is then -255.
    double lo = 255, hi = 0;
    // Skips four pixels on each side, so a border or focus ring does not count as contrast.
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x) {
            const double l = luminance(image.pixel(x, y));
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    return hi - lo;
}

// How many pixels lie within a small distance of `color`.
int pixelsNear(const QImage& image, const QColor& color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added: 7 off in each channel makes 21 and counts,
            // 8 off in each makes 24 and does not.
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 24)
                ++n;
        }
    return n;
}

// A colour of the button's background, away from its text and border.
QColor backgroundOf(QWidget* w) { return w->grab().toImage().pixelColor(5, w->height() / 2); }

// Every test here applies a theme; each leaves the program's look as it found it.
class ThemeTest : public ::testing::Test {
protected:
    // The drop-down test changes this application-wide setting and may stop at a failed assertion
    // before putting it back, so it is set afresh for each test.
    void SetUp() override { QApplication::setLayoutDirection(Qt::LeftToRight); }

private:
    // As a member it is made before SetUp and destroyed after the test body, so it saves the look
    // before the first applyTheme.
    testing::RestoreThemeOnExit theme_;
};

class KitIcons : public ::testing::Test {
private:
    // The icon tests switch themes too, but do not depend on a layout direction.
    testing::RestoreThemeOnExit theme_;
};

struct ControlCase {
    const char* name;
    // A factory rather than a widget, because each theme needs two fresh, identical controls. The
    // result has no parent until the caller puts it in a layout.
    std::function<QWidget*()> make;
};

TEST_F(ThemeTest, DisabledControlsAreDimmerThanEnabledOnesInBothThemes) {
    auto role = [](ButtonRole r) {
        // Captures the role by value, since the returned function outlives this call's parameter.
        return [r]() -> QWidget* {
            auto* b = new QPushButton(QStringLiteral("Save and post"));
            setButtonRole(b, r);
            return b;
        };
    };
    const std::vector<ControlCase> cases = {
        {"primary button", role(ButtonRole::primary)},
        {"secondary button", role(ButtonRole::secondary)},
        {"destructive button", role(ButtonRole::destructive)},
        {"text field", [] { return new QLineEdit(QStringLiteral("2026-12-16 WWW")); }},
        {"toolbar action", [] { return new ActionBarButton(QIcon(), "طباعة", [] {}); }},
        {"toolbar action in an accent", [] { return new ActionBarButton(QIcon(), "حفظ", [] {}, QColor(0x1D, 0x5F, 0xA8)); }},
        {"check box", [] { return new QCheckBox(QStringLiteral("Print after saving")); }},
    };
    for (bool dark : {false, true}) {
        applyTheme(dark);
        for (const ControlCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " · dark" : " · light"));
            QWidget window;
            window.setAutoFillBackground(true);
            auto* row = new QHBoxLayout(&window);
            // Both come from the same factory, so the enabled state is the only difference between
            // them.
            QWidget* enabled = c.make();
            QWidget* disabled = c.make();
            disabled->setEnabled(false);
            // The layout hands the widget to the window, which deletes it at the end of the round.
            row->addWidget(enabled);
            row->addWidget(disabled);
            window.show();
            QApplication::processEvents();
            const double on = contrastOf(enabled), off = contrastOf(disabled);
            EXPECT_GT(on, 60) << "an enabled control reads clearly";
            // Relative to the enabled control, not a fixed limit: an enabled spread of 200
            // requires a disabled one below 150.
            EXPECT_LT(off, on * 0.75) << "enabled " << on << ", disabled " << off;
        }
    }
}

TEST_F(ThemeTest, ButtonRolesKeepTheirColoursAndADestructiveButtonIsNeverGreen) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        applyTheme(dark);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        QPushButton* buttons[3];
        const ButtonRole roles[] = {ButtonRole::primary, ButtonRole::secondary, ButtonRole::destructive};
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new QPushButton(QStringLiteral("Discard"));
            // Without this a button could take the focus when the window opens, and its focused
            // look could alter the sampled pixels.
            buttons[i]->setFocusPolicy(Qt::NoFocus);
            setButtonRole(buttons[i], roles[i]);
            row->addWidget(buttons[i]);
            EXPECT_EQ(buttonRole(buttons[i]), roles[i]);
        }
        window.show();
        QApplication::processEvents();
        const ThemeColors& colors = themeColors(dark);
        EXPECT_EQ(backgroundOf(buttons[0]), colors.primary);
        EXPECT_EQ(backgroundOf(buttons[1]), colors.surface);
        const QColor destructive = backgroundOf(buttons[2]);
        EXPECT_EQ(destructive, colors.destructive);
        // A check that does not rely on the theme table: a red of 200 passes only with a green
        // below 100.
        EXPECT_GT(destructive.red(), destructive.green() * 2) << "red, never green";
    }
}

// A list opened in the light theme and read after the dark one is chosen: its headers are the dark theme's,
// their light text on a dark tint, never light on light.
TEST_F(ThemeTest, ATablesHeadersFollowTheThemeChosenAfterItOpened) {
    applyTheme(false);
    QWidget window;
    window.resize(600, 300);
    auto* column = new QVBoxLayout(&window);
    auto* table = new DataTableView(DataTableOptions{.columns = {"الرقم", "التاريخ", "الجهة"}, .accent = QColor(0x1D, 0x5F, 0xA8)});
    column->addWidget(table);
    // The cell callback returns no cells, as only the header is measured.
    table->setData(1, false, false, [](int) { return TableCells{}; });
    window.show();
    QApplication::processEvents();
    // The switch comes after the table has been shown in light colours, so a header that kept the
    // tint of its first paint would fail.
    applyTheme(true);
    QApplication::processEvents();
    const QImage header = table->header()->grab().toImage();
    // Two pixels below the top edge, above the title text, so the sample is the tint and not a
    // letter.
    const double background = luminance(header.pixel(header.width() / 2, 2));
    EXPECT_LT(background, 110) << "a dark tint under the dark theme's light text";
    EXPECT_GT(contrastOf(table->header()), 60) << "the titles read clearly";
}

// Every dialog closes the same way, whether it builds its own row (cancel, then the accepting button) or takes
// Qt's button box: the accepting button sits at the reading end in both directions.
TEST_F(ThemeTest, EveryDialogPutsCancelBeforeTheAcceptingButtonAtTheReadingEnd) {
    applyTheme(false);
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "ltr" : "rtl");
        QDialog dialog;
        dialog.setLayoutDirection(direction);
        // The flags only choose which buttons exist; their order on screen comes from the style.
        auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
        auto* column = new QHBoxLayout(&dialog);
        column->addWidget(box);
        dialog.resize(400, 60);
        dialog.show();
        QApplication::processEvents();
        // Both buttons are placed in the box's own coordinates, so their centres can be compared
        // directly.
        const int save = box->button(QDialogButtonBox::Save)->geometry().center().x();
        const int cancel = box->button(QDialogButtonBox::Cancel)->geometry().center().x();
        // The reading end is the right side here and the left side in a right-to-left dialog, so
        // the comparison flips.
        if (direction == Qt::LeftToRight) EXPECT_LT(cancel, save);
        else EXPECT_GT(cancel, save);
    }
}

TEST_F(ThemeTest, SwitchingTheThemeRestylesWhatIsAlreadyOnScreen) {
    applyTheme(false);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* field = new QLineEdit();
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setFocusPolicy(Qt::NoFocus);
    setButtonRole(save, ButtonRole::secondary);
    row->addWidget(field);
    row->addWidget(save);
    window.show();
    QApplication::processEvents();
    // The light colours are checked first, so the dark ones found later prove a change and not a
    // window that was dark from the start.
    EXPECT_EQ(backgroundOf(field), themeColors(false).input);
    EXPECT_EQ(backgroundOf(save), themeColors(false).surface);

    // A kit card mixes its accent with the theme; it follows the switch as well.
    auto* card = new SectionCard("بيانات المستند", new QWidget(), QColor(0x1B, 0x6E, 0x4B));
    // The fixed size keeps the sample point (100, 100) inside the card, 20 pixels above its bottom
    // edge and clear of the title.
    card->setFixedSize(200, 120);
    row->addWidget(card);
    // The card joins a window that is already open, so it needs a pass of the event loop to be
    // shown and laid out.
    QApplication::processEvents();
    // Grabs again on each call, so the same lambda reads the card before and after the switch.
    auto cardBody = [card] { return card->grab().toImage().pixelColor(100, 100); };
    EXPECT_EQ(cardBody(), themeColors(false).surface);

    applyTheme(true);
    QApplication::processEvents();
    EXPECT_EQ(cardBody(), themeColors(true).surface) << "the open card turned dark";
    EXPECT_EQ(backgroundOf(field), themeColors(true).input) << "the open field turned dark";
    EXPECT_EQ(backgroundOf(save), themeColors(true).surface);
    // applyTheme also sets the default for new windows and the application palette, not just the
    // style sheet.
    EXPECT_TRUE(darkThemeDefault());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), themeColors(true).page);
}

// Under the application style sheet a drop-down's popup shows every entry, scrolling only when they do not fit
// the screen, and is at least as wide as its widest entry, opening from the drop-down's reading edge.
TEST_F(ThemeTest, ADropDownShowsEveryEntryAndIsAsWideAsItsWidestOne) {
    applyTheme(false);
    struct Case {
        const char* name;
        Qt::LayoutDirection direction;
        QString longEntry;
        // 15 entries are expected to fit on the screen, 200 are not; the checks below branch on
        // exactly 15.
        int entries;
    } cases[] = {
        {"arabic", Qt::RightToLeft, QStringLiteral("حساب المصروفات العمومية والإدارية للفرع الرئيسي"), 15},
        {"english", Qt::LeftToRight, QStringLiteral("General and administrative expenses of the head office"), 15},
        {"more than the screen holds", Qt::RightToLeft, QStringLiteral("حساب المصروفات العمومية والإدارية"), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setLayoutDirection(c.direction);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* combo = new DropdownField({}, std::nullopt, [](std::optional<QVariant>) {});
        std::vector<DropdownField::Item> items;
        for (int i = 0; i < c.entries; ++i)
            items.push_back({QVariant(i), i == 7 ? c.longEntry : QStringLiteral("%1 %2").arg(c.direction == Qt::RightToLeft ? "بند" : "Entry").arg(i + 1)});
        combo->setItems(std::move(items));
        // Narrower than the long entry, so a popup that merely copied the drop-down's width would
        // fail.
        combo->setFixedWidth(140);
        // The stretches on both sides centre the drop-down, leaving the popup room to grow to the
        // left in Arabic and to the right in English.
        row->addStretch(1);
        row->addWidget(combo);
        row->addStretch(1);
        window.resize(600, 80);
        window.move(100, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Opened once, then again after an entry grew longer than any before.
        for (const QString& longest : {c.longEntry, c.longEntry + QStringLiteral(" — ") + c.longEntry.left(12)}) {
            SCOPED_TRACE(longest.toStdString());
            // In the first round entry 3 equals the long entry 7; in the second it is longer than
            // both, so a width remembered from the first opening would be too small.
            combo->setItemText(3, longest);
            combo->showPopup();
            QAbstractItemView* view = combo->view();
            // The view sits inside a separate top-level popup, and it is that window's geometry
            // that must fit the screen.
            QWidget* popup = view->window();
            ASSERT_TRUE(testing::waitUntil([&] { return view->isVisible(); }));
            QApplication::processEvents();

            const QRect screen = combo->screen()->availableGeometry();
            const QRect shown = popup->geometry();
            EXPECT_TRUE(screen.contains(shown)) << "inside the screen";
            // Counts the rows that lie entirely inside the viewport; a row cut off at the edge
            // does not count.
            int whole = 0;
            for (int r = 0; r < c.entries; ++r)
                if (view->viewport()->rect().contains(view->visualRect(view->model()->index(r, 0)))) ++whole;
            // Measured in the view's own font, as the style sheet may give the list another font
            // than the drop-down.
            const int textWidth = QFontMetrics(view->font()).horizontalAdvance(longest);
            EXPECT_GE(view->viewport()->width(), std::max(textWidth, view->sizeHintForColumn(0))) << "as wide as the widest entry";
            if (c.entries == 15) {
                EXPECT_EQ(whole, c.entries) << "every entry shown whole";
                EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "nothing to scroll";
            } else {
                EXPECT_LT(whole, c.entries);
                EXPECT_GT(view->verticalScrollBar()->maximum(), 0) << "the rest is reached by scrolling";
                EXPECT_GE(shown.height(), screen.height() / 2) << "the list takes the room the screen has";
            }
            // It opens from the drop-down's reading edge.
            const QRect comboOnScreen(combo->mapToGlobal(QPoint(0, 0)), combo->size());
            // Both rectangles are in screen coordinates. In right-to-left the right edges must
            // meet and the extra width goes left.
            if (c.direction == Qt::RightToLeft) EXPECT_EQ(shown.right(), comboOnScreen.right());
            else EXPECT_EQ(shown.left(), comboOnScreen.left());
            combo->hidePopup();
            // The popup must be gone before the next round, or the wait for it to become visible
            // would be met by the old one.
            ASSERT_TRUE(testing::waitUntil([&] { return !view->isVisible(); }));
        }
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(ThemeTest, TonedTextsChipsTintsAndNotesTakeTheirColourFromTheThemeInForce) {
    applyTheme(false);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* text = new QLabel(QStringLiteral("1,150.00"));
    auto* chip = new QLabel(QStringLiteral("balanced"));
    auto* bar = new QFrame;
    // Fixed so that (30, 15) is the middle of the bar.
    bar->setFixedSize(60, 30);
    auto* note = new HintNote("احفظ قبل الإغلاق", Tone::warning);
    note->setFixedSize(160, 40);
    for (QWidget* w : std::initializer_list<QWidget*>{text, chip, bar, note}) row->addWidget(w);
    window.show();
    struct Case {
        Tone tone;
    };
    // Tone::normal is left out here; it means no tone and is checked at the end.
    for (const Case c : {Case{Tone::muted}, Case{Tone::info}, Case{Tone::success}, Case{Tone::warning}, Case{Tone::danger}}) {
        setTextTone(text, c.tone);
        setChipTone(chip, c.tone);
        setTintTone(bar, c.tone);
        // Returning to light shows that the colours follow the switch both ways. It also leaves
        // the light theme in force when the next tone is set.
        for (const bool dark : {false, true, false}) {
            SCOPED_TRACE(::testing::Message() << "tone " << static_cast<int>(c.tone) << (dark ? " dark" : " light"));
            applyTheme(dark);
            QApplication::processEvents();
            EXPECT_EQ(text->palette().color(text->foregroundRole()), toneColor(c.tone, dark));
            // One pixel below the top edge at mid-width, above the chip's text.
            EXPECT_EQ(chip->grab().toImage().pixelColor(chip->width() / 2, 1), toneColor(c.tone, dark));
            EXPECT_EQ(bar->grab().toImage().pixelColor(30, 15), tintColor(toneColor(c.tone, dark), 0.12, dark));
        }
    }
    // Danger was the last tone set in the loop, and theme switches must not lose it.
    EXPECT_EQ(textTone(text), Tone::danger);
    EXPECT_EQ(chipTone(chip), Tone::danger);
    // The note's stripe is drawn from the theme at each paint.
    for (const bool dark : {false, true}) {
        applyTheme(dark);
        QApplication::processEvents();
        // The note itself says where its stripe is for the given direction, so the test does not
        // repeat that geometry.
        const QRect stripe = HintNote::stripeRect(note->rect(), note->layoutDirection());
        EXPECT_EQ(note->grab().toImage().pixelColor(stripe.center()), toneColor(Tone::warning, dark)) << dark;
    }
    // Taking the tone away gives the body colour back.
    applyTheme(false);
    setTextTone(text, Tone::normal);
    setTintTone(bar, Tone::normal);
    QApplication::processEvents();
    EXPECT_EQ(text->palette().color(text->foregroundRole()), themeColors(false).text);
    // Only shows that the danger tint is gone; the colour that replaces it is not checked.
    EXPECT_NE(bar->grab().toImage().pixelColor(30, 15), tintColor(toneColor(Tone::danger, false), 0.12, false));
}

TEST_F(ThemeTest, TheFocusRingIsOneColourOnFieldsButtonsAndToolbarActions) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        applyTheme(dark);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* field = new QLineEdit();
        auto* primary = new QPushButton(QStringLiteral("Post"));
        setButtonRole(primary, ButtonRole::primary);
        auto* action = new ActionBarButton(QIcon(), "طباعة", [] {});
        action->setFocusPolicy(Qt::StrongFocus);
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(primary), static_cast<QWidget*>(action)})
            row->addWidget(w);
        window.show();
        // A widget reports the focus only while its window is active, so the waits below depend on
        // this.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(testing::waitUntil([&] { return window.isActiveWindow(); }));
        const QColor ring = themeColors(dark).focus;
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(primary), static_cast<QWidget*>(action)}) {
            SCOPED_TRACE(w->metaObject()->className());
            // Moves the focus to the window itself, so the control is first measured without it,
            // even if it got the focus when the window opened.
            window.setFocus();
            ASSERT_TRUE(testing::waitUntil([&] { return !w->hasFocus(); }));
            // Allows up to three stray pixels that happen to blend close to the ring colour.
            EXPECT_LT(pixelsNear(w->grab().toImage(), ring), 4) << "no ring without the focus";
            w->setFocus();
            ASSERT_TRUE(testing::waitUntil([&] { return w->hasFocus(); }));
            // More than a one-pixel outline: a control of 100 by 30 needs over 260 matching
            // pixels, while a single line round it has 256.
            EXPECT_GT(pixelsNear(w->grab().toImage(), ring), 2 * (w->width() + w->height())) << "a ring all round";
        }
    }
}

TEST_F(ThemeTest, TheTypeScaleGrowsAndTheSpacingGridStepsByFour) {
    EXPECT_LT(textScale(TextRole::caption), textScale(TextRole::body));
    // Label and body may share a size; the other steps must grow.
    EXPECT_LE(textScale(TextRole::body), textScale(TextRole::label));
    EXPECT_LT(textScale(TextRole::label), textScale(TextRole::title));
    EXPECT_LT(textScale(TextRole::title), textScale(TextRole::heading));
    for (int v : {kSpaceXs, kSpaceS, kSpaceM, kSpaceL, kSpaceXl}) EXPECT_EQ(v % 4, 0) << v;
    // A label with a role is sized by the application style sheet.
    applyTheme(false);
    QLabel body(QStringLiteral("Total")), heading(QStringLiteral("Total"));
    setTextRole(&heading, TextRole::heading);
    // The labels are never shown, so the style sheet's font must be applied by hand before it is
    // read.
    body.ensurePolished();
    heading.ensurePolished();
    // With a body of 10 points the heading must be larger than 13.
    EXPECT_GT(heading.font().pointSizeF(), body.font().pointSizeF() * 1.3);
}

TEST_F(KitIcons, EveryToolbarActionAndTheShellsOwnIconsAreBundled) {
    for (std::string_view label : knownActionLabels()) {
        const auto name = actionIconName(label);
        // Stops the test when a label has no icon name, since the next line dereferences the
        // result.
        ASSERT_TRUE(name) << label;
        EXPECT_TRUE(hasKitIcon(*name)) << *name;
    }
    for (const char* name : {"home", "refresh", "text-decrease", "text-increase", "sun", "moon", "user-circle", "logout", "x"})
        EXPECT_TRUE(hasKitIcon(name)) << name;
    // Guards the checks above against a lookup that accepts any name. An unknown icon comes back
    // null.
    EXPECT_FALSE(hasKitIcon("no-such-icon"));
    EXPECT_TRUE(kitIcon("no-such-icon").isNull());
}

TEST_F(KitIcons, AnIconIsDrawnInTheThemeAndDimmedWhenDisabled) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        applyTheme(dark);
        // Fetched anew after each applyTheme, so the icon is drawn for the theme being checked.
        const QIcon icon = kitIcon("device-floppy");
        ASSERT_FALSE(icon.isNull());
        const QImage normal = icon.pixmap(QSize(48, 48), QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(48, 48), QIcon::Disabled).toImage();
        EXPECT_GT(pixelsNear(normal, themeColors(dark).text), 20) << "drawn in the theme's text colour";
        EXPECT_GT(pixelsNear(disabled, themeColors(dark).disabledText), 20);
        // Not one pixel may keep the normal text colour, so the disabled icon must be recoloured
        // as a whole.
        EXPECT_EQ(pixelsNear(disabled, themeColors(dark).text), 0);
        // A toolbar action without an icon of its own takes the kit's.
        ActionBarButton save(QIcon(), "حفظ", [] {});
        // The button was given an empty icon, so this one was found through its label.
        EXPECT_FALSE(save.icon().isNull());
        EXPECT_EQ(save.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }
    applyTheme(false);
}

}  // namespace
}  // namespace tesvar
