#pragma once
// The table of the list screens: a header row, a long list of fixed-height rows drawn on demand by a model
// (never a widget per cell), an optional totals row whose cells follow the header's column widths,
// placeholder rows while data loads, a request for the next page near the end, and keyboard scrolling.
// `ShellTabPage` wraps a whole page so that Page Down and Page Up scroll its table even while the keyboard
// focus sits in another field of the page, such as a search input.

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/widgets/state/table_rules.h"

class QLabel;
class QStackedLayout;

namespace tesvar {

class SkeletonRows;

// One cell of a row: what it shows and how. The text is shown as given (screens translate their own data).
struct TableCell {
    QString text;
    std::optional<QColor> color{};
    bool bold = false;
    bool numeric = false;  // aligned to the end edge instead of the start edge
    QIcon icon{};
};
using TableCells = std::vector<TableCell>;

// The model behind the table: the loaded rows (asked from `cellsOf` only when a row is drawn, and kept for
// the rows recently drawn), then two placeholder rows while more can be loaded.
class DataTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // True for the placeholder rows after the loaded ones.
    static constexpr int PlaceholderRole = Qt::UserRole + 1;

    explicit DataTableModel(QObject* parent = nullptr);
    void setColumns(std::vector<std::string> titles);
    void setRows(int rowCount, bool hasMore, std::function<TableCells(int)> cellsOf);
    int loadedRows() const { return rowCount_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The fitted cells of a loaded row (missing cells empty, extra cells dropped).
    const std::vector<std::optional<TableCell>>& cells(int row) const;

private:
    std::vector<std::string> titles_;
    int rowCount_ = 0;
    bool hasMore_ = false;
    std::function<TableCells(int)> cellsOf_;
    mutable std::unordered_map<int, std::vector<std::optional<TableCell>>> cache_;
    QFont font_, boldFont_;  // made once per reset, not per painted cell
};

// The header: tinted, bold, one line cut with an ellipsis; the first section may hold a check box (the item
// list's select-all) in place of its title.
class DataTableHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit DataTableHeader(QWidget* parent = nullptr);
    void setAccent(QColor tint, QColor divider);
    // The list's colour, from which the header's tint is drawn for the theme shown when it paints: a list
    // opened before the dark theme was chosen keeps no light tint under the dark theme's light text.
    void setAccentColour(QColor accent);
    // Shows the check box in the first section; its clicks go to onToggled with the new state.
    void setFirstHeaderCheck(std::optional<Qt::CheckState> state, std::function<void(bool)> onToggled = {});
    std::optional<Qt::CheckState> firstHeaderCheck() const { return check_; }
    // Where the check box sits, in header coordinates.
    QRect checkRect() const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor tint_, divider_;
    std::optional<QColor> accent_;
    std::optional<Qt::CheckState> check_;
    std::function<void(bool)> onToggled_;
};

// The list part: scrolls by pixels with keys of its own; other keys go on to the page.
class DataTableGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataTableGrid(QWidget* parent = nullptr);
    using QTableView::rowHeight;
    int fixedRowHeight() const { return rowHeight_; }
    void setFixedRowHeight(int height);
    // Scrolls as the key asks; false when the key is not a scrolling key or the list has nothing to scroll.
    bool scrollByKey(TableScrollKey key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int rowHeight_ = 34;
};

struct DataTableOptions {
    std::vector<std::string> columns;   // titles, translated when the interface language is English
    std::vector<int> columnFlex;        // relative widths; a column without an entry counts 1
    QColor accent = QColor(0x4A, 0x4A, 0x4A);
    int rowHeight = 34;
    std::function<void()> onNearEnd{};  // usually the paged list's loadNextPage
    std::function<void(int)> onRowTap{};  // without it rows are not clickable
    bool wholeTitles = false;  // no title cut while other columns have room to spare
};

class DataTableView : public QWidget {
    Q_OBJECT
public:
    explicit DataTableView(DataTableOptions options, QWidget* parent = nullptr);

    // What the table shows now. New data keeps the scroll offset.
    void setData(int rowCount, bool loading, bool hasMore, std::function<TableCells(int)> cellsOf);
    // The totals row under the list (none hides it).
    void setFooter(std::optional<TableCells> footer);
    void setFirstHeaderCheck(std::optional<Qt::CheckState> state, std::function<void(bool)> onToggled = {});

    DataTableGrid* grid() const { return grid_; }
    DataTableModel* model() const { return model_; }
    DataTableHeader* header() const { return header_; }
    SkeletonRows* skeleton() const { return skeleton_; }
    QWidget* footerRow() const { return footer_; }
    // The footer's cell labels, one per column.
    const std::vector<QLabel*>& footerCells() const { return footerCells_; }
    bool loading() const { return loading_; }
    int rowHeight() const { return options_.rowHeight; }
    std::vector<int> flexes() const;

    // Checks the near-end rule now (the table also does this after every scroll and every setData).
    void checkNearEnd();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWidths();
    // The width each column's short cells (and its title when asked) need, from the first loaded rows.
    std::vector<int> shortCellWidths() const;
    void placeFooter();

    DataTableOptions options_;
    DataTableModel* model_;
    DataTableHeader* header_;
    DataTableGrid* grid_;
    SkeletonRows* skeleton_;
    QStackedLayout* body_;
    QWidget* footer_;
    std::vector<QLabel*> footerCells_;
    bool loading_ = false;
    bool announced_ = false;
};

// Wraps a page: remembers the newest table inside it (a table announces itself after its first frame) and
// scrolls it with Page Down and Page Up that the focused field did not use.
class ShellTabPage : public QWidget {
    Q_OBJECT
public:
    explicit ShellTabPage(QWidget* child, QWidget* parent = nullptr);
    void announce(DataTableView* table);
    DataTableView* announcedTable() const { return table_; }
    // The page of a widget (nearest enclosing), or none.
    static ShellTabPage* of(QWidget* widget);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<DataTableView> table_;
};

}  // namespace tesvar
