#pragma once
// Service requests during the stay: the board of five columns from instant support to completion, the new
// request form and the action sheet of a card, for one departure or all, and only the user's own when asked.
// Without umrah.requests the board is read-only.

#include <QWidget>

#include <cstdint>
#include <optional>

#include "database/gateway/sql_value.h"
#include "umrah/screens/umrah_pickers.h"
#include "ui/widgets/state/latest_load.h"

class QHBoxLayout;
class QPushButton;

namespace tesvar {

class EditFormDialog;

class UmrahRequestsPanel : public QWidget {
    Q_OBJECT
public:
    UmrahRequestsPanel(UmrahContextSource contextFor, std::optional<std::int64_t> departureId, bool onlyMine,
                       QWidget* parent = nullptr);

    const Rows& rows() const { return rows_; }
    int loadsShown() const { return loadsShown_; }
    QPushButton* newButton() const { return new_; }
    void reload();
    EditFormDialog* showNewRequestForm();
    void openCard(std::size_t index);

private:
    void redraw();
    UmrahContextSource contextFor_;
    std::optional<std::int64_t> departure_;
    bool onlyMine_;
    bool mayChange_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
    Rows rows_;
    QPushButton* new_ = nullptr;
    QHBoxLayout* columns_ = nullptr;
};

class UmrahRequestsScreen : public QWidget {
    Q_OBJECT
public:
    explicit UmrahRequestsScreen(UmrahContextSource contextFor, QWidget* parent = nullptr);
    UmrahRequestsPanel* panel() const { return panel_; }
    void setFilters(std::optional<std::int64_t> departureId, bool onlyMine);

private:
    UmrahContextSource contextFor_;
    std::optional<std::int64_t> departure_;
    bool onlyMine_ = false;
    DeparturePicker* picker_ = nullptr;
    QPushButton* mine_ = nullptr;
    UmrahRequestsPanel* panel_ = nullptr;
    class QVBoxLayout* body_ = nullptr;
};

}  // namespace tesvar
