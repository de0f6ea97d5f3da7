/*
 * Two dialogs that collect one serial number per piece: a plain one with a scan box, and one that
 * also picks a warranty policy. In both, an edit is written to the state's entry with the same
 * index and refresh() then reads the counter and flags back, so the state decides what is
 * complete. The rows are built once in the constructor, so the number of entries must stay the
 * same while a dialog is open. A dialog is accepted only when the state's save() or confirm()
 * returns an answer, which is kept in answer_.
 */
#include "inventory/screens/serial_entry_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"

namespace tesvar {
namespace {

// Green when the count is complete, orange while it is not.
QString colourStyle(bool ok) { return ok ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: #ef6c00;"); }

QScrollArea* scrolled(QWidget* body) {
    auto* area = new QScrollArea;
    area->setWidget(body);
    // Lets the rows grow with the dialog's width; otherwise the area would keep the body at its
    // own size.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

}  // namespace

SerialNumbersDialog::SerialNumbersDialog(SerialNumbersState state, QColor accent, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    // English runs left to right, and any other language value gives right to left.
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    setWindowTitle(qs(state_.title()));
    resize(460, 420);
    auto* column = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon("numbers", accent).pixmap(20, 20));
    head->addWidget(icon);
    auto* title = new QLabel(qs(state_.title()));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    head->addWidget(title, 1);
    counter_ = new QLabel;
    head->addWidget(counter_);
    column->addLayout(head);
    scan_ = new QLineEdit;
    scan_->setPlaceholderText(trq(std::string(SerialNumbersState::kScanHint)));
    // Enter hands the text to the state, which decides the field it belongs to. The box is emptied
    // for the next scan, and the fields are then copied back from the state.
    connect(scan_, &QLineEdit::returnPressed, this, [this] {
        state_.scan(scan_->text().toStdString());
        scan_->clear();
        // setText() emits textChanged when the text differs, which writes the same value back to
        // entry i and touches no other entry, so the later ones are still intact when their turn
        // comes.
        for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->setText(qs(state_.fields()[i]));
        // A scan that changes no field emits no textChanged, so the counter is refreshed here as
        // well.
        refresh();
    });
    column->addWidget(scan_);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    for (std::size_t i = 0; i < state_.fields().size(); ++i) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(QString::number(i + 1)));
        auto* field = new QLineEdit(qs(state_.fields()[i]));
        field->setPlaceholderText(qs(SerialNumbersState::fieldLabel(static_cast<int>(i + 1))));
        field->setAccessibleName(field->placeholderText());
        // The index is captured by value and counts from 0, while the row number and the field
        // label count from 1.
        connect(field, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            state_.fields()[i] = text.toStdString();
            refresh();
        });
        line->addWidget(field, 1);
        auto* clear = new QToolButton;
        clear->setIcon(kitIcon("x"));
        // Clearing the field emits textChanged, so the state follows without further code.
        connect(clear, &QToolButton::clicked, field, &QLineEdit::clear);
        line->addWidget(clear);
        rows->addLayout(line);
        fields_.push_back(field);
    }
    rows->addStretch();
    column->addWidget(scrolled(body), 1);
    error_ = new QLabel;
    error_->setStyleSheet(QStringLiteral("color: #c62828;"));
    error_->hide();
    column->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(trq(std::string(SerialNumbersState::kCancel)));
    // An auto-default button in a QDialog is pressed by Enter. Scans end with Enter, so leaving
    // this on for either button could close the dialog in the middle of the entry.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(trq(std::string(SerialNumbersState::kSave)));
    save->setAutoDefault(false);
    save->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(accent.name()));
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &SerialNumbersDialog::save);
    buttons->addWidget(save);
    column->addLayout(buttons);
    scan_->setFocus();
    refresh();
}

void SerialNumbersDialog::refresh() {
    counter_->setText(qs(state_.counterText()));
    counter_->setStyleSheet(colourStyle(state_.counterComplete()));
}

// Accepts only with an answer; a refusal keeps the dialog and its entries open and shows the
// reason. This relies on the state setting error() whenever save() returns nothing, because the
// value is dereferenced without a test.
void SerialNumbersDialog::save() {
    answer_ = state_.save();
    if (answer_) {
        accept();
        return;
    }
    error_->setText(qs(*state_.error()));
    error_->show();
}

WarrantySerialDialog::WarrantySerialDialog(WarrantySerialState state, QColor accent, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    setWindowTitle(qs(state_.title()));
    setMaximumSize(520, 640);
    resize(520, 560);
    auto* column = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("🛡 ") + qs(state_.title()));
    header->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 8px; font-weight: bold;").arg(accent.name()));
    column->addWidget(header);
    // Without policies no combo box is made, just a notice; the code that reads policies_ is
    // connected in the other branch.
    if (state_.policies().empty()) {
        auto* none = new QLabel(trq(std::string(WarrantySerialState::kNoPolicies)));
        none->setStyleSheet(QStringLiteral("color: #c62828;"));
        none->setWordWrap(true);
        column->addWidget(none);
    } else {
        column->addWidget(new QLabel(trq(std::string(WarrantySerialState::kPolicyLabel))));
        policies_ = new QComboBox;
        for (const WarrantyPolicy& p : state_.policies()) policies_->addItem(trq(warrantyPolicyLabel(p)), QVariant::fromValue<qlonglong>(p.id.value_or(0)));
        // The stored policy is selected before the signal is connected, so this first selection is
        // not reported back as a choice by the user.
        if (state_.chosenPolicy()) policies_->setCurrentIndex(policies_->findData(QVariant::fromValue<qlonglong>(*state_.chosenPolicy())));
        connect(policies_, &QComboBox::currentIndexChanged, this, [this](int index) {
            // Qt reports index -1 when the combo box has no current entry, which becomes "no
            // policy" in the state.
            state_.choosePolicy(index < 0 ? std::nullopt : std::optional<std::int64_t>(policies_->itemData(index).toLongLong()));
            refresh();
        });
        column->addWidget(policies_);
    }
    terms_ = new QLabel;
    terms_->setWordWrap(true);
    QColor tint = accent;
    tint.setAlphaF(0.1);
    // HexArgb keeps the 10% alpha in the style sheet; the default form of name() drops it and
    // would paint the full accent colour.
    terms_->setStyleSheet(QStringLiteral("background: %1; padding: 6px;").arg(tint.name(QColor::HexArgb)));
    column->addWidget(terms_);
    auto* heading = new QHBoxLayout;
    heading->addWidget(new QLabel(trq(std::string(WarrantySerialState::kSerialsHeading))), 1);
    counter_ = new QLabel;
    heading->addWidget(counter_);
    column->addLayout(heading);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    for (std::size_t i = 0; i < state_.fields().size(); ++i) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(QString::number(i + 1)));
        auto* field = new QLineEdit(qs(state_.fields()[i]));
        field->setPlaceholderText(qs(WarrantySerialState::fieldLabel(static_cast<int>(i + 1))));
        connect(field, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            state_.fields()[i] = text.toStdString();
            refresh();
        });
        // A scan ends with Enter: the next piece's field takes the focus.
        connect(field, &QLineEdit::returnPressed, this, [this, i] {
            // fields_ is read when Enter is pressed, by which time it holds all the rows. On the
            // last piece there is no next field, so the focus stays where it is.
            if (i + 1 < fields_.size()) fields_[i + 1]->setFocus();
        });
        line->addWidget(field, 1);
        rows->addLayout(line);
        fields_.push_back(field);
    }
    rows->addStretch();
    column->addWidget(scrolled(body), 1);
    repeat_ = new QLabel(trq(std::string(WarrantySerialState::kRepeated)));
    repeat_->setStyleSheet(QStringLiteral("color: #c62828;"));
    column->addWidget(repeat_);
    incomplete_ = new QLabel(trq(std::string(WarrantySerialState::kIncomplete)));
    incomplete_->setStyleSheet(QStringLiteral("color: #c62828;"));
    column->addWidget(incomplete_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* later = new QPushButton(trq(std::string(WarrantySerialState::kLater)));
    // Off for the same reason as in the other dialog: Enter should move to the next piece, not
    // press a button.
    later->setAutoDefault(false);
    later->setAutoDefault(false);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(later);
    confirm_ = new QPushButton(kitIcon("check"), trq(std::string(WarrantySerialState::kConfirm)));
    confirm_->setAutoDefault(false);
    confirm_->setAutoDefault(false);
    confirm_->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(accent.name()));
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // The state has the last word even though the button is enabled just when canConfirm()
        // holds; without an answer the dialog stays open.
        answer_ = state_.confirm();
        if (answer_) accept();
    });
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    // With no pieces the list is empty, and front() on an empty vector is undefined.
    if (!fields_.empty()) fields_.front()->setFocus();
    refresh();
}

// Brings the labels and the confirm button in line with the state after a change of policy or
// text. The terms are hidden when no policy is chosen or its terms are missing or empty, so text
// left from an earlier policy is not seen.
void WarrantySerialDialog::refresh() {
    const WarrantyPolicy* chosen = state_.chosen();
    terms_->setVisible(chosen && chosen->terms && !chosen->terms->empty());
    if (chosen && chosen->terms) terms_->setText(trq(*chosen->terms));
    counter_->setText(qs(state_.counterText()));
    counter_->setStyleSheet(state_.completeSerialCount() ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: #c62828;"));
    // The two notices are independent: a repeated serial and an incomplete count can be shown
    // together.
    repeat_->setVisible(state_.hasDuplicate());
    incomplete_->setVisible(!state_.completeSerialCount());
    confirm_->setEnabled(state_.canConfirm());
}

}  // namespace tesvar
