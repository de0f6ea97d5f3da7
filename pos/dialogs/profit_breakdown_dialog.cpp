/*
 * Builds the whole profit window in its constructor from one profitBreakdown result. From top to
 * bottom come the title bar, the headings, the scrolling rows, the totals, the discount and the
 * net profit. Each row takes its name, quantity, unit and price from the cart line and its
 * computed amounts from the ProfitRow at the same index. Nothing is recalculated afterwards, so a
 * changed cart needs a new dialog.
 */
#include "pos/dialogs/profit_breakdown_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

// The first green and red mark profit on the lines and their total, and that red also the
// discount; the brighter green and lighter red are kept for the net profit.
const QColor kProfitBreakdownGreen(0x1E, 0x84, 0x49);
const QColor kBrightGreen(0x2E, 0xCC, 0x71);
const QColor kProfitBreakdownRed(0xC0, 0x39, 0x2B);
const QColor kLightRed(0xE5, 0x73, 0x73);
const QColor kProfitBreakdownBlue(0x1F, 0x5F, 0xAF);
const QColor kProfitBreakdownOrange(0xD3, 0x54, 0x00);

// Width shares of the eight columns.
constexpr int kShares[] = {1, 8, 2, 2, 3, 3, 3, 3};

// A figure of the grid sits in the middle of its column; the product's name and the captions start at the
// reading edge, as a label does.
void centre(QLabel* label) { label->setAlignment(Qt::AlignCenter); }

// The headings, the rows and the totals are three separate grids, and equal stretches are what
// keep their columns in line. The shares add up to 25, so the product column gets about 8/25 of
// the width. The loop's 8 must match the length of kShares.
void share(QGridLayout* grid) {
    for (int c = 0; c < 8; ++c) grid->setColumnStretch(c, kShares[c]);
}

QString amount(double v) { return QString::fromStdString(formatAmount(v)); }

}  // namespace

// The lines and costs are read only during construction, so the caller may drop them afterwards.
// breakdown_ is filled before the body runs because the rows and totals below read from it.
ProfitBreakdownDialog::ProfitBreakdownDialog(const std::vector<DocumentLine>& lines,
                                             const std::map<std::int64_t, double>& costs, double documentDiscount,
                                             QColor accent, QWidget* parent)
    : QDialog(parent), breakdown_(profitBreakdown(lines, costs, documentDiscount)) {
    setObjectName("profit-breakdown-dialog");
    setWindowTitle(trq("تفصيل الربح"));
    setFixedSize(900, 560);
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIcon("trending-up", accent).pixmap(22, 22));
    bar->addWidget(icon);
    bar->addWidget(kitLabel(LabelRole::boldRowText, trq("تفصيل الربح"), std::nullopt, this), 1);
    auto* close = new QToolButton(this);
    close->setObjectName("profit-close");
    close->setIcon(kitIcon("x"));
    close->setAutoRaise(true);
    close->setToolTip(trq("إغلاق"));
    bar->addWidget(close);
    layout->addLayout(bar);
    // Closing ends the dialog as rejected, the same result as pressing Escape.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    auto* heads = new QGridLayout;
    share(heads);
    const char* titles[] = {"#", "المنتج", "الكمية", "الوحدة", "سعر البيع", "التكلفة", "إجمالي البيع", "الربح"};
    for (int c = 0; c < 8; ++c) {
        QLabel* head = kitLabel(LabelRole::boldRowText, trq(titles[c]), std::nullopt, this);
        if (c != 1) centre(head);
        heads->addWidget(head, 0, c);
    }
    layout->addLayout(heads);

    auto* scroll = new QScrollArea(this);
    // Lets the host widget follow the width of the scroll area; otherwise it would keep its own
    // size and its columns would drift from the headings.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget(scroll);
    // An empty cart gets a message instead of a grid, while the totals and the net profit below
    // are still built.
    if (lines.empty()) {
        auto* box = new QVBoxLayout(host);
        QLabel* empty = kitLabel(LabelRole::rowText, trq("السلة فارغة"), std::nullopt, host);
        centre(empty);
        empty->setObjectName("profit-empty");
        box->addWidget(empty);
    } else {
        auto* rows = new QGridLayout(host);
        share(rows);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const DocumentLine& l = lines[i];
            // The index is valid because profitBreakdown adds exactly one row per line, in the
            // order of the lines.
            const ProfitRow& r = breakdown_.rows[i];
            const int row = int(i);
            // Adds one centred cell, bold in the profit column, and returns the label so that the
            // caller can set its tone or object name.
            const auto figure = [&](const QString& text, std::optional<QColor> colour, int column) {
                QLabel* label = kitLabel(column == 7 ? LabelRole::boldRowText : LabelRole::rowText, text, colour, host);
                centre(label);
                rows->addWidget(label, row, column);
                return label;
            };
            figure(QString::number(row + 1), std::nullopt, 0);
            QLabel* name = kitLabel(LabelRole::rowText, QString::fromStdString(l.item_name), std::nullopt, host);
            name->setMinimumWidth(0);
            // The name's own width is ignored by the layout and its text is cut to 300 pixels, so
            // a long product name cannot widen this column and push the figures out of line with
            // the headings.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            name->setText(name->fontMetrics().elidedText(name->text(), Qt::ElideRight, 300));
            rows->addWidget(name, row, 1);
            figure(QString::fromStdString(formatNumberTrimmed(l.qty)), std::nullopt, 2);
            setTextTone(figure(QString::fromStdString(l.unit_name), std::nullopt, 3), Tone::muted);
            figure(QString::fromStdString(formatPrice(l.price)), kProfitBreakdownBlue, 4);
            // This is the cost of one sold unit: a base cost of 2 with a factor of 12 shows 24,
            // and selling 3 of them puts 72 into the total cost.
            figure(QString::fromStdString(formatPrice(r.saleUnitCost)), kProfitBreakdownOrange, 5);
            figure(amount(r.sale), std::nullopt, 6);
            // A profit of exactly 0 counts as green. Every row's label has the same object name,
            // so a lookup by name has to collect them all.
            figure(amount(r.profit), r.profit >= 0 ? kProfitBreakdownGreen : kProfitBreakdownRed, 7)
                ->setObjectName("profit-line");
        }
        // The empty row after the last line takes up the spare height, which keeps a short cart's
        // rows together at the top.
        rows->setRowStretch(int(lines.size()), 1);
    }
    // Set only once the host has its layout and labels, since a layout added after this call would
    // leave the content unseen. The scroll area owns the host from here on.
    scroll->setWidget(host);
    layout->addWidget(scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    auto* totals = new QGridLayout;
    share(totals);
    // The caption spans columns 0 to 4, so the three sums land under columns 5 to 7.
    totals->addWidget(kitLabel(LabelRole::boldRowText, trq("الإجمالي"), std::nullopt, this), 0, 0, 1, 5);
    const auto total = [&](double value, std::optional<QColor> colour, int column) {
        QLabel* label = kitLabel(LabelRole::boldRowText, amount(value), colour, this);
        centre(label);
        totals->addWidget(label, 0, column);
    };
    total(breakdown_.totalCost, kProfitBreakdownOrange, 5);
    total(breakdown_.totalSale, std::nullopt, 6);
    total(breakdown_.linesProfit, breakdown_.linesProfit >= 0 ? kProfitBreakdownGreen : kProfitBreakdownRed, 7);
    layout->addLayout(totals);

    // The document discount's share, then the expected net profit: the same figure as the totals tile.
    auto* discountRow = new QHBoxLayout;
    discountRow->addWidget(kitLabel(LabelRole::rowText, trq("خصم الإجمالي"), std::nullopt, this), 1);
    discount_ = kitLabel(LabelRole::boldRowText, amount(breakdown_.documentDiscount), kProfitBreakdownRed, this);
    centre(discount_);
    discount_->setObjectName("profit-document-discount");
    discountRow->addWidget(discount_);
    layout->addLayout(discountRow);

    auto* footer = new QHBoxLayout;
    footer->addWidget(kitLabel(LabelRole::boldRowText, trq("صافي الربح المتوقع"), std::nullopt, this), 1);
    // Coloured by its own sign, not that of the lines: a lines profit of 10.00 with a discount of
    // 15.00 shows a green 10.00 above and a light red -5.00 here.
    net_ = kitLabel(LabelRole::boldRowText, amount(breakdown_.profit), breakdown_.profit >= 0 ? kBrightGreen : kLightRed, this);
    centre(net_);
    net_->setObjectName("profit-net");
    QFont big = net_->font();
    big.setPointSize(big.pointSize() + 6);
    net_->setFont(big);
    footer->addWidget(net_);
    layout->addLayout(footer);
}

}  // namespace tesvar
