#pragma once
// The cashier's display controls: plain views built from the values given to them, holding no state.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <functional>
#include <string>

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

}  // namespace tesvar
