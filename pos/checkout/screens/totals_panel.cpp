#include "pos/checkout/screens/totals_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "pos/keys/pos_key_bindings.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {
const QColor kGreen(0x1E, 0x8E, 0x3E);
const QColor kRed(0xC0, 0x39, 0x2B);
const QColor kAmber(0x9A, 0x7B, 0x0A);

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}
}  // namespace

TotalsPanel::TotalsPanel(QColor accent, QWidget* parent) : QWidget(parent), accent_(accent) {
    setObjectName("pos-totals-panel");
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* tile = new QWidget(this);
    tile->setStyleSheet(QString("background: %1; color: white; border-radius: 8px;").arg(accent.name()));
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->addWidget(new QLabel(trq("المجموع الكلي"), tile));
    total_ = new QLabel(tile);
    total_->setObjectName("pos-totals-net-due");
    QFont big = total_->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 12);
    total_->setFont(big);
    tileLayout->addWidget(total_);
    row->addWidget(tile);
    auto* table = new QWidget(this);
    figures_ = new QGridLayout(table);
    row->addWidget(table, 1);
    auto* tender = new QWidget(this);
    auto* tenderLayout = new QGridLayout(tender);
    tenderLayout->addWidget(new QLabel(trq("المدفوع"), tender), 0, 0);
    paid_ = new QLineEdit(tender);
    paid_->setObjectName("pos-paid-field");
    paid_->setFixedWidth(140);
    tenderLayout->addWidget(paid_, 0, 1);
    tenderLayout->addWidget(new QLabel(trq("المتبقي"), tender), 1, 0);
    remainder_ = new QLabel(tender);
    remainder_->setObjectName("pos-paid-remainder");
    QFont bold = remainder_->font();
    bold.setBold(true);
    remainder_->setFont(bold);
    tenderLayout->addWidget(remainder_, 1, 1);
    row->addWidget(tender);
    outer->addLayout(row);
    buttons_ = new QHBoxLayout;
    outer->addLayout(buttons_);
    connect(paid_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (onPaidEdited) onPaidEdited(t.toStdString());
    });
}

void TotalsPanel::display(const CartFigures& f, bool taxEnabled, const std::string& paidText,
                       const std::vector<std::string>& methods, bool mayPay) {
    total_->setText(QString::fromStdString(formatHalalas(f.netDueHalalas)));
    clearLayout(figures_);
    int r = 0;
    for (const TotalsRow& row : totalsRows(f, taxEnabled)) {
        figures_->addWidget(new QLabel(trq(row.label)), r, 0);
        auto* value = new QLabel(QString::fromStdString(formatAmount(row.amount)));
        value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        figures_->addWidget(value, r++, 1);
    }
    if (paid_->text().toStdString() != paidText) paid_->setText(QString::fromStdString(paidText));
    const TenderFigures t = tenderFigures(paidText, f);
    remainder_->setText(QString::fromStdString(formatHalalas(t.shown())));
    remainder_->setStyleSheet(QString("color: %1;").arg((t.changeDue() ? kGreen : kRed).name()));
    clearLayout(buttons_);
    for (const std::string& method : methods) {
        auto* b = new QPushButton(trq(posPaymentMethodLabel(method)));
        b->setObjectName(QString::fromStdString("pos-pay-" + method));
        b->setEnabled(mayPay);
        const QColor colour = method == "credit" ? kAmber : accent_;
        b->setStyleSheet(QString("QPushButton { background: %1; color: white; border-radius: 6px; padding: 8px 18px; }"
                                 "QPushButton:disabled { background: #9AA5B1; }").arg(colour.name()));
        connect(b, &QPushButton::clicked, this, [this, method] {
            if (onPay) onPay(method);
        });
        buttons_->addWidget(b);
    }
    buttons_->addStretch(1);
}

}  // namespace tesvar
