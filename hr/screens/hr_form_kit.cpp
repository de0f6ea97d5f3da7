#include "hr/screens/hr_form_kit.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace hr_detail {

void styleHrFormDialog(EditFormDialog* dialog, const QColor& accent, const std::string& saveLabel) {
    if (!dialog) return;
    dialog->cancelButton()->setText(trq("إلغاء الأمر"));
    dialog->saveButton()->setText(trq(saveLabel));
    dialog->saveButton()->setStyleSheet(filledButtonStyle(accent));
}

}  // namespace hr_detail

QToolButton* compactIconButton(const QIcon& icon, const std::string& tooltip, std::function<void()> onPressed,
                               QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(32, 32);
    button->setAutoRaise(true);
    button->setToolTip(trq(tooltip));
    button->setStyleSheet(QStringLiteral("QToolButton { border:none; border-radius:16px; }"
                                         "QToolButton:pressed { background:palette(midlight); }"));
    button->setEnabled(static_cast<bool>(onPressed));
    if (onPressed) QObject::connect(button, &QToolButton::clicked, button, [onPressed] { onPressed(); });
    return button;
}

std::vector<DropdownField::Item> dropdownItemsFromPairs(const CodeTable& pairs) {
    std::vector<DropdownField::Item> items;
    const bool english = uiLanguage() == "en";
    for (const auto& [code, label] : pairs)
        items.push_back({QVariant(QString::fromStdString(code)),
                         QString::fromStdString(english ? translateToEnglish(label) : label)});
    return items;
}

QWidget* idPickerField(const std::string& label, std::optional<std::int64_t> selected, const IdNames& options,
                       std::function<void(std::optional<std::int64_t>)> onChanged, bool allowNone,
                       const std::string& help, QWidget* parent, int labelWidth, bool missingAsNone) {
    std::vector<DropdownField::Item> items;
    if (allowNone) items.push_back({QVariant(), trq("—")});
    bool offered = false;
    for (const auto& [id, name] : options) {
        items.push_back({QVariant(static_cast<qlonglong>(id)), QString::fromStdString(name)});
        offered = offered || (selected && *selected == id);
    }
    std::optional<QVariant> value;
    if (selected && offered) value = QVariant(static_cast<qlonglong>(*selected));
    else if (allowNone && (!selected || missingAsNone)) value = QVariant();
    auto* dropdown = new DropdownField(std::move(items), value, [onChanged = std::move(onChanged)](std::optional<QVariant> v) {
        if (!onChanged) return;
        if (!v || !v->isValid() || v->isNull()) onChanged(std::nullopt);
        else onChanged(v->toLongLong());
    });
    return new LabeledField(label, dropdown, labelWidth, help, parent);
}

namespace {
PromptTextDriver& promptDriver() {
    static PromptTextDriver driver;
    return driver;
}
}  // namespace

PromptTextDriver setPromptTextDriver(PromptTextDriver driver) {
    PromptTextDriver old = std::move(promptDriver());
    promptDriver() = std::move(driver);
    return old;
}

std::optional<std::string> promptText(QWidget* context, const std::string& title) {
    QDialog dialog(context ? context->window() : nullptr);
    dialog.setObjectName(QStringLiteral("hr-prompt-text"));
    dialog.setWindowTitle(trq(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new AppTextField({}, &dialog);
    auto* row = new LabeledField("السبب", field, 120, {}, &dialog);
    row->setFixedWidth(420);
    layout->addWidget(row);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء الأمر"), &dialog);
    cancel->setFlat(true);
    auto* ok = new QPushButton(trq("موافق"), &dialog);
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    const bool accepted = promptDriver() ? promptDriver()(&dialog, field) : dialog.exec() == QDialog::Accepted;
    if (!accepted) return std::nullopt;
    const std::string text(utf8::trim(field->text().toStdString()));
    if (text.empty()) return std::nullopt;
    return text;
}

HrDateField::HrDateField(const QString& text, std::function<void(const QString&)> onChanged, bool enabled, QWidget* parent)
    : QWidget(parent), field_(new AppTextField({.hint = "yyyy-mm-dd"}, this)), button_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    field_->setText(text);
    button_->setIcon(kitIcon("calendar-event"));
    button_->setToolTip(trq("اختر من التقويم"));
    row->addWidget(field_, 1);
    row->addWidget(button_);
    field_->setEnabled(enabled);
    button_->setEnabled(enabled);
    if (onChanged) QObject::connect(field_, &QLineEdit::textChanged, this, [onChanged](const QString& t) { onChanged(t); });
    QObject::connect(button_, &QToolButton::clicked, this, [this] { pickDateIntoController(this, field_); });
}

}  // namespace tesvar
