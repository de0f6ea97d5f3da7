#pragma once
// The ledger services' context: the common service context (settings snapshot, rights, audit writer, data
// scopes), handed in by the caller, and the ledger's fixed refusal texts.

#include <string_view>

#include "access/context/service_context.h"

namespace tesvar {

class DataGateway;

// The ledger takes its gateway as a separate argument and reads the settings, rights, audit writer and scopes
// of the common context; it adds nothing of its own.
struct LedgerContext : ServiceContext {};

// The refusals of the ledger's writing actions when the user lacks the right.
inline constexpr std::string_view kNoAccountsEditRight = "لا تملك صلاحية تعديل دليل الحسابات";
inline constexpr std::string_view kNoJournalsEditRight = "لا تملك صلاحية إدخال سندات القيد";
inline constexpr std::string_view kNoVouchersEditRight = "لا تملك صلاحية سندات القبض والدفع";
inline constexpr std::string_view kNoSettingsEditRight = "لا تملك صلاحية تعديل الإعدادات";
inline constexpr std::string_view kLockedPeriodSave = "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ";
inline constexpr std::string_view kLockedPeriodDelete = "القيد ضمن فترة مثبّتة — لا يمكن حذفه";

// Fails with DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway.
DataGateway& requireGateway(DataGateway* gateway);

}  // namespace tesvar
