#pragma once
// Colour rules shared by every tinted surface of the kit. Pure functions of their arguments, so both
// themes can be checked without a window.

#include <QColor>
#include <string>
#include <string_view>

#include "core/state/status_colors.h"  // statusColor, arabicWeekdayName

namespace tesvar {

// The kit's fixed colours.
inline const QColor kToastSuccessColor{0x1B, 0x6E, 0x4B};   // #1B6E4B
inline const QColor kToastErrorColor{0x9A, 0x3B, 0x2E};     // #9A3B2E
inline const QColor kNeutralAccent{0x4A, 0x4A, 0x4A};       // #4A4A4A, the default accent
inline const QColor kDarkSurface{0x1B, 0x20, 0x27};         // #1B2027, cards in the dark theme
inline const QColor kDarkDivider{0x2C, 0x33, 0x3C};         // #2C333C
inline const QColor kLightDivider{0xDD, 0xE1, 0xE6};        // #DDE1E6
inline const QColor kSerialCompleteColor{0x1B, 0x6E, 0x4B}; // #1B6E4B
inline const QColor kSerialOpenColor{0x8A, 0x6A, 0x1F};     // #8A6A1F

// The fixed colours a screen marks a state with (an icon, a chip, a row's mark), the same in both themes, so a
// screen names what it marks instead of writing a colour of its own.
inline const QColor kRemoveMarkColor{0xC6, 0x28, 0x28};   // #C62828: an act that removes, cancels or rejects; what is overdue, short or urgent
inline const QColor kAlertMarkColor{0xD3, 0x2F, 0x2F};    // #D32F2F: an emergency, a value out of its range, a lost lead
inline const QColor kSoonMarkColor{0xEF, 0x6C, 0x00};     // #EF6C00: what falls due soon or waits on someone
inline const QColor kReadyMarkColor{0x38, 0x8E, 0x3C};    // #388E3C: free, ready, done
inline const QColor kSettledMarkColor{0x00, 0x89, 0x7B};  // #00897B: billed, an ordinary request
inline const QColor kQuietMarkColor{0x60, 0x7D, 0x8B};    // #607D8B: inactive, blocked, a label of context
inline const QColor kLowMarkColor{0x19, 0x76, 0xD2};      // #1976D2: a value below its range, the least urgent level
inline const QColor kPaidMarkColor{0x2E, 0x7D, 0x32};     // #2E7D32: what is paid, settled or still due to someone

// The opacity tintColor really lays over the background: unchanged in the light theme; in the dark theme
// multiplied by 2.4 and clamped to 0..1, so tints stay visible on dark surfaces.
double tintOpacity(double opacity, bool dark);

// An opaque colour: `color` at `opacity` over white, or over #1B2027 at tintOpacity() in the dark theme.
QColor tintColor(const QColor& color, double opacity, bool dark = false);

// `color` with its alpha set to `opacity` (0..1): a see-through tint for surfaces drawn over a background.
QColor withOpacity(const QColor& color, double opacity);

// The colour of a status code in lists (codes compared exactly, case included), as a QColor.
QColor statusQColor(std::string_view status);

}  // namespace tesvar
