#pragma once
// The order screen's own dialogs: the order discount ("خصم الطلب", a percent or a value, one empties the
// other), a line's price with its taxes, and a table's status sheet. Each reads what was typed with the
// cashier's reading of amounts (Arabic-Indic digits and grouping commas allowed; no number counts as 0).

#include <QColor>
#include <QDialog>

#include <optional>
#include <string>

#include "accounting/posting/trade_document.h"
#include "restaurant/tables/restaurant_tables.h"

class QLabel;
class QLineEdit;

namespace tesvar {

struct OrderDiscountAnswer {
    bool apply = false;  // false: "إلغاء الخصم", the discount removed
    double percent = 0;
    double value = 0;
};

class OrderDiscountDialog : public QDialog {
    Q_OBJECT
public:
    // The fields start with the order's percent and value when they are not 0.
    OrderDiscountDialog(double percent, double value, QColor accent, QWidget* parent = nullptr);
    QLineEdit* percentField() const { return percent_; }
    QLineEdit* valueField() const { return value_; }
    // None while the dialog was closed any other way.
    const std::optional<OrderDiscountAnswer>& answer() const { return answer_; }

private:
    QLineEdit* percent_ = nullptr;
    QLineEdit* value_ = nullptr;
    std::optional<OrderDiscountAnswer> answer_;
};
std::optional<OrderDiscountAnswer> showOrderDiscountDialog(QWidget* parent, double percent, double value, QColor accent);

class OrderLinePriceDialog : public QDialog {
    Q_OBJECT
public:
    OrderLinePriceDialog(const DocumentLine& line, QColor accent, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    // The amount typed with the line's taxes once "حفظ" closed it.
    const std::optional<double>& answer() const { return answer_; }

private:
    QLineEdit* field_ = nullptr;
    std::optional<double> answer_;
};
std::optional<double> showOrderLinePriceDialog(QWidget* parent, const DocumentLine& line, QColor accent);

class TableStatusSheet : public QDialog {
    Q_OBJECT
public:
    TableStatusSheet(const RestaurantTableRow& row, QWidget* parent = nullptr);
    // The status tapped ("free", "busy", "reserved", "closed"), none when closed otherwise.
    const std::optional<std::string>& chosen() const { return chosen_; }
    QLabel* openOrderNote() const { return note_; }

private:
    std::optional<std::string> chosen_;
    QLabel* note_ = nullptr;
};
std::optional<std::string> showTableStatusSheet(QWidget* parent, const RestaurantTableRow& row);

}  // namespace tesvar
