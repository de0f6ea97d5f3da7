/*
 * Builds the address of one feed page, fetches it and turns the reply into rows of plain cells.
 * The caller makes the address with leadFeedAddress and passes it to fetchSheetFeed, which hands
 * the body to parseLeadFeedPage. Transport failures and unreadable replies become
 * BusinessRuleError, whereas a refusal by the web app itself comes back as a page with `ok` false
 * and its error, for the caller to judge. The client keeps no position between calls: which row
 * comes next is the caller's to remember.
 */
#include "crm/leads/lead_sheet_client.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/errors/errors.h"
#include "core/format/outside_json.h"
#include "core/format/outside_number.h"

namespace tesvar {

namespace {

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The text is encoded byte by byte, so a character of several bytes gives several escapes: "é"
    // becomes %C3%A9. The bytes must be unsigned, or the shift below would give a negative index
    // for those from 0x80 up.
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// A pair without "=" is all name, since find gives npos and substr then takes the whole text; a
// bare "token" is thus replaced as well.
std::string_view parameterName(std::string_view pair) { return pair.substr(0, pair.find('=')); }

Value cellOf(const nlohmann::json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    // An unsigned number (nlohmann counts it as an integer too) beyond the signed 64-bit range keeps its
    // digits as text, never wrapped into a negative number.
    if (v.is_number_unsigned()) {
        const std::uint64_t n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::to_string(n);
        return static_cast<std::int64_t>(n);
    }
    // Only negative whole numbers are left for this test, as the unsigned branch has returned for
    // the others.
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) return v.get<double>();
    return v.dump();  // true, false, objects and arrays are read through their text
}

// `last`: a whole row number within the bounds of a sheet. A text that is no number at all reads as 0, as
// a missing member does; a number that is not whole, not finite or beyond the bounds refuses the page.
std::int64_t lastOf(const nlohmann::json& v, int status) {
    if (!v.is_number() && !v.is_string()) return 0;
    // A text is read as a number too, so "120" and 120 both give 120.
    const OutsideNumber n = readOutsideJsonNumber(v, {0, static_cast<double>(kLeadFeedMaxRowNumber), true});
    if (n) return n.integer();
    if (n.fault == OutsideNumberFault::notNumber || n.fault == OutsideNumberFault::empty) return 0;
    throw BusinessRuleError(leadFeedUnreadableText(status) + " — رقم آخر سطر " + n.problem);
}

}  // namespace

std::string leadFeedUnreadableText(int status) {
    return "ردٌّ غير مفهوم من جدول Google (" + std::to_string(status) + ") — تحقّق من رابط النشر";
}

std::string leadFeedAddress(std::string_view address, std::string_view token, std::int64_t after) {
    // The fragment goes first: a "?" inside it starts no query, and parameters added behind a "#"
    // would not reach the server.
    if (const auto hash = address.find('#'); hash != std::string_view::npos) address = address.substr(0, hash);
    const auto q = address.find('?');
    std::string out(address.substr(0, q));
    std::vector<std::string> kept;
    if (q != std::string_view::npos) {
        std::string_view query = address.substr(q + 1);
        while (!query.empty()) {
            const auto amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            const std::string_view name = parameterName(pair);
            // Pairs are kept exactly as written. Encoding them again would turn %20 into %2520.
            if (!pair.empty() && name != "token" && name != "after") kept.emplace_back(pair);
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
    }
    // A query of "id=7&after=3" with the token "a b" and 12 as `after` ends as
    // "?id=7&token=a%20b&after=12".
    kept.push_back("token=" + percentEncode(token));
    kept.push_back("after=" + std::to_string(after));
    for (std::size_t i = 0; i < kept.size(); ++i) out.append(i == 0 ? "?" : "&").append(kept[i]);
    return out;
}

LeadFeedPage parseLeadFeedPage(int status, std::string_view body) {
    std::optional<nlohmann::json> parsed = parseOutsideJson(body);
    // The status serves only for the error text: a JSON object is read whatever status came with
    // it.
    if (!parsed || !parsed->is_object()) throw BusinessRuleError(leadFeedUnreadableText(status));
    const nlohmann::json& reply = *parsed;
    LeadFeedPage page;
    const auto ok = reply.find("ok");
    // Only the JSON value true counts; 1 or "true" leaves the page not ok.
    page.ok = ok != reply.end() && ok->is_boolean() && ok->get<bool>();
    if (const auto error = reply.find("error"); error != reply.end() && !error->is_null())
        page.error = error->is_string() ? error->get<std::string>() : error->dump();
    if (const auto last = reply.find("last"); last != reply.end()) page.last = lastOf(*last, status);
    const auto rows = reply.find("rows");
    // A reply without rows is an empty page and no error, which lets a refusal carrying just
    // `error` get through to the caller.
    if (rows == reply.end() || rows->is_null()) return page;
    if (!rows->is_array() || rows->size() > kLeadFeedMaxRows) throw BusinessRuleError(leadFeedUnreadableText(status));
    page.rows.reserve(rows->size());
    for (const auto& element : *rows) {
        if (!element.is_object()) {
            // Counted and not just dropped, because the import adds `skipped` to the rows when it
            // decides whether the page was full.
            ++page.skipped;
            continue;
        }
        WebLeadRow row;
        for (const auto& [key, value] : element.items()) row.emplace(key, cellOf(value));
        page.rows.push_back(std::move(row));
    }
    return page;
}

LeadSheetClient::LeadSheetClient(std::shared_ptr<HttpClient> http, LeadFeedOptions options)
    : http_(std::move(http)), options_(std::move(options)) {}

LeadFeedPage LeadSheetClient::fetchSheetFeed(const std::string& address) {
    HttpRequest request;
    request.method = "GET";
    request.url = address;
    request.timeout = options_.timeout;
    request.caFile = options_.caFile;
    request.httpsOnly = true;
    request.maxRedirects = kLeadFeedMaxRedirects;
    request.maxBodyBytes = kLeadFeedMaxBytes;
    HttpResponse response;
    try {
        response = http_->send(request);
    } catch (const HttpError& e) {
        // The transport's own text may quote the address, and with it the token: only the kind is told.
        std::string why;
        switch (e.kind()) {
        case HttpErrorKind::timeout: why = "انتهت المهلة"; break;
        case HttpErrorKind::connection: why = "تعذّر الاتصال"; break;
        case HttpErrorKind::refusedUrl: why = "العنوان غير آمن — يُقبل https وحده"; break;
        case HttpErrorKind::tooLarge: why = "الرد أكبر من المسموح"; break;
        case HttpErrorKind::other: why = "فشل الاتصال"; break;
        }
        throw BusinessRuleError(std::string(kLeadFeedUnreachable) + " (" + why + ")");
    }
    return parseLeadFeedPage(response.status, response.body);
}

}  // namespace tesvar
