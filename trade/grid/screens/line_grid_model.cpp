/*
 * Shows the LineGridState to Qt views as a table, without a copy of the lines: texts, check marks
 * and editability are asked of the state at each call. The rows are the lines followed by
 * blankRows_ empty ones, and the columns are those of layout_, so a section number has a meaning
 * only through columnAt and sectionOf. Edits and check marks go back to the state through setData,
 * which emits no signal itself. Views are told of changes by lineChanged for one row, or by reload
 * when the number of lines may differ.
 */
#include "trade/grid/screens/line_grid_model.h"

#include <QBrush>
#include <QFont>
#include <QIcon>

#include "core/text/translation.h"
#include "trade/editor/line_taxes.h"
#include "ui/widgets/icons.h"

namespace tesvar {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// The columns whose text is translated when shown; the others appear exactly as the state gives
// them.
bool translated(GridColumn c) { return c == GridColumn::item || c == GridColumn::unit || c == GridColumn::vatAmount || c == GridColumn::extra; }
}  // namespace

// A first layout for an assumed width, so that columns exist before setLayout brings the real one.
LineGridModel::LineGridModel(LineGridState& state, QObject* parent) : QAbstractTableModel(parent), state_(state) {
    layout_ = state_.fitColumnsToWidth(1280);
}

void LineGridModel::setLayout(const GridColumnLayout& layout) {
    // The sizes are compared first because std::equal reads as many entries from the second list
    // as the first one has. Only the column kinds count, not their widths.
    const bool sameColumns = layout.columns.size() == layout_.columns.size() &&
                             std::equal(layout.columns.begin(), layout.columns.end(), layout_.columns.begin(),
                                        [](const auto& a, const auto& b) { return a.first == b.first; });
    // New widths alone change no cell, so the model is not reset: a reset would drop the view's
    // current cell and close an open editor at every resize.
    if (sameColumns) {
        layout_ = layout;
        return;
    }
    beginResetModel();
    layout_ = layout;
    endResetModel();
}

// Any section outside the layout gives none, including the -1 of an invalid index. That is why
// data, setData and flags can call it before any other check.
std::optional<GridColumn> LineGridModel::columnAt(int section) const {
    if (section < 0 || section >= static_cast<int>(layout_.columns.size())) return std::nullopt;
    return layout_.columns[static_cast<std::size_t>(section)].first;
}

// Gives -1 when the present layout does not show the column, so the caller must test it before
// building an index.
int LineGridModel::sectionOf(GridColumn column) const {
    for (std::size_t i = 0; i < layout_.columns.size(); ++i)
        if (layout_.columns[i].first == column) return static_cast<int>(i);
    return -1;
}

// The row count changes, hence the full reset; the early return spares the view one when the
// number is the same.
void LineGridModel::setBlankRows(int blankRows) {
    if (blankRows == blankRows_) return;
    beginResetModel();
    blankRows_ = blankRows;
    endResetModel();
}

void LineGridModel::setAccent(QColor accent, bool dark) {
    accent_ = accent;
    dark_ = dark;
}

// The lines live in the state and have already changed by now, so there is nothing to do between
// the two calls; the pair makes the views read everything again.
void LineGridModel::reload() {
    beginResetModel();
    endResetModel();
}

// The whole row is announced, since one edit can move other cells too: a new quantity also changes
// the total. An index past the last row is ignored.
void LineGridModel::lineChanged(std::size_t index) {
    const int row = static_cast<int>(index);
    if (row >= rowCount()) return;
    emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
}

// A table's cells have no children, so a valid parent has 0 rows. Otherwise 3 lines and 5 blank
// rows make 8, with the lines in rows 0 to 2.
int LineGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(state_.lines().size()) + blankRows_;
}

int LineGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(layout_.columns.size());
}

QVariant LineGridModel::data(const QModelIndex& index, int role) const {
    const auto column = columnAt(index.column());
    if (!index.isValid() || !column) return {};
    const std::size_t row = static_cast<std::size_t>(index.row());
    const bool line = row < state_.lines().size();
    // This must come before the roles below, which read the line at this row and have none to read
    // in a blank one.
    if (!line) {
        // A blank row shows only its number, counting on from the last line.
        if (role == Qt::DisplayRole && *column == GridColumn::number) return QString::number(index.row() + 1);
        if (role == Qt::ForegroundRole) return QBrush(QColor(140, 140, 140));
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            if (*column == GridColumn::actions) return {};
            const std::string text = state_.cellText(row, *column);
            // Only the shown text is translated. The editor gets the state's own text, because
            // setData compares what comes back with cellText and would take a translation for a
            // typed change.
            return q(translated(*column) && role == Qt::DisplayRole ? tesvar::tr(text) : text);
        }
        case Qt::CheckStateRole:
            if (*column == GridColumn::number) return state_.isSelected(row) ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::DecorationRole:
            if (*column == GridColumn::actions) return kitIcon("trash", QColor(192, 57, 43));
            if (*column == GridColumn::item && state_.lines().at(row).note) return kitIcon("notebook");
            return {};
        case Qt::ToolTipRole:
            if (*column == GridColumn::actions) return q(tesvar::tr("حذف السطر"));
            if (*column == GridColumn::discount && state_.config().discountDisabled)
                return q(tesvar::tr("الخصم معطَّل من إعدادات نقطة البيع"));
            if (*column == GridColumn::item || *column == GridColumn::vatAmount) {
                const std::string reason = lineExemptionCaption(state_.lines().at(row));
                // A line without an exemption reason falls through to no tool tip.
                if (!reason.empty()) return q(tesvar::tr("سبب الإعفاء") + ": " + tesvar::tr(reason));
            }
            return {};
        case Qt::FontRole:
            if (*column == GridColumn::item || *column == GridColumn::total) {
                QFont f;
                f.setBold(true);
                if (*column == GridColumn::item) f.setUnderline(true);
                return f;
            }
            return {};
        case Qt::ForegroundRole:
            if ((*column == GridColumn::item || *column == GridColumn::total) && accent_.isValid()) return QBrush(accent_);
            if (*column == GridColumn::number || *column == GridColumn::barcode || *column == GridColumn::extra)
                return QBrush(QColor(120, 120, 120));
            return {};
        case Qt::BackgroundRole:
            // The tint follows the state's own selection, the one the check marks show, and not
            // the view's selected cells. It is translucent, and stronger on a dark theme.
            if (state_.isSelected(row) && accent_.isValid()) {
                QColor tint = accent_;
                tint.setAlphaF(dark_ ? 0.26 : 0.16);
                return QBrush(tint);
            }
            return {};
        case Qt::TextAlignmentRole:
            // AlignLeading follows the layout direction: the right edge in Arabic, the left edge
            // in a left-to-right language.
            if (*column == GridColumn::item || *column == GridColumn::note) return int(Qt::AlignVCenter | Qt::AlignLeading);
            return int(Qt::AlignCenter);
        default: return {};
    }
}

bool LineGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const auto column = columnAt(index.column());
    if (!index.isValid() || !column) return false;
    const std::size_t row = static_cast<std::size_t>(index.row());
    if (row >= state_.lines().size()) return false;
    if (role == Qt::CheckStateRole && *column == GridColumn::number) {
        // The value passed in is not read: each call flips the line's selection.
        state_.toggleLineSelected(row);
        return true;
    }
    if (role != Qt::EditRole || !state_.cellEditable(row, *column)) return false;
    // A cell left as it was shown changes nothing: its text is rounded (a price with tax, a discount amount),
    // and taking it back would move the value the line holds.
    const std::string typed = value.toString().toStdString();
    // The comparison is by text. If a cell shows 3.33 for a held 3.3333, getting 3.33 back leaves
    // 3.3333 in place, while 3.330 counts as typed and goes to editCell.
    if (typed == state_.cellText(row, *column)) return false;
    state_.editCell(row, *column, typed);
    // True means the text was handed to the state, which still ignores one that does not read as a
    // number.
    return true;
}

Qt::ItemFlags LineGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const auto column = columnAt(index.column());
    const std::size_t row = static_cast<std::size_t>(index.row());
    // Blank rows stay enabled and selectable but can be neither checked nor edited.
    if (!column || row >= state_.lines().size()) return f;
    if (*column == GridColumn::number) f |= Qt::ItemIsUserCheckable;
    if (state_.cellEditable(row, *column)) f |= Qt::ItemIsEditable;
    return f;
}

QVariant LineGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // No vertical headers: the line number is a column of its own.
    if (orientation != Qt::Horizontal) return {};
    const auto column = columnAt(section);
    if (!column) return {};
    // The tool tip repeats the caption, so it can be read in full where a narrow column cuts it.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return q(tesvar::tr(state_.columnHeader(*column)));
    return {};
}

}  // namespace tesvar
