#pragma once
// The home shell: the top bar, the main menu in its chosen style, the tab strip, the pages of every open
// tab and the connection line. Every screen opens as a tab of this shell; the state of tabs and menu lives
// in HomeShellState, this widget only draws it and forwards input.

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/home_shell_state.h"
#include "app/shell/main_menu.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_shortcuts.h"
#include "ui/shell/tab_host.h"

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class AppState;
class GlobalSearchBox;
class KeyDispatcher;
class ScreenRegistry;
struct SearchResult;
struct SignedInUser;

using SignedInUserSource = std::function<std::shared_ptr<const SignedInUser>()>;

// What the shell hands on to the session flows it does not own.
class HomeShell;
struct ShellSessionActions {
    std::function<void()> exitProgram;  // the close-program prompt
    std::function<void()> switchUser;   // the switch-user confirmation
    // Starts the shell's start-up duties once it is made after a login; empty: none.
    std::function<void(HomeShell&)> startDuties;
};

class HomeShell : public QWidget, public TabHost {
    Q_OBJECT
public:
    HomeShell(AppState& appState, SignedInUserSource user, const ScreenRegistry& registry,
              ShellSessionActions actions = {}, QWidget* parent = nullptr);
    ~HomeShell() override;

    // Opens a screen as a tab, or selects the open tab with that key.
    void openHomeTab(const std::string& key, const std::string& title, const std::string& color,
                     TabViewFactory view) override;
    void openMenuEntry(const MenuSection& section, const MenuEntry& entry);
    void openSearchResult(const SearchResult& result);
    // openHomeTab with the key section title "/" page title.
    void openModulePage(const std::string& sectionTitle, const std::string& pageTitle, const std::string& color,
                        TabViewFactory view);
    // Runs one bound action as its key would.
    void runAction(ShellAction action);
    // Asks every open tab holding unsaved work whether to leave it, as closing it would, showing each tab
    // while it asks: true when all agree. Signing out, switching user and closing ask this first.
    bool confirmLeaveEveryTab();

    HomeShellState& state() { return state_; }
    const std::vector<MenuSection>& menu() const { return menu_; }
    const ShellContext& context() const { return context_; }
    KeyDispatcher* keys() const { return keys_; }
    QTabBar* tabStrip() const;
    QStackedWidget* pages() const { return pages_; }
    // The page widget of the active tab.
    QWidget* activePage() const;
    GlobalSearchBox* searchBox() const { return searchBox_; }

    // Rebuilds menu, keys and top bar from the application state (called on every change of it).
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTopBar();
    void refreshTopBar();
    // The connection status bar, shown for a company database on the data server.
    void refreshSyncBar();
    void buildMenuStrip();
    void syncTabs();
    // The page of every open tab, made when missing, and the active one shown.
    void syncPages();
    void stepUiScale(int delta);
    void saveSettingValue(const std::string& key, const std::string& value);
    TabViewFactory factoryFor(const ScreenRef& ref) const;

    AppState& appState_;
    SignedInUserSource user_;
    const ScreenRegistry& registry_;
    ShellSessionActions actions_;
    HomeShellState state_;
    ShellContext context_;
    std::vector<MenuSection> menu_;
    bool compact_ = false;
    std::string homeModules_;  // homePageModules when the home page was built

    QVBoxLayout* layout_;
    QWidget* topBar_;
    QLabel* brand_ = nullptr;
    QLabel* companyName_ = nullptr;
    GlobalSearchBox* searchBox_ = nullptr;
    QToolButton* reload_ = nullptr;
    QToolButton* smaller_ = nullptr;
    QToolButton* larger_ = nullptr;
    QToolButton* language_ = nullptr;
    QToolButton* theme_ = nullptr;
    QToolButton* switchUser_ = nullptr;
    QToolButton* exit_ = nullptr;
    QWidget* menuStrip_ = nullptr;
    std::string stripShown_;  // what the drop-down bar was made from
    class TabStrip* tabs_;
    QStackedWidget* pages_;
    QLabel* status_;
    QWidget* syncBar_ = nullptr;
    const void* syncBarGateway_ = nullptr;
    bool syncBarResolves_ = false;
    KeyDispatcher* keys_;
    std::map<std::string, QWidget*> pageByKey_;
    std::vector<std::string> stripTabs_;  // what the strip's tabs were made from, direction first
    std::map<std::string, std::string> tabIcons_;  // tab key → kit icon name
    bool focusTaken_ = false;
};

// The shell above a view, or nullptr when the view is not inside one.
HomeShell* findHomeShell(const QWidget* view);
// The same for views that are always inside the shell; a view outside it is a programming error.
HomeShell& shellTabHostOf(const QWidget* view);

// Asks an open point of sale to show its held orders: a process-wide counter the point of sale listens to.
int heldOrdersRequest();
void requestHeldOrders();
void setHeldOrdersListener(std::function<void(int)> listener);

}  // namespace tesvar
