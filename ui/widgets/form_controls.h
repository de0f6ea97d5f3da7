#pragma once
// The controls every form is assembled from. Labels, hints and captions pass through tr when the control is
// built, so a form switches to English with the interface language. The controls own no data: choices are
// reported through callbacks and the screen passes the new value back in (setValue).

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QValidator>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/widgets/theme.h"

class QPlainTextEdit;
class QTimer;
class QCheckBox;
class QToolButton;

namespace tesvar {

// A label whose text is translated.
class TrText : public QLabel {
    Q_OBJECT
public:
    explicit TrText(const std::string& arabic, QWidget* parent = nullptr);
};

// The help icon of a form row: hovering it for 300 ms shows the translated help (with "**" bold parts) as a
// tooltip; leaving it earlier shows nothing.
class HelpIcon : public QLabel {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 300;
    explicit HelpIcon(const std::string& help, QWidget* parent = nullptr);
    bool tooltipPending() const;
    int tooltipsShown() const { return shown_; }
    QString tooltipText() const { return html_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString html_;
    QTimer* timer_;
    int shown_ = 0;
};

// One form row: the translated label in a fixed-width column, an optional help icon, then the input.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    LabeledField(const std::string& label, QWidget* child, int labelWidth, const std::string& help = {},
                 QWidget* parent = nullptr);
    QLabel* label() const { return label_; }
    HelpIcon* helpIcon() const { return help_; }

private:
    QLabel* label_;
    HelpIcon* help_ = nullptr;
};

// Keeps only digits (Arabic-Indic ones converted), "." and "-" of what is typed or pasted; the caret stays
// after the same kept characters. An edit that would not leave a number ("1.2.3") is refused whole.
class NumericInputValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    // Called for each refused edit, typed or pasted.
    std::function<void()> onRefused;
};

// Aligns a one-line input by the interface's direction instead of by the script of what is in it: in an
// English form an Arabic name starts at the left like the labels and the table cells beside it, in an Arabic
// one a Latin code starts at the right. `logical` is the alignment in reading terms (the start by default);
// it is put again whenever the input's direction changes. Every one-line input of the kit does this.
void alignByInterface(QLineEdit* input, Qt::Alignment logical = Qt::AlignLeading);

// A button whose caption is a value (a table cell that opens a picker): its text starts at the reading start
// of the interface, like the cells and inputs beside it, and follows a direction switch. The button's own
// style sheet is replaced.
void alignCaptionToStart(QPushButton* button);

struct AppTextFieldOptions {
    std::string hint{};  // translated placeholder
    bool numeric = false;
    bool enabled = true;
    std::function<void(const QString&)> onChanged{};  // every edit by the user
    Qt::Alignment textAlign = Qt::AlignLeading;       // ignored when numeric (centred)
    bool obscure = false;                             // "•"
    std::function<void(const QString&)> onSubmitted{};  // Enter; without it Enter moves to the next input
    bool autofocus = false;
    QWidget* suffix = nullptr;                        // shown at the end of the input
};

// The one-line text input.
class AppTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit AppTextField(AppTextFieldOptions options = {}, QWidget* parent = nullptr);
    bool isNumeric() const { return numeric_; }
    // The text shown for the last refused edit of a number input, until the text changes again.
    QString refusalText() const { return refusal_; }

private:
    void refuseEdit();

public:

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool numeric_;
    QString refusal_;
    QString refusedText_;  // the text kept when the edit was refused
    bool autofocus_;
    std::function<void(const QString&)> onSubmitted_;
    QWidget* suffix_;
};

// A text input with its translated label above it; several lines when maxLines > 1.
class FormTextField : public QWidget {
    Q_OBJECT
public:
    FormTextField(const std::string& label, bool numeric = false, const std::string& hint = {},
                  std::optional<int> width = std::nullopt, int maxLines = 1, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return line_; }          // one-line form
    QPlainTextEdit* textEdit() const { return multi_; }    // multi-line form
    QString text() const;
    void setText(const QString& text);

private:
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
};

// The input of a secret of this device: always hidden, no prediction or correction.
class SecretField : public QWidget {
    Q_OBJECT
public:
    explicit SecretField(const std::string& label, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return edit_; }

private:
    QLineEdit* edit_;
};

// A drop-down whose value is a QVariant, carried by each item as its item data. A value that no item carries
// shows no choice (the hint) and does not change the screen's value. A choice of the user (popup, wheel or
// keyboard) becomes the shown value and is reported to onChanged from the event loop once the popup has closed
// (reportAfterInput), so the handler may rebuild the form that holds the drop-down; a handler that refuses the
// choice passes its own value back with setValue.
class DropdownField : public QComboBox {
    Q_OBJECT
public:
    struct Item {
        QVariant value;
        QString caption;
    };
    DropdownField(std::vector<Item> items, std::optional<QVariant> value,
                  std::function<void(std::optional<QVariant>)> onChanged, const std::string& hint = {},
                  QWidget* parent = nullptr);
    void setItems(std::vector<Item> items);
    void setValue(const std::optional<QVariant>& value);
    // What is shown: the user's last choice or the value passed in since.
    const std::optional<QVariant>& value() const { return value_; }
    // The index of `value` among the items, or -1.
    int indexOfValue(const std::optional<QVariant>& value) const;

private:
    std::vector<Item> items_;
    std::optional<QVariant> value_;
    std::function<void(std::optional<QVariant>)> onChanged_;
};

// A labelled drop-down over an ordered map value → caption. With translateCaptions the label and captions
// pass through tr; mapDropdownField shows them as given.
class MapDropdownField : public QWidget {
    Q_OBJECT
public:
    MapDropdownField(const std::string& label, std::vector<std::pair<QVariant, std::string>> options,
                     std::optional<QVariant> value, std::function<void(QVariant)> onChanged,
                     bool translateCaptions = true, QWidget* parent = nullptr);
    DropdownField* dropdown() const { return combo_; }
    QLabel* label() const { return label_; }
    void setValue(const std::optional<QVariant>& value) { combo_->setValue(value); }

private:
    QLabel* label_;
    DropdownField* combo_;
};

// The untranslated form used by the hotel and property forms; exactly `width` wide.
MapDropdownField* mapDropdownField(int width, std::function<void(QVariant)> onChanged,
                                   std::vector<std::pair<QVariant, std::string>> items,
                                   std::optional<QVariant> value, const std::string& label, QWidget* parent = nullptr);

// A compact check box and its translated label. A click on the box or anywhere on the row only reports the
// negated value, from the event loop once the click is handled; the box shows what the screen passes back
// with setValue.
class LabeledCheckbox : public QWidget {
    Q_OBJECT
public:
    LabeledCheckbox(bool value, const std::string& label, std::function<void(bool)> onChanged,
                    QWidget* parent = nullptr);
    void setValue(bool value);
    bool value() const { return value_; }
    QCheckBox* box() const { return box_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void report();
    bool value_;
    std::function<void(bool)> onChanged_;
    QCheckBox* box_;
    QLabel* label_;
};

// A button "label: date" ("—" without a date) that opens the date picker; a chosen day reaches onPicked.
class DatePickButton : public QPushButton {
    Q_OBJECT
public:
    DatePickButton(const std::string& label, std::optional<QString> date, std::function<void(QString)> onPicked,
                   QWidget* parent = nullptr);
    void setDate(std::optional<QString> date);
    static QString caption(const std::string& label, const std::optional<QString>& date);

private:
    std::string label_;
    std::optional<QString> date_;
    std::function<void(QString)> onPicked_;
};

// A time-of-day filter: one button with the 12-hour time or "كل اليوم"; with a value a second chip
// "كل اليوم" clears it.
class TimeOfDayFilter : public QWidget {
    Q_OBJECT
public:
    TimeOfDayFilter(std::optional<QTime> value, std::function<void(std::optional<QTime>)> onChanged,
                    QWidget* parent = nullptr);
    void setValue(std::optional<QTime> value);
    QPushButton* button() const { return button_; }
    QToolButton* clearChip() const { return clear_; }

private:
    std::optional<QTime> value_;
    std::function<void(std::optional<QTime>)> onChanged_;
    QPushButton* button_;
    QToolButton* clear_;
};

// The hint box: a tint of the colour across the full width with a 3-pixel stripe on the start edge (the
// right edge in right-to-left layout), an icon and the text with "**" bold parts.
class HintNote : public QWidget {
    Q_OBJECT
public:
    explicit HintNote(const std::string& text, QColor color = QColor(0x4A, 0x4A, 0x4A), QString icon = QStringLiteral("✦"),
                      QWidget* parent = nullptr);
    // A box in a tone of the theme: its tint, stripe and icon follow a theme switch.
    HintNote(const std::string& text, Tone tone, QString icon = QStringLiteral("✦"), QWidget* parent = nullptr);
    // The stripe of a box of `rect` in `direction`.
    static QRect stripeRect(const QRect& rect, Qt::LayoutDirection direction);
    QLabel* textLabel() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(QString icon);
    QColor color_;
    std::optional<Tone> tone_;
    QLabel* text_;
    QLabel* icon_ = nullptr;
};

// A one-line grey caption; a text of blanks takes no space.
class HelpCaption : public QLabel {
    Q_OBJECT
public:
    explicit HelpCaption(const std::string& text, QWidget* parent = nullptr);
    bool isEmptyCaption() const { return empty_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    bool empty_;
};

// A time typed as "HH:mm" (hint "HH:mm") with a clock button "اختيار الوقت" that opens the time picker and
// writes the chosen time as two-digit hours, ":" and two-digit minutes. Typed text reaches onChanged as typed.
class TimeTextField : public QWidget {
    Q_OBJECT
public:
    TimeTextField(const std::string& label, std::optional<QString> time, std::function<void(QString)> onChanged,
                  QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* pickButton() const { return pick_; }
    QString text() const;
    void setText(const QString& text);
    // Where the picker opens for a text: its hour and minute, an unreadable hour as 16 and an unreadable
    // minute as 0.
    static QTime pickerStart(const QString& text);
    void pick();

private:
    QLineEdit* edit_;
    QToolButton* pick_;
    std::function<void(QString)> onChanged_;
};

}  // namespace tesvar
