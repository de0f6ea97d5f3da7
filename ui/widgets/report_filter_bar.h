#pragma once
// Small shared pieces of the report and list screens: the date-range filter bar (its focus order is fixed,
// whatever the layout direction), the payment-method badge, the date chip button, the amount summary tile
// and the reload step of list screens.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ui/widgets/state/report_controls.h"

namespace tesvar {

class ActionBar;
class ActionBarButton;
class AppTextField;

// "من " from-field, "إلى " to-field, "عرض التقرير" and the extra controls, in one action strip. Tab visits
// from, to, the show button, then the extras in their order. The bar only collects the texts; the screen
// reads them when onShow runs and checks the dates itself.
class ReportDateRangeBar : public QWidget {
    Q_OBJECT
public:
    ReportDateRangeBar(const QString& from, const QString& to, std::function<void()> onShow, QColor accent,
                       std::vector<QWidget*> extras = {}, QWidget* parent = nullptr);
    AppTextField* fromField() const { return from_; }
    AppTextField* toField() const { return to_; }
    ActionBarButton* showButton() const { return show_; }
    // The focus order: from, to, show, extras.
    const std::vector<QWidget*>& focusOrder() const { return order_; }

private:
    AppTextField* from_;
    AppTextField* to_;
    ActionBarButton* show_;
    std::vector<QWidget*> order_;
};

class PaymentMethodBadge : public QLabel {
    Q_OBJECT
public:
    explicit PaymentMethodBadge(const std::string& code, QWidget* parent = nullptr);
    QColor color() const { return color_; }

private:
    QColor color_;
};

// A compact button with a calendar icon and "label yyyy-MM-dd" through tr.
class DateChipButton : public QToolButton {
    Q_OBJECT
public:
    DateChipButton(const std::string& label, const QDate& date, std::function<void()> onPressed, QWidget* parent = nullptr);
};

// A bordered box: a colour square and the title, the amount ("− " before it when negative) and the subtitle.
class AmountSummaryTile : public QFrame {
    Q_OBJECT
public:
    AmountSummaryTile(const std::string& title, const std::string& subtitle, double amount, QColor color,
                      bool negative = false, QWidget* parent = nullptr);
    QLabel* amountLabel() const { return amount_; }

private:
    QLabel* amount_;
};

// How a dashboard's figure tile is drawn. The default is the home dashboards' tile; a tile with a box draws
// its icon in a tinted square beside the label and value, and a tile with an action reacts to taps, with a
// chevron towards the reading direction's start when asked.
struct KpiTileLook {
    int boxSize = 0;     // the tinted square behind the icon (10 % of the colour, 25 % on a dark theme); 0: none
    int iconSize = 22;
    double ratio = 2.5;  // width to height
    bool chevron = false;
    std::function<void()> action;
};

// A figure tile of the dashboards: an icon in the colour, the translated title, the value with its optional
// suffix (the currency or a unit); as wide as the look's ratio times its height.
class KpiTile : public QFrame {
    Q_OBJECT
public:
    KpiTile(const std::string& title, const std::string& value, const std::string& icon, QColor color,
            const std::string& suffix = {}, QWidget* parent = nullptr);
    KpiTile(const std::string& title, const std::string& value, const std::string& icon, QColor color,
            const std::string& suffix, KpiTileLook look, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }
    QLabel* unitLabel() const { return unit_; }
    QLabel* chevronLabel() const { return chevron_; }
    bool tappable() const { return static_cast<bool>(look_.action); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return static_cast<int>(width / look_.ratio); }

    // The boxed tile's label in full; what is shown may be cut with an ellipsis.
    const QString& fullTitle() const { return fullTitle_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideTitle();
    void buildPlain(const std::string& title, const std::string& value, const std::string& icon, QColor color,
                    const std::string& suffix);
    void buildBoxed(const std::string& title, const std::string& value, const std::string& icon, QColor color,
                    const std::string& suffix);
    KpiTileLook look_;
    QString fullTitle_;
    QLabel* title_ = nullptr;
    QLabel* value_ = nullptr;
    QLabel* unit_ = nullptr;
    QLabel* chevron_ = nullptr;
};

// Awaits the screen's load, then rebuilds the screen when it is still shown. The screen has
// load(std::function<void()> done) and rebuild().
template <class Screen>
void refreshLoadedScreen(Screen* screen) {
    QPointer<Screen> guard(screen);
    screen->load([guard] {
        if (guard) guard->rebuild();
    });
}

}  // namespace tesvar
