#pragma once
// The hold dialog (a label and a note for the cart put aside) and the held orders list of this terminal,
// with resume and delete. The list only returns the order chosen: the cashier screen takes it out of the
// file after its lines are in the cart.

#include <QColor>
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pos/held/held_orders.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QStackedLayout;
class QScrollArea;
class QToolButton;

namespace tesvar {

class HoldOrderDialog : public QDialog {
    Q_OBJECT
public:
    HoldOrderDialog(QColor accent, const std::optional<std::string>& note, QWidget* parent = nullptr);
    QLineEdit* labelField() const { return label_; }
    QLineEdit* noteField() const { return note_; }
    // Both trimmed.
    std::pair<std::string, std::string> result() const;

private:
    QLineEdit* label_ = nullptr;
    QLineEdit* note_ = nullptr;
};

// The label and the note, trimmed; none when cancelled.
std::optional<std::pair<std::string, std::string>> showHoldOrderDialog(QWidget* parent, QColor accent,
                                                                       const std::optional<std::string>& note);

class HeldOrdersDialog : public QDialog {
    Q_OBJECT
public:
    // `confirm` asks the delete question (title, message, confirm label); empty: the kit's question.
    HeldOrdersDialog(HeldOrderService& service, std::string terminal, QColor accent,
                     std::function<bool(const std::string&, const std::string&, const std::string&)> confirm = {},
                     QWidget* parent = nullptr);

    const std::vector<HeldOrder>& orders() const { return orders_; }
    int selectedIndex() const { return selected_; }
    // The order the dialog closed with.
    const std::optional<HeldOrder>& chosen() const { return chosen_; }
    QLabel* headerLabel() const { return header_; }
    // The list is being read (on a worker): the loading view shows and resume, delete and refresh wait.
    bool loading() const { return loading_; }
    QToolButton* refreshButton() const { return refresh_; }

    // Reads the list again on a worker.
    void reload();
    void moveSelection(int step);
    // Closes with the order at that index; nothing happens for an index outside the list.
    void resumeAt(int index);
    void deleteAt(int index);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildRows();
    void showHeldOrders(ActionOutcome<std::vector<HeldOrder>> outcome);

    HeldOrderService& service_;
    std::string terminal_;
    QColor accent_;
    std::function<bool(const std::string&, const std::string&, const std::string&)> confirm_;
    std::vector<HeldOrder> orders_;
    int selected_ = 0;
    bool loading_ = true;
    LatestLoad loads_;
    std::optional<HeldOrder> chosen_;
    QToolButton* refresh_ = nullptr;
    QLabel* header_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QScrollArea* listView_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<QWidget*> rowWidgets_;
};

inline constexpr std::string_view kNoHeldOrders =
    "لا توجد طلبات معلّقة — علّق الطلب الجاري بزر «تعليق» في الكاشير";

}  // namespace tesvar
