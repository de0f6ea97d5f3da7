#pragma once
// The totals panel of the cashier screen: the grand total tile, the figures table, the document discount
// box, the quantity, count and profit tiles, the tender box with change or amount owed, one pay button per
// enabled method with its key, the split-payment and quotation buttons. A view over CartFigures; it keeps
// nothing but whether it is folded: while an on-screen keyboard covers the bottom of the window and the focus
// is elsewhere, a one-line strip with the grand total stands in for it.

#include <QColor>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pos/checkout/checkout_figures.h"

class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tesvar {

// Everything the panel draws, read from the cashier's state at each rebuild.
struct TotalsPanelView {
    CartFigures figures;
    bool taxEnabled = false;
    std::string paidText;
    std::vector<std::string> methods;                 // the pay buttons, in order
    std::map<std::string, std::string> keyCaptions;   // method → its key's caption ("F9"); none: no caption
    bool mayPay = false;                              // not busy and the cart has lines
    bool offerSplit = false;                          // "دفع متعدد" shown
    bool mayQuote = false;                            // "عرض سعر" enabled: not busy and the cart has lines
    // The profit tile's figure; none: no tile (without `cost.view`, or with the profit display off).
    std::optional<double> profit;
    bool discountIsAmount = false;
    double discountValue = 0;
    bool discountDisabled = false;                    // pos.disable_discount
    std::string currency = "SAR";                     // company.currency, in the amount choice
    // A display currency: its code, symbol and rate (the converted total is net due / rate, 0 for a rate
    // not above 0).
    std::optional<std::string> displayCode, displaySymbol;
    double displayRate = 0;
};

// The discount field's text: empty for 0, else the shortest decimal form with at least one decimal
// ("10.0", "11.5").
std::string discountFieldText(double value);

class TotalsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TotalsPanel(QColor accent, QWidget* parent = nullptr);

    void display(const TotalsPanelView& view);
    // Redraws every figure; `methods` are the pay buttons.
    void display(const CartFigures& figures, bool taxEnabled, const std::string& paidText,
                 const std::vector<std::string>& methods, bool mayPay);
    QLineEdit* paidField() const { return paid_; }
    QLineEdit* discountField() const { return discount_; }
    QPushButton* splitButton() const { return split_; }
    QPushButton* quoteButton() const { return quote_; }
    QPushButton* profitTile() const { return profitTile_; }
    // The on-screen keyboard's covered height at the bottom of the window, in physical pixels, and the
    // device pixel ratio; the panel follows the system's input method by itself, tests call this.
    void setKeyboardInset(double physicalInset, double devicePixelRatio);
    bool folded() const { return folded_; }
    std::function<void(const std::string& method)> onPay;
    std::function<void()> onSplit;
    std::function<void()> onQuote;
    std::function<void()> onProfit;
    std::function<void(const std::string& paidText)> onPaidEdited;
    std::function<void(const std::string& discountText)> onDiscountEdited;
    // The percentage / amount choice changed to `isAmount`.
    std::function<void(bool isAmount)> onDiscountKind;

private:
    void updateFold();

    QColor accent_;
    QWidget* full_ = nullptr;
    QPushButton* strip_ = nullptr;
    QLabel* stripTotal_ = nullptr;
    QLabel* stripConverted_ = nullptr;
    QPushButton* profitTile_ = nullptr;
    QLabel* profit_ = nullptr;
    QPushButton* quote_ = nullptr;
    bool keyboardCovers_ = false, focusInside_ = false, folded_ = false;
    QLabel* total_ = nullptr;
    QLabel* converted_ = nullptr;
    QGridLayout* figures_ = nullptr;
    QRadioButton* percent_ = nullptr;
    QRadioButton* amount_ = nullptr;
    QLineEdit* discount_ = nullptr;
    QLabel* discountOff_ = nullptr;
    QWidget* rateTile_ = nullptr;
    QLabel* rateCaption_ = nullptr;
    QLabel* rate_ = nullptr;
    QLabel* quantity_ = nullptr;
    QLabel* count_ = nullptr;
    QLineEdit* paid_ = nullptr;
    QLabel* remainder_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QPushButton* split_ = nullptr;
    std::vector<QPushButton*> payButtons_;
    std::vector<std::string> shownMethods_, shownCaptions_;
};

}  // namespace tesvar
