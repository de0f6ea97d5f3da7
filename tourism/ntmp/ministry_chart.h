#pragma once
// The ministry's chart of accounts: its download into ntmp_accounts and the reading of its reply.
//
// A download keeps every account ever downloaded: those missing from a new reply stay with is_active 0, so
// the mappings that point to them stay visible until the classifier or a user replaces them. A reply that
// cannot be used leaves the stored chart as it was; a usable one is written in one batch.

#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "tourism/ntmp/ntmp_client.h"

namespace tesvar {

inline constexpr const char* kNtmpChartPath = "/api/ntmp/ntmp-account/chart-of-accounts/";
inline constexpr const char* kNtmpEmptyChart = "ردّت الوزارة بدليل حسابات فارغ";
inline constexpr const char* kNtmpChartNotUtf8 = "دليل الوزارة وصل بنصٍّ ليس بترميز UTF-8 — لم يُحفظ، أعد التنزيل لاحقاً";

struct MinistryChartAccount {
    std::string accountNumber;  // never empty
    std::string name;
    std::string nameAr;
    std::string normalBalance;
    bool operator==(const MinistryChartAccount&) const = default;
};

// Never throws: text that is not JSON, or JSON of another shape, gives no accounts; headings are skipped.
std::vector<MinistryChartAccount> parseMinistryChart(std::string_view body);

// Never throws for transport failures, time limits, refusals or server faults.
NtmpCallResult downloadMinistryChart(NtmpClient& client, const NtmpFacility& facility);

// Active ministry accounts in number order.
Rows listActiveMinistryAccounts(DataGateway& gateway);

}  // namespace tesvar
