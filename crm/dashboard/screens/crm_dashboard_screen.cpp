/*
 * Shows the dashboard as a scrolling page of figure tiles, funnel bars and an optional tasks
 * panel, all built once by the constructor. After that, data moves one way: a picked date or a
 * refresh leads to reload(), which takes a load ticket and reads on a worker, and an accepted
 * answer lands in state_, from which draw() rewrites the labels and rebuilds the funnel rows. The
 * label maps filled by buildTiles() tie figure keys to widgets, so they must be complete before
 * the first draw(). Without the right the constructor stops early and the widget pointers stay
 * null.
 */
#include "crm/dashboard/screens/crm_dashboard_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

#include "access/context/service_context.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "crm/screens/crm_file_button.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Marks a figure that needs attention: slow first contact, uncontacted leads or late complaints.
// The other values take kCrmColour.
const QColor kCrmDashboardRed(0xD3, 0x2F, 0x2F);  // red 700

// The key serves twice: it names the figure and indexes values_ and seconds_.
struct CrmTileDef {
    const char* key;
    const char* label;
    const char* icon;
};
// Array order is the order on the page. draw() looks up its tiles with at(), so removing or
// renaming a key here without changing draw() makes it throw std::out_of_range. The figures
// tasks_overdue, complaints_late and nps_count have no tile; they appear as second lines under a
// related one.
constexpr std::array<CrmTileDef, 10> kCrmDashboardTiles = {{{"leads", "مسجلون في الفترة", "user-plus"},
                                                            {"conversion", "نسبة التحويل", "trending-up"},
                                                            {"response_hours", "متوسط أول تواصل", "clock-hour-4"},
                                                            {"uncontacted", "لم يُتواصل معهم", "alert-circle"},
                                                            {"new_patients", "مرضى جدد", "user-check"},
                                                            {"tasks_today", "مهام اليوم", "list-check"},
                                                            {"complaints_open", "شكاوى مفتوحة", "alert-triangle"},
                                                            {"nps", "صافي المروّجين", "chart-pie"},
                                                            {"campaign_revenue", "إيراد الحملات", "coins"},
                                                            {"no_show_rate", "عدم الحضور", "calendar-event"}}};

// A missing figure reads as 0, as in dashboardFigureText, so the colour tests and the printed text
// agree before the first load.
double crmFigure(const CrmDashboardFigures& figures, const std::string& key) {
    const auto found = figures.find(key);
    return found == figures.end() ? 0.0 : found->second;
}

// One funnel bar: its share of the row's width, 18 high with rounded corners, at 70 % of the stage colour.
class CrmFunnelBarView : public QWidget {
public:
    CrmFunnelBarView(double share, QColor colour) : share_(share), colour_(std::move(colour)) {
        setFixedHeight(18);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // The bar grows from the edge where the row begins. At a width of 400 and a share of 0.25 it
    // is 100 wide, starting at x = 300 in a right-to-left layout and at 0 otherwise. A share of 0
    // paints nothing.
    void paintEvent(QPaintEvent*) override {
        if (share_ <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal w = width() * share_;
        const qreal x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
        QPainterPath path;
        path.addRoundedRect(QRectF(x, 0, w, height()), 4, 4);
        QColor fill = colour_;
        fill.setAlphaF(0.7);
        painter.fillPath(path, fill);
    }

private:
    double share_;
    QColor colour_;
};

// The style is bound to the object name, so the border stays on the card and is not inherited by
// the frames and labels inside it. The card comes without a parent: the caller must put it in a
// layout or delete it.
QFrame* crmDashboardCard() {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("crmDashboardCard"));
    card->setStyleSheet(QStringLiteral("QFrame#crmDashboardCard { border: 1px solid %1; border-radius: 8px; }")
                            .arg(dividerColor(false).name()));
    return card;
}

}  // namespace

// state_ takes its first period from context_.today(), so context_ has to be initialised before
// it, which the member order in the class ensures.
CrmDashboardScreen::CrmDashboardScreen(CrmContext context, CrmTasksPanelFactory tasksPanel, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), state_(context_.today()) {
    setWindowTitle(trq(std::string(kCrmDashboardTitle)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Leaving here keeps funnelRows_ and both date buttons null and the label maps empty. draw()
    // must therefore not run on such a page; reload() repeats the check for that reason.
    if (!context_.allowed(kCrmDashboardRight)) {
        outer->addWidget(new EmptyStateView(missingRightText(kCrmDashboardRight), "lock"));
        return;
    }

    fromButton_ = new DatePickButton("من", QString::fromStdString(state_.start()),
                                     [this](QString day) { setStart(day.toStdString()); });
    toButton_ = new DatePickButton("إلى", QString::fromStdString(state_.end()),
                                   [this](QString day) { setEnd(day.toStdString()); });
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    outer->addWidget(new PageHeaderBar(std::string(kCrmDashboardTitle), {fromButton_, toButton_, refresh}, kCrmColour));

    auto* scroll = new QScrollArea;
    // Lets the page follow the width of the view, so the tiles can wrap again when the window is
    // resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto* tiles = new QWidget;
    buildTiles(tiles);
    column->addWidget(tiles);

    auto* funnel = crmDashboardCard();
    auto* funnelLayout = new QVBoxLayout(funnel);
    auto* funnelTitle = new QLabel(trq("قمع المحتملين في الفترة"));
    setTextTone(funnelTitle, Tone::normal, true);
    funnelLayout->addWidget(funnelTitle);
    // The rows have a layout of their own, so draw() can empty it without touching the title
    // above.
    funnelRows_ = new QVBoxLayout;
    funnelLayout->addLayout(funnelRows_);
    column->addWidget(funnel);

    // The panel is built once, here; the dashboard's own reloads never touch it.
    if (tasksPanel) {
        auto* card = crmDashboardCard();
        card->setFixedHeight(420);
        auto* cardLayout = new QVBoxLayout(card);
        // The panel keeps the callback and may call it when the screen is already going away; the
        // guarded pointer turns such a call into nothing.
        QPointer<CrmDashboardScreen> self(this);
        panel_ = tasksPanel(card, [self] {
            if (self) self->reload();
        });
        if (panel_) {
            cardLayout->addWidget(panel_);
            column->addWidget(card);
        } else {
            // The card is in no layout yet and has no parent, so nothing else would free it. Its
            // own layout goes with it.
            delete card;
        }
    }
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    // Drawn once from the empty state, so zeros and empty bars stand on the page until an answer
    // arrives, and remain if the first load fails.
    draw();
    reload();
}

void CrmDashboardScreen::buildTiles(QWidget* host) {
    auto* flow = new FlowLayout(host, 10, 10);
    for (const CrmTileDef& def : kCrmDashboardTiles) {
        auto* tile = crmDashboardCard();
        tile->setFixedSize(200, 96);
        auto* layout = new QVBoxLayout(tile);
        layout->setSpacing(2);
        auto* top = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon(def.icon, kCrmColour).pixmap(20, 20));
        auto* label = new QLabel(trq(def.label));
        label->setWordWrap(true);
        setTextTone(label, Tone::muted);
        top->addWidget(icon);
        top->addWidget(label, 1);
        layout->addLayout(top);
        // Every figure from the interface's edge: a bare number was drawn from the other edge, unlike «2.5 س».
        QLabel* value = kitLabel(LabelRole::valueLine, QStringLiteral("0"));
        QFont font = value->font();
        font.setPointSizeF(font.pointSizeF() * 1.6);
        font.setBold(true);
        value->setFont(font);
        layout->addWidget(value);
        // Each tile gets a second line, hidden until draw() has a text for it.
        auto* second = new QLabel;
        setTextTone(second, Tone::muted);
        second->setVisible(false);
        layout->addWidget(second);
        values_[def.key] = value;
        seconds_[def.key] = second;
        flow->addWidget(tile);
    }
}

// The button is updated as well, so a date set from code shows like a picked one. The null check
// covers the page without the right, where the period changes but no load starts.
void CrmDashboardScreen::setStart(const std::string& start) {
    state_.setStart(start);
    if (fromButton_) fromButton_->setDate(QString::fromStdString(start));
    reload();
}

void CrmDashboardScreen::setEnd(const std::string& end) {
    state_.setEnd(end);
    if (toButton_) toButton_->setDate(QString::fromStdString(end));
    reload();
}

// Overlapping calls are allowed: each starts a load of its own and none is cancelled. A call
// without the right is not counted in loadsStarted_.
void CrmDashboardScreen::reload() {
    if (!context_.allowed(kCrmDashboardRight)) return;
    ++loadsStarted_;
    // Taken before the work is handed over, so tickets follow the order of the requests and not
    // the order in which the answers arrive.
    const unsigned ticket = state_.beginLoad();
    // Context and dates are captured by value: the worker never reads the screen's state, and a
    // date picked meanwhile affects only the next load.
    std::function<CrmDashboardData()> work = [context = context_, start = state_.start(), end = state_.end()] {
        return loadCrmDashboard(context, start, end);
    };
    // If the period is changed twice quickly and the first answer comes last, finishLoad() refuses
    // it and the page is not redrawn; loadFinished is still emitted.
    runInBackground<CrmDashboardData>(this, std::move(work), [this, ticket](ActionOutcome<CrmDashboardData> outcome) {
        // A failed load (no company open, a read error) leaves the previous figures and says nothing.
        if (state_.finishLoad(ticket, std::move(outcome.value)) && outcome.ok()) draw();
        emit loadFinished();
    });
}

// Reads only state_, so it can be repeated at will. Tiles are updated in place, while the funnel
// rows are thrown away and built anew.
void CrmDashboardScreen::draw() {
    const CrmDashboardFigures& f = state_.figures();
    const auto show = [this](const std::string& key, const std::string& text, bool red) {
        QLabel* value = values_.at(key);
        value->setText(QString::fromStdString(text));
        value->setStyleSheet(QStringLiteral("color: %1;").arg((red ? kCrmDashboardRed : kCrmColour).name()));
    };
    // An empty text hides the line, so a note from an earlier period does not linger when its
    // count falls to 0.
    const auto second = [this](const std::string& key, const std::string& text) {
        QLabel* line = seconds_.at(key);
        line->setText(trq(text));
        line->setVisible(!text.empty());
    };
    show("leads", dashboardFigureText(f, "leads"), false);
    show("conversion", dashboardFigureText(f, "conversion", 1) + "%", false);
    // Red on the figure as shown: 4.0 hours is not late, 4.1 is.
    const double hours = roundTo(crmFigure(f, "response_hours"), 1);
    // The colour is tested on the rounded value: 4.04 shows as 4.0 and keeps the normal colour,
    // 4.06 shows as 4.1 in red.
    show("response_hours", dashboardFigureText(f, "response_hours", 1) + " " + tesvar::tr("crm.dashboard", "س"), hours > 4);
    show("uncontacted", dashboardFigureText(f, "uncontacted"), crmFigure(f, "uncontacted") > 0);
    show("new_patients", dashboardFigureText(f, "new_patients"), false);
    show("tasks_today", dashboardFigureText(f, "tasks_today"), false);
    second("tasks_today", crmFigure(f, "tasks_overdue") > 0 ? "منها متأخرة " + dashboardFigureText(f, "tasks_overdue") : "");
    // The number counts the open complaints but the colour depends on the late ones: 5 open with
    // none late is not red, 5 open with 1 late is.
    show("complaints_open", dashboardFigureText(f, "complaints_open"), crmFigure(f, "complaints_late") > 0);
    second("complaints_open", crmFigure(f, "complaints_late") > 0 ? "متأخرة " + dashboardFigureText(f, "complaints_late") : "");
    show("nps", dashboardFigureText(f, "nps", 1), false);
    // The count after a colon needs no agreement with its noun ("من 4 تقييم" read wrong).
    second("nps", "عدد التقييمات: " + dashboardFigureText(f, "nps_count"));
    show("campaign_revenue", formatAmount(crmFigure(f, "campaign_revenue")), false);
    show("no_show_rate", dashboardFigureText(f, "no_show_rate", 1) + "%", false);

    // takeAt() hands the item to the caller, and deleting an item does not delete its widget, so
    // both are freed here. The widget has to be fetched before its item goes.
    while (QLayoutItem* item = funnelRows_->takeAt(0)) {
        if (QWidget* w = item->widget()) delete w;
        delete item;
    }
    // Cleared along with the rows, so funnelShares() describes the bars now on the page.
    shares_.clear();
    const std::vector<CrmFunnelBar> bars = crmFunnelBars(state_.funnel());
    // 110 wide, or as wide as the longest label needs (English labels run longer), the same for every row.
    int labelWidth = 110;
    // The widest label is found before any row is built. With labels of one width and counts of
    // one width, the bars share the same start and full length and can be compared by eye.
    for (const CrmFunnelBar& bar : bars) labelWidth = std::max(labelWidth, fontMetrics().horizontalAdvance(trq(bar.label)) + 8);
    for (const CrmFunnelBar& bar : bars) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto* label = new QLabel(trq(bar.label));
        label->setFixedWidth(labelWidth);
        line->addWidget(label);
        // The stretch gives the bar all the width left between label and count; its share is taken
        // of that width, not of the whole row. The alpha of bar.color has no effect, since
        // painting sets its own.
        line->addWidget(new CrmFunnelBarView(bar.share, QColor::fromRgba(bar.color)), 1);
        auto* count = new QLabel(QString::number(bar.count));
        count->setFixedWidth(50);
        count->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
        line->addWidget(count);
        funnelRows_->addWidget(row);
        shares_.push_back(bar.share);
    }
}

// Null for a key without a tile, and for every key on a page without the right.
QLabel* CrmDashboardScreen::tileValue(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : found->second;
}

// A label returned here may be hidden: it exists for each tile, whether or not there is a second
// line to show.
QLabel* CrmDashboardScreen::tileSecondLine(const std::string& key) const {
    const auto found = seconds_.find(key);
    return found == seconds_.end() ? nullptr : found->second;
}

// The shares of the last draw(), as a copy; empty on a page without the right, where nothing is
// drawn.
std::vector<double> CrmDashboardScreen::funnelShares() const { return shares_; }

}  // namespace tesvar
