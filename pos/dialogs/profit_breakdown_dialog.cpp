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
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

const QColor kProfitBreakdownGreen(0x1E, 0x84, 0x49);
const QColor kBrightGreen(0x2E, 0xCC, 0x71);
const QColor kProfitBreakdownRed(0xC0, 0x39, 0x2B);
const QColor kLightRed(0xE5, 0x73, 0x73);
const QColor kProfitBreakdownBlue(0x1F, 0x5F, 0xAF);
const QColor kProfitBreakdownOrange(0xD3, 0x54, 0x00);

// Width shares of the eight columns.
constexpr int kShares[] = {1, 8, 2, 2, 3, 3, 3, 3};

QLabel* cell(const QString& text, QWidget* parent, std::optional<QColor> color = std::nullopt, bool bold = false,
             Qt::Alignment align = Qt::AlignCenter) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(align | Qt::AlignVCenter);
    QString style;
    if (color) style += QString("color: %1;").arg(color->name());
    if (bold) style += "font-weight: bold;";
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

void share(QGridLayout* grid) {
    for (int c = 0; c < 8; ++c) grid->setColumnStretch(c, kShares[c]);
}

QString amount(double v) { return QString::fromStdString(formatAmount(v)); }

}  // namespace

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
    bar->addWidget(cell(trq("تفصيل الربح"), this, std::nullopt, true, Qt::AlignLeading), 1);
    auto* close = new QToolButton(this);
    close->setObjectName("profit-close");
    close->setIcon(kitIcon("x"));
    close->setAutoRaise(true);
    close->setToolTip(trq("إغلاق"));
    bar->addWidget(close);
    layout->addLayout(bar);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    auto* heads = new QGridLayout;
    share(heads);
    const char* titles[] = {"#", "المنتج", "الكمية", "الوحدة", "سعر البيع", "التكلفة", "إجمالي البيع", "الربح"};
    for (int c = 0; c < 8; ++c)
        heads->addWidget(cell(trq(titles[c]), this, std::nullopt, true, c == 1 ? Qt::AlignLeading : Qt::AlignCenter), 0, c);
    layout->addLayout(heads);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget(scroll);
    if (lines.empty()) {
        auto* box = new QVBoxLayout(host);
        auto* empty = cell(trq("السلة فارغة"), host);
        empty->setObjectName("profit-empty");
        box->addWidget(empty);
    } else {
        auto* rows = new QGridLayout(host);
        share(rows);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const DocumentLine& l = lines[i];
            const ProfitRow& r = breakdown_.rows[i];
            const int row = int(i);
            rows->addWidget(cell(QString::number(row + 1), host), row, 0);
            auto* name = cell(QString::fromStdString(l.item_name), host, std::nullopt, false, Qt::AlignLeading);
            name->setMinimumWidth(0);
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            name->setText(name->fontMetrics().elidedText(name->text(), Qt::ElideRight, 300));
            rows->addWidget(name, row, 1);
            rows->addWidget(cell(QString::fromStdString(formatNumberTrimmed(l.qty)), host), row, 2);
            auto* unit = cell(QString::fromStdString(l.unit_name), host);
            setTextTone(unit, Tone::muted);
            rows->addWidget(unit, row, 3);
            rows->addWidget(cell(QString::fromStdString(formatPrice(l.price)), host, kProfitBreakdownBlue), row, 4);
            rows->addWidget(cell(QString::fromStdString(formatPrice(r.saleUnitCost)), host, kProfitBreakdownOrange), row, 5);
            rows->addWidget(cell(amount(r.sale), host), row, 6);
            auto* profit = cell(amount(r.profit), host, r.profit >= 0 ? kProfitBreakdownGreen : kProfitBreakdownRed, true);
            profit->setObjectName("profit-line");
            rows->addWidget(profit, row, 7);
        }
        rows->setRowStretch(int(lines.size()), 1);
    }
    scroll->setWidget(host);
    layout->addWidget(scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    auto* totals = new QGridLayout;
    share(totals);
    totals->addWidget(cell(trq("الإجمالي"), this, std::nullopt, true, Qt::AlignLeading), 0, 0, 1, 5);
    totals->addWidget(cell(amount(breakdown_.totalCost), this, kProfitBreakdownOrange, true), 0, 5);
    totals->addWidget(cell(amount(breakdown_.totalSale), this, std::nullopt, true), 0, 6);
    totals->addWidget(cell(amount(breakdown_.linesProfit), this, breakdown_.linesProfit >= 0 ? kProfitBreakdownGreen : kProfitBreakdownRed, true), 0, 7);
    layout->addLayout(totals);

    // The document discount's share, then the expected net profit: the same figure as the totals tile.
    auto* discountRow = new QHBoxLayout;
    discountRow->addWidget(cell(trq("خصم الإجمالي"), this, std::nullopt, false, Qt::AlignLeading), 1);
    discount_ = cell(amount(breakdown_.documentDiscount), this, kProfitBreakdownRed, true);
    discount_->setObjectName("profit-document-discount");
    discountRow->addWidget(discount_);
    layout->addLayout(discountRow);

    auto* footer = new QHBoxLayout;
    footer->addWidget(cell(trq("صافي الربح المتوقع"), this, std::nullopt, true, Qt::AlignLeading), 1);
    net_ = cell(amount(breakdown_.profit), this, breakdown_.profit >= 0 ? kBrightGreen : kLightRed, true);
    net_->setObjectName("profit-net");
    QFont big = net_->font();
    big.setPointSize(big.pointSize() + 6);
    net_->setFont(big);
    footer->addWidget(net_);
    layout->addLayout(footer);
}

}  // namespace tesvar
