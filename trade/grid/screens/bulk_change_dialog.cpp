/*
 * Builds one text field for each line of the request and keeps those fields in step with form_,
 * which holds the texts and works out the result. syncFromForm carries the fields into the form
 * and syncToForm carries the form back into the fields. fields_ and form_.texts share one index,
 * so both must keep the order of form_.rows. Moving between the fields by key is handled in
 * eventFilter, and the caller reads the new values through result() once the dialog is accepted.
 */
#include "trade/grid/screens/bulk_change_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {
QPushButton* accentButton(const std::string& caption, QColor accent, QWidget* parent) {
    auto* b = new QPushButton(trq(caption), parent);
    setButtonRole(b, ButtonRole::primary);
    return b;
}
}  // namespace

BulkChangeDialog::BulkChangeDialog(const BulkChangeRequest& request, QColor accent, QWidget* parent)
    : QDialog(parent), form_(request.prices, request.taxEnabled, request.lines) {
    setObjectName("bulk-change-dialog");
    // The wider minimum makes room for the five figures that each row gets when facts are present.
    setMinimumWidth(request.facts.empty() ? 460 : 820);
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    layout->addWidget(title_);
    auto* top = new QHBoxLayout;
    top->addWidget(kitLabel(LabelRole::mutedText, trq("إدخال أو سهم لأسفل ينزل للسطر التالي · Esc إلغاء"), std::nullopt, this),
                   1);
    if (request.prices && request.taxEnabled) {
        auto* including = new QCheckBox(trq("شامل الضريبة"), this);
        including->setObjectName("bulk-including-tax");
        // Checked before the handler is connected: connected first, a form that starts as
        // including tax would fire toggled here and be flipped at once.
        including->setChecked(form_.includingTax);
        connect(including, &QCheckBox::toggled, this, [this] {
            form_.toggleIncludingTax();
            syncToForm();
        });
        top->addWidget(including);
    }
    auto* copy = new QPushButton(kitIcon("files"), trq("الأول للكل"), this);
    copy->setObjectName("bulk-copy-first");
    connect(copy, &QPushButton::clicked, this, [this] {
        // The form copies its own texts, so whatever was typed in the fields goes into it first;
        // without this the copy would start from the text the form held before the typing.
        syncFromForm();
        form_.copyFirstToAll();
        syncToForm();
    });
    top->addWidget(copy);
    layout->addLayout(top);
    auto* rows = new QWidget(this);
    auto* grid = new QGridLayout(rows);
    for (std::size_t i = 0; i < form_.rows.size(); ++i) {
        const auto& [pos, line] = form_.rows[i];
        const int r = static_cast<int>(i);
        grid->addWidget(new QLabel(QString::number(pos + 1), rows), r, 0);
        auto* name = new QLabel(QString::fromStdString(tesvar::tr(line.item_name)), rows);
        name->setMinimumWidth(160);
        grid->addWidget(name, r, 1);
        if (!request.facts.empty()) {
            // A line without an item id and an item missing from the facts end up alike at end():
            // the five captions still appear, each with a dash, so the rows keep the same columns.
            const auto it = line.item_id ? request.facts.find(*line.item_id) : request.facts.end();
            const bool known = it != request.facts.end();
            const auto fact = [&](int col, const std::string& caption, double value, bool quantity) {
                auto* box = new QVBoxLayout;
                box->addWidget(kitLabel(LabelRole::mutedText, trq(caption), std::nullopt, rows));
                box->addWidget(new QLabel(!known ? QString("—")
                                                 : QString::fromStdString(quantity ? formatNumberTrimmed(value) : formatAmount(value)),
                                          rows));
                grid->addLayout(box, r, col);
            };
            // An empty record stands in for an unknown item because it must not be dereferenced at
            // end(); its numbers are never shown, as the dash is chosen first.
            const ItemStockInfo info = known ? it->second : ItemStockInfo{};
            fact(2, "شراء", info.lastPurchasePrice, false);
            fact(3, "بيع", info.lastSalePrice, false);
            fact(4, "تكلفة", info.averageCost, false);
            fact(5, "جملة", info.level2Price, false);
            fact(6, "متبقٍ", info.stockQuantity, true);
        }
        auto* field = new QLineEdit(QString::fromStdString(form_.texts[i]), rows);
        field->setFixedWidth(140);
        field->setObjectName(QString("bulk-field-%1").arg(r));
        // The filter sees a key before the field does, which lets Enter and the arrows be taken
        // over while ordinary typing passes through.
        field->installEventFilter(this);
        // The field sits in column 7 with or without facts; columns 2 to 6 then simply stay empty.
        grid->addWidget(field, r, 7);
        fields_.push_back(field);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    auto* apply = accentButton("تطبيق", accent, this);
    apply->setObjectName("bulk-apply");
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    title_->setText(trq(form_.title()));
    if (!fields_.empty()) {
        fields_.front()->setFocus();
        fields_.front()->selectAll();
    }
}

// Direction: fields to form. Each text is taken as typed, with no check here.
void BulkChangeDialog::syncFromForm() {
    for (std::size_t i = 0; i < fields_.size(); ++i) form_.texts[i] = fields_[i]->text().toStdString();
}

// Direction: form to fields. This overwrites what the fields hold, and the title is asked again
// because it comes from the form too.
void BulkChangeDialog::syncToForm() {
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->setText(QString::fromStdString(form_.texts[i]));
    title_->setText(trq(form_.title()));
}

// Reads the fields first, so the last text typed counts even if no button handler ran after it.
std::map<std::size_t, double> BulkChangeDialog::result() {
    syncFromForm();
    return form_.result();
}

// With three fields, Enter in the first goes to the second, and Enter in the third accepts the
// dialog. Returning true stops the key here; an Enter let through would reach QDialog, which may
// press its default button. Escape is not handled, so it goes on to the usual cancel.
bool BulkChangeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto it = std::find(fields_.begin(), fields_.end(), watched);
    if (it == fields_.end()) return QDialog::eventFilter(watched, event);
    const std::size_t i = static_cast<std::size_t>(it - fields_.begin());
    auto* key = static_cast<QKeyEvent*>(event);
    // The whole text is selected, so typing replaces the old value at once.
    const auto moveTo = [this](std::size_t j) {
        fields_[j]->setFocus();
        fields_[j]->selectAll();
    };
    // Enter is taken here only while a next field exists, so on the last one it falls to the
    // accept below. Down on the last field is swallowed and moves nothing.
    if (key->key() == Qt::Key_Down || ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && i + 1 < fields_.size())) {
        if (i + 1 < fields_.size()) moveTo(i + 1);
        return true;
    }
    if (key->key() == Qt::Key_Up) {
        if (i > 0) moveTo(i - 1);
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tesvar
