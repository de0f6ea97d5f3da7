#pragma once
// The bookings list with its departure, status and search filters, and the quote form in which a quote is
// written or edited: views over UmrahBookingsScreenState and UmrahQuoteFormState. The form only gathers the
// input: every rule is the booking service's, and its message is shown unchanged with the form left open and
// filled.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "umrah/bookings/bookings_screen_state.h"
#include "umrah/screens/umrah_pickers.h"
#include "umrah/setup/umrah_repository.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class QScrollArea;

namespace tesvar {

class PageHeaderBar;
class DropdownField;

class UmrahBookingForm : public QDialog {
    Q_OBJECT
public:
    UmrahBookingForm(UmrahContextSource contextFor, std::optional<std::int64_t> bookingId, QWidget* parent = nullptr);

    // What the form holds, for the tests and the save.
    std::optional<std::int64_t> departureId() const { return state_.departureId(); }
    std::optional<std::int64_t> partnerId() const { return state_.partnerId(); }
    const std::string& partnerName() const { return state_.partnerName(); }
    const std::vector<QuoteLine>& lines() const { return state_.lines(); }
    const std::optional<UmrahPackage>& package() const { return state_.package(); }
    QLabel* summaryLabel() const { return summary_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* customerButton() const { return customer_; }
    QLineEdit* contactNameField() const { return contactName_; }
    QLineEdit* contactMobileField() const { return contactMobile_; }
    QLineEdit* discountField() const { return discount_; }
    QLineEdit* validUntilField() const { return validUntil_; }
    std::optional<std::int64_t> savedId() const { return state_.savedId(); }
    bool loaded() const { return state_.loaded(); }
    const UmrahQuoteFormState& state() const { return state_; }

    // The actions of the form's controls.
    void selectDeparture(std::optional<std::int64_t> departureId);
    void setPartner(std::optional<Row> partner);
    void addPilgrim(const Row& pilgrim);
    void removeLine(std::size_t index);
    void setLineRoom(std::size_t index, const std::string& room);
    void saveQuote();

private:
    void load();
    void rebuildLines();
    void refreshSummary();
    void refreshCustomer();

    UmrahQuoteFormState state_;
    DeparturePicker* picker_ = nullptr;
    QPushButton* customer_ = nullptr;
    QWidget* agentBox_ = nullptr;
    DropdownField* agentDropdown_ = nullptr;
    QLineEdit *contactName_ = nullptr, *contactMobile_ = nullptr, *validUntil_ = nullptr, *discount_ = nullptr,
              *notes_ = nullptr;
    QLabel* linesTitle_ = nullptr;
    QVBoxLayout* linesBox_ = nullptr;
    QScrollArea* linesScroll_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Opens the quote form (1000 × 680 within the screen, modal); `then` gets the saved booking's id, or none when it was closed.
UmrahBookingForm* showUmrahBookingForm(QWidget* view, UmrahContextSource contextFor, std::optional<std::int64_t> bookingId,
                                       std::function<void(std::optional<std::int64_t>)> then = {});

class UmrahBookingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit UmrahBookingsScreen(UmrahContextSource contextFor, QWidget* parent = nullptr);

    const Rows& rows() const { return state_.rows(); }
    QLabel* titleLabel() const;
    QLineEdit* searchField() const { return search_; }
    QPushButton* newButton() const { return new_; }
    QPushButton* chip(const std::string& status) const;
    std::optional<std::string> statusFilter() const { return state_.status(); }
    int loadsShown() const { return state_.loadsShown(); }
    const UmrahBookingsScreenState& state() const { return state_; }
    void reload();
    void selectStatus(std::optional<std::string> status);
    void selectDeparture(std::optional<std::int64_t> departureId);
    void openRow(std::size_t index);
    void startQuote();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    UmrahBookingsScreenState state_;
    bool shownOnce_ = false;
    PageHeaderBar* header_ = nullptr;
    DeparturePicker* picker_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* new_ = nullptr;
    std::vector<std::pair<std::string, QPushButton*>> chips_;
    QVBoxLayout* list_ = nullptr;
};

}  // namespace tesvar
