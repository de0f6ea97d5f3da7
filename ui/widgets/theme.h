#pragma once
// The few theme facts the kit's controls need: whether a widget sits in the dark theme, the divider and
// card colours of each theme, and the style of filled buttons. The root view sets the theme of a window with
// setDarkTheme(window, on); the process-wide value covers windows that never set one.

#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QString>
#include <optional>

class QWidget;

namespace tesvar {

void setDarkThemeDefault(bool dark);
bool darkThemeDefault();
// Marks a window (or any subtree) as dark or light.
void setDarkTheme(QWidget* root, bool dark);
// The theme of the nearest marked ancestor of `context`, else the process-wide default.
bool isDarkTheme(const QWidget* context);

QColor dividerColor(bool dark);
QColor cardColor(bool dark);
QColor pageColor(bool dark);
QColor textColor(bool dark);
QColor mutedTextColor(bool dark);

// The palette of a whole window in the light or dark theme: page, cards, inputs, text and the focus colour.
QPalette applicationPalette(bool dark);

// tintColor with the dark flag of the context's theme.
QColor themedTint(const QWidget* context, const QColor& color, double opacity);

// A style sheet for a filled button in `color` (the theme's disabled look while disabled).
QString filledButtonStyle(const QColor& color, std::optional<QMargins> padding = std::nullopt);

// "#RRGGBB" / "rgba(r,g,b,a)" for style sheets.
QString cssColor(const QColor& color);

}  // namespace tesvar
