#pragma once
// The clinic's patient form as the 360 file opens it, answering whether it saved. The program lends it (the
// clinic's screens are not the CRM's to build); until then the file offers no "تعديل الملف".

#include <QWidget>

#include <cstdint>
#include <functional>

#include "crm/store/crm_context.h"

namespace tesvar {

using CrmPatientFormOpener = std::function<bool(QWidget* parent, const CrmContext& context, std::int64_t patientId)>;
CrmPatientFormOpener& crmPatientFormOpener();

}  // namespace tesvar
