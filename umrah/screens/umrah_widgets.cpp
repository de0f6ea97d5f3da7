#include "umrah/screens/umrah_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "access/modules/module_catalogue.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {

namespace {

QWidget* labelled(const std::string& label, QWidget* input, int width) {
    auto* box = new QWidget;
    box->setObjectName(qs(label));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* caption = new QLabel(trq(label));
    setTextTone(caption, Tone::muted);
    col->addWidget(caption);
    col->addWidget(input);
    box->setFixedWidth(width);
    return box;
}

// A row that reports a press anywhere on it.
class TapRow : public QWidget {
public:
    explicit TapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        if (onTap_) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QWidget::mouseReleaseEvent(event);
        if (onTap_ && event->button() == Qt::LeftButton) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// Opens the calendar when the read-only date text itself is tapped, as its button does.
class TapToPick : public QObject {
public:
    TapToPick(QObject* parent, QPushButton* pick) : QObject(parent), pick_(pick) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && pick_) {
            pick_->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QPushButton> pick_;
};

}  // namespace

QColor umrahColor() { return QColor(qs(moduleColorText(AppModule::umrah))); }

QWidget* umrahTextField(const std::string& label, std::string& target, bool numeric, int width) {
    auto* input = new AppTextField(AppTextFieldOptions{.numeric = numeric});
    input->setObjectName(qs(label));
    input->setText(qs(target));
    QObject::connect(input, &QLineEdit::textChanged, input, [&target](const QString& text) { target = text.toStdString(); });
    return labelled(label, input, width);
}

QWidget* umrahDateField(const std::string& label, std::string& target, int width) {
    auto* input = new AppTextField;
    input->setObjectName(qs(label));
    input->setReadOnly(true);
    input->setText(qs(target));
    input->setCursor(Qt::PointingHandCursor);
    auto* pick = new QPushButton(kitIcon("calendar-event"), QString());
    pick->setObjectName(qs(label) + QStringLiteral("-pick"));
    QObject::connect(pick, &QPushButton::clicked, input, [input, &target] {
        const std::optional<QString> current = target.empty() ? std::nullopt : std::optional<QString>(qs(target));
        if (const auto day = pickDateText(input, current)) {
            target = day->toStdString();
            input->setText(*day);
        }
    });
    input->installEventFilter(new TapToPick(input, pick));
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(input, 1);
    line->addWidget(pick);
    return labelled(label, row, width);
}

QWidget* umrahChoiceField(const std::string& label, const std::vector<std::pair<std::string, std::string>>& choices,
                          std::string& target, int width) {
    std::vector<DropdownField::Item> items;
    for (const auto& [value, caption] : choices) items.push_back({QVariant(qs(value)), trq(caption)});
    auto* dropdown = new DropdownField(items, QVariant(qs(target)), {});
    dropdown->setObjectName(qs(label));
    QObject::connect(dropdown, &QComboBox::activated, dropdown, [dropdown, &target](int index) {
        target = dropdown->itemData(index).toString().toStdString();
    });
    return labelled(label, dropdown, width);
}

std::vector<std::pair<std::string, std::string>> umrahChoices(const UmrahVocabulary& vocabulary) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const UmrahCode& c : vocabulary) out.emplace_back(std::string(c.code), std::string(c.label));
    return out;
}

QWidget* umrahSwitch(const std::string& label, bool& target) {
    auto self = std::make_shared<QPointer<LabeledCheckbox>>();
    auto* check = new LabeledCheckbox(target, label, [self, &target](bool on) {
        target = on;
        if (*self) (*self)->setValue(on);
    });
    *self = check;
    check->setObjectName(qs(label));
    return check;
}

QPushButton* umrahButton(const std::string& text, const char* icon, std::function<void()> onClick) {
    auto* button = new QPushButton(kitIcon(icon), trq(text));
    button->setObjectName(qs(text));
    setButtonRole(button, ButtonRole::secondary);
    if (onClick) QObject::connect(button, &QPushButton::clicked, button, std::move(onClick));
    return button;
}

QWidget* umrahListRow(const char* icon, QColor iconColor, const std::string& title, const std::string& subtitle,
                      std::vector<QWidget*> trailing, std::function<void()> onTap) {
    auto* row = new TapRow(std::move(onTap));
    row->setObjectName(qs(title));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    auto* mark = new QLabel;
    mark->setPixmap(kitIcon(icon, iconColor).pixmap(22, 22));
    line->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* first = new QLabel(qs(title));
    setTextTone(first, Tone::normal, true);
    // A line that starts with a number or a Latin code ("DP-0002 — …", "3,000.00") still starts at the
    // interface's reading edge, as the lines beside it.
    alignByInterface(first);
    texts->addWidget(first);
    auto* second = new QLabel(qs(subtitle));
    setTextTone(second, Tone::muted);
    alignByInterface(second);
    second->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(second);
    line->addLayout(texts, 1);
    for (QWidget* w : trailing) line->addWidget(w);
    return row;
}

}  // namespace tesvar
