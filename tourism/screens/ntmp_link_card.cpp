/*
 * Shows the state of the ministry link as a row of painted step tiles with a hint and a button
 * that runs a probe. The card keeps no steps of its own: loadLinkCheck() lets the shared state
 * load on a worker, and rebuild() then draws whatever steps() and hint() return. The first showing
 * and a change of branch start a plain load, the button starts one with a probe. The counters
 * loads_ and probing_ go up before the work starts and come down in its callback, ahead of the
 * redraw that depends on them.
 */
#include "tourism/screens/ntmp_link_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "access/modules/module_catalogue.h"
#include "core/text/translation.h"
#include "tourism/ntmp/ntmp_client.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kTileGrey(0x5B, 0x66, 0x72);

// A 15 by 15 ring that turns while a probe runs.
class ProbeSpinner : public QWidget {
public:
    explicit ProbeSpinner(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
        setFixedSize(15, 15);
        auto* turn = new QVariantAnimation(this);
        turn->setStartValue(0);
        turn->setEndValue(360);
        turn->setDuration(900);
        turn->setLoopCount(-1);
        // Each step stores the angle and asks for a repaint. The animation is a child of the
        // spinner and ends with it, so the captured pointer cannot outlive the widget.
        connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toInt();
            update();
        });
        turn->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour_, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negated start
        // therefore turns the ring clockwise, and the span of 270 * 16 leaves a quarter open so
        // that the turning can be seen. The 12 by 12 rectangle leaves room for the 2 pixel pen
        // inside the 15 by 15 widget.
        p.drawArc(QRectF(1.5, 1.5, 12, 12), -angle_ * 16, 270 * 16);
    }

private:
    QColor colour_;
    int angle_ = 0;
};

}  // namespace

// ---- tile ----

NtmpStepTile::NtmpStepTile(const NtmpStep& step, QWidget* parent) : QWidget(parent), step_(step) {
    auto* column = new QVBoxLayout(this);
    // The top margin of 27 keeps the space where paintEvent() draws the icon: 6 above it, 16 for
    // the icon, 5 below. Change it together with the box there.
    column->setContentsMargins(8, 6 + 16 + 5, 8, 6);
    column->setSpacing(2);
    const QColor c = colour();
    auto* label = new QLabel(trq(ntmpStageLabel(step.stage)), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:%1; font-size:11.5pt;").arg(c.name()));
    column->addWidget(label);
    if (!step.detail.empty()) {
        auto* detail = new QLabel(QString::fromStdString(ntmpTileDetail(tesvar::tr(step.detail))), this);
        detail->setObjectName(QStringLiteral("detail"));
        detail->setAlignment(Qt::AlignCenter);
        detail->setWordWrap(true);
        // The tooltip carries the full translated detail, while the label shows what
        // ntmpTileDetail() makes of it.
        detail->setToolTip(trq(step.detail));
        QColor faded = c;
        faded.setAlphaF(0.85);
        // HexArgb keeps the alpha in the colour's name; the plain name() would drop it and the
        // text would not be faded.
        detail->setStyleSheet(QStringLiteral("color:%1; font-size:10pt;").arg(faded.name(QColor::HexArgb)));
        column->addWidget(detail);
    }
    column->addStretch(1);
    setMinimumHeight(70);
}

// The one source of colour for the labels, the border and the icon. A waiting step leaves the
// switch and takes the grey below.
QColor NtmpStepTile::colour() const {
    switch (step_.state) {
    case NtmpStageState::done: return kToastSuccessColor;
    case NtmpStageState::failed: return kToastErrorColor;
    case NtmpStageState::waiting: break;
    }
    return kTileGrey;
}

void NtmpStepTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colour();
    QColor fill = step_.state == NtmpStageState::waiting ? QColor(0xF6, 0xF7, 0xF9) : c;
    // Only finished and failed steps are tinted, with 8 percent of their own colour; a waiting
    // tile keeps its opaque light fill.
    if (step_.state != NtmpStageState::waiting) fill.setAlphaF(0.08);
    const QColor border = step_.state == NtmpStageState::waiting ? kLightDivider : c;
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // The half pixel inset puts the 1 pixel border wholly inside the widget, where it is not
    // clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The icon in a 16 by 16 box above the label.
    const QRectF box(width() / 2.0 - 8, 6, 16, 16);
    // Without this the tile's fill brush would also fill the circle and the tick's path.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (step_.state == NtmpStageState::waiting) {
        p.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
    } else if (step_.state == NtmpStageState::done) {
        QPainterPath tick;
        tick.moveTo(box.left() + 2.5, box.center().y());
        tick.lineTo(box.left() + 6.5, box.bottom() - 3);
        tick.lineTo(box.right() - 2, box.top() + 3.5);
        p.drawPath(tick);
    } else {
        const QRectF x = box.adjusted(3.5, 3.5, -3.5, -3.5);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
    }
}

// ---- card ----

NtmpLinkCard::NtmpLinkCard(NtmpLinkCardState::ClientMaker makeClient, std::int64_t branchId, bool moduleOn,
                           std::function<void()> onChecked, QWidget* parent)
    : QWidget(parent),
      state_(std::make_shared<NtmpLinkCardState>(std::move(makeClient), branchId, moduleOn)),
      onChecked_(std::move(onChecked)) {
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    // Needs outer_ in place. If the state has no steps yet, the card starts with zero height.
    rebuild();
}

NtmpLinkCard::~NtmpLinkCard() = default;

// The first load waits until the card is really shown, so one that is never opened loads nothing
// here. Showing it again later does not load again.
void NtmpLinkCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    loadLinkCheck(false);
}

// The same branch again is ignored. For a new one the card is redrawn at once from the state,
// before the load for that branch returns.
void NtmpLinkCard::setBranchId(std::int64_t branchId) {
    if (branchId == state_->branchId()) return;
    state_->setBranchId(branchId);
    rebuild();
    loadLinkCheck(false);
}

void NtmpLinkCard::loadLinkCheck(bool probe) {
    ++loads_;
    // The worker holds the state itself, so a card closed meanwhile leaves it alive until the load ends; the
    // runner then drops the result.
    auto state = state_;
    std::function<bool()> work = [state, probe] { return state->load(probe); };
    if (probe) {
        // The button gives way to the spinner until the probe comes back.
        ++probing_;
        rebuild();
    }
    runWithFeedback(this, std::move(work), {}, std::function<void(std::optional<bool>)>([this, probe](std::optional<bool> ran) {
                        // Both counters drop before the rebuild; otherwise it would draw the
                        // spinner again after the last probe had ended.
                        --loads_;
                        if (probe) --probing_;
                        rebuild();
                        // The callback is told only of a probe whose load returned true; plain
                        // loads and failed work skip it. loaded() is emitted in each of these
                        // cases.
                        if (probe && ran && *ran && onChecked_) onChecked_();
                        emit loaded();
                    }));
}

void NtmpLinkCard::rebuild() {
    if (content_) {
        outer_->removeWidget(content_);
        // Deletion must be deferred: a click on the probe button reaches this point through
        // loadLinkCheck(true) while the button's own signal is still running, and an immediate
        // delete could destroy the button under it.
        content_->deleteLater();
        content_ = nullptr;
    }
    const std::vector<NtmpStep> steps = state_->steps();
    if (steps.empty()) {
        // Without steps the card shrinks to nothing instead of hiding itself. An explicitly hidden
        // widget gets no show event, and the first load starts from that event.
        setFixedHeight(0);
        return;
    }
    // setFixedHeight(0) has set both the minimum and the maximum, so both must be released before
    // the card can grow again.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    const QColor accent(QString::fromUtf8(std::string(moduleColor(AppModule::tourism)).c_str()));
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    // Equal stretch gives the tiles the same share of the row, however long their texts are.
    for (const NtmpStep& step : steps) row->addWidget(new NtmpStepTile(step, body), 1);
    column->addLayout(row);
    if (const auto hint = state_->hint()) {
        auto* text = new QLabel(trq(*hint), body);
        text->setObjectName(QStringLiteral("hint"));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color:%1; font-size:12pt;").arg(kTileGrey.name()));
        column->addWidget(text);
    }
    QWidget* action = nullptr;
    // While a probe runs the spinner takes the button's place, so a second probe cannot be started
    // from the card.
    if (probing_ > 0) {
        action = new ProbeSpinner(accent, this);
        action->setObjectName(QStringLiteral("spinner"));
    } else {
        auto* button = new QPushButton(kitIcon("plug-connected", accent), trq("افحص الاتصال"), this);
        button->setObjectName(QStringLiteral("probe"));
        button->setIconSize(QSize(18, 18));
        button->setFlat(true);
        button->setEnabled(!loading());
        connect(button, &QPushButton::clicked, this, [this] { loadLinkCheck(true); });
        action = button;
    }
    content_ = new SectionCard("حال الربط بوزارة السياحة", body, accent, {action}, 12, this);
    outer_->addWidget(content_);
}

}  // namespace tesvar
