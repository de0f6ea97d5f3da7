#pragma once
// The facility card dialog: the branch, the tourism licence, the facility id and secret of one card, over
// FacilityCardState. The secret field is never pre-filled. A save runs on a worker; its error stays in the
// red line under the form and the dialog stays open. Accepted after a save.

#include <QDialog>

#include <memory>
#include <optional>

#include "database/gateway/sql_value.h"
#include "tourism/ntmp/facility_card_state.h"
#include "tourism/ntmp/ntmp_client.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class AppTextField;
class DropdownField;

class FacilityCardDialog : public QDialog {
    Q_OBJECT
public:
    // The client is built from the open company (DbException "لا يوجد اتصال بقاعدة البيانات" without one).
    FacilityCardDialog(std::shared_ptr<DataGateway> gateway, SettingsMap settings, std::optional<Row> card,
                       NtmpClientOptions options = {}, QWidget* parent = nullptr);
    ~FacilityCardDialog() override;

    FacilityCardState& state() { return state_; }
    void save();
    bool saving() const { return saving_; }

    void reject() override;

private:
    void rebuild();

    NtmpClient client_;
    FacilityCardState state_;
    QVBoxLayout* column_ = nullptr;
    QWidget* form_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool saving_ = false;
};

}  // namespace tesvar
