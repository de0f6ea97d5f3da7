#pragma once
// The costs of one departure: the list with its total before VAT and the new cost dialog, opened from the
// departures list's row menu for users who hold umrah.costs.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "database/gateway/sql_value.h"
#include "umrah/screens/umrah_pickers.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QVBoxLayout;

namespace tesvar {

class EditFormDialog;
class PageHeaderBar;

class UmrahCostsPanel : public QWidget {
    Q_OBJECT
public:
    UmrahCostsPanel(UmrahContextSource contextFor, std::int64_t departureId, QWidget* parent = nullptr);

    const Rows& rows() const { return rows_; }
    QLabel* titleLabel() const;
    int loadsShown() const { return loadsShown_; }
    void reload();
    EditFormDialog* showNewCostDialog();

signals:
    void closeRequested();

private:
    void redraw();
    UmrahContextSource contextFor_;
    std::int64_t departureId_;
    std::optional<Row> departure_;
    Rows rows_;
    LatestLoad loads_;
    int loadsShown_ = 0;
    PageHeaderBar* header_ = nullptr;
    QVBoxLayout* list_ = nullptr;
};

// The panel in a 760 × 560 dialog.
QDialog* showTripCostsDialog(QWidget* view, UmrahContextSource contextFor, std::int64_t departureId);

}  // namespace tesvar
