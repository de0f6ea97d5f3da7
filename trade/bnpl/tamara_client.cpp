// The Tamara client: its REST interface with the merchant's API token as bearer token, against the
// provider's sandbox or live service, for a merchant in one of five Gulf countries.
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "trade/bnpl/bnpl_providers.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

constexpr const char* kTamaraSandboxApi = "https://api-sandbox.tamara.co";
constexpr const char* kTamaraLiveApi = "https://api.tamara.co";

// Cuts with the UTF-8 helper because a plain substr() counts bytes and could split an Arabic
// letter, leaving text that is not valid UTF-8.
std::string cutCharacters(const std::string& text, std::size_t count) {
    return std::string(utf8::prefix(text, count));
}

// Lower-cases the word so that comparisons do not depend on the reply's case. The caller names the
// word for a null status, since its meaning depends on what was done just before.
std::string statusOf(const BnplJson& reply, const char* absent) {
    const BnplJson& value = bnplMember(reply, "status");
    return value.is_null() ? std::string(absent) : utf8::asciiLower(bnplText(value));
}

// Accepts both shapes of an amount: an object such as {"amount": 50, "currency": "SAR"} and a bare
// number both give 50.
double amountOf(const BnplJson& value) {
    return value.is_object() ? bnplNumber(bnplMember(value, "amount")) : bnplNumber(value);
}

}  // namespace

TamaraClient::TamaraClient(TamaraConfig config, bool demo, std::shared_ptr<BnplTransport> transport)
    : BnplClient(demo, std::move(transport)), config_(std::move(config)) {}

// Upper-casing lets "ae" and "AE" mean the same, and an empty setting means Saudi Arabia.
std::string TamaraClient::country() const {
    const std::string c = utf8::asciiUpper(config_.setting("tamara.country"));
    return c.empty() ? "SA" : c;
}

// Has to agree with countryCode(): a country added to one needs a line in the other, or its orders
// would carry the Saudi currency or dialling code.
std::string TamaraClient::currency() const {
    const std::string c = country();
    if (c == "AE") return "AED";
    if (c == "BH") return "BHD";
    if (c == "KW") return "KWD";
    if (c == "OM") return "OMR";
    return "SAR";
}

std::string TamaraClient::countryCode() const {
    const std::string c = country();
    if (c == "AE") return "971";
    if (c == "BH") return "973";
    if (c == "KW") return "965";
    if (c == "OM") return "968";
    return "966";
}

// Only the exact value "0" selects the live service. An unset or any other value stays in the
// sandbox, so real orders need a deliberate setting.
bool TamaraClient::sandbox() const { return config_.setting("tamara.sandbox") != "0"; }
std::string TamaraClient::apiOrigin() const { return sandbox() ? kTamaraSandboxApi : kTamaraLiveApi; }

// In demo mode neither token nor store code is needed, so the list is empty at once. Otherwise
// each missing value adds its own message.
std::vector<std::string> TamaraClient::configurationProblems() const {
    std::vector<std::string> problems;
    if (demo()) return problems;
    if (config_.secret(kTamaraSecretName).empty())
        problems.push_back("رمز واجهة تمارا غير مضبوط في متغيّر البيئة TESVAR_TAMARA_TOKEN");
    if (config_.setting("tamara.store_code").empty()) problems.push_back("رمز الفرع (store code) في تمارا غير مضبوط");
    return problems;
}

// Amounts go out as a JSON number with the currency beside it, unlike the Tabby client, which
// sends them as text. The rounding removes leftovers of floating-point arithmetic before the
// number is written.
BnplJson TamaraClient::money(double amount) const {
    BnplJson m = BnplJson::object();
    m["amount"] = roundToHalalas(amount);
    m["currency"] = currency();
    return m;
}

// All calls pass through here, so host, token and content type are set in one place. A body of
// nullopt is for requests that carry none, such as the status reads.
BnplJson TamaraClient::request(const std::string& method, const std::string& path, const std::optional<BnplJson>& body,
                               const BnplTextMap& extra) {
    BnplTextMap headers{{"Authorization", "Bearer " + config_.secret(kTamaraSecretName)},
                        {"Accept", "application/json"},
                        {"Content-Type", "application/json; charset=utf-8"}};
    // Added after the standard headers, so an extra header of the same name replaces the standard
    // one.
    for (const auto& [name, value] : extra) headers[name] = value;
    return sendBnplRequest(transport(), providerLabel(), method, bnplUrl(apiOrigin(), path), headers, body);
}

// No value returned means that the checkout may go on; otherwise the text is the message for the
// user.
std::optional<std::string> TamaraClient::checkEligibility(const std::optional<std::string>& email,
                                                          const std::string& phone, double amount) {
    BnplJson body = BnplJson::object();
    body["order"] = money(amount);
    body["customer"]["phone_number"] = normalizeBnplPhone(phone, countryCode());
    if (email) body["customer"]["email"] = *email;
    const BnplJson reply = request("POST", "/pre-checkout/v1/eligibility", body);
    // Only an explicit false refuses. A reply without this member, or with something other than a
    // boolean in it, counts as eligible.
    const BnplJson& eligible = bnplMember(reply, "is_eligible");
    if (eligible.is_boolean() && !eligible.get<bool>())
        return "نأسف، تمارا غير متاحة لهذا المريض أو لهذا المبلغ. الرجاء استخدام طريقة دفع أخرى";
    return std::nullopt;
}

// Uses two different services by mode. "link" sends the items together with the buyer's phone, so
// that the provider can contact the buyer; any other mode sends only the amount and gets back a
// link to show as a QR code. Both replies are read by the same code below.
BnplSession TamaraClient::createCheckout(const BnplBuyer& buyer, const std::vector<BnplOrderItem>& items,
                                         const std::string& mode, const std::string& reference, double amount) {
    const std::string storeCode = config_.setting("tamara.store_code");
    BnplJson reply;
    if (mode == "link") {
        BnplJson itemMaps = BnplJson::array();
        for (const auto& item : items) {
            BnplJson map = BnplJson::object();
            map["reference_id"] = item.reference;
            map["type"] = "Healthcare";
            // Title and reference are cut to the lengths allowed for these fields, 255 and 128
            // characters, while reference_id goes out uncut.
            map["name"] = cutCharacters(item.title, 255);
            map["sku"] = cutCharacters(item.reference, 128);
            map["quantity"] = 1;
            // Unit price and total are the same amount because each item goes out with a quantity
            // of 1.
            map["unit_price"] = money(item.amount);
            map["total_amount"] = money(item.amount);
            itemMaps.push_back(map);
        }
        // A setting that is empty or not a whole number gives no value here, and the body then
        // asks for 3 instalments.
        const auto instalments = parseIntOrNull(config_.setting("tamara.instalments"));
        BnplJson body = BnplJson::object();
        body["total_amount"] = money(amount);
        body["phone_number"] = normalizeBnplPhone(buyer.phone, countryCode());
        if (buyer.email) body["email"] = *buyer.email;
        body["order_reference_id"] = reference;
        body["order_number"] = reference;
        body["locale"] = "ar_SA";
        body["payment_type"] = "PAY_BY_INSTALMENTS";
        body["instalments"] = instalments ? *instalments : 3;
        body["items"] = itemMaps;
        body["additional_data"] = {{"store_code", storeCode}};
        reply = request("POST", "/checkout/in-store-session", body);
    } else {
        // The device is named in a header, not in the body. Without a setting a fixed name is
        // sent, so the header is never empty.
        const std::string device = config_.setting("tamara.device_id");
        BnplJson body = BnplJson::object();
        body["amount"] = money(amount);
        body["platform"] = "Tesvar Clinic";
        body["order_reference_id"] = reference;
        body["order_number"] = reference;
        body["locale"] = "ar_SA";
        body["additional_data"] = {{"store_code", storeCode}};
        reply = request("POST", "/checkout/in-store", body, {{"X-Device-Id", device.empty() ? "TESVAR-CLINIC" : device}});
    }
    const std::string orderId = bnplText(bnplMember(reply, "order_id"));
    // Status, capture, refund and cancelling all address the order by this id, so a session
    // without it would be of no use and is not returned.
    if (orderId.empty()) throw BnplError("لم تُرجع تمارا رقم الطلب");
    const BnplJson& deeplink = bnplMember(reply, "checkout_deeplink");
    // The deep link comes first and the plain checkout address is used only when it is null. Both
    // may be missing, and then the session simply has no link.
    const BnplJson& link = deeplink.is_null() ? bnplMember(reply, "checkout_url") : deeplink;
    BnplSession session;
    session.orderId = orderId;
    const BnplJson& checkoutId = bnplMember(reply, "checkout_id");
    if (!checkoutId.is_null()) session.sessionId = bnplText(checkoutId);
    if (!link.is_null()) session.webUrl = bnplText(link);
    // A link that was sent needs no QR code; in the other mode the code holds the same address as
    // webUrl.
    if (mode != "link") session.qrData = session.webUrl;
    session.linkSent = mode == "link";
    return session;
}

// Does nothing with a session id. An open checkout is withdrawn through withdrawCheckout(), which
// needs the order id and the amount.
void TamaraClient::cancelCheckout(const std::optional<std::string>&) {}

// Not a pure read: an order the buyer has approved is authorised here, which moves it on at the
// provider. Use peekStatus() where the order must stay as it is.
BnplStatusReport TamaraClient::fetchStatus(const std::string& orderId) {
    BnplJson reply = request("GET", "/orders/" + orderId, std::nullopt);
    std::string status = statusOf(reply, "new");
    if (status == "approved") {
        request("POST", "/orders/" + orderId + "/authorise", BnplJson::object());
        // Read again because the first reply was taken before the authorisation. If the new reply
        // has no status, "authorised" is assumed, as the request just made went through without
        // throwing.
        reply = request("GET", "/orders/" + orderId, std::nullopt);
        status = statusOf(reply, "authorised");
    }
    return report(reply, status);
}

// Reports an approved order without authorising it; report() still shows it as "authorized".
BnplStatusReport TamaraClient::peekStatus(const std::string& orderId) {
    const BnplJson reply = request("GET", "/orders/" + orderId, std::nullopt);
    return report(reply, statusOf(reply, "new"));
}

// Cancels the order as a whole, so the session id is not needed.
void TamaraClient::withdrawCheckout(const std::string& orderId, const std::optional<std::string>&, double amount) {
    voidPayment(orderId, amount);
}

// Turns the provider's words into the internal codes that the Tabby client also uses, and keeps
// the original word in providerStatus.
BnplStatusReport TamaraClient::report(const BnplJson& reply, const std::string& status) const {
    BnplStatusReport report;
    report.captured = amountOf(bnplMember(reply, "captured_amount"));
    report.refunded = amountOf(bnplMember(reply, "refunded_amount"));
    report.providerStatus = status;
    // The provider's British spelling "authorised" becomes the internal "authorized"; the two must
    // not be mixed up in comparisons. Refunded orders stay "captured", with the refund visible
    // only in the refunded amount. A cancelled order counts as "captured" if money was taken: 80
    // captured gives "captured", 0 gives "closed". Unknown words give "created".
    if (status == "authorised" || status == "approved") report.status = "authorized";
    else if (status == "fully_captured" || status == "partially_captured" || status == "fully_refunded" ||
             status == "partially_refunded")
        report.status = "captured";
    else if (status == "canceled") report.status = report.captured > 0 ? "captured" : "closed";
    else if (status == "declined") report.status = "rejected";
    else if (status == "expired") report.status = "expired";
    else report.status = "created";
    return report;
}

// The order id travels in the body here, not in the path as for refund and cancelling.
void TamaraClient::capturePayment(const std::string& orderId, const std::string&, double amount) {
    BnplJson body = BnplJson::object();
    body["order_id"] = orderId;
    body["total_amount"] = money(amount);
    // The capture is sent with shipping details; a clinic ships nothing, so the present time and a
    // fixed name stand in for them.
    body["shipping_info"] = {{"shipped_at", bnplUtcNowText()}, {"shipping_company", "Clinic"}};
    request("POST", "/payments/capture", body);
}

void TamaraClient::refundPayment(const std::string& orderId, const std::string& reference,
                                 const std::optional<std::string>& reason, double amount) {
    BnplJson body = BnplJson::object();
    body["total_amount"] = money(amount);
    // The comment is always filled, with a general word for "refund" when the user gave no reason,
    // whereas the Tabby client leaves the field out.
    body["comment"] = reason ? *reason : std::string("استرداد");
    body["merchant_refund_id"] = reference;
    request("POST", "/payments/simplified-refund/" + orderId, body);
}

// Sends the amount along with the cancellation, which the Tabby client's counterpart ignores.
// withdrawCheckout() relies on this method too, so a change here affects both ways of cancelling.
void TamaraClient::voidPayment(const std::string& orderId, double amount) {
    BnplJson body = BnplJson::object();
    body["total_amount"] = money(amount);
    request("POST", "/orders/" + orderId + "/cancel", body);
}

}  // namespace tesvar
