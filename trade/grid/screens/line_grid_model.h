#pragma once
// The line grid as a table model: one row per line, then the blank rows that fill the height. The view
// draws only the rows in sight and asks the model for their cells, so one edit in a long cart redraws one
// row, never the whole table.

#include <QAbstractTableModel>
#include <QColor>

#include <vector>

#include "trade/grid/line_grid_state.h"

namespace tesvar {

class LineGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LineGridModel(LineGridState& state, QObject* parent = nullptr);

    void setLayout(const GridColumnLayout& layout);
    const GridColumnLayout& layout() const { return layout_; }
    std::optional<GridColumn> columnAt(int section) const;
    int sectionOf(GridColumn column) const;
    void setBlankRows(int blankRows);
    void setAccent(QColor accent, bool dark);
    // The lines were added, removed or replaced: the rows are counted again.
    void reload();
    // One line changed in place: only its row is drawn again.
    void lineChanged(std::size_t index);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    LineGridState& state_;
    GridColumnLayout layout_;
    int blankRows_ = 0;
    QColor accent_;
    bool dark_ = false;
};

}  // namespace tesvar
