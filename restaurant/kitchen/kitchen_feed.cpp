/*
 * Reads the open orders through the gateway and keeps a copy for display, and works out where the
 * display window goes. A timer tick or the notifier's signal leads to reloadNow, which queries on
 * a pool thread and posts the answer to the application's thread, where finish stores it and emits
 * the signals. The run flags and the stored orders have no lock, so they are touched only outside
 * the worker lambda. The placement functions at the end share no state with the feed.
 */
#include "restaurant/kitchen/kitchen_feed.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

std::vector<KitchenOrder> loadKitchenOrders(DataGateway* gateway) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    std::vector<KitchenOrder> orders;
    // Maps an order id to its index in the vector; an index stays right while push_back moves the
    // elements.
    std::map<std::int64_t, std::size_t> at;
    // The LEFT JOIN keeps orders without a table, and the id settles the order of equal opening
    // times.
    for (const Row& r : gateway->query("SELECT o.*, t.name AS table_name FROM rest_orders o LEFT JOIN rest_tables t "
                                       "ON t.id = o.table_id WHERE o.status = 'open' ORDER BY o.opened_at, o.id")) {
        KitchenOrder o;
        o.id = r.integer("id");
        o.orderNo = r.text("order_no");
        if (!r["table_id"].isNull()) o.tableId = r.integer("table_id");
        o.tableName = r.text("table_name");
        o.kitchenStatus = r.text("kitchen_status");
        o.openedAt = r.text("opened_at");
        at[o.id] = orders.size();
        orders.push_back(std::move(o));
    }
    // The line's note carries its add-ons and the guest's wishes: the kitchen cooks from it.
    for (const Row& r : gateway->query("SELECT l.order_id, l.qty, l.note, i.name FROM rest_order_lines l "
                                       "JOIN items i ON i.id = l.item_id JOIN rest_orders o ON o.id = l.order_id "
                                       "WHERE o.status = 'open' ORDER BY l.order_id, l.id")) {
        const auto it = at.find(r.integer("order_id"));
        // The two queries run one after the other, so a line can belong to an order the first did
        // not return.
        if (it == at.end()) continue;
        orders[it->second].lines.push_back({r.number("qty"), r.text("name"), r.text("note")});
    }
    return orders;
}

// This wakes no feed by itself: without a notifyChanged call, the new status shows at the next
// timer reload.
void setKitchenStatus(DataGateway* gateway, std::int64_t orderId, const std::string& status) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    gateway->execute("UPDATE rest_orders SET kitchen_status = ? WHERE id = ?", {status, orderId});
}

// A table id whose name came back empty gets the same text as an order without a table.
std::string kitchenCardTitle(const KitchenOrder& order) {
    return order.orderNo + " — " + (order.tableId && !order.tableName.empty() ? order.tableName : tr("سفري/توصيل"));
}

namespace {
constexpr CountNoun kOpenOrdersNoun{"طلب مفتوح واحد", "طلبان مفتوحان", "طلبات مفتوحة", "طلباً مفتوحاً", "طلب مفتوح",
                                    "open order", "open orders"};
}  // namespace

std::string kitchenOrdersCountText(std::size_t count) { return countText(static_cast<std::int64_t>(count), kOpenOrdersNoun); }

KitchenOrdersNotifier& KitchenOrdersNotifier::instance() {
    // Never deleted, so it is still there for objects destroyed late in the process.
    static KitchenOrdersNotifier* notifier = new KitchenOrdersNotifier;
    return *notifier;
}

KitchenFeed::KitchenFeed(std::shared_ptr<DataGateway> gateway, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), gateway_(std::move(gateway)) {
    timer_.setInterval(int(interval.count()));
    connect(&timer_, &QTimer::timeout, this, &KitchenFeed::reloadNow);
    // Connected from construction on, so a notification can cause a load even before start() is
    // called.
    connect(&KitchenOrdersNotifier::instance(), &KitchenOrdersNotifier::changed, this, &KitchenFeed::reloadNow);
}

KitchenFeed::~KitchenFeed() { *alive_ = false; }

void KitchenFeed::start() {
    timer_.start();
    reloadNow();
}

void KitchenFeed::reloadNow() {
    if (running_) {
        // A flag, not a counter: five requests during one load cause one further load.
        again_ = true;
        return;
    }
    running_ = true;
    mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
    QPointer<KitchenFeed> self(this);
    // The worker's own shared_ptr keeps the gateway alive through the query even if the feed is
    // destroyed meanwhile.
    auto gateway = gateway_;
    QThreadPool::globalInstance()->start([self, gateway] {
        // Stays empty when the load throws, which finish tells apart from a successful load of
        // zero orders.
        std::optional<std::vector<KitchenOrder>> orders;
        QString error;
        try {
            orders = loadKitchenOrders(gateway.get());
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        // Back on the feed's thread; a feed already gone takes nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, orders = std::move(orders), error]() mutable {
                if (self) self->finish(std::move(orders), error);
            },
            Qt::QueuedConnection);
    });
}

void KitchenFeed::finish(std::optional<std::vector<KitchenOrder>> orders, const QString& error) {
    // Cleared before the signals, so a slot that calls reloadNow starts a load at once.
    running_ = false;
    --atOnce_;
    ++reloads_;
    if (orders) {
        // The first answer counts as a change even when it is empty and so equals the initial
        // orders_.
        const bool changed = !loaded_ || *orders != orders_;
        loaded_ = true;
        if (changed) {
            orders_ = std::move(*orders);
            emit ordersChanged();
        }
    } else {
        emit reloadFailed(error);
    }
    emit reloadFinished();
    if (again_) {
        // Cleared before the call, because reloadNow sets it again if a slot has already started a
        // load.
        again_ = false;
        reloadNow();
    }
}

}  // namespace tesvar

namespace tesvar {

KitchenWindowPlace kitchenWindowPlacement(const std::optional<KitchenWindowPlace>& saved,
                                          const std::vector<KitchenScreen>& screens) {
    if (screens.empty()) return saved.value_or(KitchenWindowPlace{});
    const KitchenScreen* target = nullptr;
    if (saved)
        for (const auto& s : screens)
            if (s.name == saved->screen) target = &s;
    // A saved size of zero or less is not used; the window then fills the saved screen.
    if (target && saved->width > 0 && saved->height > 0) {
        KitchenWindowPlace p = *saved;
        // Size is limited before position, or the clamp's upper bound could fall below its lower
        // one. On a screen at x 0 and 1920 wide, a saved x of 1800 with width 800 becomes 1120.
        p.width = std::min(p.width, target->width);
        p.height = std::min(p.height, target->height);
        p.x = std::clamp(p.x, target->x, target->x + target->width - p.width);
        p.y = std::clamp(p.y, target->y, target->y + target->height - p.height);
        return p;
    }
    if (!target) {
        // The first screen serves when none is marked primary.
        target = &screens.front();
        for (const auto& s : screens)
            if (s.primary) {
                target = &s;
                break;
            }
    }
    return {target->name, target->x, target->y, target->width, target->height, saved && saved->fullScreen};
}

// The screen name goes last because it may contain spaces.
std::string kitchenPlaceText(const KitchenWindowPlace& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.width) + " " +
           std::to_string(p.height) + " " + (p.fullScreen ? "1" : "0") + " " + p.screen;
}

std::optional<KitchenWindowPlace> parseKitchenPlace(const std::string& text) {
    KitchenWindowPlace p;
    int full = 0, used = 0;
    // %n does not add to the returned count, so 5 means all the numbers were read. For "0 0 800
    // 600 1 Screen 2", used is 14 and the rest, "Screen 2", is the name.
    if (std::sscanf(text.c_str(), "%d %d %d %d %d %n", &p.x, &p.y, &p.width, &p.height, &full, &used) < 5 || used <= 0)
        return std::nullopt;
    if (p.width <= 0 || p.height <= 0) return std::nullopt;
    p.fullScreen = full == 1;
    p.screen = text.substr(std::size_t(used));
    return p;
}

}  // namespace tesvar
