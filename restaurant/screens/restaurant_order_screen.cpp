/*
 * Runs the restaurant till: the menu and the tables on one side, the order with its totals and
 * payment on the other. The constructor builds the widgets once, then reload reads the data in the
 * background and applyLoaded puts them on screen. Handlers change cart_, directly or through
 * state_ and ops_, and refreshOrder draws the order again from it. Background callbacks lower
 * running_, which was raised before the start. Tapped items wait in addQueue_, so they enter the
 * order one by one even when one needs look-ups or a picker.
 */
#include "restaurant/screens/restaurant_order_screen.h"

#include <QShowEvent>
#include <QAbstractListModel>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "access/modules/module_catalogue.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/state/shortcuts.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "pos/addons/addon_service.h"
#include "pos/addons/screens/addons_picker.h"
#include "pos/checkout/screens/split_payment_dialog.h"
#include "pos/held/held_orders.h"
#include "pos/held/screens/held_dialogs.h"
#include "pos/shifts/screens/report_views.h"
#include "pos/shifts/screens/shift_dialogs.h"
#include "printing/print/print_service.h"
#include "printing/screens/print_outputs.h"
#include "restaurant/screens/kitchen_ticket_view.h"
#include "pos/dialogs/profit_breakdown_dialog.h"
#include "pos/entry/entry_services.h"
#include "pos/screens/item_group_bar.h"
#include "pos/screens/pos_dialogs.h"
#include "pos/services/sale_screen_defaults.h"
#include "restaurant/screens/restaurant_order_dialogs.h"
#include "trade/editor/line_taxes.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/state/key_dispatcher.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// The order's lines take the room the totals, the tender and the pay buttons leave, and scroll: they ask for no
// more than their least height. Asking for the height of what they showed made the till taller than a
// 1280 × 720 tab once the discount's rows joined the totals, and the pay buttons fell below the tab's edge.
class OrderLinesArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), minimumSizeHint().height()}; }
};

const QColor kAmber("#8A6A1F");
const QColor kRedBrown("#9A3B2E");
const QColor kDarkGrey("#4A4A4A");

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// QColor::name() gives #RRGGBB and loses the alpha, so translucent colours reach the style sheets
// in this form: black at 0.08 becomes rgba(0,0,0,0.08).
QString rgba(const QColor& c) {
    return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 2);
}

// A view replaced while one of its own buttons may still be in its click: it goes once control is back in
// the event loop, nameless and out of its parent at once, so nothing finds it in the meantime.
void retireWidget(QWidget* w) {
    // Null is an ordinary case: a scroll area filled for the first time has no widget to give
    // back.
    if (!w) return;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

void replaceScrollWidget(QScrollArea* area, QWidget* next) {
    // The old widget is taken out first because QScrollArea::setWidget deletes the one it still
    // holds at once, and that could destroy a button in the middle of its click.
    retireWidget(area->takeWidget());
    area->setWidget(next);
}

void clearOrderLayout(QLayout* layout) {
    // takeAt hands the item over to the caller, so each one is deleted below. A layout item does
    // not own its widget, which is why widgets are retired separately. A stretch is neither widget
    // nor layout and is just deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            retireWidget(w);
        } else if (QLayout* inner = item->layout()) {
            // A nested layout is its own layout item: it is emptied here, and the delete below
            // then removes the layout itself.
            clearOrderLayout(inner);
        }
        delete item;
    }
}

QPushButton* actionButton(const QString& name, const std::string& label, QColor colour, QWidget* parent) {
    auto* b = new QPushButton(trq(label), parent);
    b->setObjectName(name);
    b->setStyleSheet(QString("QPushButton { color: %1; padding: 4px 10px; } QPushButton:disabled { color: palette(mid); }")
                         .arg(colour.name()));
    return b;
}

QPushButton* filledButton(const QString& name, const std::string& label, QColor colour, QWidget* parent) {
    auto* b = new QPushButton(trq(label), parent);
    b->setObjectName(name);
    // A style sheet background holds for a disabled button too, so the disabled look has to be
    // spelled out: the same colour at 45 percent.
    b->setStyleSheet(QString("QPushButton { background: %1; color: white; border-radius: 6px; padding: 8px; font-weight: bold; }"
                             " QPushButton:disabled { background: %2; }")
                         .arg(colour.name(), rgba(withAlpha(colour, 0.45))));
    return b;
}

// A row of the order's lines: a tap runs the row's action (the price dialog while price changes are on).
class OrderLineRow : public QFrame {
public:
    explicit OrderLineRow(std::function<void()> onTap, QWidget* parent = nullptr) : QFrame(parent), onTap_(std::move(onTap)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A tap counts when the left button is let go inside the row, so sliding off it cancels.
        // The action may rebuild the list this row belongs to; retireWidget puts the deletion off,
        // so the row still exists for the base class call that follows. onTap_ is empty when the
        // row has no action.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// The menu's tiles as rows of a list model, so the grid builds only the tiles in view.
class RestaurantMenuModel : public QAbstractListModel {
public:
    static constexpr int kPriceRole = Qt::UserRole + 1;
    static constexpr int kColourRole = Qt::UserRole + 2;

    // `shownPrice`: the price a tile shows, as the order's lines show it.
    RestaurantMenuModel(const std::vector<Item>& items, const ItemGroupTree& groups, std::function<double(const Item&)> shownPrice,
                        QObject* parent)
        : QAbstractListModel(parent), items_(items), groups_(groups), shownPrice_(std::move(shownPrice)) {}

    // The rows live in the screen's gridItems_, which the model merely refers to, so it cannot
    // notice a change. refreshMenu replaces the list and then calls this, and the view drops its
    // old indexes and asks again.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(items_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        // gridItems_ is already replaced when the reset comes. An index left from a longer list
        // gets an empty value here instead of reading past the end.
        if (!index.isValid() || index.row() >= int(items_.size())) return {};
        const Item& item = items_[std::size_t(index.row())];
        switch (role) {
            case Qt::DisplayRole: return trq(item.name);
            case kPriceRole: return qs(formatAmount(shownPrice_ ? shownPrice_(item) : itemPriceForLevel(item, 1)));
            case kColourRole: {
                const auto colour = itemGroupColor(groups_, item.group_id);
                // An invalid value tells the delegate to leave out both the tint and the stripe.
                if (!colour || colour->hex.empty()) return {};
                return QColor(QString::fromStdString(colour->hex));
            }
            default: return {};
        }
    }

private:
    // References to members of the screen. Later loads assign into those same objects and do not
    // put others in their place, which is what keeps these references good.
    const std::vector<Item>& items_;
    const ItemGroupTree& groups_;
    std::function<double(const Item&)> shownPrice_;
};

namespace {

// One tile: the group's tint with its stripe along the leading edge, the name in at most two lines and the
// price at the bottom in the accent colour.
class MenuTileDelegate : public QStyledItemDelegate {
public:
    MenuTileDelegate(QColor accent, QListView* view) : QStyledItemDelegate(view), accent_(accent), view_(view) {}

    // Every tile fills its grid cell; the cell's size follows the panel's width.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return view_->gridSize(); }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The card is drawn 4 pixels inside its cell on every side, so two neighbours stand 8
        // apart. layoutGrid adds the same 8 to the cell's height; change the two together.
        const QRectF r = QRectF(option.rect).adjusted(4, 4, -4, -4);
        const bool dark = option.palette.window().color().lightness() < 128;
        const QColor card = cardColor(dark);
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        p->fillPath(path, card);
        const QVariant colourValue = index.data(RestaurantMenuModel::kColourRole);
        const bool rtl = option.direction == Qt::RightToLeft;
        if (colourValue.isValid()) {
            const QColor group = colourValue.value<QColor>();
            p->fillPath(path, withAlpha(group, 0.10));
            // The clip cuts the square stripe to the card's rounded corners. It is saved and
            // restored around the stripe so that the border and the texts are drawn unclipped.
            p->save();
            p->setClipPath(path);
            const QRectF stripe = rtl ? QRectF(r.right() - 4, r.top(), 4, r.height()) : QRectF(r.left(), r.top(), 4, r.height());
            p->fillRect(stripe, group);
            p->restore();
        }
        p->setPen(QPen((option.state & QStyle::State_MouseOver) ? accent_ : dividerColor(dark), 1));
        p->drawPath(path);
        const QRectF text = r.adjusted(10, 8, -10, -8);
        QFont nameFont = option.font;
        p->setFont(nameFont);
        p->setPen(textColor(dark));
        const QFontMetricsF fm(nameFont);
        const QFont priceFont = [&] {
            QFont f = option.font;
            f.setBold(true);
            return f;
        }();
        const QFontMetricsF pm(priceFont);
        // The name gets the room above the price line, but no more than two lines of it. With 60
        // pixels of height, a price line of 18 and a line spacing of 16, that is min(42, 32) = 32.
        const QRectF nameBox(text.left(), text.top(), text.width(), std::min(text.height() - pm.height(), fm.lineSpacing() * 2));
        // Two lines at most, the second cut with an ellipsis.
        const QString name = index.data(Qt::DisplayRole).toString();
        QTextOption wrap(Qt::AlignTop | (rtl ? Qt::AlignRight : Qt::AlignLeft));
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        wrap.setTextDirection(option.direction);
        QString shown = name;
        // Wrapping leaves some of the first line unused, so the name is cut to two box widths less
        // two average characters. In a box 100 wide with an average character of 7, a name wider
        // than 186 gets the ellipsis.
        if (fm.horizontalAdvance(name) > nameBox.width() * 2 - fm.averageCharWidth() * 2)
            shown = fm.elidedText(name, Qt::ElideRight, nameBox.width() * 2 - fm.averageCharWidth() * 2);
        p->drawText(nameBox, shown, wrap);
        p->setFont(priceFont);
        p->setPen(accent_);
        p->drawText(QRectF(text.left(), text.bottom() - pm.height(), text.width(), pm.height()),
                    Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), index.data(RestaurantMenuModel::kPriceRole).toString());
        p->restore();
    }

private:
    QColor accent_;
    QListView* view_;
};

}  // namespace

// The cart's first order type is read from state_'s settings, so state_ has to be constructed
// before cart_. C++ follows the order in which the members are declared in the class, not the
// order of this list. The permission function keeps its own copy of the context.
RestaurantOrderScreen::RestaurantOrderScreen(RestaurantOrderSetup setup, QColor accent, RestaurantOrderHooks hooks,
                                             QWidget* parent)
    : QWidget(parent),
      setup_(std::move(setup)),
      accent_(accent),
      hooks_(std::move(hooks)),
      state_(setup_.context.ledger.settings ? *setup_.context.ledger.settings : LedgerSettings{},
             [context = setup_.context] { return context.allowed("pos.use"); }),
      cart_(defaultOrderType(state_.settings())) {
    setObjectName("rest-order-screen");
    // ops_ is made before the buttons and before the first load, whose handlers and callback use
    // it.
    makeOperations();
    stack_ = new QStackedLayout(this);
    skeleton_ = new PageSkeleton(this);
    stack_->addWidget(skeleton_);
    errorPage_ = new QWidget(this);
    auto* ev = new QVBoxLayout(errorPage_);
    ev->addStretch(1);
    errorText_ = new QLabel(errorPage_);
    errorText_->setObjectName("rest-load-error");
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    ev->addWidget(errorText_);
    auto* retry = new QPushButton(trq("إعادة المحاولة"), errorPage_);
    retry->setObjectName("rest-load-retry");
    connect(retry, &QPushButton::clicked, this, [this] { reload(); });
    ev->addWidget(retry, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    stack_->addWidget(errorPage_);
    buildContent();
    stack_->addWidget(content_);
    // The skeleton stays in front until applyLoaded or showLoadError changes the page.
    stack_->setCurrentWidget(skeleton_);
    keys_ = new KeyDispatcher(this);
    keys_->attachTo(this);
    shiftTimer_ = new QTimer(this);
    // Every 30 seconds, counted from the first successful load, since applyLoaded starts the
    // timer. A tick while the screen is hidden checks nothing; the next tick with the screen
    // visible does.
    shiftTimer_->setInterval(30000);
    connect(shiftTimer_, &QTimer::timeout, this, [this] {
        if (loaded_ && isVisible()) ops_->checkShiftAutoClose();
    });
    reload();
}

// Defaulted here, where the types behind ops_ and ticketView_ are complete, as their unique_ptr
// needs for deleting them.
RestaurantOrderScreen::~RestaurantOrderScreen() = default;

// True means the screen may be left. Without unsaved changes nobody is asked; otherwise a confirm
// hook given by the caller answers in place of the usual question.
bool RestaurantOrderScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    if (hooks_.dialogs.confirm) return hooks_.dialogs.confirm(kLeaveOrderTitle, kLeaveOrderQuestion, kLeaveOrderButton);
    return confirmLeaveWork(this, kLeaveOrderQuestion, kLeaveOrderButton);
}

KitchenPrintResult RestaurantOrderScreen::printTickets(const KitchenTicketHeader& header, bool onlyWithPrinter,
                                                      const KitchenLines& lines) {
    // A hook given by the caller takes over the whole printing, and none of the host below is set
    // up.
    if (hooks_.printTickets) return hooks_.printTickets(header, onlyWithPrinter, lines);
    KitchenPrintHost host;
    host.gateway = setup_.gateway;
    // The settings are copied once, when the host is made; each call then wraps that copy in a new
    // shared map.
    host.settings = [settings = state_.settings()] { return std::make_shared<const SettingsMap>(settings.begin(), settings.end()); };
    host.printer = &directPrinter();
    host.user = setup_.userName;
    // The three ticket functions share ticketView_, which holds one ticket at a time: showing the
    // next one replaces the last, clearing drops it, and drawing without a ticket gives a null
    // image.
    host.showTicket = [this](const KitchenTicket& t) {
        ticketView_ = std::make_unique<KitchenTicketView>(t);
        return viewCaptureOf(ticketView_.get());
    };
    host.clearTicket = [this] { ticketView_.reset(); };
    host.drawTicket = [this](double ratio) { return ticketView_ ? captureView(ticketView_.get(), ratio) : QImage(); };
    host.showError = [this](const std::string& text) { showToast(this, text, true); };
    // A section without a printer: the system's print dialog; only a job the printer finished counts.
    host.printThroughDialog = [this](const QByteArray& pdf, const std::string& jobName) {
        // With no print outputs the answer is false, the same as for a job that was not finished.
        const auto outputs = printOutputs();
        return outputs && outputs->printPdf(this, pdf, jobName);
    };
    return printKitchenTickets(host, header, onlyWithPrinter, lines);
}

void RestaurantOrderScreen::makeOperations() {
    RestaurantOrderServices s;
    s.gateway = setup_.gateway;
    s.context = setup_.context;
    s.terminal = setup_.terminal;
    s.userId = setup_.userId;
    s.userName = setup_.userName;
    s.einvoiceQueue = setup_.einvoiceQueue;
    // The operations print through printTickets, so a print hook reaches their jobs as well.
    s.printTickets = [this](const KitchenTicketHeader& h, bool only, const KitchenLines& lines) { return printTickets(h, only, lines); };
    s.cardTerminal = hooks_.cardTerminal;
    s.gate = [this] { return gate(); };
    s.sendWhatsApp = hooks_.sendWhatsApp;
    // The defaults are filled into a copy. hooks_.dialogs keeps showing what the caller gave, and
    // confirmLeave depends on that to choose between the hook and its own question.
    RestaurantOrderDialogs d = hooks_.dialogs;
    QPointer<RestaurantOrderScreen> self(this);
    if (!d.toast) d.toast = [this](const std::string& text, bool error) { showToast(this, tesvar::tr(text), error); };
    if (!d.confirm)
        d.confirm = [this](const std::string& title, const std::string& message, const std::string& button) {
            // confirmDialog takes the message before the title, the reverse of this slot's order.
            // Both are strings, so the compiler would not notice a swap.
            return confirmDialog(this, message, title, button);
        };
    if (!d.discount)
        d.discount = [this](double percent, double value) -> std::optional<OrderDiscountChoice> {
            // No answer is passed on as none and leaves the discount question undecided, while an
            // answer with apply false asks for the discount to be removed.
            const auto a = showOrderDiscountDialog(this, percent, value, accent_);
            if (!a) return std::nullopt;
            return OrderDiscountChoice{a->apply, a->percent, a->value};
        };
    if (!d.tableStatus) d.tableStatus = [this](const RestaurantTableRow& row) { return showTableStatusSheet(this, row); };
    if (!d.splitPayment)
        d.splitPayment = [this](const std::string& customer, const std::vector<std::string>& methods, double total) {
            // An empty customer name becomes none, so the payment dialog is not handed a blank
            // name as if it were a customer.
            return showSplitPaymentDialog(this, total, methods, customer.empty() ? std::nullopt : std::optional(customer), 0, accent_);
        };
    if (!d.hold)
        d.hold = [this](const std::optional<std::string>& note)
            -> std::optional<std::pair<std::string, std::optional<std::string>>> {
            const auto a = showHoldOrderDialog(this, accent_, note);
            if (!a) return std::nullopt;
            // A note left empty becomes none, so a held order without a note and one with a blank
            // note are the same to the operations.
            return std::make_pair(a->first, a->second.empty() ? std::nullopt : std::optional(a->second));
        };
    if (!d.pickHeldOrder)
        d.pickHeldOrder = [this]() -> std::optional<std::int64_t> {
            HeldOrderService service(setup_.gateway.get());
            HeldOrdersDialog dialog(service, setup_.terminal, accent_, {}, this);
            dialog.exec();
            if (!dialog.chosen()) return std::nullopt;
            return dialog.chosen()->id;
        };
    if (!d.askOpeningCash)
        d.askOpeningCash = [this, self](const std::optional<PosShift>& last, std::function<void(std::optional<double>)> done) {
            // Asked after the current event, so the screen is shown behind the question; «لاحقاً» opens no
            // shift, and the screen stays without one until the cashier opens it.
            QTimer::singleShot(0, this, [this, self, last, done = std::move(done)] {
                if (!self) return;
                askOpeningCashOver(this, accent_, last, setup_.terminal, setup_.userName, [self, done](std::optional<double> cash) {
                    // The answer may arrive when the screen is already gone, so self is tested
                    // before the message is shown on it. The exception is caught here because it
                    // must not travel out through Qt's event handling.
                    try {
                        done(cash);
                    } catch (const std::exception& e) {
                        if (self) showToast(self, e.what(), true);
                    }
                });
            });
        };
    ops_ = std::make_unique<RestaurantOrderOperations>(cart_, state_, data_, std::move(s), std::move(d));
    ops_->setChanged([this] {
        // Before the first load there is nothing to draw; applyLoaded sets loaded_ and then
        // refreshes everything itself.
        if (!loaded_) return;
        refreshTables();
        refreshOrder();
    });
}

// ---- Loading ----

void RestaurantOrderScreen::reload() {
    stack_->setCurrentWidget(skeleton_);
    // The counter goes up before the work starts and comes down first thing in the callback, so
    // success and failure both balance it.
    ++running_;
    std::function<RestaurantOrderScreenData()> work = hooks_.load;
    if (!work) {
        // The work runs off the interface thread, so it captures copies of the gateway, context
        // and terminal, and not the screen.
        work = [gateway = setup_.gateway, context = setup_.context, terminal = setup_.terminal] {
            return loadRestaurantOrderScreen(gateway.get(), context, terminal);
        };
    }
    runInBackground<RestaurantOrderScreenData>(this, std::move(work), [this](ActionOutcome<RestaurantOrderScreenData> outcome) {
        --running_;
        if (!outcome.ok()) {
            showLoadError(outcome.failure->text);
            return;
        }
        applyLoaded(std::move(*outcome.value));
    });
}

// The error page carries the retry button, which calls reload again, so a failed first load can be
// repeated without making a new screen.
void RestaurantOrderScreen::showLoadError(const std::string& text) {
    errorText_->setText(qs(text));
    stack_->setCurrentWidget(errorPage_);
}

void RestaurantOrderScreen::applyLoaded(RestaurantOrderScreenData data) {
    data_ = std::move(data);
    // The walk-in customer with nothing typed: its own name is no buyer's.
    if (data_.walkInCustomer && !cart_.customer()) cart_.backToWalkIn(data_.walkInCustomer);
    ops_->shift().setOpenShift(data_.openShift);
    // The loaded cost centre is just a starting value: one the cart already has is kept when the
    // data are loaded again.
    if (!cart_.costCenterId()) cart_.setCostCenterId(data_.costCenterId);
    // Set before the refreshes and before the shift question at the end, so a change reported by
    // ops_ from here on redraws the screen.
    loaded_ = true;
    rebuildGroupBar();
    // The box is connected through activated, which the user's own choice sends. Emptying it,
    // filling it and setting its index here therefore do not write back into the cart.
    costCentre_->clear();
    costCentre_->addItem(qs("—"), QVariant());
    for (const CostCenter& c : data_.costCenters)
        if (c.id) costCentre_->addItem(trq(c.name), QVariant::fromValue<qlonglong>(*c.id));
    // findData gives -1 for a centre that is not in the list, and the maximum turns that into row
    // 0, the dash.
    if (cart_.costCenterId()) costCentre_->setCurrentIndex(std::max(0, costCentre_->findData(QVariant::fromValue<qlonglong>(*cart_.costCenterId()))));
    costCentre_->setVisible(!data_.costCenters.empty());
    bindKeys();
    refreshMenu();
    refreshActionBar();
    refreshTables();
    refreshOrder();
    stack_->setCurrentWidget(content_);
    layoutGrid();
    // Calling start again on a later load restarts the same timer, so there is still one check per
    // interval.
    shiftTimer_->start();
    // The screen always works inside an open shift of its terminal.
    if (!data_.openShift) ops_->openShiftFromOrderScreen();
}

void RestaurantOrderScreen::rebuildGroupBar() {
    // The group bar is made for the loaded tree.
    if (groupBar_) {
        groupRow_->removeWidget(groupBar_);
        groupBar_->deleteLater();
    }
    // The bar is built from the groups and items as they are now, so every load that replaces them
    // has to make a new one. It goes in at position 0, ahead of the stretch and the search field
    // that buildMenuPanel put in the row.
    groupBar_ = new ItemGroupBar(data_.groups, data_.menuItems, accent_, [this](std::optional<std::int64_t> id) { chooseGroup(id); });
    groupRow_->insertWidget(0, groupBar_, 1);
}

void RestaurantOrderScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Back on the till from another tab, where an item may have been made or priced, a table taken or an
    // order held: the menu and the tables are read again (a window brought back from the task bar shows
    // what it had). The first load is the constructor's.
    if (loaded_ && !event->spontaneous()) refreshFromFile();
}

// The quiet counterpart of reload: the content stays on screen while the data are read, and a
// failure shows a message and keeps what was there. Just the menu, the groups, the tables and the
// held count are taken from the result.
void RestaurantOrderScreen::refreshFromFile() {
    ++running_;
    std::function<RestaurantOrderScreenData()> work = hooks_.load;
    if (!work) {
        work = [gateway = setup_.gateway, context = setup_.context, terminal = setup_.terminal] {
            return loadRestaurantOrderScreen(gateway.get(), context, terminal);
        };
    }
    runInBackground<RestaurantOrderScreenData>(this, std::move(work), [this](ActionOutcome<RestaurantOrderScreenData> outcome) {
        --running_;
        if (!outcome.ok()) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        RestaurantOrderScreenData& fresh = *outcome.value;
        // The group chosen stays chosen while it is still there; the cart, its customer, centre and shift are
        // the order's, not the file's, and stay as they are.
        const std::optional<std::int64_t> chosen = data_.groups.selectedGroup;
        data_.menuItems = std::move(fresh.menuItems);
        data_.groups = std::move(fresh.groups);
        // The fresh tree arrives with its own selection. The earlier choice, read before the tree
        // was replaced, is put back if its group still exists; otherwise the fresh selection
        // stands.
        if (chosen && data_.groups.groupsById.count(*chosen)) data_.groups.selectedGroup = chosen;
        data_.tables = std::move(fresh.tables);
        data_.heldCount = fresh.heldCount;
        rebuildGroupBar();
        // Comes after the new items, groups and selection are in place, because it filters the
        // tiles from all three.
        refreshMenu();
        refreshActionBar();
        refreshTables();
        refreshOrder();
    });
}

void RestaurantOrderScreen::reloadTables() {
    ++running_;
    auto gateway = setup_.gateway;
    runInBackground<std::vector<RestaurantTableRow>>(
        this, [gateway] { return loadRestaurantTables(gateway.get(), true); },
        [this](ActionOutcome<std::vector<RestaurantTableRow>> outcome) {
            --running_;
            if (!outcome.ok()) {
                showToast(this, outcome.failure->text, true);
                return;
            }
            data_.tables = std::move(*outcome.value);
            refreshTables();
            // The order's title carries the chosen table's name, so it is drawn again along with
            // the strip.
            refreshOrder();
        });
}

// ---- Building ----

void RestaurantOrderScreen::buildContent() {
    content_ = new QWidget(this);
    content_->setObjectName("rest-order-content");
    const auto fontPlus = parseFontPlus(state_.settings().contains("pos.font_plus") ? state_.settings().at("pos.font_plus") : "");
    // The larger font is set on content_ and inherited by the widgets under it: 10 points with a
    // setting of 2 become 12. layoutGrid reads the same setting, so the tiles' height takes it
    // into account.
    if (fontPlus > 0) {
        QFont f = content_->font();
        f.setPointSizeF(f.pointSizeF() + fontPlus);
        content_->setFont(f);
    }
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The menu has the stretch and the order panel a fixed width, so a wider window gives all its
    // extra room to the tiles.
    row->addWidget(buildMenuPanel(), 1);
    auto* divider = new QFrame(content_);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    row->addWidget(divider);
    row->addWidget(buildOrderPanel());
}

QWidget* RestaurantOrderScreen::buildMenuPanel() {
    auto* panel = new QWidget(content_);
    panel->setObjectName("rest-menu-panel");
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(kSpaceS, kSpaceS, kSpaceS, kSpaceS);
    v->setSpacing(kSpaceS);

    auto* bar = new QWidget(panel);
    bar->setObjectName("rest-action-bar");
    // The order types and the actions wrap onto a second line where the screen is narrow (a 1280-pixel screen
    // with every option on): in one row they made the screen wider than its window.
    actionRow_ = new FlowLayout(bar, 6, 6);
    actionRow_->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, const char*> types[] = {{"dine_in", "armchair"}, {"takeaway", "shopping-cart"}, {"delivery", "truck-delivery"}};
    for (const auto& [type, icon] : types) {
        auto* chip = new QPushButton(kitIcon(icon, accent_), trq(orderTypeCaption(type)), bar);
        chip->setObjectName(QString("rest-type-") + type);
        // A checkable button flips itself when clicked. refreshActionBar sets the state again from
        // the cart after the choice, so tapping the current type leaves it checked.
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, t = std::string(type)] { chooseOrderType(t); });
        typeChips_[type] = chip;
        actionRow_->addWidget(chip);
    }
    einvoiceChip_ = new QLabel(bar);
    einvoiceChip_->setObjectName("rest-einvoice-chip");
    actionRow_->addWidget(einvoiceChip_);
    const auto add = [this, bar](const char* name, const std::string& label, QColor colour, std::function<void()> run) {
        auto* b = actionButton(name, label, colour, bar);
        if (run) connect(b, &QPushButton::clicked, this, std::move(run));
        else b->setEnabled(false);  // its operation comes with the order operations
        // refreshActionBar looks the buttons up by these same names. On a name that was not added,
        // operator[] would give a null pointer, so a renamed button must be renamed there too.
        actions_[name] = b;
        actionRow_->addWidget(b);
    };
    add("rest-refresh-tables", "تحديث الطاولات", accent_, [this] { reloadTables(); });
    add("rest-hold", "تعليق الطلب", accent_, [this] { ops_->holdOrder(); });
    add("rest-held", "الطلبات المعلّقة", accent_, [this] { ops_->resumeHeldOrder(); });
    add("rest-note", "ملاحظة الطلب", accent_, [this] { editOrderNote(); });
    add("rest-day-report", std::string(kCompanyDayButton), accent_, [this] {
        if (hooks_.dailyReport) hooks_.dailyReport(this);
    });
    add("rest-shift-details", "تفاصيل الشفت", accent_, [this] {
        // The details of the shift as the file holds it: one closed elsewhere is said and the next asked for.
        if (hooks_.shiftDetails && data_.openShift && ops_->confirmShiftOpen()) hooks_.shiftDetails(this, *data_.openShift);
    });
    add("rest-recent", "الفواتير الأخيرة", accent_, [this] {
        if (hooks_.recentInvoices) hooks_.recentInvoices(this, data_.openShift ? std::optional(data_.openShift->id) : std::nullopt);
    });
    add("rest-end-shift", "إنهاء الشفت", kAmber, [this] { ops_->endShiftFromOrderScreen(); });
    v->addWidget(bar);

    tablesStrip_ = new QScrollArea(panel);
    tablesStrip_->setObjectName("rest-tables-strip");
    tablesStrip_->setFixedHeight(104);
    tablesStrip_->setWidgetResizable(true);
    tablesStrip_->setFrameShape(QFrame::NoFrame);
    tablesStrip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->addWidget(tablesStrip_);
    auto* line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    v->addWidget(line);

    groupRow_ = new QHBoxLayout;
    groupRow_->setSpacing(kSpaceS);
    search_ = new QLineEdit(panel);
    search_->setObjectName("rest-menu-search");
    search_->setPlaceholderText(trq("بحث في الأصناف"));
    search_->setFixedWidth(190);
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setSearchText(text.toStdString()); });
    // This stretch and the search field are all the row has for now; the group bar is put before
    // them once the data are loaded.
    groupRow_->addStretch(1);
    groupRow_->addWidget(search_);
    v->addLayout(groupRow_);

    gridStack_ = new QStackedWidget(panel);
    grid_ = new QListView(gridStack_);
    grid_->setObjectName("rest-menu-grid");
    grid_->setViewMode(QListView::IconMode);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    // Lets the view take one tile's size for all of them, which holds because the delegate answers
    // with the grid's cell size for every row.
    grid_->setUniformItemSizes(true);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setMouseTracking(true);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tiles follow the grid's own width: it changes without the screen resizing (the first layout, the
    // cart panel growing once a table is chosen), and tiles sized to a passing width were 45 pixels wide.
    grid_->viewport()->installEventFilter(this);
    // A tile shows what the customer pays, with its VAT, as the order's lines and totals do (a price entered
    // before tax showed 12.00 on the tile and 13.80 on the line). An excise the tile does not know yet
    // is added once the item has been in an order.
    model_ = new RestaurantMenuModel(gridItems_, data_.groups, [this](const Item& item) {
        const double listed = itemPriceForLevel(item, 1);
        // With tax off, or with prices entered tax included, the listed price is already what the
        // customer pays. Otherwise the tax is added: 12.00 at 15 percent shows 13.80, plus any
        // excise the cart knows for the item.
        const CartTaxes t = state_.taxes();
        if (!t.taxEnabled || t.pricesIncludeTax) return listed;
        const auto excise = cart_.itemExciseById.find(item.id.value_or(0));
        return inclusivePriceFromBeforeTax(listed, item.tax_rate, excise == cart_.itemExciseById.end() ? 0 : excise->second);
    }, grid_);
    grid_->setModel(model_);
    grid_->setItemDelegate(new MenuTileDelegate(accent_, grid_));
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // A view row is an index into gridItems_. The item is copied into the queue before
        // anything else happens, so a refill of gridItems_ while a picker is open does not touch
        // it.
        if (index.isValid() && std::size_t(index.row()) < gridItems_.size()) addMenuItemToOrder(gridItems_[std::size_t(index.row())]);
    });
    gridStack_->addWidget(grid_);
    gridEmpty_ = new EmptyStateView("لا توجد أصناف — أضف الأصناف من دليل المواد", "tools-kitchen-2", gridStack_);
    gridEmpty_->setObjectName("rest-menu-empty");
    gridStack_->addWidget(gridEmpty_);
    v->addWidget(gridStack_, 1);
    return panel;
}

QWidget* RestaurantOrderScreen::buildOrderPanel() {
    auto* panel = new QWidget(content_);
    panel->setObjectName("rest-order-panel");
    panel->setFixedWidth(380);
    orderLayout_ = new QVBoxLayout(panel);
    orderLayout_->setContentsMargins(0, 0, 0, kSpaceS);
    orderLayout_->setSpacing(kSpaceS);

    auto* head = new QFrame(panel);
    head->setObjectName("rest-order-title-row");
    head->setStyleSheet(QString("#rest-order-title-row { background: %1; }").arg(rgba(withAlpha(accent_, 0.08))));
    auto* hh = new QHBoxLayout(head);
    auto* icon = new QLabel(head);
    icon->setPixmap(kitIcon("receipt", accent_).pixmap(20, 20));
    hh->addWidget(icon);
    title_ = new QLabel(head);
    title_->setObjectName("rest-order-title");
    QFont tf = title_->font();
    tf.setBold(true);
    title_->setFont(tf);
    hh->addWidget(title_, 1);
    openChip_ = new StatusChip("طلب مفتوح", kAmber, true, head);
    openChip_->setObjectName("rest-open-order-chip");
    hh->addWidget(openChip_);
    orderLayout_->addWidget(head);

    auto* customer = new QWidget(panel);
    auto* cv = new QVBoxLayout(customer);
    cv->setContentsMargins(kSpaceS, 0, kSpaceS, 0);
    auto* nameRow = new QHBoxLayout;
    customerName_ = new QLineEdit(customer);
    customerName_->setObjectName("rest-customer-name");
    customerName_->setPlaceholderText(trq("اسم العميل (اختياري)"));
    // textEdited is sent for typing alone. When refreshOrder puts the cart's name into the field,
    // this handler does not run, so the two do not answer each other.
    connect(customerName_, &QLineEdit::textEdited, this, [this](const QString& t) { cart_.customerNameText = t.toStdString(); });
    nameRow->addWidget(customerName_, 1);
    const auto tool = [this, customer](const char* name, const char* iconName, const std::string& tip, std::function<void()> run) {
        auto* b = new QToolButton(customer);
        b->setObjectName(name);
        b->setIcon(kitIcon(iconName));
        b->setToolTip(trq(tip));
        if (run) connect(b, &QToolButton::clicked, this, std::move(run));
        return b;
    };
    nameRow->addWidget(tool("rest-find-customer", "search", "اختيار عميل", [this] { ops_->pickOrderCustomer(); }));
    nameRow->addWidget(tool("rest-add-customer", "user-plus", "إضافة عميل", [this] { ops_->addOrderCustomer(); }));
    customerCard_ = tool("rest-customer-card", "id", "بطاقة العميل", [this] { ops_->editOrderCustomerCard(); });
    nameRow->addWidget(customerCard_);
    cv->addLayout(nameRow);
    customerPhone_ = new QLineEdit(customer);
    customerPhone_->setObjectName("rest-customer-phone");
    customerPhone_->setPlaceholderText(trq("جوال العميل (اختياري)"));
    customerPhone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(customerPhone_, &QLineEdit::textEdited, this, [this](const QString& t) { cart_.customerPhoneText = t.toStdString(); });
    cv->addWidget(customerPhone_);
    costCentre_ = new QComboBox(customer);
    costCentre_->setObjectName("rest-cost-centre");
    costCentre_->setToolTip(trq("مركز الكلفة"));
    costCentre_->setVisible(false);
    // The dash row carries an invalid value, which clears the cart's cost centre.
    connect(costCentre_, &QComboBox::activated, this, [this](int index) {
        const QVariant v = costCentre_->itemData(index);
        cart_.setCostCenterId(v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt);
    });
    cv->addWidget(costCentre_);
    orderLayout_->addWidget(customer);

    linesArea_ = new OrderLinesArea(panel);
    linesArea_->setObjectName("rest-order-lines");
    linesArea_->setWidgetResizable(true);
    linesArea_->setFrameShape(QFrame::NoFrame);
    linesArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lines hold the panel's one stretch: they grow and shrink with the window while the parts
    // below keep their height.
    orderLayout_->addWidget(linesArea_, 1);

    totals_ = new QWidget(panel);
    totals_->setObjectName("rest-order-totals");
    auto* tv = new QVBoxLayout(totals_);
    tv->setContentsMargins(kSpaceS, 0, kSpaceS, 0);
    orderLayout_->addWidget(totals_);

    // What the customer hands over for cash, and the change, as at the point of sale. Kept out of the totals,
    // which are drawn again at every change of the order, so typing is never interrupted.
    auto* tender = new QWidget(panel);
    tender->setObjectName("rest-tender");
    auto* th = new QHBoxLayout(tender);
    th->setContentsMargins(kSpaceS, 0, kSpaceS, 0);
    th->addWidget(new QLabel(trq("المدفوع"), tender));
    tendered_ = new AppTextField(AppTextFieldOptions{.numeric = true}, tender);
    tendered_->setObjectName("rest-tendered");
    tendered_->setFixedWidth(110);
    // textChanged, unlike textEdited, is also sent when refreshOrder clears the field, so the
    // change shown goes away with it.
    connect(tendered_, &QLineEdit::textChanged, this, [this] { refreshTender(); });
    th->addWidget(tendered_);
    th->addStretch(1);
    th->addWidget(new QLabel(trq("المتبقي"), tender));
    change_ = new QLabel(tender);
    change_->setObjectName("rest-change");
    th->addWidget(change_);
    orderLayout_->addWidget(tender);

    const QColor kitchen(QString::fromStdString(moduleColorText(AppModule::kitchen)));
    send_ = filledButton("rest-send", "إرسال إلى المطبخ", kitchen, panel);
    send_->setIcon(kitIcon("tools-kitchen-2", QColor(Qt::white)));
    connect(send_, &QPushButton::clicked, this, [this] { ops_->sendOrderToKitchen(); });
    auto* sendRow = new QHBoxLayout;
    sendRow->setContentsMargins(kSpaceS, 0, kSpaceS, 0);
    sendRow->addWidget(send_);
    orderLayout_->addLayout(sendRow);
    payRow_ = new QWidget(panel);
    payRow_->setObjectName("rest-pay-row");
    // The pay buttons wrap onto another row where four do not fit.
    auto* pr = new FlowLayout(payRow_, 6, 6);
    pr->setContentsMargins(kSpaceS, 0, kSpaceS, 0);
    orderLayout_->addWidget(payRow_);
    return panel;
}

void RestaurantOrderScreen::bindKeys() {
    // applyLoaded comes here after every full load. Without the clear, the earlier bindings would
    // remain beside the new ones.
    keys_->clear();
    const LedgerSettings& settings = state_.settings();
    const auto bind = [this, &settings](const char* setting, const char* fallback, std::function<void()> run) {
        const auto it = settings.find(setting);
        // A setting that is absent counts as an empty text, and the fallback key is handed to
        // parseShortcut with it.
        const auto k = parseShortcut(it == settings.end() ? std::string_view() : std::string_view(it->second), fallback);
        if (!k) return;  // a text that names no key leaves the action without one
        keys_->add(KeyCombo{k->key, k->control, k->shift, k->alt, false}, std::move(run));
    };
    bind("pos.key_qty", "f2", [this] { editLastLineQuantity(); });
    bind("pos.key_price", "f3", [this] { editLastLinePrice(); });
    bind("pos.key_pay_cash", "f9", [this] { payKey("cash"); });
    bind("pos.key_pay_card", "f10", [this] { payKey("card"); });
}

// ---- Refreshing ----

void RestaurantOrderScreen::chooseGroup(std::optional<std::int64_t> groupId) {
    data_.groups.selectedGroup = groupId;
    refreshMenu();
}

void RestaurantOrderScreen::setSearchText(const std::string& text) {
    searchText_ = text;
    // setText sends textChanged, which calls this method again; that second call finds the texts
    // equal and goes no deeper. While the user types they are equal from the start, so the field
    // is not written over.
    if (search_->text().toStdString() != text) search_->setText(qs(text));
    refreshMenu();
}

void RestaurantOrderScreen::refreshMenu() {
    // The list is replaced first and the model reset after it, because the view counts the rows
    // again as soon as it is reset.
    gridItems_ = filterGridItems(data_.groups, data_.menuItems, searchText_);
    model_->reset();
    if (gridItems_.empty()) {
        // An empty grid has two causes with a text each: no items at all, or items that the chosen
        // group and the search leave out.
        gridEmpty_->setText(data_.menuItems.empty() ? "لا توجد أصناف — أضف الأصناف من دليل المواد" : "لا صنف في هذا التصنيف");
        gridStack_->setCurrentWidget(gridEmpty_);
    } else {
        gridStack_->setCurrentWidget(grid_);
    }
}

void RestaurantOrderScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutGrid();
}

bool RestaurantOrderScreen::eventFilter(QObject* watched, QEvent* event) {
    // The grid is in the middle of its own resize here, so the new cell size is queued until that
    // event is over. The event is not swallowed: the base class result lets the grid handle it as
    // well.
    if (grid_ && watched == grid_->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, [this] { layoutGrid(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void RestaurantOrderScreen::layoutGrid() {
    if (!grid_) return;
    // Before the first layout the viewport can have no width; 1 keeps the column reckoning away
    // from zero.
    const int width = std::max(1, grid_->viewport()->width());
    const int columns = orderMenuColumns(width);
    const auto fontPlus = parseFontPlus(state_.settings().contains("pos.font_plus") ? state_.settings().at("pos.font_plus") : "");
    const double tile = orderTileHeight(width, columns, fontPlus);
    // Each cell holds a tile and half the gap on either side, so the gaps are 8 between tiles.
    const int cellWidth = std::max(40, int(std::floor(double(width + 8) / columns)) - 1);
    // The height is rounded up so that no tile is shorter than orderTileHeight asks: 92.4 becomes
    // 93, and the 8 for the gap makes a cell of 101.
    const QSize cell(cellWidth, int(std::ceil(tile)) + 8);
    // An unchanged cell ends the matter here. A new layout can itself resize the viewport, for
    // example through the scroll bar, and each resize leads back to this method.
    if (grid_->gridSize() == cell) return;
    grid_->setGridSize(cell);
    grid_->doItemsLayout();
}

void RestaurantOrderScreen::refreshActionBar() {
    for (auto& [type, chip] : typeChips_) {
        const bool on = cart_.orderType() == type;
        chip->setChecked(on);
        chip->setStyleSheet(on ? QString("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; padding: 4px 10px; }")
                                     .arg(rgba(withAlpha(accent_, 0.18)), accent_.name())
                               : QString("QPushButton { border-radius: 12px; padding: 4px 10px; }"));
    }
    const ZatcaPhase phase = currentZatcaPhase(state_.settings());
    einvoiceChip_->setText(trq(invoiceComplianceLabel(phase)));
    einvoiceChip_->setStyleSheet(QString("QLabel { color: %1; font-weight: bold; padding: 0 6px; }")
                                     .arg(phase == ZatcaPhase::off ? "#5B6672" : "#1B6E4B"));
    const bool hold = state_.flag("rest.enable_hold");
    actions_["rest-hold"]->setVisible(hold);
    actions_["rest-held"]->setVisible(hold);
    // The caption is asked for a count of 0 and the number is added here: 3 held orders append "
    // (3)", none append nothing.
    actions_["rest-held"]->setText(trq(RestaurantOrderScreenState::heldButtonText(0)) +
                                   (data_.heldCount > 0 ? " (" + QString::number(data_.heldCount) + ")" : QString()));
    actions_["rest-note"]->setVisible(state_.flag("rest.enable_note"));
    actions_["rest-note"]->setText(trq(RestaurantOrderScreenState::noteButtonText(cart_)));
    // Both shift buttons need an open shift to work on and are hidden without one.
    actions_["rest-shift-details"]->setVisible(data_.openShift.has_value());
    actions_["rest-end-shift"]->setVisible(data_.openShift.has_value());
}

void RestaurantOrderScreen::refreshTables() {
    // The strip is hidden for the other order types but still rebuilt, so the cards are up to date
    // when the type changes back to dine-in.
    tablesStrip_->setVisible(cart_.orderType() == "dine_in");
    auto* strip = new QWidget;
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(kSpaceS);
    for (const RestaurantTableRow& row : data_.tables) {
        const std::string status = shownTableStatus(row);
        const QColor colour(QString::fromStdString(tableStatusColour(status)));
        // The card keeps a copy of the row, because data_.tables can be replaced by a refresh
        // before the tap comes.
        auto* card = new OrderLineRow([this, row] { ops_->openTableOrder(row); }, strip);
        card->setObjectName(QString("rest-table-%1").arg(row.id));
        card->setFixedWidth(96);
        // tableId is optional: without a chosen table the comparison is false for every card.
        const bool chosen = cart_.tableId() == row.id;
        // The selector names this one card, so the border and background do not pass to the labels
        // inside it. The chosen table has a border of 2 in the accent colour, the others 1 in
        // their status colour; a free table has no tint.
        card->setStyleSheet(QString("#rest-table-%1 { background: %2; border: %3px solid %4; border-radius: 8px; }")
                                .arg(row.id)
                                .arg(status == "free" ? QString("transparent") : rgba(withAlpha(colour, 0.10)))
                                .arg(chosen ? 2 : 1)
                                .arg(chosen ? accent_.name() : rgba(withAlpha(colour, 0.5))));
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(4, 4, 4, 4);
        cv->setSpacing(2);
        auto* icon = new QLabel(card);
        icon->setPixmap(kitIcon("armchair", colour).pixmap(20, 20));
        icon->setAlignment(Qt::AlignCenter);
        cv->addWidget(icon);
        auto* name = new QLabel(trq(row.name), card);
        name->setAlignment(Qt::AlignCenter);
        cv->addWidget(name);
        auto* label = new QLabel(trq(tableStatusLabel(status)), card);
        label->setObjectName("rest-table-status");
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QString("color: %1;").arg(colour.name()));
        cv->addWidget(label);
        auto* statusButton = new QToolButton(card);
        statusButton->setObjectName(QString("rest-table-status-%1").arg(row.id));
        statusButton->setText(QStringLiteral("⋯"));
        statusButton->setToolTip(trq("حالة الطاولة"));
        statusButton->setAutoRaise(true);
        // The button takes its own click, so the card under it does not open the table's order as
        // well.
        connect(statusButton, &QToolButton::clicked, this, [this, row] { ops_->changeTableStatus(row); });
        cv->addWidget(statusButton, 0, Qt::AlignHCenter);
        h->addWidget(card);
    }
    h->addStretch(1);
    replaceScrollWidget(tablesStrip_, strip);
}

std::vector<std::pair<std::int64_t, std::string>> RestaurantOrderScreen::tableNames() const {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& t : data_.tables) out.emplace_back(t.id, t.name);
    return out;
}

void RestaurantOrderScreen::refreshOrder() {
    // The title: the order type, and the table's name while one is chosen.
    QString title = trq(orderTypeCaption(cart_.orderType()));
    if (cart_.tableId())
        for (const auto& [id, name] : tableNames())
            if (id == *cart_.tableId()) title += " — " + trq(name);
    title_->setText(title);
    openChip_->setVisible(cart_.openOrderId().has_value());
    // The text is written just when it differs. Setting it on every refresh would move the cursor
    // to the end while the cashier is typing in the middle of a name.
    if (customerName_->text().toStdString() != cart_.customerNameText) customerName_->setText(qs(cart_.customerNameText));
    if (customerPhone_->text().toStdString() != cart_.customerPhoneText) customerPhone_->setText(qs(cart_.customerPhoneText));
    // The card of a registered customer, for a user who may edit customers.
    customerCard_->setVisible(cart_.customer() && !cart_.customer()->is_retail && setup_.context.allowed("partners.edit"));

    // The lines.
    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(kSpaceS, 0, kSpaceS, 0);
    lv->setSpacing(0);
    if (cart_.lines().empty()) {
        auto* empty = new EmptyStateView("اختر الأصناف لإضافتها للطلب", "shopping-cart", list);
        empty->setObjectName("rest-lines-empty");
        lv->addWidget(empty);
    }
    const bool priceEdit = state_.flag("rest.enable_price_edit");
    for (std::size_t i = 0; i < cart_.lines().size(); ++i) {
        const RestaurantLine& l = cart_.lines()[i];
        // The handlers keep the line's key and not its position, so they still find the right line
        // after others were removed or added.
        const std::uint64_t key = l.key;
        // With price editing off the row gets an empty function, and a tap on it does nothing.
        auto* row = new OrderLineRow(priceEdit ? std::function<void()>([this, key] { editLinePrice(key); }) : std::function<void()>(), list);
        row->setObjectName(QString("rest-line-%1").arg(i));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(trq(l.line.item_name), row);
        QFont nf = name->font();
        nf.setBold(true);
        name->setFont(nf);
        texts->addWidget(name);
        // Isolated: alone the figures took the line's direction («13.80 × 1»), before a note they did not.
        std::string sub = isolateLeftToRight(RestaurantCart::lineQuantityText(l.line));
        if (l.line.note && !l.line.note->empty()) sub += " · " + *l.line.note;
        auto* subtitle = new QLabel(trq(sub), row);
        subtitle->setObjectName(QString("rest-line-subtitle-%1").arg(i));
        subtitle->setWordWrap(true);
        // Room for two lines and 2 pixels to spare: a line spacing of 15 gives 32. A longer note
        // is cut off there, so one line cannot push the others out of view.
        subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
        setTextTone(subtitle, Tone::muted);
        texts->addWidget(subtitle);
        h->addLayout(texts, 1);
        auto* addons = new LineAddonsButton(!cart_.addonGroupsOfLine(key).empty(), accent_, row);
        addons->setObjectName(QString("rest-line-addons-%1").arg(i));
        connect(addons, &QPushButton::clicked, this, [this, key] { editLineAddons(key); });
        h->addWidget(addons);
        auto* minus = new QToolButton(row);
        minus->setObjectName(QString("rest-line-minus-%1").arg(i));
        minus->setText("−");
        connect(minus, &QToolButton::clicked, this, [this, key] { ops_->decreaseLine(key); });
        h->addWidget(minus);
        auto* qty = new QLabel(qs(formatNumberTrimmed(l.line.qty)), row);
        qty->setObjectName(QString("rest-line-qty-%1").arg(i));
        QFont qf = qty->font();
        qf.setBold(true);
        qty->setFont(qf);
        qty->setAlignment(Qt::AlignCenter);
        qty->setMinimumWidth(24);
        h->addWidget(qty);
        auto* plus = new QToolButton(row);
        plus->setObjectName(QString("rest-line-plus-%1").arg(i));
        plus->setText("+");
        connect(plus, &QToolButton::clicked, this, [this, key] {
            // This step touches the cart alone, so the redraw has to be asked for here. It retires
            // the very button being clicked, which retireWidget keeps alive until the click is
            // over.
            cart_.increaseQuantity(key);
            refreshOrder();
        });
        h->addWidget(plus);
        auto* total = new QLabel(qs(formatAmount(RestaurantCart::lineTotal(l.line))), row);
        total->setFixedWidth(70);
        total->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
        h->addWidget(total);
        lv->addWidget(row);
        auto* sep = new QFrame(list);
        sep->setFrameShape(QFrame::HLine);
        lv->addWidget(sep);
    }
    lv->addStretch(1);
    replaceScrollWidget(linesArea_, list);

    // The totals.
    auto* tv = static_cast<QVBoxLayout*>(totals_->layout());
    // The old rows go first; buildOrderPanel gave totals_ a QVBoxLayout, which the cast above
    // relies on. The discount, profit and pay buttons are rebuilt on each refresh, so nothing
    // outside may hold on to them.
    clearOrderLayout(tv);
    const CartFigures f = cart_.figures();
    const bool hasLines = !cart_.lines().empty();
    const auto figureRow = [this, tv](const QString& name, const std::string& label, const std::string& amount, QColor colour) {
        auto* h = new QHBoxLayout;
        QLabel* l = kitLabel(LabelRole::rowText, trq(label), colour, totals_);
        QLabel* a = kitLabel(LabelRole::rowText, qs(amount), colour, totals_);
        a->setObjectName(name);
        h->addWidget(l);
        h->addStretch(1);
        h->addWidget(a);
        tv->addLayout(h);
        return l;
    };
    // Subtotal and discount are shown when there is a discount; without one the grand total stands
    // alone. figureRow returns the caption so that it can be renamed below.
    if (cart_.orderDiscountAmount() > 0) {
        figureRow("rest-subtotal", "المجموع", formatAmount(cart_.orderSubtotal()), kRedBrown);
        QLabel* label = figureRow("rest-discount", "الخصم", "- " + formatAmount(cart_.shownDiscount()), kRedBrown);
        label->setObjectName("rest-discount-label");
        // A percent discount names its rate in the caption, such as "الخصم 10%", while a discount
        // by value has the bare word.
        label->setText(cart_.discountPercent() > 0 ? trq("الخصم") + " " + qs(formatNumberTrimmed(cart_.discountPercent())) + "%" : trq("الخصم"));
    }
    auto* grand = new QHBoxLayout;
    grand->addWidget(new QLabel(trq("الإجمالي"), totals_));
    if (state_.flag("rest.enable_discount")) {
        auto* discount = new QToolButton(totals_);
        discount->setObjectName("rest-discount-button");
        discount->setIcon(kitIcon("percentage", cart_.orderDiscountAmount() > 0 ? kRedBrown : accent_));
        discount->setToolTip(trq("خصم الطلب"));
        connect(discount, &QToolButton::clicked, this, [this] { ops_->editOrderDiscount(); });
        grand->addWidget(discount);
    }
    // Three conditions together: lines to reckon from, the right to see costs, and the setting
    // that shows profit. The right is tested again at the click, since the button can outlast it.
    if (hasLines && setup_.context.allowed("cost.view") && state_.flag("pos.show_profit")) {
        const QColor green("#1B6E4B");
        auto* profit = new QPushButton(kitIcon("trending-up", green), trq("الربح") + " " + qs(formatAmount(cart_.orderProfit())), totals_);
        profit->setObjectName("rest-profit");
        profit->setStyleSheet(QString("QPushButton { color: %1; }").arg(green.name()));
        connect(profit, &QPushButton::clicked, this, [this] {
            if (!setup_.context.allowed("cost.view")) return;  // the right taken away while the screen is open
            // The lines, costs and discount share are read from the cart at the click and not when
            // the button was drawn.
            ProfitBreakdownDialog dialog(cart_.documentLines(), cart_.itemCostById, cart_.figures().discountShareBeforeTax, accent_, this);
            dialog.exec();
        });
        grand->addWidget(profit);
    }
    grand->addStretch(1);
    auto* total = new QLabel(qs(formatAmount(f.netDue)), totals_);
    total->setObjectName("rest-grand-total");
    QFont gf = total->font();
    gf.setBold(true);
    gf.setPointSizeF(gf.pointSizeF() * 1.5);
    total->setFont(gf);
    total->setStyleSheet(QString("color: %1;").arg(accent_.name()));
    grand->addWidget(total);
    tv->addLayout(grand);

    // The pay buttons as the switches show them; paying comes with the order operations.
    QLayout* pr = payRow_->layout();
    clearOrderLayout(pr);
    for (const OrderPayButton& b : state_.payButtons()) {
        const QColor colour = b.method == "split" ? kDarkGrey : b.method == "credit" ? kAmber : accent_;
        auto* button = filledButton(qs("rest-pay-" + b.method), b.label, colour, payRow_);
        // filledButton has put the label through the translation; this sets the caption again
        // exactly as payButtons gave it.
        button->setText(qs(b.label));
        button->setMinimumWidth(92);
        // A button needs both its own switch and at least one line in the order, so an empty order
        // cannot be paid.
        button->setEnabled(b.enabled && hasLines);
        connect(button, &QPushButton::clicked, this, [this, method = b.method] { payWith(method); });
        pr->addWidget(button);
    }
    send_->setEnabled(!state_.busy() && hasLines);
    // A paid or emptied order starts the next one with nothing handed over.
    if (!hasLines && !tendered_->text().isEmpty()) tendered_->clear();
    // Comes after any clearing of the tendered field and reads the cart's figures again, since the
    // amount due may have changed with the lines.
    refreshTender();
    refreshActionBar();
}

void RestaurantOrderScreen::refreshTender() {
    // No result leaves the label blank. Otherwise the colour tells the two cases apart: green when
    // change is due to the customer, red when it is not.
    const auto shown = RestaurantOrderScreenState::tenderShown(tendered_->text().toStdString(), cart_.figures());
    change_->setText(shown ? qs(shown->amount) : QString());
    change_->setStyleSheet(!shown ? QString() : QString("color: %1; font-weight: bold;").arg(shown->changeDue ? "#1B6E4B" : "#C62828"));
}

// ---- The cart's steps ----

void RestaurantOrderScreen::chooseOrderType(const std::string& type) {
    cart_.chooseOrderType(type);
    refreshTables();
    refreshOrder();
}

void RestaurantOrderScreen::addMenuItemToOrder(const Item& item) {
    // Taps go into the order as they came, also while an earlier item's add-ons are still being read.
    addQueue_.push_back(item);
    // Starts on the item at once when the queue is idle; while another item is being worked on,
    // the loop there does not run and the tap waits its turn.
    addNextMenuItem();
}

void RestaurantOrderScreen::addNextMenuItem() {
    // adding_ lets one item through at a time. Items whose look-ups are all known are finished
    // within this loop; the first one that needs a look-up starts it and returns, and its callback
    // calls this method again for the rest.
    while (!adding_ && !addQueue_.empty()) {
        const Item item = addQueue_.front();
        const std::int64_t id = item.id.value_or(0);
        // The cart's maps serve as a cache by item id, so a second tap on the same item needs no
        // database. An item without an id has nothing to look up and passes straight on.
        const bool needGroups = item.id && !cart_.addonGroupsByItem.contains(id);
        const bool needExcise = item.id && !cart_.itemExciseById.contains(id);
        // The cost is read for users who may see it and for no one else.
        const bool needCost = item.id && !cart_.itemCostById.contains(id) && setup_.context.allowed("cost.view");
        if (!needGroups && !needExcise && !needCost) {
            // Taken off the queue before it is finished, because a picker may open there and let
            // further taps add to the queue.
            addQueue_.pop_front();
            adding_ = true;  // a picker's own event loop queues the taps it lets through
            finishMenuItem(item, std::nullopt);
            adding_ = false;
            continue;
        }
        // An empty field means the value was not asked for, and the callback then leaves the
        // cart's entry for it alone.
        struct Fetched {
            std::optional<std::vector<AddonGroup>> groups;
            std::optional<double> excise;
            std::optional<double> cost;
        };
        adding_ = true;
        ++running_;
        // The costing method is read here, on the interface thread, and copied into the work;
        // without the setting it is "weighted".
        const auto method = state_.settings().find("company.cost_method");
        runInBackground<Fetched>(
            this,
            [gateway = setup_.gateway, context = setup_.context, item, needGroups, needExcise, needCost,
             method = method == state_.settings().end() ? std::string("weighted") : method->second, warehouse = data_.warehouseId] {
                Fetched f;
                if (needGroups) f.groups = AddonService(gateway.get()).addonGroupsForItem(*item.id, item.group_id);
                if (needExcise) f.excise = itemExciseLookup(*gateway)(item);
                if (needCost) f.cost = EntryLookups(gateway.get(), context).lineCostFor(*item.id, method, warehouse);
                return f;
            },
            [this, id](ActionOutcome<Fetched> outcome) {
                --running_;
                // The item is still at the front: later taps are added at the back, and adding_
                // keeps anyone else from taking it. The copy is made before the pop destroys the
                // original.
                const Item item = addQueue_.front();
                addQueue_.pop_front();
                if (!outcome.ok()) {
                    // A failing look-up (the excise among them) adds nothing of this item.
                    showToast(this, outcome.failure->text, true);
                } else {
                    // The groups are stored before finishMenuItem runs, because it reads them from
                    // this map to decide whether to ask for add-ons.
                    if (outcome.value->groups) cart_.addonGroupsByItem[id] = std::move(*outcome.value->groups);
                    if (outcome.value->cost) cart_.itemCostById[id] = *outcome.value->cost;
                    finishMenuItem(item, outcome.value->excise);
                }
                // Lowered after finishMenuItem, so taps made during its picker were queued and not
                // started. The next call then works through them in order.
                adding_ = false;
                addNextMenuItem();
            });
        return;
    }
}

void RestaurantOrderScreen::finishMenuItem(const Item& item, std::optional<double> excise) {
    std::optional<std::vector<AddonChoice>> choices;
    if (item.id) {
        // A copy, since the picker runs its own event loop, during which the map can change. An
        // item without an entry gives an empty list.
        const std::vector<AddonGroup> groups = cart_.addonGroupsByItem[*item.id];
        if (state_.asksAddonsOnAdd(groups)) {
            choices = hooks_.askAddons ? hooks_.askAddons(this, groups, item.name, {})
                                       : showAddonsPicker(this, accent_, groups, item.name, {});
            // Closed without an answer: the item is not added (a required choice is never skipped).
            if (!choices) return;
        }
    }
    // Choices of none mean that nobody was asked; an empty list means the picker was answered with
    // nothing chosen. The two are passed on as they are.
    addWithChoices(item, std::move(choices), excise);
}

void RestaurantOrderScreen::addWithChoices(const Item& item, std::optional<std::vector<AddonChoice>> choices,
                                           std::optional<double> excise) {
    try {
        // The excise is none when the item has no id or the cart already knows its excise, so no
        // look-up was made; the function then answers 0.
        state_.addMenuItemToOrder(cart_, item, choices, [excise](const Item&) { return excise.value_or(0); });
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return;
    }
    refreshOrder();
}

void RestaurantOrderScreen::editLineAddons(std::uint64_t key) {
    const RestaurantLine* line = cart_.findLine(key);
    if (!line) return;
    // Refused before any picker opens, so the cashier does not fill in choices that could not be
    // applied.
    if (const auto refusal = RestaurantOrderScreenState::lineAddonsRefusal(cart_, key)) {
        showToast(this, *refusal, true);
        return;
    }
    const std::vector<AddonGroup> groups = cart_.addonGroupsOfLine(key);
    const AddonsPickerOptions options = state_.lineAddonsOptions(cart_, key);
    // The name is copied because the picker runs an event loop in which the cart can change, and
    // the pointer to the line may no longer hold afterwards.
    const std::string name = line->line.item_name;
    const auto choices = hooks_.askAddons ? hooks_.askAddons(this, groups, name, options)
                                          : showAddonsPicker(this, accent_, groups, name, options);
    // The line is looked up again by its key: it may have gone while the picker was open, and then
    // the choices are dropped.
    if (!choices || !cart_.findLine(key)) return;
    state_.applyLineAddons(cart_, key, *choices);
    refreshOrder();
}

void RestaurantOrderScreen::prefetchAddonGroups(const std::vector<std::int64_t>& itemIds) {
    // Just the items whose groups the cart lacks are read, in one go for all of them; with none
    // missing no work is started.
    const std::vector<std::int64_t> missing = RestaurantOrderScreenState::addonItemsToFetch(cart_, itemIds);
    if (missing.empty()) return;
    ++running_;
    using Groups = std::map<std::int64_t, std::vector<AddonGroup>>;
    runInBackground<Groups>(
        this, [gateway = setup_.gateway, missing] { return AddonService(gateway.get()).addonGroupsForItems(missing); },
        [this](ActionOutcome<Groups> outcome) {
            --running_;
            if (!outcome.ok()) {
                showToast(this, outcome.failure->text, true);
                return;
            }
            // emplace leaves an existing entry alone, so groups that a tap on the menu fetched in
            // the meantime are not replaced. The refresh after it lets the lines' add-on buttons
            // show what arrived.
            for (auto& [id, groups] : *outcome.value) cart_.addonGroupsByItem.emplace(id, std::move(groups));
            refreshOrder();
        });
}

LineChangeGate RestaurantOrderScreen::gate() {
    return LineChangeGate(setup_.rights, setup_.audit, [this](const std::string& text, bool error) { showToast(this, text, error); });
}

std::optional<double> RestaurantOrderScreen::askNumber(const LineNumberDialog& dialog) {
    if (hooks_.askNumber) return hooks_.askNumber(this, dialog);
    return showNumberStepperDialog(this, tesvar::tr(dialog.title), dialog.start, accent_);
}

double RestaurantOrderScreen::listPriceOf(const DocumentLine& line) const {
    for (const Item& item : data_.menuItems) {
        if (item.id != line.item_id) continue;
        const double listed = itemPriceForLevel(item, 1);
        const CartTaxes t = state_.taxes();
        // Brings the list price to the same footing as the line's price, before tax, so that the
        // two can be compared. With prices entered tax included, 11.50 at 15 percent counts as
        // 10.00. A line without tax needs no conversion.
        if (t.taxEnabled && t.pricesIncludeTax && (line.tax_rate > 0 || line.tax2_rate > 0))
            return priceBeforeTaxFromInclusive(listed, line.tax_rate, line.tax2_rate);
        return listed;
    }
    return line.price;  // not on the menu any more: the line's own price is the reference
}

// Serves both ways to a new price. A tap on the row opens the price dialog, the shortcut key the
// number dialog; either can be replaced by its own hook, and the steps after the answer are the
// same.
void RestaurantOrderScreen::changeLinePrice(std::uint64_t key, bool tapped) {
    const RestaurantLine* line = cart_.findLine(key);
    if (!line) return;
    // The dialogs work on a copy, because the cart may change under the pointer while they are
    // open.
    const DocumentLine copy = line->line;
    std::optional<double> typed;
    if (!tapped) typed = askNumber(RestaurantOrderScreenState::priceDialogOf(copy));
    else if (hooks_.askLinePrice) typed = hooks_.askLinePrice(this, copy);
    else typed = showOrderLinePriceDialog(this, copy, accent_);
    // Ends here when the dialog was cancelled, or when the line has left the cart in the meantime.
    if (!typed || !cart_.findLine(key)) return;
    // The whole cart as it was, for ops_->keepSentChanges; it has to be copied before the next
    // step changes the price.
    const RestaurantCart before = cart_;
    state_.changeLinePrice(cart_, key, *typed, listPriceOf(copy), gate());
    // The kitchen has this line: its order keeps the new price now.
    if (cart_.sentQty(key) > kCartQtyEpsilon) ops_->keepSentChanges(before);
    refreshOrder();
}

void RestaurantOrderScreen::editLinePrice(std::uint64_t key) {
    if (!state_.flag("rest.enable_price_edit")) return;
    changeLinePrice(key, true);
}

void RestaurantOrderScreen::editLastLinePrice() {
    if (const auto refusal = state_.lastLinePriceRefusal(cart_)) {
        showToast(this, *refusal, true);
        return;
    }
    changeLinePrice(cart_.lines().back().key, false);
}

void RestaurantOrderScreen::editLastLineQuantity() {
    // The last line is taken with back(), which needs a line to exist. The test is repeated after
    // the dialog, since the order may have been emptied while it was open.
    if (cart_.lines().empty()) {
        showToast(this, tesvar::tr(kOrderEmpty), true);
        return;
    }
    const auto typed = askNumber(RestaurantOrderScreenState::quantityDialogOf(cart_.lines().back().line));
    if (!typed || cart_.lines().empty()) return;
    ops_->setLineQuantity(cart_.lines().back().key, *typed);
    refreshOrder();
}

void RestaurantOrderScreen::editOrderNote() {
    const auto typed = hooks_.askNote ? hooks_.askNote(this, cart_.note()) : showOrderNoteDialog(this, cart_.note(), accent_);
    // The answer is handed on even when it is none, so the decision about a cancelled note lies in
    // editOrderNote.
    RestaurantOrderScreenState::editOrderNote(cart_, typed);
    // On this screen the note shows in the caption of its button, so the action bar is enough and
    // the lines are not rebuilt.
    refreshActionBar();
}

void RestaurantOrderScreen::payKey(const std::string& method) {
    // The decision holds a refusal to show, a method to pay with, or neither, in which case the
    // key does nothing. An accepted key goes through payWith like a button.
    const OrderKeyDecision d = state_.payKey(method, !cart_.lines().empty());
    if (d.refusal) {
        showToast(this, *d.refusal, true);
        return;
    }
    if (d.payWith) payWith(*d.payWith);
}

void RestaurantOrderScreen::payWith(const std::string& method) {
    // A second press while an operation is under way is dropped, so the same order is not sent to
    // payment twice.
    if (state_.busy()) return;
    // The amount handed over matters for cash alone. On a refusal the cursor goes to that field,
    // where the cashier has to correct it.
    if (method == "cash")
        if (const auto refusal = RestaurantOrderScreenState::cashTenderRefusal(tendered_->text().toStdString(), cart_.figures())) {
            showToast(this, *refusal, true);
            tendered_->setFocus();
            return;
        }
    // The hook comes after the checks above, so it too is not called while busy or with a refused
    // cash amount.
    if (hooks_.pay) return hooks_.pay(method);
    // A split payment is given the methods on show to divide the total between; any other method
    // goes straight to payOrder.
    if (method == "split") ops_->payOrderSplit(state_.shownPayMethods());
    else ops_->payOrder(method);
}

}  // namespace tesvar
