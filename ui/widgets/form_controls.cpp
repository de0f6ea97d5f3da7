#include "ui/widgets/form_controls.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialog>
#include <QScreen>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/format/sentence.h"
#include "core/text/translation.h"
#include "ui/widgets/after_input.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/state/bold_markup.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/state/date_rules.h"
#include "ui/widgets/state/numeric_filter.h"
#include "ui/widgets/theme.h"

namespace tesvar {

TrText::TrText(const std::string& arabic, QWidget* parent) : QLabel(trq(arabic), parent) {}

// ---- Help icon and form row ---------------------------------------------------------------------------

HelpIcon::HelpIcon(const std::string& help, QWidget* parent)
    : QLabel(QStringLiteral("ⓘ"), parent), html_(boldMarkupText(trq(help))), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("help-icon"));
    setStyleSheet(QStringLiteral("font-size:12pt;"));
    setTextTone(this, Tone::muted);
    timer_->setSingleShot(true);
    timer_->setInterval(kDelayMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        ++shown_;
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), html_, this);
    });
}

bool HelpIcon::tooltipPending() const { return timer_->isActive(); }

void HelpIcon::enterEvent(QEnterEvent* event) {
    timer_->start();
    QLabel::enterEvent(event);
}

void HelpIcon::leaveEvent(QEvent* event) {
    timer_->stop();
    QToolTip::hideText();
    QLabel::leaveEvent(event);
}

LabeledField::LabeledField(const std::string& label, QWidget* child, int labelWidth, const std::string& help,
                           QWidget* parent)
    : QWidget(parent), label_(new QLabel(trq(label), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(kSpaceS);
    label_->setFixedWidth(labelWidth);
    label_->setWordWrap(true);
    // The text ends at the label's side toward the field: a short label in a wide label column stays next to
    // its own field instead of next to the field before it.
    label_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(label_);
    if (!help.empty()) {
        help_ = new HelpIcon(help, this);
        row->addWidget(help_);
    }
    if (child) {
        child->setParent(this);
        // Fields are as wide as their content: an amount gets an amount's width, and a field given its width
        // (sizeFieldToContent) keeps it at the reading start instead of stretching across the window.
        if (auto* field = qobject_cast<AppTextField*>(child); field && field->isNumeric() && child->maximumWidth() == QWIDGETSIZE_MAX)
            sizeFieldToContent(field, kNumberFieldCharacters);
        const bool sized = child->maximumWidth() < QWIDGETSIZE_MAX;
        row->addWidget(child, sized ? 0 : 1);
        if (sized) row->addStretch(1);
    }
}

QWidget* formColumns(QWidget* first, QWidget* second, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kFormColumnGap);
    row->addWidget(first, 1);
    row->addWidget(second, 1);
    return w;
}

// ---- Text inputs --------------------------------------------------------------------------------------

namespace {
// A line edit left to itself takes its text's direction for the alignment (Qt's "auto" direction of an
// input): an Arabic name in an English form would sit at the right. A visual, absolute alignment resolved
// from the widget's own direction holds whatever is typed.
class InterfaceAlignment : public QObject {
public:
    static constexpr const char* kName = "interface-alignment";
    InterfaceAlignment(QLineEdit* input, Qt::Alignment logical) : QObject(input), input_(input), logical_(logical) {
        setObjectName(QLatin1String(kName));
        apply();
        input->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == input_ && event->type() == QEvent::LayoutDirectionChange) apply();
        return false;
    }

private:
    void apply() {
        const Qt::Alignment horizontal = QStyle::visualAlignment(input_->layoutDirection(), logical_ & Qt::AlignHorizontal_Mask);
        input_->setAlignment(horizontal | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
    QLineEdit* input_;
    Qt::Alignment logical_;
};
}  // namespace

namespace {
// A style sheet's "text-align" side is mirrored by the program's direction, not by the button's own: the
// side written is chosen so that the caption lands at the button's reading start, and put again at every
// change of the button's direction (a switch of the program's direction reaches it as one too).
class CaptionAlignment : public QObject {
public:
    explicit CaptionAlignment(QPushButton* button) : QObject(button), button_(button) {
        apply();
        button->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && event->type() == QEvent::LayoutDirectionChange) apply();
        return false;
    }

private:
    void apply() {
        const bool mirrored = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        const bool startAtRight = button_->layoutDirection() == Qt::RightToLeft;
        button_->setStyleSheet(startAtRight != mirrored ? QStringLiteral("text-align:right;") : QStringLiteral("text-align:left;"));
    }
    QPushButton* button_;
};
}  // namespace

void alignCaptionToStart(QPushButton* button) {
    if (button) new CaptionAlignment(button);
}

namespace {
class LabelInterfaceAlignment : public QObject {
public:
    explicit LabelInterfaceAlignment(QLabel* label) : QObject(label), label_(label), vertical_(label->alignment() & Qt::AlignVertical_Mask) {
        apply();
        label->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::LayoutDirectionChange) apply();
        return false;
    }

private:
    void apply() {
        const Qt::Alignment side = label_->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        label_->setAlignment(side | Qt::AlignAbsolute | vertical_);
    }
    QLabel* label_;
    Qt::Alignment vertical_;
};
}  // namespace

void alignByInterface(QLabel* label) {
    if (label) new LabelInterfaceAlignment(label);
}

namespace {
class DialogScreenFit : public QObject {
public:
    explicit DialogScreenFit(QDialog* dialog) : QObject(dialog), dialog_(dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ && event->type() == QEvent::Show) fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        QScreen* screen = dialog_->screen() ? dialog_->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect free = screen->availableGeometry();
        const int most = std::max(160, free.height() - kDialogFrameAllowance);
        dialog_->setMaximumHeight(most);
        if (dialog_->height() > most) dialog_->resize(dialog_->width(), most);
        // Moved only when its bottom would leave the screen; a dialog that fits stays where Qt put it.
        const QRect at = dialog_->geometry();
        if (at.bottom() > free.bottom()) dialog_->move(at.x(), std::max(free.top() + kDialogFrameAllowance / 2,
                                                                        free.bottom() - at.height()));
    }
    QDialog* dialog_;
};
}  // namespace

void fitDialogToScreen(QDialog* dialog) {
    if (dialog) new DialogScreenFit(dialog);
}

void alignByInterface(QLineEdit* input, Qt::Alignment logical) {
    if (!input) return;
    // Centred text needs no side; one follower per input.
    if ((logical & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter) {
        input->setAlignment(Qt::AlignCenter);
        return;
    }
    // Found by name: the class has no meta-object of its own, so a typed search would match every child.
    for (QObject* old : input->findChildren<QObject*>(QLatin1String(InterfaceAlignment::kName), Qt::FindDirectChildrenOnly)) delete old;
    new InterfaceAlignment(input, logical);
}

QValidator::State NumericInputValidator::validate(QString& input, int& pos) const {
    filterNumericInput(input, pos);
    if (isNumberInProgress(input)) return Acceptable;
    // A refused edit leaves the text as it was; the field says why.
    if (onRefused) onRefused();
    return Invalid;
}

AppTextField::AppTextField(AppTextFieldOptions o, QWidget* parent)
    : QLineEdit(parent), numeric_(o.numeric), autofocus_(o.autofocus), onSubmitted_(std::move(o.onSubmitted)),
      suffix_(o.suffix) {
    if (!o.hint.empty()) setPlaceholderText(trq(o.hint));
    setEnabled(o.enabled);
    if (numeric_) {
        auto* validator = new NumericInputValidator(this);
        // Only what the user types or pastes is answered; a text the screen puts in is its own business.
        validator->onRefused = [this] {
            if (hasFocus()) refuseEdit();
        };
        setValidator(validator);
        setAlignment(Qt::AlignCenter);
        setInputMethodHints(Qt::ImhFormattedNumbersOnly);

        connect(this, &QLineEdit::textChanged, this, [this](const QString& now) {
            // The refused edit itself puts the kept text back; only a new text ends the refusal.
            if (refusal_.isEmpty() || now == refusedText_) return;
            refusal_.clear();
            setToolTip(QString());
        });
    } else {
        alignByInterface(this, o.textAlign);
    }
    if (o.obscure) setEchoMode(QLineEdit::Password);
    if (o.onChanged) connect(this, &QLineEdit::textEdited, this, o.onChanged);
    if (suffix_) {
        suffix_->setParent(this);
        setTextMargins(isRightToLeft() ? suffix_->sizeHint().width() + 4 : 0, 0,
                       isRightToLeft() ? 0 : suffix_->sizeHint().width() + 4, 0);
    }
}

void AppTextField::refuseEdit() {
    if (!refusal_.isEmpty()) return;  // said once until the text changes
    refusal_ = trq(kNotANumberText);
    refusedText_ = text();
    setToolTip(refusal_);
    showToast(this, kNotANumberText, true);
}

void AppTextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (onSubmitted_) {
            // The handler may replace this field (a dialog that closes, a form that rebuilds): it runs from a
            // copy, and nothing of the field is used after it.
            event->accept();
            const auto submitted = onSubmitted_;
            submitted(text());
            return;
        }
        QLineEdit::keyPressEvent(event);  // returnPressed / editingFinished still fire
        focusNextChild();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void AppTextField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    if (autofocus_) {
        autofocus_ = false;
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    }
}

void AppTextField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    if (!suffix_) return;
    const QSize s = suffix_->sizeHint();
    const int y = (height() - s.height()) / 2;
    // The end of the input: the left side in right-to-left layout.
    const int x = isRightToLeft() ? 4 : width() - s.width() - 4;
    suffix_->setGeometry(x, y, s.width(), s.height());
}

FormTextField::FormTextField(const std::string& label, bool numeric, const std::string& hint, std::optional<int> width,
                             int maxLines, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* caption = new QLabel(trq(label), this);
    caption->setStyleSheet(QStringLiteral("font-size:10.5pt;"));
    setTextTone(caption, Tone::muted);
    col->addWidget(caption);
    QWidget* input;
    if (maxLines > 1) {
        multi_ = new QPlainTextEdit(this);
        if (!hint.empty()) multi_->setPlaceholderText(trq(hint));
        multi_->setFixedHeight(multi_->fontMetrics().lineSpacing() * maxLines + 12);
        input = multi_;
    } else {
        line_ = new QLineEdit(this);
        if (!hint.empty()) line_->setPlaceholderText(trq(hint));
        if (numeric) {
            line_->setAlignment(Qt::AlignCenter);
            line_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        } else {
            alignByInterface(line_);
        }
        input = line_;
    }
    col->addWidget(input);
    if (width) setFixedWidth(*width);
}

QString FormTextField::text() const { return line_ ? line_->text() : multi_->toPlainText(); }
void FormTextField::setText(const QString& text) {
    if (line_) line_->setText(text);
    else multi_->setPlainText(text);
}

SecretField::SecretField(const std::string& label, QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* caption = new QLabel(trq(label), this);
    caption->setStyleSheet(QStringLiteral("font-size:10.5pt;"));
    setTextTone(caption, Tone::muted);
    col->addWidget(caption);
    alignByInterface(edit_);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    col->addWidget(edit_);
}

// ---- Drop-downs ---------------------------------------------------------------------------------------

DropdownField::DropdownField(std::vector<Item> items, std::optional<QVariant> value,
                             std::function<void(std::optional<QVariant>)> onChanged, const std::string& hint,
                             QWidget* parent)
    : QComboBox(parent), onChanged_(std::move(onChanged)) {
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(4);
    if (!hint.empty()) setPlaceholderText(trq(hint));
    setItems(std::move(items));
    setValue(value);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(items_.size())) return;
        const QVariant chosen = items_[static_cast<std::size_t>(index)].value;
        // The user's choice is the control's value at once, by mouse, wheel or keyboard: a screen that reads
        // currentData() or itemData() sees it; a screen that refuses it passes its own value back (setValue).
        value_ = chosen.isValid() ? std::optional<QVariant>(chosen) : std::nullopt;
        // The popup is still closing when this signal comes; the screen hears of the choice after that.
        reportAfterInput(this, [this, chosen] {
            const auto handler = onChanged_;
            if (handler) handler(chosen.isValid() ? std::optional<QVariant>(chosen) : std::nullopt);
        });
    });
}

void DropdownField::setItems(std::vector<Item> items) {
    const QSignalBlocker block(this);
    items_ = std::move(items);
    clear();
    for (const Item& item : items_) addItem(item.caption, item.value);
    setCurrentIndex(indexOfValue(value_));
}

int DropdownField::indexOfValue(const std::optional<QVariant>& value) const {
    if (!value) return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].value == *value) return static_cast<int>(i);
    return -1;
}

void DropdownField::setValue(const std::optional<QVariant>& value) {
    const QSignalBlocker block(this);
    value_ = value;
    setCurrentIndex(indexOfValue(value_));
}

MapDropdownField::MapDropdownField(const std::string& label, std::vector<std::pair<QVariant, std::string>> options,
                                   std::optional<QVariant> value, std::function<void(QVariant)> onChanged,
                                   bool translateCaptions, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    label_ = new QLabel(translateCaptions ? trq(label) : qs(label), this);
    label_->setStyleSheet(QStringLiteral("font-size:10.5pt;"));
    setTextTone(label_, Tone::muted);
    std::vector<DropdownField::Item> items;
    for (auto& [v, caption] : options) items.push_back({v, translateCaptions ? trq(caption) : qs(caption)});
    combo_ = new DropdownField(std::move(items), std::move(value),
                               [onChanged = std::move(onChanged)](std::optional<QVariant> chosen) {
                                   if (chosen && onChanged) onChanged(*chosen);
                               },
                               {}, this);
    col->addWidget(label_);
    col->addWidget(combo_);
}

MapDropdownField* mapDropdownField(int width, std::function<void(QVariant)> onChanged,
                                   std::vector<std::pair<QVariant, std::string>> items, std::optional<QVariant> value,
                                   const std::string& label, QWidget* parent) {
    auto* field = new MapDropdownField(label, std::move(items), std::move(value), std::move(onChanged), false, parent);
    field->setFixedWidth(width);
    return field;
}

// ---- Check box row ------------------------------------------------------------------------------------

namespace {
// A check box that never changes its own state: a click only reports.
class ReportingCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};
}  // namespace

LabeledCheckbox::LabeledCheckbox(bool value, const std::string& label, std::function<void(bool)> onChanged,
                                 QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)), box_(new ReportingCheckBox(this)),
      label_(new QLabel(trq(label), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    box_->setFixedSize(22, 22);
    box_->setChecked(value_);
    row->addWidget(box_);
    row->addWidget(label_, 1);
    setCursor(Qt::PointingHandCursor);
    connect(box_, &QCheckBox::clicked, this, [this] { report(); });
}

void LabeledCheckbox::setValue(bool value) {
    value_ = value;
    const QSignalBlocker block(box_);
    box_->setChecked(value);
}

void LabeledCheckbox::report() {
    box_->setChecked(value_);  // shows the screen's value until it passes a new one
    const bool next = !value_;
    reportAfterInput(this, [this, next] {
        const auto handler = onChanged_;
        if (handler) handler(next);
    });
}

void LabeledCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        report();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Date button and time filter ----------------------------------------------------------------------

QString DatePickButton::caption(const std::string& label, const std::optional<QString>& date) {
    const QString caption = trq(label);
    if (!date || date->isEmpty()) return caption + QStringLiteral(": —");
    // The date after an Arabic caption is isolated, so that it reads 2024-03-05 and not 05-03-2024.
    return caption + QStringLiteral(": ") +
           QString::fromStdString(isolateInSentence(date->toStdString(), hasRightToLeftLetter(caption.toStdString())));
}

DatePickButton::DatePickButton(const std::string& label, std::optional<QString> date, std::function<void(QString)> onPicked,
                               QWidget* parent)
    : QPushButton(parent), label_(label), date_(std::move(date)), onPicked_(std::move(onPicked)) {
    setIcon(kitIcon("calendar-event"));
    setText(caption(label_, date_));
    connect(this, &QPushButton::clicked, this, [this] {
        const auto picked = pickDateText(this, date_);
        if (!picked || picked->isEmpty()) return;
        const auto handler = onPicked_;  // the handler may rebuild the form and delete this button
        if (handler) handler(*picked);
    });
}

void DatePickButton::setDate(std::optional<QString> date) {
    date_ = std::move(date);
    setText(caption(label_, date_));
}

TimeOfDayFilter::TimeOfDayFilter(std::optional<QTime> value, std::function<void(std::optional<QTime>)> onChanged,
                                 QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)), button_(new QPushButton(this)), clear_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(button_);
    row->addWidget(clear_);
    clear_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    clear_->setText(trq("كل اليوم"));
    clear_->setIcon(kitIcon("x"));
    followTheme(clear_, [](bool dark) {
        return QStringLiteral("QToolButton { border:1px solid %1; border-radius:10px; padding:1px 8px; }").arg(cssColor(dividerColor(dark)));
    });
    connect(button_, &QPushButton::clicked, this, [this] {
        const auto chosen = pickTimeOfDay(this, value_.value_or(QTime(0, 0)));
        if (!chosen) return;
        const auto handler = onChanged_;  // the handler may rebuild the form and delete this filter
        if (handler) handler(*chosen);
    });
    connect(clear_, &QToolButton::clicked, this, [this] {
        const auto handler = onChanged_;
        if (handler) handler(std::nullopt);
    });
    setValue(std::move(value));
}

void TimeOfDayFilter::setValue(std::optional<QTime> value) {
    value_ = std::move(value);
    button_->setText(QStringLiteral("◷ ") + (value_ ? time12hText(*value_) : trq("كل اليوم")));
    clear_->setVisible(value_.has_value());
}

// ---- Hint note and caption ----------------------------------------------------------------------------

HintNote::HintNote(const std::string& text, QColor color, QString icon, QWidget* parent)
    : QWidget(parent), color_(color), text_(new QLabel(this)) {
    text_->setText(boldMarkupText(trq(text)));
    build(std::move(icon));
    icon_->setStyleSheet(QStringLiteral("color:%1; font-size:13.5pt;").arg(cssColor(color)));
}

HintNote::HintNote(const std::string& text, Tone tone, QString icon, QWidget* parent)
    : QWidget(parent), tone_(tone), text_(new QLabel(this)) {
    text_->setText(boldMarkupText(trq(text)));
    build(std::move(icon));
    icon_->setStyleSheet(QStringLiteral("font-size:13.5pt;"));
    setTextTone(icon_, tone);
}

void HintNote::build(QString icon) {
    auto* row = new QHBoxLayout(this);
    // Room for the stripe on the start edge; the layout mirrors itself in right-to-left.
    row->setContentsMargins(12, 8, 10, 8);
    row->setSpacing(8);
    icon_ = new QLabel(icon, this);
    icon_->setAlignment(Qt::AlignTop);
    text_->setTextFormat(Qt::RichText);
    text_->setWordWrap(true);
    text_->setStyleSheet(QStringLiteral("font-size:12pt;"));
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QRect HintNote::stripeRect(const QRect& r, Qt::LayoutDirection direction) {
    return direction == Qt::RightToLeft ? QRect(r.right() - 2, r.top(), 3, r.height()) : QRect(r.left(), r.top(), 3, r.height());
}

void HintNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Rounded on the end side only: the start side is squared off by the stripe.
    QPainterPath path;
    path.addRoundedRect(r, 5, 5);
    QPainterPath square;
    square.addRect(rtl ? QRectF(r.right() - 6, r.top(), 6, r.height()) : QRectF(r.left(), r.top(), 6, r.height()));
    path = path.united(square);
    // A toned box takes its colour from the theme in force at each paint.
    const QColor color = tone_ ? toneColorFor(this, *tone_) : color_;
    p.fillPath(path, withOpacity(color, isDarkTheme(this) ? 0.14 : 0.07));
    p.fillRect(stripeRect(rect(), layoutDirection()), color);
}

HelpCaption::HelpCaption(const std::string& text, QWidget* parent) : QLabel(parent) {
    const QString t = qs(text).trimmed();
    empty_ = t.isEmpty();
    if (empty_) {
        setVisible(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    setText(trq(t.toStdString()));
    setStyleSheet(QStringLiteral("font-size:11pt;"));
    setTextTone(this, Tone::muted);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize HelpCaption::sizeHint() const { return empty_ ? QSize(0, 0) : QLabel::sizeHint(); }
QSize HelpCaption::minimumSizeHint() const { return empty_ ? QSize(0, 0) : QLabel::minimumSizeHint(); }

TimeTextField::TimeTextField(const std::string& label, std::optional<QString> time, std::function<void(QString)> onChanged,
                             QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (!label.empty()) row->addWidget(new QLabel(trq(label)));
    edit_ = new QLineEdit(time.value_or(QString()));
    edit_->setPlaceholderText(QStringLiteral("HH:mm"));
    edit_->setLayoutDirection(Qt::LeftToRight);
    edit_->setAlignment(Qt::AlignCenter);
    sizeFieldToContent(edit_, 6);
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onChanged_) onChanged_(text);
    });
    row->addWidget(edit_);
    pick_ = new QToolButton;
    pick_->setIcon(kitIcon("clock-hour-4"));
    pick_->setToolTip(trq("اختيار الوقت"));
    pick_->setAccessibleName(trq("اختيار الوقت"));
    connect(pick_, &QToolButton::clicked, this, [this] { pick(); });
    row->addWidget(pick_);
}

QString TimeTextField::text() const { return edit_->text(); }
void TimeTextField::setText(const QString& text) { edit_->setText(text); }

QTime TimeTextField::pickerStart(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    bool hourOk = false, minuteOk = false;
    int hour = parts.value(0).trimmed().toInt(&hourOk);
    int minute = parts.size() > 1 ? parts.value(1).trimmed().toInt(&minuteOk) : 0;
    if (!hourOk || hour < 0 || hour > 23) hour = 16;
    if (!minuteOk || minute < 0 || minute > 59) minute = 0;
    return QTime(hour, minute);
}

void TimeTextField::pick() {
    const auto chosen = pickTimeOfDay(this, pickerStart(edit_->text()));
    if (!chosen) return;
    const QString text = QStringLiteral("%1:%2").arg(chosen->hour(), 2, 10, QLatin1Char('0')).arg(chosen->minute(), 2, 10, QLatin1Char('0'));
    edit_->setText(text);
    if (onChanged_) onChanged_(text);
}

}  // namespace tesvar
