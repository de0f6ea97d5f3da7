/*
 * Draws the hotel's figures for the day: an occupancy ring with number cards, a bar of rooms by
 * state, two guest lists and a forecast. The constructor builds the whole panel from one
 * HotelTodayFigures, with HotelTodayPanelText turning the figures into texts, ratios and heights
 * that the helpers here only lay out and paint. Nothing in this code refreshes the widgets
 * afterwards, so new figures call for a new panel. Later on two things still happen: a click on a
 * guest row passes its reservation id to openStay_, and a resize turns two rows between side by
 * side and stacked.
 */
#include "hotel/screens/hotel_today_panel.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>

#include "core/format/text_helpers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QString todayQs(const std::string& text) { return QString::fromStdString(text); }
QColor todayColour(const std::string& hex) { return QColor(todayQs(hex)); }

// The rounded bordered frame of every block.
QFrame* todayCard(int width = 0) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("hotel-panel-card"));
    // The rule names this one object because a QLabel is a QFrame too; a plain QFrame rule would
    // draw the border around each label inside the card as well.
    card->setStyleSheet(QStringLiteral("QFrame#hotel-panel-card { border: 1px solid rgba(0,0,0,0.12); border-radius: 12px; }"));
    // A width of 0 leaves the card to its layout.
    if (width > 0) card->setFixedWidth(width);
    return card;
}

QWidget* todayHeader(std::string_view icon, const std::string& title, const QColor& colour) {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(kitIconLabel(icon, colour, 20));
    auto* text = new QLabel(trq(title));
    text->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(cssColor(colour)));
    row->addWidget(text);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.12);"));
    // The line has the only stretch in the row, so it fills what the icon and the title leave
    // free.
    row->addWidget(rule, 1);
    return header;
}

// One of a card's lines in its own size and colour, cut when the card is narrow.
void addShrinkingLine(QVBoxLayout* lines, QLabel* label, const QString& style) {
    label->setStyleSheet(style);
    lines->addWidget(label);
}

std::string_view todayStatIcon(HotelStatKind kind) {
    switch (kind) {
    case HotelStatKind::arrivals: return "package-import";
    case HotelStatKind::departures: return "logout";
    case HotelStatKind::inHouse: return "users";
    case HotelStatKind::averageRate: return "cash";
    case HotelStatKind::toClean: return "bucket";
    // Leaves the switch for the shared return below, which also covers a value outside the list.
    // With no default label, a compiler can warn when a new kind is not handled here.
    case HotelStatKind::outOfOrder: break;
    }
    return "tool";
}

QWidget* todayStatCard(const HotelStatCardText& card) {
    const QColor c = todayColour(card.colour);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("hotel-stat-card"));
    // The fixed width lets the flow layout wrap the cards into even columns.
    frame->setFixedWidth(205);
    frame->setStyleSheet(QStringLiteral("QFrame#hotel-stat-card { border: 1px solid %1; border-radius: 10px; }")
                             .arg(cssColor(withOpacity(c, 0.35))));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 12, 12, 12);
    auto* circle = new QLabel;
    circle->setFixedSize(40, 40);
    circle->setAlignment(Qt::AlignCenter);
    // The radius is half of the label's 40, which turns the square into a circle. The fill is the
    // card's own colour at 12 %, so the icon in full colour stands out on it.
    circle->setStyleSheet(QStringLiteral("border-radius: 20px; background: %1;").arg(cssColor(withOpacity(c, 0.12))));
    circle->setPixmap(kitIcon(todayStatIcon(card.kind), c).pixmap(21, 21));
    row->addWidget(circle);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    addShrinkingLine(lines, kitLabel(LabelRole::shrinkingLine, trq(card.label)), QStringLiteral("color: grey; font-size: 11.5px;"));
    QLabel* value = kitLabel(LabelRole::shrinkingLine, todayQs(card.value));
    value->setObjectName(QStringLiteral("hotel-stat-value"));
    addShrinkingLine(lines, value, QStringLiteral("font-weight: bold; font-size: 18px; color: %1;").arg(cssColor(c)));
    // A card without a note gets no third label, since an empty one would still take up height.
    if (!card.note.empty())
        addShrinkingLine(lines, kitLabel(LabelRole::shrinkingLine, trq(card.note)), QStringLiteral("font-size: 11px;"));
    row->addLayout(lines, 1);
    return frame;
}

// The occupancy ring: a track at 12 % of the colour and the share drawn over it from the top.
class TodayOccupancyRing : public QWidget {
public:
    // The ratio is a share of the full circle, where 1 means fully occupied; it is fixed for the
    // widget's life.
    TodayOccupancyRing(double ratio, QColor colour, QWidget* parent = nullptr) : QWidget(parent), ratio_(ratio), colour_(colour) {
        setFixedSize(130, 130);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so half of the 12 wide stroke falls outside it. The inset
        // of 6 keeps that half within the widget, leaving a ring 118 across in the 130 square.
        const QRectF ring = QRectF(rect()).adjusted(6, 6, -6, -6);
        p.setPen(QPen(withOpacity(colour_, 0.12), 12));
        p.drawEllipse(ring);
        // At zero the track alone stays; an arc of no length with round caps could still show as a
        // dot.
        if (ratio_ <= 0) return;
        p.setPen(QPen(colour_, 12, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, from three o'clock and anticlockwise. Starting
        // at 90 * 16 puts the beginning at the top, and the minus sign makes it run clockwise: a
        // ratio of 0.25 gives -1440, a quarter turn ending at three o'clock.
        p.drawArc(ring, 90 * 16, -static_cast<int>(ratio_ * 360 * 16));
    }

private:
    double ratio_;
    QColor colour_;
};

// One segment per state with rooms, as wide as its share, with rounded ends on the whole bar.
class TodayStateBar : public QWidget {
public:
    explicit TodayStateBar(std::vector<HotelStateSegment> segments, QWidget* parent = nullptr)
        : QWidget(parent), segments_(std::move(segments)) {
        setFixedHeight(22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The radius is half of the fixed height of 22, giving half-round ends. Clipping the whole
        // bar rounds its two ends and leaves the joints between segments straight.
        clip.addRoundedRect(QRectF(rect()), 11, 11);
        p.setClipPath(clip);
        std::int64_t total = 0;
        for (const auto& s : segments_) total += s.count;
        // With no rooms counted there is nothing to share out, and the division below would be by
        // zero.
        if (total <= 0) return;
        // Qt mirrors layouts but not a painter's coordinates, so right-to-left order has to be
        // worked out by hand.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        double x = 0;
        for (const auto& s : segments_) {
            // In a bar 300 wide, counts of 6, 3 and 1 get 180, 90 and 30. Left to right they start
            // at 0, 180 and 270; right to left the first starts at 300 - 0 - 180 = 120, the second
            // at 30 and the third at 0. Positions stay fractional, so rounding does not add up
            // along the bar.
            const double w = width() * static_cast<double>(s.count) / static_cast<double>(total);
            const QRectF r(rtl ? width() - x - w : x, 0, w, height());
            p.fillRect(r, todayColour(roomStateColour(s.state)));
            x += w;
        }
    }

private:
    std::vector<HotelStateSegment> segments_;
};

}  // namespace

HotelTodayPanel::HotelTodayPanel(HotelTodayFigures figures, const std::string& hotelColour,
                                 std::function<void(std::int64_t)> openStay, QWidget* parent)
    : QWidget(parent), figures_(std::move(figures)), colour_(todayColour(hotelColour)), openStay_(std::move(openStay)) {
    // The figures parameter has been moved from by now, so everything below must read figures_.
    setObjectName(QStringLiteral("hotel-today-panel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(todayHeader("bed", kHotelTodayTitle, colour_));

    // The gauge and the six cards.
    auto* occupancy = new QWidget;
    // Kept as a member because resizeEvent turns it; stacked is just the state before the first
    // size is known.
    occupancyRow_ = new QBoxLayout(QBoxLayout::TopToBottom, occupancy);
    occupancyRow_->setContentsMargins(0, 0, 0, 0);
    occupancyRow_->setSpacing(10);
    QFrame* gauge = todayCard(230);
    // Must stay the name used in todayCard's style rule, or the gauge loses its border.
    gauge->setObjectName(QStringLiteral("hotel-panel-card"));
    auto* gaugeCol = new QVBoxLayout(gauge);
    gaugeCol->setContentsMargins(14, 14, 14, 14);
    gaugeCol->setSpacing(10);
    auto* ring = new TodayOccupancyRing(HotelTodayPanelText::gaugeRatio(figures_), colour_);
    // The layout sits on the ring widget itself, which places the percentage and its label over
    // the painted circle.
    auto* ringCentre = new QVBoxLayout(ring);
    ringCentre->setAlignment(Qt::AlignCenter);
    gaugePercent_ = new QLabel(todayQs(HotelTodayPanelText::gaugePercent(figures_)));
    gaugePercent_->setObjectName(QStringLiteral("hotel-gauge-percent"));
    gaugePercent_->setAlignment(Qt::AlignCenter);
    gaugePercent_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 30px; color: %1;").arg(cssColor(colour_)));
    ringCentre->addWidget(gaugePercent_);
    auto* ringLabel = new QLabel(trq(kHotelGaugeLabel));
    ringLabel->setAlignment(Qt::AlignCenter);
    ringCentre->addWidget(ringLabel);
    gaugeCol->addWidget(ring, 0, Qt::AlignHCenter);
    auto* caption = new QLabel(trq(HotelTodayPanelText::gaugeCaption(figures_)));
    caption->setAlignment(Qt::AlignCenter);
    gaugeCol->addWidget(caption);
    occupancyRow_->addWidget(gauge, 0, Qt::AlignTop);
    auto* cards = new QWidget;
    auto* flow = new FlowLayout(cards, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    // The cards take colours as text, so the hotel's colour is handed over in the #rrggbb form
    // that name() gives.
    for (const HotelStatCardText& card : HotelTodayPanelText::cards(figures_, colour_.name().toStdString()))
        flow->addWidget(todayStatCard(card));
    occupancyRow_->addWidget(cards, 1);
    col->addWidget(occupancy);

    // The rooms by state: nothing at all in a hotel without an active room.
    const std::vector<HotelStateSegment> segments = HotelTodayPanelText::stateSegments(figures_);
    if (!segments.empty()) {
        QFrame* card = todayCard();
        // Set on this path alone: a panel whose figures give no segments has no state card.
        stateCard_ = card;
        auto* stateCol = new QVBoxLayout(card);
        stateCol->setContentsMargins(14, 14, 14, 14);
        auto* title = new QLabel(trq(kHotelStatesTitle));
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        stateCol->addWidget(title);
        stateCol->addWidget(new TodayStateBar(segments));
        auto* legend = new QWidget;
        auto* legendFlow = new FlowLayout(legend, 14, 6);
        legendFlow->setContentsMargins(0, 0, 0, 0);
        // Goes through kRoomStates and not the segments, so the legend also lists a state that has
        // no rooms and therefore no piece of the bar, with its count of 0.
        for (RoomState s : kRoomStates) {
            const QColor c = todayColour(roomStateColour(s));
            auto* item = new QWidget;
            auto* row = new QHBoxLayout(item);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            row->addWidget(kitIconLabel(roomStateIcon(s), c, 16));
            row->addWidget(new QLabel(trq(roomStateLabel(s)) + QStringLiteral(" ")));
            auto* count = new QLabel(QString::number(figures_.roomsByState[s]));
            count->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(cssColor(c)));
            row->addWidget(count);
            legendFlow->addWidget(item);
        }
        stateCol->addWidget(legend);
        col->addWidget(card);
    }

    // The two guest lists and the forecast.
    auto* lists = new QWidget;
    listsRow_ = new QBoxLayout(QBoxLayout::TopToBottom, lists);
    listsRow_->setContentsMargins(0, 0, 0, 0);
    listsRow_->setSpacing(12);
    // Equal stretch gives the two lists and the forecast the same share of the width when they
    // stand side by side.
    listsRow_->addWidget(buildGuestList(HotelTodayPanelText::arrivals(figures_)), 1);
    listsRow_->addWidget(buildGuestList(HotelTodayPanelText::departures(figures_)), 1);
    QFrame* forecast = todayCard();
    auto* fcCol = new QVBoxLayout(forecast);
    fcCol->setContentsMargins(14, 14, 14, 14);
    fcCol->addWidget(todayHeader("trending-up", kHotelForecastTitle, colour_));
    auto* area = new QWidget;
    area->setFixedHeight(150);
    auto* columns = new QHBoxLayout(area);
    columns->setContentsMargins(0, 0, 0, 0);
    for (const HotelForecastBar& b : HotelTodayPanelText::forecastBars(figures_)) {
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        // The stretch above pushes the percentage, the bar and the day to the bottom, so bars of
        // different heights stand on one line.
        column->addStretch(1);
        auto* pct = new QLabel(todayQs(b.percent));
        pct->setAlignment(Qt::AlignCenter);
        pct->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 10.5px;"));
        column->addWidget(pct);
        auto* bar = new QFrame;
        bar->setObjectName(QStringLiteral("hotel-forecast-bar"));
        // Adding 0.5 before the cut rounds to the nearest pixel: 41.6 becomes 42 and 41.4 becomes
        // 41.
        bar->setFixedHeight(static_cast<int>(b.height + 0.5));
        // The bar of the business date has the full colour and the others 45 % of it. The rounded
        // corners are at the top, as the bar stands on its day.
        bar->setStyleSheet(QStringLiteral("QFrame#hotel-forecast-bar { background: %1; border-top-left-radius: 4px; "
                                          "border-top-right-radius: 4px; }")
                               .arg(cssColor(b.businessDate ? colour_ : withOpacity(colour_, 0.45))));
        column->addWidget(bar);
        bars_.push_back(bar);
        // Keeps the parts of the day in their own order when the text around it runs right to
        // left.
        auto* day = new QLabel(todayQs(isolateLeftToRight(b.day)));
        day->setAlignment(Qt::AlignCenter);
        column->addWidget(day);
        columns->addLayout(column, 1);
    }
    fcCol->addWidget(area);
    fcCol->addStretch(1);
    listsRow_->addWidget(forecast, 1);
    col->addWidget(lists);
    col->addStretch(1);
}

// Serves arrivals and departures alike; the differences come in through list. It also appends to
// guestRows_, so that holds the arrivals first and then the departures, in the order the
// constructor calls it.
QWidget* HotelTodayPanel::buildGuestList(const HotelGuestListText& list) {
    const QColor c = todayColour(list.colour);
    QFrame* card = todayCard();
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(kitIconLabel(list.icon, c, 18));
    auto* title = new QLabel(trq(list.title));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    header->addWidget(title, 1);
    // The chip shows the list's own count and not the number of rows, which may be smaller when
    // the list ends with its closing "more" line.
    header->addWidget(new StatusChip(std::to_string(list.count), c, false));
    col->addLayout(header);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.12);"));
    col->addWidget(rule);
    // An empty list gets one line in place of rows, and the loop below then adds nothing.
    if (list.rows.empty()) {
        auto* none = new QLabel(trq(kHotelNobody));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: grey;"));
        col->addWidget(none);
    }
    for (const HotelGuestRowText& r : list.rows) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("hotel-guest-row"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // A push button takes its size from its own text, which is empty here. The minimum height
        // makes room for the two lines laid out on top of it.
        button->setMinimumHeight(44);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(4, 2, 4, 2);
        auto* circle = new QLabel;
        circle->setFixedSize(30, 30);
        circle->setAlignment(Qt::AlignCenter);
        circle->setStyleSheet(QStringLiteral("border-radius: 15px; background: %1;").arg(cssColor(withOpacity(c, 0.12))));
        circle->setPixmap(kitIcon("user", c).pixmap(16, 16));
        row->addWidget(circle);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(0);
        addShrinkingLine(lines, kitLabel(LabelRole::shrinkingLine, todayQs(r.name)), QStringLiteral("font-weight: 600;"));
        // Some subtitles are the program's own phrases and are translated; others are data and
        // must appear unchanged. The list decides this for its rows as a whole.
        addShrinkingLine(lines, kitLabel(LabelRole::shrinkingLine, list.translateSubtitle ? trq(r.subtitle) : todayQs(r.subtitle)),
                         QStringLiteral("color: grey; font-size: 11px;"));
        row->addLayout(lines, 1);
        row->addWidget(new QLabel(todayQs(isolateLeftToRight(r.confNo))));
        // Copied out because the row belongs to a list that does not live until the click.
        const std::int64_t id = r.reservationId;
        connect(button, &QPushButton::clicked, this, [this, id] {
            // Calling an empty std::function throws, so without a handler a click does nothing.
            if (openStay_) openStay_(id);
        });
        guestRows_.emplace_back(id, button);
        col->addWidget(button);
    }
    if (!list.more.empty()) {
        auto* more = new QLabel(trq(list.more));
        more->setObjectName(QStringLiteral("hotel-list-more"));
        more->setStyleSheet(QStringLiteral("color: grey;"));
        col->addWidget(more);
    }
    // Takes the spare height below the rows, so the shorter of two lists side by side keeps its
    // rows at the top.
    col->addStretch(1);
    return card;
}

void HotelTodayPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = event->size().width();
    // Both limits are exclusive and differ: at 900 everything is stacked, at 950 the gauge stands
    // beside the cards while the lists are still stacked, and from 1001 both rows run sideways. Qt
    // also sends a resize before the first showing, which replaces the stacked start set in the
    // constructor.
    occupancyRow_->setDirection(w > 900 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    occupancyRow_->setSpacing(w > 900 ? 12 : 10);
    listsRow_->setDirection(w > 1000 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

}  // namespace tesvar
