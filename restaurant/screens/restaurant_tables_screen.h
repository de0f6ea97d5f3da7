#pragma once
// "إعدادات الطاولات": the dining tables, added in bulk with their numbers, edited and deleted. A thin view
// over RestaurantTablesState; every read and write runs on a worker, a failing one shows its text and the
// list stays as it was.

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

#include "restaurant/tables/restaurant_tables.h"

class QLabel;
class QVBoxLayout;

namespace tesvar {

inline constexpr const char* kNoRestaurantManageRight = "لا تملك صلاحية إعدادات المطاعم والطاولات";

class RestaurantTablesScreen : public QWidget {
    Q_OBJECT
public:
    // `mayManage` is asked again before every change.
    RestaurantTablesScreen(std::shared_ptr<DataGateway> gateway, std::function<bool()> mayManage, QColor accent,
                           QWidget* parent = nullptr);

    RestaurantTablesState& state() { return state_; }
    // Work still running on a worker (tests wait for 0).
    int running() const { return running_; }

    void reload();
    // What the buttons run after their dialogs.
    void addTables(const NewTablesForm& form);
    void saveTable(const RestaurantTableRow& row, const TableEditForm& form);
    void deleteTable(const RestaurantTableRow& row, bool confirmed);

private:
    void rebuild();
    bool allowed();
    void openAddDialog();
    void openEditDialog(const RestaurantTableRow& row);
    void afterWrite(bool ok);

    RestaurantTablesState state_;
    std::function<bool()> mayManage_;
    QColor accent_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    int running_ = 0;
};

}  // namespace tesvar
