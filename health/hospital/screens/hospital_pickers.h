#pragma once
// The small choosers the hospital's dialogs share with the clinic's physiotherapy screens: a doctor (with an
// optional specialty), a time of day, a service of the catalogue, and the payment choice between cash and
// the patient's valid coverages.

#include <QColor>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"
#include "health/insurance/insurance_records.h"

namespace tesvar {

class MapDropdownField;

// The doctors of the specialty (all when none has it); no doctor: the error toast "عرّف الأطباء أولاً" and
// none; one doctor: that doctor without asking; else a list titled `title`.
std::optional<Doctor> pickDoctor(QWidget* screen, const HealthContext& context, const std::string& title,
                                 const std::optional<std::string>& specialty = std::nullopt);
// The time chooser started at the current "HH:mm" (09:00 when it has no minutes part); "HH:mm" or none.
std::optional<std::string> pickTimeOfDay(QWidget* screen, const std::string& current);
// The service chooser over the active catalogue, optionally of one category; none when closed.
std::optional<ServiceCatalogEntry> pickClinicService(QWidget* screen, const HealthContext& context,
                                                     const std::string& title = "اختيار خدمة",
                                                     const std::optional<std::string>& category = std::nullopt,
                                                     QColor color = QColor(0xB0, 0x41, 0x3E));

// A labelled drop-down that shows each choice once it is made and hands it to onChange.
MapDropdownField* hospitalChoiceField(const std::string& label, std::vector<std::pair<QVariant, std::string>> options,
                                      const QVariant& value, std::function<void(QVariant)> onChange, QWidget* parent = nullptr);

// "طريقة الدفع": "نقدي" (no coverage) and one entry per coverage; the choice reaches onChange.
MapDropdownField* coverageChoiceField(const std::vector<PatientCoverage>& coverages, std::optional<std::int64_t> selected,
                                      std::function<void(std::optional<std::int64_t>)> onChange, QWidget* parent = nullptr);
using CoverageChoiceField = MapDropdownField;

}  // namespace tesvar
