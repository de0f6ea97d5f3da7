/*
 * Arranges items in wrapping rows, with one routine, doLayout, both measuring and placing them.
 * heightForWidth runs it without moving anything, and setGeometry runs it to place the items and
 * then holds the owner's minimum height at the result. Both therefore break the rows alike for the
 * same width.
 */
#include "ui/widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace tesvar {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), hSpacing_(horizontalSpacing), vSpacing_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt returns null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int FlowLayout::count() const { return static_cast<int>(items_.size()); }
QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_.at(index) : nullptr; }
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}
Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), true); }

// The largest single item counts, not a row, so the layout may shrink until each row holds one
// item.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row of everything: the width at which nothing wraps.
    int width = 0, height = 0, visible = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        // Spacing goes only between visible items: widths 100, 80 and 60 with a spacing of 10 give
        // 260.
        width += s.width() + (visible ? hSpacing_ : 0);
        height = std::max(height, s.height());
        ++visible;
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int needed = doLayout(rect, false);
    // Nested box layouts do not always ask a child for its height at the width it got; holding the owner's
    // minimum height at what the rows need makes every ancestor make room for them.
    if (QWidget* owner = parentWidget(); owner && owner->minimumHeight() != needed) owner->setMinimumHeight(needed);
}

Qt::LayoutDirection FlowLayout::direction() const {
    if (const QWidget* w = parentWidget()) return w->layoutDirection();
    return Qt::LeftToRight;
}

// In a width of 300 with spacings 10 and 12, three 140 × 30 items make two rows: the second ends
// at 290, the third would end at 440 and moves to y = 42, so the height is 72.
int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const bool rtl = direction() == Qt::RightToLeft;
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    bool lineEmpty = true;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // An item wider than the area is cut to its width.
        const QSize s = item->sizeHint().boundedTo(QSize(std::max(area.width(), 1), QWIDGETSIZE_MAX));
        // The first item of a row is placed without this test, so no row is left empty.
        if (!lineEmpty && x + s.width() > area.x() + area.width()) {
            x = area.x();
            y += lineHeight + vSpacing_;
            lineHeight = 0;
            lineEmpty = true;
        }
        // With an area from 0 to 299, an item at 0 to 139 is mirrored to 160 to 299.
        if (!testOnly) {
            QRect r(QPoint(x, y), s);
            // Mirror into the start edge for right-to-left rows.
            if (rtl) r.moveLeft(area.x() + area.right() - r.right());
            item->setGeometry(r);
        }
        x += s.width() + hSpacing_;
        lineHeight = std::max(lineHeight, s.height());
        lineEmpty = false;
    }
    // y is in the parent's coordinates, so the rectangle's top is taken off again; without visible
    // items only the margins remain.
    return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace tesvar
