#pragma once
// The loaders of the hotel's occupancy, revenue, analysis and government reports: each reads through the
// statistics repository in a fixed number of statements whatever the period and shapes rows of display
// texts, one per column of its definition.

#include <string>

#include "reports/engine/report_definition.h"

namespace tesvar {

ReportRows loadDailyOccupancy(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadMonthlySummary(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadRevenueByCode(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadRoomRevenue(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadOccupancyForecast(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadAuditDays(DataGateway& gateway, const ReportFilter& filter);
// ValidationError "تجميع غير معروف: x" for a grouping other than source, market, partner or type.
ReportRows loadPerformance(DataGateway& gateway, const std::string& grouping, const ReportFilter& filter);
ReportRows loadGovQueueSummary(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadTourismStatistics(DataGateway& gateway, const ReportFilter& filter);
// ValidationError "قائمة غير معروفة: x" for another kind.
ReportRows loadReservationList(DataGateway& gateway, const std::string& kind, const ReportFilter& filter);
ReportRows loadAdvanceDeposits(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadGuestLedger(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadCashier(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadLostAndFound(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadRoomStatus(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadOutOfOrder(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadHousekeepingTasks(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadRoomMoves(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadVoidsAndDiscounts(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadNationality(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadReservationsCreated(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadGroupPickup(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadCompanyReceivables(DataGateway& gateway, const ReportFilter& filter);
ReportRows loadHotelInvoices(DataGateway& gateway, const ReportFilter& filter);

// The shown label of a stored code; a code without one as it is.
std::string reservationStatusLabel(const std::string& status);
std::string paymentMethodLabel(const std::string& method);

// The nights of a stay inside the period from `from` to `to`, both included: 0 to 100000.
std::int64_t nightsInPeriod(const std::string& arrival, const std::string& departure, const std::string& from,
                            const std::string& to);

}  // namespace tesvar
