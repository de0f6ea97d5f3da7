/*
 * Shows the clinic panel from one background load at a time that counts. reload() runs
 * sources_.load on a worker, hands the outcome to state_, and draw() then rebuilds everything
 * under body_ from that state alone. The tiles sit in grids that work out their own geometry on
 * each resize, while the two cards below them are only turned between a row and a column by
 * placeCards(). tiles_, grids_ and cards_ point into the widgets of the last draw(), so a pointer
 * taken from them must not be kept across a reload.
 */
#include "health/reports/screens/clinic_dashboard_view.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/shown_again.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// In pixels, and used by both heightForWidth() and resizeEvent() of the grid, which must agree.
constexpr int kClinicTileGap = 8;
// Width divided by height, cut to whole pixels: a tile 200 wide is 76 high. The tiles get the same
// ratio in their look.
constexpr double kClinicTileRatio = 2.6;

// The seven bars of the week chart, drawn in a 150-pixel band.
class ClinicWeekBars : public QWidget {
public:
    // The chart is borrowed and read at every paint, so it must outlive this widget.
    ClinicWeekBars(const VisitsWeekChart* chart, QColor colour) : chart_(chart), colour_(colour) {
        setObjectName(QStringLiteral("clinicWeekBars"));
        setFixedHeight(150);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& series = chart_->series();
        // An empty series would make the slot width below a division by zero.
        if (series.empty()) return;
        const std::vector<double> heights = chart_->barHeights();
        const int n = static_cast<int>(series.size());
        // Whole pixels per day: 300 wide with seven days gives slots of 42 and bars of 21, and the
        // 6 pixels left over stay at the right edge.
        const int slot = width() / n;
        const int barWidth = std::max(8, slot / 2);
        // The 18 pixels below the baseline hold the day text. At 150 high the baseline is 132, so
        // a bar of up to 116 still leaves the 16 pixels its count needs above it.
        const int baseline = height() - 18;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QFont bold = font();
        bold.setBold(true);
        for (int i = 0; i < n; ++i) {
            // Oldest day first in the reading direction.
            const int column = rtl ? n - 1 - i : i;
            const int centre = column * slot + slot / 2;
            const int h = static_cast<int>(heights[static_cast<std::size_t>(i)]);
            QColor fill = colour_;
            // The last entry is drawn strongest, which is right only while the series runs oldest
            // first.
            fill.setAlphaF(i == n - 1 ? 0.9 : 0.45);
            p.fillRect(QRect(centre - barWidth / 2, baseline - h, barWidth, h), fill);
            p.setPen(palette().color(QPalette::WindowText));
            p.setFont(bold);
            p.drawText(QRect(centre - slot / 2, baseline - h - 16, slot, 15), Qt::AlignCenter,
                       QString::number(series[static_cast<std::size_t>(i)].visits));
            p.setFont(font());
            const std::string& day = series[static_cast<std::size_t>(i)].day;
            // Drops the first five characters, so "yyyy-MM-dd" is shown as "MM-dd"; a shorter text
            // is shown whole.
            p.drawText(QRect(centre - slot / 2, baseline + 2, slot, 15), Qt::AlignCenter,
                       QString::fromStdString(day.size() > 5 ? day.substr(5) : day));
        }
    }

private:
    const VisitsWeekChart* chart_;
    QColor colour_;
};

}  // namespace

// A name outside the table is no error: "clinic" itself has no entry and gets the clinic's colour
// through the fallback.
QColor clinicTileColour(const std::string& name, const QColor& clinicColour) {
    static const std::map<std::string, QColor> palette = {
        {"orange", kSoonMarkColor},             {"green", kReadyMarkColor},              {"indigo", QColor(0x39, 0x49, 0xAB)},
        {"blueGrey", kQuietMarkColor},          {"brickRed", QColor(0xB0, 0x41, 0x3E)},  {"teal", kSettledMarkColor},
        {"purple", QColor(0x8E, 0x24, 0xAA)},   {"brown", QColor(0x6D, 0x4C, 0x41)},     {"deepOrange", QColor(0xF4, 0x51, 0x1E)},
    };
    const auto it = palette.find(name);
    return it == palette.end() ? clinicColour : it->second;
}

// Keys are the figureKey of the tiles. A figure added without an entry here still gets a tile,
// with the general chart icon.
std::string clinicTileIcon(const std::string& figureKey) {
    static const std::map<std::string, std::string> icons = {
        {"my_visits", "stethoscope"},      {"my_waiting", "hourglass"},      {"my_done", "clock-check"},
        {"visits", "stethoscope"},         {"waiting", "hourglass"},         {"with_doctor", "user-check"},
        {"v_new", "chart-pie"},            {"appts", "calendar-event"},      {"appts_pending", "calendar-time"},
        {"no_show", "calendar-due"},       {"insured", "shield-check"},      {"patients", "users"},
        {"patients_today", "user-plus"},   {"patients_month", "users-group"}, {"to_bill", "file-invoice"},
        {"unbilled", "receipt"},           {"rev_today", "cash"},            {"rev_month", "trending-up"},
        {"cash_today", "cash-banknote"},   {"payer_today", "umbrella"},      {"lab_pending", "microscope"},
        {"rad_pending", "radioactive"},    {"rx_open", "pill"},              {"claims_open", "file-certificate"},
        {"claims_rejected", "alert-triangle"}, {"leads_new", "world-www"},
    };
    const auto it = icons.find(figureKey);
    return it == icons.end() ? "chart-histogram" : it->second;
}

// ---------------------------------------------------------------------------------------------------------

ClinicTileGrid::ClinicTileGrid(std::vector<KpiTile*> tiles, QWidget* parent) : QWidget(parent), tiles_(std::move(tiles)) {
    setObjectName(QStringLiteral("clinicTileGrid"));
    // The grid has no layout of its own: it becomes the tiles' Qt parent, which deletes them with
    // it, and resizeEvent() places them.
    for (KpiTile* t : tiles_) t->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the enclosing layout ask for a height that fits the width it gives, instead of using
    // the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// With two columns at width 500, a tile is (500 - 8) / 2 = 246 wide and 94 high; five tiles fill
// three rows, so the height is 3 * 94 + 2 * 8 = 298. The column count is a divisor and must be at
// least 1.
int ClinicTileGrid::heightForWidth(int width) const {
    const int columns = clinicDashboardColumns(width);
    const int tileWidth = (width - kClinicTileGap * (columns - 1)) / columns;
    const int tileHeight = static_cast<int>(tileWidth / kClinicTileRatio);
    const int rows = (static_cast<int>(tiles_.size()) + columns - 1) / columns;
    // Without tiles there are no rows, and the max keeps the gaps from making the height -8.
    return rows * tileHeight + std::max(0, rows - 1) * kClinicTileGap;
}

// 220 takes the place of a width that is still zero.
QSize ClinicTileGrid::sizeHint() const { return {220, heightForWidth(width() > 0 ? width() : 220)}; }

// Repeats the arithmetic of heightForWidth(); change both together, or the last row is cut off or
// leaves a blank strip.
void ClinicTileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = this->width();
    columns_ = clinicDashboardColumns(width);
    const int tileWidth = (width - kClinicTileGap * (columns_ - 1)) / columns_;
    const int tileHeight = static_cast<int>(tileWidth / kClinicTileRatio);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const int row = static_cast<int>(i) / columns_, col = static_cast<int>(i) % columns_;
        int x = col * (tileWidth + kClinicTileGap);
        // setGeometry() takes plain left-based positions, so the mirroring is done by hand: in the
        // example of width 500 and tiles of 246, the first column moves from x = 0 to x = 254.
        if (rtl) x = width - x - tileWidth;
        tiles_[i]->setGeometry(x, row * (tileHeight + kClinicTileGap), tileWidth, tileHeight);
    }
    const int height = heightForWidth(width);
    // Fixing the height can bring another resize event. The comparison ends that round, since a
    // fixed height is also the minimum height.
    if (minimumHeight() != height) setFixedHeight(height);
}

// ---------------------------------------------------------------------------------------------------------

DoctorsTodayCard::DoctorsTodayCard(const std::vector<ClinicDoctorOfDay>& rows, QColor colour, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("doctorsTodayCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* content = nullptr;
    if (rows.empty()) {
        content = new EmptyStateView("لا زيارات اليوم", "inbox");
    } else {
        content = new QWidget;
        auto* grid = new QGridLayout(content);
        grid->setHorizontalSpacing(12);
        const char* headers[] = {"الطبيب", "الزيارات", "في الانتظار", "انتهى"};
        for (int c = 0; c < 4; ++c) {
            auto* h = kitLabel(LabelRole::line, trq(headers[c]));
            h->setStyleSheet(QStringLiteral("font-weight:700;"));
            setTextTone(h, Tone::muted);
            grid->addWidget(h, 0, c, c == 0 ? Qt::AlignLeading : Qt::AlignCenter);
        }
        // Row 0 holds the headers. After the loop r is one past the last doctor, the empty row
        // that takes the stretch below.
        int r = 1;
        for (const ClinicDoctorOfDay& d : rows) {
            grid->addWidget(kitLabel(LabelRole::line, QString::fromStdString(d.name)), r, 0, Qt::AlignLeading);
            // Same order as the headers after the name; a count moved here needs its header moved
            // too.
            const std::int64_t counts[] = {d.visits, d.waiting, d.done};
            for (int c = 0; c < 3; ++c) grid->addWidget(kitLabel(LabelRole::line, QString::number(counts[c])), r, c + 1, Qt::AlignCenter);
            ++r;
        }
        // The name column takes the spare width, so the counts keep to their own size.
        grid->setColumnStretch(0, 1);
        grid->setRowStretch(r, 1);  // the lines stay at the top when the chart beside makes the card taller
    }
    content->setObjectName(QStringLiteral("doctorsTodayContent"));
    outer->addWidget(new SectionCard("الأطباء اليوم", content, colour));
}

// series_ is filled before the bars receive this, and they come back to it through series() and
// barHeights() when they paint.
VisitsWeekChart::VisitsWeekChart(std::vector<ClinicTrendDay> series, QColor colour, QWidget* parent)
    : QWidget(parent), series_(std::move(series)), colour_(colour) {
    setObjectName(QStringLiteral("visitsWeekChart"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SectionCard("الزيارات آخر ٧ أيام", new ClinicWeekBars(this, colour_), colour_));
}

// Takes two passes: the largest count first, then each day scaled against it. The result has one
// height per day in the order of the series, which the painting relies on when it indexes both.
// Without visits the largest stays 0 and is passed on as such.
std::vector<double> VisitsWeekChart::barHeights() const {
    std::int64_t largest = 0;
    for (const ClinicTrendDay& d : series_) largest = std::max(largest, d.visits);
    std::vector<double> out;
    for (const ClinicTrendDay& d : series_) out.push_back(clinicWeekBarHeight(d.visits, largest));
    return out;
}

// ---------------------------------------------------------------------------------------------------------

ClinicDashboardView::ClinicDashboardView(ClinicDashboardSources sources, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("clinicDashboard"));
    // Shown again (the home tab chosen after work at the reception or the cashier): the figures are read
    // again, so the day's visits never stay at what they were when the panel was last shown.
    whenShownAgain(this, [this] { reload(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    refresh_ = new QToolButton;
    refresh_->setObjectName(QStringLiteral("clinicDashboardRefresh"));
    refresh_->setIcon(kitIcon("refresh", sources_.clinicColour));
    refresh_->setToolTip(trq("تحديث"));
    connect(refresh_, &QToolButton::clicked, this, [this] { reload(); });
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Sits beside body_, not in it, so draw() can empty the body and keep this label.
    error_ = kitLabel(LabelRole::semiBoldText, {});
    error_->setObjectName(QStringLiteral("clinicDashboardError"));
    setTextTone(error_, Tone::danger);
    error_->hide();
    column->addWidget(error_);
    auto* body = new QWidget;
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(10);
    column->addWidget(body);
    outer->addWidget(new SectionCard(tesvar::tr("لوحة العيادة — ") + sources_.today, content, sources_.clinicColour, {refresh_}));
    // Shows the starting state at once, before the worker answers. Both calls need body_ and
    // error_ to exist already.
    draw();
    reload();
}

// Loads may overlap, and only the newest is shown. With two quick clicks running_ goes to 2; the
// first answer brings it to 1 and is dropped, the second is drawn. Nothing is redrawn at the
// start, so the present figures stay on screen until the answer comes.
void ClinicDashboardView::reload() {
    // Without a source the panel keeps what draw() last showed.
    if (!sources_.load) return;
    ++running_;
    const LatestLoad::Ticket mine = loads_.begin();
    runInBackground<ClinicDashboardLoad>(this, sources_.load, [this, mine](ActionOutcome<ClinicDashboardLoad> outcome) {
        // Counted down before the ticket test, or a superseded load would leave running_ too high
        // for good.
        --running_;
        if (!loads_.isLatest(mine)) return;  // a newer load answers for the screen
        if (outcome.failure)
            state_.failed(outcome.failure->text);
        else
            state_.loaded(std::move(outcome.value->data), outcome.value->doctorFound);
        draw();
    });
}

void ClinicDashboardView::draw() {
    // The lists are cleared along with the layout because they point to the widgets taken out of
    // it.
    clearLayout(body_);
    tiles_.clear();
    grids_.clear();
    groupTitles_.clear();
    cards_ = nullptr;
    // Set before the early returns below, so the reason shows whether or not there are figures.
    error_->setVisible(!state_.errorText().empty());
    error_->setText(trq(state_.errorText()));
    if (state_.loading()) {
        auto* busy = new QProgressBar;
        // A range of 0 to 0 is Qt's busy indicator, with no percentage.
        busy->setRange(0, 0);
        busy->setMaximumHeight(6);
        busy->setTextVisible(false);
        body_->addWidget(busy);
        return;
    }
    if (!state_.data()) return;  // the reason alone until a first load succeeds
    const ClinicDashboardData& data = *state_.data();
    const ClinicDashboardAccess access{sources_.hasPermission, sources_.insuranceModuleOn, state_.myList()};
    for (const ClinicTileGroup& group : clinicDashboardGroups(access)) {
        groupTitles_.push_back(group.title);
        body_->addWidget(kitLabel(LabelRole::heading, trq(group.title), sources_.clinicColour));
        std::vector<KpiTile*> tiles;
        for (const ClinicTile& t : group.tiles) {
            KpiTileLook look;
            look.boxSize = 34;
            look.iconSize = 21;
            look.ratio = kClinicTileRatio;
            look.chevron = true;
            if (!t.opens.empty() && sources_.openPage) {
                // Split at the first slash: "a/b/c" opens section "a" and page "b/c", while "a"
                // alone gives an empty page.
                const std::size_t slash = t.opens.find('/');
                const std::string section = t.opens.substr(0, slash), page = slash == std::string::npos ? "" : t.opens.substr(slash + 1);
                // The texts are copied into the action because the group they come from is gone
                // once draw() ends.
                look.action = [this, section, page] { sources_.openPage(this, section, page); };
            }
            const bool amount = t.kind == ClinicTileValue::amount;
            auto* tile = new KpiTile(t.label, clinicTileValueText(t, data), clinicTileIcon(t.figureKey),
                                     clinicTileColour(t.colour, sources_.clinicColour), amount ? sources_.currency : std::string(),
                                     std::move(look));
            tile->setProperty("figure", QString::fromStdString(t.figureKey));
            tiles.push_back(tile);
            // One flat list over all groups in display order, next to the per-group list that the
            // grid takes.
            tiles_.push_back(tile);
        }
        auto* grid = new ClinicTileGrid(std::move(tiles));
        grids_.push_back(grid);
        body_->addWidget(grid);
    }
    if (clinicDashboardShowsDoctorsAndWeek(sources_.hasPermission)) {
        cards_ = new QWidget;
        cards_->setObjectName(QStringLiteral("clinicDashboardCards"));
        auto* row = new QBoxLayout(QBoxLayout::TopToBottom, cards_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new DoctorsTodayCard(data.doctors, sources_.clinicColour), 1);
        row->addWidget(new VisitsWeekChart(data.trend, sources_.clinicColour), 1);
        body_->addWidget(cards_);
        // A redraw brings no resize of this view, so the new cards must be turned to fit the
        // present width here.
        placeCards();
    }
}

void ClinicDashboardView::placeCards() {
    // Resizes also arrive while loading, after a failed first load or without the right to the
    // cards.
    if (!cards_) return;
    // The cast holds because draw() gives cards_ a QBoxLayout; another kind of layout there would
    // break it.
    auto* row = static_cast<QBoxLayout*>(cards_->layout());
    // Qt mirrors LeftToRight in a right-to-left layout, so the doctors card stays at the start edge.
    const QBoxLayout::Direction direction = clinicDashboardSideBySide(width()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (row->direction() != direction) row->setDirection(direction);
}

void ClinicDashboardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCards();
}

}  // namespace tesvar
