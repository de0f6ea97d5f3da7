#pragma once
// The display side of the kit: the action strip under a screen's title, the horizontal scroll area, titled
// section cards, the page header bar, status chips, the empty-state view, a small bordered table, the
// serial-count chip and the pulsing loading placeholders. Both themes.

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractAnimation;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class QDialog;
class QPushButton;

namespace tesvar {

// A scroll area whose mouse wheel also moves a horizontal strip: the wheel's horizontal delta, or its
// vertical delta when there is none, moves the scrolling direction that has room.
class ScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollArea(QWidget* content, bool thumbVisible = false, std::optional<int> thickness = std::nullopt,
                        QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// An outlined action button: icon and translated label; disabled it has no action.
class ActionBarButton : public QToolButton {
    Q_OBJECT
public:
    ActionBarButton(const QIcon& icon, const std::string& label, std::function<void()> onPressed,
                    QColor color = QColor(0x4A, 0x4A, 0x4A), bool enabled = true, QWidget* parent = nullptr);
};

// The strip under a screen's title: one row of children, scrolling horizontally (scrollbar always shown,
// 4 pixels) when the strip is too narrow. Because the row scrolls, a flexible spacer becomes a 14-pixel
// gap and an expanding child keeps its own width.
class ActionBar : public QWidget {
    Q_OBJECT
public:
    explicit ActionBar(QWidget* parent = nullptr);
    void addWidget(QWidget* child);
    // A flexible spacer: a fixed gap of 14 pixels here.
    void addStretch();
    QHBoxLayout* row() const { return row_; }
    ScrollArea* scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScrollArea* scroll_;
    QWidget* content_;
    QHBoxLayout* row_;
    int tallest_ = 0;
};

// A titled card: 38-pixel header tinted with the accent, an accent bar, the translated bold title and
// trailing views, then the child with the given padding.
class SectionCard : public QFrame {
    Q_OBJECT
public:
    SectionCard(const std::string& title, QWidget* child, std::optional<QColor> accent = std::nullopt,
                std::vector<QWidget*> trailing = {}, int padding = 12, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QWidget* header() const { return header_; }

private:
    QLabel* title_;
    QWidget* header_;
};

// The title bar of a module page: tinted with the colour at 12 %, the translated bold title and actions.
class PageHeaderBar : public QFrame {
    Q_OBJECT
public:
    PageHeaderBar(const std::string& title, std::vector<QWidget*> actions, QColor color, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }

private:
    QLabel* title_;
};

// A small coloured status label; translated only when asked.
class StatusChip : public QLabel {
    Q_OBJECT
public:
    StatusChip(const std::string& label, QColor color, bool translate = true, QWidget* parent = nullptr);
};

// The view shown instead of an empty list: a kit icon (45 pixels, muted at half opacity) over a translated
// sentence that says what to do, both centred in whatever band the host gives. Lists give the inbox, search
// screens the search icon.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateView(const std::string& text, std::string_view icon = "inbox", QWidget* parent = nullptr);
    QLabel* textLabel() const { return text_; }
    QToolButton* iconView() const { return icon_; }
    void setText(const std::string& text);

private:
    QLabel* text_;
    QToolButton* icon_;
};

// A small ruled table: tinted header (headers translated), one view per cell, optional row taps.
class SimpleTable : public QTableWidget {
    Q_OBJECT
public:
    SimpleTable(const std::vector<std::string>& headers, std::vector<std::vector<QWidget*>> rows, QColor accent,
                std::function<void(int)> onRowTap = {}, std::vector<int> columnWidths = {}, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Fixed widths as given, or the visible width shared by the weights (equal without any), each title
    // whole while the others have room to spare.
    void fitColumns();
    std::vector<int> weights_;

private:
    std::vector<int> widths_;
};

// A SimpleTable whose columns share the visible width by weight (each takes weight / sum of weights).
class WeightedTable : public SimpleTable {
    Q_OBJECT
public:
    WeightedTable(const std::vector<std::string>& headers, std::vector<std::vector<QWidget*>> rows, QColor accent,
                  std::function<void(int)> onRowTap, std::vector<int> weights, QWidget* parent = nullptr);
};

// The closing row of a small edit dialog: a flat cancel button that rejects and the accepting button (the
// default one) that accepts, at the end of the reading direction. Both texts are translated here.
struct DialogButtonRow {
    QHBoxLayout* layout = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* accept = nullptr;
};
DialogButtonRow dialogButtonRow(QDialog* dialog, std::string_view cancelText, std::string_view acceptText,
                                const QIcon& acceptIcon = {});

// Empties a layout that a screen rebuilds: its widgets are hidden at once and deleted by the event loop (a
// handler of one of them may still be running).
void clearLayout(QLayout* layout);

// "entered/required" serial numbers of a document line: green with a check mark when complete, amber with a
// QR icon otherwise.
class SerialCountChip : public QToolButton {
    Q_OBJECT
public:
    SerialCountChip(double quantity, double unitFactor, std::size_t serials, std::function<void()> onTap,
                    QWidget* parent = nullptr);
    bool complete() const { return complete_; }

private:
    bool complete_;
};

// A rounded placeholder bar: widthFactor of the width, aligned to the start edge.
class SkeletonBar : public QWidget {
    Q_OBJECT
public:
    SkeletonBar(double widthFactor, int height, QWidget* parent = nullptr);
    double widthFactor() const { return factor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double factor_;
};

// Placeholder rows of a table while it loads. Object name "skeleton-rows".
class SkeletonRows : public QWidget {
    Q_OBJECT
public:
    SkeletonRows(int columns, std::vector<int> columnFlex, int rows, int rowHeight, bool pulse = true,
                 QWidget* parent = nullptr);
    int rows() const { return rows_; }
    void setRows(int rows);
    QAbstractAnimation* pulseAnimation() const { return pulse_; }
    // The bar rectangle of one cell (start-aligned), for a widget of `size`.
    QRect barRect(int row, int column, const QSize& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int columns_;
    std::vector<int> flex_;
    int rows_;
    int rowHeight_;
    QAbstractAnimation* pulse_ = nullptr;
};

// The placeholder of a whole screen while its first data loads: a header line and 5-column rows that fill
// the height. Object name "page-skeleton".
class PageSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit PageSkeleton(QWidget* parent = nullptr);
    int rows() const;
    QAbstractAnimation* pulseAnimation() const { return pulse_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SkeletonRows* rows_;
    QAbstractAnimation* pulse_ = nullptr;
};

// The pulse of placeholders: opacity 0.45 → 1.0 → 0.45, 900 ms each way, ease in-out, repeating while shown.
QAbstractAnimation* attachPulse(QWidget* target);

}  // namespace tesvar
