#pragma once
// The kitchen display's orders: every open order with its table and its lines (quantity, item, the line's
// note with its add-ons), oldest first, and the kitchen status the display sets.
//
// KitchenFeed keeps them fresh: it reloads on a worker every few seconds, for orders written by other
// devices (a shared file, the data server), and at once when this process tells KitchenOrdersNotifier that
// it sent, paid or set a status. One reload at a time: a request while one runs makes one more afterwards.
// An answer equal to what is shown tells nobody.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesvar {

class DataGateway;

struct KitchenOrderLine {
    double qty = 0;
    std::string itemName;
    std::string note;
    bool operator==(const KitchenOrderLine&) const = default;
};
struct KitchenOrder {
    std::int64_t id = 0;
    std::string orderNo;
    std::optional<std::int64_t> tableId;
    std::string tableName;
    std::string kitchenStatus;
    std::string openedAt;
    std::vector<KitchenOrderLine> lines;
    bool operator==(const KitchenOrder&) const = default;
};

inline constexpr const char* kKitchenCooking = "cooking";
inline constexpr const char* kKitchenReady = "ready";

// The open orders, oldest first, each with its lines in the order they were added. Safe on a worker.
// DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
std::vector<KitchenOrder> loadKitchenOrders(DataGateway* gateway);
// Writes the kitchen status of the order (any status from any other). Safe on a worker.
void setKitchenStatus(DataGateway* gateway, std::int64_t orderId, const std::string& status);
// "R-7 — طاولة 3", or "R-8 — سفري/توصيل" without a table.
std::string kitchenCardTitle(const KitchenOrder& order);
// "2 طلب مفتوح".
std::string kitchenOrdersCountText(std::size_t count);

// The process-wide word that the kitchen's orders changed here (a send, a payment, a status). UI thread.
class KitchenOrdersNotifier : public QObject {
    Q_OBJECT
public:
    static KitchenOrdersNotifier& instance();
    void notifyChanged() { emit changed(); }
signals:
    void changed();

private:
    KitchenOrdersNotifier() = default;
};

class KitchenFeed : public QObject {
    Q_OBJECT
public:
    explicit KitchenFeed(std::shared_ptr<DataGateway> gateway, std::chrono::milliseconds interval = std::chrono::seconds(3),
                         QObject* parent = nullptr);
    ~KitchenFeed() override;

    // The first load and the polling.
    void start();
    // A reload now, or right after the one running.
    void reloadNow();
    const std::vector<KitchenOrder>& orders() const { return orders_; }
    bool loaded() const { return loaded_; }
    bool busy() const { return running_; }
    // Reloads finished so far (tests wait on it), and the most reloads ever running at once.
    int reloads() const { return reloads_; }
    int mostAtOnce() const { return mostAtOnce_; }

signals:
    // The orders shown changed (the first load included).
    void ordersChanged();
    // A reload failed; what is shown stays.
    void reloadFailed(const QString& text);
    // Every finished reload, changed or not.
    void reloadFinished();

private:
    void finish(std::optional<std::vector<KitchenOrder>> orders, const QString& error);

    std::shared_ptr<DataGateway> gateway_;
    QTimer timer_;
    std::vector<KitchenOrder> orders_;
    bool loaded_ = false;
    bool running_ = false;
    bool again_ = false;
    int reloads_ = 0;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tesvar

namespace tesvar {

// Where the kitchen display opens: on the screen it was last on, with its last geometry kept inside that
// screen; when that screen is gone (or nothing is saved), on the primary screen, filling its free area.
struct KitchenScreen {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // the screen's free area
    bool primary = false;
};
struct KitchenWindowPlace {
    std::string screen;
    int x = 0, y = 0, width = 0, height = 0;
    bool fullScreen = false;
    bool operator==(const KitchenWindowPlace&) const = default;
};
KitchenWindowPlace kitchenWindowPlacement(const std::optional<KitchenWindowPlace>& saved,
                                          const std::vector<KitchenScreen>& screens);
// The device preference's text and back; none for a text that is not one.
std::string kitchenPlaceText(const KitchenWindowPlace& place);
std::optional<KitchenWindowPlace> parseKitchenPlace(const std::string& text);
inline constexpr const char* kKitchenPlacePreference = "kitchen.display.place";

}  // namespace tesvar
