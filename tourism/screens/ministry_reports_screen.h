#pragma once
// «تقارير وزارة السياحة»: one of the ministry's three financial reports of a facility over a period, shown
// as an indented list of labelled values whatever the answer's shape. A thin view over MinistryReportsState:
// the cards and the request go to a worker and come back only while the screen is shown. A manager on a
// device other than the card's types the facility secret for the one request; it is never stored.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tourism/ntmp/ministry_reports.h"

class QVBoxLayout;

namespace tesvar {

class AppTextField;

class MinistryReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit MinistryReportsScreen(std::shared_ptr<MinistryReportsState> state, QWidget* parent = nullptr);
    ~MinistryReportsScreen() override;

    MinistryReportsState& state() { return *state_; }
    void showReport();
    bool working() const { return pending_ > 0; }
    // Asks a manager for the facility secret of a card bound to another device; tests answer instead.
    std::function<std::optional<std::string>(const std::string& deviceId)> askSecret;

signals:
    void settled();

private:
    void rebuild();
    void finish();
    void fetch(std::optional<std::string> typedSecret);
    QWidget* buildBar();
    QWidget* buildBody();

    std::shared_ptr<MinistryReportsState> state_;
    QVBoxLayout* column_ = nullptr;
    QWidget* bar_ = nullptr;
    QWidget* body_ = nullptr;
    AppTextField* fromField_ = nullptr;
    AppTextField* toField_ = nullptr;
    int pending_ = 0;
};

}  // namespace tesvar
