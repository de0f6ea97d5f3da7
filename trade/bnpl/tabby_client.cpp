// The Tabby client: its REST interface with the merchant's secret key as bearer token, for a merchant
// account in Saudi Arabia or in the United Arab Emirates.
#include <cmath>
#include <cstdio>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "trade/bnpl/bnpl_providers.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

// The two regions are served by separate hosts; apiOrigin() picks one by the same test that sets
// currency, phone prefix and return pages.
constexpr const char* kTabbySaudiApi = "https://api.tabby.sa";
constexpr const char* kTabbyUaeApi = "https://api.tabby.ai";

}  // namespace

// A missing key and an empty value look the same to callers, so they need only one test for "not
// set".
std::string BnplConfig::setting(const std::string& key) const {
    const auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

// Trimming keeps a stray line break or blank around the key out of the Authorization header. A key
// of blanks alone therefore counts as missing in configurationProblems().
std::string BnplConfig::secret(const std::string& name) const {
    const auto found = credentials.find(name);
    return found == credentials.end() ? std::string() : std::string(utf8::trim(found->second));
}

// Works on whole hundredths, so no binary fraction reaches the text: 12.5 becomes 1250 and prints
// as "12.50". The sign is written separately because integer division would lose it: -0.05 is -5
// hundredths, and -5 / 100 is 0, yet the result must read "-0.05". Negating in unsigned arithmetic
// keeps even the most negative value defined.
std::string tabbyAmountText(double amount) {
    const Halalas halalas = toHalalas(amount);
    const unsigned long long magnitude =
        halalas < 0 ? 0ULL - static_cast<unsigned long long>(halalas) : static_cast<unsigned long long>(halalas);
    char text[64];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", halalas < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

// Only two reasons get advice of their own. Any other code, the empty one included, gets the
// general refusal, so the user always sees a message.
std::string tabbyRejectionMessage(const std::string& reason) {
    if (reason == "order_amount_too_high")
        return "قيمة الطلب تفوق الحد الأقصى المسموح به حاليًا مع تابي. يُرجى تخفيض القيمة أو استخدام طريقة دفع أخرى";
    if (reason == "order_amount_too_low")
        return "قيمة الطلب أقل من الحد الأدنى المطلوب لاستخدام خدمة تابي. يُرجى زيادة القيمة أو استخدام طريقة دفع أخرى";
    return "نأسف، تابي غير قادرة على الموافقة على هذه العملية. الرجاء استخدام طريقة دفع أخرى";
}

namespace {

// The parts of a checkout reply that the client uses. The reply carries two ids: paymentId names
// the payment for status, capture, refund and closing, while sessionId names the checkout page for
// sending the link and cancelling.
struct TabbyCheckoutReply {
    std::string status;
    std::string rejectionReason;
    std::optional<std::string> webUrl;
    std::string paymentId;
    std::string sessionId;
};

// Reads a reply without throwing on its own account for an absent offer: the link simply stays
// unset, and the caller decides by status.
TabbyCheckoutReply parseTabbyCheckout(const BnplJson& reply) {
    TabbyCheckoutReply out;
    const BnplJson& status = bnplMember(reply, "status");
    // A null status is read as a refusal, so a reply that does not say "created" can never pass
    // for an approved checkout.
    out.status = status.is_null() ? "rejected" : bnplText(status);
    out.rejectionReason = bnplText(bnplMember(
        bnplMember(bnplMember(bnplMember(reply, "configuration"), "products"), "installments"), "rejection_reason"));
    // The refusal reason sits under "products", but the payable offers sit under
    // "available_products". Only the first instalment offer is used for the link.
    const BnplJson& offers =
        bnplMember(bnplMember(bnplMember(reply, "configuration"), "available_products"), "installments");
    if (offers.is_array() && !offers.empty()) {
        const BnplJson& url = bnplMember(offers[0], "web_url");
        if (!url.is_null()) out.webUrl = bnplText(url);
    }
    out.paymentId = bnplText(bnplMember(bnplMember(reply, "payment"), "id"));
    out.sessionId = bnplText(bnplMember(reply, "id"));
    return out;
}

}  // namespace

TabbyClient::TabbyClient(TabbyConfig config, bool demo, std::shared_ptr<BnplTransport> transport)
    : BnplClient(demo, std::move(transport)), config_(std::move(config)) {}

// Only the exact value "ae" selects the Emirates; an unset or different region means Saudi Arabia.
// Host, currency, dialling code, default city and return pages all follow from this one test, so
// they cannot disagree.
bool TabbyClient::uae() const { return config_.setting("tabby.region") == "ae"; }
std::string TabbyClient::apiOrigin() const { return uae() ? kTabbyUaeApi : kTabbySaudiApi; }
std::string TabbyClient::currency() const { return uae() ? "AED" : "SAR"; }

// Returns one message for each missing setting, and an empty list means ready. Demo mode needs
// neither merchant code nor key, so it returns before looking at them.
std::vector<std::string> TabbyClient::configurationProblems() const {
    std::vector<std::string> problems;
    if (demo()) return problems;
    if (config_.setting("tabby.merchant_code").empty()) problems.push_back("رمز التاجر في تابي غير مضبوط");
    if (config_.secret(kTabbySecretName).empty())
        problems.push_back("مفتاح تابي السري غير مضبوط في متغيّر البيئة TESVAR_TABBY_SECRET");
    return problems;
}

// The key is read from the configuration on each call and is not kept in a field. Callers pass a
// path beginning with a slash; the host is added here.
BnplJson TabbyClient::post(const std::string& path, const BnplJson& body) {
    const BnplTextMap headers{{"Authorization", "Bearer " + config_.secret(kTabbySecretName)},
                              {"Accept", "application/json"},
                              {"Content-Type", "application/json; charset=utf-8"}};
    return sendBnplRequest(transport(), providerLabel(), "POST", bnplUrl(apiOrigin(), path), headers, body);
}

// This provider gets the number with a leading plus, whereas the Tamara client sends the
// normalized number without one.
std::string TabbyClient::phone(const std::string& typed) const {
    return "+" + normalizeBnplPhone(typed, uae() ? "971" : "966");
}

// A missing or blank address falls back to the configured one, so the buyer's email field is
// filled whenever that setting is.
std::string TabbyClient::email(const std::optional<std::string>& given) const {
    const std::string trimmed = given ? std::string(utf8::trim(*given)) : std::string();
    return trimmed.empty() ? config_.setting("tabby.email") : trimmed;
}

// Asks by opening a checkout that holds only amount, currency and buyer contact, without items or
// order. No value returned means the buyer is eligible; otherwise the text is the refusal to show.
std::optional<std::string> TabbyClient::checkEligibility(const std::optional<std::string>& mail,
                                                         const std::string& typedPhone, double amount) {
    BnplJson body = BnplJson::object();
    body["payment"]["amount"] = tabbyAmountText(amount);
    body["payment"]["currency"] = currency();
    body["payment"]["buyer"]["phone"] = phone(typedPhone);
    body["payment"]["buyer"]["email"] = email(mail);
    body["lang"] = "ar";
    body["merchant_code"] = config_.setting("tabby.merchant_code");
    const auto reply = parseTabbyCheckout(post("/api/v2/checkout", body));
    if (reply.status == "created") return std::nullopt;
    return tabbyRejectionMessage(reply.rejectionReason);
}

// Builds the full order, opens the checkout and returns its ids and link. A refusal is thrown as
// BnplError with the message for the user, so a returned session always has a payment id.
BnplSession TabbyClient::createCheckout(const BnplBuyer& buyer, const std::vector<BnplOrderItem>& items,
                                        const std::string& mode, const std::string& reference, double amount) {
    const std::string terminal = config_.setting("tabby.terminal");
    BnplJson payment = BnplJson::object();
    payment["amount"] = tabbyAmountText(amount);
    payment["currency"] = currency();
    payment["description"] = terminal.empty() ? "TESVAR-CLINIC" : terminal;
    BnplJson buyerMap = BnplJson::object();
    buyerMap["name"] = buyer.name;
    buyerMap["phone"] = phone(buyer.phone);
    buyerMap["email"] = email(buyer.email);
    // The birth date is left out when unknown, while the fields below fall back to a substitute
    // value.
    if (buyer.birthDate) buyerMap["dob"] = *buyer.birthDate;
    payment["buyer"] = buyerMap;
    // A buyer without a registration date is reported as registered now, that is, as having no
    // history.
    payment["buyer_history"] = {{"registered_since", buyer.registeredSince ? *buyer.registeredSince : bnplUtcNowText()}};
    BnplJson shipping = BnplJson::object();
    shipping["city"] = buyer.city && !buyer.city->empty() ? *buyer.city : std::string(uae() ? "Dubai" : "Riyadh");
    shipping["address"] = buyer.address && !buyer.address->empty() ? *buyer.address : std::string("Clinic visit");
    shipping["zip"] = "00000";
    payment["shipping_address"] = shipping;
    double itemsTotal = 0;
    BnplJson itemMaps = BnplJson::array();
    for (const auto& item : items) {
        // Each item is rounded before adding, so the sum matches the amounts sent as text for the
        // single items.
        itemsTotal += roundToHalalas(item.amount);
        BnplJson map = BnplJson::object();
        map["title"] = item.title;
        map["quantity"] = 1;
        map["unit_price"] = tabbyAmountText(item.amount);
        map["category"] = "Healthcare";
        map["reference_id"] = item.reference;
        itemMaps.push_back(map);
    }
    // Whatever the total has above the items is sent as tax: for 115.00 with items of 60.00 and
    // 40.00 this gives 15.00. Rounding again removes the tiny remainder that subtracting
    // floating-point numbers can leave.
    double tax = roundToHalalas(amount - itemsTotal);
    // Items that add up to more than the total, say 120.00 against 115.00, would give -5.00; the
    // tax is then sent as zero.
    if (tax < 0) tax = 0;
    BnplJson order = BnplJson::object();
    order["reference_id"] = reference;
    order["tax_amount"] = tabbyAmountText(tax);
    order["shipping_amount"] = "0.00";
    order["items"] = itemMaps;
    payment["order"] = order;
    BnplJson body = BnplJson::object();
    body["payment"] = payment;
    body["lang"] = "ar";
    body["merchant_code"] = config_.setting("tabby.merchant_code");
    // The clinic has no web page to return to, so the buyer lands on the provider's pages for the
    // region.
    const std::string site = uae() ? "https://tabby.ai" : "https://tabby.sa";
    body["merchant_urls"] = {{"success", site + "/success"}, {"cancel", site + "/cancel"}, {"failure", site + "/failure"}};

    const auto reply = parseTabbyCheckout(post("/api/v2/checkout", body));
    // The payment id is required as well as the status, because later calls address the payment by
    // it.
    if (reply.status != "created" || reply.paymentId.empty()) throw BnplError(tabbyRejectionMessage(reply.rejectionReason));
    // Sending the link is a second request, possible only once the checkout exists and its session
    // id is known.
    if (mode == "link" && !reply.sessionId.empty())
        post("/api/v2/checkout/" + reply.sessionId + "/send_hpp_link", BnplJson::object());
    BnplSession session;
    // The caller's order id is this provider's payment id, not the reference that was sent along.
    session.orderId = reply.paymentId;
    if (!reply.sessionId.empty()) session.sessionId = reply.sessionId;
    // The QR code holds the same address as the link; both stay unset when the reply had no offer.
    session.qrData = reply.webUrl;
    session.webUrl = reply.webUrl;
    session.linkSent = mode == "link";
    return session;
}

// Without a session id there is no checkout to address, so nothing is sent.
void TabbyClient::cancelCheckout(const std::optional<std::string>& sessionId) {
    if (!sessionId || sessionId->empty()) return;
    post("/api/v2/checkout/" + *sessionId + "/cancel", BnplJson::object());
}

// Only reads: unlike the Tamara client's method of the same name, it changes nothing at the
// provider.
BnplStatusReport TabbyClient::fetchStatus(const std::string& orderId) {
    const BnplTextMap headers{{"Authorization", "Bearer " + config_.secret(kTabbySecretName)},
                              {"Accept", "application/json"},
                              {"Content-Type", "application/json; charset=utf-8"}};
    const BnplJson reply = sendBnplRequest(transport(), providerLabel(), "GET",
                                           bnplUrl(apiOrigin(), "/api/v2/payments/" + orderId), headers, std::nullopt);
    const BnplJson& statusValue = bnplMember(reply, "status");
    // Upper-casing makes the comparisons below independent of the reply's case; a null status
    // counts as a checkout still waiting.
    const std::string status = statusValue.is_null() ? "CREATED" : utf8::asciiUpper(bnplText(statusValue));
    // Adds up partial entries, so captures of 100 and 50 give 150. A key that holds no list gives
    // 0.
    auto sum = [&](const char* key) {
        double total = 0;
        const BnplJson& list = bnplMember(reply, key);
        if (list.is_array())
            for (const auto& entry : list) total += bnplNumber(bnplMember(entry, "amount"));
        return total;
    };
    BnplStatusReport report;
    report.captured = sum("captures");
    report.refunded = sum("refunds");
    report.providerStatus = status;
    // "CLOSED" alone does not tell whether money was taken, so the captured sum decides: 200
    // captured gives "captured", 0 gives "closed". The sums must therefore be filled in first.
    // Unknown words fall back to "created".
    if (status == "AUTHORIZED") report.status = "authorized";
    else if (status == "CLOSED") report.status = report.captured > 0 ? "captured" : "closed";
    else if (status == "REJECTED") report.status = "rejected";
    else if (status == "EXPIRED") report.status = "expired";
    else report.status = "created";
    return report;
}

void TabbyClient::capturePayment(const std::string& orderId, const std::string& reference, double amount) {
    BnplJson body = BnplJson::object();
    body["amount"] = tabbyAmountText(amount);
    body["reference_id"] = reference;  // kept the same across retries: the provider's idempotency key
    post("/api/v2/payments/" + orderId + "/captures", body);
}

// The reason is sent only when there is one; the reference is the caller's own name for this
// refund.
void TabbyClient::refundPayment(const std::string& orderId, const std::string& reference,
                                const std::optional<std::string>& reason, double amount) {
    BnplJson body = BnplJson::object();
    body["amount"] = tabbyAmountText(amount);
    body["reference_id"] = reference;
    if (reason) body["reason"] = *reason;
    post("/api/v2/payments/" + orderId + "/refunds", body);
}

// Closing takes no amount, which is why that parameter has no name here; it exists for the common
// client interface.
void TabbyClient::voidPayment(const std::string& orderId, double) {
    post("/api/v2/payments/" + orderId + "/close", BnplJson::object());
}

}  // namespace tesvar
