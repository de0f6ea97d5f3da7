#pragma once
// The cashier's display controls: plain views built from the values given to them, holding no state.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tesvar {

// Icon and caption in a small bordered box; without an action grey and not tappable.
class PosToolbarButton : public QToolButton {
    Q_OBJECT
public:
    PosToolbarButton(const std::string& icon, const std::string& caption, QColor color, std::function<void()> action,
                     QWidget* parent = nullptr);
    void setAction(std::function<void()> action);
    bool hasAction() const { return static_cast<bool>(action_); }

protected:
    void restyle();
    std::string icon_;
    QColor color_;
    std::function<void()> action_;
};

// Icon, caption and the key as a badge; lit when active or when it has an action; the border takes the
// colour only while active.
class PosToggleButton : public PosToolbarButton {
    Q_OBJECT
public:
    PosToggleButton(const std::string& icon, const std::string& caption, const std::string& shortcutText, bool active,
                    QColor color, std::function<void()> action, QWidget* parent = nullptr);
    void setState(const std::string& caption, bool active, std::function<void()> action);
    bool active() const { return active_; }
    QString badgeText() const { return badge_; }

private:
    void restyleToggle();
    bool active_ = false;
    QString badge_;
};

// A text in a small bordered box; an empty text shows nothing and takes no room.
class CountBadge : public QLabel {
    Q_OBJECT
public:
    CountBadge(const QString& text, QColor color, QWidget* parent = nullptr);
    void setBadgeText(const QString& text);
};

// "المجموع الكلي" and the amount in large bold white on the colour; amount and second line shrink to fit.
class GrandTotalBox : public QFrame {
    Q_OBJECT
public:
    GrandTotalBox(QColor color, QWidget* parent = nullptr);
    void setAmount(double amount, const QString& secondLine = {});
    QLabel* amountLabel() const { return amount_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QLabel* title_;
    QLabel* amount_;
    QLabel* second_;
};

// A bordered tile: the caption, the value in bold in the colour (shrinking to fit) and the note.
class FigureTile : public QFrame {
    Q_OBJECT
public:
    FigureTile(const std::string& caption, const QString& value, const std::string& note, QColor color,
               QWidget* parent = nullptr);
    void setValue(const QString& value);
    QLabel* valueLabel() const { return value_; }

private:
    QLabel* value_;
};

// One row per pair: the label taking the free width, the value bold; both translated to English when the
// interface is English.
class SummaryPairsBox : public QFrame {
    Q_OBJECT
public:
    explicit SummaryPairsBox(const std::vector<std::pair<std::string, std::string>>& pairs, QWidget* parent = nullptr);
};

// A dense one-line input with its caption as the floating label and a prefix icon; masked shows "•".
class CompactInputField : public QLineEdit {
    Q_OBJECT
public:
    CompactInputField(const std::string& caption, const std::string& icon, QColor iconColor, bool masked,
                      std::function<void(const QString&)> onChange, std::function<void()> onSubmit,
                      QWidget* parent = nullptr);
};

// A compact icon button in the colour with its tooltip as given.
class PosRowButton : public QToolButton {
    Q_OBJECT
public:
    PosRowButton(const std::string& icon, const QString& tooltip, QColor color, std::function<void()> action,
                    QWidget* parent = nullptr);
};

// A small bordered square with a grey icon (the quantity's minus and plus).
class MiniStepButton : public QToolButton {
    Q_OBJECT
public:
    MiniStepButton(const std::string& icon, std::function<void()> action, QWidget* parent = nullptr);
};

// A compact icon button in the colour (the stepper's arrows).
class ArrowStepButton : public QToolButton {
    Q_OBJECT
public:
    ArrowStepButton(const std::string& icon, QColor color, std::function<void()> action, QWidget* parent = nullptr);
};

// The text through tr().
class TranslatedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TranslatedLabel(const std::string& text, QWidget* parent = nullptr);
};

}  // namespace tesvar
