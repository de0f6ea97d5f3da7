#include "ui/shell/tab_host.h"

#include <QWidget>

#include "ui/shell/screen_registry.h"

namespace tesvar {

TabHost* findTabHost(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (auto* host = dynamic_cast<TabHost*>(const_cast<QWidget*>(w))) return host;
    return nullptr;
}

bool openScreenTab(const QWidget* from, const std::string& key, const std::string& title, const std::string& color,
                   const ScreenRef& ref) {
    TabHost* host = findTabHost(from);
    if (!host) return false;
    host->openHomeTab(key, title, color, [ref] { return screenRegistry().build(ref); });
    return true;
}

}  // namespace tesvar
