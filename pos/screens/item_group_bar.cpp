/*
 * Builds the row of item group chips above the cashier's items and the small colour squares used
 * to pick a group's colour. ItemGroupBar reads the group tree once, in its constructor, and makes
 * one ItemGroupChip for all items and one per offered group, each with its item count. A left
 * click on a chip runs its stored callback, which hands the group id, or nothing for all items, to
 * onChoose. Selection and counts are fixed at construction in this code, so a new choice is shown
 * by building the bar again.
 */
#include "pos/screens/item_group_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

ItemGroupChip::ItemGroupChip(const std::string& label, int count, bool selected, QColor color,
                             std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), selected_(selected), onTap_(std::move(onTap)) {
    // The style sheet below selects by this name, so the two must change together; the name also
    // keeps the border off the child labels.
    setObjectName("item-group-chip");
    setCursor(Qt::PointingHandCursor);
    QColor tint = color;
    tint.setAlphaF(0.12);
    setStyleSheet(selected ? QString("#item-group-chip { background: %1; border: 3px solid %1; border-radius: 10px; }"
                                     " QLabel { color: white; }")
                                 .arg(color.name())
                           : QString("#item-group-chip { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(tint.name(QColor::HexArgb), color.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    auto* name = new QLabel(trq(label), this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* n = new QLabel(QString::number(count), this);
    // Left out on a selected chip, because a label's own style would override the white text set
    // by the frame.
    if (!selected) n->setStyleSheet("color: palette(mid);");
    layout->addWidget(name, 0, Qt::AlignCenter);
    layout->addWidget(n, 0, Qt::AlignCenter);
}

// Only the left button runs the callback, and a chip without one ignores the click; the event goes
// on to the base class either way.
void ItemGroupChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onTap_) onTap_();
    QFrame::mouseReleaseEvent(event);
}

ItemGroupBar::ItemGroupBar(const ItemGroupTree& tree, const std::vector<Item>& items, QColor allColor,
                           std::function<void(std::optional<std::int64_t>)> onChoose, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName("item-group-bar");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No offered group: no bar at all.
    if (tree.offeredGroups.empty()) {
        hide();
        setFixedHeight(0);
        return;
    }
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto add = [&](const std::string& label, int count, bool selected, QColor color, std::optional<std::int64_t> id) {
        // The callback and the id are captured by value, because the chips live on after this
        // constructor ends. The row owns the chips, and chips_ only points to them.
        auto* chip = new ItemGroupChip(label, count, selected, color, [onChoose, id] { if (onChoose) onChoose(id); }, row);
        chips_.push_back(chip);
        layout->addWidget(chip);
    };
    // The first chip stands for no group: it is selected when the tree has no selected group and
    // reports std::nullopt when clicked.
    add("الكل", countPosItems(tree, items, std::nullopt), !tree.selectedGroup, allColor, std::nullopt);
    for (const Row& g : tree.offeredGroups) {
        // std::stoll throws on empty text, so an empty id is read as 0.
        const std::int64_t id = std::stoll(g["id"].toText().empty() ? "0" : g["id"].toText());
        // A group without a colour in the tree gets a fallback derived from its id.
        const auto color = itemGroupColor(tree, id);
        add(g.text("name"), countPosItems(tree, items, id), tree.selectedGroup == id,
            QColor(QString::fromStdString(color ? color->hex : fallbackGroupColor(id).hex)), id);
    }
    layout->addStretch(1);
    setWidget(row);
    // Measured after all the chips are in, because the row's size hint depends on them.
    setFixedHeight(row->sizeHint().height() + 18);
}

// An absent colour is a choice of its own, meaning no colour, and gets its own tooltip.
ColorSwatch::ColorSwatch(std::optional<GroupColor> color, bool selected, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), color_(std::move(color)), selected_(selected), onTap_(std::move(onTap)) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    // Reads the member, since the parameter has already been moved from.
    setToolTip(trq(color_ ? color_->arabic : "بلا لون — يتبع لون الوحدة"));
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 2 turns the 28 pixel widget into a 24 pixel square and leaves room for the
    // selected border, whose 3 pixel pen reaches 1.5 pixels outside the shape.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(selected_ ? QColor(40, 40, 40) : QColor(200, 200, 200), selected_ ? 3 : 1));
    p.setBrush(color_ ? QColor(QString::fromStdString(color_->hex)) : QColor(245, 245, 245));
    p.drawRoundedRect(r, 4, 4);
    if (!color_) {
        // The "blocked" sign of no colour.
        p.setPen(QPen(QColor(150, 150, 150), 2));
        p.setBrush(Qt::NoBrush);
        // A 12 pixel circle in the middle of the square. The stroke starts 2 pixels in from the
        // corners of its bounding box, which lie outside the circle, so its ends stay within the
        // ring.
        const QRectF c = r.adjusted(6, 6, -6, -6);
        p.drawEllipse(c);
        p.drawLine(c.topLeft() + QPointF(2, 2), c.bottomRight() - QPointF(2, 2));
    }
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onTap_) onTap_();
    QFrame::mouseReleaseEvent(event);
}

}  // namespace tesvar
