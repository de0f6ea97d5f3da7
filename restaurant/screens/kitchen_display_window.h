#pragma once
// "شاشة المطبخ": a window of its own, for the kitchen's monitor. Every open order is a card (oldest first)
// with its lines and each line's note boxed under the item, green when ready; "قيد التحضير" and "جاهز" set
// the kitchen status on a worker. The orders come from KitchenFeed. The window reopens on the screen and
// at the geometry it had (device preferences), F11 makes it full screen, and closing it leaves the shell.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "restaurant/kitchen/kitchen_feed.h"

class QVBoxLayout;
class QLabel;

namespace tesvar {

class DevicePreferences;

class KitchenDisplayWindow : public QWidget {
    Q_OBJECT
public:
    // `mayUse` ("pos.use") is asked again before every status change. `preferences` may be none (tests).
    KitchenDisplayWindow(std::shared_ptr<DataGateway> gateway, std::function<bool()> mayUse, QColor accent,
                         std::shared_ptr<DevicePreferences> preferences,
                         std::chrono::milliseconds poll = std::chrono::seconds(3));
    ~KitchenDisplayWindow() override;

    // The one open window raised, or a new one placed where the last one was.
    static KitchenDisplayWindow* openOrRaise(std::shared_ptr<DataGateway> gateway, std::function<bool()> mayUse,
                                             QColor accent, std::shared_ptr<DevicePreferences> preferences);
    static KitchenDisplayWindow* openWindow();

    KitchenFeed& feed() { return *feed_; }
    int running() const { return running_; }
    // What the buttons run.
    void markOrder(std::int64_t orderId, const std::string& status);
    // Places the window as kitchenWindowPlacement says for the screens there are now.
    void placeOnScreens();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuild();
    void savePlace();

    std::shared_ptr<DataGateway> gateway_;
    std::function<bool()> mayUse_;
    QColor accent_;
    std::shared_ptr<DevicePreferences> preferences_;
    KitchenFeed* feed_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    int running_ = 0;
};

}  // namespace tesvar
