/*
 * Plays both providers in memory, answering with JSON in the shape the clients read. send() waits,
 * takes the lock and picks a provider by host; the simulate methods then route by path. Opening a
 * checkout creates a session, and later requests find it by the id in their path or body. Status
 * moves forward by counting reads, so a client that keeps polling sees the buyer approve.
 */
#include "trade/bnpl/bnpl_demo.h"

#include <cstdio>
#include <numeric>
#include <thread>

namespace tesvar {

namespace {

constexpr const char* kTabbyDemoCheckout = "https://checkout.tabby.ai/demo/";
constexpr const char* kTamaraDemoCheckout = "https://checkout-sandbox.tamara.co/demo/";

// Splits at each slash and keeps empty pieces. The leading slash makes part 0 empty, so in
// "/a/b/c/ID/captures" the id is part 4 and the action part 5.
std::vector<std::string> pathParts(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const auto at = path.find('/', from);
        parts.push_back(path.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

std::string twoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Accepts an amount as a bare value or wrapped in an object with an "amount" member.
double moneyAmount(const BnplJson& value) {
    return value.is_object() ? bnplNumber(bnplMember(value, "amount")) : bnplNumber(value);
}

}  // namespace

bool isDemoRejectedPhone(const std::string& phone) {
    std::string digits;
    for (char c : phone)
        if (c >= '0' && c <= '9') digits += c;
    // The length is tested first: with fewer than four digits the subtraction would wrap and
    // compare() would throw. "+966 50 000 0002" matches, as spaces and the plus sign are already
    // dropped.
    return digits.size() >= 4 && digits.compare(digits.size() - 4, 4, "0002") == 0;
}

BnplDemoSimulator::BnplDemoSimulator(std::chrono::milliseconds delay) : delay_(delay) {}

BnplReply BnplDemoSimulator::send(const std::string& method, const BnplUrl& url, const BnplTextMap&,
                                  const std::optional<BnplJson>& body) {
    // Sleeps before locking, so simultaneous requests do not queue behind each other's delay.
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    // A missing or non-object body becomes an empty object, and its members then read as null.
    const BnplJson map = body && body->is_object() ? *body : BnplJson::object();
    // Held until the answer is built. The methods called below rely on it and must not lock again,
    // since std::mutex is not recursive.
    std::lock_guard lock(mutex_);
    // Every host without "tamara" in it is answered as Tabby.
    if (url.host().find("tamara") != std::string::npos) return simulateTamaraRequest(method, url.path, map);
    return simulateTabbyRequest(method, url.path, map);
}

// The counter alone keeps ids distinct; the last five digits of the millisecond clock are added to
// it. Counter 1 at 1700000012345 ms gives "tabby-demo-1-12345". The id has no slash, so pathParts
// keeps it whole.
std::string BnplDemoSimulator::openDemoSession(const std::string& providerKey) {
    ++counter_;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const std::string id = providerKey + "-demo-" + std::to_string(counter_) + "-" + std::to_string(ms % 100000);
    sessions_[id] = BnplDemoSession{id};
    return id;
}

BnplReply BnplDemoSimulator::simulateTabbyRequest(const std::string& method, const std::string& path,
                                                  const BnplJson& body) {
    if (method == "POST" && path == "/api/v2/checkout") {
        const std::string phone = bnplText(bnplMember(bnplMember(bnplMember(body, "payment"), "buyer"), "phone"));
        // A refusal is a 200 reply with a reason, so it reaches the client as data; an error
        // status would make sendBnplRequest throw.
        if (isDemoRejectedPhone(phone))
            return {200, BnplJson{{"status", "rejected"},
                                  {"configuration",
                                   {{"products", {{"installments", {{"rejection_reason", "not_available"}}}}}}}}};
        const std::string id = openDemoSession("tabby");
        BnplJson installment = BnplJson::object();
        installment["web_url"] = std::string(kTabbyDemoCheckout) + id;
        return {200, BnplJson{{"id", "sess-" + id},
                              {"status", "created"},
                              {"payment", {{"id", id}}},
                              {"configuration",
                               {{"available_products", {{"installments", BnplJson::array({installment})}}}}}}};
    }
    // Answered before the session lookup: the checkout id carries a "sess-" prefix that is not a
    // key in sessions_, so it would end in a 404 below.
    if (path.rfind("/api/v2/checkout/", 0) == 0) return {200, BnplJson::object()};
    const auto parts = pathParts(path);
    // The check must come before operator[], which would create a session for an unknown id.
    if (parts.size() < 5 || !sessions_.count(parts[4])) return {404, BnplJson{{"error", "not found"}}};
    BnplDemoSession& session = sessions_[parts[4]];
    const std::string action = parts.size() > 5 ? parts[5] : std::string();
    if (method == "GET" && action.empty()) {
        ++session.statusReads;
        // Reads one and two give CREATED, the third gives AUTHORIZED. Closing overrides both.
        const std::string status = session.closed ? "CLOSED" : session.statusReads > 2 ? "AUTHORIZED" : "CREATED";
        BnplJson captures = BnplJson::array(), refunds = BnplJson::array();
        // Amounts leave as text with two decimals, 100 as "100.00"; bnplNumber accepts text as
        // well as numbers.
        for (double a : session.captured) captures.push_back({{"amount", twoDecimals(a)}});
        for (double r : session.refunded) refunds.push_back({{"amount", twoDecimals(r)}});
        return {200, BnplJson{{"id", session.id}, {"status", status}, {"captures", captures}, {"refunds", refunds}}};
    }
    if (method == "POST" && action == "captures") {
        session.captured.push_back(bnplNumber(bnplMember(body, "amount")));
        // Capturing also closes the payment, so a paid one reads CLOSED with an entry in captures,
        // while one closed without payment has none.
        session.closed = true;
        return {200, BnplJson{{"id", session.id}}};
    }
    if (method == "POST" && action == "close") {
        session.closed = true;
        return {200, BnplJson{{"id", session.id}}};
    }
    if (method == "POST" && action == "refunds") {
        // Does not look at `closed`, because a captured payment is already closed when its refund
        // arrives.
        session.refunded.push_back(bnplNumber(bnplMember(body, "amount")));
        return {200, BnplJson{{"id", session.id}}};
    }
    return {404, BnplJson{{"error", "unsupported"}}};
}

BnplReply BnplDemoSimulator::simulateTamaraRequest(const std::string& method, const std::string& path,
                                                   const BnplJson& body) {
    const BnplJson notFound{{"message", "not found"}};
    // The demo refusal is decided here; opening a checkout below does not look at the phone again.
    if (path == "/pre-checkout/v1/eligibility") {
        const std::string phone = bnplText(bnplMember(bnplMember(body, "customer"), "phone_number"));
        return {200, BnplJson{{"is_eligible", !isDemoRejectedPhone(phone)}}};
    }
    if (path == "/checkout/in-store" || path == "/checkout/in-store-session") {
        const std::string id = openDemoSession("tamara");
        return {200, BnplJson{{"order_id", id},
                              {"checkout_id", "chk-" + id},
                              {"checkout_deeplink", std::string(kTamaraDemoCheckout) + id}}};
    }
    // The order id comes from the body for a capture, but from the last path segment for a refund.
    if (path == "/payments/capture") {
        const auto found = sessions_.find(bnplText(bnplMember(body, "order_id")));
        if (found == sessions_.end()) return {404, notFound};
        found->second.captured.push_back(moneyAmount(bnplMember(body, "total_amount")));
        return {200, BnplJson{{"capture_id", "cap-" + found->first}}};
    }
    if (path.rfind("/payments/simplified-refund/", 0) == 0) {
        const auto found = sessions_.find(path.substr(path.rfind('/') + 1));
        if (found == sessions_.end()) return {404, notFound};
        found->second.refunded.push_back(moneyAmount(bnplMember(body, "total_amount")));
        return {200, BnplJson{{"refund_id", "ref-" + found->first}}};
    }
    const auto parts = pathParts(path);
    // These paths are shorter than Tabby's: in "/x/ID/cancel" the id is part 2 and the action part
    // 3.
    if (parts.size() < 3 || !sessions_.count(parts[2])) return {404, notFound};
    BnplDemoSession& session = sessions_[parts[2]];
    const std::string action = parts.size() > 3 ? parts[3] : std::string();
    if (method == "GET" && action.empty()) {
        ++session.statusReads;
        const double c = std::accumulate(session.captured.begin(), session.captured.end(), 0.0);
        const double r = std::accumulate(session.refunded.begin(), session.refunded.end(), 0.0);
        std::string status;
        // The first match wins, from the latest stage back to the earliest. With 100 captured, a
        // refund of 40 reads partially_refunded, and another 60 makes it fully_refunded. Any
        // captured amount reads fully_captured.
        if (session.closed) status = "canceled";
        else if (r > 0) status = r >= c ? "fully_refunded" : "partially_refunded";
        else if (c > 0) status = "fully_captured";
        else if (session.authorised) status = "authorised";
        else if (session.statusReads > 2) status = "approved";
        else status = "new";
        return {200, BnplJson{{"order_id", session.id},
                              {"status", status},
                              {"captured_amount", {{"amount", c}}},
                              {"refunded_amount", {{"amount", r}}}}};
    }
    if (method == "POST" && action == "authorise") {
        // Sets only the flag. Captures and refunds outrank it in the status above, and without it
        // a third read gives "approved".
        session.authorised = true;
        return {200, BnplJson{{"order_id", session.id}, {"status", "authorised"}}};
    }
    if (method == "POST" && action == "cancel") {
        // Only a cancel closes a session here; unlike the Tabby side, a capture leaves it open, or
        // it would read as canceled.
        session.closed = true;
        return {200, BnplJson{{"order_id", session.id}}};
    }
    return {404, BnplJson{{"message", "unsupported"}}};
}

}  // namespace tesvar
