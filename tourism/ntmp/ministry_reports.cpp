#include "tourism/ntmp/ministry_reports.h"

#include "access/settings/settings_catalogue.h"
#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

std::string ntmpReportSegment(NtmpReport report) {
    switch (report) {
    case NtmpReport::profitAndLoss: return "profit-and-loss-by-date-range";
    case NtmpReport::kpis: return "kpis-by-date-range";
    case NtmpReport::score: return "facility-score-by-date-range";
    }
    return {};
}

std::string ntmpReportTitle(NtmpReport report) {
    switch (report) {
    case NtmpReport::profitAndLoss: return "الأرباح والخسائر";
    case NtmpReport::kpis: return "المؤشرات";
    case NtmpReport::score: return "درجة المنشأة";
    }
    return {};
}

bool NtmpClient::isBoundElsewhere(const NtmpFacility& card, const std::string& thisDevice) {
    return !card.isUsable() && card.isActive && !card.deviceId.empty() && card.deviceId != thisDevice;
}

std::optional<NtmpFacility> NtmpClient::facilityForReports(std::int64_t branchId,
                                                           const std::optional<std::string>& typedSecret) {
    std::optional<NtmpFacility> card = facilityForBranch(branchId);
    if (!card || !typedSecret || !isBoundElsewhere(*card, deviceCode())) return card;
    const Rows rows = gateway_->query("SELECT facility_id, facility_secret FROM ntmp_facilities WHERE branch_id = ?",
                                      {branchId});
    if (rows.empty()) return card;
    NtmpFacility copy = *card;
    copy.facilityId = cleanNtmpValue(rows.front()["facility_id"]);
    copy.facilitySecret = cleanNtmpText(*typedSecret);
    return copy;
}

NtmpCallResult NtmpClient::fetchNtmpReport(const NtmpFacility& facility, NtmpReport report, const std::string& from,
                                           const std::string& to) {
    NtmpCallResult r;
    if (!facility.isUsable()) {
        r.message = "بيانات المنشأة ناقصة";
        return r;
    }
    const std::string path = "/api/ntmp/ntmp-financial-reporting/" + ntmpReportSegment(report) + "/" +
                             percentEncodeSegment(facility.facilityId) + "?fromDate=" + percentEncodeSegment(from) +
                             "&toDate=" + percentEncodeSegment(to);
    std::optional<HttpResponse> reply;
    try {
        reply = ntmpRequest(facility, "GET", path);
    } catch (const HttpError& e) {
        if (e.kind() == HttpErrorKind::timeout)
            r.message = kNtmpTimedOut;
        else if (e.kind() == HttpErrorKind::refusedUrl)
            r.message = kInvalidNtmpBaseUrl;
        else
            r.message = kNtmpUnreachable;
        return r;
    }
    if (!reply) return tokenFailureResult();
    r.body = decodedReplyBody(*reply);
    r.requestId = replyRequestId(*reply);
    if (reply->status == 200) {
        r.ok = true;
        r.message = ntmpReportTitle(report);
    } else {
        r.message = submitErrorMessage(*reply);
        r.statusText = std::to_string(reply->status);
    }
    return r;
}

NtmpCallResult failedReport(const std::string& message) {
    NtmpCallResult r;
    r.message = message;
    return r;
}

MinistryReportsState::MinistryReportsState(std::shared_ptr<DataGateway> gateway, SettingsMap settings, Permission may,
                                           NtmpClientOptions options)
    : may_(std::move(may)) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    client_ = std::make_shared<NtmpClient>(std::move(gateway), std::move(settings), std::move(options));
}

bool MinistryReportsState::mayManage() const { return may_ && may_("ntmp.manage"); }

std::vector<MinistryReportCard> MinistryReportsState::loadCards() {
    std::vector<MinistryReportCard> out;
    for (const Row& row : client_->listNtmpFacilities()) {
        std::string label = row["branch_name"].isNull() ? "المنشأة" : row.text("branch_name");
        label += " · " + row.text("license_no");
        out.push_back({row.integer("branch_id"), label});
    }
    return out;
}

void MinistryReportsState::applyCards(std::vector<MinistryReportCard> loadedCards) {
    cards = std::move(loadedCards);
    loaded = true;
    if (!cards.empty()) selectedBranch = cards.front().branchId;
}

ReportFacility MinistryReportsState::facilityFor(std::int64_t branchId) {
    ReportFacility out;
    out.card = client_->facilityForBranch(branchId);
    if (!out.card) {
        out.message = kReportNoCard;
        return out;
    }
    if (out.card->isUsable()) {
        out.need = ReportFacilityNeed::ready;
        return out;
    }
    if (NtmpClient::isBoundElsewhere(*out.card, client_->deviceCode())) {
        if (mayManage()) {
            out.need = ReportFacilityNeed::askSecret;
            return out;
        }
        std::string text = kReportSealedPattern;
        text.replace(text.find("{}"), 2, out.card->deviceId);
        out.message = text;
        return out;
    }
    out.message = kReportCardIncomplete;
    return out;
}

NtmpCallResult MinistryReportsState::fetch(std::int64_t branchId, NtmpReport report, const std::string& from,
                                           const std::string& to, const std::optional<std::string>& typedSecret) {
    const bool manage = mayManage();
    const std::optional<NtmpFacility> card =
        manage ? client_->facilityForReports(branchId, typedSecret) : client_->facilityForBranch(branchId);
    if (!card) return failedReport(kReportNoCard);
    if (!card->isUsable()) {
        if (card->facilitySecret.empty() && !card->deviceId.empty() && card->deviceId != client_->deviceCode()) {
            std::string text = kReportSealedPattern;
            text.replace(text.find("{}"), 2, card->deviceId);
            return failedReport(text);
        }
        return failedReport(kReportCardIncomplete);
    }
    return client_->fetchNtmpReport(*card, report, std::string(utf8::trim(from)), std::string(utf8::trim(to)));
}

}  // namespace tesvar
