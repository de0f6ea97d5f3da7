#pragma once
// The web-lead feed: the organisation's sheet web app, asked over HTTPS for the rows after a row number with
// a read token. Everything in a reply comes from outside and is bounded before it is read: the body is
// capped at 20 MiB, parsed as UTF-8 JSON no deeper than a few levels, and a page holds at most 5 000 rows.
// The web app answers through redirects to its content host, so up to five https redirects are followed.
// The address carries the token in its query: it never reaches a log or an error text.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/http_client.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

inline constexpr std::uint64_t kLeadFeedMaxBytes = 20ull * 1024 * 1024;
inline constexpr std::size_t kLeadFeedMaxRows = 5000;
inline constexpr int kLeadFeedMaxRedirects = 5;
// The highest row number a sheet can have (a sheet holds at most ten million cells), with room to spare.
inline constexpr std::int64_t kLeadFeedMaxRowNumber = 1'000'000'000;

inline constexpr std::string_view kLeadFeedUnauthorized = "رمز القراءة غير صحيح";
inline constexpr std::string_view kLeadFeedNotLinked = "اضبط رابط جدول Google ورمز القراءة أولاً";
inline constexpr std::string_view kLeadFeedUnreachable = "تعذّر الوصول إلى جدول Google";

// One lead row: field name to value (text, number or nothing).
using WebLeadRow = std::map<std::string, Value, std::less<>>;

struct LeadFeedPage {
    bool ok = false;
    std::optional<std::string> error;
    std::vector<WebLeadRow> rows;
    std::size_t skipped = 0;  // elements of `rows` that were not objects
    std::int64_t last = 0;
};

// "ردٌّ غير مفهوم من جدول Google (<status>) — تحقّق من رابط النشر".
std::string leadFeedUnreadableText(int status);

// The address with its own query kept and `token` and `after` set (percent-encoded), replacing parameters of
// the same names. The fragment, if any, is dropped.
std::string leadFeedAddress(std::string_view address, std::string_view token, std::int64_t after);

// Reads one reply body: BusinessRuleError with the unreadable-reply text when it is not a JSON object of UTF-8
// text within the depth limit, when `rows` is present and not an array, when it holds more than 5 000
// rows, or when `last` is a number that is not a whole row number from 0 to kLeadFeedMaxRowNumber (the
// reason follows the text). A `last` that is no number at all reads as 0. Elements of `rows` that are not
// objects are counted in `skipped`; an integer cell beyond the signed 64-bit range is kept as its digits.
LeadFeedPage parseLeadFeedPage(int status, std::string_view body);

struct LeadFeedOptions {
    std::string caFile;  // tests: the loopback fake's authority; empty in use
    std::chrono::milliseconds timeout{40000};
};

class LeadSheetClient {
public:
    explicit LeadSheetClient(std::shared_ptr<HttpClient> http, LeadFeedOptions options = {});
    // One page. A failed exchange gives BusinessRuleError "تعذّر الوصول إلى جدول Google" with the kind of
    // failure, never the address.
    LeadFeedPage fetchSheetFeed(const std::string& address);

private:
    std::shared_ptr<HttpClient> http_;
    LeadFeedOptions options_;
};

}  // namespace tesvar
