#pragma once
// The worklist screen of ordered services, drawn from an OrderWorklistState: the status filter (with the
// refresh button, under the page heading when the configuration has one) and one card per order with its
// icon, two lines, status chip and the buttons the screen that builds on it adds. The laboratory's worklist
// tab and radiology's screen are its two configurations. The cards come a page at a time: the next page is
// read as the list is scrolled near its end.

#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "health/lab/order_worklist_state.h"

class QComboBox;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace tesvar {

class OrderWorklistScreen : public QWidget {
    Q_OBJECT
public:
    const std::vector<OrderWorkRow>& rows() const { return state_.rows(); }
    int running() const { return running_; }
    void setFilter(const std::optional<std::string>& status);
    void reload();
    // Reads the page after the cards shown, when more may wait and no read is on its way; it runs by itself
    // as the list is scrolled near its end.
    void loadNextPage();
    QWidget* listArea() const { return list_; }
    QComboBox* filterBox() const { return filter_; }

protected:
    OrderWorklistScreen(HealthContext context, OrderWorklistKind kind, DatabaseLocation location, QWidget* parent);
    // The buttons of a card after its status chip.
    virtual void addRowButtons(QHBoxLayout* line, std::size_t row) = 0;
    // The row of the status filter, for a screen that puts more beside it (the laboratory's scan field).
    QHBoxLayout* filterRow() const { return filters_; }
    const HealthContext& context() const { return state_.context(); }
    QColor accent() const;

    OrderWorklistState state_;
    int running_ = 0;

private:
    void draw();
    // Adds the cards of the rows from `from` on, after those drawn.
    void drawCards(std::size_t from);
    void checkNearEnd();
    QComboBox* filter_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QHBoxLayout* filters_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
};

}  // namespace tesvar
