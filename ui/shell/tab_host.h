#pragma once
// How a screen opens another screen as a tab of the window it sits in without knowing that window: the home
// shell is a TabHost, and a screen asks for the one above it.

#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace tesvar {

struct ScreenRef;

// Makes a new instance of a tab's screen. Kept with the tab, so a reload builds the screen from a fresh state.
using TabViewFactory = std::function<QWidget*()>;

class TabHost {
public:
    // Opens a screen as a tab, or selects the open tab with that key.
    virtual void openHomeTab(const std::string& key, const std::string& title, const std::string& color,
                             TabViewFactory view) = 0;

protected:
    ~TabHost() = default;
};

// The tab host above a view, or nullptr when the view is not inside one.
TabHost* findTabHost(const QWidget* view);
// Opens (or selects) the tab `key` showing the registered screen `ref`, built by the program's registry, in
// the tab host above `from`: false when `from` is not inside one.
bool openScreenTab(const QWidget* from, const std::string& key, const std::string& title, const std::string& color,
                   const ScreenRef& ref);
// Shows the registered screen `ref` in a window-modal dialog over `from`, headed `title` as given (already
// translated) with a close button: none when `from` is none or the program registers no such screen.
QDialog* openScreenDialog(QWidget* from, const std::string& title, const ScreenRef& ref);

}  // namespace tesvar
