#pragma once
// The kit's icons: one open outline set (Tabler Icons, MIT; the files and their licence are in assets/icons/),
// compiled into the program as Qt resources under ":/icons/<name>.svg". Every menu entry, tab and toolbar
// action takes its icon from here, so nothing draws placeholder squares or borrows Unicode symbols.
//
// The icons are line drawings in the current text colour of the theme: a kit icon is drawn at paint time in
// the theme in force (or in the colour given), dimmed while its control is disabled, so a theme switch
// recolours every open icon with the next repaint.

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace tesvar {

// The resource path of a kit icon, ":/icons/<name>.svg".
QString kitIconPath(std::string_view name);
// Whether the set bundles an icon of that name.
bool hasKitIcon(std::string_view name);
// The icon of that name; a name the set does not bundle gives a null icon.
QIcon kitIcon(std::string_view name, std::optional<QColor> color = std::nullopt);

// The icon of a common action by its Arabic label ("حفظ", "طباعة", "حذف", …), none for a label the kit
// does not know. Toolbars use it when a screen gives no icon of its own.
std::optional<std::string_view> actionIconName(std::string_view arabicLabel);
// The labels actionIconName knows, for tests.
std::vector<std::string_view> knownActionLabels();

}  // namespace tesvar
