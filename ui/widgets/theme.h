#pragma once
// The one look of the program, set once here and used by every screen: the colours of the light and the dark
// theme, the type scale, the spacing grid (multiples of 4 px), the three button roles and the focus ring.
//
// applyTheme() puts the palette and one application style sheet on the whole program, so a theme switch
// restyles every open screen at once; screens pick a button role (setButtonRole) or a text role
// (setTextRole) instead of writing colours of their own. The root view calls applyTheme at every change of
// the theme setting; the process-wide default covers windows that never set one.

#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QApplication;
class QWidget;

namespace tesvar {

void setDarkThemeDefault(bool dark);
bool darkThemeDefault();
// Marks a window (or any subtree) as dark or light.
void setDarkTheme(QWidget* root, bool dark);
// The theme of the nearest marked ancestor of `context`, else the process-wide default.
bool isDarkTheme(const QWidget* context);

// ---- Colours ---------------------------------------------------------------------------------------------

// Every colour a control of the kit is drawn in, for one theme.
struct ThemeColors {
    QColor page;              // window background
    QColor surface;           // cards, tables, secondary buttons
    QColor input;             // text fields and drop-downs
    QColor text;              // body text
    QColor mutedText;         // hints, captions
    QColor divider;           // borders and rules
    QColor hover;             // a secondary control under the mouse
    QColor primary;           // the primary button, selections
    QColor primaryHover;
    QColor onPrimary;         // text on primary and destructive buttons
    QColor destructive;       // delete, discard
    QColor destructiveHover;
    QColor focus;             // the focus ring
    QColor disabledText;      // any disabled control's text and icon
    QColor disabledSurface;   // a disabled control's background
    QColor disabledBorder;
    QColor success;
    QColor warning;
    QColor error;
    QColor info;              // debit figures, links in text
};
const ThemeColors& themeColors(bool dark);

QColor dividerColor(bool dark);
QColor cardColor(bool dark);
QColor pageColor(bool dark);
QColor textColor(bool dark);
QColor mutedTextColor(bool dark);

// The palette of a whole window in the light or dark theme, with its disabled group dimmer than the active one.
QPalette applicationPalette(bool dark);

// tintColor with the dark flag of the context's theme.
QColor themedTint(const QWidget* context, const QColor& color, double opacity);

// ---- Tones ----------------------------------------------------------------------------------------------

// What a text or a chip says by its colour, named instead of coloured: the colour comes from the theme in
// force, resolved by the application style sheet, so a theme switch recolours every toned control at once.
// normal: body text; muted: captions and hints; info: debit figures and neutral highlights; success: done,
// balanced; warning: pending, needs a look; danger: errors, credit figures, an unbalanced difference.
enum class Tone { normal, muted, info, success, warning, danger };
QColor toneColor(Tone tone, bool dark);
// A text in the tone's colour (bold when `strong`).
void setTextTone(QWidget* widget, Tone tone, bool strong = false);
// A status chip: the label filled with the tone's colour, its text in the colour on it, rounded.
void setChipTone(QWidget* widget, Tone tone);
// A surface (a bar, a frame) tinted with the tone's colour; Tone::normal takes the tint away.
void setTintTone(QWidget* widget, Tone tone);
// The tone set on a widget (normal when none).
Tone textTone(const QWidget* widget);
Tone chipTone(const QWidget* widget);
// The tone's colour in the theme of the widget's window: for colours a screen draws or puts into a model
// itself (tree item foregrounds, icons). A screen that does must draw again at QEvent::StyleChange.
QColor toneColorFor(const QWidget* context, Tone tone);

// ---- Type scale and spacing -----------------------------------------------------------------------------

// Text sizes relative to the interface's base size.
enum class TextRole { caption, body, label, title, heading };
double textScale(TextRole role);
// Marks a label with its role; the application style sheet sizes and weighs it.
void setTextRole(QWidget* widget, TextRole role);

// The spacing grid: every gap, margin and padding is a multiple of 4 px.
inline constexpr int kGrid = 4;
constexpr int space(int steps) { return kGrid * steps; }
inline constexpr int kSpaceXs = space(1);  // 4
inline constexpr int kSpaceS = space(2);   // 8
inline constexpr int kSpaceM = space(3);   // 12
inline constexpr int kSpaceL = space(4);   // 16
inline constexpr int kSpaceXl = space(6);  // 24

// Field widths follow their content, never the window: a date is a date wide, an amount an amount wide.
inline constexpr int kDateFieldCharacters = 12;
inline constexpr int kNumberFieldCharacters = 14;
// Gives a one-line field the width of `characters` digits of its font plus its padding and frame; a form row
// keeps it at that width at the reading start.
void sizeFieldToContent(QWidget* field, int characters);

// ---- Button roles ---------------------------------------------------------------------------------------

// primary: the one main action of a screen (save, post); secondary: everything else; destructive: delete,
// discard, stop (red, never green).
enum class ButtonRole { primary, secondary, destructive };
void setButtonRole(QAbstractButton* button, ButtonRole role);
ButtonRole buttonRole(const QAbstractButton* button);
QColor buttonRoleColor(ButtonRole role, bool dark);

// ---- The whole look --------------------------------------------------------------------------------------

// The application style sheet of a theme: controls, button roles, text roles, disabled looks and the focus
// ring.
QString applicationStyleSheet(bool dark);
// Puts the theme on the running program: palette, style sheet and default. Open screens restyle at once.
void applyTheme(bool dark);
// Text boxes left at the default alignment read from the interface's edge (right in Arabic), whatever their
// text; applyTheme installs it once for the whole program.
void alignTextBoxesByInterface(QApplication* app);

// Keeps a widget's own style sheet in step with the theme: `sheet` is asked for the sheet of the theme in
// force now and again at every theme switch (for the kit's tinted surfaces whose colours mix an accent with
// the theme). The follower belongs to the widget.
void followTheme(QWidget* widget, std::function<QString(bool dark)> sheet);

// The style of a tab bar whose selected tab is underlined (and, with `colourText`, written) in the accent. Every
// tab carries its own padding and border: a sheet that styled the selected tab alone drew it narrower than
// its text, cut at its edge. `height` 0 keeps the style's own height.
QString accentTabBarStyle(const QColor& accent, int height = 0, bool colourText = true);

// A style sheet for a filled button in `color`, with the theme's disabled look while disabled (for the few
// buttons that carry a section's own colour; everything else takes a role).
QString filledButtonStyle(const QColor& color, std::optional<QMargins> padding = std::nullopt);

// "#RRGGBB" / "rgba(r,g,b,a)" for style sheets.
QString cssColor(const QColor& color);

}  // namespace tesvar
