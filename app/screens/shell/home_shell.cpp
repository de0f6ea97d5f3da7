#include "app/screens/shell/home_shell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStyleOptionToolButton>
#include <QStyledItemDelegate>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "access/auth/signed_in_user.h"
#include "access/settings/settings_store.h"
#include <QListWidget>

#include "app/screens/shell/global_search_box.h"
#include "app/shell/global_search.h"
#include "app/shell/menu_icons.h"
#include "ui/shell/screen_registry.h"
#include "app/state/app_state.h"
#include "company/screens/sync_conflicts_screen.h"
#include "database/sync/synced_database.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/key_dispatcher.h"

namespace tesvar {
namespace {

QString homeShellQ(const std::string& s) { return QString::fromStdString(s); }
QString qtr(std::string_view arabic) { return QString::fromStdString(tr(arabic)); }

// A tab's scroll area: the screen it holds is as wide as the tab (at least its minimum width) and never lower
// than its preferred height, so no label of it is squeezed below its text; what the tab lacks, it scrolls.
// The screen's own minimum height would let a screen that scrolls parts of itself squeeze them instead.
class ShellTabScroll : public QScrollArea {
public:
    explicit ShellTabScroll(QWidget* parent) : QScrollArea(parent) {
        setObjectName("shellTabScroll");
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
    }
    void holdScreen(QWidget* screen) {
        setWidget(screen);
        screen->installEventFilter(this);
        keepPreferredHeight();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) keepPreferredHeight();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    void keepPreferredHeight() {
        QWidget* screen = widget();
        if (!screen) return;
        const int preferred = std::max(screen->sizeHint().height(), 0);
        if (screen->minimumHeight() != preferred) screen->setMinimumHeight(preferred);
        // At once, not after the next round of layout requests: the scroll bars follow the resize.
        if (screen->height() < preferred) screen->resize(screen->width(), preferred);
    }
};

// The drop-down menu bar's one row: the sections in menu order, each button whole. The sections the window has
// no room for go, in their order, into a last button «المزيد» whose list names them; a row that scrolled
// sideways left a section cut in half at its edge («النظام» at 1024 px).
class MenuRow : public QWidget {
public:
    static constexpr int kRowHeight = 40;
    static constexpr int kButtonHeight = 34;
    static constexpr int kMargin = 6;
    static constexpr int kSpacing = 2;

    MenuRow(QWidget* parent, std::function<void(const std::vector<std::size_t>&)> onHidden)
        : QWidget(parent), onHidden_(std::move(onHidden)) {
        setObjectName("menuRow");
        setFixedHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void hold(std::vector<QToolButton*> sections, QToolButton* more) {
        sections_ = std::move(sections);
        more_ = more;
        place();
    }
    const std::vector<std::size_t>& hidden() const { return hidden_; }

    QSize sizeHint() const override {
        int width = 2 * kMargin;
        for (const QToolButton* b : sections_) width += b->sizeHint().width() + kSpacing;
        return {width, kRowHeight};
    }
    QSize minimumSizeHint() const override {
        return {2 * kMargin + (more_ ? more_->sizeHint().width() : 0), kRowHeight};
    }

protected:
    bool event(QEvent* event) override {
        // A button's size hint changed (its font, its style): lay the row out again.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::LayoutDirectionChange) place();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place() {
        if (!more_) return;
        const int end = width() - kMargin;
        int all = kMargin;
        for (const QToolButton* b : sections_) all += b->sizeHint().width() + kSpacing;
        const bool fits = all - kSpacing <= end;
        // Without room for every section, the row keeps room for «المزيد» after the last whole one.
        const int limit = fits ? end : end - more_->sizeHint().width() - kSpacing;
        std::vector<std::size_t> hidden;
        int x = kMargin;
        const int y = (kRowHeight - kButtonHeight) / 2;
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            QToolButton* b = sections_[i];
            const int w = b->sizeHint().width();
            if (!hidden.empty() || x + w > limit) {
                hidden.push_back(i);
                b->hide();
                continue;
            }
            b->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(x, y, w, kButtonHeight)));
            b->show();
            x += w + kSpacing;
        }
        if (hidden.empty()) {
            more_->hide();
        } else {
            const int w = more_->sizeHint().width();
            more_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(x, y, w, kButtonHeight)));
            more_->show();
        }
        if (hidden != hidden_) {
            hidden_ = std::move(hidden);
            if (onHidden_) onHidden_(hidden_);
        }
    }

    std::vector<QToolButton*> sections_;
    QToolButton* more_ = nullptr;
    std::vector<std::size_t> hidden_;
    std::function<void(const std::vector<std::size_t>&)> onHidden_;
};

// The screens a tab's page holds: the one its scroll area shows.
QList<QWidget*> screensOfPage(QWidget* page) {
    if (!page) return {};
    if (auto* area = page->findChild<QScrollArea*>(QStringLiteral("shellTabScroll"), Qt::FindDirectChildrenOnly))
        return area->widget() ? QList<QWidget*>{area->widget()} : QList<QWidget*>();
    return page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

// A screen that can hold unsaved work offers confirmLeave() (it asks its user when it holds some); its tab
// closes or reloads only when the screen agrees.
bool holdsLeaveQuestion(QWidget* page) {
    for (QWidget* screen : screensOfPage(page))
        if (screen->metaObject()->indexOfMethod("confirmLeave()") >= 0) return true;
    return false;
}

bool screenAllowsLeaving(QWidget* page) {
    if (!page) return true;
    for (QWidget* screen : screensOfPage(page)) {
        if (screen->metaObject()->indexOfMethod("confirmLeave()") < 0) continue;
        bool leave = true;
        QMetaObject::invokeMethod(screen, "confirmLeave", Qt::DirectConnection, Q_RETURN_ARG(bool, leave));
        if (!leave) return false;
    }
    return true;
}

// The top bar is dark in both themes: its icons are drawn light.
const QColor kTopBarInk(0xF2, 0xF2, 0xF2);

// Whether a page's screen holds work a rebuild would drop: it says so (hasUnsavedChanges()), or, when it only
// offers confirmLeave(), it is taken to hold some.
bool pageHoldsUnsavedWork(QWidget* page) {
    for (QWidget* screen : screensOfPage(page)) {
        if (screen->metaObject()->indexOfMethod("hasUnsavedChanges()") >= 0) {
            bool unsaved = false;
            QMetaObject::invokeMethod(screen, "hasUnsavedChanges", Qt::DirectConnection, Q_RETURN_ARG(bool, unsaved));
            if (unsaved) return true;
            continue;
        }
        if (screen->metaObject()->indexOfMethod("confirmLeave()") >= 0) return true;
    }
    return false;
}


// A tile title on at most maxLines lines of the given width, word by word; the last line cut with an ellipsis.
QString wrappedTitle(const QString& title, const QFontMetrics& metrics, int width, int maxLines) {
    QStringList lines;
    QString line;
    for (const QString& word : title.split(' ', Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + ' ' + word;
        if (metrics.horizontalAdvance(candidate) <= width || line.isEmpty()) {
            line = candidate;
        } else {
            lines << line;
            line = word;
        }
    }
    if (!line.isEmpty()) lines << line;
    if (lines.size() > maxLines) {
        QStringList kept = lines.mid(0, maxLines);
        kept.last() = kept.last() + ' ' + lines.mid(maxLines).join(' ');
        lines = kept;
    }
    for (QString& l : lines) l = metrics.elidedText(l, Qt::ElideRight, width);
    return lines.join('\n');
}

QToolButton* barButton(const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    // On the dark bar the theme's light hover would hide the light text: the bar's buttons lighten instead.
    b->setStyleSheet("QToolButton { color: #F2F2F2; padding: 4px 8px; }"
                     "QToolButton:hover { background: rgba(255,255,255,46); color: #FFFFFF; }"
                     "QToolButton:pressed { background: rgba(255,255,255,72); color: #FFFFFF; }");
    return b;
}

// A section's button in the drop-down menu bar: drawn with the down arrow of a button that opens a list, as
// wide as its title and that arrow.
class MenuSectionButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override {
        QToolButton::initStyleOption(option);
        option->features |= QStyleOptionToolButton::HasMenu;
    }
};

// One row of a section's open list: the entry's icon, its title and, at the row's end, its shortcut in the
// section colour; the current row is tinted with that colour.
class MenuListRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kShortcutRole = Qt::UserRole + 1;
    static constexpr int kMinWidth = 220;
    static constexpr int kMinHeight = 34;
    static constexpr int kIcon = 18;
    static constexpr int kPad = 12;
    static constexpr int kGap = 10;
    static constexpr int kShortcutGap = 28;

    MenuListRowDelegate(QColor color, QObject* parent) : QStyledItemDelegate(parent), color_(std::move(color)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics metrics(option.font);
        // A pixel or two more than the rounded advance: a title measured to the pixel would be elided.
        int width = kPad + kIcon + kGap + metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 + kPad;
        const QString shortcut = index.data(kShortcutRole).toString();
        if (!shortcut.isEmpty()) width += kShortcutGap + metrics.horizontalAdvance(shortcut);
        return {std::max(kMinWidth, width), std::max(kMinHeight, metrics.height() + 6)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        painter->save();
        if (opt.state & QStyle::State_Selected) {
            QColor tint(color_);
            tint.setAlphaF(0.16);
            painter->fillRect(opt.rect, tint);
        }
        const Qt::LayoutDirection direction = opt.direction;
        const QRect row = opt.rect.adjusted(kPad, 0, -kPad, 0);
        // Laid out left to right, then mirrored for a right-to-left list.
        const QRect icon(row.left(), row.center().y() - kIcon / 2 + 1, kIcon, kIcon);
        opt.icon.paint(painter, QStyle::visualRect(direction, opt.rect, icon));
        const QFontMetrics metrics(opt.font);
        const QString shortcut = index.data(kShortcutRole).toString();
        const int shortcutWidth = shortcut.isEmpty() ? 0 : metrics.horizontalAdvance(shortcut);
        const QRect title(icon.right() + 1 + kGap, row.top(),
                          row.right() - icon.right() - kGap - (shortcut.isEmpty() ? 0 : shortcutWidth + kShortcutGap), row.height());
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Text));
        painter->drawText(QStyle::visualRect(direction, opt.rect, title),
                          int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)),
                          metrics.elidedText(opt.text, Qt::ElideRight, title.width()));
        if (!shortcut.isEmpty()) {
            const QRect at(row.right() - shortcutWidth + 1, row.top(), shortcutWidth, row.height());
            painter->setPen(color_);
            painter->drawText(QStyle::visualRect(direction, opt.rect, at), Qt::AlignCenter, shortcut);
        }
        painter->restore();
    }

private:
    QColor color_;
};

// A section's open list: a popup under its button holding every entry of the section. It is as tall as its
// entries when the window has room for them; otherwise it stops where the window leaves room (never higher
// than the window's height less the bars above it, never lower than 160) and scrolls, with the wheel and
// with the keys, which keep the current entry in sight. A menu of the platform could not do this: it only
// scrolls at the screen's edge, and one given a smaller height cut its last entries off.
class MenuDropdownList : public QFrame {
public:
    static constexpr int kLeastHeight = 160;
    static constexpr int kBarsAbove = 46 + 34 + 8;  // the top bar, the menu row and a margin

    MenuDropdownList(QToolButton* button, const QString& name, const QColor& color)
        : QFrame(button, Qt::Popup), button_(button), anchor_(button), entries_(new QListWidget(this)) {
        setObjectName("menuSectionList");
        setAccessibleName(name);
        setFrameShape(QFrame::NoFrame);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        entries_->setObjectName("menuSectionEntries");
        entries_->setAccessibleName(name);
        entries_->setItemDelegate(new MenuListRowDelegate(color, entries_));
        entries_->setIconSize(QSize(MenuListRowDelegate::kIcon, MenuListRowDelegate::kIcon));
        entries_->setUniformItemSizes(true);
        entries_->setSelectionMode(QAbstractItemView::SingleSelection);
        entries_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        entries_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        entries_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        entries_->setFrameShape(QFrame::NoFrame);
        // The list's own border, the same whether or not it has the focus (it always has it while open).
        entries_->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid palette(mid); }"));
        entries_->setMouseTracking(true);
        entries_->viewport()->setMouseTracking(true);
        entries_->installEventFilter(this);
        box->addWidget(entries_);
        // The mouse lights the entry under it, as in a menu; a click chooses it.
        QObject::connect(entries_, &QListWidget::entered, entries_, [this](const QModelIndex& index) {
            if (index.isValid() && (index.row() != entries_->currentRow() || entries_->selectedItems().isEmpty()))
                entries_->setCurrentRow(index.row());
        });
        QObject::connect(entries_, &QListWidget::clicked, entries_, [this](const QModelIndex& index) {
            if (index.isValid()) choose(index.row());
        });
    }

    void addEntry(const QIcon& icon, const QString& title, const QString& shortcut) {
        auto* item = new QListWidgetItem(icon, title, entries_);
        item->setData(MenuListRowDelegate::kShortcutRole, shortcut);
        if (!shortcut.isEmpty()) item->setData(Qt::AccessibleDescriptionRole, shortcut);
    }

    QListWidget* entries() const { return entries_; }
    std::function<void(int)> onChosen;
    // Left or Right inside the list, with the step in the reading direction: the row moves to the next section.
    std::function<void(int)> onStep;
    // A press outside the list, at a point of the screen: true when it falls on a section's button.
    std::function<bool(QPoint)> onPressOutside;

    void clearEntries() { entries_->clear(); }

    // Opens under the button, its start edge on the button's; `row` is lit at once (-1: none, the mouse or
    // the first Down lights one). A section the row has no room for opens under the row's «المزيد» instead.
    void openUnder(int row, QToolButton* anchor = nullptr) {
        anchor_ = anchor ? anchor : button_;
        setLayoutDirection(anchor_->layoutDirection());
        ensurePolished();
        entries_->ensurePolished();
        const QWidget* window = anchor_->window();
        const QRect inWindow(window->mapToGlobal(QPoint(0, 0)), window->size());
        const QPoint below = anchor_->mapToGlobal(QPoint(0, anchor_->height()));
        const int border = 2 * frameWidth() + 2;  // this frame and the list's own border
        int rows = 0;
        int widest = MenuListRowDelegate::kMinWidth;
        for (int i = 0; i < entries_->count(); ++i) {
            const QSize hint = entries_->sizeHintForIndex(entries_->model()->index(i, 0));
            rows += hint.height();
            widest = std::max(widest, hint.width());
        }
        const int wanted = rows + border;
        // The room under the button to the window's bottom, within the height the bars above leave.
        const int room = std::min(window->height() - kBarsAbove, inWindow.bottom() - below.y() + 1);
        const int height = std::min(wanted, std::max(kLeastHeight, room));
        const bool scrolls = wanted > height;
        const int width = widest + border + (scrolls ? entries_->verticalScrollBar()->sizeHint().width() : 0);
        int x = anchor_->isRightToLeft() ? anchor_->mapToGlobal(QPoint(anchor_->width(), 0)).x() - width : below.x();
        // Inside the window sideways too: a section near the row's end opens its list toward the window.
        if (width <= inWindow.width()) x = std::clamp(x, inWindow.left(), inWindow.right() + 1 - width);
        entries_->setCurrentRow(-1);
        entries_->clearSelection();
        entries_->scrollToTop();
        setGeometry(x, below.y(), width, height);
        show();
        raise();
        entries_->setFocus(Qt::PopupFocusReason);
        if (row >= 0 && row < entries_->count()) entries_->setCurrentRow(row);
    }

    void choose(int row) {
        if (row < 0 || row >= entries_->count()) return;
        close();
        if (onChosen) onChosen(row);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != entries_ || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!entries_->selectedItems().isEmpty()) choose(entries_->currentRow());
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (onStep) onStep((key->key() == Qt::Key_Left) == isRightToLeft() ? 1 : -1);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up:
            // Nothing lit yet: the first Down lights the first entry, the first Up the last.
            if (entries_->selectedItems().isEmpty() && entries_->count() > 0) {
                entries_->setCurrentRow(key->key() == Qt::Key_Down ? 0 : entries_->count() - 1);
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        // A press outside closes the list. On a section's button it is handled here and not given to the
        // button again (not every platform hands it on, and one that does would open this list anew from its
        // own button): the list of another section opens in this one's place, as in a menu bar.
        if (!rect().contains(event->position().toPoint()))
            setAttribute(Qt::WA_NoMouseReplay, onPressOutside && onPressOutside(event->globalPosition().toPoint()));
        QFrame::mousePressEvent(event);
    }
    void showEvent(QShowEvent* event) override {
        QFrame::showEvent(event);
        if (anchor_) anchor_->setDown(true);
    }
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (anchor_) anchor_->setDown(false);
    }

private:
    QToolButton* button_;
    QPointer<QToolButton> anchor_;  // the button it last opened under: its own, or the row's «المزيد»
    QListWidget* entries_;
};

// Left and Right move between the top menus, as in a menu bar: from an open list to the next section's
// list, and between the row's buttons when one has the focus. The row runs in the reading direction, so in
// right-to-left Left goes to the next section. A section the row has no room for opens under «المزيد».
class MenuRowKeys : public QObject {
public:
    MenuRowKeys(std::vector<QToolButton*> buttons, std::vector<MenuDropdownList*> lists, QToolButton* more,
                MenuDropdownList* moreList, QObject* parent)
        : QObject(parent), buttons_(std::move(buttons)), lists_(std::move(lists)), more_(more), moreList_(moreList) {
        const std::size_t count = buttons_.size();
        for (std::size_t i = 0; i <= count; ++i) {
            QToolButton* button = i < count ? buttons_[i] : more_;
            MenuDropdownList* list = listAt(i);
            button->installEventFilter(this);
            list->onStep = [this, i, count, list](int step) {
                list->close();
                // From «المزيد» the next section is the row's first, the one before it the last shown.
                std::size_t to = i < count ? next(i, step) : (step > 0 ? 0 : lastShown());
                // The next list opens with its first entry lit, so Enter opens it at once.
                open(to, 0);
            };
            list->onPressOutside = [this, i, count](QPoint at) {
                for (std::size_t j = 0; j <= count; ++j) {
                    const QToolButton* b = j < count ? buttons_[j] : more_;
                    const QRect shown = b->visibleRegion().boundingRect();
                    if (!b->isVisible() || !QRect(b->mapToGlobal(shown.topLeft()), shown.size()).contains(at)) continue;
                    // Once this list has closed: a list opened from inside its press would be closed with it.
                    if (j != i) QTimer::singleShot(0, listAt(j), [this, j] { open(j, -1); });
                    return true;
                }
                return false;
            };
        }
    }

    // Opens section `at`'s list (or, at the end, the list of «المزيد») with `row` lit.
    void open(std::size_t at, int row) {
        if (at >= buttons_.size()) moreList_->openUnder(row);
        else lists_[at]->openUnder(row, buttons_[at]->isHidden() ? more_ : nullptr);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
        // The buttons the row shows, in its order, «المزيد» last.
        std::vector<QToolButton*> shown;
        for (QToolButton* b : buttons_)
            if (!b->isHidden()) shown.push_back(b);
        if (!more_->isHidden()) shown.push_back(more_);
        const auto at = std::find(shown.begin(), shown.end(), watched);
        if (at == shown.end()) return false;
        if (shown.size() < 2) return false;
        const bool rtl = (*at)->layoutDirection() == Qt::RightToLeft;
        const int count = static_cast<int>(shown.size());
        const int step = (key == Qt::Key_Left) == rtl ? 1 : -1;
        shown[static_cast<std::size_t>((static_cast<int>(at - shown.begin()) + step + count) % count)]->setFocus(
            Qt::TabFocusReason);
        return true;
    }

private:
    MenuDropdownList* listAt(std::size_t i) const { return i < lists_.size() ? lists_[i] : moreList_; }
    std::size_t next(std::size_t at, int step) const {
        const int count = static_cast<int>(buttons_.size());
        return static_cast<std::size_t>((static_cast<int>(at) + step + count) % count);
    }
    std::size_t lastShown() const {
        std::size_t last = 0;
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (!buttons_[i]->isHidden()) last = i;
        return last;
    }
    std::vector<QToolButton*> buttons_;
    std::vector<MenuDropdownList*> lists_;
    QToolButton* more_;
    MenuDropdownList* moreList_;
};

std::mutex heldMutex;  // guards heldCount and heldListener
int heldCount = 0;
std::function<void(int)> heldListener;

}  // namespace

// The tab strip: a tab bar whose active tab carries a 2-pixel top border in its tab's colour.
class TabStrip : public QTabBar {
public:
    explicit TabStrip(QWidget* parent) : QTabBar(parent) {
        setObjectName("shellTabStrip");
        setDrawBase(false);
        setExpanding(false);
        setUsesScrollButtons(true);
        setTabsClosable(false);  // the shell gives each tab but the home tab its own close button
        setFixedHeight(32);
    }
    std::vector<std::string> colors;

protected:
    void paintEvent(QPaintEvent* event) override {
        QTabBar::paintEvent(event);
        const int i = currentIndex();
        if (i < 0 || static_cast<std::size_t>(i) >= colors.size()) return;
        QPainter p(this);
        const QRect r = tabRect(i);
        p.fillRect(QRect(r.left(), r.top(), r.width(), 2), QColor(homeShellQ(colors[static_cast<std::size_t>(i)])));
    }
};

HomeShell::HomeShell(AppState& appState, SignedInUserSource user, const ScreenRegistry& registry,
                     ShellSessionActions actions, QWidget* parent)
    : QWidget(parent), appState_(appState), user_(std::move(user)), registry_(registry),
      actions_(std::move(actions)), layout_(new QVBoxLayout(this)), topBar_(new QWidget(this)),
      tabs_(new TabStrip(this)), pages_(new QStackedWidget(this)), status_(new QLabel(this)),
      keys_(new KeyDispatcher(this)) {
    setObjectName("homeShell");
    setFocusPolicy(Qt::StrongFocus);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(topBar_);
    menuStrip_ = new QWidget(this);
    layout_->addWidget(menuStrip_);
    layout_->addWidget(tabs_);
    pages_->setObjectName("shellPages");
    layout_->addWidget(pages_, 1);
    status_->setObjectName("connectionStatus");
    status_->setContentsMargins(10, 2, 10, 2);
    layout_->addWidget(status_);

    buildTopBar();
    keys_->attachTo(this);
    // The strip's own choice (a click, its arrow keys, the wheel) is the shell's: the tab it lights is the page
    // shown. A click is taken where the strip itself settles it, after it has scrolled the tab into view, so
    // the tab under the mouse is the one chosen.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && static_cast<std::size_t>(i) != state_.activeIndex()) state_.selectTab(static_cast<std::size_t>(i));
    });
    connect(tabs_, &QTabBar::tabCloseRequested, this,
            [this](int i) {
                QTimer::singleShot(0, this, [this, i] {
                    const auto& tabs = state_.tabs();
                    if (i < 0 || static_cast<std::size_t>(i) >= tabs.size()) return;
                    auto page = pageByKey_.find(tabs[static_cast<std::size_t>(i)].pageKey());
                    if (page != pageByKey_.end() && !screenAllowsLeaving(page->second)) return;
                    state_.closeShellTab(static_cast<std::size_t>(i));
                });
            });

    // The home tab shows the dashboard once there is one; until then it holds the company's name.
    state_ = HomeShellState([this]() -> QWidget* {
        if (registry_.has("SalesDashboard")) return registry_.build(ScreenRef{"SalesDashboard", {}});
        auto* page = new QLabel;
        page->setObjectName("homeWelcome");
        page->setAlignment(Qt::AlignCenter);
        page->setText(qtr(getSetting(appState_.settingsStore(), "company.name", "منشأتي")));
        return page;
    });
    state_.setListener([this] { syncTabs(); });

    // A module switched on or off changes what the home page is (sales or operations dashboard) and what it
    // shows: the home tab gets a new page, which loads by itself.
    homeModules_ = homePageModules(*appState_.settingsStore().snapshot());
    connect(&appState_, &AppState::settingsChanged, this, [this] {
        rebuild();
        const std::string modules = homePageModules(*appState_.settingsStore().snapshot());
        if (modules == homeModules_) return;
        homeModules_ = modules;
        state_.reloadTabs([](const ShellTab& tab) { return tab.key == kHomeTabKey; });
    });
    connect(&appState_, &AppState::languageChanged, this, [this] {
        rebuild();
        // The open screens were built in the other language: each is built again, except one holding unsaved
        // work, which keeps it (and its texts) until it is saved or left.
        state_.reloadTabs([this](const ShellTab& tab) {
            const auto page = pageByKey_.find(tab.pageKey());
            return page == pageByKey_.end() || !pageHoldsUnsavedWork(page->second);
        });
    });
    rebuild();
}

HomeShell::~HomeShell() { state_.setListener({}); }

QTabBar* HomeShell::tabStrip() const { return tabs_; }

QWidget* HomeShell::activePage() const { return pages_->currentWidget(); }

void HomeShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The shortcuts work at once after login, without a click.
    if (!focusTaken_) {
        focusTaken_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The compact layout starts below 1200 logical pixels of window width.
    if (window() && (window()->width() < 1200) != compact_) QTimer::singleShot(0, this, [this] { rebuild(); });
}

void HomeShell::rebuild() {
    const SettingsSnapshot snapshot = appState_.settingsStore().snapshot();
    context_ = ShellContext(ShellContext::Settings(snapshot->begin(), snapshot->end()),
                            user_ ? user_() : std::shared_ptr<const SignedInUser>());
    menu_ = onlyBuildableEntries(buildMainMenu(context_), registry_);
    state_.clampSelectedSection(menu_.size());
    compact_ = window() && window()->width() < 1200;

    keys_->clear();
    for (const ShellBinding& b : buildShellBindings(context_)) {
        const ShellAction action = b.action;
        keys_->add(KeyCombo{b.keys.key, b.keys.ctrl, b.keys.shift, b.keys.alt, false}, [this, action] { runAction(action); });
    }
    refreshTopBar();
    refreshSyncBar();
    buildMenuStrip();
    syncTabs();
}

void HomeShell::refreshSyncBar() {
    const auto synced = std::dynamic_pointer_cast<SyncedDatabase>(appState_.settingsStore().gateway());
    const bool mayResolve = context_.may("tools.maintenance");
    if (synced.get() == syncBarGateway_ && mayResolve == syncBarResolves_ && (syncBar_ != nullptr) == (synced != nullptr)) return;
    if (syncBar_) {
        layout_->removeWidget(syncBar_);
        syncBar_->deleteLater();
        syncBar_ = nullptr;
    }
    syncBarGateway_ = synced.get();
    syncBarResolves_ = mayResolve;
    if (!synced) return;
    // The conflicts button only for users who may settle them.
    std::function<void()> openConflicts;
    if (mayResolve)
        openConflicts = [this] {
            openHomeTab("sync_conflicts", "تضارب المزامنة", "", factoryFor(ScreenRef{"SyncConflictsScreen", {}}));
        };
    syncBar_ = new ConnectionStatusBar(synced, std::move(openConflicts), this);
    layout_->insertWidget(layout_->indexOf(status_), syncBar_);
}

void HomeShell::buildTopBar() {
    topBar_->setObjectName("shellTopBar");
    topBar_->setFixedHeight(46);
    topBar_->setAutoFillBackground(true);
    QPalette pal = topBar_->palette();
    pal.setColor(QPalette::Window, QColor("#4A4A4A"));
    pal.setColor(QPalette::WindowText, QColor("#F2F2F2"));
    topBar_->setPalette(pal);
    auto* row = new QHBoxLayout(topBar_);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);

    brand_ = new QLabel(QStringLiteral("ت"), topBar_);
    brand_->setObjectName("brandMark");
    brand_->setFixedSize(26, 26);
    brand_->setAlignment(Qt::AlignCenter);
    brand_->setStyleSheet("background: #141414; color: white; border-radius: 5px; font-weight: bold;");
    row->addWidget(brand_);
    companyName_ = new QLabel(topBar_);
    companyName_->setObjectName("companyName");
    companyName_->setStyleSheet("color: #F2F2F2; font-weight: bold;");
    row->addWidget(companyName_);
    row->addSpacing(12);
    if (appState_.settingsStore().gateway()) {
        searchBox_ = new GlobalSearchBox({}, [this](const SearchResult& r) { openSearchResult(r); }, topBar_);
        row->addWidget(searchBox_);
    }
    row->addStretch(1);

    reload_ = barButton("reloadButton", topBar_);
    reload_->setIcon(kitIcon("refresh", kTopBarInk));
    connect(reload_, &QToolButton::clicked, this, [this] {
        if (screenAllowsLeaving(activePage())) state_.reloadActiveTab();
    });
    smaller_ = barButton("smallerButton", topBar_);
    smaller_->setIcon(kitIcon("text-decrease", kTopBarInk));
    connect(smaller_, &QToolButton::clicked, this, [this] { stepUiScale(-1); });
    larger_ = barButton("largerButton", topBar_);
    larger_->setIcon(kitIcon("text-increase", kTopBarInk));
    connect(larger_, &QToolButton::clicked, this, [this] { stepUiScale(+1); });
    language_ = barButton("languageButton", topBar_);
    connect(language_, &QToolButton::clicked, this, [this] {
        saveSettingValue("system.language", toggledLanguage(languageSetting(*appState_.settingsStore().snapshot())));
    });
    theme_ = barButton("themeButton", topBar_);
    connect(theme_, &QToolButton::clicked, this, [this] {
        saveSettingValue("system.theme", toggledTheme(getSetting(appState_.settingsStore(), "system.theme")));
    });
    switchUser_ = barButton("switchUserButton", topBar_);
    switchUser_->setIcon(kitIcon("user-circle", kTopBarInk));
    switchUser_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(switchUser_, &QToolButton::clicked, this, [this] {
        if (actions_.switchUser) actions_.switchUser();
    });
    exit_ = barButton("exitButton", topBar_);
    exit_->setIcon(kitIcon("logout", kTopBarInk));
    exit_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(exit_, &QToolButton::clicked, this, [this] {
        if (actions_.exitProgram) actions_.exitProgram();
    });
    for (QToolButton* b : {reload_, smaller_, larger_, language_, theme_, switchUser_, exit_}) row->addWidget(b);
}

void HomeShell::refreshTopBar() {
    const SettingsSnapshot settings = appState_.settingsStore().snapshot();
    const bool english = languageSetting(*settings) == "en";
    const bool dark = darkThemeSetting(*settings);
    companyName_->setText(qtr(getSetting(*settings, "company.name", "منشأتي")));
    if (searchBox_) {
        GlobalSearchBox::Config config;
        config.gateway = appState_.settingsStore().gateway();
        config.documentKinds = context_.visibleDocumentKinds();
        config.partnerKinds = context_.searchPartnerKinds();
        if (context_.user()) config.scopes = context_.user()->scopes;
        searchBox_->setConfig(std::move(config));
        searchBox_->retranslate();
    }
    reload_->setToolTip(qtr("تحديث الشاشة") + QStringLiteral("  (F5)"));
    smaller_->setToolTip(qtr("تصغير الخطوط والأيقونات"));
    larger_->setToolTip(qtr("تكبير الخطوط والأيقونات"));
    language_->setText(english ? QStringLiteral("ع") : QStringLiteral("EN"));
    language_->setToolTip(english ? QStringLiteral("العربية") : QStringLiteral("English"));
    theme_->setIcon(kitIcon(dark ? "sun" : "moon", kTopBarInk));
    theme_->setToolTip(qtr("تبديل الوضع الليلي"));
    switchUser_->setText(homeShellQ(userButtonText(context_.user())));
    switchUser_->setToolTip(qtr("تبديل المستخدم"));
    exit_->setText(qtr("خروج"));
    const auto gateway = appState_.settingsStore().gateway();
    status_->setText(gateway ? qtr(gateway->describe()) : QString());
}

void HomeShell::buildMenuStrip() {
    const bool icons = menuStyleIsIcons(context_.setting("system.menu_style", "menus"));
    const auto& settings = context_.settings();
    auto shortcutOf = [&](const MenuEntry& e) {
        if (e.shortcutKey.empty()) return std::string();
        auto it = settings.find(e.shortcutKey);
        return shortcutDisplayText(it == settings.end() ? "" : it->second, e.defaultShortcut);
    };
    // The drop-down bar stays as it is while what it shows is unchanged: a change of the application state
    // that leaves the menu as it was (a setting saved by a duty, a tab opened) keeps an open list open.
    std::string shown;
    if (!icons) {
        shown = "menus";
        for (const MenuSection& section : menu_) {
            shown += "\n\n" + qtr(section.title).toStdString() + '\t' + section.color;
            for (const MenuEntry& e : section.entries)
                shown += '\n' + qtr(e.title).toStdString() + '\t' + menuEntryIconName(e) + '\t' + shortcutOf(e);
        }
        if (shown == stripShown_ && menuStrip_->objectName() == QLatin1String("menuDropdownBar")) return;
    }
    stripShown_ = std::move(shown);
    QWidget* old = menuStrip_;
    menuStrip_ = new QWidget(this);
    menuStrip_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout_->replaceWidget(old, menuStrip_);
    old->hide();
    old->deleteLater();
    menuStrip_->setVisible(!menu_.empty());

    if (!icons) {
        // One row of whole section buttons; those the window has no room for are listed under «المزيد».
        menuStrip_->setObjectName("menuDropdownBar");
        auto* outer = new QHBoxLayout(menuStrip_);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* more = new MenuSectionButton(nullptr);
        auto* moreList = new MenuDropdownList(more, qtr("المزيد"), QColor(homeShellQ("#4A4A4A")));
        moreList->setObjectName("menuMoreList");
        moreList->entries()->setObjectName("menuMoreEntries");
        std::vector<QToolButton*> sectionButtons;
        std::vector<MenuDropdownList*> sectionLists;
        auto* row = new MenuRow(menuStrip_, [this, moreList](const std::vector<std::size_t>& hidden) {
            // The list of «المزيد» names the sections the row has no room for, in menu order.
            moreList->close();
            moreList->clearEntries();
            for (std::size_t s : hidden)
                if (s < menu_.size())
                    moreList->addEntry(kitIcon("folder", QColor(homeShellQ(menu_[s].color))), qtr(menu_[s].title), {});
        });
        outer->addWidget(row);
        more->setParent(row);
        more->setObjectName("menuMoreButton");
        more->setText(qtr("المزيد"));
        more->setAutoRaise(true);
        more->setFixedHeight(MenuRow::kButtonHeight);
        more->hide();
        for (const MenuSection& section : menu_) {
            auto* button = new MenuSectionButton(row);
            sectionButtons.push_back(button);
            button->setObjectName("menuSectionButton");
            button->setText(qtr(section.title));
            button->setAutoRaise(true);
            button->setFixedHeight(MenuRow::kButtonHeight);
            const QColor color(homeShellQ(section.color));
            auto* list = new MenuDropdownList(button, qtr(section.title), color);
            sectionLists.push_back(list);
            for (const MenuEntry& e : section.entries)
                // The shortcut is only shown here, never bound: the bindings belong to the shell's keys.
                list->addEntry(kitIcon(menuEntryIconName(e), color), qtr(e.title), homeShellQ(shortcutOf(e)));
            const std::size_t s = static_cast<std::size_t>(&section - menu_.data());
            list->onChosen = [this, s](int i) {
                const auto at = static_cast<std::size_t>(i);
                if (s < menu_.size() && at < menu_[s].entries.size()) openMenuEntry(menu_[s], menu_[s].entries[at]);
            };
            connect(button, &QToolButton::clicked, list, [list] { list->openUnder(-1); });
        }
        auto* keys = new MenuRowKeys(sectionButtons, sectionLists, more, moreList, menuStrip_);
        connect(more, &QToolButton::clicked, moreList, [moreList] { moreList->openUnder(-1); });
        // A section chosen under «المزيد» opens its own list there, its first entry lit.
        moreList->onChosen = [keys, row](int i) {
            const auto at = static_cast<std::size_t>(i);
            if (at < row->hidden().size()) keys->open(row->hidden()[at], 0);
        };
        row->hold(std::move(sectionButtons), more);
        return;
    }

    menuStrip_->setObjectName("menuIconRibbon");
    auto* column = new QVBoxLayout(menuStrip_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* sections = new QTabBar(menuStrip_);
    sections->setObjectName("ribbonSections");
    sections->setDrawBase(false);
    sections->setUsesScrollButtons(true);
    sections->setFixedHeight(compact_ ? 30 : 34);
    sections->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const bool many = menu_.size() >= 10;
    QFont font = sections->font();
    font.setPointSizeF(many ? 11.5 : (compact_ ? 12 : 13) * 0.75 + 3);
    sections->setFont(font);
    for (const MenuSection& section : menu_) sections->addTab(qtr(section.title));
    sections->setCurrentIndex(static_cast<int>(state_.selectedSection()));
    if (state_.selectedSection() < menu_.size())
        sections->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 0 %1px; } QTabBar::tab:selected { color: %2; "
                                               "font-weight: bold; border-bottom: 2.5px solid %2; }")
                                    .arg(many ? 8 : (compact_ ? 10 : 16))
                                    .arg(homeShellQ(menu_[state_.selectedSection()].color)));
    // A click or the arrow keys (the tab bar moves its own current tab with Left and Right) choose a section;
    // the ribbon is built again after the tab bar has handled the input, and keeps the keyboard focus.
    connect(sections, &QTabBar::currentChanged, this, [this, sections](int i) {
        if (i < 0 || static_cast<std::size_t>(i) == state_.selectedSection()) return;
        const bool focused = sections->hasFocus();
        QTimer::singleShot(0, this, [this, i, focused] {
            state_.selectSection(static_cast<std::size_t>(i));
            buildMenuStrip();
            if (!focused) return;
            if (auto* rebuilt = menuStrip_->findChild<QTabBar*>("ribbonSections")) rebuilt->setFocus(Qt::TabFocusReason);
        });
    });
    column->addWidget(sections);
    auto* tiles = new QWidget(menuStrip_);
    tiles->setObjectName("ribbonTiles");
    tiles->setMinimumHeight(compact_ ? 58 : 74);
    if (state_.selectedSection() < menu_.size()) {
        const MenuSection& section = menu_[state_.selectedSection()];
        QColor tint(homeShellQ(section.color));
        tint.setAlphaF(0.08);
        tiles->setAutoFillBackground(true);
        QPalette pal = tiles->palette();
        pal.setColor(QPalette::Window, tint);
        tiles->setPalette(pal);
        auto* flow = new FlowLayout(tiles, 4, 4);
        const std::size_t s = state_.selectedSection();
        for (std::size_t i = 0; i < section.entries.size(); ++i) {
            const MenuEntry& e = section.entries[i];
            auto* tile = new QToolButton(tiles);
            tile->setObjectName("ribbonTile");
            tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            tile->setAutoRaise(true);
            tile->setIcon(kitIcon(menuEntryIconName(e), QColor(homeShellQ(section.color))));
            tile->setIconSize(QSize(compact_ ? 17 : 22, compact_ ? 17 : 22));
            QFont tileFont = tile->font();
            tileFont.setPointSizeF(compact_ ? 7.9 : 8.6);
            tile->setFont(tileFont);
            const int tileWidth = compact_ ? 70 : 88;
            QString text = wrappedTitle(qtr(e.title), QFontMetrics(tileFont), tileWidth - 6, 4);
            const std::string shortcut = shortcutOf(e);
            if (!shortcut.empty()) text += QStringLiteral("\n") + homeShellQ(shortcut);
            tile->setText(text);
            tile->setFixedWidth(tileWidth);
            connect(tile, &QToolButton::clicked, this, [this, s, i] {
                if (s < menu_.size() && i < menu_[s].entries.size()) openMenuEntry(menu_[s], menu_[s].entries[i]);
            });
            flow->addWidget(tile);
        }
    }
    column->addWidget(tiles);
    // The tiles wrap; the ribbon is as high as its rows and no higher.
    int tileHeight = 0;
    const auto tileButtons = tiles->findChildren<QToolButton*>("ribbonTile");
    for (QToolButton* t : tileButtons) tileHeight = std::max(tileHeight, t->sizeHint().height());
    const int tileWidth = compact_ ? 70 : 88;
    const int perRow = std::max(1, (std::max(width(), 400) - 8) / (tileWidth + 4));
    const int rows = tileButtons.isEmpty() ? 0 : (static_cast<int>(tileButtons.size()) + perRow - 1) / perRow;
    tiles->setFixedHeight(std::max(compact_ ? 58 : 74, rows * (tileHeight + 4) + 8));
    menuStrip_->setFixedHeight(sections->height() + tiles->height());
}

void HomeShell::syncTabs() {
    const auto& tabs = state_.tabs();
    // The same tabs in the same order: only the lit one changes. The strip keeps its tabs, its buttons and
    // where it has scrolled to; made again, it would start from its first tab and scroll back to the active
    // one, under the mouse of a click still being handled.
    std::vector<std::string> shown{isRightToLeft() ? "rtl" : "ltr"};
    for (const ShellTab& tab : tabs) {
        const auto icon = tabIcons_.find(tab.key);
        shown.push_back(tab.key + '\n' + qtr(tab.title).toStdString() + '\n' + tab.color + '\n' +
                        (icon != tabIcons_.end() ? icon->second : std::string()));
    }
    if (shown == stripTabs_ && tabs_->count() == static_cast<int>(tabs.size())) {
        if (tabs_->currentIndex() != static_cast<int>(state_.activeIndex())) {
            const QSignalBlocker quiet(tabs_);
            tabs_->setCurrentIndex(static_cast<int>(state_.activeIndex()));
        }
        tabs_->update();
        syncPages();
        return;
    }
    stripTabs_ = std::move(shown);
    tabs_->blockSignals(true);
    while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
    tabs_->colors.clear();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const auto icon = tabIcons_.find(tabs[i].key);
        tabs_->addTab(kitIcon(tabs[i].key == kHomeTabKey ? "home" : icon != tabIcons_.end() ? icon->second : "file-text"),
                      qtr(tabs[i].title));
        tabs_->colors.push_back(tabs[i].color);
        // The home tab never closes: no close button on either side. The others close with the kit's icon.
        tabs_->setTabButton(static_cast<int>(i), QTabBar::LeftSide, nullptr);
        tabs_->setTabButton(static_cast<int>(i), QTabBar::RightSide, nullptr);
        if (tabs[i].key != kHomeTabKey) {
            auto* close = new QToolButton(tabs_);
            close->setObjectName("tabCloseButton");
            close->setAutoRaise(true);
            close->setIcon(kitIcon("x"));
            close->setIconSize(QSize(14, 14));
            close->setFixedSize(20, 20);
            close->setFocusPolicy(Qt::NoFocus);
            close->setToolTip(qtr("إغلاق"));
            connect(close, &QToolButton::clicked, tabs_, [this, close] {
                for (int t = 0; t < tabs_->count(); ++t)
                    for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
                        if (tabs_->tabButton(t, side) == close) emit tabs_->tabCloseRequested(t);
            });
            tabs_->setTabButton(static_cast<int>(i), isRightToLeft() ? QTabBar::LeftSide : QTabBar::RightSide, close);
        }
    }
    tabs_->setCurrentIndex(static_cast<int>(state_.activeIndex()));
    tabs_->blockSignals(false);
    tabs_->update();
    syncPages();
}

void HomeShell::syncPages() {
    const auto& tabs = state_.tabs();
    // Pages are kept by their page key: a tab whose key or reload counter changed gets a fresh screen, the
    // others keep theirs with all their state.
    std::map<std::string, QWidget*> kept;
    for (const ShellTab& tab : tabs) {
        const std::string pageKey = tab.pageKey();
        auto it = pageByKey_.find(pageKey);
        if (it != pageByKey_.end()) {
            it->second->setProperty("tabTitle", homeShellQ(tab.title));
            kept[pageKey] = it->second;
            pageByKey_.erase(it);
            continue;
        }
        auto* page = new QWidget(pages_);
        page->setObjectName("shellTabPage");
        page->setProperty("tabKey", homeShellQ(tab.key));
        // The leave question names the tab by this title.
        page->setProperty("tabTitle", homeShellQ(tab.title));
        auto* box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        // A screen that needs more room than the tab has scrolls inside the tab: the tab never asks the
        // window for more (a main window grows to its content's minimum and never shrinks back).
        auto* area = new ShellTabScroll(page);
        box->addWidget(area);
        QWidget* screen = nullptr;
        try {
            screen = tab.view ? tab.view() : nullptr;
        } catch (const std::exception& e) {
            // A screen that fails to build shows its failure inside its own tab.
            auto* failure = new QLabel(homeShellQ(errorText(e)), page);
            failure->setObjectName("screenFailure");
            failure->setWordWrap(true);
            screen = failure;
        }
        if (screen) area->holdScreen(screen);
        pages_->addWidget(page);
        kept[pageKey] = page;
    }
    for (auto& [key, page] : pageByKey_) {
        pages_->removeWidget(page);
        page->deleteLater();
    }
    pageByKey_ = std::move(kept);
    if (const ShellTab* active = state_.activeTab()) pages_->setCurrentWidget(pageByKey_[active->pageKey()]);
}

void HomeShell::openHomeTab(const std::string& key, const std::string& title, const std::string& color,
                            TabViewFactory view) {
    state_.openHomeTab(key, title, color, std::move(view));
}

bool HomeShell::confirmLeaveEveryTab() {
    const std::vector<ShellTab> tabs = state_.tabs();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const auto found = pageByKey_.find(tabs[i].pageKey());
        if (found == pageByKey_.end() || !holdsLeaveQuestion(found->second)) continue;
        // Selecting the tab rebuilds the page map: the page is held by its pointer, never by the map's entry.
        const QPointer<QWidget> page = found->second;
        // The tab that asks is the one shown, so the user sees the work the question is about.
        state_.selectTab(i);
        if (page && !screenAllowsLeaving(page)) return false;
    }
    return true;
}

void HomeShell::openModulePage(const std::string& sectionTitle, const std::string& pageTitle, const std::string& color,
                               TabViewFactory view) {
    openHomeTab(sectionTitle + "/" + pageTitle, pageTitle, color, std::move(view));
}

TabViewFactory HomeShell::factoryFor(const ScreenRef& ref) const {
    const ScreenRegistry* registry = &registry_;
    // The tab's first page opens what its opener asked for; a page built again for it does not.
    auto first = std::make_shared<bool>(true);
    return [registry, ref, first]() { return registry->build(std::exchange(*first, false) ? ref : registry->builtAgain(ref)); };
}

void HomeShell::openMenuEntry(const MenuSection& section, const MenuEntry& entry) {
    const std::string key = menuTabKey(section, entry);
    tabIcons_.emplace(key, menuEntryIconName(entry));
    openHomeTab(key, entry.title, section.color, factoryFor(entry.screen));
}

void HomeShell::openSearchResult(const SearchResult& result) {
    const auto target = searchResultTarget(context_, result);
    if (!target || !registry_.has(target->screen.screen)) return;
    tabIcons_.emplace(target->tabKey, screenIconName(target->screen.screen));
    openHomeTab(target->tabKey, target->title, target->color, factoryFor(target->screen));
}

void HomeShell::runAction(ShellAction action) {
    switch (action) {
    case ShellAction::reloadTab:
        if (screenAllowsLeaving(activePage())) state_.reloadActiveTab();
        return;
    case ShellAction::closeTab:
        if (screenAllowsLeaving(activePage())) state_.closeActiveTab();
        return;
    case ShellAction::nextTab: state_.selectAdjacentTab(+1); return;
    case ShellAction::previousTab: state_.selectAdjacentTab(-1); return;
    case ShellAction::exchangeRate:
        if (registry_.has("ExchangeRateDialog")) {
            if (QWidget* dialog = registry_.build(ScreenRef{"ExchangeRateDialog", {}})) {
                dialog->setParent(this, Qt::Dialog);
                dialog->setWindowModality(Qt::WindowModal);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->show();
            }
        }
        return;
    default: break;
    }
    const auto target = quickActionTarget(context_, action);
    if (!target || !registry_.has(target->screen)) return;
    ScreenRef ref{target->screen, {}};
    if (!target->kind.empty()) ref.args.push_back({"kind", target->kind});
    if (!target->receipt.empty()) ref.args.push_back({"receipt", target->receipt});
    tabIcons_.emplace(target->tabKey, screenIconName(target->screen));
    openHomeTab(target->tabKey, target->title, target->color, factoryFor(ref));
    // After the next frame, so a point of sale opened just now already listens.
    if (target->heldOrders) QTimer::singleShot(0, this, [] { requestHeldOrders(); });
}

void HomeShell::stepUiScale(int delta) {
    const auto next = steppedUiScale(getSetting(appState_.settingsStore(), "system.ui_scale", "medium"), delta);
    if (next) saveSettingValue("system.ui_scale", *next);
}

void HomeShell::saveSettingValue(const std::string& key, const std::string& value) {
    try {
        saveSetting(appState_.settingsStore(), key, value);
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
}

HomeShell* findHomeShell(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (auto* shell = qobject_cast<HomeShell*>(const_cast<QWidget*>(w))) return shell;
    return nullptr;
}

HomeShell& shellTabHostOf(const QWidget* view) {
    HomeShell* shell = findHomeShell(view);
    if (!shell) throw std::logic_error("shellTabHostOf: the view is not inside the home shell");
    return *shell;
}

int heldOrdersRequest() {
    std::lock_guard lock(heldMutex);
    return heldCount;
}

void requestHeldOrders() {
    std::function<void(int)> listener;
    int value;
    {
        std::lock_guard lock(heldMutex);
        value = ++heldCount;
        listener = heldListener;
    }
    if (listener) listener(value);
}

void setHeldOrdersListener(std::function<void(int)> listener) {
    std::lock_guard lock(heldMutex);
    heldListener = std::move(listener);
}

}  // namespace tesvar
