#pragma once
// The bar of item group chips above a selling screen's tiles: "الكل" first, then one chip per offered group
// with its item count and colour, in one horizontal row that scrolls; absent when no group is offered. And
// the colour swatch with which the item group editor offers the twelve colours.

#include <QColor>
#include <QFrame>
#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pos/groups/item_group_tree.h"

namespace tesvar {

class ItemGroupChip : public QFrame {
    Q_OBJECT
public:
    ItemGroupChip(const std::string& label, int count, bool selected, QColor color, std::function<void()> onTap,
                  QWidget* parent = nullptr);
    bool selected() const { return selected_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool selected_;
    std::function<void()> onTap_;
};

class ItemGroupBar : public QScrollArea {
    Q_OBJECT
public:
    ItemGroupBar(const ItemGroupTree& tree, const std::vector<Item>& items, QColor allColor,
                 std::function<void(std::optional<std::int64_t>)> onChoose, QWidget* parent = nullptr);
    const std::vector<ItemGroupChip*>& chips() const { return chips_; }

private:
    std::vector<ItemGroupChip*> chips_;
};

// One square of the colour choice; none shows the grey "no colour" sign.
class ColorSwatch : public QFrame {
    Q_OBJECT
public:
    ColorSwatch(std::optional<GroupColor> color, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<GroupColor> color_;
    bool selected_;
    std::function<void()> onTap_;
};

}  // namespace tesvar
