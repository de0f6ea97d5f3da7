#include "einvoice/xml/invoice_identity.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/rand.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "core/device/device_code.h"

namespace tesvar {

namespace {

constexpr const char* kCacNs = "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
constexpr const char* kCbcNs = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";

bool named(const xmlNode* n, const char* local, const char* ns) {
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST local) == 0 && n->ns != nullptr &&
           n->ns->href != nullptr && xmlStrcmp(n->ns->href, BAD_CAST ns) == 0;
}

// The amount of an element whose currencyID is capital letters and whose content is digits, "-" and ".".
std::optional<double> plainAmount(xmlNode* n) {
    xmlChar* currency = xmlGetProp(n, BAD_CAST "currencyID");
    std::string code = currency ? reinterpret_cast<const char*>(currency) : "";
    xmlFree(currency);
    if (code.empty()) return std::nullopt;
    for (char c : code)
        if (c < 'A' || c > 'Z') return std::nullopt;
    std::string content;
    for (xmlNode* c = n->children; c != nullptr; c = c->next) {
        if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) return std::nullopt;
        content += reinterpret_cast<const char*>(c->content);
    }
    if (content.empty()) return std::nullopt;
    for (char c : content)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '.') return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(content.data(), content.data() + content.size(), value);
    if (ec != std::errc() || end != content.data() + content.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

struct Found {
    std::optional<double> taxInclusive, taxTotal, payable;
    bool taxInclusiveSeen = false, taxTotalSeen = false, payableSeen = false;
};

// The only child node of a one-line tax total is its tax amount (no white space beside it).
std::optional<double> oneLineTaxTotal(xmlNode* total) {
    xmlNode* only = total->children;
    if (only == nullptr || only->next != nullptr || !named(only, "TaxAmount", kCbcNs)) return std::nullopt;
    return plainAmount(only);
}

void walk(xmlNode* n, Found& found) {
    for (xmlNode* c = n; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (!found.taxInclusiveSeen && named(c, "TaxInclusiveAmount", kCbcNs)) {
            if ((found.taxInclusive = plainAmount(c))) found.taxInclusiveSeen = true;
        } else if (!found.payableSeen && named(c, "PayableAmount", kCbcNs)) {
            if ((found.payable = plainAmount(c))) found.payableSeen = true;
        } else if (!found.taxTotalSeen && named(c, "TaxTotal", kCacNs)) {
            if ((found.taxTotal = oneLineTaxTotal(c))) found.taxTotalSeen = true;
        }
        walk(c->children, found);
    }
}

}  // namespace

std::string newUuidV4() {
    unsigned char random[32];
    if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("random generator failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    int next = 0;
    auto digits = [&](int n) {
        for (int i = 0; i < n; ++i) out += kHex[random[next++] & 15];
    };
    digits(8);
    out += '-';
    digits(4);
    out += "-4";
    digits(3);
    out += "-a";
    digits(3);
    out += '-';
    digits(12);
    return out;
}

std::optional<UblTotals> ublTotalsFromXml(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
    if (doc == nullptr) return std::nullopt;
    Found found;
    if (doc->intSubset == nullptr) walk(xmlDocGetRootElement(doc), found);
    xmlFreeDoc(doc);
    if (!found.taxInclusive || !found.taxTotal) return std::nullopt;
    return UblTotals{*found.taxInclusive, *found.taxTotal, found.payable.value_or(*found.taxInclusive)};
}

bool isZatcaDocumentKind(std::string_view kind) { return kind == "sale" || kind == "sale_return"; }

ZatcaPhase currentZatcaPhase(const SettingsMap& settings) {
    const std::string phase = settingOr(settings, "zatca.phase");
    if (!phase.empty()) {
        if (phase == "phase1") return ZatcaPhase::phase1;
        if (phase == "phase2") return ZatcaPhase::phase2;
        return ZatcaPhase::off;
    }
    return getSetting(settings, "zatca.enabled", "0") == "1" ? ZatcaPhase::phase2 : ZatcaPhase::off;
}

bool zatcaPhase2On(const SettingsMap& settings) { return currentZatcaPhase(settings) == ZatcaPhase::phase2; }

std::string deviceUnitFilterSql(const SettingsMap& settings) {
    return normalizeDeviceCode(settingOr(settings, "device.code")).empty() ? std::string()
                                                                           : " AND (z.egs IS NULL OR z.egs = ?)";
}

std::vector<std::string> deviceUnitFilterArgs(const SettingsMap& settings) {
    const std::string code = normalizeDeviceCode(settingOr(settings, "device.code"));
    if (code.empty()) return {};
    return {code};
}

}  // namespace tesvar
