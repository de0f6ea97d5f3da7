#pragma once
// The property module's dialogs on the kit's edit form: the new lease with its quick tenant, the unit and
// its owners' shares, the building, the technician, units in bulk and the hand-over of a unit to the
// hotel. Each reads what it offers on a worker, opens only while its caller is still shown, saves on a
// worker over a fresh context and hands its result to `then` (none when cancelled).

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "database/gateway/sql_value.h"
#include "property/boards/property_forms.h"
#include "property/common/property_context.h"

namespace tesvar {

class EditFormDialog;

using PropertyContextSource = std::function<PropertyContext()>;
using IdResult = std::function<void(std::optional<std::int64_t>)>;

// "عقد إيجار جديد": the lease form, optionally with the unit preset; `then` gets the new lease id.
void showNewLeaseDialog(QWidget* from, PropertyContextSource contextFor, std::optional<std::int64_t> unitId, IdResult then);
// The same over data already read (the screenshots and the widget tests).
EditFormDialog* openNewLeaseDialog(QWidget* from, PropertyContextSource contextFor, NewLeaseDialogData data, IdResult then);
// "مستأجر جديد": name, mobile and VAT number; `then` gets the new partner id.
EditFormDialog* showNewTenantDialog(QWidget* from, PropertyContextSource contextFor, IdResult then);

// "وحدة جديدة" or "تعديل الوحدة <no>"; "أضف مبنى أولاً" and nothing opens without an active building.
void showUnitDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> unit, IdResult then);
// "ملاك الوحدة وحصصهم"; with no owner defined nothing opens and `then` runs at once.
void showUnitOwnersDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t unitId, std::function<void()> then);
EditFormDialog* showBuildingDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> building, IdResult then);
EditFormDialog* showTechnicianDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> technician,
                                     IdResult then);
// `then` gets the number of units created.
EditFormDialog* showBulkUnitsDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t buildingId, IdResult then);
// "تشغيل الوحدة مفروشة من الفندق"; `then` runs when it closes, saved or not.
void showHotelLinkDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t unitId, std::function<void()> then);

}  // namespace tesvar
