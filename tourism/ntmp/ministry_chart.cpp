/*
 * Downloads the ministry's chart and stores it in ntmp_accounts. downloadMinistryChart checks the
 * facility, sends the request, decodes the body, lets parseMinistryChart turn it into accounts and
 * writes them. A check that fails returns a result with its message before a statement is built,
 * so the stored rows change only after a chart with at least one account was parsed.
 */
#include "tourism/ntmp/ministry_chart.h"

#include <nlohmann/json.hpp>

#include "access/settings/settings_catalogue.h"
#include "core/dates/dates.h"
#include "core/net/http_client.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_statement.h"
#include "core/format/outside_json.h"

namespace tesvar {

namespace {

using ChartJson = nlohmann::json;

std::string chartTrimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n\f\v");
    return std::string(s.substr(first, last - first + 1));
}

std::string chartTextOf(const ChartJson& v) {
    if (v.is_string()) return v.get<std::string>();
    // Numbers become their JSON text, so 1101 and "1101" give the same account number. The replace
    // handler keeps dump from throwing on bytes that are no UTF-8.
    return v.dump(-1, ' ', false, ChartJson::error_handler_t::replace);
}

std::string chartMember(const ChartJson& object, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const auto hit = object.find(name);
        // The first member that is present and not null wins, even when it is blank; later names
        // are then not tried.
        if (hit != object.end() && !hit->is_null()) return chartTrimmed(chartTextOf(*hit));
    }
    return "";
}

std::string chartUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

std::vector<MinistryChartAccount> parseMinistryChart(std::string_view body) {
    std::vector<MinistryChartAccount> out;
    const std::optional<ChartJson> parsed = parseOutsideJson<ChartJson>(body);
    if (!parsed) return out;
    const ChartJson& doc = *parsed;
    const ChartJson* list = nullptr;
    if (doc.is_array()) {
        list = &doc;
    } else if (doc.is_object()) {
        for (const char* name : {"data", "items", "result", "accounts"}) {
            const auto hit = doc.find(name);
            if (hit != doc.end() && !hit->is_null()) {
                // The search ends at the first non-null member whatever its type: {"data": {},
                // "items": [...]} gives no accounts, because data is not an array.
                list = &*hit;
                break;
            }
        }
    }
    if (!list || !list->is_array()) return out;
    for (const ChartJson& element : *list) {
        if (!element.is_object()) continue;
        MinistryChartAccount a;
        a.accountNumber = chartMember(element, {"accountNumber", "account_number"});
        if (a.accountNumber.empty()) continue;
        // Compared without regard to ASCII case, so "Group" is skipped too. An element without a
        // node type is kept.
        if (chartUpper(chartMember(element, {"accountNodeType"})) == "GROUP") continue;
        a.name = chartMember(element, {"accountNameEn", "accountName", "name", "nameEn"});
        a.nameAr = chartMember(element, {"accountNameAr", "nameAr"});
        a.normalBalance = chartMember(element, {"normalBalance", "normal_balance"});
        out.push_back(std::move(a));
    }
    return out;
}

NtmpCallResult downloadMinistryChart(NtmpClient& client, const NtmpFacility& facility) {
    NtmpCallResult r;
    if (!facility.isUsable()) {
        r.message = "بيانات المنشأة ناقصة";
        return r;
    }
    std::optional<HttpResponse> reply;
    try {
        reply = client.ntmpRequest(facility, "GET", kNtmpChartPath + percentEncodeSegment(facility.facilityId));
    } catch (const HttpError& e) {
        switch (e.kind()) {
        case HttpErrorKind::timeout: r.message = kNtmpTimedOut; return r;
        case HttpErrorKind::connection: r.message = kNtmpUnreachable; return r;
        case HttpErrorKind::refusedUrl: r.message = kInvalidNtmpBaseUrl; return r;
        default: throw;
        }
    }
    // No exception but also no reply: the client itself supplies the result for this case.
    if (!reply) return client.tokenFailureResult();
    bool clean = true;
    const std::string text = decodedReplyBody(*reply, &clean);
    if (reply->status != 200) {
        r.message = submitErrorMessage(*reply);
        r.statusText = std::to_string(reply->status);
        r.body = text;
        return r;
    }
    // Account names are stored and matched: a chart whose text had bytes that are no UTF-8 is refused whole,
    // rather than stored with replacement marks in its names.
    if (!clean) {
        r.message = kNtmpChartNotUtf8;
        r.statusText = std::to_string(reply->status);
        r.body = text;
        return r;
    }
    const std::vector<MinistryChartAccount> accounts = parseMinistryChart(text);
    if (accounts.empty()) {
        r.message = kNtmpEmptyChart;
        r.body = text;
        return r;
    }
    const std::string now = nowIsoText();
    std::vector<SqlStatement> statements;
    statements.reserve(accounts.size() + 1);
    // Must come before the inserts. Each insert sets is_active back to 1, so what stays at 0 is
    // exactly what the new reply lacks; run last, it would switch the whole chart off.
    statements.emplace_back("UPDATE ntmp_accounts SET is_active = 0");
    for (const MinistryChartAccount& a : accounts)
        statements.emplace_back("INSERT OR REPLACE INTO ntmp_accounts (account_number, name, name_ar, normal_balance, "
                                "is_active, fetched_at) VALUES (?, ?, ?, ?, 1, ?)",
                                Args{a.accountNumber, a.name, a.nameAr, a.normalBalance, now});
    // Nothing here catches a database error, so it reaches the caller and ok is not set.
    client.gateway().batch(statements);
    r.ok = true;
    r.message = "نُزّل " + std::to_string(accounts.size()) + " حساباً";
    return r;
}

Rows listActiveMinistryAccounts(DataGateway& gateway) {
    return gateway.query("SELECT * FROM ntmp_accounts WHERE is_active = 1 ORDER BY account_number");
}

}  // namespace tesvar
