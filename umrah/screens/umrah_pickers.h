#pragma once
// The Umrah pickers. Closing a picker without a choice keeps the field's value; each picker's first entry,
// "— بلا … —", clears it. DeparturePicker is the dropdown of departures (cancelled ones left out) at the top
// of the visas screen and the Umrah forms.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_context.h"
#include "umrah/setup/setup_rows.h"

namespace tesvar {

class DropdownField;

using UmrahContextSource = std::function<UmrahContext()>;

// The pilgrim register searched by name, file number, passport or mobile (40 rows at most).
PickResult<Row> pickUmrahPilgrim(QWidget* context, const UmrahContextSource& contextFor,
                                 const std::string& clearLabel = "— بلا محرم —");
// Customers (or vendors) by name, code or mobile.
PickResult<Row> pickUmrahPartner(QWidget* context, const UmrahContextSource& contextFor, bool vendor = false,
                                 const std::string& clearLabel = "— بلا جهة —");

class DeparturePicker : public QWidget {
    Q_OBJECT
public:
    DeparturePicker(UmrahContextSource contextFor, std::optional<std::int64_t> selected,
                    std::function<void(std::optional<std::int64_t>)> onChanged, bool allowAll = true, int width = 320,
                    QWidget* parent = nullptr);
    // The screen passes the id it now filters by; the picker keeps no selection of its own.
    void setSelected(std::optional<std::int64_t> selected);
    const std::vector<DeparturePickerEntry>& entries() const { return entries_; }
    DropdownField* dropdown() const { return dropdown_; }
    bool loaded() const { return loaded_; }
    // Loads the departures (once, on first show).
    void load();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    UmrahContextSource contextFor_;
    std::optional<std::int64_t> selected_;
    std::function<void(std::optional<std::int64_t>)> onChanged_;
    bool allowAll_;
    bool loaded_ = false;
    bool loading_ = false;
    std::vector<DeparturePickerEntry> entries_;
    DropdownField* dropdown_ = nullptr;
};

}  // namespace tesvar
