#include "app/screens/home/sales_dashboard.h"
#include "health/reports/screens/clinic_dashboard_view.h"
#include "hotel/screens/hotel_today_panel.h"

#include <QHideEvent>
#include <QShowEvent>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "einvoice/screens/backlog_banner.h"
#include "property/screens/property_panel.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/shown_again.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kDashboardRed(0x9A, 0x3B, 0x2E);
const QColor kDashboardGreen(0x1B, 0x6E, 0x4B);
constexpr const char* kDueInstalmentsTabKey = "due-installments";
constexpr const char* kDueInstalmentsTabTitle = "الأقساط المستحقة";

struct DashboardAnswer {
    std::int64_t pending = 0;
    bool pendingRead = false;
    std::optional<SalesDashboardData> figures;
    bool failed = false;
    std::optional<HotelTodayFigures> hotel;
};

QColor colourOf(AppModule module) { return QColor(QString::fromStdString(moduleColorText(module))); }

// An action's label wider than its tile (English texts are longer) takes two lines, broken at the space
// nearest its middle; one word too wide stays whole.
QString tileLabel(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    int best = -1;
    for (int i = text.indexOf(QLatin1Char(' ')); i >= 0; i = text.indexOf(QLatin1Char(' '), i + 1))
        if (best < 0 || std::abs(i - text.size() / 2) < std::abs(best - text.size() / 2)) best = i;
    if (best < 0) return text;
    return text.left(best) + QLatin1Char('\n') + text.mid(best + 1);
}

// A quick shortcut: an icon, its title on at most two lines and its key chip. Its height is asked of the title's
// font whenever the layout asks, not fixed once: the program's style sheet sets a button's own height when it
// polishes the button, after the shortcut is built, and a fixed size would be undone there.
class ShortcutButton final : public QPushButton {
public:
    explicit ShortcutButton(QWidget* parent) : QPushButton(parent) {
        setFixedWidth(kWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setTitle(QLabel* title) {
        title_ = title;
        updateGeometry();
    }
    QSize sizeHint() const override {
        const int twoLines = title_ ? title_->fontMetrics().lineSpacing() * 2 : 0;
        const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
        return {kWidth, std::max(48, twoLines + margins.top() + margins.bottom())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static constexpr int kWidth = 168;
    QLabel* title_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- the shared frame

HomeDashboard::HomeDashboard(SalesDashboardSources sources, bool bannerIcon, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)), bannerIcon_(bannerIcon) {
    // Shown again (its tab chosen after work in another): the figures are read again, so the tiles, the
    // hotel's day and the leases follow what was done meanwhile without a press on ⟳; the clinic panel reads
    // its own.
    whenShownAgain(this, [this] {
        if (!loadRunning()) load();
    });
}

void HomeDashboard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_ || event->spontaneous()) return;
    shownOnce_ = true;
    // A home built while another tab was in front (a module switched on in the settings rebuilds it there)
    // read its figures then; by the time it is first looked at, the work since may have changed them.
    if (answeredUnseen_ && !loadRunning()) load();
}

QToolButton* HomeDashboard::makeRefreshButton(QWidget* parent) {
    refresh_ = new QToolButton(parent);
    refresh_->setObjectName(QStringLiteral("dashboard-refresh"));
    refresh_->setIcon(kitIcon("refresh"));
    connect(refresh_, &QToolButton::clicked, this, [this] { refreshDashboard(); });
    return refresh_;
}

void HomeDashboard::finish(QWidget* header, bool headerFirst, QWidget* body) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    skeleton_ = new PageSkeleton(this);
    col->addWidget(skeleton_, 1);
    page_ = new QWidget;
    auto* pageCol = new QVBoxLayout(page_);
    pageCol->setContentsMargins(space(4), space(3), space(4), space(3));
    pageCol->setSpacing(space(3));
    bannerSlot_ = new QWidget(page_);
    auto* slotLayout = new QVBoxLayout(bannerSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    header->setParent(page_);
    if (headerFirst) pageCol->addWidget(header);
    pageCol->addWidget(bannerSlot_);
    if (!headerFirst) pageCol->addWidget(header);
    body->setParent(page_);
    pageCol->addWidget(body);
    pageCol->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboard-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar stays: the tiles keep their proportions, so the page is taller the wider it is. A bar shown only
    // as needed took its width from a page just too high for the column, which then fitted, lost the bar, got
    // its width back and was too high again -- at some window sizes without end, and the program crashed.
    // With the bar always there the page's width never depends on its height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page_);
    col->addWidget(scroll, 1);
    scroll_ = scroll;
    redraw();
}

void HomeDashboard::refreshDashboard() {
    load();
    // The clinic's figures are read on their own: a refresh of the home reads them too, so the visits of the
    // day agree with the rest of the page.
    if (auto* clinic = qobject_cast<ClinicDashboardView*>(clinicPanel_.data())) clinic->reload();
}

QWidget* HomeDashboard::buildClinicPanel() {
    if (!sources_.clinicPanel) return nullptr;
    clinicPanel_ = sources_.clinicPanel();
    return clinicPanel_;
}

void HomeDashboard::load() {
    // Loads may overlap (refresh pressed twice, a dialog's result): each carries its number and only the
    // newest one's answer is shown.
    const std::uint64_t ticket = ++latest_;
    ++running_;
    std::function<std::int64_t()> count = sources_.countPending;
    std::function<SalesDashboardData()> figures = sources_.loadFigures;
    std::function<HotelTodayFigures()> hotel = sources_.loadHotelToday;
    runInBackground<DashboardAnswer>(
        this,
        [count, figures, hotel]() -> DashboardAnswer {
            DashboardAnswer answer;
            try {
                if (figures) answer.figures = figures();
                answer.pending = count ? count() : 0;
                answer.pendingRead = true;
            } catch (...) {
                answer.failed = true;
            }
            // The hotel's figures stand apart: a failed read leaves them unset and the rest is still shown.
            try {
                if (hotel) answer.hotel = hotel();
            } catch (...) {
                answer.hotel.reset();
            }
            return answer;
        },
        [this, ticket](ActionOutcome<DashboardAnswer> outcome) {
            --running_;
            if (!shownOnce_) answeredUnseen_ = true;
            if (ticket != latest_) return;
            const bool failed = !outcome.value || outcome.value->failed;
            // A failed load keeps what was shown; on the first load the banner stays hidden.
            if (!failed && outcome.value->pendingRead) pendingEinvoices_ = outcome.value->pending;
            loading_ = false;
            applyHotelFigures(outcome.value ? outcome.value->hotel : std::nullopt);
            applyFigures(failed || !outcome.value ? std::nullopt : outcome.value->figures, failed);
            redraw();
        });
}

void HomeDashboard::redraw() {
    skeleton_->setVisible(loading_);
    scroll_->setVisible(!loading_);
    if (banner_) {
        banner_->deleteLater();
        banner_ = nullptr;
    }
    if (loading_ || pendingEinvoices_ < 1) return;
    QPointer<HomeDashboard> self(this);
    banner_ = new EinvoiceBacklogBanner(pendingEinvoices_, bannerIcon_, [self] {
        if (self && self->sources_.openQueue) self->sources_.openQueue(self);
    });
    bannerSlot_->layout()->addWidget(banner_);
}

// ---------------------------------------------------------------- the figure grid

DashboardTileGrid::DashboardTileGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard-tiles"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardTileGrid::setTiles(const std::vector<DashboardTile>& tiles) {
    // The old tiles go at once: a tile waiting for its deferred delete would still be drawn.
    for (KpiTile* t : tiles_) delete t;
    tiles_.clear();
    for (const DashboardTile& t : tiles) {
        auto* tile = new KpiTile(t.title, t.value, t.icon, QColor(QString::fromStdString(t.colour)), t.suffix, this);
        tile->setProperty("figure", QString::fromStdString(t.key));
        // What the figure leaves out, small under it (the sales before the day's returns).
        if (!t.note.empty())
            if (auto* column = qobject_cast<QVBoxLayout*>(tile->layout())) {
                auto* note = new QLabel(trq(t.note), tile);
                note->setObjectName(QStringLiteral("kpi-note"));
                note->setStyleSheet(QStringLiteral("font-size:9pt;"));
                setTextTone(note, Tone::muted);
                column->insertWidget(std::max(0, column->count() - 1), note);
            }
        tile->show();
        tiles_.push_back(tile);
    }
    place();
    updateGeometry();
}

int DashboardTileGrid::heightForWidth(int width) const {
    const int cols = SalesDashboardState::gridColumns(width);
    const int tileWidth = (width - 10 * (cols - 1)) / cols;
    const int tileHeight = tileWidth * 2 / 5;
    const int rows = (static_cast<int>(tiles_.size()) + cols - 1) / cols;
    return rows == 0 ? 0 : rows * tileHeight + (rows - 1) * 10;
}

QSize DashboardTileGrid::sizeHint() const { return {230, heightForWidth(width() > 0 ? width() : 230)}; }

void DashboardTileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void DashboardTileGrid::place() {
    const int width = this->width();
    columns_ = SalesDashboardState::gridColumns(width);
    const int tileWidth = (width - 10 * (columns_ - 1)) / columns_;
    const int tileHeight = tileWidth * 2 / 5;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const int row = static_cast<int>(i) / columns_, col = static_cast<int>(i) % columns_;
        int x = col * (tileWidth + 10);
        if (rtl) x = width - x - tileWidth;
        tiles_[i]->setGeometry(x, row * (tileHeight + 10), tileWidth, tileHeight);
    }
}

// ---------------------------------------------------------------- the sales dashboard

SalesDashboard::SalesDashboard(SalesDashboardSources sources, QWidget* parent)
    : HomeDashboard(std::move(sources), true, parent), state_(sources_.settings, sources_.may) {
    setObjectName(QStringLiteral("SalesDashboard"));
    auto* header = new QWidget;
    auto* headerCol = new QVBoxLayout(header);
    headerCol->setContentsMargins(0, 0, 0, 0);
    overdueSlot_ = new QWidget(header);
    auto* overdueLayout = new QVBoxLayout(overdueSlot_);
    overdueLayout->setContentsMargins(0, 0, 0, 0);
    headerCol->addWidget(overdueSlot_);
    auto* row = new QWidget(header);
    auto* welcomeRow = new QHBoxLayout(row);
    welcomeRow->setContentsMargins(0, 0, 0, 0);
    // "أهلاً" is translated, then the whole greeting with the name.
    const std::string greeting = tesvar::tr("أهلاً") + (sources_.userName.empty() ? "" : " " + sources_.userName);
    auto* welcome = new QLabel(trq(greeting), row);
    welcome->setObjectName(QStringLiteral("dashboard-welcome"));
    welcome->setStyleSheet(QStringLiteral("font-weight: bold;"));
    welcomeRow->addWidget(welcome);
    // The date reads left to right inside the right-to-left row.
    auto* date = new QLabel(QString::fromStdString(isolateLeftToRight(sources_.today ? sources_.today() : std::string())), row);
    setTextTone(date, Tone::muted);
    welcomeRow->addWidget(date);
    welcomeRow->addStretch(1);
    QToolButton* refresh = makeRefreshButton(row);
    refresh->setToolTip(trq("تحديث"));
    welcomeRow->addWidget(refresh);
    headerCol->addWidget(row);

    auto* body = new QWidget;
    bodyLayout_ = new QVBoxLayout(body);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(14);
    if (QWidget* shortcuts = buildShortcuts(body)) bodyLayout_->addWidget(shortcuts);
    grid_ = new DashboardTileGrid(body);
    bodyLayout_->addWidget(grid_);
    if (QWidget* clinic = buildClinicPanel()) bodyLayout_->addWidget(clinic);
    topSlot_ = new QWidget(body);
    auto* topLayout = new QVBoxLayout(topSlot_);
    topLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->addWidget(topSlot_);

    // The modules in use: chips in each module's colour, not tappable.
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 8, 8);
    for (AppModule m : state_.activeModules()) {
        const QColor c = colourOf(m);
        auto* chip = new QLabel(trq(std::string(moduleInfoFor(m).title)), chips);
        chip->setObjectName(QStringLiteral("module-chip"));
        chip->setStyleSheet(QStringLiteral("QLabel { color:%1; background:%2; border:1px solid %3; border-radius:10px; padding:2px 10px; }")
                                .arg(cssColor(c), cssColor(withOpacity(c, 0.10)), cssColor(withOpacity(c, 0.45))));
        flow->addWidget(chip);
    }
    modulesSection_ = new SectionCard("الوحدات المفعّلة", chips, kNeutralAccent, {}, 10, body);
    modulesSection_->setObjectName(QStringLiteral("dashboard-modules"));
    bodyLayout_->addWidget(modulesSection_);

    finish(header, false, body);
    redrawFigures();
    // The hotel or the property module makes the shell build the operations dashboard instead; a sales
    // dashboard that is built always starts its load.
    load();
}

QWidget* SalesDashboard::buildShortcuts(QWidget* parent) {
    std::vector<QuickShortcut> entries = quickShortcutsFor(sources_.settings, sources_.may);
    // A shortcut shows only once the registry builds its screen.
    std::erase_if(entries, [this](const QuickShortcut& s) {
        return !sources_.canBuild || !sources_.canBuild(ScreenRef{s.screen, s.args});
    });
    if (entries.empty()) return nullptr;
    auto* content = new QWidget;
    auto* flow = new FlowLayout(content, 10, 10);
    for (const QuickShortcut& s : entries) {
        const QColor c = colourOf(s.module);
        auto* button = new ShortcutButton(content);
        button->setObjectName(QStringLiteral("quick-shortcut"));
        button->setToolTip(trq(s.title));
        button->setStyleSheet(QStringLiteral("QPushButton#quick-shortcut { border:1px solid %1; border-radius:6px; }")
                                  .arg(cssColor(withOpacity(c, 0.45))));
        // Icon, the title on at most two lines, and the key chip at the end.
        auto* inside = new QHBoxLayout(button);
        inside->setContentsMargins(8, 4, 8, 4);
        inside->setSpacing(6);
        auto* icon = new QLabel(button);
        icon->setPixmap(kitIcon(s.icon, c).pixmap(21, 21));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(icon);
        auto* title = new QLabel(trq(s.title), button);
        title->setObjectName(QStringLiteral("quick-shortcut-title"));
        title->setWordWrap(true);
        // Measured in the font the program's look gives the label, not the one it was made with: a title of
        // two lines must fit the button whole, and the button grows to hold two lines of that font.
        title->ensurePolished();
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2);
        button->setTitle(title);
        title->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(c)));
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(title, 1);
        const std::string keys = s.keysText(sources_.settings);
        if (!keys.empty()) {
            auto* chip = new QLabel(QString::fromStdString(isolateLeftToRight(keys)), button);
            chip->setObjectName(QStringLiteral("quick-shortcut-keys"));
            chip->setStyleSheet(QStringLiteral("QLabel { color:%1; background:%2; border-radius:4px; padding:1px 4px; font-size:9pt; }")
                                    .arg(cssColor(c), cssColor(withOpacity(c, 0.12))));
            chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            inside->addWidget(chip);
        }
        QPointer<SalesDashboard> self(this);
        const QuickShortcut entry = s;
        connect(button, &QPushButton::clicked, this, [self, entry] {
            if (!self || !self->sources_.openTab) return;
            self->sources_.openTab(self, entry.tabKey, entry.title, moduleColorText(entry.module),
                                   ScreenRef{entry.screen, entry.args});
        });
        flow->addWidget(button);
        shortcuts_.emplace_back(s.title, button);
    }
    shortcutsSection_ = new SectionCard("اختصارات سريعة", content, kNeutralAccent, {}, 10, parent);
    shortcutsSection_->setObjectName(QStringLiteral("dashboard-shortcuts"));
    return shortcutsSection_;
}

void SalesDashboard::applyFigures(const std::optional<SalesDashboardData>& figures, bool failed) {
    if (figures) state_.setData(*figures);
    else if (failed) state_.loadFailed();
    redrawFigures();
}

void SalesDashboard::redrawFigures() {
    grid_->setTiles(state_.tiles());

    if (overdue_) {
        overdue_->hide();
        overdue_->deleteLater();
        overdue_ = nullptr;
    }
    if (state_.showOverdueBanner()) {
        auto* banner = new QFrame(overdueSlot_);
        banner->setObjectName(QStringLiteral("overdue-banner"));
        banner->setStyleSheet(QStringLiteral("#overdue-banner { background:%1; border:1px solid %2; border-radius:8px; } QLabel { color:%3; }")
                                  .arg(cssColor(withOpacity(kDashboardRed, 0.08)), cssColor(withOpacity(kDashboardRed, 0.5)),
                                       cssColor(kDashboardRed)));
        auto* row = new QHBoxLayout(banner);
        auto* icon = new QLabel(banner);
        icon->setPixmap(kitIcon("alert-triangle", kDashboardRed).pixmap(22, 22));
        row->addWidget(icon);
        auto* text = new QLabel(QString::fromStdString(state_.overdueText()), banner);
        text->setObjectName(QStringLiteral("overdue-text"));
        row->addWidget(text, 1);
        const ScreenRef due{"DueInstalmentsScreen", {}};
        if (sources_.canBuild && sources_.canBuild(due)) {
            auto* follow = new QPushButton(kitIcon("calendar-due", QColor(Qt::white)), trq("متابعتها"), banner);
            follow->setObjectName(QStringLiteral("overdue-follow"));
            follow->setStyleSheet(QStringLiteral("QPushButton { background:%1; color:white; border-radius:6px; padding:4px 12px; }")
                                      .arg(cssColor(kDashboardRed)));
            QPointer<SalesDashboard> self(this);
            connect(follow, &QPushButton::clicked, this, [self, due] {
                if (self && self->sources_.openTab)
                    self->sources_.openTab(self, kDueInstalmentsTabKey, kDueInstalmentsTabTitle,
                                           moduleColorText(AppModule::installments), due);
            });
            row->addWidget(follow);
        }
        overdueSlot_->layout()->addWidget(banner);
        overdue_ = banner;
    }

    if (topSection_) {
        topSection_->hide();
        topSection_->deleteLater();
        topSection_ = nullptr;
    }
    if (!state_.showTopItems()) return;
    const QColor sales = colourOf(AppModule::sales);
    QWidget* content = nullptr;
    const Rows& rows = state_.data().topItems;
    if (rows.empty()) {
        content = new EmptyStateView("لا توجد مبيعات مسجّلة بعد", "inbox");
        content->setMinimumHeight(120);
    } else {
        std::vector<std::vector<QWidget*>> cells;
        for (const Row& r : rows) {
            std::vector<QWidget*> line;
            const auto texts = state_.topItemCells(r);
            for (std::size_t i = 0; i < texts.size(); ++i) {
                auto* label = new QLabel(QString::fromStdString(texts[i]));
                if (i == 4) label->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(r.number("profit") < 0 ? kDashboardRed : kDashboardGreen)));
                line.push_back(label);
            }
            cells.push_back(std::move(line));
        }
        std::vector<int> weights{2, 4, 2, 2};
        if (state_.showProfit()) weights.push_back(2);
        content = new WeightedTable(state_.topItemColumns(), std::move(cells), sales, {}, weights);
        content->setObjectName(QStringLiteral("top-items-table"));
        content->setMinimumHeight(40 + 34 * static_cast<int>(rows.size()));
    }
    topSection_ = new SectionCard("أعلى المواد مبيعاً", content, sales, {}, 8, topSlot_);
    topSection_->setObjectName(QStringLiteral("dashboard-top-items"));
    topSlot_->layout()->addWidget(topSection_);
}

// ---------------------------------------------------------------- the operations dashboard

std::string HomeOperationsDashboard::greetingFor(int hour) { return dashboardGreeting(hour); }

HomeOperationsDashboard::HomeOperationsDashboard(SalesDashboardSources sources, QWidget* parent)
    : HomeDashboard(std::move(sources), false, parent) {
    setObjectName(QStringLiteral("HomeOperationsDashboard"));
    auto* band = new QFrame;
    band->setObjectName(QStringLiteral("operations-greeting"));
    const QColor hotel(QString::fromStdString(sources_.hotelColour));
    const QColor property(QString::fromStdString(sources_.propertyColour));
    auto mix = [](int a, int b) { return a + (b - a) * 6 / 10; };
    const QColor end(mix(hotel.red(), property.red()), mix(hotel.green(), property.green()), mix(hotel.blue(), property.blue()));
    // The gradient runs from the start edge: from the right in right-to-left layout.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    band->setStyleSheet(QStringLiteral("QFrame#operations-greeting { border-radius: 12px; background: qlineargradient(x1:%3, y1:0,"
                                       " x2:%4, y2:0, stop:0 %1, stop:1 %2); } QLabel { color: white; }")
                            .arg(hotel.name(), end.name(), rtl ? "1" : "0", rtl ? "0" : "1"));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(space(4), space(3), space(4), space(3));
    auto* icon = new QLabel(band);
    icon->setPixmap(kitIcon("building", QColor(Qt::white)).pixmap(28, 28));
    row->addWidget(icon);
    auto* lines = new QVBoxLayout;
    // The greeting in the interface language; the user's name as written.
    auto* greeting = new QLabel(QString::fromStdString(tesvar::tr(greetingFor(sources_.hour ? sources_.hour() : 0)) + "  " +
                                                       sources_.userName),
                                band);
    greeting->setObjectName(QStringLiteral("operations-greeting-text"));
    greeting->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lines->addWidget(greeting);
    auto* company = new QLabel(sources_.companyName.empty() ? trq("منشأتي") : QString::fromStdString(sources_.companyName), band);
    company->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    lines->addWidget(company);
    row->addLayout(lines, 1);
    QToolButton* refresh = makeRefreshButton(band);
    refresh->setToolTip(trq("تحديث"));
    row->addWidget(refresh);

    auto* body = new QWidget;
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    bodyCol->setSpacing(14);
    auto* strip = new QWidget(body);
    auto* flow = new FlowLayout(strip, 10, 10);
    for (const DashboardAction& a : dashboardActionsFor(sources_.settings, sources_.may)) {
        const bool page = !a.screen.empty();
        // An action shows once what it opens is registered.
        if (page ? !(sources_.canBuild && sources_.canBuild(ScreenRef{a.screen, {}}))
                 : !(sources_.hasDialog && sources_.hasDialog(a.dialog)))
            continue;
        const QColor c = colourOf(a.module);
        auto* tile = new QToolButton(strip);
        tile->setObjectName(QStringLiteral("dashboard-action"));
        tile->setFixedSize(128, 92);
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setIcon(kitIcon(a.icon, c));
        tile->setIconSize(QSize(23, 23));
        tile->setStyleSheet(QStringLiteral("QToolButton { border:1px solid %1; border-radius:10px; } QToolButton:hover { background:%2; }")
                                .arg(cssColor(withOpacity(c, 0.35)), cssColor(withOpacity(c, 0.12))));
        tile->setText(tileLabel(trq(a.label), tile->fontMetrics(), tile->width() - 16));
        QPointer<HomeOperationsDashboard> self(this);
        const DashboardAction action = a;
        connect(tile, &QToolButton::clicked, this, [self, action, page] {
            if (!self) return;
            if (page) {
                if (self->sources_.openTab)
                    self->sources_.openTab(self, action.section + "/" + action.pageTitle, action.pageTitle,
                                           moduleColorText(action.module), ScreenRef{action.screen, {}});
                return;
            }
            // A dialog that created something refreshes the figures; a cancelled one changes nothing.
            if (self->sources_.runDialog && self->sources_.runDialog(self, action) && self) self->refreshDashboard();
        });
        flow->addWidget(tile);
        actions_.emplace_back(a.label, tile);
    }
    strip->setVisible(!actions_.empty());
    bodyCol->addWidget(strip);
    if (QWidget* clinic = buildClinicPanel()) bodyCol->addWidget(clinic);
    const auto& settings = sources_.settings;
    const bool hotelPanel = canUseModuleFeature(settings, sources_.may, AppModule::hotel, "hotel.view");
    const bool propertyPanel = canUseModuleFeature(settings, sources_.may, AppModule::property, "property.view");
    // The hotel slot: filled by each load that read the hotel's figures, asked for only with the right.
    if (hotelPanel) {
        hotelSlot_ = new QWidget(body);
        hotelSlot_->setObjectName(QStringLiteral("operations-hotel-slot"));
        auto* slotLayout = new QVBoxLayout(hotelSlot_);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        bodyCol->addWidget(hotelSlot_);
    } else {
        sources_.loadHotelToday = nullptr;
    }
    if (propertyPanel && sources_.loadPropertyFigures) {
        propertySlot_ = new QWidget(body);
        propertySlot_->setObjectName(QStringLiteral("property-slot"));
        auto* slotColumn = new QVBoxLayout(propertySlot_);
        slotColumn->setContentsMargins(0, 0, 0, 0);
        bodyCol->addWidget(propertySlot_);
    }
    if (!hotelPanel && !propertyPanel) {
        noRight_ = new QLabel(trq("لا صلاحية على الفندق أو الأبنية"), body);
        noRight_->setObjectName(QStringLiteral("operations-no-right"));
        noRight_->setAlignment(Qt::AlignCenter);
        setTextTone(noRight_, Tone::muted);
        bodyCol->addWidget(noRight_);
    }
    finish(band, true, body);
    // The first load waits for the first frame.
    QTimer::singleShot(0, this, [this] { load(); });
}

void HomeOperationsDashboard::loadPropertyPanel() {
    if (!propertySlot_) return;
    const int ticket = ++propertyTicket_;
    QPointer<HomeOperationsDashboard> self(this);
    runWithFeedback(this, sources_.loadPropertyFigures, {},
                    std::function<void(std::optional<PropertyFigures>)>([self, ticket](std::optional<PropertyFigures> figures) {
                        // A failed read leaves the panel as it was.
                        if (!self || ticket != self->propertyTicket_ || !figures) return;
                        QLayout* column = self->propertySlot_->layout();
                        while (QLayoutItem* item = column->takeAt(0)) {
                            if (QWidget* w = item->widget()) w->deleteLater();
                            delete item;
                        }
                        auto* panel = new PropertyPanel(*figures, [self](std::int64_t leaseId) {
                            if (!self || !self->sources_.openLease) return;
                            // The figures are read again once the card closes, whatever was done in it.
                            self->sources_.openLease(self, leaseId, [self] {
                                if (self) self->loadPropertyPanel();
                            });
                        });
                        column->addWidget(panel);
                        ++self->propertyLoads_;
                    }));
}

void HomeOperationsDashboard::applyHotelFigures(const std::optional<HotelTodayFigures>& figures) {
    // A failed read keeps the panel that was shown.
    if (!hotelSlot_ || !figures) return;
    if (hotelPanel_) hotelPanel_->deleteLater();
    QPointer<HomeOperationsDashboard> self(this);
    hotelPanel_ = new HotelTodayPanel(*figures, sources_.hotelColour, [self](std::int64_t reservationId) {
        if (!self || !self->sources_.openHotelStay) return;
        // The stay's page is a full page over the window; the figures load again once it is closed.
        self->sources_.openHotelStay(self, reservationId, [self] {
            if (self) self->refreshDashboard();
        });
    });
    hotelSlot_->layout()->addWidget(hotelPanel_);
}

}  // namespace tesvar
