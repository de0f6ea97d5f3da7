/*
 * Shows a scrolling table whose cells are made on demand, with a header, a totals row and
 * placeholder rows while more data is to come. setData() hands a row count and a cell callback to
 * the model, which builds a row when the view, the header or the width measurement first asks for
 * it and keeps it in a bounded cache. Column widths are worked out from the flexes, the viewport
 * and the first rows, and applied to the header; the grid and the totals follow the header.
 * Scrolling, range changes and new data lead to a check that asks the screen for the next page.
 * ShellTabPage sends Page keys to the table announced last.
 */
#include "ui/widgets/data_table_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/text/translation.h"
#include "ui/widgets/after_input.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/state/placeholder_rules.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// The space on each side of a cell's content. The delegate, the header, the totals and the width
// measurement share it; with different values titles and totals would not line up with their
// columns.
constexpr int kCellPadding = 6;
// Rows whose cells are kept between paints; far more than a screen shows, far less than a long list.
constexpr std::size_t kCellCacheRows = 1024;

// Painting and width measurement both take their font from here, so a width measured for a text
// fits the text as drawn.
QFont tableFont(bool bold) {
    QFont f = QApplication::font();
    f.setPointSizeF(tableFontPointSize());
    f.setBold(bold);
    return f;
}

// A row is one line high: a long or several-line text (a note of thousands of characters) shows its
// beginning on one line, cut at its end by the delegate. More than a row can ever show is not kept.
QString oneLineCellText(const QString& text) {
    // The cut comes before the replacement, so a very long note costs no more than 400 characters
    // of work. Each break becomes one space, so "\r\n" leaves two.
    constexpr qsizetype kShownAtMost = 400;
    QString line = text.left(kShownAtMost);
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    return line;
}

// Paints the placeholder rows (bars of varying widths) and the divider under every row.
class DataTableDelegate : public QStyledItemDelegate {
public:
    DataTableDelegate(QColor divider, QObject* parent) : QStyledItemDelegate(parent), divider_(std::move(divider)) {}
    void setDivider(QColor divider) { divider_ = std::move(divider); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(DataTableModel::PlaceholderRole).toBool()) {
            const QRect cell = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
            // The bar is a share of the padded cell and a third of the row high, at least 6: a
            // cell of 100 with the factor 0.6 and a row of 36 gives 60 × 12, and a row of 15 gives
            // a height of 6, not 5.
            const int w = static_cast<int>(cell.width() * skeletonWidthFactor(index.row(), index.column()));
            const int h = std::max(6, option.rect.height() / 3);
            QRect bar(0, cell.center().y() - h / 2, w, h);
            if (option.direction == Qt::RightToLeft)
                bar.moveRight(cell.right());
            else
                bar.moveLeft(cell.left());
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(withOpacity(divider_.darker(115), 0.9));
            painter->drawRoundedRect(bar, 4, 4);
            painter->restore();
        } else {
            QStyleOptionViewItem opt(option);
            opt.rect = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
            // Elided at the text's end; the cell keeps the side the interface reads from, whatever the
            // script of its text (an Arabic name in an English table starts on the left like its column).
            opt.textElideMode = Qt::ElideRight;
            initStyleOption(&opt, index);
            opt.rect = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
            // Leading and trailing are turned into real left and right here, once. AlignAbsolute
            // keeps the style from mirroring them again in a right-to-left table.
            opt.displayAlignment = QStyle::visualAlignment(option.direction, opt.displayAlignment) | Qt::AlignAbsolute;
            opt.textElideMode = Qt::ElideRight;
            opt.index = QModelIndex();  // the style options are complete: paint them as they stand
            if (const QWidget* w = opt.widget) {
                QStyle* style = w->style();
                // Calling the style directly skips QStyledItemDelegate::paint(), which would run
                // initStyleOption() again on its own copy of the options.
                style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
            } else {
                QStyledItemDelegate::paint(painter, opt, index);
            }
        }
        painter->save();
        painter->setPen(QPen(divider_, 1));
        // Drawn over the full cell, not the padded one, so the pieces of neighbouring columns join
        // into one line.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

private:
    QColor divider_;
};

}  // namespace

// ---- model ---------------------------------------------------------------------------------------------

DataTableModel::DataTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataTableModel::setColumns(std::vector<std::string> titles) {
    beginResetModel();
    // Translated once, when the table is built, like every text of the kit.
    titles_.clear();
    for (const auto& t : titles) titles_.push_back(tesvar::tr(t));
    // Cached rows were fitted to the old number of columns, and data() indexes them by column.
    cache_.clear();
    endResetModel();
}

// `cellsOf` is called later, whenever a row is first needed, so everything it captures must stay
// valid until the next setRows(). Cells are cached: a change in the underlying data shows after
// another setRows(), not by itself. An empty function gives rows without cells.
void DataTableModel::setRows(int rowCount, bool hasMore, std::function<TableCells(int)> cellsOf) {
    beginResetModel();
    rowCount_ = std::max(0, rowCount);
    hasMore_ = hasMore;
    cellsOf_ = std::move(cellsOf);
    cache_.clear();
    // The fonts are taken anew with each set of rows, so a changed table font size shows from the
    // next setRows().
    font_ = tableFont(false);
    boldFont_ = tableFont(true);
    endResetModel();
}

int DataTableModel::rowCount(const QModelIndex& parent) const {
    // Rows numbered from rowCount_ on are placeholders. A valid parent has no children, because
    // the table is flat.
    return parent.isValid() ? 0 : tableListRows(rowCount_, hasMore_);
}

int DataTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

// Returns row `row`, built on first use and fitted to one entry per column. The reference lasts
// until the cache is cleared, so finish with it before asking for another row.
const std::vector<std::optional<TableCell>>& DataTableModel::cells(int row) const {
    auto it = cache_.find(row);
    if (it != cache_.end()) return it->second;
    // The cache is emptied whole, not row by row: with 1024 rows kept, a new one clears them all
    // and becomes the only entry. The rows on screen are then rebuilt as they are asked for.
    if (cache_.size() >= kCellCacheRows) cache_.clear();
    TableCells made = cellsOf_ ? cellsOf_(row) : TableCells{};
    return cache_.emplace(row, fitCells(std::move(made), titles_.size())).first->second;
}

QVariant DataTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Decided before cells() is reached, so `cellsOf` is not called from here with a row beyond
    // the loaded ones.
    const bool placeholder = index.row() >= rowCount_;
    if (role == PlaceholderRole) return placeholder;
    if (placeholder) return {};
    const auto& cell = cells(index.row())[static_cast<std::size_t>(index.column())];
    if (!cell) return {};
    switch (role) {
    case Qt::DisplayRole: return oneLineCellText(cell->text);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment((cell->numeric ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter));
    case Qt::ForegroundRole: return cell->color ? QVariant(*cell->color) : QVariant();
    case Qt::FontRole: return cell->bold ? boldFont_ : font_;
    case Qt::DecorationRole: return cell->icon.isNull() ? QVariant() : QVariant(cell->icon);
    default: return {};
    }
}

QVariant DataTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(titles_.size())) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(titles_[static_cast<std::size_t>(section)]);
    if (role == Qt::FontRole) return boldFont_;
    // A column of figures has its title over the figures' edge, so each figure stands under its own title
    // and not beside the next column's.
    if (role == Qt::TextAlignmentRole) {
        // The first row speaks for its column. Without loaded rows, or with an empty first cell,
        // the title stays at the leading edge.
        const bool numeric = rowCount_ > 0 && cells(0)[static_cast<std::size_t>(section)] &&
                             cells(0)[static_cast<std::size_t>(section)]->numeric;
        return QVariant::fromValue(Qt::Alignment((numeric ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter));
    }
    return {};
}

// ---- header --------------------------------------------------------------------------------------------

DataTableHeader::DataTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setHighlightSections(false);
    // The user cannot drag the columns; their widths come from DataTableView::applyWidths().
    setSectionResizeMode(QHeaderView::Fixed);
    setStretchLastSection(false);
    // The columns share the width by their flexes. Left to itself a header keeps every section as wide as
    // its font's widest glyph (98 px in the program's Arabic font), which pushed a list's last narrow columns
    // (a statement link, the delete button) past the table's edge.
    setMinimumSectionSize(2 * kCellPadding);
    setTextElideMode(Qt::ElideRight);
    setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
}

void DataTableHeader::setAccent(QColor tint, QColor divider) {
    tint_ = std::move(tint);
    divider_ = std::move(divider);
    viewport()->update();
}

// Once an accent is set, paintSection() works out the tint and divider from it and the theme at
// each paint, so a theme switch recolours the header. The colours given to setAccent() are then no
// longer used.
void DataTableHeader::setAccentColour(QColor accent) {
    accent_ = std::move(accent);
    viewport()->update();
}

void DataTableHeader::setFirstHeaderCheck(std::optional<Qt::CheckState> state, std::function<void(bool)> onToggled) {
    check_ = state;
    onToggled_ = std::move(onToggled);
    viewport()->update();
}

// The 18 × 18 box at the reading start of column 0, shared by painting and clicking. In a header
// 38 high the top is 10. Left to right with the column at 0 the box starts at 6; right to left
// with a column of 40 at 560 its right edge is 560 + 40 − 1 − 6 = 593.
QRect DataTableHeader::checkRect() const {
    const int x = sectionViewportPosition(0), w = sectionSize(0);
    const int side = 18;
    QRect r(0, (height() - side) / 2, side, side);
    if (isRightToLeft())
        r.moveRight(x + w - 1 - kCellPadding);
    else
        r.moveLeft(x + kCellPadding);
    return r;
}

void DataTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    QColor tint = tint_, divider = divider_;
    if (accent_) {
        const bool dark = isDarkTheme(this);
        tint = dark ? withOpacity(*accent_, 0.25) : themedTint(this, *accent_, 0.12);
        divider = dividerColor(dark);
    }
    painter->fillRect(rect, tint);
    painter->setPen(QPen(divider, 1));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // When a check state is set, the box takes the place of the first column's title.
    if (logicalIndex == 0 && check_) {
        QStyleOptionButton box;
        box.rect = checkRect();
        box.state = QStyle::State_Enabled | (*check_ == Qt::Checked     ? QStyle::State_On
                                             : *check_ == Qt::Unchecked ? QStyle::State_Off
                                                                        : QStyle::State_NoChange);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
    } else {
        painter->setFont(tableFont(true));
        painter->setPen(palette().color(QPalette::WindowText));
        const QRect text = rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
        const QString title = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
        // drawText() would cut a long title at the rectangle's edge without a sign, so it is
        // shortened with an ellipsis first.
        const QString shown = painter->fontMetrics().elidedText(title, Qt::ElideRight, text.width());
        const QVariant asked = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole) : QVariant();
        const Qt::Alignment align = asked.isValid() ? asked.value<Qt::Alignment>() : (Qt::AlignLeading | Qt::AlignVCenter);
        painter->drawText(text, static_cast<int>(QStyle::visualAlignment(layoutDirection(), align)), shown);
    }
    painter->restore();
}

void DataTableHeader::mousePressEvent(QMouseEvent* event) {
    // The target is 4 wider on each side than the box, 26 × 26 in all, which makes it easier to
    // hit.
    if (check_ && checkRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
        // A partly checked box turns on, as an unchecked one does; only a fully checked one turns
        // off. The state itself is not changed here: the handler has to pass the new one in.
        const bool on = *check_ != Qt::Checked;
        event->accept();
        // The handler usually passes a new check state in, which replaces the handler itself.
        const auto handler = onToggled_;
        if (handler) handler(on);
        return;
    }
    QHeaderView::mousePressEvent(event);
}

// ---- grid ----------------------------------------------------------------------------------------------

DataTableGrid::DataTableGrid(QWidget* parent) : QTableView(parent) {
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With a permanent scroll bar the viewport width does not depend on the number of rows, so the
    // columns do not jump when a list grows past one screen.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum could otherwise be larger than the row height asked for.
    verticalHeader()->setMinimumSectionSize(1);
    setFixedRowHeight(rowHeight_);
}

void DataTableGrid::setFixedRowHeight(int height) {
    // At least 1, since the height is also the row step given to the scroll rule.
    rowHeight_ = std::max(1, height);
    verticalHeader()->setDefaultSectionSize(rowHeight_);
}

// The return value says whether there was something to scroll, not whether the position moved. At
// the end of a list Page Down still returns true, so the key is used up here; an empty table
// returns false and the key goes on to the page.
bool DataTableGrid::scrollByKey(TableScrollKey key) {
    if (!model() || model()->rowCount() == 0) return false;  // nothing attached to scroll
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(tableScrollTarget(key, bar->value(), bar->maximum(), viewport()->height(), rowHeight_));
    return true;
}

void DataTableGrid::keyPressEvent(QKeyEvent* event) {
    std::optional<TableScrollKey> key;
    // Shift and the keypad flag are let through; any other modifier, as in Ctrl+End, leaves the
    // key to the page.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up: key = TableScrollKey::up; break;
    case Qt::Key_Down: key = TableScrollKey::down; break;
    case Qt::Key_PageUp: key = TableScrollKey::pageUp; break;
    case Qt::Key_PageDown: key = TableScrollKey::pageDown; break;
    case Qt::Key_Home: key = TableScrollKey::home; break;
    case Qt::Key_End: key = TableScrollKey::end; break;
    default: break;
    }
    if (key && scrollByKey(*key)) {
        event->accept();
        return;
    }
    event->ignore();  // left to the rest of the page
}

// ---- table ---------------------------------------------------------------------------------------------

DataTableView::DataTableView(DataTableOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("data-table"));
    const bool dark = isDarkTheme(this);
    const QColor divider = dividerColor(dark);

    model_ = new DataTableModel(this);
    model_->setColumns(options_.columns);

    grid_ = new DataTableGrid(this);
    header_ = new DataTableHeader(grid_);
    // The header must be in place before the columns are sized, as applyWidths() resizes its
    // sections.
    grid_->setHorizontalHeader(header_);
    grid_->setModel(model_);
    grid_->setItemDelegate(new DataTableDelegate(divider, grid_));
    grid_->setFixedRowHeight(options_.rowHeight);
    grid_->setFont(tableFont(false));
    // The same rowHeight + 6 is the top margin of the skeleton below, so the loading rows start
    // where the real ones will.
    header_->setFixedHeight(options_.rowHeight + 6);
    header_->setAccent(dark ? withOpacity(options_.accent, 0.25) : themedTint(this, options_.accent, 0.12), divider);
    header_->setAccentColour(options_.accent);
    // The column widths depend on the viewport's width, so its resize events are watched in
    // eventFilter().
    grid_->viewport()->installEventFilter(this);

    skeleton_ = new SkeletonRows(static_cast<int>(options_.columns.size()), options_.columnFlex, kTableLoadingRows,
                                 options_.rowHeight, true);
    auto* skeletonBox = new QWidget();
    auto* skeletonCol = new QVBoxLayout(skeletonBox);
    skeletonCol->setContentsMargins(0, options_.rowHeight + 6, 0, 0);
    skeletonCol->addWidget(skeleton_);
    skeletonCol->addStretch(1);

    auto* bodyBox = new QWidget(this);
    // Page 0 is the grid and page 1 the skeleton; setData() switches by these numbers, so the
    // order of the two addWidget() calls counts.
    body_ = new QStackedLayout(bodyBox);
    body_->addWidget(grid_);
    body_->addWidget(skeletonBox);

    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("table-totals"));
    footer_->setFixedHeight(options_.rowHeight + 4);
    footer_->setAutoFillBackground(true);
    QPalette fp = footer_->palette();
    fp.setColor(QPalette::Window, dark ? withOpacity(options_.accent, 0.18) : themedTint(this, options_.accent, 0.08));
    footer_->setPalette(fp);
    footer_->setStyleSheet(QStringLiteral("#table-totals { border-top:1px solid %1; }").arg(cssColor(divider)));
    // One label for each column, without a layout: placeFooter() puts each under its header
    // section.
    for (std::size_t i = 0; i < options_.columns.size(); ++i) {
        auto* cell = new QLabel(footer_);
        cell->setFont(tableFont(true));
        cell->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        footerCells_.push_back(cell);
    }
    footer_->hide();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(bodyBox, 1);
    col->addWidget(footer_);

    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkNearEnd(); });
    // The range changes when rows are added or the table is resized, which can bring the end near
    // without any scrolling.
    connect(grid_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkNearEnd(); });
    connect(header_, &QHeaderView::sectionResized, this, [this] { placeFooter(); });
    connect(header_, &QHeaderView::geometriesChanged, this, [this] { placeFooter(); });
    connect(grid_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // A tap on a placeholder row is ignored, as there is no element behind it.
        if (!options_.onRowTap || index.row() >= model_->loadedRows()) return;
        grid_->setFocus(Qt::MouseFocusReason);
        // The list is still handling the click when it reports it; a tap that opens or rebuilds a screen
        // (and so deletes this table) runs after that.
        reportAfterInput(this, [this, row = index.row()] {
            // A copy, because the handler may delete this table and with it the options that hold
            // the original.
            const auto handler = options_.onRowTap;
            if (handler) handler(row);
        });
    });
    // Rows that do nothing when tapped should not light up as selected.
    if (!options_.onRowTap) grid_->setSelectionMode(QAbstractItemView::NoSelection);
}

std::vector<int> DataTableView::flexes() const { return columnFlexes(options_.columns.size(), options_.columnFlex); }

// Replaces the rows and keeps the scroll position. While loading, the model is emptied and
// `rowCount` and `hasMore` are ignored.
void DataTableView::setData(int rowCount, bool loading, bool hasMore, std::function<TableCells(int)> cellsOf) {
    loading_ = loading;
    QScrollBar* bar = grid_->verticalScrollBar();
    // Read before setRows(), whose model reset can move the scroll bar.
    const int offset = bar->value();
    model_->setRows(loading ? 0 : rowCount, !loading && hasMore, std::move(cellsOf));
    body_->setCurrentIndex(loading ? 1 : 0);
    bar->setValue(offset);  // new rows keep the scroll offset
    // The widths depend on the cell texts, so new rows call for a new measurement even when the
    // size is unchanged.
    applyWidths();
    // After the build: a first page that does not fill the viewport asks for the next one at once.
    QTimer::singleShot(0, this, [this] { checkNearEnd(); });
}

void DataTableView::setFooter(std::optional<TableCells> footer) {
    // Shown before the cells are filled, because placeFooter() does nothing for a hidden footer.
    footer_->setVisible(footer.has_value());
    if (!footer) return;
    // Fitted to the number of labels, so fitted[i] exists for each of them however many cells were
    // given.
    auto fitted = fitCells(std::move(*footer), footerCells_.size());
    for (std::size_t i = 0; i < footerCells_.size(); ++i) {
        QLabel* label = footerCells_[i];
        label->setText(fitted[i] ? fitted[i]->text : QString());
        label->setAlignment((fitted[i] && fitted[i]->numeric ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
        if (fitted[i] && fitted[i]->color)
            label->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(*fitted[i]->color)));
        else
            label->setStyleSheet(QString());
    }
    placeFooter();
}

void DataTableView::setFirstHeaderCheck(std::optional<Qt::CheckState> state, std::function<void(bool)> onToggled) {
    header_->setFirstHeaderCheck(state, std::move(onToggled));
}

// Asks for the next page when the scroll position is close to the end. No request is remembered
// here, so scrolling, a range change and the timer in setData() can each ask again before the next
// page arrives; the handler has to cope with repeated calls.
void DataTableView::checkNearEnd() {
    if (!isVisible() || loading_) return;  // the extents are known only once the list is laid out
    const QScrollBar* bar = grid_->verticalScrollBar();
    if (tableNearEnd(bar->value(), bar->maximum(), options_.rowHeight, loading_, static_cast<bool>(options_.onNearEnd)))
        options_.onNearEnd();
}

// Gives the width each column should have if there is room; 0 means no wish. A text 40 wide needs
// 40 + 2 × 6 + 8 = 60, with a 16 wide icon 82, and one 500 wide is held to 200.
std::vector<int> DataTableView::shortCellWidths() const {
    // A short cell (an action such as «كشف حساب», a status, a code) shows whole while other columns have room
    // to spare; a long one (a name, a note) still ends in an ellipsis beyond this width.
    constexpr int kShortCellAtMost = 200;
    // The rows are measured at every width change, so their number is limited. A wider text
    // further down does not widen its column.
    constexpr int kRowsMeasured = 30;
    constexpr int kStyleMargins = 8;
    std::vector<int> out(options_.columns.size(), 0);
    const QFontMetrics plain(tableFont(false)), bold(tableFont(true));
    const int icon = grid_->iconSize().isValid() ? grid_->iconSize().width() : 16;
    if (options_.wholeTitles)
        for (std::size_t c = 0; c < out.size(); ++c) {
            const int section = static_cast<int>(c);
            const QString title = model_->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
            const QFont font = model_->headerData(section, Qt::Horizontal, Qt::FontRole).value<QFont>();
            // Not held to the 200 limit: this option asks for the full title, however long.
            if (!title.isEmpty()) out[c] = QFontMetrics(font).horizontalAdvance(title) + 2 * kCellPadding + kStyleMargins;
        }
    for (int r = 0; r < std::min(model_->loadedRows(), kRowsMeasured); ++r) {
        const auto& cells = model_->cells(r);
        for (std::size_t c = 0; c < cells.size() && c < out.size(); ++c) {
            if (!cells[c]) continue;
            const QString text = oneLineCellText(cells[c]->text);
            int needed = (cells[c]->bold ? bold : plain).horizontalAdvance(text);
            if (!cells[c]->icon.isNull()) needed += icon + kCellPadding;
            // An empty cell adds no wish, so a column without texts does not claim its padding.
            if (needed == 0) continue;
            out[c] = std::max(out[c], std::min(kShortCellAtMost, needed + 2 * kCellPadding + kStyleMargins));
        }
    }
    return out;
}

void DataTableView::applyWidths() {
    // The widths asked for are minimums next to the flexes; the viewport's width is what there is
    // to share out.
    const auto widths = flexWidthsAtLeast(flexes(), grid_->viewport()->width(), shortCellWidths());
    for (std::size_t i = 0; i < widths.size(); ++i) header_->resizeSection(static_cast<int>(i), widths[i]);
    // resizeSection() reports nothing for a section that keeps its width, so the totals are placed
    // once more in any case.
    placeFooter();
}

void DataTableView::placeFooter() {
    // isHidden() is true for a footer that was hidden on purpose, not for one whose page is not
    // shown yet, so the totals are already in place when the page appears.
    if (footer_->isHidden()) return;
    for (std::size_t i = 0; i < footerCells_.size(); ++i) {
        const int section = static_cast<int>(i);
        // The section's position is carried from the header's viewport through this widget to the
        // footer, which covers right-to-left order as well. A section at 100 that is 80 wide gives
        // a label at 106 that is 68 wide.
        const QPoint at = footer_->mapFrom(this, header_->viewport()->mapTo(this, QPoint(header_->sectionViewportPosition(section), 0)));
        footerCells_[i]->setGeometry(at.x() + kCellPadding, 0, std::max(0, header_->sectionSize(section) - 2 * kCellPadding),
                                     footer_->height());
    }
}

bool DataTableView::eventFilter(QObject* watched, QEvent* event) {
    // The event is watched, not consumed: it goes on to the viewport after the widths are set.
    if (watched == grid_->viewport() && event->type() == QEvent::Resize) applyWidths();
    return QWidget::eventFilter(watched, event);
}

void DataTableView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the first show the viewport may not have its final size, so the widths are worked out
    // again here.
    applyWidths();
    // Announced once in its life: showing an older table again does not take the Page keys back
    // from a newer one.
    if (!announced_) {
        announced_ = true;
        // After the first frame: the newest table of a page is the one its Page keys scroll.
        QTimer::singleShot(0, this, [this] {
            if (ShellTabPage* page = ShellTabPage::of(this)) page->announce(this);
        });
    }
}

// ---- page ----------------------------------------------------------------------------------------------

ShellTabPage::ShellTabPage(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shell-tab-page"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    if (child) col->addWidget(child);
}

// The last table announced wins; the page holds it weakly and does not own it.
void ShellTabPage::announce(DataTableView* table) { table_ = table; }

ShellTabPage* ShellTabPage::of(QWidget* widget) {
    // The search starts at the parent, so a page given as `widget` finds the page around it, not
    // itself. Null, or no page above, gives null.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* page = qobject_cast<ShellTabPage*>(w)) return page;
    return nullptr;
}

// Reached when the focused child left the key alone. Page keys then scroll the announced table,
// even when the focus is elsewhere on the page.
void ShellTabPage::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key != Qt::Key_PageDown && key != Qt::Key_PageUp) || !table_) {
        // A remembered table that was removed is forgotten by its QPointer; the key passes on.
        QWidget::keyPressEvent(event);
        return;
    }
    // An empty table scrolls nothing and returns false, so the key continues to the page's parent.
    if (table_->grid()->scrollByKey(key == Qt::Key_PageDown ? TableScrollKey::pageDown : TableScrollKey::pageUp))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

}  // namespace tesvar
