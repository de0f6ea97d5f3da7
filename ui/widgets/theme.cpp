/*
 * Gives the application its light or dark look. applyTheme records the default, builds a palette
 * and a style sheet from one of two colour tables, and installs application-wide event filters
 * that adjust drop-downs and text boxes. Single widgets are marked through dynamic properties
 * (role, tone, chip, tint) that the sheet's selectors match, and are repolished after a change.
 * Widgets with a sheet of their own follow a theme switch through followTheme, which listens for
 * the style change that the new application sheet causes.
 */
#include "ui/widgets/theme.h"
#include "ui/widgets/wheel_guard.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <utility>

#include "ui/widgets/kit_layout.h"
#include "ui/widgets/state/colors.h"

namespace tesvar {

namespace {
// The theme of widgets without a marked ancestor. It is atomic, so reading it from another thread
// is no data race.
std::atomic<bool> gDarkDefault{false};
constexpr const char* kDarkProperty = "tesvarDarkTheme";
// This name and the four below are also written out in the selectors of applicationStyleSheet, for
// instance [textRole="caption"]; renaming one means changing both places.
constexpr const char* kRoleProperty = "role";
constexpr const char* kTextRoleProperty = "textRole";
constexpr const char* kToneProperty = "tone";
constexpr const char* kChipProperty = "chip";
constexpr const char* kStrongProperty = "strong";
constexpr const char* kTintProperty = "tint";

// Read in both directions: toneName writes these names into properties and toneOf reads them back.
// The tone, chip and tint selectors of the style sheet use the same words.
constexpr std::pair<Tone, const char*> kToneNames[] = {
    {Tone::normal, "normal"}, {Tone::muted, "muted"},     {Tone::info, "info"},
    {Tone::success, "success"}, {Tone::warning, "warning"}, {Tone::danger, "danger"},
};

const char* toneName(Tone tone) {
    for (const auto& [t, name] : kToneNames)
        if (t == tone) return name;
    return "normal";
}

// A null widget, an unset property and an unknown name all read as normal.
Tone toneOf(const QWidget* widget, const char* property) {
    const QString name = widget ? widget->property(property).toString() : QString();
    for (const auto& [t, n] : kToneNames)
        if (name == QLatin1String(n)) return t;
    return Tone::normal;
}

// Designated initialisers have to follow the member order of ThemeColors. The success colour is
// the constant that success toasts use too, so changing it there changes both.
const ThemeColors kLight{
    .page = QColor(0xF6, 0xF7, 0xF9),
    .surface = QColor(0xFF, 0xFF, 0xFF),
    .input = QColor(0xFF, 0xFF, 0xFF),
    .text = QColor(0x1F, 0x29, 0x33),
    .mutedText = QColor(0x5B, 0x66, 0x72),
    .divider = kLightDivider,
    .hover = QColor(0xEE, 0xF1, 0xF5),
    .primary = QColor(0x1D, 0x5F, 0xA8),
    .primaryHover = QColor(0x17, 0x4E, 0x8C),
    .onPrimary = QColor(0xFF, 0xFF, 0xFF),
    .destructive = QColor(0xB3, 0x26, 0x1E),
    .destructiveHover = QColor(0x94, 0x1F, 0x18),
    .focus = QColor(0x3B, 0x82, 0xF6),
    .disabledText = QColor(0xA7, 0xAE, 0xB7),
    .disabledSurface = QColor(0xF0, 0xF2, 0xF4),
    .disabledBorder = QColor(0xE6, 0xE9, 0xED),
    .success = kToastSuccessColor,
    .warning = kSerialOpenColor,
    .error = QColor(0xB3, 0x26, 0x1E),
    .info = QColor(0x1E, 0x6F, 0xB8),
};

// Success and warning have values of their own here, unlike in the light table, so a change to the
// shared constants does not reach them.
const ThemeColors kDark{
    .page = QColor(0x14, 0x18, 0x1D),
    .surface = kDarkSurface,
    .input = QColor(0x23, 0x29, 0x32),
    .text = QColor(0xE6, 0xE9, 0xED),
    .mutedText = QColor(0x9A, 0xA3, 0xAD),
    .divider = kDarkDivider,
    .hover = QColor(0x26, 0x2D, 0x36),
    .primary = QColor(0x2F, 0x6F, 0xBE),
    .primaryHover = QColor(0x3A, 0x7F, 0xD0),
    .onPrimary = QColor(0xFF, 0xFF, 0xFF),
    .destructive = QColor(0xB8, 0x3A, 0x33),
    .destructiveHover = QColor(0xCC, 0x4A, 0x42),
    .focus = QColor(0x93, 0xC5, 0xFD),
    .disabledText = QColor(0x5A, 0x63, 0x6E),
    .disabledSurface = QColor(0x1A, 0x1F, 0x25),
    .disabledBorder = QColor(0x24, 0x2A, 0x31),
    .success = QColor(0x3A, 0x8F, 0x6A),
    .warning = QColor(0xC0, 0x96, 0x3A),
    .error = QColor(0xE0, 0x6C, 0x62),
    .info = QColor(0x6C, 0xA8, 0xE8),
};

// The names match the [role="..."] selectors. There is no selector for "secondary", so such a
// button keeps the plain button rules.
const char* roleName(ButtonRole role) {
    switch (role) {
    case ButtonRole::primary: return "primary";
    case ButtonRole::destructive: return "destructive";
    case ButtonRole::secondary: break;
    }
    return "secondary";
}

const char* textRoleName(TextRole role) {
    switch (role) {
    case TextRole::caption: return "caption";
    case TextRole::label: return "label";
    case TextRole::title: return "title";
    case TextRole::heading: return "heading";
    case TextRole::body: break;
    }
    return "body";
}

// Re-reads the style sheet rules of a widget whose dynamic property changed.
void repolish(QWidget* w) {
    if (!w) return;
    // Qt does not evaluate property selectors again when a dynamic property changes. Without this
    // pair the widget would keep its old look.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

}  // namespace

void setDarkThemeDefault(bool dark) { gDarkDefault = dark; }
bool darkThemeDefault() { return gDarkDefault; }

// Marks a subtree, and false counts as a mark too, so a light part can sit inside a dark
// application. It only stores the choice: neither the palette nor the application style sheet is
// rebuilt here.
void setDarkTheme(QWidget* root, bool dark) {
    if (root) root->setProperty(kDarkProperty, dark);
}

bool isDarkTheme(const QWidget* context) {
    // The nearest marked widget wins, starting with the context itself. The walk goes through
    // parentWidget, so a dialog inherits from the window it was given as parent. A null context
    // goes straight to the default.
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        const QVariant v = w->property(kDarkProperty);
        if (v.isValid()) return v.toBool();
    }
    return gDarkDefault;
}

// The reference is to one of the two tables above, which last as long as the program, so callers
// may keep it.
const ThemeColors& themeColors(bool dark) { return dark ? kDark : kLight; }

QColor dividerColor(bool dark) { return themeColors(dark).divider; }
QColor cardColor(bool dark) { return themeColors(dark).surface; }
QColor pageColor(bool dark) { return themeColors(dark).page; }
QColor textColor(bool dark) { return themeColors(dark).text; }
QColor mutedTextColor(bool dark) { return themeColors(dark).mutedText; }

QPalette applicationPalette(bool dark) {
    const ThemeColors& c = themeColors(dark);
    QPalette p;
    // Active and inactive windows get the same colours, so a window does not change its look when
    // it loses the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, c.page);
        p.setColor(group, QPalette::WindowText, c.text);
        p.setColor(group, QPalette::Base, c.input);
        p.setColor(group, QPalette::AlternateBase, c.surface);
        p.setColor(group, QPalette::Text, c.text);
        p.setColor(group, QPalette::Button, c.surface);
        p.setColor(group, QPalette::ButtonText, c.text);
        p.setColor(group, QPalette::BrightText, c.onPrimary);
        p.setColor(group, QPalette::ToolTipBase, c.surface);
        p.setColor(group, QPalette::ToolTipText, c.text);
        p.setColor(group, QPalette::PlaceholderText, c.mutedText);
        p.setColor(group, QPalette::Mid, c.divider);
        p.setColor(group, QPalette::Midlight, c.divider);
        p.setColor(group, QPalette::Light, c.surface);
        // A factor of 130 divides the brightness by 1.3, which gives an edge a shade darker than
        // the divider.
        p.setColor(group, QPalette::Dark, c.divider.darker(130));
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, c.onPrimary);
        p.setColor(group, QPalette::Link, c.primary);
    }
    // Disabled is dimmer in both themes: its text sits close to its background.
    p.setColor(QPalette::Disabled, QPalette::Window, c.page);
    p.setColor(QPalette::Disabled, QPalette::Base, c.disabledSurface);
    p.setColor(QPalette::Disabled, QPalette::Button, c.disabledSurface);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText,
                                     QPalette::HighlightedText, QPalette::BrightText})
        p.setColor(QPalette::Disabled, role, c.disabledText);
    // A selection in a disabled view stays faintly visible, as this colour differs from the
    // disabled Base set above.
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.disabledBorder);
    return p;
}

QColor themedTint(const QWidget* context, const QColor& color, double opacity) {
    return tintColor(color, opacity, isDarkTheme(context));
}

// Factors on the application's font size: with a base of 10 points a caption is 8.5, a title 12
// and a heading 14.5. Label has the size of body and stands out by the weight the style sheet
// gives it.
double textScale(TextRole role) {
    switch (role) {
    case TextRole::caption: return 0.85;
    case TextRole::label: return 1.0;
    case TextRole::title: return 1.2;
    case TextRole::heading: return 1.45;
    case TextRole::body: break;
    }
    return 1.0;
}

// The sheet's textRole rules select QLabel, so other widgets keep their look. Body has no rule and
// therefore returns a label to the plain font.
void setTextRole(QWidget* widget, TextRole role) {
    if (!widget) return;
    widget->setProperty(kTextRoleProperty, textRoleName(role));
    repolish(widget);
}

// For code that paints by itself; it picks the same table entries as the [tone="..."] rules.
// Normal is the plain text colour.
QColor toneColor(Tone tone, bool dark) {
    const ThemeColors& c = themeColors(dark);
    switch (tone) {
    case Tone::muted: return c.mutedText;
    case Tone::info: return c.info;
    case Tone::success: return c.success;
    case Tone::warning: return c.warning;
    case Tone::danger: return c.error;
    case Tone::normal: break;
    }
    return c.text;
}

QColor toneColorFor(const QWidget* context, Tone tone) { return toneColor(tone, isDarkTheme(context)); }

void setTextTone(QWidget* widget, Tone tone, bool strong) {
    if (!widget) return;
    // A widget never given a tone has an empty name, which differs from "normal", so its first
    // call goes through whatever the tone is.
    if (widget->property(kToneProperty).toString() == QLatin1String(toneName(tone)) &&
        widget->property(kStrongProperty).toBool() == strong)
        return;  // unchanged: no repolish
    widget->setProperty(kToneProperty, toneName(tone));
    widget->setProperty(kStrongProperty, strong);
    repolish(widget);
}

// The sheet draws chips on QLabel only. Unlike for text, normal has a rule here and shares the
// muted background.
void setChipTone(QWidget* widget, Tone tone) {
    if (!widget || widget->property(kChipProperty).toString() == QLatin1String(toneName(tone))) return;
    widget->setProperty(kChipProperty, toneName(tone));
    repolish(widget);
}

// Normal has no tint rule, so setting it takes the background away again.
void setTintTone(QWidget* widget, Tone tone) {
    if (!widget || widget->property(kTintProperty).toString() == QLatin1String(toneName(tone))) return;
    widget->setProperty(kTintProperty, toneName(tone));
    repolish(widget);
}

Tone textTone(const QWidget* widget) { return toneOf(widget, kToneProperty); }
Tone chipTone(const QWidget* widget) { return toneOf(widget, kChipProperty); }

// Fixes the width of a field so that the given number of digits fits; a count below 1 is treated
// as 1.
void sizeFieldToContent(QWidget* field, int characters) {
    if (!field) return;
    // The style sheet may change the font, so the field has to be polished before its metrics are
    // read.
    field->ensurePolished();
    const int digits = field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * std::max(characters, 1);
    // Padding and the focus ring's border on both sides, rounded up to the spacing grid.
    const int width = digits + 2 * (kSpaceS + 2);
    // Integer division after adding kGrid - 1 rounds up: were the grid 4, 85 would become 88 and
    // 88 would stay.
    field->setFixedWidth((width + kGrid - 1) / kGrid * kGrid);
}

void setButtonRole(QAbstractButton* button, ButtonRole role) {
    if (!button) return;
    button->setProperty(kRoleProperty, roleName(role));
    repolish(button);
}

// Reads back what setButtonRole stored; a null button or one without a role counts as secondary.
ButtonRole buttonRole(const QAbstractButton* button) {
    const QString role = button ? button->property(kRoleProperty).toString() : QString();
    if (role == QLatin1String("primary")) return ButtonRole::primary;
    if (role == QLatin1String("destructive")) return ButtonRole::destructive;
    return ButtonRole::secondary;
}

// The fill of a button at rest, matching the style sheet: a secondary button has the surface
// colour.
QColor buttonRoleColor(ButtonRole role, bool dark) {
    const ThemeColors& c = themeColors(dark);
    switch (role) {
    case ButtonRole::primary: return c.primary;
    case ButtonRole::destructive: return c.destructive;
    case ButtonRole::secondary: break;
    }
    return c.surface;
}

QString cssColor(const QColor& c) {
    // HexRgb leaves the alpha out, so it serves opaque colours only. Others are written with the
    // alpha as a fraction of three decimals, 128 becoming 0.502.
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// Fills a template of @names with the colours and font sizes of one theme. The result is fixed
// text: a new theme or application font needs another call.
QString applicationStyleSheet(bool dark) {
    const ThemeColors& c = themeColors(dark);
    double base = QApplication::font().pointSizeF();
    // Qt reports -1 as the point size of a font set in pixels, so 10 stands in for it.
    if (base <= 0) base = 10;
    auto pt = [base](TextRole role) { return QString::number(base * textScale(role), 'f', 1); };
    // The :focus rules for fields and buttons widen the border from 1 to 2 pixels and take one
    // pixel off the padding, 1 + 15 becoming 2 + 14 on a push button, so nothing shifts when the
    // focus moves. Change a padding together with its focus rule.
    QString css = QStringLiteral(R"(
QToolTip { background:@surface; color:@text; border:1px solid @divider; padding:4px 8px; }
QScrollArea, QScrollArea > QWidget > QWidget { background:transparent; }
QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color:@disabledText; }
QLabel[textRole="caption"] { font-size:@captionpt; color:@muted; }
QLabel[textRole="label"] { font-size:@labelpt; font-weight:600; }
QLabel[textRole="title"] { font-size:@titlept; font-weight:700; }
QLabel[textRole="heading"] { font-size:@headingpt; font-weight:700; }
*[tone="muted"] { color:@muted; }
*[tone="info"] { color:@info; }
*[tone="success"] { color:@success; }
*[tone="warning"] { color:@warning; }
*[tone="danger"] { color:@error; }
*[strong="true"] { font-weight:700; }
QLabel[chip] { color:@onPrimary; border-radius:8px; padding:2px 8px; font-weight:600; }
QLabel[chip="normal"], QLabel[chip="muted"] { background:@muted; }
QLabel[chip="info"] { background:@info; }
QLabel[chip="success"] { background:@success; }
QLabel[chip="warning"] { background:@warning; }
QLabel[chip="danger"] { background:@error; }
*[tint="muted"] { background:@tintMuted; border-radius:8px; }
*[tint="info"] { background:@tintInfo; border-radius:8px; }
*[tint="success"] { background:@tintSuccess; border-radius:8px; }
*[tint="warning"] { background:@tintWarning; border-radius:8px; }
*[tint="danger"] { background:@tintDanger; border-radius:8px; }

QLineEdit, QComboBox, QPlainTextEdit, QTextEdit, QAbstractSpinBox {
  background:@input; color:@text; border:1px solid @divider; border-radius:4px; padding:1px 7px; min-height:20px;
  selection-background-color:@primary; selection-color:@onPrimary; }
QPlainTextEdit, QTextEdit { padding:2px; }
/* A drop-down opens as a list under or over itself; the program makes it show every entry (see
   DropdownPopupFitter). */
QComboBox { combobox-popup:0; }
QComboBox QAbstractItemView { background:@surface; color:@text; selection-background-color:@hover; selection-color:@text;
  padding:0 6px; }
QComboBox QAbstractItemView::item { padding:4px 0; }
QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus {
  border:2px solid @focus; padding:0px 6px; }
QPlainTextEdit:focus, QTextEdit:focus { padding:1px; }
QLineEdit:disabled, QComboBox:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled {
  background:@disabledSurface; color:@disabledText; border-color:@disabledBorder; }
QLineEdit[readOnly="true"] { background:@page; }

QPushButton { background:@surface; color:@text; border:1px solid @divider; border-radius:4px; padding:5px 15px; min-height:18px; }
QPushButton:hover { background:@hover; }
QPushButton:flat { background:transparent; border-color:transparent; }
QPushButton:flat:hover { background:@hover; }
QPushButton[role="primary"] { background:@primary; color:@onPrimary; border-color:@primary; font-weight:600; }
QPushButton[role="primary"]:hover { background:@primaryHover; border-color:@primaryHover; }
QPushButton[role="destructive"] { background:@destructive; color:@onPrimary; border-color:@destructive; font-weight:600; }
QPushButton[role="destructive"]:hover { background:@destructiveHover; border-color:@destructiveHover; }
QPushButton:focus, QPushButton[role="primary"]:focus, QPushButton[role="destructive"]:focus {
  border:2px solid @focus; padding:4px 14px; }
QPushButton:disabled, QPushButton[role="primary"]:disabled, QPushButton[role="destructive"]:disabled,
QPushButton:flat:disabled {
  background:@disabledSurface; color:@disabledText; border:1px solid @disabledBorder; padding:5px 15px; }

QToolButton { border:1px solid transparent; border-radius:4px; padding:3px 6px; }
QToolButton:hover { background:@hover; }
QToolButton:focus { border:2px solid @focus; padding:2px 5px; }
QToolButton:disabled { color:@disabledText; }
QToolButton[role="primary"] { background:@primary; color:@onPrimary; font-weight:600; }
QToolButton[role="destructive"] { background:@destructive; color:@onPrimary; font-weight:600; }
QToolButton[role="primary"]:disabled, QToolButton[role="destructive"]:disabled {
  background:@disabledSurface; color:@disabledText; }

QToolButton[kit="action"] { border:1px solid @divider; border-radius:4px; padding:3px 8px; margin:0 1px; }
QToolButton[kit="action"]:hover { background:@hover; }
QToolButton[kit="action"]:focus { border:2px solid @focus; padding:2px 7px; }
QToolButton[kit="action"]:disabled { color:@disabledText; border-color:@disabledBorder; }

/* Every dialog closes the same way: cancel, then the accepting button at the reading end. */
QDialogButtonBox, QMessageBox { button-layout:3; }

QCheckBox, QRadioButton { border:2px solid transparent; border-radius:4px; padding:1px 2px; spacing:6px; }
QCheckBox:focus, QRadioButton:focus { border-color:@focus; }

/* A menu taller than its screen scrolls (arrows at both ends, the wheel, the keys) instead of being cut off
   or spread over columns. */
QMenu { background:@surface; color:@text; border:1px solid @divider; padding:4px 0; menu-scrollable:1; }
QMenu::item { padding:6px 24px; }
QMenu::item:selected { background:@hover; color:@text; }
QMenu::item:disabled { color:@disabledText; }
QMenu::separator { height:1px; background:@divider; margin:4px 8px; }

QHeaderView::section { background:@surface; color:@muted; font-weight:600; border:none;
  border-bottom:1px solid @divider; padding:4px 8px; }
QTableView, QTreeView, QListView, QTableWidget, QListWidget, QTreeWidget {
  background:@surface; color:@text; gridline-color:@divider; border:1px solid @divider;
  selection-background-color:@selection; selection-color:@text; }
QTableView:focus, QTreeView:focus, QListView:focus { border:1px solid @focus; }
QTableView:disabled, QTreeView:disabled, QListView:disabled { color:@disabledText; }
)");
    // Mixed here because ThemeColors has no entry for it. The sheet keeps the normal text colour
    // on selected rows, so the background has to remain a weak tint.
    const QColor selection = tintColor(c.primary, 0.16, dark);
    // Each @name used in the template needs an entry, or it stays in the sheet as it is. The
    // replacement knows no word ends: with @primary first, @primaryHover would turn into
    // "#1d5fa8Hover" in the light theme.
    const std::pair<const char*, QString> tokens[] = {
        {"@surface", cssColor(c.surface)},
        {"@input", cssColor(c.input)},
        {"@text", cssColor(c.text)},
        {"@muted", cssColor(c.mutedText)},
        {"@divider", cssColor(c.divider)},
        {"@hover", cssColor(c.hover)},
        {"@primaryHover", cssColor(c.primaryHover)},
        {"@primary", cssColor(c.primary)},
        {"@onPrimary", cssColor(c.onPrimary)},
        {"@destructiveHover", cssColor(c.destructiveHover)},
        {"@destructive", cssColor(c.destructive)},
        {"@focus", cssColor(c.focus)},
        {"@disabledText", cssColor(c.disabledText)},
        {"@disabledSurface", cssColor(c.disabledSurface)},
        {"@disabledBorder", cssColor(c.disabledBorder)},
        {"@page", cssColor(c.page)},
        {"@tintMuted", cssColor(tintColor(c.mutedText, 0.12, dark))},
        {"@tintInfo", cssColor(tintColor(c.info, 0.12, dark))},
        {"@tintSuccess", cssColor(tintColor(c.success, 0.12, dark))},
        {"@tintWarning", cssColor(tintColor(c.warning, 0.12, dark))},
        {"@tintDanger", cssColor(tintColor(c.error, 0.12, dark))},
        {"@success", cssColor(c.success)},
        {"@warning", cssColor(c.warning)},
        {"@error", cssColor(c.error)},
        {"@info", cssColor(c.info)},
        {"@selection", cssColor(selection)},
        {"@captionpt", pt(TextRole::caption) + "pt"},
        {"@labelpt", pt(TextRole::label) + "pt"},
        {"@titlept", pt(TextRole::title) + "pt"},
        {"@headingpt", pt(TextRole::heading) + "pt"},
    };
    // A name that starts another one comes after it (primaryHover before primary).
    for (const auto& [token, value] : tokens)
        css.replace(QLatin1String(token), value);
    return css;
}

double tableFontPointSize() { return 12.5; }

void useKitTableFont(QAbstractItemView* table) {
    if (!table) return;
    QFont font = table->font();
    font.setPointSizeF(tableFontPointSize());
    table->setFont(font);
    // The headers are widgets with fonts of their own, so they are set as well. The sheet's header
    // rule gives a weight but no size, which leaves this size in force. Item views that are not a
    // QTableView have just their own font changed.
    if (auto* view = qobject_cast<QTableView*>(table)) {
        view->horizontalHeader()->setFont(font);
        view->verticalHeader()->setFont(font);
    }
}

namespace {

// Every drop-down's list shows all its entries, scrolling only when they do not fit the screen, and is at
// least as wide as its widest entry. Qt's list stops at maxVisibleItems (ten) and takes the drop-down's own
// width, however long an entry is; its menu-like popup measures the entries in the drop-down's font rather
// than as the list draws them and comes out narrower. One filter on the application does both for every
// drop-down: as a drop-down is shown it may list as many rows as its screen can hold (Qt then places the list
// below or above, where there is room, and bounds it by the screen), and as its list is shown it is widened to
// its widest entry from the drop-down's reading edge, kept on the screen.

QRect dropdownScreenArea(const QWidget* widget) {
    // The available area leaves out task bars and docks. It is in desktop coordinates, so its left
    // edge need not be 0 on a second screen. The fixed size is for the case without any screen.
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

// Works out how many rows could fill the screen and allows at least that many. A height of 1040
// with a line height of 16 gives 65 + 1 = 66 rows.
void listEveryDropdownEntry(QComboBox* combo) {
    // A row is never lower than a line of the drop-down's font, so this many rows always fill its screen.
    const int rowsOnScreen = dropdownScreenArea(combo).height() / std::max(1, combo->fontMetrics().height()) + 1;
    // The limit is raised but never lowered, so a larger one set elsewhere stays, and showing the
    // drop-down again on the same screen changes nothing.
    if (combo->maxVisibleItems() < rowsOnScreen) combo->setMaxVisibleItems(rowsOnScreen);
    // Qt's own list delegate ignores the style sheet's item padding; the styled one draws and measures the
    // entries with it (a delegate a screen set itself stays).
    if (combo->itemDelegate() && combo->itemDelegate()->inherits("QComboBoxDelegate"))
        combo->setItemDelegate(new QStyledItemDelegate(combo));
}

// Runs when the popup container is shown, whose parent is the drop-down. It adds up the widest
// entry, the frame around the entries and a scroll bar if needed, then widens the popup without
// letting it leave the screen.
void widenDropdownListToWidestEntry(QWidget* list) {
    auto* combo = qobject_cast<QComboBox*>(list->parentWidget());
    QAbstractItemView* view = combo ? combo->view() : nullptr;
    if (!view || !view->model()) return;
    // Measured by the view itself, so the delegate and its paddings count. 0 or less means there
    // is nothing to fit.
    const int widest = view->sizeHintForColumn(combo->modelColumn());
    if (widest <= 0) return;
    // Around the entries: the frames and paddings of the list (the list is laid out by now), and the scroll
    // bar when the entries are taller than the list.
    QScrollBar* bar = view->verticalScrollBar();
    // A visible scroll bar is taken out here because it is added separately below. A list 200 wide
    // with a viewport of 172 and a bar of 16 has 12 around its entries.
    const int around = list->width() - view->viewport()->width() - (bar->isVisible() ? bar->width() : 0);
    int rowsHeight = 0;
    // Hidden rows can be recognised in a QListView only; in another kind of view each row is
    // counted.
    const auto* listView = qobject_cast<QListView*>(view);
    for (int r = 0, n = view->model()->rowCount(view->rootIndex()); r < n; ++r)
        if (!listView || !listView->isRowHidden(r)) rowsHeight += view->sizeHintForRow(r);
    // Decided from the measured rows and not from whether the bar is visible at this moment. With
    // entries of 300, the total is then 300 + 12 + 16 = 328.
    const int scrollBar = rowsHeight > view->viewport()->height() ? bar->sizeHint().width() : 0;
    const QRect screen = dropdownScreenArea(combo);
    const int width = std::min(widest + around + scrollBar, screen.width());
    QRect shown = list->geometry();
    // The list is only ever widened, so a drop-down wider than its entries keeps a list of its own
    // width.
    if (width <= shown.width()) return;
    // From right to left the right edge stays put. QRect::right() is left + width - 1, hence the +
    // 1: a list from 100 to 299 widened to 328 starts at -28.
    if (combo->layoutDirection() == Qt::RightToLeft) shown.setLeft(shown.right() - width + 1);
    else shown.setWidth(width);
    // Moving keeps the width, which is at most that of the screen, so after both checks the list
    // lies within it. The list starting at -28 moves to 0 on a screen that begins there.
    if (shown.right() > screen.right()) shown.moveRight(screen.right());
    if (shown.left() < screen.left()) shown.moveLeft(screen.left());
    list->setGeometry(shown);
}

// Installed on the application, so it sees the events of every object in the GUI thread and must
// stay cheap for those that do not concern it.
class DropdownPopupFitter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // This test comes first because nearly all events end here, before any cast or class name
        // comparison.
        if (event->type() != QEvent::Show) return false;
        // The two steps happen at different times: the row limit is set when the drop-down itself
        // appears, before its list opens, and the width once the list is shown. The container is a
        // private Qt class, so it can be recognised by its class name only; under another name the
        // widening would silently stop.
        if (auto* combo = qobject_cast<QComboBox*>(watched)) listEveryDropdownEntry(combo);
        else if (watched->isWidgetType() && watched->inherits("QComboBoxPrivateContainer"))
            widenDropdownListToWidestEntry(static_cast<QWidget*>(watched));
        // False lets the event go on to its receiver; the filter only watches.
        return false;
    }
};

void fitDropdownPopups(QApplication* app) {
    static QPointer<DropdownPopupFitter> fitter;
    // applyTheme comes here at each theme switch, and a second filter would repeat the work. The
    // QPointer becomes null when the application deletes its child, so a later application gets a
    // new filter.
    if (fitter) return;
    fitter = new DropdownPopupFitter(app);
    app->installEventFilter(fitter);
    // Drop-downs already on screen were shown before the filter.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* combo = qobject_cast<QComboBox*>(w)) listEveryDropdownEntry(combo);
}

// A text box reads from the interface's edge: Qt aligns a box by the direction of its text, so a phone number
// or a Latin name in an Arabic screen sat at the left. A box left at the default alignment is aligned to the
// interface's reading start (and again when the direction changes); one a screen aligned itself stays. The
// boxes inside spin boxes and drop-downs follow their owners.
constexpr const char* kAlignedByInterface = "tesvarAlignedByInterface";

// Can run repeatedly on the same box. The property remembers the alignment set last, which is how
// a later call tells its own work from a choice made elsewhere.
void alignTextBoxByInterface(QLineEdit* box) {
    QWidget* owner = box->parentWidget();
    if (owner && (qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QComboBox*>(owner))) return;
    // Ours to change: the default, or the alignment this set last (a screen's own choice since is kept).
    const QVariant set = box->property(kAlignedByInterface);
    // AlignLeading and AlignLeft are the same value, so a plain AlignLeft looks like the default
    // and is changed. A screen that wants the left side in both directions has to add
    // AlignAbsolute, which the mask includes.
    const bool ours = set.isValid() ? set.toInt() == static_cast<int>(box->alignment())
                                    : (box->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute)) == Qt::AlignLeading;
    if (!ours) return;
    // AlignAbsolute stops Qt from swapping the side by the direction of the text. The vertical
    // part is carried over unchanged.
    const Qt::Alignment wanted = (box->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeading) |
                                 (box->alignment() & Qt::AlignVertical_Mask);
    // The whole alignment is recorded, vertical part included, so any later change of it by a
    // screen ends the automatic alignment of that box.
    box->setProperty(kAlignedByInterface, static_cast<int>(wanted));
    if (box->alignment() != wanted) box->setAlignment(wanted);
}

class TextBoxAligner final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Polish arrives before a box is first shown, and the other event when its layout
        // direction changes. The alignment is worked out again for both.
        if (event->type() != QEvent::Polish && event->type() != QEvent::LayoutDirectionChange) return false;
        if (auto* box = qobject_cast<QLineEdit*>(watched)) alignTextBoxByInterface(box);
        return false;
    }
};

}  // namespace

// Installs the filter once per application; a null application or a repeated call does nothing.
void alignTextBoxesByInterface(QApplication* app) {
    static QPointer<TextBoxAligner> aligner;
    if (aligner || !app) return;
    aligner = new TextBoxAligner(app);
    app->installEventFilter(aligner);
    // Boxes that are already polished will not get that event again, so they are aligned directly.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QLineEdit*>(w)) alignTextBoxByInterface(box);
}

// Switches the whole application and may be called again for each change. Without a QApplication
// instance the steps in the block below are skipped.
void applyTheme(bool dark) {
    // Has to come before the style sheet: setting the sheet makes ThemeFollower objects rebuild
    // their own sheets at once, and they read this default through isDarkTheme.
    setDarkThemeDefault(dark);
    QApplication::setPalette(applicationPalette(dark));
    if (auto* app = qobject_cast<QApplication*>(QApplication::instance())) {
        app->setStyleSheet(applicationStyleSheet(dark));
        fitDropdownPopups(app);
        alignTextBoxesByInterface(app);
        installWheelGuard(app);
    }
}

namespace {

// Keeps one widget's own style sheet in step with the theme. It is a child of that widget and is
// deleted with it, so widget_ needs no guard.
class ThemeFollower : public QObject {
public:
    ThemeFollower(QWidget* widget, std::function<QString(bool)> sheet) : QObject(widget), widget_(widget), sheet_(std::move(sheet)) {
        // The first sheet is set before the filter is installed, so the style change it causes
        // does not come back here.
        apply();
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A theme switch replaces the application style sheet, which reaches every widget as a style change.
        if (watched == widget_ && event->type() == QEvent::StyleChange) apply();
        return false;
    }

private:
    // The sheet function must give the same text for the same theme. Setting a sheet sends another
    // style change that leads back here, and the comparison below is what ends the cycle.
    void apply() {
        const QString next = sheet_(isDarkTheme(widget_));
        if (widget_->styleSheet() != next) widget_->setStyleSheet(next);  // equal: no new style change
    }
    QWidget* widget_;
    std::function<QString(bool)> sheet_;
};

}  // namespace

// The widget owns the follower, so nothing is returned; a null widget or an empty function is
// ignored. The function's text replaces the widget's whole own sheet. Call it once per widget,
// since two followers with different texts would keep replacing each other's sheet.
void followTheme(QWidget* widget, std::function<QString(bool dark)> sheet) {
    if (widget && sheet) new ThemeFollower(widget, std::move(sheet));
}

// A height of 0 or less leaves the height to the style, and without colourText the selected tab
// keeps its text colour. With a height of 32 the first placeholder becomes "height:32px; ".
QString accentTabBarStyle(const QColor& accent, int height, bool colourText) {
    // Taken from the application's default and not from a widget's marked theme. The text stays as
    // built, so a tab bar that should follow a theme switch needs it built again, for example
    // inside a followTheme function.
    const QString divider = cssColor(dividerColor(darkThemeDefault()));
    return QStringLiteral("QTabBar::tab { %1padding:0 12px; border:1px solid %2; border-bottom:none; margin:0 1px; }"
                          " QTabBar::tab:selected { %3border-bottom:2px solid %4; }")
        .arg(height > 0 ? QStringLiteral("height:%1px; ").arg(height) : QString(), divider,
             colourText ? QStringLiteral("color:%1; ").arg(accent.name()) : QString(), accent.name());
}

QString filledButtonStyle(const QColor& color, std::optional<QMargins> padding) {
    // QMargins takes left, top, right, bottom while CSS wants top, right, bottom, left, which is
    // why the values are passed in another order below. The default gives "6px 14px 6px 14px".
    const QMargins p = padding.value_or(QMargins(14, 6, 14, 6));
    const ThemeColors& c = themeColors(darkThemeDefault());
    // Each arg call fills the lowest number still open, at all its places, so the calls have to
    // keep the order of the numbers. The hover colour is the given one with its brightness divided
    // by 1.12; focus and disabled colours come from the default theme.
    return QStringLiteral(
               "QPushButton, QToolButton { background:%1; color:white; border:1px solid %1; border-radius:4px;"
               " padding:%2px %3px %4px %5px; font-weight:600; }"
               "QPushButton:hover, QToolButton:hover { background:%6; }"
               "QPushButton:focus, QToolButton:focus { border:2px solid %7; }"
               "QPushButton:disabled, QToolButton:disabled { background:%8; color:%9; border-color:%8; }")
        .arg(cssColor(color))
        .arg(p.top())
        .arg(p.right())
        .arg(p.bottom())
        .arg(p.left())
        .arg(cssColor(color.darker(112)), cssColor(c.focus), cssColor(c.disabledSurface), cssColor(c.disabledText));
}

}  // namespace tesvar
